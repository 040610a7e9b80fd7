// The Code page's building blocks loaded offscreen in light and dark: the launcher bar's fill, the launcher
// row's colours, hover, texts and click, the usage card with a realistic model (texts, colours, chart hover,
// click and hover border) and the waiting card. Pictures of the usage card are kept under the build tree
// (test-artifacts/usage-card-light.png and -dark.png) for a look by eye.
#include "../kit/LanternTestSupport.h"

#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"
#include "ui/popover/LauncherPalette.h"
#include "ui/popover/LauncherUsageCardModel.h"
#include "ui/popover/MenuPopoverModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>

// Both QML modules are linked in as static plugins, which have to be imported by name. Without
// these two lines their registrations would not be pulled into the test program, and the types and
// imports used below could not be resolved.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_PopoverPlugin)

using tarnwick::AnthropicQuotaState;
using tarnwick::LanternPalette;
using tarnwick::LauncherPalette;
using tarnwick::LauncherUsageCardModel;
using tarnwick::Palette;
using tarnwick::SevenDayBurn;
using namespace tarnwick::test;

namespace {

// Each component is loaded straight from its module's resource path, so a renamed or moved QML
// file shows up as a failed create in the tests below and not as a compile error.
const QUrl barUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherBar.qml"));
const QUrl rowUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherRow.qml"));
const QUrl cardUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherUsageCard.qml"));
const QUrl waitingUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherUsageWaiting.qml"));
const QUrl glyphUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherGlyph.qml"));

// A simple outlined glyph in a 16-unit box.
const QString squareGlyph = QStringLiteral("M3 3h10v10H3Z");
// The square as a registered icon hands it to the row: a launcher glyph, in a 16-unit box.
const QVariantMap squareShape{{QStringLiteral("box"), 16}, {QStringLiteral("outline"), squareGlyph}};

// A null object adds a test failure and yields an invalid QColor, as does a property that does not
// exist. An invalid colour equals none of the palette colours, so the comparison at the call site
// fails too instead of crashing. `property` is there for items that keep their colour elsewhere,
// such as the bars with their "fill".
QColor colourOf(QObject *object, const char *property = "color") {
    EXPECT_NE(object, nullptr);
    return object == nullptr ? QColor() : object->property(property).value<QColor>();
}

// The result is in scene coordinates, which are the window coordinates that QTest's mouse
// functions expect. The item must already be laid out, or its size and place are not the final
// ones.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A move to the same place as the last one is dropped, also in another window: step beside it first.
void moveTo(QQuickItem *view, QPoint point) {
    // `view` only supplies the window; `point` is in window coordinates, not the item's own. The
    // events are processed before returning so that callers can check the hover state straight
    // away.
    QTest::mouseMove(view->window(), point + QPoint(1, 1));
    QTest::mouseMove(view->window(), point);
    QCoreApplication::processEvents();
}

// The width is cut to a whole number while the height is rounded up, so a fractional implicit
// height such as 60.2 gives 61 and the last line of the item is not cut off.
QSize sizeOf(QQuickItem *item, double width) {
    return QSize(static_cast<int>(width), static_cast<int>(std::ceil(item->implicitHeight())));
}

// Shows `item` `width` wide at its own height in a window with `room` more below it, where the pointer can go
// to leave it.
bool showWithRoom(QmlTestEngine &qml, QQuickItem *item, double width, int room = 40) {
    // The height is taken from the implicit height before rendering, as the window is made taller
    // than the item. At an implicit height of 60 and the default room the window is 100 high.
    const double height = std::ceil(item->implicitHeight());
    const bool shown = !qml.render(item, QSize(static_cast<int>(width), static_cast<int>(height) + room)).isNull();
    // The item gets its own height again after the render into the taller window. If it filled the
    // window, the strip below would still belong to it and the pointer could not leave it.
    item->setHeight(height);
    QCoreApplication::processEvents();
    return shown;
}

// The point lies 20 units under the item's bottom edge, halfway into the default room of 40. It is
// only inside the window, and outside the item, after showWithRoom has run with more than 20 units
// of room.
QPoint below(QQuickItem *item) {
    return QPoint(static_cast<int>(item->width() / 2), static_cast<int>(item->height()) + 20);
}

// The parameter is true for dark and false for light. Each test passes it both to AppearanceScope,
// which sets the look, and to resolve(), which gives the colour to expect.
class LauncherAppearance : public ::testing::TestWithParam<bool> {};

TEST_P(LauncherAppearance, BarDrawsTrackAndAClampedFillNeverNarrowerThanItsHeight) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // The widths follow from a bar 200 wide and 6 high: 0.5 gives 100, 0.001 would give 0.2 and is
    // raised to the height of 6, 1.7 is held at 200. Zero and negative fractions show no fill at
    // all, so the minimum of 6 applies only above zero.
    const struct {
        double fraction;
        double width;
        bool fillShown;
        double fillWidth;
    } cases[] = {
        {0, 0, false, 0}, {0.001, 6, true, 6}, {0.5, 100, true, 100}, {1.7, 200, true, 200}, {-1, 0, false, 0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.fraction);
        QmlTestEngine qml;
        auto *bar = qobject_cast<QQuickItem *>(qml.create(
            barUrl, {{QStringLiteral("fraction"), test.fraction}, {QStringLiteral("fill"), QColor(Qt::blue)}}));
        ASSERT_NE(bar, nullptr);
        EXPECT_DOUBLE_EQ(bar->implicitHeight(), 6);
        // The size is fixed at 200 by 6 because the expected fill widths in the table are worked
        // out for exactly this width.
        const QImage picture = qml.render(bar, QSize(200, 6));
        ASSERT_FALSE(picture.isNull());
        QQuickItem *fill = part(bar, "launcherBarFill");
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->isVisible(), test.fillShown);
        EXPECT_DOUBLE_EQ(fill->width(), test.fillWidth);
        EXPECT_EQ(colourOf(part<QObject>(bar, "launcherBarTrack")), LauncherPalette::barTrack.resolve(dark));
        // Item coordinates are logical units while the picture is in device pixels, so sample
        // points are multiplied by this ratio: at a ratio of 2, x = 197 is read at pixel 394.
        const double ratio = picture.devicePixelRatio();
        // The far end of the track, and the middle of the fill (where there is one).
        EXPECT_EQ(picture.pixelColor(QPointF(197 * ratio, 3 * ratio).toPoint()),
                  test.fillWidth >= 199 ? QColor(Qt::blue) : LauncherPalette::barTrack.resolve(dark));
        // Half the fill's width is always within the fill: x = 3 for the narrowest one of 6, x =
        // 100 for the full one. With no fill there is nothing to sample.
        if (test.fillShown) {
            EXPECT_EQ(picture.pixelColor(QPointF(test.fillWidth / 2 * ratio, 3 * ratio).toPoint()), QColor(Qt::blue));
        }
    }
}

