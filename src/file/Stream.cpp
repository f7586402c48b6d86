/*
 * Reads and writes typed values, lines and whole files over a single ByteChannel, which may be a
 * file, a serial port or a device node. Opening closes the previous channel first; Close finishes
 * the channel, while Discard drops it unfinished. The Get functions read through a ring that keeps
 * recent bytes, so Unget can hand them out again. The Read functions go straight to the channel
 * and do not see pushed-back bytes, so finish what was pushed back before switching to them. Where
 * a read or write is retried, Recover clears the channel's errors and pauses first.
 */
#include "file/Stream.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "file/FileChooser.h"
#include "file/HeldFiles.h"
#include "file/Log.h"
#include "file/SafeFile.h"
#include "file/SerialPort.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"

namespace {

// Finds a byte sequence in a stream of characters, also where a partial match overlaps the
// real one ("ab" in "aab").
class SequenceMatcher {
public:
    // Keeps a view, not a copy: the characters of the pattern must outlive the matcher.
    explicit SequenceMatcher(std::string_view pattern) : m_pattern(pattern) {}
    // The pattern byte the next character is compared with.
    char Expected() const { return m_pattern[m_tail.size()]; }
    // True once the characters fed end with the whole pattern.
    bool Feed(char c)
    {
        // The tail is shortened from the front until it starts the pattern again. For "ab" fed
        // "aab", the second 'a' makes "aa", which is cut to "a", and 'b' then completes the match.
        // The loop ends at the latest with an empty tail, which starts any pattern.
        m_tail.push_back(c);
        while (!std::string_view(m_pattern).starts_with(m_tail))
            m_tail.erase(0, 1);
        return m_tail.size() == m_pattern.size();
    }

private:
    std::string_view m_pattern;
    std::string m_tail;  // longest end of the input that starts the pattern
};

// A wrong count is a programming error, so it throws std::invalid_argument even in calls made with
// noThrow. The limit of 4 matches the four-byte buffers of GetUInt and ReadUInt.
void CheckByteCount(int n)
{
    if (n < 1 || n > 4)
        throw std::invalid_argument("byte count must be 1 to 4");
}

// Starts with the last byte, the most significant one: 34 12 gives 0x12, then 0x1234.
std::uint32_t LittleEndian(const unsigned char* bytes, int n)
{
    std::uint32_t value = 0;
    for (int k = n - 1; k >= 0; --k)
        value = (value << 8) | bytes[k];
    return value;
}

// Takes the lowest bits of value as a two's complement number; bits must be at least 1. With 8
// bits, 0xFE has the sign bit 0x80 set and the mask is 0xFF, so the result is 254 - 255 - 1 = -2.
long SignExtend(unsigned long value, int bits)
{
    const unsigned long signBit = 1UL << (bits - 1);
    const unsigned long mask = (signBit << 1) - 1;
    value &= mask;
    return (value & signBit) != 0 ? static_cast<long>(value) - static_cast<long>(mask) - 1 : static_cast<long>(value);
}

// The extension without its dot, in lower case: "data.TXT" gives "txt". It is empty when the name
// has none.
std::string LowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return text::ToLower(extension);
}

}  // namespace

Stream::Stream() = default;

Stream::~Stream()
{
    // Close is virtual, but a subclass has already been destroyed here: close the device only.
    m_channel.reset();
}

// Leaves by throwing in every case. Callers such as RequireChannel rely on that: they use a
// pointer right after the check that calls this. A systemError of 0 marks a failure of the data,
// such as a bad number, rather than of the system.
void Stream::Fail(std::string_view what, std::string_view suffix, int systemError)
{
    std::string message = std::string(what).append(suffix);
    // Ports report a device that went away (unplugged, hung up) as ENODEV.
    if (systemError == ENODEV)
        message += ": device lost";
    throw FileException(std::move(message), systemError);
}

ByteChannel& Stream::RequireChannel(std::string_view what) const
{
    if (!m_channel)
        Fail(what, " failed", EBADF);
    return *m_channel;
}

// ---- opening and closing

