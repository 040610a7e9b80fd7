#pragma once

#include <QString>

namespace tarnwick {

// The one note of the Infra page about the AWS logins: its whole sentence and the single remedy the page
// offers for it. The cost service words it; the status bar carries it to the popover.
struct AWSPageNote {
    enum class Action {
        openSettings, // the remedy lies on the AWS settings page
        signIn,       // an SSO sign-in through the AWS CLI can repair every failing login
        waiting,      // a sign-in waits for the user's approval in the browser; the page offers to cancel it
    };
    QString text;
    Action action = Action::openSettings;

    bool operator==(const AWSPageNote &other) const = default;
};

} // namespace tarnwick
