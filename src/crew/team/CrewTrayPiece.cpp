#include "crew/team/CrewTrayPiece.h"

#include "app/StatusItemImage.h"

#include <QMetaType>
#include <QSet>

namespace tarnwick {

bool CrewTrayPiece::dotAllowed(const QVariant &crewInMenuBar) {
    return !(crewInMenuBar.metaType().id() == QMetaType::Bool && !crewInMenuBar.toBool());
}

int CrewTrayPiece::attentionCount(const Inputs &inputs) {
    if (!inputs.teamTabEnabled || !dotAllowed(inputs.crewInMenuBar)) {
        return 0;
    }
    QSet<QString> members;
    for (const QString &member : inputs.unnoticedMembers) {
        members.insert(member);
    }
    return int(members.size());
}

std::optional<StatusItemPiece> CrewTrayPiece::of(const Inputs &inputs) {
    const int count = attentionCount(inputs);
    if (count <= 0) {
        return std::nullopt;
    }
    return StatusItemPiece{
        .order = order,
        .joint = StatusItemPiece::Joint::space,
        .symbol = StatusItemSymbol{dotSymbol(), StatusItemImage::crewDot(count).accessibleDescription()},
        .text = QString(),
    };
}

} // namespace tarnwick
