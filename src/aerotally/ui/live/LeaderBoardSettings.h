#pragma once
// The stored live leader boards: how many are in use, and each board's name and the items
// (columns and options) it shows, one bit per item. The settings are the state: every change is
// written at once. The first reader finds the two default boards.
#include <array>
#include <string>
#include <string_view>

class Profile;

class LeaderBoardSettings {
public:
    static constexpr std::string_view kSection = "LLBs";
    static constexpr int kMinBoards = 2;
    static constexpr int kMaxBoards = 10;
    static constexpr int kItems = 21;
    // A board without stored items shows them all.
    static constexpr int kAllItems = -1;

    // "Large", "Flags", "Rank", ... "Abbr": the item of each bit, from bit 0.
    static const std::array<std::string_view, kItems>& ItemLabels();

    explicit LeaderBoardSettings(Profile& profile) : m_profile(profile) {}

    // The boards in use, 2 to 10; on first use "Standard" and "Commentary" are stored first.
    int Count() const;
    void SetCount(int count) const;
    std::string Name(int board) const;
    void SetName(int board, std::string_view name) const;
    int Items(int board) const;
    bool HasItem(int board, int item) const;
    // Rewrites the item's bit alone.
    void SetItem(int board, int item, bool shown) const;

private:
    void StoreDefaults() const;

    Profile& m_profile;
};
