/*
 * Loads the entries of a ZIP archive into memory, with their names, compressed sizes and methods.
 * One opener takes a path and the other takes bytes; both pass the archive, null if opening
 * failed, to a common reader that also closes it. Failures clear ok, but entries already read are
 * still returned.
 */
#pragma once
// The entries of a ZIP file or of ZIP bytes as libzip reads them, in their order.
#include <zip.h>

#include <string>
#include <vector>

struct ZipEntry {
    std::string name;
    std::string bytes;
    zip_uint64_t compressedSize = 0;
    zip_uint16_t method = 0;
};

// Null archive (not a ZIP archive): no entries and ok false.
inline std::vector<ZipEntry> ReadZipArchive(zip_t* archive, bool* ok)
{
    std::vector<ZipEntry> entries;
    *ok = archive != nullptr;
    if (archive == nullptr)
        return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_file_t* file = zip_stat_index(archive, i, 0, &stat) == 0 ? zip_fopen_index(archive, i, 0) : nullptr;
        // An entry that cannot be opened is left out; one whose read falls short is kept, and ok
        // is false either way.
        if (file == nullptr) {
            *ok = false;
            continue;
        }
        ZipEntry entry{stat.name, std::string(stat.size, '\0'), stat.comp_size, stat.comp_method};
        if (zip_fread(file, entry.bytes.data(), entry.bytes.size()) != static_cast<zip_int64_t>(stat.size))
            *ok = false;
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

inline std::vector<ZipEntry> ReadZipFile(const std::string& path, bool* ok)
{
    int error = 0;
    return ReadZipArchive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), ok);
}

inline std::vector<ZipEntry> ReadZipBytes(const std::string& bytes, bool* ok)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller, so bytes must outlive the archive, which
    // ReadZipArchive closes.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    // A successful open takes over the source; after a failed one it must still be freed here.
    if (archive == nullptr && source != nullptr)
        zip_source_free(source);
    zip_error_fini(&error);
    return ReadZipArchive(archive, ok);
}