TEST_P(LauncherAppearance, RowColoursFollowHotLoadingAndHover) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // The table pins which state wins. Hot decides the fill, the glyph, the chevron and both
    // texts, also while loading. Loading alone only dims the fact. Hovering raises the chevron's
    // opacity from 0.6 to 1, but changes the fill only when the row is not hot.
    const struct {
        const char *name;
        bool hot;
        bool loading;
        bool hover;
        QColor fill;
        QColor chevron;
        double chevronOpacity;
        QColor title;
        QColor fact;
        QColor glyph;
    } cases[] = {
        {"rest", false, false, false, QColor(Qt::transparent), Palette::tertiaryText.resolve(dark), 0.6,
         LanternPalette::secondaryText.resolve(dark), LanternPalette::ink.resolve(dark),
         LanternPalette::ink.resolve(dark)},
        {"hovered", false, false, true, Palette::rowHover.resolve(dark), Palette::tertiaryText.resolve(dark), 1.0,
         LanternPalette::secondaryText.resolve(dark), LanternPalette::ink.resolve(dark),
         LanternPalette::ink.resolve(dark)},
        {"hot under the pointer", true, false, true, Palette::accentTint.resolve(dark),
         LauncherPalette::hot.resolve(dark), 1.0, LauncherPalette::hot.resolve(dark),
         LauncherPalette::hot.resolve(dark), Palette::accentText.resolve(dark)},
        {"hot", true, false, false, Palette::accentTint.resolve(dark), LauncherPalette::hot.resolve(dark), 0.6,
         LauncherPalette::hot.resolve(dark), LauncherPalette::hot.resolve(dark), Palette::accentText.resolve(dark)},
        {"loading", false, true, false, QColor(Qt::transparent), Palette::tertiaryText.resolve(dark), 0.6,
         LanternPalette::secondaryText.resolve(dark), LanternPalette::secondaryText.resolve(dark),
         LanternPalette::ink.resolve(dark)},
        {"hot and loading", true, true, false, Palette::accentTint.resolve(dark), LauncherPalette::hot.resolve(dark),
         0.6, LauncherPalette::hot.resolve(dark), LauncherPalette::hot.resolve(dark),
         Palette::accentText.resolve(dark)},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QmlTestEngine qml;
        auto *row =
            qobject_cast<QQuickItem *>(qml.create(rowUrl, {{QStringLiteral("glyph"), squareShape},
                                                           {QStringLiteral("title"), QStringLiteral("Clean up")},
                                                           {QStringLiteral("fact"), QStringLiteral("4.2 GB")},
                                                           {QStringLiteral("hot"), test.hot},
                                                           {QStringLiteral("loading"), test.loading}}));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(showWithRoom(qml, row, 316));
        // The pointer is also moved for the cases without hover, because its last position carries
        // over from the case before, which may have left it over the place where this row appears.
        moveTo(row, test.hover ? centreOf(row) : below(row));
        EXPECT_EQ(row->property("hovering").toBool(), test.hover)
            << row->height() << " window " << row->window()->height() << " at " << below(row).y();
        const QColor fill = colourOf(part<QObject>(row, "launcherRowFill"));
        // Colours compare by all their channels, so a fully transparent white would differ from
        // Qt::transparent, which is transparent black. Any fill with zero alpha is therefore
        // turned into Qt::transparent first.
        EXPECT_EQ(fill.alpha() == 0 ? QColor(Qt::transparent) : fill, test.fill);
        QQuickItem *chevron = part(row, "launcherRowChevron");
        EXPECT_EQ(colourOf(chevron), test.chevron);
        EXPECT_DOUBLE_EQ(chevron->opacity(), test.chevronOpacity);
        EXPECT_DOUBLE_EQ(chevron->rotation(), -90);
        EXPECT_EQ(colourOf(part<QObject>(row, "launcherRowTitle")), test.title);
        EXPECT_EQ(colourOf(part<QObject>(row, "launcherRowFact")), test.fact);
        EXPECT_EQ(colourOf(part<QObject>(row, "launcherRowGlyph")), test.glyph);
        // The dots follow the loading state alone: a row that is hot but not loading must not show
        // them.
        EXPECT_EQ(part(row, "launcherRowDots")->isVisible(), test.loading);
    }
}

