/*
 * Turns the stored snapshot, rate and live flag into a list of marks for one page, then paints
 * that list. The static layout() reads its arguments and no panel state; the member overload feeds
 * it the current state, so a repaint lays the page out afresh. On a page change advance() freezes
 * the old page's marks in a child item, which fades out above the new page. That fade and the
 * dimming of the whole panel are separate animations on separate items, so either can run or
 * restart without touching the other.
 */
#include "saver/TokenRainOverlay.h"

#include "saver/Ink.h"
#include "saver/SaverFonts.h"
#include "saver/SaverPalette.h"
#include "saver/SevenDayBurn.h"
#include "saver/TokenRain.h"

#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <limits>

namespace tarnwick {

// The page that was on show, painted above the new one while it fades out: the two backgrounds and the title
// are the same, so only what changed cross-fades.
class TokenRainOverlayGhost : public QQuickPaintedItem {
public:
    explicit TokenRainOverlayGhost(QQuickItem *parent)
        : QQuickPaintedItem(parent)
        , animation(new QPropertyAnimation(this, "opacity", this)) {
        setVisible(false);
        animation->setEndValue(0.0);
        // stop() does not emit finished(), so a cross-fade restarted midway keeps the ghost
        // visible; only one that reaches its end hides it.
        QObject::connect(animation, &QPropertyAnimation::finished, this, [this] { setVisible(false); });
    }

    void paint(QPainter *painter) override { SaverMarks::paint(*painter, marks, height()); }

    // Filled by advance() and fixed from then on: data arriving during the fade changes the new
    // page, not this one.
    std::vector<SaverMark> marks;
    QPropertyAnimation *animation;
};

TokenRainOverlay::TokenRainOverlay(QQuickItem *parent, std::function<double()> clock)
    : QQuickPaintedItem(parent)
    , clock_(std::move(clock))
    , fade_(new QPropertyAnimation(this, "opacity", this))
    , ghost_(new TokenRainOverlayGhost(this)) {
    // The clock already runs during construction, so it must be callable by then; an empty
    // function would throw here.
    pageShownAt = clock_();
    lastActivity = pageShownAt;
    setAntialiasing(true);
}

TokenRainOverlay::~TokenRainOverlay() = default;

QPropertyAnimation *TokenRainOverlay::crossFadeAnimation() const {
    return ghost_->animation;
}

void TokenRainOverlay::setUnit(qreal unit) {
    unit_ = unit;
    requestRepaint();
}

void TokenRainOverlay::requestRepaint() {
    // update() merges several calls into one paint, so this counts requests, not paints.
    ++repaintRequests_;
    update();
}

void TokenRainOverlay::updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute,
                                      bool live) {
    // Comes before the comparison below: a steady positive rate changes nothing on show but must
    // still renew the activity time, or the panel would dim while tokens flow.
    if (tokensPerMinute > 0) {
        lastActivity = clock_();
        // `brightness` holds the fade's target, not the current opacity, so repeated updates do
        // not restart a fade already under way.
        if (brightness != 1) {
            brightness = 1;
            fade(1, 0.6);
        }
    }
    if (snapshot == snapshot_ && tokensPerMinute == rate_ && live == live_) {
        return;
    }
    snapshot_ = snapshot;
    rate_ = tokensPerMinute;
    live_ = live;
    requestRepaint();
}

std::vector<TokenRainOverlay::Page> TokenRainOverlay::available(const std::optional<ScreensaverSnapshot> &snapshot) {
    // `today` is in the list even without a snapshot, so the list is never empty and advance() may
    // call front() on it.
    std::vector<Page> pages{Page::today};
    if (snapshot) {
        pages.push_back(Page::rate);
        if (snapshot->percentUsed > 0 || snapshot->resetsAt) {
            pages.push_back(Page::session);
        }
        if (!snapshot->sevenDay.empty()) {
            pages.push_back(Page::week);
        }
    }
    return pages;
}

void TokenRainOverlay::advance() {
    const std::vector<Page> pages = available(snapshot_);
    const auto at = std::find(pages.begin(), pages.end(), page_);
    if (at == pages.end()) {
        page_ = pages.front();
        requestRepaint();
        return;
    }
    // Must run before page_ changes, since layout() reads it.
    ghost_->marks = layout();
    ghost_->setSize(size());
    ghost_->setVisible(true);
    ghost_->update();
    // start() does nothing on a running animation, so a fade still under way is stopped first and
    // begins again from full opacity.
    ghost_->animation->stop();
    ghost_->animation->setStartValue(1.0);
    ghost_->animation->setDuration(int(crossFadeSeconds * 1000));
    ghost_->setOpacity(1);
    ghost_->animation->start();
    ++crossFades_;
    // Wraps after the last page. Without a snapshot the list is just `today`, which follows
    // itself.
    page_ = std::next(at) == pages.end() ? pages.front() : *std::next(at);
    requestRepaint();
}

