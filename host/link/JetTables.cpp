/*
 * Reads named tables from an Access database file into plain cells and keeps the reader's crashes
 * and hangs out of the calling process. ReadJetTables first checks the file's header and size
 * itself, then runs the library read inside RunIsolated. The child reads the catalog, each
 * requested table and its rows, and encodes the result in a small length-prefixed binary form. The
 * parent decodes that form and accepts only a complete answer. Every failure, from a missing file
 * to a killed child, comes back as a problem sentence in the JetFile.
 */
#include "host/link/JetTables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <mdbtools.h>

#include "host/link/IsolatedRead.h"

namespace host {

std::string JetCell::Shown() const
{
    // Integers print in decimal. Reals use to_chars' shortest round-trip form, which does not
    // depend on the locale. Any other kind shows as an empty text.
    switch (kind) {
    case Kind::Text: return text;
    case Kind::Integer: return std::to_string(integer);
    case Kind::Real: {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, real);
        // A failed conversion gives an empty text, not partial digits.
        return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    default: return {};
    }
}

namespace {

constexpr unsigned char kMagic[4] = {0x00, 0x01, 0x00, 0x00};

// What the first page and the size say before libmdb sees the file: libmdb
// trusts both, so they are checked here.
std::string CheckFileShape(const std::string& path)
{
    // stat follows the path; the type check below then refuses anything that is not a regular
    // file, such as a folder or a device.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "The file does not exist";
        return std::string("The file cannot be read: ") + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) return "It is not a file";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("The file cannot be read: ") + std::strerror(errno);
    unsigned char head[0x20] = {};
    // Only the first 0x20 bytes are needed; a single read that returns fewer makes the format
    // check below fail.
    ssize_t got = read(fd, head, sizeof head);
    int readErrno = errno;
    close(fd);
    if (got < 0) return std::string("The file cannot be read: ") + std::strerror(readErrno);
    // An empty file is tested before the format check so that it gets its own message.
    if (st.st_size == 0) return "The file is empty";
    // The header must start with the four kMagic bytes, followed by one of the two format names.
    // Each name is compared over 16 bytes, one more than its visible text, so its terminating zero
    // must match as well.
    bool jet = got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, 4) == 0 &&
               (std::memcmp(head + 4, "Standard Jet DB", 16) == 0 || std::memcmp(head + 4, "Standard ACE DB", 16) == 0);
    if (!jet) return "The file is not an Access database";
    const off_t pageSize = head[0x14] == 0 ? 2048 : 4096;  // Jet 3 or Jet 4 and later
    // The file must hold at least three whole pages. With 4096-byte pages, a 10,000-byte file
    // fails as not a multiple of the page size, and an 8192-byte file fails as only two pages.
    if (st.st_size % pageSize != 0 || st.st_size < 3 * pageSize)
        return "The file is incomplete (too short or not a whole number of database pages)";
    return {};
}

// These deleters let unique_ptr close the handle and free the table definition on every early
// return.
struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFree {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// Maps the library's column types onto three kinds; any other type, Yes/No included, is
// Unsupported.
JetCell::Kind KindOf(int type)
{
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return JetCell::Kind::Integer;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY: return JetCell::Kind::Real;
    case MDB_TEXT:
    case MDB_MEMO: return JetCell::Kind::Text;
    default: return JetCell::Kind::Unsupported;
    }
}

JetCell Unsupported()
{
    JetCell cell;
    cell.kind = JetCell::Kind::Unsupported;
    return cell;
}

