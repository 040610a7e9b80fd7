#include "agents/DebugLogView.h"

#include "platform/Workspace.h"
#include "service/DebugLogFile.h"
#include "service/FireAndForget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace tarnwick {

// ---- DebugLogLineListModel --------------------------------------------------------------------------------------

DebugLogLineListModel::DebugLogLineListModel(DebugLog &log, QTimeZone timeZone, QObject *parent)
    : QAbstractListModel(parent)
    , log_(&log)
    , timeZone_(std::move(timeZone))
    , entries_(log.entries()) {}

int DebugLogLineListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant DebugLogLineListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DebugLog::Entry &entry = entries_.at(index.row());
    switch (role) {
    case TimeRole:
        return entry.timestamp.toTimeZone(timeZone_).toString(QStringLiteral("HH:mm:ss"));
    case MessageRole:
    case Qt::DisplayRole:
        return entry.message;
    case IsErrorRole:
        return DebugLogView::isError(entry.message);
    case EntryIdRole:
        return entry.id.toString(QUuid::WithoutBraces);
    default:
        return {};
    }
}

QHash<int, QByteArray> DebugLogLineListModel::roleNames() const {
    return {{TimeRole, "time"}, {MessageRole, "message"}, {IsErrorRole, "isError"}, {EntryIdRole, "entryId"}};
}

void DebugLogLineListModel::update() {
    const QList<DebugLog::Entry> fresh = log_ ? log_->entries() : QList<DebugLog::Entry>();
    // The entries that stayed are a run at the front of `fresh` that continues somewhere in the old list.
    qsizetype dropped = entries_.size();
    if (!fresh.isEmpty()) {
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (entries_.at(i).id == fresh.first().id) {
                dropped = i;
                break;
            }
        }
    }
    const qsizetype kept = entries_.size() - dropped;
    bool continues = kept <= fresh.size();
    for (qsizetype i = 0; continues && i < kept; ++i) {
        continues = entries_.at(dropped + i).id == fresh.at(i).id;
    }
    if (!continues) {
        beginResetModel();
        entries_ = fresh;
        endResetModel();
        return;
    }
    if (dropped > 0) {
        beginRemoveRows({}, 0, static_cast<int>(dropped - 1));
        entries_.remove(0, dropped);
        endRemoveRows();
    }
    if (fresh.size() > entries_.size()) {
        beginInsertRows({}, static_cast<int>(entries_.size()), static_cast<int>(fresh.size() - 1));
        entries_.append(fresh.mid(entries_.size()));
        endInsertRows();
    }
}

// ---- DebugLogView -----------------------------------------------------------------------------------------------

DebugLogView::DebugLogView(DebugLog &log, QObject *parent)
    : DebugLogView(log, Options{}, parent) {}

DebugLogView::DebugLogView(DebugLog &log, Options options, QObject *parent)
    : QObject(parent)
    , log_(&log)
    , options_(std::move(options))
    , lines_(log, options_.timeZone) {
    if (options_.workspace == nullptr) {
        ownWorkspace_ = std::make_shared<platform::Workspace>();
        options_.workspace = ownWorkspace_.get();
    }
    connect(&log, &DebugLog::entriesChanged, this, [this] {
        emit linesAboutToChange();
        lines_.update();
        emit entriesChanged();
        emit linesChanged();
    });
}

DebugLogView::~DebugLogView() = default;

bool DebugLogView::isEmpty() const {
    return lines_.rowCount() == 0;
}

QString DebugLogView::shownText() const {
    QStringList shown;
    shown.reserve(lines_.rowCount());
    for (int row = 0; row < lines_.rowCount(); ++row) {
        const QModelIndex index = lines_.index(row);
        shown.append(lines_.data(index, DebugLogLineListModel::TimeRole).toString() + QLatin1Char(' ') +
                     lines_.data(index, DebugLogLineListModel::MessageRole).toString());
    }
    return shown.join(QLatin1Char('\n'));
}

bool DebugLogView::hasLogFile() const {
    return log_ && log_->file() != nullptr;
}

QString DebugLogView::logFilePath() const {
    return hasLogFile() ? log_->file()->filePath() : QString();
}

QString DebugLogView::copyText() const {
    return copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QString DebugLogView::copyIcon() const {
    return copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

void DebugLogView::setAtBottom(bool atBottom) {
    if (atBottom_ != atBottom) {
        atBottom_ = atBottom;
        emit atBottomChanged();
    }
}

QString DebugLogView::subtitle() {
    return QStringLiteral("The last ") + QString::number(DebugLog::maxEntries) +
           QStringLiteral(" lines. Errors show in red. Older lines are in the log file.");
}

bool DebugLogView::isError(const QString &message) {
    static const QStringList words{QStringLiteral("fail"),         QStringLiteral("error"),
                                   QStringLiteral("denied"),       QStringLiteral("invalid"),
                                   QStringLiteral("unauthorized"), QStringLiteral("expired"),
                                   QStringLiteral("timed out")};
    static const QRegularExpression status(QStringLiteral("http [45]\\d\\d"));
    const QString lower = message.toLower();
    for (const QString &word : words) {
        if (lower.contains(word)) {
            return true;
        }
    }
    return status.match(lower).hasMatch();
}

void DebugLogView::copyAll() {
    const QString text = log_ ? log_->exportText() : QString();
    if (options_.copyToClipboard) {
        options_.copyToClipboard(text);
    } else if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
    if (!copied_) {
        copied_ = true;
        emit copiedChanged();
    }
    // Each copy has its own timer; the first one ends "Copied" on its own time.
    const QPointer<DebugLogView> self(this);
    auto end = [self] {
        if (self && self->copied_) {
            self->copied_ = false;
            emit self->copiedChanged();
        }
    };
    if (options_.after) {
        options_.after(copiedDuration, std::move(end));
    } else {
        QTimer::singleShot(copiedDuration, this, std::move(end));
    }
}

void DebugLogView::revealLogFile() {
    const QString path = logFilePath();
    if (path.isEmpty()) {
        return;
    }
    // The app's own workspace travels with the call, so the reveal can end after this page has gone.
    fireAndForget([](platform::Workspace *workspace, std::shared_ptr<platform::Workspace> keep,
                     QString file) -> QCoro::Task<void> {
        co_await workspace->reveal(file);
        keep.reset();
    }(options_.workspace, ownWorkspace_, path));
}

} // namespace tarnwick

#include "moc_DebugLogView.cpp"