void TokenRainOverlay::fade(qreal alpha, double seconds) {
    fade_->stop();
    // Starting from the opacity reached so far lets a new fade take over from an interrupted one
    // without a jump.
    fade_->setStartValue(opacity());
    fade_->setEndValue(alpha);
    fade_->setDuration(std::max(0, int(seconds * 1000)));
    fade_->start();
}

std::vector<SaverMark> TokenRainOverlay::layout() const {
    return layout(size(), unit_, page_, snapshot_, rate_, live_, wallClock_());
}

std::vector<SaverMark> TokenRainOverlay::layout(QSizeF size, qreal u, Page page,
                                                const std::optional<ScreensaverSnapshot> &snapshot, double rate,
                                                bool live, const QDateTime &now) {
    SaverMarks marks;
    marks.fill(QStringLiteral("background"), QRectF(QPointF(0, 0), size), SaverPalette::background, 14 * u);
    // y points up, so the cursor starts near the top edge and shrinks: at u = 1 in a panel 250
    // high the title is placed at 226.
    qreal y = size.height() - 24 * u;
    const SaverMark &title =
        marks.text(QStringLiteral("title"), Ink::label(QStringLiteral("Tarnwick"), u, SaverPalette::brand), 26 * u, y);
    const qreal titleHeight = title.frame.height();
    // The pages below dereference the snapshot unchecked; without one the panel is background and
    // title alone.
    if (!snapshot) {
        return marks.take();
    }

    QString number;
    QString caption;
    switch (page) {
    case Page::today:
        number = Ink::tokens(snapshot->tokens);
        caption = QStringLiteral("Tokens today");
        break;
    case Page::rate:
        if (rate > 0) {
            number = SevenDayBurn::formatTokens(SaverText::truncated(rate));
            caption = QStringLiteral("Tokens a minute");
            if (live) {
                caption += QStringLiteral("  \u00B7  live");
            }
        } else {
            number = QStringLiteral("0");
            caption = QStringLiteral("Quiet right now");
        }
        break;
    case Page::session:
        number = SaverText::percent(snapshot->percentUsed, snapshot->isRealQuota);
        caption = QStringLiteral("Session used");
        if (const auto left = SaverText::timeLeft(snapshot->resetsAt, now)) {
            caption += QStringLiteral("  \u00B7  resets in ") + *left;
        }
        break;
    case Page::week: {
        qint64 sum = 0;
        for (const auto &day : snapshot->sevenDay) {
            // Skipping days of zero or less keeps the sum from going negative, so the subtraction
            // below cannot overflow.
            if (day.tokens > 0) {
                // Saturates instead of overflowing, comparing before it adds: with the sum 5 below
                // the maximum, a day of 10 gives the maximum.
                sum = day.tokens > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max()
                                                                            : sum + day.tokens;
            }
        }
        number = SevenDayBurn::formatTokens(sum);
        caption = QStringLiteral("Tokens in the last 7 days");
        break;
    }
    }

    y -= 4 * u + titleHeight;
    y -= marks
             .text(QStringLiteral("number"), number, SaverFonts::sans(100 * u, QFont::Light), SaverPalette::text,
                   22 * u, y)
             .frame.height();
    // The mark is placed at the old y, then y drops by its height and the gap: a caption 20 high
    // at u = 1 moves it by 34.
    y -= 14 * u + marks.text(QStringLiteral("caption"), Ink::label(caption, u, SaverPalette::secondary), 26 * u, y)
                      .frame.height();

    qreal x = 26 * u;
    const std::pair<TokenRain::Tint, const char *> legend[] = {
        {TokenRain::Tint::answer, "answers"}, {TokenRain::Tint::tool, "tool calls"}, {TokenRain::Tint::edit, "edits"}};
    for (const auto &[tint, name] : legend) {
        marks.fill(QStringLiteral("swatch"), QRectF(x, y - 11 * u, 9 * u, 9 * u), TokenRain::colours(tint).trail);
        // The swatch's 9 units and a gap of 7. At u = 1 a first label 50 wide puts the next swatch
        // at 26 + 16 + 50 + 26 = 118.
        x += 16 * u;
        x +=
            marks
                .text(QStringLiteral("legend"), Ink::label(QString::fromLatin1(name), u, SaverPalette::secondary), x, y)
                .frame.width() +
            26 * u;
    }
    return marks.take();
}

void TokenRainOverlay::paint(QPainter *painter) {
    // The reset countdown is read at paint time, so its text stands still until the next repaint.
    SaverMarks::paint(*painter, layout(), height());
}

} // namespace tarnwick

#include "moc_TokenRainOverlay.cpp"
