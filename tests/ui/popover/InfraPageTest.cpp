// The Infra page in the popover: the popover hands its cost monitor, clock and page note to the page, the
// page's note button reaches the controller (the popover staying open for a sign-in), and the popover with
// the page drawn in each appearance (test-artifacts/popover-infra-light.png and -dark.png).
#include "../kit/LanternTestSupport.h"

#include "app/StatusBarController.h"
#include "costs/InfraPageModel.h"
#include "costs/aws/AlertNotifying.h"
#include "costs/aws/CostMonitor.h"
#include "costs/views/AWSCostsViewModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "settings/SettingsPlace.h"
#include "ui/popover/MenuPopoverModel.h"

#include "FeatureRows.h"
#include "TempHome.h"
#include "costs/CostsSettingsTab.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <memory>

// Runs the Infra page inside the real popover view, over a StatusBarController that the fixture
// wires up by hand. The costs come from a snapshot written to a cache file before the monitor is
// created, and callbacks add a name to a list instead of opening anything. Tests set a note or
// open the popover through the controller, then look at the page and at that list. The controller
// is torn down before the objects it was given. The last test needs none of this and checks the
// rule for the page's content as a table.
Q_IMPORT_QML_PLUGIN(Tarnwick_CostsPlugin)

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Reports alerts as off and ignores the other calls, so no test asks for permission or posts a
// notification.
class QuietNotifier : public AlertNotifying {
public:
    bool costAlertsEnabled() const override { return false; }
    void requestPermissionIfNeeded() override {}
    void post(const QString &, const QString &, const QString &) override {}
};

// A fetcher that never answers: the tests read the cached snapshot only.
class NoFetcher : public CostFetching {
public:
    // The co_return makes this a coroutine, so the exception is kept in the task and comes out
    // where the task is awaited, not at the call.
    QCoro::Task<CostSnapshot> fetch(QDateTime) const override {
        CostSnapshot none;
        if (none.currency.isEmpty()) {
            const CostError error = CostError::network();
            throw error;
        }
        co_return none;
    }
};

// Whole pixels also suit showView, which compares two of these sizes to see whether the layout has
// settled.
QSize implicitSizeOf(QQuickItem *item) {
    return QSize(static_cast<int>(std::ceil(item->implicitWidth())),
                 static_cast<int>(std::ceil(item->implicitHeight())));
}

class InfraPageTest : public ::testing::Test {
protected:
    // Builds from the inside out: clock and cache file, then the monitor that gets them, then the
    // controller and its callbacks, and the selected page last.
    void SetUp() override {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The clock, the fetch time and the month share one reading of the time, so the snapshot
        // is brand new by the test's clock and belongs to its current month.
        clock.setNow(now);
        CostSnapshot snapshot;
        snapshot.fetchedAt = now;
        snapshot.currency = QStringLiteral("USD");
        snapshot.month = now.toString(QStringLiteral("yyyy-MM"));
        // Three accounts this month, 269.45 in total, which is where the "3 accounts" in the
        // header comes from. The third has no cost last month, and only the first has a name.
        snapshot.thisMonth = {{"111111111111", 182.4}, {"222222222222", 61.05}, {"333333333333", 26}};
        snapshot.lastMonth = {{"111111111111", 240}, {"222222222222", 90}};
        snapshot.accountNames = QMap<QString, QString>{{"111111111111", "Production"}};
        const QString cache = home.write(QStringLiteral("data/aws-costs.json"), snapshot.toJson());

        preferences = std::make_unique<platform::Preferences>(home.file(QStringLiteral("prefs.json")));
        // The file pointer is null, so this log has no file behind it.
        log = std::make_unique<DebugLog>(std::unique_ptr<DebugLogFile>());
        // The factory hands out a NoFetcher, so the figures can come only from the cache file.
        monitor = std::make_unique<CostMonitor>(
            [] { return true; }, []() -> std::shared_ptr<const CostFetching> { return std::make_shared<NoFetcher>(); },
            cache, CostAlertStore(*preferences), notifier, clock);
        bar = std::make_unique<StatusBarController>();
        costs = tarnwick::test::addFeatureRows(*bar).costs;
        bar->setPreferences(preferences.get());
        bar->setLog(log.get());
        costs->onAWSPageOpened = [this] { calls << QStringLiteral("awsPageOpened"); };
        // Records just the costs settings tab. Any other place leaves the list empty, and the
        // comparison in the test then fails.
        bar->showShellPlace = [this](const ShellPlace &place) {
            if (place == SettingsPlace::of(CostsSettingsTab::key)) {
                calls << QStringLiteral("awsSettings");
            }
        };
        costs->onAWSSignIn = [this] { calls << QStringLiteral("awsSignIn"); };
        costs->onAWSCancelSignIn = [this] { calls << QStringLiteral("awsCancelSignIn"); };
        // The age becomes part of the entry, so a refresh with age 5 would read "costs:5".
        costs->refreshCosts = [this](int age) { calls << QStringLiteral("costs:") + QString::number(age); };
        costs->costMonitor = monitor.get();
        // Being connected and having a monitor are together what makes the page show the AWS
        // costs.
        costs->setAwsConnected(true);
        costs->setAwsLoginCount(2);
        preferences->setValue(QStringLiteral("teamTabEnabled"), false);
        bar->setPopoverPage(QStringLiteral("aws"));
    }

