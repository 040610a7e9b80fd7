/*
 * Drives the status item and its popover: it holds the unread counts and the client policy, builds
 * the popover's content and decides when it opens and closes. Rows, drawn rows, pages, cards and
 * actions are registered with it; an action from QML is turned into a PopoverAction, then goes to
 * its feature, to the rows in turn, or to a hook. setupStatusItem() has to run before the popover
 * can open, since opening and installing content return early until then. Closing comes back
 * through the window's hidden signal, and the open state is cleared one event loop turn later.
 */
#include "app/StatusBarController.h"

#include "app/statusbar/LinksRow.h"

#include "platform/ClosureMenu.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "service/DebugLog.h"
#include "service/PreferenceKeys.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include <utility>

namespace tarnwick {

namespace {

using Kind = StatusBarController::PopoverAction::Kind;

const QString kPopoverPageKey = PreferenceKeys::popoverPage.key();

// The parts the features register with the popover (drawn rows, pages, cards): kept by their order, ties in the
// order added, each going with its model.
template <typename Part>
void insertPart(StatusBarController &bar, std::vector<Part> &parts, Part part, void (StatusBarController::*changed)()) {
    // The entry stays in the vector when its model dies; the signal only makes readers ask again,
    // and livingParts() then leaves it out. A part added without a model is stored but not listed.
    if (part.model) {
        QObject::connect(part.model, &QObject::destroyed, &bar, changed);
    }
    // upper_bound finds the first part with a greater order, which is what keeps ties in the order
    // added: with orders 10, 20, 20, a new 20 goes to the end and a new 15 to index 1. It relies
    // on the vector being sorted already, so parts must be inserted only here.
    const auto after = std::upper_bound(parts.begin(), parts.end(), part.order,
                                        [](int order, const Part &each) { return order < each.order; });
    parts.insert(after, std::move(part));
    // Emitted after the insertion, so a receiver that reads the list again finds the new part.
    emit(bar.*changed)();
}

// Returns a copy, so a caller can go through it while parts are being registered or cleared.
template <typename Part> std::vector<Part> livingParts(const std::vector<Part> &parts) {
    std::vector<Part> living;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(living), [](const Part &part) { return part.model; });
    return living;
}

} // namespace

// ---- Controller ---------------------------------------------------------------------------------------------------

StatusBarController::StatusBarController(QObject *parent)
    : QObject(parent) {
    // The features' rows come in as each installs itself; the links any of them carry are the controller's own.
    // It goes first: no feature's action is one of its kinds.
    addRow(std::make_unique<LinksRow>(*this));
    // Banner text and the count banner are computed on request from these values, so their change
    // signals are passed on from the signals of what they are computed from.
    connect(this, &StatusBarController::clientPolicyChanged, this, &StatusBarController::bannerTextChanged);
    connect(this, &StatusBarController::bannerUnreadCountChanged, this, &StatusBarController::bannerTextChanged);
    connect(this, &StatusBarController::bannerUnreadCountChanged, this, &StatusBarController::showsCountBannerChanged);
    connect(this, &StatusBarController::messagesUnreadChanged, this, &StatusBarController::showsCountBannerChanged);
}

// Releases the features' rows while the controller's members still exist, rather than leaving it
// to member destruction, where the order of the fields would decide.
StatusBarController::~StatusBarController() {
    releaseRows();
}

bool StatusBarController::addDrawnRow(DrawnRow row) {
    // A refused glyph leaves the list untouched and sends no signal; the caller learns of it only
    // from the result.
    if (row.glyph.refusesToRegister("The popover's launcher card", QStringLiteral("the row \"%1\"").arg(row.name))) {
        return false;
    }
    insertPart(*this, drawnRows_, std::move(row), &StatusBarController::drawnRowsChanged);
    return true;
}

std::vector<DrawnRow> StatusBarController::drawnRows() const {
    return livingParts(drawnRows_);
}

void StatusBarController::addPage(DrawnPage page) {
    insertPart(*this, pages_, std::move(page), &StatusBarController::pagesChanged);
}

std::vector<DrawnPage> StatusBarController::pages() const {
    return livingParts(pages_);
}