TEST_P(LauncherAppearance, UsageCardDrawsItsFiguresAndKeepsAPicture) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // Motion is reduced because the picture and colours are read right after the render, with no
    // waiting for an ease to finish as in the hover test.
    ReduceMotionScope still(true);

    // A realistic week ending today (in the local zone), both windows on course for their caps, the week hot,
    // and extra usage at 25 %.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.toTimeZone(QTimeZone::systemTimeZone()).date();
    // One entry per day, oldest first, today last. The figures hold the cases checked further
    // down: a day without tokens at index 1, the highest day at index 5, which is not today, and
    // an ordinary today at index 6.
    const std::vector<qint64> tokens{820'000, 0, 1'450'000, 2'100'000, 640'000, 3'050'000, 1'200'000};
    const std::vector<double> costs{3.10, 0, 5.40, 8.25, 2.30, 11.60, 4.20};
    SevenDayBurn burn;
    // Index 0 lands six days back and index 6 on today. The totals are summed in the same pass, so
    // the card's summary is bound to agree with its bars.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QDate date = today.addDays(static_cast<qint64>(i) - 6);
        burn.bars.push_back(tokens[i]);
        burn.days.push_back({date.toString(QStringLiteral("yyyy-MM-dd")), tokens[i], costs[i]});
        burn.totalTokens += tokens[i];
        burn.costUsd += costs[i];
    }
    // With 3 of 5 hours left, 60 % was used in 2 hours, or 30 % an hour, so the remaining 40 %
    // lasts 1h 20m. For the week, 82 % in 4 days is 20.5 % a day, so the remaining 18 % lasts
    // under a day while the reset is 3 days off. Both windows therefore get a warning.
    AnthropicQuotaState quota;
    quota.source = AnthropicQuotaState::Source::oauthAPI;
    quota.fiveHourPct = 60;
    quota.fiveHourResetsAt = now.addSecs(3 * 3600);
    quota.sevenDayPct = 82;
    quota.sevenDayResetsAt = now.addSecs(3 * 86400);
    quota.extraUsageEnabled = true;
    quota.usedCredits = 12.5;
    quota.monthlyLimit = 50;
    LauncherUsageCardModel model;
    // The formatter returns one fixed text for any reset time that is set, and nothing for a
    // missing one. Its "3h 12m" is thus not derived from the 3 hours above, and no check should
    // expect the two to match.
    model.setInputs(quota, burn, now, [](const std::optional<QDateTime> &reset, const QDateTime &) {
        return reset ? std::optional<QString>(QStringLiteral("resets in 3h 12m")) : std::nullopt;
    });

    // The engine is declared after the model and so destroyed before it. The card holds only a
    // pointer to the model, which must stay alive as long as the card does.
    QmlTestEngine qml;
    auto *card =
        qobject_cast<QQuickItem *>(qml.create(cardUrl, {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    ASSERT_NE(card, nullptr);
    const QImage picture = qml.render(card, sizeOf(card, 316));
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // mkpath also succeeds when the folder is already there, so repeated runs overwrite the
    // earlier pictures.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/usage-card-dark.png") : QStringLiteral("/usage-card-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    // Saving a picture does not show that anything was drawn in it; a blank or nearly flat one
    // would have only a few colours and fail here.
    EXPECT_GT(distinctColours(picture, 48), 24);

    // Two warning rows above the card, the session first.
    QQuickItem *sessionRow = part(card, "paceWarning_session");
    QQuickItem *weekRow = part(card, "paceWarning_week");
    ASSERT_NE(sessionRow, nullptr);
    ASSERT_NE(weekRow, nullptr);
    // Scene positions are compared because y values relative to different parents could not be set
    // against each other.
    EXPECT_LT(sessionRow->mapToScene(QPointF()).y(), weekRow->mapToScene(QPointF()).y());
    EXPECT_EQ(colourOf(sessionRow), Palette::warnTint.resolve(dark));
    // The cap is reached after 1h 20m and the window resets after 3h, which leaves the 1h 40m
    // expected below as the time before the reset.
    EXPECT_EQ(part<QObject>(sessionRow, "paceWarningTitle")->property("text").toString(),
              QStringLiteral("Session cap in 1h 20m"));
    EXPECT_EQ(colourOf(part<QObject>(sessionRow, "paceWarningTitle")), Palette::warn.resolve(dark));
    EXPECT_EQ(part<QObject>(sessionRow, "paceWarningReset")->property("text").toString(),
              QStringLiteral("1h 40m before reset"));
    for (QQuickItem *paceRow : {sessionRow, weekRow}) {
        EXPECT_FALSE(part(paceRow, "paceWarningTitle")->property("truncated").toBool()) << "room enough";
    }
    QQuickItem *body = part(card, "usageCardBody");
    ASSERT_NE(body, nullptr);
    // The week's row is the lower of the two, so a body below it is below both.
    EXPECT_GT(body->mapToScene(QPointF()).y(), weekRow->mapToScene(QPointF()).y());

    // The chart's summary and bars.
    EXPECT_EQ(part<QObject>(card, "chartTitle")->property("text").toString(), QStringLiteral("Last 7 days"));
    // The seven costs add up to 34.85. The tokens add up to 9,260,000, shown rounded to one
    // decimal as 9.3M.
    EXPECT_EQ(part<QObject>(card, "chartSpendText")->property("text").toString(), QStringLiteral("$34.85"));
    EXPECT_EQ(part<QObject>(card, "chartTokensText")->property("text").toString(), QStringLiteral("9.3M tokens"));
    // The spend is the heavy weight, as every heavy text of the app.
    EXPECT_EQ(part<QObject>(card, "chartSpendText")->property("font").value<QFont>().weight(), QFont::ExtraBold);
    // With no day hovered, today's bar has the accent, a past day with tokens has the chart
    // colour, and a day without tokens has the track's colour.
    EXPECT_EQ(colourOf(part<QObject>(card, "chartBar6")), Palette::accent.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(card, "chartBar0")), LauncherPalette::chartBar.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(card, "chartBar1")), LauncherPalette::barTrack.resolve(dark));
    // The highest day, 3,050,000 tokens, gets the full height of 52. The day with none still gets
    // a stub of 3, so that its place in the week stays visible.
    EXPECT_DOUBLE_EQ(part(card, "chartBar5")->height(), 52);
    EXPECT_DOUBLE_EQ(part(card, "chartBar1")->height(), 3);

    // The columns: side by side, equal, the hot week in the danger colours.
    QQuickItem *session = part(card, "quotaColumn_session");
    QQuickItem *week = part(card, "quotaColumn_week");
    ASSERT_NE(session, nullptr);
    ASSERT_NE(week, nullptr);
    EXPECT_NEAR(session->width(), week->width(), 1);
    EXPECT_EQ(part<QObject>(session, "quotaPercent")->property("text").toString(), QStringLiteral("60%"));
    EXPECT_EQ(colourOf(part<QObject>(session, "quotaPercent")), LanternPalette::ink.resolve(dark));
    // The bar's colour is read from its "fill" property, the one that the launcher bar test sets
    // as well, and not from "color".
    EXPECT_EQ(colourOf(part<QObject>(session, "quotaBar"), "fill"), Palette::accent.resolve(dark));
    EXPECT_EQ(part<QObject>(week, "quotaPercent")->property("text").toString(), QStringLiteral("82%"));
    EXPECT_EQ(colourOf(part<QObject>(week, "quotaPercent")), Palette::dangerText.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(week, "quotaBar"), "fill"), Palette::danger.resolve(dark));
    EXPECT_EQ(part<QObject>(card, "extraUsageAmounts")->property("text").toString(), QStringLiteral("$12.50 / $50.00"));
    EXPECT_EQ(colourOf(part<QObject>(card, "extraUsageBar"), "fill"), Palette::accent.resolve(dark));
    EXPECT_EQ(card->property("accessibleHint").toString(), QStringLiteral("Opens the Dashboard"));
    // The spoken name and role are asked of the body, the item that takes the focus, not of the
    // card around it. The interface can be null, so it is checked before use.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(body);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), model.accessibleName());
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(part<QObject>(card, "extraUsageTitle")->property("text").toString(), QStringLiteral("Extra usage"));

    // Tab reaches the card; the ring shows and Space or Return opens it.
    QQuickWindow *window = card->window();
    // Key events only move the focus reliably in an active window, and activation arrives through
    // the event loop, hence the wait before Tab is sent.
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, std::chrono::seconds(5)));
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the string
    // form. The name is matched at run time, not by the compiler.
    QSignalSpy opened(card, SIGNAL(open()));
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(body->hasActiveFocus());
    QQuickItem *ring = part(body, "lanternFocusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // The sample lies half a unit inside the ring's top edge, on its thin line. The picture taken
    // before Tab serves as the comparison: the accent must be missing there and present in a fresh
    // grab, so the colour comes from the ring.
    const QPoint top = ring->mapToScene(QPointF(ring->width() / 2, 0.5)).toPoint();
    EXPECT_NE(picture.pixelColor(top), Palette::accent.resolve(dark));
    EXPECT_EQ(window->grabWindow().pixelColor(top), Palette::accent.resolve(dark));
    // Key_Enter is the keypad's key; the row's focus test sends Key_Return. Each key press must
    // open the card once, which makes two.
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Enter);
    EXPECT_EQ(opened.count(), 2);
}

