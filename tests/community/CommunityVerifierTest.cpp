#include "community/CommunityVerifier.h"

#include <gtest/gtest.h>

using tarnwick::CommunityVerifier;

TEST(CommunityVerifier, AcceptsOnlyAsciiHexadecimalDigits) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"", true},
        {"0aF9", true},
        {"0123456789abcdefABCDEF", true},
        {"g", false},
        {"0x1f", false},
        {" 0a", false},
        {QStringLiteral("\uFF10"), false},       // full-width digit zero
        {QStringLiteral("\uFF41\uFF26"), false}, // full-width a and F
        {QStringLiteral("\u0661"), false},       // Arabic-Indic digit one
        {QStringLiteral("a\u0301"), false},      // a letter with a combining accent
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(CommunityVerifier::isHex(text), expected) << text.toStdString();
    }
}
