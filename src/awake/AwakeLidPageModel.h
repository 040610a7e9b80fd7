#pragma once

#include "disk/DiskQuestion.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnwick {

class AwakeModel;

// The lid-closed page: while the helper is not set up, what it would do and "Set up the helper"; once it is
// allowed, the three lid-closed switches and the helper's row with "Remove". Allowing and removing are
// confirmed through a DiskQuestion handed to `ask`; confirming only records settings (nothing is opened,
// installed or asked of the system), each as its own published change.
//
// Rows are maps of {symbol, title, caption}; switch rows add {label, field} (an AwakeSettingBinding field).
class AwakeLidPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY changed)
    // Any object with an invokable ask(QVariant) taking a DiskQuestion, such as the shell's model.
    Q_PROPERTY(QObject *asker READ asker WRITE setAsker NOTIFY changed)
    Q_PROPERTY(bool settingsForm READ settingsForm NOTIFY changed)
    Q_PROPERTY(bool showsNotice READ showsNotice NOTIFY changed)
    Q_PROPERTY(QVariantList helperRows READ helperRows CONSTANT)
    Q_PROPERTY(QVariantList switchRows READ switchRows CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Ask = std::function<void(const DiskQuestion &)>;

    explicit AwakeLidPageModel(QObject *parent = nullptr);

    // "Allow the helper?": confirming sets the helper allowed, then lid-closed operation on.
    static DiskQuestion allowQuestion(AwakeModel *model);
    // "Remove the helper?": confirming sets the helper not set up, then lid-closed operation off; the power
    // and sound switches stay as they are.
    static DiskQuestion removeQuestion(AwakeModel *model);

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    QObject *asker() const { return asker_; }
    void setAsker(QObject *asker);
    // Where questions go from C++; it takes the place of `asker` while set.
    void setAsk(Ask ask) { ask_ = std::move(ask); }

    // The helper is allowed: the settings form, else the set-up form.
    bool settingsForm() const;
    // Another party has lid-closed operation on; only the settings form tells.
    bool showsNotice() const;
    // What the helper does, for the set-up form.
    static QVariantList helperRows();
    static QVariantList switchRows();
    static QVariantMap texts();

    // Ask to allow the helper, or to remove it; nothing changes until the user confirms.
    Q_INVOKABLE void setUp();
    Q_INVOKABLE void remove();

signals:
    void changed();

private:
    void ask(const DiskQuestion &question);

    QPointer<AwakeModel> model_;
    QList<QMetaObject::Connection> connections_;
    QPointer<QObject> asker_;
    Ask ask_;
};

} // namespace tarnwick
