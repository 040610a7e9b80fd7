#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <unicode/calendar.h>

#include <array>
#include <optional>

namespace tarnwick {

class AwakeModel;

// The four-part description of the current hold: the lead-in words, the value after them, one sentence that
// explains it (possibly empty) and a compact phrase.
struct AwakeHeadline {
    QString label;
    QString big;
    QString line;
    QString shortText;

    bool operator==(const AwakeHeadline &) const = default;
};

// One status capsule under the overview's scene.
struct AwakeChip {
    enum class Tone { good, busy, warn, plain };
    QString text;
    Tone tone = Tone::plain;
    bool tick = false;

    bool operator==(const AwakeChip &) const = default;
};

// The Awake feature's pages (the shell keeps the current one inside its place) and the overview's texts. Every
// text is computed from the model's published state; times count from the model's `now`. A null calendar
// stands for the user's calendar and time zone.
struct AwakeView {
    AwakeView() = delete;

    enum class Page { overview, sessions, agents, timer, apps, lid, limits, log };

    // Every page in order.
    static constexpr std::array<Page, 8> allPages{Page::overview, Page::sessions, Page::agents, Page::timer,
                                                  Page::apps,     Page::lid,      Page::limits, Page::log};

    // The case's name ("overview" … "log"), for logs and tests.
    static QString pageName(Page page);
    // The page of that name; none for any other string.
    static std::optional<Page> pageNamed(const QString &name);
    // The page the switch shows for `page`: the overview stands in for the lid page on a machine without the
    // lid-closed helper, so that a place naming it never shows a helper that does not exist.
    static Page shownPage(Page page, bool lidAvailable);

    // The scene's two title lines.
    struct SceneLine {
        QString top;
        QString accent;
        bool operator==(const SceneLine &) const = default;
    };

    // The quick action buttons under the scene, in order; the first is the primary one.
    enum class Action { keepAwake, oneHour, forSetTime, letSleep };
    struct Button {
        QString title;
        Action action = Action::keepAwake;
        bool primary = false;
        bool operator==(const Button &) const = default;
    };

    static AwakeHeadline headline(const AwakeModel &model, const icu::Calendar *calendar = nullptr);
    static SceneLine reasonLine(const AwakeModel &model, const icu::Calendar *calendar = nullptr);
    // The status chips in display order; the lid chip is always the last.
    static QList<AwakeChip> lidLine(const AwakeModel &model);
    static QList<Button> actions(const AwakeModel &model);
    // "lighthouse" while anything holds sleep off (this app or another), else "moon"; the glow only while this
    // app holds it.
    static QString artKind(const AwakeModel &model);
    static bool artGlow(const AwakeModel &model);
    // The countdown and the chips show only while a hold is on.
    static bool showsCountdown(const AwakeModel &model);
    static bool showsChips(const AwakeModel &model);

    static QString agentsCaption(const AwakeModel &model);
    static QString appsCaption(const AwakeModel &model);
    static QString appsTag(const AwakeModel &model);
    static QString limitsCaption(const AwakeModel &model);
    static QString limitsSummary(const AwakeModel &model);

    // How many leading chips of these natural widths fit side by side, 6 apart, in `available` (and at most
    // 400): all of them, then one fewer, down to the first alone, which is taken when nothing fits. 0 for no
    // chips.
    static int chipRun(const QList<double> &widths, double available);

    // The countdown bar: the part of the quiet time gone by, 0 to 1, over a total of at least a second.
    static double countdownFraction(const QDateTime &since, const QDateTime &until, const QDateTime &now);
    // The filled part's width over a bar of `width`: at least 8 points.
    static double countdownFill(double width, double fraction);
    // "42 percent": the whole part of the fraction in percent.
    static QString countdownValue(double fraction);
};

// Hashes the page's position in the order above.
size_t qHash(AwakeView::Page page, size_t seed = 0) noexcept;

} // namespace tarnwick
