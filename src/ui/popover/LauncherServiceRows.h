#pragma once

#include "app/statusbar/DrawnRow.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tarnwick {

class StatusBarController;

// The launcher card's rows under the leaderboard row: what the features registered with the status bar
// (StatusBarController::addDrawnRow), by their order, one list row per drawn row with its object name, its
// icon (the form the views draw), its component and its model. The features' models work their values out themselves;
// the popover's clock asks them again through recompute(). Holds the controller weakly. Main thread only.
class LauncherServiceRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the popover's model")

public:
    enum Role { nameRole = Qt::UserRole + 1, glyphRole, componentRole, rowModelRole };

    explicit LauncherServiceRows(QObject *parent = nullptr);
    ~LauncherServiceRows() override;

    void setController(StatusBarController *controller);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The names of the rows, in the card's order.
    QStringList names() const;
    // The model of the drawn row named `name`, or none.
    QObject *rowModel(const QString &name) const;

    // Asks every row's model to work its values out again (today's jobs turn over at midnight without any
    // service publishing).
    void recompute();

private:
    void reload();

    QPointer<StatusBarController> controller_;
    std::vector<DrawnRow> rows_;
};

} // namespace tarnwick
