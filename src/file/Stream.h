#pragma once
// The byte stream of the system: local files here, serial ports and USB handles through their
// own ByteChannel, FTP and HTTP through subclasses, HTML pages on top.
//
// Two reading families:
// - the ring family (GetChar and the Get... readers) keeps the last 256 characters taken, so
//   callers can push characters back with Unget; a no-throw flag turns failure into false;
// - the direct family (ReadByte, ReadBytes and the Read... readers) reads the device directly,
//   retries short reads and always throws. It does not see pushed-back characters.
// Every operation takes "what", the caller's name for it, from which failure texts are made
// ("<what> failed"). Failures throw FileException.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file/ByteChannel.h"
#include "file/FileException.h"
#include "platform/Text.h"

class SerialPort;
struct PortSettings;
struct HtmlHead;

class Stream {
public:
    static constexpr std::size_t kRingSize = 256;
    // The longest text GetUntil (out, ...) and GetLine read before they give up.
    static constexpr std::size_t kUntilLimit = 2000;

    Stream();
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Opening and closing. A failed open is logged ("Failed to create <kind> file: ...") and
    // returns false; an open stream is closed first.
    virtual bool OpenFile(const std::string& path, std::string_view kind, FileAccess access, FileCreation creation,
                          bool binary);
    bool OpenInputFile(const std::string& path, FileCreation creation = FileCreation::OpenExisting,
                       bool binary = false);
    bool OpenOutputFile(const std::string& path, FileCreation creation = FileCreation::CreateAlways,
                        bool binary = false);
    // Opens a file from outside for reading (SafeFile.h): false when it cannot be opened, logged
    // unless the file is missing (errno ENOENT); FileException when it is no regular file, is
    // larger than maxBytes, the most its format holds (FileLimits.h), or is held (HeldFiles.h).
    bool OpenLimitedInput(const std::string& path, std::int64_t maxBytes, std::string_view what);
    // Opens (creating if needed) for writing at the end.
    bool OpenAppendFile(const std::string& path, bool binary = false);
    // Opens with a file chosen by the user (FileChooser); false when cancelled or when the file
    // cannot be opened, which the user is told. With open false the choice is only stored.
    bool OpenInputFileDlg(std::string_view title, std::string_view filter, bool open = true,
                          FileCreation creation = FileCreation::OpenExisting);
    bool OpenOutputFileDlg(std::string_view title, std::string_view filter, std::string_view fileName,
                           std::string_view defaultExtension, bool open = true,
                           FileCreation creation = FileCreation::CreateAlways);
    // Opens a result page and writes its head (HtmlStream.h); CloseHtml writes the footer and
    // closes. Works on every kind of stream, FTP included.
    bool OpenHtmlFile(const std::string& path, const HtmlHead& head,
                      FileCreation creation = FileCreation::CreateAlways);
    void CloseHtml();
    // Puts another device (a port, a USB handle, memory) behind the stream, closing the old one.
    void Attach(std::unique_ptr<ByteChannel> channel, std::string path = {});
    // Closes, completing what the device has to complete (a file written anew takes its name);
    // throws FileException when that fails.
    virtual void Close();
    // Closes without completing: a file being written anew is dropped, its old content stays.
    void Discard();
    bool IsOpen() const { return m_channel != nullptr; }

    // Names: the path opened or chosen; the chosen file's name and lower-case extension.
    const std::string& Path() const { return m_path; }
    const std::string& Name() const { return m_name; }
    const std::string& Extension() const { return m_extension; }
    // Stores a chosen file's path, name and extension, as the file dialogs do.
    void SetChosenFile(const std::string& path);
    // The chosen name without its extension; the folder of the path, ending with '/'.
    std::string GetFileTitle() const;
    std::string GetFolder() const;

