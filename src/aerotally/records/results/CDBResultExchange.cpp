// Results across the program's borders: the FS exchange file and older databases.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "file/XmlDoc.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "verify/Task.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMissingTrack = "Failed to copy tracklog file '%s' for %s.";
constexpr const char* kTrackOutside = "The tracklog file '%s' for %s leads out of its folder; it was not read.";
constexpr const char* kFolderOutside =
    "The tracklog folder '%s' of %s lies outside the FS file's folder; it was not read.";
constexpr const char* kIgnoredPercentage = " (percentage of own score ignored)";

std::string Attribute(const XmlNode& node, const char* name)
{
    const char* value = node ? node.Element()->Attribute(name) : nullptr;
    return value != nullptr ? value : "";
}

bool HasAttribute(const XmlNode& node, const char* name)
{
    return node && node.Element()->Attribute(name) != nullptr;
}

int IdOf(const XmlNode& node)
{
    return node.Element()->IntAttribute("id", 0);
}

// The children of that name.
std::vector<XmlNode> Children(const XmlNode& parent, std::string_view name)
{
    std::vector<XmlNode> children;
    if (!parent)
        return children;
    for (XmlNode child = parent.FirstChild(name); child; child = child.NextSibling(name))
        children.push_back(child);
    return children;
}

int Metres(double kilometres)
{
    return points::RoundHalfAway(kilometres * 1000);
}

// Result times are kept in the event's local time; FS's are written in an offset of their own.
// FS writes an empty time for one it has not (a pilot held at the minimum distance): the
// column stays empty.
void SetTime(TIMESTAMP_STRUCT& column, const std::string& isoText, const COleDateTimeSpan& localOffset)
{
    if (!isoText.empty())
        CDBObject::SetTimestamp(CDBObject::ParseDateTimeUtc(isoText) + localOffset, column);
}

// The steps of a path an FS file names, with either separator; none for a path that climbs out
// of where it starts ("..").
std::optional<std::vector<std::string>> PathSteps(std::string_view written)
{
    std::string path(written);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> steps;
    for (std::string& step : text::Split(path, '/')) {
        if (step == "..")
            return std::nullopt;
        if (!step.empty() && step != ".")
            steps.push_back(std::move(step));
    }
    return steps;
}

bool IsAbsolutePath(std::string_view path)
{
    return (!path.empty() && (path.front() == '/' || path.front() == '\\')) || (path.size() > 1 && path[1] == ':');
}

// A folder an FS file's tracks are looked for in, and the folder it must lie in once links are
// followed.
struct FsTrackPlace {
    fs::path folder;
    fs::path within;
};

fs::path Joined(fs::path base, const std::vector<std::string>& steps)
{
    for (const std::string& step : steps)
        base /= step;
    return base;
}

// Whether the path, once its links are followed, lies inside the folder.
bool LiesInside(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec)
        return false;
    const fs::path base = fs::canonical(folder, ec);
    if (ec)
        return false;
    const auto [inBase, inReal] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return inBase == base.end();
}

// Where an FS file's tracks are looked for: only inside the file's folder, or below it. The
// folder the file names, relative to the file, or by a full path of this system that lies there;
// for any other full path a folder of its last name beside the file (FS names a folder of the
// scorer's Windows computer); then the file's own folder. A folder named on this system outside
// the file's, or one that climbs out of it, is never read: an FS file could otherwise have any
// file read, and stored as a track.
struct FsTrackFolders {
    std::vector<FsTrackPlace> places;
    bool namedOutside = false;  // the folder named was passed over
};

FsTrackFolders FindFsTrackFolders(const fs::path& folder, std::string_view trackFolder)
{
    FsTrackFolders found;
    const auto steps = PathSteps(trackFolder);
    found.namedOutside = !steps;
    if (steps && !steps->empty()) {
        if (!IsAbsolutePath(trackFolder)) {
            found.places.push_back({Joined(folder, *steps), folder});
        } else {
            const fs::path named = Joined("/", *steps);
            if (trackFolder.front() == '/' && LiesInside(named, folder))
                found.places.push_back({named, folder});
            else
                found.namedOutside = trackFolder.front() == '/';
            found.places.push_back({folder / steps->back(), folder});
        }
    }
    found.places.push_back({folder, folder});
    return found;
}

// The track an FS file names, found by its file name in the folders above. A link that leads
// out of its folder is refused: an FS file could otherwise have any file read as a track.
struct FsTrackFile {
    std::optional<fs::path> path;
    std::optional<fs::path> outside;  // a link found that leads out of its folder
};

