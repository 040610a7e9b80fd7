/*
 * Turns the model's current state into the words, chips, buttons and measures of the Awake views.
 * Each function reads the model afresh and keeps nothing, so the results are right only until the
 * next change. Most of them branch on the kind of hold, and several also on how many other
 * programs hold sleep off, because the computer may stay up after this one lets go. Remaining
 * times count from the model's `now`, not from the clock. The last few functions are plain
 * arithmetic for fitting the chips and drawing the countdown.
 */
#include "awake/AwakeModel.h"
#include "awake/AwakeText.h"
#include "awake/AwakeView.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Without a calendar, the choice of one is left to clockTime.
QString clock(const QDateTime &date, const icu::Calendar *calendar) {
    return calendar != nullptr ? AwakeText::clockTime(date, *calendar) : AwakeText::clockTime(date);
}

// Negative when `to` lies before `from`, and 0 when either date is invalid. The fraction is kept:
// 1,500 ms gives 1.5.
double secondsBetween(const QDateTime &from, const QDateTime &to) {
    return double(from.msecsTo(to)) / 1000.0;
}

// Keeps one name per entry, repeats included, so the list is as long as the count the texts use.
QStringList otherNames(const AwakeModel &model) {
    QStringList names;
    for (const AwakeOther &other : model.others())
        names.append(other.name);
    return names;
}

QStringList appsOn(const AwakeModel &model) {
    QStringList names;
    for (const AwakeSettings::App &app : model.settings().apps) {
        if (app.on)
            names.append(app.name);
    }
    return names;
}

// Skipped sessions are not counted, since workingSessions() leaves them out.
QString working(const AwakeModel &model) {
    return AwakeText::count(model.workingSessions().size(), QStringLiteral("agent"), QStringLiteral("agents"));
}

} // namespace

std::optional<AwakeView::Page> AwakeView::pageNamed(const QString &name) {
    // Compares with pageName() for every page, so the names are spelled in one place and a page
    // missing from `allPages` cannot be found.
    for (const Page page : allPages) {
        if (pageName(page) == name)
            return page;
    }
    return std::nullopt;
}

// Sends a request for the lid page to the overview on a machine without that page. Other pages
// pass through unchanged.
AwakeView::Page AwakeView::shownPage(Page page, bool lidAvailable) {
    if (page == Page::lid && !lidAvailable)
        return Page::overview;
    return page;
}

