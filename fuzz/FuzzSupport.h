#pragma once
// What the fuzz targets share: the platform services replaced by quiet doubles, scratch files
// for readers that take a path, a stream over the input, and the check that fails a run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "file/Log.h"
#include "file/MemoryStream.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace fuzz {

// Every message answered with its default and only the last one kept: millions of runs must
// not grow memory, and a failed check can still say what the program last said.
class QuietPrompt : public Prompt {
public:
    std::string Last() const
    {
        const std::lock_guard lock(m_mutex);
        return m_last;
    }

protected:
    PromptAnswer Present(std::string_view text, PromptIcon, PromptButtons buttons) override
    {
        const std::lock_guard lock(m_mutex);
        m_last.assign(text.substr(0, 2000));
        return DefaultAnswer(buttons);
    }

private:
    mutable std::mutex m_mutex;
    std::string m_last;
};

inline QuietPrompt& Quiet()
{
    static QuietPrompt prompt;
    return prompt;
}

// A folder of this process for scratch files and the program log, removed at exit.
inline const std::filesystem::path& ScratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "aerotally-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// The doubles installed for the whole run, on first use.
inline void InstallServices()
{
    static MemoryProfile profile;
    static TestClock clock{1.7e9};
    static ServiceScope<Prompt> promptScope{Quiet()};
    static ServiceScope<Profile> profileScope{profile};
    static ServiceScope<Clock> clockScope{clock};
    static programlog::FolderScope log{ScratchFolder()};
    // Millions of runs would fill a disk with log lines.
    static const bool logSilenced = [] {
        std::error_code ignored;
        std::filesystem::create_symlink("/dev/null", programlog::FilePath(), ignored);
        return true;
    }();
    (void)logSilenced;
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The input as a file of that name in the scratch folder; answers its path.
inline std::string WriteScratch(const std::string& name, std::string_view bytes)
{
    const std::string path = (ScratchFolder() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Bytes arriving in pieces of the given sizes (cycled), or whole when chunk is 0.
inline void Feed(MemoryDevice& device, std::string_view bytes, std::size_t chunk)
{
    if (chunk == 0) {
        device.Input(bytes);
        return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        device.Input(bytes.substr(at, chunk));
}

// A broken promise of the code under test: reported with the program's last message and the
// run ends as a crash.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\nlast message: %s\n", __FILE__, __LINE__, #condition,        \
                         fuzz::Quiet().Last().c_str());                                                                \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

}  // namespace fuzz
