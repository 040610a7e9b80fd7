#include "DiskDialogModel.h"

#include "service/FireAndForget.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tarnwick {

DiskDialogModel::DiskDialogModel(QObject *parent)
    : QObject(parent) {}

QVariant DiskDialogModel::questionValue() const {
    return question_.isNull() ? QVariant() : QVariant::fromValue(question_);
}

void DiskDialogModel::setQuestionValue(const QVariant &value) {
    setQuestion(value.canConvert<DiskQuestion>() ? value.value<DiskQuestion>() : DiskQuestion());
}

void DiskDialogModel::setQuestion(const DiskQuestion &question) {
    if (question == question_) {
        return;
    }
    question_ = question;
    answered_ = false;
    emit questionChanged();
}

void DiskDialogModel::cancel() {
    if (answered_ || question_.isNull()) {
        return;
    }
    answered_ = true;
    emit dismissRequested();
}

void DiskDialogModel::confirm() {
    if (answered_ || question_.isNull()) {
        return;
    }
    answered_ = true;
    // Taken before the dismissal, which may delete this model with its dialog.
    const std::shared_ptr<const DiskQuestion::Action> run = question_.run;
    emit dismissRequested();
    if (run == nullptr || !*run) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [run] { fireAndForget((*run)()); }, Qt::QueuedConnection);
}

QVariant DiskQuestionHost::questionValue() const {
    return question_.isNull() ? QVariant() : QVariant::fromValue(question_);
}

void DiskQuestionHost::ask(const DiskQuestion &question) {
    question_ = question;
    emit questionChanged();
}

void DiskQuestionHost::askValue(const QVariant &question) {
    if (question.canConvert<DiskQuestion>()) {
        ask(question.value<DiskQuestion>());
    }
}

void DiskQuestionHost::dismiss() {
    if (question_.isNull()) {
        return;
    }
    question_ = DiskQuestion();
    emit questionChanged();
}

} // namespace tarnwick

#include "moc_DiskDialogModel.cpp"