FsTrackFile FindFsTrack(const fs::path& folder, std::string_view trackFolder, std::string_view written)
{
    FsTrackFile found;
    const auto steps = PathSteps(written);
    if (!steps || steps->empty())
        return found;
    for (const FsTrackPlace& place : FindFsTrackFolders(folder, trackFolder).places) {
        const fs::path file = place.folder / steps->back();
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            continue;
        // A track folder that is a link leading elsewhere is refused as a linked file is.
        if (LiesInside(file, place.folder) && LiesInside(place.folder, place.within)) {
            found.path = file;
            return found;
        }
        found.outside = file;
    }
    return found;
}

// One FS task's participants as they change a result row.
struct FsFlight {
    XmlNode data;     // FsFlightData
    XmlNode result;   // FsResult
    XmlNode penalty;  // FsResultPenalty

    bool NoFlight() const { return !data; }
    bool NoDistance() const { return data && !HasAttribute(data, "distance"); }
    bool Finished() const { return data && !NoDistance() && !Attribute(data, "finished_ss").empty(); }
    bool Goal() const
    {
        return Finished() && !text::EqualsNoCase(Attribute(result, "got_time_but_not_goal_penalty"), "true");
    }
};

// The task values an FS import reads beside its participants.
struct FsTaskValues {
    int minimum = 0;  // metres
    int ssDistance = 0;
    int esDistance = 0;
    bool stopped = false;
    std::string trackFolder;
    COleDateTimeSpan localOffset;
};

// What a task's participants share: the task's track owner and its verification task, built
// when a participant first needs it. Building the verification task optimises the route, and
// the owner reads the task's flight limits: each costs more than a participant's import.
class FsTaskShared {
public:
    explicit FsTaskShared(CDBTask& task) : m_task(task), m_owner(task.MakeTrackOwner(std::nullopt)) {}

    TrackOwner OwnerOf(CDBPilot& pilot) const
    {
        TrackOwner owner = m_owner;
        owner.pilot = pilot.GetTrackPilot();
        return owner;
    }
    // None for a task that cannot be verified (a headed task).
    Task* VerifyTask()
    {
        if (!m_built) {
            m_task.PrepareVerify(nullptr, nullptr, true);
            m_verifyTask = m_task.MakeVerifyTask(false);
            m_built = true;
        }
        return m_verifyTask.get();
    }

private:
    CDBTask& m_task;
    const TrackOwner m_owner;
    std::unique_ptr<Task> m_verifyTask;
    bool m_built = false;
};

// FS's result of a flown pilot, its attributes in FS's order: the scoring's values where the
// task was scored (score), and the result's own. A share of the winner's score is taken off in
// points, which needs the scoring's winner.
void WriteFsResult(const XmlNode& element, const CDBResult& result, const FsScore* score, const CDBAdjust* adjustment,
                   const COleDateTimeSpan& offset)
{
    const bool reachedES = result.ReachedES(false);
    const double speedSeconds = reachedES ? result.GetSpeedSeconds() : 0;
    const std::string speedTime = COleDateTimeSpan(0, 0, 0, static_cast<int>(speedSeconds)).Format(kTimeOfDayFormat);
    if (score != nullptr)
        element.SetAttribute("rank", score->rank)
            .SetAttribute("points", score->points)
            .SetDecimal("distance", score->distance);
    element.SetAttribute("ss_time", speedTime);
    if (score != nullptr)
        element.SetAttribute("finished_ss_rank", score->arrivalPlace)
            .SetDecimal("distance_points", score->distancePoints)
            .SetDecimal("time_points", score->timePoints)
            .SetDecimal("arrival_points", score->arrivalPoints)
            .SetDecimal("departure_points", score->departurePoints)
            .SetDecimal("leading_points", score->leadingPoints);
    const CDBAdjust::FsPenalty penalty =
        adjustment != nullptr ? adjustment->GetFsPenalty(score != nullptr ? score->winner : 0) : CDBAdjust::FsPenalty{};
    element.SetDecimal("penalty", penalty.share)
        .SetDecimal("penalty_points", penalty.points)
        .SetAttribute("penalty_reason", adjustment != nullptr ? adjustment->m_adjComment : std::string())
        // This program takes no points off by itself.
        .SetAttribute("penalty_points_auto", 0L)
        .SetAttribute("penalty_reason_auto", "")
        .SetAttribute("penalty_min_dist_points", 0L)
        // FS takes a pilot with an end of speed section for one in goal unless told otherwise.
        .SetAttribute("got_time_but_not_goal_penalty", reachedES && !result.InGoal(false) ? "True" : "False");
    // FS's start is the gate the pilot is timed from, as the result's is.
    if (const std::string started = CDBResult::FsDateTime(result.GetSSTime(), offset); !started.empty())
        element.SetAttribute("started_ss", started);
    if (reachedES)
        element.SetAttribute("finished_ss", CDBResult::FsDateTime(result.GetESTime(), offset));
    element.SetDouble("ss_time_dec_hours", speedSeconds / 3600);
    if (score != nullptr)
        element.SetDecimal("real_distance", score->realDistance);
    element.SetAttribute("scored_ss_time", speedTime);
}

