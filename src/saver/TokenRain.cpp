/*
 * Keeps a row of glyph-wide columns and decides when each starts its next falling strip. resize()
 * lays out the columns, without which burst() and tick() have nothing to fill; setRate() sets the
 * pace tick() works from. Bright strips come from burst() and from the live stream in tick(), dim
 * ones refill columns whose fall has ended, and both go through fall(), which keeps the column
 * busy until endsAt. Times are seconds on one clock, and fallY() works out a position from the
 * stored fall alone, so no strip is moved step by step.
 */
#include "saver/TokenRain.h"

#include "saver/SaverGeometry.h"

#include <QSize>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace tarnwick {

TokenRain::TintColours TokenRain::colours(Tint tint) {
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    switch (tint) {
    case Tint::tool:
        return {rgb(1.00, 0.98, 0.88), rgb(1.00, 0.86, 0.50), rgb(1.00, 0.69, 0.13), rgb(1.00, 0.80, 0.40)};
    case Tint::edit:
        return {rgb(0.92, 1.00, 1.00), rgb(0.60, 0.93, 1.00), rgb(0.18, 0.78, 0.94), rgb(0.55, 0.88, 1.00)};
    case Tint::answer:
        break;
    }
    return {rgb(1.00, 0.97, 0.93), rgb(1.00, 0.72, 0.55), rgb(1.00, 0.36, 0.12), rgb(1.00, 0.62, 0.42)};
}

TokenRain::Tint TokenRain::tintFor(const QString &kind) {
    if (kind == QStringLiteral("tool")) {
        return Tint::tool;
    }
    if (kind == QStringLiteral("edit")) {
        return Tint::edit;
    }
    // Any other kind, an empty one included, counts as an answer.
    return Tint::answer;
}

QString TokenRain::name(Tint tint) {
    switch (tint) {
    case Tint::tool:
        return QStringLiteral("tool");
    case Tint::edit:
        return QStringLiteral("edit");
    case Tint::answer:
        break;
    }
    return QStringLiteral("answer");
}

double TokenRain::glyphFor(QSizeF bounds) {
    return std::max(10.0, std::round(22 * SaverGeometry::designScale(bounds)));
}

double TokenRain::padFor(double glyph) {
    return std::round(0.45 * glyph);
}

QSize TokenRain::stripPixels(int length, double glyph, double scale, bool tinted) {
    // The pad widens the strip on both sides but adds no height: with glyph 22 it is 10, so a
    // tinted strip of 10 glyphs at scale 2 is 84 by 440 pixels.
    const double pad = tinted ? padFor(glyph) : 0;
    return {int((2 * pad + glyph) * scale), int(length * glyph * scale)};
}

double TokenRain::activityFor(double tokensPerMinute) {
    // Written as a negation so that NaN gives 0 too. Rates below 10 count as 10 (about 0.23), 2000
    // gives 3.30 / 4.30 = 0.77, and 20000 or more gives 1.
    if (!(tokensPerMinute > 0)) {
        return 0;
    }
    return std::min(1.0, std::log10(std::max(tokensPerMinute, 10.0)) / std::log10(20000.0));
}

int TokenRain::burstCount(qint64 tokens, int busy) {
    // ceil(tokens / 150) without going through a double for large counts.
    const qint64 blocks = tokens <= 0 ? 0 : tokens / 150 + (tokens % 150 != 0 ? 1 : 0);
    int count = int(std::clamp<qint64>(blocks, 1, burstLimit));
    // The room left under brightLimit can be 0 or less; the last step still grants one strip, so a
    // burst shows even when the limit is reached.
    count = std::min(count, brightLimit - busy);
    return std::max(count, 1);
}

QString TokenRain::labelText(qint64 tokens) {
    if (tokens <= 999) {
        return QStringLiteral("+") + QString::number(tokens);
    }
    return QStringLiteral("+") + QString::asprintf("%.1fK", double(tokens) / 1000);
}

double TokenRain::fallY(const Fall &fall, double viewHeight, double cell, double now) {
    const double h = fall.length * cell;
    if (now <= fall.start) {
        return viewHeight;
    }
    if (fall.duration <= 0 || now >= fall.start + fall.duration) {
        return -h;
    }
    // Runs evenly from viewHeight to -h: with a view of 1000 and a strip of 200, half the duration
    // gives 1000 - 1200 * 0.5 = 400.
    return viewHeight - (viewHeight + h) * (now - fall.start) / fall.duration;
}

std::function<double()> TokenRain::systemUniform() {
    return seededUniform(std::random_device{}());
}

std::function<double()> TokenRain::seededUniform(std::uint64_t seed) {
    // Shared, so copies of the returned function draw from one sequence instead of each repeating
    // it.
    auto engine = std::make_shared<std::mt19937_64>(seed);
    return [engine] { return std::uniform_real_distribution<double>(0, 1)(*engine); };
}

std::size_t TokenRain::index(std::size_t count) {
    if (count == 0) {
        return 0;
    }
    // The cap keeps the index in range should uniform() return exactly 1.
    return std::min(count - 1, std::size_t(uniform() * double(count)));
}

