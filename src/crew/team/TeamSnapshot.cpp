/*
 * Works out the name a member is shown under: a persona's own name wins, else one derived from
 * `name`.
 */
#include "crew/team/TeamSnapshot.h"

#include "crew/team/CrewText.h"

namespace tarnwick {

QString TeamMember::derivedName(const QString &name) {
    QString spaced = name;
    spaced.replace(u'-', u' ').replace(u'_', u' ');
    return crewtext::upperCaseFirst(spaced);
}

QString TeamMember::displayName() const {
    return persona ? persona->name : derivedName(name);
}

} // namespace tarnwick
