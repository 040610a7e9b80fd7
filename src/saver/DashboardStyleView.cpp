#include "saver/DashboardStyleView.h"

#include "saver/Ink.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverPalette.h"
#include "saver/SevenDayBurn.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return sum;
}

} // namespace

DashboardStyleView::Frame DashboardStyleView::frame(QSizeF bounds) {
    Frame f;
    const qreal s = SaverGeometry::designScale(bounds);
    f.s = s;
    const qreal pad = 90 * s;
    const qreal contentWidth = std::min(1500 * s, bounds.width() - 2 * pad);
    const qreal inset = (bounds.width() - contentWidth) / 2;
    f.content = QRectF(inset, pad, bounds.width() - 2 * inset, bounds.height() - 2 * pad);
    f.area = QRectF(f.content.x(), f.content.y(), f.content.width(), f.content.height() - 50 * s);
    const qreal gap = 24 * s;
    const qreal c = (f.area.width() - 2 * gap) / 3;
    const qreal top = 0.42 * f.area.height();
    const qreal areaTop = f.area.y() + f.area.height();
    for (int i = 0; i < 3; ++i) {
        f.cards[std::size_t(i)] = QRectF(f.area.x() + i * (c + gap), areaTop - top, c, top);
    }
    const qreal bottom = f.area.height() - top - gap;
    f.cards[3] = QRectF(f.area.x(), f.area.y(), 2 * c + gap, bottom);
    f.cards[4] = QRectF(f.cards[3].right() + gap, f.area.y(), c, bottom);
    return f;
}

// Card E painted by an item of its own over the dashboard: a live event comes once a second, and repainting the
// whole 1920 × 1080 picture for it costs a copy of the whole picture each time.
class DashboardStyleView::FeedPart : public QQuickPaintedItem {
public:
    explicit FeedPart(DashboardStyleView *dashboard)
        : QQuickPaintedItem(dashboard)
        , dashboard_(dashboard) {
        setOpaquePainting(true);
        setFillColor(SaverPalette::background);
        setAntialiasing(true);
    }

    void paint(QPainter *painter) override {
        ++paints;
        painter->fillRect(QRectF(0, 0, width(), height()), SaverPalette::background);
        const Frame f = frame(dashboard_->size());
        SaverMarks marks;
        marks.fill(QStringLiteral("card"), f.cards[4], cardColor, 16 * f.s);
        for (SaverMark &mark : feedLayout(f.cards[4], f.s, dashboard_->feed_, dashboard_->live())) {
            marks.add(std::move(mark));
        }
        // In the dashboard's own coordinates, so every mark lands on the pixels a whole paint gives it.
        painter->translate(-x(), -y());
        SaverMarks::paint(*painter, marks.marks(), dashboard_->height());
    }

    int paints = 0;

private:
    DashboardStyleView *dashboard_;
};

DashboardStyleView::DashboardStyleView(QQuickItem *parent)
    : DrawnStyleView(parent)
    , feedPart_(new FeedPart(this)) {
    feedPart_->setVisible(false);
}

QQuickPaintedItem *DashboardStyleView::feedPart() const {
    return feedPart_;
}

int DashboardStyleView::feedPaints() const {
    return feedPart_->paints;
}

void DashboardStyleView::placeFeedPart() {
    // Whole pixels a little past the card, so its antialiased edge is the part's to paint.
    const QRect area = SaverGeometry::rect(frame(size()).cards[4], height()).adjusted(-2, -2, 2, 2).toAlignedRect();
    feedPart_->setPosition(area.topLeft());
    feedPart_->setSize(area.size());
    feedPart_->update();
}

void DashboardStyleView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    DrawnStyleView::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        placeFeedPart();
    }
}

void DashboardStyleView::updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute,
                                        bool live) {
    const int before = repaintRequests();
    DrawnStyleView::updateSnapshot(snapshot, tokensPerMinute, live);
    if (repaintRequests() != before) {
        // Without a snapshot the dashboard shows no cards, and so no feed.
        feedPart_->setVisible(this->snapshot().has_value());
        feedPart_->update();
    }
}

bool DashboardStyleView::paintsMark(const SaverMark &mark) const {
    if (!feedPart_->isVisible()) {
        return true;
    }
    if (mark.role.startsWith(QLatin1String("e."))) {
        return false;
    }
    return !(mark.role == QLatin1String("card") && mark.frame == frame(size()).cards[4]);
}

void DashboardStyleView::liveEvent(qint64 tokens, const QString &source, const QString &) {
    feed_.insert(feed_.begin(), FeedRecord{QDateTime::currentDateTimeUtc(), tokens, source});
    if (feed_.size() > feedLimit) {
        feed_.resize(feedLimit);
    }
    noteRepaintRequest();
    feedPart_->update();
}