// Each result holds four texts in order: the line above, the large text, the explanation and a
// short form. The kinds of hold are tried one by one, and as<>() gives null for a kind that is not
// the current one. Code after the last of these tests therefore runs when none of the four kinds
// holds.
AwakeHeadline AwakeView::headline(const AwakeModel &model, const icu::Calendar *calendar) {
    const AwakeHold &hold = model.hold();
    const qsizetype others = model.others().size();
    const QString names = AwakeText::names(otherNames(model));
    // The verb agrees with the number of other programs: one "keeps", two or more "keep". With
    // none, the branches below do not use it.
    const QString keep = others == 1 ? QStringLiteral("keeps") : QStringLiteral("keep");
    const QString quiet = QString::number(model.settings().quietMinutes);
    if (const auto *q = hold.as<AwakeHold::Quiet>()) {
        const QString big = AwakeText::duration(secondsBetween(model.now(), q->until));
        const QString since = QStringLiteral("Quiet since ") + clock(q->since, calendar);
        // With other programs holding on, the end of the wait is not the start of sleep, so the
        // text promises only that Tarnwick lets go and names who keeps the computer up.
        if (others == 0)
            return {QStringLiteral("All done. Sleeps in"), big,
                    since + QStringLiteral(". New work starts the wait again."), since};
        return {QStringLiteral("All done. Tarnwick lets go in"), big,
                names + QLatin1Char(' ') + keep + QStringLiteral(" it up after that."), since};
    }
    if (const auto *t = hold.as<AwakeHold::Timer>()) {
        // A timer without an end has no remaining time to show, and this return also guards the
        // uses of `until` below.
        if (!t->until)
            return {QStringLiteral("Staying awake"), QStringLiteral("Until you say"),
                    QStringLiteral("Or until a limit steps in."), QStringLiteral("Until you turn it off")};
        const QString at = clock(*t->until, calendar);
        return {QStringLiteral("Staying awake until ") + at,
                AwakeText::duration(secondsBetween(model.now(), *t->until)), QStringLiteral("Whatever the agents do."),
                QStringLiteral("Until ") + at};
    }
    if (const auto *a = hold.as<AwakeHold::Apps>()) {
        // Names the first app alone, even when several are open, and falls back to "An app" if the
        // hold lists none.
        return {QStringLiteral("Staying awake while it is open"),
                a->names.isEmpty() ? QStringLiteral("An app") : a->names.first(),
                QStringLiteral("Sleeps as usual once it is closed."), QStringLiteral("Sleeps once it is closed")};
    }
    if (hold.as<AwakeHold::Agents>() != nullptr) {
        const QString shortText = QStringLiteral("Sleeps ") + quiet + QStringLiteral(" min after the last one");
        if (others == 0)
            return {QStringLiteral("Staying awake for"), working(model),
                    QStringLiteral("Sleeps ") + quiet + QStringLiteral(" minutes after the last one finishes."),
                    shortText};
        return {QStringLiteral("Staying awake for"), working(model),
                QStringLiteral("Tarnwick lets go ") + quiet + QStringLiteral(" minutes after the last one finishes. ") +
                    names + QLatin1Char(' ') + keep + QStringLiteral(" it up after that."),
                shortText};
    }
    // No hold of its own from here on, so the text depends on the others alone.
    if (others == 0)
        return {QStringLiteral("Nothing is keeping it up"), QStringLiteral("Free to sleep"), QString(),
                QStringLiteral("Sleeps as usual")};
    // One program is named, several are only counted: three give "3 other apps".
    return {QStringLiteral("Kept awake by"),
            others == 1 ? names : QString::number(others) + QStringLiteral(" other apps"),
            QStringLiteral("Tarnwick is not holding your computer awake."), QStringLiteral("Not by Tarnwick")};
}

// The short, two-part counterpart of headline(). It tests the holds in the same order, so a new
// kind of hold needs a branch in both.
AwakeView::SceneLine AwakeView::reasonLine(const AwakeModel &model, const icu::Calendar *calendar) {
    const AwakeHold &hold = model.hold();
    const qsizetype others = model.others().size();
    if (const auto *q = hold.as<AwakeHold::Quiet>()) {
        // Says "Lets go in" when another program is also holding, since the computer will then not
        // sleep when the time is up.
        return {QStringLiteral("All done."),
                (others >= 1 ? QStringLiteral("Lets go in ") : QStringLiteral("Sleeps in ")) +
                    AwakeText::duration(secondsBetween(model.now(), q->until)) + QLatin1Char('.')};
    }
    if (const auto *t = hold.as<AwakeHold::Timer>()) {
        if (!t->until)
            return {QStringLiteral("Staying awake"), QStringLiteral("until you say.")};
        return {QStringLiteral("Awake until ") + clock(*t->until, calendar) + QLatin1Char(','),
                AwakeText::duration(secondsBetween(model.now(), *t->until)) + QStringLiteral(" to go.")};
    }
    if (const auto *a = hold.as<AwakeHold::Apps>()) {
        return {QStringLiteral("Awake while"),
                (a->names.isEmpty() ? QStringLiteral("an app") : a->names.first()) + QStringLiteral(" is open.")};
    }
    if (hold.as<AwakeHold::Agents>() != nullptr)
        return {QStringLiteral("Awake for ") + working(model) + QLatin1Char(','), QStringLiteral("until they finish.")};
    if (others == 0)
        return {QStringLiteral("Free to sleep."), QStringLiteral("Nothing holds it up.")};
    if (others == 1)
        return {AwakeText::names(otherNames(model)), QStringLiteral("keeps the light on.")};
    return {QString::number(others) + QStringLiteral(" other apps"), QStringLiteral("keep the light on.")};
}

