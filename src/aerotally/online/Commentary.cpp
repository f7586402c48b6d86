/*
 * Keeps a task's comments in one of two places, the online table or the competition's own, and
 * expands the references typed in them. The table name decides: while it is empty, statements and
 * recordsets go to the competition database, otherwise to the online connection, so ChooseTable
 * must run before online comments can be reached. CommentReference::Find locates a reference in
 * the text and Resolve turns it into the words to put there. Saving, reading back and marking as
 * deleted each make a recordset of their own for the table in use and close it when done.
 */
#include "aerotally/online/Commentary.h"

#include <boost/regex.hpp>
#include <climits>

#include "aerotally/db/Database.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

// The bytes of the UTF-8 character that starts the text.
std::size_t FirstCharacterLength(std::string_view text)
{
    // Counts the lead byte and the continuation bytes (10xxxxxx) behind it, so "é" (C3 A9) gives 2
    // and a replacement never cuts a character in half.
    if (text.empty())
        return 0;
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// Digits that do not parse or exceed an int give no number, so Resolve answers with its
// placeholder instead of looking up a truncated key.
std::optional<int> ReferenceNumber(const std::string& digits)
{
    const auto number = text::ParseInt(digits);
    if (!number || *number > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*number);
}

}  // namespace

// The greedy first group moves the match to the last sign that can still match. "see #12 and ~3 "
// gives start 12, sign '~', digits "3" and after " ", while "#12 of 4" gives nothing because a
// digit follows later.
std::optional<CommentReference> CommentReference::Find(std::string_view text, bool typing)
{
    // The text before, the sign, the number, and what follows it up to the end.
    static const boost::regex pattern(R"((.*)([#~])(\d+)(\D*))");
    boost::match_results<std::string_view::const_iterator> match;
    if (!boost::regex_match(text.begin(), text.end(), match, pattern))
        return std::nullopt;
    CommentReference reference;
    reference.start = static_cast<std::size_t>(match.length(1));
    reference.sign = *match[2].first;
    reference.digits = match.str(3);
    // Everything behind the digits; only its first character becomes part of the reference, the
    // remainder stays in the text.
    const std::string_view rest = text.substr(static_cast<std::size_t>(match.position(4)));
    reference.after = std::string(rest.substr(0, FirstCharacterLength(rest)));
    // While typing only the character just typed may follow, so that a reference the writer
    // left as it stood further back stays so.
    if (typing && (reference.after.empty() || reference.after.size() != rest.size()))
        return std::nullopt;
    return reference;
}

Commentary::Commentary(Database& competition, const MariaDbSettings& timeouts)
    : m_competition(competition), m_online(timeouts)
{
}

// Closes the earlier connection first, so this can be called again after the settings change. An
// empty name means the local table, and then the online connection is not kept open.
void Commentary::ChooseTable()
{
    m_online.Close();
    CDBComp comp(&m_competition);
    m_table = comp.GetCommentTable(m_online, false);
    if (m_table.empty())
        m_online.Close();
}

void Commentary::UseLocalTable()
{
    m_online.Close();
    m_table.clear();
}

Database& Commentary::Connection()
{
    return IsOnline() ? m_online.Get() : m_competition;
}

// Bound to the connection and table in use at the time of the call, so make a new one after
// switching tables.
std::unique_ptr<CVDBComment> Commentary::MakeRecordset()
{
    return std::make_unique<CVDBComment>(&Connection(), m_table);
}

// The time of day is dropped and the range is half open: a day of 3 May 14:30 takes comments from
// 3 May 00:00 up to, but not including, 4 May 00:00. Adding 1.0 works because the date value
// counts days. The table name is formatted in since a placeholder cannot stand for it.
int Commentary::AssignDay(int taskKey, int eventEk, const COleDateTime& day)
{
    const COleDateTime start(day.GetYear(), day.GetMonth(), day.GetDay(), 0, 0, 0);
    const COleDateTime end(start.GetValue() + 1.0);
    return Connection().Execute(text::Format("update [%s] set tasPk=? where evtEk=? and (tasPk is null or tasPk=0) "
                                             "and cmtTime>=? and cmtTime<?",
                                             TableName()),
                                {taskKey, eventEk, start, end});
}

