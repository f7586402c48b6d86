/*
 * Checks the barcode scanner driver on simulated ports: how probing opens, keeps and closes a
 * port, how codes are gathered, and how a slave works through its master. Probe comes first and
 * leaves the port open for the later calls of GetConnectedText, each of which returns a finished
 * code, if there is one, together with the status. ReadScanned does without that state and uses
 * the port for a single reading. The number of open descriptors shows whether a port was really
 * opened or closed.
 */
#include "gps/Scanner.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gps/InstrumentFactory.h"
#include "platform/Prompt.h"
#include "support/SimulatedInstrument.h"

namespace {

// How many of this process's descriptors are open on a device.
int DescriptorsOn(const std::string& device)
{
    // The tests compare this with a count taken before probing, because other parts of the process
    // may hold the device as well.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code a descriptor that has gone in the meantime gives an empty path, which
        // matches no device, instead of an exception.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == device)
            ++count;
    }
    return count;
}

struct Collected {
    std::string code;
    std::string status;
};

// Reading is not repeatable: a code that was returned is gone from the scanner, so each call here
// stands for one poll.
Collected Collect(GPS& scanner)
{
    Collected collected;
    collected.code = scanner.GetConnectedText(collected.status);
    return collected;
}

class ScannerTest : public testing::Test {
protected:
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    SimulatedInstrument unit;
};

}  // namespace

TEST_F(ScannerTest, ProbingOnePortTwiceOpensItOnceSoACodeBetweenTheProbesArrives)
{
    Scanner scanner(false, false);
    const int before = DescriptorsOn(unit.PortName());
    ASSERT_TRUE(scanner.Probe(nullptr, unit.PortName()));
    EXPECT_EQ(DescriptorsOn(unit.PortName()), before + 1);
    // Started only after the first probe, so the code arrives while the port is already open. If
    // the second probe opened the port again, the waiting code could be lost.
    unit.Send("12345\r").Start();
    // The instrument's thread writes at once; give it the time to.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(scanner.Probe(nullptr, unit.PortName()));
    EXPECT_EQ(unit.LineSettings().size(), 1U) << "opened once";
    EXPECT_EQ(scanner.m_Make, "Barcode");
    EXPECT_EQ(scanner.m_Model, "Scanner");
    EXPECT_EQ(scanner.GetSerialNo(), 1);
    EXPECT_EQ(Collect(scanner).code, "12345");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(ScannerTest, ProbingAnotherPortClosesTheFirst)
{
    SimulatedInstrument other;
    unit.Start();
    other.Start();
    Scanner scanner(false, false);
    const int before = DescriptorsOn(unit.PortName());
    ASSERT_TRUE(scanner.Probe(nullptr, unit.PortName()));
    ASSERT_TRUE(scanner.Probe(nullptr, other.PortName()));
    EXPECT_EQ(DescriptorsOn(unit.PortName()), before);
    EXPECT_EQ(Collect(scanner).status, "Connected to Barcode Scanner (" + other.PortName() + ")");
    scanner.Reset();
    // The count was taken on the first unit, so this relies on both units starting with the same
    // number of descriptors.
    EXPECT_EQ(DescriptorsOn(other.PortName()), before);
    // A reset gives up the port but keeps make and model, hence the name still stands in the
    // status.
    EXPECT_EQ(Collect(scanner).status, "Connected to Barcode Scanner (INACTIVE)");
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty()) << "the probe is quiet";
}

