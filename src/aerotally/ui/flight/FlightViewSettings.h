#pragma once
// The stored layout of one flight data view: its name, how many traces it draws and, for each
// of the 16 trace rows, the attribute, its averaging, colour, style and whether it shares the
// chart of the row before. The settings are the state: every change is written at once.
#include <array>
#include <string>
#include <string_view>

class Profile;
enum class ChartStyle : int;

class FlightViewSettings {
public:
    static constexpr int kRows = 16;
    static constexpr int kNoAttribute = -1;
    static constexpr std::string_view kDefaultName = "Flight Data";

    // Attribute values 1-16, averagings 0-6 and styles 1-3, each with its list text.
    static const std::array<std::string_view, 16>& AttributeTexts();
    static const std::array<std::string_view, 7>& AveragingTexts();
    static const std::array<std::string_view, 3>& StyleTexts();
    // Speed, progress and the climb rates can be averaged; altitudes, differences, launch
    // distance and elapsed time cannot.
    static bool CanAverage(int attribute);

    // The number of views configured for the program (views are numbered from 0).
    static int NumViews(Profile& profile);
    static void SetNumViews(Profile& profile, int count);
    // The section of view n ("View3") and the entry of a row ("Trace" row 10: "TraceA").
    static std::string Section(int view);
    static std::string RowEntry(std::string_view name, int row);

    FlightViewSettings(Profile& profile, int view);

    const std::string& Section() const { return m_section; }
    std::string Name(std::string_view defaultName = kDefaultName) const;
    void SetName(std::string_view name) const;
    // The rows in use, 0 to 16. Never set reads as none, whether the caller's default was -1
    // or 0; a stored count beyond 16 is cut to 16.
    int ActiveRows() const;
    void SetActiveRows(int count) const;

    int Attribute(int row) const;
    void SetAttribute(int row, int attribute) const;
    int Averaging(int row) const;
    void SetAveraging(int row, int averaging) const;
    int Colour(int row) const;
    void SetColour(int row, int colour) const;
    ChartStyle Style(int row) const;
    void SetStyle(int row, ChartStyle style) const;
    bool Overlay(int row) const;
    void SetOverlay(int row, bool overlay) const;

private:
    int ReadRow(std::string_view name, int row, int defaultValue) const;
    void WriteRow(std::string_view name, int row, int value) const;

    Profile& m_profile;
    std::string m_section;
};