// Pilots are looked up in the competition database even when the comments are online. The
// placeholders leave out the sign, so "#99 " becomes "NOTFOUND99 ", which Find does not take for a
// reference again.
std::string Commentary::Resolve(const CommentReference& reference)
{
    const std::optional<int> number = ReferenceNumber(reference.digits);
    if (reference.sign == '#') {
        if (number) {
            CDBPilot pilot(&m_competition);
            pilot.OpenByCompId(*number);
            if (!pilot.IsEOF())
                return CDBPilot::ToTitleCase(pilot.GetName()) + reference.after;
        }
        return std::string(kNotFound) + reference.digits + reference.after;
    }
    if (number && IsOnline()) {
        // A failed phrase lookup is only traced and ends in the placeholder, so it does not
        // interrupt the writer. Errors from the pilot lookup above do reach the caller.
        try {
            CVDBQuote quote(&m_online.Get());
            quote.OpenOne(*number);
            if (!quote.IsEOF())
                return quote.m_quoText + reference.after;
        } catch (const DBException& e) {
            Trace("Commentary: stock phrase %d: %s\r\n", *number, e.what());
        }
    }
    return std::string(kNoQuote) + reference.digits + reference.after;
}

// Amending changes only the text and the modification time; the original time, task and type stay.
// The marks follow the steps in order, so the last one received shows how far a failed post got.
void Commentary::Save(const CommentPost& post, const Mark& mark, const Show& show)
{
    std::unique_ptr<CVDBComment> comment = MakeRecordset();
    if (post.amendKey != 0) {
        comment->OpenOne(post.amendKey);
        mark("Opened Comment");
        // The row may have gone since the writer began amending; nothing is written then.
        if (comment->IsEOF())
            throw DBException(text::Format("The comment %d is no longer there.", post.amendKey));
        comment->Edit();
        CDBObject::SetTimestamp(post.now, comment->m_cmtModif);
        comment->m_cmtText = post.text;
        mark("Written Comment");
        comment->Update();
        mark("Updated Comment");
    } else {
        // Opened only so that a row can be added.
        comment->SetFilter("cmtPk=1");
        comment->Open();
        mark("Opened Comment");
        comment->AddNewRecord();
        mark("Added Comment");
        comment->m_evtEk = post.eventEk;
        comment->m_tasPk = post.taskKey;
        comment->m_cmtType = kCommentType;
        CDBObject::SetTimestamp(post.now, comment->m_cmtTime);
        // A new comment starts with equal times; only a later amendment or deletion moves the
        // modification time.
        comment->m_cmtModif = comment->m_cmtTime;
        comment->m_cmtText = post.text;
        mark("Written Comment");
        comment->Update();
        mark("Updated Comment");
        // Called after Update, so that a comment the table refused is never shown.
        show(*comment);
        mark("Displayed Comment");
    }
    comment->Close();
    mark("Closed Comment");
}

// Takes the first row, and so relies on OpenForTask to put the newest comment first and leave out
// deleted ones. Key and text are copied out before the recordset closes.
std::optional<Commentary::Stored> Commentary::Newest(int taskKey)
{
    std::unique_ptr<CVDBComment> comment = MakeRecordset();
    comment->OpenForTask(taskKey);
    std::optional<Stored> newest;
    if (!comment->IsEOF())
        newest = Stored{comment->GetKey(), comment->m_cmtText};
    comment->Close();
    return newest;
}

// A missing row is silently ignored, unlike in Save.
void Commentary::MarkDeleted(int key, const COleDateTime& now)
{
    std::unique_ptr<CVDBComment> comment = MakeRecordset();
    comment->OpenOne(key);
    if (!comment->IsEOF()) {
        comment->Edit();
        CDBObject::SetTimestamp(now, comment->m_cmtModif);
        // Or-ed in so that other flags survive: 1 becomes 3, and marking twice leaves the flag as
        // it is.
        comment->m_cmtFlags |= kDeletedFlag;
        comment->Update();
    }
    comment->Close();
}
