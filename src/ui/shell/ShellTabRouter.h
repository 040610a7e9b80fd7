#pragma once

#include <QObject>
#include <QString>

namespace tarnwick {

// What the shell window keeps in step with while it shows a settings place: the tab on show, known by its raw
// value. The app's settings router is one; the shell knows no more of it than this.
class ShellTabRouter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString tabKey() const = 0;
    // Shows the tab of that raw value; an unknown one is ignored.
    virtual void showTab(const QString &key) = 0;

signals:
    // A new tab shows.
    void tabKeyChanged(const QString &key);
};

} // namespace tarnwick