// One cell of the current row. Numbers are taken from their stored bytes
// (libmdb's own number texts follow the process locale).
JetCell CellOf(MdbHandle* mdb, const MdbColumn* col, const MdbField& field)
{
    JetCell cell;
    // A null field keeps the default-made cell.
    if (field.is_null) return cell;
    cell.kind = KindOf(col->col_type);
    const int start = field.start;
    const int size = field.siz;
    // Each fixed-size read must fit in the field and lie wholly inside the page buffer; for
    // example, a 4-byte long integer that starts 2 bytes before the page end is refused as
    // Unsupported.
    auto fits = [&](int need) {
        return size >= need && start >= 0 && start + need <= static_cast<int>(mdb->fmt->pg_size);
    };
    switch (col->col_type) {
    case MDB_BYTE:
        if (!fits(1)) return Unsupported();
        cell.integer = mdb_get_byte(mdb->pg_buf, start);
        break;
    case MDB_INT:
        if (!fits(2)) return Unsupported();
        // The cast to int16_t keeps the sign, so a stored 0xFFFF becomes -1 rather than 65535.
        cell.integer = static_cast<int16_t>(mdb_get_int16(mdb->pg_buf, start));
        break;
    case MDB_LONGINT:
        if (!fits(4)) return Unsupported();
        cell.integer = static_cast<int32_t>(mdb_get_int32(mdb->pg_buf, start));
        break;
    case MDB_FLOAT:
        if (!fits(4)) return Unsupported();
        cell.real = mdb_get_single(mdb->pg_buf, start);
        break;
    case MDB_DOUBLE:
        if (!fits(8)) return Unsupported();
        cell.real = mdb_get_double(mdb->pg_buf, start);
        break;
    case MDB_MONEY: {
        if (!fits(8)) return Unsupported();
        int64_t raw = 0;
        std::memcpy(&raw, mdb->pg_buf + start, 8);  // little-endian, units of 1/10000
        // For example, a stored 125000 becomes 12.5.
        cell.real = static_cast<double>(raw) / 10000.0;
        break;
    }
    case MDB_TEXT:
    case MDB_MEMO: {
        // Text is bounded on its own because its size varies: a negative size, or one that runs
        // past the page, is refused.
        if (size < 0 || start < 0 || start + size > static_cast<int>(mdb->fmt->pg_size)) return Unsupported();
        if (size == 0) break;  // a zero-length text
        char* text = mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, size);
        // The converted text is released with g_free once it has been copied; a null result leaves
        // the text empty.
        if (text) {
            cell.text = text;
            g_free(text);
        }
        break;
    }
    default: break;
    }
    return cell;
}

std::string TypeName(int type)
{
    // Readable type names for JetColumn; an unlisted type shows its number, so type 11 gives "type
    // 11".
    switch (type) {
    case MDB_BOOL: return "Yes/No";
    case MDB_BYTE: return "Byte";
    case MDB_INT: return "Integer";
    case MDB_LONGINT: return "Long Integer";
    case MDB_MONEY: return "Currency";
    case MDB_FLOAT: return "Single";
    case MDB_DOUBLE: return "Double";
    case MDB_TEXT: return "Text";
    case MDB_MEMO: return "Memo";
    default: return "type " + std::to_string(type);
    }
}

