#pragma once
// KML documents for earth browsers: task, pilot-position and network-link skeletons, coordinate
// texts from plane grid positions, saving as .kml or .kmz.
#include <functional>
#include <string>
#include <string_view>

#include "file/XmlDoc.h"

// A point of a plane grid in metres (easting, northing).
struct PlanePoint {
    double x = 0;
    double y = 0;
};
// A geographic position in degrees.
struct GeoDegrees {
    double longitude = 0;
    double latitude = 0;
};
// Converts a grid point to its geographic position (the task's local grid).
using GridToGeo = std::function<GeoDegrees(PlanePoint)>;

class KmlDoc : public XmlDoc {
public:
    static constexpr const char* kDirectionIconHost = "https://earth.google.com";
    // The altitude of the points of 2D outlines.
    static constexpr int kGroundAltitude = 10;

    // toGeo is needed by the operations that take grid positions.
    explicit KmlDoc(GridToGeo toGeo = {});
    // Copies the tree only (the folder handles are not carried over): a copy serves for saving.
    KmlDoc(const KmlDoc& other);

    // Skeletons; each returns the named folder under which the caller continues.
    XmlNode InitDocument(std::string_view name);
    XmlNode InitTask(std::string_view name);
    XmlNode AddPilotStyles(std::string_view name);
    XmlNode AddNetworkLinks(std::string_view name, std::string_view baseUrl, bool plain);

    XmlNode DocumentNode() const { return m_document; }
    XmlNode Cylinders2d() const { return m_cylinders2d; }
    XmlNode Cylinders3d() const { return m_cylinders3d; }
    XmlNode RouteFolder() const { return m_route; }
    XmlNode PilotPositions() const { return m_pilotPositions; }
    XmlNode LinesToGround() const { return m_linesToGround; }

    // Published file names: .kml when plain, else .kmz.
    static std::string GetLiveName(bool plain);
    static std::string GetFeedTaskName(bool plain);
    static std::string GetFeedLiveName(bool plain);

    // Appends "lon,lat,alt " (degrees with six decimals, whole metres).
    static void AppendCoordinate(GeoDegrees position, std::string& text, int altitude);
    void AddPlacemarkPoint(PlanePoint position, std::string& text, int altitude) const;
    // The point with altitude 10 to text2d and with the given altitude to text3d.
    void AppendPoint2d3d(PlanePoint position, std::string& text2d, std::string& text3d, int altitude) const;
    void AddLineString(PlanePoint a, PlanePoint b, std::string& text2d, std::string& text3d, int altitude) const;
    // An arc from start around centre, turning clockwise by angle (radians); a whole circle
    // starting due east. Both close on their first point for a full turn.
    void AddArc(PlanePoint centre, PlanePoint start, double angle, std::string& text2d, std::string& text3d,
                int altitude) const;
    void AddCircle(PlanePoint centre, double radius, std::string& text2d, std::string& text3d, int altitude) const;

    // Writes the document as KML text (plain) or as a KMZ archive holding "doc.kml", through a
    // temporary file. Throws FileException on failure.
    void Save(const std::string& path, bool plain) const;
    // The KMZ form of the document: tab indentation, CR LF line ends.
    std::string ToKmzText() const;

private:
    GeoDegrees ToGeo(PlanePoint position) const;

    GridToGeo m_toGeo;
    XmlNode m_document;
    XmlNode m_cylinders2d;
    XmlNode m_cylinders3d;
    XmlNode m_route;
    XmlNode m_pilotPositions;
    XmlNode m_linesToGround;
};

// A ZIP archive in memory holding one file (deflated). Throws FileException on failure.
std::string ZipSingleFile(std::string_view entryName, std::string_view content);