// FS's penalty element: only the kinds of adjustment FS has, a share of the own score or points.
void WriteFsPenalty(const XmlNode& element, const CDBAdjust& adjustment)
{
    if (adjustment.m_adjType == CDBAdjust::kPenaltyPoints || adjustment.m_adjType == CDBAdjust::kOwnPercent) {
        const CDBAdjust::FsPenalty penalty = adjustment.GetFsPenalty(0);
        element.SetDouble("penalty", penalty.share).SetDouble("penalty_points", penalty.points);
    }
    element.SetAttribute("penalty_reason", adjustment.m_adjComment);
}

}  // namespace

// ---- FS export

XmlNode CDBResult::ExportFs(const XmlNode& parent, int taskKey, TrackStore& tracks, const COleDateTime& now,
                            const std::map<int, FsScore>& scores)
{
    SetFilter("tasPk=? and resRealType>0", {taskKey});
    Open();
    if (IsEOF()) {
        Close();
        return XmlNode();
    }
    const XmlNode participants = parent.AddChild("FsParticipants");
    Database* database = GetDatabase();
    CDBPilot pilot(database);
    CDBTask task(database);
    task.OpenOne(taskKey);
    // Result times are stored in the event's local time, which the offset labels.
    const COleDateTimeSpan offset = task.GetLocalOffset();

    for (; !IsEOF(); MoveNext()) {
        pilot.OpenOne(m_pilPk);
        if (pilot.IsEOF())
            continue;
        const std::string track = tracks.TrackPath(task.MakeTrackOwner(pilot.GetTrackPilot()), false);
        const bool hasIgc = fs::exists(track + ".igc");
        const bool hasFlt = fs::exists(track + ".flt");
        // Storing a track removes the flight-result file, so either one stands for the flight.
        if (HasFlown(false) && !hasIgc && !hasFlt)
            continue;

        const XmlNode participant = participants.AddChild("FsParticipant");
        participant.SetAttribute("id", pilot.m_pilCompId);
        if (m_resRealType != kABS) {
            const XmlNode data = participant.AddChild("FsFlightData");
            if (m_resRealType != kDNF) {
                data.SetDouble("distance", m_resDistance / 1000.0);
                data.SetDouble("bonus_distance", m_resDistStop / 1000.0);
                // A pilot who started and landed out keeps the start, his own where it is known;
                // FS writes every one of the three, empty where the pilot has no such time.
                const bool reachedES = ReachedES(false);
                const bool ownStart = !reachedES && HasOwnStart();
                data.SetAttribute("started_ss", FsDateTime(ownStart ? GetMinTime() : GetSSTime(), offset));
                data.SetAttribute("finished_ss", reachedES ? FsDateTime(GetESTime(), offset) : std::string());
                data.SetAttribute("finished_task", FsDateTime(reachedES ? GetESTime() : GetMaxTime(), offset));
                data.SetAttribute("tracklog_filename",
                                  hasIgc ? text::Format("%04d.igc", pilot.m_pilCompId) : std::string());
                // The coefficient lets FS, and an import here, score lead-out without the track.
                data.SetDouble("lc", m_resLeadCoeff);
                data.SetAttribute("iv", 0L);
                data.SetAttribute("ts", FormatDateTimeNoOffset(now));
                // FS writes its verification's outcome with every flight it has a track of.
                if (hasIgc)
                    data.SetAttribute("reachedGoal", InGoal(false) ? 1 : 0);
            }
        }
        // The first adjustment: FS's result and its penalty element both carry it.
        CDBAdjust adjust(database);
        if ((m_resFlags & ResultFlag::kAdjusted) != 0)
            adjust.OpenForResult(m_resPk);
        const CDBAdjust* adjustment = adjust.IsOpen() && !adjust.IsEOF() ? &adjust : nullptr;
        if (HasFlown(false)) {
            const auto score = scores.find(m_resPk);
            WriteFsResult(participant.AddChild("FsResult"), *this, score != scores.end() ? &score->second : nullptr,
                          adjustment, offset);
        }
        if (adjustment != nullptr)
            WriteFsPenalty(participant.AddChild("FsResultPenalty"), *adjustment);
        adjust.Close();
    }
    Close();
    return participants;
}

