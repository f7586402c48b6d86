#pragma once
// User settings by section and entry (integers and texts). The program keeps them with
// QSettings (organisation "Windhollow", application "Aerotally"); tests keep them in memory.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Service.h"

class Profile {
public:
    virtual ~Profile() = default;
    virtual std::optional<std::string> Read(std::string_view section, std::string_view entry) = 0;
    virtual void Write(std::string_view section, std::string_view entry, std::string_view value) = 0;
    virtual void Remove(std::string_view section, std::string_view entry) = 0;

    int GetInt(std::string_view section, std::string_view entry, int defaultValue);
    std::string GetString(std::string_view section, std::string_view entry, std::string_view defaultValue = {});
    void WriteInt(std::string_view section, std::string_view entry, int value);
    void WriteString(std::string_view section, std::string_view entry, std::string_view value)
    {
        Write(section, entry, value);
    }

    // Without an installed profile the settings live in memory for the run.
    static Profile& Fallback();
};

using ProfileService = Service<Profile>;
inline Profile& CurrentProfile()
{
    return ProfileService::Get();
}

class MemoryProfile : public Profile {
public:
    std::optional<std::string> Read(std::string_view section, std::string_view entry) override;
    void Write(std::string_view section, std::string_view entry, std::string_view value) override;
    void Remove(std::string_view section, std::string_view entry) override;

private:
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_values;
};
