#pragma once

#include "community/CommunityRecords.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewRole.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class CommunityCatalog;
class CommunityRequestModel;
class CommunitySubmissions;
class CommunitySubmitModel;
class TeamMonitor;

namespace platform {
class Workspace;
}

// The pick step's role row: which tile stands at the leading edge, what the two arrows may do and where the row
// opens. Positions are indices into the row's ids in display order.
class HireRowPaging {
public:
    static constexpr int pageSize = 4;
    // The tiles the row shows at once; the right arrow stops when the last of them is in view.
    static constexpr int visibleTiles = 5;

    // Where `leading` stands in `order`; 0 when it is empty or not there.
    static int index(const QStringList &order, const std::optional<QString> &leading);
    static bool canGoBack(int index) { return index > 0; }
    static bool canGoForward(int index, int count) { return index < count - visibleTiles; }
    // The leading id after one arrow press: `pages` of -1 or +1, clamped to the row.
    static QString scrolled(const QStringList &order, const std::optional<QString> &leading, int pages);
    // Where the row opens so the chosen tile is not hidden past the right edge: the id two before `key` when it
    // stands at index 4 or later and nothing is at the leading edge yet; none when nothing changes.
    static std::optional<QString> revealed(const QStringList &order, const QString &key,
                                           const std::optional<QString> &leading);
};

