// Waypoint files into the event's waypoints, and the event's waypoints out to instruments.
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/places/WaypointFileReader.h"
#include "file/FileLimits.h"
#include "file/Stream.h"
#include "gps/GPS.h"
#include "platform/Prompt.h"

namespace {

// The extensions named here have to match the ones ImportFile lets through.
constexpr const char* kUnknownWaypointExtension =
    "'%s' was not read: waypoints are read from files ending in .wpt (CompeGPS), .gpx (GPS eXchange) or .txt "
    "(delimited text).";

}  // namespace

// Answers -1 for a file that could not be read as well as for a cancelled dialog, so a caller
// cannot tell the two apart; the read error has been shown by then.
int CDBWaypt::ImportFile(std::string_view title, int eventKey)
{
    Stream stream;
    if (!stream.OpenInputFileDlg(title, kFileFilter, false))
        return -1;
    const std::string extension = stream.Extension();
    if (extension == "cup")
        return ImportCup();
    if (extension == "kml")
        return ImportKml();
    if (extension != "wpt" && extension != "gpx" && extension != "txt") {
        ShowMessage(text::Format(kUnknownWaypointExtension, std::filesystem::path(stream.Path()).filename().string()),
                    PromptIcon::Warning);
        return 0;
    }
    std::string bytes;
    try {
        bytes = stream.ReadWholeFile(stream.Path(), file_limits::kWaypoints, "Read Waypoints");
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
        return -1;
    }
    if (extension == "wpt")
        return ImportCompeGps(bytes, eventKey);
    if (extension == "gpx")
        return ImportGpx(bytes, eventKey);
    return ImportText(bytes, eventKey);
}

int CDBWaypt::ImportCompeGps(std::string_view bytes, int eventKey)
{
    return StoreFile(WaypointFileReader::ParseCompeGps(text::DecodeText(bytes)), WaypointFormat::CompeGps, eventKey);
}

int CDBWaypt::ImportGpx(std::string_view bytes, int eventKey)
{
    return StoreFile(WaypointFileReader::ParseGpx(text::DecodeText(bytes)), WaypointFormat::Gpx, eventKey);
}

int CDBWaypt::ImportText(std::string_view bytes, int eventKey)
{
    return StoreFile(WaypointFileReader::ParseText(text::DecodeText(bytes)), WaypointFormat::Text, eventKey);
}

int CDBWaypt::ImportCup()
{
    ShowMessage("CUP import not yet implemented", PromptIcon::Warning);
    return 0;
}

int CDBWaypt::ImportKml()
{
    ShowMessage("KML import not yet implemented", PromptIcon::Warning);
    return 0;
}

// Takes the file by value because the name rule changes its entries and refused ones are added to
// its report. An entry whose name was already stored from the same file edits that waypoint and is
// counted again, so the answer can exceed the number of distinct waypoints.
int CDBWaypt::StoreFile(WaypointFile file, WaypointFormat format, int eventKey)
{
    int stored = 0;
    for (WaypointEntry& entry : file.entries) {
        // The rule is given the number stored so far, not the entry's place in the file, so
        // refused entries do not advance it.
        WaypointFileReader::ApplyNameRule(format, entry, stored);
        const std::string result =
            AddWaypoint(entry.name, entry.description, entry.position, entry.altitude.value_or(0), eventKey, true);
        if (IsAddedOrEdited(result))
            ++stored;
        else
            file.report.Add(entry.line, result, entry.name);
    }
    if (!file.report.Empty())
        ShowMessage(file.report.Text(), PromptIcon::Warning);
    return stored;
}

std::string CDBWaypt::BuildUploadList(Database* database, GPS& driver, int eventKey)
{
    // Instruments take the date of a waypoint; it means nothing here.
    const COleDateTime kWaypointTime(1989, 12, 31, 0, 0, 0);
    CDBWaypt waypoints(database);
    // Loaded once before the loop, as the same rounding applies to each position sent.
    waypoints.LoadAccuracy();
    waypoints.SetFilter(text::Format("evtPk=%d", eventKey));
    waypoints.SetSort("trnName");
    for (waypoints.Open(); !waypoints.IsEOF(); waypoints.MoveNext()) {
        const LatLong position = waypoints.GetPosition(waypoints.m_precision);
        driver.AddWaypoint(position.Lat(), position.Lon(), waypoints.m_trnAltitude, kWaypointTime, waypoints.m_trnName,
                           waypoints.m_trnComment);
    }
    waypoints.Close();

    CDBEvent event(database);
    event.OpenAt(eventKey);
    // An event that cannot be found gives an empty title; the waypoints have been handed to the
    // driver by then.
    const std::string title = event.IsEOF() ? std::string() : event.GetOriginName(CDQOrigin::Field::Title);
    event.Close();
    return title;
}

// Copies rows field by field without AddWaypoint, so names and descriptions arrive exactly as they
// were, with no upper-casing and no added stars.
void CDBWaypt::ImportFrom(CDBWaypt& reader)
{
    Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        // The old key is kept because task turnpoints refer to waypoints by trnPk; a fresh key
        // would break those links. The event key is likewise copied unchanged.
        AddNewWithPk(reader.m_trnPk);
        m_evtPk = reader.m_evtPk;
        m_trnType = reader.m_trnType;
        m_trnName = reader.m_trnName;
        m_trnComment = reader.m_trnComment;
        m_trnLatitude = reader.m_trnLatitude;
        m_trnLongitude = reader.m_trnLongitude;
        m_trnAltitude = reader.m_trnAltitude;
        m_trnLocked = reader.m_trnLocked;
        UpdateLocked(nullptr);
    }
    reader.Close();
    Close();
}