bool Stream::OpenFile(const std::string& path, std::string_view kind, FileAccess access, FileCreation creation,
                      bool /*binary*/)
{
    Trace("OpenFile\r\n");
    // The old channel is finished before anything of the new file is recorded. m_path is then set
    // even if the open fails, so it names the file last tried.
    Close();
    m_path = path;
    // Sets errno after the log call, which may change it, so that the caller can still find the
    // reason there.
    const auto refuse = [&](int error) {
        WriteLogFormat("Failed to create %s file: '%s': %s\r\n", kind, path, GetErrorText(error));
        errno = error;
        return false;
    };
    // A file written anew appears whole at Close, never half-written, and the old one stays
    // until then.
    if (access == FileAccess::Write && creation == FileCreation::CreateAlways) {
        // Without a replaceable target, the code goes on to the plain FileChannel below and writes
        // to the path directly.
        if (const std::optional<std::string> target = ReplaceableTarget(path)) {
            try {
                m_channel = std::make_unique<ReplacingFileChannel>(*target);
            } catch (const FileException& e) {
                return refuse(e.SystemError());
            }
            return true;
        }
    }
    auto channel = std::make_unique<FileChannel>(path.c_str(), access, creation);
    // The channel goes into m_channel only once it is known to be open, so a refused file leaves
    // the stream closed.
    if (!channel->IsOpen())
        return refuse(channel->OpenError());
    m_channel = std::move(channel);
    return true;
}

bool Stream::OpenInputFile(const std::string& path, FileCreation creation, bool binary)
{
    return OpenFile(path, "input", FileAccess::Read, creation, binary);
}

bool Stream::OpenOutputFile(const std::string& path, FileCreation creation, bool binary)
{
    return OpenFile(path, "output", FileAccess::Write, creation, binary);
}

bool Stream::OpenLimitedInput(const std::string& path, std::int64_t maxBytes, std::string_view what)
{
    Close();
    m_path = path;
    RefuseHeldFile(path, what);
    // Without blocking: a FIFO would wait for a writer for ever.
    const int fd = OpenDescriptor(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because writing the log may overwrite errno before the caller reads it.
        const int error = errno;
        // A missing file is an answer for the caller, who may be trying where a file could be.
        if (error != ENOENT)
            WriteLogFormat("Failed to create input file: '%s': %s\r\n", path, GetErrorText(error));
        errno = error;
        return false;
    }
    auto channel = std::make_unique<FileChannel>(fd);
    // Runs before the channel is stored: if the check throws, the stream stays closed and the
    // local channel is destroyed on the way out.
    CheckForeignFile(fd, maxBytes, what);
    m_channel = std::move(channel);
    return true;
}

// Opens with OpenAlways, so it does not take the replacing route of OpenFile, which needs
// CreateAlways. The position is then moved to the end, to write after what is there.
bool Stream::OpenAppendFile(const std::string& path, bool binary)
{
    if (!OpenFile(path, "append", FileAccess::Write, FileCreation::OpenAlways, binary))
        return false;
    Seek(0, SeekFrom::End);
    return true;
}

bool Stream::OpenInputFileDlg(std::string_view title, std::string_view filter, bool open, FileCreation creation)
{
    Trace("OpenInputFileDlg\r\n");
    return OpenChosen(FileChooserService::Get().ChooseOpen(title, filter), open, false, creation);
}

bool Stream::OpenOutputFileDlg(std::string_view title, std::string_view filter, std::string_view fileName,
                               std::string_view defaultExtension, bool open, FileCreation creation)
{
    Trace("OpenOutputFileDlg\r\n");
    return OpenChosen(FileChooserService::Get().ChooseSave(title, filter, fileName, defaultExtension), open, true,
                      creation);
}

// Returns false both when the dialog was cancelled and when the file could not be opened, but
// shows a message only for the latter. With open false, the choice is just recorded and counts as
// success.
bool Stream::OpenChosen(const std::optional<std::string>& chosen, bool open, bool output, FileCreation creation)
{
    if (!chosen)
        return false;
    SetChosenFile(*chosen);
    if (!open || (output ? OpenOutputFile(*chosen, creation) : OpenInputFile(*chosen, creation)))
        return true;
    ShowMessage(text::Format("Could not open file '%s' for %s.\r\n%s", *chosen, output ? "writing" : "reading",
                             GetErrorText()));
    return false;
}

// Takes ownership of the channel. The old one is closed first; if that throws, the new one is
// destroyed and not attached.
void Stream::Attach(std::unique_ptr<ByteChannel> channel, std::string path)
{
    Close();
    m_channel = std::move(channel);
    m_path = std::move(path);
}

