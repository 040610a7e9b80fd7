/*
 * Keeps the fatal stop out of offer()'s template, whose header includes no Qt.
 */
#include "app/FeatureLinks.h"

#include <QtGlobal>

namespace tarnwick {

void FeatureLinks::offeredTwice(const char *interface) {
    qFatal("Two features of the list offer the part %s", interface);
}

} // namespace tarnwick
