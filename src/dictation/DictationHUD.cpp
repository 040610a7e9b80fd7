/*
 * Shows the dictation controller's state in a small floating window and fades it in and out. A
 * state change refreshes the content and then shows or hides the panel, while partial text and
 * level changes only send signals that make the QML read the getters again. The getters pass the
 * controller's current values to static functions that hold the rules for caption, meter and
 * placement. wantsVisible_ is the intent and changes at once; the window itself stays up until a
 * fade-out has finished.
 */
#include "dictation/DictationHUD.h"

#include "ui/kit/Palette.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

#include <algorithm>

namespace tarnwick {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

QList<DictationHUD::ScreenArea> screenAreas() {
    QList<DictationHUD::ScreenArea> areas;
    for (const QScreen *screen : QGuiApplication::screens()) {
        areas.append({screen->geometry(), screen->availableGeometry()});
    }
    return areas;
}

} // namespace

DictationHUD::DictationHUD(DictationController *controller, QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , controller_(controller)
    , engine_(engine) {
    // The controller must not be null here. The null tests elsewhere are for one destroyed later,
    // which controller_, a QPointer, then reports as null.
    lastState_ = controller->state();
    connect(controller, &DictationController::stateChanged, this, &DictationHUD::stateChanged);
    connect(controller, &DictationController::partialChanged, this, &DictationHUD::contentChanged);
    connect(controller, &DictationController::isStreamingChanged, this, &DictationHUD::contentChanged);
    connect(controller, &DictationController::levelChanged, this, &DictationHUD::levelChanged);
    // The bars depend on the level and on whether the state is listening, so both signals are
    // passed on as barsChanged.
    connect(this, &DictationHUD::levelChanged, this, &DictationHUD::barsChanged);
    connect(this, &DictationHUD::contentChanged, this, &DictationHUD::barsChanged);
    // The state at creation is delivered at once: idle shows nothing and makes no panel.
    if (lastState_.kind != DictationController::State::Kind::idle) {
        show();
    }
}

DictationHUD::~DictationHUD() {
    if (fade_) {
        fade_->stop();
    }
    // The view goes before the engine it runs on, which may be ownEngine_.
    panel_.reset();
}

void DictationHUD::stateChanged() {
    if (!controller_) {
        return;
    }
    const DictationController::State state = controller_->state();
    if (state == lastState_) {
        return; // consecutive duplicates are not delivered
    }
    lastState_ = state;
    // A change from listening to transcribing leaves the panel up and show() returns early, so
    // this signal is what refreshes the caption.
    emit contentChanged();
    if (state.kind == DictationController::State::Kind::idle) {
        hide();
    } else {
        show();
    }
}

void DictationHUD::show() {
    if (!panel_) {
        if (engine_ == nullptr) {
            ownEngine_ = std::make_unique<QQmlEngine>();
            ownEngine_->addImportPath(QStringLiteral("qrc:/"));
            engine_ = ownEngine_.get();
        }
        // The null parent window leaves ownership with panel_ alone.
        panel_ = std::make_unique<QQuickView>(engine_, nullptr);
        panel_->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
        panel_->setColor(Qt::transparent);
        panel_->setResizeMode(QQuickView::SizeRootObjectToView);
        panel_->resize(panelWidth, panelHeight);
        panel_->setTitle(QStringLiteral("Dictation"));
        // Must come before setSource(), which creates the root object and gives it these
        // properties.
        panel_->setInitialProperties({{QStringLiteral("hud"), QVariant::fromValue(this)}});
        panel_->setSource(QUrl(QStringLiteral("qrc:/Tarnwick/Dictation/DictationPanel.qml")));
    }
    // A show during a fade-out gets past this test, since hide() has already cleared the flag; the
    // card is then placed again and fades in from 0.
    if (wantsVisible_) {
        return;
    }
    wantsVisible_ = true;
    emit wantsVisibleChanged();
    place();
    // Set before the window appears, so that it doesn't open at an opacity left from an earlier
    // fade.
    setPanelOpacity(0);
    panel_->show();
    fadeTo(1, fadeInMs);
}

void DictationHUD::hide() {
    if (!wantsVisible_ || !panel_) {
        return;
    }
    wantsVisible_ = false;
    emit wantsVisibleChanged();
    fadeTo(0, fadeOutMs);
}

void DictationHUD::fadeTo(double opacity, int milliseconds) {
    if (fade_) {
        fade_->stop();
        // Deleting the old animation also drops its finished handler, so a fade-out that was cut
        // short can't hide a panel shown again.
        delete fade_;
    }
    auto *animation = new QPropertyAnimation(this, "panelOpacity", this);
    animation->setDuration(milliseconds);
    // No start value is set, so the fade begins at the current opacity: hiding at 0.6 runs from
    // 0.6 to 0 over the full 160 ms.
    animation->setEndValue(opacity);
    fade_ = animation;
    if (opacity == 0) {
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            if (!wantsVisible_ && panel_) {
                panel_->hide();
            }
        });
    }
    animation->start();
}

void DictationHUD::setPanelOpacity(double opacity) {
    if (panelOpacity_ != opacity) {
        panelOpacity_ = opacity;
        emit panelOpacityChanged();
    }
}

void DictationHUD::place() {
    std::optional<ScreenArea> primary;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        primary = ScreenArea{screen->geometry(), screen->availableGeometry()};
    }
    // Without a screen there is no origin and the window keeps the position it had.
    if (const std::optional<QPoint> origin = position(QCursor::pos(), screenAreas(), primary)) {
        panel_->setPosition(*origin);
    }
}

