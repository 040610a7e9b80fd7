#pragma once

#include "CrewLedgerRowsModel.h"

#include "crew/engine/CrewFinding.h"
#include "crew/team/TeamSnapshot.h"
#include "crew/views/CrewLedgerDesk.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class TeamMonitor;
namespace platform {
class FolderChooser;
}

// A member's findings ledger desk, the "Tasks" page of the member's file view: the filter chips, the findings
// grouped by project, the detail of the current finding and its ruling panel. Rulings show at once and are then
// written through the team monitor; the file view reloads the ledger after every answer. Main thread only.
// The rows, their counts, the shown order and each row's drawn texts are worked out once per ledger and once per
// filter, never on a read: a ledger holds many thousand findings, and the page reads the desk on every change.
class CrewLedgerDeskModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the member's file view")

    // Maps of "name", "label", "count" and "chosen", in chip order.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(CrewLedgerRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY changed)
    // The current row's line, 0 when none: a new value starts a fresh detail panel.
    Q_PROPERTY(int currentLine READ currentLine NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // Everything the detail panel and its ruling block show; see detail().
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY reasonChanged)
    Q_PROPERTY(bool typing READ typing WRITE setTyping NOTIFY typingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)

public:
    struct Inputs {
        QPointer<TeamMonitor> team;
        TeamMember member;
        QString name;
        QString supportDirectory;
        std::function<std::optional<QString>(const CrewFinding &)> locate;
        std::function<std::optional<QString>(const CrewFinding &)> project;
        // Absent: nothing can be asked.
        std::function<void(const QString &folder)> recheck;
        // Reads the ledger again; the file view answers with setFindings().
        std::function<void()> reload;
        // The desk changed a finding locally (a ruling), for the file view's own count.
        std::function<void(const QList<CrewFinding> &)> findingsChanged;
    };

    // The rows of a ledger and everything drawn from them: a plain value, worked out on any thread, so that the
    // file view can have a large ledger's drawn on its worker with the reading.
    struct Drawn {
        QList<CrewLedgerDesk::Row> rows;
        std::array<int, CrewLedgerDesk::filterCount> counts{};
        QList<CrewLedgerRowsModel::Entry> entries;
        QHash<QString, QString> dateTexts;
    };
    static Drawn draw(const QList<CrewFinding> &findings, const QList<int> &ledgerLines);

    CrewLedgerDeskModel(Inputs inputs, QList<CrewFinding> findings, QList<int> ledgerLines, QObject *parent = nullptr);
    // With the rows already drawn from these findings.
    CrewLedgerDeskModel(Inputs inputs, QList<CrewFinding> findings, QList<int> ledgerLines, Drawn drawn,
                        QObject *parent = nullptr);
    ~CrewLedgerDeskModel() override;

    // The ledger as the file view read it again, with its rows when they were drawn already.
    void setFindings(QList<CrewFinding> findings, QList<int> ledgerLines, std::optional<Drawn> drawn = std::nullopt);
    void setMember(const TeamMember &member);

    QVariantList chips() const;
    CrewLedgerRowsModel *rows() { return &rowsModel_; }
    bool hasCurrent() const { return current().has_value(); }
    int currentLine() const;
    QString emptyText() const { return CrewLedgerDesk::emptyText(!findings_.isEmpty()); }
    // "path", "file", "place", "title", "raised", "tags" (maps of "title", "suspected"), "looksAgain" (map of
    // "line", "link", "text", or empty), "lookedAgain" (maps of "line", "link"), "status" (sentence),
    // "statusName", then the ruling block: "hasNotebook", "explanation", "located" (a file or ""), "dismissKey",
    // "dismissHelp", "keepHelp", "reopenHelp", "ruledText", "toFixTitle", "hint", "folder" (or ""),
    // "unknownFolder", "chooseHelp", "canAsk", "asked", "askTitle", "askHelp", "askedNote", "handedOff",
    // "handOffTitle", "handOffHelp", "copyTitle", "copyHelp". Empty with no current row.
    QVariantMap detail() const;
    QString reason() const { return reason_; }
    void setReason(const QString &reason);
    bool typing() const { return typing_; }
    void setTyping(bool typing);
    bool busy() const { return busy_; }
    QString problemText() const { return problem_.value_or(QString()); }

    CrewLedgerDesk::Filter filter() const { return filter_; }
    std::optional<int> selected() const { return selected_; }
    const QList<CrewFinding> &findings() const { return findings_; }
    std::optional<QString> problem() const { return problem_; }
    QHash<QString, QDateTime> handoffs() const { return handoffs_; }
    QSet<QString> asked() const { return asked_; }
    std::optional<QString> copied() const { return copied_; }
    int placesChanged() const { return placesChanged_; }
    bool handingOff() const { return handingOff_; }
    bool choosingFolder() const;
    // The derived values, as drawn.
    QList<CrewLedgerDesk::Row> allRows() const { return rows_; }
    QList<CrewLedgerDesk::Row> shown() const;
    std::optional<CrewLedgerDesk::Row> current() const;

    Q_INVOKABLE void chooseFilter(const QString &name);
    Q_INVOKABLE void select(int line);
    // A line link: `ledgerLine` is the finding's line in ledger.md. A hidden row switches the filter to all.
    Q_INVOKABLE void goTo(int ledgerLine);
    Q_INVOKABLE void moveSelection(int step);
    // Rules the current finding ("open", "kept", "dismissed", "fixed").
    Q_INVOKABLE void ruleCurrent(const QString &status);
    // The K and D keys: only while the current finding is open.
    Q_INVOKABLE void ruleByKey(const QString &status);
    // Return in the reason field.
    Q_INVOKABLE void ruleFromReason();
    void rule(const CrewLedgerDesk::Row &row, CrewFinding::Status status);
    Q_INVOKABLE void handOffCurrent();
    Q_INVOKABLE void askRecheckCurrent();
    Q_INVOKABLE void chooseFolderCurrent();
    Q_INVOKABLE void copyBriefCurrent();
    Q_INVOKABLE QString projectTitle(const QString &project) const { return CrewLedgerDesk::projectTitle(project); }

