/*
 * Keeps a menu's choices and names as two parallel lists and finds the selected one by comparing
 * each choice with the binding's `value`. The selection is never stored: it is looked up at each
 * read, and the binding's own change signal is passed on as changed() so that QML reads again.
 * choose() writes to the binding alone, so the mark moves once the binding reports its new value.
 */
#include "awake/AwakeMenuModel.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace tarnwick {

namespace {

// Two choices are the same when both are empty ("none") or both hold equal values.
bool same(const QVariant &a, const QVariant &b) {
    const bool aEmpty = !a.isValid() || a.isNull();
    const bool bEmpty = !b.isValid() || b.isNull();
    // With at least one side empty, they match only if both are, so an invalid QVariant equals a
    // null one but not 0.
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    return a == b;
}

} // namespace

AwakeMenuModel::AwakeMenuModel(QObject *parent)
    : QObject(parent) {}

void AwakeMenuModel::setChoices(const QVariantList &choices, const NameFunction &name) {
    choices_ = choices;
    names_.clear();
    for (const QVariant &choice : choices)
        names_ << (name ? name(choice) : choice.toString());
    emit changed();
}

void AwakeMenuModel::setChoiceList(const QVariantList &choices) {
    choices_ = choices;
    emit changed();
}

void AwakeMenuModel::setNames(const QStringList &names) {
    names_ = names;
    emit changed();
}

void AwakeMenuModel::setBinding(QObject *binding) {
    if (binding == binding_)
        return;
    disconnect(connection_);
    binding_ = binding;
    if (binding != nullptr) {
        const QMetaObject *meta = binding->metaObject();
        // The binding's type is not known here, so `value` and its change signal are looked up by
        // name at run time. Without such a signal the binding still works, but later changes to it
        // are not announced.
        const int index = meta->indexOfProperty("value");
        if (index >= 0 && meta->property(index).hasNotifySignal()) {
            const QMetaMethod notify = meta->property(index).notifySignal();
            const int slot = metaObject()->indexOfSignal("changed()");
            connection_ = connect(binding, notify, this, metaObject()->method(slot));
        }
    }
    emit changed();
}

QVariant AwakeMenuModel::current() const {
    return binding_ != nullptr ? binding_->property("value") : QVariant();
}

int AwakeMenuModel::selectedIndex() const {
    if (binding_ == nullptr)
        return -1;
    const QVariant value = current();
    // The first match wins when a value is listed twice.
    for (qsizetype i = 0; i < choices_.size(); ++i) {
        if (same(choices_.at(i), value))
            return int(i);
    }
    return -1;
}

QString AwakeMenuModel::selectedName() const {
    const int index = selectedIndex();
    // Choices and names can be set one after the other, so for a moment there may be fewer names
    // than choices.
    return index >= 0 && index < names_.size() ? names_.at(index) : QString();
}

void AwakeMenuModel::choose(int index) {
    if (binding_ == nullptr || index < 0 || index >= choices_.size())
        return;
    binding_->setProperty("value", choices_.at(index));
}

} // namespace tarnwick

#include "moc_AwakeMenuModel.cpp"
