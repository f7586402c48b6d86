// The port settings form: every change written to the "Ports" settings at once, rows switching
// between the serial and the USB keys, disabled rows keeping their values, the saved copy, and
// learning the USB ports' addresses from a scripted list of the USB devices present.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "aerotally/live/UsbAddressFinder.h"
#include "aerotally/live/UsbDeviceSource.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/instruments/PortForm.h"
#include "devices/DeviceMgr.h"
#include "gps/GpsTestDrivers.h"
#include "platform/Text.h"
#include "support/ScriptedChoice.h"
#include "ui/DocumentServices.h"
#include "ui/FormWindow.h"

namespace {

// The one serial port that the fixture lists through "ManPort"; rows are stored under this system
// name.
constexpr char kListedPort[] = "/dev/ttyPORTS1";
constexpr std::string_view kSection = "Ports";

// Gives every type the same three speeds, so the positions stored as "Baud" and "UBaud" mean the
// same in both lists: 0 is 4800, 1 is 9600, 2 is 57600.
struct ThreeSpeeds : TestDriver {
    SpeedList FillSpeedList(bool) const override { return {{{"4800", 4800}, {"9600", 9600}, {"57600", 57600}}, 0}; }
};

// Serial list: Garmin, MLR, Flymaster; USB list: Garmin USB, Flymaster, USB disk.
const InstrumentFactory& RowTypes()
{
    using T = InstrumentType;
    // Garmin USB and USB disk appear among the USB types alone, while Flymaster is in both lists
    // at different positions, 2 for serial and 1 for USB. A stored position therefore means
    // something only together with the list it was stored for.
    static const InstrumentFactory factory({
        {{T::Garmin, T::MLR, T::GarminUSB, T::Flymaster, T::USBDisk},
         [](InstrumentType, bool) -> std::unique_ptr<GPS> { return std::make_unique<ThreeSpeeds>(); }},
    });
    return factory;
}

// Reports the same devices at every call, from a copy taken when it was made.
class ListedDevices : public UsbDeviceSource {
public:
    explicit ListedDevices(std::vector<UsbInstrument> devices) : m_devices(std::move(devices)) {}
    std::vector<UsbInstrument> Present() override { return m_devices; }

private:
    std::vector<UsbInstrument> m_devices;
};

// The port form with its search for USB devices pointed at the test's list, so what is plugged
// into the machine has no influence on the results.
class TestPortForm : public CPortForm {
public:
    explicit TestPortForm(const std::vector<UsbInstrument>& devices) : CPortForm(RowTypes()), m_devices(devices) {}

protected:
    std::unique_ptr<UsbDeviceSource> MakeDeviceSource() const override
    {
        return std::make_unique<ListedDevices>(m_devices);
    }

private:
    // A reference to the fixture's list, not a copy: the devices are read when a source is made,
    // and the fixture has to outlive the form.
    const std::vector<UsbInstrument>& m_devices;
};

// Builds a USB disk as the finder sees it. Disk("Stick", "sdb", "1-1:3") is described as "Stick
// (/dev/sdb)"; the tests expect the finder to remember and offer just "Stick".
UsbInstrument Disk(const std::string& name, const std::string& disk, const std::string& address)
{
    return {DeviceKind::Disk, "/sys/" + disk, address, "usb1:1", name + " (/dev/" + disk + ")", ""};
}

class PortFormTest : public ::testing::Test, protected DocumentServices {
protected:
    PortFormTest() { profile.WriteString(kSection, "ManPort", kListedPort); }

