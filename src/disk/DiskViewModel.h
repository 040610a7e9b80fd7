#pragma once

#include "disk/BackupGuard.h"
#include "disk/DiskItem.h"
#include "disk/DiskMonitorLink.h"
#include "disk/DiskQuestion.h"
#include "disk/DiskView.h"
#include "disk/SyncedFolders.h"
#include "disk/SpotlightGuard.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The clean-up feature's view in the shell window: which page the router shows, and everything the overview
// draws (the hero, the notices over every page, the synced-folders banner, the piles or the "Keep it small" cards
// and the "Keep this computer fast" cards).
//
// The page lives in the shell: `page` reads the clean-up page of the shell's place and writing it asks the
// shell to go there. The shell is any object with a `place` property (a ShellPlace) announced by
// `placeChanged()`, a `go(place)` method and an `ask(question)` method, as the shell window's model; without
// one the page is kept here and questions go nowhere.
//
// A result notice without bytes in the Trash goes away by itself 8 s after it shows, or at once when the page
// changes or the view goes; a newer notice starts its own wait.
//
// Actions are maps of {title, primary, busy, enabled}; cards of {title, caption, art, page, tag, tagGood,
// size} (an empty map is an empty slot of the pile row).
class DiskViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY monitorChanged)
    Q_PROPERTY(QObject *shell READ shell WRITE setShell NOTIFY pageChanged)
    // The WorktreeMonitor and the MacSpeedMonitor of the monitor, for the pages that show them.
    Q_PROPERTY(QObject *worktrees READ worktrees NOTIFY monitorChanged)
    Q_PROPERTY(QObject *speed READ speed NOTIFY monitorChanged)
    // The page's name ("overview", "items(scratch)" …); writing it moves the page.
    Q_PROPERTY(QString page READ pageName WRITE setPageName NOTIFY pageChanged)
    // The page's case ("overview", "items", "worktrees" …) and, for a leftover page, its kind.
    Q_PROPERTY(QString pageCase READ pageCase NOTIFY pageChanged)
    Q_PROPERTY(QString pageKind READ pageKind NOTIFY pageChanged)
    Q_PROPERTY(QString top READ top NOTIFY changed)
    Q_PROPERTY(QString accent READ accent NOTIFY changed)
    Q_PROPERTY(bool glow READ glow NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actionList NOTIFY changed)
    Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    // Empty when the notice has no bytes in the Trash; "Open Trash" shows with it.
    Q_PROPERTY(QString noticeTrashLine READ noticeTrashLine NOTIFY changed)
    Q_PROPERTY(bool keptShown READ keptShown NOTIFY changed)
    Q_PROPERTY(QString keptHeading READ keptHeading NOTIFY changed)
    Q_PROPERTY(QStringList keptLines READ keptLines NOTIFY changed)
    Q_PROPERTY(bool icloudShown READ icloudShown NOTIFY changed)
    Q_PROPERTY(QString icloudTitle READ icloudTitle NOTIFY changed)
    // True: the pile row (three slots); false: the "Keep it small" cards.
    Q_PROPERTY(bool showsPiles READ showsPiles NOTIFY changed)
    Q_PROPERTY(QVariantList pileSlots READ pileSlots NOTIFY changed)
    Q_PROPERTY(QVariantList keepSmallCards READ keepSmallCards NOTIFY changed)
    Q_PROPERTY(QVariantList speedCards READ speedCards NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // A card's tag: its text, and whether it is drawn as good news.
    struct Tag {
        QString text;
        bool good = false;
        bool operator==(const Tag &) const = default;
    };

    // ---- Rules ------------------------------------------------------------------------------------------------

    static constexpr int noticeMilliseconds = 8000;

    // The page of a name() ("items(npx)"); none for any other text.
    static std::optional<DiskView::Page> pageNamed(const QString &name);
    static QString caseName(DiskView::Page::Case which);
    // The banner's title over the repositories in synced folders (one or more).
    static QString icloudTitle(const QList<SyncedFolders::Repository> &repositories);
    static DiskQuestion clearEverythingQuestion(qint64 ready, DiskQuestion::Action action);

    // The keep-fast tags; none while the figure is not known.
    static std::optional<Tag> spotlightTag(bool available, const std::optional<QList<SpotlightGuard::Folder>> &groups);
    static std::optional<Tag> backupsTag(const std::optional<QList<BackupGuard::Folder>> &folders);
    static std::optional<Tag> icloudTag(const std::optional<QList<SyncedFolders::Repository>> &repositories);
    static std::optional<Tag> simulatorsTag(const QList<DiskItem> &simulators);
    static Tag autoCleanTag(const QString &summary);
    static std::optional<Tag> sharingTag(const std::optional<QString> &summary);

    // ---- State ------------------------------------------------------------------------------------------------

    explicit DiskViewModel(QObject *parent = nullptr);
    ~DiskViewModel() override;

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    QObject *shell() const { return shell_.data(); }
    void setShell(QObject *shell);
    QObject *worktrees() const;
    QObject *speed() const;

    DiskView::Page page() const;
    void setPage(const DiskView::Page &page);
    QString pageName() const { return page().name(); }
    void setPageName(const QString &name);
    QString pageCase() const { return caseName(page().kind()); }
    QString pageKind() const;

    DiskView::Totals totals() const;
    QString top() const { return DiskView::heroTop(totals()); }
    QString accent() const { return DiskView::heroAccent(totals()); }
    bool glow() const;
    QVariantList actionList() const;
    bool noticeShown() const;
    QString noticeText() const;
    QString noticeTrashLine() const;
    bool keptShown() const;
    QString keptHeading() const;
    QStringList keptLines() const;
    bool icloudShown() const;
    QString icloudTitle() const;
    bool showsPiles() const;
    QVariantList pileSlots() const;
    QVariantList keepSmallCards() const;
    QVariantList speedCards() const;
    static QVariantMap texts();

    // The notice whose dismissal waits now (null when none waits), and the wait itself: for tests.
    QUuid waitingNotice() const { return waitingNotice_; }
    const QTimer &noticeTimer() const { return noticeTimer_; }

    // Opens the Trash; the app opens it through the desktop, tests record it.
    std::function<void()> openTrashAction;
    // Takes the questions in place of the shell (tests); unset: the shell's ask(question).
    using Ask = std::function<void(const DiskQuestion &)>;
    void setAsk(Ask ask) { ask_ = std::move(ask); }

    // ---- Actions ----------------------------------------------------------------------------------------------

    // The hero's button at `index` of `actions`; an index out of range, or a disabled one, does nothing.
    Q_INVOKABLE void act(int index);
    // Moves to the page of that name; any other string does nothing.
    Q_INVOKABLE void open(const QString &page);
    Q_INVOKABLE void dismissNotice();
    // Empties the kept lines of both monitors.
    Q_INVOKABLE void dismissKept();
    Q_INVOKABLE void openTrash();
    // The notice's wait ran out: the notice goes when it is still the one that waited.
    void noticeWaitEnded();

signals:
    void monitorChanged();
    void pageChanged();
    void changed();

private slots:
    void pageMoved();

private:
    void read();
    // Ends the wait of a notice that is no longer shown, and starts one for a new notice.
    void followNotice();
    void checkAgain();
    void askClearEverything();

    DiskMonitorLink link_;
    QPointer<QObject> shell_;
    QMetaObject::Connection shellConnection_;
    DiskView::Page page_;
    DiskView::Page lastPage_;
    QTimer noticeTimer_;
    QUuid waitingNotice_;
    Ask ask_;
};

} // namespace tarnwick
