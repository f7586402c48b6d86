// Reading delimited text files of manufacturers, gliders, nations and pilots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aerotally/records/exchange/DelimitedReader.h"

namespace {

// The default covers records from sections that the import did not ask for or does not know.
std::string KindName(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Makers: return "maker";
    case ImportKind::Gliders: return "glider";
    case ImportKind::Nations: return "nation";
    case ImportKind::Pilots: return "pilot";
    default: return "none";
    }
}

struct Read {
    std::vector<std::string> records;  // "kind:field|field|..."
    bool reachedEnd = false;
};

// Reads to the end and joins each record into one line that is easy to compare. ReachedEnd is
// asked after the loop, when it tells whether an #eof line ended the data or the text just ran
// out.
Read ReadAll(const std::string& bytes, ImportKinds kinds)
{
    Read read;
    DelimitedReader reader(bytes, kinds);
    DelimitedReader::Record record;
    while (reader.Next(record)) {
        std::string text = KindName(record.kind) + ":";
        for (size_t i = 0; i < record.fields.size(); ++i)
            text += (i ? "|" : "") + record.fields[i];
        read.records.push_back(text);
    }
    read.reachedEnd = reader.ReachedEnd();
    return read;
}

// One record per section. Both #champ and #open hold pilots, and #other is a section the reader
// does not know.
const std::string kMixed = "#maker\n1>Wings\n#glider\n5>1>Swift\n#champ\n3>12\n#open\n4>13\n#nation\n40>Utopia\n"
                           "#other\n9>x\n#eof\n";

TEST(DelimitedReaderTest, SectionsGiveTheKindsTheImportTakes)
{
    struct Case {
        const char* name;
        ImportKinds kinds;
        std::vector<std::string> expected;
    };
    // Records of unwanted sections are still delivered, but with kind none, so the number and
    // order of records stay the same for each choice of kinds.
    const Case cases[] = {
        {"manufacturers only",
         ImportKind::Makers,
         {"maker:1|Wings", "none:5|1|Swift", "none:3|12", "none:4|13", "none:40|Utopia", "none:9|x"}},
        {"every kind",
         ImportKinds::DataFile(),
         {"maker:1|Wings", "glider:5|1|Swift", "pilot:3|12", "pilot:4|13", "nation:40|Utopia", "none:9|x"}},
        {"pilots only",
         ImportKind::Pilots,
         {"none:1|Wings", "none:5|1|Swift", "pilot:3|12", "pilot:4|13", "none:40|Utopia", "none:9|x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadAll(kMixed, c.kinds);
        EXPECT_EQ(read.records, c.expected);
        EXPECT_TRUE(read.reachedEnd);
    }
}

TEST(DelimitedReaderTest, RecordsAndFieldsEndAsTheFormatSays)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
        bool reachedEnd;
    };
    // A record counts once its line feed is read, so a final "2>B" without one is dropped, while
    // #eof works without it. A carriage return ends the field's text up to the next separator:
    // "1>A\rjunk>B\r\n" gives 1, A and B. With no line feed at all, nothing is ever completed and
    // no record comes out.
    const Case cases[] = {
        {"records before any section", "1>A\n#maker\n2>B\n#eof\n", {"none:1|A", "maker:2|B"}, true},
        {"the last record cut off without its line end", "#maker\n1>A\n2>B", {"maker:1|A"}, false},
        {"an empty line is a record of one empty field",
         "#maker\n1>A\n\n2>B\n",
         {"maker:1|A", "maker:", "maker:2|B"},
         false},
        {"eof in the middle ends the data", "#maker\n1>A\n#eof\n2>B\n", {"maker:1|A"}, true},
        {"eof on the last line without its line end", "#maker\n1>A\n#eof", {"maker:1|A"}, true},
        {"carriage returns end a field's text", "#maker\r\n1>A\rjunk>B\r\n#eof\r\n", {"maker:1|A|B"}, true},
        {"carriage returns alone read as one cut-off record", "#maker\r1>A\r2>B\r#eof\r", {}, false},
        {"a header's suffix after a slash leaves its section",
         "#maker/flat\n1\n#glider\n2\n#champ/x\n3\n#open/flat\n4\n",
         {"maker:1", "glider:2", "pilot:3", "pilot:4"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadAll(c.bytes, ImportKinds::DataFile());
        EXPECT_EQ(read.records, c.expected);
        EXPECT_EQ(read.reachedEnd, c.reachedEnd);
    }
}

TEST(DelimitedReaderTest, AnOverlongFieldRefusesItsRecordAndReadingGoesOn)
{
    // Exactly the longest field allowed. The second record adds one "b" to it and is refused,
    // while the first passes.
    const std::string fits(DelimitedReader::kMaxField, 'a');
    const std::string bytes = "#maker\n1>" + fits + "\n2>" + fits + "b>more\n3>C\n#eof\n";
    DelimitedReader reader(bytes, ImportKind::Makers);
    DelimitedReader::Record record;
    ASSERT_TRUE(reader.Next(record));
    EXPECT_EQ(record.fields.at(1).size(), DelimitedReader::kMaxField);
    ASSERT_TRUE(reader.Next(record));
    EXPECT_EQ(record.fields, (std::vector<std::string>{"3", "C"}));
    EXPECT_EQ(record.line, 4);
    EXPECT_FALSE(reader.Next(record));
    ASSERT_EQ(reader.Problems().Count(), 1U);
    EXPECT_EQ(reader.Problems().Problems()[0].line, 3);
}

TEST(DelimitedReaderTest, Windows1252AndUtf8FilesGiveTheSameText)
{
    // The letter after each escape must not be a hex digit, or the compiler would take it into the
    // escape; r and l are not.
    const std::string utf8 = "#champ\n1>1>0>>J\xC3\xBCrgen>M\xC3\xBCller\n";
    const std::string cp1252 = "#champ\n1>1>0>>J\xFCrgen>M\xFCller\n";
    // Comparing the two would also succeed if both were read wrongly in the same way, so the next
    // check fixes the text itself, including the empty field between two separators.
    EXPECT_EQ(ReadAll(utf8, ImportKind::Pilots).records, ReadAll(cp1252, ImportKind::Pilots).records);
    EXPECT_EQ(ReadAll(utf8, ImportKind::Pilots).records.at(0), "pilot:1|1|0||J\xC3\xBCrgen|M\xC3\xBCller");
}

}  // namespace
