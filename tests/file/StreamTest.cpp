/*
 * Exercises Stream without hardware: MemoryStream puts a device in memory behind it, into which a
 * test queues pieces of input, silences and failures, and from which it takes the bytes written. A
 * replaced clock turns every recovery wait into a number that can be checked, so the retry rules
 * are tested by the time they cost. Most readers come in two manners, one that throws a text
 * beginning with the caller's label and one that returns false when the input ends; ErrorOf turns
 * the thrown text into a value to compare. The later tests open real files in a temporary folder,
 * with the program's log directed there so that its entries can be read back.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "file/FileChooser.h"
#include "file/Log.h"
#include "file/MemoryStream.h"
#include "file/SafeFile.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "support/ErrorOf.h"
#include "support/RefusedFiles.h"
#include "support/TempDir.h"

namespace {

// Streams wait 100 ms to recover; a test clock makes that free and measurable.
class StreamTest : public testing::Test {
protected:
    TestClock clock{1000.0};
    // Members are destroyed in reverse order, so the scope ends while the clock it refers to still
    // exists. Keep it after the clock.
    ServiceScope<Clock> clockScope{clock};

    // The tests count on Steady() starting at zero, independent of the 1000.0 given to the clock,
    // so its reading is the sum of all waits in the test so far. Later expectations in a test
    // therefore include the earlier waits.
    double Waited() { return clock.Steady(); }
};

}  // namespace

TEST_F(StreamTest, GetCharAtEndReturnsFalseAtOnceOrThrowsAfterOneRecovery)
{
    MemoryStream stream("A");
    char c = 0;
    ASSERT_TRUE(stream.GetChar(c, "Header Read"));
    EXPECT_EQ(c, 'A');
    // With true as the last argument the end of input is an ordinary answer: no wait, no
    // exception.
    EXPECT_FALSE(stream.GetChar(c, "Header Read", true));
    EXPECT_DOUBLE_EQ(Waited(), 0.0);

    // Without the flag the same end of input costs one recovery: wait 0.1 s, clear the device's
    // error once, try again, and only then throw.
    EXPECT_EQ(ErrorOf([&] { stream.GetChar(c, "Header Read"); }), "Header Read truncated on retry");
    EXPECT_NEAR(Waited(), 0.1, 1e-9);
    EXPECT_EQ(stream.Device().ClearErrorCalls(), 1);

    // A time-out followed by data: the retry delivers it.
    stream.Device().InputSilence();
    // The silence is queued ahead of the "B", so the first attempt finds nothing and the one after
    // the recovery finds the character.
    stream.Device().Input("B");
    ASSERT_TRUE(stream.GetChar(c, "Header Read"));
    EXPECT_EQ(c, 'B');

    // A device error is told apart from missing data: the text ends in "failed", not in
    // "truncated", and starts with the label of this call.
    stream.Device().InputFailure(EIO);
    EXPECT_EQ(ErrorOf([&] { stream.GetChar(c, "Latitude"); }), "Latitude failed");
}

TEST_F(StreamTest, UngetReplaysOnlyCharactersTaken)
{
    MemoryStream stream("xyz");
    char c = 0;
    EXPECT_EQ(stream.Unget(3), 0u);  // nothing taken yet
    stream.GetChar(c, "Read");
    stream.GetChar(c, "Read");
    // Only two characters were taken, so a request for five gives back two. The next read then
    // replays "xy" from the ring and takes "z" fresh from the device.
    EXPECT_EQ(stream.Unget(5), 2u);
    std::string text;
    ASSERT_TRUE(stream.GetText(text, 3, "Read"));
    EXPECT_EQ(text, "xyz");

    // The ring holds 256 characters, of which 255 can be pushed back at once.
    MemoryStream big(std::string(300, 'q'));
    ASSERT_TRUE(big.GetText(text, 300, "Read"));
    // The result is the number really given back: 1000 are asked for, 300 were taken, 255 fit.
    EXPECT_EQ(big.Unget(1000), 255u);
    // The ring is already stepped back as far as it goes. One step more would make a full ring
    // look like an empty one, so the answer is 0.
    EXPECT_EQ(big.Unget(1), 0u);
}

TEST_F(StreamTest, TypedBinaryReaders)
{
    MemoryStream stream;
    // The length is given because the data holds NUL bytes, at which a plain C string would end.
    // The readers below use up the twelve bytes in order: 2 + 2 + 2 + 2 + 4.
    stream.Device().Input(std::string("\x12\x34\x12\x34\xFE\xFF\xFE\xFF\x80\x00\x00\x00", 12));
    std::uint32_t u = 0;
    std::int32_t i = 0;
    double d = 0;
    ASSERT_TRUE(stream.GetUInt(u, 2, "Word"));
    // The low byte comes first by default: 12 34 reads as 0x3412.
    EXPECT_EQ(u, 0x3412u);
    // The flag turns the byte order round, so the same two bytes now give 0x1234.
    ASSERT_TRUE(stream.GetUInt(u, 2, "Word", true));
    EXPECT_EQ(u, 0x1234u);
    ASSERT_TRUE(stream.GetInt(i, 2, "Word"));
    // FE FF is 0xFFFE, and the sign is taken from the two bytes read, not from the 32-bit result:
    // 0xFFFE - 0x10000 = -2.
    EXPECT_EQ(i, -2);
    stream.GetScaled(d, 2, 0.5, "Word");
    // The scaled reader is signed as well: the raw value is again -2, times 0.5.
    EXPECT_DOUBLE_EQ(d, -1.0);
    stream.ReadInt(i, 4, "Long");
    // Low byte first, 80 00 00 00 is 128. The top bit of the first byte is no sign here, as the
    // sign sits in the last byte.
    EXPECT_EQ(i, 128);

    // Not enough bytes: false, and the bytes read are given back.
    stream.Device().Input("\x01");
    // The fourth argument is the byte order, the fifth asks for false in place of an exception.
    // The single byte must survive the failed read, which the one-byte read after it shows.
    EXPECT_FALSE(stream.GetUInt(u, 2, "Word", false, true));
    ASSERT_TRUE(stream.GetUInt(u, 1, "Byte"));
    EXPECT_EQ(u, 1u);
}

// Only as many characters as asked for are read, and each must be a digit of the base. A leading
// blank, a sign or a "0x", which the C library's number functions would let pass, is refused. The
// sign follows from the width: four digits FFFE give 65534 - 65536 = -2, while eight digits
// FFFFFFFF stay positive, which needs a long of more than 32 bits.
TEST_F(StreamTest, HexReadersTakeDigitsOfTheBaseOnly)
{
    struct Case {
        const char* input;
        int digits, base;
        bool ok;
        long value;
    };
    const Case cases[] = {
        {"FFFE", 4, 16, true, -2}, {"7FFF", 4, 16, true, 32767}, {"0042", 4, 10, true, 42},
        {"12a", 3, 10, false, 0},  {" 12", 3, 10, false, 0},     {"-12", 3, 10, false, 0},
        {"+12", 3, 10, false, 0},  {"0x1", 3, 16, false, 0},     {"FFFFFFFF", 8, 16, true, 0xFFFFFFFFL},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.input);
        long value = 0;
        // The flag makes a bad number return false, so that the text can be tried by another
        // reader.
        EXPECT_EQ(stream.GetSignedHex(value, c.digits, c.base, "Hex", true), c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.input;
        } else {
            // The characters are back for another reader.
            std::string again;
            // Every refused input is exactly as long as its digit count, so reading that many
            // characters must return the whole input.
            ASSERT_TRUE(stream.GetText(again, static_cast<std::size_t>(c.digits), "Again", true));
            EXPECT_EQ(again, c.input);
            // Each throwing reader gets a stream of its own, since the first one has been read to
            // its end. GetHex and ReadHex must agree on the text of the error.
            MemoryStream thrower(c.input);
            EXPECT_EQ(ErrorOf([&] { thrower.GetHex(value, c.digits, c.base, "Altitude"); }), "Altitude not a number");
            MemoryStream direct(c.input);
            EXPECT_EQ(ErrorOf([&] { direct.ReadHex(value, c.digits, c.base, "Altitude"); }), "Altitude not a number");
        }
    }
    double scaled = 0;
    MemoryStream stream("FF9C");
    // FF9C is 65436, as a signed 16-bit number 65436 - 65536 = -100, and times 0.01 that is -1.0.
    ASSERT_TRUE(stream.GetHexScaled(scaled, 4, 16, 0.01, "Speed"));
    EXPECT_DOUBLE_EQ(scaled, -1.0);
}

TEST_F(StreamTest, GetUntilFindsOverlappingTerminators)
{
    struct Case {
        const char* input;
        const char* terminator;
        const char* text;
    };
    // In "aab" the second 'a' breaks the match begun by the first, but must itself start a new
    // one. A matcher that threw it away would miss "ab". The terminator is taken from the input
    // but not put into the text.
    const Case cases[] = {{"aab", "ab", "a"}, {"xaabab", "aab", "x"}, {"12;rest", ";", "12"}, {"a\r\nb", "\r\n", "a"}};
    for (const Case& c : cases) {
        MemoryStream stream(c.input);
        std::string out;
        EXPECT_TRUE(stream.GetUntil(out, c.terminator, "Until", true)) << c.input;
        EXPECT_EQ(out, c.text);
    }

    MemoryStream stream("abc");
    std::string out;
    EXPECT_FALSE(stream.GetUntil(out, ";", "Until", true));
    EXPECT_EQ(out, "abc");  // what was read, also after a failure
    // The stream is built inside the lambda because the earlier one is used up. Without the flag
    // the missing terminator is an error, raised after the usual recovery.
    EXPECT_EQ(ErrorOf([&] { MemoryStream("abc").GetUntil(out, ";", "Until"); }), "Until truncated on retry");

    MemoryStream endless(std::string(3000, 'z'));
    EXPECT_FALSE(endless.GetUntil(out, "\r\n", "Until", true));
    // With no terminator in sight the reader stops at its limit instead of collecting all 3000
    // characters. The text ends up 2 short of the limit, and the terminator is 2 characters long.
    EXPECT_EQ(out.size(), Stream::kUntilLimit - 2);
}

TEST_F(StreamTest, GetLineAndNumbers)
{
    // GetLine passes over line-end characters in front of the text and drops the extra ones behind
    // it, and stops after the '\n', so that the numbers start cleanly at "123".
    MemoryStream stream("\r\rtext\r\r\n123;abc;;-7;");
    std::string line;
    ASSERT_TRUE(stream.GetLine(line, "Line"));
    EXPECT_EQ(line, "text");
    // The result is optional, so a field that holds no number cannot be mistaken for the value 0.
    // Each call uses up its field together with the ';', a bad or empty one too, or the next call
    // would meet it again.
    EXPECT_EQ(stream.GetNumberUntil(";", "Number"), 123);
    EXPECT_EQ(stream.GetNumberUntil(";", "Number"), std::nullopt);  // not a number, unlike 0
    EXPECT_EQ(stream.GetNumberUntil(";", "Number"), std::nullopt);  // empty
    EXPECT_EQ(stream.GetNumberUntil(";", "Number"), -7);
    EXPECT_EQ(stream.GetNumberUntil(";", "Number", 10, true), std::nullopt);  // end of input
}

TEST_F(StreamTest, ProbeUntilConsumesThePattern)
{
    // The first '$' is followed by another one instead of 'P'. The search must let the second '$'
    // begin the pattern anew.
    MemoryStream stream("noise$$PMLRnext");
    ASSERT_TRUE(stream.ProbeUntil("$PMLR", "Sync"));
    std::string rest;
    ASSERT_TRUE(stream.GetText(rest, 4, "Rest"));
    EXPECT_EQ(rest, "next");
    // Only the four characters of "next" were left and they have been read, so the search meets
    // the end of input and the flag makes that false.
    EXPECT_FALSE(stream.ProbeUntil("$PMLR", "Sync", true));
}

TEST_F(StreamTest, ReadBytesAssemblesPiecesAndGivesUpAfterThreeAttempts)
{
    // Each Input is a separate piece, and one attempt gets one piece: "abc", then "de", then "f".
    // Two attempts are incomplete, which costs 2 x 0.1 s, and the third completes the block.
    MemoryStream stream;
    stream.Device().Input("abc");
    stream.Device().Input("de");
    stream.Device().Input("f");
    EXPECT_EQ(stream.ReadText(6, "Block"), "abcdef");
    EXPECT_DOUBLE_EQ(Waited(), 0.2);  // recovered after each incomplete attempt

    char c = 0;
    EXPECT_EQ(ErrorOf([&] { stream.ReadByte(c, "Track Read"); }), "Track Read truncated");
    // With no input at all, each of the three attempts is followed by a recovery, the last one
    // included: 0.2 + 3 x 0.1 = 0.5 s.
    EXPECT_NEAR(Waited(), 0.5, 1e-9);
    stream.Device().InputFailure(EIO);
    EXPECT_EQ(ErrorOf([&] { stream.ReadByte(c, "Track Read"); }), "Track Read failed");

    // A stream that was never opened behaves like a failing device: the reading form throws
    // "failed", while GetChar with its flag gives a plain false.
    Stream closed;
    EXPECT_EQ(ErrorOf([&] { closed.ReadByte(c, "Closed Read"); }), "Closed Read failed");
    EXPECT_FALSE(closed.GetChar(c, "Closed Read", true));
}

TEST_F(StreamTest, ReadLineEndings)
{
    std::string line;
    MemoryStream lf("abc\nabc\r\nabcdef");
    lf.ReadLine(line, "Line");
    EXPECT_EQ(line, "abc");
    lf.ReadLine(line, "Line");
    EXPECT_EQ(line, "abc");
    // With a limit, false means that 3 characters were read before any line end came. They are
    // still handed over.
    EXPECT_FALSE(lf.ReadLine(line, 3, "Line"));
    EXPECT_EQ(line, "abc");

    // A '\r' counts only as part of "\r\n". Followed by anything else it is an error, not a line
    // end.
    MemoryStream lone("abc\rX");
    EXPECT_EQ(ErrorOf([&] { lone.ReadLine(line, "Line"); }), "Line bad line ending");

    // The form without a limit must take a long line whole, unlike GetUntil, which stops at
    // kUntilLimit.
    MemoryStream lengthy(std::string(5000, 'w') + "\r\n");
    lengthy.ReadLine(line, "Line");
    EXPECT_EQ(line, std::string(5000, 'w'));

    MemoryStream ends("\r\nx1\nnext");
    EXPECT_TRUE(ends.ExpectLineEnd("End"));
    // The answer is false because "x1" stands before the line end, yet the line is used up through
    // its '\n'. That is why the next byte is the 'n' of "next" and not the 'x'.
    EXPECT_FALSE(ends.ExpectLineEnd("End"));
    char c = 0;
    ends.ReadByte(c, "After");
    EXPECT_EQ(c, 'n');
}

TEST_F(StreamTest, WriteRetriesOnceAndReportsShortWrites)
{
    MemoryStream stream;
    // A length of 0 writes nothing, whatever the pointer holds; the output below begins with
    // "abc".
    stream.Write("ignored", 0, "Write");
    stream.WriteString("abc", "Write");
    stream.WriteByte('!', "Write");
    stream.WriteFormat("%d-%s", 7, "x");
    // The checksum covers the characters after the '$': 50 ^ 42 ^ 52 ^ 57 ^ 50 ^ 53 is 14 in hex.
    // WriteNmea adds it behind a '*', and the line end too.
    stream.WriteNmea("$PBRWPS", "Nmea");
    // TakeOutput also empties the device, so the next check sees only what was written after this
    // one.
    EXPECT_EQ(stream.Device().TakeOutput(), "abc!7-x$PBRWPS*14\r\n");

    stream.Device().ShortNextWrite(0);  // nothing written: retried after 100 ms
    stream.WriteString("again", "Write");
    EXPECT_EQ(stream.Device().TakeOutput(), "again");
    EXPECT_DOUBLE_EQ(Waited(), 0.1);

    // Two of the four bytes are out already. A retry of the whole text would send "ab" twice, so a
    // partly done write is reported at once and only one that wrote nothing is repeated.
    stream.Device().ShortNextWrite(2);
    EXPECT_EQ(ErrorOf([&] { stream.WriteString("abcd", "Ascii Write"); }), "Ascii Write truncated");
    stream.Device().FailNextWrite(EIO);
    EXPECT_EQ(ErrorOf([&] { stream.WriteString("abcd", "USB Pkt Write"); }), "USB Pkt Write failed");
}

TEST_F(StreamTest, ResponderAnswersWrites)
{
    MemoryStream stream;
    // The responder sees each write as one piece and compares the whole of it, so this also
    // depends on WriteString passing its text to the device undivided.
    stream.Device().SetResponder([](std::string_view written, MemoryDevice& device) {
        if (written == "PING\r\n")
            device.Input("PONG\r\n");
    });
    stream.WriteString("PING\r\n", "Write");
    std::string line;
    ASSERT_TRUE(stream.GetLine(line, "Reply"));
    EXPECT_EQ(line, "PONG");
}

class StreamFileTest : public StreamTest {
protected:
    TempDir dir;
    // Needs dir to be declared first: its path is used here, and the folder must outlive the log
    // that writes into it.
    programlog::FolderScope log{dir / "log"};

    // Reads the file anew at each call, so a test sees the entries made up to that moment.
    std::string Log() { return ReadFileBytes(dir / "log" / "aerotally.log"); }
};

TEST_F(StreamFileTest, WholeFilesAndAppending)
{
    Stream stream;
    const std::string path = (dir / "a.txt").string();
    ASSERT_TRUE(stream.WriteWholeFile(path, "line one\r\n", "Write"));
    ASSERT_TRUE(stream.OpenAppendFile(path));
    stream.WriteString("line two\r\n", "Write");
    stream.Close();
    EXPECT_EQ(stream.ReadWholeFile(path, 1024, "Read"), "line one\r\nline two\r\n");
    // Two lines of 8 characters, each with a two-byte line end: 2 x 10 = 20. The line ends are
    // written and counted as they are, without translation.
    EXPECT_EQ(stream.GetFileSize(path), 20);
    // A missing file gives -1, which keeps it apart from an empty one of size 0.
    EXPECT_EQ(stream.GetFileSize((dir / "missing").string()), -1);
    EXPECT_EQ(stream.ReadWholeFile((dir / "missing").string(), 1024, "Read"), "");
    EXPECT_FALSE(stream.WriteWholeFile((dir / "no/such/folder.txt").string(), "x", "Write"));
    std::filesystem::create_directory(dir / "folder.htm");
    EXPECT_FALSE(stream.OpenOutputFile((dir / "folder.htm").string()));  // a folder is not a file
}

TEST_F(StreamFileTest, FailedOpenIsLoggedNotThrown)
{
    Stream stream;
    const std::string missing = (dir / "missing.igc").string();
    EXPECT_FALSE(stream.OpenInputFile(missing));
    // The path is kept even though the open failed, so that a caller can still name the file in a
    // message.
    EXPECT_EQ(stream.Path(), missing);
    // The system's reason follows the colon. It differs between platforms, so only the part before
    // it is compared.
    EXPECT_NE(Log().find("Failed to create input file: '" + missing + "': "), std::string::npos) << Log();
    EXPECT_FALSE(stream.OpenInputFile(dir.Path().string()));  // a folder is not a file

    // A file from outside that is not there is only that: readers try where a file may be.
    const std::string missingFlight = (dir / "missing.flt").string();
    EXPECT_EQ(stream.ReadWholeFile(missingFlight, 1024, "Read"), "");
    // An empty result alone does not tell a missing file from an empty one, so errno must still
    // hold the reason after the call. Check it before calling anything else that could set it.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Log().find(missingFlight), std::string::npos) << Log();
    WriteFileBytes(dir / "plain.txt", "x");
    const std::string throughAFile = (dir / "plain.txt" / "track.igc").string();
    // A path that leads through a regular file fails with a reason other than ENOENT, so it is
    // more than an absent file and does go into the log.
    EXPECT_FALSE(stream.OpenLimitedInput(throughAFile, 1024, "Read"));
    EXPECT_NE(Log().find("Failed to create input file: '" + throughAFile + "': "), std::string::npos) << Log();
}

TEST_F(StreamFileTest, ReopeningClosesTheOldFile)
{
    WriteFileBytes(dir / "one", "1");
    WriteFileBytes(dir / "two", "2");
    Stream stream;
    ASSERT_TRUE(stream.OpenInputFile((dir / "one").string()));
    ASSERT_TRUE(stream.OpenInputFile((dir / "two").string()));
    char c = 0;
    // Reading '2' shows that the second open replaced the first file instead of being ignored.
    stream.ReadByte(c, "Read");
    EXPECT_EQ(c, '2');
    stream.Close();
    // Both descriptors are gone: a new file gets the lowest free number again.
    const int probe = ::open((dir / "one").c_str(), O_RDONLY);
    ASSERT_GE(probe, 0);
    ::close(probe);
    ASSERT_TRUE(stream.OpenInputFile((dir / "one").string()));
    // The system gives out the lowest free number. The stream has taken over the one the probe
    // gave back, so this open must get the number after it.
    const int next = ::open((dir / "one").c_str(), O_RDONLY);
    EXPECT_EQ(next, probe + 1);
    ::close(next);
}

TEST_F(StreamFileTest, SizesBeyondFourGigabytes)
{
    // The shift is done in 64 bits, as 5 << 30 does not fit an int. The result, 5368709123, is
    // more than 32 bits can hold.
    const std::int64_t beyond = (std::int64_t{5} << 30) + 3;
    Stream stream;
    ASSERT_TRUE(stream.OpenOutputFile((dir / "sparse").string()));
    // Writing one byte at the last position sets the size without writing the gap, so the test
    // needs no 5 GB of data.
    ASSERT_TRUE(stream.Seek(beyond - 1, SeekFrom::Begin));
    stream.WriteByte('z', "Write");
    // The size is asked for while the file is still open, and must already count the byte just
    // written.
    EXPECT_EQ(stream.GetSize(), beyond);
}

TEST_F(StreamFileTest, FileDialogsStoreTheChoiceAndReportFailures)
{
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope(chooser);
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope(prompt);

    Stream stream;
    // The chooser has no answer queued, which acts as a cancelled dialog: false, and no message to
    // the user, as the count of prompts below confirms.
    EXPECT_FALSE(stream.OpenInputFileDlg("Open track", "IGC files|*.igc"));  // cancelled

    WriteFileBytes(dir / "Flight.IGC", "AXXX");
    chooser.Answer((dir / "Flight.IGC").string());
    ASSERT_TRUE(stream.OpenInputFileDlg("Open track", "IGC files|*.igc"));
    EXPECT_EQ(stream.Name(), "Flight.IGC");
    // The extension comes in lower case and without its dot, so callers can compare it directly,
    // while Name keeps the spelling of the file.
    EXPECT_EQ(stream.Extension(), "igc");
    EXPECT_EQ(stream.GetFileTitle(), "Flight");
    EXPECT_EQ(stream.GetFolder(), dir.Path().string() + "/");
    EXPECT_EQ(stream.ReadText(4, "Read"), "AXXX");

    // The folder "none" does not exist, so the chosen file cannot be created. Unlike a cancelled
    // dialog, this must be told to the user.
    const std::string unwritable = (dir / "none/out.txt").string();
    chooser.Answer(unwritable);
    EXPECT_FALSE(stream.OpenOutputFileDlg("Save", "*.txt", "out", "txt"));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_TRUE(prompt.Texts()[0].starts_with("Could not open file '" + unwritable + "' for writing.\r\n"));
    // The cancelled dialog is in the list as well: it was shown, it just got no answer.
    EXPECT_EQ(chooser.Titles(), (std::vector<std::string>{"Open track", "Open track", "Save"}));
}

TEST_F(StreamFileTest, FilesFromOutsideThatAreNoFilesOrTooLargeAreRefusedUnread)
{
    const std::int64_t limit = 1 << 20;
    const std::string target = (dir / "plain.txt").string();
    WriteFileBytes(target, "ok");
    // A link to a regular file is followed where the user chose it.
    std::filesystem::create_symlink(target, dir / "link.txt");
    Stream stream;
    EXPECT_EQ(stream.ReadWholeFile((dir / "link.txt").string(), limit, "Read"), "ok");
    EXPECT_EQ(ReadForeignFile((dir / "link.txt").string(), limit, "Read", LinkUse::Follow), "ok");
    // By default ReadForeignFile does not follow links, so the link it has just read with
    // LinkUse::Follow is now refused.
    EXPECT_EQ(ErrorOf([&] { ReadForeignFile((dir / "link.txt").string(), limit, "Read"); }), "Read failed");

    for (const RefusedFile& refused : MakeRefusedFiles(dir.Path(), ".txt", limit, "1 MB")) {
        // All three ways to read a foreign file must refuse it with the same text: the caller's
        // label, then the reason that belongs to this kind of file.
        const std::string expected = "Read: " + refused.error;
        EXPECT_EQ(ErrorOf([&] { stream.ReadWholeFile(refused.path, limit, "Read"); }), expected) << refused.kind;
        // A refusal must not leave the stream open on the file it refused.
        EXPECT_FALSE(stream.IsOpen()) << refused.kind;
        EXPECT_EQ(ErrorOf([&] { stream.OpenLimitedInput(refused.path, limit, "Read"); }), expected) << refused.kind;
        EXPECT_EQ(ErrorOf([&] { ReadForeignFile(refused.path, limit, "Read", LinkUse::Follow); }), expected)
            << refused.kind;
    }
}
