#include "crew/engine/LineDiff.h"

#include "crew/team/CrewText.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tarnwick::LineDiff {

namespace {

// Myers' difference algorithm in linear space: the middle of a shortest edit path is found by running the
// search from both ends at once, and the two halves on either side of it are solved the same way. Lines are
// compared as small integers (equal texts share one), so every comparison is cheap.
class EditScript {
public:
    EditScript(const std::vector<int> &old, const std::vector<int> &now)
        : a_(old)
        , b_(now)
        , removed(old.size(), false)
        , inserted(now.size(), false) {}

    void run() { compare(0, qsizetype(a_.size()), 0, qsizetype(b_.size())); }

private:
    const std::vector<int> &a_;
    const std::vector<int> &b_;

public:
    std::vector<bool> removed;  // by old position
    std::vector<bool> inserted; // by new position

private:
    void compare(qsizetype aLow, qsizetype aHigh, qsizetype bLow, qsizetype bHigh) {
        while (aLow < aHigh && bLow < bHigh && a_[aLow] == b_[bLow]) {
            ++aLow;
            ++bLow;
        }
        while (aLow < aHigh && bLow < bHigh && a_[aHigh - 1] == b_[bHigh - 1]) {
            --aHigh;
            --bHigh;
        }
        if (aLow == aHigh) {
            std::fill(inserted.begin() + bLow, inserted.begin() + bHigh, true);
            return;
        }
        if (bLow == bHigh) {
            std::fill(removed.begin() + aLow, removed.begin() + aHigh, true);
            return;
        }
        const std::pair<qsizetype, qsizetype> split = middle(aLow, aHigh, bLow, bHigh);
        if (split.first < 0) {
            std::fill(removed.begin() + aLow, removed.begin() + aHigh, true);
            std::fill(inserted.begin() + bLow, inserted.begin() + bHigh, true);
            return;
        }
        compare(aLow, split.first, bLow, split.second);
        compare(split.first, aHigh, split.second, bHigh);
    }

    // A point on a shortest edit path between the two ranges, which both have lines and differ at both ends;
    // (-1, -1) when the search finds none (then removing all and inserting all is as short as any script).
    std::pair<qsizetype, qsizetype> middle(qsizetype aLow, qsizetype aHigh, qsizetype bLow, qsizetype bHigh) {
        const qsizetype n = aHigh - aLow;
        const qsizetype m = bHigh - bLow;
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD;
        const qsizetype length = 2 * maxD + 2;
        forward_.assign(std::size_t(length), -1);
        backward_.assign(std::size_t(length), -1);
        forward_[std::size_t(offset + 1)] = 0;
        backward_[std::size_t(offset + 1)] = 0;
        const qsizetype delta = n - m;
        const bool front = (delta % 2) != 0; // the forward search meets the backward one on odd deltas
        qsizetype k1start = 0;
        qsizetype k1end = 0;
        qsizetype k2start = 0;
        qsizetype k2end = 0;
        const auto at = [](std::vector<qsizetype> &v, qsizetype index) -> qsizetype & { return v[std::size_t(index)]; };
        for (qsizetype d = 0; d < maxD; ++d) {
            for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const qsizetype k1Offset = offset + k1;
                qsizetype x1 = (k1 == -d || (k1 != d && at(forward_, k1Offset - 1) < at(forward_, k1Offset + 1)))
                                   ? at(forward_, k1Offset + 1)
                                   : at(forward_, k1Offset - 1) + 1;
                qsizetype y1 = x1 - k1;
                while (x1 < n && y1 < m && a_[std::size_t(aLow + x1)] == b_[std::size_t(bLow + y1)]) {
                    ++x1;
                    ++y1;
                }
                at(forward_, k1Offset) = x1;
                if (x1 > n) {
                    k1end += 2; // ran off the right edge
                } else if (y1 > m) {
                    k1start += 2; // ran off the bottom edge
                } else if (front) {
                    const qsizetype k2Offset = offset + delta - k1;
                    if (k2Offset >= 0 && k2Offset < length && at(backward_, k2Offset) != -1 &&
                        x1 >= n - at(backward_, k2Offset)) {
                        return {aLow + x1, bLow + y1};
                    }
                }
            }
            for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const qsizetype k2Offset = offset + k2;
                qsizetype x2 = (k2 == -d || (k2 != d && at(backward_, k2Offset - 1) < at(backward_, k2Offset + 1)))
                                   ? at(backward_, k2Offset + 1)
                                   : at(backward_, k2Offset - 1) + 1;
                qsizetype y2 = x2 - k2;
                while (x2 < n && y2 < m && a_[std::size_t(aHigh - 1 - x2)] == b_[std::size_t(bHigh - 1 - y2)]) {
                    ++x2;
                    ++y2;
                }
                at(backward_, k2Offset) = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const qsizetype k1Offset = offset + delta - k2;
                    if (k1Offset >= 0 && k1Offset < length && at(forward_, k1Offset) != -1) {
                        const qsizetype x1 = at(forward_, k1Offset);
                        const qsizetype y1 = offset + x1 - k1Offset;
                        if (x1 >= n - x2) {
                            return {aLow + x1, bLow + y1};
                        }
                    }
                }
            }
        }
        return {-1, -1};
    }

    std::vector<qsizetype> forward_;
    std::vector<qsizetype> backward_;
};

} // namespace