// Reads every row; an empty problem means success.
std::string ReadRows(MdbHandle* mdb, MdbTableDef* table, const std::string& name, int maxRows, JetTable& out)
{
    // Column names and type names are recorded before any row is read.
    GPtrArray* columns = mdb_read_columns(table);
    if (!columns) return "Table " + name + " cannot be read (the file is damaged)";
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        out.columns.push_back({col->name, TypeName(col->col_type)});
    }
    // fields is sized to MDB_MAX_COLS, so a table that declares more columns than that is refused
    // before any row is cracked into it.
    if (table->num_cols > MDB_MAX_COLS) return "Table " + name + " cannot be read (the file is damaged)";
    mdb_rewind_table(table);
    std::vector<MdbField> fields(MDB_MAX_COLS);
    while (mdb_fetch_row(table)) {
        // maxRows bounds the loop against a page chain that keeps yielding rows; reaching the
        // bound is an error, and the rows are not cut short.
        if (static_cast<int>(out.rows.size()) >= maxRows)
            return "Table " + name + " has more than " + std::to_string(maxRows) + " rows (the file is damaged)";
        int start = 0;
        size_t len = 0;
        // The row just fetched is located at index cur_row - 1, so a cur_row of 0 is refused.
        if (table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &len) != 0)
            return "Table " + name + " cannot be read (the file is damaged)";
        // Only the low 13 bits of start go to the library as the row's offset; a negative count,
        // or more fields than columns, marks the row as damaged.
        int count = mdb_crack_row(table, start & 0x1fff, len, fields.data());
        if (count < 0 || count > static_cast<int>(table->num_cols))
            return "Table " + name + " cannot be read (the file is damaged)";
        std::vector<JetCell> row(table->num_cols);
        for (int f = 0; f < count; ++f) {
            int colnum = fields[f].colnum;
            // Fields with an out-of-range column number are skipped, and the cells they would fill
            // stay default-made.
            if (colnum < 0 || colnum >= static_cast<int>(table->num_cols)) continue;
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, colnum));
            row[colnum] = CellOf(mdb, col, fields[f]);
        }
        out.rows.push_back(std::move(row));
    }
    // libmdb passes over data pages it cannot use; the table's own count
    // tells a damaged table from a short one.
    if (out.rows.size() != table->num_rows)
        return "Table " + name + " cannot be read (the file is damaged: " + std::to_string(out.rows.size()) + " of " +
               std::to_string(table->num_rows) + " rows)";
    return {};
}

// libmdb's part, in the reading child: the file's shape has been checked.
JetFile ReadWithLibmdb(const std::string& path, const std::vector<std::string>& names, int maxRows)
{
    JetFile result;
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb) {
        result.problem = "The file cannot be opened as a database";
        return result;
    }
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        result.problem = "The list of tables cannot be read (the file is damaged)";
        return result;
    }
    for (const auto& name : names) {
        MdbCatalogEntry* entry = nullptr;
        // Names match without regard to ASCII case, and only catalog entries of table type count.
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type == MDB_TABLE && g_ascii_strcasecmp(e->object_name, name.c_str()) == 0) {
                entry = e;
                break;
            }
        }
        // A requested table that the file lacks is skipped, not treated as an error, and the
        // result has no entry for it.
        if (!entry) continue;
        std::unique_ptr<MdbTableDef, TableFree> table(mdb_read_table(entry));
        if (!table) {
            result.problem = "Table " + name + " cannot be read (the file is damaged)";
            return result;
        }
        JetTable data;
        // The first table with a problem ends the read; tables read before it stay in the result,
        // and ok is not set.
        result.problem = ReadRows(mdb.get(), table.get(), name, maxRows, data);
        if (!result.problem.empty()) return result;
        // The table is stored under the name as requested, not as the catalog spells it; a name
        // asked for twice is read twice but stored once.
        result.tables.emplace(name, std::move(data));
    }
    // ok is set only after every requested name has been processed.
    result.ok = true;
    return result;
}

// ---- The reading child's answer ------------------------------------------
// "JET1", then the file: ok (1 byte), problem, the number of tables and each
// table (name, columns, rows), then "END1". A count is 4 bytes, a text its
// byte count and its bytes, numbers little-endian; a cell is its kind (1
// byte) and, by kind, a text, an 8-byte integer or an 8-byte double.

constexpr char kAnswerStart[4] = {'J', 'E', 'T', '1'};
constexpr char kAnswerEnd[4] = {'E', 'N', 'D', '1'};

