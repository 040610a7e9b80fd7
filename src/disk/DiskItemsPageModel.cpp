#include "disk/DiskItemsPageModel.h"

#include "crew/team/RelativeAge.h"
#include "disk/ByteCountText.h"
#include "disk/DiskPreferenceKeys.h"
#include "disk/DiskStyle.h"
#include "disk/DiskView.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"
#include "sounds/SoundChoice.h"

#include <algorithm>
#include <memory>

namespace tarnwick {

namespace {

QCoro::Task<void> revealWith(std::shared_ptr<platform::Workspace> workspace, QString path) {
    co_await workspace->reveal(path);
}

QCoro::Task<void> clearWith(QPointer<DiskMonitor> monitor, QList<DiskItem> items) {
    if (monitor.isNull()) {
        co_return;
    }
    co_await monitor->clear(std::move(items));
}

} // namespace

DiskItemsPageModel::DiskItemsPageModel(QObject *parent)
    : QObject(parent) {
    revealPath = [](const QString &path) {
        // The workspace travels with the call, so the reveal can end after this page has gone.
        fireAndForget(revealWith(std::make_shared<platform::Workspace>(), path));
    };
    storeHidingUnder50 = [this](bool on) {
        if (link_.monitor() != nullptr) {
            link_.monitor()->worktrees().defaults().setValue(PreferenceKeys::diskHideUnder50MB.key(), on);
        }
    };
    now = [] { return QDateTime::currentDateTime(); };
}

QString DiskItemsPageModel::title(DiskItem::Kind kind) {
    switch (kind) {
    case DiskItem::Kind::scratch:
        return QStringLiteral("Scratch folders");
    case DiskItem::Kind::version:
        return QStringLiteral("Old tool versions");
    case DiskItem::Kind::build:
        return QStringLiteral("Xcode build folders");
    case DiskItem::Kind::npx:
        return QStringLiteral("Tools run with npx");
    case DiskItem::Kind::simulator:
        return QStringLiteral("Simulators");
    }
    return {};
}

QString DiskItemsPageModel::about(DiskItem::Kind kind) {
    switch (kind) {
    case DiskItem::Kind::scratch:
        return QStringLiteral("Temporary files from past sessions.");
    case DiskItem::Kind::version:
        return QStringLiteral("Copies of Claude Code that updates left behind.");
    case DiskItem::Kind::build:
        return QStringLiteral("Xcode builds for checkouts that no longer exist.");
    case DiskItem::Kind::npx:
        return QStringLiteral("Tools npx fetched and has not used for a month.");
    case DiskItem::Kind::simulator:
        return QStringLiteral("Simulators nobody has booted for a month, and iOS runtimes no simulator uses.");
    }
    return {};
}

QString DiskItemsPageModel::emptyArt(DiskItem::Kind kind) {
    switch (kind) {
    case DiskItem::Kind::scratch:
        return QStringLiteral("sheets");
    case DiskItem::Kind::version:
    case DiskItem::Kind::simulator:
        return QStringLiteral("stack");
    case DiskItem::Kind::build:
        return QStringLiteral("hammer");
    case DiskItem::Kind::npx:
        return QStringLiteral("parcel");
    }
    return {};
}

QString DiskItemsPageModel::note(DiskItem::Kind kind) {
    switch (kind) {
    case DiskItem::Kind::scratch:
        return QStringLiteral("Temporary files only. The sessions and their history stay.");
    case DiskItem::Kind::version:
        return QStringLiteral("The current version, and any that is running, stay.");
    case DiskItem::Kind::build:
        return QStringLiteral("Xcode builds again from the source if the project ever comes back.");
    case DiskItem::Kind::npx:
        return QStringLiteral("npx fetches a tool again the next time it is asked for.");
    case DiskItem::Kind::simulator:
        return QStringLiteral("Xcode makes a fresh simulator whenever one is asked for, and downloads a runtime again "
                              "from Settings, Components. Apps and data inside a cleared simulator go with it.");
    }
    return {};
}

QList<DiskItem> DiskItemsPageModel::listOrder(QList<DiskItem> items) {
    std::stable_sort(items.begin(), items.end(), [](const DiskItem &a, const DiskItem &b) {
        if (a.state.isClearable() != b.state.isClearable()) {
            return a.state.isClearable();
        }
        const qint64 sizeA = a.bytes.value_or(0);
        const qint64 sizeB = b.bytes.value_or(0);
        if (sizeA != sizeB) {
            return sizeA > sizeB;
        }
        return compareLikeFileManager(a.title, b.title) < 0;
    });
    return items;
}

DiskItemsPageModel::Split DiskItemsPageModel::split(const QList<DiskItem> &ordered, bool hidingUnder50,
                                                    bool showingSmall) {
    Split split;
    split.limit = hidingUnder50 ? hideLimit : smallLimit;
    QSet<QString> smallPaths;
    for (const DiskItem &item : ordered) {
        if (item.bytes && *item.bytes < split.limit) {
            split.small.append(item);
            smallPaths.insert(item.path);
        }
    }
    split.collapsible = hidingUnder50 ? !split.small.isEmpty() : split.small.size() > 4;
    split.hidden = hidingUnder50 || (split.collapsible && !showingSmall);
    for (const DiskItem &item : ordered) {
        if (!split.hidden || !smallPaths.contains(item.path)) {
            split.visible.append(item);
        }
    }
    return split;
}

std::optional<qint64> DiskItemsPageModel::totalBytes(const QList<DiskItem> &items) {
    qint64 total = 0;
    for (const DiskItem &item : items) {
        if (!item.bytes) {
            return std::nullopt;
        }
        total += *item.bytes;
    }
    return total;
}

QString DiskItemsPageModel::pillTitle(const QList<DiskItem> &clearable, bool isClearing) {
    if (isClearing) {
        return QStringLiteral("Clearing");
    }
    if (const std::optional<qint64> total = totalBytes(clearable)) {
        return QStringLiteral("Clear ") + ByteCountText::numeric(*total);
    }
    return QStringLiteral("Clear ") + QString::number(clearable.size());
}

DiskQuestion DiskItemsPageModel::clearQuestion(const QList<DiskItem> &items, DiskItem::Kind kind, Clear clear) {
    const QString title =
        items.size() == 1 ? QStringLiteral("Clear \u201C") + items.first().title + QStringLiteral("\u201D?")
                          : QStringLiteral("Clear ") + DiskView::countText(items.size(), kind) + QStringLiteral("?");
    QString message;
    if (const std::optional<qint64> total = totalBytes(items)) {
        message = QStringLiteral("Frees ") + ByteCountText::numeric(*total) + QStringLiteral(". ");
    }
    message += note(kind);
    return DiskQuestion(QStringLiteral("trash"), title, message, QStringLiteral("Clear"),
                        [clear = std::move(clear), items]() -> QCoro::Task<void> {
                            if (!clear) {
                                return []() -> QCoro::Task<void> { co_return; }();
                            }
                            return clear(items);
                        });
}

QString DiskItemsPageModel::detailLine(const DiskItem &item, const QDateTime &now) {
    QStringList parts;
    if (item.detail && !item.detail->isEmpty()) {
        parts.append(*item.detail);
    }
    if (item.lastUsed) {
        parts.append(relativeAge(*item.lastUsed, now));
    }
    return parts.join(QStringLiteral(" · "));
}

QVariantMap DiskItemsPageModel::row(const DiskItem &item, const QSet<QString> &clearing, const QDateTime &now) {
    const bool clearable = item.state.isClearable();
    const bool unknown = item.state.isKept() && item.state.reason() == DiskItem::unknown();
    const bool beingCleared = clearing.contains(item.path);
    QString action;
    if (clearable) {
        action = QStringLiteral("clear");
    } else if (unknown) {
        action = QStringLiteral("show");
    }
    return {{QStringLiteral("path"), item.path},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("detail"), detailLine(item, now)},
            {QStringLiteral("chip"), clearable ? QString() : item.state.reason()},
            {QStringLiteral("chipTone"), int(unknown ? DiskStyle::Plain : DiskStyle::Busy)},
            {QStringLiteral("sizeText"), item.bytes ? ByteCountText::numeric(*item.bytes) : QString()},
            {QStringLiteral("action"), action},
            {QStringLiteral("busy"), clearable && beingCleared},
            {QStringLiteral("dimmed"), beingCleared},
            {QStringLiteral("tooltip"), item.path}};
}