// ---- FS import

namespace {

// Refuses the import before anything is written when a task names a pilot that the
// competition's participant list lacks: that pilot has no result row to fill.
void CheckParticipants(Database* database, const XmlNode& competition, const std::vector<XmlNode>& tasks)
{
    std::set<int> listed;
    for (const XmlNode& participant : Children(competition.FirstChild("FsParticipants"), "FsParticipant"))
        listed.insert(IdOf(participant));
    for (const XmlNode& fsTask : tasks) {
        for (const XmlNode& participant : Children(fsTask.FirstChild("FsParticipants"), "FsParticipant")) {
            const int key = IdOf(participant);
            if (listed.contains(key))
                continue;
            CDBPilot pilot(database);
            pilot.OpenOne(key);
            const std::string name = pilot.IsEOF() ? text::Format("%d", key) : pilot.GetShortName();
            throw FileException(text::Format("Pilot %s of FS task %d is not a participant of the competition; "
                                             "nothing was imported.",
                                             name, IdOf(fsTask)),
                                0);
        }
    }
}

void ApplyFsFlight(CDBResult& result, const FsFlight& flight, const FsTaskValues& task)
{
    result.m_resLiveType = kNYP;
    result.m_resRealType = flight.NoDistance() ? kDNF : flight.NoFlight() ? kABS : kNYP;
    if (flight.NoFlight() || flight.NoDistance())
        return;
    tinyxml2::XMLElement* data = flight.data.Element();
    // FS's leading coefficient stands until the track is verified here: FS's leading area ("iv")
    // is not the partial area this program would recompute it from.
    // FS writes 0 for a pilot without one.
    if (HasAttribute(flight.data, "lc")) {
        result.m_resLeadCoeff = std::max(data->DoubleAttribute("lc", 0.0), 0.0);
        result.m_resFlags |= ResultFlag::kFsLeadCoeff;
    }
    result.m_resDistance = Metres(data->DoubleAttribute("distance", 0.0));
    // A stopped task's distance with the glide bonus; FS writes 0 where it had no altitude.
    const int bonusDistance = Metres(data->DoubleAttribute("bonus_distance", 0.0));
    result.m_resDistStop = task.stopped ? std::max(bonusDistance, result.m_resDistance) : result.m_resDistance;
    const int remaining = result.m_resDistance <= task.esDistance ? task.esDistance - result.m_resDistance : 0;
    result.m_resDistSS = task.ssDistance - remaining;
    // A race is timed from the gate, which FS's result gives; the pilot's crossing is later.
    const std::string gate = Attribute(flight.result, "started_ss");
    const std::string started = gate.empty() ? Attribute(flight.data, "started_ss") : gate;
    if (!started.empty())
        SetTime(result.m_resSSTime, started, task.localOffset);
    if (flight.Finished()) {
        result.m_resRealType = flight.Goal() ? kGOAL : kMISS;
        SetTime(result.m_resESTime, Attribute(flight.data, "finished_ss"), task.localOffset);
        SetTime(result.m_resMaxTime, Attribute(flight.data, "finished_ss"), task.localOffset);
    } else {
        result.m_resRealType = result.m_resDistance < task.minimum ? kMIN : kLO;
        SetTime(result.m_resMaxTime, Attribute(flight.data, "finished_task"), task.localOffset);
        // The flight's own start, where a verification here would have the lead-out begin.
        SetTime(result.m_resMinTime, Attribute(flight.data, "started_ss"), task.localOffset);
    }
}

// Adds the adjustment row of the current result and flags the result, which says that it exists.
void AddAdjustment(Database* database, CDBResult& result, int type, int value, const std::string& comment)
{
    CDBAdjust adjust(database);
    adjust.Open();
    adjust.AddNewRecord();
    adjust.m_resPk = result.m_resPk;
    adjust.m_adjType = type;
    adjust.m_adjValue = value;
    adjust.m_adjComment = comment;
    adjust.UpdateLocked(nullptr);
    adjust.Close();
    result.m_resFlags |= ResultFlag::kAdjusted;
}

// Penalty points win over a share of the pilot's own score when the FS file gives both.
void AddFsPenalty(Database* database, CDBResult& result, const XmlNode& penalty)
{
    const double points = penalty.Element()->DoubleAttribute("penalty_points", 0.0);
    const double share = penalty.Element()->DoubleAttribute("penalty", 0.0);
    const std::string reason = Attribute(penalty, "penalty_reason");
    if (points != 0)
        AddAdjustment(database, result, CDBAdjust::kPenaltyPoints,
                      points::RoundHalfAway(points * CDBAdjust::kPointUnits),
                      share > 0 ? reason + kIgnoredPercentage : reason);
    else
        AddAdjustment(database, result, CDBAdjust::kOwnPercent, points::RoundHalfAway(share * CDBAdjust::kShareUnits),
                      reason);
}

// The participant's track: read beside the FS file and stored whole as the pilot's track (its
// verification cuts it to the task's window). The result keeps what FS made of it (its distance, times and leading
// coefficient) until the scorer verifies the track here. Without a track a flight of exactly
// the minimum distance gets its flight-result file; any other is reported. True when the track
// was stored.
bool StoreFsTrack(const CDBResult& result, FsTaskShared& shared, CDBPilot& pilot, const FsFlight& flight,
                  const FsTaskValues& values, const fs::path& folder, TrackStore& tracks,
                  std::vector<std::string>& warnings)
{
    Task* verifyTask = shared.VerifyTask();
    if (verifyTask == nullptr)
        return false;
    const TrackOwner owner = shared.OwnerOf(pilot);
    const std::string named = Attribute(flight.data, "tracklog_filename");
    const FsTrackFile file = FindFsTrack(folder, values.trackFolder, named);
    const std::optional<fs::path>& path = file.path;
    std::unique_ptr<IGCFile> track;
    if (path)
        track = tracks.LoadTrackFromFile(owner, path->string(), 0, false);

    if (track != nullptr && !track->GetFlight().IsEmpty()) {
        std::string error;
        try {
            if (!tracks.SaveTrack(
                    owner, *track, error,
                    {.keepVersions = true, .version = result.GetRealState(), .policy = OverwritePolicy::Overwrite})) {
                warnings.push_back(error);
                return false;
            }
            return true;
        } catch (const FileException& e) {
            warnings.push_back(e.Message());
        }
        return false;
    }
    if (result.m_resDistance == values.minimum && verifyTask->GetFirst() != nullptr) {
        tracks.WriteFlt(owner, verifyTask->GetFirst()->GetPosition());
        return false;
    }
    if (file.outside) {
        warnings.push_back(text::Format(kTrackOutside, file.outside->string(), pilot.GetShortName()));
        return false;
    }
    const std::string shown = path ? path->string() : values.trackFolder + "\\" + named;
    warnings.push_back(text::Format(kMissingTrack, shown, pilot.GetShortName()));
    return false;
}

}  // namespace

