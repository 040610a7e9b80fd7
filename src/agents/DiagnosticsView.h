#pragma once

#include "agents/DiagnosticCheck.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tarnwick {

// The setup checks page ("Diagnostics"): six check rows with their status, a Fix button on the rows that can be
// repaired, and an optional "Re-import sessions" action. It checks nothing itself: the application hands it
// three operations (DiagnosticsOperations) and it drives them, keeping the current list, the time of the last
// completed run and two busy flags. The texts and rules of the page live here; the QML only lays them out.
//
// Every visit starts afresh (appear()): the six pending rows, no last run, both flags off, then a run. A run
// or fix that a previous visit started is dropped when it ends. A run, a fix and a re-import may overlap; a
// fix writes its failure back by position. Main thread only.
class DiagnosticsView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the diagnostics page's view")
    // One map per check, in list order: "id", "title", "message", "messageColour" and "iconColour" (kit palette
    // names), "icon" (a status symbol name, empty while busy), "busy" (activity dots instead of the icon),
    // "busyLabel" ("Checking" / "Fixing"), "showsFix", "fixName" (the Fix button's accessible name) and
    // "divider" (every row but the first).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(bool isRescanning READ isRescanning NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool showsHeadlineIcon READ showsHeadlineIcon NOTIFY changed)
    Q_PROPERTY(QString headlineIcon READ headlineIcon NOTIFY changed)
    Q_PROPERTY(QString headlineIconColour READ headlineIconColour NOTIFY changed)
    Q_PROPERTY(QString runButtonText READ runButtonText NOTIFY changed)
    Q_PROPERTY(QString rescanButtonText READ rescanButtonText NOTIFY changed)
    Q_PROPERTY(bool hasMaintenance READ hasMaintenance CONSTANT)
    Q_PROPERTY(QString checksTitle READ checksTitle CONSTANT)
    Q_PROPERTY(QString maintenanceTitle READ maintenanceTitle CONSTANT)
    Q_PROPERTY(QString reimportTitle READ reimportTitle CONSTANT)
    Q_PROPERTY(QString reimportText READ reimportText CONSTANT)
    Q_PROPERTY(QString runGlyph READ runGlyph CONSTANT)
    Q_PROPERTY(QString fixText READ fixText CONSTANT)

public:
    struct Options {
        std::function<QDateTime()> now;     // empty: the current time
        QLocale locale; // "Last run at": the locale's short time
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    DiagnosticsView(QList<DiagnosticCheck> checks, DiagnosticsOperations operations, QObject *parent = nullptr);
    DiagnosticsView(QList<DiagnosticCheck> checks, DiagnosticsOperations operations, Options options,
                    QObject *parent = nullptr);
    ~DiagnosticsView() override;

    const QList<DiagnosticCheck> &checks() const { return checks_; }
    const std::optional<QDateTime> &lastRun() const { return lastRun_; }
    bool isRunning() const { return isRunning_; }
    bool isRescanning() const { return isRescanning_; }
    bool hasMaintenance() const { return static_cast<bool>(operations_.onForceRescan); }

    // The checks whose status is warning or failed.
    int attentionCount() const;
    // What the headline counts as needing attention: those, and the checks that could not be made.
    int headlineCount() const;
    QString summary() const;
    QString detail() const;
    bool showsHeadlineIcon() const { return !isRunning_; }
    QString headlineIcon() const;
    QString headlineIconColour() const;
    QString runButtonText() const;
    QString rescanButtonText() const;
    QVariantList rows() const;

    static QString checksTitle() { return QStringLiteral("Checks"); }
    static QString maintenanceTitle() { return QStringLiteral("Maintenance"); }
    static QString reimportTitle() { return QStringLiteral("Re-import sessions"); }
    static QString reimportText();
    static QString fixText() { return QStringLiteral("Fix"); }
    static QString runGlyph() { return QStringLiteral("M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v4h-4"); }

    // A row's look by status: the symbol name (empty for running and fixing, which show dots), the colour
    // name ("green", "yellow", "red", "gray", "secondary"; empty for running and fixing), the message and its
    // kit colour.
    static QString statusIcon(const CheckStatus &status);
    // What the status icon says to a screen reader ("Passed", "Warning", ...); empty while the row's dots show.
    static QString statusIconLabel(const CheckStatus &status);
    static QString statusColourName(const CheckStatus &status);
    // A colour name as a kit palette colour: "green" good, "yellow" warn, "red" danger, any other
    // secondaryText.
    static QString statusColor(const QString &name);
    static QString rowMessage(const CheckStatus &status);
    static QString messageColour(const CheckStatus &status);
    // Whether a row offers "Fix": fixable, and warning or failed.
    static bool offersFix(const DiagnosticCheck &check);
    // "Last run at " + the time + "." or ". Use Fix where it's offered."'s time part: the locale's short
    // time without a date, in `zone`.
    static QString shortTime(const QDateTime &date, const QLocale &locale, const QTimeZone &zone);

    // The page came into view: back to the start values at once, then a run on the next turn of the event loop.
    Q_INVOKABLE void appear();
    // The buttons: each starts its operation in a task of its own.
    Q_INVOKABLE void startRun();
    Q_INVOKABLE void startFix(const QString &id);
    Q_INVOKABLE void startRescan();

    QCoro::Task<void> run();
    QCoro::Task<void> fix(DiagnosticCheck check);
    QCoro::Task<void> rescan();

signals:
    void changed();

private:
    QDateTime now() const;

    QList<DiagnosticCheck> initial_;
    QList<DiagnosticCheck> checks_;
    DiagnosticsOperations operations_;
    Options options_;
    std::optional<QDateTime> lastRun_;
    bool isRunning_ = false;
    bool isRescanning_ = false;
    // Counts the visits: work a previous visit started does not write into this one.
    quint64 visit_ = 0;
};

} // namespace tarnwick
