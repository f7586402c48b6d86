#pragma once
// Regression test of a task's flight verification: a gold run verifies every stored track of
// the task and writes one line per result into gold.csv in the task's folder; a later test run
// verifies them again into test.csv, compares with the gold file and reports each pilot whose
// line differs.
#include <map>
#include <memory>
#include <string>

#include "file/Stream.h"

class CDBTask;
class CompetitionFolder;
class Flight;
class Task;
class TrackStore;

class CRegTest {
public:
    static constexpr std::string_view kRegenerate =
        "Regenerating the gold file can seriously undermine your regression tests.\r\n\r\n"
        "Are you sure that you wish to proceed?";
    static constexpr std::string_view kCannotWriteGold = "Cannot open gold file for writing.";
    static constexpr std::string_view kCannotReadGold = "Cannot open gold file for reading.";
    static constexpr std::string_view kCannotWriteTest = "Cannot open test output file for writing.";
    static constexpr std::string_view kGoldGenerated = "Gold file successfully generated.";
    static constexpr std::string_view kTestCompleted = "Regression testing completed.\r\n";
    static constexpr std::string_view kGoldEmpty = "The gold file holds no results.";

    CRegTest(const CompetitionFolder& folder, TrackStore& tracks);
    virtual ~CRegTest();

    // Opens gold.csv anew, asking first when it exists; false when the user declines or it
    // cannot be created.
    bool StartGold(CDBTask& task);
    // Opens gold.csv to read and test.csv anew; false when either fails.
    bool StartTest(CDBTask& task);
    // Verifies the task's stored tracks, writes their lines, compares them in a test run and
    // shows the outcome; closes both files. False when the test run found differences or an
    // empty gold file.
    bool Report();

    // gold.csv in the task's folder.
    static std::string GoldPath(const CompetitionFolder& folder, int eventKey, int taskKey);
    std::string GetGoldPath() const;
    std::string GetTestPath() const;

    // The result line of a verified flight: competition number, result type, distance (m),
    // start and end-of-speed-section times (UTC), points reached and verification flags.
    static std::string ResultLine(int number, const Flight& flight, int minDistance);

private:
    // The task under test and a fresh verification task of it.
    void Prepare(CDBTask& task);
    // Every result's line keyed by competition number, from its stored track.
    std::map<int, std::string> VerifyTracks();
    // A line "Pilot %04d: gold ..., test ..." for each pilot whose lines differ.
    static std::string Differences(std::map<int, std::string> gold, const std::map<int, std::string>& lines);

    const CompetitionFolder& m_folder;
    TrackStore& m_tracks;
    CDBTask* m_task = nullptr;
    std::unique_ptr<Task> m_verifyTask;
    bool m_testMode = false;
    Stream m_gold;    // read in a test run
    Stream m_output;  // test.csv in a test run, gold.csv in a gold run
};
