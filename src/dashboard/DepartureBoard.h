#pragma once

#include "dashboard/DashboardModels.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// The rules of the split-flap race board: one daily race board drawn as a small departures board, a header and one
// row per place of flap cells (rank, name, value, move arrow) and a kudos control at the end of each row. The board
// reads only what its owner hands it and calls back only through the owner's reaction tap; everything here is a pure
// function of those inputs, so the board's view model recomputes it on every change.
namespace DepartureBoard {

// Fixed geometry, in points.
inline constexpr double cellWidth = 11;
inline constexpr double cellHeight = 18;
inline constexpr double cellGap = 1;
inline constexpr double rowHeight = 18;
inline constexpr double rowGap = 3;
inline constexpr double headerHeight = 12;
inline constexpr double headerGap = 6;
inline constexpr double inset = 9;
inline constexpr int maxRows = 7;
inline constexpr int rankCells = 3;
inline constexpr int valueCells = 6;

// What a row's colours are drawn from.
enum class Tone {
    ordinary, // text on flap
    you,      // accent on the user's flap
};

// What tints the move arrow.
enum class Arrow { none, up, down };

// The input of one board.
struct Input {
    QString metric;
    std::optional<DashboardRace> race;
    std::optional<QString> message;
    QMap<QString, qint64> moves; // by row name; positive moved up
    std::optional<BoardReactions> reactions;
    std::optional<QString> reacting; // user id of the row whose reaction choice is open
};

// One row slot as the flaps show it.
struct RowView {
    QString rank;
    QString name;
    QString value;
    QString arrow; // "▲", "▼" or " "
    Arrow arrowTone = Arrow::none;
    Tone tone = Tone::ordinary;
    bool dimName = false; // the status message in the name column
    int dataRow = -1;     // index into the race's rows, -1 for a blank slot

    bool operator==(const RowView &) const = default;
};

// The kudos control of one row slot.
struct Kudos {
    QString userId; // empty without a data row
    std::optional<QString> emoji;
    qint64 total = 0;
    bool given = false;     // the user has given kudos on this row
    bool reactable = false; // a data row, not the user's, with a user id
    bool open = false;      // its reaction choice is open in the owner
    QString toolTip;        // "React to " and the name when reactable

    // "emoji": the emoji and total; "plus": the faint "+"; "none": nothing.
    QString label() const;
    bool operator==(const Kudos &) const = default;
};

// An accessibility action of the board.
struct Action {
    QString name;
    int dataRow = -1;

    bool operator==(const Action &) const = default;
};

// Rows shown: up to seven of the race's rows without a message, else three.
int rowCount(const Input &input);
// Height of the header and `rows` rows: 18 × (rows + 1) + 3 × (rows − 1).
double contentHeight(int rows);
// Name cells for a content width: whole (width − 140, − 41 more with kudos) ÷ 12, 6 when that is below 7.
int nameCells(double width, bool withReactions);
// Width of the name column: 12 × cells − 1.
double nameWidth(int cells);
// "LINES", "PRS", "TIME", else the metric's title in capitals.
QString columnTitle(const QString &metric);
// A player's name as the flaps show it: case and diacritics folded, then upper-cased (Zoë gives ZOE).
QString foldedName(const QString &name);
// A value as the flaps show it: "2h 5m" for active time, the grouped number otherwise (1,234, 123K).
QString valueText(double value, const QString &metric);
// Every slot of the board, top to bottom.
std::vector<RowView> rows(const Input &input);
// The kudos control of slot `slot`.
Kudos kudos(const Input &input, int slot);
// The emoji a row shows: the user's own, else the most given (ties to the text that sorts first); none for no counts.
std::optional<QString> shownEmoji(const QMap<QString, qint64> &counts, const std::optional<QString> &mine);
// The board read as one sentence list: "Lines today. 1, you, 1,234 lines, up 2. …".
QString spokenLabel(const Input &input);
// The board's accessibility actions: "React to " and the name for every row of the race that is not the user's and
// has a user id; none with a message or without reactions (or when the owner takes no taps).
std::vector<Action> actions(const Input &input, bool takesTaps);
// The cell delays of a row slot, in seconds: rank, name, value and arrow.
struct Delays {
    double rank = 0;
    double name = 0;
    double value = 0;
    double arrow = 0;
};
Delays delays(int slot);

// `text`'s first `count` user-perceived characters, padded with spaces to exactly `count`: in front when
// `trailing`, behind otherwise.
QStringList flapCharacters(const QString &text, int count, bool trailing);
// The delay of cell `index` of a flap text starting at `delay`.
double cellDelay(double delay, int index);

} // namespace DepartureBoard

// The flip of one flap cell, driven by an outside clock. A cell starts at rest on its character; a change of
// character waits the cell's delay, folds the flap (0.09 s ease-in to a sliver of 0.04), swaps the character and
// opens it again (0.15 s ease-out). A new change cancels a running flip and hands over to its own, which folds
// (a folded flap stays folded) and opens on the newest character; a change back before the fold began leaves the
// cell still. With reduce motion the new character shows at once.
class FlapFlip {
public:
    using Time = std::chrono::nanoseconds;

    enum class Phase {
        rest,    // open on `shown`, nothing to do
        waiting, // waiting for the delay
        folding, // folding towards the sliver
        opening, // opening on the new character
    };

    static constexpr Time foldTime = std::chrono::milliseconds(90);
    static constexpr Time openTime = std::chrono::milliseconds(150);
    static constexpr double sliver = 0.04;

    explicit FlapFlip(QString character = QStringLiteral(" "));

    // The character changed at `now`; the cell's delay in seconds.
    void change(const QString &character, double delay, Time now, bool reduceMotion);
    // Moves the flip to `now`: the phase, the character shown and the scale follow.
    void advance(Time now);

    Phase phase() const { return phase_; }
    const QString &shown() const { return shown_; }
    const QString &character() const { return target_; }
    // The flap's vertical scale at the last advance: 1 open, 0.04 folded.
    double open() const { return open_; }
    // When the next phase begins; none at rest.
    std::optional<Time> nextAt() const;

private:
    QString shown_;
    QString target_;
    Phase phase_ = Phase::rest;
    Time phaseStart_{};
    Time waitUntil_{};
    double foldFrom_ = 1;
    double open_ = 1;
};

// Sideways scrolls over the board turned into board steps of +1 (toward the left) or −1. A trackpad gesture gives at
// most one step, once its sideways travel passes 36 pt and 1.5 times the vertical delta; a wheel without phases at
// most one step per 0.4 s. Mostly sideways events are swallowed so the popover does not scroll; vertical scrolling
// passes through.
class SwipeRules {
public:
    using Time = std::chrono::nanoseconds;

    enum class Phase { none, began, changed, ended, cancelled, momentum };

    struct Event {
        double dx = 0; // negative toward the left
        double dy = 0;
        Phase phase = Phase::none;
    };

    static constexpr Time quietTime = std::chrono::milliseconds(400);

    std::function<void(int)> onStep;

    // Whether the event is swallowed.
    bool handle(const Event &event, Time now);
    // The gesture starts over (the quiet time of wheel steps stays).
    void reset();

    double travelled() const { return travelled_; }
    bool stepped() const { return stepped_; }

private:
    void step(int by);

    double travelled_ = 0;
    bool stepped_ = false;
    std::optional<Time> quietUntil_;
};

} // namespace tarnwick
