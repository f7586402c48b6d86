#pragma once
// Earlier track files of a result (tblVersion). When a result's current track gives way (a
// second download, a revert to NYP) or is edited (joined or merged with another track), the file
// that gives way is kept as a version in the task's "ver" folder:
//
//   number 0, original    the unedited original of the current track   ver/0012_o.igc
//   number n, no original  version n, a track the current one replaced  ver/0012_n.igc
//   number n, original    the unedited original of version n           ver/0012_n_o.igc
//
// A row of number 0 without the original flag is not valid. CDQVersion adds the keys that name
// the files and carries every file operation: each checks its file steps, never replaces an
// existing file, and puts rows and files back as they were when a step fails.
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"
#include "aerotally/store/TrackStore.h"

class CompetitionFolder;
class ExplorerLink;
class Flight;

class CDBVersion : public CDBObject {
public:
    static constexpr std::string_view kInvalidName = "<invalid>";

    explicit CDBVersion(Database* database);

    std::string GetDefaultSQL() const override { return "[tblVersion]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_verPk; }
    void SetPk(int key) override { m_verPk = NewKey(key); }
    std::string GetPkName() const override { return "verPk"; }
    // "Original", "Version n", "Orig of Ver n" or "<invalid>".
    std::string GetName() override { return NameOf(m_verNumber, m_verOriginal); }
    std::string GetShortName() override { return GetName(); }
    static std::string NameOf(int number, bool original);

    void OpenForResult(int resultKey);
    // The original of version number (0: of the current track).
    void OpenOriginal(int resultKey, int number);
    // The versions proper: numbered, not originals.
    void OpenVersions(int resultKey);
    bool HasAny(int resultKey);
    bool HasOriginal(int resultKey);
    bool HasVersions(int resultKey);

    void SetFields(int resultKey, int number, bool original, ResultState state);
    // Notes the original of the pilot's current track in the task unless it is noted already;
    // true when it was added. The set stays on the original. Throws DBException when the pilot
    // has no result in the task.
    bool AddOriginalFor(int taskKey, int pilotKey, ResultState state);
    // Notes the next version (the highest number plus one; gaps stay) and answers its number.
    // The set stays on it.
    int AddNextVersionFor(int taskKey, int pilotKey, ResultState state);
    int GetFlightFlags(const Flight& flight) const;

    int m_verPk;
    int m_resPk;
    int m_verType;
    int m_verFlags;
    int m_verNumber;  // 0: the original of the current track
    bool m_verOriginal;

private:
    int ResultKey(int taskKey, int pilotKey);
};

class CDQVersion : public CDBVersion, public TrackVersions {
public:
    explicit CDQVersion(Database* database);

    std::string GetDefaultSQL() const override { return "[qryVersion]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;

    // AddOriginalFor and AddNextVersionFor, with this set opened on the row.
    bool AddOriginal(int taskKey, int pilotKey, ResultState state);
    int AddVersion(int taskKey, int pilotKey, ResultState state);

    // The versions of a TrackStore as rows: the owner's pilot is found by competition number.
    bool AddOriginal(const TrackOwner& owner, ResultState state) override;
    int AddVersion(const TrackOwner& owner, ResultState state) override;
    void Withdraw(const TrackOwner& owner, int version, bool original) override;

    // This row's file in "ver" (versionFile), or the current track in "trk", with the extension.
    std::string GetFileName(const CompetitionFolder& folder, bool versionFile, std::string_view extension) const;

    // Each operation works on the current row. A file step that fails (a target already
    // present, a folder that cannot be made) leaves rows and files as they were, is shown as an
    // error and answers false or 0. A missing source file is no step: the rows change all the
    // same.
    // The current track becomes this row's file; when it cannot, this row goes again.
    bool MoveTrackToVersion(const CompetitionFolder& folder, ExplorerLink* explorer);
    bool DeleteVersion(const CompetitionFolder& folder, ExplorerLink* explorer);
    // This row's file replaces the current track and the row goes; the result's key, or 0.
    int RestoreOriginal(const CompetitionFolder& folder, ExplorerLink* explorer);
    // This version and the current track change places, files and the result's real type and
    // flags; the result's key, or 0.
    int PromoteToTrack(const CompetitionFolder& folder, ExplorerLink* explorer);
    // The original of the current track becomes the original of this version, and the other
    // way round.
    bool ExchangeOriginals(const CompetitionFolder& folder, ExplorerLink* explorer);
    // Joins (merge: merges) this version into the current track and stores the result as an
    // edit of the track; the result's key when combined, else 0 after the reason was shown.
    int CombineWithMain(const CompetitionFolder& folder, ExplorerLink* explorer, bool merge);

    int m_evtPk;
    int m_tasPk;
    int m_pilPk;
    int m_pilCompId;

private:
    std::string PathOf(const CompetitionFolder& folder, int number, bool original) const;
    // Runs the row changes in one transaction with the file steps; a failed file step undoes
    // the steps done, rolls the rows back and is shown.
    template <typename RowChanges, typename FileChanges> bool ChangeTogether(RowChanges rows, FileChanges files);
    int PilotKeyOf(const TrackOwner& owner);
};

// The version records of the competition in the database, for a track store.
std::unique_ptr<TrackVersions> MakeVersionRecords(Database& database);
