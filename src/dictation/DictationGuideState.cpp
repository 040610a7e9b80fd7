/*
 * Keeps a draft of the dictation choices apart from the stored settings: opening copies the stored
 * values in, the setters touch only the draft, and applying writes back what differs. Until open()
 * has run, the draft is off with no microphone. Edits and changes in the readings share one
 * signal.
 */
#include "dictation/DictationGuideState.h"

#include "dictation/GuideDictation.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

DictationGuideState::DictationGuideState(Access access, std::shared_ptr<GuideDictation> dictation, QObject *parent)
    : QObject(parent)
    , access_(std::move(access))
    , dictation_(std::move(dictation)) {
    if (dictation_) {
        connect(dictation_.get(), &GuideDictation::changed, this, &DictationGuideState::changed);
    }
}

DictationGuideState::~DictationGuideState() = default;

void DictationGuideState::open() {
    on_ = access_.enabled();
    microphoneUID_ = access_.selectedMicrophone().value_or(QString());
    emit changed();
}

void DictationGuideState::setOn(bool on) {
    if (on_ != on) {
        on_ = on;
        emit changed();
    }
}

void DictationGuideState::setMicrophoneUID(QString uid) {
    if (microphoneUID_ != uid) {
        microphoneUID_ = std::move(uid);
        emit changed();
    }
}

bool DictationGuideState::canDictate() const {
    return dictation_ && dictation_->availability() == DictationAvailability::available;
}

bool DictationGuideState::turnsOn() const {
    // Calling an empty std::function throws, so its presence is tested before the call.
    return on_ && access_.enabled && !access_.enabled();
}

void DictationGuideState::apply(SetupGuide &guide) {
    if (on_) {
        // An empty id becomes nullopt, so a draft of "" against a stored nullopt compares equal
        // and writes nothing.
        const std::optional<QString> wanted =
            microphoneUID_.isEmpty() ? std::nullopt : std::optional<QString>(microphoneUID_);
        if (wanted != access_.selectedMicrophone()) {
            access_.setMicrophone(wanted);
        }
    }
    if (on_ != access_.enabled()) {
        access_.setEnabled(on_);
    }
    guide.record(on_ ? SetupGuide::Outcome::on(QStringLiteral("On")) : SetupGuide::Outcome::off(QStringLiteral("Off")));
}

} // namespace tarnwick

#include "moc_DictationGuideState.cpp"
