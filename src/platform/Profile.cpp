/*
 * Layers typed settings over a text store: GetInt and WriteInt convert to and from decimal text,
 * and storage goes through the virtual Read, Write and Remove. MemoryProfile implements these with
 * a map guarded by a mutex, and serves as the fallback.
 */
#include "platform/Profile.h"

#include "platform/Text.h"

int Profile::GetInt(std::string_view section, std::string_view entry, int defaultValue)
{
    const auto stored = Read(section, entry);
    if (!stored)
        return defaultValue;
    // Text that does not parse as an integer counts as missing and yields the default.
    const auto value = text::ParseInt(*stored);
    return value ? static_cast<int>(*value) : defaultValue;
}

std::string Profile::GetString(std::string_view section, std::string_view entry, std::string_view defaultValue)
{
    return Read(section, entry).value_or(std::string(defaultValue));
}

void Profile::WriteInt(std::string_view section, std::string_view entry, int value)
{
    Write(section, entry, std::to_string(value));
}

Profile& Profile::Fallback()
{
    // One store shared by all callers, built on the first call.
    static MemoryProfile profile;
    return profile;
}

std::optional<std::string> MemoryProfile::Read(std::string_view section, std::string_view entry)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find({std::string(section), std::string(entry)});
    if (it == m_values.end())
        return std::nullopt;
    // The text is copied while the lock is held, so a later Write cannot change it under the
    // caller.
    return it->second;
}

void MemoryProfile::Write(std::string_view section, std::string_view entry, std::string_view value)
{
    std::lock_guard lock(m_mutex);
    m_values[{std::string(section), std::string(entry)}] = std::string(value);
}

void MemoryProfile::Remove(std::string_view section, std::string_view entry)
{
    std::lock_guard lock(m_mutex);
    m_values.erase({std::string(section), std::string(entry)});
}
