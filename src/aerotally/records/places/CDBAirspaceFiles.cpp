// The event's airspace to and from files: OpenAir in both directions, KML out.
#include <filesystem>

#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/places/OpenAirReader.h"
#include "file/FileLimits.h"
#include "file/Stream.h"
#include "file/XmlDoc.h"
#include "geodesy/LocalGrid.h"
#include "platform/Prompt.h"
#include "verify/Airspace.h"

namespace {

// Needs the caller's transaction: keys are handed out by counting on from the largest stored, so
// another writer in between could take the same ones. An empty table starts at key 1; a largest
// aspPk of 41 gives the first area 42, the next 43.
void StoreAreas(Database& database, const std::vector<OpenAirArea>& areas, int eventKey)
{
    const auto nextKey = [&](std::string_view sql) {
        const auto largest = database.QueryValue(sql);
        return static_cast<int>(largest ? largest->AsInt() : 0) + 1;
    };
    int airspaceKey = nextKey("select ifnull(max(aspPk), 0) from tblAirspace");
    // Segment keys run on across all the areas and are never restarted per area. Their order is
    // the boundary's order, since LoadEvent, ExpandAll and WriteKml all read segments by assPk;
    // assIndex is not written here.
    int segmentKey = nextKey("select ifnull(max(assPk), 0) from tblAirspaceSeg");
    for (const OpenAirArea& area : areas) {
        database.Execute("insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) "
                         "values (?, ?, ?, ?, ?, ?)",
                         {airspaceKey, eventKey, area.name, area.type, area.lower, area.upper});
        for (const OpenAirSegment& s : area.segments)
            database.Execute("insert into tblAirspaceSeg (assPk, aspPk, assType, assRadius, assLat, assLon, "
                             "assLat1, assLon1, assLat2, assLon2, assAngle1, assAngle2, assClockwise) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             {segmentKey++, airspaceKey, static_cast<int>(s.type), s.radius, s.main.lat, s.main.lon,
                              s.start.lat, s.start.lon, s.end.lat, s.end.lon, s.angle1, s.angle2, s.clockwise});
        ++airspaceKey;
    }
}

enum class Merge { Replace, Add, Cancel };

// An event that holds airspace already (another file, another region) keeps it unless the
// scorer says to replace it: a stray Enter adds.
Merge AskMerge(Database& database, int eventKey, std::size_t fileAreas)
{
    // With no airspace held there is nothing to ask about, and Replace then deletes no rows.
    const auto held = database.QueryValue("select count(*) from tblAirspace where evtPk=?", {eventKey});
    const long long count = held ? held->AsInt() : 0;
    if (count == 0)
        return Merge::Replace;
    const PromptAnswer answer = ShowMessage(
        text::Format("The event already has %d airspaces; the file holds %d.\r\n- Yes to replace the event's "
                     "airspaces with the file's\r\n- No to add the file's to them\r\n- Cancel to import nothing",
                     count, fileAreas),
        PromptIcon::Question, PromptButtons::YesNoCancelDefaultNo);
    // Any answer other than Yes or No, such as closing the box, imports nothing.
    switch (answer) {
    case PromptAnswer::Yes: return Merge::Replace;
    case PromptAnswer::No: return Merge::Add;
    default: return Merge::Cancel;
    }
}

}  // namespace

// A file that cannot be read is reported here and answers -1 too, so a caller cannot tell it from
// a cancelled dialog.
int CDBAirspace::ImportFile(std::string_view title, int eventKey)
{
    Stream stream;
    if (!stream.OpenInputFileDlg(title, kImportFilter, false))
        return -1;
    std::string bytes;
    try {
        bytes = stream.ReadWholeFile(stream.Path(), file_limits::kAirspace, "Read Airspace");
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
        return -1;
    }
    return ImportOpenAir(bytes, eventKey);
}

int CDBAirspace::ImportOpenAir(std::string_view bytes, int eventKey)
{
    // Parsing comes before any question or database work, so the prompt can state how many areas
    // the file holds and a file without areas never reaches the delete. Such a file answers 0, not
    // -1.
    const OpenAirFile file = OpenAirReader::Parse(text::DecodeText(bytes));
    std::string message;
    // The airspaces stored: the report lists the records that were not.
    int result = static_cast<int>(file.areas.size());
    if (file.areas.empty()) {
        message = "The file holds no airspace that could be stored. The event keeps its airspace.";
    } else {
        Database& database = *GetDatabase();
        const Merge merge = AskMerge(database, eventKey, file.areas.size());
        // Cancelling also drops the parser's report: nothing was imported for it to explain.
        if (merge == Merge::Cancel)
            return -1;
        try {
            Transaction transaction(database);
            // DeleteForEvent opens and commits a Transaction of its own inside this one. Keeping
            // the old airspace when StoreAreas fails relies on that inner commit not ending the
            // outer transaction. The delete also has to come first, or it would remove the rows
            // just added.
            if (merge == Merge::Replace)
                DeleteForEvent(eventKey);
            StoreAreas(database, file.areas, eventKey);
            transaction.Commit();
        } catch (const DBException& e) {
            message = text::Format("The airspace could not be stored. The event keeps its airspace.\r\n%s", e.what());
            result = -1;
        }
    }
    // The parser's report follows whichever message is already there, so a failed store and the
    // records left out appear in one box. A clean import shows none.
    if (!file.report.Empty()) {
        if (!message.empty())
            message += "\r\n\r\n";
        message += file.report.Text();
    }
    if (!message.empty())
        ShowMessage(message, PromptIcon::Warning);
    return result;
}

