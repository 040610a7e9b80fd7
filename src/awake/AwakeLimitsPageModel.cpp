/*
 * Supplies the limits page with its texts and two menus, for the battery floor and the longest
 * stretch awake. Each menu joins a list of choices, a function that names a value, and a binding
 * tied to one settings field. The constructor wires these once; setModelObject() later only points
 * both bindings at a model. Optional counts become variants through asValues() and come back
 * through fromValue(), with an invalid variant standing for none.
 */
#include "awake/AwakeLimitsPageModel.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeSettingBinding.h"

#include <QVariant>

namespace tarnwick {

namespace {

// The binding's form of an optional count: an empty value for none.
QVariantList asValues(const QList<std::optional<std::int64_t>> &choices) {
    QVariantList values;
    // The cast gives each count the variant type qint64 (long long), because std::int64_t is plain
    // long on 64-bit Linux and would be stored as a different type. The choices {none, 10} become
    // {QVariant(), 10}.
    for (const std::optional<std::int64_t> &choice : choices)
        values.append(choice ? QVariant::fromValue(qint64(*choice)) : QVariant());
    return values;
}

std::optional<std::int64_t> fromValue(const QVariant &value) {
    // Tested before converting, because toLongLong() turns an invalid or null variant into 0, and
    // batteryName() would then give "Below 0%" instead of "Never".
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

} // namespace

AwakeLimitsPageModel::AwakeLimitsPageModel(QObject *parent)
    : QObject(parent)
    , batteryBinding_(new AwakeSettingBinding(this))
    , hoursBinding_(new AwakeSettingBinding(this))
    , batteryMenu_(new AwakeMenuModel(this))
    , hoursMenu_(new AwakeMenuModel(this)) {
    // The field names stay fixed for the life of the page; only the model behind the bindings
    // changes. Bindings and menus are children of this object, which deletes them.
    batteryBinding_->setField(QStringLiteral("batteryFloor"));
    hoursBinding_->setField(QStringLiteral("longestHours"));
    batteryMenu_->setChoices(asValues(batteryChoices()),
                             [](const QVariant &value) { return batteryName(fromValue(value)); });
    hoursMenu_->setChoices(asValues(hoursChoices()), [](const QVariant &value) { return hoursName(fromValue(value)); });
    batteryMenu_->setBinding(batteryBinding_);
    hoursMenu_->setBinding(hoursBinding_);
}

AwakeLimitsPageModel::~AwakeLimitsPageModel() = default;

QList<std::optional<std::int64_t>> AwakeLimitsPageModel::batteryChoices() {
    return {std::nullopt, 10, 20, 30, 50};
}

QString AwakeLimitsPageModel::batteryName(const std::optional<std::int64_t> &floor) {
    if (!floor)
        return QStringLiteral("Never");
    return QStringLiteral("Below ") + QString::number(*floor) + QLatin1Char('%');
}

QList<std::optional<std::int64_t>> AwakeLimitsPageModel::hoursChoices() {
    return {4, 8, 12, 24, std::nullopt};
}

QString AwakeLimitsPageModel::hoursName(const std::optional<std::int64_t> &hours) {
    if (!hours)
        return QStringLiteral("No limit");
    return QString::number(*hours) + QStringLiteral(" hours");
}

QObject *AwakeLimitsPageModel::modelObject() const {
    return model_.data();
}

void AwakeLimitsPageModel::setModelObject(QObject *model) {
    // Anything that is not an AwakeModel becomes null here and so detaches both bindings.
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    model_ = awake;
    // Both bindings move together and before the signal, so whoever hears modelChanged() finds the
    // two menus on the same new model.
    batteryBinding_->setModel(awake);
    hoursBinding_->setModel(awake);
    emit modelChanged();
}

QVariantMap AwakeLimitsPageModel::texts() {
    // Most keys form groups with the prefixes battery, hot, hours and lowPower, each having a
    // Symbol, Title, Caption and Label. They are looked up by string, so a renamed key must be
    // renamed in the page too.
    return {
        {QStringLiteral("title"), QStringLiteral("Limits")},
        {QStringLiteral("about"), QStringLiteral("When to let the computer sleep, whatever is still running.")},
        {QStringLiteral("art"), QStringLiteral("battery")},
        {QStringLiteral("section"), QStringLiteral("Let it sleep when")},
        {QStringLiteral("batterySymbol"), QStringLiteral("battery.25percent")},
        {QStringLiteral("batteryTitle"), QStringLiteral("The battery is low")},
        {QStringLiteral("batteryCaption"), QStringLiteral("On battery only.")},
        {QStringLiteral("batteryLabel"), QStringLiteral("Battery level")},
        {QStringLiteral("hotSymbol"), QStringLiteral("thermometer.medium")},
        {QStringLiteral("hotTitle"), QStringLiteral("It runs hot")},
        {QStringLiteral("hotCaption"), QStringLiteral("The system reports serious heat.")},
        {QStringLiteral("hotLabel"), QStringLiteral("Sleep when hot")},
        {QStringLiteral("hoursSymbol"), QStringLiteral("clock")},
        {QStringLiteral("hoursTitle"), QStringLiteral("It has been awake for")},
        {QStringLiteral("hoursCaption"), QStringLiteral("One stretch, from any rule.")},
        {QStringLiteral("hoursLabel"), QStringLiteral("Longest stretch awake")},
        {QStringLiteral("lowPowerSymbol"), QStringLiteral("leaf")},
        {QStringLiteral("lowPowerTitle"), QStringLiteral("Power saver is on")},
        {QStringLiteral("lowPowerCaption"), QStringLiteral("The rules step aside.")},
        {QStringLiteral("lowPowerLabel"), QStringLiteral("Respect power saver")},
        {QStringLiteral("footnote"), QStringLiteral("When a limit lets the computer go, it is written in the log.")},
    };
}

} // namespace tarnwick

#include "moc_AwakeLimitsPageModel.cpp"
