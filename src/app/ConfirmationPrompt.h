#pragma once

#include <QString>

#include <QCoroTask>

namespace tarnwick {

// A modal question with two answers: the app's "are you sure?" before it removes something of the user's
// (disconnecting a source, removing the agents' telemetry settings at sign-out). The confirming button comes
// first and is the default; every way out that is not that button (the other button, Escape, closing the
// window) answers no.
class ConfirmationPrompt {
public:
    // What the prompt shows, as plain text.
    struct Request {
        QString message;         // the question, in bold
        QString informativeText; // one sentence on what confirming does
        QString confirmTitle;    // the first, default button
        QString cancelTitle;     // the second button

        bool operator==(const Request &) const = default;
    };

    virtual ~ConfirmationPrompt();

    // Shows the prompt and answers true only when the user chose the confirming button. Never throws.
    virtual QCoro::Task<bool> ask(Request request) = 0;

protected:
    ConfirmationPrompt() = default;
    ConfirmationPrompt(const ConfirmationPrompt &) = default;
    ConfirmationPrompt &operator=(const ConfirmationPrompt &) = default;
};

} // namespace tarnwick
