#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnwick {

// The small form that sets, changes or removes one account's monthly cost alert. It stores nothing: "Save"
// (or Return) and "Remove alert" hand the result to `done`, an amount or undefined, and the opener stores it
// and closes the form. Text that gives no amount keeps "Save" disabled and Return does nothing.
class CostAlertEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // The stored amount, or undefined.
    Q_PROPERTY(QVariant current READ current WRITE setCurrent NOTIFY changed)
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString fieldName READ fieldName CONSTANT)
    Q_PROPERTY(QString perMonth READ perMonth CONSTANT)
    Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
    Q_PROPERTY(QString removeTitle READ removeTitle CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool showsRemove READ showsRemove NOTIFY changed)

public:
    // The stored amount as the field shows it: "%.0f" when whole, else "%.2f"; empty without one.
    static QString prefillText(std::optional<double> current);
    // The symbol of ICU's en_US currency format for the code ("USD" without one); "$" when it has none.
    static QString currencySymbol(const std::optional<QString> &currency);

    explicit CostAlertEditorModel(QObject *parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString &name);
    QVariant current() const { return current_ ? QVariant(*current_) : QVariant(); }
    void setCurrent(const QVariant &current);
    void setCurrentAmount(std::optional<double> current);
    QString currency() const { return currency_.value_or(QString()); }
    void setCurrency(const QString &currency);
    QString text() const { return text_; }
    void setText(const QString &text);

    QString heading() const { return QStringLiteral("Alert me about ") + name_; }
    static QString explanation() {
        return QStringLiteral("A desktop notification the first time its AWS spend passes this amount in a month.");
    }
    QString currencySymbol() const { return currencySymbol(currency_); }
    static QString placeholder() { return QStringLiteral("50"); }
    static QString fieldName() { return QStringLiteral("Alert amount"); }
    static QString perMonth() { return QStringLiteral("per month"); }
    static QString saveTitle() { return QStringLiteral("Save"); }
    static QString removeTitle() { return QStringLiteral("Remove alert"); }
    bool canSave() const;
    bool showsRemove() const { return current_.has_value(); }

    // Each opening: the field from the stored amount.
    Q_INVOKABLE void prefill();
    // Hands the amount on; nothing without one.
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();

signals:
    void changed();
    void done(const QVariant &amount);

private:
    QString name_;
    std::optional<double> current_;
    std::optional<QString> currency_;
    QString text_;
};

} // namespace tarnwick
