#include "saver/LeaderboardStyleView.h"

#include "saver/Ink.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverPalette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

LeaderboardStyleView::Frame LeaderboardStyleView::frame(QSizeF bounds) {
    Frame f;
    const qreal s = SaverGeometry::designScale(bounds);
    f.s = s;
    const qreal pad = 100 * s;
    const qreal contentWidth = std::min(1500 * s, bounds.width() - 2 * pad);
    const qreal inset = (bounds.width() - contentWidth) / 2;
    f.content = QRectF(inset, pad, bounds.width() - 2 * inset, bounds.height() - 2 * pad);
    f.listWidth = 0.56 * f.content.width();
    f.panel = QRectF(f.content.x() + f.listWidth + 90 * s, f.content.y(), f.content.width() - f.listWidth - 90 * s,
                     f.content.height() - 60 * s);
    return f;
}

qreal LeaderboardStyleView::mascotScale(qreal s) {
    return std::floor(4.4 * s) / 2;
}

LeaderboardStyleView::LeaderboardStyleView(QQuickItem *parent, const SaverAssets &assets)
    : DrawnStyleView(parent) {
    if (const auto path = assets.sprite(QStringLiteral("pemble-cheer"))) {
        pemble_ = QImage(*path);
    }
}

std::vector<SaverMark> LeaderboardStyleView::layout(const QDateTime &) const {
    SaverMarks marks;
    const Frame f = frame(size());
    const qreal s = f.s;
    const QRectF &content = f.content;
    const auto mono = [s](qreal n) { return SaverFonts::mono(n * s); };
    const auto sans = [s](qreal n, QFont::Weight weight = QFont::Normal) { return SaverFonts::sans(n * s, weight); };
    const qreal contentTop = content.y() + content.height();

    const std::optional<ScreensaverSnapshot> &snap = snapshot();
    const ScreensaverSnapshot::Leaderboard *board = snap && snap->leaderboard ? &*snap->leaderboard : nullptr;
    const QString metric = board != nullptr ? board->metric : QStringLiteral("lines shipped");
    const SaverMark &heading =
        marks.text(QStringLiteral("heading"),
                   Ink::label(QStringLiteral("Tarnwick  \u00B7  today  \u00B7  ") + metric, s, SaverPalette::brand),
                   content.x(), contentTop);
    qreal y = contentTop - heading.frame.height() - 34 * s;

    if (board == nullptr || board->entries.empty()) {
        marks.text(QStringLiteral("waiting"), QStringLiteral("Today's board appears after Tarnwick's next update."),
                   sans(28, QFont::Light), SaverPalette::secondary, content.x(), y);
        marks.text(QStringLiteral("waiting.hint"), QStringLiteral("It needs you signed in to Tarnwick in the tray."),
                   mono(14), SaverPalette::tertiary, content.x(), y - 50 * s);
        return marks.take();
    }

    // The board.
    const qreal L = f.listWidth;
    const double n = double(board->entries.size());
    double largest = -std::numeric_limits<double>::infinity();
    for (const auto &entry : board->entries) {
        largest = std::max(largest, entry.value);
    }
    const double peak = std::max(largest, 1.0);
    const qreal pitch = std::min((y - content.y()) / n, 64 * s);
    for (const auto &entry : board->entries) {
        y -= pitch;
        const QRectF row(content.x(), y, L, pitch - 8 * s);
        if (entry.isYou) {
            marks.fill(QStringLiteral("row.highlight"), QRectF(row.x() - 14 * s, row.y(), L + 28 * s, row.height()),
                       SaverPalette::track, 10 * s);
        }
        const qreal middle = row.center().y();
        const qreal t = middle + 11 * s;
        marks.text(QStringLiteral("row.rank"), QString::number(entry.rank), mono(17), SaverPalette::tertiary, row.x(),
                   t);
        if (entry.isYou) {
            marks.text(QStringLiteral("row.name"), QStringLiteral("you"), sans(21, QFont::Medium), SaverPalette::text,
                       row.x() + 56 * s, t + 2 * s);
        } else {
            marks.text(QStringLiteral("row.name"), SaverText::graphemes(entry.name, nameLength), sans(21),
                       SaverPalette::text, row.x() + 56 * s, t + 2 * s);
        }
        marks.textRight(QStringLiteral("row.value"), Ink::tokens(SaverText::truncated(entry.value)), mono(16),
                        SaverPalette::secondary, row.right(), t);
        const QRectF track(row.x() + 290 * s, middle - 3 * s, row.width() - 440 * s, 6 * s);
        marks.fill(QStringLiteral("row.track"), track, SaverPalette::track, 3 * s);
        marks.fill(QStringLiteral("row.bar"),
                   QRectF(track.x(), track.y(), std::max(entry.value / peak * track.width(), 6 * s), track.height()),
                   entry.isYou ? SaverPalette::brand : SaverPalette::bar, 3 * s);
    }

    // The user's panel.
    const qreal x = f.panel.x();
    y = f.panel.y() + f.panel.height() - 10 * s;
    y -= marks
             .text(QStringLiteral("panel.heading"), Ink::label(QStringLiteral("Your rank"), s, SaverPalette::tertiary),
                   x, y)
             .frame.height() +
         4 * s;
    const QString rank =
        board->yourRank ? QStringLiteral("#") + QString::number(*board->yourRank) : QStringLiteral("\u2014");
    y -= marks.text(QStringLiteral("panel.rank"), rank, sans(170, QFont::Light), SaverPalette::text, x, y)
             .frame.height() +
         6 * s;
    QString goal;
    if (!board->yourRank || !board->yourValue) {
        goal = QStringLiteral("Ship some code to get on today's board");
    } else if (*board->yourRank == 1) {
        goal = QStringLiteral("Top of the board today");
    } else {
        const auto next = std::find_if(board->entries.begin(), board->entries.end(),
                                       [&](const auto &entry) { return entry.rank == *board->yourRank - 1; });
        if (next != board->entries.end()) {
            goal = Ink::tokens(SaverText::truncated(next->value - *board->yourValue)) +
                   QStringLiteral(" lines to pass ") + SaverText::graphemes(next->name, nameLength);
        } else {
            goal = QStringLiteral("of ") + QString::number(board->totalUsers) + QStringLiteral(" today");
        }
    }
    y -=
        marks.text(QStringLiteral("panel.goal"), goal, mono(15), SaverPalette::secondary, x, y).frame.height() + 40 * s;
    y -= marks
             .text(QStringLiteral("panel.tokensHeading"),
                   Ink::label(QStringLiteral("Tokens today"), s, SaverPalette::tertiary), x, y)
             .frame.height() +
         4 * s;
    y -= marks
             .text(QStringLiteral("panel.tokens"), Ink::tokens(snap->tokens), sans(40, QFont::Light),
                   SaverPalette::text, x, y)
             .frame.height() +
         2 * s;
    marks.text(QStringLiteral("panel.rate"), Ink::rate(rate(), live()), mono(13), SaverPalette::secondary, x, y);

    // The mascot, pixel for pixel.
    if (!pemble_.isNull()) {
        const qreal k = mascotScale(s);
        const qreal w = pemble_.width() * k;
        const qreal h = pemble_.height() * k;
        marks.image(QStringLiteral("mascot"), pemble_, QRectF(content.right() - w, content.y() - 30 * s, w, h));
    }
    return marks.take();
}

} // namespace tarnwick

#include "moc_LeaderboardStyleView.cpp"