    // File information and whole files.
    std::int64_t GetSize();
    bool Seek(std::int64_t distance, SeekFrom from);
    // Size of the file at path, -1 when it cannot be opened.
    std::int64_t GetFileSize(const std::string& path);
    // The whole file from outside, empty when it cannot be opened; FileException as for
    // OpenLimitedInput, and when it grows past maxBytes while it is read.
    std::string ReadWholeFile(const std::string& path, std::int64_t maxBytes, std::string_view what);
    bool WriteWholeFile(const std::string& path, std::string_view text, std::string_view what);

    // The ring family.
    virtual bool GetChar(char& c, std::string_view what, bool noThrow = false);
    bool GetChar(unsigned char& c, std::string_view what, bool noThrow = false);
    // Pushes back up to n characters taken before; never more than were taken, nor more than
    // the ring holds. Returns how many were pushed back.
    std::size_t Unget(std::size_t n = 1);
    // Whether characters pushed back wait to be taken again.
    bool HasPushedBack() const { return m_read != m_write; }
    // n characters; with reverse the first goes to index n-1. On failure those taken by this
    // call are pushed back.
    bool GetBytes(void* buffer, std::size_t n, std::string_view what, bool reverse = false, bool noThrow = false);
    // n characters as text; out is assigned only on success.
    bool GetText(std::string& out, std::size_t n, std::string_view what, bool noThrow = false);
    // n bytes (1 to 4), least significant first (most significant first with reverse).
    bool GetUInt(std::uint32_t& out, int n, std::string_view what, bool reverse = false, bool noThrow = false);
    // GetUInt sign-extended from bit 8n-1.
    bool GetInt(std::int32_t& out, int n, std::string_view what, bool reverse = false, bool noThrow = false);
    // GetInt times factor; always throws on failure.
    void GetScaled(double& out, int n, double factor, std::string_view what, bool reverse = false);
    // digits characters, each a digit of base (no blanks, signs or prefixes). On a bad digit the
    // characters are pushed back (noThrow) or "<what> not a number" is thrown.
    bool GetHex(long& out, int digits, int base, std::string_view what, bool noThrow = false);
    // GetHex sign-extended from bit 4*digits-1 (1 to 7 digits; 8 digits are left as read).
    bool GetSignedHex(long& out, int digits, int base, std::string_view what, bool noThrow = false);
    bool GetHexScaled(double& out, int digits, int base, double factor, std::string_view what, bool noThrow = false);
    // Characters up to and including terminator (not empty). out gets the text before the
    // terminator, or everything read on failure. Gives up (false) after max minus the
    // terminator's length characters.
    bool GetUntil(std::string& out, std::string_view terminator, std::string_view what, bool noThrow = false,
                  std::size_t max = kUntilLimit);
    // A line ending in LF, without carriage returns at either end.
    bool GetLine(std::string& out, std::string_view what, bool noThrow = false);
    // The number before terminator in base; nothing when the text read is not a whole number
    // or the read failed (noThrow).
    std::optional<long> GetNumberUntil(std::string_view terminator, std::string_view what, int base = 10,
                                       bool noThrow = false);
    // Reads and discards until the byte sequence has been seen (and consumed).
    bool ProbeUntil(std::string_view pattern, std::string_view what, bool noThrow = false, bool trace = false);

    // The direct family: always throws on failure.
    void ReadByte(char& c, std::string_view what);
    void ReadByte(unsigned char& c, std::string_view what);
    // n bytes in up to three attempts, recovering between them; "<what> truncated" after that.
    void ReadBytes(void* buffer, std::size_t n, std::string_view what);
    std::string ReadText(std::size_t n, std::string_view what);
    void ReadUInt(std::uint32_t& out, int n, std::string_view what);
    void ReadInt(std::int32_t& out, int n, std::string_view what);
    void ReadScaled(double& out, int n, double factor, std::string_view what);
    void ReadHex(long& out, int digits, int base, std::string_view what);
    void ReadSignedHex(long& out, int digits, int base, std::string_view what);
    void ReadHexScaled(double& out, int digits, int base, double factor, std::string_view what);
    // A line ending in LF or CR LF (a lone CR throws "<what> bad line ending"). Returns false
    // when max bytes came without a line end; out then holds them.
    bool ReadLine(std::string& out, std::size_t max, std::string_view what);
    // A whole line of any length.
    void ReadLine(std::string& out, std::string_view what);
    // Consumes a line end; otherwise discards the rest of the line and returns false.
    bool ExpectLineEnd(std::string_view what);
    // One read of up to n bytes; 0 at the end of a file (and on failure with noThrow).
    std::size_t ReadBlock(void* buffer, std::size_t n, std::string_view what, bool noThrow = false);
    // Up to n bytes of what has come. On a port or device handle it waits one read time-out for
    // the first byte and 0 means the device stayed silent that long; elsewhere as ReadBlock.
    std::size_t ReadAvailable(void* buffer, std::size_t n, std::string_view what);

