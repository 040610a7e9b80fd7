#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tarnwick::test {

// Numbers as other programs write them in their JSON files, and as the app's editors write them back: each as the
// very text it had, whether a double holds it exactly or not, in the library's own form or in another. Under any
// locale.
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
        {"withExponent", "2.5E+10", "2.5E+10", 2.5E+10},
        {"smallWithExponent", "-1.25e-3", "-1.25e-3", -1.25e-3},
        {"exponentWithoutPoint", "2.5e10", "2.5e10", 2.5e10},
        {"capitalExponentOfAnInteger", "1E3", "1E3", 1E3},
        {"trailingZero", "1.50", "1.50", 1.50},
        {"integerNegativeZero", "-0", "-0", 0.0},
        {"integer", "42", "42", 42.0},
        {"negativeInteger", "-17", "-17", -17.0},
        {"largestUnsigned", "18446744073709551615", "18446744073709551615", 18446744073709551615.0},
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