std::vector<std::string> CDBResult::ImportFs(const XmlNode& competition, const fs::path& folder, TrackStore& tracks)
{
    std::vector<std::string> warnings;
    const XmlNode everyone = competition.FirstChild("FsParticipants");
    std::vector<XmlNode> fsTasks;
    for (const XmlNode& fsTask : Children(competition.FirstChild("FsTasks"), "FsTask"))
        if (everyone && fsTask.FirstChild("FsScoreFormula"))
            fsTasks.push_back(fsTask);
    Database* database = GetDatabase();
    CheckParticipants(database, competition, fsTasks);

    Transaction transaction(*database);
    for (const XmlNode& fsTask : fsTasks) {
        const int taskKey = IdOf(fsTask);
        CDBTask task(database);
        task.OpenOne(taskKey);
        if (task.IsEOF())
            continue;
        task.SetLocalGrid();
        task.PrepareVerify(nullptr, nullptr, true);
        FsTaskValues values;
        values.minimum = Metres(fsTask.FirstChild("FsScoreFormula").Element()->DoubleAttribute("min_dist", 0.0));
        values.ssDistance = task.m_tasSSDistance;
        values.esDistance = task.m_tasESDistance;
        values.stopped = (task.m_tasTimes & CDBTask::kStopped) != 0;
        values.trackFolder = Attribute(fsTask, "tracklog_folder");
        values.localOffset = task.GetLocalOffset();
        if (FindFsTrackFolders(folder, values.trackFolder).namedOutside)
            warnings.push_back(text::Format(kFolderOutside, values.trackFolder, task.GetShortName()));

        // Opened on the task's own rows, none yet: the whole table would read every task's
        // rows before this one again.
        CDBPilot pilot(database);
        SetFilter("tasPk=?", {taskKey});
        Open();
        for (const XmlNode& participant : Children(everyone, "FsParticipant")) {
            AddNewRecord();
            m_pilPk = IdOf(participant);
            m_tasPk = taskKey;
            pilot.OpenOne(m_pilPk);
            if (!pilot.IsEOF())
                TakeEquipmentOf(pilot);
            UpdateLocked(nullptr);
        }
        Close();

        FsTaskShared shared(task);
        for (const XmlNode& participant : Children(fsTask.FirstChild("FsParticipants"), "FsParticipant")) {
            const FsFlight flight{participant.FirstChild("FsFlightData"), participant.FirstChild("FsResult"),
                                  participant.FirstChild("FsResultPenalty")};
            pilot.OpenOne(IdOf(participant));
            OpenForTaskPilot(taskKey, IdOf(participant));
            Edit();
            ApplyFsFlight(*this, flight, values);
            if (flight.penalty)
                AddFsPenalty(database, *this, flight.penalty);
            if (!pilot.IsEOF()) {
                // Only a flown participant has a track to read. FS verified the flight against
                // the task as the file gives it; its stored track can be verified again here.
                if (HasFlown(false) && StoreFsTrack(*this, shared, pilot, flight, values, folder, tracks, warnings))
                    m_resVerified = shared.VerifyTask()->m_DefinitionStamp;
                TakeEquipmentOf(pilot);
            }
            UpdateLocked(nullptr);
            Close();
        }
    }
    transaction.Commit();
    return warnings;
}

