// Archives built in memory and put together from other archives' compressed entries.
#include <gtest/gtest.h>

#include "file/FileException.h"
#include "file/MemoryZip.h"
#include "support/TempDir.h"
#include "support/ZipEntries.h"

namespace {

// Text that deflates well, different for each seed.
std::string Text(int seed)
{
    std::string text;
    // The number in each line is seed * 1000 + line, so seed 1 covers 1000 to 1199 and seed 2
    // covers 2000 to 2199: no line is shared between seeds, while the long common tail keeps the
    // text easy to compress.
    for (int line = 0; line < 200; ++line)
        text += "B" + std::to_string(seed * 1000 + line) + "4500000N00600000EA0050000500\r\n";
    return text;
}

}  // namespace

TEST(MemoryZip, CopiedEntriesKeepTheirOrderBytesAndCompressedData)
{
    MemoryZip first;
    first.AddBytes("a.igc", Text(1));
    first.AddBytes("c.igc", Text(3));
    // Each archive is finished before its entries are copied or its bytes are read.
    first.Finish();
    MemoryZip second;
    second.AddBytes("b.igc", Text(2));
    second.Finish();
    EXPECT_EQ(first.Count(), 2);

    MemoryZip whole;
    whole.CopyEntries(first);
    whole.CopyEntries(second);
    whole.Finish();

    bool ok = false;
    // The first source archive is read too, to supply the compressed sizes compared at the end.
    const std::vector<ZipEntry> parts = ReadZipBytes(first.Bytes(), &ok);
    ASSERT_TRUE(ok);
    const std::vector<ZipEntry> entries = ReadZipBytes(whole.Bytes(), &ok);
    ASSERT_TRUE(ok);
    // An ASSERT, since names and seeds hold just three elements each.
    ASSERT_EQ(entries.size(), 3u);
    const char* names[] = {"a.igc", "c.igc", "b.igc"};
    const int seeds[] = {1, 3, 2};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].bytes, Text(seeds[i])) << names[i];
        EXPECT_EQ(entries[i].method, ZIP_CM_DEFLATE) << names[i];
        EXPECT_LT(entries[i].compressedSize, entries[i].bytes.size()) << names[i];
    }
    // Equal compressed sizes agree with the deflated data having been taken over as it was.
    EXPECT_EQ(entries[0].compressedSize, parts[0].compressedSize);
    EXPECT_EQ(entries[1].compressedSize, parts[1].compressedSize);
}

TEST(MemoryZip, ArchiveWithoutEntriesIsAnEmptyArchive)
{
    MemoryZip empty;
    empty.Finish();
    MemoryZip whole;
    whole.CopyEntries(empty);
    whole.Finish();
    EXPECT_EQ(whole.Count(), 0);
    bool ok = false;
    // An empty list alone could also come from bytes that cannot be read; the flag tells the two
    // apart.
    EXPECT_TRUE(ReadZipBytes(whole.Bytes(), &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(MemoryZip, FileThatDoesNotOpenIsAnErrorAndTheArchiveGoesOn)
{
    TempDir dir;
    WriteFileBytes(dir / "0001.igc", Text(1));
    MemoryZip archive;
    EXPECT_THROW(archive.AddFile("0002.igc", (dir / "0002.igc").string()), FileException);
    EXPECT_THROW(archive.AddFile("x", dir.Path().string()), FileException);  // a folder
    archive.AddFile("0001.igc", (dir / "0001.igc").string());
    archive.Finish();
    bool ok = false;
    const std::vector<ZipEntry> entries = ReadZipBytes(archive.Bytes(), &ok);
    // Only the file that opened is there: neither failed call left an entry behind, under
    // "0002.igc" or "x".
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bytes, Text(1));
}