TEST_P(LauncherAppearance, UsageCardChartHoverClickAndBorder) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // The bars add up to 75 and the seven days cost 1.0 each, so a day's figures (5 tokens, $1.00)
    // cannot be mistaken for the week's totals.
    SevenDayBurn burn;
    burn.bars = {0, 0, 5, 10, 0, 20, 40};
    burn.totalTokens = 75;
    burn.costUsd = 7;
    for (int i = 0; i < 7; ++i) {
        burn.days.push_back({QDate(2025, 3, 1 + i).toString(QStringLiteral("yyyy-MM-dd")), burn.bars[i], 1.0});
    }
    LauncherUsageCardModel model;
    // No quota is given, so the test covers the chart on its own. The dates are fixed, with the
    // last bar on the day of `now`, which keeps the weekday in the title the same on every run.
    model.setInputs(std::nullopt, burn, QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC), {});

    // Both passes share one model but each has its own engine and card. The first pass has to end
    // with the pointer outside, or its hovered day would still be set when the second begins.
    for (const bool openable : {true, false}) {
        SCOPED_TRACE(openable ? "openable" : "not openable");
        QmlTestEngine qml;
        auto *card = qobject_cast<QQuickItem *>(qml.create(
            cardUrl, {{QStringLiteral("model"), QVariant::fromValue(&model)}, {QStringLiteral("openable"), openable}}));
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(showWithRoom(qml, card, 316));
        QSignalSpy opened(card, SIGNAL(open()));
        QQuickItem *bars = part(card, "chartBars");
        QQuickItem *border = part(card, "usageCardHoverBorder");
        ASSERT_NE(bars, nullptr);
        ASSERT_NE(border, nullptr);
        EXPECT_EQ(part<QObject>(card, "chartTokensText")->property("text").toString(), QStringLiteral("75 tokens"));

        // The third bar: its slot is (width + 4) / 7 wide.
        const double slot = (bars->width() + 4) / 7;
        moveTo(card, bars->mapToScene(QPointF(2.5 * slot, 20)).toPoint());
        EXPECT_EQ(model.hoveredDay(), 2);
        // A rectangle's border is a grouped property: reading it gives an object that has its own
        // "color". The object lives with the item, so the same pointer can be read again after the
        // pointer has left.
        auto *border3 = border->property("border").value<QObject *>();
        // The hovered day is set in both passes, but only an openable card shows a border: the
        // chart can be explored even when a click leads nowhere.
        EXPECT_EQ(colourOf(border3),
                  openable ? LanternPalette::cardBorderHover.resolve(dark) : QColor(Qt::transparent));
        // The colours ease over 0.12 s.
        EXPECT_TRUE(
            waitUntil([&] { return colourOf(part<QObject>(card, "chartBar2")) == Palette::accent.resolve(dark); },
                      std::chrono::seconds(5)));
        // The accent moves rather than being added: while another day is hovered, today's bar
        // falls back to the ordinary chart colour.
        EXPECT_TRUE(waitUntil(
            [&] { return colourOf(part<QObject>(card, "chartBar6")) == LauncherPalette::chartBar.resolve(dark); },
            std::chrono::seconds(5)));
        EXPECT_EQ(part<QObject>(card, "chartTitle")->property("text").toString(), QStringLiteral("Mon 3 Mar"));
        EXPECT_EQ(part<QObject>(card, "chartTokensText")->property("text").toString(), QStringLiteral("5 tokens"));
        EXPECT_EQ(part<QObject>(card, "chartSpendText")->property("text").toString(), QStringLiteral("$1.00"));

        // A click on the bars reaches the card.
        QTest::mouseClick(card->window(), Qt::LeftButton, {}, bars->mapToScene(QPointF(2.5 * slot, 20)).toPoint());
        // The bars handle hover themselves, so this checks that they do not swallow the click. A
        // card that is not openable must stay silent for the same click.
        EXPECT_EQ(opened.count(), openable ? 1 : 0);

        // Out of the card: no hovered day, no border.
        moveTo(card, below(card));
        // Minus one stands for no hovered day, and the title then returns from the single day to
        // the whole week.
        EXPECT_EQ(model.hoveredDay(), -1);
        EXPECT_EQ(part<QObject>(card, "chartTitle")->property("text").toString(), QStringLiteral("Last 7 days"));
        // Only the alpha is checked, as the other channels do not matter in an invisible border.
        EXPECT_EQ(colourOf(border3).alpha(), 0);
        EXPECT_EQ(card->property("accessibleHint").toString(),
                  openable ? QStringLiteral("Opens the Dashboard") : QString());
    }
}

