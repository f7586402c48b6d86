/*
 * Checks the numbers a chart draws from a fix, the labels of its curves and the stored vario
 * behind them. Tests that need a fix fill one by hand, so the value each chart kind reads is
 * known. ChartValue gives a chart position or the raw figure in tenths, according to its last
 * argument.
 */
#include <cmath>

#include "TrackFixture.h"

namespace {

using TrackChartTest = TrackFixture;

}  // namespace

TEST_F(TrackChartTest, ValuesAndTheirChartScales)
{
    TrackPoint fix(Place(0, 0), 900, 1000, At(100));
    fix.m_TrueAltitude = 1010;
    fix.m_LaunchDistance = 2000;
    fix.m_Averages = std::make_unique<TrackPoint::Averages>();
    // Window n reads element n - 1 of the averages: window 2 finds this speed, window 3 the vario
    // below.
    fix.m_Averages->trackSpeed[1] = 5;
    fix.m_Averages->gpsVario[2] = 2;
    const COleDateTime reference = At(0);
    const double logTwo = std::log(3.0) * 2.7183 * 1.1;

    struct Case {
        int kind, window;
        double low, high;
        double chart, raw;
    };
    // Altitudes map low to high onto 10000: barometric 900 over the empty range at 500 gives (900
    // - 500) / 1 * 10000 = 4000000. Signed kinds have their zero at 5000: a vario of 2 gives 5000
    // + 20 * 100 = 7000.
    const Case cases[] = {
        {1, 2, 0, 0, 2700, 180},          // 5 m/s = 18 km/h
        {3, 0, 500, 500, 4000000, 9000},  // an empty range divides by 1
        {4, 0, 0, 2000, 5000, 10000},
        {5, 0, 0, 2000, 5050, 10100},
        {6, 0, 0, 0, 5000, 0},  // no fix before: no climb
        {7, 3, 0, 0, 7000, 20},
        {10, 3, 0, 0, logTwo * 1000 + 5000, logTwo * 10},
        {12, 0, 0, 0, 7000, 1000},
        {13, 0, 0, 0, 6000, 100},
        {14, 0, 0, 0, 7200, 1100},
        {15, 0, 0, 0, 10000, 20000},
        {16, 0, 0, 0, 100 * 2.7777777777777777, 1000},
        {0, 0, 0, 0, 0, 0},
        {17, 0, 0, 0, 0, 0},
        {1, 9, 0, 0, 0, 0},  // no such window
    };
    // The stored kinds, and two out of range.
    for (const Case& c : cases) {
        const auto kind = static_cast<ChartKind>(c.kind);
        EXPECT_NEAR(fix.ChartValue(kind, c.window, reference, c.low, c.high, true), c.chart, 1e-6) << c.kind;
        EXPECT_NEAR(fix.ChartValue(kind, c.window, reference, c.low, c.high, false), c.raw, 1e-6) << c.kind;
        EXPECT_NEAR(fix.GetChartValue(kind, c.window, reference), c.raw / 10, 1e-6) << c.kind;
    }
}

TEST_F(TrackChartTest, BandsLabelsAndAveragedKinds)
{
    // Bases of this centred kind step by 5000, those of the altitude by 10000: a vario value of
    // 7000 drops to 5000, an altitude value of 5000 to 0.
    EXPECT_EQ(TrackPoint::BandBase(ChartKind::kGpsVario, 7000), 5000);
    EXPECT_EQ(TrackPoint::BandBase(ChartKind::kGpsVario, 12000), 10000);
    EXPECT_EQ(TrackPoint::BandBase(ChartKind::kGpsVario, -3000), 0);
    EXPECT_EQ(TrackPoint::BandBase(ChartKind::kBaroAltitude, 15000), 10000);
    EXPECT_EQ(TrackPoint::BandBase(ChartKind::kBaroAltitude, 5000), 0);
    EXPECT_EQ(TrackPoint::BandBase(ChartKind::kBaroAltitude, -15000), 0);
    // A centred kind's offset counts from the middle: 12000 is 2000 above its base, giving 5000 +
    // 2000 = 7000.
    EXPECT_EQ(TrackPoint::BandOffset(ChartKind::kGpsVario, 12000), 7000);
    EXPECT_EQ(TrackPoint::BandOffset(ChartKind::kBaroAltitude, 15000), 5000);
    EXPECT_EQ(TrackPoint::BandOffset(ChartKind::kBaroAltitude, -3000), -3000);

    EXPECT_TRUE(TrackPoint::IsAveraged(ChartKind::kLogTrueVario, 6));
    EXPECT_FALSE(TrackPoint::IsAveraged(ChartKind::kLogTrueVario, 0));
    EXPECT_FALSE(TrackPoint::IsAveraged(ChartKind::kGpsMinusBaro, 3));
    EXPECT_TRUE(TrackPoint::IsCentredKind(ChartKind::kTrueMinusBaro));
    EXPECT_FALSE(TrackPoint::IsCentredKind(ChartKind::kLaunchDistance));

    const ChartKind kinds[] = {ChartKind::kTrackSpeed, ChartKind::kBaroAltitude, ChartKind::kLogBaroVario,
                               ChartKind::kElapsedTime};
    // Only the first curve gets a suffix: altitude and elapsed time are not averaged whatever
    // their window, and window 0 means no averaging.
    const int windows[] = {2, 2, 0, 6};
    EXPECT_EQ(TrackPoint::ChartLabel(0, kinds, windows), "Track Speed (avg 3 s)");
    EXPECT_EQ(TrackPoint::ChartLabel(1, kinds, windows), "Baro Altitude");
    EXPECT_EQ(TrackPoint::ChartLabel(2, kinds, windows), "Log Baro Vario");
    EXPECT_EQ(TrackPoint::ChartLabel(3, kinds, windows), "Elapsed Time");
    EXPECT_EQ(TrackPoint::ChartLabel(4, kinds, windows), "");
    EXPECT_STREQ(TrackPoint::WindowName(6), "60 s");
}

TEST_F(TrackChartTest, StoredVarioBySelector)
{
    TrackPoint fix(Place(0, 0), 12000, 0, At(0));
    EXPECT_EQ(fix.GetVario(AltitudeSource::kGps, 5), 0.0);  // no averages yet
    fix.m_Averages = std::make_unique<TrackPoint::Averages>();
    // GetVario takes the element's own index, not the window number one higher that ChartValue
    // takes.
    fix.m_Averages->gpsVario[5] = 1.5;
    fix.m_Averages->baroVario[5] = -0.5;
    EXPECT_EQ(fix.GetVario(AltitudeSource::kGps, 5), 1.5);
    EXPECT_EQ(fix.GetVario(AltitudeSource::kBarometric, 5), -0.5);
    EXPECT_EQ(fix.GetVario(AltitudeSource::kGpsOrBarometric, 5), -0.5);  // no GPS altitude
    EXPECT_EQ(fix.GetVario(AltitudeSource::kBarometricOrGps, 5), 1.5);   // barometric altitude out of range
    EXPECT_EQ(fix.GetVario(AltitudeSource::kTrue, 5), 0.0);
    EXPECT_EQ(fix.GetVario(AltitudeSource::kGps, 6), 0.0);
}
