/*
 * Decides which design is on screen, places it, and computes the marks of the frame drawn around
 * the den. The owner pushes in a snapshot, a rate, live events and ticks, which reach the den, the
 * design view over it, or both. relayout() turns the size, the minute and the compact flag into
 * layout_; marks() later combines layout_ with snapshot_, so text follows the clock while
 * positions hold until the next layout. setCompact() only stores its flag for the next relayout().
 * A design view receives the snapshot through showRate(), so that call has to follow
 * showSnapshot().
 */
#include "saver/SaverStage.h"

#include "saver/DashboardStyleView.h"
#include "saver/LeaderboardStyleView.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverPalette.h"
#include "saver/SevenDayBurn.h"
#include "saver/TokenRainView.h"

#include <QLocale>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// The smallest rectangle of whole points that holds `r`.
QRectF roundedOut(const QRectF &r) {
    // In y-up coordinates QRectF's top() is the lower edge, hence the swapped names. {10.3, 5.6,
    // 20, 10} becomes {10, 5, 21, 11}: the origin goes down, the far edges 30.3 and 15.6 go up.
    const qreal left = std::floor(r.left());
    const qreal bottom = std::floor(r.top());
    const qreal right = std::ceil(r.right());
    const qreal top = std::ceil(r.bottom());
    return {left, bottom, right - left, top - bottom};
}

QFont kerned(QFont font, qreal kern) {
    if (kern != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    }
    return font;
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    // Callers add only counts of 0 or more, so an overflow can only run past the upper end, and
    // the maximum is the right bound.
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::numeric_limits<qint64>::max();
    }
    return sum;
}

QString groupedCount(qint64 tokens) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(tokens);
}

double ageSeconds(const ScreensaverSnapshot &snapshot, const QDateTime &now) {
    return double(snapshot.updatedAt.msecsTo(now)) / 1000.0;
}

} // namespace

void SaverStage::ItemDeleter::operator()(SaverStyleView *view) const {
    // The design views are items; delete them as such, out of the scene at once.
    QQuickItem *item = view->item();
    item->setParentItem(nullptr);
    delete item;
}

SaverStage::SaverStage(QQuickItem *parent, const SaverAssets &assets)
    : QQuickPaintedItem(parent)
    , assets_(assets) {
    // Opaque painting promises that every pixel gets covered; paint() keeps that promise by
    // filling the whole item first.
    setOpaquePainting(true);
    setFillColor(SaverPalette::background);
    setAntialiasing(true);
    SaverFonts::registerOnce(assets_);
    den_ = new DenView(this, assets_);
}

SaverStage::~SaverStage() = default;

qint64 SaverStage::minute(const QDateTime &date) {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // 90 s after the reference gives 1 and 90 s before gives -1, so the minute on either side of
    // it gives 0.
    return reference.msecsTo(date) / 60'000; // truncates toward zero
}

void SaverStage::requestRepaint() {
    ++repaintRequests_;
    update();
}

void SaverStage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        relayout();
    }
}

void SaverStage::placeDen(const QRectF &unflipped) {
    const QRectF item = SaverGeometry::rect(unflipped, height());
    den_->setPosition(item.topLeft());
    den_->setSize(item.size());
}

