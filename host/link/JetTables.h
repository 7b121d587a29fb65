// Whole tables of an Access (Jet) database file, read through libmdb and
// handed over as plain values: the file is open only inside ReadJetTables,
// and libmdb runs only in a short-lived child process of its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct JetCell {
    enum class Kind { Null, Text, Integer, Real, Unsupported };
    Kind kind = Kind::Null;
    std::string text;     // Text: the stored text (UTF-8), possibly empty
    int64_t integer = 0;  // Integer: Byte, Integer and Long Integer columns
    double real = 0;      // Real: Single, Double and Currency columns

    // The value as a reader shows it in a message ("" for Null and Unsupported).
    std::string Shown() const;
};

struct JetColumn {
    std::string name;
    std::string typeName;
};

struct JetTable {
    std::vector<JetColumn> columns;          // by position
    std::vector<std::vector<JetCell>> rows;  // in the order the file delivers them
};

struct JetFile {
    bool ok = false;
    std::string problem;                     // what is wrong with the file when !ok
    std::map<std::string, JetTable> tables;  // the asked tables the file has
};

// Reads the named tables of the database at `path`. The file is only read
// (a lock file beside it does not matter). A file that is missing, not
// readable, empty, not a Jet database, cut short or damaged gives !ok and a
// problem text; a missing table is only absent from `tables`. A table of
// more than `maxRows` rows is refused as damaged. libmdb reads in a child
// process: a file that crashes it or keeps it going (a damaged page it
// trusts) is refused as damaged, "The file is damaged (...)", after at most
// 10 s; the caller's process never runs libmdb.
JetFile ReadJetTables(const std::string& path, const std::vector<std::string>& names, int maxRows = 65536);

// The reading child's answer: a file and its tables as bytes, and back. A
// short, overlong or otherwise malformed answer decodes to none.
std::string EncodeJetFile(const JetFile& file);
std::optional<JetFile> DecodeJetFile(std::string_view bytes);

}  // namespace host
