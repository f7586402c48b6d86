#pragma once
// New competition files, made from the template script embedded in the program.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class Database;

// The schema version of a new competition file (PRAGMA user_version and dbiGPSVer).
inline constexpr int kTemplateSchemaVersion = 42000;
// PRAGMA application_id of a competition file: 'AERT'.
inline constexpr int kCompetitionApplicationId = 0x41455254;

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The embedded SQL script that fills an empty database with a new competition.
const std::string& TemplateScript();

// Writes a new competition file at `path`, replacing any file there: the script
// runs in one transaction in a temporary file beside it, which then takes the
// final name, so a failure leaves the target as it was. A new file gets the mode
// of any new file (0666 less the umask), a replaced one keeps its mode. Throws
// TemplateError.
void CreateCompetitionFile(const std::filesystem::path& path);
// Adds the template's tables that a file made by an earlier version of the template lacks, in one
// transaction; a file that has them all is not written to. Returns the number of tables made.
// Throws DBException.
int CreateMissingTables(Database& database);
// Adds the template's plain (not unique) indexes that a file made by an earlier version of the
// template lacks, in one transaction; a file that has them all is not written to. Returns the
// number of indexes made. Throws DBException.
int CreateMissingIndexes(Database& database);
// Adds the template's columns that a file made by an earlier version of the template lacks, and
// then runs fillNew with them ("table.column"), all in one transaction, so that the new columns
// are filled as they are made; a file that has them all is not written to. Returns the columns
// made. Throws DBException.
std::vector<std::string>
CreateMissingColumns(Database& database,
                     const std::function<void(const std::vector<std::string>& added)>& fillNew = {});
// Gives a file made by an earlier version of the template the template's views: a view it lacks
// is made and one whose statement differs is made anew, in one transaction; a file whose views
// are all the template's is not written to. Returns the number of views made. Throws DBException.
int UpdateViews(Database& database);
// Removes the temporaries (and their journals) that an interrupted creation of the
// file at `path` left behind; those of a creation still running stay.
void RemoveStaleTemporaries(const std::filesystem::path& path);
