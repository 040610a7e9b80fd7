#include "crew/team/TeamLibraryStanding.h"
#include "crew/team/TeamParts.h"

#include <gtest/gtest.h>

#include <limits>

using tarnwick::CommunityStanding;
using tarnwick::ShareBar;
using tarnwick::TeamLibraryStanding;
using tarnwick::TeamLoadingCard;
using tarnwick::TeamPill;
using tarnwick::TriageButton;

namespace {

using Tone = TeamPill::Tone;
using Kind = CommunityStanding::Kind;
using Details = TeamLibraryStanding::Details;
using Action = TeamLibraryStanding::Action;

TEST(TeamPillTest, EachToneHasItsTextAndCapsuleColours) {
    const struct {
        Tone tone;
        const char *text;
        const char *fill;
    } cases[] = {
        {Tone::brand, "accentText", "accentTint"},
        {Tone::warning, "warn", "warnTint"},
        {Tone::critical, "danger", "dangerTint"},
        {Tone::success, "good", "goodTint"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TeamPill::textColor(c.tone), QString::fromLatin1(c.text));
        EXPECT_EQ(TeamPill::fillColor(c.tone), QString::fromLatin1(c.fill));
    }
}

TEST(TriageButtonTest, TheCapsuleDarkensWhileHoveredProminentOrNot) {
    EXPECT_EQ(TriageButton::fillColor(true, false), QStringLiteral("accent"));
    EXPECT_EQ(TriageButton::fillColor(true, true), QStringLiteral("accentHover"));
    EXPECT_EQ(TriageButton::fillColor(false, false), QStringLiteral("page"));
    EXPECT_EQ(TriageButton::fillColor(false, true), QStringLiteral("rowHover"));
    EXPECT_EQ(TriageButton::textColor(true), QStringLiteral("onAccent"));
    EXPECT_EQ(TriageButton::textColor(false), QStringLiteral("ink"));
}

TEST(ShareBarTest, TheFillIsNothingAtZeroAtLeastRoundWhenTinyAndNeverPastTheTrack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double fraction;
        double width;
    } cases[] = {
        {0, 0},      {-0.5, 0},  {nan, 0},   // only the track
        {0.001, 6},  {0.02, 6},  // as wide as the bar is high
        {0.5, 100},  {1, 200},   {1.5, 200}, // the share, clamped to the track
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(ShareBar::fillWidth(200, 6, c.fraction), c.width) << c.fraction;
    }
    // A track narrower than the bar is high still bounds the fill.
    EXPECT_DOUBLE_EQ(ShareBar::fillWidth(4, 6, 0.1), 4);
    EXPECT_DOUBLE_EQ(ShareBar::fillWidth(0, 6, 0.5), 0);
}

TEST(TeamLoadingCardTest, DotsUntilThereIsProgressAndThePercentageAsItsValue) {
    EXPECT_FALSE(TeamLoadingCard::showsPercent(0));
    EXPECT_FALSE(TeamLoadingCard::showsPercent(-1));
    EXPECT_TRUE(TeamLoadingCard::showsPercent(0.004));
    EXPECT_EQ(TeamLoadingCard::accessibleValue(0), QStringLiteral("0%"));
    EXPECT_EQ(TeamLoadingCard::accessibleValue(0.004), QStringLiteral("<1%"));
    EXPECT_EQ(TeamLoadingCard::accessibleValue(0.425), QStringLiteral("43%"));
    EXPECT_EQ(TeamLoadingCard::title(), QStringLiteral("Reading this week’s runs"));
    EXPECT_EQ(TeamLoadingCard::accessibleName(), QStringLiteral("Reading this week's runs"));
}

TEST(TeamLibraryStandingTest, EveryStandingShowsItsPillDetailsMenuItemAndSummary) {
    const QString wren = QStringLiteral("Wren");
    const QString none;
    const struct {
        CommunityStanding standing;
        std::optional<TeamLibraryStanding::Pill> pill;
        Details details;
        QString message;
        QString lineColor;
        QString linkTitle;
        Action linkAction;
        QString menuTitle;
        bool makesMore;
    } cases[] = {
        {CommunityStanding::changesRequested(QStringLiteral("Shorter please")),
         TeamLibraryStanding::Pill{QStringLiteral("Changes asked"), Tone::warning}, Details::box,
         QStringLiteral("Changes asked: Shorter please"), none, QStringLiteral("Edit and resubmit"), Action::share,
         none, false},
        {CommunityStanding::changesRequested(std::nullopt),
         TeamLibraryStanding::Pill{QStringLiteral("Changes asked"), Tone::warning}, Details::box,
         QStringLiteral("The library asked for changes."), none, QStringLiteral("Edit and resubmit"), Action::share,
         none, false},
        {CommunityStanding::rejected(QStringLiteral("Too close to Quill.")), std::nullopt, Details::line,
         QStringLiteral("Not taken for the library. Too close to Quill."), QStringLiteral("secondaryText"), none,
         Action::none, QStringLiteral("Submit to the library…"), true},
        {CommunityStanding::rejected(std::nullopt), std::nullopt, Details::line,
         QStringLiteral("Not taken for the library."), QStringLiteral("secondaryText"), none, Action::none,
         QStringLiteral("Submit to the library…"), true},
        {CommunityStanding::updateAvailable(3),
         TeamLibraryStanding::Pill{QStringLiteral("Update available"), Tone::brand}, Details::box,
         QStringLiteral("Update available: version 3 is in the library."), none, QStringLiteral("See the update"),
         Action::seeUpdate, none, false},
        {CommunityStanding::plain(Kind::canSubmit), std::nullopt, Details::none, none, none, none, Action::none,
         QStringLiteral("Submit to the library…"), true},
        {CommunityStanding::plain(Kind::inReview), std::nullopt, Details::line,
         QStringLiteral("Waiting for review in the library."), QStringLiteral("secondaryText"), none, Action::none,
         none, false},
        {CommunityStanding::plain(Kind::listed), std::nullopt, Details::line,
         QStringLiteral("In the library. Others can hire Wren now."), QStringLiteral("good"), none, Action::none,
         QStringLiteral("Send an update to the library…"), true},
        {CommunityStanding::plain(Kind::current), std::nullopt, Details::none, none, none, none, Action::none, none,
         false},
        {CommunityStanding::plain(Kind::gone),
         TeamLibraryStanding::Pill{QStringLiteral("Left the library"), Tone::warning}, Details::line,
         QStringLiteral("No longer in the library. Your copy stays as it is."), QStringLiteral("secondaryText"), none,
         Action::none, none, false},
    };
    for (const auto &c : cases) {
        const TeamLibraryStanding shown = TeamLibraryStanding::of(c.standing, wren);
        SCOPED_TRACE(static_cast<int>(c.standing.kind));
        EXPECT_EQ(shown.pill, c.pill);
        EXPECT_EQ(shown.details, c.details);
        EXPECT_EQ(shown.message, c.message);
        EXPECT_EQ(shown.lineColor, c.lineColor);
        EXPECT_EQ(shown.linkTitle, c.linkTitle);
        EXPECT_EQ(shown.linkAction, c.linkAction);
        EXPECT_EQ(shown.menuTitle, c.menuTitle);
        EXPECT_EQ(shown.makesMore, c.makesMore);
    }
}

} // namespace