// The hire page: pick a member (a built-in role, a library member or someone the user describes), read the
// charter that will be written and choose the model, then see the member on the crew with the first job to ask
// for. Every text, rule and state of the three steps is here; HirePage.qml draws it. The agent files under the
// installer's home are read whenever the state or the library changes, so the marks are current; nothing is
// written but through the installer. Main thread only.
class HireView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The crew section makes the hire page's model")

    // "pick", "charter" or "done".
    Q_PROPERTY(QString stepName READ stepName NOTIFY changed)
    Q_PROPERTY(QString sheet READ sheetName NOTIFY changed)
    Q_PROPERTY(QString failure READ failureText NOTIFY changed)
    Q_PROPERTY(bool hasChosenRole READ hasChosenRole NOTIFY changed)
    Q_PROPERTY(bool someoneNewChosen READ someoneNewChosen NOTIFY changed)
    Q_PROPERTY(bool communityChosen READ communityChosen NOTIFY changed)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY changed)
    Q_PROPERTY(QString newJob READ newJob WRITE setNewJob NOTIFY changed)
    Q_PROPERTY(int modelIndex READ modelIndex WRITE setModelIndex NOTIFY changed)
    Q_PROPERTY(QStringList modelLabels READ modelLabels CONSTANT)
    Q_PROPERTY(bool nameFocused READ nameFocused NOTIFY changed)
    // Pick: the role row and the community row (count models; rows of {key, face, name, job, selected, hired,
    // empty, label}), and the leading tile.
    Q_PROPERTY(int roleCount READ roleCount NOTIFY changed)
    Q_PROPERTY(QVariantList roleTiles READ roleTiles NOTIFY changed)
    Q_PROPERTY(int communityCount READ communityCount NOTIFY changed)
    Q_PROPERTY(QVariantList communityTiles READ communityTiles NOTIFY changed)
    Q_PROPERTY(int leadingIndex READ leadingIndex NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
    // "unreachable", "members" or "none".
    Q_PROPERTY(QString communityState READ communityState NOTIFY changed)
    // Whether Return and Escape do something on the visible step.
    Q_PROPERTY(bool hasPrimaryAction READ hasPrimaryAction NOTIFY changed)
    Q_PROPERTY(bool hasCancelAction READ hasCancelAction NOTIFY changed)
    // Every other text of the visible step, by name (see texts()).
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    enum class Step { pick, charter, done };
    enum class Sheet { submit, request };

    // What the user picked.
    struct Choice {
        enum class Kind { role, community, someoneNew };
        Kind kind = Kind::someoneNew;
        CrewRole role;
        CommunityMember member;

        static Choice ofRole(CrewRole role) { return {Kind::role, std::move(role), {}}; }
        static Choice ofMember(CommunityMember member) { return {Kind::community, {}, std::move(member)}; }
        static Choice someoneNew() { return {}; }
        bool operator==(const Choice &other) const;
        // The id of its tile: the role's id, "community:" + the member's id, or "someone-new".
        QString key() const;
    };

    // What the page reads of the community library.
    struct Library {
        std::function<bool()> isStale = [] { return false; };
        // The held catalog's members; none while nothing is held.
        std::function<std::optional<QList<CommunityMember>>()> members = [] {
            return std::optional<QList<CommunityMember>>();
        };
        std::function<QCoro::Task<void>(std::chrono::seconds)> refresh = {};
        // The catalog the submit form observes; may be null.
        QPointer<CommunityCatalog> catalog = {};

        // The shared library; the page follows its changes.
        static Library of(CommunityCatalog &catalog);
    };

    // The submit form's charter: the agent file of the id, its text when it reads as UTF-8.
    struct Charter {
        QString path;
        QString text;
        bool readable = false;
    };

    static constexpr std::chrono::seconds libraryInterval{600};

    // `submissions` null: the shared one, taken when a sheet first opens. `workspace` null: the desktop's.
    HireView(CrewInstaller installer, std::function<void()> onChange, std::function<void()> close, Choice choice,
             Library library, CommunitySubmissions *submissions = nullptr,
             const platform::Workspace *workspace = nullptr, QObject *parent = nullptr);
    ~HireView() override;

    // The page as the crew section hosts it: an installer for the home folder `home`, a change that refreshes
    // `team` at once, the shared library, and the first built-in role not yet on the crew.
    static std::unique_ptr<HireView> forCrewSection(TeamMonitor &team, const QString &home, std::function<void()> close,
                                                    QObject *parent = nullptr);

    // The crew section's change action: asks `team` to scan again at once, without waiting for it.
    static std::function<void()> refreshing(TeamMonitor &team);
    // The first built-in role whose id is not on the crew under `home`, else someone new: the choice a new page
    // and "Hire another" start on.
    static Choice firstChoice(const QString &home);
    // Whether the agent file of `id` under `home` reads as UTF-8 with the crew's key in its front matter.
    static bool isHired(const QString &home, const QString &id);
    bool isHired(const QString &id) const;

    // ---- State -----------------------------------------------------------------------------------------------
    Step step() const { return step_; }
    QString stepName() const;
    const Choice &choice() const { return choice_; }
    std::optional<Sheet> sheet() const { return sheet_; }
    QString sheetName() const;
    std::optional<QString> failure() const { return failure_; }
    QString failureText() const { return failure_.value_or(QString()); }
    std::optional<QString> leading() const { return leading_; }
    CrewInstaller::Model model() const { return model_; }
    void setModel(CrewInstaller::Model model);
    int modelIndex() const;
    void setModelIndex(int index);
    QStringList modelLabels() const;
    QString newName() const { return newName_; }
    QString newJob() const { return newJob_; }
    void setNewName(const QString &name);
    void setNewJob(const QString &job);
    bool nameFocused() const { return nameFocused_; }
    const CrewInstaller &installer() const { return installer_; }

    // The role the choice stands for: a built-in role, the role a library member installs, or the user's own
    // (none until the name and the job make one).
    std::optional<CrewRole> chosenRole() const;
    bool hasChosenRole() const { return chosenRole().has_value(); }
    bool someoneNewChosen() const { return choice_.kind == Choice::Kind::someoneNew; }
    bool communityChosen() const { return choice_.kind == Choice::Kind::community; }

    // ---- What the pick step shows, as last rebuilt ------------------------------------------------------------
    // The role row's ids: the roles not on the crew, those on it, then "someone-new".
    QStringList order() const { return order_; }
    QStringList hiredIds() const { return hiredIds_; }
    int roleCount() const { return static_cast<int>(roleTiles_.size()); }
    QVariantList roleTiles() const { return roleTiles_; }
    int communityCount() const { return static_cast<int>(communityTiles_.size()); }
    QVariantList communityTiles() const { return communityTiles_; }
    int leadingIndex() const;
    bool canGoBack() const;
    bool canGoForward() const;
    QString communityState() const { return communityState_; }
    // The texts of all three steps by name: heading; stageTop, stageAccent, stageFace, stageName, stageOnCrew
    // (the badge stands for the button), hireTitle; cardQuoteFirst (the card opens with the quoted line, else
    // the job in capitals), cardFirst, cardDoes, cardWorks, askLabel, firstJob, communityNote; charterTitle,
    // charterNote, charterHire, fileLine, byline, preview, face, name, title; doneSentence, doneNote,
    // shareQuestion; and the fixed texts.
    QVariantMap texts() const { return texts_; }
    // The charter the submit form is made from, for the chosen role; none without one.
    std::optional<Charter> submitCharter() const;

    CommunitySubmitModel *submitModel() const { return submitModel_.get(); }
    CommunityRequestModel *requestModel() const { return requestModel_.get(); }

    // ---- Actions -------------------------------------------------------------------------------------------
    Q_INVOKABLE void selectRole(int index);
    Q_INVOKABLE void selectCommunity(int index);
    void select(const Choice &choice);
    Q_INVOKABLE void goToCharter();
    Q_INVOKABLE void hire();
    Q_INVOKABLE void backToPick();
    Q_INVOKABLE void hireAnother();
    Q_INVOKABLE void closePage();
    // Return: on to the charter (unless the chosen member is already on the crew), hire, or back to Today.
    bool hasPrimaryAction() const;
    Q_INVOKABLE void primaryAction();
    // Escape: back from the charter to the pick step; nothing on the other steps.
    bool hasCancelAction() const { return step_ == Step::charter; }
    Q_INVOKABLE void cancelAction();
    Q_INVOKABLE void showSubmit() { show(Sheet::submit); }
    Q_INVOKABLE void showRequest() { show(Sheet::request); }
    Q_INVOKABLE void dismissSheet() { show(std::nullopt); }
    void show(std::optional<Sheet> sheet);
    Q_INVOKABLE void scrollRow(int pages);
    // The row scrolled by hand to the tile at `index`.
    Q_INVOKABLE void setLeadingIndex(int index);
    Q_INVOKABLE void revealChoice();
    // The pick step came on screen: the library refresh (at most once per interval) and the row's opening place.
    Q_INVOKABLE void pickShown();
    Q_INVOKABLE void openTeams() const;
    // The name field took or gave up the focus.
    Q_INVOKABLE void setNameFocused(bool focused);
    // The library published a change.
    void libraryChanged();

    Q_INVOKABLE QObject *submitForm() const;
    Q_INVOKABLE QObject *requestForm() const;

    // The address "For Teams →" opens.
    static QString teamsURL();

signals:
    void changed();
    // The name field should take the focus (on the next turn of the event loop).
    void nameFocusRequested();

private:
    void readLibrary();
    void rebuild();
    void dismissLater();
    void setFailure(std::optional<QString> failure);
    // The refusal of the agent file of `id`: none when it is absent or the crew's own.
    std::optional<QString> collision(const QString &id) const;

    CrewInstaller installer_;
    std::function<void()> onChange_;
    std::function<void()> close_;
    Library library_;
    CommunitySubmissions *submissions_;
    const platform::Workspace *workspace_;
    std::unique_ptr<platform::Workspace> ownWorkspace_;

    Step step_ = Step::pick;
    Choice choice_;
    QString newName_;
    QString newJob_;
    CrewInstaller::Model model_ = CrewInstaller::Model::opus;
    std::optional<QString> failure_;
    std::optional<QString> leading_;
    std::optional<Sheet> sheet_;
    bool nameFocused_ = false;

    QStringList order_;
    QStringList hiredIds_;
    QList<CrewRole> rowRoles_;
    QList<CommunityMember> members_;
    QList<CrewRole> memberRoles_;
    QVariantList roleTiles_;
    QVariantList communityTiles_;
    QString communityState_;
    QVariantMap texts_;
    std::unique_ptr<CommunitySubmitModel> submitModel_;
    std::unique_ptr<CommunityRequestModel> requestModel_;
};

} // namespace tarnwick
