#pragma once

#include <QString>

namespace tarnwick {

// Checks on what the community library serves.
class CommunityVerifier {
public:
    CommunityVerifier() = delete;

    // True when every character is an ASCII hexadecimal digit (0-9, a-f, A-F), also for the empty text.
    // Other scripts' digits and the full-width forms are refused: a hash written with them would match no
    // digest. Pure; never fails.
    static bool isHex(const QString &text);
};

} // namespace tarnwick
