/*
 * Turns a step number and a clock reading into one frame of a looping pointer animation. A changed
 * step or time reruns update(), which folds the time into a phase, computes the whole frame and
 * stores it before signalling, so the getters agree with each other. The static functions keep no
 * animation state.
 */
#include "agents/WalkthroughScene.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double WalkthroughScene::phaseAt(double seconds) {
    double within = std::fmod(seconds, loopSeconds);
    // fmod keeps the sign of the time: -1 s stays -1, becomes 2.4 here and gives a phase of about
    // 0.71.
    if (within < 0) {
        within += loopSeconds;
    }
    return within / loopSeconds;
}

QPointF WalkthroughScene::offset(int step) {
    switch (step) {
    case 0:
        return {-328, 156}; // "Auto"
    case 1:
        return {-146, 77}; // the gear
    case 2:
        return {-170, 92}; // "Environment variables"
    case 3:
        return {-170, 28}; // "Network access"
    default:
        return {-38, 144}; // "Save changes"
    }
}

WalkthroughScene::Frame WalkthroughScene::frame(int step, double phase) {
    Frame f;
    f.phase = phase;
    // At rest until phase 0.1, halfway at 0.325 and arrived at 0.55, shortly before the click at
    // 0.6.
    f.travel = std::clamp((phase - 0.1) / 0.45, 0.0, 1.0);
    f.eased = f.travel * f.travel * (3 - 2 * f.travel);
    f.clicked = phase > 0.6;
    // Holds from about phase 0.415 to the loop's end, through the click as well.
    f.hovering = step == 1 && f.travel > 0.7;
    f.pointer = start() + f.eased * offset(step);
    if (f.clicked) {
        // Grows from 14 at the click to 26 at phase 1, as the opacity falls to 0.
        f.ringDiameter = 14 + 30 * (phase - 0.6);
        f.ringOpacity = std::max(0.0, 1 - (phase - 0.6) / 0.4);
    }
    return f;
}

QVariantMap WalkthroughScene::texts() {
    static const QVariantMap map{
        {QStringLiteral("placeholder"), QStringLiteral("Describe a task or ask a question")},
        {QStringLiteral("auto"), QStringLiteral("Auto")},
        {QStringLiteral("repo"), QStringLiteral("Repo")},
        {QStringLiteral("cloud"), QStringLiteral("Cloud")},
        {QStringLiteral("default"), QStringLiteral("Default")},
        {QStringLiteral("newEnvironment"), QStringLiteral("New environment")},
        {QStringLiteral("editTitle"), QStringLiteral("Edit cloud environment")},
        {QStringLiteral("network"), QStringLiteral("Network access")},
        {QStringLiteral("setupScript"), QStringLiteral("Setup script")},
        {QStringLiteral("variables"), QStringLiteral("Environment variables")},
        {QStringLiteral("limited"), QStringLiteral("Limited")},
        {QStringLiteral("limitedTo"), QStringLiteral("Limited · ")},
        {QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("variablesValue"), QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY=1 …")},
        {QStringLiteral("save"), QStringLiteral("Save changes")},
    };
    return map;
}

WalkthroughScene::WalkthroughScene(QObject *parent)
    : QObject(parent) {
    // Without this the pointer would read (0, 0) until the first change of step or time.
    update();
}

void WalkthroughScene::setStep(int step) {
    if (step != step_) {
        // The clock is left alone, so a new step joins the loop at the current phase.
        step_ = step;
        update();
    }
}

void WalkthroughScene::setTime(double time) {
    if (time != time_) {
        time_ = time;
        update();
    }
}

void WalkthroughScene::update() {
    frame_ = frame(step_, phaseAt(time_));
    emit changed();
}

} // namespace tarnwick

#include "moc_WalkthroughScene.cpp"
