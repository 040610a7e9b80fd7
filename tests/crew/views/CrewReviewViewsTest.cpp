// The crew's review pages offscreen: the run report sheet presented over a page and inside one, the outside
// edits page with its folded lines and buttons, and the digest page against a team monitor whose `claude` is a
// script of the test's own. Pictures of each page in light and dark go to test-artifacts/.
#include "../../ui/kit/LanternTestSupport.h"

#include "AccessibleTree.h"
#include "TempHome.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewRole.h"
#include "crew/engine/LineDiff.h"
#include "crew/team/TeamMonitor.h"
#include "crew/views/CommunityDiffRows.h"
#include "crew/views/CrewChangesModel.h"
#include "crew/views/CrewDigestModel.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QHash>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <memory>

using tarnwick::CommunityDiffRows;
using tarnwick::CrewAttention;
using tarnwick::CrewChangesModel;
using tarnwick::CrewDigestModel;
using tarnwick::CrewHistory;
using tarnwick::CrewInstaller;
using tarnwick::CrewKeeper;
using tarnwick::CrewRole;
using tarnwick::Palette;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Workspace;
namespace LineDiff = tarnwick::LineDiff;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The WCAG contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b) {
    // Relative luminance: each sRGB channel is made linear, with a straight segment near black and
    // a power curve above it, then weighted. The weights add up to 1, so white gives 1 and black
    // 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top whatever the argument order, so the ratio is at least 1. The
    // 0.05 terms keep black from dividing by zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
const QDateTime kNow(QDate(2026, 12, 20), QTime(15, 0), QTimeZone::utc());
const QUrl reportSheetUrl(QStringLiteral("qrc:/Tarnwick/Crew/CrewReportSheet.qml"));
const QUrl changesUrl(QStringLiteral("qrc:/Tarnwick/Crew/CrewChangesView.qml"));
const QUrl digestUrl(QStringLiteral("qrc:/Tarnwick/Crew/CrewDigestView.qml"));

// Activates the pill's inner press item by method name instead of sending a mouse event, so it
// needs no coordinates. The ASSERT leaves only this helper; the calling test goes on after it has
// failed.
void press(QQuickItem *pill) {
    ASSERT_NE(pill, nullptr);
    QMetaObject::invokeMethod(part(pill, "crewPillPress"), "activate");
}

QString textOf(QQuickItem *root, const char *name) {
    QObject *found = part<QObject>(root, name);
    // A visible marker instead of an empty string: tests that expect an empty text would otherwise
    // pass when the item is absent.
    return found ? found->property("text").toString() : QStringLiteral("<missing>");
}

QColor colourOf(QQuickItem *root, const char *name) {
    QObject *found = part<QObject>(root, name);
    // An absent item gives an invalid colour, which doesn't compare equal to a valid palette
    // colour, so the check fails instead of crashing.
    return found ? found->property("color").value<QColor>() : QColor();
}

// Renders a page, stores it as a PNG and makes two rough checks on it. It returns void because the
// ASSERT macros leave the function with a bare return.
void savePicture(QmlTestEngine &qml, QQuickItem *page, QSize size, const QString &name, bool dark) {
    // The layouts settle the heights of wrapped texts once shown: the picture is the second frame.
    ASSERT_FALSE(qml.render(page, size).isNull());
    // Pending layout work runs between the renders; without it the stored picture could show
    // wrapped texts at heights that are not final.
    QCoreApplication::processEvents();
    ASSERT_FALSE(qml.render(page, size).isNull());
    QCoreApplication::processEvents();
    const QImage picture = qml.render(page, size);
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // `mkpath` also succeeds when the folder is already there, so repeated runs overwrite the
    // pictures instead of failing.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + u'/' + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    // A point two pixels in from the top right corner must have the page's own surface colour for
    // this appearance, which catches a page that stayed light in the dark run.
    EXPECT_EQ(picture.pixelColor(size.width() - 2, 2), Palette::surface.resolve(dark)) << name.toStdString();
    // A page that painted only its background would pass the corner check, but not this one.
    EXPECT_GT(distinctColours(picture, 64), 8) << name.toStdString();
}

// Builds the map that the sheet takes as its `report`. The id is the same for each one, so reports
// shown one after the other differ only in their texts.
QVariantMap report(const QString &title, const QString &subtitle, const QString &text) {
    return {{QStringLiteral("id"), QStringLiteral("run-1")},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("text"), text}};
}

} // namespace

// --- The run report sheet ---

