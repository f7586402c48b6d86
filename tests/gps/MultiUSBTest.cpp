/*
 * Checks how one row shared by several USB instruments hands its calls to the driver of the
 * selected kind. The forwarding tests put recording members behind a MultiUSB, so that the strings
 * in a shared call list show which member was reached and in what order. The tests on a port run
 * the real drivers against a scripted instrument, and there SetDevice has to come first because it
 * probes and settles the kind. The disk test replaces the mount table and queues a prompt answer
 * before it selects a disk. The last test walks the instrument factory and the lists of types.
 */
#include "gps/MultiUSB.h"

#include <sys/sysmacros.h>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gps/Galileo.h"
#include "gps/IQBasic.h"
#include "gps/InstrumentFactory.h"
#include "gps/TnVyd02.h"
#include "gps/USBDisk.h"
#include "platform/Prompt.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"
#include "support/instruments/BraunigerEncoder.h"

namespace {

// A member that answers with its kind and records what it was asked.
class RecordingMember : public GPS {
public:
    // The list is held by reference and shared by the members of a row, so it must outlive them.
    // Its entries therefore show the order of calls across members, not just within one.
    RecordingMember(DeviceKind kind, std::vector<std::string>& calls)
        : GPS(false), m_Kind(static_cast<int>(kind)), m_Calls(calls)
    {
    }

    std::string GetTypeName() const override { return "Member"; }
    std::string GetDevInst() const override { return Tag("devinst"); }
    int GetPortNumber() const override { return 100 + m_Kind; }
    void Reset() override { m_Calls.push_back(Tag("Reset")); }
    std::string GetPortLabel(PortRole role) const override
    {
        return Tag("label") + std::to_string(static_cast<int>(role));
    }
    std::string GetConnectedText(std::string& status) override
    {
        status = Tag("status");
        return Tag("code");
    }
    bool IsDevicePresent() const override { return true; }
    bool MatchesRole(ScannerRole role) const override { return role == ScannerRole::Master; }
    bool HasValidData() const override { return true; }
    // The recorded word tells whether the target was still alive when it arrived: "target" for a
    // live driver, "none" for an expired pointer.
    void SetTarget(std::weak_ptr<GPS> driver) override { m_Calls.push_back(Tag(driver.expired() ? "none" : "target")); }
    void CopyDevice(const GPS& other) override { m_Calls.push_back(Tag("copy of " + other.GetDevInst())); }
    std::string GetPortName(const std::string& name) const override { return Tag(name); }
    void SetDevice(CSingleLock*, DeviceKind kind, const std::string& description, const std::string&, int,
                   bool) override
    {
        // The kind is written twice, first as passed and then as the member's own in the tag, so a
        // call handed to the wrong member shows up. Kind 5 with description "d" on member 5 gives
        // "SetDevice 5 d@5".
        m_Calls.push_back(Tag("SetDevice " + std::to_string(static_cast<int>(kind)) + " " + description));
        // Serial number 0 stands for "no instrument answered"; the row's fallback to another kind
        // depends on it.
        m_SerialNo = found ? 1000 + m_Kind : 0;
    }

    // Read when SetDevice runs, so the factory can still change it after the member is
    // constructed.
    bool found = true;

private:
    std::string Tag(const std::string& what) const { return what + "@" + std::to_string(m_Kind); }
    int m_Kind;
    std::vector<std::string>& m_Calls;
};

// A shared row over recording members; silent kinds find no instrument.
struct RecordingRow {
    // The factory captures this, so the object must stay where it was built. The call list is
    // declared before the row, hence it exists when the row creates members and is destroyed after
    // them.
    explicit RecordingRow(std::vector<DeviceKind> silent = {})
        : row(false, [this, silent](DeviceKind kind, bool) {
              auto member = std::make_unique<RecordingMember>(kind, calls);
              member->found = std::ranges::find(silent, kind) == silent.end();
              return member;
          })
    {
    }
    std::vector<std::string> calls;
    MultiUSB row;
};

}  // namespace