void CDBResult::TakeEquipmentOf(const CDBPilot& pilot)
{
    m_gliPk = pilot.m_gliPk;
    m_harPk = pilot.m_harPk;
    m_oriPk = pilot.m_oriPk;
    m_avaPk1 = pilot.m_avaPk1;
    m_avaPk2 = pilot.m_avaPk2;
    m_avaPk3 = pilot.m_avaPk3;
    m_avaPk4 = pilot.m_avaPk4;
}

// ---- Older databases

void CDBResult::ImportFrom(CDBResult& reader, CDBOrigin& oldOrigins)
{
    Database* database = GetDatabase();
    CDBNation nations(database);
    SetFilter({});
    Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        int nation = 0;
        if (reader.m_oriPk != 0) {
            oldOrigins.OpenOne(reader.m_oriPk);
            if (!oldOrigins.IsEOF())
                nation = nations.OpenByNatOk(oldOrigins.m_natPk);
            oldOrigins.Close();
        }
        AddNewWithPk(reader.m_resPk);
        m_pilPk = reader.m_pilPk;
        m_tasPk = reader.m_tasPk;
        m_resLiveType = reader.m_resLiveType;
        m_resRealType = reader.m_resRealType;
        m_resReached = reader.m_resReached;
        m_resSSTime = reader.m_resSSTime;
        m_resESTime = reader.m_resESTime;
        m_resDistance = reader.m_resDistance;
        m_resDistSS = reader.m_resDistSS;
        m_resDistStop = reader.m_resDistStop;
        m_resAltStop = reader.m_resAltStop;
        m_resLeadCoeff = reader.m_resLeadCoeff;
        m_resMinTime = reader.m_resMinTime;
        m_resMaxTime = reader.m_resMaxTime;
        m_resLeadOut = reader.m_resLeadOut;
        m_resMessage = reader.m_resMessage;
        m_gliPk = reader.m_gliPk;
        m_avaPk1 = reader.m_avaPk1;
        m_avaPk2 = reader.m_avaPk2;
        m_avaPk3 = reader.m_avaPk3;
        m_avaPk4 = reader.m_avaPk4;
        m_oriPk = nation;
        // The reader's flags (a bad G record, average points) stay with the result.
        m_resFlags = reader.m_resFlags;
        const OlderAdjustment adjustment = reader.GetOlderAdjustment();
        if (adjustment.type != CDBAdjust::kNone)
            AddAdjustment(database, *this, adjustment.type, adjustment.value, adjustment.comment);
        UpdateLocked(nullptr);
    }
    reader.Close();
    Close();
}