QString DiskItemsPageModel::smallCountText(qsizetype count, bool hidingUnder50) {
    return QString::number(count) + (hidingUnder50 ? QStringLiteral(" under 50 MB") : QStringLiteral(" small ones"));
}

QVariantMap DiskItemsPageModel::texts() {
    return {
        {QStringLiteral("loading"), QStringLiteral("Looking on this computer")},
        {QStringLiteral("emptyTitle"), QStringLiteral("Nothing here")},
        {QStringLiteral("emptyText"), QStringLiteral("When there is something to clear, it is listed on this page.")},
        {QStringLiteral("hideSwitch"), QStringLiteral("Hide under 50 MB")},
        {QStringLiteral("clearLink"), QStringLiteral("Clear")},
        {QStringLiteral("showLink"), QStringLiteral("Show")},
    };
}

void DiskItemsPageModel::setMonitorObject(QObject *monitor) {
    if (link_.hold(monitor, this, [this] { readMonitor(); }) && link_.monitor() == nullptr) {
        setSnapshot(Snapshot());
    }
}

void DiskItemsPageModel::setKindName(const QString &name) {
    const DiskItem::Kind kind = DiskItem::kindFromRawValue(name).value_or(DiskItem::Kind::scratch);
    if (kind == kind_) {
        return;
    }
    kind_ = kind;
    showingSmall_ = false;
    readMonitor();
    emit changed();
}

