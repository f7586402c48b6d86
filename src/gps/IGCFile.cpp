/*
 * Reads a track from disk into the driver's own flight and writes a flight back to disk. IGC text
 * goes through the base class's record reader on the member stream; GPX and KML are parsed as XML,
 * each usable point goes through AddFileFix to the intake, and FinishFileRead settles the outcome.
 * Writing and joining work instead on the borrowed flight when a constructor was given one.
 * Whether that flight counts as authentic comes from a mark taken at construction together with
 * the flight's current mark. The IGC and KML writers turn file exceptions into false plus an error
 * text.
 */
#include "gps/IGCFile.h"

#include <cmath>

#include "file/FileLimits.h"
#include "file/KmlDoc.h"
#include "file/SafeFile.h"
#include "platform/Text.h"

namespace {

// Text split at blanks, tabs and line ends.
std::vector<std::string_view> Tokens(std::string_view text)
{
    // The tokens are views into the caller's text, so that text must outlive them. Runs of
    // separators give no empty tokens: " 0  5\n10" gives "0", "5" and "10".
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos)
            break;
        // The last token may have no separator after it; the search then finds nothing and the
        // minimum caps the end at the text's size, which also ends the loop.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        tokens.push_back(text.substr(start, end - start));
        at = end;
    }
    return tokens;
}

// Checks nothing: the caller must have passed the same range through DigitsAt, or this reads past
// the end or turns other characters into numbers.
int Digits(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t k = at; k < at + count; ++k)
        value = value * 10 + (text[k] - '0');
    return value;
}

bool DigitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    // The length test comes first, so a text that is too short answers false and the loop never
    // reads past its end.
    if (at + count > text.size())
        return false;
    for (std::size_t k = at; k < at + count; ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    return true;
}

// The leading whole number of a token ("12", "-3", "12.7" gives 12); nothing without digits.
std::optional<long long> LeadingInteger(std::string_view token)
{
    // A sign is stepped over but stays part of the number. The scan stops at the first other
    // character, so "-3.9" is cut to "-3", toward zero and not rounded.
    std::size_t end = token.starts_with('-') || token.starts_with('+') ? 1 : 0;
    while (end < token.size() && token[end] >= '0' && token[end] <= '9')
        ++end;
    return text::ParseInt(token.substr(0, end));
}

// Closes a stream opened for one read or write, however that ends.
struct StreamCloser {
    // Held by reference, so the stream must outlive the closer. Create the closer only after the
    // stream has opened.
    Stream& stream;
    ~StreamCloser() { stream.Close(); }
};

}  // namespace

IGCFile::IGCFile(std::string fileName) : IGC(false)
{
    m_FileName = std::move(fileName);
    m_RecorderText = "Aerotally";
}

IGCFile::IGCFile(std::string fileName, Flight& flight) : IGCFile(std::move(fileName))
{
    m_Borrowed = &flight;
    // Keeps the mark the flight has now; IsWrittenFlightAuthentic accepts either this one or the
    // flight's mark at the time of writing.
    m_BorrowedAuthentic = flight.m_GValid;
}

IGCFile::IGCFile(std::string fileName, GPS& driver) : IGCFile(std::move(fileName))
{
    // A track file that writes a borrowed flight hands that flight on.
    const auto* igc = dynamic_cast<const IGCFile*>(&driver);
    // The const is cast away because Join merges into the borrowed flight through this pointer;
    // the writers only read it.
    m_Borrowed = &const_cast<Flight&>(igc != nullptr ? igc->WrittenFlight() : driver.GetFlight());
    // A driver may carry the mark on itself or on its flight, and either one is enough.
    m_BorrowedAuthentic = driver.m_GValid || driver.GetFlight().m_GValid;
    // A track file passes on the recorder texts it holds, so a copy still names the recorder that
    // flew. Any other driver has its texts built from its make, model, id and software version,
    // for example "Flytec,6015".
    if (const auto* file = dynamic_cast<const IGC*>(&driver); file != nullptr && driver.IsTrackFile()) {
        m_FrType = file->m_FrType;
        m_RecorderId = file->m_RecorderId;
        m_Firmware = file->m_Firmware;
    } else {
        m_FrType = text::Format("%s,%s", driver.m_Make, driver.m_Model);
        m_RecorderId = driver.GetIdText();
        m_Firmware = driver.m_SoftwareVersion;
    }
}

IGCFile::~IGCFile() = default;

bool IGCFile::IsWrittenFlightAuthentic() const
{
    return m_Borrowed != nullptr ? m_BorrowedAuthentic || m_Borrowed->m_GValid : IGC::IsWrittenFlightAuthentic();
}

