#include "disk/DiskViewModel.h"

#include "disk/ByteCountText.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskPlace.h"
#include "disk/MacSpeedMonitor.h"
#include "disk/SpeedText.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellPlace.h"
#include "worktrees/WorktreeMonitoring.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <array>
#include <utility>

namespace tarnwick {

namespace {

using Case = DiskView::Page::Case;

constexpr std::array allCases{Case::items,   Case::overview,  Case::worktrees, Case::automation, Case::sharing,
                              Case::history, Case::spotlight, Case::backups,   Case::icloud};

QCoro::Task<void> refreshWith(QPointer<DiskMonitor> monitor) {
    if (monitor.isNull()) {
        co_return;
    }
    co_await monitor->refresh(0);
}

QCoro::Task<void> clearEverythingWith(QPointer<DiskMonitor> monitor) {
    if (monitor.isNull()) {
        co_return;
    }
    co_await monitor->clearEverythingSafe();
}

QVariantMap card(const QString &title, const QString &caption, const QString &art, const DiskView::Page &page,
                 const std::optional<DiskViewModel::Tag> &tag) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("art"), art},
            {QStringLiteral("page"), page.name()},
            {QStringLiteral("tag"), tag ? tag->text : QString()},
            {QStringLiteral("tagGood"), tag && tag->good},
            {QStringLiteral("size"), QString()}};
}

} // namespace

QString DiskViewModel::caseName(Case which) {
    switch (which) {
    case Case::items:
        return QStringLiteral("items");
    default:
        return DiskView::Page(which).name();
    }
}

std::optional<DiskView::Page> DiskViewModel::pageNamed(const QString &name) {
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        if (DiskView::Page::items(kind).name() == name) {
            return DiskView::Page::items(kind);
        }
    }
    for (const Case which : allCases) {
        if (which != Case::items && DiskView::Page(which).name() == name) {
            return DiskView::Page(which);
        }
    }
    return std::nullopt;
}

QString DiskViewModel::icloudTitle(const QList<SyncedFolders::Repository> &repositories) {
    if (repositories.size() == 1) {
        const SyncedFolders::Repository &only = repositories.first();
        return QStringLiteral("Your repo \u201C") + QFileInfo(only.path).fileName() +
               QStringLiteral("\u201D sits in a folder ") + only.place + QStringLiteral(" syncs");
    }
    return QString::number(repositories.size()) + QStringLiteral(" repos sit in synced folders");
}

DiskQuestion DiskViewModel::clearEverythingQuestion(qint64 ready, DiskQuestion::Action action) {
    return DiskQuestion(QStringLiteral("trash"), QStringLiteral("Clear everything safe?"),
                        DiskView::clearEverythingMessage(ready), QStringLiteral("Clear"), std::move(action));
}

