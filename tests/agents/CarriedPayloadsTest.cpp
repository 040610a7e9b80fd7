// The payloads the build carries beside the app: the Claude Code band and the plug-ins for Paseo and Orca,
// as the installers read them.
#include "TempHome.h"

#include "agents/ClaudeCodeMod.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using tarnwick::ClaudeCodeMod;
using tarnwick::test::TempHome;

namespace {

const QString built = QStringLiteral(TARNWICK_BINARY_DIR "/src");

nlohmann::json readJSON(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

TEST(CarriedPayloads, TheBandIsAMarketplaceNamedTarnwickOfferingThePluginTarnwickAtThisVersion) {
    const QString band = built + QStringLiteral("/ClaudeCode/tarnwick");
    EXPECT_EQ(ClaudeCodeMod::version(band), QStringLiteral(TARNWICK_PROJECT_VERSION));
    const nlohmann::json plugin = readJSON(band + "/.claude-plugin/plugin.json");
    EXPECT_EQ(plugin.value("name", ""), "tarnwick");
    const nlohmann::json marketplace = readJSON(band + "/.claude-plugin/marketplace.json");
    EXPECT_EQ(marketplace.value("name", ""), "tarnwick");
    ASSERT_TRUE(marketplace.contains("plugins") && marketplace["plugins"].is_array());
    ASSERT_EQ(marketplace["plugins"].size(), 1U);
    EXPECT_EQ(marketplace["plugins"][0].value("name", ""), "tarnwick");
    EXPECT_EQ(marketplace["plugins"][0].value("source", ""), "./");
    EXPECT_EQ(marketplace["plugins"][0].value("version", ""), TARNWICK_PROJECT_VERSION);
    // Every hook runs the band's own script from the installed copy.
    const nlohmann::json hooks = readJSON(band + "/hooks/hooks.json");
    ASSERT_TRUE(hooks.contains("hooks") && hooks["hooks"].is_object());
    for (const auto &[event, groups] : hooks["hooks"].items()) {
        for (const auto &group : groups) {
            for (const auto &hook : group["hooks"]) {
                EXPECT_NE(hook.value("command", "").find("${CLAUDE_PLUGIN_ROOT}/scripts/band.mjs"), std::string::npos)
                    << event;
            }
        }
    }
}

TEST(CarriedPayloads, TheInstalledBandLeavesItsTestsBehindAndGainsThePortraits) {
    TempHome home;
    const QString band = built + QStringLiteral("/ClaudeCode/tarnwick");
    const QString installed = home.file("support/ClaudeCode/tarnwick");
    const QString portrait = home.write("crew-wren.jpg", "wren");
    ClaudeCodeMod(band, installed, {portrait}, std::nullopt).installFiles();
    EXPECT_TRUE(QFileInfo::exists(installed + "/scripts/band.mjs"));
    EXPECT_TRUE(QFileInfo::exists(installed + "/hooks/hooks.json"));
    EXPECT_FALSE(QFileInfo::exists(installed + "/tests"));
    EXPECT_FALSE(QFileInfo::exists(installed + "/tsconfig.json"));
    EXPECT_TRUE(QFileInfo::exists(installed + "/portraits/crew-wren.jpg"));
    EXPECT_EQ(ClaudeCodeMod::version(installed), QStringLiteral(TARNWICK_PROJECT_VERSION));
}

TEST(CarriedPayloads, EachHostPluginNamesItselfTarnwick) {
    for (const char *host : {"Paseo", "Orca"}) {
        const nlohmann::json manifest = readJSON(built + "/Plugins/" + host + "/plugin.json");
        EXPECT_EQ(manifest.value("id", ""), "tarnwick") << host;
        EXPECT_EQ(manifest.value("version", ""), TARNWICK_PROJECT_VERSION) << host;
        EXPECT_TRUE(
            QFileInfo::exists(built + "/Plugins/" + host + "/" + QString::fromStdString(manifest.value("main", ""))))
            << host;
    }
}

} // namespace
