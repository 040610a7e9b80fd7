#include "disk/DiskItem.h"

#include <gtest/gtest.h>

using tarnwick::DiskItem;

TEST(DiskItemRecords, KindsFromTextAreExact) {
    EXPECT_EQ(DiskItem::kindFromRawValue(QStringLiteral("npx")), DiskItem::Kind::npx);
    for (const char *text : {"Scratch", "builds", "", "npx "}) {
        EXPECT_EQ(DiskItem::kindFromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

TEST(DiskItemRecords, KeptStatesAreEqualByReason) {
    const DiskItem::State inUse = DiskItem::State::kept(QStringLiteral("In use"));
    EXPECT_EQ(inUse, DiskItem::State::kept(QStringLiteral("In use")));
    EXPECT_NE(inUse, DiskItem::State::kept(QStringLiteral("Recent")));
    EXPECT_NE(inUse, DiskItem::State::clearable());
    EXPECT_EQ(DiskItem::State(), DiskItem::State::clearable());
    EXPECT_TRUE(inUse.isKept());
    EXPECT_TRUE(DiskItem::State::clearable().isClearable());
    EXPECT_NE(DiskItem::State::kept(QString()), DiskItem::State::clearable()) << "an empty reason still keeps";
}

TEST(DiskItemRecords, MeasuringChangesEqualityButNotIdentity) {
    DiskItem item;
    item.path = QStringLiteral("/tmp/claude-0/p/s");
    item.title = QStringLiteral("Untitled session");
    DiskItem measured = item;
    measured.bytes = 4096;
    EXPECT_NE(item, measured);
    EXPECT_EQ(item.id(), measured.id());
    measured.bytes.reset();
    EXPECT_EQ(item, measured);
}

TEST(DiskItemRecords, OnlyASimulatorSayingItCannotRunCannotRun) {
    struct Case {
        DiskItem::Kind kind;
        std::optional<QString> detail;
        bool cannotRun;
    };
    const Case cases[] = {
        {DiskItem::Kind::simulator, QStringLiteral("Can't run: iOS 17.0 is no longer installed"), true},
        {DiskItem::Kind::simulator, QStringLiteral("Made, never booted"), false},
        {DiskItem::Kind::simulator, std::nullopt, false},
        {DiskItem::Kind::npx, QStringLiteral("Can't run"), false},
    };
    for (const Case &c : cases) {
        DiskItem item;
        item.kind = c.kind;
        item.detail = c.detail;
        EXPECT_EQ(item.cannotRun(), c.cannotRun) << c.detail.value_or(QStringLiteral("none")).toStdString();
    }
}
