#pragma once

#include "app/statusbar/DrawnCard.h"
#include "app/statusbar/DrawnPage.h"
#include "app/statusbar/DrawnRow.h"
#include "app/statusbar/PopoverAction.h"
#include "app/statusbar/PopoverWindow.h"
#include "app/statusbar/StatusBarRow.h"
#include "inbox/BellBadge.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "quota/ClaudeSignInState.h"
#include "quota/QuotaState.h"
#include "saver/SevenDayBurn.h"
#include "service/ClientPolicy.h"
#include "service/SourceStatus.h"
#include "service/TownInvite.h"
#include "ui/shell/ShellPlace.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

class DebugLog;
struct StatusItemState;

namespace platform {
class Preferences;
} // namespace platform

// The hub of the running app: holds every value the menu-bar item and its popover show, and the closures
// through which the popover's actions reach the rest of the app. It has no logic of its own for quota or
// usage: the application delegate copies the services' published state into it.
//
// Each value announces its changes with a signal of its own. Main thread only.
//
// The popover is a frameless, always-on-top tool window holding one QML item: the menu content, or the
// update-required view while the service blocks this version. It opens beside the point where the tray
// item was activated, on the screen that holds that point (on Wayland wherever the compositor puts it), and
// closes when it loses focus, on Escape, on a second activation and before most popover actions.
//
// What QML sees: the properties below, and handleAction(kind, payload) through which the popover's views
// send their actions (see PopoverAction for the kinds and their payloads). The content item gets the
// controller in a `controller` property when it declares one.
//
// Nothing of a feature is kept here: each feature adds its row (a StatusBarRow), which holds the feature's hooks
// and what it publishes, and the popover's pages, cards and launcher rows that the row registers (addPage,
// addCard, addDrawnRow), which the popover's views show.
class StatusBarController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString bannerText READ bannerTextOrEmpty NOTIFY bannerTextChanged)
    Q_PROPERTY(bool showsCountBanner READ showsCountBanner NOTIFY showsCountBannerChanged)
    Q_PROPERTY(QString popoverPage READ popoverPage WRITE setPopoverPage NOTIFY popoverPageChanged)
    Q_PROPERTY(bool showingBlockScreen READ showingBlockScreen NOTIFY showingBlockScreenChanged)
    Q_PROPERTY(tarnwick::ClientPolicy clientPolicy READ clientPolicy NOTIFY clientPolicyChanged)
    Q_PROPERTY(
        qint64 backendNotificationsUnread READ backendNotificationsUnread NOTIFY backendNotificationsUnreadChanged)
    Q_PROPERTY(qint64 unreadNotificationCount READ unreadNotificationCount NOTIFY unreadNotificationCountChanged)
    Q_PROPERTY(qint64 messagesUnread READ messagesUnread NOTIFY messagesUnreadChanged)
    Q_PROPERTY(qint64 bannerUnreadCount READ bannerUnreadCount NOTIFY bannerUnreadCountChanged)
    Q_PROPERTY(bool popoverOpen READ popoverOpen NOTIFY popoverOpenChanged)
    Q_PROPERTY(bool awaitingFirstPoll READ awaitingFirstPoll WRITE setAwaitingFirstPoll NOTIFY awaitingFirstPollChanged)
    Q_PROPERTY(bool claudeSigningIn READ claudeSigningIn WRITE setClaudeSigningIn NOTIFY claudeSigningInChanged)

