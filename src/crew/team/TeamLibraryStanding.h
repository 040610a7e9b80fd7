#pragma once

#include "community/CommunitySubmissions.h"
#include "crew/team/TeamParts.h"

#include <QString>

#include <optional>

namespace tarnwick {

// What a member row shows of the member's standing with the community library: the header's pill, a line or a
// box with a link in the details, an item of the "More" menu and the word in the header's spoken summary.
struct TeamLibraryStanding {
    // Where the details' link and the menu item lead.
    enum class Action { none, share, seeUpdate };
    // The details: nothing, a one-colour line, or a tinted box with a link.
    enum class Details { none, line, box };

    struct Pill {
        QString text;
        TeamPill::Tone tone = TeamPill::Tone::brand;
        bool operator==(const Pill &) const = default;
    };

    std::optional<Pill> pill; // the header's pill and the summary's last word, when no attention pill takes over
    Details details = Details::none;
    QString message;
    QString lineColor;    // a line's palette colour
    QString linkTitle;    // a box's link
    Action linkAction = Action::none;
    QString menuTitle;    // empty: no menu item; the item always calls share
    bool makesMore = false; // the "More" menu is shown for this standing alone

    bool operator==(const TeamLibraryStanding &) const = default;

    // What `standing` shows for the member named `displayName`.
    static TeamLibraryStanding of(const CommunityStanding &standing, const QString &displayName);
};

} // namespace tarnwick
