#pragma once

#include "disk/DiskItem.h"
#include "disk/DiskMonitorLink.h"
#include "disk/DiskQuestion.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The page of one kind of leftover: every item of that kind the disk monitor found, clearable ones first and
// largest first, with its size, its last use and, for one that must stay, the reason. Items under a limit fold
// into one line (under 50 MB while "diskHideUnder50MB" is on, else under 1 MB once there are five of them).
// Clearing one item, the small ones or all of them goes through a DiskQuestion handed to `ask`; the page
// itself starts no scan and removes nothing before the user confirms. Everything shown is worked out again
// from the monitor's published values.
//
// Rows are maps of {path, title, detail, chip, chipTone, sizeText, action, busy, dimmed, tooltip}; `chipTone`
// is a DiskStyle tone, `action` "clear", "show" or "" and `sizeText` empty while the size is unknown.
class DiskItemsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    // The kind's raw value ("scratch", …); another text shows the scratch page.
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY changed)
    // Any object with an invokable ask(QVariant) taking a DiskQuestion, such as the shell's model.
    Q_PROPERTY(QObject *asker READ asker WRITE setAsker NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString about READ about NOTIFY changed)
    Q_PROPERTY(QString emptyArt READ emptyArt NOTIFY changed)
    // "loading", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Empty: no clear button.
    Q_PROPERTY(QString pillTitle READ pillTitle NOTIFY changed)
    Q_PROPERTY(bool isClearing READ isClearing NOTIFY changed)
    Q_PROPERTY(bool hidingUnder50 READ hidingUnder50 NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(bool collapsible READ collapsible NOTIFY changed)
    // {countText, linkTitle, sizeText, clears, busy}: the small-items line, while collapsible.
    Q_PROPERTY(QVariantMap smallLine READ smallLine NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Ask = std::function<void(const DiskQuestion &)>;
    using Clear = std::function<QCoro::Task<void>(QList<DiskItem>)>;

    // What the page reads of the monitor and its preferences.
    struct Snapshot {
        // None before the first scan; else the items of the page's kind, in the monitor's order.
        std::optional<QList<DiskItem>> items;
        QSet<QString> clearing;
        bool isClearing = false;
        bool hidingUnder50 = true;
    };

    // How the list splits around the size limit.
    struct Split {
        qint64 limit = 0;
        // Known sizes below the limit, in list order.
        QList<DiskItem> small;
        bool collapsible = false;
        bool hidden = false;
        // The rows shown, in list order.
        QList<DiskItem> visible;
    };

    static constexpr qint64 hideLimit = 50'000'000;
    static constexpr qint64 smallLimit = 1'000'000;

    explicit DiskItemsPageModel(QObject *parent = nullptr);

    static QString title(DiskItem::Kind kind);
    static QString about(DiskItem::Kind kind);
    static QString emptyArt(DiskItem::Kind kind);
    // The closing sentence of the kind's clear question.
    static QString note(DiskItem::Kind kind);

    // Clearable first, then larger first (unknown as 0), then by title in the file manager's order; ties
    // keep the monitor's order.
    static QList<DiskItem> listOrder(QList<DiskItem> items);
    static Split split(const QList<DiskItem> &ordered, bool hidingUnder50, bool showingSmall);
    // The sum of the sizes, or none when one is unknown.
    static std::optional<qint64> totalBytes(const QList<DiskItem> &items);
    // The header button over the clearable items: "Clearing", "Clear " + their size, or "Clear " + their count.
    static QString pillTitle(const QList<DiskItem> &clearable, bool isClearing);
    // The clear question for `items` (never empty, all of `kind`); confirming runs `clear` with them.
    static DiskQuestion clearQuestion(const QList<DiskItem> &items, DiskItem::Kind kind, Clear clear);
    // The detail and the last use joined with " · ", whichever is present.
    static QString detailLine(const DiskItem &item, const QDateTime &now);
    static QVariantMap row(const DiskItem &item, const QSet<QString> &clearing, const QDateTime &now);
    static QString smallCountText(qsizetype count, bool hidingUnder50);
    static QVariantMap texts();

    QObject *monitorObject() const { return link_.monitor(); }
    void setMonitorObject(QObject *monitor);
    QString kindName() const { return DiskItem::kindRawValue(kind_); }
    void setKindName(const QString &name);
    DiskItem::Kind kind() const { return kind_; }
    QObject *asker() const { return asker_; }
    void setAsker(QObject *asker);
    // Where questions go from C++; it takes the place of `asker` while set.
    void setAsk(Ask ask) { ask_ = std::move(ask); }
    void setSnapshot(Snapshot snapshot);
    const Snapshot &snapshot() const { return snapshot_; }
    bool showingSmall() const { return showingSmall_; }

    QString title() const { return title(kind_); }
    QString about() const { return about(kind_); }
    QString emptyArt() const { return emptyArt(kind_); }
    QString state() const;
    QString pillTitle() const;
    bool isClearing() const { return snapshot_.isClearing; }
    bool hidingUnder50() const { return snapshot_.hidingUnder50; }
    QVariantList rows() const;
    int rowCount() const { return int(split().visible.size()); }
    bool collapsible() const { return split().collapsible; }
    QVariantMap smallLine() const;

    // The header button: asks to clear every clearable item, the folded ones too.
    Q_INVOKABLE void clearAll();
    // A row's "Clear".
    Q_INVOKABLE void clearItem(const QString &path);
    // The small-items line's "Clear": the clearable small items.
    Q_INVOKABLE void clearSmall();
    // A row's "Show": the item selected in the file manager.
    Q_INVOKABLE void reveal(const QString &path);
    // The small-items line's link: with the 50 MB switch on it turns the switch off; else shows or folds.
    Q_INVOKABLE void smallLink();
    Q_INVOKABLE void setHidingUnder50(bool on);

    // Where the actions go; the defaults reach the monitor, its preferences and the file manager. Tests hand
    // in their own. Empty `clear`: the questions clear through the monitor held when they were asked.
    Clear clear;
    std::function<void(const QString &)> revealPath;
    std::function<void(bool)> storeHidingUnder50;
    std::function<QDateTime()> now;

signals:
    void changed();

private:
    QList<DiskItem> ordered() const;
    Split split() const;
    QList<DiskItem> clearable() const;
    void ask(const QList<DiskItem> &items);
    void readMonitor();

    DiskMonitorLink link_;
    DiskItem::Kind kind_ = DiskItem::Kind::scratch;
    QPointer<QObject> asker_;
    Ask ask_;
    Snapshot snapshot_;
    bool showingSmall_ = false;
};

} // namespace tarnwick