public:
    // What a popover view asks for, and the "More" menu's entries (see PopoverAction.h).
    using PopoverAction = tarnwick::PopoverAction;
    using MenuItem = PopoverMenuItem;
    static const std::vector<MenuItem> &moreMenuItems() { return PopoverMenuItem::moreMenu(); }

    explicit StatusBarController(QObject *parent = nullptr);
    ~StatusBarController() override;

    // ---- Collaborators (each optional; set before setupStatusItem()) ----------------------------------------

    // The engine that builds the popover's content (one of the controller's own, importing qrc:/, when unset).
    void setQmlEngine(QQmlEngine *engine) { engine_ = engine; }
    // Where "popoverPage" and the rows' preferences are kept (Preferences::shared() when unset).
    void setPreferences(platform::Preferences *preferences);
    // How addresses and files are opened (a platform::Workspace of the controller's own when unset).
    void setWorkspace(platform::Workspace *workspace) { workspace_ = workspace; }
    // Where the controller's log lines go (DebugLog::shared() when unset).
    void setLog(DebugLog *log) { log_ = log; }
    // The QML files of the two contents.
    void setMenuContentUrl(QUrl url) { menuContentUrl_ = std::move(url); }
    QUrl menuContentUrl() const { return menuContentUrl_; }
    void setBlockContentUrl(QUrl url) { blockContentUrl_ = std::move(url); }
    QUrl blockContentUrl() const { return blockContentUrl_; }
    static QUrl defaultMenuContentUrl() { return QUrl(QStringLiteral("qrc:/Tarnwick/Popover/MenuPopoverView.qml")); }
    static QUrl defaultBlockContentUrl() { return QUrl(QStringLiteral("qrc:/Tarnwick/Popover/BlockPopoverView.qml")); }

    // ---- Published state -----------------------------------------------------------------------------------

    const QuotaState &quotaState() const { return quotaState_; }
    void setQuotaState(QuotaState state) {
        publish(quotaState_, std::move(state), &StatusBarController::quotaStateChanged);
    }
    const std::vector<SourceStatus> &sourceStatuses() const { return sourceStatuses_; }
    void setSourceStatuses(std::vector<SourceStatus> statuses) {
        publish(sourceStatuses_, std::move(statuses), &StatusBarController::sourceStatusesChanged);
    }
    const ClientPolicy &clientPolicy() const { return clientPolicy_; }
    void setClientPolicy(ClientPolicy policy) {
        publish(clientPolicy_, std::move(policy), &StatusBarController::clientPolicyChanged);
    }
    const std::optional<SevenDayBurn> &sevenDayBurn() const { return sevenDayBurn_; }
    void setSevenDayBurn(std::optional<SevenDayBurn> burn) {
        publish(sevenDayBurn_, std::move(burn), &StatusBarController::sevenDayBurnChanged);
    }
    bool awaitingFirstPoll() const { return awaitingFirstPoll_; }
    void setAwaitingFirstPoll(bool awaiting) {
        publish(awaitingFirstPoll_, awaiting, &StatusBarController::awaitingFirstPollChanged);
    }
    const std::vector<TownInvite> &townInvites() const { return townInvites_; }
    void setTownInvites(std::vector<TownInvite> invites) {
        publish(townInvites_, std::move(invites), &StatusBarController::townInvitesChanged);
    }
    const ClaudeSignInState &claudeSignIn() const { return claudeSignIn_; }
    void setClaudeSignIn(ClaudeSignInState state) {
        publish(claudeSignIn_, std::move(state), &StatusBarController::claudeSignInChanged);
    }
    bool claudeSigningIn() const { return claudeSigningIn_; }
    void setClaudeSigningIn(bool signingIn) {
        publish(claudeSigningIn_, signingIn, &StatusBarController::claudeSigningInChanged);
    }

    // The bell beside the menu-bar title: the whole unread count, but only while more notifications are unread
    // than the user had seen at the last opening of the popover.
    qint64 unreadNotificationCount() const { return unreadNotificationCount_; }
    const BellBadge &bell() const { return bell_; }
    // The service's unread notification count as last reported.
    qint64 backendNotificationsUnread() const { return backendNotificationsUnread_; }
    qint64 messagesUnread() const { return messagesUnread_; }
    // The count the popover's banner announces: set on opening, zeroed on closing.
    qint64 bannerUnreadCount() const { return bannerUnreadCount_; }
    bool popoverOpen() const { return popoverOpen_; }
    // A click on the tray item while the popover is open takes the focus from it first, which closes it, and
    // then activates the item: an activation that soon after such a close leaves it closed.
    static constexpr std::chrono::milliseconds reopenGuard{500};
    // The clock the guard reads (the system's unless a test sets one; it must outlive the controller).
    void setClock(const platform::Clock *clock) { clock_ = clock; }

    // A new unread notification count from the service (below 1 counts as 0).
    void setNotificationCount(qint64 count);
    // A new unread message-thread count.
    void setMessagesUnread(qint64 count);

    // The popover banner's text: the soft policy's message, else the unread count announced, else none.
    std::optional<QString> bannerText() const;
    QString bannerTextOrEmpty() const { return bannerText().value_or(QString()); }
    // Whether the banner row shows the counts: not while a row shows them itself; else when something is unread.
    bool showsCountBanner() const;

    // The stored "popoverPage" ("claude" when absent); writing it is what the popover's page switch does.
    QString popoverPage() const;
    void setPopoverPage(const QString &page);

    // Where the app's preferences are kept (Preferences::shared() when none was set).
    platform::Preferences &preferences() const;
    // Whether preferences were set (or taken) yet: a row made before reads none until then.
    bool hasPreferences() const { return preferences_ != nullptr; }
    // Where the controller and its rows log (DebugLog::shared() when none was set).
    DebugLog &log() const;
    // How the controller and its rows open addresses and files.
    platform::Workspace &workspace() const;

    // ---- Rows --------------------------------------------------------------------------------------------------

    // Adds a feature's row after those already in (the controller's own links first) and hands it back: it is
    // told of the tray item's making (at once when that is past) and of each opening, and offered each popover
    // action, in the order added. Features add theirs as they install, so the rows follow the app's list of
    // features.
    template <typename Row> Row &addRow(std::unique_ptr<Row> row) {
        Row &added = *row;
        insertRow(std::move(row));
        return added;
    }
    // The first row of type `Row`, or none: how the popover's views reach what a feature publishes.
    template <typename Row> Row *row() const {
        for (const std::unique_ptr<StatusBarRow> &each : rows_) {
            if (auto *found = dynamic_cast<Row *>(each.get())) {
                return found;
            }
        }
        return nullptr;
    }
    // Adds a row the popover's launcher card draws (see DrawnRow): the card shows the drawn rows by their order.
    // False, with a warning, for a row whose icon cannot be drawn (Glyph::fault), which is not added.
    bool addDrawnRow(DrawnRow row);
    // The drawn rows by their order (ties in the order added); a row whose model went is left out.
    std::vector<DrawnRow> drawnRows() const;
    // Adds a page of the popover after its Code page (see DrawnPage): the popover offers the pages by their order.
    void addPage(DrawnPage page);
    // The pages by their order (ties in the order added); a page whose model went is left out.
    std::vector<DrawnPage> pages() const;
    // Adds a card to the popover's column (see DrawnCard).
    void addCard(DrawnCard card);
    // The cards by their order (ties in the order added); a card whose model went is left out.
    std::vector<DrawnCard> cards() const;

    // Lets go of the features' rows and of the popover that shows them (the controller's own links stay), so the
    // features can end while the controller still stands. Also done as the controller goes.
    void releaseRows();
    // The rows' parts of what the tray item is drawn from, in the order added.
    void describeStatusItem(StatusItemState &state) const;

    // ---- Drawing and the popover -----------------------------------------------------------------------------

    // Redraws the menu-bar item from the state above.
    void updateStatusItem();
    // Chooses and installs the popover's content (the menu, or the update-required screen while blocked).
    void installPopoverContent();
    // Creates the menu-bar item and its popover; called once at launch.
    void setupStatusItem();
    // Shows the popover (also what a chosen pace alert does): beside the last activation point, or at the
    // top right of the primary screen before any.
    void openPopover();
    // The tray item was activated at `point` (global coordinates): opens the popover there, or closes it
    // when it is shown.
    void togglePopover(QPoint point);
    // Closes the popover when it is shown.
    void closePopover();
    // The "More" menu (moreMenuItems()) with its top left corner at `point` (global coordinates): the tray
    // item's own menu. A chosen entry is handled as the popover's More button handles it, after the menu closed.
    void showMoreMenu(QPoint point);
    // The popover closed (by itself, by a toggle or by an action): its effects apply on the next turn.
    void popoverDidClose();
    // Whether the popover window is on screen.
    bool popoverShown() const;
    // The popover window (none before setupStatusItem()), and the item it shows (none before content).
    QQuickWindow *popoverWindow() const;
    QQuickItem *popoverContent() const;
    bool showingBlockScreen() const { return showingBlockScreen_; }

    // Where the popover goes and its size (see PopoverWindow).
    static QPoint placement(QPoint point, QSize size, QRect screen) {
        return PopoverWindow::placement(point, size, screen);
    }
    static QSize fittedSize(QSizeF content, QRect screen) { return PopoverWindow::fittedSize(content, screen); }
    static constexpr int popoverGap = PopoverWindow::gap;

    // ---- Actions ----------------------------------------------------------------------------------------------

    // Adds a feature's popover action (see PopoverFeatureAction), carried out while `owner` lives (the feature's
    // row, mostly). A key that is taken (by the app's kinds or an earlier action) is refused: false.
    bool addAction(QObject *owner, PopoverFeatureAction action);
    // The action QML names: one of the app's (PopoverAction::fromQml), else a registered feature's action by its
    // key with its payload. Empty for an unknown name or a missing or wrong payload.
    std::optional<PopoverAction> actionFromQml(const QString &name, const QVariant &payload = {}) const;
    // Whether handling `action` leaves the popover open.
    bool keepsPopoverOpen(const PopoverAction &action) const;

    // Carries out one action of a popover view, closing the popover first unless the action keeps it open.
    void handle(const PopoverAction &action);
    // The same from QML; false (and nothing done) for an unknown name or a wrong payload.
    Q_INVOKABLE bool handleAction(const QString &kind, const QVariant &payload = {});

    // How often each was asked for, for the app's own checks of the fan-out.
    int statusItemUpdates() const { return statusItemUpdates_; }
    int popoverContentInstalls() const { return popoverContentInstalls_; }

    // ---- Closures installed at launch -------------------------------------------------------------------------

    std::function<void()> onSignOut;
    std::function<void()> onQuit;
    std::function<void()> onSettings;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onRefreshNow;
    std::function<void()> onShowDiagnostics;
    std::function<void()> onPopoverOpened;
    std::function<void(QString inviteId)> onJoinTown;
    std::function<void(QString downloadUrl)> onPolicyDownload;
    // Claude Code's band for the usage figures, added to its settings.
    std::function<void()> onAddClaudeCodeBand;
    // The user went to read the notifications.
    std::function<void()> onNotificationsViewed;

    // ---- Hooks to services built elsewhere (each does nothing while empty) ---------------------------------
    // A feature's hooks are its row's.

    // The shell window: show it at a place; its router's current place, or none before the window was built.
    std::function<void(ShellPlace place)> showShellPlace;
    std::function<std::optional<ShellPlace>()> shellWindowPlace;

