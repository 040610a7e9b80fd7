/*
 * Stores the service's message and derives the text to show from it on each read, so one
 * messageChanged signal covers both.
 */
#include "ui/popover/BlockPopoverModel.h"

namespace tarnwick {

BlockPopoverModel::BlockPopoverModel(QObject *parent)
    : QObject(parent) {}

QString BlockPopoverModel::shownMessage(const QString &message) {
    return message.isEmpty() ? unsupportedText() : message;
}

void BlockPopoverModel::setMessage(const QString &message) {
    if (message_ == message) {
        return;
    }
    message_ = message;
    emit messageChanged();
}

} // namespace tarnwick

#include "moc_BlockPopoverModel.cpp"
