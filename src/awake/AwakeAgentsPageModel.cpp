/*
 * Backs a QML settings page: it pairs two settings fields with a menu of choices each and derives
 * a few display values from the model. The constructor fixes fields, choices and names once;
 * setModelObject later hands one AwakeModel to both bindings and forwards its settingsChanged as
 * changed(), which makes QML read the derived properties again. Without a model the quiet time and
 * the opacity fall back to a default-constructed AwakeSettings and the waiting row stays hidden.
 * Tool rows and texts are constant and need no model.
 */
#include "awake/AwakeAgentsPageModel.h"

#include "awake/AwakeMenuModel.h"
#include "awake/AwakeModel.h"
#include "awake/AwakeSettingBinding.h"
#include "awake/AwakeText.h"

#include <limits>

namespace tarnwick {

// The bindings and menus are children of this object, so Qt deletes them with it and they need no
// cleanup in the destructor.
AwakeAgentsPageModel::AwakeAgentsPageModel(QObject *parent)
    : QObject(parent)
    , quietBinding_(new AwakeSettingBinding(this))
    , waitingBinding_(new AwakeSettingBinding(this))
    , quietMenu_(new AwakeMenuModel(this))
    , waitingMenu_(new AwakeMenuModel(this)) {
    quietBinding_->setField(QStringLiteral("quietMinutes"));
    waitingBinding_->setField(QStringLiteral("waiting"));
    QVariantList quiet;
    for (const std::int64_t minutes : quietChoices())
        quiet.append(QVariant::fromValue(qint64(minutes)));
    // Choices travel as QVariant, so a naming lambda must read back the type its loop appended:
    // qint64 here, AwakeSettings::Waiting for the other menu.
    quietMenu_->setChoices(quiet, [](const QVariant &value) { return quietName(value.toLongLong()); });
    QVariantList waiting;
    for (const AwakeSettings::Waiting &choice : waitingChoices())
        waiting.append(QVariant::fromValue(choice));
    waitingMenu_->setChoices(waiting,
                             [](const QVariant &value) { return waitingName(value.value<AwakeSettings::Waiting>()); });
    quietMenu_->setBinding(quietBinding_);
    waitingMenu_->setBinding(waitingBinding_);
}

AwakeAgentsPageModel::~AwakeAgentsPageModel() = default;

QList<std::int64_t> AwakeAgentsPageModel::quietChoices() {
    return {2, 5, 10, 15, 30, 60};
}

QString AwakeAgentsPageModel::quietName(std::int64_t minutes) {
    return QString::number(minutes) + QStringLiteral(" minutes");
}

QList<AwakeSettings::Waiting> AwakeAgentsPageModel::waitingChoices() {
    using Waiting = AwakeSettings::Waiting;
    return {Waiting::sleep(), Waiting::hold(10), Waiting::hold(30), Waiting::hold(60), Waiting::stay()};
}

QString AwakeAgentsPageModel::waitingName(const AwakeSettings::Waiting &waiting) {
    // A hold is named from its own length, so a stored length that is not on the menu still gets a
    // name. The stay case leaves the switch for the last return, so every path returns a text.
    switch (waiting.kind) {
    case AwakeSettings::Waiting::Kind::sleep:
        return QStringLiteral("Sleep now");
    case AwakeSettings::Waiting::Kind::hold:
        return QStringLiteral("Stay awake ") + AwakeText::minutes(waiting.minutes);
    case AwakeSettings::Waiting::Kind::stay:
        break;
    }
    return QStringLiteral("Stay awake");
}

QObject *AwakeAgentsPageModel::modelObject() const {
    return model_.data();
}

void AwakeAgentsPageModel::setModelObject(QObject *model) {
    // The cast gives null for null and for an object of another type, so either one clears the
    // model.
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    // Without this the previous model's changes would still emit changed() here. On the first call
    // the connection is empty and disconnecting it does nothing.
    disconnect(connection_);
    model_ = awake;
    if (awake != nullptr)
        connection_ = connect(awake, &AwakeModel::settingsChanged, this, &AwakeAgentsPageModel::changed);
    // Both bindings get the model before changed() goes out, so whoever reacts to the signal finds
    // them on the new one.
    quietBinding_->setModel(awake);
    waitingBinding_->setModel(awake);
    emit changed();
}

bool AwakeAgentsPageModel::showsWaiting() const {
    return model_ != nullptr && model_->detectsWaiting();
}

int AwakeAgentsPageModel::quietMinutes() const {
    const std::int64_t minutes = model_ != nullptr ? model_->settings().quietMinutes : AwakeSettings().quietMinutes;
    // A hand-edited store may hold anything; the picture's label takes an int.
    if (minutes > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (minutes < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    // In range by now, so the cast keeps the value. With a 32-bit int, 3,000,000,000 stored
    // minutes have already returned as 2,147,483,647 instead of wrapping to a negative number.
    return int(minutes);
}

double AwakeAgentsPageModel::agentsOpacity() const {
    const bool on = model_ != nullptr ? model_->settings().agents : AwakeSettings().agents;
    return on ? 1.0 : 0.5;
}

QVariantList AwakeAgentsPageModel::toolRows() {
    QVariantList rows;
    bool first = true;
    for (const AwakeSession::Tool tool : AwakeSession::allTools) {
        const QString title =
            tool == AwakeSession::Tool::claude ? QStringLiteral("Claude Code") : QStringLiteral("Codex");
        // The field joins a fixed prefix and the tool's name, which must stay in the form
        // AwakeSettingBinding understands. Only the first row goes without a divider.
        rows.append(QVariantMap{
            {QStringLiteral("field"), QStringLiteral("tools.") + AwakeSession::toolName(tool)},
            {QStringLiteral("title"), title},
            {QStringLiteral("label"), QStringLiteral("Watch ") + title},
            {QStringLiteral("divider"), !first},
        });
        first = false;
    }
    return rows;
}

QVariantMap AwakeAgentsPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("While agents work")},
        {QStringLiteral("about"), QStringLiteral("Stay awake while an agent is busy. Sleep once all are done.")},
        {QStringLiteral("art"), QStringLiteral("lighthouse")},
        {QStringLiteral("agentsTitle"), QStringLiteral("Stay awake while agents work")},
        {QStringLiteral("agentsLabel"), QStringLiteral("Stay awake while agents work")},
        {QStringLiteral("quietTitle"), QStringLiteral("Sleep after")},
        {QStringLiteral("quietCaption"), QStringLiteral("Counted from the last token or turn end.")},
        {QStringLiteral("quietLabel"), QStringLiteral("Quiet time before sleep")},
        {QStringLiteral("waitingTitle"), QStringLiteral("If an agent waits on you")},
        {QStringLiteral("waitingCaption"), QStringLiteral("A permission prompt or a question.")},
        {QStringLiteral("waitingLabel"), QStringLiteral("If an agent waits on you")},
        {QStringLiteral("doneTitle"), QStringLiteral("What counts as done")},
        {QStringLiteral("toolsTitle"), QStringLiteral("Agents")},
    };
}

} // namespace tarnwick

#include "moc_AwakeAgentsPageModel.cpp"
