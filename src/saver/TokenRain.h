#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// The simulation behind the token-rain design: a row of columns down which strips of hexadecimal glyphs fall.
// Dim strips fall all the time at a pace that follows the token rate; a live event sends a burst of bright
// strips down a neighbourhood of columns; while responses stream, single bright strips keep falling. A plain
// value with no clock and no drawing: its owner passes the time (seconds on a monotonic clock) to every step and
// reads the falls afterwards. Random choices come from `uniform`, a source of values in [0, 1].
//
// Units are the view's points, unflipped: the origin at the lower left, y up.
struct TokenRain {
    // The kind of a bright strip.
    enum class Tint { answer, tool, edit };
    static constexpr std::array<Tint, 3> tints{Tint::answer, Tint::tool, Tint::edit};
    struct TintColours {
        QColor head;  // the leading glyph
        QColor near;  // the next two
        QColor trail; // the rest, the glow, the overlay's legend
        QColor label; // the token count under a strip
    };
    static TintColours colours(Tint tint);
    // "tool" and "edit" name their tints; anything else is an answer.
    static Tint tintFor(const QString &kind);
    static QString name(Tint tint);

    // Strip lengths in glyphs, and the images made per length and tint.
    static constexpr std::array<int, 5> lengths{6, 10, 14, 20, 28};
    static constexpr int variants = 5;
    // Bright columns kept at once, at most, by streaming and (normally) by bursts; per event at most 16.
    static constexpr int brightLimit = 40;
    static constexpr int burstLimit = 16;

    // One fall of a column: which strip, and when it starts and ends.
    struct Fall {
        int length = 0;
        std::optional<Tint> tint; // none: a dim strip
        int variant = 0;          // which of the images of its length and tint
        double start = 0;         // it waits above the top edge until then
        double duration = 0;
        std::optional<qint64> label; // the token count hanging under the strip
    };
    struct Column {
        double x = 0;      // the left edge of its cell
        double endsAt = 0; // when the current fall has left the screen; free from then on
        std::optional<Tint> tint;
        std::optional<Fall> fall; // none before the first fall
    };

    // The side of a glyph cell for a view: max(10, 22 × scale rounded).
    static double glyphFor(QSizeF bounds);
    // The glow margin on each side of a bright strip: 0.45 × glyph rounded.
    static double padFor(double glyph);
    // The pixel size of a strip image at a backing scale.
    static QSize stripPixels(int length, double glyph, double scale, bool tinted);
    // How busy the user is, 0 … 1, from tokens a minute.
    static double activityFor(double tokensPerMinute);
    // Bright columns for an event of `tokens` while `busy` bright columns are falling.
    static int burstCount(qint64 tokens, int busy);
    // The count under a strip: "+999", "+1.0K".
    static QString labelText(qint64 tokens);
    // Where a fall's strip (h high) has its lower edge at `now`, in a view H high: H before the start, then
    // linearly down to −h at the end, and −h afterwards.
    static double fallY(const Fall &fall, double viewHeight, double glyph, double now);

    // Makes the grid for a new size (a size with no area, the same size again while columns exist, change
    // nothing); each column first waits 0 … 3 s. True when the grid was made again.
    bool resize(QSizeF bounds, double now);
    // The rate in tokens a minute and whether live events arrive.
    void setRate(double tokensPerMinute, bool live);
    // A live event: lights one bright column per 150 tokens around a random centre.
    void burst(qint64 tokens, const QString &kind, double now);
    // The frame step: streaming strips while live, then a dim fall for every free column.
    void tick(double now);
    // Starts one fall in a column; nothing when no image of that length and tint exists.
    void fall(Column &column, int length, std::optional<Tint> tint, double delay, std::optional<qint64> label,
              double now);
    // The bright columns still falling.
    int busyBright(double now) const;

    QSizeF size;
    double glyph = 0;
    std::vector<Column> columns;
    double activity = 0;
    double rate = 0;
    bool live = false;
    Tint lastTint = Tint::answer;
    double streamCredit = 0;
    double lastTick = 0; // 0: none yet
    // How many grid rebuilds and falls there were.
    int rebuilds = 0;
    qint64 falls = 0;

    // Values in [0, 1]; the system's random generator unless replaced (tests seed one).
    std::function<double()> uniform = systemUniform();
    // How many images exist of a length and tint (none: dim); `variants` unless replaced.
    std::function<int(int length, std::optional<Tint> tint)> imagesOf;

    static std::function<double()> systemUniform();
    static std::function<double()> seededUniform(std::uint64_t seed);

private:
    double between(double low, double high) { return low + (high - low) * uniform(); }
    std::size_t index(std::size_t count);
};

} // namespace tarnwick
