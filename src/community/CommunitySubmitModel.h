#pragma once

#include "community/CommunityDraft.h"
#include "community/CommunitySubmissions.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

class CommunityCatalog;

// The submit form of one crew agent: the draft prefilled from its agent file, the three cases it serves (a
// first offer, a new version of a listed member, the answer to a review), every local refusal, the service's
// refusals under their fields, the Submit rule and the confirmation. Its openers make one per agent with the
// shared submissions service and library. Main thread only; closing does not stop a submission on its way.
class CommunitySubmitModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The crew desk and the hiring page make the submit form's model")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY draftChanged)
    Q_PROPERTY(QString job READ job WRITE setJob NOTIFY draftChanged)
    Q_PROPERTY(QString instructions READ instructions WRITE setInstructions NOTIFY draftChanged)
    Q_PROPERTY(QString credit READ credit WRITE setCredit NOTIFY draftChanged)
    Q_PROPERTY(bool licence READ licence WRITE setLicence NOTIFY draftChanged)
    // One entry per tool chip, in the fixed order: {"name": tool, "on": whether the draft has it}.
    Q_PROPERTY(QVariantList toolChips READ toolChips NOTIFY draftChanged)
    // The tools of the chips, in their fixed order; the chips stay while their states change.
    Q_PROPERTY(QStringList toolNames READ toolNames CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString standingNote READ standingNote NOTIFY changed)
    Q_PROPERTY(QString unreadableNote READ unreadableNote CONSTANT)
    // Field name ("name", "job", "instructions", "tools", "credit", "licence") to the line under it.
    Q_PROPERTY(QVariantMap fieldProblems READ fieldProblems NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY draftChanged)
    Q_PROPERTY(bool counterDanger READ counterDanger NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(qreal submitOpacity READ submitOpacity NOTIFY changed)
    Q_PROPERTY(QString submitTitle READ submitTitle NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // `charterPath` the agent file; `library` null: none held.
    CommunitySubmitModel(QString agent, QString charterPath, CommunitySubmissions &submissions,
                         CommunityCatalog *library, QObject *parent = nullptr);
    ~CommunitySubmitModel() override;

    // The agent file of `agent` in the user's home: ~/.claude/agents/<agent>.md.
    static QString charterPathOf(const QString &agent);

    std::function<void()> onClose = {};

    QString agent() const { return agent_; }
    bool readable() const { return readable_; }
    const CommunityDraft &draft() const { return draft_; }

    QString name() const { return draft_.name; }
    QString job() const { return draft_.job; }
    QString instructions() const { return draft_.instructions; }
    QString credit() const { return draft_.credit; }
    bool licence() const { return draft_.licence; }
    void setName(const QString &text);
    void setJob(const QString &text);
    void setInstructions(const QString &text);
    void setCredit(const QString &text);
    void setLicence(bool on);
    QVariantList toolChips() const;
    static QStringList toolNames() { return CommunityDraft::allowedTools(); }
    Q_INVOKABLE void toggleTool(const QString &tool);

    std::optional<AgentSubmission> submission() const;
    std::optional<QString> changesRequestedID() const;
    std::optional<QString> listedMemberID() const;
    QSet<QString> libraryNames() const;
    CommunityDraft outgoing() const;
    QMap<CommunityDraft::Field, QString> problems() const;
    std::optional<QString> problem(CommunityDraft::Field field) const;

    QString title() const;
    QString standingNote() const;
    QString unreadableNote() const;
    QVariantMap fieldProblems() const;
    QString counterText() const;
    bool counterDanger() const;
    bool canSubmit() const;
    qreal submitOpacity() const;
    QString submitTitle() const;
    bool sending() const { return sending_; }
    bool sent() const { return sent_; }
    QString failure() const { return failure_.value_or(QString()); }
    QString confirmation() const;
    static QVariantMap texts();

    Q_INVOKABLE void send();
    Q_INVOKABLE void close();

    // How a failed send lands: under a field the form has, else in the footer.
    struct Outcome {
        std::optional<std::pair<CommunityDraft::Field, QString>> refused;
        std::optional<QString> failure;
    };
    static Outcome outcomeOf(const std::exception_ptr &error);

signals:
    void draftChanged();
    void changed();

private:
    void edit(const std::function<void(CommunityDraft &)> &change);
    void finish(bool sent, Outcome outcome);

    QString agent_;
    QString charterPath_;
    CommunitySubmissions &submissions_;
    QPointer<CommunityCatalog> library_;
    bool readable_ = false;
    CommunityDraft draft_;
    bool sending_ = false;
    bool sent_ = false;
    std::optional<QString> failure_;
    std::optional<std::pair<CommunityDraft::Field, QString>> refused_;
};

} // namespace tarnwick
