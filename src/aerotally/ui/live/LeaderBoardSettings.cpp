/*
 * Maps leader-board settings to entries of one profile section, with nothing cached, so separate
 * objects on the same profile agree. The methods are const yet write, because the profile is held
 * by reference. HasItem and SetItem both go through Items, which supplies the value for a board
 * with no stored flags.
 */
#include "aerotally/ui/live/LeaderBoardSettings.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kBoardsUsed = "NumUsed";
constexpr int kNotSet = -1;

// Boards are numbered from 0 and their entries in hexadecimal ("Name0", "Flags9").
std::string Entry(std::string_view name, int board)
{
    return text::Format("%s%X", std::string(name), static_cast<unsigned>(board));
}

struct DefaultBoard {
    std::string_view name;
    int items;
};
// "Standard": "Rank" to "Land"; "Commentary": "Large", "Rank", "Num", "Name", "Wing", "ASL",
// "AGL", "Speed", "Vario", "Age", "Land", and bit 21.
constexpr DefaultBoard kDefaults[] = {{"Standard", 0x1fffc}, {"Commentary", 0x2187dd}};

}  // namespace

const std::array<std::string_view, LeaderBoardSettings::kItems>& LeaderBoardSettings::ItemLabels()
{
    static constexpr std::array<std::string_view, kItems> labels = {
        "Large", "Flags", "Rank", "Num",  "Name", "Ctry", "Wing", "ASL",   "AGL",  "Speed", "Vario",
        "Angle", "GRG",   "GRP",  "ArrG", "Age",  "Land", "TPs",  "Short", "Full", "Abbr"};
    return labels;
}

int LeaderBoardSettings::Count() const
{
    // The default of -1 tells a missing count from a stored one; a stored negative is treated as
    // missing too. Otherwise 0 is read as 2 and 50 as 10.
    const int count = m_profile.GetInt(kSection, kBoardsUsed, kNotSet);
    if (count >= 0)
        return std::clamp(count, kMinBoards, kMaxBoards);
    StoreDefaults();
    return kMinBoards;
}

void LeaderBoardSettings::StoreDefaults() const
{
    m_profile.WriteInt(kSection, kBoardsUsed, kMinBoards);
    // kDefaults must have at least kMinBoards entries, or this loop reads past its end.
    for (int board = 0; board < kMinBoards; ++board) {
        SetName(board, kDefaults[board].name);
        m_profile.WriteInt(kSection, Entry("Flags", board), kDefaults[board].items);
    }
}

void LeaderBoardSettings::SetCount(int count) const
{
    m_profile.WriteInt(kSection, kBoardsUsed, std::clamp(count, kMinBoards, kMaxBoards));
}

std::string LeaderBoardSettings::Name(int board) const
{
    return m_profile.GetString(kSection, Entry("Name", board));
}

void LeaderBoardSettings::SetName(int board, std::string_view name) const
{
    m_profile.WriteString(kSection, Entry("Name", board), name);
}

int LeaderBoardSettings::Items(int board) const
{
    return m_profile.GetInt(kSection, Entry("Flags", board), kAllItems);
}

bool LeaderBoardSettings::HasItem(int board, int item) const
{
    // The shift binds before the mask: 0x1fffc shifted right by 2 ends in a 1, so item 2 is shown,
    // while item 0 is not.
    return (static_cast<unsigned>(Items(board)) >> item & 1u) != 0;
}

void LeaderBoardSettings::SetItem(int board, int item, bool shown) const
{
    // Setting item 0 turns 0x1fffc into 0x1fffd. On a board without stored flags, clearing it
    // starts from all bits set and stores -2.
    const unsigned bit = 1u << item;
    const unsigned others = static_cast<unsigned>(Items(board)) & ~bit;
    m_profile.WriteInt(kSection, Entry("Flags", board), static_cast<int>(shown ? others | bit : others));
}
