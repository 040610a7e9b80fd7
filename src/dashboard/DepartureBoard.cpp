/*
 * Turns one race board's input into what its flaps show and what is read out, and times the flips
 * and swipes around it. The row, kudos and speech functions keep no state, and in all of them a
 * message takes the place of the race. FlapFlip and SwipeRules do keep state between calls.
 * Neither reads a clock: the caller passes the current time in, and it has to come from one steady
 * source for the phases and quiet times to add up.
 */
#include "dashboard/DepartureBoard.h"

#include "dashboard/DashboardDecode.h"
#include "dashboard/DashboardView.h"

#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace DepartureBoard {

namespace {

const QString space = QStringLiteral(" ");

// The one gate to a slot's data: a message hides the race even when both are set. The pointer
// leads into the input's own rows, so it is good only while that input lives and its rows stay
// unchanged.
const DashboardRace::Row *dataRow(const Input &input, int slot) {
    if (input.message || !input.race || slot < 0 || slot >= static_cast<int>(input.race->rows.size())) {
        return nullptr;
    }
    return &input.race->rows[static_cast<std::size_t>(slot)];
}

// Moves are keyed by the row's own name, not by the folded name or "YOU" on the flaps. A name
// without an entry counts as 0, which shows no arrow.
qint64 moveOf(const Input &input, const QString &name) {
    return input.moves.value(name, 0);
}

// "NOBODY YET" read as "Nobody Yet".
QString capitalizedWords(const QString &text) {
    QString out = text.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return out;
}

QString sentence(const Input &input, const DashboardRace::Row &row) {
    QString text = QString::number(row.rank) + QStringLiteral(", ") + (row.isYou ? QStringLiteral("you") : row.name) +
                   QStringLiteral(", ") + DashboardDecode::valueText(row.value, input.metric);
    const qint64 move = moveOf(input, row.name);
    if (move > 0) {
        text += QStringLiteral(", up ") + QString::number(move);
    } else if (move < 0) {
        text += QStringLiteral(", down ") + QString::number(-move);
    }
    if (input.reactions) {
        const QMap<QString, qint64> counts = input.reactions->counts.value(row.userId);
        if (!counts.isEmpty()) {
            QStringList items;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                items << QString::number(it.value()) + space + it.key();
            }
            items.sort();
            text += QStringLiteral(", reactions ") + items.join(QStringLiteral(", "));
        }
    }
    return text;
}

} // namespace

QString Kudos::label() const {
    // An emoji without a positive total falls through to the plus or to nothing. The user's own
    // row is not reactable but still shows the emoji others gave it.
    if (emoji && total > 0) {
        return QStringLiteral("emoji");
    }
    return reactable ? QStringLiteral("plus") : QStringLiteral("none");
}

int rowCount(const Input &input) {
    if (!input.message && input.race && !input.race->rows.empty()) {
        return std::min(static_cast<int>(input.race->rows.size()), maxRows);
    }
    // Three slots leave a middle one, slot 1, where rows() puts the message. A missing or empty
    // race gives three slots as well.
    return 3;
}

double contentHeight(int rows) {
    // The extra row height equals the header and its gap, 12 + 6 = 18, and gaps lie only between
    // rows. Seven rows give 18 × 8 + 3 × 6 = 162.
    return rowHeight * (rows + 1) + rowGap * (rows - 1);
}

int nameCells(double width, bool withReactions) {
    const double room = width - 140 - (withReactions ? 41 : 0);
    const double cells = std::trunc(room / 12);
    // Width 300 leaves 160, so 13 cells, or 119 and 9 cells with reactions. The finite check and
    // the cap of 200 keep the cast to int within range; a negative room also ends at 6.
    if (!std::isfinite(cells) || cells < 7) {
        return 6;
    }
    return static_cast<int>(std::min(cells, 200.0));
}

double nameWidth(int cells) {
    // Each cell takes its width of 11 and a gap of 1, but no gap follows the last: 13 cells are
    // 155 wide.
    return 12.0 * cells - 1;
}

