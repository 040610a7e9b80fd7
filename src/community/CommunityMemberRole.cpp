#include "community/CommunityDraft.h"
#include "community/CommunityRecords.h"

#include "crew/team/CrewText.h"

namespace tarnwick {

namespace {

CrewRole::Pronoun pronounOf(const QString &text) {
    const QString lower = crewtext::lowerCased(text);
    if (lower == QLatin1String("she")) {
        return CrewRole::Pronoun::she;
    }
    if (lower == QLatin1String("he")) {
        return CrewRole::Pronoun::he;
    }
    return CrewRole::Pronoun::they;
}

} // namespace

CrewRole CommunityMember::crewRole() const {
    // The member has passed the verifier's checks; this only shapes its texts for an agent file.
    CrewRole role;
    role.id = id;
    role.name = CrewRole::singleLine(name);
    role.face = QStringLiteral("community-") + id;
    role.title = CrewRole::singleLine(title);
    role.townJob = CrewRole::singleLine(townJob);
    role.pronoun = pronounOf(pronoun);
    role.quote = CrewRole::singleLine(quote);
    role.does = CrewRole::singleLine(does);
    role.works = CrewRole::singleLine(works);
    role.touches = CrewRole::singleLine(touches);
    role.firstJob = CrewRole::singleLine(firstJob);
    role.tools = CommunityDraft::allowedToolsIn(tools);
    role.instructions = CommunityDraft::trimmingWhiteSpace(CommunityDraft::normalized(instructions));
    role.community = CrewRole::Community{id, agentVersion};
    return role;
}

} // namespace tarnwick