QStringList split(const QString &text) {
    QStringList pieces = crewtext::splitLines(text, true);
    if (!pieces.isEmpty() && pieces.last().isEmpty()) {
        pieces.removeLast();
    }
    return pieces;
}

QList<Line> lines(const QString &old, const QString &now) {
    const QStringList oldLines = split(old);
    const QStringList newLines = split(now);
    QHash<QString, int> numbers;
    const auto numbered = [&numbers](const QStringList &texts) {
        std::vector<int> result;
        result.reserve(std::size_t(texts.size()));
        for (const QString &text : texts) {
            auto found = numbers.find(text);
            if (found == numbers.end()) {
                found = numbers.insert(text, int(numbers.size()));
            }
            result.push_back(*found);
        }
        return result;
    };
    const std::vector<int> a = numbered(oldLines);
    const std::vector<int> b = numbered(newLines);
    EditScript script(a, b);
    script.run();

    QList<Line> result;
    result.reserve(std::max(oldLines.size(), newLines.size()));
    qsizetype i = 0;
    qsizetype j = 0;
    while (true) {
        while (i < oldLines.size() && script.removed[std::size_t(i)]) {
            result.append({Line::Kind::removed, oldLines[i]});
            ++i;
        }
        if (j >= newLines.size()) {
            break;
        }
        if (script.inserted[std::size_t(j)]) {
            result.append({Line::Kind::added, newLines[j]});
            ++j;
            continue;
        }
        if (i >= oldLines.size()) {
            break;
        }
        result.append({Line::Kind::same, newLines[j]});
        ++i;
        ++j;
    }
    return result;
}

std::pair<qsizetype, qsizetype> counts(const QList<Line> &lines) {
    qsizetype added = 0;
    qsizetype removed = 0;
    for (const Line &line : lines) {
        if (line.kind == Line::Kind::added) {
            ++added;
        } else if (line.kind == Line::Kind::removed) {
            ++removed;
        }
    }
    return {added, removed};
}

QList<Line> folded(const QList<Line> &lines, qsizetype context) {
    context = std::max<qsizetype>(0, context);
    const qsizetype n = lines.size();
    std::vector<bool> kept(std::size_t(n), false);
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (lines[i].kind == Line::Kind::same) {
            continue;
        }
        changed = true;
        const qsizetype from = std::max<qsizetype>(0, i - context);
        const qsizetype to = std::min(n - 1, i + context);
        for (qsizetype k = from; k <= to; ++k) {
            kept[std::size_t(k)] = true;
        }
    }
    if (!changed) {
        return {};
    }
    QList<Line> result;
    qsizetype previous = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (!kept[std::size_t(i)]) {
            continue;
        }
        if (i != previous + 1) {
            result.append({Line::Kind::gap, QString()});
        }
        result.append(lines[i]);
        previous = i;
    }
    if (previous != n - 1) {
        result.append({Line::Kind::gap, QString()});
    }
    return result;
}

} // namespace tarnwick::LineDiff