TEST(CrewReportSheetView, PresentedItIs600By520AndEveryDismissClearsTheReport) {
    // The host plays the page: it owns `report`, and the popup, which gets the host as `page`,
    // opens and closes by that property. The test never calls an open method.
    QmlTestEngine qml;
    auto *host = qobject_cast<QQuickItem *>(qml.createFromText(R"qml(
import Tarnwick.Crew
import QtQuick
Item {
    id: host
    width: 800; height: 700
    property var report: null
    property alias popup: popup
    CrewReportPopup { id: popup; page: host }
}
)qml"));
    ASSERT_NE(host, nullptr);
    ASSERT_FALSE(qml.render(host, {800, 700}).isNull());
    auto *popup = host->property("popup").value<QObject *>();
    EXPECT_FALSE(popup->property("opened").toBool());

    host->setProperty("report",
                      report(QStringLiteral("Wren's review"), QStringLiteral("Today"), QStringLiteral("All fine.")));
    // Opening is not immediate, so the state is polled instead of being read right after the
    // property is set.
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    // The popup itself is no visual item; the sheet inside it is reached through `contentItem`,
    // and that pointer is used again for the second report.
    auto *sheet = popup->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->width(), 600);
    EXPECT_DOUBLE_EQ(sheet->height(), 520);
    EXPECT_EQ(textOf(sheet, "crewReportTitle"), QStringLiteral("Wren's review"));

    // The key goes to the window and not to a particular item, so this also shows that the open
    // popup receives the keyboard.
    QTest::keyClick(host->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    // The cleared property may read back as an invalid variant or as one that holds null; either
    // passes, and only a real report left behind fails.
    EXPECT_FALSE(host->property("report").isValid() && !host->property("report").isNull());

    // A new report afterwards shows; "Done" dismisses it the same way.
    host->setProperty("report", report(QStringLiteral("Bram's sweep"), QString(), QString()));
    // If the first dismissal had left the old report in place or broken the link to the property,
    // the popup would not open again here.
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    EXPECT_EQ(textOf(sheet, "crewReportTitle"), QStringLiteral("Bram's sweep"));
    press(part(sheet, "crewReportDone"));
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    EXPECT_TRUE(host->property("report").isNull());
}

TEST(CrewReportSheetView, InsideAPageItFillsItAndDoneRunsClose) {
    QmlTestEngine qml;
    // The sheet stands directly in an item here, without the popup. It gets a `close` function and
    // a handler for its dismiss signal, each with its own counter, to tell which way "Done" goes.
    auto *host = qobject_cast<QQuickItem *>(qml.createFromText(R"qml(
import Tarnwick.Crew
import QtQuick
Item {
    width: 700; height: 640
    property int closes: 0
    property int dismisses: 0
    property alias sheet: sheet
    CrewReportSheet {
        id: sheet
        report: ({ id: "r", title: "Wren's review", subtitle: "Today", text: "" })
        close: () => closes++
        onDismissRequested: dismisses++
    }
}
)qml"));
    ASSERT_NE(host, nullptr);
    ASSERT_FALSE(qml.render(host, {700, 640}).isNull());
    auto *sheet = host->property("sheet").value<QQuickItem *>();
    // The sheet is given no size in the markup, so it takes the host's 700 by 640 and not the 600
    // by 520 of the popup.
    EXPECT_DOUBLE_EQ(sheet->width(), 700);
    EXPECT_DOUBLE_EQ(sheet->height(), 640);
    press(part(sheet, "crewReportDone"));
    EXPECT_EQ(host->property("closes").toInt(), 1);
    // With `close` supplied, "Done" calls it in place of the signal. Both together would dismiss
    // twice.
    EXPECT_EQ(host->property("dismisses").toInt(), 0);
    // An empty text leaves the area empty, the heading and "Done" stay.
    EXPECT_EQ(textOf(sheet, "crewReportText"), QString());
    EXPECT_TRUE(part(sheet, "crewReportDone")->isVisible());
}

TEST(CrewReportSheetView, TheSubtitleLosesItsMiddleAndALongTextScrollsUnderAFixedHeading) {
    QmlTestEngine qml;
    QString text = QStringLiteral("# Findings\n- **one** `two`\n");
    // 200 numbered lines are far more than a 520 pixel high sheet can show, so there is something
    // to scroll.
    for (int line = 0; line < 200; ++line) {
        text += QStringLiteral("line %1\n").arg(line);
    }
    // Twenty times 14 characters plus "end" make 283, too long for one line at 600 pixels, which
    // forces the shortening.
    const QString subtitle = QStringLiteral("Scheduled run ").repeated(20) + QStringLiteral("end");
    auto *sheet = qobject_cast<QQuickItem *>(
        qml.create(reportSheetUrl, {{QStringLiteral("report"), report(QStringLiteral("Report"), subtitle, text)}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_FALSE(qml.render(sheet, {600, 520}).isNull());
    QQuickItem *sub = part(sheet, "crewReportSubtitle");
    EXPECT_TRUE(sub->property("truncated").toBool());
    EXPECT_EQ(sub->property("lineCount").toInt(), 1);
    // Cutting in the middle keeps both the start and the closing "end" readable.
    EXPECT_EQ(sub->property("elide").toInt(), Qt::ElideMiddle);
    // Shown as typed: the marks stay.
    EXPECT_EQ(textOf(sheet, "crewReportText"), text);
    EXPECT_TRUE(part<QObject>(sheet, "crewReportText")->property("readOnly").toBool());

    QQuickItem *scroll = part(sheet, "crewReportScroll");
    QQuickItem *title = part(sheet, "crewReportTitle");
    QQuickItem *done = part(sheet, "crewReportDone");
    // Both scene positions are taken before scrolling, to be compared with the ones afterwards.
    const QPointF titleAt = title->mapToScene({0, 0});
    const QPointF doneAt = done->mapToScene({0, 0});
    // This must hold first: if the text fitted, moving `contentY` would prove nothing about the
    // fixed heading.
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    // Scrolls by setting the offset directly, with no gesture or animation to wait for. The title
    // or "Done" would move by 400 pixels if it were part of the scrolled content.
    scroll->setProperty("contentY", 400);
    EXPECT_EQ(title->mapToScene({0, 0}), titleAt);
    EXPECT_EQ(done->mapToScene({0, 0}), doneAt);
    // The lower edge of "Done" has to stay within the 520 pixel high sheet; the extra half pixel
    // allows for rounding.
    EXPECT_LT(done->mapToScene({0, 0}).y() + done->height(), 520.5);
}

// --- The outside edits page ---

namespace {

// Reduces a section to the kinds of its rows in order, so the folding can be compared as a short
// list without the line texts.
QStringList kinds(const QVariantMap &section) {
    auto *rows = qobject_cast<CommunityDiffRows *>(section.value(QStringLiteral("rows")).value<QObject *>());
    QStringList result;
    for (const CommunityDiffRows::Row &row : rows->rows()) {
        result.append(row.kind);
    }
    return result;
}

QString numbered(int from, int to) {
    QString text;
    for (int line = from; line < to; ++line) {
        text += QStringLiteral("line %1\n").arg(line);
    }
    return text;
}

// Counts what each button ran. The model's actions hold a reference to it, so it must be declared
// before the model and outlive it.
struct Calls {
    int keep = 0;
    int restore = 0;
    int done = 0;
};

// Builds a model for Wren at the fixed time in UTC; each action only raises its own counter, so a
// test can tell exactly which one a button ran.
std::unique_ptr<CrewChangesModel> changesModel(QList<CrewKeeper::Change> changes,
                                               std::optional<CrewAttention::Kind> attention, Calls &calls) {
    CrewChangesModel::Actions actions{[&calls] { ++calls.keep; }, [&calls] { ++calls.restore; },
                                      [&calls] { ++calls.done; }};
    return std::make_unique<CrewChangesModel>(QStringLiteral("Wren"), std::nullopt, std::move(changes), attention,
                                              std::move(actions), kNow, QTimeZone::utc());
}

} // namespace

TEST(CrewChangesPage, NoChangesSayNothingChangedAndTheBarStillFollowsTheAttention) {
    Calls calls;
    // The change list is empty while the attention still says the charter was edited: the
    // nothing-changed text comes from the list and the buttons from the attention, independently
    // of each other.
    auto model = changesModel({}, CrewAttention::Kind::charterEdited, calls);
    EXPECT_EQ(model->subtitle(), QStringLiteral("Charter and notebook"));
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(
        qml.create(changesUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, {720, 600}).isNull());
    EXPECT_TRUE(part(page, "crewChangesNothing")->isVisible());
    // The scroll area and the nothing-changed text exclude each other.
    EXPECT_FALSE(part(page, "crewChangesScroll")->isVisible());
    EXPECT_EQ(textOf(page, "crewChangesTitle"), QStringLiteral("What changed for Wren"));
    EXPECT_TRUE(part(page, "crewChangesRestore")->isVisible());
    EXPECT_EQ(part<QObject>(page, "crewChangesPrimary")->property("title").toString(), QStringLiteral("Keep the edit"));
    press(part(page, "crewChangesPrimary"));
    press(part(page, "crewChangesRestore"));
    EXPECT_EQ(calls.keep, 1);
    EXPECT_EQ(calls.restore, 1);
    // While the primary button keeps the edit it must not run the done action as well.
    EXPECT_EQ(calls.done, 0);
}

TEST(CrewChangesPage, WarningsAndButtonsByAttention) {
    using Kind = CrewAttention::Kind;
    // `warns` also stands for the restore button, which is visible exactly when the warning is.
    struct Case {
        std::optional<Kind> attention;
        bool warns;
        bool danger;
        const char *primary;
    };
    const Case cases[] = {
        {Kind::guardMissing, true, true, "Done"}, {Kind::charterEdited, true, false, "Keep the edit"},
        {Kind::findings, false, false, "Done"},   {Kind::notebookFull, false, false, "Done"},
        {std::nullopt, false, false, "Done"},
    };
    for (const Case &c : cases) {
        // Counters, model and engine are new for each row, so a press in one case can't be counted
        // in the next.
        Calls calls;
        auto model = changesModel({}, c.attention, calls);
        QmlTestEngine qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.create(changesUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(qml.render(page, {720, 600}).isNull());
        EXPECT_EQ(part(page, "crewChangesWarning")->isVisible(), c.warns);
        EXPECT_EQ(part(page, "crewChangesRestore")->isVisible(), c.warns);
        EXPECT_EQ(part<QObject>(page, "crewChangesPrimary")->property("title").toString(),
                  QString::fromUtf8(c.primary));
        if (c.warns) {
            // The colours are compared only when there is a warning. `resolve(false)` takes the
            // light variant, since this test doesn't switch the appearance.
            EXPECT_EQ(colourOf(page, "crewChangesWarningText"),
                      (c.danger ? Palette::danger : Palette::accentText).resolve(false));
            EXPECT_EQ(colourOf(page, "crewChangesWarning"),
                      (c.danger ? Palette::dangerTint : Palette::accentTint).resolve(false));
        }
        if (c.attention == Kind::guardMissing) {
            EXPECT_TRUE(textOf(page, "crewChangesWarningText").startsWith(QStringLiteral("The rule that kept Wren ")));
        }
        press(part(page, "crewChangesPrimary"));
        // The primary button runs exactly one of the two actions; the next check says which one.
        // The sum would be 2 if it ran both and 0 if it were not connected.
        EXPECT_EQ(calls.keep + calls.done, 1);
        EXPECT_EQ(calls.keep, c.attention == Kind::charterEdited ? 1 : 0);
    }
}

TEST(CrewChangesPage, ChangesShowTheirCountsAndFoldedLines) {
    const QString old = numbered(0, 20);
    const QString middle = numbered(0, 10) + QStringLiteral("new line\n") + numbered(10, 20);
    const QString atStart = QStringLiteral("first\nsecond\n") + old;
    Calls calls;
    auto model = changesModel(
        {
            {CrewHistory::Kind::charter, kNow.addSecs(-3 * 3600), LineDiff::lines(old, middle)},
            {CrewHistory::Kind::notebook, kNow.addDays(-1), LineDiff::lines(old, atStart)},
        },
        std::nullopt, calls);
    // The older of the two copies decides, although it is the second in the list.
    EXPECT_EQ(model->subtitle(), QStringLiteral("Since yesterday"));
    const QVariantList sections = model->sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(kinds(sections[0].toMap()), (QStringList{"gap", "same", "same", "added", "same", "same", "gap"}));
    EXPECT_EQ(kinds(sections[1].toMap()), (QStringList{"added", "added", "same", "same", "gap"}));
    EXPECT_EQ(sections[0].toMap().value("addedText").toString(), QStringLiteral("+1"));
    // A count of zero gives an empty text instead of a zero with a sign.
    EXPECT_EQ(sections[0].toMap().value("removedText").toString(), QString());
    EXPECT_EQ(sections[0].toMap().value("label").toString(), QStringLiteral("Charter: 1 lines added, 0 removed"));

    auto removal =
        changesModel({{CrewHistory::Kind::charter, kNow, LineDiff::lines(old, numbered(1, 20))}}, std::nullopt, calls);
    // The sign is U+2212, the typographic minus, not the ASCII hyphen; a comparison with "-1"
    // would fail.
    EXPECT_EQ(removal->sections()[0].toMap().value("removedText").toString(), QStringLiteral("\u22121"));

    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(
        qml.create(changesUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, {720, 900}).isNull());
    EXPECT_FALSE(part(page, "crewChangesNothing")->isVisible());
    // Both sections contain an item of this name; the lookup yields the first section's, which is
    // the charter's.
    EXPECT_EQ(accessibleName(part(page, "crewChangesHeading")), QStringLiteral("Charter: 1 lines added, 0 removed"));
    EXPECT_EQ(textOf(page, "crewChangesAdded"), QStringLiteral("+1"));
}

TEST(CrewChangesPage, AChangeWithoutAddedOrRemovedLinesHasAnEmptyBox) {
    Calls calls;
    // Comparing a text with itself gives a change that is present in the list but has nothing
    // added or removed, which is a different case from an empty list.
    auto model = changesModel({{CrewHistory::Kind::charter, kNow, LineDiff::lines(numbered(0, 5), numbered(0, 5))}},
                              std::nullopt, calls);
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(
        qml.create(changesUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, {720, 600}).isNull());
    // The heading still speaks both zeros to assistive technology, while the visible counts are
    // hidden.
    EXPECT_EQ(accessibleName(part(page, "crewChangesHeading")), QStringLiteral("Charter: 0 lines added, 0 removed"));
    EXPECT_FALSE(part(page, "crewChangesAdded")->isVisible());
    EXPECT_FALSE(part(page, "crewChangesRemoved")->isVisible());
    // 12 is the height of the box with no rows in it. Not even a gap row is made for the five
    // unchanged lines, as the last check shows.
    EXPECT_DOUBLE_EQ(part(page, "crewChangesBox")->height(), 12);
    EXPECT_EQ(part(page, "communityDiffRow"), nullptr);
}

// --- The digest page ---

namespace {

// One waiting decision that names Wren and contains emphasis, one ticked decision without a name,
// and a section for Wren only. With Wren and Bram in the crew, Bram is thus the one not covered.
const QByteArray kDigest = "# Crew digest\n\n"
                           "## Decisions\n"
                           "- [ ] **Wren**: Keep the *old* tests?\n"
                           "- [x] Rename the notebook?\n\n"
                           "## Wren\n- Fine.\n";

// Records what the page asks to open instead of starting an application.
class RecordingWorkspace : public Workspace {
public:
    // The desktop's default entry for each content type; none for a type not listed or listed empty.
    QCoro::Task<std::optional<Application>> defaultApplication(QString contentType) const override {
        // `value` gives an empty string for a key that isn't there, so an unlisted type and one
        // listed as empty both end in `nullopt`.
        const QString id = defaults.value(contentType);
        if (id.isEmpty()) {
            co_return std::nullopt;
        }
        co_return Application{id, id, QStringLiteral("editor %f")};
    }
    bool openWith(const Application &application, const QString &path) const override {
        // Stores the application's id with the path and reports success, so the caller behaves as
        // if an application had started.
        opened.append({application.id, path});
        return true;
    }
    QHash<QString, QString> defaults;
    // Mutable because `openWith` is const in the interface and still has to record the call.
    mutable QList<std::pair<QString, QString>> opened;
};

// Gives each test its own temporary home, two installed crew members, a monitor and a model.
// Declaration order matters: the model refers to the clock, the monitor and the workspace, so it
// is declared after them and destroyed before them.
class CrewDigestPage : public ::testing::Test {
protected:
    TempHome home;
    QString claude = home.mkdir(QStringLiteral(".claude"));
    ManualClock clock{kNow};
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), jsonField};
    // The keeper is what makes asking for a digest possible; a monitor built without one hides the
    // button.
    std::unique_ptr<TeamMonitor> monitor = std::make_unique<TeamMonitor>(claude, CrewKeeper(installer), clock);
    RecordingWorkspace workspace;
    int closes = 0;
    std::unique_ptr<CrewDigestModel> model;
    // Read while the fixture is constructed, before `SetUp` changes the variable.
    QByteArray savedPath = qgetenv("PATH");

    void SetUp() override {
        // Puts a folder of the temporary home in front and keeps the old entries behind it,
        // because the fake `claude` script still has to find `cat` and `sleep`.
        qputenv("PATH", QFile::encodeName(home.file(QStringLiteral("mimebin"))) + ':' + savedPath);
        // Installs Wren and Bram, so that a scan finds two crew members to compare with the
        // sections of the digest.
        for (const char *name : {"Wren", "Bram"}) {
            CrewRole role;
            role.id = QString::fromLatin1(name).toLower();
            role.name = QString::fromLatin1(name);
            role.face = role.id;
            role.title = QStringLiteral("Reviewer");
            role.does = QStringLiteral("Reads the code.");
            role.tools = {QStringLiteral("Read")};
            role.instructions = QStringLiteral("You read code.");
            installer.install(role, CrewInstaller::Model::sonnet);
        }
        const QString folder = claude;
        // Replaces the monitor's scan by one that returns just the crew files at the given time.
        // The folder is captured by value, so the function doesn't depend on the fixture object.
        monitor->setScan([folder](const QDateTime &now, const TeamScanner::Progress &) {
            return TeamSnapshot{now, TeamMonitor::crewFiles(folder)};
        });
        makeModel(*monitor);
    }
    // The environment belongs to the whole process, so a changed PATH would leak into later tests.
    void TearDown() override { qputenv("PATH", savedPath); }

    void makeModel(TeamMonitor &observed) {
        // Replaces the fixture's model, destroying the former one, so call it before a page is
        // loaded with `model.get()`. The zone and locale are fixed to keep the texts independent
        // of the machine.
        model = std::make_unique<CrewDigestModel>(observed, clock, workspace, [this] { ++closes; });
        model->setZone(QTimeZone::utc());
        model->setLocaleName(QStringLiteral("en_GB"));
    }
    // A `claude` where the app looks first, answering `digest` once the file "release" exists.
    void fakeClaude(const QByteArray &digest) const {
        // The script reads its whole input first, so that the sender can finish writing, then
        // polls every 0.02 seconds for the release file and prints the answer. As the answer is
        // read only at that point, writing it anew changes what the next run gives.
        home.write(QStringLiteral("answer.md"), digest);
        home.write(QStringLiteral(".local/bin/claude"),
                   "#!/bin/sh\ncat > /dev/null\n"
                   "while [ ! -e '" +
                       QFile::encodeName(home.file(QStringLiteral("release"))) +
                       "' ]; do sleep 0.02; done\n"
                       "cat '" +
                       QFile::encodeName(home.file(QStringLiteral("answer.md"))) + "'\n",
                   0755);
    }
    // Opens or closes the gate that the script waits at. It stays open until closed, so a test
    // that wants to see the writing state must call `release(false)` before it asks.
    void release(bool open) const {
        if (open) {
            home.write(QStringLiteral("release"), "");
        } else {
            // Removing a file that isn't there merely returns false, so closing twice does no
            // harm.
            QFile::remove(home.file(QStringLiteral("release")));
        }
    }
    QQuickItem *load(QmlTestEngine &qml) const {
        auto *page = qobject_cast<QQuickItem *>(
            qml.create(digestUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // The null pointer is handed back and each test asserts on it itself.
        EXPECT_NE(page, nullptr);
        if (page != nullptr) {
            EXPECT_FALSE(qml.render(page, {760, 720}).isNull());
        }
        return page;
    }
    // Asks through the page and waits for the digest.
    void writeDigest(QQuickItem *page) {
        // The gate must be open before asking, or the script would wait until the timeout below.
        release(true);
        // Kept for comparison: on a later ask a digest already exists, so its mere presence would
        // end the wait too early.
        const std::optional<tarnwick::CrewDigest> before = monitor->digest();
        press(part(page, "crewDigestAsk"));
        ASSERT_TRUE(waitUntil(
            [&] { return monitor->digest() && monitor->digest() != before && !monitor->isPreparingDigest(); }, 60s))
            << (monitor->digestProblem() ? monitor->digestProblem()->toStdString() : std::string());
    }
};

} // namespace

TEST_F(CrewDigestPage, FollowsTheMonitorThroughWriting) {
    // The scan makes the crew known to the monitor. Without a snapshot nobody counts as missing,
    // and the stale note expected further down would not appear.
    runTask(monitor->refresh(0));
    fakeClaude(kDigest);
    QmlTestEngine qml;
    QQuickItem *page = load(qml);
    ASSERT_NE(page, nullptr);
    auto *ask = part(page, "crewDigestAsk");

    // No digest, not writing.
    EXPECT_TRUE(part(page, "crewDigestEmpty")->isVisible());
    EXPECT_FALSE(part(page, "crewDigestLoader")->isVisible());
    EXPECT_FALSE(part(page, "crewDigestStale")->isVisible());
    EXPECT_FALSE(part(page, "crewDigestOpen")->isVisible());
    EXPECT_EQ(ask->property("title").toString(), QStringLiteral("Ask for a digest"));
    EXPECT_EQ(textOf(page, "crewDigestSubtitle"), QStringLiteral("Written by Aurelia, chief of staff, when you ask"));

    // No digest, writing.
    release(false);
    // The script is held at the closed gate, so the writing state lasts as long as the checks
    // below need it.
    press(ask);
    ASSERT_TRUE(waitUntil([&] { return monitor->isPreparingDigest(); }, 30s));
    EXPECT_TRUE(part(page, "crewDigestLoader")->isVisible());
    EXPECT_FALSE(part(page, "crewDigestEmpty")->isVisible());
    EXPECT_EQ(ask->property("title").toString(), QStringLiteral("Writing\u2026"));
    // A disabled button keeps a second request from being made while one is running.
    EXPECT_FALSE(ask->isEnabled());
    EXPECT_FALSE(part(page, "crewDigestOpen")->isVisible());
    release(true);
    // Waits for both the digest and the end of the preparation, because the checks that follow
    // expect a finished page.
    ASSERT_TRUE(waitUntil([&] { return monitor->digest().has_value() && !monitor->isPreparingDigest(); }, 60s));

    // A digest, not writing: Bram has no section of his own.
    EXPECT_TRUE(part(page, "crewDigestScroll")->isVisible());
    EXPECT_FALSE(part(page, "crewDigestLoader")->isVisible());
    EXPECT_TRUE(part(page, "crewDigestStale")->isVisible());
    EXPECT_EQ(textOf(page, "crewDigestStaleText"),
              QStringLiteral("It doesn\u2019t cover Bram yet. Write a new one to include them."));
    // The manual clock is not moved during the test, so the digest has no age and reads "just now"
    // however long the script took.
    EXPECT_EQ(textOf(page, "crewDigestSubtitle"),
              QStringLiteral("By Aurelia \u00b7 written just now \u00b7 covers Wren"));
    EXPECT_EQ(ask->property("title").toString(), QStringLiteral("Write a new one"));
    EXPECT_TRUE(ask->isEnabled());
    EXPECT_TRUE(part(page, "crewDigestOpen")->isVisible());

    // A digest, writing a new one: the old one stays, the note goes.
    release(false);
    press(ask);
    ASSERT_TRUE(waitUntil([&] { return monitor->isPreparingDigest(); }, 30s));
    EXPECT_TRUE(part(page, "crewDigestScroll")->isVisible());
    EXPECT_FALSE(part(page, "crewDigestStale")->isVisible());
    EXPECT_EQ(ask->property("title").toString(), QStringLiteral("Writing\u2026"));
    EXPECT_FALSE(ask->isEnabled());
    // The earlier digest is still there to be opened; in the first round there was none, so the
    // button was hidden.
    EXPECT_TRUE(part(page, "crewDigestOpen")->isVisible());
    release(true);
    // Here the end of the preparation is enough, since a digest already existed before this ask.
    ASSERT_TRUE(waitUntil([&] { return !monitor->isPreparingDigest(); }, 60s));

    press(part(page, "crewDigestDone"));
    EXPECT_EQ(closes, 1);
}

TEST_F(CrewDigestPage, DecisionsAreTickedInTheFileWithTheValueShown) {
    runTask(monitor->refresh(0));
    fakeClaude(kDigest);
    QmlTestEngine qml;
    QQuickItem *page = load(qml);
    ASSERT_NE(page, nullptr);
    writeDigest(page);

    // The heading counts the waiting decisions only, while the rows include the ticked one: 1 in
    // the heading, 2 in the list.
    EXPECT_EQ(textOf(page, "crewDigestDecisionsHeading"), QStringLiteral("1 decision for you"));
    const QVariantList rows = model->decisionRows();
    ASSERT_EQ(rows.size(), 2);
    // Only the beginning is compared; what follows is the markup made from the emphasised word.
    EXPECT_TRUE(rows[0].toMap().value("text").toString().startsWith(
        QStringLiteral("<span style=\"font-weight:600\">Wren: </span>Keep the ")));
    // The accessible name keeps the asterisks around "old" as typed but drops the bold marks
    // around the name.
    EXPECT_EQ(rows[0].toMap().value("accessibleName").toString(), QStringLiteral("Wren: Keep the *old* tests?"));
    EXPECT_EQ(rows[0].toMap().value("accessibleValue").toString(), QStringLiteral("Waiting"));
    EXPECT_EQ(rows[1].toMap().value("accessibleName").toString(), QStringLiteral("Rename the notebook?"));
    EXPECT_EQ(rows[1].toMap().value("accessibleHint").toString(), QStringLiteral("Marks it as waiting again"));
    EXPECT_TRUE(rows[1].toMap().value("text").toString().startsWith(QStringLiteral("<s>")));

    QList<QQuickItem *> decisions;
    // Collects every decision item, since one lookup by name would give just one of them. A lambda
    // can't name itself, so it receives itself as `self`; parents are visited before their
    // children, and the order follows the list.
    const auto collect = [&](auto &&self, QQuickItem *item) -> void {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == QStringLiteral("crewDigestDecision")) {
                decisions.append(child);
            }
            self(self, child);
        }
    };
    collect(collect, page);
    ASSERT_EQ(decisions.size(), 2);
    // `border` is a grouped property, so it is read as an object first and its colour from that.
    EXPECT_EQ(part<QObject>(decisions[0], "crewDigestRing")
                  ->property("border")
                  .value<QObject *>()
                  ->property("color")
                  .value<QColor>(),
              Palette::tertiaryText.resolve(false));
    // The ring stands out from its card as a control's outline should (3:1 at least), in light and dark.
    for (const bool dark : {false, true}) {
        EXPECT_GE(contrast(Palette::tertiaryText.resolve(dark), tarnwick::LanternPalette::card.resolve(dark)), 3.0)
            << dark;
    }
    EXPECT_FALSE(part(decisions[0], "crewDigestCheck")->isVisible());
    EXPECT_TRUE(part(decisions[1], "crewDigestCheck")->isVisible());
    EXPECT_EQ(colourOf(decisions[1], "crewDigestDecisionText"), Palette::secondaryText.resolve(false));
    EXPECT_EQ(colourOf(decisions[0], "crewDigestDecisionText"), Palette::ink.resolve(false));
    EXPECT_EQ(accessibleName(decisions[0]), QStringLiteral("Wren: Keep the *old* tests?"));

    // Two quick taps before the monitor publishes both ask for "decided".
    QMetaObject::invokeMethod(decisions[0], "activate");
    // The row asks for the opposite of what it shows, not for a flip of what is stored. If each
    // tap flipped the file, the second one would undo the first and the decision would be waiting
    // again.
    QMetaObject::invokeMethod(decisions[0], "activate");
    const QString file = monitor->digest()->url;
    // Waits on the page's heading rather than on the monitor, so the new state is known to have
    // travelled all the way back to the view before the file is read.
    ASSERT_TRUE(waitUntil(
        [&] { return textOf(page, "crewDigestDecisionsHeading") == QStringLiteral("Decisions, all made"); }, 30s));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The whole line is compared with its marks: only the box may change, and the bold and
    // emphasis marks must survive the rewrite.
    EXPECT_TRUE(bytes.contains("- [x] **Wren**: Keep the *old* tests?")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("- [x] Rename the notebook?"));
}

TEST_F(CrewDigestPage, WithoutDecisionLinesThereIsNoSection) {
    // The section exists but holds a plain sentence and no check box lines, so it yields no
    // decisions.
    fakeClaude("# Crew digest\n\n## Decisions\nNone this week.\n\n## Wren\n- Fine.\n");
    QmlTestEngine qml;
    QQuickItem *page = load(qml);
    ASSERT_NE(page, nullptr);
    writeDigest(page);
    EXPECT_FALSE(part(page, "crewDigestDecisions")->isVisible());
    EXPECT_EQ(model->decisionCount(), 0);
    EXPECT_TRUE(part(page, "crewDigestScroll")->isVisible());

    // A newer digest without a decisions section at all.
    home.write(QStringLiteral("support/Digests/digest-20261220T160000Z.md"), "# Crew digest\n\n## Wren\n- Fine.\n");
    runTask(monitor->refresh());
    ASSERT_TRUE(monitor->digest());
    // Makes sure that the new file was taken up. The last two checks would also hold for the old
    // digest and prove nothing without this.
    ASSERT_TRUE(monitor->digest()->url.endsWith(QStringLiteral("digest-20261220T160000Z.md")));
    EXPECT_FALSE(part(page, "crewDigestDecisions")->isVisible());
    EXPECT_EQ(model->decisionCount(), 0);
}

TEST_F(CrewDigestPage, AProblemShowsUnderTheDigest) {
    fakeClaude(kDigest);
    QmlTestEngine qml;
    QQuickItem *page = load(qml);
    ASSERT_NE(page, nullptr);
    writeDigest(page);
    // The next answer is not a digest: the monitor keeps the old one and says why.
    fakeClaude("no digest here\n");
    // The gate is still open from `writeDigest`, so the script answers at once. That helper can't
    // be used again here, as it waits for a different digest and this answer gives none.
    press(part(page, "crewDigestAsk"));
    ASSERT_TRUE(waitUntil([&] { return monitor->digestProblem().has_value() && !monitor->isPreparingDigest(); }, 60s));
    EXPECT_TRUE(part(page, "crewDigestScroll")->isVisible());
    EXPECT_TRUE(part(page, "crewDigestProblem")->isVisible());
    // The page shows the monitor's own wording unchanged, so the test doesn't fix the sentence
    // itself.
    EXPECT_EQ(textOf(page, "crewDigestProblem"), *monitor->digestProblem());
    EXPECT_EQ(colourOf(page, "crewDigestProblem"), Palette::danger.resolve(false));
}

TEST_F(CrewDigestPage, WithoutAKeeperThereIsNoAsk) {
    // No keeper is passed. The model from `SetUp` is replaced by one that observes this monitor.
    TeamMonitor keeperless(claude, std::nullopt, clock);
    makeModel(keeperless);
    QmlTestEngine qml;
    QQuickItem *page = load(qml);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(part(page, "crewDigestAsk")->isVisible());
    EXPECT_TRUE(part(page, "crewDigestDone")->isVisible());
    // The model is a fixture member and would outlive the local monitor it refers to, so it is
    // destroyed while that monitor still exists.
    model.reset();
}

TEST_F(CrewDigestPage, TheFileOpensWithTheMarkdownApplicationElseThePlainTextOne) {
    // Sets the default applications for both content types at once; an empty id stands for having
    // no default.
    const auto mime = [&](const char *markdown, const char *plain) {
        workspace.defaults = {{QStringLiteral("text/markdown"), QString::fromLatin1(markdown)},
                              {QStringLiteral("text/plain"), QString::fromLatin1(plain)}};
    };
    // Three situations in turn: both types have an application and Markdown wins, only plain text
    // has one and is used, neither has one and nothing is opened.
    mime("org.example.Notes.desktop", "org.example.Text.desktop");
    runTask(CrewDigestModel::openWithDefaultApplication(&workspace, QStringLiteral("/d/digest.md")));
    mime("", "org.example.Text.desktop");
    runTask(CrewDigestModel::openWithDefaultApplication(&workspace, QStringLiteral("/d/digest.md")));
    mime("", "");
    runTask(CrewDigestModel::openWithDefaultApplication(&workspace, QStringLiteral("/d/digest.md")));
    // Two entries for three calls: the last call must leave no record.
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("org.example.Notes.desktop"), QStringLiteral("/d/digest.md")},
        {QStringLiteral("org.example.Text.desktop"), QStringLiteral("/d/digest.md")}};
    EXPECT_EQ(workspace.opened, expected);

    // From the page, the digest's own file.
    mime("org.example.Notes.desktop", "");
    // The records of the direct calls have to go first, or the wait below would end at once and
    // the first entry would be an old one.
    workspace.opened.clear();
    fakeClaude(kDigest);
    QmlTestEngine qml;
    QQuickItem *page = load(qml);
    ASSERT_NE(page, nullptr);
    writeDigest(page);
    press(part(page, "crewDigestOpen"));
    ASSERT_TRUE(waitUntil([&] { return !workspace.opened.isEmpty(); }, 30s));
    EXPECT_EQ(workspace.opened.first().second, monitor->digest()->url);
}

// --- Pictures ---

TEST_F(CrewDigestPage, ThePagesLoadInLightAndDark) {
    runTask(monitor->refresh(0));
    fakeClaude(kDigest);
    {
        // This engine serves only to get a digest written through the page. It is gone after the
        // block, while the model and the monitor keep the digest for the pictures.
        QmlTestEngine qml;
        QQuickItem *page = load(qml);
        ASSERT_NE(page, nullptr);
        writeDigest(page);
    }
    Calls calls;
    auto changes = changesModel(
        {{CrewHistory::Kind::charter, kNow.addSecs(-3 * 3600),
          LineDiff::lines(numbered(0, 12), numbered(0, 6) + QStringLiteral("new line\n") + numbered(7, 12))}},
        CrewAttention::Kind::guardMissing, calls);
    for (const bool dark : {false, true}) {
        // The appearance is set before the engine and the pages are created, and lasts until they
        // are gone. A new engine per pass keeps light pages out of the dark pictures.
        const AppearanceScope appearance(dark);
        QmlTestEngine qml;
        auto *digestPage = qobject_cast<QQuickItem *>(
            qml.create(digestUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
        ASSERT_NE(digestPage, nullptr);
        savePicture(qml, digestPage, {760, 720}, QStringLiteral("crew-digest"), dark);
        auto *changesPage = qobject_cast<QQuickItem *>(
            qml.create(changesUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(changes.get())}}));
        ASSERT_NE(changesPage, nullptr);
        savePicture(qml, changesPage, {760, 720}, QStringLiteral("crew-changes"), dark);
        auto *sheet = qobject_cast<QQuickItem *>(qml.create(
            reportSheetUrl, {{QStringLiteral("report"),
                              report(QStringLiteral("Wren's review"), QStringLiteral("Scheduled · today at 09:00"),
                                     QStringLiteral("## Findings\n- One.\n- Two.\n"))}}));
        ASSERT_NE(sheet, nullptr);
        savePicture(qml, sheet, {600, 520}, QStringLiteral("crew-report"), dark);
    }
}

TEST(CrewChangesPage, AVeryLongNameShrinksTheTitleTo70PercentThenCutsIt) {
    // Thirty times "Wren " makes a name of 150 characters. The actions are left empty because no
    // button is pressed here.
    CrewChangesModel model(QStringLiteral("Wren ").repeated(30), std::nullopt, {}, std::nullopt, {}, kNow,
                           QTimeZone::utc());
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(
        qml.create(changesUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, {720, 600}).isNull());
    QQuickItem *title = part(page, "crewChangesTitle");
    // The full size of 34 pixels shrinks to 34 × 0.7 = 23.8, and at 96 pixels to the inch that is
    // 23.8 × 72 / 96 = 17.85 points.
    EXPECT_NEAR(title->property("font").value<QFont>().pointSizeF(), 34 * 0.7 * 72.0 / 96.0, 0.01);
    // The name is too long even at the smallest size, so the title is cut and stays on one line
    // instead of wrapping.
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
}