// ---- Content --------------------------------------------------------------------------------------------------

QString DictationHUD::caption() const {
    return controller_ ? caption(controller_->state(), controller_->partial(), controller_->isStreaming()) : QString();
}

bool DictationHUD::isPlaceholder() const {
    return controller_ && isPlaceholder(controller_->state(), controller_->partial(), controller_->isStreaming());
}

bool DictationHUD::showsMeter() const {
    return controller_ && showsMeter(controller_->state());
}

bool DictationHUD::live() const {
    return controller_ && controller_->state().kind == DictationController::State::Kind::listening;
}

double DictationHUD::level() const {
    return controller_ ? controller_->level() : 0;
}

QVariantList DictationHUD::barHeights() const {
    QVariantList heights;
    for (int index = 0; index < 5; ++index) {
        heights.append(bar(index, level(), live(), reduceMotion_).height);
    }
    return heights;
}

QVariantList DictationHUD::barOpacities() const {
    QVariantList opacities;
    for (int index = 0; index < 5; ++index) {
        opacities.append(bar(index, level(), live(), reduceMotion_).opacity);
    }
    return opacities;
}

void DictationHUD::setReduceMotion(bool reduceMotion) {
    if (reduceMotion_ != reduceMotion) {
        reduceMotion_ = reduceMotion;
        emit barsChanged();
    }
}

QColor DictationHUD::surface() const {
    return Palette::surface.resolve(true);
}
QColor DictationHUD::hairline() const {
    return Palette::hairline.resolve(true);
}
QColor DictationHUD::ink() const {
    return Palette::ink.resolve(true);
}
QColor DictationHUD::secondaryText() const {
    return Palette::secondaryText.resolve(true);
}
QColor DictationHUD::accent() const {
    return Palette::accent.resolve(true);
}

// The order of the tests decides: a notice wins over heard words, and those win over the ellipsis,
// so a partial that isn't streaming stays readable while transcribing. A streaming partial is
// passed over.
QString DictationHUD::caption(const DictationController::State &state, const QString &partial, bool isStreaming) {
    if (state.isNotice()) {
        return state.text;
    }
    if (!partial.isEmpty() && !isStreaming) {
        return tail(partial, captionLimit);
    }
    if (state.kind == DictationController::State::Kind::transcribing) {
        return ellipsis;
    }
    return QStringLiteral("Listening");
}

bool DictationHUD::isPlaceholder(const DictationController::State &state, const QString &partial, bool isStreaming) {
    if (state.isNotice()) {
        return false;
    }
    // The exact opposite of the test in caption() that shows the partial; the two must change
    // together or heard words would be styled as a placeholder.
    return partial.isEmpty() || isStreaming;
}

bool DictationHUD::showsMeter(const DictationController::State &state) {
    return state.kind == DictationController::State::Kind::listening ||
           state.kind == DictationController::State::Kind::transcribing;
}

// Text within the limit, or a limit below 1, comes back whole. The ellipsis is added on top of the
// limit, so a cut result can have limit + 1 characters.
QString DictationHUD::tail(const QString &text, int limit) {
    const QStringList characters = TextStreamer::characters(text);
    if (limit < 1 || characters.size() <= limit) {
        return text;
    }
    QStringList last = characters.mid(characters.size() - limit);
    const qsizetype space = last.indexOf(QStringLiteral(" "));
    // With a limit of 80 a space counts only below index 26: one at 10 drops 11 characters and
    // leaves 69, while one at 40 would cost too much, so the cut stays inside the word.
    if (space >= 0 && space < limit / 3) {
        last = last.mid(space + 1);
    }
    return ellipsis + last.join(QString());
}

// Live at level 0.5, the middle bar is 3 + 13 * 0.5 * 1.0 = 9.5 high and the first 6.25. With
// reduced motion the height stays at 8 and the level moves the opacity instead, here to 0.675.
// When not live the level has no effect.
DictationHUD::Bar DictationHUD::bar(int index, double level, bool live, bool reduceMotion) {
    const double clamped = std::clamp(level, 0.0, 1.0);
    const double weight = barWeights[std::clamp(index, 0, 4)];
    if (live) {
        return reduceMotion ? Bar{8, 0.35 + 0.65 * clamped} : Bar{3 + 13 * clamped * weight, 1};
    }
    return reduceMotion ? Bar{8, 0.45} : Bar{3, 0.45};
}

std::optional<QPoint> DictationHUD::position(QPoint cursor, const QList<ScreenArea> &screens,
                                             std::optional<ScreenArea> primary) {
    std::optional<QRect> area;
    for (const ScreenArea &screen : screens) {
        // The whole geometry is tested, not the available part, so a pointer over a dock still
        // picks its own screen.
        if (screen.geometry.contains(cursor)) {
            area = screen.available;
            break;
        }
    }
    if (!area && primary) {
        area = primary->available;
    }
    if (!area) {
        return std::nullopt;
    }
    // For an available area of 1920 by 1040 at 0,0 this gives x = 960 - 230 = 730 and y = 1040 -
    // 30 - 76 = 934. y + height is used because QRect::bottom() is one less.
    return QPoint(area->x() + area->width() / 2 - panelWidth / 2, area->y() + area->height() - 30 - panelHeight);
}

} // namespace tarnwick

#include "moc_DictationHUD.cpp"
