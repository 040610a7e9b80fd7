#pragma once

#include <QString>

#include <exception>

namespace tarnwick {

// The text an error shows in the debug log: the service error's own sentence, the network layer's description of
// a request that got no answer, the decoder's account of a reply that did not fit, a keyring error's what() with
// the keyring layer's own reason after it, or any other error's what()
// (every error type of ours carries its user text there). None of these texts holds a key or a token.
QString errorText(const std::exception_ptr &error);

// Whether `error` is the user's cancelling of a sign-in: their choice, not a failure to report.
bool isSignInCancelled(const std::exception_ptr &error);

// The sentence a person reads for a failed sign-in step: the sign-in's and the keyring's own failures worded by
// their kind, any other error's errorText().
QString signInFailureText(const std::exception_ptr &error);

} // namespace tarnwick