bool IGCFile::Load(const IgcReadOptions& options)
{
    // The extension alone picks the reader; the content is not looked at first.
    if (text::EndsWithNoCase(m_FileName, ".igc")) {
        if (!m_Stream.OpenLimitedInput(m_FileName, file_limits::kTrack, "IGC read"))
            return false;
        // Closes the stream also when ReadIgc throws, which this method lets through to its
        // caller.
        const StreamCloser closer{m_Stream};
        return ReadIgc(options);
    }
    if (text::EndsWithNoCase(m_FileName, ".gpx"))
        return ReadGpx(options.progress);
    if (text::EndsWithNoCase(m_FileName, ".kml"))
        return ReadKml();
    return false;
}

bool IGCFile::AddFileFix(double latitudeDegrees, double longitudeDegrees, int altitude, const TimeStamp& time)
{
    // The intake takes radians while these files give degrees: 45 degrees becomes about 0.785.
    const IntakeFix fix{latitudeDegrees / igc::kDegreesPerRadian,
                        longitudeDegrees / igc::kDegreesPerRadian,
                        0,
                        altitude,
                        time.time,
                        time.nanoseconds,
                        false};
    // A fix the intake refuses is neither stored nor counted, so a file whose fixes are all
    // refused ends as a failed read in FinishFileRead.
    if (!AcceptPoint(fix))
        return false;
    AddTrackPoint(fix);
    ++m_FixesAdded;
    return true;
}

bool IGCFile::FinishFileRead(int fixesBefore)
{
    // GPX and KML tracks carry no security record at all.
    m_GValid = false;
    // Both marks must be cleared, since the base class's writer takes a flight as authentic when
    // either one is set. The not-checked mark set next lets such a flight still be written with a
    // record, under a header that says so.
    TrackFlight().m_GValid = false;
    TrackFlight().m_GNotChecked = true;
    // The count is compared with its value before the read because it is not reset here: 120
    // before and 120 after means that nothing was added.
    return m_FixesAdded > fixesBefore;
}

bool IGCFile::ReadGpx(ProgressBar* progress)
{
    return ReadGpxText(m_Stream.ReadWholeFile(m_FileName, file_limits::kTrack, "GPX read"), progress);
}

bool IGCFile::ReadGpxText(const std::string& gpx, ProgressBar* progress)
{
    // Two steps are shown, parsing and then taking over the points; a file that fails to parse
    // leaves the display at 0.
    SetProgressTarget(progress, 0, 2);
    ShowProgress(progress, 0);
    XmlDoc doc;
    if (!doc.Parse(gpx))
        return false;
    // Only the first track under the root is read, but all its segments go into the one flight,
    // one after the other.
    const XmlNode track = doc.Root() ? doc.Root().FirstChild("trk") : XmlNode();
    if (!track)
        return false;
    ShowProgress(progress, 1);
    const int before = m_FixesAdded;
    for (XmlNode segment = track.FirstChild("trkseg"); segment; segment = segment.NextSibling("trkseg")) {
        for (XmlNode point = segment.FirstChild("trkpt"); point; point = point.NextSibling("trkpt")) {
            const char* lat = point.Element()->Attribute("lat");
            const char* lon = point.Element()->Attribute("lon");
            const XmlNode timeNode = point.FirstChild("time");
            const std::optional<double> latitude = lat != nullptr ? text::ParseDouble(lat) : std::nullopt;
            const std::optional<double> longitude = lon != nullptr ? text::ParseDouble(lon) : std::nullopt;
            const std::optional<TimeStamp> time = timeNode ? ParseTime(timeNode.Text()) : std::nullopt;
            // A point without a readable position or time is skipped by itself and the rest of the
            // track is still read. The limits are inclusive: latitude 90.0 passes, 90.5 does not.
            if (!latitude || !longitude || !time || std::abs(*latitude) > 90.0 || std::abs(*longitude) > 180.0)
                continue;
            const XmlNode ele = point.FirstChild("ele");
            const std::optional<double> elevation = ele ? text::ParseDouble(ele.Text()) : std::nullopt;
            // A missing or unreadable elevation counts as 0 and does not cost the fix; others are
            // rounded, so 812.6 becomes 813.
            AddFileFix(*latitude, *longitude, static_cast<int>(std::lround(elevation.value_or(0.0))), *time);
        }
    }
    ShowProgressRange(progress);
    return FinishFileRead(before);
}

