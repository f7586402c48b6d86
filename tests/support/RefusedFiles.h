#pragma once
// Files a reader of outside files must refuse before it reads them: a FIFO (which would block
// the open for ever), a device that never ends (/dev/zero, through a link with the reader's
// extension), a folder, and a sparse file one byte over the reader's limit (cheap to make
// however large the limit).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct RefusedFile {
    std::string kind;
    std::string path;
    std::string error;  // what the message says after "<what>: "
};

// Each kind made in folder as "<kind><extension>".
inline std::vector<RefusedFile> MakeRefusedFiles(const std::filesystem::path& folder, const std::string& extension,
                                                 std::int64_t limit, const std::string& limitText)
{
    const std::string notRegular = "not a regular file";
    const std::vector<RefusedFile> files = {
        {"fifo", (folder / ("fifo" + extension)).string(), notRegular},
        {"endless device", (folder / ("zero" + extension)).string(), notRegular},
        {"folder", (folder / ("folder" + extension)).string(), notRegular},
        {"over the limit", (folder / ("large" + extension)).string(), "file too large (over " + limitText + ")"},
    };
    ::mkfifo(files[0].path.c_str(), 0600);
    std::filesystem::create_symlink("/dev/zero", files[1].path);
    std::filesystem::create_directory(files[2].path);
    const int fd = ::open(files[3].path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::ftruncate(fd, static_cast<off_t>(limit + 1)) != 0)
            ::unlink(files[3].path.c_str());
        ::close(fd);
    }
    return files;
}
