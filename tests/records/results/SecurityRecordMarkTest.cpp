// Whether a flight's security record marks its result bad (the warning icon and the Authorise
// menu): only a record this program can check and finds broken does. A real instrument's file
// carries its maker's record, which the program cannot check: not bad, before and after the
// program stores it; altered after the program stored or signed it: bad.
#include <gtest/gtest.h>

#include <memory>

#include "aerotally/records/results/CDBResult.h"
#include "gps/IGCFile.h"
#include "support/SharedData.h"
#include "support/TempDir.h"
#include "verify/Flight.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<Flight> Read(const fs::path& path)
{
    IGCFile file(path.string());
    EXPECT_TRUE(file.Load({})) << path;
    return file.TakeFlight();
}

bool MarkedBad(const fs::path& path)
{
    return (CDBResult::FlagsFromFlight(*Read(path), 0) & ResultFlag::kBadGRecord) != 0;
}

void Write(Flight& flight, const fs::path& path)
{
    IGCFile file(path.string(), flight);
    ASSERT_TRUE(file.WriteIgcFile(IGCFile::WriteMode::Replace)) << path;
}

// The first fix one metre higher, as someone who edits a file would leave it.
void Alter(const fs::path& path)
{
    std::string bytes = ReadFileBytes(path);
    const std::size_t fix = bytes.find("\nB");
    ASSERT_NE(fix, std::string::npos);
    char& digit = bytes[fix + 1 + 34];  // the last digit of the GPS altitude
    digit = digit == '9' ? '8' : static_cast<char>(digit + 1);
    WriteFileBytes(path, bytes);
}

TEST(SecurityRecordMark, AnotherMakersRecordIsNotBadAndTheProgramsOwnAlteredIs)
{
    FS_DATA_OR_SKIP(data);
    const fs::path real = data / "dalmatian-2019" / "Task 2" / "Igor_Er_en.20190712-114142.10699.10.igc";
    EXPECT_FALSE(MarkedBad(real));

    // Stored by the program as an import stores it (only not checked), and signed by the program
    // as authentic: neither is bad until someone alters it.
    TempDir dir;
    const std::unique_ptr<Flight> flight = Read(real);
    for (const bool authentic : {false, true}) {
        SCOPED_TRACE(authentic ? "signed" : "stored");
        flight->m_GValid = authentic;
        const fs::path stored = dir / (authentic ? "signed.igc" : "stored.igc");
        Write(*flight, stored);
        EXPECT_EQ(Read(stored)->m_GValid, authentic);
        EXPECT_FALSE(MarkedBad(stored));
        Alter(stored);
        EXPECT_TRUE(MarkedBad(stored));
    }
}

TEST(SecurityRecordMark, TheNotCheckedHeaderCountsOnlyUnderTheProgramsIntactRecord)
{
    TempDir dir;
    const fs::path path = dir / "own.igc";
    // The program's own file without its record, but claiming not to have been checked.
    WriteFileBytes(path, "AXAT001Aerotally\r\nHFDTE120719\r\nHFSECSECURITY:NOT CHECKED\r\n"
                         "B1200004600000N00800000EA0150001500\r\n");
    EXPECT_TRUE(MarkedBad(path));
    // Another recorder's file without any record cannot be checked.
    WriteFileBytes(path, "AXXX001\r\nHFDTE120719\r\nB1200004600000N00800000EA0150001500\r\n");
    EXPECT_FALSE(MarkedBad(path));
}

}  // namespace
