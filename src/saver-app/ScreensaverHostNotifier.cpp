/*
 * Holds only construction and destruction; senders emit the signals on the shared instance
 * directly.
 */
#include "saver-app/ScreensaverHostNotifier.h"

namespace tarnwick {

ScreensaverHostNotifier::ScreensaverHostNotifier(QObject *parent)
    : QObject(parent) {}

ScreensaverHostNotifier::~ScreensaverHostNotifier() = default;

} // namespace tarnwick

#include "moc_ScreensaverHostNotifier.cpp"
