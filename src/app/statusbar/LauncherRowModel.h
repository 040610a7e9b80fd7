#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tarnwick {

// What one launcher row of the popover's card shows: LauncherRow's title, fact, hot and loading looks and its
// tooltip (its icon is the one its drawn row was registered with).
struct LauncherRowValues {
    QString title;
    QString fact;
    bool hot = false;
    bool loading = false;
    QString help;

    bool operator==(const LauncherRowValues &) const = default;
};

// What one LauncherRow binds to: the values its rules worked out last, whether the row shows and what a click
// does; a feature's drawn row (DrawnRow) of the launcher card. `changed` is emitted only when a value differs.
class LauncherRowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString fact READ fact NOTIFY changed)
    Q_PROPERTY(bool hot READ hot NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    using QObject::QObject;

    const LauncherRowValues &values() const { return values_; }
    void setValues(LauncherRowValues values);

    QString title() const { return values_.title; }
    QString fact() const { return values_.fact; }
    bool hot() const { return values_.hot; }
    bool loading() const { return values_.loading; }
    QString help() const { return values_.help; }
    bool shown() const { return shown_; }
    void setShown(bool shown);

    // What a click does (nothing until set).
    std::function<void()> onOpen;
    Q_INVOKABLE void open();
    // What works the values out again without a service publishing (the popover's clock, say: nothing until
    // set).
    std::function<void()> onRecompute;
    void recompute();

signals:
    void changed();

private:
    LauncherRowValues values_;
    bool shown_ = true;
};

} // namespace tarnwick