std::vector<SaverMark> DashboardStyleView::layout(const QDateTime &now) const {
    SaverMarks marks;
    const Frame f = frame(size());
    const qreal s = f.s;
    const auto mono = [s](qreal n) { return SaverFonts::mono(n * s); };
    const auto sans = [s](qreal n, QFont::Weight weight = QFont::Normal) { return SaverFonts::sans(n * s, weight); };
    const auto top = [](const QRectF &r) { return r.y() + r.height(); };

    marks.text(QStringLiteral("heading"), Ink::label(QStringLiteral("Tarnwick"), s, SaverPalette::brand), f.content.x(),
               top(f.content));
    const std::optional<ScreensaverSnapshot> &snap = snapshot();
    if (!snap) {
        marks.text(QStringLiteral("empty"), QStringLiteral("Open Tarnwick in the tray and your usage appears here."),
                   mono(15), SaverPalette::tertiary, f.content.x(), top(f.content) - 40 * s);
        return marks.take();
    }
    for (const QRectF &card : f.cards) {
        marks.fill(QStringLiteral("card"), card, cardColor, 16 * s);
    }

    // A: today's tokens.
    {
        const QRectF &a = f.cards[0];
        const qreal x = a.x() + 26 * s;
        qreal y = top(a) - 26 * s;
        y -= marks
                 .text(QStringLiteral("a.heading"),
                       Ink::label(QStringLiteral("Tokens today"), s, SaverPalette::tertiary), x, y)
                 .frame.height() +
             10 * s;
        const qreal c = a.width();
        y -= marks
                 .text(QStringLiteral("a.tokens"), Ink::tokens(snap->tokens),
                       SaverFonts::sans(std::min(0.17 * c, 96 * s), QFont::Light), SaverPalette::text, x, y)
                 .frame.height() +
             6 * s;
        QString line;
        if (!snap->plan.isEmpty()) {
            line = snap->plan.toUpper() + QStringLiteral("  \u00B7  ");
        }
        line += Ink::rate(rate(), live());
        marks.text(QStringLiteral("a.rate"), line, mono(13), SaverPalette::secondary, x, y);
    }

    // B: the session ring.
    {
        const QRectF &b = f.cards[1];
        const double pct = SaverText::clampedPercent(snap->percentUsed);
        const qreal r = std::min(0.3 * b.height(), 0.2 * b.width());
        const QPointF centre(b.x() + 26 * s + r + 8 * s, b.center().y());
        marks.arc(QStringLiteral("ring.track"), centre, r, 14 * s, 0, 360, SaverPalette::track, false);
        if (pct > 0) {
            marks.arc(QStringLiteral("ring.arc"), centre, r, 14 * s, 90, -3.6 * pct,
                      pct >= 80 ? SaverPalette::critical : SaverPalette::brand, true);
        }
        const qreal x = centre.x() + r + 30 * s;
        qreal y = b.center().y() + 50 * s;
        y -= marks
                 .text(QStringLiteral("b.heading"), Ink::label(QStringLiteral("Session"), s, SaverPalette::tertiary), x,
                       y)
                 .frame.height() +
             6 * s;
        y -= marks
                 .text(QStringLiteral("b.percent"), SaverText::percent(snap->percentUsed, snap->isRealQuota), sans(52),
                       SaverPalette::text, x, y)
                 .frame.height() +
             4 * s;
        if (const auto left = SaverText::timeLeft(snap->resetsAt, now)) {
            marks.text(QStringLiteral("b.reset"), QStringLiteral("resets in ") + *left, mono(13),
                       SaverPalette::secondary, x, y);
        }
    }

    // C: today by tool.
    {
        const QRectF &c = f.cards[2];
        const qreal x = c.x() + 26 * s;
        qreal y = top(c) - 26 * s;
        y -= marks
                 .text(QStringLiteral("c.heading"),
                       Ink::label(QStringLiteral("By tool today"), s, SaverPalette::tertiary), x, y)
                 .frame.height() +
             18 * s;
        static const std::vector<ScreensaverSnapshot::Source> none;
        const std::vector<ScreensaverSnapshot::Source> &sources = snap->sources ? *snap->sources : none;
        qint64 sum = 0;
        for (const auto &source : sources) {
            sum = saturatingAdd(sum, source.tokens);
        }
        const double total = double(std::max<qint64>(sum, 1));
        if (sources.empty()) {
            marks.text(QStringLiteral("c.none"), QStringLiteral("No tool activity yet today"), mono(13),
                       SaverPalette::tertiary, x, y);
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(sources.size(), 4); ++i) {
            const auto &source = sources[i];
            const double share = double(source.tokens) / total;
            const qreal rowTop = y;
            y -= marks.text(QStringLiteral("c.name"), source.name, sans(17), SaverPalette::text, x, y).frame.height() +
                 8 * s;
            marks.textRight(QStringLiteral("c.share"), QString::number(std::llround(share * 100)) + QLatin1Char('%'),
                            mono(14), SaverPalette::secondary, c.right() - 26 * s, rowTop);
            const QRectF track(x, y - 6 * s, c.width() - 52 * s, 6 * s);
            marks.fill(QStringLiteral("c.track"), track, SaverPalette::track, 3 * s);
            marks.fill(QStringLiteral("c.bar"),
                       QRectF(track.x(), track.y(), std::max(share * track.width(), 6 * s), track.height()),
                       i == 0 ? SaverPalette::brand : SaverPalette::bar, 3 * s);
            y -= 26 * s;
        }
    }

    // D: the last seven days.
    {
        const QRectF &dCard = f.cards[3];
        qint64 week = 0;
        qint64 peakTokens = std::numeric_limits<qint64>::min();
        for (const auto &day : snap->sevenDay) {
            week = saturatingAdd(week, std::max<qint64>(day.tokens, 0));
            peakTokens = std::max(peakTokens, day.tokens);
        }
        marks.text(QStringLiteral("d.heading"),
                   Ink::label(QStringLiteral("Last 7 days  \u00B7  ") + SevenDayBurn::formatTokens(week) +
                                  QStringLiteral(" tok"),
                              s, SaverPalette::tertiary),
                   dCard.x() + 26 * s, top(dCard) - 26 * s);
        if (!snap->sevenDay.empty()) {
            const QRectF chart(dCard.x() + 26 * s, dCard.y() + 50 * s, dCard.width() - 52 * s,
                               dCard.height() - 122 * s);
            const std::size_t n = snap->sevenDay.size();
            const qreal w = (chart.width() - qreal(n - 1) * 18 * s) / qreal(n);
            const double peak = double(std::max<qint64>(peakTokens, 1));
            for (std::size_t i = 0; i < n; ++i) {
                const auto &day = snap->sevenDay[i];
                const qreal x = chart.x() + qreal(i) * (w + 18 * s);
                const qreal h = std::max(chart.height() * double(std::max<qint64>(day.tokens, 0)) / peak, 4 * s);
                marks.fill(QStringLiteral("d.bar"), QRectF(x, chart.y(), w, h),
                           i + 1 == n ? SaverPalette::brand : SaverPalette::bar, 5 * s);
                const QString initial = SevenDayBurn::Day{day.date, day.tokens, 0}.weekdayInitial();
                const QFont font = mono(12);
                const QSizeF size = SaverMarks::measure(initial, SaverMarks::designFont(font));
                // Placed by its lower-left corner.
                marks.text(QStringLiteral("d.day"), initial, font, SaverPalette::tertiary, x + (w - size.width()) / 2,
                           chart.y() - 22 * s + size.height());
            }
        }
    }

    for (SaverMark &mark : feedLayout(f.cards[4], s, feed_, live())) {
        marks.add(std::move(mark));
    }
    return marks.take();
}

