/*
 * Checks whether flight verification still gives the same results: the result lines of a task are
 * stored as the gold file and compared with fresh ones later. StartGold or StartTest comes first;
 * it takes the task, builds the verify task and opens the files. Report then verifies the tracks,
 * writes the lines to the output file and, in a test, compares them with the gold file before
 * closing both. The task is kept as a pointer, so it has to live until Report is done.
 */
#include "aerotally/publish/CRegTest.h"

#include <cmath>
#include <filesystem>
#include <sstream>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

constexpr std::string_view kGoldFile = "gold.csv";
constexpr std::string_view kTestFile = "test.csv";

// An invalid time and the value 0.0 both become an empty field, so a missing time compares equal
// from run to run.
std::string TimeText(const COleDateTime& time)
{
    return time.GetStatus() == COleDateTime::valid && time.GetValue() != 0.0 ? time.Format("%H:%M:%S") : "";
}

// Result lines keyed by their competition number (the first field).
std::map<int, std::string> ParseLines(const std::string& content)
{
    std::map<int, std::string> lines;
    std::istringstream stream(content);
    for (std::string line; std::getline(stream, line);) {
        // Report ends its lines with "\r\n" but getline cuts at "\n" only; a "\r" left on would
        // make every gold line differ.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // atoi stops at the first comma and reads decimal, so a line starting "0012," is stored
        // under 12; a repeated number keeps its last line.
        lines[std::atoi(line.c_str())] = line;
    }
    return lines;
}

std::string ReadAll(Stream& stream)
{
    std::string content;
    char block[65536];
    while (const std::size_t got = stream.ReadBlock(block, sizeof block, "Gold file", true))
        content.append(block, got);
    return content;
}

}  // namespace

CRegTest::CRegTest(const CompetitionFolder& folder, TrackStore& tracks) : m_folder(folder), m_tracks(tracks) {}

CRegTest::~CRegTest()
{
    if (m_verifyTask != nullptr)
        Trace("Free\r\n");
}

std::string CRegTest::GoldPath(const CompetitionFolder& folder, int eventKey, int taskKey)
{
    return folder.BuildPath(eventKey, taskKey, kGoldFile);
}

std::string CRegTest::GetGoldPath() const
{
    return GoldPath(m_folder, m_task->m_evtPk, m_task->m_tasPk);
}

std::string CRegTest::GetTestPath() const
{
    return m_folder.BuildPath(m_task->m_evtPk, m_task->m_tasPk, kTestFile);
}

// Without a local grid no verify task is made; VerifyTracks then gives no lines, and a test
// reports every gold pilot as missing.
void CRegTest::Prepare(CDBTask& task)
{
    m_task = &task;
    if (m_verifyTask != nullptr)
        Trace("Free\r\n");
    m_verifyTask.reset();
    if (m_task->SetLocalGrid() == nullptr)
        return;
    m_task->PrepareVerify(nullptr, nullptr, true);
    m_verifyTask = m_task->MakeVerifyTask(true);
}

bool CRegTest::StartGold(CDBTask& task)
{
    Prepare(task);
    const std::string path = GetGoldPath();
    std::error_code error;
    if (std::filesystem::exists(path, error) && !AskYesNo(kRegenerate))
        return false;
    if (!m_output.OpenOutputFile(path)) {
        ShowMessage(kCannotWriteGold, PromptIcon::Error);
        return false;
    }
    m_testMode = false;
    return true;
}

bool CRegTest::StartTest(CDBTask& task)
{
    Prepare(task);
    std::error_code error;
    if (!std::filesystem::is_regular_file(GetGoldPath(), error) || !m_gold.OpenInputFile(GetGoldPath())) {
        ShowMessage(kCannotReadGold, PromptIcon::Error);
        return false;
    }
    if (!m_output.OpenOutputFile(GetTestPath())) {
        ShowMessage(kCannotWriteTest, PromptIcon::Error);
        // The gold file is already open at this point, and a failed start must not leave it so.
        m_gold.Close();
        return false;
    }
    m_testMode = true;
    return true;
}

