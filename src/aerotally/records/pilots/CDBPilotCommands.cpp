// The pilot text commands "abs", "dnf", "who", "reg" and "trk".
#include <boost/regex.hpp>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/exchange/TextCommand.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/tasks/CDBTask.h"

namespace {

constexpr auto kPatternFlags = boost::regex::perl | boost::regex::icase;

// One or more pilot numbers.
const boost::regex& PilotListPattern()
{
    // Compiled once, at the first call. The callers match the whole argument text, so "12 7"
    // passes while an empty text or "12,7" gets the format reply.
    static const boost::regex pattern(R"((\d+)(\s+(\d+))*)", kPatternFlags);
    return pattern;
}

// Items joined by ", ".
class ItemList {
public:
    // The head's length is kept to tell a list without items from one with some. With the head
    // "ABS: " the list is empty at 5 characters, and only from the second item on is ", " put in
    // front.
    explicit ItemList(std::string head = {}) : m_text(std::move(head)), m_headLength(m_text.size()) {}
    void Add(std::string_view item)
    {
        if (m_text.size() > m_headLength)
            m_text += ", ";
        m_text += item;
    }
    bool IsEmpty() const { return m_text.size() == m_headLength; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    // Initialised from m_text, so it must stay declared after it.
    size_t m_headLength;
};

int LatestTask(Database& database)
{
    return CDBTask(&database).GetLastPk();
}

int LatestEvent(Database& database)
{
    return CDBEvent(&database).GetLastPk();
}

// Opens the pilot of the token's competition number; false when there is none.
bool OpenPilot(CDBPilot& pilot, std::string_view token)
{
    pilot.OpenByCompId(textcommand::Number(token));
    return !pilot.IsEOF();
}

// Any registration row counts, placeholders included. The values are bound event first, the
// reverse of the parameter order.
bool IsRegistered(Database& database, int pilotKey, int eventKey)
{
    return CDBGPS(&database).Exists("evtPk=? and pilPk=?", {eventKey, pilotKey});
}

// A placeholder registration of the pilot for the event, with its explorer items.
void Register(Database& database, const CDBPilot& pilot, int eventKey, textcommand::ExplorerNotes& notes)
{
    CDBGPS registration(&database);
    registration.AddDummyEntry(pilot, eventKey);
    // The keys are captured by value because the note runs only after the commit, when the
    // registration object is gone and the caller's pilot set has moved on.
    notes.Add([pilotKey = pilot.m_pilPk, eventKey, gpsKey = registration.GetLastNewPk()](ExplorerLink& explorer) {
        explorer.PilotRegistered(pilotKey, eventKey, gpsKey);
    });
}

// A nation without a row gives an empty code, so the reply is still built.
std::string NationCode(Database& database, int nationKey)
{
    CDBNation nation(&database);
    nation.OpenOne(nationKey);
    return nation.IsEOF() ? std::string() : nation.m_natCode3;
}

std::string GliderName(Database& database, int gliderKey)
{
    CDBGlider glider(&database);
    glider.OpenOne(gliderKey);
    return glider.IsEOF() ? std::string() : glider.m_gliName;
}

// The token is echoed as it was typed, leading zeros included.
std::string Unknown(std::string_view token)
{
    return text::Format("%s UNKNOWN", token);
}

}  // namespace

std::string CDBPilot::CmdAbsDnf(Database& database, ExplorerLink* explorer, std::string_view arguments, ResultType type)
{
    // Checked before the transaction opens, so a malformed command changes nothing.
    if (!boost::regex_match(arguments.begin(), arguments.end(), PilotListPattern()))
        return "ABS/DNF format: abs|dnf <pid>+";

    textcommand::ExplorerNotes notes(explorer);
    Transaction transaction(database);
    const int task = LatestTask(database);
    ItemList reply(type == kABS ? "ABS: " : "DNF: ");
    CDBPilot pilot(&database);
    CDBResult result(&database);
    for (std::string_view token : textcommand::Tokens(arguments)) {
        if (!OpenPilot(pilot, token)) {
            reply.Add(Unknown(token));
            continue;
        }
        std::string item = pilot.GetShortName();
        result.OpenForTaskPilot(task, pilot.m_pilPk);
        // A pilot without a result in the task gets the same answer as one whose result is no
        // longer NYP, and neither is changed.
        if (result.IsEOF() || result.m_resRealType != kNYP) {
            item += " (NOT NYP)";
        } else {
            result.ResetToTracker(type);
            // The key is copied now, since the result set is reopened for the next pilot before
            // the note is sent.
            notes.Add([key = result.m_resPk](ExplorerLink& link) { link.FlightChanged(key, false); });
        }
        reply.Add(item);
    }
    transaction.Commit();
    // Sent after the commit, so that the explorer is not told of changes that could still be
    // rolled back.
    notes.Send();
    return reply.Text();
}

std::string CDBPilot::CmdWhoReg(Database& database, ExplorerLink* explorer, std::string_view arguments,
                                bool registering)
{
    if (!boost::regex_match(arguments.begin(), arguments.end(), PilotListPattern()))
        return "WHO/REG format: who|reg <pid>+";

    textcommand::ExplorerNotes notes(explorer);
    Transaction transaction(database);
    const int event = LatestEvent(database);
    ItemList reply;
    CDBPilot pilot(&database);
    for (std::string_view token : textcommand::Tokens(arguments)) {
        if (!OpenPilot(pilot, token)) {
            reply.Add(Unknown(token));
            continue;
        }
        std::string item = text::Format("%s %s ", pilot.GetShortName(), NationCode(database, pilot.m_oriPk));
        // Looked up afresh for each token inside the transaction. A number given twice to "reg" is
        // therefore registered once and answered "ALREADY REGISTERED" the second time.
        const bool registered = IsRegistered(database, pilot.m_pilPk, event);
        if (registering && registered) {
            item += "ALREADY REGISTERED";
        } else if (registering) {
            Register(database, pilot, event, notes);
            item += text::Format("registered, trk=%d", pilot.m_pilTracker);
        } else if (registered) {
            // The number brings its own leading blank, so a pilot without one leaves no double
            // blank in the reply.
            const std::string mobile = pilot.m_pilMobile.empty() ? std::string() : " " + pilot.m_pilMobile;
            item += text::Format("%s%s trk=%d", GliderName(database, pilot.m_gliPk), mobile, pilot.m_pilTracker);
        } else {
            item += "UNREGISTERED";
        }
        reply.Add(item);
    }
    transaction.Commit();
    notes.Send();
    return reply.Text();
}

std::string CDBPilot::CmdTrk(Database& database, ExplorerLink* explorer, std::string_view arguments)
{
    // Group 1 spans all the keywords, group 3 is "reg" and group 5 "cur" or "nxt". The numbers
    // must come in pairs: "12 7 15" does not match. A repeated group keeps only its last round, so
    // the pairs are split from the text further down and not taken from the groups.
    static const boost::regex pattern(R"((((reg)\s+)?((cur|nxt)\s+)?)(\d+)\s+(\d+)(\s+(\d+)\s+(\d+))*)", kPatternFlags);
    boost::match_results<std::string_view::const_iterator> match;
    if (!boost::regex_match(arguments.begin(), arguments.end(), match, pattern))
        return "TRK format: trk reg? (cur|nxt)? (<pid> <sno>)+";
    // The pattern ignores case, the keywords do not: "REG" matches but does not register.
    const bool registering = match[3].matched && match[3].str() == "reg";
    // When neither flag is set, the pilot's result in the latest task decides below.
    const bool current = match[5].matched && match[5].str() == "cur";
    const bool next = match[5].matched && match[5].str() == "nxt";
    // Group 1 always takes part in a match, even when empty, so its end is where the first number
    // starts. For "reg nxt 12 7 15 9" this leaves "12 7 15 9". The view points into arguments.
    const std::string_view pairs(match[1].second, arguments.end());

    textcommand::ExplorerNotes notes(explorer);
    Transaction transaction(database);
    const int task = LatestTask(database);
    const int event = LatestEvent(database);
    ItemList thisTask("This task: ");
    ItemList nextTask("Next task: ");
    CDBPilot pilot(&database);
    CDBPilot holders(&database);
    CDBResult result(&database);
    const std::vector<std::string_view> tokens = textcommand::Tokens(pairs);
    for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
        if (!OpenPilot(pilot, tokens[i])) {
            // Unknown numbers are answered in the "Next task" list, whichever keyword was given.
            nextTask.Add(Unknown(tokens[i]));
            continue;
        }
        const int tracker = textcommand::Number(tokens[i + 1]);
        std::string suffix;
        // An unregistered pilot still gets the tracker; without "reg" the suffix only tells the
        // sender.
        if (!IsRegistered(database, pilot.m_pilPk, event)) {
            if (registering)
                Register(database, pilot, event, notes);
            suffix = registering ? " (REGISTERED)" : " (UNREGISTERED)";
        }
        std::string line = text::Format("%d = %s%s", tracker, pilot.GetShortName(), suffix);

        // The former holders must be read before the updates below take the tracker from them. The
        // pilot is left out, so handing over a tracker the pilot already has does not name the
        // pilot after "FROM".
        holders.SetFilter("pilPk<>? and pilTracker=?", {pilot.m_pilPk, tracker});
        holders.SetSort("pilPk");
        holders.Open();
        if (!holders.IsEOF())
            line += " FROM";
        for (; !holders.IsEOF(); holders.MoveNext())
            line += " " + holders.GetShortName();
        holders.Close();

        // The tracker is cleared everywhere first and then given to the pilot, which leaves it
        // with one holder. In the reverse order the clearing would also take it from the new
        // holder.
        database.Execute("update tblPilot set pilTracker=0 where pilTracker=?", {tracker});
        database.Execute("update tblPilot set pilTracker=? where pilPk=?", {tracker, pilot.m_pilPk});

        result.OpenForTaskPilot(task, pilot.m_pilPk);
        // A pilot without a result in the latest task counts as not waiting to fly, so without
        // "cur" the tracker goes to the next task.
        const bool notYetFlown = !result.IsEOF() && result.m_resRealType == kNYP;
        result.Close();
        // "cur" always takes this branch and "nxt" never does; without either, only a result that
        // is still NYP does.
        if (current || (!next && notYetFlown)) {
            database.Execute("update tblResult set resTracker=0 where resTracker=?", {tracker});
            database.Execute("update tblResult set resTracker=? where tasPk=? and pilPk=?",
                             {tracker, task, pilot.m_pilPk});
            thisTask.Add(line);
        } else {
            nextTask.Add(line);
        }
    }
    transaction.Commit();
    notes.Send();

    // The pattern demands at least one pair and each pair adds to one of the lists, so they are
    // never both empty. With both filled the reply reads "This task: ..., Next task: ...",
    // otherwise the filled list stands alone.
    if (!thisTask.IsEmpty() && !nextTask.IsEmpty())
        return thisTask.Text() + ", " + nextTask.Text();
    return nextTask.IsEmpty() ? thisTask.Text() : nextTask.Text();
}
