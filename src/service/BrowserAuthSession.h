#pragma once

#include "platform/Workspace.h"
#include "service/WebAuthSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <string>

namespace tarnwick {

namespace detail {
class PendingCallback;
}

// The web authentication session on Linux: the login page opens in the user's own browser (so its
// existing web sign-in is reused), and the page's final redirect to "tarnwick://..." comes back through
// the desktop's scheme handler: a second tarnwick process hands the URL to this one (SingleInstance),
// which passes it to deliverCallback().
//
// One session at a time: starting another ends the earlier one as cancelled. A session ends with the
// first delivered URL of its callback scheme, with cancel(), or when its time-out passes.
class BrowserAuthSession : public QObject, public WebAuthSession {
    Q_OBJECT
public:
    class Error : public std::exception {
    public:
        enum class Kind {
            openFailed, // the browser could not be started for the login page
            timedOut,   // no callback came within the session's time-out
        };
        Error(Kind kind, QString detail);
        Kind kind() const { return kind_; }
        // Why, without the address (login URLs carry the sign-in's state).
        QString detail() const { return detail_; }
        const char *what() const noexcept override { return what_.c_str(); }

    private:
        Kind kind_;
        QString detail_;
        std::string what_;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::minutes(10)};

    // `workspace` opens the login page and must outlive the session.
    explicit BrowserAuthSession(const platform::Workspace &workspace,
                                std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~BrowserAuthSession() override;

    QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) override;
    void cancel() override;

    // Whether a session waits for a callback now.
    bool isWaiting() const;

public slots:
    // Hands a callback URL to the session that waits for one. Returns whether it was taken: false when
    // no session waits, or the URL is not of its callback scheme.
    bool deliverCallback(const QUrl &url);

private:
    const platform::Workspace &workspace_;
    std::chrono::milliseconds timeout_;
    QPointer<detail::PendingCallback> pending_;
};

} // namespace tarnwick