TEST_P(LauncherAppearance, WaitingCardReadsYourUsageAtLeast92High) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *waiting = qobject_cast<QQuickItem *>(
        qml.create(waitingUrl, {{QStringLiteral("text"), tarnwick::MenuPopoverModel::usageWaitingText()}}));
    ASSERT_NE(waiting, nullptr);
    // The implicit height is checked before the render gives the card a size, so it is the card's
    // own minimum and not a height handed to it.
    EXPECT_GE(waiting->implicitHeight(), 92);
    const QImage picture = qml.render(waiting, sizeOf(waiting, 316));
    ASSERT_FALSE(picture.isNull());
    QObject *loader = part<QObject>(waiting, "usageWaitingLoader");
    ASSERT_NE(loader, nullptr);
    // The text goes in through the card's "text" property and has to come out at the loader's
    // label, so both the model's wording and its passing on are covered.
    EXPECT_EQ(loader->property("labelText").toString(), QStringLiteral("Reading your usage"));
    EXPECT_DOUBLE_EQ(loader->property("dots").toDouble(), 6);
    EXPECT_DOUBLE_EQ(qobject_cast<QQuickItem *>(loader)->x(), 14) << "leading, inside the padding";
    // The sample is at the middle of the width, 4 units from the top, above the loader, so it
    // shows the card's plain background.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 4 * static_cast<int>(picture.devicePixelRatio())),
              LanternPalette::card.resolve(dark));
}

