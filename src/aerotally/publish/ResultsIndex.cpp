/*
 * Writes the frameset and then the list of links, stopping at the first file that fails. The list
 * goes through the events in key order, each with its tasks and then its overalls, and ends with
 * the season's overalls. Links depend on what is on disk at that moment, so the pages, archives
 * and maps have to be written before the index. One stamp, given to Write, is passed down to every
 * page link and to the frameset.
 */
#include "aerotally/publish/ResultsIndex.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileException.h"
#include "platform/Trace.h"

namespace {

// Pixels of the left frame per scoring method, and its least width.
constexpr int kFrameWidthPerMethod = 45;
constexpr int kLeastFrameWidth = 210;

// A leading dot in a method's name keeps its pages out of the task and event lists. The season
// list does not ask this.
bool Hidden(const CDBScoring& method)
{
    return method.m_scrName.starts_with(".");
}

}  // namespace

std::string ResultsIndexWriter::Stamp(double unixTime)
{
    // The cast drops the fraction of a second.
    const auto seconds = static_cast<std::time_t>(unixTime);
    std::tm local{};
    // localtime_r fills the caller's structure, where localtime would use one shared by all
    // threads.
    localtime_r(&seconds, &local);
    // The format gives twelve digits, two each from year to second, so with the closing null it
    // takes 13 of the 16 bytes.
    char stamp[16] = {};
    std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &local);
    return stamp;
}

// The caller makes the stamp, so both files carry the same one. When the list fails, the frameset
// is already on disk, but produced stays empty and failed names the list.
ResultsIndexWriter::Result ResultsIndexWriter::Write(const std::string& stamp)
{
    const std::string indexPath = m_folder.GetHtmlPath(0, 0, 0, {}, "index.htm");
    const std::string listPath = m_folder.GetHtmlPath(0, 0, 0, {}, "results.htm");
    Result result;
    if (!WriteFrameset(indexPath, stamp)) {
        result.failed = indexPath;
        return result;
    }
    if (!WritePage(
            listPath, "Results Index", [&](Stream& stream) { WriteLinks(stream, stamp); }, true)) {
        result.failed = listPath;
        return result;
    }
    result.produced = {indexPath, listPath};
    return result;
}

// The error_code form makes a path that cannot be examined count as absent instead of throwing in
// the middle of a page.
bool ResultsIndexWriter::Exists(const std::string& name) const
{
    std::error_code error;
    return std::filesystem::is_regular_file(m_folder.GetHtmlPath(0, 0, 0, {}, name), error);
}

void ResultsIndexWriter::WritePageLink(Stream& stream, const std::string& stem, const std::string& stamp,
                                       const std::string& name) const
{
    // The href is written without quotes, so stem and stamp must not contain spaces or '>'. Stems
    // built from keys and a stamp of digits meet this; the name is free text and is escaped. The
    // target has to match the frame name given in WriteFrameset.
    if (Exists(stem + ".htm"))
        stream.WriteFormat("<a href=%s.htm?ts=%s target=qvmain>%s</a>\r\n", stem, stamp, HtmlEscape(name));
}

bool ResultsIndexWriter::WriteFrameset(const std::string& path, const std::string& stamp)
{
    CDQScoring methods(&GetDatabase());
    // Three methods would need 135 pixels and get the least width of 210; five get 225.
    const int width = std::max(kFrameWidthPerMethod * methods.Count(), kLeastFrameWidth);
    CDBComp comp(&GetDatabase());
    comp.Open();
    // Without a competition row the name is empty and the title reads " - Results"; the index is
    // still written.
    const std::string name = comp.IsEOF() ? std::string() : comp.GetShortName();
    comp.Close();

    Stream stream;
    try {
        if (!stream.OpenOutputFile(path))
            return false;
        // An expiry date in the past and the two no-cache tags tell browsers not to reuse an old
        // frameset. The left frame takes the computed width and "*" leaves the rest to the right
        // one, which starts blank until a link is followed.
        stream.WriteFormat("<html>\r\n<head>\r\n<title>%s - Results</title>\r\n"
                           "<meta http-equiv=\"Expires\" content=\"Wed, 03 Nov 1999 12:21:14 GMT\">\r\n"
                           "<meta http-equiv=\"Pragma\" content=\"no-cache\">\r\n"
                           "<meta http-equiv=\"Cache-Control\" content=\"no-cache\"></head>\r\n"
                           "<frameset cols=\"%d,*\" framespacing=1 border=1 frameborder=1>\r\n"
                           "<frame name=qvcont scrolling=auto src=\"results.htm?ts=%s\">\r\n"
                           "<frame name=qvmain scrolling=auto src=\"about:blank\">\r\n</frameset>\r\n</html>\r\n",
                           HtmlEscape(name), width, stamp);
        // Closed inside the try, so that a FileException while closing also counts as a failed
        // write.
        stream.Close();
        return true;
    } catch (const FileException& e) {
        Trace("Writing %s: %s\r\n", path, e.Message());
        return false;
    }
}

