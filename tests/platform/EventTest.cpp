/*
 * Checks that a default event starts unset and stays set through repeated waits, and that one
 * successful wait uses up an automatic event; Wait(0) polls without blocking.
 */
#include <gtest/gtest.h>

#include "platform/Mutex.h"

TEST(Event, AManualEventStaysSetUntilResetAnAutomaticOneIsClearedByTheWaitItEnds)
{
    CEvent manual;
    EXPECT_FALSE(manual.IsSet());
    EXPECT_FALSE(manual.Wait(0));
    manual.SetEvent();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.ResetEvent();
    EXPECT_FALSE(manual.Wait(0));

    CEvent automatic(EventState::Set, EventReset::Automatic);
    EXPECT_TRUE(automatic.IsSet());
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.IsSet());
    EXPECT_FALSE(automatic.Wait(0));
}