bool TokenRain::resize(QSizeF bounds, double now) {
    if (bounds == size && !columns.empty()) {
        return false;
    }
    // Also catches NaN. The columns of the last usable size stay as they are.
    if (!(bounds.width() > 0) || !(bounds.height() > 0)) {
        return false;
    }
    size = bounds;
    columns.clear();
    glyph = glyphFor(bounds);
    const int n = int(bounds.width() / glyph);
    columns.reserve(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        Column column;
        column.x = glyph * i;
        // Spreads the first falls over three seconds; with equal times, the next tick would refill
        // the whole row at once.
        column.endsAt = now + between(0, 3);
        columns.push_back(column);
    }
    ++rebuilds;
    return true;
}

void TokenRain::setRate(double tokensPerMinute, bool isLive) {
    // Affects later falls only, since a strip's speed is fixed when it starts.
    activity = activityFor(tokensPerMinute);
    rate = tokensPerMinute;
    live = isLive;
}

int TokenRain::busyBright(double now) const {
    // Strips still waiting out their delay count as well, because endsAt includes it.
    return int(std::count_if(columns.begin(), columns.end(),
                             [now](const Column &column) { return column.tint && column.endsAt > now; }));
}

void TokenRain::fall(Column &column, int length, std::optional<Tint> tint, double delay, std::optional<qint64> label,
                     double now) {
    const int images = imagesOf ? imagesOf(length, tint) : variants;
    // The column keeps its old endsAt, so a later tick() tries it again.
    if (images <= 0) {
        return;
    }
    const double h = length * glyph;
    const double speed = tint ? glyph * 9 : glyph * between(3, 8) * (0.5 + 0.5 * activity);
    Fall next;
    next.length = length;
    next.tint = tint;
    next.variant = int(index(std::size_t(images)));
    next.start = now + delay;
    // The way covers the view and the strip's own height, so the column frees up once the strip is
    // fully out. A bright strip of 10 at glyph 22 in a view of 968 takes (968 + 220) / 198 = 6 s.
    next.duration = (size.height() + h) / speed;
    next.label = tint ? label : std::nullopt;
    column.fall = next;
    column.tint = tint;
    column.endsAt = next.start + next.duration;
    ++falls;
}

void TokenRain::burst(qint64 tokens, const QString &kind, double now) {
    if (columns.empty()) {
        return;
    }
    const Tint tint = tintFor(kind);
    lastTint = tint;
    const int count = burstCount(tokens, busyBright(now));
    const int last = int(columns.size()) - 1;
    const int centre = int(index(columns.size()));
    // Even with the centre at an edge, the window holds more than twice the columns needed, unless
    // the row itself is shorter.
    const int w = std::max(8, 2 * count);
    std::vector<int> window;
    for (int i = std::max(0, centre - w); i <= std::min(centre + w, last); ++i) {
        window.push_back(i);
    }
    for (std::size_t i = window.size(); i > 1; --i) {
        std::swap(window[i - 1], window[index(i)]);
    }
    std::vector<int> picks;
    const auto take = [&](int i) {
        if (int(picks.size()) < count && std::find(picks.begin(), picks.end(), i) == picks.end()) {
            picks.push_back(i);
        }
    };
    // Columns that are free, or will be within 0.2 s, go first; the second pass fills up with busy
    // ones, whose running fall is then replaced.
    for (int i : window) {
        if (now + 0.2 > columns[std::size_t(i)].endsAt) {
            take(i);
        }
    }
    for (int i : window) {
        take(i);
    }
    static constexpr std::array<int, 3> burstLengths{10, 14, 20};
    for (std::size_t p = 0; p < picks.size(); ++p) {
        const int length = burstLengths[index(burstLengths.size())];
        // The random part stays below the 0.09 step, so strips start in pick order and the
        // labelled one leads.
        const double delay = 0.09 * double(p) + between(0, 0.05);
        fall(columns[std::size_t(picks[p])], length, tint, delay, p == 0 ? std::optional<qint64>(tokens) : std::nullopt,
             now);
    }
}

void TokenRain::tick(double now) {
    const double prev = lastTick;
    lastTick = now;

    if (live && rate > 0) {
        // The first tick adds nothing, and the cap keeps a long pause from turning into a pile of
        // credit.
        const double dt = prev == 0 ? 0 : std::min(0.5, now - prev);
        // One strip per 400 tokens: at 2400 a minute, 0.1 credit a second, so one every 10 s.
        streamCredit += rate / 60 / 400 * dt;
        if (streamCredit >= 1) {
            // Spent even when no column is free or the bright limit is reached, so missed strips
            // are not made up later.
            streamCredit -= 1;
            std::vector<std::size_t> free;
            // Must come before the loop below, which gives every ended column a dim strip and
            // would leave none free.
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (now > columns[i].endsAt) {
                    free.push_back(i);
                }
            }
            if (!free.empty()) {
                Column &column = columns[free[index(free.size())]];
                if (busyBright(now) <= brightLimit - 1) {
                    fall(column, uniform() < 0.5 ? 10 : 14, lastTint, 0, std::nullopt, now);
                }
            }
        }
    } else {
        streamCredit = 0;
    }

    for (Column &column : columns) {
        if (now >= column.endsAt) {
            // The pause before a dim strip is at most 6 s when idle and 1 s at full activity.
            const int length = lengths[index(lengths.size())];
            fall(column, length, std::nullopt, between(0, (1 - activity) * 5 + 1), std::nullopt, now);
        }
    }
}

} // namespace tarnwick