// Does nothing on a closed stream, so a second call is harmless. An exception from Finish reaches
// the caller with m_channel already empty.
void Stream::Close()
{
    if (m_channel) {
        Trace("Close\r\n");
        // The channel goes also when finishing it fails.
        const std::unique_ptr<ByteChannel> channel = std::move(m_channel);
        channel->Finish();
    }
}

// Skips the Finish that Close would run. WriteWholeFile needs this after an error, so that
// half-written content is not completed as if it were good.
void Stream::Discard()
{
    m_channel.reset();
}

// Sets path, name and extension together. OpenFile and Attach change the path alone, so
// GetFileTitle follows the last chosen file.
void Stream::SetChosenFile(const std::string& path)
{
    const std::filesystem::path chosen(path);
    m_path = path;
    m_name = chosen.filename().string();
    m_extension = LowerExtension(chosen);
}

std::string Stream::GetFileTitle() const
{
    return std::filesystem::path(m_name).stem().string();
}

// Keeps the closing slash, so a file name can be appended directly: "/a/b.txt" gives "/a/". A path
// without a slash gives an empty string.
std::string Stream::GetFolder() const
{
    const std::size_t slash = m_path.find_last_of('/');
    return slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
}

// ---- whole files

std::int64_t Stream::GetSize()
{
    Trace("GetSize\r\n");
    return m_channel ? m_channel->Size() : -1;
}

bool Stream::Seek(std::int64_t distance, SeekFrom from)
{
    return m_channel && m_channel->Seek(distance, from);
}

// Uses this stream itself, so whatever was open is closed and the stream ends up closed. A file
// that cannot be opened gives -1.
std::int64_t Stream::GetFileSize(const std::string& path)
{
    if (!OpenInputFile(path))
        return -1;
    const std::int64_t size = GetSize();
    Close();
    return size;
}

// An empty result stands for an empty file as well as for one that could not be opened. Errors
// after opening throw, with the stream closed first.
std::string Stream::ReadWholeFile(const std::string& path, std::int64_t maxBytes, std::string_view what)
{
    if (!OpenLimitedInput(path, maxBytes, what))
        return {};
    std::string content;
    try {
        content = ReadAllBounded(*m_channel, maxBytes, what);
    } catch (...) {
        Close();
        throw;
    }
    Close();
    return content;
}

bool Stream::WriteWholeFile(const std::string& path, std::string_view text, std::string_view what)
{
    if (!OpenOutputFile(path, FileCreation::CreateAlways))
        return false;
    try {
        WriteString(text, what);
    } catch (...) {
        Discard();
        throw;
    }
    Close();
    return true;
}

// ---- the ring family

bool Stream::TakePushedBack(char& c)
{
    if (m_read == m_write)
        return false;
    c = m_ring[m_read];
    m_read = (m_read + 1) % kRingSize;
    return true;
}

// Called when no pushed-back byte is left, so moving m_read along with m_write skips nothing.
// m_taken counts how many slots hold real input, up to the ring size, and so limits how far Unget
// may go back.
void Stream::Remember(char c)
{
    m_ring[m_write] = c;
    m_write = (m_write + 1) % kRingSize;
    m_read = m_write;
    m_taken = std::min(m_taken + 1, kRingSize);
}

// With noThrow there is one attempt, and a closed stream, an error or no data all give false.
// Otherwise an empty read is followed by Recover and one more attempt. c is changed only on
// success.
bool Stream::TakeIntoRing(char& c, std::string_view what, bool noThrow)
{
    if (!m_channel) {
        if (noThrow)
            return false;
        Fail(what, " failed", EBADF);
    }
    char byte = 0;
    IoResult result = m_channel->Read(&byte, 1);
    if (result.Failed()) {
        if (noThrow)
            return false;
        Fail(what, " failed", result.error);
    }
    if (result.count == 0) {
        if (noThrow)
            return false;
        Recover();
        result = m_channel->Read(&byte, 1);
        if (result.Failed())
            Fail(what, " failed on retry", result.error);
        // A second empty read means a time-out on a port; elsewhere the data has simply ended, and
        // no system error applies.
        if (result.count == 0)
            Fail(what, " truncated on retry", Port() != nullptr ? ETIMEDOUT : 0);
    }
    Remember(byte);
    c = byte;
    return true;
}

