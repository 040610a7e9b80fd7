/*
 * Turns the team tab setting, the stored preference and the unnoticed members into one piece of
 * the tray title, or none. of() takes its number from attentionCount(), which applies
 * dotAllowed(), and builds the dot only for a number above zero.
 */
#include "crew/team/CrewTrayPiece.h"

#include <QMetaType>
#include <QSet>

namespace tarnwick {

bool CrewTrayPiece::dotAllowed(const QVariant &crewInMenuBar) {
    // The type is checked before the value: a stored string "false" or number 0 would also convert
    // to false, but is no Boolean and keeps the dot.
    return !(crewInMenuBar.metaType().id() == QMetaType::Bool && !crewInMenuBar.toBool());
}

int CrewTrayPiece::attentionCount(const Inputs &inputs) {
    if (!inputs.teamTabEnabled || !dotAllowed(inputs.crewInMenuBar)) {
        return 0;
    }
    // A member with several items counts once: items of A, A and B give 2.
    QSet<QString> members;
    for (const QString &member : inputs.unnoticedMembers) {
        members.insert(member);
    }
    return int(members.size());
}

StatusItemSymbol CrewTrayPiece::dot(int count) {
    return {.character = dotSymbol(),
            .spoken = count == 1 ? QStringLiteral("A crew member needs your attention")
                                 : QString::number(count) + QStringLiteral(" crew members need your attention"),
            // A circle of radius 3.5 in a 7-unit box, drawn as two half arcs.
            .mark = StatusItemMark{.path = QStringLiteral("M7 3.5a3.5 3.5 0 1 1-7 0a3.5 3.5 0 1 1 7 0Z"),
                                   .box = 7,
                                   .color = dotColor(),
                                   .size = 7}};
}

std::optional<StatusItemPiece> CrewTrayPiece::of(const Inputs &inputs) {
    const int count = attentionCount(inputs);
    if (count <= 0) {
        return std::nullopt;
    }
    return StatusItemPiece{
        .order = order,
        .joint = StatusItemPiece::Joint::space,
        .symbol = dot(count),
        .text = QString(),
    };
}

} // namespace tarnwick
