// The Infra page's lower blocks: the account row's texts and colours, the alert editor's rules, the updated
// text, the list's height, and over a real cost monitor the error box, the list, the empty state and the alert
// editor, with the page drawn offscreen in light and dark.
#include "../../ui/kit/LanternTestSupport.h"

#include "AWSCostsStage.h"

#include "costs/aws/AWSAPI.h"
#include "costs/aws/AlertNotifying.h"
#include "costs/aws/CostErrorCopy.h"
#include "costs/aws/CostFetchers.h"
#include "costs/aws/CostMonitor.h"
#include "costs/views/AWSCostsViewModel.h"
#include "costs/views/AccountCostRow.h"
#include "costs/views/CostAlertEditorModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimeZone>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The fixed moment used as "now". Ages in these tests are offsets from it, so a snapshot stamped
// 600 seconds earlier reads as 10m whatever the machine's own clock says.
const QDateTime march = costsMarch;
const QLocale english = costsEnglish;

// Builds a row for an account without a name. The context's total is not set here, so a test about
// the share of the bill must fill it in itself, and one that needs a different month length
// overwrites the 31.
AccountCostRow rowOf(double thisMonth, double lastMonth, std::optional<double> forecast,
                     std::optional<double> alert = std::nullopt) {
    AccountCostRow row;
    row.account = AccountCost{QStringLiteral("123456789012"), std::nullopt, thisMonth, lastMonth, forecast};
    row.context.lastMonthName = QStringLiteral("February");
    row.context.lastMonthShortName = QStringLiteral("Feb");
    row.context.daysInMonth = 31;
    row.alertLimit = alert;
    return row;
}

QString factValue(const AccountCostRow &row, const QString &label) {
    for (const AccountCostRow::Fact &fact : row.facts()) {
        if (fact.label == label) {
            return fact.value;
        }
    }
    return QStringLiteral("<none>");
}

TEST(AccountCostRowRules, AnUnnamedAccountIsTitledByItsFirstDigits) {
    // A last month of 0 and no forecast keep the rest of the row quiet, so the summary can be
    // checked by its opening words alone.
    const AccountCostRow row = rowOf(41.2, 0, std::nullopt);
    EXPECT_EQ(row.displayName(), QStringLiteral("Account 1234\u2026"));
    EXPECT_TRUE(row.accessibleSummary().startsWith(QStringLiteral("Account 1234\u2026, $41.20 so far")));
    AccountCostRow named = row;
    named.account.name = QStringLiteral("Build");
    EXPECT_EQ(named.displayName(), QStringLiteral("Build"));
}

TEST(AccountCostRowRules, RunningHotBeyondATwentiethMore) {
    // The forecast is compared with last month, not with the 100 spent so far. 250 * 1.2 is
    // exactly 300 and does not count as hot; the limit itself is still allowed, and one cent more,
    // 300.01, crosses it.
    const AccountCostRow exact = rowOf(100, 250, 300);
    EXPECT_FALSE(exact.runningHot());
    // An empty string means no background at all. For a row that is not hot, either flag on its
    // own is enough to give rowHover; for a hot row the tint wins even with both flags set.
    EXPECT_EQ(exact.background(false, false), QString());
    EXPECT_EQ(exact.changeColor(), QStringLiteral("secondaryText"));
    const AccountCostRow hot = rowOf(100, 250, 300.01);
    EXPECT_TRUE(hot.runningHot());
    EXPECT_EQ(hot.background(false, false), QStringLiteral("accentTint"));
    EXPECT_EQ(hot.background(true, true), QStringLiteral("accentTint")) << "kept while hovered";
    EXPECT_EQ(hot.changeColor(), QStringLiteral("accentText"));
    EXPECT_EQ(exact.background(true, false), QStringLiteral("rowHover"));
    EXPECT_EQ(exact.background(false, true), QStringLiteral("rowHover"));
}

TEST(AccountCostRowRules, ChangeTextsAndWords) {
    // 300.9 against 300 is a rise of 0.3%, which rounds to 0. The arrow and the words follow the
    // rounded figure, so the row says "No change" instead of showing an upward arrow next to 0%.
    const AccountCostRow flat = rowOf(100, 300, 300.9);
    EXPECT_EQ(flat.changeText(), QStringLiteral("\u2192 0%"));
    EXPECT_EQ(factValue(flat, "Heading"), QStringLiteral("No change"));
    EXPECT_TRUE(flat.accessibleSummary().contains(QStringLiteral(", No change on February, ")));
    // The forecast of 300 is 200 below last month's 500, hence 40%. The 100 spent so far plays no
    // part; comparing that instead would give 80%.
    const AccountCostRow down = rowOf(100, 500, 300);
    EXPECT_EQ(down.changeText(), QStringLiteral("\u2193 40%"));
    EXPECT_EQ(down.changeColor(), QStringLiteral("good"));
    EXPECT_EQ(factValue(down, "Heading"), QStringLiteral("Down 40%"));
    EXPECT_EQ(down.secondaryText(), QStringLiteral("to $300.00"));
}