bool Stream::GetChar(char& c, std::string_view what, bool noThrow)
{
    return TakePushedBack(c) || TakeIntoRing(c, what, noThrow);
}

bool Stream::GetChar(unsigned char& c, std::string_view what, bool noThrow)
{
    char signedChar = 0;
    if (!GetChar(signedChar, what, noThrow))
        return false;
    c = static_cast<unsigned char>(signedChar);
    return true;
}

// Steps back over bytes already handed out and returns how many it could, which may be fewer than
// asked. In a ring of 8 with both positions at 2 and enough history, Unget(3) moves m_read to (2 +
// 8 - 3) % 8 = 7, so slots 7, 0 and 1 are read again.
std::size_t Stream::Unget(std::size_t n)
{
    const std::size_t pushed = (m_write + kRingSize - m_read) % kRingSize;
    // One slot stays free: a full ring would look empty.
    n = std::min({n, m_taken - pushed, kRingSize - 1 - pushed});
    m_read = (m_read + kRingSize - n) % kRingSize;
    return n;
}

// On failure the k bytes already taken are pushed back, as far as Unget can reach, so the caller
// may try another format at the same place. The buffer may by then be partly overwritten.
bool Stream::GetBytes(void* buffer, std::size_t n, std::string_view what, bool reverse, bool noThrow)
{
    char* bytes = static_cast<char*>(buffer);
    std::size_t k = 0;
    try {
        for (; k < n; ++k) {
            char c = 0;
            if (!GetChar(c, what, noThrow)) {
                Unget(k);
                return false;
            }
            // Reversing turns big-endian input into the order LittleEndian expects: 12 34 is
            // stored as 34 12 and gives 0x1234.
            bytes[reverse ? n - 1 - k : k] = c;
        }
    } catch (const FileException&) {
        Unget(k);
        throw;
    }
    return true;
}

bool Stream::GetText(std::string& out, std::size_t n, std::string_view what, bool noThrow)
{
    // Reads into a local string, so out keeps its old value when the read fails.
    std::string read(n, '\0');
    if (!GetBytes(read.data(), n, what, false, noThrow))
        return false;
    out = std::move(read);
    return true;
}

bool Stream::GetUInt(std::uint32_t& out, int n, std::string_view what, bool reverse, bool noThrow)
{
    CheckByteCount(n);
    unsigned char bytes[4] = {};
    if (!GetBytes(bytes, static_cast<std::size_t>(n), what, reverse, noThrow))
        return false;
    out = LittleEndian(bytes, n);
    return true;
}

bool Stream::GetInt(std::int32_t& out, int n, std::string_view what, bool reverse, bool noThrow)
{
    std::uint32_t value = 0;
    if (!GetUInt(value, n, what, reverse, noThrow))
        return false;
    out = static_cast<std::int32_t>(SignExtend(value, 8 * n));
    return true;
}

void Stream::GetScaled(double& out, int n, double factor, std::string_view what, bool reverse)
{
    std::int32_t value = 0;
    GetInt(value, n, what, reverse, false);
    out = value * factor;
}

// The whole text must be used up: "1G" in base 16 stops at 'G' and is refused. Empty text and
// values too large for unsigned long are refused too, and out then stays as it was.
bool Stream::ParseDigits(std::string_view digits, int base, long& out) const
{
    // Unsigned parsing takes digits only: no blanks, signs or "0x".
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return false;
    out = static_cast<long>(value);
    return true;
}

bool Stream::ConvertHex(const std::string& digits, int base, long& out, std::string_view what, bool noThrow)
{
    if (ParseDigits(digits, base, out))
        return true;
    if (!noThrow)
        Fail(what, " not a number", 0);
    // Puts the digits back for another attempt. When an exception is thrown instead, they stay
    // consumed.
    Unget(digits.size());
    return false;
}

bool Stream::GetHex(long& out, int digits, int base, std::string_view what, bool noThrow)
{
    std::string read;
    return GetText(read, static_cast<std::size_t>(digits), what, noThrow) && ConvertHex(read, base, out, what, noThrow);
}

bool Stream::GetSignedHex(long& out, int digits, int base, std::string_view what, bool noThrow)
{
    if (!GetHex(out, digits, base, what, noThrow))
        return false;
    // Each digit counts as 4 bits: "FFE" is 4094 in 12 bits, which becomes 4094 - 4095 - 1 = -2.
    // For other digit counts the value stays as parsed.
    if (digits >= 1 && digits <= 7)
        out = SignExtend(static_cast<unsigned long>(out), 4 * digits);
    return true;
}