    // Makes a new form on every call, replacing the one before, so it reads the settings as they
    // are now. Tests write their settings first and then call this; the control helpers below need
    // it to have run.
    TestPortForm& Show()
    {
        m_form = std::make_unique<TestPortForm>(devices);
        m_form->OnInitialUpdate();
        m_form->Attach(nullptr, nullptr, 0, 0);
        return *m_form;
    }
    template <typename Control> Control& Get(const std::string& name)
    {
        return ChildOf<Control>(*m_form, name.c_str());
    }
    // Rows count from 0 and the number is part of the control's name: "Port" and 1 give "Port1",
    // the second row.
    QComboBox& Combo(const char* control, int row) { return Get<QComboBox>(control + std::to_string(row)); }
    // Slots count from 0 as well, while the lists show them from 1: slot 1 is "USB 2".
    CCtrlEdit& Address(int slot) { return Get<CCtrlEdit>("UsbAddr" + std::to_string(slot)); }
    void Click(const std::string& name) { Get<QAbstractButton>(name).click(); }
    // The activated signal is sent by hand because setCurrentIndex alone does not emit it, and it
    // is what stands for a user's choice.
    static void Choose(QComboBox& list, int index)
    {
        list.setCurrentIndex(index);
        emit list.activated(index);
    }
    // Tells an entry that does not exist, "<absent>", from one stored as an empty text, a
    // difference the restore, find and reset tests rest on.
    std::string Stored(std::string_view entry, std::string_view section = kSection)
    {
        return profile.Read(section, entry).value_or("<absent>");
    }

    std::vector<UsbInstrument> devices;
    ScriptedChoice choice;
    // Declared after the choice it refers to, so it is destroyed before it.
    ServiceScope<ChoicePrompt> choiceScope{choice};

private:
    // Declared last and so destroyed first, while the device list and the choice prompt that the
    // form uses still exist.
    std::unique_ptr<TestPortForm> m_form;
};

}  // namespace

TEST_F(PortFormTest, ARowMovedToAUsbSlotUsesTheUsbTypeAndSpeed)
{
    profile.WriteInt(kSection, "NumPorts", 2);
    profile.WriteString(kSection, "Port1", kListedPort);
    // The serial pair is 1 and 2, the USB pair below 2 and 1. With the values crossed, reading the
    // wrong pair of keys shows up in both lists.
    profile.WriteInt(kSection, "Type1", 1);
    profile.WriteInt(kSection, "Baud1", 2);
    profile.WriteInt(kSection, "UType1", 2);
    profile.WriteInt(kSection, "UBaud1", 1);
    Show();
    // The item's data carries the port's system name, which is compared here instead of the text
    // shown.
    EXPECT_EQ(Combo("Port", 1).currentData().toString().toStdString(), kListedPort);
    EXPECT_EQ(Combo("Type", 1).currentIndex(), 1);
    EXPECT_EQ(Combo("Speed", 1).currentIndex(), 2);

    Choose(Combo("Port", 1), Combo("Port", 1).findText("USB 2"));
    EXPECT_EQ(Stored("Port1"), "USB 2");
    // The serial and the USB list both have three types, so the count alone would not prove the
    // switch; the positions that follow do, as they come from "UType1" and "UBaud1".
    EXPECT_EQ(Combo("Type", 1).count(), 3);
    EXPECT_EQ(Combo("Type", 1).currentIndex(), 2);
    EXPECT_EQ(Combo("Speed", 1).currentIndex(), 1);
    // The serial row's choice waits under its own keys.
    EXPECT_EQ(Stored("Type1"), "1");
    EXPECT_EQ(Stored("Baud1"), "2");

    // Another type keeps the stored speed position.
    Choose(Combo("Type", 1), 0);
    // The new type goes to the USB key at once, and the speed keeps position 1 instead of falling
    // back to the driver's default of 0.
    EXPECT_EQ(Stored("UType1"), "0");
    EXPECT_EQ(Stored("UBaud1"), "1");
    Choose(Combo("Speed", 1), 2);
    EXPECT_EQ(Stored("UBaud1"), "2");
}

