#pragma once

#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// A transparent area that opens a menu just below itself when clicked and reports the chosen entry.
// `items` is a list of maps {title: string, action: string}; an entry with an empty action is a separator.
// chosen(action) is emitted after the menu has closed.
class PopUpMenuArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
public:
    explicit PopUpMenuArea(QQuickItem *parent = nullptr);

    QVariantList items() const { return items_; }
    void setItems(const QVariantList &items);

signals:
    void itemsChanged();
    void chosen(const QString &action);

private:
    QVariantList items_;
};

} // namespace tarnwick
