// The port rows' settings: hexadecimal row keys, the defaults, and the copy that "Save Settings"
// and "Restore Settings..." make.
#include <gtest/gtest.h>

#include "aerotally/doc/PortRowSettings.h"
#include "platform/Profile.h"

namespace {

// The settings object is built once from the profile, yet entries a test writes afterwards show in
// its answers, so each getter has to look in the profile when called. The profile is declared
// first because the settings are constructed from it.
class PortRowSettingsTest : public ::testing::Test {
protected:
    void Set(std::string_view entry, std::string_view value) { profile.Write("Ports", entry, value); }
    // The marker keeps an entry that was never copied apart from one copied with an empty value.
    std::string Saved(std::string_view entry) { return profile.Read("Ports_Saved", entry).value_or("<none>"); }

    MemoryProfile profile;
    PortRowSettings settings{profile};
};

}  // namespace

TEST_F(PortRowSettingsTest, RowKeysAndDefaults)
{
    // A row is one hexadecimal digit in its key, so 10 becomes A and 15 becomes F; the true flag
    // puts a U in front.
    EXPECT_EQ(PortRowSettings::RowKey("Port", 10), "PortA");
    EXPECT_EQ(PortRowSettings::TypeKey(15, true), "UTypeF");
    EXPECT_EQ(PortRowSettings::SpeedKey(1, false), "Baud1");
    EXPECT_EQ(settings.NumPorts(), 1);
    EXPECT_FALSE(settings.Blocked(3));
    EXPECT_EQ(settings.Port(3), "");
    EXPECT_EQ(settings.Type(3, true), -1);
    // A stored count above the limit is cut to it, 40 to 16, and a stored port of -1 reads as no
    // port.
    Set("NumPorts", "40");
    Set("Port3", "-1");
    EXPECT_EQ(settings.NumPorts(), 16);
    EXPECT_EQ(settings.Port(3), "");
}

TEST_F(PortRowSettingsTest, SaveThenRestoreBringsBackWhatWasSavedAndNothingElse)
{
    Set("NumPorts", "3");
    Set("ManPort", "/dev/ttyX1;/dev/ttyX2");
    Set("Port1", "USB 2");
    Set("UType1", "5");
    Set("BlockF", "1");
    Set("UsbAddr4", "1-1:4");
    Set("UsbKey", "Cruzer (/dev/sdb)");
    PortRowSettings::CopySettings(profile, "Ports", "Ports_Saved");
    EXPECT_EQ(Saved("Port1"), "USB 2");
    EXPECT_EQ(Saved("BlockF"), "1");
    EXPECT_EQ(Saved("UsbAddr4"), "1-1:4");
    EXPECT_EQ(Saved("Block2"), "<none>");
    EXPECT_EQ(Saved("UsbKey"), "<none>");

    // Changed after the save, then restored: a row never saved comes back unblocked, untagged.
    Set("NumPorts", "5");
    Set("Block2", "1");
    Set("Tag2", "3");
    Set("UType1", "2");
    Set("UsbKey", "Other (/dev/sdc)");
    // Restoring is the same copy with the sections swapped. Block2 and Tag2 are absent from the
    // saved section, so the copy must also clear them in the target, or row 2 would stay blocked.
    PortRowSettings::CopySettings(profile, "Ports_Saved", "Ports");
    EXPECT_EQ(settings.NumPorts(), 3);
    EXPECT_EQ(settings.Type(1, true), 5);
    EXPECT_TRUE(settings.Blocked(15));
    EXPECT_FALSE(settings.Blocked(2));
    EXPECT_EQ(settings.Tag(2), 0);
    EXPECT_EQ(settings.ManualPorts(), "/dev/ttyX1;/dev/ttyX2");
    EXPECT_EQ(settings.UsbAddress(4), "1-1:4");
    EXPECT_EQ(profile.Read("Ports", "UsbKey"), "Other (/dev/sdc)");
}