    // Writing.
    virtual void Write(const void* buffer, std::size_t count, std::string_view what);
    void WriteString(std::string_view text, std::string_view what);
    void WriteByte(unsigned char c, std::string_view what);
    template <typename... Args> void WriteFormat(std::string_view format, const Args&... args)
    {
        WriteString(text::Format(format, args...), "Write");
    }
    // Writes "$..." followed by "*<checksum>\r\n".
    void WriteNmea(std::string_view sentence, std::string_view what);

    // Serial ports and device handles (SerialPort). OpenPort opens name exclusively at speed,
    // 8N1, 1000/1000 ms time-outs, and throws FileException; what it opened is closed again.
    void OpenPort(const std::string& name, int speed);
    // Read and write constants in ms (multipliers a 25th of them), the gap allowed between two
    // received bytes (negative: none). Without a port: false with noThrow, else throws
    // "Failed to set timeouts".
    bool SetTimeouts(long readTimeout, long writeTimeout, long interval, bool noThrow = false);
    // Line settings of the open port; without one throws "Failed to get port status".
    void SetPort(const PortSettings& settings);
    // Opens a device node; a failure is thrown at once ("Failed to open device %s").
    void OpenDevice(const std::string& path);
    // A device control request; returns the bytes put into output; "<what> failed".
    std::size_t IoControl(unsigned long code, void* output, std::size_t outputSize, std::string_view what);
    // Up to n bytes once at least one has come; "<what> timed out" when none came in time.
    std::size_t ReadSome(void* buffer, std::size_t n, std::string_view what);
    // The open port or device handle; null for files and other devices.
    SerialPort* Port() const;

    // Clears a port's error state; Recover then waits 100 ms.
    void ClearErrors();
    void Recover();

protected:
    ByteChannel* Channel() const { return m_channel.get(); }
    // Reads one character from the device into the ring (for subclasses that replace GetChar).
    bool TakeIntoRing(char& c, std::string_view what, bool noThrow);
    // Delivers the next pushed-back character, if any.
    bool TakePushedBack(char& c);
    // Stores a character taken from elsewhere into the ring, as if read.
    void Remember(char c);
    [[noreturn]] static void Fail(std::string_view what, std::string_view suffix, int systemError);

private:
    enum class LineEnd { None, Complete, Broken };

    ByteChannel& RequireChannel(std::string_view what) const;
    SerialPort& RequirePort(std::string_view what) const;
    // Whether c (just read) ends a line: LF, or CR followed by LF (read here).
    LineEnd EndOfLine(char c, std::string_view what);
    bool OpenChosen(const std::optional<std::string>& chosen, bool open, bool output, FileCreation creation);
    bool ParseDigits(std::string_view digits, int base, long& out) const;
    bool ConvertHex(const std::string& digits, int base, long& out, std::string_view what, bool noThrow);

    std::string m_path;
    std::string m_name;
    std::string m_extension;
    std::unique_ptr<ByteChannel> m_channel;
    std::array<char, kRingSize> m_ring{};
    std::size_t m_read = 0;   // next pushed-back character
    std::size_t m_write = 0;  // where the next character taken goes
    std::size_t m_taken = 0;  // characters in the ring that were really taken (up to kRingSize)
};
