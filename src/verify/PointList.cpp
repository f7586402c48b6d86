/*
 * Converts a dated list of points to and from point file text and works out the ground it covers.
 * Both output routes, Write and Save, take their text from ToText. Input runs the other way: Load
 * opens the file, Read collects all its bytes, and FromText cuts them into lines and has ReadPoint
 * build a point from each point line. Reading appends, so points already in the list stay whatever
 * the outcome.
 */
#include "verify/PointList.h"

#include "file/Stream.h"
#include "platform/Text.h"
#include "verify/CtrlPoint.h"
#include "verify/TrackPoint.h"

GridRect PointList::GetBoundingRect(Framing framing) const
{
    GridRect rect;
    for (const Point* p = GetFirstPoint(); p != nullptr; p = p->GetNext()) {
        if (p->HasGrid())
            rect = rect.Union(p->GetBoundingRect(p == GetFirstPoint() ? Framing::kWholeZone : framing));
    }
    return rect;
}

std::string PointList::ToText() const
{
    std::string text = pointfile::FormatDate(m_Date) + "\n";
    for (const Point* p = GetFirstPoint(); p != nullptr; p = p->GetNext())
        text += p->Write();
    return text;
}

std::unique_ptr<Point> PointList::ReadPoint(char letter, pointfile::LineReader& line)
{
    switch (letter) {
    case pointfile::kPlain: return std::make_unique<Point>(line);
    case pointfile::kFix: return std::make_unique<TrackPoint>(line);
    case pointfile::kLaunch: return std::make_unique<LaunchPoint>(line);
    case pointfile::kStart: return std::make_unique<StartPoint>(line);
    case pointfile::kTurn: return std::make_unique<TurnPoint>(line);
    case pointfile::kEndOfSpeed: return std::make_unique<EndPoint>(line);
    case pointfile::kGoal: return std::make_unique<GoalPoint>(line);
    case pointfile::kLand: return std::make_unique<LandPoint>(line);
    default: return nullptr;
    }
}

bool PointList::FromText(std::string_view text, std::string* error)
{
    std::string problem;
    int number = 0;
    const auto nextLine = [&text, &number]() {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++number;
        return line;
    };

    try {
        m_Date = pointfile::ParseDate(nextLine());
    } catch (const pointfile::Error& e) {
        // Marks the date invalid so that one from an earlier read does not linger; the non-empty
        // problem then keeps the loop from reading points.
        m_Date.SetStatus(COleDateTime::invalid);
        problem = e.what();
    }
    while (problem.empty() && !text.empty()) {
        const std::string_view line = nextLine();
        if (line.empty())
            continue;
        // Tested before the comma check, so the end letter may stand alone on its line.
        if (line.front() == pointfile::kEnd)
            break;
        try {
            if (line.size() < 2 || line[1] != ',')
                throw pointfile::Error("Bad point line");
            pointfile::LineReader fields(line.substr(2));
            std::unique_ptr<Point> point = ReadPoint(line.front(), fields);
            if (point == nullptr)
                throw pointfile::Error(text::Format("Unknown point kind '%s'", text::StripControl(line.substr(0, 1))));
            // Leftover fields reject the line before Append, so a half-understood point does not
            // join the list.
            if (!fields.AtEnd())
                throw pointfile::Error("Unexpected field");
            Append(std::move(point));
        } catch (const pointfile::Error& e) {
            problem = text::Format("Line %d: %s", number, e.what());
        }
    }
    if (error != nullptr)
        *error = problem;
    return problem.empty();
}

void PointList::Write(Stream& stream) const
{
    stream.WriteString(ToText(), "Point File Write");
}

bool PointList::Read(Stream& stream, std::string* error)
{
    std::string text;
    char block[4096];
    while (const std::size_t got = stream.ReadBlock(block, sizeof block, "Point File Read"))
        text.append(block, got);
    // Parsing starts only after the whole stream is in, so a read that throws leaves the list and
    // its date as they were.
    return FromText(text, error);
}

bool PointList::Save(const std::string& path) const
{
    try {
        Stream stream;
        return stream.WriteWholeFile(path, ToText(), "Point File Write");
    } catch (const FileException&) {
        return false;
    }
}

bool PointList::Load(const std::string& path, std::string* error)
{
    try {
        Stream stream;
        if (!stream.OpenInputFile(path)) {
            if (error != nullptr)
                *error = text::Format("Cannot open %s", path);
            return false;
        }
        return Read(stream, error);
    } catch (const FileException& e) {
        if (error != nullptr)
            *error = e.Message();
        return false;
    }
}