TEST(AccountCostRowRules, TheAlertAmount) {
    // Spending exactly the alert amount is not over it: 50 against 50 leaves $0.00 and keeps the
    // calm bell colour. The comparison has to stay strict for this to hold.
    const AccountCostRow equal = rowOf(50, 0, std::nullopt, 50);
    EXPECT_FALSE(equal.overAlert());
    EXPECT_EQ(equal.bellColor(), QStringLiteral("secondaryText"));
    EXPECT_EQ(factValue(equal, "Left before alert"), QStringLiteral("$0.00"));
    EXPECT_TRUE(equal.accessibleSummary().endsWith(QStringLiteral(", alert set")));
    EXPECT_EQ(equal.alertActionTitle(), QStringLiteral("Change alert"));

    // One cent past the limit turns the amount, the bell and the bar to danger together, and the
    // fact changes its label from what is left to what is over.
    const AccountCostRow over = rowOf(50.01, 0, std::nullopt, 50);
    EXPECT_TRUE(over.overAlert());
    EXPECT_EQ(over.amountColor(), QStringLiteral("danger"));
    EXPECT_EQ(over.bellColor(), QStringLiteral("danger"));
    EXPECT_EQ(over.barColor(), QStringLiteral("danger"));
    const std::vector<AccountCostRow::Fact> facts = over.facts();
    // The alert fact is expected at the end of the list, so adding another fact after it breaks
    // this check. The difference is compared as formatted money, which hides that 50.01 - 50 is
    // not exactly 0.01 in a double.
    EXPECT_EQ(facts.back(), (AccountCostRow::Fact{QStringLiteral("Over alert by"), QStringLiteral("$0.01"), true}));
    EXPECT_TRUE(over.accessibleSummary().endsWith(QStringLiteral(", over its alert")));
    EXPECT_EQ(rowOf(1, 0, std::nullopt).alertActionTitle(), QStringLiteral("Set an alert"));
}

TEST(AccountCostRowRules, FactsWithoutAForecastOrALastMonth) {
    // Without a forecast the second line falls back to last month's amount under the short month
    // name, while the fact list uses the full name "February" as its label.
    const AccountCostRow early = rowOf(20, 250, std::nullopt);
    EXPECT_EQ(early.secondaryText(), QStringLiteral("Feb $250.00"));
    EXPECT_FALSE(early.changeText());
    EXPECT_EQ(factValue(early, "On pace for"), QStringLiteral("Too early to say"));
    EXPECT_EQ(factValue(early, "Heading"), QStringLiteral("Nothing to compare"));
    EXPECT_EQ(factValue(early, "February"), QStringLiteral("$250.00"));
    // "Per day" is left out although the month length is known to be 31, because it is worked out
    // from the forecast and there is none here.
    EXPECT_EQ(factValue(early, "Per day"), QStringLiteral("<none>"));
    EXPECT_FALSE(early.accessibleSummary().contains(QStringLiteral(" on February")));

    // The opposite case: there is a forecast but last month was 0. A percentage of nothing cannot
    // be worked out, so the change text stays unset, yet the forecast itself is still shown.
    const AccountCostRow fresh = rowOf(20, 0, 62);
    EXPECT_FALSE(fresh.changeText());
    EXPECT_EQ(fresh.secondaryText(), QStringLiteral("to $62.00"));
    EXPECT_EQ(factValue(fresh, "Heading"), QStringLiteral("Nothing to compare"));
}

TEST(AccountCostRowRules, ShareAndPerDay) {
    AccountCostRow row = rowOf(50, 0, 300);
    // A total of 0 cannot be divided by, so the share is dropped from the facts instead of being
    // shown as 0%. With 200 in its place, 50 / 200 gives 25%.
    row.context.total = 0;
    EXPECT_EQ(factValue(row, "Share of the bill"), QStringLiteral("<none>"));
    row.context.total = 200;
    EXPECT_EQ(factValue(row, "Share of the bill"), QStringLiteral("25%"));
    // The daily figure is the forecast over the whole month, 300 / 30 = $10.00, not the 50 spent
    // so far over the days gone by. With no month length the fact disappears.
    row.context.daysInMonth = 30;
    EXPECT_EQ(factValue(row, "Per day"), QStringLiteral("$10.00"));
    row.context.daysInMonth = std::nullopt;
    EXPECT_EQ(factValue(row, "Per day"), QStringLiteral("<none>"));
}

