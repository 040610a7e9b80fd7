#pragma once

#include "community/CommunitySubmissions.h"
#include "crew/engine/Calendar.h"
#include "crew/engine/CrewDesk.h"
#include "crew/engine/CrewReport.h"
#include "crew/team/CrewAssignBoxModel.h"
#include "crew/team/TeamLibraryStanding.h"
#include "crew/team/TeamRowControls.h"
#include "crew/team/TeamSnapshot.h"
#include "crew/views/CrewFileKind.h"
#include "platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// One crew member's row on the Team page: every text and rule of its collapsed header (face, name, pill,
// status, spoken summary), its "More" menu and its details (attention, the finding to rule, the job box, what is
// planned, the library standing, letting go). The page sets the inputs each time it draws and connects the
// signals to its actions; the row's own state (what was ruled or skipped here, whether the job box was asked to
// open, the let-go confirmation) lives as long as the row.
class TeamMemberRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Team page makes its rows")
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString titleHelp READ titleHelp NOTIFY changed)
    Q_PROPERTY(bool showsActivityDot READ showsActivityDot NOTIFY changed)
    Q_PROPERTY(bool showsUnseenDot READ showsUnseenDot NOTIFY changed)
    Q_PROPERTY(QString unseenHelp READ unseenHelp CONSTANT)
    Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
    Q_PROPERTY(int pillTone READ pillTone NOTIFY changed)
    Q_PROPERTY(QString pillHelp READ pillHelp NOTIFY changed)
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(int statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString statusHelp READ statusHelp NOTIFY changed)
    Q_PROPERTY(QString accessibilitySummary READ accessibilitySummary NOTIFY changed)
    Q_PROPERTY(QString toggleActionName READ toggleActionName NOTIFY changed)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY changed)
    Q_PROPERTY(bool showsGive READ showsGive NOTIFY changed)
    Q_PROPERTY(QString giveHelp READ giveHelp NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QVariantList moreItems READ moreItems NOTIFY changed)
    Q_PROPERTY(QString moreHelp READ moreHelp CONSTANT)
    Q_PROPERTY(QString moreName READ moreName CONSTANT)
    Q_PROPERTY(QString plannedPrefix READ plannedPrefix CONSTANT)
    Q_PROPERTY(QStringList detailSections READ detailSections NOTIFY changed)
    Q_PROPERTY(QString attentionMessage READ attentionMessage NOTIFY changed)
    Q_PROPERTY(QString attentionLinkTitle READ attentionLinkTitle NOTIFY changed)
    Q_PROPERTY(QString attentionTint READ attentionTint NOTIFY changed)
    Q_PROPERTY(QString attentionFill READ attentionFill NOTIFY changed)
    Q_PROPERTY(QString findingLine READ findingLine NOTIFY changed)
    Q_PROPERTY(QString findingHeader READ findingHeader NOTIFY changed)
    Q_PROPERTY(QString findingCount READ findingCount NOTIFY changed)
    Q_PROPERTY(double findingFraction READ findingFraction NOTIFY changed)
    Q_PROPERTY(QString findingSummary READ findingSummary NOTIFY changed)
    Q_PROPERTY(QString findingPlace READ findingPlace NOTIFY changed)
    Q_PROPERTY(bool findingHasLocation READ findingHasLocation NOTIFY changed)
    Q_PROPERTY(QString findingLocationHelp READ findingLocationHelp NOTIFY changed)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY changed)
    Q_PROPERTY(QString keepHelp READ keepHelp NOTIFY changed)
    Q_PROPERTY(QString dismissHelp READ dismissHelp NOTIFY changed)
    Q_PROPERTY(QString skipHelp READ skipHelp CONSTANT)
    Q_PROPERTY(QVariantMap controlTexts READ controlTexts CONSTANT)
    Q_PROPERTY(bool shortcutsEnabled READ shortcutsEnabled NOTIFY stateChanged)
    Q_PROPERTY(CrewAssignBoxModel *jobBox READ jobBox NOTIFY jobBoxChanged)
    Q_PROPERTY(QString plannedTask READ plannedTask NOTIFY changed)
    Q_PROPERTY(QString plannedRest READ plannedRest NOTIFY changed)
    Q_PROPERTY(QVariantList plannedWords READ plannedWords NOTIFY changed)
    Q_PROPERTY(QString libraryDetails READ libraryDetails NOTIFY changed)
    Q_PROPERTY(QString libraryMessage READ libraryMessage NOTIFY changed)
    Q_PROPERTY(QString libraryLineColor READ libraryLineColor NOTIFY changed)
    Q_PROPERTY(QString libraryLinkTitle READ libraryLinkTitle NOTIFY changed)
    Q_PROPERTY(QString letGoText READ letGoText NOTIFY changed)
    Q_PROPERTY(bool typing READ typing NOTIFY stateChanged)
    Q_PROPERTY(bool composeAsked READ composeAsked NOTIFY stateChanged)
    Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval NOTIFY changed)