void StatusBarController::addCard(DrawnCard card) {
    insertPart(*this, cards_, std::move(card), &StatusBarController::cardsChanged);
}

std::vector<DrawnCard> StatusBarController::cards() const {
    return livingParts(cards_);
}

void StatusBarController::releaseRows() {
    // Disconnected before the window is destroyed, so a hide during its destruction cannot start
    // popoverDidClose() or a focus-loss close.
    if (popover_) {
        disconnect(popover_.get(), nullptr, this, nullptr);
    }
    popover_.reset();
    // The content goes on a later turn: it must see the rows gone first.
    drawnRows_.clear();
    pages_.clear();
    cards_.clear();
    // Row 0 is the controller's own LinksRow and stays. With no feature row there is nothing to
    // destroy, and rowsChanged() is not sent.
    if (rows_.size() <= 1) {
        emit drawnRowsChanged();
        emit pagesChanged();
        emit cardsChanged();
        return;
    }
    // The feature rows are moved out first and destroyed last: with four rows, three go here.
    // Listeners to the signals below see the shortened list while the row objects are still alive,
    // so nothing they hold dangles until they have reacted.
    std::vector<std::unique_ptr<StatusBarRow>> going(std::make_move_iterator(rows_.begin() + 1),
                                                     std::make_move_iterator(rows_.end()));
    rows_.erase(rows_.begin() + 1, rows_.end());
    emit drawnRowsChanged();
    emit pagesChanged();
    emit cardsChanged();
    emit rowsChanged();
    going.clear();
}

void StatusBarController::insertRow(std::unique_ptr<StatusBarRow> row) {
    rows_.push_back(std::move(row));
    // A row that comes after setupStatusItem() has missed its loop over the rows, so it is told
    // here.
    if (statusItemCreated_) {
        rows_.back()->statusItemCreated();
    }
    emit rowsChanged();
}

void StatusBarController::describeStatusItem(StatusItemState &state) const {
    // The rows write to the same state in turn, so a later row sees, and can replace, what an
    // earlier one set.
    for (const std::unique_ptr<StatusBarRow> &row : rows_) {
        row->describeStatusItem(state);
    }
}

void StatusBarController::setPreferences(platform::Preferences *preferences) {
    if (preferences_ == preferences) {
        return;
    }
    // Without this the old store's changes would still be announced after the swap.
    if (preferences_ != nullptr) {
        disconnect(preferences_, nullptr, this, nullptr);
    }
    preferences_ = preferences;
    if (preferences_ != nullptr) {
        connect(preferences_, &platform::Preferences::valueChanged, this, [this](const QString &key) {
            if (key == kPopoverPageKey) {
                emit popoverPageChanged();
            }
            emit preferenceChanged(key);
        });
    }
    // After a swap any value may differ, so the notice names no single key.
    emit preferenceChanged(QString());
}

QQmlEngine &StatusBarController::qmlEngine() {
    if (engine_ == nullptr) {
        ownEngine_ = std::make_unique<QQmlEngine>();
        ownEngine_->addImportPath(QStringLiteral("qrc:/"));
        engine_ = ownEngine_.get();
    }
    return *engine_;
}

platform::Preferences &StatusBarController::preferences() const {
    if (preferences_ == nullptr) {
        // Going through setPreferences() also connects the change notices. The first read can
        // therefore emit preferenceChanged() from inside a const getter.
        const_cast<StatusBarController *>(this)->setPreferences(&platform::Preferences::shared());
    }
    return *preferences_;
}

platform::Workspace &StatusBarController::workspace() const {
    if (workspace_ == nullptr) {
        auto *self = const_cast<StatusBarController *>(this);
        self->ownWorkspace_ = std::make_unique<platform::Workspace>();
        self->workspace_ = self->ownWorkspace_.get();
    }
    return *workspace_;
}

DebugLog &StatusBarController::log() const {
    return log_ != nullptr ? *log_ : DebugLog::shared();
}