signals:
    void quotaStateChanged();
    void sourceStatusesChanged();
    void clientPolicyChanged();
    void sevenDayBurnChanged();
    void awaitingFirstPollChanged();
    void townInvitesChanged();
    void claudeSignInChanged();
    void claudeSigningInChanged();
    void unreadNotificationCountChanged();
    void messagesUnreadChanged();
    void bannerUnreadCountChanged();
    void popoverOpenChanged();
    // Asked to redraw the menu-bar item / to reinstall the popover's content.
    void statusItemUpdateRequested();
    void popoverContentInstallRequested();
    void bannerTextChanged();
    void showsCountBannerChanged();
    void popoverPageChanged();
    void showingBlockScreenChanged();
    void backendNotificationsUnreadChanged();
    // A preference changed (`key`), or every one may have: the preferences were set (an empty key).
    void preferenceChanged(const QString &key);
    // A row was added or the feature rows went.
    void rowsChanged();
    // A drawn row was added, or went with its model.
    void drawnRowsChanged();
    // A page / a card was added, or went with its model.
    void pagesChanged();
    void cardsChanged();
    // A notification or message count came in; `notificationsCleared` / `messagesCleared`: that count just fell
    // to nothing.
    void unreadCountsReceived(bool notificationsCleared, bool messagesCleared);

