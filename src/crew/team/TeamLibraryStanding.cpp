#include "crew/team/TeamLibraryStanding.h"

namespace tarnwick {

namespace {

const QString submitTitle = QStringLiteral("Submit to the library…");

} // namespace

TeamLibraryStanding TeamLibraryStanding::of(const CommunityStanding &standing, const QString &displayName) {
    using Kind = CommunityStanding::Kind;
    TeamLibraryStanding shown;
    switch (standing.kind) {
    case Kind::changesRequested:
        shown.pill = Pill{QStringLiteral("Changes asked"), TeamPill::Tone::warning};
        shown.details = Details::box;
        shown.message = standing.note ? QStringLiteral("Changes asked: ") + *standing.note
                                      : QStringLiteral("The library asked for changes.");
        shown.linkTitle = QStringLiteral("Edit and resubmit");
        shown.linkAction = Action::share;
        break;
    case Kind::rejected:
        shown.details = Details::line;
        shown.message = QStringLiteral("Not taken for the library.");
        if (standing.note) {
            shown.message += QLatin1Char(' ') + *standing.note;
        }
        shown.lineColor = QStringLiteral("secondaryText");
        shown.menuTitle = submitTitle;
        shown.makesMore = true;
        break;
    case Kind::updateAvailable:
        shown.pill = Pill{QStringLiteral("Update available"), TeamPill::Tone::brand};
        shown.details = Details::box;
        shown.message = QStringLiteral("Update available: version %1 is in the library.").arg(standing.version);
        shown.linkTitle = QStringLiteral("See the update");
        shown.linkAction = Action::seeUpdate;
        break;
    case Kind::canSubmit:
        shown.menuTitle = submitTitle;
        shown.makesMore = true;
        break;
    case Kind::inReview:
        shown.details = Details::line;
        shown.message = QStringLiteral("Waiting for review in the library.");
        shown.lineColor = QStringLiteral("secondaryText");
        break;
    case Kind::listed:
        shown.details = Details::line;
        shown.message = QStringLiteral("In the library. Others can hire ") + displayName + QStringLiteral(" now.");
        shown.lineColor = QStringLiteral("good");
        shown.menuTitle = QStringLiteral("Send an update to the library…");
        shown.makesMore = true;
        break;
    case Kind::current:
        break;
    case Kind::gone:
        shown.pill = Pill{QStringLiteral("Left the library"), TeamPill::Tone::warning};
        shown.details = Details::line;
        shown.message = QStringLiteral("No longer in the library. Your copy stays as it is.");
        shown.lineColor = QStringLiteral("secondaryText");
        break;
    }
    return shown;
}

} // namespace tarnwick
