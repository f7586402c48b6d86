/*
 * Reads the tables of an Access file through libmdb and hands them over as text cells. The
 * constructor checks the file, opens it, sets the cell formats and loads the catalog, which the
 * other methods search by table name. Columns and ReadRows each read the table's definition afresh
 * and free it on return. Both number the columns alike, including those whose contents are not
 * read, so a cell's index in a row is its column's index.
 */
#include "aerotally/online/MdbTableSource.h"

#include <mdbtools.h>

#include <array>
#include <fstream>
#include <memory>

#include "aerotally/db/Database.h"
#include "platform/Text.h"

namespace {

// Every Jet 3 and Jet 4 file starts with this, and its first page is at least this long.
constexpr std::string_view kJetMagic{"\x00\x01\x00\x00Standard Jet DB", 19};
constexpr std::size_t kSmallestPage = 2048;
// Cells longer than this (long memos) are cut by libmdb.
constexpr std::size_t kBindSize = 65536;

// A file shorter than one page fails here too, as the read count falls short. The comparison
// covers the zero bytes at the start of the magic, which is why its length is given explicitly.
bool HasJetHeader(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string start(kSmallestPage, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    return in.gcount() == static_cast<std::streamsize>(kSmallestPage) && start.starts_with(kJetMagic);
}

// Types not listed become Binary, so a column of an unknown type is left unread instead of failing
// the import.
AccessType TypeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL: return AccessType::Boolean;
    case MDB_BYTE: return AccessType::Byte;
    case MDB_INT: return AccessType::Integer;
    case MDB_LONGINT: return AccessType::LongInteger;
    case MDB_MONEY: return AccessType::Currency;
    case MDB_FLOAT: return AccessType::Single;
    case MDB_DOUBLE: return AccessType::Double;
    case MDB_DATETIME: return AccessType::DateTime;
    case MDB_TEXT: return AccessType::Text;
    case MDB_OLE: return AccessType::Ole;
    case MDB_MEMO: return AccessType::Memo;
    case MDB_REPID: return AccessType::ReplicationId;
    case MDB_NUMERIC: return AccessType::Numeric;
    case MDB_COMPLEX: return AccessType::Complex;
    default: return AccessType::Binary;
    }
}

// Must agree with IsCopied in OlderDatabase.cpp: a type skipped here but copied there would arrive
// as Null in every row.
bool IsSkipped(AccessType type)
{
    return type == AccessType::Binary || type == AccessType::Ole || type == AccessType::Complex;
}

// Lets ReadTable and its callers free the definition on every way out, including an exception
// thrown by a row callback.
struct TableDefFree {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDef = std::unique_ptr<MdbTableDef, TableDefFree>;

}  // namespace

// Sole owner of the libmdb handle. It cannot be copied, since a second destructor would close the
// same handle again.
struct MdbTableSource::Handle {
    explicit Handle(MdbHandle* mdb) : mdb(mdb) {}
    ~Handle() { mdb_close(mdb); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    MdbHandle* mdb;
};

// The separate open comes first so that an unreadable file is reported differently from one that
// is not a database. The header check then keeps other files from reaching libmdb at all.
MdbTableSource::MdbTableSource(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    if (!std::ifstream(path, std::ios::binary))
        throw DBException(text::Format("'%s' cannot be opened.", name));
    if (!HasJetHeader(path))
        throw DBException(text::Format("'%s' is not an Access database.", name));
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb == nullptr)
        throw DBException(text::Format("'%s' is not an Access database.", name));
    // Owned from here on, so the exceptions below still close the file.
    m_handle = std::make_unique<Handle>(mdb);
    if (mdb->f->jet_version != MDB_VER_JET3 && mdb->f->jet_version != MDB_VER_JET4)
        throw DBException(
            text::Format("'%s' is of an Access version that cannot be imported (Jet 3 and Jet 4 can).", name));
    // The bind size must match the buffers in ReadRows, which hold this many bytes and one more.
    mdb_set_bind_size(mdb, kBindSize);
    // OlderDateValue parses exactly this layout, such as "2009-07-14 13:05:00"; change both
    // together.
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    // Yes/No cells come as "0" or "1", the only texts CellValue accepts for them.
    mdb_set_boolean_fmt_numbers(mdb);
    if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr)
        throw DBException(text::Format("The table list of '%s' cannot be read.", name));
}

// Defined here because destroying the unique_ptr needs the complete Handle, which the header only
// declares.
MdbTableSource::~MdbTableSource() = default;

std::vector<std::string> MdbTableSource::TableNames()
{
    std::vector<std::string> names;
    MdbHandle* mdb = m_handle->mdb;
    for (unsigned i = 0; i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names.emplace_back(entry->object_name);
    }
    return names;
}

namespace {

// Names are compared exactly, case included. The definition comes back with its columns loaded; an
// unknown name and an unreadable table end in the same exception.
TableDef ReadTable(MdbHandle* mdb, const std::string& name)
{
    for (unsigned i = 0; i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && name == entry->object_name) {
            TableDef table(mdb_read_table(entry));
            if (table && mdb_read_columns(table.get()) != nullptr)
                return table;
            break;
        }
    }
    throw DBException(text::Format("The table %s cannot be read.", name));
}

// The index is not checked, so it must be below num_cols. The column belongs to the table
// definition and must not be used after that is freed.
MdbColumn* ColumnAt(MdbTableDef& table, unsigned i)
{
    return static_cast<MdbColumn*>(g_ptr_array_index(table.columns, i));
}

}  // namespace

std::vector<OlderColumn> MdbTableSource::Columns(const std::string& name)
{
    TableDef table = ReadTable(m_handle->mdb, name);
    std::vector<OlderColumn> columns;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const MdbColumn* column = ColumnAt(*table, i);
        columns.push_back({column->name, TypeOf(column->col_type)});
    }
    return columns;
}

// The callback gets the same row object each time, so it must copy whatever it keeps. An exception
// from it ends the reading.
void MdbTableSource::ReadRows(const std::string& name, const std::function<void(const OlderRow&)>& onRow)
{
    TableDef table = ReadTable(m_handle->mdb, name);
    const unsigned count = table->num_cols;
    // Sized once and not resized afterwards, because libmdb keeps the addresses bound below and
    // writes each fetched row there.
    std::vector<std::vector<char>> buffers(count);
    std::vector<int> lengths(count, 0);
    std::vector<bool> bound(count, false);
    for (unsigned i = 0; i < count; ++i) {
        if (IsSkipped(TypeOf(ColumnAt(*table, i)->col_type)))
            continue;
        // Only columns that are read get a buffer: 255 of them take about 16.7 MB.
        buffers[i].assign(kBindSize + 1, '\0');
        // libmdb counts columns from 1, the vectors from 0.
        mdb_bind_column(table.get(), static_cast<int>(i) + 1, buffers[i].data(), &lengths[i]);
        bound[i] = true;
    }
    mdb_rewind_table(table.get());
    OlderRow row(count);
    while (mdb_fetch_row(table.get())) {
        // Each cell is set or reset on every pass; otherwise a Null would show the value of the
        // row before.
        for (unsigned i = 0; i < count; ++i) {
            // libmdb gives no length for Null (and for an empty text, which reads as Null).
            if (bound[i] && lengths[i] > 0)
                row[i] = std::string(buffers[i].data(),
                                     std::min<std::size_t>(static_cast<std::size_t>(lengths[i]), kBindSize));
            else
                row[i].reset();
        }
        onRow(row);
    }
}
