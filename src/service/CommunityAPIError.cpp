/*
 * Carries a refused call's details and picks the sentence shown for it, preferring the service's
 * own message over the fixed texts.
 */
#include "service/CommunityAPIError.h"

#include <utility>

namespace tarnwick {

// what_ must stay the last member, since userText() reads status_ and message_ while it is being
// built.
CommunityAPIError::CommunityAPIError(int status, std::optional<QString> message, std::optional<QString> field)
    : status_(status)
    , message_(std::move(message))
    , field_(std::move(field))
    , what_(userText().toStdString()) {}

QString CommunityAPIError::userText() const {
    if (message_ && !message_->isEmpty()) {
        return *message_;
    }
    switch (status_) {
    case 401:
        return QStringLiteral("Sign in to Tarnwick again, then try once more.");
    case 403:
        return QStringLiteral("That library agent isn't yours to update.");
    case 409:
        return QStringLiteral("That name is taken, or you already have 3 waiting for review.");
    case 429:
        return QStringLiteral("That's 5 submissions in a day. Try again tomorrow.");
    default:
        break;
    }
    // Status 500 without a message reads "Tarnwick didn't take it (HTTP 500). Try again in a
    // moment."
    return QStringLiteral("Tarnwick didn't take it (HTTP ") + QString::number(status_) +
           QStringLiteral("). Try again in a moment.");
}

} // namespace tarnwick