// Bool() runs each parameterised test once with false and once with true. GoogleTest expands the
// suite when it starts, so the TEST_P further down is included as well.
INSTANTIATE_TEST_SUITE_P(LightAndDark, LauncherAppearance, ::testing::Bool(), appearanceName);

TEST(LauncherRow, OneClickAnywhereInThePaddedRowOpensOnce) {
    QmlTestEngine qml;
    auto *row = qobject_cast<QQuickItem *>(qml.create(rowUrl, {{QStringLiteral("glyph"), squareShape},
                                                               {QStringLiteral("title"), QStringLiteral("Awake")},
                                                               {QStringLiteral("fact"), QStringLiteral("Off")}}));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(showWithRoom(qml, row, 316));
    QSignalSpy opened(row, SIGNAL(open()));
    QQuickItem *spacer = part(row, "launcherRowSpacer");
    ASSERT_NE(spacer, nullptr);
    // The points cover the parts of the row that could take or lose a click on their own: both
    // text items, the empty spacer between them, and two opposite corners of the padding.
    const QPoint points[] = {
        QPoint(2, 2),     // the padding's corner
        centreOf(spacer), // the empty middle
        centreOf(part(row, "launcherRowTitle")),
        centreOf(part(row, "launcherRowFact")),
        QPoint(313, static_cast<int>(row->height()) - 2), // the far padding
    };
    int expected = 0;
    for (const QPoint &point : points) {
        QTest::mouseClick(row->window(), Qt::LeftButton, {}, point);
        // The expected count grows by one per point, so a click that is lost and a click that
        // opens twice both fail, with the coordinates in the message.
        EXPECT_EQ(opened.count(), ++expected) << point.x() << "," << point.y();
    }
    // This click needs the extra room below the row; it shows that the clickable area ends at the
    // row's edge.
    QTest::mouseClick(row->window(), Qt::LeftButton, {}, below(row));
    EXPECT_EQ(opened.count(), expected) << "outside the row";
}

