#pragma once
// TNCOMM: the text protocol in which the Top Navigator and the XC-Trainer in its TNC mode send
// one flight. A header, then groups of at most 30 fixes a second apart behind time stamps, then
// "@EOF". Fixes come in pairs whose second record carries a quarter unit more precision for
// both. The driver sends nothing; the operator starts the transfer on the instrument.
#include <cstdint>
#include <string>

#include "gps/TopNav.h"

class TnComm : public TopNav {
public:
    static constexpr int kGroupSize = 30;

    using TopNav::TopNav;

    std::string GetTypeName() const override { return "TopNav Tncomm"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::TopNavTncomm; }
    // "9600"; "57600" as well for the fast protocol.
    SpeedList FillSpeedList(bool fast) const override;
    // Header, fixes, end marker.
    void ReadFlight(ProgressBar* progress) override;

    COleDateTime m_TakeoffTime;  // UTC
    COleDateTime m_LandingTime;  // UTC

protected:
    std::string MemberFlightHint(int speed) const override;
    std::string ModelName() const override { return "Top Navigator (TNCOMM)"; }

private:
    struct Position {
        double latitude = 0.0;  // units of 1/6000 degree
        double longitude = 0.0;
        int altitude = 0;
    };

    void ReadHeader(ProgressBar* progress);
    // False when the end marker follows instead.
    bool ReadTimestamp();
    // False when the group has ended.
    bool ReadFix(ProgressBar* progress);
    void ReadEndMarker();
    // Sets the sample time from a time stamp: the first one starts the fixes, a later one that
    // disagrees with the running time moves them on (the recording had a gap).
    void FollowTimestamp(int hour, int minute, int second);
    // A time stamp's time of day (instrument clock) as the UTC time nearest reference: stamps
    // carry no date, and the local offset may move them over midnight.
    COleDateTime StampTime(int hour, int minute, int second, const COleDateTime& reference);
    void AddFix(const Position& position, const COleDateTime& time);
    void AddPendingFix();

    // Characters taken as a latitude that turned out to begin the end marker.
    std::string m_Unread;
    bool m_TimestampSeen = false;
    int m_FixCount = 0;
    Position m_Pending;
};

// The XC-Trainer in TNC mode: TNCOMM, with its own waypoint record marks.
class XCTTnc : public TnComm {
public:
    using TnComm::TnComm;

    std::string GetTypeName() const override { return "XC-Trainer TNC"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::XCTrainerTNC; }
    std::uint8_t GetWaypointType() const override { return 0xC1; }
    std::uint8_t GetWaypointSymbol() const override { return 0x00; }

protected:
    std::string MemberFlightHint(int speed) const override;
    std::string ModelName() const override { return "XC Trainer (TNCOMM)"; }
    std::size_t NameWidth() const override { return 8; }
    std::string_view NameSuffix() const override { return "___XC"; }
};