TEST(CostAlertEditorRules, PrefillSymbolAndAmounts) {
    // Whole amounts are prefilled without decimals and others with two, so 50 stays "50" while
    // 12.5 becomes "12.50". No alert gives an empty field.
    EXPECT_EQ(CostAlertEditorModel::prefillText(std::nullopt), QString());
    EXPECT_EQ(CostAlertEditorModel::prefillText(50), QStringLiteral("50"));
    EXPECT_EQ(CostAlertEditorModel::prefillText(12.5), QStringLiteral("12.50"));
    // With no currency, or with a code that has no symbol such as "x", the symbol falls back to
    // the dollar sign.
    EXPECT_EQ(CostAlertEditorModel::currencySymbol(std::nullopt), QStringLiteral("$"));
    EXPECT_EQ(CostAlertEditorModel::currencySymbol(QStringLiteral("EUR")), QStringLiteral("\u20ac"));
    EXPECT_EQ(CostAlertEditorModel::currencySymbol(QStringLiteral("x")), QStringLiteral("$"));

    // Each typed text with the amount it should save, or nullopt where saving must be refused. A
    // lone comma is a decimal mark, so "1,5" is 1.5, but a text with both a comma and a point is
    // refused whichever comes first. Signs and letters around the digits are ignored, which is why
    // "-20" saves 20. Zero counts as no amount.
    const struct {
        const char *text;
        std::optional<double> saved;
    } cases[] = {{"", std::nullopt},
                 {"1,5", 1.5},
                 {"1.234,56", std::nullopt},
                 {"1,234.56", std::nullopt},
                 {"$75", 75},
                 {"75 USD", 75},
                 {"-20", 20},
                 {"0", std::nullopt},
                 {"0.00", std::nullopt},
                 {"abc", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CostAlertEditorModel editor;
        QSignalSpy done(&editor, &CostAlertEditorModel::done);
        editor.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(editor.canSave(), c.saved.has_value());
        editor.save();
        // This has to be an ASSERT: the next lines read the first recorded signal, which does not
        // exist if nothing was emitted.
        ASSERT_EQ(done.count(), c.saved ? 1 : 0) << "no amount: nothing happens";
        if (c.saved) {
            EXPECT_DOUBLE_EQ(done[0][0].toDouble(), *c.saved);
        }
    }
}

TEST(CostAlertEditorRules, RemoveOnlyWithAnAlert) {
    CostAlertEditorModel editor;
    editor.setName(QStringLiteral("Production"));
    EXPECT_EQ(editor.heading(), QStringLiteral("Alert me about Production"));
    EXPECT_FALSE(editor.showsRemove());
    // With no current limit, prefilling leaves the text empty. It is called again after setCurrent
    // below, so that the text is taken from the new limit.
    editor.prefill();
    EXPECT_EQ(editor.text(), QString());
    editor.setCurrent(50);
    editor.prefill();
    EXPECT_EQ(editor.text(), QStringLiteral("50"));
    EXPECT_TRUE(editor.showsRemove());
    QSignalSpy done(&editor, &CostAlertEditorModel::done);
    // Removing goes out through the same done signal as saving. The receiver tells them apart by
    // the argument: an amount for a save, an invalid QVariant for a removal.
    editor.remove();
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done[0][0].isValid());
}

using Model = AWSCostsViewModel;