    // The controller goes first, while the monitor, log and preferences it was given still exist.
    void TearDown() override {
        bar.reset();
        // No event loop runs between tests, so objects waiting for deleteLater are deleted here by
        // hand; a null receiver means those of every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The menu content over the controller, drawn at its own size once its layouts settle.
    QQuickItem *showView(QmlTestEngine &qml) {
        auto *view = qobject_cast<QQuickItem *>(
            qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Popover/MenuPopoverView.qml")),
                       {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(bar.get())}}));
        if (view == nullptr) {
            ADD_FAILURE() << "the view did not load";
            return nullptr;
        }
        // Rendering can change the size the view asks for, so it is drawn again until the size
        // holds, four times at most. If 300 by 400 turns into 300 by 420 in the first round, the
        // second draws at 420 and stops.
        for (int round = 0; round < 4; ++round) {
            const QSize before = implicitSizeOf(view);
            picture = qml.render(view, before);
            if (implicitSizeOf(view) == before) {
                break;
            }
        }
        return view;
    }

    // The text is fixed; tests vary the action, which decides what the note's button does.
    void setNote(AWSPageNote::Action action) {
        costs->setAWSNote(AWSPageNote{QStringLiteral("Sign in again for the dev profile"), action});
    }

    // Members are destroyed from last to first, so the controller and the monitor go before the
    // preferences, notifier, clock and folder declared above them.
    TempHome home;
    platform::ManualClock clock;
    QuietNotifier notifier;
    std::unique_ptr<platform::Preferences> preferences;
    std::unique_ptr<DebugLog> log;
    std::unique_ptr<CostMonitor> monitor;
    std::unique_ptr<StatusBarController> bar;
    // A plain pointer to the row made by addFeatureRows; the fixture does not delete it.
    CostsRow *costs = nullptr;
    // Names of the callbacks that ran, in order.
    QStringList calls;
    // The last render made by showView.
    QImage picture;
};

// Needs no QML: it reads the popover's model and the page's model directly, before and after a
// note is set.
TEST_F(InfraPageTest, TheRowsPageHandsTheMonitorAndTheNoteToThePage) {
    MenuPopoverModel model;
    model.setController(bar.get());
    EXPECT_EQ(model.pageContent(), QStringLiteral("aws"));
    const InfraPageModel &page = *costs->page();
    EXPECT_EQ(page.contentName(), QStringLiteral("awsCosts"));
    EXPECT_EQ(page.costMonitor(), monitor.get());
    // An invalid QVariant reaches QML as undefined, which is how the page can tell that there is
    // no note.
    EXPECT_FALSE(page.noteValue().isValid()) << "no note";
    setNote(AWSPageNote::Action::waiting);
    EXPECT_EQ(page.noteValue().toMap(),
              (QVariantMap{{"text", "Sign in again for the dev profile"}, {"action", "waiting"}}));
    EXPECT_EQ(InfraPageModel::noteActionName(AWSPageNote::Action::signIn), QStringLiteral("signIn"));
    EXPECT_EQ(InfraPageModel::noteActionName(AWSPageNote::Action::openSettings), QStringLiteral("openSettings"));
}

