#pragma once
// The version switch that every reader of an older table shares. An older database's version is
// major x 10000 + minor x 1000 + build (31047 is 3.1.047); 0 marks the oldest schema, whose
// information table has no version. Each reader knows the column count of the newest older
// schema, and the counts of the versions before each step; its binding names the columns of the
// count it was given.
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Database;

class OlderVersion {
public:
    // Versions below `below` (and at or above the previous step) have `count` columns.
    struct Step {
        int below;
        int count;
    };

    OlderVersion(int newestCount, std::initializer_list<Step> steps, std::optional<int> versionZeroCount = {})
        : m_count(newestCount), m_newestCount(newestCount), m_steps(steps), m_versionZeroCount(versionZeroCount)
    {
    }

    void Set(int version)
    {
        m_version = version;
        m_count = m_newestCount;
        if (version == 0 && m_versionZeroCount) {
            m_count = *m_versionZeroCount;
            return;
        }
        for (const Step& step : m_steps) {
            if (version < step.below) {
                m_count = step.count;
                return;
            }
        }
    }

    int Version() const { return m_version; }
    int Count() const { return m_count; }

private:
    int m_version = 0;
    int m_count;
    int m_newestCount;
    std::vector<Step> m_steps;  // in rising order
    std::optional<int> m_versionZeroCount;
};

// The older values are rounded to the nearest integer, halves away from zero.
inline int RoundHalfAway(double value)
{
    return static_cast<int>(std::lround(value));
}

// A reader of an older table: a recordset of the current table class whose binding follows the
// older version's column count (so the base's own field count is lifted).
template <typename Current> class OlderReader : public Current {
public:
    OlderReader(Database* database, OlderVersion older) : Current(database), m_older(std::move(older))
    {
        this->SetFieldCount(-1);
    }

    // Before opening: the older database's version selects the columns read.
    void SetVersion(int version) { m_older.Set(version); }
    int GetVersion() const { return m_older.Version(); }
    int GetColumnCount() const { return m_older.Count(); }

    // Lines for the import's report about older values that had to be replaced.
    const std::vector<std::string>& GetWarnings() const { return m_warnings; }

protected:
    // A row may be read more than once: its warning is kept once.
    void Warn(std::string line)
    {
        if (m_warnings.empty() || m_warnings.back() != line)
            m_warnings.push_back(std::move(line));
    }

    OlderVersion m_older;

private:
    std::vector<std::string> m_warnings;
};
