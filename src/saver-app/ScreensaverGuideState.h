#pragma once

#include "saver/ScreensaverStyle.h"

#include <QObject>

#include <functional>

namespace tarnwick {

class SetupGuide;

// The choices of the setup guide's Screensaver step and what it reads and changes of the saver: the design starts
// at the stored one; whether the saver is carried or installed is read as the guide opens, and whether it is
// installed again after installing. Main thread only.
class ScreensaverGuideState : public QObject {
    Q_OBJECT

public:
    // What the step reads and changes of the saver. `install` may fail: its exception's text is shown.
    struct Access {
        std::function<bool()> available;
        std::function<bool()> installed;
        std::function<ScreensaverStyle()> style;
        std::function<void(ScreensaverStyle)> setStyle;
        std::function<void()> install;
    };

    explicit ScreensaverGuideState(Access access, QObject *parent = nullptr);

    // The guide opens: reads the stored design, whether the saver is installed and whether it is there at all.
    void open();

    const Access &access() const { return access_; }
    bool isAvailable() const { return available_; }
    bool installed() const { return installed_; }
    ScreensaverStyle style() const { return style_; }
    void setStyle(ScreensaverStyle style);

    // Stores the design when it changed, installs the saver unless it is, and records the design's title; a
    // failed install is the guide's problem. Without the saver the step is skipped.
    void apply(SetupGuide &guide);

signals:
    void changed();

private:
    Access access_;
    ScreensaverStyle style_ = ScreensaverStyle::standard();
    bool installed_ = false;
    bool available_ = false;
};

} // namespace tarnwick
