#pragma once

#include "disk/DiskQuestion.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rules of the confirmation dialog for one question at a time. It keeps no state of its own beyond whether
// the shown question has been answered, so a second press (a double click, Return after a click) does nothing.
//
// cancel() asks the host to dismiss the dialog and runs nothing; confirm() asks for the dismissal first and then
// starts the question's action as a main-thread task of its own, through fireAndForget (which logs a failure).
// The task starts on the next turn of the event loop, after the dialog is gone, and nothing holds or cancels it.
class DiskDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant question READ questionValue WRITE setQuestionValue NOTIFY questionChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY questionChanged)
    Q_PROPERTY(QString title READ title NOTIFY questionChanged)
    Q_PROPERTY(QString message READ message NOTIFY questionChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY questionChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)

public:
    explicit DiskDialogModel(QObject *parent = nullptr);

    QVariant questionValue() const;
    void setQuestionValue(const QVariant &value);
    void setQuestion(const DiskQuestion &question);
    const DiskQuestion &question() const { return question_; }

    QString symbol() const { return question_.symbol; }
    QString title() const { return question_.title; }
    QString message() const { return question_.message; }
    QString confirmTitle() const { return question_.confirm; }
    static QString cancelTitle() { return QStringLiteral("Cancel"); }

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();

signals:
    void questionChanged();
    // The host should remove the dialog now.
    void dismissRequested();

private:
    DiskQuestion question_;
    bool answered_ = false;
};

// The one place a question waits to be shown: it holds at most one, a new one replacing the one shown (whose
// action never runs), and `dismiss` clears it. The shell window's router plays this part over the window; tests
// and the gallery use this small host.
class DiskQuestionHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant question READ questionValue NOTIFY questionChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY questionChanged)

public:
    using QObject::QObject;

    QVariant questionValue() const;
    bool asking() const { return !question_.isNull(); }
    const DiskQuestion &question() const { return question_; }

    // The pages' `ask`.
    void ask(const DiskQuestion &question);
    Q_INVOKABLE void askValue(const QVariant &question);
    Q_INVOKABLE void dismiss();

signals:
    void questionChanged();

private:
    DiskQuestion question_;
};

} // namespace tarnwick
