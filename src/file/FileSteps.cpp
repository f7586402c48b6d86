/*
 * Carries out file moves at once and records them, so that they can be reversed until they are
 * committed. A deletion is itself a recorded move to a spare name.
 */
#include "file/FileSteps.h"

#include <filesystem>

#include "file/FileException.h"
#include "file/SafeFile.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

bool IsMissing(const std::string& path)
{
    // The link itself is examined, not what it points to, so a dangling link still counts as
    // present.
    std::error_code error;
    return !fs::exists(fs::symlink_status(path, error));
}

}  // namespace

FileSteps::~FileSteps()
{
    Undo();
}

bool FileSteps::Move(const std::string& from, const std::string& to)
{
    if (IsMissing(from))
        return true;
    if (const std::error_code error = MoveNoReplace(from, to)) {
        m_error = text::Format("Cannot move '%s' to '%s': %s", from, to, GetErrorText(error.value()));
        return false;
    }
    m_moves.emplace_back(from, to);
    return true;
}

bool FileSteps::Delete(const std::string& path)
{
    if (IsMissing(path))
        return true;
    // Aside under a free name beside the file, so that the deletion can be undone.
    std::string aside = path + ".del";
    // With "a.igc.del" taken, the next names tried are "a.igc.del2", then "a.igc.del3".
    for (int n = 2; !IsMissing(aside); ++n)
        aside = text::Format("%s.del%d", path, n);
    if (!Move(path, aside))
        return false;
    // Recorded only after Move succeeded: Undo reverses the entry in m_moves, while Commit removes
    // the file listed here.
    m_setAside.push_back(aside);
    return true;
}

void FileSteps::Undo()
{
    for (auto step = m_moves.rbegin(); step != m_moves.rend(); ++step)
        MoveNoReplace(step->second, step->first);
    m_moves.clear();
    m_setAside.clear();
}

void FileSteps::Commit()
{
    for (const std::string& path : m_setAside) {
        std::error_code error;
        fs::remove(path, error);
    }
    m_moves.clear();
    m_setAside.clear();
}