void ResultsIndexWriter::WriteLinks(Stream& stream, const std::string& stamp)
{
    CDBEvent event(&GetDatabase());
    event.SetSort("evtPk");
    for (event.Open(); !event.IsEOF(); event.MoveNext()) {
        stream.WriteFormat("<hr><p><h4 style=\"display:inline\">%s</h4>\r\n", HtmlEscape(event.GetShortName()));
        // The event's attribute value goes along with its key, because it decides which methods
        // and summings are listed for the event.
        WriteEvent(stream, event.m_evtPk, event.m_avaPk, stamp);
    }
    event.Close();
    WriteSeason(stream, stamp);
}

void ResultsIndexWriter::WriteEvent(Stream& stream, int eventKey, int attributeValue, const std::string& stamp)
{
    CDBTask task(&GetDatabase());
    task.SetSort("tasPk");
    // One query serves all loops of this method. It is reopened for each task and each summing,
    // and closed after each loop before the next opening.
    CDQScoring method(&GetDatabase());
    method.SetSort("scrPk");
    for (task.OpenForEvent(eventKey); !task.IsEOF(); task.MoveNext()) {
        const int taskKey = task.m_tasPk;
        // Method key 0 gives the stem of the task as a whole, which the archive is named by; the
        // pages below use the stem of each method.
        const std::string archive = CompetitionFolder::GetResultStem(eventKey, taskKey, 0) + ".zip";
        const std::string trackMap = CompetitionFolder::GetTrackMapStem(eventKey, taskKey, m_trackMap.FileName()) +
                                     std::string(m_trackMap.Extension());
        stream.WriteFormat("<p><b>%s</b>", HtmlEscape(task.GetShortName()));
        // The archive and map links carry neither stamp nor target, unlike the page links.
        if (Exists(archive))
            stream.WriteFormat(" <a href=%s>IGC</a>", archive);
        if (Exists(trackMap))
            stream.WriteFormat(" <a href=%s>KMZ</a>", trackMap);
        stream.WriteString("<br>\r\n", "Write");
        for (method.OpenForAttributeValue(attributeValue); !method.IsEOF(); method.MoveNext())
            if (!Hidden(method))
                WritePageLink(stream, CompetitionFolder::GetResultStem(eventKey, taskKey, method.m_scrPk), stamp,
                              method.m_scrName);
        method.Close();
        stream.WriteString("<br>\r\n", "Write");
    }
    task.Close();

    CDBSumming summing(&GetDatabase());
    summing.SetSort("sumPk");
    const int excluded = CDBScoring::ExcludedTarget(OverallLevel::kEvent);
    // An event with attribute value 7 lists the summings for 7 and those for 0, which are tied to
    // no value. With value 0 the second condition is left out, so summings of any attribute value
    // are listed.
    if (attributeValue != 0)
        summing.SetFilter("sumTarget<>? and (avaPk=0 or avaPk=?)", {excluded, attributeValue});
    else
        summing.SetFilter("sumTarget<>?", {excluded});
    for (summing.Open(); !summing.IsEOF(); summing.MoveNext()) {
        stream.WriteFormat("<p><b>Event Overalls (%s)</b><br>\r\n", HtmlEscape(summing.m_sumName));
        // The methods are opened by the summing's own attribute value, which may be 0 where the
        // event's is not. Task key 0 in the stem marks an overall page.
        for (method.OpenForTarget(eventKey, summing.m_avaPk, summing.m_sumPk); !method.IsEOF(); method.MoveNext())
            if (!Hidden(method))
                WritePageLink(stream, CompetitionFolder::GetResultStem(eventKey, 0, method.m_scrPk), stamp,
                              method.m_scrName);
        method.Close();
        stream.WriteString("<br>\r\n", "Write");
    }
    summing.Close();
}

void ResultsIndexWriter::WriteSeason(Stream& stream, const std::string& stamp)
{
    CDBSumming summing(&GetDatabase());
    summing.SetSort("sumPk");
    CDQScoring method(&GetDatabase());
    method.SetSort("scrPk");
    // Key 0 stands for the season in place of an event, here and in the page stems below.
    for (summing.OpenForTargetKey(0, 0); !summing.IsEOF(); summing.MoveNext()) {
        stream.WriteFormat("<p><h4 style=\"display:inline\">Season Overalls (%s)</h4><br>\r\n",
                           HtmlEscape(summing.m_sumName));
        // Team standings of the season have no link; a hidden name does not hide a season page.
        for (method.OpenForTarget(0, summing.m_avaPk, summing.m_sumPk); !method.IsEOF(); method.MoveNext())
            if (method.GetTeamKind() == TeamKind::None)
                WritePageLink(stream, CompetitionFolder::GetResultStem(0, 0, method.m_scrPk), stamp, method.m_scrName);
        method.Close();
        stream.WriteString("<br>\r\n", "Write");
    }
    summing.Close();
}