bool Stream::GetHexScaled(double& out, int digits, int base, double factor, std::string_view what, bool noThrow)
{
    long value = 0;
    if (!GetSignedHex(value, digits, base, what, noThrow))
        return false;
    out = static_cast<double>(value) * factor;
    return true;
}

bool Stream::GetUntil(std::string& out, std::string_view terminator, std::string_view what, bool noThrow,
                      std::size_t max)
{
    if (terminator.empty())
        throw std::invalid_argument("GetUntil needs a terminator");
    out.clear();
    SequenceMatcher matcher(terminator);
    // Counting from the terminator's length limits the characters read, terminator included, to
    // max minus that length. With max 16 and a one-character terminator, 15 are read at most,
    // leaving 14 before the terminator. At the limit the result is false, and what was read stays
    // in out and is not pushed back.
    for (std::size_t counter = terminator.size(); counter < max; ++counter) {
        char c = 0;
        if (!GetChar(c, what, noThrow))
            return false;
        out.push_back(c);
        if (matcher.Feed(c)) {
            out.resize(out.size() - terminator.size());
            return true;
        }
    }
    return false;
}

// Strips carriage returns from both ends, also when no line feed was found. With noThrow, a last
// line without a line feed thus comes back in out together with false.
bool Stream::GetLine(std::string& out, std::string_view what, bool noThrow)
{
    const bool found = GetUntil(out, "\n", what, noThrow);
    const std::size_t first = out.find_first_not_of('\r');
    if (first == std::string::npos)
        out.clear();
    else
        out = out.substr(first, out.find_last_not_of('\r') - first + 1);
    return found;
}

// Gives no value when the terminator does not come within the limit of 16 or the text is not a
// number; the characters read stay consumed in both cases.
std::optional<long> Stream::GetNumberUntil(std::string_view terminator, std::string_view what, int base, bool noThrow)
{
    std::string read;
    if (!GetUntil(read, terminator, what, noThrow, 16))
        return std::nullopt;
    const std::optional<long long> value = text::ParseInt(read, base);
    if (!value)
        return std::nullopt;
    return static_cast<long>(*value);
}

// Skips input up to and including the pattern. There is no limit on the length: it ends with a
// match or when GetChar fails. An empty pattern matches at once without reading.
bool Stream::ProbeUntil(std::string_view pattern, std::string_view what, bool noThrow, bool trace)
{
    if (pattern.empty())
        return true;
    if (trace)
        Trace("ProbeUntil '%s'\r\n", pattern);
    SequenceMatcher matcher(pattern);
    std::size_t read = 0;
    for (;;) {
        char c = 0;
        if (!GetChar(c, what, noThrow))
            return false;
        ++read;
        // Must come before Feed, which changes the tail that Expected depends on.
        if (trace)
            Trace("%d == %d\r\n", static_cast<int>(c), static_cast<int>(matcher.Expected()));
        if (matcher.Feed(c))
            break;
    }
    if (trace)
        Trace("Discarded %d characters\r\n", read - pattern.size());
    return true;
}

// ---- the direct family

void Stream::ReadByte(char& c, std::string_view what)
{
    ReadBytes(&c, 1, what);
}

void Stream::ReadByte(unsigned char& c, std::string_view what)
{
    ReadBytes(&c, 1, what);
}

void Stream::ReadBytes(void* buffer, std::size_t n, std::string_view what)
{
    ByteChannel& channel = RequireChannel(what);
    char* bytes = static_cast<char*>(buffer);
    std::size_t received = 0;
    // Short reads add up: of 10 bytes, 4 may come first and 6 on the next attempt. After three
    // attempts that still leave a gap, the read fails as truncated, and the bytes received are not
    // pushed back.
    for (int attempt = 0; attempt < 3 && received < n; ++attempt) {
        const IoResult result = channel.Read(bytes + received, n - received);
        if (result.Failed())
            Fail(what, " failed", result.error);
        received += result.count;
        if (received < n)
            Recover();
    }
    if (received < n)
        Fail(what, " truncated", 0);
}

std::string Stream::ReadText(std::size_t n, std::string_view what)
{
    std::string read(n, '\0');
    ReadBytes(read.data(), n, what);
    return read;
}

