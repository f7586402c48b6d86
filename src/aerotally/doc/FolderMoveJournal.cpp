#include "aerotally/doc/FolderMoveJournal.h"

#include <utility>

#include "aerotally/db/Database.h"
#include "file/SafeFile.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTable = "tblFolderMove";

// Gone, or never made: either way nothing is left to do.
bool RemoveMade(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        Trace("FolderMoveJournal: %s: %s\r\n", folder.string(), error.message());
    return !error;
}

// Put back, or never moved: either way nothing is left to do.
bool MoveBack(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (!fs::exists(to, error))
        return !error;
    fs::remove_all(from, error);
    if (!error)
        fs::rename(to, from, error);
    if (error)
        Trace("FolderMoveJournal: %s: %s\r\n", to.string(), error.message());
    return !error;
}

}  // namespace

FolderMoveJournal::FolderMoveJournal(Database& database, fs::path competitionFolder)
    : m_database(database), m_folder(std::move(competitionFolder))
{
}

void FolderMoveJournal::Record(const std::vector<FolderMove>& moves)
{
    if (moves.empty())
        return;
    Transaction transaction(m_database);
    // The open makes the table with the file's other upkeep; a file never opened by the window
    // (a copy an import reads) may lack it.
    m_database.Execute("create table if not exists tblFolderMove (fmvPk integer primary key, fmvFrom text not null, "
                       "fmvTo text not null)");
    for (const FolderMove& move : moves)
        m_database.Execute("insert into tblFolderMove (fmvFrom, fmvTo) values (?, ?)",
                           {move.from.generic_string(), move.to.generic_string()});
    transaction.Commit();
}

void FolderMoveJournal::Forget()
{
    if (m_database.IsTable(kTable))
        m_database.Execute("delete from tblFolderMove");
}

void FolderMoveJournal::RestoreUncommitted()
{
    if (m_folder.empty() || !m_database.IsTable(kTable))
        return;
    std::vector<std::pair<long long, FolderMove>> recorded;
    for (auto rows = m_database.Query("select fmvPk, fmvFrom, fmvTo from tblFolderMove order by fmvPk"); rows->Next();)
        recorded.push_back({rows->Get(0).AsInt(), {rows->Get(1).AsText(), rows->Get(2).AsText()}});
    for (const auto& [key, move] : recorded) {
        const bool made = move.to.empty();
        // The file is outside data: a recorded path must stay inside the competition folder.
        const bool valid = IsPlainRelative(move.from) && (made || IsPlainRelative(move.to));
        if (!valid || (made ? RemoveMade(m_folder / move.from) : MoveBack(m_folder / move.from, m_folder / move.to)))
            m_database.Execute("delete from tblFolderMove where fmvPk=?", {key});
    }
}
