// The text commands "win" and "top".
#include <optional>

#include <boost/regex.hpp>

#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/exchange/TextCommand.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/ScoredTasks.h"

namespace {

// What the argument asks for: one method's rows ranked up to count, or (method 0) each method's
// first.
struct Listing {
    int method = 0;
    int count = 1;

    // Another method ranks the points the default method stores, so those are scored first.
    bool NeedsDefaultFirst() const { return method != 0 && method != CDBScoring::kDefaultKey; }

    std::string Label(CDBScoring& scoring, int rank) const
    {
        return method != 0 ? text::Format("%d", rank) : scoring.m_scrName;
    }
};

std::optional<Listing> ReadListing(std::string_view arguments)
{
    static const boost::regex pattern(R"(((\d+)\s+(\d+))?)", boost::regex::perl | boost::regex::icase);
    boost::match_results<std::string_view::const_iterator> match;
    if (!boost::regex_match(arguments.begin(), arguments.end(), match, pattern))
        return std::nullopt;
    Listing listing;
    if (match[1].matched) {
        listing.method = textcommand::Number(match[2].str());
        listing.count = textcommand::Number(match[3].str());
    }
    return listing;
}

// Appends the ranked rows of one method that the listing takes: a team method's teams, else
// its pilots. Rows are the task's points rows or an overall's rows; the open calls start
// their ranked walks.
template <typename Rows, typename OpenRanked, typename OpenTeamRanked>
void AppendLeaders(std::string& reply, CDBScoring& scoring, const Listing& listing, Rows& rows, OpenRanked openRanked,
                   OpenTeamRanked openTeamRanked)
{
    if (scoring.GetTeamKind() != TeamKind::None) {
        for (bool startsTeam = openTeamRanked(); !rows.IsEOF() && rows.GetRank() <= listing.count;
             startsTeam = rows.MoveNextTeamRanked())
            if (startsTeam)
                reply += text::Format("%s: %s ", listing.Label(scoring, rows.GetRank()),
                                      scoring.GetTeamName(rows.m_avaTeam));
    } else {
        for (openRanked(); !rows.IsEOF() && rows.GetRank() <= listing.count; rows.MoveNextRanked())
            reply += text::Format("%s: %s. %s ", listing.Label(scoring, rows.GetRank()), rows.GetCompIdText(),
                                  rows.m_pilName);
    }
    rows.Close();
}

// The short reply that the results asked for are refused.
std::string OutOfDate(const std::vector<std::string>& changed)
{
    return "Results out of date: " + ResultsGate::Changed(changed) + ".";
}

// The leaders of the task by each method the listing takes, scoring it on the way.
std::string TaskLeaders(Database& database, const PassedTask& passed, const Listing& listing)
{
    const int task = passed.Key();
    ScoredTasks scorings;
    const auto scoreTask = [&](CDBScoring& scoring) { scorings.Score(scoring, task); };
    std::string reply;
    CDBScoring scoring(&database);
    if (listing.NeedsDefaultFirst()) {
        scoring.OpenOne(CDBScoring::kDefaultKey);
        if (!scoring.IsEOF())
            scoreTask(scoring);
    }
    scoring.SetSort("scrPk");
    for (scoring.OpenOneOrAll(listing.method); !scoring.IsEOF(); scoring.MoveNext()) {
        scoreTask(scoring);
        const bool teams = scoring.GetTeamKind() != TeamKind::None;
        CDQPoints rows(&database, teams);
        AppendLeaders(
            reply, scoring, listing, rows, [&] { rows.OpenRanked(scoring, task); },
            [&] { return rows.OpenTeamRanked(scoring, task); });
    }
    scoring.Close();
    return reply;
}

// The leaders of the event's first summing by each method the listing takes, summing it on the
// way.
std::string EventLeaders(Database& database, const PassedEvent& passed, const Listing& listing)
{
    const int event = passed.Key();
    CDBPilotMap(&database).RebuildForEvent(event, 0);
    CDBSumming summing(&database);
    summing.Open();
    std::string reply;
    if (summing.IsEOF())
        return reply;
    CDBScoring scoring(&database);
    ScoredTasks scorings;
    if (listing.NeedsDefaultFirst()) {
        scoring.OpenOne(CDBScoring::kDefaultKey);
        if (!scoring.IsEOF())
            summing.ScoreOverall(scoring, event, scorings);
    }
    scoring.SetSort("scrPk");
    for (scoring.OpenOneOrAll(listing.method); !scoring.IsEOF(); scoring.MoveNext()) {
        summing.ScoreOverall(scoring, event, scorings);
        CDQOveralls rows(&database);
        AppendLeaders(
            reply, scoring, listing, rows, [&] { rows.OpenRanked(scoring, summing.m_sumPk, event); },
            [&] { return rows.OpenTeamRanked(scoring, summing.m_sumPk, event); });
    }
    scoring.Close();
    summing.Close();
    return reply;
}

// A listing command's reply: its usage when the arguments are no listing; else, within one
// transaction, the leaders of what the gate passed, or the short word that its results are out of
// date. The gate reads which task or event is asked for within that transaction too, so that
// the leaders are of the one the gate passed.
template <typename Gate, typename Leaders>
std::string AnswerListing(Database& database, std::string_view arguments, std::string_view usage, Gate gate,
                          Leaders leaders)
{
    const std::optional<Listing> listing = ReadListing(arguments);
    if (!listing)
        return std::string(usage);

    Transaction transaction(database);
    const auto answer = gate();
    if (!answer.passed)
        return OutOfDate(answer.changed);
    std::string reply = leaders(database, *answer.passed, *listing);
    transaction.Commit();
    return reply;
}

}  // namespace

std::string CDBScoring::CmdWin(Database& database, std::string_view arguments)
{
    return AnswerListing(
        database, arguments, "WIN format: win (<scr> <top>)?",
        [&] { return ResultsGate::Task(database, CDBTask(&database).GetLastPk()); }, TaskLeaders);
}

std::string CDBScoring::CmdTop(Database& database, std::string_view arguments)
{
    return AnswerListing(
        database, arguments, "TOP format: top (<scr> <top>)?",
        [&] { return ResultsGate::Event(database, CDBEvent(&database).GetLastPk()); }, EventLeaders);
}