bool IGCFile::ReadKml()
{
    XmlDoc doc;
    if (!doc.Parse(m_Stream.ReadWholeFile(m_FileName, file_limits::kTrack, "KML read")))
        return false;
    XmlNode document = doc.Root();
    // The Document element may be the root itself or the first child of the root; anything else is
    // not accepted.
    if (document && document.Name() != "Document")
        document = document.FirstChild();
    if (!document || document.Name() != "Document")
        return false;
    const XmlNode folder = document.FirstChild("Folder");
    if (!folder)
        return false;
    const int before = m_FixesAdded;
    for (XmlNode placemark = folder.FirstChild("Placemark"); placemark;
         placemark = placemark.NextSibling("Placemark")) {
        const XmlNode metadata = placemark.FirstChild("Metadata");
        const char* type = metadata ? metadata.Element()->Attribute("type") : nullptr;
        const XmlNode info = metadata ? metadata.FirstChild("FsInfo") : XmlNode();
        const XmlNode seconds = info ? info.FirstChild("SecondsFromTimeOfFirstPoint") : XmlNode();
        const XmlNode line = placemark.FirstChild("LineString");
        const XmlNode coordinates = line ? line.FirstChild("coordinates") : XmlNode();
        const char* first = info ? info.Element()->Attribute("time_of_first_point") : nullptr;
        const std::optional<TimeStamp> base = first != nullptr ? ParseTime(first) : std::nullopt;
        // A placemark that is not a track, or lacks its times, coordinates or start time, is
        // passed over without an error.
        if (type == nullptr || std::string_view(type) != "track" || !seconds || !coordinates || !base)
            continue;
        // Tokens returns views, so both texts need named strings that live as long as the loop
        // below.
        const std::string secondsText = seconds.Text();
        const std::string coordinatesText = coordinates.Text();
        const std::vector<std::string_view> times = Tokens(secondsText);
        const std::vector<std::string_view> places = Tokens(coordinatesText);
        // Runs to the longer list so that a difference is noticed: with 3 times and 2 coordinates,
        // two pairs are handled and the third pass throws.
        for (std::size_t k = 0; k < std::max(times.size(), places.size()); ++k) {
            if (k >= times.size() || k >= places.size())
                throw FileException("Mismatched timestamps/coordinates", 0);
            const std::optional<long long> offset = LeadingInteger(times[k]);
            const std::vector<std::string> parts = text::Split(places[k], ',');
            if (!offset || parts.size() != 3)
                continue;
            // KML gives longitude before latitude, the reverse of AddFileFix's parameters.
            const std::optional<double> longitude = text::ParseDouble(parts[0]);
            const std::optional<double> latitude = text::ParseDouble(parts[1]);
            const std::optional<long long> altitude = LeadingInteger(text::Trim(parts[2]));
            if (!longitude || !latitude || !altitude || std::abs(*latitude) > 90.0 || std::abs(*longitude) > 180.0)
                continue;
            // The span counts in days, so an offset of 43200 seconds becomes 0.5. Offsets are
            // whole seconds, so each fix keeps the fraction of the start time.
            const TimeStamp time{base->time + COleDateTimeSpan(static_cast<double>(*offset) / 86400.0),
                                 base->nanoseconds};
            AddFileFix(*latitude, *longitude, static_cast<int>(*altitude), time);
        }
    }
    return FinishFileRead(before);
}

bool IGCFile::ReadFltFile(const std::string& path, int utmZone)
{
    // Cleared before the read, so the marks of an earlier flight do not survive even if this read
    // fails.
    TrackFlight().m_GValid = m_GValid = false;
    return TrackFlight().ReadManualFile(path, utmZone);
}

bool IGCFile::ReadTrkFile(const std::string& path, int utmZone)
{
    TrackFlight().m_GValid = m_GValid = false;
    return TrackFlight().ReadTrackFile(path, Intake().m_WindowStart, utmZone);
}

bool IGCFile::WriteIgcFile(WriteMode mode, const TrackPoint* first, const TrackPoint* end)
{
    // Reset before any return, so an empty flight or an existing file left alone answers false
    // with error 0.
    m_WriteError = 0;
    if (WrittenFlight().IsEmpty())
        return false;
    try {
        // Appending needs the first new fix; without one, control falls through to
        // CreateFileContents and an existing file is kept.
        if (mode == WriteMode::Append && first != nullptr) {
            // A write cut short (a full disk, a killed program) may have left half a line.
            TrimToLastLine(m_FileName);
            if (!m_Stream.OpenAppendFile(m_FileName))
                return false;
            const StreamCloser closer{m_Stream};
            return WriteIgc(true, first, end);
        }
        // The file appears whole or not at all; the old one stays until the new one is complete.
        const std::string text = IgcText(false, first, end);
        if (mode == WriteMode::Replace) {
            ReplaceFileContents(m_FileName, text);
            return true;
        }
        return CreateFileContents(m_FileName, text);
    } catch (const FileException& e) {
        m_LastError = e.Message();
        // An exception without a system error is reported as EIO, so that 0 keeps meaning that
        // nothing failed in writing.
        m_WriteError = e.SystemError() != 0 ? e.SystemError() : EIO;
        return false;
    }
}