TEST(AWSCostsListRules, UpdatedText) {
    // Ages are rounded down within each unit, and the pairs sit on either side of each switch.
    // Hours run on to 47 and days begin at 48 hours (172800 seconds), so "1d ago" does not come
    // up. A time 30 seconds in the future, as after a clock change, reads as just now.
    const struct {
        qint64 seconds;
        const char *text;
    } cases[] = {{59, "Updated just now"}, {60, "Updated 1m ago"},      {3599, "Updated 59m ago"},
                 {3600, "Updated 1h ago"}, {172799, "Updated 47h ago"}, {172800, "Updated 2d ago"},
                 {-30, "Updated just now"}};
    for (const auto &c : cases) {
        EXPECT_EQ(Model::updatedText(march.addSecs(-c.seconds), march), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(AWSCostsListRules, ListHeight) {
    // The arguments are the screen's height and the height of the Actions section. The section
    // does not cost its height one for one: 200 takes 172 from the list at 900 but 70 at 600. An
    // unknown screen height gives the same results as 900 in both cases.
    EXPECT_EQ(Model::listMaxHeight(900, 0), 440);
    EXPECT_EQ(Model::listMaxHeight(900, 200), 268);
    EXPECT_EQ(Model::listMaxHeight(600, 200), 150);
    EXPECT_EQ(Model::listMaxHeight(600, 0), 220);
    EXPECT_EQ(Model::listMaxHeight(std::nullopt, 0), 440);
    EXPECT_EQ(Model::listMaxHeight(std::nullopt, 200), 268);
}

TEST(AWSCostsListRules, SignInRowOnlyForAnExpiredSignIn) {
    using Action = Model::Note::Action;
    // Two conditions must hold together: the error is an expired sign-in and the note's action is
    // waiting. Each line below the first breaks one of them.
    const Model::Note waiting{QStringLiteral("Waiting"), Action::waiting};
    const Model::Note settings{QStringLiteral("Open"), Action::openSettings};
    EXPECT_TRUE(Model::showsSignInRow(CostError::needsSignIn(QStringLiteral("dev")), waiting));
    EXPECT_FALSE(Model::showsSignInRow(CostError::needsSignIn(QStringLiteral("dev")), settings));
    EXPECT_FALSE(Model::showsSignInRow(CostError::needsSignIn(QStringLiteral("dev")), std::nullopt));
    EXPECT_FALSE(Model::showsSignInRow(CostError::network(), waiting));
    EXPECT_FALSE(Model::showsSignInRow(std::nullopt, waiting));
}

// Builds a snapshot fetched ten minutes before the fixed time. At most three accounts can be asked
// for, since the amounts array has three entries. Zero gives a finished fetch that found no
// accounts, which the page treats differently from having no snapshot.
CostSnapshot snapshotOf(int accounts) {
    CostSnapshot snapshot;
    snapshot.fetchedAt = march.addSecs(-600);
    snapshot.currency = QStringLiteral("USD");
    snapshot.month = QStringLiteral("2026-03");
    const double amounts[] = {120, 61.05, 26};
    for (int i = 0; i < accounts; ++i) {
        // Multiplying by i + 1 gives the ids 111111111111, 222222222222 and 333333333333, each
        // still twelve digits long.
        const QString id = QString::number(111111111111LL * (i + 1));
        snapshot.thisMonth[id] = amounts[i];
        // Last month is twice this month, so it is never zero for an account in the snapshot.
        snapshot.lastMonth[id] = amounts[i] * 2;
    }
    // Just the first account gets a name; the other two are known by their ids.
    snapshot.accountNames = QMap<QString, QString>{{"111111111111", "Production"}};
    return snapshot;
}

class AWSCostsList : public AWSCostsStage {
protected:
    // Reads the open rows back from the data handed to the page, in row order, so the tests check
    // what would be drawn and not the model's own record of the open row.
    QStringList expandedRows() const {
        QStringList ids;
        for (const QVariant &row : model.rows()) {
            if (row.toMap().value("expanded").toBool()) {
                ids << row.toMap().value("id").toString();
            }
        }
        return ids;
    }
};

TEST_F(AWSCostsList, RowsOpenOneAtATime) {
    make(snapshotOf(3));
    ASSERT_EQ(model.rows().size(), 3);
    EXPECT_TRUE(model.showsList());
    EXPECT_FALSE(model.showsEmptyState());
    EXPECT_EQ(model.footerText(), QStringLiteral("Updated 10m ago"));
    const QString a = model.rows()[0].toMap().value("id").toString();
    const QString b = model.rows()[1].toMap().value("id").toString();
    EXPECT_EQ(a, QStringLiteral("account:111111111111"));
    // Opening b must close a without a second toggle of a. Toggling the open row again closes it
    // and leaves none open.
    model.toggle(a);
    model.toggle(b);
    EXPECT_EQ(expandedRows(), QStringList{b});
    model.toggle(b);
    EXPECT_TRUE(expandedRows().isEmpty());
}

TEST_F(AWSCostsList, EveryRowOpensTheSameBillingPage) {
    make(snapshotOf(2));
    QSignalSpy performed(&model, &AWSCostsViewModel::perform);
    // openBilling takes no row, so both calls must ask for the same address. The request leaves as
    // a perform signal carrying the action's name first and its argument second.
    model.openBilling();
    model.openBilling();
    ASSERT_EQ(performed.count(), 2);
    EXPECT_EQ(performed[0][0].toString(), QStringLiteral("openURL"));
    EXPECT_EQ(performed[0][1].toUrl(), AWSLinks::billingConsole());
    EXPECT_EQ(performed[1][1].toUrl(), AWSLinks::billingConsole());
    EXPECT_EQ(AWSLinks::billingConsole().path(), QStringLiteral("/billing/home"));
}

TEST_F(AWSCostsList, EmptyStateCases) {
    // No snapshot means nothing has been fetched yet: the empty state shows its loading label, and
    // the footer has no time to report.
    make(std::nullopt);
    EXPECT_TRUE(model.showsEmptyState());
    EXPECT_TRUE(model.emptyLoading());
    EXPECT_EQ(model.emptyLoadingLabel(), QStringLiteral("Fetching this month\u2019s costs"));
    EXPECT_EQ(model.footerText(), QString());
    make(snapshotOf(0));
    EXPECT_TRUE(model.showsEmptyState());
    EXPECT_FALSE(model.emptyLoading());
    EXPECT_EQ(model.emptyText(), QStringLiteral("No AWS spend recorded this month yet."));
    // Once the fetch has failed, "no spend this month" could be untrue, so the empty state gives
    // way to the error even though the snapshot still has no accounts.
    fail(CostError::network());
    EXPECT_FALSE(model.showsEmptyState()) << "an error and no accounts: neither";
    EXPECT_FALSE(model.showsList());
}

TEST_F(AWSCostsList, TheErrorBoxCarriesTheCommandAndTheActions) {
    make(snapshotOf(1));
    fail(CostError::needsSignIn(QStringLiteral("dev team")));
    EXPECT_TRUE(model.hasError());
    EXPECT_EQ(model.errorTitle(), QStringLiteral("Your AWS sign-in has expired"));
    EXPECT_EQ(model.errorCommand(), QStringLiteral("aws sso login --profile 'dev team'"));
    EXPECT_TRUE(model.showsList()) << "the last rows stay under the box";
    EXPECT_FALSE(model.showsSignInRow()) << "no note";
    // The note is set from outside as a map, with the action given by name. It adds the sign-in
    // row to an error that is already showing.
    model.setNote(QVariantMap{{"text", "Waiting for the browser"}, {"action", "waiting"}});
    EXPECT_TRUE(model.showsSignInRow());
    EXPECT_TRUE(model.noteWaiting());
    QSignalSpy performed(&model, &AWSCostsViewModel::perform);
    // While waiting, activating the row cancels the sign-in rather than starting another one.
    model.activateSignIn();
    ASSERT_EQ(performed.count(), 1);
    EXPECT_EQ(performed[0][0].toString(), QStringLiteral("awsCancelSignIn"));
    model.setNote(QVariantMap{{"text", "Open settings"}, {"action", "openSettings"}});
    EXPECT_FALSE(model.showsSignInRow());

    EXPECT_EQ(model.copyLabel(), QStringLiteral("Copy the command"));
    model.copyCommand();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("aws sso login --profile 'dev team'"));
    EXPECT_TRUE(model.copiedCommand());
    EXPECT_EQ(model.copyLabel(), QStringLiteral("Copied"));
    EXPECT_EQ(AWSCostsViewModel::copiedDuration, std::chrono::milliseconds(1500));
    // Waits on the real timer, so this test takes at least the 1.5 seconds for which the label
    // stays "Copied".
    ASSERT_TRUE(waitUntil([this] { return !model.copiedCommand(); }));
    EXPECT_EQ(model.copyLabel(), QStringLiteral("Copy the command"));

    // Drops the cancel request recorded above, so that the two error actions below sit at index 0
    // and 1.
    performed.clear();
    // These errors have no command to copy. Their action button depends on the error instead: one
    // opens Cost Explorer, the other asks for the AWS settings.
    fail(CostError::notEnabled());
    EXPECT_FALSE(model.hasCommand());
    model.activateErrorAction();
    fail(CostError::credentialsInvalid());
    model.activateErrorAction();
    ASSERT_EQ(performed.count(), 2);
    EXPECT_EQ(performed[0][0].toString(), QStringLiteral("openURL"));
    EXPECT_EQ(performed[0][1].toUrl(), AWSLinks::costExplorer());
    EXPECT_EQ(performed[1][0].toString(), QStringLiteral("awsSettings"));
}

// Supplies fixed keys, so that the fetcher gets as far as its transport without reading a real
// login.
QCoro::Task<AWSCredentials> temporaryKeys() {
    co_return AWSCredentials{QStringLiteral("ASIAEXAMPLE"), QStringLiteral("secret"), QStringLiteral("token"),
                             std::nullopt};
}

// Answers any request with a 400 whose body names the expired token, whatever was asked. The
// fetcher has to turn this into the sign-in error by itself.
QCoro::Task<ReplyOwner::Answer> sessionEnded(QNetworkRequest, QByteArray) {
    co_return ReplyOwner::Answer{
        true, 400, R"({"__type":"ExpiredTokenException","message":"expired"})", std::nullopt, {}};
}

// AWS answering a login's reading with an ended session: the command box signs that login's profile in again,
// its name one shell word however it is spelt.
TEST_F(AWSCostsList, TheCommandSignsInTheLoginsOwnProfile) {
    struct Case {
        std::optional<QString> profile;
        QString command;
    };
    // A plain name stays bare, and anything else goes in single quotes, where the shell expands
    // nothing, so $(id) remains text. A single quote inside the name closes the quotes, adds an
    // escaped quote and opens them again: o'neil becomes 'o'\''neil'. Without a profile the option
    // is left out altogether.
    const std::vector<Case> cases = {
        {QString("dev"), "aws sso login --profile dev"},
        {QString("dev team"), "aws sso login --profile 'dev team'"},
        {QString("o'neil"), "aws sso login --profile 'o'\\''neil'"},
        {QString("\"$(id)\""), "aws sso login --profile '\"$(id)\"'"},
        {std::nullopt, "aws sso login"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile.value_or(QStringLiteral("the pasted keys")).toStdString());
        // The model must let go of the old monitor first, since the assignment below destroys it.
        model.setMonitor(nullptr);
        // The fetcher is the real one; its credentials, transport and time are replaced. The error
        // therefore travels the normal way from AWS's answer to the command box. The profile is
        // captured by value, so the factory does not depend on the loop's variable.
        monitor = std::make_unique<CostMonitor>([] { return true; },
                                                [profile = c.profile]() -> std::shared_ptr<const CostFetching> {
                                                    AWSAPI api;
                                                    api.credentials = [] { return temporaryKeys(); };
                                                    api.transport = [](QNetworkRequest request, QByteArray body) {
                                                        return sessionEnded(std::move(request), std::move(body));
                                                    };
                                                    api.now = [] { return march; };
                                                    return std::make_shared<AWSCostFetcher>(std::move(api), profile);
                                                },
                                                std::nullopt, CostAlertStore(preferences), notifier, clock);
        model.setMonitor(monitor.get());
        // Runs the refresh to its end, so the error is in place before the checks read it.
        runTask(monitor->refreshNow());
        EXPECT_EQ(model.errorTitle(), QStringLiteral("Your AWS sign-in has expired"));
        ASSERT_TRUE(model.hasCommand());
        EXPECT_EQ(model.errorCommand(), c.command);
    }
}

TEST_F(AWSCostsList, SettingAnAlertFromARow) {
    make(snapshotOf(1));
    const QString id = QStringLiteral("account:111111111111");
    EXPECT_EQ(model.rows()[0].toMap().value("alertActionTitle").toString(), QStringLiteral("Set an alert"));
    // The limit goes through the model into the monitor, keyed by the row's full id with its
    // "account:" prefix.
    model.setAlertLimit(id, 80.0);
    EXPECT_EQ(monitor->alertLimits().value(id), 80);
    // The rows are read afresh because the map is a copy; one taken before the change would still
    // offer to set an alert.
    const QVariantMap row = model.rows()[0].toMap();
    EXPECT_EQ(row.value("alertActionTitle").toString(), QStringLiteral("Change alert"));
    EXPECT_TRUE(row.value("hasAlert").toBool());
    // An invalid QVariant removes the limit, which matches what the editor emits when its alert is
    // removed.
    model.setAlertLimit(id, QVariant());
    EXPECT_FALSE(monitor->alertLimits().contains(id));
}

// Adds a bool parameter to the fixture: true for the dark appearance, false for the light one.
class AWSCostsListAppearance : public AWSCostsList, public ::testing::WithParamInterface<bool> {};

TEST_P(AWSCostsListAppearance, TheListTheErrorBoxAndTheAlertEditor) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // The open row drawn as it ends up, not halfway through its fade.
    ReduceMotionScope still(true);
    make(snapshotOf(3));
    fail(CostError::needsSignIn(QStringLiteral("dev")));
    QmlTestEngine qml;
    // The page is given the monitor and not the fixture's model, so the checks below go through
    // the model the page holds. Both read the same monitor, which is why the error set by fail
    // reaches the page.
    QObject *root = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSCostsView.qml")),
                               {{"monitor", QVariant::fromValue<QObject *>(monitor.get())},
                                {"now", march},
                                {"note", QVariantMap{{"text", "Waiting for the browser"}, {"action", "waiting"}}},
                                {"width", 344}});
    ASSERT_NE(root, nullptr);
    auto *page = qobject_cast<QQuickItem *>(root);
    auto *pageModel = root->property("model").value<AWSCostsViewModel *>();
    ASSERT_NE(pageModel, nullptr);
    pageModel->toggle(QStringLiteral("account:111111111111"));
    // Drawn twice, and only the second picture is kept, so whatever the first pass still had to
    // lay out is already settled in it.
    qml.render(page, QSize(344, 900));
    const QImage picture = qml.render(page, QSize(344, 900));
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    QDir().mkpath(folder);
    // The picture is written for a person to look at; nothing compares it. Light and dark have
    // separate names so that one run does not overwrite the other.
    picture.save(folder + (dark ? QStringLiteral("/infra-list-dark.png") : QStringLiteral("/infra-list-light.png")));

    EXPECT_TRUE(part(root, "awsErrorBox")->isVisible());
    // The waiting note is shown as the sign-in row inside the error box, so the separate banner
    // must stay hidden or the same text would appear twice.
    EXPECT_FALSE(part(root, "awsNoteBanner")->isVisible());
    EXPECT_TRUE(part(root, "awsCommandBox")->isVisible());
    EXPECT_TRUE(part(root, "awsSignInRow")->isVisible());
    EXPECT_EQ(part<QObject>(root, "awsCommandText")->property("text").toString(),
              QStringLiteral("aws sso login --profile dev"));
    EXPECT_TRUE(part(root, "awsAccountList")->isVisible());
    EXPECT_FALSE(part(root, "awsEmptyState")->isVisible());
    int dividers = 0;
    const QList<QQuickItem *> all = page->findChildren<QQuickItem *>();
    // Walks the visual tree through childItems, since items made by a repeater hang there and need
    // not be QObject children of the page. It is a std::function because the lambda calls itself
    // by name.
    std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
        if (item->objectName() == QStringLiteral("awsAccountDivider") && item->isVisible()) {
            ++dividers;
        }
        for (QQuickItem *child : item->childItems()) {
            count(child);
        }
    };
    count(page);
    EXPECT_EQ(dividers, 2) << "above the second and third rows";

    // Reduced motion: the open row's details are there at once, not fading in.
    EXPECT_DOUBLE_EQ(part(root, "accountRowDetails")->opacity(), 1);
    // Copying shows the check mark in the good colour.
    QQuickItem *glyph = part(root, "awsCopyGlyph");
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->property("color").value<QColor>(), Palette::ink.resolve(dark));
    pageModel->copyCommand();
    EXPECT_EQ(glyph->property("color").value<QColor>(), Palette::good.resolve(dark));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(part(root, "awsCopyButton"))->text(QAccessible::Name),
              QStringLiteral("Copied"));

    QQuickItem *summary = part(root, "accountRowSummary");
    ASSERT_NE(summary, nullptr);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(summary);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->text(QAccessible::Name).startsWith(QStringLiteral("Production, $120.00 so far")));
    // The description tells what pressing the row would do now. The row is open, so it offers to
    // hide the details.
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("Hides details"));

    // Set an alert through the editor under the row's button.
    QQuickItem *alertButton = part(root, "accountRowAlertAction");
    ASSERT_NE(alertButton, nullptr);
    QMetaObject::invokeMethod(alertButton, "activate");
    QObject *popup = root->findChild<QObject *>(QStringLiteral("awsAlertPopup"));
    ASSERT_NE(popup, nullptr);
    // The popup may take a few turns of the event loop to open, so the test waits for it before
    // looking inside.
    ASSERT_TRUE(waitUntil([popup] { return popup->property("opened").toBool(); }));
    qml.render(page, QSize(344, 760));
    QObject *editor = popup->findChild<QObject *>(QStringLiteral("costAlertEditor"));
    ASSERT_NE(editor, nullptr);
    auto *editorModel = editor->property("model").value<CostAlertEditorModel *>();
    ASSERT_NE(editorModel, nullptr);
    EXPECT_EQ(editorModel->heading(), QStringLiteral("Alert me about Production"));
    EXPECT_FALSE(editorModel->canSave());
    editorModel->setText(QStringLiteral("150"));
    // Saving sets off the whole chain: the editor's done signal, the page passing the limit on to
    // the monitor, and the popup closing. The following lines check each end of it.
    editorModel->save();
    EXPECT_EQ(monitor->alertLimits().value(QStringLiteral("account:111111111111")), 150);
    ASSERT_TRUE(waitUntil([popup] { return !popup->property("visible").toBool(); }));
    EXPECT_EQ(pageModel->rows()[0].toMap().value("alertActionTitle").toString(), QStringLiteral("Change alert"));
}