std::optional<DiskViewModel::Tag>
DiskViewModel::spotlightTag(bool available, const std::optional<QList<SpotlightGuard::Folder>> &groups) {
    // Without an indexer on this desktop there is no figure to tell.
    if (!available || !groups || groups->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<qint64> total = MacSpeedMonitor::indexedTotal(groups);
    if (!total) {
        return std::nullopt;
    }
    if (*total == 0) {
        return Tag{QStringLiteral("NOT INDEXED"), true};
    }
    return Tag{SpeedText::speedCount(*total) + QStringLiteral(" FILES"), false};
}

std::optional<DiskViewModel::Tag> DiskViewModel::backupsTag(const std::optional<QList<BackupGuard::Folder>> &folders) {
    if (!folders || folders->isEmpty()) {
        return std::nullopt;
    }
    if (std::all_of(folders->begin(), folders->end(), [](const BackupGuard::Folder &f) { return f.skipped; })) {
        return Tag{QStringLiteral("ALL SKIPPED"), true};
    }
    const std::optional<qint64> bytes = MacSpeedMonitor::unskippedBytes(folders);
    if (!bytes) {
        return std::nullopt;
    }
    return Tag{ByteCountText::numeric(*bytes).toUpper(), false};
}

std::optional<DiskViewModel::Tag>
DiskViewModel::icloudTag(const std::optional<QList<SyncedFolders::Repository>> &repositories) {
    if (!repositories) {
        return std::nullopt;
    }
    if (repositories->isEmpty()) {
        return Tag{QStringLiteral("CLEAR"), true};
    }
    const qsizetype count = repositories->size();
    return Tag{QString::number(count) + (count == 1 ? QStringLiteral(" REPO") : QStringLiteral(" REPOS")), false};
}

std::optional<DiskViewModel::Tag> DiskViewModel::simulatorsTag(const QList<DiskItem> &simulators) {
    qint64 total = 0;
    for (const DiskItem &item : simulators) {
        if (!item.state.isClearable()) {
            continue;
        }
        if (!item.bytes) {
            return std::nullopt;
        }
        total += *item.bytes;
    }
    if (total < 1) {
        return Tag{QStringLiteral("CLEAR"), true};
    }
    return Tag{ByteCountText::numeric(total).toUpper(), false};
}

DiskViewModel::Tag DiskViewModel::autoCleanTag(const QString &summary) {
    return Tag{summary.toUpper(), summary != QStringLiteral("Off")};
}

std::optional<DiskViewModel::Tag> DiskViewModel::sharingTag(const std::optional<QString> &summary) {
    if (!summary) {
        return std::nullopt;
    }
    return Tag{summary->toUpper(), *summary != QStringLiteral("Off")};
}

DiskViewModel::DiskViewModel(QObject *parent)
    : QObject(parent) {
    noticeTimer_.setSingleShot(true);
    // Qt's timers run on the monotonic clock; a precise one keeps the 8 s from drifting.
    noticeTimer_.setTimerType(Qt::PreciseTimer);
    noticeTimer_.setInterval(noticeMilliseconds);
    connect(&noticeTimer_, &QTimer::timeout, this, &DiskViewModel::noticeWaitEnded);
    openTrashAction = [] {
        const platform::Workspace workspace;
        if (!workspace.open(QUrl(QStringLiteral("trash:///")), platform::Workspace::OpenPolicy::Trusted)) {
            workspace.open(QUrl::fromLocalFile(platform::Paths::dataHome() + QStringLiteral("/Trash/files")),
                           platform::Workspace::OpenPolicy::Trusted);
        }
    };
}

DiskViewModel::~DiskViewModel() {
    // The banner goes with the view: a notice still waiting to go, goes now.
    if (DiskMonitor *monitor = link_.monitor(); monitor != nullptr && !waitingNotice_.isNull() && monitor->notice() &&
                                                monitor->notice()->id == waitingNotice_) {
        monitor->setNotice(std::nullopt);
    }
}

QObject *DiskViewModel::monitorObject() const {
    return link_.monitor();
}

void DiskViewModel::setMonitorObject(QObject *monitor) {
    if (link_.hold(monitor, this, [this] { read(); })) {
        if (link_.monitor() == nullptr) {
            read();
        }
        emit monitorChanged();
    }
}

void DiskViewModel::setShell(QObject *shell) {
    if (shell == shell_) {
        return;
    }
    disconnect(shellConnection_);
    shell_ = shell;
    if (shell != nullptr && shell->metaObject()->indexOfSignal("placeChanged()") >= 0) {
        shellConnection_ = connect(shell, SIGNAL(placeChanged()), this, SLOT(pageMoved()));
    }
    pageMoved();
}

QObject *DiskViewModel::worktrees() const {
    return link_.monitor() != nullptr ? &link_.monitor()->worktrees() : nullptr;
}

QObject *DiskViewModel::speed() const {
    return link_.monitor() != nullptr ? &link_.monitor()->speed() : nullptr;
}

DiskView::Page DiskViewModel::page() const {
    if (shell_ != nullptr) {
        const QVariant place = shell_->property("place");
        if (place.canConvert<ShellPlace>()) {
            return DiskPlace::page(place.value<ShellPlace>()).value_or(DiskView::Page::overview());
        }
    }
    return page_;
}

void DiskViewModel::setPage(const DiskView::Page &page) {
    if (shell_ != nullptr) {
        // The shell announces the move; its place is the page.
        QMetaObject::invokeMethod(shell_.data(), "go", Q_ARG(QVariant, QVariant::fromValue(DiskPlace::of(page))));
        return;
    }
    if (page == page_) {
        return;
    }
    page_ = page;
    pageMoved();
}

void DiskViewModel::setPageName(const QString &name) {
    if (const std::optional<DiskView::Page> page = pageNamed(name)) {
        setPage(*page);
    }
}

QString DiskViewModel::pageKind() const {
    const std::optional<DiskItem::Kind> kind = page().itemKind();
    return kind ? DiskItem::kindRawValue(*kind) : QString();
}

void DiskViewModel::pageMoved() {
    const DiskView::Page now = page();
    if (now != lastPage_) {
        lastPage_ = now;
        // The banner is made again on the new page: a notice waiting to go does not outlive the old one.
        if (DiskMonitor *monitor = link_.monitor(); monitor != nullptr && !waitingNotice_.isNull() &&
                                                    monitor->notice() && monitor->notice()->id == waitingNotice_) {
            noticeTimer_.stop();
            waitingNotice_ = QUuid();
            monitor->setNotice(std::nullopt);
        }
    }
    emit pageChanged();
}

void DiskViewModel::read() {
    followNotice();
    emit changed();
}

void DiskViewModel::followNotice() {
    DiskMonitor *monitor = link_.monitor();
    const std::optional<DiskMonitor::Notice> notice =
        monitor != nullptr ? monitor->notice() : std::optional<DiskMonitor::Notice>();
    const QUuid shown = notice ? notice->id : QUuid();
    if (shown == waitingNotice_ && (!shown.isNull() || !noticeTimer_.isActive())) {
        return;
    }
    noticeTimer_.stop();
    waitingNotice_ = QUuid();
    // A notice of bytes still in the Trash stays until the user closes it.
    if (notice && notice->trashedBytes == 0) {
        waitingNotice_ = notice->id;
        noticeTimer_.start();
    }
}

void DiskViewModel::noticeWaitEnded() {
    noticeTimer_.stop();
    const QUuid waited = std::exchange(waitingNotice_, QUuid());
    DiskMonitor *monitor = link_.monitor();
    if (monitor != nullptr && !waited.isNull() && monitor->notice() && monitor->notice()->id == waited) {
        monitor->setNotice(std::nullopt);
    }
}

DiskView::Totals DiskViewModel::totals() const {
    return link_.monitor() != nullptr ? DiskView::totals(*link_.monitor()) : DiskView::Totals();
}

bool DiskViewModel::glow() const {
    return link_.monitor() != nullptr && link_.monitor()->isClearing();
}

QVariantList DiskViewModel::actionList() const {
    const DiskView::Totals now = totals();
    const auto action = [](const QString &title, bool primary, bool busy, bool enabled) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("primary"), primary},
                           {QStringLiteral("busy"), busy},
                           {QStringLiteral("enabled"), enabled}};
    };
    if (now.measured && now.ready > 0) {
        const bool clearing = glow();
        QVariantList actions{
            action(clearing ? QStringLiteral("Clearing") : QStringLiteral("Clear it all"), true, clearing, !clearing)};
        if (link_.monitor() != nullptr && !DiskView::pileList(*link_.monitor()).isEmpty()) {
            actions.append(action(QStringLiteral("Review first"), false, false, true));
        }
        return actions;
    }
    const bool busy = link_.monitor() != nullptr && link_.monitor()->isBusy();
    return {action(QStringLiteral("Check again"), true, busy, !busy)};
}