void Stream::ReadUInt(std::uint32_t& out, int n, std::string_view what)
{
    CheckByteCount(n);
    unsigned char bytes[4] = {};
    ReadBytes(bytes, static_cast<std::size_t>(n), what);
    out = LittleEndian(bytes, n);
}

void Stream::ReadInt(std::int32_t& out, int n, std::string_view what)
{
    std::uint32_t value = 0;
    ReadUInt(value, n, what);
    out = static_cast<std::int32_t>(SignExtend(value, 8 * n));
}

void Stream::ReadScaled(double& out, int n, double factor, std::string_view what)
{
    std::int32_t value = 0;
    ReadInt(value, n, what);
    out = value * factor;
}

void Stream::ReadHex(long& out, int digits, int base, std::string_view what)
{
    if (!ParseDigits(ReadText(static_cast<std::size_t>(digits), what), base, out))
        Fail(what, " not a number", 0);
}

void Stream::ReadSignedHex(long& out, int digits, int base, std::string_view what)
{
    ReadHex(out, digits, base, what);
    if (digits >= 1 && digits <= 7)
        out = SignExtend(static_cast<unsigned long>(out), 4 * digits);
}

void Stream::ReadHexScaled(double& out, int digits, int base, double factor, std::string_view what)
{
    long value = 0;
    ReadSignedHex(value, digits, base, what);
    out = static_cast<double>(value) * factor;
}

// Accepts "\n" and "\r\n". After '\r' it has to read one more byte, and if that is not '\n' the
// byte is lost to the caller, hence Broken.
Stream::LineEnd Stream::EndOfLine(char c, std::string_view what)
{
    if (c == '\n')
        return LineEnd::Complete;
    if (c != '\r')
        return LineEnd::None;
    ReadByte(c, what);
    return c == '\n' ? LineEnd::Complete : LineEnd::Broken;
}

// Returns false once max characters are read without a line end; the rest of the line is still
// waiting in the channel.
bool Stream::ReadLine(std::string& out, std::size_t max, std::string_view what)
{
    out.clear();
    while (out.size() < max) {
        char c = 0;
        ReadByte(c, what);
        switch (EndOfLine(c, what)) {
        case LineEnd::Complete: return true;
        // Fail throws, so control does not run into the next case.
        case LineEnd::Broken: Fail(what, " bad line ending", 0);
        case LineEnd::None: out.push_back(c); break;
        }
    }
    return false;
}

void Stream::ReadLine(std::string& out, std::string_view what)
{
    out.clear();
    std::string piece;
    bool complete = false;
    while (!complete) {
        // Joins pieces until the line end: 4500 characters come as 2000, 2000 and 500. A line of
        // exactly 2000 needs a second call, which finds the line end at once and adds nothing.
        complete = ReadLine(piece, 2000, what);
        out += piece;
    }
}

// On a wrong ending, skips to the next line feed so that the following read starts on a fresh
// line. Failing to find one is only traced, but an error in the first reads still throws.
bool Stream::ExpectLineEnd(std::string_view what)
{
    char c = 0;
    ReadByte(c, what);
    if (EndOfLine(c, what) == LineEnd::Complete)
        return true;
    Trace("%s bad line ending\r\n", what);
    if (!ProbeUntil("\n", "Discard bad line", true, false))
        Trace("%s couldn't discard\r\n", what);
    return false;
}

// Makes a single read without retry, so the count may be less than n. With noThrow, 0 also stands
// for a closed stream or an error.
std::size_t Stream::ReadBlock(void* buffer, std::size_t n, std::string_view what, bool noThrow)
{
    if (!m_channel && noThrow)
        return 0;
    const IoResult result = RequireChannel(what).Read(buffer, n);
    if (result.Failed()) {
        if (noThrow)
            return 0;
        Fail(what, " failed", result.error);
    }
    return result.count;
}

std::size_t Stream::ReadAvailable(void* buffer, std::size_t n, std::string_view what)
{
    SerialPort* port = Port();
    if (port == nullptr)
        return ReadBlock(buffer, n, what);
    const IoResult result = port->ReadSome(buffer, n);
    // Tested before Failed, because silence on a port is a normal answer here; the member ReadSome
    // reports the same case as an error.
    if (result.error == ETIMEDOUT)
        return 0;
    if (result.Failed())
        Fail(what, " failed", result.error);
    return result.count;
}

