#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnwick {

// What an Awake page's pop-up menu shows: its choices in the given order (never sorted), each with its name,
// and which of them the binding's current value is. Values compare as values (10 and 10L alike, an
// AwakeSettings::Waiting by its case and minutes, an empty value for "none"); a value that is none of the
// choices marks no item and names nothing. Choosing an item writes its value to the binding's `value`.
//
// The binding is any object with a `value` property and its change signal: an AwakeSettingBinding, or a page's
// own QtObject { property var value }.
class AwakeMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choices WRITE setChoiceList NOTIFY changed)
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY changed)
    Q_PROPERTY(QObject *binding READ binding WRITE setBinding NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)

public:
    using NameFunction = std::function<QString(const QVariant &)>;

    explicit AwakeMenuModel(QObject *parent = nullptr);

    const QVariantList &choices() const { return choices_; }
    // The choices, each named by `name`.
    void setChoices(const QVariantList &choices, const NameFunction &name);
    // From QML: the choices and, separately, their names in the same order.
    void setChoiceList(const QVariantList &choices);
    const QStringList &names() const { return names_; }
    void setNames(const QStringList &names);
    QObject *binding() const { return binding_; }
    void setBinding(QObject *binding);

    // The choice the binding holds, or -1.
    int selectedIndex() const;
    // Its name, or empty.
    QString selectedName() const;
    // Writes the choice at `index` to the binding; an index out of range does nothing.
    Q_INVOKABLE void choose(int index);

signals:
    void changed();

private:
    QVariant current() const;

    QVariantList choices_;
    QStringList names_;
    QPointer<QObject> binding_;
    QMetaObject::Connection connection_;
};

} // namespace tarnwick
