#pragma once

#include "disk/DiskMonitorLink.h"
#include "disk/DiskQuestion.h"
#include "worktrees/Worktree.h"
#include "worktrees/WorktreeMonitoring.h"
#include "worktrees/WorktreeSnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// The worktrees page: repository by repository, the worktrees agents left behind as the worktree monitor's
// last snapshot describes them, each with its state, size, last use and the one action that fits, and the
// header's pill that removes every merged one. Places the scan skipped or could not read are told above the
// list. The page never scans: it removes only through the worktree monitor (which checks each worktree again)
// after the user confirms a DiskQuestion, and lets the scans into protected folders through the disk monitor.
//
// Cards are maps of {root, name, summary, expanded, truncated, moreLabel, rows}; rows are maps of {path, name,
// note, chip, chipTone, tick, chipHelp, sizeText, action, actionHelp, removing}, `action` being "remove",
// "trash", "show" or "".
class WorktreesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The DiskMonitor; its worktree monitor is the one shown.
    Q_PROPERTY(QObject *disk READ diskObject WRITE setDiskObject NOTIFY changed)
    // Any object with an invokable ask(QVariant) taking a DiskQuestion, such as the shell's model.
    Q_PROPERTY(QObject *asker READ asker WRITE setAsker NOTIFY changed)
    // "loading", "prompt", "list" or "empty".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Empty: no pill.
    Q_PROPERTY(QString pillTitle READ pillTitle NOTIFY changed)
    Q_PROPERTY(bool isClearing READ isClearing NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    // Empty: no note.
    Q_PROPERTY(QString blockedNote READ blockedNote NOTIFY changed)
    Q_PROPERTY(QString uncheckedNote READ uncheckedNote NOTIFY changed)
    Q_PROPERTY(QString checkPill READ checkPill NOTIFY changed)
    Q_PROPERTY(QString promptTitle READ promptTitle NOTIFY changed)
    Q_PROPERTY(QString promptPill READ promptPill NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Ask = std::function<void(const DiskQuestion &)>;
    using Remove = std::function<QCoro::Task<void>(std::vector<Worktree>)>;

    struct Snapshot {
        std::optional<WorktreeSnapshot> worktrees;
        bool isRefreshing = false;
        QSet<QString> removing;
        bool isClearing = false;
    };

    static constexpr int shownWhenTruncated = 6;
    static constexpr int shownAtMost = 7;

    explicit WorktreesPageModel(QObject *parent = nullptr);

    // Every worktree that is neither merged nor in use, and those in use, in snapshot order.
    static std::vector<Worktree> otherTrees(const WorktreeSnapshot &snapshot);
    static std::vector<Worktree> inUseTrees(const WorktreeSnapshot &snapshot);
    // In use, unsaved, unmerged, unchecked, orphaned, merged; then larger first (unknown as 0); then the folder
    // names in the file manager's order.
    static std::vector<Worktree> sortTrees(std::vector<Worktree> trees);
    static QString folderName(const QString &path);
    static std::optional<qint64> totalBytes(const std::vector<Worktree> &trees);
    // "3 worktrees" until every size is known, then "3 · 1.2 GB".
    static QString summary(const std::vector<Worktree> &trees);
    // Of sorted trees beyond the sixth: "2 more", or "2 more, all merged".
    static QString moreLabel(const std::vector<Worktree> &sorted);
    static QString pillTitle(const std::vector<Worktree> &merged, bool isClearing);
    static QString blockedNote(const QStringList &blocked);
    static QString uncheckedNote(const QStringList &unchecked);

    // One worktree's row texts.
    static QString label(const Worktree::State &state);
    static int tone(const Worktree::State &state);
    static QString explanation(const Worktree::State &state);
    // The note a state imposes; none for merged, unmerged and in use (branch and age then).
    static std::optional<QString> note(const Worktree::State &state);
    static QString noteLine(const Worktree &tree, const QDateTime &now);
    static QVariantMap row(const Worktree &tree, const QSet<QString> &removing, const QDateTime &now);

    static DiskQuestion removeAllQuestion(const std::vector<Worktree> &merged, Remove remove);
    static DiskQuestion removeQuestion(const Worktree &tree, Remove remove);
    static DiskQuestion trashQuestion(const Worktree &tree, Remove remove);
    // A worktree git stopped removing: git finishes the removal, never the Trash.
    static DiskQuestion finishQuestion(const Worktree &tree, Remove remove);
    // Removes through the worktree monitor, then tells the disk monitor the outcome's four figures.
    static QCoro::Task<void> removeAndAnnounce(QPointer<DiskMonitor> disk, std::vector<Worktree> trees);
    static QVariantMap texts();

    QObject *diskObject() const { return link_.monitor(); }
    void setDiskObject(QObject *disk);
    QObject *asker() const { return asker_; }
    void setAsker(QObject *asker);
    void setAsk(Ask ask) { ask_ = std::move(ask); }
    void setSnapshot(Snapshot snapshot);
    const Snapshot &snapshot() const { return snapshot_; }

    QString state() const;
    QString pillTitle() const;
    bool isClearing() const { return snapshot_.isClearing; }
    bool isRefreshing() const { return snapshot_.isRefreshing; }
    QString blockedNote() const;
    QString uncheckedNote() const;
    QString checkPill() const;
    QString promptTitle() const;
    QString promptPill() const;
    QVariantList cards() const;
    int cardCount() const;

    Q_INVOKABLE void removeMerged();
    Q_INVOKABLE void toggle(const QString &root);
    Q_INVOKABLE void showAll(const QString &root);
    // A row's Remove or Trash: asks first.
    Q_INVOKABLE void removeTree(const QString &path);
    // A row's Show: the folder selected in the file manager.
    Q_INVOKABLE void show(const QString &path);
    Q_INVOKABLE void allowFolders();

    // Where the actions go; left empty, they reach the disk monitor held when the step was asked for and the
    // file manager. Tests hand in their own.
    Remove remove;
    std::function<void(const QString &)> revealPath;
    std::function<void()> allowProtectedFolders;
    std::function<QDateTime()> now;

signals:
    void changed();

private:
    QDateTime at() const { return now ? now() : QDateTime::currentDateTime(); }
    Remove remover() const;
    void ask(const DiskQuestion &question);
    std::vector<Worktree> merged() const;
    std::optional<Worktree> tree(const QString &path) const;
    void readMonitor();

    DiskMonitorLink link_;
    QPointer<QObject> asker_;
    Ask ask_;
    Snapshot snapshot_;
    QSet<QString> collapsed_;
    QSet<QString> showingAll_;
};

} // namespace tarnwick