void StatusBarController::setNotificationCount(qint64 count) {
    setUnreadNotificationCountValue(bell_.receive(count));
    const qint64 unread = bell_.unread;
    // Read before storeIfChanged() overwrites it; the comparison below needs the old value.
    const qint64 before = backendNotificationsUnread_;
    if (storeIfChanged(backendNotificationsUnread_, unread)) {
        emit backendNotificationsUnreadChanged();
    }
    // Sent on each call, changed or not. The first flag marks notifications dropping to none: from
    // 3 to 0 it is true, from 0 to 0 or 3 to 1 false. The second flag is the same for messages,
    // which setMessagesUnread() reports.
    emit unreadCountsReceived(before > 0 && count < 1, false);
}

void StatusBarController::setMessagesUnread(qint64 count) {
    const qint64 before = messagesUnread_;
    if (storeIfChanged(messagesUnread_, count)) {
        emit messagesUnreadChanged();
    }
    emit unreadCountsReceived(false, count < 1 && before > 0);
}

std::optional<QString> StatusBarController::bannerText() const {
    // A soft policy's message goes before the count; an empty message falls through to it. The
    // count is the one openPopover() set aside, so the text stays while the popover is open
    // although the unread count is already zero.
    if (clientPolicy_.level == ClientPolicyLevel::soft && clientPolicy_.message && !clientPolicy_.message->isEmpty()) {
        return *clientPolicy_.message;
    }
    if (bannerUnreadCount_ < 1) {
        return std::nullopt;
    }
    if (bannerUnreadCount_ == 1) {
        return QStringLiteral("You have 1 new notification");
    }
    return QStringLiteral("You have ") + QString::number(bannerUnreadCount_) + QStringLiteral(" new notifications");
}

bool StatusBarController::showsCountBanner() const {
    // One row that shows the counts itself is enough to hide the banner, whatever the counts are.
    for (const std::unique_ptr<StatusBarRow> &row : rows_) {
        if (row->showsUnreadCounts()) {
            return false;
        }
    }
    return bannerUnreadCount_ > 0 || messagesUnread_ > 0;
}

QString StatusBarController::popoverPage() const {
    return PreferenceKeys::popoverPage.string(preferences());
}

void StatusBarController::setPopoverPage(const QString &page) {
    // The page read may equal the new one without being stored, so the key must also be present
    // before the write is skipped.
    if (page == popoverPage() && preferences().contains(kPopoverPageKey)) {
        return;
    }
    // The signal comes from the preferences' change notice.
    preferences().setValue(kPopoverPageKey, page);
}

void StatusBarController::updateStatusItem() {
    ++statusItemUpdates_;
    emit statusItemUpdateRequested();
}

void StatusBarController::installPopoverContent() {
    if (!statusItemCreated_ || !popover_) {
        return;
    }
    ++popoverContentInstalls_;
    if (clientPolicy_.level == ClientPolicyLevel::block) {
        // A new view on every call while blocked: the message may have changed.
        QQuickItem *item =
            popover_->build(qmlEngine(), blockContentUrl_, {{QStringLiteral("message"), clientPolicy_.messageText()}});
        setShowingBlockScreen(true);
        if (item != nullptr) {
            const QMetaObject *meta = item->metaObject();
            // The view's signals are known only at run time, so they are looked up by signature
            // and connected by name; a view without one of them simply gets no connection.
            if (meta->indexOfSignal("download()") >= 0) {
                connect(item, SIGNAL(download()), this, SLOT(blockViewDownload()));
            }
            if (meta->indexOfSignal("quit()") >= 0) {
                connect(item, SIGNAL(quit()), this, SLOT(blockViewQuit()));
            }
        }
    } else if (showingBlockScreen_ || !popover_->content()) {
        // The menu content is built once and kept; only leaving the update-required view rebuilds it.
        popover_->build(qmlEngine(), menuContentUrl_, {});
        setShowingBlockScreen(false);
    }
    // Also sent when the kept menu content was left as it is.
    emit popoverContentInstallRequested();
}

void StatusBarController::blockViewDownload() {
    if (clientPolicy_.downloadUrl) {
        callHook(onPolicyDownload, *clientPolicy_.downloadUrl);
    }
}

void StatusBarController::blockViewQuit() {
    callHook(onQuit);
}