// A card's first and last rows asking for attention: their tint is rounded with the card's corners, and the
// backdrop shows beyond them.
TEST_P(LauncherAppearance, HotFirstAndLastRowsStayInsideTheCardsCorners) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    // The backdrop is a strong magenta so that any tint or card colour spilling past a rounded
    // corner is seen at once. The middle row is left plain, since only the first and last touch
    // the corners.
    auto *backdrop = qobject_cast<QQuickItem *>(qml.createFromText(R"(
        import Tarnwick.Kit
        import Tarnwick.Popover
        import QtQuick
        Rectangle {
            color: "#ff00ff"
            CardBackground {
                radius: 14
                Column {
                    width: 316
                    LauncherRow { width: 316; glyph: ({box: 16, outline: "M3 3h10v10H3Z"}); title: "Clean up"; fact: "4.2 GB"; hot: true }
                    LauncherRow { width: 316; glyph: ({box: 16, outline: "M3 3h10v10H3Z"}); title: "Awake"; fact: "Off" }
                    LauncherRow { width: 316; glyph: ({box: 16, outline: "M3 3h10v10H3Z"}); title: "Crew"; fact: "2"; hot: true }
                }
            }
        })"));
    ASSERT_NE(backdrop, nullptr);
    // A Rectangle takes no implicit height from its children, so the height comes from the card
    // inside it. The picture then ends exactly at the card's edges and its corners are the card's
    // corners.
    const int height = static_cast<int>(std::ceil(backdrop->childItems().value(0)->implicitHeight()));
    const QImage picture = qml.render(backdrop, QSize(316, height));
    ASSERT_FALSE(picture.isNull());
    const int bottom = picture.height() - 1;
    // With a radius of 14 the arc's centre is 14 units in from both edges. The middle of a corner
    // pixel is about 19 units away from it, so outside the arc, where the backdrop must show.
    for (const QPoint corner : {QPoint(0, 0), QPoint(315, 0), QPoint(0, bottom), QPoint(315, bottom)}) {
        EXPECT_EQ(picture.pixelColor(corner), QColor(0xFF, 0x00, 0xFF)) << corner.x() << "," << corner.y();
    }
    // The middle of pixel (6, 6) is about 10.6 units from the arc's centre, inside the radius of
    // 14, so the tint must reach it. Together with the corners this shows that the tint is rounded
    // and not merely missing. The next check mirrors the point for the last row.
    EXPECT_EQ(picture.pixelColor(6, 6), Palette::accentTint.resolve(dark)) << "the tint inside the arc";
    EXPECT_EQ(picture.pixelColor(309, bottom - 6), Palette::accentTint.resolve(dark));
}

TEST(LauncherRow, TabFocusShowsTheRingAndKeysOpen) {
    // Only the light look is used here, which is why the accent below is resolved with false.
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    auto *row = qobject_cast<QQuickItem *>(qml.create(rowUrl, {{QStringLiteral("glyph"), squareShape},
                                                               {QStringLiteral("title"), QStringLiteral("Awake")},
                                                               {QStringLiteral("fact"), QStringLiteral("Off")}}));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(showWithRoom(qml, row, 316));
    QQuickWindow *window = row->window();
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, std::chrono::seconds(5)));
    // This grab is taken before Tab, so that the later comparison ties the ring's pixel to the
    // focus and not to something drawn there anyway.
    const QImage before = window->grabWindow();
    QTest::keyClick(window, Qt::Key_Tab);
    // The row itself holds the focus, unlike the usage card, where its body does.
    ASSERT_TRUE(row->hasActiveFocus());
    QQuickItem *ring = part(row, "lanternFocusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    const QImage after = window->grabWindow();
    const QPoint top = ring->mapToScene(QPointF(ring->width() / 2, 0.5)).toPoint();
    EXPECT_EQ(after.pixelColor(top), Palette::accent.resolve(false));
    EXPECT_NE(before.pixelColor(top), after.pixelColor(top));
    QSignalSpy opened(row, SIGNAL(open()));
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(opened.count(), 2);
}