signals:
    void changed();
    void reasonChanged();
    void typingChanged();
    // The list should bring the row at `index` into view.
    void scrollRequested(int index);
    // A ruling's answer, a hand-off or a folder choice has been dealt with (tests).
    void settled();

private:
    QCoro::Task<void> writeRuling(QString key, CrewFinding::Status status, std::optional<QString> reason);
    QCoro::Task<void> handOff(CrewFinding finding, std::optional<QString> folder);
    void folderChosen(const QStringList &folders);
    void pickFilter();
    void setSelected(std::optional<int> line);
    void setFilter(CrewLedgerDesk::Filter filter);
    // Takes the rows and everything drawn from them, after the findings changed.
    void adopt(Drawn drawn);
    // The shown order, after the filter or a row's status changed.
    void refilter();
    static CrewLedgerRowsModel::Entry entryFor(const CrewLedgerDesk::Row &row, QHash<QString, QString> &dateTexts);
    // The position in rows_ of the current row.
    std::optional<qsizetype> currentPosition() const;
    void refresh();
    QString supportFile(const QString &name) const;

    Inputs inputs_;
    QList<CrewFinding> findings_;
    QList<int> ledgerLines_;
    CrewLedgerDesk::Filter filter_ = CrewLedgerDesk::Filter::open;
    bool chosen_ = false;
    std::optional<int> selected_;
    QString reason_;
    std::optional<QString> problem_;
    bool busy_ = false;
    QHash<QString, QDateTime> handoffs_;
    QSet<QString> asked_;
    std::optional<QString> copied_;
    int placesChanged_ = 0;
    bool typing_ = false;
    bool handingOff_ = false;
    std::unique_ptr<platform::FolderChooser> chooser_;
    QString choosingProject_;
    QList<CrewLedgerDesk::Row> rows_;
    std::array<int, CrewLedgerDesk::filterCount> counts_{};
    // Each row's entry as the list draws it, not current.
    QList<CrewLedgerRowsModel::Entry> entries_;
    // The positions in rows_ of the shown rows, in order, and each row's place among them (-1: hidden).
    QList<qsizetype> shownOrder_;
    QList<qsizetype> shownAt_;
    // A ledger has few distinct days; each formatting asks ICU for a formatter.
    QHash<QString, QString> dateTexts_;
    CrewLedgerRowsModel rowsModel_;
};

} // namespace tarnwick
