#pragma once
// An older competition database made readable for the import: every user table of the Access
// file is copied into a SQLite database in memory, where the readers' joins run. Nothing of it
// is written to disk, so nothing is left behind when the program is killed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/online/OlderTableSource.h"
#include "platform/ChildProcess.h"

// The reader program's limits: far above what a competition's database needs, far below what
// a runaway reader takes. The output taken from it is bounded further by the Access file's size
// (OlderReaderOutputLimit).
inline constexpr ChildLimits kOlderReaderLimits{
    .extraMemoryBytes = std::uint64_t{2} << 30,
    .cpuTime = std::chrono::seconds(120),
    .wallTime = std::chrono::minutes(3),
    .fileBytes = 0,
    .outputBytes = std::uint64_t{2} << 30,
};
inline constexpr std::string_view kOlderReaderName = "aerotally-older-reader";

// The most output taken from the reader for an Access file of accessBytes: 8 times its size and
// a small allowance, within kOlderReaderLimits. The copy of a real database is smaller than the
// Access file; more than that is a reader run wild on a hostile file.
std::uint64_t OlderReaderOutputLimit(std::uint64_t accessBytes);
// The reader program this one starts (ChildProcess.h: HelperProgram).
std::filesystem::path OlderReaderProgram();

class OlderDatabase {
public:
    // Reads the Access file in the reader program (libmdb is not made for hostile files: a
    // process of its own may crash, run out of memory or time without harm to the program and
    // its open competition) and takes the copy it makes, which it holds once, read in place.
    // Throws DBException when it is no Access database, a value cannot be copied, or reading it
    // crashes or runs out of memory ("'<name>' is not a readable Access database."), takes longer
    // than the limits' wall time (which the message names), or the copy grows beyond
    // OlderReaderOutputLimit.
    explicit OlderDatabase(const std::filesystem::path& accessFile,
                           const std::filesystem::path& reader = OlderReaderProgram(),
                           const ChildLimits& limits = kOlderReaderLimits);
    // Copies the tables of any source, here.
    explicit OlderDatabase(OlderTableSource& source);
    OlderDatabase(const OlderDatabase&) = delete;
    OlderDatabase& operator=(const OlderDatabase&) = delete;

    Database& GetDatabase() { return *m_database; }
    // What the scorer should know of the copy: a line per column whose dates could not be read.
    const std::vector<std::string>& GetNotes() const { return m_notes; }

    // The reader program's output: the copy of the source's tables with its notes, or (from
    // FailureReport) why there is none.
    static std::string ReaderReport(OlderTableSource& source);
    static std::string FailureReport(std::string_view message);
    // The copy a reader's output carries, which it keeps; throws DBException with the reader's
    // failure, or "'<fileName>' is not a readable Access database." for output that is no report.
    static std::unique_ptr<OlderDatabase> FromReaderReport(std::string report, std::string_view fileName);

private:
    OlderDatabase() = default;
    void LoadReaderReport(std::string report, std::string_view fileName);
    void CopyInto(OlderTableSource& source);
    void CopyTable(OlderTableSource& source, const std::string& table);

    std::unique_ptr<SqliteDatabase> m_database;
    std::vector<std::string> m_notes;
};

// A date cell ("YYYY-MM-DD HH:MM:SS") as days since 1899-12-30; nothing when it reads as no date.
std::optional<double> OlderDateValue(std::string_view cell);
