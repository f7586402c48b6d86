#pragma once
// The Brauniger IQ Basic GPS and the Flytec 6015 variometers: register reads, the track list,
// a track as IGC text and the waypoint upload, in short text commands at 57600 baud.
#include <string>
#include <string_view>

#include "gps/IGC.h"

class IQBasic : public IGC {
public:
    explicit IQBasic(bool safe) : IGC(safe) {}

    SpeedList FillSpeedList(bool fast) const override;
    std::string GetTypeName() const override { return "IQ Basic/6015"; }
    bool IsType(InstrumentType type) const override;
    void Identify(const IdentifyOptions& options) override;
    int GetDefaultSpeed() const override { return kSpeed; }
    void ReadTrackList() override;
    // Throws "Too many bad track points" after a run of bad fixes, whatever the safe flag.
    void DownloadTrack(int speed, ProgressBar* progress) override;
    // A "full List" answer counts the waypoint as rejected; "Syntax Error" fails the upload.
    void UploadWaypoints(ProgressBar* progress, const std::string& baseName) override;

    // The value text of a register ("P" or "F" and a two-character number): the request
    // "R<letter>A_<register>\r\n"; the answer's two fields ended by "_" are skipped.
    std::string Request(char letter, std::string_view registerNumber, std::string_view what);
    // The value as a number of up to four bytes, least significant first.
    long ReadValue(char letter, std::string_view registerNumber, std::string_view what);
    // The value as text, a character a byte.
    std::string ReadText(char letter, std::string_view registerNumber, std::string_view what);

    // Bytes written as pairs of hexadecimal digits; "<what> not a number" for anything else.
    static std::string HexBytes(std::string_view text, std::string_view what);
    // A value of up to four hexadecimal pairs, the first pair the least significant byte.
    static long LittleEndianValue(std::string_view text, std::string_view what);
    // The upload line of a waypoint named id (at most 3 characters, made safe).
    static std::string WaypointLine(std::string_view id, const GpsWaypoint& waypoint);

private:
    static constexpr int kSpeed = 57600;
};
