#pragma once

#include "costs/aws/CostErrorCopy.h"
#include "costs/views/AccountCostRow.h"
#include "costs/views/CostTrendPill.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace tarnwick {

class CostMonitor;

// The Infra page: this month's AWS spend at a glance. The summary card (title line, total with its change
// against last month, spend bar, pace line) and the note banner under it, worked out from the cost monitor, the
// moment the popover draws for and the page note. The page fetches nothing: what it shows follows the monitor.
//
// Figures and rows use the monitor's own clock; the month names on the page use `now`'s month. The note's button
// goes out through `perform(kind, payload)` for the host to hand to the status bar.
class AWSCostsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY monitorChanged)
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY changed)
    // The page note, {text, action} with action "openSettings", "signIn" or "waiting"; anything else is none.
    Q_PROPERTY(QVariant note READ note WRITE setNote NOTIFY changed)
    // Summary card.
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(bool showsRefreshing READ showsRefreshing NOTIFY changed)
    Q_PROPERTY(QString refreshingLabel READ refreshingLabel CONSTANT)
    Q_PROPERTY(bool isLoadingFirst READ isLoadingFirst NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(bool showsPill READ showsPill NOTIFY changed)
    Q_PROPERTY(double pillChange READ pillChange NOTIFY changed)
    Q_PROPERTY(bool pillRising READ pillRising NOTIFY changed)
    Q_PROPERTY(QString pillSuffix READ pillSuffix NOTIFY changed)
    Q_PROPERTY(bool showsFigures READ showsFigures NOTIFY changed)
    // The spend bar's figures: {thisMonth, lastMonth, hasForecast, forecast}.
    Q_PROPERTY(QVariantMap trend READ trend NOTIFY changed)
    Q_PROPERTY(bool showsForecast READ showsForecast NOTIFY changed)
    Q_PROPERTY(QString forecastPrefix READ forecastPrefix CONSTANT)
    Q_PROPERTY(QString forecastText READ forecastText NOTIFY changed)
    Q_PROPERTY(bool showsLastMonth READ showsLastMonth NOTIFY changed)
    Q_PROPERTY(QString lastMonthLabel READ lastMonthLabel NOTIFY changed)
    Q_PROPERTY(QString lastMonthText READ lastMonthText NOTIFY changed)
    Q_PROPERTY(QString summaryAccessibleName READ summaryAccessibleName NOTIFY changed)
    // Sections.
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(bool showsNote READ showsNote NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(bool noteWaiting READ noteWaiting NOTIFY changed)
    Q_PROPERTY(QString noteButtonTitle READ noteButtonTitle NOTIFY changed)
    // The error box.
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(bool hasCommand READ hasCommand NOTIFY changed)
    Q_PROPERTY(QString errorCommand READ errorCommand NOTIFY changed)
    Q_PROPERTY(bool copiedCommand READ copiedCommand NOTIFY copiedChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY copiedChanged)
    Q_PROPERTY(bool showsSignInRow READ showsSignInRow NOTIFY changed)
    Q_PROPERTY(bool hasErrorAction READ hasErrorAction NOTIFY changed)
    Q_PROPERTY(QString errorActionTitle READ errorActionTitle NOTIFY changed)
    // The account list, the empty state and the footer.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString expandedID READ expandedID NOTIFY changed)
    Q_PROPERTY(bool showsList READ showsList NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(bool emptyLoading READ emptyLoading NOTIFY changed)
    Q_PROPERTY(QString emptyLoadingLabel READ emptyLoadingLabel CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
    // The last height the GitHub Actions section reported (0: none), and the screen's height it leaves the list.
    Q_PROPERTY(double actionsHeight READ actionsHeight WRITE setActionsHeight NOTIFY changed)
    Q_PROPERTY(QObject *host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(double listMaxHeight READ listMaxHeight NOTIFY changed)
    // The snapshot's currency code ("" without a snapshot).
    Q_PROPERTY(QString currency READ currency NOTIFY changed)

public:
    // ---- Plain rules ----------------------------------------------------------------------------------------

    // The page's three figures: this month's total (none without a current-month snapshot), last month's (0
    // when none) and the month-end forecast of the total at the monitor's clock (none on the month's first days).
    struct Figures {
        std::optional<double> total;
        double lastMonth = 0;
        std::optional<double> forecast;
        bool operator==(const Figures &other) const = default;
    };
    static Figures figures(std::optional<double> total, std::optional<double> lastMonthTotal,
                           const QDateTime &monitorNow);
    // Waiting for the first figures: no total, no error, and a fetch running or nothing ever read.
    static bool isLoadingFirst(bool hasTotal, bool hasError, bool isRefreshing, bool hasSnapshot);

    // "AWS" for fewer than two accounts, else "3 accounts".
    static QString titleLabel(int accounts);
    // The title label, " · " and this month's full name ("This month" when none forms).
    static QString header(int accounts, const QString &monthKey, const QLocale &locale);
    // The pill, when there is a total, a forecast and a last month above 0: the forecast against last month,
    // rising beyond 1.2 × last month, " vs " and last month's short name ("last month" when none forms).
    static std::optional<CostTrendPill> pill(const Figures &figures, const QString &monthKey, const QLocale &locale);
    // "–" without a total, else the total as money.
    static QString totalText(const Figures &figures, const std::optional<QString> &currency);

    // The pace line under the bar, present with a total: "On pace for " and the forecast, when there is one;
    // last month's full name ("Last month" when none forms) and its amount, when above 0.
    struct PaceLine {
        std::optional<QString> forecast;
        std::optional<QString> lastMonthName;
        std::optional<QString> lastMonth;
        bool operator==(const PaceLine &other) const = default;
    };
    static std::optional<PaceLine> paceLine(const Figures &figures, const std::optional<QString> &currency,
                                            const QString &monthKey, const QLocale &locale);

    struct Note {
        enum class Action { openSettings, signIn, waiting };
        QString text;
        Action action = Action::openSettings;
        bool operator==(const Note &other) const = default;
    };
    // {text, action} as the popover hands it; none for anything else.
    static std::optional<Note> noteFrom(const QVariant &value);
    static QString noteButtonTitle(Note::Action action);
    // The popover action of the note's button: awsSettings, awsSignIn or awsCancelSignIn.
    static QString noteActionKind(Note::Action action);
    // An error takes the note's place: its box carries the sign-in row then.
    static bool showsNote(bool hasError, bool hasNote) { return !hasError && hasNote; }

    // The context every account row shares.
    static AccountCostRow::Context rowContext(const std::optional<QString> &currency, const QString &monthKey,
                                              const QLocale &locale, std::optional<double> total);
    // "Updated just now" below a minute (a fetch time ahead of `now` included), then minutes, hours below two
    // days, and days.
    static QString updatedText(const QDateTime &fetchedAt, const QDateTime &now);
    // The list's greatest height: the screen's available height less 420 (480 without a screen), less the
    // Actions section and 12 when it shows, kept between its floor (150 beside the section, 220 without) and 440.
    static double listMaxHeight(std::optional<double> screenHeight, double actionsHeight);
    // The sign-in row: an expired sign-in with a note that is not about the settings.
    static bool showsSignInRow(const std::optional<CostError> &error, const std::optional<Note> &note);
    // The empty state waits while a fetch runs or nothing was ever read.
    static bool emptyLoading(bool isRefreshing, bool hasSnapshot) { return isRefreshing || !hasSnapshot; }

    static constexpr std::chrono::milliseconds copiedDuration{1500};

    static QString emptyLoadingLabel() { return QStringLiteral("Fetching this month\u2019s costs"); }
    static QString emptyText() { return QStringLiteral("No AWS spend recorded this month yet."); }
    static QString refreshingLabel() { return QStringLiteral("Refreshing"); }
    static QString forecastPrefix() { return QStringLiteral("On pace for "); }

    // ---- The object -----------------------------------------------------------------------------------------

    explicit AWSCostsViewModel(QObject *parent = nullptr);

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    void setMonitor(CostMonitor *monitor);
    QDateTime now() const { return now_; }
    void setNow(const QDateTime &now);
    QVariant note() const { return noteValue_; }
    void setNote(const QVariant &note);
    // The month names' language; the user's own by default.
    void setLocale(const QLocale &locale);

    const Figures &currentFigures() const { return figures_; }
    QString headerText() const { return headerText_; }
    bool showsRefreshing() const { return isRefreshing_ && !isLoadingFirst_; }
    bool isLoadingFirst() const { return isLoadingFirst_; }
    QString totalText() const { return totalText_; }
    const std::optional<CostTrendPill> &trendPill() const { return pill_; }
    bool showsPill() const { return pill_.has_value(); }
    double pillChange() const { return pill_ ? pill_->change : 0; }
    bool pillRising() const { return pill_ && pill_->rising; }
    QString pillSuffix() const { return pill_ ? pill_->suffix : QString(); }
    bool showsFigures() const { return pace_.has_value(); }
    QVariantMap trend() const;
    const std::optional<PaceLine> &pace() const { return pace_; }
    bool showsForecast() const { return pace_ && pace_->forecast; }
    QString forecastText() const { return pace_ ? pace_->forecast.value_or(QString()) : QString(); }
    bool showsLastMonth() const { return pace_ && pace_->lastMonth; }
    // The month's name and a space, before the amount.
    QString lastMonthLabel() const;
    QString lastMonthText() const { return pace_ ? pace_->lastMonth.value_or(QString()) : QString(); }
    // The card reads as one element: its parts joined by ", ".
    QString summaryAccessibleName() const;

    bool hasError() const { return hasError_; }
    int rowCount() const { return rowCount_; }
    bool showsNote() const { return showsNote(hasError_, note_.has_value()); }
    QString noteText() const { return note_ ? note_->text : QString(); }
    bool noteWaiting() const { return note_ && note_->action == Note::Action::waiting; }
    QString noteButtonTitle() const { return note_ ? noteButtonTitle(note_->action) : QString(); }

    // The note's button: sends its action (nothing while the banner is hidden).
    Q_INVOKABLE void activateNote();

    QString errorTitle() const { return errorInfo_ ? errorInfo_->title : QString(); }
    QString errorDetail() const { return errorInfo_ ? errorInfo_->detail : QString(); }
    bool hasCommand() const { return errorInfo_ && errorInfo_->command; }
    QString errorCommand() const { return hasCommand() ? *errorInfo_->command : QString(); }
    bool copiedCommand() const { return copiedCommand_; }
    QString copyLabel() const { return copiedCommand_ ? QStringLiteral("Copied") : QStringLiteral("Copy the command"); }
    bool showsSignInRow() const { return showsSignInRow_; }
    bool hasErrorAction() const { return errorInfo_ && errorInfo_->action; }
    QString errorActionTitle() const { return hasErrorAction() ? errorInfo_->action->title : QString(); }

    const QVariantList &rows() const { return rows_; }
    QString expandedID() const { return expandedID_.value_or(QString()); }
    bool showsList() const { return rowCount_ > 0; }
    bool showsEmptyState() const { return rowCount_ == 0 && !hasError_; }
    bool emptyLoading() const { return emptyLoading_; }
    QString footerText() const { return footerText_; }
    double actionsHeight() const { return actionsHeight_; }
    void setActionsHeight(double height);
    QObject *host() const { return host_.data(); }
    void setHost(QObject *host);
    // Stands in for the screen the host is on (none: no screen), for tests.
    void setScreenHeight(std::optional<double> height);
    double listMaxHeight() const { return listMaxHeight(screenHeight(), actionsHeight_); }
    QString currency() const { return currency_; }

    // Opens the account's row, closing the open one, or closes it when it is the open one.
    Q_INVOKABLE void toggle(const QString &id);
    // A new opening of the popover: no row open, nothing just copied.
    Q_INVOKABLE void startOver();
    // Puts the command on the clipboard as plain text and shows "Copied" for 1.5 s after each press.
    Q_INVOKABLE void copyCommand();
    // The sign-in row's button and the error's action button.
    Q_INVOKABLE void activateSignIn();
    Q_INVOKABLE void activateErrorAction();
    // Every row opens the same billing page.
    Q_INVOKABLE void openBilling();
    // Stores (an amount) or removes (anything else) the alert of the row with this id.
    Q_INVOKABLE void setAlertLimit(const QString &id, const QVariant &amount);

signals:
    void monitorChanged();
    void changed();
    void copiedChanged();
    // An action for the status-bar controller's handleAction(kind, payload).
    void perform(const QString &kind, const QVariant &payload);

private:
    void rebuild();

    QPointer<CostMonitor> monitor_;
    QDateTime now_;
    QVariant noteValue_;
    std::optional<Note> note_;
    QLocale locale_;

    Figures figures_;
    QString headerText_;
    bool isRefreshing_ = false;
    bool isLoadingFirst_ = false;
    bool hasError_ = false;
    int rowCount_ = 0;
    QString totalText_;
    std::optional<CostTrendPill> pill_;
    std::optional<PaceLine> pace_;

    std::optional<double> screenHeight() const;

    std::optional<CostErrorCopy::Info> errorInfo_;
    bool showsSignInRow_ = false;
    QVariantList rows_;
    std::optional<QString> expandedID_;
    bool emptyLoading_ = false;
    QString footerText_;
    QString currency_;
    double actionsHeight_ = 0;
    QPointer<QObject> host_;
    bool screenOverridden_ = false;
    std::optional<double> screenOverride_;
    bool copiedCommand_ = false;
};

} // namespace tarnwick
