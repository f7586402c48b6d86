#pragma once
// The files this process holds under POSIX record locks: the databases SQLite keeps open. The
// system drops all of a process's locks on a file when the process closes ANY descriptor of it,
// so a held file is opened by its holder alone. Read by mistake (the open competition chosen
// for an import) and closed again, it would be left unguarded: another program would take it
// for unused and delete the log beside it that the program still writes to. The program's own
// opens refuse such a file, its log, journal and shared memory (EBUSY).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Holds the file from construction to destruction: from its holder's open to after its close.
// A file that cannot be found is not held.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    std::optional<std::pair<dev_t, ino_t>> m_identity;
};

// Whether path names a held file (under any name or link) or what SQLite keeps beside one: its
// name followed by "-journal", "-wal" or "-shm".
bool IsHeldFile(const std::string& path);

// Refuses a held file read from outside: FileException ("<what>: the file is a database this
// program has open", EBUSY).
void RefuseHeldFile(const std::string& path, std::string_view what);
