#pragma once

#include "CrewLedgerDeskModel.h"

#include "crew/views/CrewFileView.h"
#include "crew/views/CrewSection.h"
#include "platform/Workspace.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class TeamMonitor;

// A member's file view: the header (face, name, second line, tabs, title, caption), the page of the shown kind
// (the profile and the notebook drawn from their parsed files) and the footer (show in the file manager, edit
// in the plain-text editor, the path, "Done"). It reads the files itself on a worker, on every load: a ledger of
// many findings takes a while to parse. Until the first read is in, the page is "loading"; a read overtaken by a
// newer one (the member moved, the page asked again) is dropped, and so is one that ends while the desk writes a
// ruling, which reads the ledger again once its write is done.
class CrewFileViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the crew section")

    // The member's shown name and face follow the published snapshot (a page opened before the first scan gets
    // them once it is in); a member who left keeps those last shown.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(QString kind READ kindName CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString secondLine READ secondLine NOTIFY changed)
    // Maps of "kind", "title", "count" (0: none), "label" (the accessible name) and "selected"; empty when
    // fewer than two kinds are offered.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(int tabCount READ tabCount NOTIFY changed)
    // "loading", "missing" or the kind shown ("ledger", "charter", "notebook").
    Q_PROPERTY(QString pageKind READ pageKind NOTIFY changed)
    Q_PROPERTY(QString missingText READ missingText NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(int openCount READ openCount NOTIFY changed)
    // ---- Footer ----
    Q_PROPERTY(bool showsFile READ showsFile NOTIFY changed)
    Q_PROPERTY(QString revealTitle READ revealTitle CONSTANT)
    // "Edit in " and the plain-text editor's name; empty: no such button.
    Q_PROPERTY(QString editTitle READ editTitle NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    // ---- Profile ----
    // "lead" (empty: none), "blocks" (maps, see charterBlocks), "model", "tools", "guard" (map or empty),
    // "memory", "hasSummary", "summary".
    Q_PROPERTY(QVariantMap charter READ charter NOTIFY changed)
    // ---- Notebook ----
    // "empty" (text or ""), "cards" (maps of "title", "tag", "date", "summary", "body", "outside"),
    // "acceptedRisks" (bool), "risksLead", "risksRest".
    Q_PROPERTY(QVariantMap notebook READ notebook NOTIFY changed)
    // ---- Tasks ----
    // The ledger desk, while the ledger is shown and its member is on the crew.
    Q_PROPERTY(CrewLedgerDeskModel *desk READ desk NOTIFY changed)

public:
    struct Hooks {
        std::function<void(CrewFileKind)> open;
        std::function<void()> close;
        // Asks the member to look again at a project folder now; absent when nothing can be asked.
        std::function<void(const QString &folder)> recheck;
    };

    CrewFileViewModel(TeamMonitor *team, QString agent, CrewSection::File file, CrewFileKind kind, Hooks hooks,
                      QString supportDirectory, std::shared_ptr<platform::Workspace> workspace,
                      QObject *parent = nullptr);
    ~CrewFileViewModel() override;

    QString name() const { return file_.name; }
    QString face() const { return file_.face.value_or(QString()); }
    QString kindName() const { return crewFileKindName(kind_); }
    QString title() const { return crewFileKindTitle(kind_); }
    QString caption() const { return crewFileKindCaption(kind_, file_.name); }
    QString secondLine() const;
    QList<CrewFileKind> offeredKinds() const;
    QVariantList tabs() const;
    int tabCount() const { return static_cast<int>(tabs().size()); }
    QString pageKind() const;
    QString missingText() const { return CrewFileView::missingText(kind_, file_.name); }
    QString loadingText() const { return CrewFileView::loadingText(kind_); }
    int openCount() const { return CrewFileView::openCount(loaded_.findings); }
    bool showsFile() const;
    static QString revealTitle() { return QStringLiteral("Show in the file manager"); }
    QString editTitle() const;
    QString filePath() const;
    static QString doneTitle() { return QStringLiteral("Done"); }
    QVariantMap charter() const;
    QVariantMap notebook() const;
    CrewLedgerDeskModel *desk() const { return desk_; }

    const CrewFileView::Loaded &loaded() const { return loaded_; }
    bool loadedOnce() const { return loadedOnce_; }
    // A read of the files is under way.
    bool reading() const { return reading_; }
    // The file-to-finding and project look-ups for the ledger desk; both read project-places.json every time.
    std::optional<QString> locate(const CrewFinding &finding) const;
    std::optional<QString> project(const CrewFinding &finding) const;
    // Settles when the editor question is answered (tests).
    bool askedForEditor() const { return askedForEditor_; }

    // The monitor whose published snapshot the page follows; a page made before the section had one (right
    // after launch) is given it later, and shows the member as it has them at once.
    void setTeam(TeamMonitor *team);

    Q_INVOKABLE void reload();
    // A tab: the shown one does nothing.
    Q_INVOKABLE void selectTab(const QString &kind);
    // A page the profile's links lead to ("Open the memory →", "Open the tasks →"): any kind of a member on
    // the crew but the shown one, whether or not a tab offers it now (the notebook has none while the profile
    // shows, the tasks none before the ledger is written).
    Q_INVOKABLE void openKind(const QString &kind);
    Q_INVOKABLE void done();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void edit();

signals:
    void changed();
    void editorAnswered();
    // The latest read of the files is applied (or held what the page already shows).
    void filesRead();

private:
    // A whole read applies what it finds; a check applies it only when it differs from what is shown.
    enum class Read { whole, check };
    struct Fresh {
        CrewFileView::Loaded loaded;
        bool same = false; // holds what the page showed when the read began
        // The desk's rows, drawn on the worker too when the ledger is shown and changed.
        std::optional<CrewLedgerDeskModel::Drawn> drawn;
    };

    QCoro::Task<void> askForEditor();
    void memberMaybeMoved();
    void startRead(Read read);
    QCoro::Task<void> readFiles(std::uint64_t number, Read read);
    void apply(Fresh fresh, std::optional<QString> file, Read read);
    void updateDesk(std::optional<CrewLedgerDeskModel::Drawn> drawn = std::nullopt);

    QPointer<TeamMonitor> team_;
    QMetaObject::Connection teamConnection_;
    QString agent_;
    CrewSection::File file_;
    CrewFileKind kind_;
    Hooks hooks_;
    QString support_;
    std::shared_ptr<platform::Workspace> workspace_;
    CrewFileView::Loaded loaded_;
    bool loadedOnce_ = false;
    bool reading_ = false;
    std::uint64_t reads_ = 0; // the number of the latest read begun
    std::optional<QString> loadedFile_;
    std::optional<platform::Workspace::Application> editor_;
    bool askedForEditor_ = false;
    bool destroying_ = false;
    QPointer<CrewLedgerDeskModel> desk_;
};

} // namespace tarnwick
