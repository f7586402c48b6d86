// The flight pop-up of the download form's View buttons.
#include "aerotally/ui/flight/PopFlight.h"

#include <gtest/gtest.h>

#include "aerotally/ui/flight/FlightPlot.h"
#include "ui/FlightFixture.h"

namespace {

using PopFlightTest = FlightFixture;

TEST_F(PopFlightTest, TheDialogIsFilledWithThePlotOfTheResultsFlight)
{
    AddPilot(1);
    AddPilot(2);
    FlyCourse(2);
    // Two pilots are added but the course is flown for 2 alone, so one flight in the plot,
    // labelled Pilot2, shows that the pop-up went by the key it was given.
    CPopFlight pop(2, &frame);
    EXPECT_EQ(pop.windowTitle(), "Flight View");
    CFlightPlot* plot = pop.Plot();
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->FlightCount(), 1) << plot->InfoText();
    EXPECT_NE(plot->InfoText().find("0002. P Pilot2,   GOAL!"), std::string::npos) << plot->InfoText();

    pop.show();
    // Layout follows showing, so visibility and size are polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plot->isVisible() && plot->geometry() == pop.rect(); }));
}

}  // namespace
