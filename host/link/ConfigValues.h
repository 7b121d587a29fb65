// The host communicator's configuration: language, access level and the
// definitions of setup variables and runtime values, as the detection
// window's load reads them from config.mdb. One process-wide set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

// One setup variable or runtime value. Name and unit are fixed-width texts
// (21 and 7 characters, counted in characters, not bytes).
struct ParamRecord {
    int32_t ParamId = 0;
    std::string ParamName;
    std::string ParamUnit;
    std::string ValueText;
    int32_t MaxValue = 0;
    int32_t MinValue = 0;
    int32_t ControllerIndex = 0;
    std::string HideMark;
    int32_t DbMax = 0;
    int32_t DbMin = 0;
};

inline constexpr int kNameWidth = 21;
inline constexpr int kUnitWidth = 7;
// Lists hold rows 0..500; numbers of parameters run 1..500, of runtime items
// 0..500.
inline constexpr int kListRows = 501;
inline constexpr int kFirstParamNumber = 1;
inline constexpr int kLastParamNumber = 500;
inline constexpr int kLastRuntimeItem = 500;

// The first `width` characters of a UTF-8 text, or the text followed by
// blanks up to `width` characters.
std::string FixedWidthText(const std::string& text, int width);

// The four characters of the controller's lock code travel as setup
// variables with these numbers; the database has no row for them.
inline constexpr std::array<int32_t, 4> kLockCodeIds{1070, 1080, 1090, 1100};

// The definitions of setup variables, found by parameter number. Every
// reader and writer goes through Find/Define: numbers 1..500 have the
// database's definitions; the lock-code ids have their own (a blank name and
// unit, no database limits); any other number has none and indexes nothing.
class ParamDefinitions {
public:
    ParamDefinitions();
    // nullptr for a number without a place.
    const ParamRecord* Find(int32_t number) const;
    ParamRecord* Find(int32_t number);
    static bool IsLockCodeId(int32_t number);

private:
    std::array<ParamRecord, kLastParamNumber> defs_{};
    std::array<ParamRecord, kLockCodeIds.size()> lockDefs_{};
};

struct ConfigValues {
    std::string LanguageSetting;
    std::string AccessLevel;
    // Parameter numbers of the selected rows in delivery order; elements
    // from ParamCount on are 0.
    std::array<int32_t, kListRows> ParamNumbers{};
    int ParamCount = 0;
    ParamDefinitions ParamDefs;
    // Runtime item numbers in row order; the three arrays below and
    // RuntimeDefs are indexed by item number (0..500).
    std::array<int32_t, kListRows> RuntimeNumbers{};
    int RuntimeCount = 0;
    std::array<ParamRecord, kListRows> RuntimeDefs{};
    std::array<int32_t, kListRows> RuntimeDivisors{};
    std::array<int32_t, kListRows> RuntimeHexFlags{};

    // "CHIN" exactly selects the Chinese texts.
    bool Chinese() const { return LanguageSetting == "CHIN"; }
};

// The process-wide values the detection window's load fills.
ConfigValues& Configuration();

}  // namespace host