void DiskViewModel::act(int index) {
    const QVariantList actions = actionList();
    if (index < 0 || index >= actions.size()) {
        return;
    }
    const QVariantMap action = actions[index].toMap();
    if (!action.value(QStringLiteral("enabled")).toBool()) {
        return;
    }
    const QString title = action.value(QStringLiteral("title")).toString();
    if (title == QStringLiteral("Check again")) {
        checkAgain();
    } else if (title == QStringLiteral("Clear it all")) {
        askClearEverything();
    } else if (title == QStringLiteral("Review first") && link_.monitor() != nullptr) {
        const QList<DiskView::Pile> piles = DiskView::pileList(*link_.monitor());
        if (!piles.isEmpty()) {
            setPage(piles.first().page);
        }
    }
}

void DiskViewModel::checkAgain() {
    fireAndForget(refreshWith(link_.monitor()));
}

void DiskViewModel::askClearEverything() {
    if (link_.monitor() == nullptr) {
        return;
    }
    const QPointer<DiskMonitor> monitor(link_.monitor());
    const DiskQuestion question = clearEverythingQuestion(
        totals().ready, [monitor]() -> QCoro::Task<void> { return clearEverythingWith(monitor); });
    if (ask_) {
        ask_(question);
    } else if (shell_ != nullptr) {
        QMetaObject::invokeMethod(shell_.data(), "ask", Q_ARG(QVariant, QVariant::fromValue(question)));
    }
}

void DiskViewModel::open(const QString &name) {
    setPageName(name);
}

bool DiskViewModel::noticeShown() const {
    return link_.monitor() != nullptr && link_.monitor()->notice().has_value();
}

QString DiskViewModel::noticeText() const {
    return noticeShown() ? link_.monitor()->notice()->text : QString();
}

QString DiskViewModel::noticeTrashLine() const {
    if (!noticeShown() || link_.monitor()->notice()->trashedBytes < 1) {
        return {};
    }
    return DiskView::trashLine(link_.monitor()->notice()->trashedBytes);
}

void DiskViewModel::dismissNotice() {
    noticeTimer_.stop();
    waitingNotice_ = QUuid();
    if (link_.monitor() != nullptr) {
        link_.monitor()->setNotice(std::nullopt);
    }
}

QStringList DiskViewModel::keptLines() const {
    if (link_.monitor() == nullptr) {
        return {};
    }
    return link_.monitor()->kept() + link_.monitor()->worktrees().kept();
}

bool DiskViewModel::keptShown() const {
    return !keptLines().isEmpty() && !glow();
}

QString DiskViewModel::keptHeading() const {
    const QStringList lines = keptLines();
    return lines.isEmpty() ? QString() : DiskView::keptHeading(lines.size());
}

