#pragma once
// An Access (Jet 3 or Jet 4) file opened read-only through mdbtools' libmdb, offered as the
// tables the import copies. A thin binding: libmdb formats every cell as text.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "aerotally/online/OlderTableSource.h"

class MdbTableSource : public OlderTableSource {
public:
    // Throws DBException when the file cannot be read or is no Jet 3 or Jet 4 database.
    explicit MdbTableSource(const std::filesystem::path& path);
    ~MdbTableSource() override;
    MdbTableSource(const MdbTableSource&) = delete;
    MdbTableSource& operator=(const MdbTableSource&) = delete;

    std::vector<std::string> TableNames() override;
    std::vector<OlderColumn> Columns(const std::string& table) override;
    void ReadRows(const std::string& table, const std::function<void(const OlderRow&)>& onRow) override;

private:
    struct Handle;  // libmdb's handle, whose type is an unnamed struct
    std::unique_ptr<Handle> m_handle;
};
