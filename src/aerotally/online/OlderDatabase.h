#pragma once
// An older competition database made readable for the import: every user table of the Access
// file is copied into a temporary SQLite file, where the readers' joins run. The temporary
// file goes with the object, and also when the copy fails.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/online/OlderTableSource.h"

class OlderDatabase {
public:
    // Opens the Access file read-only and copies it in a child process under limits; throws
    // DBException (with nothing left behind) when it is no Access database, a value cannot be
    // copied, or reading it crashes or runs out of memory or time ("'<name>' is not a readable
    // Access database.").
    explicit OlderDatabase(const std::filesystem::path& accessFile,
                           const std::filesystem::path& tempFolder = std::filesystem::temp_directory_path());
    // Copies the tables of any source.
    explicit OlderDatabase(OlderTableSource& source,
                           const std::filesystem::path& tempFolder = std::filesystem::temp_directory_path());
    ~OlderDatabase();
    OlderDatabase(const OlderDatabase&) = delete;
    OlderDatabase& operator=(const OlderDatabase&) = delete;

    Database& GetDatabase() { return *m_database; }
    // What the scorer should know of the copy: a line per column whose dates could not be read.
    const std::vector<std::string>& GetNotes() const { return m_notes; }
    const std::filesystem::path& GetTempPath() const { return m_tempPath; }

private:
    // Makes the temporary file and runs copy, which fills it; on failure the file goes.
    void Fill(const std::filesystem::path& tempFolder, const std::function<void()>& copy);
    void MakeTempFile(const std::filesystem::path& tempFolder);
    void CopyInto(OlderTableSource& source);
    void CopyTable(OlderTableSource& source, const std::string& table);
    void RemoveTempFile();

    std::filesystem::path m_tempPath;
    std::unique_ptr<SqliteDatabase> m_database;
    std::vector<std::string> m_notes;
};

// A date cell ("YYYY-MM-DD HH:MM:SS") as days since 1899-12-30; nothing when it reads as no date.
std::optional<double> OlderDateValue(std::string_view cell);