void SaverStage::relayout() {
    const qreal w = width();
    const qreal h = height();
    if (w <= 0 || h <= 0) {
        return;
    }
    const qint64 m = minute(wallClock_());
    laidOutMinute_ = m;
    const double md = double(m);

    if (altView_) {
        const qreal s = SaverGeometry::designScale(size());
        // The sine repeats about every 44 minutes and the cosine about every 69, so together they
        // trace a long path rather than a short loop. The view keeps the stage's size, apart from
        // rounding out, and the strip it uncovers shows the background that paint() fills.
        const QRectF moved = roundedOut(QRectF(24 * s * std::sin(md / 7), 18 * s * std::cos(md / 11), w, h));
        QQuickItem *item = altView_->item();
        const QRectF placed = SaverGeometry::rect(moved, h);
        item->setPosition(placed.topLeft());
        item->setSize(placed.size());
        item->update();
        requestRepaint();
        return;
    }

    const qreal r = DenScene::height / DenScene::width;
    QRectF denFrame;
    if (w < 600 || compact_) {
        // Thumbnail: the den stands on the bottom edge, before rounding at most 52 % of the height
        // and 88 % of the width (6 % padding on each side), with the text at the top. Nothing
        // drifts here. At 400 by 250 the padding is 24, the den at most 130 high and 352 wide, and
        // statsTop 230.8.
        const qreal pad = 0.06 * w;
        const qreal dw = std::min(0.52 * h / r, w - 2 * pad);
        denFrame = roundedOut(QRectF((w - dw) / 2, 0, dw, r * dw));
        layout_ = Layout{h / 900, pad, h - 0.8 * pad, denFrame, true};
        den_->setUnit(h / 900);
        den_->setShowsCaption(false);
    } else {
        den_->setShowsCaption(true);
        qreal s = 0;
        qreal left = 0;
        qreal top = 0;
        if (w / h >= 1.45) {
            // Side by side: the text column runs from 110 to 870 units, the den's room starts at
            // 940 and leaves 110 free at the right, hence the 1050. At 1920 by 1080 the width
            // decides: s = min(1.165, 1.2) = 1.165, left is about 128 and top about 919.
            s = std::min(0.88 * w / 1450, h / 900);
            left = 110 * s;
            top = h / 2 + 325 * s;
            const qreal dw = std::min({0.6 * h / r, DenScene::width * s, w - 1050 * s});
            denFrame = QRectF(940 * s + (w - 1050 * s - dw) / 2, h / 2 - r * dw / 2, dw, r * dw);
        } else {
            // Stacked: 710 units of text above a den 760 units wide and 760 * r high. The 890 in
            // the divisor leaves 180 spare units, at least 90 above and below the block before the
            // drift, and the width bound keeps at least 8 % free on each side.
            s = std::min(h / (890 + 760 * r), 0.84 * w / 760);
            const qreal blockHeight = (710 + 760 * r) * s;
            left = (w - 760 * s) / 2;
            top = h / 2 + blockHeight / 2;
            denFrame = QRectF(left, top - blockHeight, 760 * s, 760 * r * s);
        }
        // Text and den take the same offset so that their spacing holds; only the den's frame is
        // rounded out to whole points.
        const qreal dx = 30 * s * std::sin(md / 7);
        const qreal dy = 24 * s * std::cos(md / 11);
        denFrame = roundedOut(denFrame.translated(dx, dy));
        layout_ = Layout{s, left + dx, top + dy, denFrame, false};
        den_->setUnit(s);
    }
    placeDen(denFrame);
    den_->render(false);
    requestRepaint();
}

void SaverStage::showSnapshot(const std::optional<ScreensaverSnapshot> &snapshot) {
    snapshot_ = snapshot;
    // Without a snapshot there is nothing of the user's to show: the den's frame says so and sends them to the app.
    const ScreensaverStyle wanted = !snapshot         ? ScreensaverStyle::den
                                    : snapshot->style ? *snapshot->style
                                                      : ScreensaverStyle::standard();
    // The same design keeps its view and whatever state that view has built up. The initial style_
    // is the den, so a first snapshot for the den ends here too.
    if (wanted == style_) {
        requestRepaint();
        return;
    }
    style_ = wanted;
    altView_.reset();
    switch (wanted.value()) {
    case ScreensaverStyle::den:
        break;
    case ScreensaverStyle::matrix:
        altView_.reset(new TokenRainView(this));
        break;
    case ScreensaverStyle::dashboard:
        altView_.reset(new DashboardStyleView(this));
        break;
    case ScreensaverStyle::leaderboard:
        altView_.reset(new LeaderboardStyleView(this, assets_));
        break;
    }
    // relayout() does nothing while the stage has an empty size, so the new view gets a place here
    // first.
    if (altView_) {
        QQuickItem *item = altView_->item();
        item->setPosition(QPointF(0, 0));
        item->setSize(size());
        item->setZ(1);
    }
    den_->setVisible(!altView_);
    relayout();
    requestRepaint();
}

QString SaverStage::caption(double tokensPerMinute, bool live, bool hasSnapshot) {
    if (!hasSnapshot && !live) {
        return {};
    }
    // The negated test makes NaN count as quiet, as 0 and negative rates do; the LIVE suffix is
    // then left off even with live events.
    if (!(tokensPerMinute > 0)) {
        return QStringLiteral("QUIET RIGHT NOW");
    }
    QString text = SevenDayBurn::formatTokens(SaverText::truncated(tokensPerMinute)) + QStringLiteral(" TOK/MIN");
    if (live) {
        text += QStringLiteral("  ·  LIVE");
    }
    return text;
}

