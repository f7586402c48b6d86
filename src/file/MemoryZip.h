#pragma once
// A ZIP archive built in memory. Entries are compressed when the archive is finished; a finished
// archive's entries can then be copied into another archive as they are, without compressing
// them again, so that several threads can compress parts of one archive.
#include <string>
#include <string_view>

struct zip;
struct zip_source;

class MemoryZip {
public:
    // Throws FileException when the library cannot make the archive.
    MemoryZip();
    ~MemoryZip();
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;

    // Each throws FileException (with the library's or the file's error); the archive stays
    // usable. Not after Finish.
    void AddBytes(std::string_view entryName, std::string_view bytes);
    void AddFile(std::string_view entryName, const std::string& path);
    // Every entry of the finished archive, in its order, with its compressed data as it is.
    void CopyEntries(const MemoryZip& from);

    // Compresses what was added. Throws FileException.
    void Finish();
    // Of a finished archive.
    int Count() const;
    // The finished archive's file; an archive without entries is the bare end record.
    std::string Bytes() const;

private:
    [[noreturn]] void Fail(std::string_view what) const;

    zip_source* m_buffer = nullptr;  // the archive's bytes
    zip* m_archive = nullptr;        // writing until Finish, then reading
    bool m_finished = false;
};