void DiskViewModel::dismissKept() {
    if (DiskMonitor *monitor = link_.monitor()) {
        monitor->worktrees().clearKept();
        monitor->clearKept();
    }
}

void DiskViewModel::openTrash() {
    if (openTrashAction) {
        openTrashAction();
    }
}

bool DiskViewModel::icloudShown() const {
    if (link_.monitor() == nullptr) {
        return false;
    }
    const auto &icloud = link_.monitor()->speed().icloud();
    return icloud && !icloud->isEmpty();
}

QString DiskViewModel::icloudTitle() const {
    return icloudShown() ? icloudTitle(*link_.monitor()->speed().icloud()) : QString();
}

bool DiskViewModel::showsPiles() const {
    return link_.monitor() != nullptr && !DiskView::pileList(*link_.monitor()).isEmpty();
}

QVariantList DiskViewModel::pileSlots() const {
    QVariantList cards;
    if (link_.monitor() != nullptr) {
        for (const DiskView::Pile &pile : DiskView::pileList(*link_.monitor())) {
            if (cards.size() == 3) {
                break;
            }
            QVariantMap shown = card(pile.title, pile.caption, pile.art, pile.page, std::nullopt);
            shown.insert(QStringLiteral("size"), ByteCountText::numeric(pile.bytes));
            cards.append(shown);
        }
    }
    // A pile card always takes a third of the row.
    while (!cards.isEmpty() && cards.size() < 3) {
        cards.append(QVariantMap());
    }
    return cards;
}

QVariantList DiskViewModel::keepSmallCards() const {
    if (link_.monitor() == nullptr) {
        return {};
    }
    const DiskMonitor &monitor = *link_.monitor();
    return {card(QStringLiteral("Clear automatically"), QStringLiteral("Clear what is safe once it sits unused."),
                 QStringLiteral("clock"), DiskView::Page::automation(),
                 autoCleanTag(DiskView::autoCleanSummary(monitor.worktrees().defaults()))),
            card(QStringLiteral("Share dependencies"),
                 QStringLiteral("Stop every new worktree installing its own node_modules."), QStringLiteral("branches"),
                 DiskView::Page::sharing(), sharingTag(DiskView::sharingSummary(monitor.worktrees().snapshot())))};
}

QVariantList DiskViewModel::speedCards() const {
    if (link_.monitor() == nullptr) {
        return {};
    }
    const DiskMonitor &monitor = *link_.monitor();
    const MacSpeedMonitor &speed = monitor.speed();
    QVariantList cards{
        card(QStringLiteral("File indexing"),
             QStringLiteral("Stop the file indexer indexing every file your agents write."), QStringLiteral("bubbles"),
             DiskView::Page::spotlight(), spotlightTag(speed.spotlightAvailable(), speed.spotlight())),
        card(QStringLiteral("Backups"), QStringLiteral("Keep node_modules and build output out of backups."),
             QStringLiteral("clock"), DiskView::Page::backups(), backupsTag(speed.backups())),
        card(QStringLiteral("Synced folders"), QStringLiteral("Find code that a sync client uploads on every change."),
             QStringLiteral("parcel"), DiskView::Page::icloud(), icloudTag(speed.icloud()))};
    if (DiskItem::foundHere(DiskItem::Kind::simulator)) {
        cards.append(card(QStringLiteral("Simulators"), QStringLiteral("Simulators and old iOS runtimes nothing uses."),
                          QStringLiteral("stack"), DiskView::Page::items(DiskItem::Kind::simulator),
                          simulatorsTag(monitor.items(DiskItem::Kind::simulator))));
    }
    return cards;
}

QVariantMap DiskViewModel::texts() {
    return {{QStringLiteral("biggestPiles"), QStringLiteral("Biggest piles")},
            {QStringLiteral("clearAutomatically"), QStringLiteral("Clear automatically")},
            {QStringLiteral("keepItSmall"), QStringLiteral("Keep it small")},
            {QStringLiteral("keepFast"), QStringLiteral("Keep this computer fast")},
            {QStringLiteral("dismiss"), QStringLiteral("Dismiss")},
            {QStringLiteral("scrollBar"), QStringLiteral("Scroll the clean-up overview")},
            {QStringLiteral("openTrash"), QStringLiteral("Open Trash")},
            {QStringLiteral("seeWhich"), QStringLiteral("See which")},
            {QStringLiteral("icloudLine"),
             QStringLiteral("Every file an agent writes gets uploaded. That slows builds and the whole computer.")},
            {QStringLiteral("automationPage"), DiskView::Page::automation().name()},
            {QStringLiteral("icloudPage"), DiskView::Page::icloud().name()}};
}

} // namespace tarnwick

#include "moc_DiskViewModel.cpp"