TEST(MultiUSBForwarding, GoesToTheSelectedMemberOrGivesTheEmptyValues)
{
    RecordingRow shared;
    MultiUSB& row = shared.row;
    std::string status;
    // With no kind selected there are two ways to ask for the driver: GetActiveDriver answers
    // null, while RequireActiveDriver throws. Callers that dereference the result need the second
    // one or a null check.
    EXPECT_EQ(row.GetActiveDriver(), nullptr);
    EXPECT_EQ(row.GetSerialNo(), 0);
    EXPECT_EQ(row.GetDevInst(), "");
    EXPECT_EQ(row.GetPortNumber(), -1);
    EXPECT_EQ(row.GetPortLabel(PortRole::Tracks), "");
    EXPECT_EQ(row.GetConnectedText(status), "");
    EXPECT_EQ(status, "m_Type<0");
    EXPECT_FALSE(row.IsDevicePresent());
    EXPECT_FALSE(row.MatchesRole(ScannerRole::Master));
    EXPECT_FALSE(row.HasValidData());
    EXPECT_EQ(row.GetPortName("USB 1"), "USB 1");
    EXPECT_THROW(row.RequireActiveDriver(), FileException);
    row.Reset();
    row.SetTarget({});
    EXPECT_THAT(shared.calls, testing::IsEmpty()) << "without a kind nothing reaches a member";

    row.SetDevice(nullptr, DeviceKind::FlymasterUsb, "Flymaster (/dev/ttyACM0)", "id", 3, false);
    EXPECT_EQ(row.GetSelectedKind(), DeviceKind::FlymasterUsb);
    EXPECT_EQ(row.GetActiveDriver(), &row.Member(DeviceKind::FlymasterUsb));
    EXPECT_EQ(&row.RequireActiveDriver(), &row.Member(DeviceKind::FlymasterUsb));
    // The members derive their numbers from their kind, so the value names the member that
    // answered: 1000 + 5 here and 100 + 5 for the port.
    EXPECT_EQ(row.GetSerialNo(), 1005);
    EXPECT_EQ(row.GetDevInst(), "devinst@5");
    EXPECT_EQ(row.GetPortNumber(), 105);
    // The tag "label@5" is followed by the number of the role, 2 for Tracks, which makes
    // "label@52".
    EXPECT_EQ(row.GetPortLabel(PortRole::Tracks), "label@52");
    EXPECT_EQ(row.GetConnectedText(status), "code@5");
    EXPECT_EQ(status, "status@5");
    EXPECT_TRUE(row.IsDevicePresent());
    EXPECT_TRUE(row.MatchesRole(ScannerRole::Master));
    EXPECT_TRUE(row.HasValidData());
    EXPECT_EQ(row.GetPortName("USB 1"), "USB 1@5");
    // SetTarget takes a weak pointer, so the partner has to be owned here for the member to see it
    // alive and record "target" instead of "none".
    auto partner = std::make_shared<RecordingMember>(DeviceKind::Other, shared.calls);
    row.SetTarget(partner);
    row.Reset();
    EXPECT_EQ(row.GetSelectedKind(), DeviceKind::FlymasterUsb) << "a reset keeps the selection";
    EXPECT_THAT(shared.calls, testing::ElementsAre("SetDevice 5 Flymaster (/dev/ttyACM0)@5", "target@5", "Reset@5"));

    // A Garmin and a disk have no port of their own.
    row.SetDevice(nullptr, DeviceKind::Disk, "Stick", "id", 3, false);
    // A forwarded call would have come back with the member's tag appended, so the plain name
    // proves that the row answered by itself.
    EXPECT_EQ(row.GetPortName("USB 1"), "USB 1");

    // The row keeps its own type even though a disk is selected at this point; code that needs the
    // real driver has to ask for the selected kind or the active driver.
    EXPECT_TRUE(row.IsType(InstrumentType::SharedUSB));
    EXPECT_FALSE(row.IsType(InstrumentType::USBDisk));
    EXPECT_TRUE(row.IsPortKind(DeviceKind::Disk));
    EXPECT_TRUE(row.IsPortKind(DeviceKind::Scanner));
    EXPECT_EQ(row.GetPortKind(), DeviceKind::Other);
    EXPECT_EQ(row.GetTypeName(), "Shared USB");
}

TEST(MultiUSBForwarding, CopyingTakesTheOtherRowsKindAndItsActiveDriver)
{
    RecordingRow source;
    RecordingRow copy;
    // The source has no selection yet, so there is no driver to copy from and no member of the
    // copy may be touched.
    copy.row.CopyDevice(source.row);
    EXPECT_EQ(copy.row.GetSelectedKind(), DeviceKind::Other);
    EXPECT_THAT(copy.calls, testing::IsEmpty());

    source.row.SetDevice(nullptr, DeviceKind::XCTrainerUsb, "XC (/dev/ttyUSB1)", "id", 1, false);
    copy.row.CopyDevice(source.row);
    EXPECT_EQ(copy.row.GetSelectedKind(), DeviceKind::XCTrainerUsb);
    // The first "@7" comes from the source's active member, the second from the copy's own member.
    // A row passed on as a whole would not give "devinst@7".
    EXPECT_THAT(copy.calls, testing::ElementsAre("copy of devinst@7@7"));
}

