#pragma once
// A pilot of the competition (tblPilot), for all its events: names as shown, lookups by
// competition number and tracker, the new-pilot row the explorer offers, default attribute
// values, clean-up commands, pick lists of pilots, matching against other pilot tables and
// the deletion of everything that hangs on a pilot.
//
// CDBPilotMap pairs every pilot with the pilot's last result (tblPilotMap), through which the
// overall standings show each pilot's data.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/store/TrackStore.h"
#include "file/XmlDoc.h"

class CDBGPS;
class ExplorerLink;
class CDBOrigin;
class GPS;
class Prompt;

// Where an instrument's pilot is looked up: the event's prefix of pilot-identification
// waypoints, and the explorer told of new registrations (null: none).
struct PilotLookup {
    std::string idPrefix;
    ExplorerLink* explorer = nullptr;
};

// The online database's tables that the registration import reads, handed in by the caller:
// the pilots with their sign-ups (idPilot, idNation, idCountry, idGlider, idHarness, idEvent,
// vydId, civlId, female, cName, sName, sponsor, faiCard, address, phone, mobile, email,
// signup), the gliders (idGlider, idBrand, name) and the brands (idBrand, name).
struct OnlineTables {
    CDBObject& pilots;
    CDBObject& gliders;
    CDBObject& brands;
};

// What the CIVL register says of a pilot id.
struct CivlEntry {
    int civlId = 0;
    std::string name;  // UTF-8
    bool female = false;
    std::string nationName;
    std::string nationCode;  // IOC
    int natPk = 0;           // the local nation of the code; 0 for none
};

class CDBPilot : public CDBObject {
public:
    static constexpr std::string_view kNewName = "<new>";
    static constexpr std::string_view kNewPilotText = "<new pilot>";
    // Item data of the pilots' extra pick-list entries.
    static constexpr int kDuplicateItem = -1;
    static constexpr int kNewPilotItem = -1;
    static constexpr int kWindDummyItem = -2;

    explicit CDBPilot(Database* database);