// ---- writing

void Stream::Write(const void* buffer, std::size_t count, std::string_view what)
{
    if (count == 0)
        return;
    ByteChannel& channel = RequireChannel(what);
    IoResult result = channel.Write(buffer, count);
    if (result.Failed())
        Fail(what, " failed", result.error);
    // Retries only when nothing was written, so no byte goes out twice. A partial write is
    // reported as truncated instead.
    if (result.count == 0) {
        Recover();
        result = channel.Write(buffer, count);
        if (result.Failed())
            Fail(what, " failed", result.error);
    }
    if (result.count != count)
        Fail(what, " truncated", 0);
}

void Stream::WriteString(std::string_view text, std::string_view what)
{
    Write(text.data(), text.size(), what);
}

void Stream::WriteByte(unsigned char c, std::string_view what)
{
    Write(&c, 1, what);
}

// The checksum is the XOR of all characters but the first, so the sentence is passed with its
// leading character and without "*". "$AB" gives 0x41 ^ 0x42 = 0x03 and is sent as "$AB*03" with
// CR LF.
void Stream::WriteNmea(std::string_view sentence, std::string_view what)
{
    unsigned checksum = 0;
    for (std::size_t i = 1; i < sentence.size(); ++i)
        checksum ^= static_cast<unsigned char>(sentence[i]);
    WriteString(text::Format("%s*%02X\r\n", sentence, checksum), what);
}

// ---- ports and device handles

SerialPort* Stream::Port() const
{
    return dynamic_cast<SerialPort*>(m_channel.get());
}

void Stream::OpenPort(const std::string& name, int speed)
{
    // Attach would close too, but only after its argument has opened the new port. Ports are
    // opened exclusively, so opening the same one again needs the old handle gone first.
    Close();
    Attach(SerialPort::Open(name, speed), SerialPort::DevicePath(name));
}

bool Stream::SetTimeouts(long readTimeout, long writeTimeout, long interval, bool noThrow)
{
    // A serial port, or a channel standing in for one.
    auto* port = dynamic_cast<PortLine*>(m_channel.get());
    if (port == nullptr) {
        if (noThrow)
            return false;
        throw FileException("Failed to set timeouts", ENOTTY);
    }
    port->SetTimeouts(PortTimeouts::From(readTimeout, writeTimeout, interval));
    return true;
}

void Stream::SetPort(const PortSettings& settings)
{
    auto* port = dynamic_cast<PortLine*>(m_channel.get());
    if (port == nullptr)
        throw FileException("Failed to get port status", ENOTTY);
    port->SetPort(settings);
}

void Stream::OpenDevice(const std::string& path)
{
    // Closed before opening for the same reason as in OpenPort: the device is opened exclusively.
    Close();
    Attach(SerialPort::OpenDevice(path), path);
}

// ENOTTY covers a closed stream too, since Port gives null for both.
SerialPort& Stream::RequirePort(std::string_view what) const
{
    SerialPort* port = Port();
    if (port == nullptr)
        Fail(what, " failed", ENOTTY);
    return *port;
}

std::size_t Stream::IoControl(unsigned long code, void* output, std::size_t outputSize, std::string_view what)
{
    const IoResult result = RequirePort(what).Control(code, output, outputSize);
    if (result.Failed())
        Fail(what, " failed", result.error);
    return result.count;
}

std::size_t Stream::ReadSome(void* buffer, std::size_t n, std::string_view what)
{
    const IoResult result = RequirePort(what).ReadSome(buffer, n);
    if (result.error == ETIMEDOUT)
        Fail(what, " timed out", ETIMEDOUT);
    if (result.Failed())
        Fail(what, " failed", result.error);
    return result.count;
}

// Failures here are only traced, so they do not stop the retry that follows in the callers of
// Recover.
void Stream::ClearErrors()
{
    if (!m_channel)
        return;
    unsigned flags = 0;
    if (const int error = m_channel->ClearErrors(flags); error != 0)
        Trace("Failed to clear errors: %s\r\n", GetErrorText(error));
    if (flags != 0)
        Trace("Errors detected: %x\r\n", flags);
}

void Stream::Recover()
{
    ClearErrors();
    // Uses the installed clock rather than a system sleep, so a test's clock also governs the
    // pause before a retry.
    CurrentClock().Sleep(0.1);
}
