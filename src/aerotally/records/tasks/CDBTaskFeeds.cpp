// The task's feed files for the live-tracking web site and map viewers.
#include <cmath>

#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/TaskCommandHost.h"
#include "file/KmlDoc.h"
#include "platform/AppClock.h"
#include "verify/Task.h"

namespace {

// Builds the files that followers of a task read: its times and points as JSON, the course as KML,
// a pilot document with styles only, a document of network links and a time stamp. WriteFeedFiles
// hands them to the target in that order, stamp last, so a new stamp appears only after the rest
// was handed over. WriteLiveFeeds does the same from the stored row, building the verification
// task first.
constexpr int kOutlineAltitude = 3000;  // m, the top of the 3D zone outlines
constexpr const char* kFeedJsonName = "feed_task.json";
constexpr const char* kStampName = "feed_upd.json";

// A pair such as ["wo","12:30"].
std::string JsonTime(const char* key, const COleDateTime& time)
{
    return text::Format("[\"%s\",\"%s\"]", key, time.Format("%H:%M"));
}

}  // namespace

// One array of five parts: date, name, type word, the list of times and the list of points. The
// record must stand on the task's row, as the times come from there and only the points from the
// given task.
std::string CDBTask::GetFeedJson(const Task& task) const
{
    std::string json = text::Format("[\"%s\",\"%s\",\"%s\",[\r\n", m_tasDate.Format("%Y-%m-%d"),
                                    text::JsonEscape(m_tasName), GetTypeWord());
    json += JsonTime("wo", GetWindowOpenTime(true)) + "," + JsonTime("wc", GetWindowCloseTime(true)) + "," +
            JsonTime("so", GetStartOpenTime(true)) + "," + JsonTime("tc", GetLandByTime(true));
    // Optional times appear only when their bit is set, so a reader must look them up by key and
    // not by position.
    if ((m_tasTimes & kFirstStart) != 0)
        json += "," + JsonTime("sf", GetFirstStartTime(true));
    if ((m_tasTimes & kLastStart) != 0)
        json += "," + JsonTime("sl", GetLastStartTime(true));
    if ((m_tasTimes & kStartClose) != 0)
        json += "," + JsonTime("sc", GetStartCloseTime(true));
    if ((m_tasTimes & kESClose) != 0)
        json += "," + JsonTime("gc", GetESCloseTime(true));
    if (!m_tasSSClock.empty())
        json += text::Format(",[\"cs\",\"%s\"]", text::JsonEscape(m_tasSSClock));
    json += "\r\n],[\r\n";
    task.AppendLiveJson(json);
    json += "]]\r\n";
    return json;
}

void CDBTask::WriteTaskKml(KmlDoc& kml, const Task& task)
{
    kml.InitTask(GetShortName());
    task.WriteKml(kml, kOutlineAltitude);
}

int CDBTask::WriteFeedFiles(LiveFeedTarget& target, std::string_view baseUrl, const Task& task, bool plain)
{
    target.WriteAscii(GetFeedJson(task), kFeedJsonName);

    KmlDoc taskKml;
    WriteTaskKml(taskKml, task);
    target.WriteLiveKml(taskKml, KmlDoc::GetFeedTaskName(plain));

    KmlDoc pilotKml;
    pilotKml.AddPilotStyles(GetShortName());
    target.WriteLiveKml(pilotKml, KmlDoc::GetFeedLiveName(plain));

    // The viewers always fetch the archives, whatever form this document takes.
    KmlDoc linkKml;
    linkKml.AddNetworkLinks("Live Tracking", baseUrl, false);
    target.WriteLiveKml(linkKml, KmlDoc::GetLiveName(plain));

    // True UTC, whatever zone this computer or the event is in.
    const int stamp = static_cast<int>(std::lround(ProgramClock().GetNow().ToUnixTime()));
    target.WriteAscii(text::Format("[%d,0]\r\n", stamp), kStampName);
    return stamp;
}

int CDBTask::WriteLiveFeeds(LiveFeedTarget& target, std::string_view baseUrl, bool plain)
{
    // Building with store also rewrites the task's stored distances, for types below kOpen.
    const std::unique_ptr<Task> task = MakeVerifyTask(true);
    // 0 means that nothing was written; otherwise the stamp is returned.
    if (!task)
        return 0;
    return WriteFeedFiles(target, baseUrl, *task, plain);
}
