#include "community/CommunityVerifier.h"

namespace tarnwick {

bool CommunityVerifier::isHex(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool lower = u >= u'a' && u <= u'f';
        const bool upper = u >= u'A' && u <= u'F';
        if (!digit && !lower && !upper) {
            return false;
        }
    }
    return true;
}

} // namespace tarnwick
