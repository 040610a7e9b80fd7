#pragma once

#include "crew/engine/Calendar.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace tarnwick {

// One job of the crew calendar: which member is asked to do what, in which folders, and when. Dates are
// seconds since 1970-01-01T00:00:00Z.
struct CrewJob {
    enum class Repeats { once, daily, weekdays, weekly, monthly };
    // Every repeat, in the order they are offered.
    static constexpr std::array<Repeats, 5> allRepeats{Repeats::once, Repeats::daily, Repeats::weekdays,
                                                       Repeats::weekly, Repeats::monthly};
    // The stored word of a repeat ("once", "daily", ...), and back; nothing for any other word.
    static QString repeatsText(Repeats repeats);
    static std::optional<Repeats> repeatsFromText(const QString &text);

    // The most days one search for occurrences looks at, and how far ahead next() looks.
    static constexpr int maximumDays = 400;
    static constexpr int nextDays = 370;

    QUuid id;
    QString agent;  // the member's agent id, the name of its agent file without ".md"
    QString task;   // the instruction given at every run
    QString folder; // the first folder; may be empty
    std::optional<QStringList> otherFolders;
    Repeats repeats = Repeats::once;
    // The first due time: its hour and minute are those of every occurrence, its weekday anchors a weekly job
    // and its day of the month a monthly one; nothing is due before it.
    double first = 0;
    bool paused = false;
    std::optional<bool> asksFirst; // absent counts as false

    bool operator==(const CrewJob &) const = default;

    // `folder`, then `otherFolders`, without empty texts (repeats stay).
    QStringList folders() const;
    // The first element becomes `folder` (empty for an empty list), the rest `otherFolders` (absent unless
    // there are at least two).
    void setFolders(const QStringList &folders);

    // The due times from `from` to `to` (both included), ascending, at most one a day, looking at no more than
    // the first 400 days of the window. Daylight-saving days: a skipped time moves forward to the next time
    // that exists, a repeated one takes the first of the two.
    std::vector<double> occurrences(double from, double to, const Calendar &calendar) const;
    // The first due time strictly after `after`, looking 370 days ahead; paused or not.
    std::optional<double> next(double after, const Calendar &calendar) const;
    // The repeat in words: "Every Tuesday at 09:30", "On 5 March at 14:00", ...
    QString schedule(const Calendar &calendar) const;

private:
    std::vector<double> occurrences(double from, double to, const Calendar &calendar, std::size_t limit) const;
};

} // namespace tarnwick
