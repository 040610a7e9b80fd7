#include "platform/FailureOnce.h"

namespace tarnwick::platform {

bool FailureOnce::failed(const QString &subject, const QString &cause) {
    QSet<QString> &causes = told_[subject];
    if (causes.contains(cause)) {
        return false;
    }
    causes.insert(cause);
    return true;
}

void FailureOnce::succeeded(const QString &subject) {
    told_.remove(subject);
}

bool FailureOnce::isFailing(const QString &subject) const {
    return told_.contains(subject);
}

} // namespace tarnwick::platform