// Uses one open popover for three notes. The one that leads to the settings comes last, because it
// closes the popover the other two need open.
TEST_F(InfraPageTest, TheNoteButtonsReachTheController) {
    setNote(AWSPageNote::Action::signIn);
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    // The popover's own state, without its window, which would close as the test's window takes the focus.
    bar->setupStatusItem();
    bar->openPopover();
    ASSERT_TRUE(bar->popoverOpen());
    QQuickItem *page = part(view, "awsCostsView");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_DOUBLE_EQ(page->property("hPad").toDouble(), 14);
    // The first twelve characters end with the dot, so whatever follows it in the header is left
    // unchecked.
    EXPECT_EQ(part<QObject>(page, "awsHeaderText")->property("text").toString().left(12),
              QStringLiteral("3 accounts \u00b7"));

    const struct {
        AWSPageNote::Action action;
        const char *call;
        bool staysOpen;
    } cases[] = {{AWSPageNote::Action::signIn, "awsSignIn", true},
                 {AWSPageNote::Action::waiting, "awsCancelSignIn", true},
                 {AWSPageNote::Action::openSettings, "awsSettings", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        setNote(c.action);
        // Cleared after the note is set and before the button is used, so the list holds just what
        // the button caused.
        calls.clear();
        QQuickItem *button = part(page, "awsNoteButton");
        ASSERT_TRUE(button != nullptr && button->isVisible());
        // Calls the button's own QML function, so no pointer position or window focus is involved.
        QMetaObject::invokeMethod(button, "activate");
        // Comparing the whole list also rules out a second call or a call to another callback.
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.call)});
        if (c.staysOpen) {
            EXPECT_TRUE(bar->popoverOpen());
        } else {
            // Closing ends once the window has gone.
            EXPECT_TRUE(waitUntil([this] { return !bar->popoverOpen(); }, std::chrono::seconds(5)));
        }
    }
}

// Expands an account on the page, then opens the popover and expects the same page model to have
// nothing expanded.
TEST_F(InfraPageTest, EachOpeningStartsThePageAfresh) {
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    QQuickItem *page = part(view, "awsCostsView");
    ASSERT_NE(page, nullptr);
    auto *pageModel = page->property("model").value<AWSCostsViewModel *>();
    ASSERT_NE(pageModel, nullptr);
    pageModel->toggle(QStringLiteral("account:111111111111"));
    EXPECT_EQ(pageModel->expandedID(), QStringLiteral("account:111111111111"));
    bar->setupStatusItem();
    bar->openPopover();
    ASSERT_TRUE(bar->popoverOpen());
    EXPECT_EQ(pageModel->expandedID(), QString());
}

// At quit the controller goes before the popover's content: the Infra page's bindings read no controller then
// and say nothing (any QML error fails the test).
TEST_F(InfraPageTest, TheControllerGoingFirstLeavesThePageQuiet) {
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(part(view, "awsCostsView"), nullptr);
    // The engine and the view are still alive here, which is the order this test is about.
    bar.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The view must see null here and not a pointer to the destroyed controller.
    EXPECT_EQ(view->property("controller").value<QObject *>(), nullptr);
}

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in Test a second time.
class InfraPagePicture : public InfraPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InfraPagePicture, ThePopoverDrawsTheInfraPage) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // Set before the view is created, so the first render already includes the note banner.
    setNote(AWSPageNote::Action::waiting);
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(part(view, "awsCostsSlot")->isVisible());
    EXPECT_TRUE(part(view, "awsSummaryCard")->isVisible());
    EXPECT_TRUE(part(view, "awsNoteBanner")->isVisible());
    EXPECT_GT(distinctColours(picture), 8);
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    QDir().mkpath(folder);
    picture.save(folder +
                 (dark ? QStringLiteral("/popover-infra-dark.png") : QStringLiteral("/popover-infra-light.png")));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, InfraPagePicture, ::testing::Bool(), appearanceName);

} // namespace

// Costs need the connection and their monitor, actions need to be enabled and have theirs, and
// costs win when both are possible. Connected without a cost monitor falls through to the actions
// if those are complete.
TEST(InfraPageRules, ThePageShowsTheAwsCostsElseTheActionsAloneElseIsNotOffered) {
    struct Case {
        InfraPageModel::Inputs inputs; // awsConnected, hasCostMonitor, actionsEnabled, hasActionsMonitor
        InfraPageModel::Content content;
    };
    using C = InfraPageModel::Content;
    const Case cases[] = {
        {{false, false, false, false}, C::none},   {{true, true, true, true}, C::awsCosts},
        {{true, false, false, false}, C::none},    {{false, false, true, true}, C::actionsUsage},
        {{true, true, false, false}, C::awsCosts}, {{true, false, true, true}, C::actionsUsage},
        {{false, false, true, false}, C::none},    {{false, true, false, true}, C::none},
    };
    for (const Case &c : cases) {
        // A failure prints the four inputs in the order of the struct, which identifies the row.
        EXPECT_EQ(InfraPageModel::content(c.inputs), c.content)
            << c.inputs.awsConnected << c.inputs.hasCostMonitor << c.inputs.actionsEnabled
            << c.inputs.hasActionsMonitor;
    }
    EXPECT_EQ(InfraPageModel::contentName(C::awsCosts), QStringLiteral("awsCosts"));
    EXPECT_EQ(InfraPageModel::contentName(C::actionsUsage), QStringLiteral("actionsUsage"));
    EXPECT_EQ(InfraPageModel::contentName(C::none), QString());
}
