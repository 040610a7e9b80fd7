// The Awake and clean-up footers' rules: the power text, battery text, fill and colour; the disk footer's busy
// line, "Checked " with the age of the last scan, the button's dimming and what a check again asks for.
#include "SidebarFakes.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeSidebarFooterModel.h"
#include "disk/DiskSidebarFooterModel.h"
#include "platform/Clock.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>

using tarnwick::AwakeModel;
using tarnwick::AwakePower;
using tarnwick::AwakeSidebarFooterModel;
using tarnwick::DiskSidebarFooterModel;
using tarnwick::Palette;
using tarnwick::platform::ManualClock;
using tarnwick::test::FakeDiskMonitor;

// Feeds both footers made-up state and reads back their texts, fill, colour and opacity. The Awake
// rules are checked first through static functions that take a power value, then through a footer
// that follows a model. The disk footer follows a FakeDiskMonitor, whose publish() sets the state
// and whose refresh() only records the age it was asked for. Its clock is moved by hand, so hours
// and days pass without waiting.
TEST(AwakeSidebarFooter, PowerBatteryFillAndColour) {
    struct Case {
        AwakePower power;
        const char *powerText;
        const char *batteryText;
        double fill;
        bool danger;
    };
    // The fill is the percentage over 100, held between 0 and 1, while the text keeps the raw
    // number: 120 gives "120%" and 1.0, -3 gives "-3%" and 0.0. Danger needs both battery power
    // and 20 or less, so 20 is danger, 21 is not, and 5 on mains power is not.
    const std::vector<Case> cases{
        {AwakePower{}, "On power", "100%", 1.0, false},
        {AwakePower{false, 20, false}, "On battery", "20%", 0.2, true},
        {AwakePower{false, 21, false}, "On battery", "21%", 0.21, false},
        {AwakePower{true, 5, false}, "On power", "5%", 0.05, false},
        {AwakePower{true, 120, false}, "On power", "120%", 1.0, false},
        {AwakePower{false, 0, false}, "On battery", "0%", 0.0, true},
        {AwakePower{false, -3, true}, "On battery", "-3%", 0.0, true},
        {AwakePower{false, 100, true}, "On battery", "100%", 1.0, false},
    };
    for (const Case &c : cases) {
        const std::string label = std::string(c.powerText) + " " + c.batteryText;
        EXPECT_EQ(AwakeSidebarFooterModel::powerText(c.power), QString::fromLatin1(c.powerText)) << label;
        EXPECT_EQ(AwakeSidebarFooterModel::batteryText(c.power), QString::fromLatin1(c.batteryText)) << label;
        EXPECT_DOUBLE_EQ(AwakeSidebarFooterModel::fillFraction(c.power), c.fill) << label;
        EXPECT_EQ(AwakeSidebarFooterModel::fillIsDanger(c.power), c.danger) << label;
        // A palette entry resolves to a colour for light or dark, so both are compared.
        for (const bool dark : {false, true}) {
            EXPECT_EQ(AwakeSidebarFooterModel::fillColor(c.power, dark),
                      (c.danger ? Palette::danger : Palette::teal).resolve(dark))
                << label;
        }
    }
}

TEST(AwakeSidebarFooter, FollowsTheModelsPower) {
    AwakeSidebarFooterModel footer;
    // No model reads as a machine without a battery.
    EXPECT_EQ(footer.powerText(), QStringLiteral("On power"));
    EXPECT_EQ(footer.accessibleText(), QStringLiteral("On power, 100%"));

    AwakeModel awake;
    footer.setModelObject(&awake);
    // Created after the model is attached, so the count covers the power change alone.
    QSignalSpy changed(&footer, &AwakeSidebarFooterModel::changed);
    awake.setPower(AwakePower{false, 20, false});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(footer.batteryText(), QStringLiteral("20%"));
    EXPECT_TRUE(footer.fillIsDanger());
    EXPECT_EQ(footer.accessibleText(), QStringLiteral("On battery, 20%"));
}

TEST(DiskSidebarFooter, StatusLineOrTheAgeOfTheLastScan) {
    // The clock and the footer share one zone, because the weekday expected further down depends
    // on it.
    const QTimeZone zone("Europe/London");
    ManualClock clock(QDateTime(QDate(2025, 3, 3), QTime(10, 0), zone));
    FakeDiskMonitor monitor;
    DiskSidebarFooterModel footer;
    footer.setClock(&clock);
    footer.setTimeZone(zone);
    footer.setMonitorObject(&monitor);

    // Idle and never scanned: no text, an active button.
    EXPECT_EQ(footer.statusText(), QString());
    EXPECT_FALSE(footer.showsDots());
    EXPECT_FALSE(footer.busy());
    EXPECT_DOUBLE_EQ(footer.buttonOpacity(), 1.0);

    QSignalSpy changed(&footer, &DiskSidebarFooterModel::changed);
    monitor.publish(true, QStringLiteral("Measuring"), std::nullopt);
    // publish() calls three setters, and the footer may announce more than one of them, so only a
    // minimum is asked for.
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(footer.showsDots());
    EXPECT_EQ(footer.statusText(), QStringLiteral("Measuring"));
    EXPECT_TRUE(footer.busy());
    EXPECT_DOUBLE_EQ(footer.buttonOpacity(), 0.35);

    // Idle after a scan: the age is worked out whenever the text is read.
    monitor.publish(false, std::nullopt, clock.now().addSecs(-90));
    EXPECT_FALSE(footer.showsDots());
    EXPECT_EQ(footer.statusText(), QStringLiteral("Checked 1m ago"));
    // Nothing is published from here on, so the new text can only come from reading the clock
    // again. The scan is now 2h 1m 30s old and the age is cut to whole hours, just as 90 seconds
    // gave "1m".
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(footer.statusText(), QStringLiteral("Checked 2h ago"));
    // It is now Wednesday 12:00 and the scan was on Monday at 09:58:30, more than two days ago, so
    // a weekday replaces the count of hours.
    clock.advance(std::chrono::hours(24 * 2));
    EXPECT_EQ(footer.statusText(), QStringLiteral("Checked Monday"));

    // A status line wins over the age.
    monitor.publish(true, QStringLiteral("Removing 2 of 3"), clock.now());
    EXPECT_EQ(footer.statusText(), QStringLiteral("Removing 2 of 3"));
}

TEST(DiskSidebarFooter, CheckAgainRefreshesEverythingOnceAndNeverWhileBusy) {
    FakeDiskMonitor monitor;
    DiskSidebarFooterModel footer;
    footer.checkAgain(); // no monitor: nothing to ask
    footer.setMonitorObject(&monitor);

    footer.checkAgain();
    // The fake's coroutine has nothing to wait for and runs through during the call, so its record
    // can be read at once. The one entry, 0.0, is the greatest age the footer accepts.
    EXPECT_EQ(monitor.refreshes, std::vector<double>{0.0});

    monitor.publish(true, QStringLiteral("Checking"), std::nullopt);
    footer.checkAgain();
    EXPECT_EQ(monitor.refreshes, std::vector<double>{0.0});

    // A monitor that goes away leaves the footer empty and inert.
    monitor.publish(false, std::nullopt, std::nullopt);
    {
        // Destroyed at the end of this block while the footer is still attached to it.
        FakeDiskMonitor shortLived;
        footer.setMonitorObject(&shortLived);
    }
    EXPECT_EQ(footer.statusText(), QString());
    footer.checkAgain();
    // Still the one refresh from the start: the footer doesn't fall back to the monitor it had
    // before.
    EXPECT_EQ(monitor.refreshes.size(), 1u);
}