// The seven fields are compared as plain text, so any change of format makes existing gold files
// differ. A distance of 45678.6 is written as 45679, which keeps most tiny calculation differences
// out of the comparison.
std::string CRegTest::ResultLine(int number, const Flight& flight, int minDistance)
{
    return text::Format("%04d,%d,%d,%s,%s,%d,%d", number,
                        static_cast<int>(CDBResult::TypeFromFlight(flight, minDistance)),
                        static_cast<int>(std::lround(flight.m_Distance)), TimeText(flight.m_SSTime),
                        TimeText(flight.m_ESTime), flight.m_Reached, CDBResult::FlagsFromFlight(flight, 0));
}

std::map<int, std::string> CRegTest::VerifyTracks()
{
    std::map<int, std::string> lines;
    if (m_verifyTask == nullptr)
        return lines;
    Database* database = m_task->GetDatabase();
    CDBTaskLink link(*m_task);
    CDBResult results(database);
    results.OpenForTask(m_task->m_tasPk);
    CDBPilot pilot(database);
    for (; !results.IsEOF(); results.MoveNext()) {
        pilot.OpenOne(results.m_pilPk);
        if (pilot.IsEOF())
            continue;
        std::string problem;
        std::unique_ptr<IGCFile> track =
            m_tracks.LoadTrackFile(m_task->MakeTrackOwner(pilot.GetTrackPilot()), problem, {.filter = true});
        // A pilot without a track gets no line, so a track lost since the gold file was made shows
        // up as "test none".
        if (track == nullptr)
            continue;
        std::unique_ptr<Flight> flight = track->TakeFlight();
        // The stored result rows only tell which pilots to take; the line comes from the flight,
        // which the task and then the link prepare before Validate, and which is read only
        // afterwards.
        m_task->PrepareVerify(m_verifyTask.get(), flight.get(), true);
        link.PrepareVerify(*m_verifyTask, *flight, true);
        link.Validate(*m_verifyTask, *flight, nullptr, nullptr, 0, Task::kComplete);
        lines[pilot.m_pilCompId] = ResultLine(pilot.m_pilCompId, *flight, link.GetMinDistance());
    }
    return lines;
}

// The gold map is a copy so that matched entries can be erased; what remains has no test line.
// With gold pilots 1 and 2 and test pilots 2 and 3, pilot 2 is compared, 3 is reported with "gold
// none" and 1 with "test none".
std::string CRegTest::Differences(std::map<int, std::string> gold, const std::map<int, std::string>& lines)
{
    std::string differences;
    for (const auto& [number, line] : lines) {
        const auto found = gold.find(number);
        const std::string expected = found != gold.end() ? found->second : "none";
        if (expected != line)
            differences += text::Format("\r\nPilot %04d: gold %s, test %s", number, expected, line);
        if (found != gold.end())
            gold.erase(found);
    }
    for (const auto& [number, line] : gold)
        differences += text::Format("\r\nPilot %04d: gold %s, test none", number, line);
    return differences;
}

bool CRegTest::Report()
{
    const std::map<int, std::string> lines = VerifyTracks();
    bool passed = true;
    std::string message;
    try {
        for (const auto& [number, line] : lines)
            m_output.WriteFormat("%s\r\n", line);
        if (!m_testMode) {
            message = kGoldGenerated;
        } else if (std::map<int, std::string> gold = ParseLines(ReadAll(m_gold)); gold.empty()) {
            // An empty reference would pass any test.
            message = kGoldEmpty;
            passed = false;
        } else {
            const std::string differences = Differences(std::move(gold), lines);
            message = std::string(kTestCompleted) +
                      (differences.empty() ? "No differences." : "The verification differs for:" + differences);
            passed = differences.empty();
        }
    } catch (const FileException& e) {
        message = e.Message();
        passed = false;
    }
    // Both files are closed before the message appears, after a file error too.
    m_gold.Close();
    m_output.Close();
    ShowMessage(message, passed ? PromptIcon::Information : PromptIcon::Warning);
    return passed;
}
