// The rules behind the settings pages' small controls: the selected tab, section headings in the shell, pill and chip
// colours, the mascot's frames and timing, and tool initials.
#include "SettingsStyle.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

using tarnwick::SettingsStyle;

// The tab button comes first and the current selection second, and the relation runs one way:
// "about" is lit while "diagnostics" or "logs" is open, yet "diagnostics" is not lit while "about"
// is. Swapping the arguments would therefore break the last row as well as the two sub-page rows.
TEST(SettingsKitRules, AboutStaysSelectedOnDiagnosticsAndLogs) {
    const struct {
        const char *tab;
        const char *selection;
        bool selected;
    } cases[] = {
        {"sounds", "sounds", true},     {"sounds", "tools", false},      {"about", "about", true},
        {"about", "diagnostics", true}, {"about", "logs", true},         {"about", "preferences", false},
        {"preferences", "logs", false}, {"diagnostics", "about", false},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(SettingsStyle::tabSelected(test.tab, test.selection), test.selected)
            << test.tab << " on " << test.selection;
    }
}

// A heading goes away when three things hold together: the page is embedded, its shell heading is
// not empty, and title and heading are identical. The last row guards the middle condition, since
// two empty strings are equal and a plain comparison would hide that heading.
TEST(SettingsKitRules, SectionHeadingHiddenOnlyWhereItRepeatsTheShellPageTitle) {
    const struct {
        bool embedded;
        const char *heading; // the page's heading in the shell, as its tab gives it ("" for none)
        const char *title;
        bool shown;
    } cases[] = {
        {false, "General", "General", true},
        {true, "General", "General", false},
        {true, "General", "Dictation", true},
        {true, "General", "general", true}, // same characters and case only
        {true, "Tools", "Connected tools", true},
        {true, "", "Something not working?", true},
        {false, "", "Something not working?", true},
        {true, "Notifications", "Alerts", true},
        {true, "Account", "Account", false},
        {true, "", "Sounds", true}, // no page title in the shell
        {true, "", "", true},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(SettingsStyle::sectionHeadingShown(test.embedded, test.heading, test.title), test.shown)
            << test.embedded << " " << test.heading << " " << test.title;
    }
}

TEST(SettingsKitRules, PillDisconnectAndChipColours) {
    // Three different colours, so that a mix-up of the fill, tray and page arguments shows up in
    // the results.
    const QColor fill(Qt::black), tray(Qt::gray), page(Qt::white);
    EXPECT_EQ(SettingsStyle::pillFill(true, false, fill, tray, page), fill);
    EXPECT_EQ(SettingsStyle::pillFill(true, true, fill, tray, page), fill);
    EXPECT_EQ(SettingsStyle::pillFill(false, false, fill, tray, page), page);
    EXPECT_EQ(SettingsStyle::pillFill(false, true, fill, tray, page), tray);
    // Of the combinations checked here, the prominent pill under the pointer alone is dimmed. The
    // quiet pill stays opaque and answers the pointer by changing from page to tray instead.
    EXPECT_DOUBLE_EQ(SettingsStyle::pillFillOpacity(true, true), 0.85);
    EXPECT_DOUBLE_EQ(SettingsStyle::pillFillOpacity(true, false), 1);
    EXPECT_DOUBLE_EQ(SettingsStyle::pillFillOpacity(false, true), 1);

    // From here on the rules return names of palette colours, not colours, so one rule serves both
    // light and dark. The view tests check the colours that those names lead to.
    EXPECT_EQ(SettingsStyle::disconnectTextColour(false), QStringLiteral("ink"));
    EXPECT_EQ(SettingsStyle::disconnectFillColour(false), QStringLiteral("surface"));
    EXPECT_DOUBLE_EQ(SettingsStyle::disconnectBorderWidth(false), 1);
    EXPECT_EQ(SettingsStyle::disconnectTextColour(true), QStringLiteral("danger"));
    EXPECT_EQ(SettingsStyle::disconnectFillColour(true), QStringLiteral("dangerTint"));
    EXPECT_DOUBLE_EQ(SettingsStyle::disconnectBorderWidth(true), 0);

    EXPECT_EQ(SettingsStyle::chipTextColour(SettingsStyle::Brand), QStringLiteral("accentText"));
    EXPECT_EQ(SettingsStyle::chipFillColour(SettingsStyle::Brand), QStringLiteral("accentTint"));
    EXPECT_EQ(SettingsStyle::chipTextColour(SettingsStyle::Success), QStringLiteral("good"));
    EXPECT_EQ(SettingsStyle::chipFillColour(SettingsStyle::Success), QStringLiteral("goodTint"));
    EXPECT_EQ(SettingsStyle::chipTextColour(SettingsStyle::Quiet), QStringLiteral("secondaryText"));
    EXPECT_EQ(SettingsStyle::chipFillColour(SettingsStyle::Quiet), QStringLiteral("surface"));
}