void DiskItemsPageModel::setAsker(QObject *asker) {
    if (asker == asker_) {
        return;
    }
    asker_ = asker;
    emit changed();
}

void DiskItemsPageModel::readMonitor() {
    DiskMonitor *monitor = link_.monitor();
    if (monitor == nullptr) {
        return;
    }
    Snapshot snapshot;
    if (monitor->items()) {
        snapshot.items = monitor->items(kind_);
    }
    snapshot.clearing = monitor->clearing();
    snapshot.isClearing = monitor->isClearing();
    snapshot.hidingUnder50 = PreferenceKeys::diskHideUnder50MB.boolean(monitor->worktrees().defaults());
    setSnapshot(std::move(snapshot));
}

void DiskItemsPageModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    emit changed();
}

QList<DiskItem> DiskItemsPageModel::ordered() const {
    return listOrder(snapshot_.items.value_or(QList<DiskItem>()));
}

DiskItemsPageModel::Split DiskItemsPageModel::split() const {
    return split(ordered(), snapshot_.hidingUnder50, showingSmall_);
}

QList<DiskItem> DiskItemsPageModel::clearable() const {
    QList<DiskItem> chosen;
    for (const DiskItem &item : ordered()) {
        if (item.state.isClearable()) {
            chosen.append(item);
        }
    }
    return chosen;
}

QString DiskItemsPageModel::state() const {
    if (!snapshot_.items) {
        return QStringLiteral("loading");
    }
    return snapshot_.items->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString DiskItemsPageModel::pillTitle() const {
    const QList<DiskItem> chosen = clearable();
    return chosen.isEmpty() ? QString() : pillTitle(chosen, snapshot_.isClearing);
}

QVariantList DiskItemsPageModel::rows() const {
    const QDateTime at = now ? now() : QDateTime::currentDateTime();
    QVariantList rows;
    for (const DiskItem &item : split().visible) {
        rows.append(row(item, snapshot_.clearing, at));
    }
    return rows;
}

QVariantMap DiskItemsPageModel::smallLine() const {
    const Split parts = split();
    if (!parts.collapsible) {
        return {};
    }
    qint64 total = 0;
    bool clears = false;
    bool busy = false;
    for (const DiskItem &item : parts.small) {
        total += item.bytes.value_or(0);
        if (item.state.isClearable()) {
            clears = true;
            busy = busy || (parts.hidden && snapshot_.clearing.contains(item.path));
        }
    }
    const QString link =
        snapshot_.hidingUnder50 || !showingSmall_ ? QStringLiteral("Show them") : QStringLiteral("Hide them");
    return {{QStringLiteral("countText"), smallCountText(parts.small.size(), snapshot_.hidingUnder50)},
            {QStringLiteral("linkTitle"), link},
            {QStringLiteral("sizeText"), ByteCountText::numeric(total)},
            {QStringLiteral("clears"), clears},
            {QStringLiteral("busy"), busy}};
}

void DiskItemsPageModel::ask(const QList<DiskItem> &items) {
    if (items.isEmpty() || snapshot_.isClearing) {
        return;
    }
    Clear clearing = clear;
    if (!clearing) {
        // The question may outlive the page: it holds the monitor, not the page.
        clearing = [monitor = QPointer<DiskMonitor>(link_.monitor())](QList<DiskItem> chosen) {
            return clearWith(monitor, std::move(chosen));
        };
    }
    const DiskQuestion question = clearQuestion(items, kind_, std::move(clearing));
    if (ask_) {
        ask_(question);
        return;
    }
    if (asker_ != nullptr) {
        QMetaObject::invokeMethod(asker_, "ask", Q_ARG(QVariant, QVariant::fromValue(question)));
    }
}

void DiskItemsPageModel::clearAll() {
    ask(clearable());
}

void DiskItemsPageModel::clearItem(const QString &path) {
    for (const DiskItem &item : ordered()) {
        if (item.path == path && item.state.isClearable()) {
            ask({item});
            return;
        }
    }
}

void DiskItemsPageModel::clearSmall() {
    QList<DiskItem> chosen;
    for (const DiskItem &item : split().small) {
        if (item.state.isClearable()) {
            chosen.append(item);
        }
    }
    ask(chosen);
}

void DiskItemsPageModel::reveal(const QString &path) {
    for (const DiskItem &item : ordered()) {
        // Only a listed item's own path is ever handed to the file manager.
        if (item.path == path && revealPath) {
            revealPath(item.path);
            return;
        }
    }
}

void DiskItemsPageModel::smallLink() {
    if (snapshot_.hidingUnder50) {
        setHidingUnder50(false);
        return;
    }
    showingSmall_ = !showingSmall_;
    emit changed();
}

void DiskItemsPageModel::setHidingUnder50(bool on) {
    if (storeHidingUnder50) {
        storeHidingUnder50(on);
    }
}

} // namespace tarnwick

#include "moc_DiskItemsPageModel.cpp"
