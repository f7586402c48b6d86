#include "geodesy/TrueAltitude.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

// A day whose atmosphere has sea-level pressure p0 and temperature t0: the pressure at a true
// altitude, and the barometric altitude an instrument shows for it.
struct Day {
    double p0;
    double t0;
    double Pressure(double altitude) const { return p0 * std::pow(1.0 - 0.0065 * altitude / t0, 5.25578129287301); }
    int Baro(double altitude) const
    {
        const double p = Pressure(altitude);
        return static_cast<int>(
            std::lround((1.0 - std::pow(p / 1013.25, 1.0 / 5.25530260032372)) / 2.25694456199364e-5));
    }
};

}  // namespace

TEST(TrueAltitude, StandardAtmosphereEndPoints)
{
    EXPECT_DOUBLE_EQ(TrueAltitude::PressureFromAltitude(0), 1013.25);
    const TrueAltitude model;
    EXPECT_EQ(model.AltitudeFromPressure(1013.25), 0);
    // The instruments' constants are close to the standard atmosphere's.
    EXPECT_NEAR(*model.Convert(1500), 1500, 1);
    EXPECT_EQ(model.GetMeanCorrection(), 0.0);  // no conversion yet: 0, not NaN
}

TEST(TrueAltitude, FitsTheDaysAtmosphereFromGpsAltitudes)
{
    const Day day{1022.0, 296.0};
    TrueAltitude model;
    int worst = 0;
    // A two-hour climb from 600 m to 3000 m and back, one fix every 5 s from 10:00.
    for (int t = 36000, i = 0; t < 36000 + 7200; t += 5, ++i) {
        const double altitude = 600.0 + 2400.0 * std::sin(std::numbers::pi * i / 1440.0);
        const int gps = static_cast<int>(std::lround(altitude));
        const std::optional<int> result = model.Process(t, day.Baro(altitude), gps);
        ASSERT_TRUE(result.has_value());
        if (t > 36000 + 3600)
            worst = std::max(worst, std::abs(*result - gps));
    }
    EXPECT_LE(worst, 5);
    EXPECT_NEAR(model.SeaLevelPressure(), day.p0, 1.0);
    EXPECT_NEAR(model.SeaLevelTemperature(), day.t0, 2.0);
    EXPECT_FALSE(model.IsFailed());
    EXPECT_NEAR(model.GetMeanCorrection(), 0.0, 10.0);
    EXPECT_EQ(model.SampleCount(), 120);  // one per minute, the last 120 kept
}

TEST(TrueAltitude, NarrowPressureBandIsNeverFitted)
{
    const Day day{1005.0, 280.0};
    TrueAltitude model;
    // The first sample fixes p0 so that its GPS altitude is exact at 288.15 K.
    EXPECT_EQ(model.Process(3600, day.Baro(1000), 1000), 1000);
    for (int t = 3605; t < 3600 + 3 * 3600; t += 5)
        model.Process(t, day.Baro(1000 + (t % 100)), 1000 + (t % 100));
    EXPECT_EQ(model.SeaLevelTemperature(), 288.15);
    EXPECT_EQ(model.SampleCount(), 120);
}

TEST(TrueAltitude, SamplesOncePerClockMinuteFromTheFirstFixAfter59Seconds)
{
    const Day day{1013.25, 288.15};
    TrueAltitude model;
    for (int t : {0, 10, 58})
        model.Process(t, day.Baro(500), 500);
    EXPECT_EQ(model.SampleCount(), 0);
    model.Process(59, day.Baro(500), 500);
    EXPECT_EQ(model.SampleCount(), 1);
    model.Process(60, day.Baro(800), 800);
    model.Process(119, day.Baro(800), 800);
    EXPECT_EQ(model.SampleCount(), 2);
    model.Process(185, day.Baro(900), 900);
    EXPECT_EQ(model.SampleCount(), 3);
}

TEST(TrueAltitude, RefitsAtMostOncePerTwoMinutesOnceTwoSamplesSpanTenHectopascals)
{
    const Day day{1025.0, 300.0};
    TrueAltitude model;
    model.Process(60, day.Baro(300), 300);
    const double firstP0 = model.SeaLevelPressure();
    model.Process(119, day.Baro(2500), 2500);  // same minute: no second sample, no fit
    EXPECT_EQ(model.SeaLevelPressure(), firstP0);
    model.Process(125, day.Baro(2500), 2500);  // second sample, wide band: fit
    const double fitted = model.SeaLevelPressure();
    EXPECT_NE(fitted, firstP0);
    model.Process(185, day.Baro(1200), 1200);  // same two-minute window: no refit
    EXPECT_EQ(model.SeaLevelPressure(), fitted);
    model.Process(240, day.Baro(1800), 1800);  // next window
    EXPECT_NE(model.SeaLevelPressure(), fitted);
}

TEST(TrueAltitude, RefusesAltitudesOutsideTheModel)
{
    TrueAltitude model;
    EXPECT_FALSE(model.Process(100, 50000, 1000).has_value());
    EXPECT_FALSE(model.Process(100, 1000, 45000).has_value());
    EXPECT_FALSE(model.Process(100, -5000, 1000).has_value());
    EXPECT_EQ(model.SampleCount(), 0);
    EXPECT_EQ(model.GetMeanCorrection(), 0.0);
    EXPECT_FALSE(model.Convert(44400).has_value());
    // The first accepted fix still samples and fixes p0 from itself.
    EXPECT_EQ(model.Process(100, 1000, 1200), 1200);
    EXPECT_EQ(model.SampleCount(), 1);
}