std::vector<SaverMark> DashboardStyleView::feedLayout(const QRectF &e, qreal s, const std::vector<FeedRecord> &feed,
                                                      bool live) {
    SaverMarks marks;
    const qreal x = e.x() + 26 * s;
    qreal y = e.y() + e.height() - 26 * s;
    const InkText heading = live ? Ink::label(QStringLiteral("Live"), s, SaverPalette::brand)
                                 : Ink::label(QStringLiteral("Live  \u00B7  waiting"), s, SaverPalette::tertiary);
    y -= marks.text(QStringLiteral("e.heading"), heading, x, y).frame.height() + 14 * s;
    if (feed.empty()) {
        marks.text(QStringLiteral("e.empty"), QStringLiteral("Responses appear here as they land"),
                   SaverFonts::mono(13 * s), SaverPalette::tertiary, x, y);
    }
    for (std::size_t i = 0; i < feed.size(); ++i) {
        // A row that would reach into the card's lower margin is not drawn, nor any after it.
        if (!(y - 30 * s > e.y() + 13 * s)) {
            break;
        }
        const FeedRecord &record = feed[i];
        const QColor color = i == 0 ? SaverPalette::text : SaverPalette::secondary;
        const QString tool =
            record.source == QStringLiteral("codex") ? QStringLiteral("Codex") : QStringLiteral("Claude Code");
        marks.text(QStringLiteral("e.tool"), tool, SaverFonts::sans(16 * s), color, x, y);
        marks.textRight(QStringLiteral("e.tokens"), QStringLiteral("+") + Ink::tokens(record.tokens),
                        SaverFonts::mono(14 * s), color, e.right() - 26 * s, y);
        y -= 34 * s;
    }
    return marks.take();
}

} // namespace tarnwick

#include "moc_DashboardStyleView.cpp"