void StatusBarController::createPopoverWindow() {
    popover_ = std::make_unique<PopoverWindow>(this, log());
    connect(popover_.get(), &PopoverWindow::focusLost, this, [this] {
        // A popover closes as soon as the user turns to something else.
        closedOnFocusLoss_ = clock_->bootTime();
        closePopover();
    });
    // popoverOpen_ is set before the window is shown, so a hide while it is false belongs to no
    // opening and is not reported as a closing.
    connect(popover_.get(), &PopoverWindow::hidden, this, [this] {
        if (popoverOpen_) {
            popoverDidClose();
        }
    });
}

void StatusBarController::setupStatusItem() {
    if (statusItemCreated_) {
        return;
    }
    // Set first because installPopoverContent() returns without it; that call also needs the
    // window, so the window is made before it.
    statusItemCreated_ = true;
    createPopoverWindow();
    updateStatusItem();
    installPopoverContent();
    for (const std::unique_ptr<StatusBarRow> &row : rows_) {
        row->statusItemCreated();
    }
}

QQuickWindow *StatusBarController::popoverWindow() const {
    return popover_ ? popover_->window() : nullptr;
}

QQuickItem *StatusBarController::popoverContent() const {
    return popover_ ? popover_->content() : nullptr;
}

bool StatusBarController::popoverShown() const {
    return popover_ && popover_->shown();
}

void StatusBarController::openPopover() {
    if (!statusItemCreated_ || popoverShown()) {
        return;
    }
    installPopoverContent();
    setPopoverOpen(true);
    // The banner takes the unread count before it is cleared: with 3 unread, the banner says 3
    // while the status item goes to 0.
    setBannerUnreadCount(unreadNotificationCount_);
    bell_.markSeen();
    if (unreadNotificationCount_ > 0) {
        setUnreadNotificationCountValue(0);
        updateStatusItem();
    }
    for (const std::unique_ptr<StatusBarRow> &row : rows_) {
        row->popoverOpening();
    }
    callHook(onPopoverOpened);
    for (const std::unique_ptr<StatusBarRow> &row : rows_) {
        row->popoverOpened();
    }
    // The window may have been closed by one of the calls above (a quit, a modal): show only if still open.
    if (!popoverOpen_ || !popover_) {
        return;
    }
    popover_->show();
}

void StatusBarController::togglePopover(QPoint point) {
    if (!popover_) {
        return;
    }
    if (popover_->shown()) {
        closePopover();
        return;
    }
    // Clicking the status item while the popover is open takes its focus first, so it is already
    // hidden when the click arrives here. The time is used up by one click, so the next one opens
    // the popover even within reopenGuard.
    const std::optional<platform::Clock::Duration> lostFocus = std::exchange(closedOnFocusLoss_, std::nullopt);
    if (lostFocus && clock_->bootTime() - *lostFocus < reopenGuard) {
        return; // the same click that took the focus away
    }
    popover_->setActivationPoint(point);
    openPopover();
}

void StatusBarController::showMoreMenu(QPoint point) {
    std::vector<platform::ClosureMenu::Entry> entries;
    // The menu's closures may run after the controller is gone, so they hold a guarded pointer.
    const QPointer<StatusBarController> self(this);
    for (const MenuItem &item : moreMenuItems()) {
        const std::optional<PopoverAction> action = item.action ? PopoverAction::plain(*item.action) : std::nullopt;
        if (!action) {
            entries.push_back({item.title, {}});
            continue;
        }
        entries.push_back({item.title, [self, chosen = *action] {
                               if (self) {
                                   self->handle(chosen);
                               }
                           }});
    }
    platform::ClosureMenu::popup(std::move(entries), point);
}

void StatusBarController::closePopover() {
    if (popover_) {
        popover_->hide();
    }
}

void StatusBarController::popoverDidClose() {
    // Applied after the closing has been reported, as the window system's own close handlers expect; an
    // opening that came in between wins.
    QTimer::singleShot(0, this, [this] {
        if (popoverShown()) {
            return;
        }
        setBannerUnreadCount(0);
        setPopoverOpen(false);
    });
}

// ---- Actions ------------------------------------------------------------------------------------------------------

bool StatusBarController::addAction(QObject *owner, PopoverFeatureAction action) {
    // A key must not be the name of a built-in kind, since actionFromQml() tries those first and
    // the feature would not be reached. A key whose owner is gone can be registered again, because
    // registeredAction() skips it.
    if (owner == nullptr || action.key.isEmpty() || !action.run || PopoverAction::kindFromName(action.key) ||
        registeredAction(action.key) != nullptr) {
        return false;
    }
    actions_.push_back({owner, std::move(action)});
    return true;
}

