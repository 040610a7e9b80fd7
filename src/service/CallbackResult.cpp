/*
 * Builds a result through one of two factories, each moving its texts into its own variant case;
 * state() reads from whichever case is held.
 */
#include "service/CallbackResult.h"

namespace tarnwick {

CallbackResult CallbackResult::code(QString code, QString state) {
    return CallbackResult(Code{std::move(code), std::move(state)});
}

CallbackResult CallbackResult::tokens(QString idToken, QString refreshToken, QString state) {
    return CallbackResult(Tokens{std::move(idToken), std::move(refreshToken), std::move(state)});
}

const QString &CallbackResult::state() const {
    return isCode() ? asCode().state : asTokens().state;
}

} // namespace tarnwick