QString columnTitle(const QString &metric) {
    if (metric == QLatin1String("lines_net")) {
        return QStringLiteral("LINES");
    }
    if (metric == QLatin1String("prs")) {
        return QStringLiteral("PRS");
    }
    if (metric == QLatin1String("active_seconds")) {
        return QStringLiteral("TIME");
    }
    return DashboardRank::title(metric).toUpper();
}

QString foldedName(const QString &name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || nfd == nullptr) {
        return name.toUpper();
    }
    // Both sides hold UTF-16 code units, so the text passes between Qt and ICU without conversion.
    const icu::UnicodeString source(reinterpret_cast<const char16_t *>(name.utf16()),
                                    static_cast<int32_t>(name.size()));
    const icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status)) {
        return name.toUpper();
    }
    icu::UnicodeString bare;
    // After decomposition ë is an e followed by a separate mark, and dropping the non-spacing
    // marks leaves the e. The loop steps by whole code points, so surrogate pairs stay together.
    // Letters that have no decomposition, such as ø, keep their shape.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            bare.append(c);
        }
        i += U16_LENGTH(c);
    }
    bare.foldCase();
    // The fixed locale keeps the result the same on every system; under Turkish rules i would
    // become a dotted capital.
    bare.toUpper(icu::Locale("en"));
    return QString(reinterpret_cast<const QChar *>(bare.getBuffer()), bare.length());
}

QString valueText(double value, const QString &metric) {
    if (metric == QLatin1String("active_seconds")) {
        return DashboardView::durationText(value);
    }
    return DashboardDecode::grouped(value);
}

std::vector<RowView> rows(const Input &input) {
    std::vector<RowView> out;
    const int count = rowCount(input);
    out.reserve(static_cast<std::size_t>(count));
    for (int slot = 0; slot < count; ++slot) {
        // Blank columns hold a space rather than empty text, and a slot without data keeps them.
        RowView view{space, space, space, space};
        if (const DashboardRace::Row *row = dataRow(input, slot)) {
            view.dataRow = slot;
            view.rank = QString::number(row->rank);
            view.name = row->isYou ? QStringLiteral("YOU") : foldedName(row->name);
            view.value = valueText(row->value, input.metric);
            view.tone = row->isYou ? Tone::you : Tone::ordinary;
            const qint64 move = moveOf(input, row->name);
            if (move > 0) {
                view.arrow = QStringLiteral("▲");
                view.arrowTone = Arrow::up;
            } else if (move < 0) {
                view.arrow = QStringLiteral("▼");
                view.arrowTone = Arrow::down;
            }
        } else if (input.message && slot == 1) {
            view.name = *input.message;
            view.dimName = true;
        }
        out.push_back(view);
    }
    return out;
}

