#pragma once
// Whose flight a track file says it is: the pilot name and competition number of its header
// against the competition's pilots. A file that names another pilot, and not the one it is
// imported for, plainly is that pilot's flight.
#include <optional>
#include <string>
#include <string_view>

class Database;

// What a track file's header says of its pilot ("NA" or empty where it says nothing).
struct TrackHeader {
    std::string pilot;
    std::string competitionId;
};

struct TrackClaim {
    int pilotKey = 0;
    std::string pilotName;  // the short name of the pilot the file names
    std::string evidence;   // what names him: "the pilot 'IGOR ERZEN'", "the competition number 24"

    // The other pilot the header names for a file imported for pilotKey. A name counts when
    // every word of a pilot's names is in it (letters compared without case and accents, in any script); the
    // number counts only when the name names nobody. Nothing when the header names the pilot
    // himself or nobody.
    static std::optional<TrackClaim> Find(Database& database, int pilotKey, const TrackHeader& header);

    // Whether a header's pilot names the pilot of the name, by the rule of Find.
    static bool Names(std::string_view headerPilot, std::string_view pilotName);

    // Whether two pilots' names are one name, written alike but for case, accents, Unicode form,
    // spacing and the order of its words, in any script; initials count ("A PILOT" and "B PILOT"
    // are two names).
    static bool SameName(std::string_view one, std::string_view other);
};