const StatusBarController::RegisteredAction *StatusBarController::registeredAction(const QString &key) const {
    for (const RegisteredAction &each : actions_) {
        if (each.owner && each.action.key == key) {
            // Points into actions_, so use it at once and do not keep it across a registration.
            return &each;
        }
    }
    return nullptr;
}

std::optional<PopoverAction> StatusBarController::actionFromQml(const QString &name, const QVariant &payload) const {
    if (PopoverAction::kindFromName(name)) {
        return PopoverAction::fromQml(name, payload);
    }
    const RegisteredAction *registered = registeredAction(name);
    if (registered == nullptr) {
        return std::nullopt;
    }
    if (!registered->action.takesText) {
        return PopoverAction::feature(name);
    }
    // For an action that takes text, a number or an empty string gives no action, and
    // handleAction() then returns false. Other feature actions ignore their payload.
    if (payload.typeId() != QMetaType::QString || payload.toString().isEmpty()) {
        return std::nullopt;
    }
    return PopoverAction::feature(name, payload.toString());
}

bool StatusBarController::keepsPopoverOpen(const PopoverAction &action) const {
    if (action.kind() != Kind::feature) {
        return action.keepsPopoverOpen();
    }
    const RegisteredAction *registered = registeredAction(action.key());
    // An action whose owner is gone counts as one that closes the popover.
    return registered != nullptr && registered->action.keepsPopoverOpen;
}

bool StatusBarController::handleAction(const QString &kind, const QVariant &payload) {
    const std::optional<PopoverAction> action = actionFromQml(kind, payload);
    if (!action) {
        // The name comes from QML and may have any length, so it is cut to 64 characters; the
        // payload is left out of the log.
        log().log(QStringLiteral("Popover: unknown action ") + kind.left(64));
        return false;
    }
    handle(*action);
    return true;
}

void StatusBarController::handle(const PopoverAction &action) {
    if (!keepsPopoverOpen(action)) {
        closePopover();
    }
    if (action.kind() == Kind::feature) {
        // Looked up again: closing the popover may have ended the action's owner.
        if (const RegisteredAction *registered = registeredAction(action.key())) {
            // Copied so the closure survives its own call, even if it registers another action and
            // actions_ moves its entries.
            const std::function<void(const PopoverAction &)> run = registered->action.run;
            run(action);
        } else {
            log().log(QStringLiteral("Popover: no feature carries out ") + action.key().left(64));
        }
        return;
    }
    // The first row that returns true ends the search, so a row can take over a kind that the
    // switch below also handles.
    for (const std::unique_ptr<StatusBarRow> &row : rows_) {
        if (row->handle(action)) {
            return;
        }
    }
    switch (action.kind()) {
    case Kind::open:
        callHook(showShellPlace, action.place());
        break;
    case Kind::joinTown:
        callHook(onJoinTown, action.text());
        break;
    case Kind::refresh:
        callHook(onRefreshNow);
        break;
    case Kind::settings:
        callHook(onSettings);
        break;
    case Kind::diagnostics:
        callHook(onShowDiagnostics);
        break;
    case Kind::checkForUpdates:
        callHook(onCheckForUpdates);
        break;
    case Kind::signOut:
        callHook(onSignOut);
        break;
    case Kind::quit:
        callHook(onQuit);
        break;
    case Kind::addClaudeCodeBand:
        callHook(onAddClaudeCodeBand);
        break;
    case Kind::openApp: {
        // With no hook, or no place from it, the dashboard is opened.
        const std::optional<ShellPlace> place = shellWindowPlace ? shellWindowPlace() : std::nullopt;
        callHook(showShellPlace, place.value_or(PopoverAction::dashboardPlace()));
        break;
    }
    // A kind meant for a row that no row took ends here without a log line. A kind newly added to
    // the enum would end here too, without a compiler warning.
    default: // a row's
        break;
    }
}

} // namespace tarnwick

#include "moc_StatusBarController.cpp"
