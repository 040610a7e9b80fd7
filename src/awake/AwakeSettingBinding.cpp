/*
 * Lets QML read and write one awake setting by its name. A static table pairs each field name with
 * a reader and a type-checked writer; value() and setValue() look the name up there and run the
 * matching function on the model's settings. A write goes to a copy that is handed back to the
 * model, and the model's settingsChanged signal then comes back as valueChanged. The model and the
 * field may be set in either order, as value() stays invalid until both are usable.
 */
#include "awake/AwakeSettingBinding.h"

#include "awake/AwakeModel.h"

#include <functional>
#include <optional>

namespace tarnwick {

namespace {

using Tool = AwakeSession::Tool;

// One row of the table. `write` has to leave the settings untouched when it returns false; `name`
// is not copied, so it must point to text that outlives the table, such as a literal.
struct Field {
    const char *name;
    std::function<QVariant(const AwakeSettings &)> read;
    // False when the value is not of the field's type.
    std::function<bool(AwakeSettings &, const QVariant &)> write;
};

// Checks the type first because QVariant would otherwise convert: the number 1 or the text "true"
// is refused, not read as true.
std::optional<bool> boolean(const QVariant &value) {
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<std::int64_t> integer(const QVariant &value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // Booleans and texts such as "15" convert to a number without error, so they are ruled out by
    // type.
    if (!ok || value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::QString)
        return std::nullopt;
    // The conversion rounds, so a fraction shows up as a difference: 2.5 becomes 3 and is refused,
    // while 15.0 equals 15 and passes.
    if (value.typeId() == QMetaType::Double && value.toDouble() != double(number))
        return std::nullopt;
    return number;
}

// The member pointer is captured in both functions, so one pair of lambdas serves any Boolean
// setting.
Field flag(const char *name, bool AwakeSettings::*member) {
    return {name, [member](const AwakeSettings &s) { return QVariant(s.*member); },
            [member](AwakeSettings &s, const QVariant &value) {
                const auto on = boolean(value);
                if (on)
                    s.*member = *on;
                return on.has_value();
            }};
}

Field optionalNumber(const char *name, std::optional<std::int64_t> AwakeSettings::*member) {
    return {name,
            [member](const AwakeSettings &s) { return (s.*member) ? QVariant(qint64(*(s.*member))) : QVariant(); },
            [member](AwakeSettings &s, const QVariant &value) {
                // An empty value is a valid choice meaning "none", so it is handled before
                // integer(), which would refuse it.
                if (!value.isValid() || value.isNull()) {
                    s.*member = std::nullopt;
                    return true;
                }
                const auto number = integer(value);
                if (number)
                    s.*member = *number;
                return number.has_value();
            }};
}

// Shows membership of the `tools` set as a switch: true inserts the tool, false erases it, and
// repeating either changes nothing.
Field watched(const char *name, Tool tool) {
    return {name, [tool](const AwakeSettings &s) { return QVariant(s.tools.count(tool) == 1); },
            [tool](AwakeSettings &s, const QVariant &value) {
                const auto on = boolean(value);
                if (on && *on)
                    s.tools.insert(tool);
                else if (on)
                    s.tools.erase(tool);
                return on.has_value();
            }};
}

// Built once, on first use, and constant from then on, which is what keeps the pointers from
// find() valid.
const std::vector<Field> &table() {
    static const std::vector<Field> fields{
        flag("agents", &AwakeSettings::agents),
        {"quietMinutes", [](const AwakeSettings &s) { return QVariant(qint64(s.quietMinutes)); },
         [](AwakeSettings &s, const QVariant &value) {
             const auto number = integer(value);
             if (number)
                 s.quietMinutes = *number;
             return number.has_value();
         }},
        {"waiting", [](const AwakeSettings &s) { return QVariant::fromValue(s.waiting); },
         [](AwakeSettings &s, const QVariant &value) {
             // Asks for the exact type, since value() would give a default-constructed Waiting for
             // something it cannot convert.
             if (value.metaType() != QMetaType::fromType<AwakeSettings::Waiting>())
                 return false;
             s.waiting = value.value<AwakeSettings::Waiting>();
             return true;
         }},
        flag("lidClosed", &AwakeSettings::lidClosed),
        flag("lidOnPowerOnly", &AwakeSettings::lidOnPowerOnly),
        flag("lidSound", &AwakeSettings::lidSound),
        optionalNumber("batteryFloor", &AwakeSettings::batteryFloor),
        flag("stopWhenHot", &AwakeSettings::stopWhenHot),
        optionalNumber("longestHours", &AwakeSettings::longestHours),
        flag("respectLowPower", &AwakeSettings::respectLowPower),
        watched("tools.claude", Tool::claude),
        watched("tools.codex", Tool::codex),
    };
    return fields;
}

const Field *find(const QString &name) {
    for (const Field &field : table()) {
        if (name == QLatin1String(field.name))
            return &field;
    }
    return nullptr;
}

} // namespace

AwakeSettingBinding::AwakeSettingBinding(QObject *parent)
    : QObject(parent) {}

QObject *AwakeSettingBinding::model() const {
    return model_;
}

void AwakeSettingBinding::setModel(QObject *model) {
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    // Without this, a replaced model would go on announcing changes for a binding that no longer
    // reads it.
    disconnect(connection_);
    model_ = awake;
    if (awake != nullptr)
        connection_ = connect(awake, &AwakeModel::settingsChanged, this, &AwakeSettingBinding::valueChanged);
    emit valueChanged();
}

void AwakeSettingBinding::setField(const QString &field) {
    if (field == field_)
        return;
    field_ = field;
    // `value` shares this signal, so QML reads it again for the newly named field.
    emit valueChanged();
}

QVariant AwakeSettingBinding::value() const {
    const Field *field = find(field_);
    if (model_ == nullptr || field == nullptr)
        return {};
    return field->read(model_->settings());
}

// Emits nothing itself: the news comes back through the model's settingsChanged. A refused value
// ends here with the model's settings as they were.
void AwakeSettingBinding::setValue(const QVariant &value) {
    const Field *field = find(field_);
    if (model_ == nullptr || field == nullptr)
        return;
    AwakeSettings changed = model_->settings();
    if (field->write(changed, value))
        model_->setSettings(changed); // announces only a real change
}

QStringList AwakeSettingBinding::fields() {
    QStringList names;
    for (const Field &field : table())
        names << QString::fromLatin1(field.name);
    return names;
}

} // namespace tarnwick

#include "moc_AwakeSettingBinding.cpp"