std::optional<QString> shownEmoji(const QMap<QString, qint64> &counts, const std::optional<QString> &mine) {
    // The user's own choice wins even when the counts do not list it.
    if (mine) {
        return mine;
    }
    std::optional<QString> best;
    qint64 most = 0;
    // QMap walks its keys in sorted order, so the first of equal counts is the one that sorts first.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Only a strictly larger count replaces the best so far, which is what keeps the first of
        // equals.
        if (!best || it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

Kudos kudos(const Input &input, int slot) {
    Kudos out;
    const DashboardRace::Row *row = dataRow(input, slot);
    if (row != nullptr) {
        out.userId = row->userId;
    }
    if (!input.reactions) {
        return out;
    }
    const QMap<QString, qint64> counts = input.reactions->counts.value(out.userId);
    for (const qint64 n : counts) {
        out.total += n;
    }
    const auto mine = input.reactions->mine.constFind(out.userId);
    out.given = mine != input.reactions->mine.cend();
    out.emoji = shownEmoji(counts, out.given ? std::optional<QString>(*mine) : std::nullopt);
    // Being reactable implies that there is a row, so the two uses of it below need no null check
    // of their own. An unset reacting id equals no user id.
    out.reactable = row != nullptr && !row->isYou && !row->userId.isEmpty();
    out.open = out.reactable && input.reacting == row->userId;
    if (out.reactable) {
        out.toolTip = QStringLiteral("React to ") + row->name;
    }
    return out;
}

QString spokenLabel(const Input &input) {
    QString label = DashboardDecode::shortTitle(input.metric) + QStringLiteral(" today");
    if (input.message) {
        return label + QStringLiteral(". ") + capitalizedWords(*input.message);
    }
    if (!input.race) {
        return label;
    }
    QStringList parts{label};
    // Every row of the race is read out, including those beyond the seven that the flaps show.
    for (const DashboardRace::Row &row : input.race->rows) {
        parts << sentence(input, row);
    }
    return parts.join(QStringLiteral(". "));
}

std::vector<Action> actions(const Input &input, bool takesTaps) {
    std::vector<Action> out;
    if (input.message || !input.reactions || !takesTaps || !input.race) {
        return out;
    }
    for (std::size_t i = 0; i < input.race->rows.size(); ++i) {
        const DashboardRace::Row &row = input.race->rows[i];
        if (!row.isYou && !row.userId.isEmpty()) {
            // The index is the position in the race's rows, the same numbering as RowView's
            // dataRow, so skipped rows leave gaps in it.
            out.push_back({QStringLiteral("React to ") + row.name, static_cast<int>(i)});
        }
    }
    return out;
}

Delays delays(int slot) {
    // Each slot starts 0.045 s after the one above, so the flips run down the board: slot 2 gives
    // 0.09, 0.13, 0.17 and 0.19.
    const double d = slot * 0.045;
    return {d, d + 0.04, d + 0.08, d + 0.1};
}

QStringList flapCharacters(const QString &text, int count, bool trailing) {
    QStringList out;
    if (count <= 0) {
        return out;
    }
    // Splitting at grapheme boundaries gives a letter with its combining marks, or an emoji of
    // several code points, one cell. Text longer than the count loses its end.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (out.size() < count && start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // Without a further boundary the rest becomes one piece, so each round moves forward and
        // the loop ends.
        if (end < 0 || end <= start) {
            end = text.size();
        }
        out << text.mid(start, end - start);
        start = end;
    }
    const qsizetype pad = count - out.size();
    for (qsizetype i = 0; i < pad; ++i) {
        if (trailing) {
            out.prepend(space);
        } else {
            out.append(space);
        }
    }
    return out;
}

double cellDelay(double delay, int index) {
    return delay + index * 0.012;
}

} // namespace DepartureBoard

// ---- FlapFlip

namespace {

double easeIn(double t) {
    return t * t;
}

double easeOut(double t) {
    return 1 - (1 - t) * (1 - t);
}

double progress(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds span) {
    if (elapsed.count() <= 0) {
        return 0;
    }
    return std::min(1.0, static_cast<double>(elapsed.count()) / static_cast<double>(span.count()));
}

} // namespace

FlapFlip::FlapFlip(QString character)
    : shown_(character)
    , target_(std::move(character)) {}

void FlapFlip::change(const QString &character, double delay, Time now, bool reduceMotion) {
    // Catching up first matters: a fold that is already over by now has swapped its character, and
    // the cancelling below must start from that state.
    advance(now);
    target_ = character;
    // The running flip is cancelled, but the motion it began runs out: a fold ends folded, an opening ends open.
    if (phase_ == Phase::folding) {
        open_ = sliver;
    } else if (phase_ == Phase::opening) {
        open_ = 1;
    }
    const double from = open_;
    phase_ = Phase::rest;
    // Returning to the shown character ends the flip only when the flap is open. A flap caught
    // folding sits at the sliver and still needs a full new flip to open again.
    if (shown_ == character && open_ >= 1) {
        return;
    }
    if (reduceMotion) {
        shown_ = character;
        open_ = 1;
        return;
    }
    // Even a delay of 0 only starts the wait; the fold begins at the next advance(). Asking again
    // for the same character during the wait starts the wait over.
    phase_ = Phase::waiting;
    phaseStart_ = now;
    const auto wait = std::chrono::duration_cast<Time>(std::chrono::duration<double>(std::max(0.0, delay)));
    waitUntil_ = now + wait;
    foldFrom_ = from;
}

