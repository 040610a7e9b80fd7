#pragma once

#include "crew/views/CrewPage.h"
#include "ui/shell/ShellPageEntry.h"
#include "ui/shell/ShellPlace.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace tarnwick {

// The crew's fixed pages under its sidebar row: "Today", "Hire", "Calendar", "Digest". A row is selected only
// while the place is exactly its page, so a member's page selects none.
class CrewSidebarPagesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shell window's model: the place follows its place, and a chosen row asks it to go().
    Q_PROPERTY(QObject *shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(tarnwick::ShellPlace place READ place WRITE setPlace NOTIFY placeChanged)
    // One map per row ("title", "selected").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY placeChanged)

public:
    explicit CrewSidebarPagesModel(QObject *parent = nullptr);

    // The pages and their titles, in row order; made once.
    static const std::vector<std::pair<CrewPage, QString>> &pages();
    // The same as the shell's page entries (the places crew(page)).
    static std::vector<ShellPageEntry> entries();

    QObject *shell() const { return shell_.data(); }
    void setShell(QObject *shell);
    ShellPlace place() const { return place_; }
    void setPlace(const ShellPlace &place);
    QVariantList rows() const;

    // Sets the place to the page of row `index`; a row that is not there does nothing.
    Q_INVOKABLE void choose(int index);

signals:
    void shellChanged();
    void placeChanged();

private slots:
    void shellMoved();

private:
    QPointer<QObject> shell_;
    QMetaObject::Connection shellConnection_;
    ShellPlace place_;
};

} // namespace tarnwick