TEST(MultiUSBForwarding, SerialConvertersWithoutTheirInstrumentFallBackOnce)
{
    using K = DeviceKind;
    // The silent kinds report serial number 0. The calls list each attempt in order, so a fallback
    // shows as a second entry and a missing one as a single entry.
    struct Case {
        DeviceKind kind;
        std::vector<DeviceKind> silent;
        DeviceKind selected;
        std::vector<std::string> calls;
    };
    // A silent Prolific (4) goes on to AnyClass (6), a silent FtdiSerial (3) to XCTrainerUsb (7).
    // The third case keeps both kinds silent: the row stays on 7 and tries nothing further.
    // FlymasterUsb has no second kind, and Other reaches no member.
    const std::vector<Case> cases = {
        {K::Prolific, {K::Prolific}, K::AnyClass, {"SetDevice 4 d@4", "SetDevice 6 d@6"}},
        {K::Prolific, {}, K::Prolific, {"SetDevice 4 d@4"}},
        {K::FtdiSerial, {K::FtdiSerial, K::XCTrainerUsb}, K::XCTrainerUsb, {"SetDevice 3 d@3", "SetDevice 7 d@7"}},
        {K::FlymasterUsb, {K::FlymasterUsb}, K::FlymasterUsb, {"SetDevice 5 d@5"}},
        {K::Other, {}, K::Other, {}},
    };
    for (const Case& c : cases) {
        RecordingRow shared(c.silent);
        shared.row.SetDevice(nullptr, c.kind, "d", "id", 1, false);
        EXPECT_EQ(shared.row.GetSelectedKind(), c.selected) << static_cast<int>(c.kind);
        EXPECT_EQ(shared.calls, c.calls) << static_cast<int>(c.kind);
    }
}

// Declaration order matters: the prompt is in place before the row is built, and the lock refers
// to the mutex above it. Destruction runs backwards, so the row goes before the instrument it
// talks to.
class MultiUSBOnPort : public testing::Test {
protected:
    // The port path stands in parentheses at the end. The tests pass -1 as the port number, so
    // this text is what leads the driver to the simulated port.
    std::string Description() const { return "USB-Serial Controller (" + unit.PortName() + ")"; }

    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    SimulatedInstrument unit;
    CMutex rowMutex;
    CSingleLock rowLock{&rowMutex};
    MultiUSB row{false};
};

