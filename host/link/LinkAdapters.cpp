/*
 * Turns a setup file that passed its check into the line writes: each data line, up to
 * kSetupDataLines of them, becomes its first field as address and the fields after it as words.
 */
#include "host/link/LinkAdapters.h"

namespace host {

std::vector<SetupLineFields> SetupFileFieldsOf(const SetupCheckResult& checked)
{
    std::vector<SetupLineFields> lines;
    // A failed check gives an empty list, so nothing is sent.
    if (!checked.passed()) return lines;
    for (int i = 0; i < checked.lineCount && i < kSetupDataLines; ++i) {
        const auto& f = checked.lines[size_t(i)];
        SetupLineFields line;
        line.address = f[0];
        for (size_t k = 0; k < line.words.size(); ++k) line.words[k] = f[k + 1];
        lines.push_back(line);
    }
    return lines;
}

}  // namespace host
