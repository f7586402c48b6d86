#pragma once
// A pilot's name as the scorer reads and types it: first name and surname, blanks and all. The
// stored columns write a blank inside a name as "_", so that the name parts (and the parts a
// display abbreviates to) can be told apart; files, pages and the online database rely on it.
#include <string>
#include <string_view>

struct PilotName {
    std::string first;  // as stored
    std::string last;

    // The name with every "_" shown as a blank.
    static std::string WithBlanks(std::string name);
    // "first last" as the explorer and the pages show it in full.
    std::string Shown() const;
    // The parts an abbreviation selects (bits 0-1 of the first name, 2-3 of the surname: all of a
    // part, what follows its first "_", or what precedes it), with blanks: as the lists, pages
    // and track headers show the pilot.
    std::string Abbreviated(int abbreviation) const;
    // The same of stored parts held elsewhere, without copying them into a PilotName.
    static std::string Abbreviated(std::string_view first, std::string_view last, int abbreviation);

    // Words separated by single blanks, at least two: a first name and a surname.
    static bool IsTyped(std::string_view typed);
    // The stored pair of a typed name (IsTyped). A name that shows as the stored one does keeps
    // the stored pair. Otherwise the first name ends before a surname written in capitals
    // after words that are not ("Juan Carlos MORAN"); failing that, where it keeps the stored
    // first name (the surname was retyped) or the stored surname (the first name was); failing
    // that, after the first word. Blanks inside either part are stored as "_".
    static PilotName FromTyped(std::string_view typed, const PilotName& stored);
};
