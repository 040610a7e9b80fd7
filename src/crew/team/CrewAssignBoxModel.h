#pragma once

#include "crew/engine/Calendar.h"
#include "crew/engine/CrewDesk.h"
#include "crew/engine/CrewJob.h"
#include "platform/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnwick {

// The job box of an expanded member row: closed, one button; open, a task field with a folder menu, a "when"
// menu (now, tonight, every weekday) and a submit button. Submitting starts the task at once or plans a job
// through the row's signals, closes the form and confirms what was given. The box lives as long as the expanded
// row shows it. Main thread only; the current moment comes from the clock it is given.
class CrewAssignBoxModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The member row makes its job box")
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool composing READ composing NOTIFY changed)
    Q_PROPERTY(QString task READ task WRITE setTask NOTIFY changed)
    Q_PROPERTY(bool typing READ typing WRITE setTyping NOTIFY typingChanged)
    Q_PROPERTY(bool asked READ asked WRITE setAsked NOTIFY askedChanged)
    Q_PROPERTY(bool canGive READ canGive NOTIFY changed)
    Q_PROPERTY(QString closedTitle READ closedTitle NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(QString folderLabel READ folderLabel NOTIFY changed)
    Q_PROPERTY(QString folderLabelColor READ folderLabelColor NOTIFY changed)
    Q_PROPERTY(QString folderHelp READ folderHelp NOTIFY changed)
    Q_PROPERTY(QString folderAccessibleName READ folderAccessibleName NOTIFY changed)
    Q_PROPERTY(QVariantList folderMenuItems READ folderMenuItems NOTIFY changed)
    Q_PROPERTY(QString whenLabel READ whenLabel NOTIFY changed)
    Q_PROPERTY(QString whenAccessibleName READ whenAccessibleName NOTIFY changed)
    Q_PROPERTY(QString submitHelp READ submitHelp NOTIFY changed)
    Q_PROPERTY(QString submitAccessibleName READ submitAccessibleName NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY changed)

public:
    struct Inputs {
        QString name;  // the display name
        QString agent; // the agent id written into planned jobs
        QStringList folders;
        QStringList crewFolders;
        Calendar calendar = Calendar::current();
        bool canStartNow = false; // a run can be started at once instead of planning one for now
    };

    explicit CrewAssignBoxModel(Inputs inputs, platform::Clock &clock = platform::Clock::system(),
                                QObject *parent = nullptr);

    // New inputs from the row; what was typed and picked stays.
    void setInputs(Inputs inputs);

    QString name() const { return inputs_.name; }
    bool composing() const { return composing_; }
    QString task() const { return task_; }
    void setTask(const QString &task);
    bool typing() const { return typing_; }
    void setTyping(bool typing);
    bool asked() const { return asked_; }
    void setAsked(bool asked);
    CrewQuickStart when() const { return when_; }
    // The folder picked in the menu, else the member's first folder.
    std::optional<QString> chosenFolder() const;
    // A task that is not blank and a folder to run it in.
    bool canGive() const;
    // The quick start's label of the last submission ("Starting now"), none after the form opens again.
    std::optional<QString> given() const { return given_; }

    QString closedTitle() const;
    QString prompt() const;
    QString folderLabel() const;
    QString folderLabelColor() const;
    QString folderHelp() const;
    QString folderAccessibleName() const;
    // Sections of the member's and the crew's folders, then "Another folder…" ({title, action}, {title,
    // section: true} and dividers, for PopUpMenuArea).
    QVariantList folderMenuItems() const;
    // The quick starts offered now, then "Another time…".
    Q_INVOKABLE QVariantList whenMenuItems() const;
    QString whenLabel() const;
    QString whenAccessibleName() const;
    QString submitHelp() const;
    QString submitAccessibleName() const;
    // "Given to Wren. Tonight at 22:00."; empty while nothing was given.
    QString confirmation() const;

    // The view was shown: a pending request from the row opens the form.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void openForm();
    // Closes the form and drops the typed text.
    Q_INVOKABLE void cancel();
    // Hands the trimmed task to the assign page.
    Q_INVOKABLE void handOver();
    Q_INVOKABLE void submit();
    // A menu entry of either menu.
    Q_INVOKABLE void choose(const QString &action);

    // The label of a quick start in the menus: "Now", "Tonight", "Every weekday".
    static QString menuTitle(CrewQuickStart choice);
    // A folder's title in the menu: its last path component.
    static QString folderTitle(const QString &path);

signals:
    void changed();
    void typingChanged();
    void askedChanged();
    // The form opened: the task field takes the focus on the next turn.
    void focusRequested();
    void startNow(const QString &task, const QString &folder);
    void give(const tarnwick::CrewJob &job);
    void more(const QString &task);

private:
    Inputs inputs_;
    platform::Clock &clock_;
    bool composing_ = false;
    QString task_;
    std::optional<QString> folder_;
    CrewQuickStart when_ = CrewQuickStart::now;
    std::optional<QString> given_;
    bool typing_ = false;
    bool asked_ = false;
    bool shown_ = false;
};

} // namespace tarnwick
