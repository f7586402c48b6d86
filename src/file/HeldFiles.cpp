#include "file/HeldFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "file/FileException.h"

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Each connection to a database holds its file: the same file may be held more than once.
struct HeldRegistry {
    std::mutex mutex;
    std::multiset<FileIdentity> files;
};

// Never destroyed: a database object with static lifetime may still let its file go.
HeldRegistry& Registry()
{
    static auto* registry = new HeldRegistry;
    return *registry;
}

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool IsHeldIdentity(const std::optional<FileIdentity>& identity)
{
    if (!identity)
        return false;
    const std::lock_guard lock(Registry().mutex);
    return Registry().files.contains(*identity);
}

bool NothingHeld()
{
    const std::lock_guard lock(Registry().mutex);
    return Registry().files.empty();
}

constexpr std::string_view kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

}  // namespace

HeldFile::HeldFile(const std::filesystem::path& path) : m_identity(IdentityOf(path.string()))
{
    if (!m_identity)
        return;
    const std::lock_guard lock(Registry().mutex);
    Registry().files.insert(*m_identity);
}

HeldFile::~HeldFile()
{
    if (!m_identity)
        return;
    const std::lock_guard lock(Registry().mutex);
    Registry().files.erase(Registry().files.find(*m_identity));
}

bool IsHeldFile(const std::string& path)
{
    // No look at the file while no database is open.
    if (NothingHeld())
        return false;
    if (IsHeldIdentity(IdentityOf(path)))
        return true;
    for (const std::string_view suffix : kCompanionSuffixes)
        if (path.ends_with(suffix) && IsHeldIdentity(IdentityOf(path.substr(0, path.size() - suffix.size()))))
            return true;
    return false;
}

void RefuseHeldFile(const std::string& path, std::string_view what)
{
    if (IsHeldFile(path))
        throw FileException(std::string(what) + ": the file is a database this program has open", EBUSY);
}