// Runs the test once in light and once in dark, with appearanceName giving each run its readable
// name.
INSTANTIATE_TEST_SUITE_P(Appearances, AWSCostsListAppearance, ::testing::Bool(), appearanceName);

} // namespace

namespace {

TEST_F(AWSCostsList, TheActionsSectionLeavesTheListLessRoom) {
    ReduceMotionScope still(true);
    make(snapshotOf(3));
    QmlTestEngine qml;
    // A minimal object for the page's actions property, with isEnabled already true so that
    // setting it turns the section on.
    QObject *actions = qml.createFromText("import QtQml\nQtObject { property bool isEnabled: true }");
    ASSERT_NE(actions, nullptr);
    QObject *root =
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSCostsView.qml")),
                   {{"monitor", QVariant::fromValue<QObject *>(monitor.get())}, {"now", march}, {"width", 344}});
    ASSERT_NE(root, nullptr);
    auto *pageModel = root->property("model").value<AWSCostsViewModel *>();
    // Sets the screen height by hand, so the expected 440 does not depend on the machine running
    // the test.
    pageModel->setScreenHeight(900);
    EXPECT_EQ(pageModel->listMaxHeight(), 440);

    // A stand-in of 200 for the section, once Actions usage is on.
    QObject *standIn = qml.createFromText("import QtQuick\nItem {\n"
                                          "    property Component section: Component {\n"
                                          "        Item { property real reportedHeight: 200; implicitHeight: 200 }\n"
                                          "    }\n"
                                          "}");
    ASSERT_NE(standIn, nullptr);
    root->setProperty("actionsSection", standIn->property("section"));
    root->setProperty("actions", QVariant::fromValue(actions));
    // The height reported by the section must reach the model, which then gives the list 268
    // instead of 440, the same pair as in the ListHeight rules.
    EXPECT_EQ(pageModel->actionsHeight(), 200);
    EXPECT_EQ(pageModel->listMaxHeight(), 268);
    // Three open rows are taller than that: the card stops at it.
    pageModel->toggle(QStringLiteral("account:111111111111"));
    // Heights are settled by drawing, so this must come before the two checks. The window is 1000
    // tall, leaving the limit of 268 as what stops the card, while the larger content height shows
    // that the rest has to be scrolled to.
    qml.render(qobject_cast<QQuickItem *>(root), QSize(344, 1000));
    EXPECT_DOUBLE_EQ(part(root, "awsAccountList")->height(), 268);
    EXPECT_GT(part(root, "awsAccountFlick")->property("contentHeight").toDouble(), 268);

