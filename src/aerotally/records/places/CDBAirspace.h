#pragma once
// An event's airspace: tblAirspace holds each area (name, class, floor, ceiling), and
// tblAirspaceSeg its boundary, one segment per row in key order: polygon vertices, a circle,
// arcs between two points and arcs by radius and bearings. The records turn the rows into the
// verification library's airspace list.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"

class AirspList;
class GPS;
class Stream;

class CDBAirspace : public CDBObject {
public:
    // Class codes (aspType): one table gives each its OpenAir letter and its label.
    enum AirClass {
        kNoClass = 0,
        kClassA = 1,
        kClassB = 2,
        kClassC = 3,
        kClassD = 4,
        kProhibited = 5,  // "P"
        kDanger = 6,      // "Q"
        kRestricted = 7,  // "R"
        kNoGliders = 8,   // "GP"
        kCtr = 9,
        kWave = 10,  // "W"
    };
    static constexpr int kClassCount = 11;
    static constexpr int kUnlimited = 99999;

    explicit CDBAirspace(Database* database);

    std::string GetDefaultSQL() const override { return "[tblAirspace]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_aspPk; }
    void SetPk(int key) override { m_aspPk = NewKey(key); }
    std::string GetPkName() const override { return "aspPk"; }
    std::string GetName() override { return m_aspName; }
    std::string GetShortName() override { return m_aspName; }
    // The airspace's segments.
    void DeleteDependents(ExplorerLink* explorer) override;

    // "A", "P", "GP", ...; "-" for codes outside the table.
    static std::string_view ClassLetter(int code);
    // "Class A", "Prohibited", ...; "" for codes outside the table.
    static std::string_view ClassLabel(int code);
    // The code of an OpenAir class text ("CTR..." 9, else by its first letter); 0 when unknown.
    static int ClassFromLetter(std::string_view letters);

    // Appends the event's airspaces, in key order, to the list. An airspace whose segments give
    // no shape is skipped: the answer names each skipped one ("" when none was).
    std::string LoadEvent(AirspList& list, int eventKey);
    // Loads the event's airspace into the driver for upload; answers the event's title.
    std::string PrepareUpload(GPS& driver, int eventKey);
    // Deletes the event's airspaces and their segments.
    void DeleteForEvent(int eventKey);
    // Moves every polygon boundary of the event outward by the margin (metres) and stores it.
    void ExpandAll(int eventKey, int margin);

    // ---- OpenAir files and airspace KML
    // OpenAir files come as .txt as often as .oas.
    static constexpr std::string_view kImportFilter = "Open Airspace Files (*.oas *.txt)|*.oas;*.txt|All Files (*)|*||";
    static constexpr std::string_view kExportFilter =
        "Open Airspace Files (*.oas)|*.oas|Google Earth Files (*.kml)|*.kml||";

    // Asks for an OpenAir file and imports it: -1 when cancelled, else as ImportOpenAir.
    int ImportFile(std::string_view title, int eventKey);
    // Stores the airspace of the file's bytes (UTF-8 or Windows-1252) for the event, in one
    // transaction and only once the whole file has been read: a file that gives nothing, or a
    // database error, leaves the event's airspace as it was. An event that has airspace already
    // asks whether the file's replaces it or is added to it. Problems are shown in one report.
    // Answers the number of airspaces stored, or -1 when cancelled or storing failed.
    int ImportOpenAir(std::string_view bytes, int eventKey);
    // Asks for a file named after the event and writes OpenAir (".oas") or KML (".kml", as
    // typed); with another extension the file stays empty.
    void ExportFile(std::string_view title, int eventKey);
    void WriteOpenAir(Stream& stream, int eventKey);
    // Closes the stream and saves the KML document to its path.
    void WriteKml(Stream& stream, int eventKey);

    int m_aspPk = 0;
    int m_evtPk = 0;
    std::string m_aspName;
    int m_aspType = 0;
    int m_aspLower = 0;
    int m_aspUpper = 0;
};

class CDBAirspSeg : public CDBObject {
public:
    enum SegmentType { kVertex = 1, kCircle = 2, kArcAngles = 3, kArcPoints = 4, kAirway = 5 };

    explicit CDBAirspSeg(Database* database);

    std::string GetDefaultSQL() const override { return "[tblAirspaceSeg]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_assPk; }
    void SetPk(int key) override { m_assPk = NewKey(key); }
    std::string GetPkName() const override { return "assPk"; }
    std::string GetName() override { return "AirspSeg"; }
    std::string GetShortName() override { return "AirspSeg"; }

    int m_assPk = 0;
    int m_aspPk = 0;
    int m_assIndex = 0;
    int m_assType = 0;
    int m_assRadius = 0;
    int m_assLat = 0;
    int m_assLon = 0;
    int m_assLat1 = 0;
    int m_assLon1 = 0;
    int m_assLat2 = 0;
    int m_assLon2 = 0;
    int m_assAngle1 = 0;
    int m_assAngle2 = 0;
    bool m_assClockwise = false;
};
