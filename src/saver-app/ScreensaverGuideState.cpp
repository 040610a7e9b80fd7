/*
 * Holds the picked design between open() and apply(), so nothing is stored or installed until the
 * step is applied. The functions in Access are called without a check for empty ones, so all five
 * must be set.
 */
#include "saver-app/ScreensaverGuideState.h"

#include "service/ErrorText.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

ScreensaverGuideState::ScreensaverGuideState(Access access, QObject *parent)
    : QObject(parent)
    , access_(std::move(access)) {}

void ScreensaverGuideState::open() {
    style_ = access_.style();
    installed_ = access_.installed();
    available_ = access_.available();
    emit changed();
}

void ScreensaverGuideState::setStyle(ScreensaverStyle style) {
    if (!(style_ == style)) {
        style_ = style;
        emit changed();
    }
}

void ScreensaverGuideState::apply(SetupGuide &guide) {
    if (!available_) {
        guide.record(SetupGuide::Outcome::skipped());
        return;
    }
    // Compared with the design stored now, not the one read by open().
    if (!(style_ == access_.style())) {
        access_.setStyle(style_);
    }
    if (!access_.installed()) {
        try {
            access_.install();
        } catch (...) {
            // No outcome is recorded here, but a changed design is already stored.
            guide.setProblem(QStringLiteral("Couldn't install it: ") + errorText(std::current_exception()));
            return;
        }
    }
    // Asked again, since the saver may have come or gone since open().
    const bool nowInstalled = access_.installed();
    if (installed_ != nowInstalled) {
        installed_ = nowInstalled;
        emit changed();
    }
    guide.record(SetupGuide::Outcome::on(style_.title()));
}

} // namespace tarnwick

#include "moc_ScreensaverGuideState.cpp"
