#pragma once

#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/views/CrewCalendarView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class TeamMonitor;
namespace platform {
class FolderChooser;
}

// The crew's calendar page: the week with the picked occurrence under it, or the job editor with its summary
// card, and the footer bar of either. Holds the page's state (mode, shown week, pick, report, draft, baseline,
// the delete question) and hands QML every text, already worked out by CrewCalendarView's rules. Reads the
// calendar monitor and the team on every published change; changes data only through the calendar monitor.
// Main thread only.
class CrewCalendarPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the crew section")

    Q_PROPERTY(bool editorMode READ editorMode NOTIFY changed)
    // The editor is on a job that exists (the footer offers "Delete" and "Save").
    Q_PROPERTY(bool editingJob READ editingJob NOTIFY changed)

    // ---- The week ----
    Q_PROPERTY(QString weekRange READ weekRange NOTIFY changed)
    // Maps of "weekday", "number", "label", "isToday" and "entries" (maps of "id", "name", "face", "time",
    // "task", "chip" (empty: none), "chipKind" ("done", "failed", "due", "running", "missed", ""), "missed",
    // "selected", "label").
    Q_PROPERTY(QVariantList days READ days NOTIFY changed)
    Q_PROPERTY(bool canAddJob READ canAddJob NOTIFY changed)
    Q_PROPERTY(QString newJobHelp READ newJobHelp NOTIFY changed)
    // Empty without a picked occurrence; else "name", "face", "title", "schedule", "task", "summary",
    // "failure" (empty: none), "runTitle", "runnable", "hasReport", "pauseTitle".
    Q_PROPERTY(QVariantMap pickCard READ pickCard NOTIFY changed)
    Q_PROPERTY(QString pickEmptyText READ pickEmptyText NOTIFY changed)
    // The footer note of the week; `problem` is the monitor's (also shown by the editor's footer).
    Q_PROPERTY(QString weekNote READ weekNote NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

    // ---- The editor ----
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY changed)
    // Maps of "agent", "name", "face", "selected".
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    // Empty without a member; else "title" (empty: none) and "description".
    Q_PROPERTY(QVariantMap agentDetail READ agentDetail NOTIFY changed)
    Q_PROPERTY(QString task READ task WRITE setTask NOTIFY taskChanged)
    Q_PROPERTY(QString taskPrompt READ taskPrompt NOTIFY changed)
    // Maps of "path", "shown" (the home as "~"), "removeLabel".
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    // "text", "action", "label" of the add row.
    Q_PROPERTY(QVariantMap addRow READ addRow NOTIFY changed)
    Q_PROPERTY(bool choosingFolders READ choosingFolders NOTIFY changed)
    // 0 once, 1 daily, 2 weekdays, 3 weekly, 4 monthly.
    Q_PROPERTY(int repeats READ repeats NOTIFY changed)
    Q_PROPERTY(int weekday READ weekday NOTIFY changed)
    Q_PROPERTY(int dayOfMonth READ dayOfMonth NOTIFY changed)
    Q_PROPERTY(int hour READ hour NOTIFY changed)
    Q_PROPERTY(int minute READ minute NOTIFY changed)
    // The one-off day as written, and the month grid of its picker: "title", "canGoBack", "cells" (maps of
    // "number" (0: a blank before the first), "enabled", "selected", "label").
    Q_PROPERTY(QString dayText READ dayText NOTIFY changed)
    Q_PROPERTY(QVariantMap month READ month NOTIFY changed)
    Q_PROPERTY(bool asksFirst READ asksFirst NOTIFY changed)
    Q_PROPERTY(QString runModeNote READ runModeNote NOTIFY changed)
    // The summary card: "hasMember", "name", "face", "title" (empty: none), "next" (texts; empty: passed).
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY changed)
    // The plain-words sentence as plain text (for accessibility), and as styled text with its placeholder words
    // in `quietColour`.
    Q_PROPERTY(QString sentence READ sentence NOTIFY changed)
    Q_PROPERTY(QString sentenceMarkup READ sentenceMarkupText NOTIFY changed)
    Q_PROPERTY(QString quietColour READ quietColour WRITE setQuietColour NOTIFY changed)
    Q_PROPERTY(QString passedText READ passedText CONSTANT)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

    // ---- Overlays ----
    // The report on show: a map of "id", "title", "subtitle", "text", or null; writing null closes it.
    Q_PROPERTY(QVariant report READ reportValue WRITE setReportValue NOTIFY changed)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY changed)
    // The sheet, the delete question or the folder chooser is open: the page's Return and Escape are off.
    Q_PROPERTY(bool overlayOpen READ overlayOpen NOTIFY changed)