public:
    // What the Team page hands the row each time it draws.
    struct Inputs {
        TeamMember member;
        std::optional<CrewNote> note;
        std::optional<CrewAttention> attention;
        bool isWorking = false;
        CrewDesk desk;
        Calendar calendar = Calendar::current();
        double now = 0; // seconds since 1970
        std::optional<CommunityStanding> standing;
        bool canGive = false;     // a crew calendar takes jobs
        bool canStartNow = false; // and can start a run at once
        bool canRemove = false;   // the member can be let go
    };
    // Where a finding's place lies on disk.
    using Locate = std::function<std::optional<QUrl>(const CrewFinding &)>;

    explicit TeamMemberRowModel(platform::Clock &clock = platform::Clock::system(), QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return inputs_; }
    void setLocate(Locate locate);
    // The page's choice of the expanded row. Expanding makes a new job box.
    void setExpanded(bool expanded);

    QString displayName() const;
    QString face() const;
    QString title() const;
    QString titleHelp() const;
    bool showsActivityDot() const;
    bool showsUnseenDot() const;
    QString unseenHelp() const { return QStringLiteral("Changed since you last looked"); }
    // The header's first pill; empty text: none.
    QString pillText() const;
    int pillTone() const;
    QString pillHelp() const;
    // "pill" (a count or "On it"), "text" ("Next …") or "none".
    QString statusKind() const;
    QString statusText() const;
    int statusTone() const;
    QString statusHelp() const;
    QString accessibilitySummary() const;
    QString toggleActionName() const;
    bool isExpanded() const { return expanded_; }
    bool showsGive() const { return inputs_.canGive; }
    QString giveHelp() const;
    bool hasMore() const;
    // The "More" menu's entries for PopUpMenuArea; actions "last", "ledger", "share", "changes", "letGo".
    QVariantList moreItems() const;
    QString moreHelp() const { return QStringLiteral("Last report, all tasks, and more"); }
    QString moreName() const { return QStringLiteral("More"); }
    // The details shown, in order: "attention", "finding", "jobBox", "planned", "library", "letGo".
    QStringList detailSections() const;

    QString attentionMessage() const;
    QString attentionLinkTitle() const;
    QString attentionTint() const;
    QString attentionFill() const;

    // The findings waiting for a ruling, in ledger order, less those ruled here.
    QList<CrewFinding> waiting() const;
    // The scheduled findings already ruled, each once.
    qint64 done() const;
    std::optional<CrewFinding> currentFinding() const;
    QString findingLine() const;
    QString findingHeader() const;
    QString findingCount() const;
    double findingFraction() const;
    QString findingSummary() const;
    QString findingPlace() const;
    std::optional<QUrl> findingLocation() const;
    bool findingHasLocation() const { return findingLocation().has_value(); }
    QString findingLocationHelp() const;
    bool showsSkip() const { return TeamRowControls::canSkip(waiting().size()); }
    QString keepHelp() const;
    QString dismissHelp() const;
    QString skipHelp() const { return TeamRowControls::skipHelp(); }
    // The fixed texts of the strip's buttons and of the let-go confirmation, by name: "keepTitle", "keepKey",
    // "dismissTitle", "dismissKey", "skipTitle", "skipKey", "keepMember", "letGo", and the place link's "openGlyph".
    QVariantMap controlTexts() const;
    bool shortcutsEnabled() const { return !typing_; }

    CrewAssignBoxModel *jobBox() const { return jobBox_; }
    // "Already planned: " comes before the task, then the rest: ", " with the date and ", and n more".
    QString plannedPrefix() const { return QStringLiteral("Already planned: "); }
    QString plannedTask() const;
    QString plannedRest() const;
    // The same line as words (flowWords of the three), so that it wraps between words like one text.
    QVariantList plannedWords() const;
    // A text made of runs (each {text, ink}) as its words, split at ordinary spaces (a no-break space holds):
    // each word the list of its runs' pieces as maps {"text", "ink"}, a word that straddles two runs holding a
    // piece of each. Empty words are left out.
    static QVariantList flowWords(const std::vector<std::pair<QString, bool>> &runs);

    // "none", "line" or "box".
    QString libraryDetails() const;
    QString libraryMessage() const;
    QString libraryLineColor() const;
    QString libraryLinkTitle() const;

    QString letGoText() const;

    bool typing() const { return typing_; }
    bool composeAsked() const { return composeAsked_; }
    bool confirmingRemoval() const { return confirmingRemoval_; }
    const QSet<QString> &ruled() const { return ruled_; }
    const QStringList &skipped() const { return skipped_; }
    // The Claude Code folder's agent-memory/<name>/ledger.md.
    QString ledgerFile() const;

    Q_INVOKABLE void toggle();
    // The give button: asks the job box to open, expanding the row first.
    Q_INVOKABLE void askCompose();
    Q_INVOKABLE void readCharter();
    Q_INVOKABLE void openAttentionLink();
    Q_INVOKABLE void openFindingSource();
    // Rules the current finding as kept (true) or dismissed (false).
    Q_INVOKABLE void ruleCurrent(bool kept);
    Q_INVOKABLE void skipCurrent();
    Q_INVOKABLE void openLibraryLink();
    Q_INVOKABLE void choose(const QString &action);
    Q_INVOKABLE void keepMember();
    Q_INVOKABLE void letGo();

signals:
    void changed();
    void stateChanged();
    void jobBoxChanged();

    void toggleRequested();
    // An address to open in the browser.
    void open(const QUrl &url);
    void read(tarnwick::CrewFileKind kind);
    void openSource(const QUrl &file);
    void seeChanges();
    void rule(const QString &line, tarnwick::CrewFinding::Status status);
    void give(const tarnwick::CrewJob &job);
    void startNow(const QString &task, const QString &folder);
    void giveMore(const QString &task);
    void openLast(const tarnwick::CrewDesk::Last &last);
    void remove();
    void share();
    void seeUpdate();

private:
    bool attentionTakesPill() const;
    std::optional<TeamLibraryStanding> library() const;
    qint64 keptCount() const;
    CrewAssignBoxModel::Inputs boxInputs() const;
    void makeJobBox();
    void setComposeAsked(bool asked);

    platform::Clock &clock_;
    Inputs inputs_;
    Locate locate_;
    bool expanded_ = false;
    bool ledgerExists_ = false;
    bool typing_ = false;
    bool composeAsked_ = false;
    bool confirmingRemoval_ = false;
    QSet<QString> ruled_;
    QStringList skipped_;
    QPointer<CrewAssignBoxModel> jobBox_;
};

} // namespace tarnwick
