#pragma once

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace tarnwick {

// What the re-check of a rejected key found.
enum class KeyCheck {
    accepted,   // the service accepts the key now
    refused,    // the service refuses the key (401 or 403)
    notReached, // the service could not be asked (no connection, a time-out, a server error, an unreadable reply)
};

// What key recovery needs from the rest of the app, as seven closures. The coordinator calls each of
// them on the main thread. None reports an error: a failure is folded into its answer (a closure that
// throws anyway counts as answering no, and an empty one as throwing).
//
// The coordinator keeps its copy of these closures alive until every operation it started has ended,
// so a closure may be a coroutine lambda whose captures the coroutine reads after a suspension.
// Whatever outlives the app's own objects (e.g. its delegate) is best captured weakly.
struct AuthRecoveryEnvironment {
    // Returns after a grace pause, during which a passing fault (or another part of the app) may heal
    // the key. Ending the pause early is harmless: the key is checked right after it either way.
    std::function<QCoro::Task<void>()> waitGrace;
    // Whether the service accepts `apiKey` now, refuses it, or could not be asked.
    std::function<QCoro::Task<KeyCheck>(QString apiKey)> validate;
    // Yes when a fresh id token was obtained with the stored refresh token, and stored.
    std::function<QCoro::Task<bool>()> refresh;
    // Yes when the user signed in again through the browser and the new tokens were stored. The user
    // cancelling the sign-in is a no. `label` names the credential whose recovery asks, so that the
    // environment can decide per credential whether a browser may be opened now.
    std::function<QCoro::Task<bool>(QString label)> reauth;
    // Yes when a new API key for `label` was created and put wherever the old one was used.
    std::function<QCoro::Task<bool>(QString label)> remint;
    // The current time, used only for the re-mint cap.
    std::function<QDateTime()> clock;
    // Records one line of the recovery's log.
    std::function<void(QString line)> logger;
};

} // namespace tarnwick
