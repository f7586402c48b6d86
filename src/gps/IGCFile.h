#pragma once
// A track file treated as an instrument: IGC files of the competition folder read and written
// with the security record, GPX tracks and the KML tracks of the FS scoring program read, two
// recordings of one instrument joined, and a track written as a simple KML line.
//
// Authenticity of what is read: an IGC file as IGC says (its own security record); GPX and FS
// KML files, manual-flight and track-text files are never authentic, since a pilot can edit
// them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gps/IGC.h"

class IGCFile : public IGC {
public:
    explicit IGCFile(std::string fileName);
    // Writes (and joins into) the given flight instead of its own; the flight must outlive it.
    IGCFile(std::string fileName, Flight& flight);
    // The same with the flight of another driver, taking that driver's recorder texts.
    IGCFile(std::string fileName, GPS& driver);
    ~IGCFile() override;

    bool IsTrackFile() const override { return true; }
    std::string GetTypeName() const override { return "IGC File"; }

    // Reads the file into the driver's flight by its extension (.igc, .gpx, .kml, any case);
    // false for another extension or a file that does not open or read. IGC read errors throw.
    // GPX and KML reads take only the progress of the options.
    bool Load(const IgcReadOptions& options = {});
    // The first track of a GPX file; false when it does not parse or holds no usable point.
    bool ReadGpx(ProgressBar* progress);
    // The same for GPX text read elsewhere.
    bool ReadGpxText(const std::string& gpx, ProgressBar* progress);
    // The track placemarks of an FS KML file; throws "Mismatched timestamps/coordinates" when a
    // placemark's times and coordinates differ in number (its fixes read so far stay).
    bool ReadKml();
    bool ReadFltFile(const std::string& path, int utmZone);
    // Fixes before the driver's window start are skipped.
    bool ReadTrkFile(const std::string& path, int utmZone);

    // How WriteIgcFile treats an existing file.
    enum class WriteMode {
        KeepExisting,  // an existing file is left alone (false, WriteError() 0)
        Replace,
        Append,  // from the given first fix; without one, as KeepExisting
    };
    // Writes the flight as the IGC file. Appending adds to the end of the file, after cutting an
    // unfinished last line; otherwise the file is written through a temporary one, so it
    // appears whole or not at all. A failed write answers false with the reason in
    // GetLastError() and WriteError().
    bool WriteIgcFile(WriteMode mode, const TrackPoint* first = nullptr, const TrackPoint* end = nullptr);
    // The system error of the last WriteIgcFile that failed to write; 0 after any other.
    int WriteError() const { return m_WriteError; }
    // Fills the gaps of this flight with the other's fixes; unless forced only for the same
    // recorder id.
    bool Join(IGCFile& other, bool force, std::string& message);
    // The track as one KML line in a folder named after the pilot; false without fixes or
    // when it cannot be saved.
    bool WriteKml();

    // ISO 8601 "YYYY-MM-DDTHH:MM:SS" with optional fraction and "Z" or offset, in UTC.
    static std::optional<TimeStamp> ParseTime(std::string_view text);
    // ParseTime's date-time, or the zero date-time when the text is no such time.
    static COleDateTime ParseIsoTime(std::string_view text);

protected:
    const Flight& WrittenFlight() const override { return m_Borrowed != nullptr ? *m_Borrowed : GetFlight(); }
    bool IsWrittenFlightAuthentic() const override;

private:
    Flight& ActiveFlight() { return m_Borrowed != nullptr ? *m_Borrowed : TrackFlight(); }
    // Offers a fix of a GPX or KML track to the intake; true when it was added.
    bool AddFileFix(double latitudeDegrees, double longitudeDegrees, int altitude, const TimeStamp& time);
    // The end of a GPX or KML read: never authentic; false when no fix was read.
    bool FinishFileRead(int fixesBefore);

    Flight* m_Borrowed = nullptr;
    bool m_BorrowedAuthentic = false;
    int m_WriteError = 0;
};
