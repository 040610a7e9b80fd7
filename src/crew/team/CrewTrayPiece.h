#pragma once

#include "app/StatusItemState.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace tarnwick {

// The crew's piece of the tray item's title: the attention dot, a space after the app's unread counts, while a
// crew member waits for the user.
struct CrewTrayPiece {
    static constexpr int order = 40;

    struct Inputs {
        bool teamTabEnabled = true;
        // The "crewInMenuBar" preference exactly as stored (an invalid QVariant when unset).
        QVariant crewInMenuBar;
        // The `member` of every attention item not yet noticed.
        std::vector<QString> unnoticedMembers;
    };

    // The dot's character in a one-line title, U+25CF (a panel label has no colour of its own).
    static QString dotSymbol() { return QString(QChar(0x25CF)); }
    // The dot's colour, sRGB E0542A, on light and dark panels alike.
    static QColor dotColor() { return QColor(QRgb(0xE0542A)); }
    // The dot as a symbol of the title for `count` members waiting: its character, "A crew member needs your
    // attention" or "3 crew members need your attention", and its picture, a filled circle 7 points across.
    static StatusItemSymbol dot(int count);

    // The dot, said as "A crew member needs your attention" or "3 crew members need your attention"; none while
    // no member waits or the dot is not allowed.
    static std::optional<StatusItemPiece> of(const Inputs &inputs);

    // How many distinct crew members wait for attention, or 0 when the dot is not shown: the team tab is off
    // or the preference holds a Boolean false (any other stored value, or none, keeps the dot).
    static int attentionCount(const Inputs &inputs);
    static bool dotAllowed(const QVariant &crewInMenuBar);
};

} // namespace tarnwick
