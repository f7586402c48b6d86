/*
 * Builds a ZIP archive in memory with libzip. Entries are added to the open archive; Finish closes
 * it, which makes libzip write the result into m_buffer, and reopens that buffer for reading, so
 * that Bytes can return it and CopyEntries can take entries from it. The object holds its own
 * reference to m_buffer besides the one an open archive owns. libzip's error texts are passed on
 * in FileException.
 */
#include "file/MemoryZip.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "file/FileException.h"

namespace {

// The end record of an archive without entries: libzip writes no file for one.
constexpr std::string_view kEmptyArchive{"PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22};

[[noreturn]] void ThrowZipError(std::string_view what, zip_error_t* error)
{
    // Copied first, because zip_error_fini releases the text that zip_error_strerror returned.
    const std::string message = std::string(what) + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw FileException(message, 0);
}

}  // namespace

MemoryZip::MemoryZip()
{
    zip_error_t error;
    zip_error_init(&error);
    m_buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (m_buffer == nullptr)
        ThrowZipError("Cannot build ZIP archive", &error);
    // The archive releases its source when it is closed; ours stays to read the result.
    zip_source_keep(m_buffer);
    m_archive = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &error);
    if (m_archive == nullptr) {
        // Two references, from the creation and from the keep above. The failed open took over
        // neither, and the destructor does not run when a constructor throws.
        zip_source_free(m_buffer);
        zip_source_free(m_buffer);
        ThrowZipError("Cannot build ZIP archive", &error);
    }
}

MemoryZip::~MemoryZip()
{
    // Discarding drops unwritten changes and the archive's reference to the buffer; the free below
    // drops ours.
    if (m_archive != nullptr)
        zip_discard(m_archive);
    zip_source_free(m_buffer);
}

void MemoryZip::Fail(std::string_view what) const
{
    zip_error_t error;
    zip_error_init(&error);
    // The codes are copied because ThrowZipError finalizes the error it gets, and the original
    // belongs to the archive.
    zip_error_set(&error, zip_error_code_zip(zip_get_error(m_archive)),
                  zip_error_code_system(zip_get_error(m_archive)));
    ThrowZipError(what, &error);
}

void MemoryZip::AddBytes(std::string_view entryName, std::string_view bytes)
{
    // The source owns a copy: the entry is compressed later, in Finish.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    // At least one byte is requested, since malloc(0) may return null and an empty entry would
    // look like lack of memory.
    if (copy == nullptr)
        throw FileException("Out of memory for a ZIP entry", 0);
    std::memcpy(copy, bytes.data(), bytes.size());
    // The final 1 makes libzip release the block with free, hence malloc above. Until this call
    // succeeds the block is ours to free.
    zip_source_t* entry = zip_source_buffer(m_archive, copy, bytes.size(), 1);
    if (entry == nullptr) {
        std::free(copy);
        Fail("Cannot add ZIP entry");
    }
    // On success the archive owns the source; on failure it stays with us and must be freed. An
    // entry of the same name is replaced.
    if (zip_file_add(m_archive, std::string(entryName).c_str(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(entry);
        Fail("Cannot add ZIP entry");
    }
}

void MemoryZip::AddFile(std::string_view entryName, const std::string& path)
{
    std::error_code error;
    std::ifstream file;
    // On Linux a folder can be opened as a stream and fails only on reading, so it is ruled out
    // here. The overload with an error code does not throw.
    if (std::filesystem::is_regular_file(path, error))
        file.open(path, std::ios::binary);
    if (!file.is_open())
        throw FileException("Cannot open " + path, 0);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        throw FileException("Cannot read " + path, 0);
    AddBytes(entryName, bytes);
}

void MemoryZip::CopyEntries(const MemoryZip& from)
{
    // Count is 0 until from is finished, and then nothing is copied.
    const int count = from.Count();
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(from.m_archive, index, ZIP_FL_ENC_RAW);
        // Takes the data in compressed form, without unpacking it. It is read only when this
        // archive is closed, so from must live until our Finish.
        zip_source_t* entry = zip_source_zip(m_archive, from.m_archive, index, ZIP_FL_COMPRESSED, 0, 0);
        if (name == nullptr || entry == nullptr)
            Fail("Cannot copy ZIP entry");
        if (zip_file_add(m_archive, name, entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(entry);
            Fail("Cannot copy ZIP entry");
        }
    }
}

void MemoryZip::Finish()
{
    if (m_finished)
        return;
    // When zip_close fails the archive stays valid, so Fail can read its error and the destructor
    // can discard it.
    if (zip_close(m_archive) < 0)
        Fail("Cannot build ZIP archive");
    // zip_close has released the handle; left in place, it would be discarded a second time by the
    // destructor.
    m_archive = nullptr;
    m_finished = true;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(m_buffer, &stat) < 0 || stat.size == 0)
        return;  // no entries: nothing to read back
    zip_error_t error;
    zip_error_init(&error);
    // The reading archive will give up one reference when it goes, so it gets its own.
    zip_source_keep(m_buffer);
    m_archive = zip_open_from_source(m_buffer, ZIP_RDONLY, &error);
    if (m_archive == nullptr) {
        // Returns just the extra reference; the destructor frees the other, as the object is
        // already constructed here.
        zip_source_free(m_buffer);
        ThrowZipError("Cannot read ZIP archive", &error);
    }
}

int MemoryZip::Count() const
{
    // Entries added before Finish are not counted yet.
    return m_finished && m_archive != nullptr ? static_cast<int>(zip_get_num_entries(m_archive, 0)) : 0;
}

std::string MemoryZip::Bytes() const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(m_buffer, &stat) < 0 || stat.size == 0)
        return std::string(kEmptyArchive);
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    // The reading archive may hold the source open as well: read from the start.
    if (zip_source_open(m_buffer) < 0 || zip_source_seek(m_buffer, 0, SEEK_SET) < 0)
        throw FileException("Cannot read ZIP archive", 0);
    const zip_int64_t read = zip_source_read(m_buffer, bytes.data(), bytes.size());
    // Closed before the check, so the failing path closes it too. The comparison catches both an
    // error of -1 and a short read.
    zip_source_close(m_buffer);
    if (read != static_cast<zip_int64_t>(bytes.size()))
        throw FileException("Cannot read ZIP archive", 0);
    return bytes;
}
