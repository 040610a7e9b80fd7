#include "awake/AwakeModel.h"
#include "awake/AwakeView.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSignalSpy>
#include <QStringList>

using tarnwick::AwakeModel;
using tarnwick::AwakePower;
using tarnwick::AwakeView;

TEST(AwakeView, PagesInOrderAndHashedByPosition) {
    QStringList names;
    for (const AwakeView::Page page : AwakeView::allPages) {
        names << AwakeView::pageName(page);
        EXPECT_EQ(qHash(page, 3u), qHash(static_cast<int>(page), 3u));
    }
    EXPECT_EQ(names, QStringList({"overview", "sessions", "agents", "timer", "apps", "lid", "limits", "log"}));
    QHash<AwakeView::Page, int> keyed;
    for (const AwakeView::Page page : AwakeView::allPages) {
        keyed.insert(page, static_cast<int>(page));
    }
    EXPECT_EQ(keyed.size(), 8);
}

TEST(AwakePower, NoPowerInformationReadsAsOnPowerAtAHundred) {
    const AwakePower power;
    EXPECT_TRUE(power.onPower);
    EXPECT_EQ(power.battery, 100);
    EXPECT_FALSE(power.lidClosed);
}

TEST(AwakeModel, AnnouncesPowerOnlyWhenItChangesAndKeepsLidAvailabilityFixed) {
    AwakeModel model;
    EXPECT_TRUE(model.lidAvailable());
    EXPECT_EQ(model.power(), AwakePower());
    QSignalSpy changed(&model, &AwakeModel::powerChanged);

    model.setPower(AwakePower{});
    EXPECT_EQ(changed.count(), 0);
    model.setPower(AwakePower{false, 20, true});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.onPower());
    EXPECT_EQ(model.battery(), 20);
    EXPECT_TRUE(model.lidClosed());
    EXPECT_EQ(model.property("battery").toInt(), 20);
    model.setPower(AwakePower{false, 20, true});
    EXPECT_EQ(changed.count(), 1);

    const AwakeModel noLid(false);
    EXPECT_FALSE(noLid.lidAvailable());
}