TEST_F(ScannerTest, ACodeIsCollectedOnceAndAPartCodeWaitsForItsCarriageReturn)
{
    Scanner scanner(false, false);
    ASSERT_TRUE(scanner.Probe(nullptr, unit.PortName()));
    // Each pause ends a collection on its read time-out; the next starts the next cycle.
    unit.Pause(0).Send("12345\r").Pause(0.2).Pause(0).Send("123").Pause(0.2).Pause(0).Send("45\r").Start();
    EXPECT_EQ(Collect(scanner).code, "12345");
    EXPECT_EQ(Collect(scanner).code, "");
    EXPECT_EQ(Collect(scanner).code, "") << "\"123\" waits for its carriage return";
    // "123" from the earlier poll and "45" with its carriage return join here, so the scanner has
    // to keep an unfinished code between calls.
    EXPECT_EQ(Collect(scanner).code, "12345");
    EXPECT_EQ(Collect(scanner).code, "");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(ScannerTest, ASlaveReportsItsMastersCodeAndStatusUntilTheMasterIsGone)
{
    auto master = std::make_shared<Scanner>(false, false);
    Scanner slave(false, true);
    EXPECT_TRUE(master->MatchesRole(ScannerRole::Master));
    EXPECT_FALSE(master->MatchesRole(ScannerRole::Slave));
    EXPECT_TRUE(master->MatchesRole(ScannerRole::Any));
    EXPECT_TRUE(slave.MatchesRole(ScannerRole::Slave));
    EXPECT_FALSE(slave.MatchesRole(ScannerRole::Master));
    EXPECT_TRUE(slave.MatchesRole(ScannerRole::Any));
    // A slave reports the type of an ordinary scanner; what tells the two apart is the role, so
    // code looking for a slave must use MatchesRole.
    EXPECT_FALSE(slave.IsType(InstrumentType::BarcodeSlave));
    EXPECT_TRUE(slave.IsType(InstrumentType::BarcodeScanner));

    slave.SetTarget(master);
    ASSERT_TRUE(slave.Probe(nullptr, unit.PortName()));
    unit.Pause(0).Send("777\r").Start();
    const Collected collected = Collect(slave);
    EXPECT_EQ(collected.code, "777");
    EXPECT_EQ(collected.status, "Connected to Barcode Scanner (" + unit.PortName() + ")");

    // This was the only owner. The slave holds its target weakly, so the master is destroyed here
    // and the slave falls back to no code and no port.
    master.reset();
    const Collected alone = Collect(slave);
    EXPECT_EQ(alone.code, "");
    EXPECT_EQ(alone.status, "Connected to Barcode Scanner (INACTIVE)");
    EXPECT_FALSE(slave.Probe(nullptr, ""));
}

TEST_F(ScannerTest, AJobReadsACodeOnItsOwnPort)
{
    Scanner scanner(false, false);
    unit.Pause(0).Send("4711\r").Start();
    EXPECT_EQ(scanner.ReadScanned(unit.PortName()), "4711");
    // Make and model are empty because they were never set by a probe, which leaves three spaces
    // in a row.
    EXPECT_EQ(Collect(scanner).status, "Connected to   (INACTIVE)") << "the job leaves no port open";
    // A port that cannot be opened gives an empty code, the same result as no scan, and no
    // exception.
    EXPECT_EQ(scanner.ReadScanned("/dev/nonexistent-scanner"), "");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(ScannerFactory, Types25And26AreAMasterAndASlave)
{
    for (const InstrumentType type : {InstrumentType::BarcodeScanner, InstrumentType::BarcodeSlave}) {
        const std::unique_ptr<GPS> driver = GPS::Create(type, false);
        auto* scanner = dynamic_cast<Scanner*>(driver.get());
        ASSERT_NE(scanner, nullptr);
        EXPECT_EQ(scanner->IsSlave(), type == InstrumentType::BarcodeSlave);
        EXPECT_EQ(scanner->GetPortKind(), DeviceKind::Scanner);
        EXPECT_EQ(scanner->GetDefaultSpeed(), 57600);
        const SpeedList speeds = scanner->FillSpeedList(false);
        ASSERT_EQ(speeds.choices.size(), 4U);
        // The entry selected in the list is 19200 although the default speed is 57600; the two are
        // separate values.
        EXPECT_EQ(speeds.choices[static_cast<std::size_t>(speeds.selected)].text, "19200");
    }
}
