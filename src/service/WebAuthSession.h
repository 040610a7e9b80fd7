#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace tarnwick {

// Shows a login page to the user and waits for the page to send the browser to a URL of the app's own
// callback scheme. The sign-in (AuthService) runs its flow through one of these; tests give it a fake.
class WebAuthSession {
public:
    WebAuthSession() = default;
    virtual ~WebAuthSession();
    WebAuthSession(const WebAuthSession &) = delete;
    WebAuthSession &operator=(const WebAuthSession &) = delete;

    // Opens `url` and resolves with the first callback URL of `callbackScheme`. Throws AuthError
    // (cancelled) when the user cancels, and the session's own error when it cannot open the page or
    // no callback comes in time.
    virtual QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) = 0;
    // Ends the session in progress, if any, with AuthError (cancelled).
    virtual void cancel() = 0;
};

} // namespace tarnwick