void SaverStage::showRate(double tokensPerMinute, bool live) {
    // The den is fed even while a design view covers it, so switching back finds the current rate
    // and caption.
    den_->scene().liveMode = live;
    den_->scene().tokensPerMinute = tokensPerMinute;
    den_->setCaption(caption(tokensPerMinute, live, snapshot_.has_value()));
    if (altView_) {
        altView_->updateSnapshot(snapshot_, tokensPerMinute, live);
    }
    den_->render(false);
}

void SaverStage::liveEvent(qint64 tokens, const QString &source, const QString &kind) {
    if (altView_) {
        altView_->liveEvent(tokens, source, kind);
    } else {
        // One event is one drop in the den, whatever its size, source or kind.
        den_->scene().drop();
    }
}

void SaverStage::tick(double dt, bool glide) {
    // A design view's tick() takes no arguments, so `dt` and `glide` matter to the den alone,
    // which is rendered here only while its scene is animating.
    if (altView_) {
        altView_->tick();
        return;
    }
    if (den_->scene().isAnimating()) {
        den_->scene().step(dt);
        den_->render(glide);
    }
}

bool SaverStage::movesConstantly() const {
    return !altView_ || dynamic_cast<TokenRainView *>(altView_.get()) != nullptr;
}

std::optional<QString> SaverStage::resetText(const std::optional<QDateTime> &resetsAt, const QDateTime &now) {
    if (!resetsAt) {
        return std::nullopt;
    }
    const qint64 secs = now.msecsTo(*resetsAt) / 1000;
    if (secs <= 0) {
        return std::nullopt;
    }
    // Minutes round down, except that the last one holds: 3600 s gives "1h 0m", 119 s gives "1m",
    // and 45 s gives "1m" instead of "0m".
    const qint64 mins = (secs % 3600) / 60;
    if (secs < 3600) {
        return QStringLiteral("resets in %1m").arg(std::max<qint64>(mins, 1));
    }
    return QStringLiteral("resets in %1h %2m").arg(secs / 3600).arg(mins);
}

QString SaverStage::footerText(double ageSeconds, bool offline) {
    const double clamped = std::max(ageSeconds, 0.0);
    const qint64 n = SaverText::truncated(clamped / 60);
    QString age;
    if (n < 1) {
        age = QStringLiteral("just now");
    } else if (n <= 59) {
        age = QStringLiteral("%1m ago").arg(n);
    } else if (n <= 2879) {
        // Hours run to 2879 minutes, which reads 47h, so days begin at 2d: 2880 / 1440 = 2.
        age = QStringLiteral("%1h ago").arg(n / 60);
    } else {
        age = QStringLiteral("%1d ago").arg(n / 1440);
    }
    QString text = QStringLiteral("updated ") + age;
    // 2700 s shows "45m ago" alone, and 2701 s shows the same age with the question after it.
    if (ageSeconds > staleAfter) {
        text += QStringLiteral("  ·  is Tarnwick running?");
    } else if (offline) {
        text = QStringLiteral("offline  ·  ") + text;
    }
    return text;
}

std::vector<SaverMark> SaverStage::marks(const QDateTime &now) const {
    SaverMarks marks;
    if (altView_) {
        return {};
    }
    if (layout_.compact) {
        compactMarks(marks, now);
    } else {
        frameMarks(marks, now);
    }
    return marks.take();
}

