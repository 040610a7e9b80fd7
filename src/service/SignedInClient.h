#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace tarnwick {

class ReplyOwner;

// What the services that read the signed-in user's data share: the session their requests go through, the service
// API's base URL, the replies in flight they own, and how an answered request fails. A service keeps one as its last
// member and closes it first thing in its destructor.
class SignedInClient {
public:
    // The failure of a request that got an answer: `http` with its status (0 when the answer was not HTTP, no URL
    // could be formed or the session is gone), or `unauthorized` (401 or 403). Its what() is the log lines'
    // description, userText().
    class Failure : public std::exception {
    public:
        enum class Kind { http, unauthorized };

        static Failure http(int status) { return Failure(Kind::http, status); }
        static Failure unauthorized() { return Failure(Kind::unauthorized, 0); }

        Kind kind() const { return kind_; }
        int status() const { return status_; }
        // "HTTP " and the status, or "unauthorized".
        QString userText() const;
        const char *what() const noexcept override { return what_.c_str(); }

        bool operator==(const Failure &other) const { return kind_ == other.kind_ && status_ == other.status_; }

    private:
        Failure(Kind kind, int status);

        Kind kind_;
        int status_;
        std::string what_;
    };

    // `session` sends every request (sharedNetworkAccessManager() when null); `baseURL` is the service API's
    // (ServiceConfig::apiBaseURL() when empty), trailing slashes dropped; `timeout` bounds each request's transfer.
    SignedInClient(QNetworkAccessManager *session, QString baseURL, std::chrono::milliseconds timeout);
    ~SignedInClient();
    SignedInClient(const SignedInClient &) = delete;
    SignedInClient &operator=(const SignedInClient &) = delete;

    // Aborts the replies in flight: the operations waiting on them resume at once, find the service gone and stop.
    void close();

    // Whether an operation of the service resuming after a wait must stop: the service is gone or going.
    template <typename Service> static bool gone(const QPointer<Service> &self, SignedInClient Service::*client) {
        return !self || (self.data()->*client).closing_;
    }

    // Sends `method` to the path under the base URL with the id token as a bearer token, the app's "User-Agent" and
    // the time-out; `body`, when there is one, as JSON. A redirect may only stay on the service's origin. Answers
    // the body of a 2xx answer; throws Failure for any other answer, NetworkError when none came. Nothing of the
    // client is touched after the wait: closing it ends the wait.
    QCoro::Task<QByteArray> request(QByteArray method, QString path, std::optional<QByteArray> body, QString idToken);
    QCoro::Task<QByteArray> get(QString path, QString idToken);

private:
    QPointer<QNetworkAccessManager> session_;
    QString baseURL_;
    std::chrono::milliseconds timeout_;
    bool closing_ = false;
    std::unique_ptr<ReplyOwner> replies_;
};

} // namespace tarnwick
