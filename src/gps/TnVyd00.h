#pragma once
// The series-2000 protocol ("VYD2000"): a header, then numbered text samples taken every 10
// seconds, each a position and a pressure altitude. The driver sends nothing; the operator
// starts the transfer on the instrument.
#include <string>

#include "gps/TopNav.h"

class TnVyd00 : public TopNav {
public:
    static constexpr int kSampleSeconds = 10;

    using TopNav::TopNav;

    std::string GetTypeName() const override { return "TopNav VYD00"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::TopNavVYD00; }
    SpeedList FillSpeedList(bool fast) const override;
    // Header, then the samples.
    void ReadFlight(ProgressBar* progress) override;

protected:
    std::string MemberFlightHint(int speed) const override;
    std::string ModelName() const override { return "Top Navigator (VYD)"; }

private:
    void ReadHeader(ProgressBar* progress);
    // False after the last sample.
    bool ReadSample(ProgressBar* progress);
};

// The XC-Trainer's series-2000 entry, whose times are UTC.
class XCTVyd : public TnVyd00 {
public:
    using TnVyd00::TnVyd00;

    std::string GetTypeName() const override { return "XC-Trainer VYD"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::XCTrainerVYD; }
    SpeedList FillSpeedList(bool fast) const override;
    void ToUtc(COleDateTime& /*time*/) override {}

protected:
    std::string MemberFlightHint(int speed) const override;
    std::string ModelName() const override { return "XC Trainer (VYD)"; }
};