void SaverStage::compactMarks(SaverMarks &marks, const QDateTime &now) const {
    const qreal H = height();
    const qreal L = layout_.statsLeft;
    const qreal T = layout_.statsTop;
    const SaverMark &word = marks.text(QStringLiteral("wordmark"), QStringLiteral("TARNWICK"),
                                       kerned(SaverFonts::mono(std::max(0.055 * H, 6.0), QFont::Medium), 0.008 * H),
                                       SaverPalette::brand, L, T);
    const qreal y = T - word.frame.height();
    if (!snapshot_) {
        return;
    }
    const QString count = groupedCount(snapshot_->tokens);
    qreal size = 0.2 * H;
    const qreal measured =
        SaverMarks::measure(count, SaverMarks::designFont(SaverFonts::sans(size, QFont::Light))).width();
    const qreal room = width() - 2 * L;
    // Text width grows about in step with font size, so scaling by room / measured makes a wide
    // count fit: 250 wide in a room of 200 takes the size down to 80 %.
    if (measured > room && measured > 0) {
        size *= room / measured;
    }
    const bool stale = ageSeconds(*snapshot_, now) > staleAfter;
    marks.text(QStringLiteral("tokens"), count, SaverFonts::sans(size, QFont::Light),
               stale ? SaverPalette::secondary : SaverPalette::text, L, y - 0.015 * H);
}