TEST_F(PortFormTest, FewerRowsDisableTheUpperOnesWithoutErasingThem)
{
    // Three ports enable rows 0 to 2, so row 2 is the last one in use and the first to go when the
    // number drops.
    profile.WriteInt(kSection, "NumPorts", 3);
    profile.WriteString(kSection, "Port2", "USB 3");
    profile.WriteInt(kSection, "UType2", 1);
    profile.WriteInt(kSection, "Tag2", 3);
    profile.WriteInt(kSection, "Block2", 1);
    Show();
    EXPECT_TRUE(Get<QCheckBox>("Block2").isChecked());

    // The stored number was 3, so this is a real change; a spin box does not signal when it is set
    // to the value it already has.
    Get<QSpinBox>("NumPorts").setValue(1);
    EXPECT_EQ(Stored("NumPorts"), "1");
    for (const char* control : {"Tag", "Port", "Type", "Speed", "Block"})
        EXPECT_FALSE(Get<QWidget>(control + std::string("2")).isEnabled()) << control;
    // The disabled row looks empty, yet its settings have to stay. Clearing the controls must
    // therefore not pass through the code that stores a change, or the checks below would find the
    // choices gone.
    EXPECT_EQ(Combo("Port", 2).currentIndex(), -1);
    EXPECT_FALSE(Get<QCheckBox>("Block2").isChecked());
    EXPECT_EQ(Stored("Port2"), "USB 3");
    EXPECT_EQ(Stored("UType2"), "1");
    EXPECT_EQ(Stored("Tag2"), "3");
    EXPECT_EQ(Stored("Block2"), "1");

    // Enabled again, the row is filled from the settings that were kept: tag position 3 reads
    // "Blue".
    Get<QSpinBox>("NumPorts").setValue(3);
    EXPECT_TRUE(Combo("Port", 2).isEnabled());
    EXPECT_EQ(Combo("Port", 2).currentText().toStdString(), "USB 3");
    EXPECT_EQ(Combo("Tag", 2).currentText().toStdString(), "Blue");
    EXPECT_TRUE(Get<QCheckBox>("Block2").isChecked());
}

TEST_F(PortFormTest, ARowWhosePortIsAbsentKeepsItsStoredChoice)
{
    profile.WriteString(kSection, "Port0", "/dev/ttyGONE7");
    profile.WriteInt(kSection, "Type0", 2);
    profile.WriteInt(kSection, "Baud0", 1);
    Show();
    // The stored port is not in the list, so nothing is selected. Showing the row must not write
    // that empty selection back over the stored name, type and speed.
    EXPECT_EQ(Combo("Port", 0).currentIndex(), -1);
    EXPECT_EQ(Stored("Port0"), "/dev/ttyGONE7");
    EXPECT_EQ(Stored("Type0"), "2");
    EXPECT_EQ(Stored("Baud0"), "1");

    // Named as a transient port, it is listed and the row shows it again.
    Get<CCtrlEdit>("PortNames").SetText(std::string(kListedPort) + ";/dev/ttyGONE7");
    // The field takes several names separated by semicolons and is stored as typed; the row's
    // stored port then matches an entry and is selected without the operator choosing it.
    EXPECT_EQ(Stored("ManPort"), std::string(kListedPort) + ";/dev/ttyGONE7");
    EXPECT_EQ(Combo("Port", 0).currentData().toString().toStdString(), "/dev/ttyGONE7");
    EXPECT_EQ(Combo("Type", 0).currentIndex(), 2);
}

