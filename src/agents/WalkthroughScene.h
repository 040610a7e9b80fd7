#pragma once

#include <QObject>
#include <QPointF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The moving parts of the walkthrough's mock-up of the vendor's page: a pointer that rests, glides to the place to
// click, clicks (a ring grows and fades, the page changes) and holds until the 3.4 s loop starts again. Everything
// follows from the step and the clock (`time`, seconds since 2001-01-01, the kit's LanternTimeline); the view only
// draws what the properties say.
class WalkthroughScene : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY changed)
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY changed)
    Q_PROPERTY(double pointerX READ pointerX NOTIFY changed)
    Q_PROPERTY(double pointerY READ pointerY NOTIFY changed)
    Q_PROPERTY(bool clicked READ clicked NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering NOTIFY changed)
    Q_PROPERTY(double ringDiameter READ ringDiameter NOTIFY changed)
    Q_PROPERTY(double ringOpacity READ ringOpacity NOTIFY changed)
    // What the click or the hover changes on the page of each step.
    Q_PROPERTY(bool autoMarked READ autoMarked NOTIFY changed)
    Q_PROPERTY(bool rowHovered READ rowHovered NOTIFY changed)
    Q_PROPERTY(double gearOpacity READ gearOpacity NOTIFY changed)
    Q_PROPERTY(bool gearAccent READ gearAccent NOTIFY changed)
    Q_PROPERTY(bool variablesMarked READ variablesMarked NOTIFY changed)
    Q_PROPERTY(bool networkMarked READ networkMarked NOTIFY changed)
    Q_PROPERTY(bool saveMarked READ saveMarked NOTIFY changed)
    // The mock-up's labels by name ("placeholder", "auto", "editTitle" ...).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr double loopSeconds = 3.4;
    static constexpr double width = 460;
    static constexpr double height = 250;

    // One moment of the loop.
    struct Frame {
        double phase = 0;  // p: 0 to 1 through the loop
        double travel = 0; // t: how far the glide has come, 0 to 1
        double eased = 0;  // e: the travel smoothed at both ends
        bool clicked = false;
        bool hovering = false; // the second step's hover, before its click
        QPointF pointer;
        double ringDiameter = 0; // 0 before the click
        double ringOpacity = 0;

        bool operator==(const Frame &) const = default;
    };

    // The phase of `seconds` since the reference date: 0 at each loop's start.
    static double phaseAt(double seconds);
    static Frame frame(int step, double phase);
    // Where the pointer starts, and how far it travels on each step.
    static QPointF start() { return {400, 70}; }
    static QPointF offset(int step);

    explicit WalkthroughScene(QObject *parent = nullptr);

    static QVariantMap texts();

    int step() const { return step_; }
    void setStep(int step);
    double time() const { return time_; }
    void setTime(double time);

    const Frame &current() const { return frame_; }
    double pointerX() const { return frame_.pointer.x(); }
    double pointerY() const { return frame_.pointer.y(); }
    bool clicked() const { return frame_.clicked; }
    bool hovering() const { return frame_.hovering; }
    double ringDiameter() const { return frame_.ringDiameter; }
    double ringOpacity() const { return frame_.ringOpacity; }
    bool autoMarked() const { return step_ == 0 && frame_.clicked; }
    bool rowHovered() const { return step_ == 1 && frame_.hovering; }
    double gearOpacity() const { return rowHovered() ? 1.0 : 0.0; }
    bool gearAccent() const { return step_ == 1 && frame_.clicked; }
    bool variablesMarked() const { return step_ == 2 && frame_.clicked; }
    bool networkMarked() const { return step_ == 3 && frame_.clicked; }
    bool saveMarked() const { return step_ >= 4 && frame_.clicked; }

signals:
    void changed();

private:
    void update();

    int step_ = 0;
    double time_ = 0;
    Frame frame_;
};

} // namespace tarnwick