// Collects up to three chips in a fixed order: waiting agents, battery limit, lid. The lid chip is
// added in every case, so the list is never empty.
QList<AwakeChip> AwakeView::lidLine(const AwakeModel &model) {
    QList<AwakeChip> chips;
    const AwakeSettings &settings = model.settings();
    const qsizetype waiting = model.waitingSessions().size();
    // Shown only while agents are what holds the computer and the setting lets waiting ones extend
    // that hold. Under a timer, for instance, the extra minutes have no bearing.
    if (model.hold().as<AwakeHold::Agents>() != nullptr && waiting >= 1 &&
        settings.waiting.kind == AwakeSettings::Waiting::Kind::hold) {
        chips.append({QString::number(waiting) + QStringLiteral(" waiting on you: up to ") +
                          QString::number(settings.waiting.minutes) + QStringLiteral(" min more"),
                      AwakeChip::Tone::warn, false});
    }
    // The battery limit is left out on mains power, where the battery is not running down.
    if (settings.batteryFloor && !model.power().onPower) {
        // Widened to 64 bits so that the subtraction below cannot overflow, whatever number the
        // settings hold.
        const std::int64_t percent = *settings.batteryFloor;
        // The chip turns to a warning within 10 points of the limit. With a limit of 20, a battery
        // at 31 is still plain and one at 30 warns.
        const bool plenty = std::int64_t(model.power().battery) - percent > 10;
        chips.append({QStringLiteral("Stops at ") + QString::number(percent) + QLatin1Char('%'),
                      plenty ? AwakeChip::Tone::plain : AwakeChip::Tone::warn, false});
    }
    if (model.lidAvailable() && model.canCloseLid())
        chips.append({QStringLiteral("You can close the lid"), AwakeChip::Tone::good, true});
    else
        chips.append({QStringLiteral("Sleeps if you close the lid"), AwakeChip::Tone::plain, false});
    return chips;
}

// The flag is true for the first button and false for the rest, so each list has exactly one.
// During the quiet wait both directions are offered, because the user may want to extend the hold
// or end it at once.
QList<AwakeView::Button> AwakeView::actions(const AwakeModel &model) {
    const AwakeHold &hold = model.hold();
    if (hold.isNone())
        return {{QStringLiteral("Keep awake"), Action::keepAwake, true},
                {QStringLiteral("1 h"), Action::oneHour, false},
                {QStringLiteral("For a set time"), Action::forSetTime, false}};
    if (hold.as<AwakeHold::Quiet>() != nullptr)
        return {{QStringLiteral("Keep awake"), Action::keepAwake, true},
                {QStringLiteral("Let it sleep"), Action::letSleep, false}};
    // Reached under a timer, app or agent hold, where ending the hold is the one action offered.
    return {{QStringLiteral("Let it sleep"), Action::letSleep, true}};
}

// The lighthouse stands for anything keeping the computer up, other programs included, while
// artGlow() asks for a hold of Tarnwick's own. With only others holding, the lighthouse is
// therefore shown without its glow.
QString AwakeView::artKind(const AwakeModel &model) {
    return !model.hold().isNone() || !model.others().isEmpty() ? QStringLiteral("lighthouse") : QStringLiteral("moon");
}

bool AwakeView::artGlow(const AwakeModel &model) {
    return !model.hold().isNone();
}

bool AwakeView::showsCountdown(const AwakeModel &model) {
    return model.hold().as<AwakeHold::Quiet>() != nullptr;
}

bool AwakeView::showsChips(const AwakeModel &model) {
    return !model.hold().isNone();
}

QString AwakeView::agentsCaption(const AwakeModel &model) {
    const AwakeSettings &settings = model.settings();
    if (!settings.agents)
        return QStringLiteral("Off. The computer sleeps as usual while they work.");
    return QStringLiteral("Until ") + QString::number(settings.quietMinutes) +
           QStringLiteral(" min after the last one finishes.");
}