TEST(LauncherRow, TooltipAndSpokenTexts) {
    QmlTestEngine qml;
    // The row is never shown: these texts are plain property bindings, which are evaluated without
    // a window. The glyph is left out too, as no text depends on it.
    auto *row = qobject_cast<QQuickItem *>(qml.create(
        rowUrl, {{QStringLiteral("title"), QStringLiteral("Awake")}, {QStringLiteral("fact"), QStringLiteral("Off")}}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("tooltip").toString(), QStringLiteral("Open Awake"));
    EXPECT_EQ(row->property("accessibleName").toString(), QStringLiteral("Awake: Off"));
    EXPECT_EQ(row->property("accessibleDescription").toString(), QStringLiteral("Opens Awake in the Tarnwick window"));
    // Bindings are evaluated again as soon as a property changes, so the new text can be read
    // without processing events.
    row->setProperty("loading", true);
    EXPECT_EQ(row->property("accessibleName").toString(), QStringLiteral("Awake: Off, loading"));
    row->setProperty("help", QStringLiteral("Keep the machine awake while agents work"));
    EXPECT_EQ(row->property("tooltip").toString(), QStringLiteral("Keep the machine awake while agents work"));
    row->setProperty("title", QStringLiteral("<b>Clean up</b>"));
    // An empty variant clears the help, and the tooltip falls back to "Open" and the title. The
    // title's tags must come through as they were typed.
    row->setProperty("help", QVariant());
    EXPECT_EQ(row->property("tooltip").toString(), QStringLiteral("Open <b>Clean up</b>"));
    // As plain text the title shows "<b>" as characters. With automatic detection it could be
    // taken for markup, and a title could then change how the row looks.
    EXPECT_EQ(part<QObject>(row, "launcherRowTitle")->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(part<QObject>(row, "launcherRowFact")->property("textFormat").toInt(), 0);
}

TEST(LauncherRow, LongTextsElideOnOneLineAndTheGapStaysAtLeastEight) {
    QmlTestEngine qml;
    const QString longTitle = QStringLiteral("A feature with a remarkably long name that cannot fit");
    const QString longFact = QStringLiteral("a fact that goes on and on and on for ever");
    auto *row = qobject_cast<QQuickItem *>(qml.create(rowUrl, {{QStringLiteral("glyph"), squareShape},
                                                               {QStringLiteral("title"), longTitle},
                                                               {QStringLiteral("fact"), longFact}}));
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(qml.render(row, sizeOf(row, 316)).isNull());
    QQuickItem *title = part(row, "launcherRowTitle");
    QQuickItem *fact = part(row, "launcherRowFact");
    QQuickItem *spacer = part(row, "launcherRowSpacer");
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_TRUE(fact->property("truncated").toBool());
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_EQ(fact->property("lineCount").toInt(), 1);
    // Both texts want more room than there is, yet the spacer must keep its least width of 8 so
    // that they do not run together.
    EXPECT_GE(spacer->width(), 8);
    // The fact's right end may be at 281 at most; the extra half unit allows for fractional text
    // widths.
    EXPECT_LE(fact->mapToScene(QPointF(fact->width(), 0)).x(), 316 - 14 - 11 - 10 + 0.5) << "clear of the chevron";
    // With short texts the gap takes the room and nothing is cut.
    row->setProperty("title", QStringLiteral("Awake"));
    // The same row is reused, so this also shows that a row recovers from cut texts when its
    // properties change. The events are processed and the row rendered again to bring the layout
    // up to date before the widths are read.
    row->setProperty("fact", QStringLiteral("Off"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(qml.render(row, sizeOf(row, 316)).isNull());
    EXPECT_FALSE(title->property("truncated").toBool()) << title->width() << " of " << title->implicitWidth();
    EXPECT_FALSE(fact->property("truncated").toBool()) << fact->width() << " of " << fact->implicitWidth();
    EXPECT_GT(spacer->width(), 100);
}

TEST(LauncherGlyph, StrokesItsSixteenUnitPathAtATenthOfItsSize) {
    for (const double size : {16.0, 24.0}) {
        SCOPED_TRACE(size);
        QmlTestEngine qml;
        auto *glyph = qobject_cast<QQuickItem *>(qml.create(glyphUrl, {{QStringLiteral("shape"), squareShape},
                                                                       {QStringLiteral("size"), size},
                                                                       {QStringLiteral("color"), QColor(Qt::red)}}));
        ASSERT_NE(glyph, nullptr);
        EXPECT_DOUBLE_EQ(glyph->implicitWidth(), size);
        QObject *shape = part<QObject>(glyph, "glyphOutline");
        ASSERT_NE(shape, nullptr);
        EXPECT_DOUBLE_EQ(shape->property("viewBox").toDouble(), 16);
        EXPECT_DOUBLE_EQ(shape->property("lineWidth").toDouble(), size / 10);
        const QImage picture = qml.render(glyph, QSize(static_cast<int>(size), static_cast<int>(size)));
        ASSERT_FALSE(picture.isNull());
        const double ratio = picture.devicePixelRatio();
        // On the left edge of the square (x = 3 units), not inside it: stroked, not filled.
        const QColor edge = picture.pixelColor(QPointF(3 * size / 16 * ratio, 8 * size / 16 * ratio).toPoint());
        // Path units are turned into item units by size / 16: the square's left edge at 3 is at 3
        // for size 16 and at 4.5 for size 24, and its centre at 8 is at 8 and 12.
        const QColor inside = picture.pixelColor(QPointF(8 * size / 16 * ratio, 8 * size / 16 * ratio).toPoint());
        // Red and a white ground both have a full red channel, so green is what tells them apart:
        // low on the stroke, high in the empty middle. The limit of 128 leaves room for a pixel
        // that the smoothed line covers only in part.
        EXPECT_EQ(edge.red(), 255);
        EXPECT_LT(edge.green(), 128);
        EXPECT_GT(inside.green(), 200) << "stroked, not filled";
    }
}

} // namespace
