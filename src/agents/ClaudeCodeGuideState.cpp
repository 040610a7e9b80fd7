#include "agents/ClaudeCodeGuideState.h"

#include "service/ErrorText.h"
#include "service/FireAndForget.h"
#include "setup/SetupGuide.h"

#include <QPointer>

#include <exception>

namespace tarnwick {

ClaudeCodeGuideState::ClaudeCodeGuideState(Access access, QObject *parent)
    : QObject(parent)
    , access_(std::move(access)) {}

void ClaudeCodeGuideState::open() {
    band_.reset();
    emit changed();
}

void ClaudeCodeGuideState::setBand(Band band) {
    if (band_ != band) {
        band_ = std::move(band);
        emit changed();
    }
}

void ClaudeCodeGuideState::prefetch() {
    if (!band_ && !fetching_) {
        fetching_ = true;
        fireAndForget(fetch());
    }
}

QCoro::Task<void> ClaudeCodeGuideState::fetch() {
    const QPointer<ClaudeCodeGuideState> self(this);
    const Band read = co_await access_.read();
    if (!self) {
        co_return;
    }
    fetching_ = false;
    if (!band_) {
        band_ = read;
        emit changed();
    }
}

QCoro::Task<void> ClaudeCodeGuideState::apply(SetupGuide *guide) {
    const QPointer<ClaudeCodeGuideState> self(this);
    const QPointer<SetupGuide> owner(guide);
    if (!band_) {
        const Band read = co_await access_.read();
        if (!self || !owner) {
            co_return;
        }
        band_ = read;
        emit changed();
    }
    switch (band_->kind) {
    case Band::Kind::installed:
        owner->record(SetupGuide::Outcome::on(addedText));
        co_return;
    case Band::Kind::claudeMissing:
        owner->record(SetupGuide::Outcome::off(claudeMissingText));
        co_return;
    case Band::Kind::notBundled:
        owner->record(SetupGuide::Outcome::skipped());
        co_return;
    case Band::Kind::switchedOff:
    case Band::Kind::notInstalled:
        break;
    }
    std::exception_ptr failure;
    try {
        co_await access_.add();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !owner) {
        co_return;
    }
    if (failure) {
        owner->setProblem(errorText(failure));
        co_return;
    }
    const Band confirmed = co_await access_.read();
    if (!self || !owner) {
        co_return;
    }
    band_ = confirmed;
    emit changed();
    if (confirmed.kind == Band::Kind::installed) {
        owner->record(SetupGuide::Outcome::on(addedText));
    } else {
        owner->setProblem(unconfirmedText);
    }
}

} // namespace tarnwick

#include "moc_ClaudeCodeGuideState.cpp"
