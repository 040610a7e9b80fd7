#pragma once

#include "awake/AwakeOther.h"
#include "awake/AwakeSession.h"

#include <QDateTime>
#include <QList>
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

// The sessions page: what each agent session is doing now, the link that stops the Mac waiting for one (or
// waits for it again), and the other programs that hold sleep off. It keeps no state of its own: every row is
// worked out again from the model's sessions, others and `now` whenever the model publishes one of them.
//
// Session rows are maps of {id, project, caption, chipText, chipTone (a DiskStyle tone), chipTick, opacity,
// hasLink, linkTitle, linkHelp, ignored}; other rows are maps of {key, name, line, chipText}.
class AwakeSessionsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QVariantList sessionRows READ sessionRows NOTIFY changed)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY changed)
    Q_PROPERTY(QVariantList otherRows READ otherRows NOTIFY changed)
    Q_PROPERTY(int otherCount READ otherCount NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(double othersTitleSpace READ othersTitleSpace NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // A session's state chip.
    struct Chip {
        QString text;
        int tone = 0; // DiskStyle::Tone
        bool tick = false;
        bool operator==(const Chip &) const = default;
    };

    explicit AwakeSessionsPageModel(QObject *parent = nullptr);

    // The model's sessions in the page's order: working, waiting, finished, ended; a stable sort, so sessions
    // of one state keep the model's order (latest first). Skipping plays no part.
    static QList<AwakeSession> sorted(const QList<AwakeSession> &sessions);
    // The first matching line: skipped ("Not waited for"), then by state.
    static Chip chip(const AwakeSession &session);
    // "Claude Code · Running a command · last token 12 s ago": the tool, what it does and how long ago its last
    // token came (working sessions with one) or it changed state (every other session).
    static QString caption(const AwakeSession &session, const QDateTime &now);
    // 0.6 for a finished, ended or skipped session, else 1.
    static double rowOpacity(const AwakeSession &session);
    // Only a working or waiting session has the skip link.
    static bool hasLink(const AwakeSession &session);
    static QString linkTitle(const AwakeSession &session);
    static QString linkHelp(const AwakeSession &session);
    // The other program's reason, " · since " and the clock time it started holding sleep off.
    QString otherLine(const AwakeOther &other) const;

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    // The calendar whose time zone clock times are shown in; none (the default) for the user's.
    void setCalendar(std::shared_ptr<const icu::Calendar> calendar);

    QVariantList sessionRows() const;
    int sessionCount() const;
    QVariantList otherRows() const;
    int otherCount() const;
    // No sessions and no other programs: the page shows its empty state.
    bool empty() const { return sessionCount() == 0 && otherCount() == 0; }
    // The extra space above "Also keeping it awake": 12 below the sessions card, none without it.
    double othersTitleSpace() const { return sessionCount() > 0 ? 12 : 0; }
    static QVariantMap texts();

    // Stops waiting for the session (or waits for it again) through the model: the intent carries the
    // negation of the skip mark the row showed.
    Q_INVOKABLE void toggleSkip(const QString &sessionID, bool ignoredShown);

signals:
    void changed();

private:
    QPointer<AwakeModel> model_;
    QList<QMetaObject::Connection> connections_;
    std::shared_ptr<const icu::Calendar> calendar_;
};

} // namespace tarnwick
