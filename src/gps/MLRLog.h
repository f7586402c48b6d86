#pragma once
// GPS loggers that take "$PMLR" command sentences: the MLR SP24XC GPS, the LogIt and Renschler
// loggers and the Leonardo instrument.
//
// Commands go out at 4800 baud with a 16-bit byte-sum checksum. A download command names a
// faster speed, at which the logger sends its data as binary packets (big-endian numbers); a
// fixed sentence brings it back to 4800 baud, and every download ends with it, failed or not,
// since a logger left at the fast speed answers nothing until it is switched off.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gps/GPS.h"

class MLRLog : public GPS {
public:
    // The 13 bytes that open a download; its first 4 bytes head every packet that follows.
    using IdentityBlock = std::array<unsigned char, 13>;
    static const IdentityBlock kTrackBlock;
    static const IdentityBlock kMarksBlock;
    static const IdentityBlock kWaypointsBlock;
    // The record sizes of the three downloads.
    static constexpr std::size_t kTrackRecordSize = 18;
    static constexpr std::size_t kNamedRecordSize = 22;
    // The progress range of a download.
    static constexpr int kProgressEnd = 148;

    using GPS::GPS;

    int GetDefaultSpeed() const override { return 4800; }
    // Asks the logger for its identity; a quick one only checks that something answers.
    void Identify(const IdentifyOptions& options) override;
    void DownloadTrack(int speed, ProgressBar* progress) override;

    // The text followed by ",<16-bit byte sum + 44 as 4 hex digits>\r\n", sent at 4800 8N1; the
    // port then listens with two stop bits. Pauses of 5 ms when fast, else 200 ms.
    void SendCommand(std::string_view text, std::string_view what, bool fast);
    // Brings the logger back to 4800 baud.
    void RevertPort(bool fast);
    // Sends the command with the speed's code appended and listens at that speed. A speed
    // without a code throws "Bad Speed" before anything is sent.
    void SetSpeed(std::string_view command, int speed, std::string_view what);
    // "00", "01" or "02" for 19200, 38400 and 57600; "Bad Speed" for any other.
    static std::string SpeedCode(int speed);
    // The checksum suffix of a command text.
    static std::string CommandSuffix(std::string_view text);

    // A record of a download: its bytes and its index among the records kept so far (from 1).
    // Returns whether the record was kept.
    using RecordReader = std::function<bool(const unsigned char* record, int index)>;
    // What one kind of download asks for and how its records are read.
    struct Download {
        std::string_view command;  // the speed code follows
        const IdentityBlock& block;
        std::size_t recordSize;
        RecordReader reader;
    };
    // The track: its fixes, made UTC, into the flight.
    Download TrackDownload();
    // Requests a download at speed, reads its packets and reverts the port, also on failure.
    void BlockDownload(int speed, ProgressBar* progress, const Download& download);
    // The packets of a download once the logger sends them: the identity block, data packets and
    // the end packet. Data checksums that differ are noted in the transfer notes.
    void ReceiveBlocks(ProgressBar* progress, const Download& download);

    // One fix as the logger sends it (16 bytes), decoded.
    struct Fix {
        COleDateTime time;  // as the logger's clock gives it
        double latitude = 0.0;
        double longitude = 0.0;
        int altitude = 0;  // metres, truncated toward zero
    };
    static Fix ReadFix(const unsigned char* bytes);
    // The name of a mark or waypoint record: its first 6 bytes, without trailing blanks.
    static std::string ReadName(const unsigned char* record);
    // A "$GPWPL" sentence of a waypoint (without checksum). Names longer than 3 characters throw
    // "Waypoint ID greater than 3 chars"; characters that would break the sentence become blanks.
    static std::string WaypointSentence(const GpsWaypoint& waypoint);

    std::string m_LoggerType;
    std::string m_Owner;

protected:
    // The class's tail of the identity reply: sets maker code, make, model and version.
    virtual void ReadIdentity() = 0;
    bool ReadTrackFix(const unsigned char* record, int index);
    // Pauses of the protocol: short when fast.
    static void Pause(bool fast);
    // Reads text up to terminator as the unit's text.
    std::string ReadField(std::string_view terminator, std::string_view what);
    bool ReadFieldQuietly(std::string& out, std::string_view terminator, std::string_view what);
    void SetIdentity(int makerCode, std::string make, std::string model);
};

class MLRGps : public MLRLog {
public:
    using MLRLog::MLRLog;

    std::string GetTypeName() const override { return "MLR SP24XC-VL"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::MLR; }
    SpeedList FillSpeedList(bool fast) const override;
    // The logger keeps GPS time: made UTC by the leap seconds at the fix's date.
    void GetDeviceTime(COleDateTime& time) override { ToUtcFromGps(time); }
    // Reads the marks the pilot stored in flight into the waypoint list.
    void PrepareDownload(int speed, ProgressBar* progress) override;
    void DownloadWaypoints(int speed, ProgressBar* progress) override;
    // Every waypoint of the list (the marks) becomes an event fix of the track, in time order.
    void CompleteTrack(const std::string& text) override;
    void UploadWaypoints(ProgressBar* progress, const std::string& baseName) override;

protected:
    void ReadIdentity() override;
    // A name beginning with '*' becomes a waypoint at the mark's corrected time.
    bool ReadMark(const unsigned char* record, int index);
    // A name of 3 characters, or of 3 characters and 3 digits of altitude, becomes a waypoint.
    bool ReadWaypoint(const unsigned char* record, int index);
    std::string m_Description;
};

class LogIt : public MLRLog {
public:
    using MLRLog::MLRLog;

    std::string GetTypeName() const override { return "LogIt Logger"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::LogIt; }
    SpeedList FillSpeedList(bool fast) const override;
    // Clears the logger's track log; the text tells how it went.
    std::string RunClearOperation(const std::string& portName, int speed) override;

protected:
    void ReadIdentity() override;
};

class Renschler : public MLRLog {
public:
    using MLRLog::MLRLog;

    std::string GetTypeName() const override { return "Renschler"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::Renschler; }
    SpeedList FillSpeedList(bool fast) const override;

protected:
    void ReadIdentity() override;
};

// An MLR logger without marks and with a UTC clock.
class Leonardo : public MLRGps {
public:
    using MLRGps::MLRGps;

    std::string GetTypeName() const override { return "Leonardo"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::Leonardo; }
    bool IsEnabled() const override { return false; }
    SpeedList FillSpeedList(bool fast) const override;
    void GetDeviceTime(COleDateTime& /*time*/) override {}
    void PrepareDownload(int /*speed*/, ProgressBar* /*progress*/) override {}

protected:
    void ReadIdentity() override;
};