    std::string GetDefaultSQL() const override { return "[tblPilot]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_pilPk; }
    void SetPk(int key) override { m_pilPk = NewKey(key); }
    std::string GetPkName() const override { return "pilPk"; }
    // The name parts pilAbbrev selects, blanks for underscores; "<new pilot>" for a new row.
    std::string GetName() override;
    // "0012. Anna Berg"; "<new pilot>" for a new row.
    std::string GetShortName() override;
    // Names the pilot's results that count in the points of other pilots (DNF or flown), and
    // says that their tasks are to be scored again.
    std::string DeletionQuestion() override;
    // Results, registrations, use rows, overall rows and the pilot map row of the pilot; the
    // tasks of results that counted are marked for rescoring.
    void DeleteDependents(ExplorerLink* explorer) override;
    int GetEk() const override { return m_pilEk; }
    std::string GetEkName() const override { return "pilEk"; }
    // The filter of matching level 0 to 5 for a table with the name columns cName and sName;
    // the names are bound, never written into the filter.
    std::vector<MatchFilter> GetMatchFilters() override;

    bool IsNew() const { return m_pilFirstName == kNewName; }
    // The pilot as the track files name and head it: number, short name, name, glider.
    TrackOwner::Pilot GetTrackPilot();
    std::string GetCompIdText() const;
    // The colour of the pilot's track: a hue made from the key, fully saturated and bright.
    std::uint32_t GetColour() const;
    // Lower case but for the first character and those after a blank or "_".
    static std::string ToTitleCase(std::string_view name);

    // ---- Lookups: each opens the set; nothing found leaves it at its end.
    void OpenByCompId(int compId);
    // The pilot of the key, or every pilot for 0, by competition number.
    void OpenSortedByCompId(int pilotKey);
    // The pilot of the task's result with the tracker (throughResult), or the pilot whose
    // competition number is the tracker number.
    void OpenByTracker(int taskKey, int tracker, bool throughResult);
    // Sorts by competition number and, where the competition registers pilots, keeps only the
    // registered ones; returns whether it does.
    bool ApplyRegisteredFilter();
    bool IsTracker(const GPS& instrument) const;

    // ---- Identification of an instrument's pilot for a download
    // By the instrument's registered serial number, then by that number as a live tracker, and
    // for an instrument without serial number by its pilot-identification waypoints (the
    // event's pilot-waypoint prefix and a registered IGC id). The pilot's key (negative when
    // found as a tracker), the set on that pilot. When no single pilot is found the reason goes
    // to message and, unless quiet, the operator chooses the pilot of the port row (portIndex
    // from 0), for whom the instrument is then registered; 0 when nobody was chosen.
    int FindByGps(const PilotLookup& lookup, GPS& instrument, int eventKey, int taskKey, std::string& message,
                  int portIndex, const std::string& port, bool quiet);
    // Walks the registrations of the set's filter: count -1 when one is marked duplicate, else
    // the rows; the instrument takes the IGC id of each. True when exactly one pilot is
    // registered; idText names the registration in the message.
    static bool FindBySerial(CDBGPS& registrations, GPS& instrument, const std::string& idText, int& count,
                             int& pilotKey, std::string& message);
    // Combines the registration lookup (count and pilot key in) with the pilots holding the
    // tracker (of the task's results, or of the pilots without a task). True when the tracker
    // names exactly one pilot without conflict; a tracker nobody holds gives count and key back.
    bool FindByTracker(int tracker, int taskKey, int& count, int& pilotKey, std::string& message, bool reportMissing);
    bool FindByGpsTracker(const GPS& instrument, int taskKey, int& count, int& pilotKey, std::string& message);
    // Registers the instrument for the pilot the set stands on, after the lookup's count: for
    // 0 a new registration (an instrument without serial number first gets the next IGC id and
    // its identification waypoint alone uploaded on the port); for several matched waypoints
    // their registrations pass to this pilot.
    void RegisterInstrument(const PilotLookup& lookup, CDBGPS& registrations, GPS& instrument, int count, int eventKey,
                            const std::string& port);
    // Appends this pilot's identification waypoint for the event to the instrument's list.
    void AddIdWaypoint(std::string_view idPrefix, GPS& instrument);

    // ---- New rows
    // On a set sorted by key: a "<new>" pilot with the next key and the default attribute
    // values, written and current.
    void AddNewPilot();
    static int NewPilotKey(Database* database);
    // A new pilot row with its two "<new pilot>" explorer items.
    static void AddTreeRoots(Database* database, ExplorerLink& explorer);
    // avaPk1 to avaPk4: the default value of each pilot attribute (a later default replaces an
    // earlier one), else its first value, else -1.
    void SetAttrDefaults();

    // ---- Maintenance commands; false when cancelled or nothing was done
    // Title-cases first names, and last names in upper (upper) or title case, of every row of
    // the set.
    bool SetNameCase(ExplorerLink* explorer, bool upper);
    // Deletes the pilots without a result of DNF or better, after asking.
    bool DeleteUnscored(ExplorerLink* explorer);
    // The pilots who share a tracker, as a report; false when some do.
    bool CheckTrackers(std::string& report);

    // ---- Imports and exports
    // One field of a pilot row of a delimited-text file (columns from 0); true when the row
    // ended and was written. A row that cannot be written adds its message to refusals and is
    // left out.
    bool ImportTextRow(std::string_view text, int column, bool endOfRow, std::vector<std::string>& refusals);
    // "FsParticipants" under the parent, a "FsParticipant" per pilot by name with the custom
    // attributes.
    XmlNode ExportFs(const XmlNode& parent);
    // The participants of the FS element, each under its FS id, in one transaction. A file
    // whose id is taken imports nothing: DBException says which.
    void ImportFs(const XmlNode& fsElement);
    // "Pilots" under the parent, a "Pilot" per pilot by number.
    XmlNode ExportXml(const XmlNode& parent);
    // Copies the pilots of an older database under new keys. olderPilots reads the older pilots
    // (version set), olderOrigins the older origins; defaults are the attribute defaults shared
    // by the run's imports (filled as needed); mapKey learns each old key's new key.
    void ImportFrom(CDBPilot& olderPilots, CDBOrigin& olderOrigins, CDBAttrValue::Defaults& defaults,
                    const std::function<void(int oldKey, int newKey)>& mapKey);
    // Turns the sign-ups of the online event into registered local pilots, with their gliders
    // and harnesses. With a local event key the competition's update mode says which of the
    // event's task results take the new glider, harness and origin. The operator's answers are
    // gathered first; the import then runs in one transaction. progress(done, total) follows
    // the rows written. A database error rolls everything back and is reported: false.
    bool ImportRegistrations(OnlineTables online, int onlineEvent, int eventKey,
                             const std::function<void(int done, int total)>& progress = {});
    // Matches the pilots without an online key (all, after clearing them, when reassignAll)
    // against the online pilots; false when the operator declines.
    bool ReassignKeys(CDBObject& onlinePilots, bool reassignAll);

    // ---- The CIVL register, at the server of the "CIVL" settings (an HTTPS server by default)
    static constexpr const char* kCivlSection = "CIVL";
    static constexpr const char* kCivlServerEntry = "Server";
    static std::string CivlServer();
    // Reads the register's page of pilCivlId. False when the server or the page could not be
    // reached; an entry of another id comes back empty. A page cut short or holding a field
    // out of shape throws FileException.
    bool CivlLookup(CivlEntry& entry);
    struct CivlCheck {
        bool force = false;       // check an already verified pilot too
        bool autoAccept = false;  // mark a perfect match verified without asking
    };
    // Compares the current pilot with the register and, through the prompt, lets the operator
    // mark it verified; without force an already verified pilot is passed over. Writes
    // pilCivlOK; false when the operator cancelled or the check ended on an error (reported),
    // so a run over pilots stops.
    bool CivlVerify(CivlCheck check, Prompt& prompt);
    // After the scorer's OK, verifies every pilot not yet verified until the scorer abandons,
    // then reports the unverified pilots and those without an id, all through the prompt;
    // busy(true) and busy(false) frame the run (the wait cursor). True when the run was not
    // abandoned and every pilot is verified.
    static bool CheckCivlIds(Database* database, Prompt& prompt, const std::function<void(bool)>& busy = {});

    // ---- Text commands (by SMS or text file) on the latest task and event, those of the
    // highest keys. Pilots are named by competition number. Each command answers its reply
    // text, makes its changes in one transaction and tells the explorer of them once committed.
    // "abs"/"dnf": the pilots still NYP in the latest task become ABS or DNF (type kABS or kDNF).
    static std::string CmdAbsDnf(Database& database, ExplorerLink* explorer, std::string_view arguments,
                                 ResultType type);
    // "who": who the pilots are and whether they are registered for the latest event;
    // "reg" (registering): registers those who are not.
    static std::string CmdWhoReg(Database& database, ExplorerLink* explorer, std::string_view arguments,
                                 bool registering);
    // "trk": hands each tracker to its pilot, and to the pilot's result in the latest task
    // unless the pilot has flown it (or "nxt" says so; "cur" always).
    static std::string CmdTrk(Database& database, ExplorerLink* explorer, std::string_view arguments);

    // ---- Pick lists
    // Whether a pilot list starts with "<duplicate>" (kDuplicateItem).
    enum class DuplicateItem { Omit, Offer };
    // Every pilot by competition number, "<duplicate>" first where asked; the selected key
    // (kDuplicateItem for the duplicate) is selected.
    void FillComboByCompId(PickList& list, int selectedKey, DuplicateItem duplicate);
    // The pilots a download port may take, after "<new pilot>" and "<wind dummy>", in each list.
    void FillPortCombos(std::span<PickList> lists);

    int m_pilPk;
    int m_pilEk;  // online key; negative while marked for deletion
    int m_pilCompId;
    int m_pilCivlId;
    std::string m_pilFirstName;  // blanks inside a name stored as "_"
    std::string m_pilLastName;
    bool m_pilFemale;
    int m_pilAbbrev;  // bits 0-1: first-name part, bits 2-3: surname part
    int m_gliPk;
    int m_harPk;
    int m_oriPk;
    std::string m_pilSponsor;
    std::string m_pilAddress;
    int m_natPk;
    std::string m_pilPhone;
    std::string m_pilMobile;
    std::string m_pilEmail;
    std::string m_pilComment;
    int m_avaPk1;
    int m_avaPk2;
    int m_avaPk3;
    int m_avaPk4;
    bool m_pilRegistered;
    bool m_pilFaiCard;
    bool m_pilCivlOK;
    int m_pilTracker;  // 0: none
};

class CDBPilotMap : public CDBObject {
public:
    explicit CDBPilotMap(Database* database);

    std::string GetDefaultSQL() const override { return "[tblPilotMap]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_pilPk; }
    void SetPk(int key) override { m_pilPk = NewKey(key); }
    std::string GetPkName() const override { return "pilPk"; }
    std::string GetName() override { return "PilotMap"; }
    std::string GetShortName() override { return "PilotMap"; }

    // Replaces every row by one per pilot with results in the events (one event, or the
    // events of the mask's bits, or all), naming the pilot's last result there.
    void RebuildForEvent(int eventKey, unsigned eventMask);
    void RebuildAll();

    int m_pilPk = 0;
    int m_resPk = 0;

private:
    void Rebuild(const std::string& where);
};
