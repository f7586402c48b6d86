#pragma once
// The owning list of points with a date, and its point file (see PointFile.h): the base of
// waypoint lists, tasks, tracks and flights.
#include <memory>
#include <string>
#include <string_view>

#include "verify/BasicList.h"
#include "verify/Point.h"

class Stream;

class PointList : public BasicList {
public:
    PointList() = default;
    // Adopts a detached chain of points as the list's contents.
    explicit PointList(ItemRun run) : BasicList(std::move(run)) {}
    // Reads the point file; when it cannot be read, the list holds what was read before.
    explicit PointList(const std::string& path) { Load(path); }

    Point* GetFirstPoint() const { return static_cast<Point*>(GetHead()); }
    Point* GetLastPoint() const { return static_cast<Point*>(GetTail()); }
    // The union of the points' rectangles: the first with its whole zone, the others as
    // framing asks. Points without a grid place (failed projections, wild fixes) are left out.
    GridRect GetBoundingRect(Framing framing = Framing::kWholeZone) const;

    // The whole point file: the date line and one line per point, head to tail.
    std::string ToText() const;
    // Appends the points of a point file's text. Reading stops at the end letter or the end
    // of the text. A malformed date, line or letter is an error: it is described in error
    // (when given), the points before it are kept and the result is false.
    bool FromText(std::string_view text, std::string* error = nullptr);
    // The point a type letter stands for, read from the rest of its line; null for a letter
    // no kind writes. Throws pointfile::Error for malformed fields.
    static std::unique_ptr<Point> ReadPoint(char letter, pointfile::LineReader& line);

    // The point file into a stream; throws FileException.
    void Write(Stream& stream) const;
    // The rest of the stream as a point file (FromText); throws FileException.
    bool Read(Stream& stream, std::string* error = nullptr);
    // Creates (truncates) the file and writes the list; false when that fails.
    bool Save(const std::string& path) const;
    // Appends the points of the file; false (with the reason in error) when the file cannot
    // be read or is malformed, keeping the points read before.
    bool Load(const std::string& path, std::string* error = nullptr);

    COleDateTime m_Date;
};

// The waypoint list, base of the task.
class Waypts : public PointList {
public:
    using PointList::PointList;
};

// The points of one replay time slot.
class Schedpts : public PointList {
public:
    using PointList::PointList;
};