TEST_F(PortFormTest, RestoreBringsBackTheSavedCopyAndNothingElse)
{
    profile.WriteInt(kSection, "NumPorts", 2);
    // "USB 1" puts the row on the USB keys, so the type chosen below is stored as "UType0".
    profile.WriteString(kSection, "Port0", "USB 1");
    profile.WriteString(kSection, "UsbAddr0", "1-1:2");
    Show();
    Choose(Combo("Tag", 0), 2);
    Choose(Combo("Type", 0), 1);
    Click("Block0");
    Click("NoParallel");
    Click("SafeMode");
    // Switching SafeMode on shows a message of its own, which is dropped here so that the save's
    // message is compared alone.
    prompt.Clear();
    Click("SaveSettings");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Settings transferred from 'Ports' to 'Ports_Saved'"});
    EXPECT_EQ(Stored("Block0", "Ports_Saved"), "1");
    // Row 5 has not been touched yet, so the saved copy has no entry for it rather than one with a
    // default.
    EXPECT_EQ(Stored("Block5", "Ports_Saved"), "<absent>");

    // Changes after the save, among them a row that the saved copy never held.
    Choose(Combo("Tag", 0), 4);
    // A second click takes the box back: "Block0" goes from 1 to 0, and the restore has to bring
    // the 1 again.
    Click("Block0");
    Click("NoParallel");
    Address(0).SetText("9-9:9");
    // Row 5 must be enabled before the next click, because a disabled button ignores click().
    Get<QSpinBox>("NumPorts").setValue(6);
    Click("Block5");
    Choose(Combo("Tag", 5), 1);
    prompt.Clear();
    Click("RestoreSettings");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Settings transferred from 'Ports_Saved' to 'Ports'"});

    // The controls are compared first and the stored entries after them: the restore has to
    // refresh the form as well as the settings.
    EXPECT_EQ(Get<QSpinBox>("NumPorts").value(), 2);
    EXPECT_EQ(Combo("Tag", 0).currentText().toStdString(), "Green");
    EXPECT_EQ(Combo("Port", 0).currentText().toStdString(), "USB 1");
    EXPECT_EQ(Combo("Type", 0).currentIndex(), 1);
    EXPECT_TRUE(Get<QCheckBox>("Block0").isChecked());
    EXPECT_TRUE(Get<QCheckBox>("NoParallel").isChecked());
    EXPECT_TRUE(Get<QCheckBox>("SafeMode").isChecked());
    EXPECT_EQ(Address(0).GetText(), "1-1:2");
    // The last two entries show that a restore removes what the saved copy lacks. Copying the
    // saved entries over the present ones would leave "Block5" and "Tag5" behind.
    for (const auto& [entry, value] : std::vector<std::pair<const char*, const char*>>{{"NumPorts", "2"},
                                                                                       {"Tag0", "2"},
                                                                                       {"UType0", "1"},
                                                                                       {"Block0", "1"},
                                                                                       {"NoPll", "1"},
                                                                                       {"Safe", "1"},
                                                                                       {"UsbAddr0", "1-1:2"},
                                                                                       {"Block5", "<absent>"},
                                                                                       {"Tag5", "<absent>"}})
        EXPECT_EQ(Stored(entry), value) << entry;

    // The row never saved reads its defaults when it is shown again: not blocked, no tag.
    Get<QSpinBox>("NumPorts").setValue(6);
    EXPECT_FALSE(Get<QCheckBox>("Block5").isChecked());
    EXPECT_EQ(Combo("Tag", 5).currentIndex(), 0);
}

TEST_F(PortFormTest, MessagesOfTheToolsThatChangeNothing)
{
    Show();
    // These buttons answer with a single message each, compared against the form's own constants
    // so that a changed wording does not break the test.
    const std::vector<std::pair<const char*, std::string_view>> buttons = {
        {"SaveSettingsAs", CPortForm::kNotImplemented},
        {"DeleteSettings", CPortForm::kNotImplemented},
        {"FreePorts", CPortForm::kNoPortNumbers},
    };
    for (const auto& [button, message] : buttons) {
        prompt.Clear();
        Click(button);
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(message)}) << button;
    }

    prompt.Clear();
    Click("SafeMode");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(CPortForm::kSafeModeEffects)});
    EXPECT_EQ(Stored("Safe"), "1");
    // Switching the box off is silent and stores "0"; the entry is not removed.
    prompt.Clear();
    Click("SafeMode");
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(Stored("Safe"), "0");
}

