#pragma once
// KML documents for earth browsers: task, pilot-position and network-link skeletons, coordinate
// texts from plane grid positions, saving as .kml or .kmz.
#include <string>
#include <string_view>

#include "file/XmlDoc.h"
#include "geodesy/LatLong.h"
#include "geodesy/TMGridRef.h"

class KmlDoc : public XmlDoc {
public:
    static constexpr const char* kDirectionIconHost = "https://earth.google.com";
    // The altitude of the points of 2D outlines.
    static constexpr int kGroundAltitude = 10;

    KmlDoc() = default;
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
    static void AppendCoordinate(const LatLong& position, std::string& text, int altitude);
    // Grid positions are in the calling thread's current grid (GridScope); one that cannot be
    // converted throws FormatException.
    static void AddPlacemarkPoint(const TMGridRef& position, std::string& text, int altitude);
    // The point with altitude 10 to text2d and with the given altitude to text3d.
    static void AppendPoint2d3d(const TMGridRef& position, std::string& text2d, std::string& text3d, int altitude);
    static void AddLineString(const TMGridRef& a, const TMGridRef& b, std::string& text2d, std::string& text3d,
                              int altitude);
    // An arc from start around centre, turning clockwise by angle (radians); a whole circle
    // starts due east. Both close on their first point for a full turn.
    static void AddArc(const TMGridRef& centre, const TMGridRef& start, double angle, std::string& text2d,
                       std::string& text3d, int altitude);
    static void AddCircle(const TMGridRef& centre, double radius, std::string& text2d, std::string& text3d,
                          int altitude);

    // Writes the document as KML text (plain) or as a KMZ archive holding "doc.kml", through a
    // temporary file. Throws FileException on failure.
    void Save(const std::string& path, bool plain) const;
    // The KMZ form of the document: tab indentation, CR LF line ends.
    std::string ToKmzText() const;

private:
    XmlNode m_document;
    XmlNode m_cylinders2d;
    XmlNode m_cylinders3d;
    XmlNode m_route;
    XmlNode m_pilotPositions;
    XmlNode m_linesToGround;
};

// A ZIP archive in memory holding one file (deflated). Throws FileException on failure.
std::string ZipSingleFile(std::string_view entryName, std::string_view content);
