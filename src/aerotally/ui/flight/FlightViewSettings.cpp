/*
 * Keeps the chart layout of one view in the profile as a name and plain integers, with one section
 * per view and one entry per row and setting. The row getters and setters go through ReadRow and
 * WriteRow, which build the entry name in one place, so that both sides agree on it. No value is
 * kept in the object: a getter asks the profile again and a setter writes straight through. The
 * static lists hold the texts that belong to the stored numbers.
 */
#include "aerotally/ui/flight/FlightViewSettings.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "verify/TrackPoint.h"

namespace {

// These names are the stored format: after a change to one, values saved under the old name read
// as their defaults.
constexpr std::string_view kSettingsSection = "Settings";
constexpr std::string_view kNumViews = "NumViews";
constexpr std::string_view kRowsUsed = "NumUsed";
constexpr std::string_view kName = "Name";
constexpr std::string_view kTrace = "Trace";
constexpr std::string_view kMean = "Mean";
constexpr std::string_view kColour = "Colour";
constexpr std::string_view kStyle = "Style";
constexpr std::string_view kGroup = "Group";
constexpr ChartStyle kDefaultStyle = ChartStyle::kArea;

}  // namespace

const std::array<std::string_view, 16>& FlightViewSettings::AttributeTexts()
{
    // Attributes count from 1, so value n has its text at index n - 1: 1 is Track Speed, 16 is
    // Elapsed Time.
    static constexpr std::array<std::string_view, 16> texts = {
        "Track Speed",   "Ground Progress", "Baro Altitude",   "GPS Altitude",  "True Altitude",  "Baro Vario",
        "GPS Vario",     "True Vario",      "Log Baro Vario",  "Log GPS Vario", "Log True Vario", "GPS-Baro x20",
        "True-GPS x100", "True-Baro x20",   "Launch Distance", "Elapsed Time"};
    return texts;
}

const std::array<std::string_view, 7>& FlightViewSettings::AveragingTexts()
{
    // Averagings count from 0, so here the value is the index itself.
    static constexpr std::array<std::string_view, 7> texts = {"Raw", "1 s", "3 s", "5 s", "10 s", "30 s", "60 s"};
    return texts;
}

const std::array<std::string_view, 3>& FlightViewSettings::StyleTexts()
{
    static constexpr std::array<std::string_view, 3> texts = {"Fill", "Bar", "Line"};
    return texts;
}

bool FlightViewSettings::CanAverage(int attribute)
{
    // 6 to 11 run from Baro Vario to Log True Vario. kNoAttribute gives false.
    return attribute == 1 || attribute == 2 || (attribute >= 6 && attribute <= 11);
}

int FlightViewSettings::NumViews(Profile& profile)
{
    return profile.GetInt(kSettingsSection, kNumViews, 1);
}

void FlightViewSettings::SetNumViews(Profile& profile, int count)
{
    profile.WriteInt(kSettingsSection, kNumViews, count);
}

std::string FlightViewSettings::Section(int view)
{
    return text::Format("View%d", view);
}

std::string FlightViewSettings::RowEntry(std::string_view name, int row)
{
    // Hexadecimal keeps the row to one character: row 9 gives "Trace9", row 15 "TraceF".
    return text::Format("%s%X", std::string(name), static_cast<unsigned>(row));
}

// The profile is held by reference and must outlive this object.
FlightViewSettings::FlightViewSettings(Profile& profile, int view) : m_profile(profile), m_section(Section(view)) {}

std::string FlightViewSettings::Name(std::string_view defaultName) const
{
    return m_profile.GetString(m_section, kName, defaultName);
}

void FlightViewSettings::SetName(std::string_view name) const
{
    m_profile.WriteString(m_section, kName, name);
}

int FlightViewSettings::ActiveRows() const
{
    return std::clamp(m_profile.GetInt(m_section, kRowsUsed, 0), 0, kRows);
}

void FlightViewSettings::SetActiveRows(int count) const
{
    // The count is stored as given and limited on reading: 20 is written as 20 and read back as
    // 16.
    m_profile.WriteInt(m_section, kRowsUsed, count);
}

int FlightViewSettings::Attribute(int row) const
{
    return ReadRow(kTrace, row, kNoAttribute);
}
void FlightViewSettings::SetAttribute(int row, int attribute) const
{
    WriteRow(kTrace, row, attribute);
}
int FlightViewSettings::Averaging(int row) const
{
    return ReadRow(kMean, row, 0);
}
void FlightViewSettings::SetAveraging(int row, int averaging) const
{
    WriteRow(kMean, row, averaging);
}
int FlightViewSettings::Colour(int row) const
{
    return ReadRow(kColour, row, 0);
}
void FlightViewSettings::SetColour(int row, int colour) const
{
    WriteRow(kColour, row, colour);
}
ChartStyle FlightViewSettings::Style(int row) const
{
    return static_cast<ChartStyle>(ReadRow(kStyle, row, static_cast<int>(kDefaultStyle)));
}
void FlightViewSettings::SetStyle(int row, ChartStyle style) const
{
    WriteRow(kStyle, row, static_cast<int>(style));
}
bool FlightViewSettings::Overlay(int row) const
{
    return ReadRow(kGroup, row, 0) != 0;
}
void FlightViewSettings::SetOverlay(int row, bool overlay) const
{
    WriteRow(kGroup, row, overlay ? 1 : 0);
}

int FlightViewSettings::ReadRow(std::string_view name, int row, int defaultValue) const
{
    return m_profile.GetInt(m_section, RowEntry(name, row), defaultValue);
}

void FlightViewSettings::WriteRow(std::string_view name, int row, int value) const
{
    m_profile.WriteInt(m_section, RowEntry(name, row), value);
}