bool IGCFile::Join(IGCFile& other, bool force, std::string& message)
{
    // Ids are compared as plain text, so two drivers that both still hold the default "XXX" count
    // as the same recorder. Force skips this test and is also handed on to the merge.
    if (!force && m_RecorderId != other.m_RecorderId) {
        message = "The two tracks to be joined are not from the same instrument.";
        return false;
    }
    return ActiveFlight().Merge(other.ActiveFlight(), force, message);
}

bool IGCFile::WriteKml()
{
    const Flight& flight = WrittenFlight();
    if (flight.IsEmpty())
        return false;
    std::string coordinates;
    for (auto* fix = static_cast<const TrackPoint*>(flight.GetHead()); fix != nullptr; fix = fix->GetNext())
        KmlDoc::AppendCoordinate(fix->GetPosition(), coordinates, fix->GetAltitude(AltitudeSource::kGpsOrBarometric));
    KmlDoc doc;
    const XmlNode folder = doc.InitKml().AddChild("Folder");
    folder.AddChild("name", m_Pilot);
    const XmlNode placemark = folder.AddChild("Placemark");
    placemark.AddChild("name", "Tracklog");
    const XmlNode line = placemark.AddChild("LineString");
    line.AddChild("altitudeMode", "absolute");
    // In the "absolute" mode above, the heights in these coordinates count from sea level and not
    // from the ground.
    line.AddChild("coordinates", coordinates);
    try {
        doc.Save(m_FileName, true);
        return true;
    } catch (const FileException& e) {
        m_LastError = e.Message();
        return false;
    }
}

std::optional<TimeStamp> IGCFile::ParseTime(std::string_view text)
{
    text = text::Trim(text);
    // YYYY-MM-DDTHH:MM:SS
    if (text.size() < 19 || !DigitsAt(text, 0, 4) || text[4] != '-' || !DigitsAt(text, 5, 2) || text[7] != '-' ||
        !DigitsAt(text, 8, 2) || text[10] != 'T' || !DigitsAt(text, 11, 2) || text[13] != ':' ||
        !DigitsAt(text, 14, 2) || text[16] != ':' || !DigitsAt(text, 17, 2))
        return std::nullopt;
    // Digits in the right places can still name no real date, such as month 13; SetDateTime
    // refuses those.
    COleDateTime time;
    if (!time.SetDateTime(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2), Digits(text, 11, 2),
                          Digits(text, 14, 2), Digits(text, 17, 2)))
        return std::nullopt;
    std::size_t at = 19;
    int nanoseconds = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        std::size_t digits = 0;
        // Digits after the ninth are stepped over without being used, so that the zone is still
        // found right behind the fraction.
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
            if (digits < 9)
                nanoseconds = nanoseconds * 10 + (text[at] - '0');
        if (digits == 0)
            return std::nullopt;
        // Scales a short fraction to nanoseconds: ".25" gives 25 after two digits, and seven more
        // zeros make it 250000000.
        for (; digits < 9; ++digits)
            nanoseconds *= 10;
    }
    const std::string_view zone = text.substr(at);
    // A time without a zone is taken as UTC.
    if (zone.empty() || zone == "Z")
        return TimeStamp{time, nanoseconds};
    // "+hh:mm", "+hhmm" or "+hh": local time ahead of UTC by the offset.
    if ((zone[0] != '+' && zone[0] != '-') || !DigitsAt(zone, 1, 2))
        return std::nullopt;
    // "+05:30" gives 300 minutes here and 330 after the rest is added. A rest in any other form
    // rejects the whole time.
    int minutes = Digits(zone, 1, 2) * 60;
    const std::string_view rest = zone.substr(3);
    if (rest.size() == 3 && rest[0] == ':' && DigitsAt(rest, 1, 2))
        minutes += Digits(rest, 1, 2);
    else if (rest.size() == 2 && DigitsAt(rest, 0, 2))
        minutes += Digits(rest, 0, 2);
    else if (!rest.empty())
        return std::nullopt;
    const COleDateTimeSpan offset(0, 0, minutes, 0);
    // Local time ahead of UTC has its offset taken off: 12:00 at "+02:00" is 10:00 UTC.
    return TimeStamp{zone[0] == '+' ? time - offset : time + offset, nanoseconds};
}

COleDateTime IGCFile::ParseIsoTime(std::string_view text)
{
    const std::optional<TimeStamp> time = ParseTime(text);
    return time ? time->time : COleDateTime(0.0);
}