void FlapFlip::advance(Time now) {
    // One late call may pass through several phases, each starting at its planned time rather than
    // at now. With the wait over at 100 ms and a call at 250 ms, the fold ended at 190 ms and the
    // opening is at 60/150 = 0.4, so the scale is 0.04 + 0.96 × 0.64, about 0.65.
    for (;;) {
        switch (phase_) {
        case Phase::rest:
            return;
        case Phase::waiting:
            if (now < waitUntil_) {
                return;
            }
            phase_ = Phase::folding;
            phaseStart_ = waitUntil_;
            continue;
        case Phase::folding: {
            const double t = progress(now - phaseStart_, foldTime);
            open_ = foldFrom_ + (std::min(foldFrom_, sliver) - foldFrom_) * easeIn(t);
            if (t < 1) {
                return;
            }
            // The character changes at the thinnest point of the flap. A flip that began at the
            // sliver stays there for the whole fold time, and foldFrom_ now serves as the start of
            // the opening.
            open_ = std::min(foldFrom_, sliver);
            shown_ = target_;
            foldFrom_ = open_;
            phase_ = Phase::opening;
            phaseStart_ += foldTime;
            continue;
        }
        case Phase::opening: {
            const double t = progress(now - phaseStart_, openTime);
            open_ = foldFrom_ + (1 - foldFrom_) * easeOut(t);
            if (t < 1) {
                return;
            }
            open_ = 1;
            phase_ = Phase::rest;
            return;
        }
        }
    }
}

std::optional<FlapFlip::Time> FlapFlip::nextAt() const {
    switch (phase_) {
    case Phase::rest:
        return std::nullopt;
    case Phase::waiting:
        return waitUntil_;
    case Phase::folding:
        return phaseStart_ + foldTime;
    case Phase::opening:
        return phaseStart_ + openTime;
    }
    return std::nullopt;
}

// ---- SwipeRules

void SwipeRules::reset() {
    travelled_ = 0;
    stepped_ = false;
}

void SwipeRules::step(int by) {
    if (onStep) {
        onStep(by);
    }
}

bool SwipeRules::handle(const Event &event, Time now) {
    const double dx = event.dx;
    const double dy = event.dy;
    // Momentum comes before the gesture branch so that it never adds travel or causes a step.
    if (event.phase == Phase::momentum) {
        return std::abs(dx) > std::abs(dy);
    }
    if (event.phase != Phase::none) {
        if (event.phase == Phase::began) {
            reset();
        }
        travelled_ += dx;
        // The copy outlives the reset at the gesture's end, which zeroes travelled_ before the
        // return value is worked out.
        const double travelled = travelled_;
        // Travel adds up over the gesture, while dy is this event's alone. Two events of -20 reach
        // 40, past 36, and with a dy of 5 give one step of +1; stepped_ blocks a second.
        if (std::abs(travelled) > 1.5 * std::abs(dy) && std::abs(travelled) > 36 && !stepped_) {
            stepped_ = true;
            step(travelled < 0 ? +1 : -1);
        }
        if (event.phase == Phase::ended || event.phase == Phase::cancelled) {
            reset();
        }
        return std::abs(travelled) > 1.5 * std::abs(dy) || stepped_;
    }
    // A sideways wheel event of 2 or less is swallowed without a step.
    if (!(std::abs(dx) > std::abs(dy) && std::abs(dx) > 2)) {
        return std::abs(dx) > std::abs(dy);
    }
    // The quiet time runs from the last step and swallowed events do not extend it: after a step
    // at 0 s, an event at 0.3 s does nothing and one at 0.5 s steps again.
    if (!quietUntil_ || now > *quietUntil_) {
        quietUntil_ = now + quietTime;
        step(dx < 0 ? +1 : -1);
    }
    return true;
}

} // namespace tarnwick