TEST_F(MultiUSBOnPort, AProlificCableWithoutABraunigerAnswerIsAnIqBasic)
{
    // The Brauniger question is left without a reply; the register requests that follow belong to
    // the second driver, which the row tries on the same port.
    unit.ExpectNmea("$PBRSNP,")
        .Pause(1)
        .Expect("RPA_01\r\n")
        .Send(instruments::RegisterAnswer('P', "01", 1, 1))
        .Expect("RPA_02\r\n")
        .Send(instruments::RegisterAnswer('P', "02", 0x0203, 2))
        .Expect("RFA_00\r\n")
        .Send(instruments::RegisterAnswer('F', "00", std::string_view("Peter Pilot")))
        .Expect("RPA_00\r\n")
        .Send(instruments::RegisterAnswer('P', "00", 3930, 2))
        .Start();
    row.SetDevice(&rowLock, DeviceKind::Prolific, Description(), "id", -1, false);
    EXPECT_EQ(row.GetSelectedKind(), DeviceKind::AnyClass);
    EXPECT_NE(dynamic_cast<IQBasic*>(row.GetActiveDriver()), nullptr);
    EXPECT_EQ(row.GetSerialNo(), 161003930);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(MultiUSBOnPort, AProlificCableWithABraunigerStaysItsKind)
{
    unit.ExpectNmea("$PBRSNP,").SendNmea(instruments::IdentityReply("Compeo", "Peter Pilot", 1234, "1.23")).Start();
    row.SetDevice(&rowLock, DeviceKind::Prolific, Description(), "id", -1, false);
    EXPECT_EQ(row.GetSelectedKind(), DeviceKind::Prolific);
    EXPECT_NE(dynamic_cast<GalileoUSB*>(row.GetActiveDriver()), nullptr);
    EXPECT_GT(row.GetSerialNo(), 0);
    EXPECT_EQ(row.GetPortName("USB 1"), unit.PortName());
    // The result is not checked here, so the test rests on the row's state alone and not on how
    // far the script ran.
    unit.Finish();
}

TEST_F(MultiUSBOnPort, AnFtdiCableWithoutAFlymasterAnswerIsAnXcTrainer)
{
    unit.Start();  // silent
    row.SetDevice(&rowLock, DeviceKind::FtdiSerial, Description(), "id", -1, false);
    EXPECT_EQ(row.GetSelectedKind(), DeviceKind::XCTrainerUsb);
    EXPECT_NE(dynamic_cast<XCTUsb*>(row.GetActiveDriver()), nullptr);
    unit.Finish();
}

TEST(MultiUSBDisk, ADiskSelectsTheUsbDiskDriverWithItsQuestion)
{
    TempDir meta;
    TempDir first;
    TempDir second;
    std::filesystem::create_directories(first / "Flights");
    std::filesystem::create_directories(second / "Garmin/GPX");
    WriteFileBytes(meta / "mountinfo", "40 1 8:241 / " + first.Path().string() + " rw - vfat /dev/sdx rw\n" +
                                           "41 1 8:242 / " + second.Path().string() + " rw - vfat /dev/sdy rw\n");
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope(prompt);
    // Queued ahead, because the question is asked inside the second SetDevice call. The first disk
    // must not use it up, which the count of one text confirms below.
    prompt.Answer(PromptAnswer::No);
    MultiUSB row(false);
    // The table has to be replaced before the first SetDevice, which looks the disk up there.
    dynamic_cast<USBDisk&>(row.Member(DeviceKind::Disk)).UseMountTable((meta / "mountinfo").string());
    CMutex rowMutex;
    CSingleLock rowLock(&rowMutex);

    // For a disk the port argument carries the device number: makedev(8, 241) matches the "8:241"
    // entry of the table and so leads to the first directory.
    row.SetDevice(&rowLock, DeviceKind::Disk, "Card", "", static_cast<int>(makedev(8, 241)), true);
    EXPECT_EQ(row.GetSelectedKind(), DeviceKind::Disk);
    ASSERT_NE(dynamic_cast<USBDisk*>(row.GetActiveDriver()), nullptr);
    EXPECT_TRUE(row.HasValidData());
    EXPECT_EQ(row.GetPortLabel(PortRole::Tracks), (first / "Flights").string());

    row.SetDevice(&rowLock, DeviceKind::Disk, "Memory", "", static_cast<int>(makedev(8, 242)), true);
    ASSERT_EQ(prompt.Texts().size(), 1U);
    EXPECT_THAT(prompt.Texts()[0], testing::StartsWith("Two installations found on one instrument:\r\n- Garmin GPX"));
    EXPECT_EQ(row.GetPortLabel(PortRole::Tracks), (first / "Flights").string()) << "No keeps the first";
}

TEST(InstrumentTypes, EveryTypeHasADriverAndTheListsAreWhole)
{
    // The upper bound is itself a valid type, hence the "<=". A new type needs a driver in the
    // factory that reports the same number back.
    for (int number = 0; number <= kLastInstrumentType; ++number) {
        const std::unique_ptr<GPS> driver = InstrumentFactory::Standard().CreateFromNumber(number, false);
        ASSERT_NE(driver, nullptr) << number;
        EXPECT_EQ(driver->m_FactoryType, number);
    }
    // The temporary owner lives until the end of the full expression, so the raw pointer is still
    // valid during the cast.
    EXPECT_NE(dynamic_cast<MultiUSB*>(GPS::Create(InstrumentType::SharedUSB, false).get()), nullptr);
    using T = InstrumentType;
    // The order is compared too, not just the content, so a new USB type has to be added here in
    // its place.
    EXPECT_THAT(UsbTypeOrder(), testing::ElementsAre(T::GarminUSB, T::BrauFlytecUSB, T::Flymaster, T::FlymasterSD,
                                                     T::XCTrainerUSB, T::USBDisk, T::SharedUSB));
    EXPECT_EQ(SerialTypeOrder().size(), 24U);
    EXPECT_EQ(SerialTypeOrder().front(), T::Garmin);
    EXPECT_EQ(SerialTypeOrder().back(), T::BarcodeSlave);
}
