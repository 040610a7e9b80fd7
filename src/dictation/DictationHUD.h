#pragma once

#include "dictation/DictationController.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QPropertyAnimation;
class QQmlEngine;
class QQuickView;

namespace tarnwick {

// The listening panel: a small dark card near the bottom of the screen under the pointer that tells what
// dictation is doing (listening with a five-bar level meter, the last words heard, an ellipsis while the text
// is produced, the controller's notices). It never takes focus, never activates the app and lets clicks
// through: an override-redirect tool-tip window above the others on every workspace, transparent for input.
// It follows the controller's state; the window is made on first showing and kept. Main thread only.
class DictationHUD : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the listening panel")
    Q_PROPERTY(QString caption READ caption NOTIFY contentChanged)
    Q_PROPERTY(bool isPlaceholder READ isPlaceholder NOTIFY contentChanged)
    Q_PROPERTY(bool showsMeter READ showsMeter NOTIFY contentChanged)
    Q_PROPERTY(bool live READ live NOTIFY contentChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    // The card's fade: drawn by the content, since a window's own opacity needs a compositor.
    Q_PROPERTY(double panelOpacity READ panelOpacity WRITE setPanelOpacity NOTIFY panelOpacityChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY barsChanged)
    // The five bars' heights in points and their opacities, left to right.
    Q_PROPERTY(QVariantList barHeights READ barHeights NOTIFY barsChanged)
    Q_PROPERTY(QVariantList barOpacities READ barOpacities NOTIFY barsChanged)
    // The kit's colours in their dark appearance: the panel is always dark.
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)

public:
    static constexpr int panelWidth = 460;
    static constexpr int panelHeight = 76;
    static constexpr int captionLimit = 80;
    static constexpr int fadeInMs = 120;
    static constexpr int fadeOutMs = 160;
    static constexpr double barWeights[5] = {0.5, 0.8, 1.0, 0.75, 0.45};

    // `engine` makes the panel's QML (the application's engine; the HUD makes one of its own when null).
    explicit DictationHUD(DictationController *controller, QQmlEngine *engine = nullptr, QObject *parent = nullptr);
    ~DictationHUD() override;

    QString caption() const;
    bool isPlaceholder() const;
    bool showsMeter() const;
    bool live() const;
    double level() const;
    bool wantsVisible() const { return wantsVisible_; }
    double panelOpacity() const { return panelOpacity_; }
    void setPanelOpacity(double opacity);
    // The panel's window, none before its first showing.
    QQuickView *panel() const { return panel_.get(); }

    QColor surface() const;
    QColor hairline() const;
    QColor ink() const;
    QColor secondaryText() const;
    QColor accent() const;

    // The bar's height in points and its opacity.
    struct Bar {
        double height;
        double opacity;
        bool operator==(const Bar &) const = default;
    };
    QVariantList barHeights() const;
    QVariantList barOpacities() const;
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion);

    // The rules, as plain functions.
    static QString caption(const DictationController::State &state, const QString &partial, bool isStreaming);
    static bool isPlaceholder(const DictationController::State &state, const QString &partial, bool isStreaming);
    static bool showsMeter(const DictationController::State &state);
    // The last `limit` characters of `text` from a word's start when one begins early enough, after "…".
    static QString tail(const QString &text, int limit);
    static Bar bar(int index, double level, bool live, bool reduceMotion);

    // A screen as placement sees it: its whole area and the part free of panels and docks.
    struct ScreenArea {
        QRect geometry;
        QRect available;
    };
    // The panel's top-left corner: centred on the available area of the first screen holding `cursor` (else
    // the primary one), its bottom edge 30 points above that area's bottom. None without a screen.
    static std::optional<QPoint> position(QPoint cursor, const QList<ScreenArea> &screens,
                                          std::optional<ScreenArea> primary);

signals:
    void contentChanged();
    void levelChanged();
    void barsChanged();
    void wantsVisibleChanged();
    void panelOpacityChanged();

private:
    void stateChanged();
    void show();
    void hide();
    void place();
    void fadeTo(double opacity, int milliseconds);

    QPointer<DictationController> controller_;
    QQmlEngine *engine_;
    std::unique_ptr<QQmlEngine> ownEngine_;
    std::unique_ptr<QQuickView> panel_;
    QPointer<QPropertyAnimation> fade_;
    DictationController::State lastState_;
    bool wantsVisible_ = false;
    bool reduceMotion_ = false;
    double panelOpacity_ = 0;
};

} // namespace tarnwick
