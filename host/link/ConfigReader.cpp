/*
 * Turns the tables read from config.mdb into ConfigValues. LoadConfigTables reads Config, then
 * Parameter, then Runtime if asked. It has to take Config first, because its language setting
 * picks which name and unit columns Parameter and Runtime use. A problem anywhere throws a
 * LoadError naming table, row and column. That error is caught only at the top, where the values
 * go back to defaults and the text becomes the result's problem. ReadConfigDatabase asks the Jet
 * reader for just the tables that will be read. The remaining functions build the message texts
 * and the file path.
 */
#include "host/link/ConfigReader.h"

#include <optional>
#include <vector>

#include "ui/Files.h"
#include "ui/NumberText.h"

namespace host {

namespace {

const char* const kConfig = "Config";
const char* const kParameter = "Parameter";
const char* const kRuntime = "Runtime";

// A failed load: the first problem found, as a text.
struct LoadError {
    std::string text;
};

// Where a value sits, for the message that names it.
struct Place {
    // Holds references, so a Place must not outlive the table name and data it points to; each one
    // lives only inside a loop step.
    const std::string& table;
    const JetTable& data;
    int row;  // 0-based in delivery order
};

std::string CellPlace(const Place& at, int column)
{
    // Rows are shown 1-based and columns as given, from 0. Row index 0, column 2 of Config gives
    // "Table Config, row 1, column 2 (<column name>)".
    return "Table " + at.table + ", row " + std::to_string(at.row + 1) + ", column " + std::to_string(column) + " (" +
           at.data.columns[static_cast<std::size_t>(column)].name + ")";
}

LoadError CellError(const Place& at, int column, const std::string& what, const JetCell* cell = nullptr)
{
    std::string text = CellPlace(at, column) + ": " + what;
    // The cell's shown text is added, in quotes, only when a cell is passed.
    if (cell) text += ": \"" + cell->Shown() + "\"";
    return {text};
}

const JetCell& CellAt(const Place& at, int column)
{
    // No bounds check here; NeedTable has already checked that every row is at least as wide as
    // the columns the loader asks for.
    return at.data.rows[static_cast<std::size_t>(at.row)][static_cast<std::size_t>(column)];
}

// A read text column: any stored text, a zero-length one included; a number
// is taken as its decimal text; NULL stops the load.
std::string ReadText(const Place& at, int column)
{
    const JetCell& cell = CellAt(at, column);
    switch (cell.kind) {
    case JetCell::Kind::Text:
    case JetCell::Kind::Integer:
    case JetCell::Kind::Real: return cell.Shown();
    case JetCell::Kind::Null: throw CellError(at, column, "empty value");
    // Any other cell kind stops the load, naming the column's type.
    default:
        throw CellError(at, column,
                        "a column of type " + at.data.columns[std::size_t(column)].typeName + " holds no text");
    }
}

// A read number column: a whole or fractional number, or a text holding a
// decimal number, to a 32-bit signed integer (halves to the even one).
int32_t ReadNumber(const Place& at, int column)
{
    const JetCell& cell = CellAt(at, column);
    std::optional<double> value;
    switch (cell.kind) {
    case JetCell::Kind::Null: throw CellError(at, column, "empty value");
    case JetCell::Kind::Integer: value = static_cast<double>(cell.integer); break;
    case JetCell::Kind::Real: value = cell.real; break;
    case JetCell::Kind::Text:
        // A text of only spaces and tabs counts as empty, not as "not a number"; "  " gives "empty
        // value".
        if (cell.text.find_first_not_of(" \t") == std::string::npos) throw CellError(at, column, "empty value");
        value = ui::text::ReadWholeNumber(cell.text);
        // A text that ReadWholeNumber cannot read stops the load, with the text quoted in the
        // message.
        if (!value) throw CellError(at, column, "not a number", &cell);
        break;
    default:
        throw CellError(at, column,
                        "a column of type " + at.data.columns[std::size_t(column)].typeName + " holds no number");
    }
    std::optional<int32_t> rounded = ui::text::RoundToInt32(*value);
    // A value RoundToInt32 cannot represent, such as 3e9, stops the load.
    if (!rounded) throw CellError(at, column, "outside the 32-bit range", &cell);
    return *rounded;
}

const JetTable& NeedTable(const JetFile& file, const std::string& name, std::size_t columns)
{
    // Three checks in order: the table exists, it has enough columns, and every row is that wide.
    // For 10 columns the message names column 9, the last index needed.
    auto it = file.tables.find(name);
    if (it == file.tables.end()) throw LoadError{"Table " + name + " is missing"};
    if (it->second.columns.size() < columns)
        throw LoadError{"Table " + name + " has no column " + std::to_string(columns - 1) + " (it has " +
                        std::to_string(it->second.columns.size()) + " columns)"};
    for (const auto& row : it->second.rows)
        if (row.size() < columns) throw LoadError{"Table " + name + " cannot be read (the file is damaged)"};
    return it->second;
}

void LoadConfigRow(const JetFile& file, ConfigValues& v)
{
    const std::string table = kConfig;
    // Only the first row is read: column 1 is the language and column 2 the access level. Column 0
    // is not read.
    const JetTable& data = NeedTable(file, table, 3);
    // An empty Config table stops the load instead of leaving the defaults.
    if (data.rows.empty()) throw LoadError{"Table Config has no rows"};
    Place at{table, data, 0};
    v.LanguageSetting = ReadText(at, 1);
    v.AccessLevel = ReadText(at, 2);
}

bool Selected(const JetCell& filter)
{
    // Only a one-character text "V" or "v" selects a row; "VV", " V", NULL and numbers do not.
    if (filter.kind != JetCell::Kind::Text || filter.text.size() != 1) return false;
    return filter.text[0] == 'V' || filter.text[0] == 'v';
}

void LoadParameters(const JetFile& file, ConfigValues& v)
{
    const std::string table = kParameter;
    const JetTable& data = NeedTable(file, table, 10);
    int filterColumn = -1;
    // The filter column is found by name; if two columns share the name, the last one wins.
    for (std::size_t c = 0; c < data.columns.size(); ++c)
        if (data.columns[c].name == "Open_To_Eng") filterColumn = static_cast<int>(c);
    if (filterColumn < 0) throw LoadError{"Table Parameter has no column Open_To_Eng"};
    // Comes from the Config row loaded just before.
    const bool chinese = v.Chinese();
    for (int row = 0; row < static_cast<int>(data.rows.size()); ++row) {
        Place at{table, data, row};
        // Unselected rows are skipped before any conversion, so bad values in them never stop the
        // load.
        if (!Selected(CellAt(at, filterColumn))) continue;
        // The check comes before the row is added: 501 selected rows load, and the 502nd stops the
        // load.
        if (v.ParamCount == kListRows)
            throw LoadError{"Table Parameter has more than " + std::to_string(kListRows) + " selected rows"};
        int32_t number = ReadNumber(at, 1);
        // Find gives the definition slot for the number, or nullptr when it has none; a number
        // without a slot stops the load.
        ParamRecord* def = v.ParamDefs.Find(number);
        if (!def) throw CellError(at, 1, "parameter number outside 1 to 500", &CellAt(at, 1));
        // The definition is edited as a copy and written back in one assignment only after every
        // column has been read.
        ParamRecord loaded = *def;
        // Chinese reads the name from column 3 and the unit from column 6, otherwise 2 and 5;
        // column 4 is the hide mark and 8 and 9 the limits. Column 7 is not read.
        loaded.ParamName = FixedWidthText(ReadText(at, chinese ? 3 : 2), kNameWidth);
        loaded.HideMark = ReadText(at, 4);
        loaded.ParamUnit = FixedWidthText(ReadText(at, chinese ? 6 : 5), kUnitWidth);
        loaded.DbMin = ReadNumber(at, 8);
        loaded.DbMax = ReadNumber(at, 9);
        *def = loaded;
        // Numbers are listed in row order. A number selected twice is listed twice, and the later
        // row's definition replaces the earlier one.
        v.ParamNumbers[static_cast<std::size_t>(v.ParamCount++)] = number;
    }
    // A table with no selected row stops the load.
    if (v.ParamCount == 0) throw LoadError{"Table Parameter has no row with Open_To_Eng V"};
}

void LoadRuntime(const JetFile& file, ConfigValues& v)
{
    const std::string table = kRuntime;
    const JetTable& data = NeedTable(file, table, 10);
    if (data.rows.empty()) throw LoadError{"Table Runtime has no rows"};
    // Too many rows stop the load before any row is read, so RuntimeCount never passes the end of
    // RuntimeNumbers.
    if (data.rows.size() > static_cast<std::size_t>(kListRows))
        throw LoadError{"Table Runtime has more than " + std::to_string(kListRows) + " rows"};
    const bool chinese = v.Chinese();
    for (int row = 0; row < static_cast<int>(data.rows.size()); ++row) {
        Place at{table, data, row};
        // Column 0 is the item number and serves as the index into the per-item arrays, so it must
        // be 0 to 500.
        int32_t number = ReadNumber(at, 0);
        if (number < 0 || number > kLastRuntimeItem)
            throw CellError(at, 0, "runtime item number outside 0 to 500", &CellAt(at, 0));
        auto n = static_cast<std::size_t>(number);
        int32_t divisor = ReadNumber(at, 5);
        int32_t format = ReadNumber(at, 9);
        // Chinese reads the name from column 2, otherwise column 1; the unit is column 8, the
        // divisor column 5 and the format flag column 9.
        std::string name = FixedWidthText(ReadText(at, chinese ? 2 : 1), kNameWidth);
        std::string unit = FixedWidthText(ReadText(at, 8), kUnitWidth);
        // A repeated item number overwrites the earlier row's entries and is listed twice.
        v.RuntimeDivisors[n] = divisor;
        v.RuntimeHexFlags[n] = format;
        v.RuntimeDefs[n].ParamName = std::move(name);
        v.RuntimeDefs[n].ParamUnit = std::move(unit);
        v.RuntimeNumbers[static_cast<std::size_t>(v.RuntimeCount++)] = number;
    }
}

}  // namespace

ConfigReadResult LoadConfigTables(const JetFile& file, const ConfigReadOptions& options)
{
    ConfigReadResult result;
    if (!file.ok) {
        // The reader's own problem text is passed through unchanged, and ok stays false.
        result.problem = file.problem;
        return result;
    }
    try {
        LoadConfigRow(file, result.values);
        LoadParameters(file, result.values);
        if (options.readRuntime) LoadRuntime(file, result.values);
    } catch (const LoadError& error) {
        result.problem = error.text;
        // The reset means a failed load never returns part of the values.
        result.values = ConfigValues{};
        return result;
    }
    result.ok = true;
    return result;
}

ConfigReadResult ReadConfigDatabase(const std::string& path, const ConfigReadOptions& options)
{
    // Without the runtime list, Runtime is not even requested, so a file without that table still
    // loads.
    if (!options.readRuntime) return LoadConfigTables(ReadJetTables(path, {kConfig, kParameter}), options);
    return LoadConfigTables(ReadJetTables(path, {kConfig, kParameter, kRuntime}), options);
}

std::string ConfigErrorText(const std::string& path, const std::string& problem)
{
    // Lines are separated by CRLF for the message box: heading, path, problem.
    return "Configuration database error\r\n" + path + "\r\n" + problem;
}

std::string ConfigFailureLine(const std::string& path, const std::string& problem)
{
    return "Configuration database error: " + path + ": " + problem;
}

std::string ConfigDatabasePath(const std::string& folder)
{
    return ui::PathInFolder(folder, "config.mdb");
}

}  // namespace host