    root->setProperty("actions", QVariant::fromValue<QObject *>(nullptr));
    EXPECT_EQ(pageModel->actionsHeight(), 0) << "the section gone, the list gets its room back";
    EXPECT_EQ(pageModel->listMaxHeight(), 440);

    // Starting over closes the row opened above, which leaves an empty id.
    pageModel->startOver();
    EXPECT_EQ(pageModel->expandedID(), QString());
}

} // namespace

namespace {

TEST(CostAlertEditorView, OpensFilledAndFocusedWithSaveDimmedUntilAnAmount) {
    QmlTestEngine qml;
    QObject *editor =
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/CostAlertEditor.qml")),
                   {{"name", "A production account with a very long name that needs two lines"}, {"currency", "EUR"}});
    ASSERT_NE(editor, nullptr);
    auto *item = qobject_cast<QQuickItem *>(editor);
    // Drawing first puts the editor in a window, which an item needs to take the focus, and gives
    // the heading its width to wrap in.
    qml.render(item, QSize(290, 220));
    EXPECT_DOUBLE_EQ(item->implicitWidth(), 290);
    // start is what fills the field and moves the focus to it. It is called again further down,
    // after the current limit has changed.
    QMetaObject::invokeMethod(editor, "start");
    QQuickItem *field = part(editor, "costAlertField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(field->property("text").toString(), QString());
    // The 50 here is a hint and not an amount: the text is still empty, so saving must stay off.
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("50"));
    EXPECT_EQ(part<QObject>(editor, "costAlertSymbol")->property("text").toString(), QStringLiteral("\u20ac"));
    QQuickItem *save = part(editor, "costAlertSave");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_DOUBLE_EQ(save->opacity(), 0.5);
    EXPECT_FALSE(part(editor, "costAlertRemove")->isVisible());
    QQuickItem *heading = part(editor, "costAlertHeading");
    EXPECT_EQ(heading->property("lineCount").toInt(), 2) << "wrapped to two lines and cut there";
    EXPECT_TRUE(heading->property("truncated").toBool());

    // The signal is named as text because it is declared in QML, where there is no C++ member to
    // point to.
    QSignalSpy done(editor, SIGNAL(done(QVariant)));
    // Emits the field's own signal, as pressing Return would. This path does not go through the
    // dimmed button, so the missing amount has to be caught here too.
    QMetaObject::invokeMethod(field, "accepted");
    EXPECT_EQ(done.count(), 0) << "Return without an amount does nothing";

    editor->setProperty("current", 50);
    QMetaObject::invokeMethod(editor, "start");
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("50"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_DOUBLE_EQ(save->opacity(), 1);
    EXPECT_TRUE(part(editor, "costAlertRemove")->isVisible());
    // The same key press now has an amount behind it and sends exactly one done signal carrying
    // 50.
    QMetaObject::invokeMethod(field, "accepted");
    ASSERT_EQ(done.count(), 1);
    EXPECT_DOUBLE_EQ(done[0][0].toDouble(), 50);
}

} // namespace