void SaverStage::frameMarks(SaverMarks &marks, const QDateTime &now) const {
    // Distances below are design units times `u`. `y` is the top of the next mark and walks down
    // the column: subtract the height of what was drawn, then the gap. Changing one block's height
    // or gap therefore moves everything after it.
    const qreal u = layout_.unit;
    const qreal L = layout_.statsLeft;
    const qreal T = layout_.statsTop;
    const auto mono = [u](qreal n, QFont::Weight weight = QFont::Normal, qreal kern = 0) {
        return kerned(SaverFonts::mono(n * u, weight), kern * u);
    };
    const auto sans = [u](qreal n, QFont::Weight weight = QFont::Normal) { return SaverFonts::sans(n * u, weight); };

    const SaverMark &word = marks.text(QStringLiteral("wordmark"), QStringLiteral("TARNWICK"),
                                       mono(13, QFont::Medium, 2.4), SaverPalette::brand, L, T);
    qreal y = T - word.frame.height() - 34 * u;

    if (!snapshot_) {
        y -= marks
                 .text(QStringLiteral("empty.title"), QStringLiteral("Nothing to show yet"), sans(72, QFont::Light),
                       SaverPalette::secondary, L, y)
                 .frame.height();
        y -= 22 * u;
        y -= marks
                 .text(QStringLiteral("empty.hint"), QStringLiteral("Open Tarnwick in the tray"), mono(15),
                       SaverPalette::tertiary, L, y)
                 .frame.height();
        y -= 6 * u;
        marks.text(QStringLiteral("empty.hint"), QStringLiteral("and your usage appears here."), mono(15),
                   SaverPalette::tertiary, L, y);
        return;
    }
    const ScreensaverSnapshot &snap = *snapshot_;
    const double age = ageSeconds(snap, now);
    const bool stale = age > staleAfter;

    // Today's count, shrunk to fit the 760-unit column.
    const QString count = groupedCount(snap.tokens);
    QFont countFont = sans(168, QFont::Light);
    const qreal measured = SaverMarks::measure(count, SaverMarks::designFont(countFont)).width();
    // A count measuring 950 units goes from size 168 to 168 * 760 / 950 = 134.4.
    if (measured > 760 * u) {
        countFont = SaverFonts::sans((168 * u) * (760 * u) / measured, QFont::Light);
    }
    y -= marks
             .text(QStringLiteral("tokens"), count, countFont, stale ? SaverPalette::secondary : SaverPalette::text, L,
                   y)
             .frame.height();

    y -= 4 * u;
    const QString plan =
        snap.plan.isEmpty() ? QStringLiteral("TOKENS") : QStringLiteral("TOKENS  ·  ") + snap.plan.toUpper();
    y -= marks.text(QStringLiteral("plan"), plan, mono(13, QFont::Normal, 1.6), SaverPalette::secondary, L, y)
             .frame.height();

    y -= 64 * u;
    y -= marks
             .text(QStringLiteral("session"), QStringLiteral("SESSION"), mono(12, QFont::Normal, 1.6),
                   SaverPalette::tertiary, L, y)
             .frame.height();

    const qreal barTop = y - 14 * u;
    marks.fill(QStringLiteral("session.track"), QRectF(L, barTop - 6 * u, 460 * u, 6 * u), SaverPalette::track, 3 * u);
    const double p = SaverText::clampedPercent(snap.percentUsed);
    // Nothing is drawn at 0 %. Above it the fill is at least as wide as it is thick, room for both
    // rounded ends: 1 % would be 4.6 units and becomes 6, while 41 % is 188.6.
    if (p > 0) {
        marks.fill(QStringLiteral("session.fill"), QRectF(L, barTop - 6 * u, std::max(6 * u, 460 * u * p / 100), 6 * u),
                   p >= 80 ? SaverPalette::critical : SaverPalette::brand, 3 * u);
    }
    const SaverMark &percent =
        marks.text(QStringLiteral("percent"), SaverText::percent(snap.percentUsed, snap.isRealQuota), sans(28),
                   SaverPalette::text, L + 486 * u, barTop + 13 * u);
    // Copied out before the next mark is added, so the code does not lean on the reference staying
    // valid.
    const qreal percentWidth = percent.frame.width();
    if (const std::optional<QString> reset = resetText(snap.resetsAt, now)) {
        marks.text(QStringLiteral("reset"), *reset, mono(12), SaverPalette::secondary,
                   L + 486 * u + percentWidth + 16 * u, barTop + u);
    }

    // Without a day block the footer hangs from the session bar; with one, from a line below the
    // day bars.
    qreal footerBase = barTop - 6 * u;
    // An empty list and a week of zeros both leave the whole block out.
    const bool anyDay = std::any_of(snap.sevenDay.begin(), snap.sevenDay.end(),
                                    [](const ScreensaverSnapshot::Day &day) { return day.tokens > 0; });
    if (anyDay) {
        const qreal labelTop = barTop - 6 * u - 58 * u;
        const SaverMark &label = marks.text(QStringLiteral("days.label"), QStringLiteral("LAST 7 DAYS"),
                                            mono(12, QFont::Normal, 1.6), SaverPalette::tertiary, L, labelTop);
        const qreal labelWidth = label.frame.width();
        qint64 total = 0;
        qint64 largest = std::numeric_limits<qint64>::min();
        for (const ScreensaverSnapshot::Day &day : snap.sevenDay) {
            total = saturatingAdd(total, std::max<qint64>(day.tokens, 0));
            largest = std::max(largest, day.tokens);
        }
        marks.text(QStringLiteral("days.total"), SevenDayBurn::formatTokens(total) + QStringLiteral(" tok"), mono(12),
                   SaverPalette::secondary, L + labelWidth + 18 * u, labelTop);
        const double divisor = double(std::max<qint64>(largest, 1));
        const qreal barsBottom = labelTop - 34 * u - 92 * u;
        for (std::size_t i = 0; i < snap.sevenDay.size(); ++i) {
            const ScreensaverSnapshot::Day &day = snap.sevenDay[i];
            const qreal x = L + qreal(i) * 60 * u;
            // The largest day is 92 units high and the others are in proportion: 540000 beside a
            // largest of 3390000 gives about 14.7. A day at 0 keeps a stub of 3 units so that its
            // place in the row stays visible.
            const qreal barHeight = std::max(3 * u, qreal(double(std::max<qint64>(day.tokens, 0)) * 92 * u / divisor));
            // Today is the last entry by position, not by date, so the list has to run from oldest
            // to newest.
            const bool last = i + 1 == snap.sevenDay.size();
            marks.fill(QStringLiteral("days.bar"), QRectF(x, barsBottom, 46 * u, barHeight),
                       last ? SaverPalette::brand : SaverPalette::bar, 3 * u);
            const QString letter = SevenDayBurn::Day{day.date, day.tokens, 0}.weekdayInitial();
            const QFont letterFont = mono(11);
            const qreal letterWidth = SaverMarks::measure(letter, SaverMarks::designFont(letterFont)).width();
            marks.text(QStringLiteral("days.letter"), letter, letterFont, SaverPalette::tertiary,
                       x + (46 * u - letterWidth) / 2, barsBottom - 12 * u);
        }
        footerBase = barsBottom - 26 * u;
    }
    marks.text(QStringLiteral("footer"), footerText(age, snap.isOffline), mono(12), SaverPalette::tertiary, L,
               footerBase - 64 * u);
}

void SaverStage::paint(QPainter *painter) {
    painter->fillRect(QRectF(0, 0, width(), height()), SaverPalette::background);
    if (altView_) {
        return;
    }
    // marks() reads the wall clock anew, so the age and the countdown are those of this paint,
    // even between layouts.
    SaverMarks::paint(*painter, marks(), height());
}

} // namespace tarnwick

#include "moc_SaverStage.cpp"
