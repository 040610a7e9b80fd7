#pragma once

#include <QCoroTask>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace tarnwick {

// What a destructive step is about to do, in the user's words, with the step itself. A view builds one on the
// user's click and hands it to its `ask` callback; the shell shows it in a DiskDialog and runs it only when the
// user confirms. Building and asking delete nothing.
//
// Every question gets a fresh id, so two are never equal even when their texts are. Copies share the action.
struct DiskQuestion {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString confirm MEMBER confirm)

public:
    using Action = std::function<QCoro::Task<void>()>;

    DiskQuestion() = default;
    DiskQuestion(QString symbolName, QString titleText, QString messageText, QString confirmText, Action action)
        : id(QUuid::createUuid())
        , symbol(std::move(symbolName))
        , title(std::move(titleText))
        , message(std::move(messageText))
        , confirm(std::move(confirmText))
        , run(std::make_shared<const Action>(std::move(action))) {}

    QUuid id;
    // The symbol name of the dialog's badge ("trash", "clock.arrow.circlepath", …).
    QString symbol;
    // The question itself; it ends with "?".
    QString title;
    // What happens and what stays.
    QString message;
    // The confirming button's label ("Clear", "Remove", …).
    QString confirm;
    // The step; errors are its own business. Null only in a question made with the default constructor.
    std::shared_ptr<const Action> run;

    bool isNull() const { return id.isNull(); }
    QString idText() const { return id.toString(QUuid::WithoutBraces); }

    friend bool operator==(const DiskQuestion &a, const DiskQuestion &b) { return a.id == b.id; }
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::DiskQuestion)