// The index is the number of whole 0.14 s periods, rounded down, modulo the number of frames. So
// 0.43 s is 3.07 periods and gives frame 3, while 0.57 s is 4.07 periods and wraps to 0. Rounding
// down also matters before the reference: -0.01 s is period -1, which has to wrap to 3, where
// C++'s own remainder would give -1.
TEST(SettingsKitRules, WalkFrameFollowsWholePeriodsSinceTheReferenceDate) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Dividing by 1000.0 keeps the milliseconds, which an integer division would drop.
    const auto seconds = [&](const QDateTime &at) { return reference.msecsTo(at) / 1000.0; };
    EXPECT_EQ(SettingsStyle::walkFrameIndex(0, 4), 0);
    EXPECT_EQ(SettingsStyle::walkFrameIndex(0.139, 4), 0);
    EXPECT_EQ(SettingsStyle::walkFrameIndex(0.141, 4), 1);
    EXPECT_EQ(SettingsStyle::walkFrameIndex(0.43, 4), 3);
    EXPECT_EQ(SettingsStyle::walkFrameIndex(0.57, 4), 0);
    EXPECT_EQ(SettingsStyle::walkFrameIndex(0.29, 3), 2);
    // With no frames there is nothing to take a remainder by, so the count of zero has to be
    // caught before the modulo.
    EXPECT_EQ(SettingsStyle::walkFrameIndex(100, 0), 0);
    // 2026-01-01T00:00:00Z: 788,918,400 s since the reference, 5,635,131,428 whole periods (and a bit).
    const double at = seconds(QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_DOUBLE_EQ(at, 788918400);
    // The period count is larger than a 32-bit integer can hold, so it must stay wide until the
    // remainder is taken. The expected frames are 0 of 4 and 2 of 3.
    EXPECT_EQ(SettingsStyle::walkFrameIndex(at, 4), 5635131428LL % 4);
    EXPECT_EQ(SettingsStyle::walkFrameIndex(at, 3), 5635131428LL % 3);
    // Before the reference the count still lands in range.
    EXPECT_EQ(SettingsStyle::walkFrameIndex(-0.01, 4), 3);
}

// The first flag asks for walking and the second for reduced motion, which wins over it. At 0.15 s
// one whole period has passed, so the second frame, "w2", is due. Whatever rules walking out, an
// empty frame list included, falls back to the idle frame, even if that is empty too.
TEST(SettingsKitRules, SpriteShowsWalkFramesOnlyWhenAllowedAndPresent) {
    const QStringList walk{"w1", "w2", "w3"};
    EXPECT_EQ(SettingsStyle::spriteFrame(true, false, 0.15, "idle", walk), QStringLiteral("w2"));
    EXPECT_EQ(SettingsStyle::spriteFrame(true, true, 0.15, "idle", walk), QStringLiteral("idle"));
    EXPECT_EQ(SettingsStyle::spriteFrame(false, false, 0.15, "idle", walk), QStringLiteral("idle"));
    EXPECT_EQ(SettingsStyle::spriteFrame(true, false, 0.15, "idle", {}), QStringLiteral("idle"));
    EXPECT_EQ(SettingsStyle::spriteFrame(true, false, 0.15, "", {}), QString());
    // The sprite measures 75 by 71 at scale 1, and both sides grow with the scale.
    EXPECT_DOUBLE_EQ(SettingsStyle::spriteWidth(2), 150);
    EXPECT_DOUBLE_EQ(SettingsStyle::spriteHeight(2), 142);
}

TEST(SettingsKitRules, FramesFoundInTheArtSkipMissingWalkFrames) {
    // The app's own art carries every frame.
    EXPECT_EQ(SettingsStyle::walkFrames().size(), 4);
    EXPECT_EQ(SettingsStyle::idleFrame(), QStringLiteral("qrc:/Tarnwick/Settings/art/pemble-idle.png"));
    EXPECT_EQ(SettingsStyle::walkFrames().at(1), QStringLiteral("qrc:/Tarnwick/Settings/art/pemble-walk-2.png"));
    // A folder with frames 1 and 3 only and no idle frame.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The files are left empty, so being present is all that counts here. Number 5 lies beyond the
    // four walk frames the app has and must not be picked up, while the gap at 2 must not end the
    // search before 3.
    for (const char *name : {"pemble-walk-1.png", "pemble-walk-3.png", "pemble-walk-5.png"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Frames from a folder come back as file URLs in walking order, the counterpart of the qrc
    // URLs above.
    EXPECT_EQ(SettingsStyle::walkFramesIn(folder.path()),
              QStringList({QUrl::fromLocalFile(folder.filePath("pemble-walk-1.png")).toString(),
                           QUrl::fromLocalFile(folder.filePath("pemble-walk-3.png")).toString()}));
    // A missing idle frame gives an empty string rather than a URL that leads nowhere. The sprite
    // hides its image on that value.
    EXPECT_EQ(SettingsStyle::idleFrameIn(folder.path()), QString());
}

// Two or more words give the first letters of the first two, so "a b c" becomes "AB". A single
// word gives its first two letters in capitals, or the one it has. Leading, trailing and repeated
// spaces do not count as words.
TEST(SettingsKitRules, ToolInitials) {
    const struct {
        const char *name;
        const char *initials;
    } cases[] = {
        {"Claude Code", "CC"},     {"Mistral Vibe", "MV"}, {"Codex", "CO"}, {"x", "X"}, {"", ""},
        {"  open   code  ", "OC"}, {"a b c", "AB"},        {"Zed", "ZE"},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(SettingsStyle::toolInitials(QString::fromUtf8(test.name)), QString::fromUtf8(test.initials))
            << test.name;
    }
}

TEST(SettingsKitRules, ExampleAlertTexts) {
    // The accessible name spells the units out for a screen reader, while the visible title
    // shortens them. A change to the example's time has to be made in both.
    EXPECT_EQ(SettingsStyle::alertName(), QStringLiteral("Example alert: Session cap in about 1 hour 30 minutes"));
    EXPECT_EQ(SettingsStyle::alertTitle(), QStringLiteral("Session cap in about 1h 30m"));
    EXPECT_EQ(SettingsStyle::alertBody(),
              QStringLiteral("At this pace you'll be locked out 27m before the session resets."));
    EXPECT_DOUBLE_EQ(SettingsStyle::alertShadowOpacity(true), 0.08);
    EXPECT_DOUBLE_EQ(SettingsStyle::alertShadowOpacity(false), 0);
}