QString AwakeView::appsCaption(const AwakeModel &model) {
    const QStringList on = appsOn(model);
    if (on.isEmpty())
        return QStringLiteral("Pick apps that should hold it, like Codex.");
    // The verb follows the number of apps switched on, not of those now open: one "holds", several
    // "hold".
    return AwakeText::names(on) + (on.size() == 1 ? QStringLiteral(" holds") : QStringLiteral(" hold")) +
           QStringLiteral(" it while open.");
}

// Fits a small tag: one app goes by its name, and from two on only the number is given.
QString AwakeView::appsTag(const AwakeModel &model) {
    const QStringList on = appsOn(model);
    if (on.isEmpty())
        return QStringLiteral("Off");
    if (on.size() == 1)
        return on.first();
    return QString::number(on.size()) + QStringLiteral(" apps");
}

QString AwakeView::limitsCaption(const AwakeModel &model) {
    const AwakeSettings &settings = model.settings();
    const auto &percent = settings.batteryFloor;
    const auto &hours = settings.longestHours;
    if (!percent && !hours)
        return QStringLiteral("Nothing stops it once it is holding.");
    // The case with neither limit has returned above, so `hours` must have a value here. In the
    // same way `percent` has one in the next case.
    if (!percent)
        return QStringLiteral("Lets go after ") + QString::number(*hours) + QStringLiteral(" h.");
    if (!hours)
        return QStringLiteral("Lets go below ") + QString::number(*percent) + QStringLiteral("% battery.");
    return QStringLiteral("Lets go below ") + QString::number(*percent) + QStringLiteral("% battery or after ") +
           QString::number(*hours) + QStringLiteral(" h.");
}

QString AwakeView::limitsSummary(const AwakeModel &model) {
    const AwakeSettings &settings = model.settings();
    QStringList parts;
    if (settings.batteryFloor)
        parts.append(QStringLiteral("Below ") + QString::number(*settings.batteryFloor) + QLatin1Char('%'));
    if (settings.longestHours)
        parts.append(QStringLiteral("after ") + QString::number(*settings.longestHours) + QStringLiteral(" h"));
    if (parts.isEmpty())
        return QStringLiteral("None");
    // The dot appears only between two parts: limits of 20 and 8 give "Below 20% · after 8 h".
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Finds how many chips from the front fit on one line by trying all of them first and dropping the
// last until the rest fit. Widths of 100, 150 and 140 in a space of 300 need 402 with two gaps,
// which is too much. The first two need 256, so the answer is 2.
int AwakeView::chipRun(const QList<double> &widths, double available) {
    // The line never uses more than 400, however much space there is.
    const double room = std::min(available, 400.0);
    for (qsizetype count = widths.size(); count > 1; --count) {
        // There is one gap of 6 fewer than there are chips.
        double total = 6.0 * double(count - 1);
        for (qsizetype i = 0; i < count; ++i)
            total += widths[i];
        if (total <= room)
            return int(count);
    }
    // The loop stops before a single chip, so one is shown even if it is wider than the space.
    // Only an empty list gives 0.
    return widths.isEmpty() ? 0 : 1;
}

double AwakeView::countdownFraction(const QDateTime &since, const QDateTime &until, const QDateTime &now) {
    // At least one second, so that equal or reversed dates cannot lead to a division by zero or a
    // negative total.
    const double total = std::max(secondsBetween(since, until), 1.0);
    // The part of the wait already gone, so it grows with time: 150 seconds into a wait of 600
    // gives 0.25.
    const double fraction = secondsBetween(since, now) / total;
    if (!(fraction > 0)) // below zero, or dates that are not valid
        return 0;
    return std::min(fraction, 1.0);
}

double AwakeView::countdownFill(double width, double fraction) {
    // Keeps a sliver of 8 visible at the start. For a width of 200, a fraction of 0.02 would give
    // 4 and is raised to 8, while 0.25 gives 50.
    return std::max(width * fraction, 8.0);
}

QString AwakeView::countdownValue(double fraction) {
    // Rounds down so that "100 percent" is not reached early: 0.999 still reads "99 percent".
    return QString::number(int(std::floor(fraction * 100.0))) + QStringLiteral(" percent");
}

} // namespace tarnwick
