#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tarnwick::test {

// Numbers as other programs write them in their JSON files, and as the app's editors write them back: a number a
// double holds exactly comes back in the writer's own form, any other as the very text it had. Under any locale.
struct NumberText {
    const char *name;
    std::string inFile;
    std::string written;
    double value; // as the compiler reads it, which no locale touches
};

inline const std::vector<NumberText> &numberTexts() {
    static const std::vector<NumberText> texts = {
        {"plain", "1.5", "1.5", 1.5},
        {"tenth", "0.1", "0.1", 0.1},
        {"negativeZero", "-0.0", "-0.0", -0.0},
        {"withExponent", "2.5E+10", "25000000000.0", 2.5E+10},
        {"smallWithExponent", "-1.25e-3", "-0.00125", -1.25e-3},
        {"seventeenDigits", "0.30000000000000004", "0.30000000000000004", 0.30000000000000004},
        {"moreDigitsThanADouble", "3.14159265358979323846264338327950288", "3.14159265358979323846264338327950288",
         3.14159265358979323846264338327950288},
        {"belowTheSmallestDouble", "1e-400", "1e-400", 0.0},
        {"longExponent", "1.5e0000001", "1.5e0000001", 15.0},
        {"integerBeyond64Bits", "123456789012345678901234567890", "123456789012345678901234567890",
         123456789012345678901234567890.0},
    };
    return texts;
}

// The members "<name>": <text> of numberTexts(), one a line at `indent` spaces, in the writer's order (by name),
// with the writer's commas: the inside of a JSON object as the app's editors print it.
inline std::string numberMembers(bool written, int indent) {
    std::vector<NumberText> sorted = numberTexts();
    std::sort(sorted.begin(), sorted.end(),
              [](const NumberText &a, const NumberText &b) { return std::string(a.name) < std::string(b.name); });
    std::string members;
    for (const NumberText &number : sorted) {
        if (!members.empty()) {
            members += ",\n";
        }
        members +=
            std::string(size_t(indent), ' ') + '"' + number.name + "\": " + (written ? number.written : number.inFile);
    }
    return members + '\n';
}

} // namespace tarnwick::test
