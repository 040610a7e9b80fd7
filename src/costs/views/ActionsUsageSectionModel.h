#pragma once

#include "costs/actions/ActionsErrorCopy.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace tarnwick {

class ActionsMonitor;

// The GitHub Actions section of the Infra page: one card per organization of the month, then at most one
// block — the last failure with its fix, or (standing alone) a waiting or empty state. Holds which card is
// open and whether the command was just copied; everything else follows the monitor and `now`.
//
// The one action it sends goes out through `perform(kind, payload)` for the host to hand to the status bar.
class ActionsUsageSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY monitorChanged)
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY changed)
    Q_PROPERTY(bool showsEmpty READ showsEmpty WRITE setShowsEmpty NOTIFY changed)
    Q_PROPERTY(QString expandedOrg READ expandedOrg NOTIFY changed)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QString block READ blockName NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(QString errorCommand READ errorCommand NOTIFY changed)
    Q_PROPERTY(bool hasCommand READ hasCommand NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(bool emptyLoading READ emptyLoading NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(bool copiedCommand READ copiedCommand NOTIFY copiedChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY copiedChanged)

public:
    enum class Block { none, error, empty };

    static constexpr std::chrono::milliseconds copiedDuration{1500};

    explicit ActionsUsageSectionModel(QObject *parent = nullptr);

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    void setMonitor(ActionsMonitor *monitor);

    QDateTime now() const { return now_; }
    void setNow(const QDateTime &now);
    bool showsEmpty() const { return showsEmpty_; }
    void setShowsEmpty(bool showsEmpty);
    // The month names of the cards; the user's own by default.
    void setLocale(const QLocale &locale);

    QString expandedOrg() const { return expandedOrg_.value_or(QString()); }
    int cardCount() const { return int(cards_.size()); }
    const QVariantList &cards() const { return cards_; }
    Block block() const { return block_; }
    QString blockName() const;
    QString errorTitle() const { return info_ ? info_->title : QString(); }
    QString errorDetail() const { return info_ ? info_->detail : QString(); }
    QString errorCommand() const { return info_ ? info_->command.value_or(QString()) : QString(); }
    bool hasCommand() const { return info_ && info_->command.has_value(); }
    bool hasLink() const { return info_ && info_->link.has_value(); }
    std::optional<QUrl> errorLink() const { return info_ ? info_->link : std::nullopt; }
    // The empty state shows the loader (a fetch runs, or nothing was ever fetched) rather than its sentence.
    bool emptyLoading() const { return emptyLoading_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool copiedCommand() const { return copiedCommand_; }
    QString copyLabel() const;

    // The title of a card: "GitHub Actions" when the section shows fewer than two, else the organization.
    static QString cardTitle(const QString &org, int cards);
    // The block under the cards.
    static Block blockFor(bool hasError, int cards, bool showsEmpty);

    // Opens the organization's card (closing the open one), or closes it when it is the open one.
    Q_INVOKABLE void toggle(const QString &org);
    // Puts the command on the clipboard as plain text and shows "Copied" for a moment.
    Q_INVOKABLE void copyCommand();
    // Asks the host to open the install page (the status bar closes the popover first).
    Q_INVOKABLE void openLink();

signals:
    void monitorChanged();
    void changed();
    void copiedChanged();
    // An action for the status-bar controller's handleAction(kind, payload).
    void perform(const QString &kind, const QVariant &payload);

private:
    void rebuild();
    void setCopied(bool copied);

    QPointer<ActionsMonitor> monitor_;
    QDateTime now_;
    bool showsEmpty_ = false;
    QLocale locale_;
    std::optional<QString> expandedOrg_;
    QVariantList cards_;
    Block block_ = Block::none;
    std::optional<ActionsErrorCopy::Info> info_;
    bool emptyLoading_ = false;
    bool isRefreshing_ = false;
    bool copiedCommand_ = false;
    QTimer copiedTimer_;
};

} // namespace tarnwick
