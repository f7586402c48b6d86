#pragma once
// Whose flight a track file says it is: the pilot name and competition number of its header
// against the competition's pilots. A file that names another pilot, and not the one it is
// imported for, plainly is that pilot's flight.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/records/pilots/PilotName.h"

class Database;

// What a track file's header says of its pilot ("NA" or empty where it says nothing).
struct TrackHeader {
    std::string pilot;
    std::string competitionId;
    // Its number may be one its pilot has left since (a file this system wrote, read where nobody
    // is asked): it then tells no spelling of a name from another.
    bool numberMayBeStale = false;
};

// A pilot's name as registered, and as it shows (the parts his abbreviation selects), which is
// what this system writes in his track headers.
struct RegisteredName {
    PilotName name;
    std::string shown;

    static RegisteredName Of(PilotName name, int abbreviation);
};

struct TrackClaim {
    int pilotKey = 0;
    std::string pilotName;  // the short name of the pilot the file names
    std::string evidence;   // what names him: "the pilot 'IGOR ERZEN'", "the competition number 24"

    // The other pilot the header names (Named) for a file imported for pilotKey; the number
    // counts only when the name names nobody. Nothing when the header names the pilot himself
    // (and no other but one of the same name) or nobody.
    static std::optional<TrackClaim> Find(Database& database, int pilotKey, const TrackHeader& header);

    // The pilots (indexes into pilots) a header's pilot names. It names a pilot when it holds
    // every word of his name in full (letters compared without case and accents, in any script;
    // family and given name of Han, kana or Hangul written together too), or when it is his name
    // as it shows. Of two pilots it names so, one whose words are all among the other's is not
    // named ("Maria Rossi" in "Anna Maria Rossi"), nor one it names alike with another that it
    // writes exactly, initials and all ("JOHN SMITH" names John Smith, not John B Smith).
    static std::vector<size_t> Named(std::string_view headerPilot, const std::vector<RegisteredName>& pilots);

    // Whether a header's pilot is a pilot's name written exactly, initials and all, but for numbers.
    static bool NamesExactly(std::string_view headerPilot, const RegisteredName& pilot);

    // Whether two pilots' names are one name, written alike but for case, accents, Unicode form,
    // spacing and the order of its words, in any script; initials count ("A PILOT" and "B PILOT"
    // are two names).
    static bool SameName(std::string_view one, std::string_view other);
};

// The claim check of one import of many files: the forms of each pilot's name are worked out
// once, while the pilots themselves are read afresh for each file, for one may have been renamed
// or added meanwhile. One a thread.
class TrackClaimCheck {
public:
    explicit TrackClaimCheck(Database& database);
    ~TrackClaimCheck();
    TrackClaimCheck(const TrackClaimCheck&) = delete;
    TrackClaimCheck& operator=(const TrackClaimCheck&) = delete;

    // As TrackClaim::Find.
    std::optional<TrackClaim> Find(int pilotKey, const TrackHeader& header);

private:
    class Names;

    Database& m_database;
    std::unique_ptr<Names> m_names;
};
