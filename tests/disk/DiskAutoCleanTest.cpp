#include "disk/DiskAutoClean.h"

#include "platform/Preferences.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QVariantList>

#include <cmath>
#include <limits>

using tarnwick::DiskAutoClean;
using tarnwick::DiskItem;
using tarnwick::platform::Preferences;
using tarnwick::test::TempHome;

using Target = DiskAutoClean::Target;

TEST(DiskAutoCleanTargets, RawValuesKeysAndKinds) {
    QStringList raw;
    for (const Target target : DiskAutoClean::allTargets) {
        raw << DiskAutoClean::rawValue(target);
        EXPECT_EQ(DiskAutoClean::target(DiskAutoClean::rawValue(target)), target);
    }
    EXPECT_EQ(raw, QStringList({"worktrees", "scratch", "version", "build", "npx", "simulator"}));
    EXPECT_EQ(DiskAutoClean::target(QStringLiteral("Worktrees")), std::nullopt);
    EXPECT_EQ(DiskAutoClean::enabledKey(Target::worktrees), QStringLiteral("diskAutoClean.worktrees.enabled"));
    EXPECT_EQ(DiskAutoClean::daysKey(Target::npx), QStringLiteral("diskAutoClean.npx.days"));
    EXPECT_EQ(DiskAutoClean::lastKey(Target::simulator), QStringLiteral("diskAutoClean.simulator.last"));
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        EXPECT_EQ(DiskAutoClean::rawValue(DiskAutoClean::target(kind)), DiskItem::kindRawValue(kind));
    }
}

TEST(DiskAutoCleanDays, OnlyTheChoicesOfASwitchedOnTarget) {
    struct Case {
        const char *name;
        QVariant enabled;
        QVariant days;
        std::optional<int> result;
    };
    const Case cases[] = {
        {"FortyFive", true, qint64(45), 30},
        {"Missing", true, QVariant(), 30},
        {"Seven", true, qint64(7), 7},
        {"Ninety", true, qint64(90), 90},
        {"Fourteen", true, 14.0, 14},
        {"Text", true, QStringLiteral("7"), 30},
        {"Off", false, qint64(7), std::nullopt},
        {"SwitchUnset", QVariant(), qint64(7), std::nullopt},
        {"SwitchNotABoolean", qint64(1), qint64(7), std::nullopt},
    };
    for (const Case &c : cases) {
        TempHome home;
        Preferences defaults(home.file(QStringLiteral("prefs.json")));
        defaults.setValue(DiskAutoClean::enabledKey(Target::scratch), c.enabled);
        defaults.setValue(DiskAutoClean::daysKey(Target::scratch), c.days);
        EXPECT_EQ(DiskAutoClean::days(Target::scratch, defaults), c.result) << c.name;
        EXPECT_EQ(DiskAutoClean::days(Target::npx, defaults), std::nullopt) << "targets are apart";
    }
}

TEST(DiskAutoCleanLastRun, ThreeNumbersMakeARecord) {
    const double huge = 1e19;
    struct Case {
        const char *name;
        QVariant stored;
        std::optional<DiskAutoClean::Record> record;
    };
    const Case cases[] = {
        {"Two", QVariantList{1.0, 2.0}, std::nullopt},
        {"Four", QVariantList{1.0, 2.0, 3.0, 4.0}, std::nullopt},
        {"AText", QVariantList{1.0, QStringLiteral("2"), 3.0}, std::nullopt},
        {"ABoolean", QVariantList{1.0, true, 3.0}, std::nullopt},
        {"NotAnArray", 3.0, std::nullopt},
        {"Absent", QVariant(), std::nullopt},
        {"Record", QVariantList{1'700'000'000.0, qint64(3), 1'048'576.9},
         DiskAutoClean::Record{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), 3, 1'048'576}},
        {"BeyondSixtyFourBits", QVariantList{1'700'000'000.0, 3.0, huge}, std::nullopt},
        {"NotFinite", QVariantList{1'700'000'000.0, std::numeric_limits<double>::infinity(), 1.0}, std::nullopt},
        {"NaNTime", QVariantList{std::nan(""), 3.0, 1.0}, std::nullopt},
    };
    for (const Case &c : cases) {
        TempHome home;
        Preferences defaults(home.file(QStringLiteral("prefs.json")));
        defaults.setValue(DiskAutoClean::lastKey(Target::build), c.stored);
        const std::optional<DiskAutoClean::Record> record = DiskAutoClean::lastRun(Target::build, defaults);
        EXPECT_EQ(record, c.record) << c.name;
    }
}

TEST(DiskAutoCleanMigration, TheFormerSwitchMovesOnceAndGoes) {
    struct Case {
        const char *name;
        QVariant former;
        QVariant enabledBefore;
        QVariant enabledAfter;
        QVariant daysAfter;
    };
    const Case cases[] = {
        {"FormerFalse", false, QVariant(), QVariant(), QVariant()},
        {"FormerTrue", true, QVariant(), true, qint64(7)},
        {"FormerTrueNewAlreadyFalse", true, false, false, QVariant()},
        {"FormerAbsent", QVariant(), QVariant(), QVariant(), QVariant()},
    };
    const QString enabled = DiskAutoClean::enabledKey(Target::worktrees);
    const QString days = DiskAutoClean::daysKey(Target::worktrees);
    for (const Case &c : cases) {
        TempHome home;
        Preferences defaults(home.file(QStringLiteral("prefs.json")));
        defaults.setValue(QStringLiteral("worktreesAutoRemove"), c.former);
        defaults.setValue(enabled, c.enabledBefore);
        for (int run = 0; run < 2; ++run) {
            DiskAutoClean::migrate(defaults);
            EXPECT_FALSE(defaults.contains(QStringLiteral("worktreesAutoRemove"))) << c.name;
            EXPECT_EQ(defaults.value(enabled), c.enabledAfter) << c.name << " run " << run;
            EXPECT_EQ(defaults.value(days), c.daysAfter) << c.name << " run " << run;
        }
    }
}