public:
    struct Inputs {
        QPointer<CrewCalendarMonitor> monitor;
        QPointer<TeamMonitor> team;
        CrewCalendarView::Mode mode;
        std::optional<CrewCalendarView::Pick> pick;
        std::optional<CrewCalendarView::Suggestion> suggestion;
        // "Done": leaves the page.
        std::function<void()> close;
        // The home folder written as "~"; empty: the user's.
        QString home;
    };

    explicit CrewCalendarPageModel(Inputs inputs, QObject *parent = nullptr);
    ~CrewCalendarPageModel() override;

    // The page's state.
    const CrewCalendarView::Mode &mode() const { return mode_; }
    double shown() const { return shown_; }
    const std::optional<CrewCalendarView::Pick> &pick() const { return pick_; }
    const std::optional<CrewCalendarView::Report> &report() const { return report_; }
    const CrewCalendarView::Draft &draft() const { return draft_; }
    const std::optional<CrewCalendarView::Draft> &baseline() const { return baseline_; }
    std::vector<CrewCalendar::Day> weekDays() const;
    std::optional<CrewCalendar::Entry> pickedEntry() const;
    CrewJob draftJob() const;

    bool editorMode() const { return mode_.editor; }
    bool editingJob() const { return mode_.editor && mode_.editing.has_value(); }
    QString weekRange() const;
    QVariantList days() const;
    bool canAddJob() const;
    QString newJobHelp() const { return CrewCalendarView::newJobHelp(canAddJob()); }
    QVariantMap pickCard() const;
    QString pickEmptyText() const;
    QString weekNote() const;
    QString problem() const;

    QString editorTitle() const { return editingJob() ? QStringLiteral("Edit job") : QStringLiteral("New job"); }
    QVariantList chips() const;
    QVariantMap agentDetail() const;
    QString task() const { return draft_.task; }
    void setTask(const QString &task);
    QString taskPrompt() const;
    QVariantList folders() const;
    QVariantMap addRow() const;
    bool choosingFolders() const;
    int repeats() const { return static_cast<int>(draft_.repeats); }
    int weekday() const { return draft_.weekday; }
    int dayOfMonth() const { return draft_.dayOfMonth; }
    int hour() const;
    int minute() const;
    QString dayText() const;
    QVariantMap month() const;
    bool asksFirst() const { return draft_.asksFirst; }
    QString runModeNote() const;
    QVariantMap summary() const;
    static QString passedText() { return CrewCalendarView::passedText(); }
    // The plain-words sentence as styled text: every outside character escaped, placeholders in `quiet`.
    QString sentenceMarkup(const QString &quiet) const;
    QString sentenceMarkupText() const { return sentenceMarkup(quietColour_); }
    QString quietColour() const { return quietColour_; }
    void setQuietColour(const QString &colour);
    QString sentence() const;
    QString saveTitle() const { return CrewCalendarView::saveTitle(editingJob()); }
    bool canSave() const { return CrewCalendarView::canSave(draft_); }

    QVariant reportValue() const;
    void setReportValue(const QVariant &report);
    bool confirmingDelete() const { return confirmingDelete_; }
    static QString deleteTitle() { return CrewCalendarView::deleteTitle(); }
    QString deleteMessage() const;
    bool overlayOpen() const;

    // ---- The week's actions ----
    Q_INVOKABLE void moveWeek(int days);
    Q_INVOKABLE void showThisWeek();
    Q_INVOKABLE void newJob();
    // The entry at `entry` of the shown week's day `day`.
    Q_INVOKABLE void pickEntry(int day, int entry);
    // The picked occurrence's buttons.
    Q_INVOKABLE void runNow();
    Q_INVOKABLE void showReport();
    Q_INVOKABLE void editJob();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void done();

    // ---- The editor's actions ----
    Q_INVOKABLE void chooseAgent(const QString &agent);
    Q_INVOKABLE void pickFolders();
    Q_INVOKABLE void removeFolder(const QString &folder);
    Q_INVOKABLE void setRepeats(int repeats);
    Q_INVOKABLE void setWeekday(int weekday);
    Q_INVOKABLE void setDayOfMonth(int day);
    Q_INVOKABLE void setTime(int hour, int minute);
    // The month grid: another month (never before this one) and a day of the shown month.
    Q_INVOKABLE void moveMonth(int months);
    Q_INVOKABLE void chooseDay(int day);
    Q_INVOKABLE void setAsksFirst(bool asksFirst);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancelEditing();
    Q_INVOKABLE void askToDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    // Folders the chooser gave, appended unless listed already.
    void addFolders(const QStringList &folders);
    // The folder chooser, made on first use (tests).
    platform::FolderChooser *chooser() const { return chooser_.get(); }

signals:
    void changed();
    void taskChanged();
    // A folder choice was dealt with (tests).
    void foldersSettled();

private:
    void openEditor(const std::optional<CrewJob> &job);
    void foldersChosen(const QStringList &folders);
    void refresh();
    std::optional<TeamSnapshot> snapshot() const;
    QList<TeamMember> members() const;
    const Calendar &calendar() const;
    double now() const;
    const CrewCalendarFile &file() const;
    CrewCalendarMonitor::Display display(const QString &agent) const;

    Inputs inputs_;
    CrewCalendarView::Mode mode_;
    double shown_ = 0;
    std::optional<CrewCalendarView::Pick> pick_;
    std::optional<CrewCalendarView::Report> report_;
    CrewCalendarView::Draft draft_;
    std::optional<CrewCalendarView::Draft> baseline_;
    bool confirmingDelete_ = false;
    QString quietColour_ = QStringLiteral("#808080");
    // A day in the month the day picker shows.
    double monthShown_ = 0;
    std::unique_ptr<platform::FolderChooser> chooser_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tarnwick
