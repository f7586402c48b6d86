/*
 * Grants or refuses the output of results by asking the stored tasks in reach whether
 * CheckVerified answers Changed. Task reads one row, Event walks rows through ChangedTasks, and
 * Competition is Event with key 0. An answer holds either a pass or the titles that refused it,
 * and the OrSay forms show such a refusal before they return. Nothing is cached, so each question
 * reads the database again.
 */
#include "aerotally/records/tasks/ResultsGate.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/replace.hpp>

#include "aerotally/records/tasks/CDBTask.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// The titles of the tasks of the event (0: of every event) whose results belong to an earlier
// form of the task.
std::vector<std::string> ChangedTasks(Database& database, int eventKey)
{
    std::vector<std::string> titles;
    CDBTask task(&database);
    task.SetSort("tasDate, tasPk");
    for (task.OpenForEvent(eventKey); !task.IsEOF(); task.MoveNext())
        if (task.CheckVerified() == CDBTask::Verified::Changed)
            titles.push_back(CDBTask::TitleOf(task.m_tasName));
    task.Close();
    return titles;
}

// Takes the answer of any reach; after the message the caller gets an empty optional and must stop
// there.
template <typename Pass> std::optional<Pass> OrSay(ResultsGate::Answer<Pass> answer)
{
    if (!answer.passed)
        ShowMessage(answer.Refusal(), PromptIcon::Warning);
    return answer.passed;
}

}  // namespace

ResultsGate::Answer<PassedTask> ResultsGate::Task(Database& database, int taskKey)
{
    CDBTask task(&database);
    task.OpenOne(taskKey);
    // IsEOF comes first, so CheckVerified runs only on a row that was found; a key without a row
    // is not changed and passes.
    const bool changed = !task.IsEOF() && task.CheckVerified() == CDBTask::Verified::Changed;
    const std::string title = changed ? CDBTask::TitleOf(task.m_tasName) : std::string();
    task.Close();
    if (changed)
        return {std::nullopt, {title}};
    return {PassedTask(taskKey), {}};
}

ResultsGate::Answer<PassedEvent> ResultsGate::Event(Database& database, int eventKey)
{
    // One changed task refuses the whole event, and the answer names them all.
    if (std::vector<std::string> titles = ChangedTasks(database, eventKey); !titles.empty())
        return {std::nullopt, std::move(titles)};
    return {PassedEvent(eventKey), {}};
}

ResultsGate::Answer<PassedCompetition> ResultsGate::Competition(Database& database)
{
    Answer<PassedEvent> everyEvent = Event(database, 0);
    // The titles are handed over one by one because the two Answer types are unrelated and do not
    // convert.
    if (!everyEvent.passed)
        return {std::nullopt, std::move(everyEvent.changed)};
    return {PassedCompetition(0), {}};
}

std::optional<PassedTask> ResultsGate::TaskOrSay(Database& database, int taskKey)
{
    return OrSay(Task(database, taskKey));
}

std::optional<PassedEvent> ResultsGate::EventOrSay(Database& database, int eventKey)
{
    return OrSay(Event(database, eventKey));
}

std::optional<PassedCompetition> ResultsGate::CompetitionOrSay(Database& database)
{
    return OrSay(Competition(database));
}

std::string ResultsGate::Refusal(const std::vector<std::string>& titles)
{
    if (titles.empty())
        return {};
    return text::Format("The results of %s were verified against an earlier form of the task: its turnpoints or "
                        "settings have changed since.\r\n\r\nReverify the tracks (Reverify Tracks), then try "
                        "again. Nothing was written.",
                        boost::algorithm::join(titles, ", "));
}

std::string ResultsGate::Changed(const std::vector<std::string>& titles)
{
    return boost::algorithm::join(titles, ", ") + " changed since its flights were verified";
}

std::string ResultsGate::InOneLine(std::string_view refusal)
{
    // Only the blank line between paragraphs becomes a space; a single "\r\n" would stay.
    return boost::replace_all_copy(std::string(refusal), "\r\n\r\n", " ");
}
