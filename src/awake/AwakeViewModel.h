#pragma once

#include "awake/AwakeView.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <unicode/calendar.h>

#include <memory>

namespace tarnwick {

class AwakeModel;

namespace platform {
class Clock;
}

// The Awake feature's view in the shell window: which page the switch shows and everything the overview draws.
//
// The page binding lives in the shell: `page` reads the Awake page of the shell's place and writing it asks the
// shell to go to that page. The shell is any object with a `place` property (a ShellPlace) announced by
// `placeChanged()` and a `go(place)` method, as the shell window's model; without one the page is kept here.
//
// Chips are maps of {text, tone (a DiskStyle tone), tick}; actions of {title, primary}; cards of {title,
// caption, quiet, page, art, artWidth, tag, tagGood, switch (whether it carries the agents switch)}.
class AwakeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QObject *shell READ shell WRITE setShell NOTIFY pageChanged)
    // The page's name ("overview" … "log"); writing it moves the page.
    Q_PROPERTY(QString page READ pageName WRITE setPageName NOTIFY pageChanged)
    // The page the switch draws.
    Q_PROPERTY(QString shownPage READ shownPageName NOTIFY pageChanged)
    Q_PROPERTY(QString top READ top NOTIFY changed)
    Q_PROPERTY(QString accent READ accent NOTIFY changed)
    Q_PROPERTY(QString artKind READ artKind NOTIFY changed)
    Q_PROPERTY(bool glow READ glow NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actionList NOTIFY changed)
    Q_PROPERTY(bool showsCountdown READ showsCountdown NOTIFY changed)
    Q_PROPERTY(QDateTime countdownSince READ countdownSince NOTIFY changed)
    Q_PROPERTY(QDateTime countdownUntil READ countdownUntil NOTIFY changed)
    Q_PROPERTY(QDateTime now READ now NOTIFY changed)
    Q_PROPERTY(bool showsChips READ showsChips NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit AwakeViewModel(QObject *parent = nullptr);
    ~AwakeViewModel() override;

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    QObject *shell() const { return shell_.data(); }
    void setShell(QObject *shell);
    // Where "1 h" reads the time of the click: the system's unless set.
    void setClock(const platform::Clock *clock);
    // The calendar clock times are shown in; none (the default) for the user's.
    void setCalendar(std::shared_ptr<const icu::Calendar> calendar);

    AwakeView::Page page() const;
    void setPage(AwakeView::Page page);
    QString pageName() const { return AwakeView::pageName(page()); }
    void setPageName(const QString &name);
    AwakeView::Page shownPage() const;
    QString shownPageName() const { return AwakeView::pageName(shownPage()); }

    QString top() const;
    QString accent() const;
    QString artKind() const;
    bool glow() const;
    QVariantList actionList() const;
    bool showsCountdown() const;
    QDateTime countdownSince() const;
    QDateTime countdownUntil() const;
    QDateTime now() const;
    bool showsChips() const;
    QVariantList chips() const;
    QVariantList cards() const;
    static QVariantMap texts();

    // The quick action at `index` of `actions`; an index out of range does nothing.
    Q_INVOKABLE void act(int index);
    // Moves to the page of that name; any other string does nothing.
    Q_INVOKABLE void open(const QString &page);
    // How many leading chips of those widths the row shows in `available` points.
    Q_INVOKABLE static int chipRun(const QVariantList &widths, double available);

signals:
    void modelChanged();
    void pageChanged();
    void changed();

private:
    const icu::Calendar *calendar() const { return calendar_.get(); }

    QPointer<AwakeModel> model_;
    QList<QMetaObject::Connection> connections_;
    QPointer<QObject> shell_;
    QMetaObject::Connection shellConnection_;
    const platform::Clock *clock_;
    std::shared_ptr<const icu::Calendar> calendar_;
    AwakeView::Page page_ = AwakeView::Page::overview;
};

} // namespace tarnwick
