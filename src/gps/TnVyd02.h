#pragma once
// The series-2002 protocol (the Top Navigator's "VYD2002", the XC-Trainer's "MXP"): the
// successor of series 2000. Its header says which altitudes the samples carry; each sample
// carries its seconds since the start, and positions are four times finer. The driver sends
// nothing; the operator starts the transfer on the instrument.
#include <string>

#include "gps/TopNav.h"

class TnVyd02 : public TopNav {
public:
    // Positions travel in units of 1/24000 degree.
    static constexpr double kRadiansPerFineUnit = 7.27220521664304e-7;

    // The altitudes the samples carry, as bits.
    enum AltitudeKind { kPressure = 1, kGps = 2 };

    using TopNav::TopNav;

    std::string GetTypeName() const override { return "TopNav VYD02"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::TopNavVYD02; }
    SpeedList FillSpeedList(bool fast) const override;
    // Header, then the samples.
    void ReadFlight(ProgressBar* progress) override;

    // The altitude kinds the header's "Altitude Type" gives, from its first character.
    int m_AltitudeKinds = 0;

protected:
    std::string MemberFlightHint(int speed) const override;
    std::string ModelName() const override { return "Top Navigator (VYD02)"; }
    // The header says which altitudes come; the download refuses what the competition lacks.
    bool RecordsGpsAltitude() const override { return true; }

private:
    void ReadHeader(ProgressBar* progress);
    // False after the last sample.
    bool ReadSample(ProgressBar* progress);
    bool Carries(AltitudeKind kind) const { return (m_AltitudeKinds & kind) != 0; }
};

// The XC-Trainer's MXP entry on a serial port, whose times are UTC.
class XCTMxp : public TnVyd02 {
public:
    using TnVyd02::TnVyd02;

    std::string GetTypeName() const override { return "XC-Trainer MXP"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::XCTrainerMXP; }
    SpeedList FillSpeedList(bool fast) const override;
    void ToUtc(COleDateTime& /*time*/) override {}

protected:
    std::string MemberFlightHint(int speed) const override;
    std::string ModelName() const override { return "XC Trainer (MXP)"; }
};

// The XC-Trainer through its USB serial converter: the USB enumeration's device description
// names the converter's port, which the row's jobs open.
class XCTUsb : public XCTMxp {
public:
    using XCTMxp::XCTMxp;

    std::string GetTypeName() const override { return "XC-Trainer USB"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::XCTrainerUSB; }
    DeviceKind GetPortKind() const override { return DeviceKind::XCTrainerUsb; }
    // The converter's port once a device named it, else name.
    std::string GetPortName(const std::string& name) const override;

protected:
    std::string ModelName() const override { return "XC Trainer (USB)"; }
};
