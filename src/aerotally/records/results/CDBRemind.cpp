/*
 * Stores reminders on results and carries out the text command that sets, replaces or deletes
 * them. CmdRem parses the command, finds the pilot and the result, and chooses between
 * ToggleForResult, which adds or removes the row along with the result's flag, and a direct edit
 * of the existing row. The explorer is told after the commit, and the reply text goes back to the
 * sender.
 */
#include "aerotally/records/results/CDBRemind.h"

#include <boost/regex.hpp>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/exchange/TextCommand.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"

CDBRemind::CDBRemind(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBRemind::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("remPk", m_remPk);
    fx.Field("resPk", m_resPk);
    fx.Field("remType", m_remType);
    fx.Field("remComment", m_remComment, 255);
    fx.Field("remDelivered", m_remDelivered);
}

void CDBRemind::InitFields()
{
    m_remPk = 0;
    m_resPk = 0;
    m_remType = 0;
    m_remComment.clear();
    m_remDelivered = false;
}

void CDBRemind::CopyFrom(CDBObject& source)
{
    m_resPk = source.GetPk();
}

void CDBRemind::OpenForResult(int resultKey, bool undeliveredOnly)
{
    SetFilter(undeliveredOnly ? "resPk=? and not remDelivered" : "resPk=?", {resultKey});
    // Key order puts the oldest key first; that is the row CmdRem edits when a result has several.
    SetSort("remPk");
    Open();
}

int CDBRemind::ToggleForResult(CDBResult& result, std::string_view comment)
{
    CDBRemind reminder(result.GetDatabase());
    // The row passed to the lambda is the reminder declared above, which makes the downcast valid.
    return result.ToggleDependentRow(reminder, ResultFlag::kReminder, 0, [comment](CDBObject& row) {
        static_cast<CDBRemind&>(row).m_remComment = comment;
    });
}

std::string CDBRemind::CmdRem(Database& database, ExplorerLink* explorer, std::string_view arguments)
{
    // For "12 Call home" group 1 is "12" and group 3 "Call home"; for "12" group 3 is unmatched
    // and the comment stays empty, which asks for deletion.
    static const boost::regex pattern(R"((\d+)(\s+(.+))?)", boost::regex::perl | boost::regex::icase);
    boost::match_results<std::string_view::const_iterator> match;
    if (!boost::regex_match(arguments.begin(), arguments.end(), match, pattern))
        return "REM format: rem <pid> <text>?";
    const int number = textcommand::Number(match[1].str());
    const std::string comment = match[3].matched ? match[3].str() : std::string();

    Transaction transaction(database);
    CDBPilot pilot(&database);
    pilot.OpenByCompId(number);
    if (pilot.IsEOF())
        return text::Format("%d UNKNOWN", number);
    const std::string name = pilot.GetShortName();
    // The column refuses longer texts; the sender hears why rather than a database error.
    if (text::Utf8Prefix(comment, kCommentLength).size() < comment.size())
        return text::Format("Reminder too long for %s: at most %d characters.", name, kCommentLength);

    CDBResult result(&database);
    result.OpenForTaskPilot(CDBTask(&database).GetLastPk(), pilot.m_pilPk);
    if (result.IsEOF())
        return text::Format("No result for %s in the latest task.", name);
    CDBRemind reminder(&database);
    reminder.OpenForResult(result.m_resPk, false);

    std::string reply;
    int changedKey = -1;  // the reminder key the explorer shows, -1 for no change of node
    if (reminder.IsEOF() && comment.empty()) {
        // Past this case just one of the two conditions below can hold: no reminder but a text
        // (add), or a reminder and no text (delete). Both are a toggle, which goes by the result's
        // flag.
        reply = text::Format("Cannot create empty reminder on %s.", name);
    } else if (reminder.IsEOF() || comment.empty()) {
        changedKey = ToggleForResult(result, comment);
        reply = text::Format(comment.empty() ? "Deleted reminder on %s." : "Reminder set on %s.", name);
    } else {
        reminder.EditLocked();
        reminder.m_remComment = comment;
        // A replaced text counts as not yet shown, even if the old one was delivered.
        reminder.m_remDelivered = false;
        reminder.UpdateLocked();
        reply = text::Format("Reminder updated on %s.", name);
    }
    transaction.Commit();
    // Key 0 (deleted) passes this test as well; a changed text leaves -1 and sends no notice.
    if (explorer != nullptr && changedKey >= 0)
        explorer->ReminderChanged(result.m_resPk, changedKey);
    return reply;
}
