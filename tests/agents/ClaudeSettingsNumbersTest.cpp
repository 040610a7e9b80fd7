// Numbers in Claude Code's settings.json across an edit, under the C locale and under one with a decimal comma.
#include "AgentsTestSupport.h"
#include "NumberTexts.h"
#include "ScopedLocale.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <tuple>

using tarnwick::AgentFiles;
using tarnwick::ClaudeSettingsFile;
using tarnwick::test::AgentsTest;
using tarnwick::test::json;
using tarnwick::test::numberMembers;
using tarnwick::test::numberTexts;
using tarnwick::test::ScopedLocale;

namespace {

const QString settingsFile = QStringLiteral(".claude/settings.json");

class ClaudeSettingsNumbers : public AgentsTest, public ::testing::WithParamInterface<const char *> {
protected:
    ClaudeSettingsFile editor() {
        ClaudeSettingsFile::Patience patience;
        patience.pause = [this](std::chrono::milliseconds) { ++pauses; };
        return ClaudeSettingsFile(home.path(), log, std::move(patience));
    }
    // The file with every number of the table, in the writer's layout, and `model` when given.
    static QByteArray settingsWith(bool written, const char *model) {
        std::string text = "{\n";
        if (model != nullptr) {
            text += std::string("  \"model\": \"") + model + "\",\n";
        }
        text += "  \"numbers\": {\n" + numberMembers(written, 4) + "  }\n}\n";
        return QByteArray::fromStdString(text);
    }
};

TEST_P(ClaudeSettingsNumbers, KeepTheirTextAcrossAnEdit) {
    const ScopedLocale locale(GetParam());
    if (std::string(GetParam()) == ScopedLocale::german) {
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the test would not show what it is for";
    }
    home.write(settingsFile, settingsWith(false, nullptr));

    EXPECT_TRUE(editor().update([](std::optional<json> &settings) {
        (*settings)["model"] = "opus";
        return true;
    }));
    EXPECT_EQ(home.read(settingsFile), settingsWith(true, "opus"));

    // Once in the writer's form, a number's bytes come back exactly, edit after edit.
    EXPECT_TRUE(editor().update([](std::optional<json> &settings) {
        settings->erase("model");
        return true;
    }));
    EXPECT_EQ(home.read(settingsFile), settingsWith(true, nullptr));
}

TEST_P(ClaudeSettingsNumbers, AreReadAsTheirValues) {
    const ScopedLocale locale(GetParam());
    for (const auto &number : numberTexts()) {
        SCOPED_TRACE(number.name);
        const QByteArray text = QByteArray::fromStdString("[" + number.inFile + "]");
        const std::optional<json> value = AgentFiles::parseJson(text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ((*value)[0].get<double>(), number.value);
    }
    // Too large for any double, whatever the locale: not a JSON text the app can keep.
    EXPECT_EQ(AgentFiles::parseJson("[1.5e400]", AgentFiles::Numbers::keepText), std::nullopt);
}

// A number kept as its text is held as a string, yet never read as one.
TEST_P(ClaudeSettingsNumbers, AKeptNumberIsNoString) {
    const ScopedLocale locale(GetParam());
    const std::optional<json> value =
        AgentFiles::parseJson(R"({"kept": 1.50, "exact": 1.5, "text": "1.50"})", AgentFiles::Numbers::keepText);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(AgentFiles::isKeptNumber((*value)["kept"]));
    EXPECT_EQ(AgentFiles::stringValue((*value)["kept"]), std::nullopt);
    EXPECT_FALSE(AgentFiles::isKeptNumber((*value)["exact"]));
    EXPECT_EQ((*value)["exact"].get<double>(), 1.5);
    EXPECT_FALSE(AgentFiles::isKeptNumber((*value)["text"]));
    EXPECT_EQ(AgentFiles::stringValue((*value)["text"]), QStringLiteral("1.50"));
}

// The app's own numbers are printed in the writer's form, beside the user's that keep theirs.
TEST_P(ClaudeSettingsNumbers, TheAppsOwnNumbersArePrintedInTheWritersForm) {
    const ScopedLocale locale(GetParam());
    home.write(settingsFile, "{\n  \"mine\": 2.5e10\n}\n");

    EXPECT_TRUE(editor().update([](std::optional<json> &settings) {
        (*settings)["ours"] = json::array({2.5e10, 1.5, -0.0, 1000});
        return true;
    }));
    EXPECT_EQ(home.read(settingsFile), "{\n"
                                       "  \"mine\": 2.5e10,\n"
                                       "  \"ours\": [\n"
                                       "    25000000000.0,\n"
                                       "    1.5,\n"
                                       "    -0.0,\n"
                                       "    1000\n"
                                       "  ]\n"
                                       "}\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, ClaudeSettingsNumbers, ::testing::ValuesIn(ScopedLocale::numberLocales),
                         [](const ::testing::TestParamInfo<const char *> &locale) {
                             return std::string(locale.param) == "C" ? "C" : "German";
                         });

// Where numbers stand in a file of the user's: the members of its object, in the writer's layout, every key
// before "zz".
struct NumberPlace {
    const char *name;
    std::string members;
};

const NumberPlace numberPlaces[] = {
    {"inAnArray", "  \"list\": [\n    1.50,\n    -0,\n    2.5e10,\n    7\n  ]"},
    {"inNestedObjects", "  \"a\": {\n    \"b\": {\n      \"c\": 1E3\n    },\n    \"d\": 0.10\n  }"},
    {"inArraysOfArrays", "  \"m\": [\n    [\n      -0.0,\n      1e-400\n    ],\n    [\n      -0\n    ]\n  ]"},
    {"beforeAStringHoldingOne", "  \"n\": 1.50,\n  \"s\": \"1.50\""},
    {"afterAStringEndingInAnEscapedQuote", "  \"s\": \"a\\\"-0 1e5\",\n  \"t\": -0"},
    {"afterAStringEndingInABackslash", "  \"s\": \"x\\\\\",\n  \"t\": 2.50"},
    {"asAKeysText", "  \"-0\": 1.0e0,\n  \"1.50\": -0"},
};

class ClaudeSettingsNumberPlaces : public AgentsTest,
                                   public ::testing::WithParamInterface<std::tuple<const char *, NumberPlace>> {};

TEST_P(ClaudeSettingsNumberPlaces, KeepTheirBytesAcrossAnEdit) {
    const ScopedLocale locale(std::get<0>(GetParam()));
    const std::string &members = std::get<1>(GetParam()).members;
    const QByteArray original = QByteArray::fromStdString("{\n" + members + "\n}\n");
    home.write(settingsFile, original);
    ClaudeSettingsFile::Patience patience;
    patience.pause = [this](std::chrono::milliseconds) { ++pauses; };
    const ClaudeSettingsFile file(home.path(), log, std::move(patience));

    EXPECT_TRUE(file.update([](std::optional<json> &settings) {
        (*settings)["zz"] = true;
        return true;
    }));
    EXPECT_EQ(home.read(settingsFile), QByteArray::fromStdString("{\n" + members + ",\n  \"zz\": true\n}\n"));

    EXPECT_TRUE(file.update([](std::optional<json> &settings) {
        settings->erase("zz");
        return true;
    }));
    EXPECT_EQ(home.read(settingsFile), original);
}

INSTANTIATE_TEST_SUITE_P(Places, ClaudeSettingsNumberPlaces,
                         ::testing::Combine(::testing::ValuesIn(ScopedLocale::numberLocales),
                                            ::testing::ValuesIn(numberPlaces)),
                         [](const auto &param) {
                             return std::string(std::get<0>(param.param)) == "C"
                                        ? std::string("C_") + std::get<1>(param.param).name
                                        : std::string("German_") + std::get<1>(param.param).name;
                         });

} // namespace