class AnswerWriter {
public:
    void Raw(const char* bytes, std::size_t n) { out_.append(bytes, n); }
    void Fixed(uint64_t value, int size)
    {
        // Writes the low size bytes of value, least significant first: Fixed(0x0102, 4) appends 02
        // 01 00 00.
        for (int k = 0; k < size; ++k) out_.push_back(char((value >> (8 * k)) & 0xFF));
    }
    void Count(std::size_t n) { Fixed(uint32_t(n), 4); }
    void Text(const std::string& text)
    {
        Count(text.size());
        out_ += text;
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// Every read checks what is left first: a short or overlong answer fails.
class AnswerReader {
public:
    explicit AnswerReader(std::string_view in) : in_(in) {}
    bool Raw(const char* expected, std::size_t n)
    {
        // The marker is consumed only when it matches.
        if (in_.size() < n || in_.compare(0, n, std::string_view(expected, n)) != 0) return false;
        in_.remove_prefix(n);
        return true;
    }
    bool Fixed(uint64_t& value, int size)
    {
        if (in_.size() < std::size_t(size)) return false;
        value = 0;
        for (int k = 0; k < size; ++k) value |= uint64_t(static_cast<unsigned char>(in_[std::size_t(k)])) << (8 * k);
        in_.remove_prefix(std::size_t(size));
        return true;
    }
    bool Count(uint32_t& n)
    {
        uint64_t v = 0;
        if (!Fixed(v, 4)) return false;
        n = uint32_t(v);
        return true;
    }
    bool Text(std::string& text)
    {
        uint32_t n = 0;
        // The length is checked against the bytes that remain, so a count larger than the input
        // fails instead of reading past it.
        if (!Count(n) || in_.size() < n) return false;
        text.assign(in_.data(), n);
        in_.remove_prefix(n);
        return true;
    }
    bool AtEnd() const { return in_.empty(); }

private:
    std::string_view in_;
};

void WriteCell(AnswerWriter& w, const JetCell& cell)
{
    // The kind's enumerator value is written as one byte, so the encoder and the decoder rely on
    // the same enumerator order.
    w.Fixed(uint8_t(cell.kind), 1);
    switch (cell.kind) {
    case JetCell::Kind::Text: w.Text(cell.text); break;
    case JetCell::Kind::Integer: w.Fixed(uint64_t(cell.integer), 8); break;
    case JetCell::Kind::Real: {
        uint64_t bits = 0;
        // The double travels as its 8 raw bytes, so its exact value, sign and NaN included, comes
        // back unchanged.
        std::memcpy(&bits, &cell.real, 8);
        w.Fixed(bits, 8);
        break;
    }
    default: break;
    }
}

bool ReadCell(AnswerReader& r, JetCell& cell)
{
    uint64_t kind = 0;
    // A kind byte above Unsupported, the highest value accepted, makes the answer unusable.
    if (!r.Fixed(kind, 1) || kind > uint64_t(JetCell::Kind::Unsupported)) return false;
    cell.kind = JetCell::Kind(kind);
    switch (cell.kind) {
    case JetCell::Kind::Text: return r.Text(cell.text);
    case JetCell::Kind::Integer: {
        uint64_t v = 0;
        if (!r.Fixed(v, 8)) return false;
        cell.integer = int64_t(v);
        return true;
    }
    case JetCell::Kind::Real: {
        uint64_t bits = 0;
        if (!r.Fixed(bits, 8)) return false;
        std::memcpy(&cell.real, &bits, 8);
        return true;
    }
    // Kinds with no payload read nothing more.
    default: return true;
    }
}

bool ReadTable(AnswerReader& r, JetTable& table)
{
    uint32_t columns = 0, rows = 0;
    if (!r.Count(columns)) return false;
    for (uint32_t c = 0; c < columns; ++c) {
        JetColumn column;
        if (!r.Text(column.name) || !r.Text(column.typeName)) return false;
        table.columns.push_back(std::move(column));
    }
    if (!r.Count(rows)) return false;
    for (uint32_t row = 0; row < rows; ++row) {
        uint32_t cells = 0;
        // Each row carries its own cell count, which is taken as written and not compared with the
        // column count.
        if (!r.Count(cells)) return false;
        std::vector<JetCell> values;
        for (uint32_t c = 0; c < cells; ++c) {
            JetCell cell;
            if (!ReadCell(r, cell)) return false;
            values.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(values));
    }
    return true;
}

// How long the reading child may take: the sample takes about a
// millisecond; a busy machine many times that.
constexpr int64_t kReadLimitNanoseconds = 10'000'000'000;
// The largest answer taken (a valid configuration is some tens of KB).
constexpr std::size_t kLargestAnswer = 64u << 20;

}  // namespace

std::string EncodeJetFile(const JetFile& file)
{
    AnswerWriter w;
    w.Raw(kAnswerStart, 4);
    // ok is a single byte, 1 or 0; the decoder refuses any other value.
    w.Fixed(file.ok ? 1 : 0, 1);
    w.Text(file.problem);
    w.Count(file.tables.size());
    for (const auto& [name, table] : file.tables) {
        w.Text(name);
        w.Count(table.columns.size());
        for (const JetColumn& c : table.columns) {
            w.Text(c.name);
            w.Text(c.typeName);
        }
        w.Count(table.rows.size());
        for (const auto& row : table.rows) {
            w.Count(row.size());
            for (const JetCell& cell : row) WriteCell(w, cell);
        }
    }
    // The end marker lets the decoder tell a whole answer from one cut short.
    w.Raw(kAnswerEnd, 4);
    return w.Take();
}

std::optional<JetFile> DecodeJetFile(std::string_view bytes)
{
    AnswerReader r(bytes);
    JetFile file;
    uint64_t ok = 0;
    uint32_t tables = 0;
    // The start marker, ok, the problem text and the table count must all be read in this order
    // before any table is read.
    if (!r.Raw(kAnswerStart, 4) || !r.Fixed(ok, 1) || ok > 1 || !r.Text(file.problem) || !r.Count(tables))
        return std::nullopt;
    file.ok = ok == 1;
    for (uint32_t t = 0; t < tables; ++t) {
        std::string name;
        JetTable table;
        // A table name that appears twice makes emplace fail, and the whole answer is refused.
        if (!r.Text(name) || !ReadTable(r, table) || !file.tables.emplace(std::move(name), std::move(table)).second)
            return std::nullopt;
    }
    // Bytes left over after the end marker also make the answer unusable.
    if (!r.Raw(kAnswerEnd, 4) || !r.AtEnd()) return std::nullopt;
    return file;
}

JetFile ReadJetTables(const std::string& path, const std::vector<std::string>& names, int maxRows)
{
    JetFile result;
    // Shape problems (missing, not a file, empty, not an Access file, incomplete) return before
    // any child is started.
    result.problem = CheckFileShape(path);
    if (!result.problem.empty()) return result;
    // libmdb trusts the pages it walks: a damaged one can crash it or keep it
    // going round. It reads in a child of its own, and only a whole answer
    // counts.
    const IsolatedAnswer answer = RunIsolated([&] { return EncodeJetFile(ReadWithLibmdb(path, names, maxRows)); },
                                              kReadLimitNanoseconds, kLargestAnswer);
    switch (answer.end) {
    case IsolatedAnswer::End::Answered:
        // A decodable answer is returned as it is, including one whose ok is false and which
        // carries the child's own problem.
        if (std::optional<JetFile> file = DecodeJetFile(answer.bytes)) return std::move(*file);
        result.problem = "The file is damaged (the database reader gave no usable answer)";
        break;
    case IsolatedAnswer::End::Signalled:
        result.problem =
            std::string("The file is damaged (the database reader stopped: ") + strsignal(answer.signal) + ")";
        break;
    case IsolatedAnswer::End::TimedOut:
        result.problem = "The file is damaged (the database reader did not finish within " +
                         std::to_string(kReadLimitNanoseconds / 1'000'000'000) + " s)";
        break;
    case IsolatedAnswer::End::Failed:
        result.problem = "The file is damaged (the database reader gave no usable answer: " + answer.problem + ")";
        break;
    }
    return result;
}

}  // namespace host
