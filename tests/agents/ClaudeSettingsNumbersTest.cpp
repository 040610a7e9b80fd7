// Numbers in Claude Code's settings.json across an edit, under the C locale and under one with a decimal comma.
#include "AgentsTestSupport.h"
#include "NumberTexts.h"
#include "ScopedLocale.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Locales, ClaudeSettingsNumbers, ::testing::ValuesIn(ScopedLocale::numberLocales),
                         [](const ::testing::TestParamInfo<const char *> &locale) {
                             return std::string(locale.param) == "C" ? "C" : "German";
                         });

} // namespace