private slots:
    // The update-required view's buttons.
    void blockViewDownload();
    void blockViewQuit();

private:
    // Stores `value` in `field` and announces it with `changed` when that changed it.
    template <typename T> void publish(T &field, T value, void (StatusBarController::*changed)()) {
        if (field != value) {
            field = std::move(value);
            emit(this->*changed)();
        }
    }
    void setUnreadNotificationCountValue(qint64 count) {
        publish(unreadNotificationCount_, count, &StatusBarController::unreadNotificationCountChanged);
    }
    void setBannerUnreadCount(qint64 count) {
        publish(bannerUnreadCount_, count, &StatusBarController::bannerUnreadCountChanged);
    }
    void setPopoverOpen(bool open) { publish(popoverOpen_, open, &StatusBarController::popoverOpenChanged); }
    void setShowingBlockScreen(bool showing) {
        publish(showingBlockScreen_, showing, &StatusBarController::showingBlockScreenChanged);
    }
    void createPopoverWindow();
    void insertRow(std::unique_ptr<StatusBarRow> row);
    QQmlEngine &qmlEngine();

    QuotaState quotaState_ = QuotaState::initial();
    std::vector<SourceStatus> sourceStatuses_;
    qint64 unreadNotificationCount_ = 0;
    BellBadge bell_;
    ClientPolicy clientPolicy_;
    std::optional<SevenDayBurn> sevenDayBurn_;
    bool awaitingFirstPoll_ = false;
    std::vector<TownInvite> townInvites_;
    qint64 messagesUnread_ = 0;
    qint64 bannerUnreadCount_ = 0;
    bool popoverOpen_ = false;
    const platform::Clock *clock_ = &platform::Clock::system();
    // When the popover last closed because it lost the focus, on the boot clock.
    std::optional<platform::Clock::Duration> closedOnFocusLoss_;
    ClaudeSignInState claudeSignIn_ = ClaudeSignInState::unknown();
    bool claudeSigningIn_ = false;
    qint64 backendNotificationsUnread_ = 0;

    bool showingBlockScreen_ = false;
    std::vector<std::unique_ptr<StatusBarRow>> rows_;
    std::vector<DrawnRow> drawnRows_;
    std::vector<DrawnPage> pages_;
    std::vector<DrawnCard> cards_;
    struct RegisteredAction {
        QPointer<QObject> owner;
        PopoverFeatureAction action;
    };
    const RegisteredAction *registeredAction(const QString &key) const;
    std::vector<RegisteredAction> actions_;

    QQmlEngine *engine_ = nullptr;
    std::unique_ptr<QQmlEngine> ownEngine_;
    platform::Preferences *preferences_ = nullptr;
    platform::Workspace *workspace_ = nullptr;
    std::unique_ptr<platform::Workspace> ownWorkspace_;
    DebugLog *log_ = nullptr;
    QUrl menuContentUrl_ = defaultMenuContentUrl();
    QUrl blockContentUrl_ = defaultBlockContentUrl();
    std::unique_ptr<PopoverWindow> popover_;

    bool statusItemCreated_ = false;
    int statusItemUpdates_ = 0;
    int popoverContentInstalls_ = 0;
};

} // namespace tarnwick
