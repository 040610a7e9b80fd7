#pragma once

#include "app/StatusBarController.h"
#include "quota/AnthropicQuotaState.h"
#include "quota/ClaudeSignInState.h"
#include "quota/QuotaState.h"
#include "saver/SevenDayBurn.h"
#include "service/ClientPolicy.h"
#include "service/TownInvite.h"
#include "ui/popover/LauncherServiceRows.h"
#include "ui/popover/LauncherUsageCardModel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

namespace platform {
class Clock;
} // namespace platform

// Everything the popover's menu content shows, worked out from the status-bar controller: the header's tag
// and age line, the connection note, the pages and their tabs, the town invites, the footer's rows and the
// usage card. The pages after the Code page, the cards of the column (the inbox's, the screen-saver invite) and
// the launcher card's rows are the features' (StatusBarController::addPage, addCard, addDrawnRow): the model
// offers and orders them, and hands each its own model and the popover's clock. MenuPopoverView.qml binds to what this object publishes and sends
// every action back through it, so the rules live here, in plain functions the tests can table.
//
// The popover's clock: `now` is read when the model is given its controller, when the popover opens and every
// 30 s while it is open (and not otherwise); relative texts and expiry tests use it, never the wall clock at
// drawing time. Every change of the controller's state works everything out again at once; `changed` is
// emitted when anything published differs.
//
// Besides sending actions, the model does two things itself: the page's refreshes when the page changes while
// the popover is open, and writing the page ("popoverPage").
class MenuPopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    // Pages and tabs.
    Q_PROPERTY(QStringList pages READ pageNames NOTIFY changed)
    Q_PROPERTY(QString page READ pageName NOTIFY changed)
    Q_PROPERTY(bool showsTabs READ showsTabs NOTIFY changed)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(QString refreshAction READ refreshActionName NOTIFY changed)
    // "code", or the key of the feature's page shown.
    Q_PROPERTY(QString pageContent READ pageContent NOTIFY changed)
    Q_PROPERTY(QVariantList pageShortcuts READ pageShortcuts NOTIFY changed)
    // The features' pages, {key, component, pageModel} each, by their order; changed only as they come and go.
    Q_PROPERTY(QVariantList featurePages READ featurePages NOTIFY featurePagesChanged)
    // The features' cards above the page switch and at the foot of the Code page, {name, component, cardModel}
    // each, by their order; changed only as they come and go.
    Q_PROPERTY(QVariantList topCards READ topCards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList codePageCards READ codePageCards NOTIFY cardsChanged)
    // Header.
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY changed)
    Q_PROPERTY(bool hasUsageData READ hasUsageData NOTIFY changed)
    Q_PROPERTY(QString headerTag READ headerTagText NOTIFY changed)
    Q_PROPERTY(QString lastReadText READ lastReadTextOrEmpty NOTIFY changed)
    // Connection note.
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString noteActionTitle READ noteActionTitle NOTIFY changed)
    Q_PROPERTY(bool noteCritical READ noteCritical NOTIFY changed)
    // Column.
    Q_PROPERTY(QVariantList invites READ invites NOTIFY changed)
    Q_PROPERTY(bool showsUsageCard READ showsUsageCard NOTIFY changed)
    Q_PROPERTY(bool showsWaitingCard READ showsWaitingCard NOTIFY changed)
    Q_PROPERTY(tarnwick::LauncherUsageCardModel *usageCard READ usageCard CONSTANT)
    Q_PROPERTY(bool showsLauncherSection READ showsLauncherSection NOTIFY changed)
    // The rows the features draw in the launcher card (the boards' leaderboard row first).
    Q_PROPERTY(tarnwick::LauncherServiceRows *launcherRows READ launcherRows CONSTANT)
    // Footer.
    Q_PROPERTY(bool showsBannerRow READ showsBannerRow NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(QString bannerActionTitle READ bannerActionTitle NOTIFY changed)
    Q_PROPERTY(bool showsMessagesRow READ showsMessagesRow NOTIFY changed)
    Q_PROPERTY(QString messagesText READ messagesText NOTIFY changed)
    Q_PROPERTY(QVariantList moreMenuItems READ moreMenuItems CONSTANT)
    // The fixed texts of the header, the Code page and the footer.
    Q_PROPERTY(QString wordmark READ wordmark CONSTANT)
    Q_PROPERTY(QString lastReadHelp READ lastReadHelp CONSTANT)
    Q_PROPERTY(QString refreshTitle READ refreshTitle CONSTANT)
    Q_PROPERTY(QString refreshHelp READ refreshHelp CONSTANT)
    Q_PROPERTY(QString scrollBarName READ scrollBarName CONSTANT)
    Q_PROPERTY(QString usageWaitingText READ usageWaitingText CONSTANT)
    Q_PROPERTY(QString messagesActionTitle READ messagesActionTitle CONSTANT)
    Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
    Q_PROPERTY(QString openShortcut READ openShortcut CONSTANT)
    Q_PROPERTY(QString openHelp READ openHelp CONSTANT)
    Q_PROPERTY(QString moreTitle READ moreTitle CONSTANT)
    Q_PROPERTY(QString moreHelp READ moreHelp CONSTANT)

public:
    using Kind = StatusBarController::PopoverAction::Kind;
    using PopoverAction = StatusBarController::PopoverAction;

    // ---- Plain rules ----------------------------------------------------------------------------------------

    // The note under the tabs: its sentence, the title of its button (none: no button), the action the
    // button sends and whether it is drawn in the danger colours.
    struct ConnectionNote {
        QString text;
        std::optional<QString> action;
        PopoverAction perform;
        bool critical = false;
        bool operator==(const ConnectionNote &) const = default;
    };
    struct NoteInputs {
        QuotaState quota;
        bool hasSources = false;
        bool awaitingFirstPoll = false;
        bool claudeSigningIn = false;
        ClaudeSignInState claudeSignIn = ClaudeSignInState::unknown();
        QDateTime now;
    };
    // The first rule that holds: offline (with a reason), nothing connected, a browser sign-in running, the
    // sign-in ending soon, signed out (with or without the vendor's quota); none otherwise.
    static std::optional<ConnectionNote> connectionNote(const NoteInputs &inputs);

    // The vendor's Claude quota when it is a vendor reading with a five-hour or seven-day figure, else none.
    static std::optional<AnthropicQuotaState> claudeQuota(const QuotaState &quota);
    // The seven-day burn when it holds tokens, else none.
    static std::optional<SevenDayBurn> burn(const std::optional<SevenDayBurn> &burn);
    // Offline counts only with a reason to show.
    static bool isOffline(const QuotaState &quota);
    static bool hasUsageData(const QuotaState &quota, bool hasSources);
    // "OFFLINE", or the plan's name upper-cased with a digit's "X" at a word end written "×"; none without a
    // plan.
    static std::optional<QString> headerTag(const QuotaState &quota);
    // "Just now", "N min ago" or "N h ago" from the reading's age at `now`; none while offline, with nothing
    // connected, or once Claude Code's sign-in has ended.
    static std::optional<QString> lastReadText(const QuotaState &quota, bool hasSources,
                                               const ClaudeSignInState &claudeSignIn, const QDateTime &now);

    // The app's own page, kept under "claude" in "popoverPage" and titled "Code"; the features' pages follow it.
    static QString codePage() { return QStringLiteral("claude"); }
    static QString codePageTitle() { return QStringLiteral("Code"); }
    static QString codeContent() { return QStringLiteral("code"); }

    // One page the popover may offer: the features' as they registered it (see DrawnPage), the Code page with no
    // refresh of its own.
    struct Page {
        QString key;
        QString title;
        bool offered = true;
        bool needsLook = false;
        QString refresh; // the feature action that refreshes it; empty: the app's refresh
        bool operator==(const Page &) const = default;
    };
    // The Code page, then the offered ones of `registered` in their order.
    static std::vector<Page> pages(const std::vector<Page> &registered);
    // The offered feature page shown for the stored `page`, or none (the Code page shows).
    static std::optional<Page> shownPage(const std::vector<Page> &pages, const QString &page);
    // The shown page's refresh ("refreshCosts" on the Infra page, say), the app's refresh on the Code page.
    static PopoverAction refreshAction(const std::optional<Page> &shown);
    // What the column shows below the invites: "code", or the shown feature page's key.
    static QString pageContent(const std::optional<Page> &shown);

    // One segment of the page switch.
    struct Tab {
        QString page;
        QString title;
        bool selected = false;
        bool dot = false; // the page needs a look and is not the selected one
        QString help;     // "Code (Ctrl+1)"
        QString accessibleName;
        bool operator==(const Tab &) const = default;
    };
    // One segment per offered page. A stored name that is no page (`known` holds every registered key) reads as
    // the Code page; a known page that is not offered selects none. A page that needs a look has a dot unless
    // selected.
    static std::vector<Tab> tabs(const std::vector<Page> &pages, const QString &page, const QStringList &known);

    // The footer's rows: the banner row (policy or notifications) and the unread-messages row.
    static bool showsBannerRow(const std::optional<QString> &bannerText, ClientPolicyLevel level, bool showsUnreadRows);
    static QString bannerActionTitle(ClientPolicyLevel level);
    static bool showsMessagesRow(qint64 messagesUnread, bool showsUnreadRows);
    // The invites whose expiry is absent or strictly later than `now`, in their order.
    static std::vector<TownInvite> keptInvites(const std::vector<TownInvite> &invites, const QDateTime &now);

    // ---- The object -----------------------------------------------------------------------------------------

    explicit MenuPopoverModel(QObject *parent = nullptr);
    ~MenuPopoverModel() override;

    StatusBarController *controller() const { return controller_; }
    void setController(StatusBarController *controller);
    QObject *controllerObject() const { return controller_; }
    void setControllerObject(QObject *controller);

    // Where time comes from (the system clock unless set; the clock must outlive the model).
    void setClock(platform::Clock *clock);
    // How often the clock is read while the popover is open.
    static constexpr int tickMilliseconds = 30'000;
    // Whether the 30 s clock runs (only while the popover is open).
    bool clockRunning() const { return ticker_.isActive(); }
    // One tick of the clock: reads the time and works everything out again.
    Q_INVOKABLE void tick();

    QDateTime now() const { return now_; }
    const std::vector<Page> &pagesList() const { return state_.pages; }
    QStringList pageNames() const;
    QString pageName() const { return state_.page; }
    bool showsTabs() const { return state_.pages.size() >= 2; }
    QVariantList tabs() const;
    const std::vector<Tab> &tabList() const { return state_.tabs; }
    const PopoverAction &refreshActionValue() const { return state_.refreshAction; }
    QString refreshActionName() const { return state_.refreshAction.name(); }
    QString pageContent() const { return state_.content; }
    // {sequence: "Ctrl+1", page: "claude"} per page, only when at least two pages exist.
    QVariantList pageShortcuts() const;
    QVariantList featurePages() const { return featurePages_; }
    QVariantList topCards() const { return topCards_; }
    QVariantList codePageCards() const { return codePageCards_; }

    bool isOffline() const { return state_.isOffline; }
    bool hasUsageData() const { return state_.hasUsageData; }
    const std::optional<QString> &headerTag() const { return state_.headerTag; }
    QString headerTagText() const { return state_.headerTag.value_or(QString()); }
    const std::optional<QString> &lastReadText() const { return state_.lastReadText; }
    QString lastReadTextOrEmpty() const { return state_.lastReadText.value_or(QString()); }

    const std::optional<ConnectionNote> &note() const { return state_.note; }
    bool hasNote() const { return state_.note.has_value(); }
    QString noteText() const { return state_.note ? state_.note->text : QString(); }
    QString noteActionTitle() const { return state_.note ? state_.note->action.value_or(QString()) : QString(); }
    bool noteCritical() const { return state_.note && state_.note->critical; }

    // {id, inviteId, senderName, help} per kept invite.
    QVariantList invites() const;
    const std::vector<TownInvite> &keptInviteList() const { return state_.invites; }
    bool showsUsageCard() const { return state_.showsUsageCard; }
    bool showsWaitingCard() const { return state_.showsWaitingCard; }
    LauncherUsageCardModel *usageCard() const { return usageCard_; }
    // The launcher section always shows on the Code page.
    bool showsLauncherSection() const { return true; }
    // The rows the features registered to draw in the launcher card.
    LauncherServiceRows *launcherRows() const { return launcherRows_; }

    bool showsBannerRow() const { return state_.showsBannerRow; }
    QString bannerText() const { return state_.bannerText; }
    QString bannerActionTitle() const { return state_.bannerActionTitle; }
    bool showsMessagesRow() const { return state_.showsMessagesRow; }
    QString messagesText() const { return state_.messagesText; }
    // The More menu for PopUpMenuArea: {title, action} per entry, a separator with both empty.
    static QVariantList moreMenuItems();

    // The fixed texts the views show.
    static QString wordmark() { return QStringLiteral("Tarnwick"); }
    static QString lastReadHelp() { return QStringLiteral("When your usage was last read"); }
    static QString refreshTitle() { return QStringLiteral("Refresh"); }
    static QString refreshHelp() { return QStringLiteral("Refresh (Ctrl+R)"); }
    static QString scrollBarName() { return QStringLiteral("Scroll the popover"); }
    static QString usageWaitingText() { return QStringLiteral("Reading your usage"); }
    static QString messagesActionTitle() { return QStringLiteral("Read"); }
    static QString openTitle() { return QStringLiteral("Open Tarnwick"); }
    static QString openShortcut() { return QStringLiteral("Ctrl+O"); }
    static QString openHelp() { return QStringLiteral("Open the Tarnwick window (Ctrl+O)"); }
    static QString moreTitle() { return QStringLiteral("More"); }
    static QString moreHelp() { return QStringLiteral("Settings, diagnostics, updates, sign out, quit"); }
    // A town invite's sentence, "<name> wants to chat in town", the title of its action and the one name
    // that speaks for the whole row.
    static QString inviteText(const QString &senderName) {
        return senderName + QStringLiteral(" wants to chat in town");
    }
    static QString inviteJoinTitle() { return QStringLiteral("Join"); }
    static QString inviteAccessibleName(const QString &senderName) {
        return inviteText(senderName) + QStringLiteral(". ") + inviteJoinTitle();
    }

    // ---- What the view does ---------------------------------------------------------------------------------

    // Sends one action to the controller (false, and nothing sent, for an unknown kind or a wrong payload).
    Q_INVOKABLE bool send(const QString &kind, const QVariant &payload = {});
    // The refresh of the current page (the header's button and Ctrl+R).
    Q_INVOKABLE void refresh();
    // Stores a page by its raw name (a tab or a page shortcut); an unknown name is ignored.
    Q_INVOKABLE void choosePage(const QString &page);
    // The note's button.
    Q_INVOKABLE void activateNote();
    // A town invite row: joins with its invite id.
    Q_INVOKABLE void joinInvite(const QString &inviteId);

signals:
    void controllerChanged();
    void changed();
    void featurePagesChanged();
    void cardsChanged();
    // The clock moved on (a tick or an opening), whether or not anything else changed with it.
    void nowChanged();

private:
    struct State {
        std::vector<Page> pages;
        QString page;
        std::vector<Tab> tabs;
        PopoverAction refreshAction = *PopoverAction::plain(Kind::refresh);
        QString content = codeContent();
        // Whether each card shows, in the controller's order: the column's layout follows them.
        std::vector<bool> cardsShown;
        bool isOffline = false;
        bool hasUsageData = false;
        std::optional<QString> headerTag;
        std::optional<QString> lastReadText;
        std::optional<ConnectionNote> note;
        std::vector<TownInvite> invites;
        bool showsUsageCard = false;
        bool showsWaitingCard = false;
        bool showsBannerRow = false;
        QString bannerText;
        QString bannerActionTitle;
        bool showsMessagesRow = false;
        QString messagesText;
        bool operator==(const State &) const = default;
    };

    void recompute();
    void popoverOpenChanged();
    void pageMayHaveChanged();
    void pageChanged(const QString &page);
    void takeRows();
    // The features' pages and cards the controller holds now.
    void takeParts();
    // The features' pages as registered, offered or not.
    std::vector<Page> registeredPages() const;

    QPointer<StatusBarController> controller_;
    QList<QMetaObject::Connection> partConnections_;
    std::vector<DrawnPage> drawnPages_;
    std::vector<DrawnCard> drawnCards_;
    QVariantList featurePages_;
    QVariantList topCards_;
    QVariantList codePageCards_;
    platform::Clock *clock_ = nullptr;
    QTimer ticker_;
    QDateTime now_;
    State state_;
    QString lastPage_;
    LauncherUsageCardModel *usageCard_ = nullptr;
    LauncherServiceRows *launcherRows_ = nullptr;
};

} // namespace tarnwick