TEST_F(PortFormTest, FindLearnsTheAddressOfTheUsbKey)
{
    // One search for the second slot. "choice" is the operator's answer as an index into the keys
    // offered, -1 for cancelled; "remembered" is the key's name stored before the search, and
    // "key" the name expected after it, empty where the stored one stays.
    struct Case {
        const char* name;
        std::vector<UsbInstrument> present;
        int choice;
        std::string remembered;
        std::string address;  // stored for USB 2; "" when nothing
        std::string key;
        bool asked;
        bool warned;
    };
    // A device of another kind. In the first case it is listed before the key, and counting it
    // would lead to a question where none is expected.
    const UsbInstrument scanner{DeviceKind::Scanner, "/sys/scan", "usb1:4", "usb1:1", "Scanner (/dev/ttyACM0)", ""};
    // Cases in which no question is expected also carry the answer -1, so a question asked by
    // mistake would be cancelled and the address would be missing. In the fourth case "Card" is
    // thus found by its remembered name alone, although "Stick" comes first.
    const std::vector<Case> cases = {
        {"one key", {scanner, Disk("Stick", "sdb", "1-1:3")}, -1, "", "1-1:3", "Stick", false, false},
        {"two keys, the second chosen",
         {Disk("Stick", "sdb", "1-1:3"), Disk("Card", "sdc", "1-1:4")},
         1,
         "",
         "1-1:4",
         "Card",
         true,
         false},
        {"two keys, the choice cancelled",
         {Disk("Stick", "sdb", "1-1:3"), Disk("Card", "sdc", "1-1:4")},
         -1,
         "",
         "",
         "",
         true,
         false},
        {"the remembered key among others",
         {Disk("Stick", "sdb", "1-1:3"), Disk("Card", "sdd", "2-1:1")},
         -1,
         "Card",
         "2-1:1",
         "Card",
         false,
         false},
        {"no key at all", {scanner}, -1, "", "", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one profile, so the address learned by the case before has to go, or it
        // would pass for a result of this one.
        profile.Remove(kSection, "UsbAddr1");
        profile.WriteString(kSection, "UsbKey", c.remembered);
        devices = c.present;
        choice.answer = c.choice;
        choice.asked.clear();
        Show();
        // Drops what showing the form may have reported, so that the texts compared below belong
        // to the search.
        prompt.Clear();
        Click("Find1");
        EXPECT_EQ(Address(1).GetText(), c.address);
        // A cancelled or failed search leaves the entry absent instead of storing an empty
        // address.
        EXPECT_EQ(Stored("UsbAddr1"), c.address.empty() ? "<absent>" : c.address);
        EXPECT_EQ(Stored("UsbKey"), c.key.empty() ? c.remembered : c.key);
        EXPECT_EQ(!choice.asked.empty(), c.asked);
        if (c.asked) {
            // The keys are offered by name in the order they were found, without the device path
            // in brackets.
            EXPECT_EQ(choice.offered, (std::vector<std::string>{"Stick", "Card"}));
        }
        // The warning is for finding no key at all; cancelling the choice is silent.
        EXPECT_EQ(prompt.Texts(), c.warned ? std::vector<std::string>{std::string(UsbAddressFinder::kNoKeys)}
                                           : std::vector<std::string>{});
    }
}

TEST_F(PortFormTest, AKeyInAnotherSlotsSocketIsWarnedAboutAndStoredAllTheSame)
{
    // Entry 4 is the slot shown as "USB 5", hence the 5 expected in the message.
    profile.WriteString(kSection, "UsbAddr4", "1-1:3");
    devices = {Disk("Stick", "sdb", "1-1:3")};
    Show();
    Click("Find0");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{text::Format(UsbAddressFinder::kConflict, 5)});
    EXPECT_EQ(Stored("UsbAddr0"), "1-1:3");
}

TEST_F(PortFormTest, ResetEmptiesTheAddressesOnlyAfterOk)
{
    // Gives the slots different addresses, "1-1:1" to "1-1:6", so slot 3 holds "1-1:4".
    for (int slot = 0; slot < 6; ++slot)
        profile.WriteString(kSection, "UsbAddr" + std::to_string(slot), "1-1:" + std::to_string(slot + 1));
    profile.WriteString(kSection, "UsbKey", "Stick");
    Show();
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    prompt.Answer(PromptAnswer::Cancel);
    Click("ResetUsb");
    EXPECT_EQ(Stored("UsbAddr3"), "1-1:4");
    EXPECT_EQ(Stored("UsbKey"), "Stick");

    prompt.Clear();
    prompt.Answer(PromptAnswer::Ok);
    Click("ResetUsb");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(CPortForm::kResetQuestion)});
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(Address(slot).GetText(), "");
        // Reset stores empty texts, where a search without result leaves the entry absent.
        EXPECT_EQ(Stored("UsbAddr" + std::to_string(slot)), "");
    }
    EXPECT_EQ(Stored("UsbKey"), "");
}

// Opens the form through its explorer node in the real window, which the tests above bypass by
// making the form themselves.
class PortsNode : public FormWindow {};

TEST_F(PortsNode, ShowsThePortSettings)
{
    auto& form = Show<CPortForm>(explorer::kPorts, 0);
    EXPECT_EQ(frame.windowTitle().toStdString(), "Port Settings - Aerotally");
    EXPECT_TRUE(ChildOf<QComboBox>(form, "Port0").isEnabled());
    // No number of ports was stored here, so this also fixes the default: row 0 is in use and row
    // 1 is not.
    EXPECT_FALSE(ChildOf<QComboBox>(form, "Port1").isEnabled());
}