void CDBAirspace::ExportFile(std::string_view title, int eventKey)
{
    CDBEvent event(GetDatabase());
    event.OpenAt(eventKey);
    // The title is only the file name proposed in the dialog; an event that is not found proposes
    // an empty one.
    const std::string name = event.IsEOF() ? std::string() : event.GetOriginName(CDQOrigin::Field::Title);
    event.Close();

    Stream stream;
    if (!stream.OpenOutputFileDlg(title, kExportFilter, name, "oas"))
        return;
    // The extension as typed: "KML" in capitals is neither format.
    const std::string extension = std::filesystem::path(stream.Path()).extension().string();
    if (extension == ".oas")
        WriteOpenAir(stream, eventKey);
    else if (extension == ".kml")
        WriteKml(stream, eventKey);
    // For KML the stream has been closed already by WriteKml; for OpenAir this is the close that
    // ends the writing.
    stream.Close();
}

void CDBAirspace::WriteOpenAir(Stream& stream, int eventKey)
{
    // The shapes live in a plane grid: one centred on the event's airspace keeps them exact.
    const auto first =
        GetDatabase()->Query("select s.assLat, s.assLon from tblAirspaceSeg s join tblAirspace a on a.aspPk=s.aspPk "
                             "where a.evtPk=? order by a.aspPk, s.assPk limit 1",
                             {eventKey});
    // The query gives latitude first, while Semicircles takes longitude first, hence column 1
    // before column 0. An event without segments falls back to 0, 0, which does no harm as
    // LoadEvent then finds no shape to place.
    const LatLong origin = first->Next() ? LatLong(Semicircles{static_cast<std::int32_t>(first->Get(1).AsInt()),
                                                               static_cast<std::int32_t>(first->Get(0).AsInt())})
                                         : LatLong(0.0, 0.0);
    // Must be in force before LoadEvent, which builds its shapes in the calling thread's grid, and
    // stay so until the list is written.
    const GridScope scope(LocalGrid::ForTask(origin, false));
    AirspList list;
    // The answer naming skipped airspaces is not used: those without a usable shape are missing
    // from the file and appear only in the trace.
    LoadEvent(list, eventKey);
    list.WriteOpenAir(stream);
}

// Works from the stored rows, not from LoadEvent's shapes, so it needs no grid and no rounding,
// and an airspace that LoadEvent would skip still gets its placemark.
void CDBAirspace::WriteKml(Stream& stream, int eventKey)
{
    // The document is saved by path at the end, so the stream must let go of the file first; its
    // path is still read after the close.
    stream.Close();
    XmlDoc document;
    const XmlNode folder = document.InitKml().AddChild("Folder");
    folder.AddChild("name", "Airspace");
    // KML wants longitude before latitude, the reverse of the parameters. A half circle is 2^31
    // semicircles, so lat 536870912 and lon 178956971 give "15.000000,45.000000,0.000000".
    const auto coordinate = [](std::int64_t lat, std::int64_t lon) {
        const auto degrees =
            LatLong(Semicircles{static_cast<std::int32_t>(lon), static_cast<std::int32_t>(lat)}).ToDegrees();
        return text::Format("%0.6f,%0.6f,0.000000", degrees.lon, degrees.lat);
    };
    auto areas = GetDatabase()->Query(
        "select aspPk, aspName, aspType, aspLower, aspUpper from tblAirspace where evtPk=? order by aspPk", {eventKey});
    while (areas->Next()) {
        const XmlNode placemark = folder.AddChild("Placemark");
        placemark.AddChild("name", areas->Get(1).AsText());
        placemark.AddChild("description",
                           text::Format("Class %s, %d m - %d m", ClassLetter(static_cast<int>(areas->Get(2).AsInt())),
                                        areas->Get(3).AsInt(), areas->Get(4).AsInt()));
        // Each segment gives its main point: a vertex, or the centre of a circle or arc.
        std::string ring;
        // Keeps the first point to repeat it at the end, as a LineString does not close itself:
        // vertices A, B, C are written "A B C A". A lone circle gives its centre twice, and an
        // airspace without segments empty coordinates.
        std::string closing;
        auto points = GetDatabase()->Query("select assLat, assLon from tblAirspaceSeg where aspPk=? order by assPk",
                                           {areas->Get(0).AsInt()});
        while (points->Next()) {
            const std::string point = coordinate(points->Get(0).AsInt(), points->Get(1).AsInt());
            if (closing.empty())
                closing = point;
            ring += point + " ";
        }
        const XmlNode line = placemark.AddChild("LineString");
        // The line lies on the terrain, so the zero heights do not matter; floor and ceiling are
        // told only in the description.
        line.AddChild("altitudeMode", "clampToGround");
        line.AddChild("tessellate", "1");
        line.AddChild("coordinates", ring + closing);
    }
    document.Save(stream.Path());
}
