#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarnwick {

class ClientPolicyService;

// What became of one request to the ingest endpoint.
struct IngestReply {
    enum class Outcome {
        notSent, // the URL did not form, or the client was stopped before the request went out
        noReply, // the request failed without an HTTP reply (no connection, time-out, aborted)
        replied, // an answer came back; `status` and `body` hold it
    };

    Outcome outcome = Outcome::notSent;
    // The system's description of the failure, for noReply.
    QString errorText;
    // The HTTP status, or 0 when the answer was not an HTTP answer.
    int status = 0;
    QByteArray body;

    bool isSuccess() const { return outcome == Outcome::replied && status >= 200 && status <= 299; }
};

// The part of the session scanners' cycle that talks to the ingest endpoint: the client-policy check made
// before every send and the ingest request itself. Every scanner has its own client, with its own log
// lines; they share the app's one QNetworkAccessManager.
//
// A request is POST to the base URL text followed by the path, with a transfer time-out of 60 s, the
// default cache policy, "Content-Type: application/json" (when there is a body), "x-api-key" and no
// User-Agent of ours (the network manager's default goes out). The client owns every reply it has in
// flight: abortAll() (call it from the owner's stop()) and the destructor abort them, and the awaiting
// coroutine then resumes with a noReply outcome.
//
// Main thread only.
class IngestClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds requestTimeout{60'000};

    // `baseUrl`: the ingest base URL without a trailing slash; paths are appended to it as text.
    IngestClient(QNetworkAccessManager &network, ClientPolicyService &policy, QString baseUrl,
                 QObject *parent = nullptr);
    ~IngestClient() override;

    const QString &baseUrl() const { return baseUrl_; }

    // The client-policy check: true while the service's policy lets this version send (ok or soft).
    // With the policy at block it writes `skipLine` to the debug log and answers false.
    bool policyAllowsSend(const QString &skipLine) const;

    // The URL a request to `path` goes to; empty when the text does not form an absolute http(s) URL.
    std::optional<QUrl> urlFor(const QString &path) const;

    // Sends one request. `body` empty means no body and no "Content-Type" header. Parameters are taken by
    // value: they must outlive the suspension.
    QCoro::Task<IngestReply> post(QString path, QString apiKey, std::optional<QByteArray> body);

    // Aborts every request in flight; their callers see noReply.
    void abortAll();

    // How many requests are in flight (for tests and diagnostics).
    int requestsInFlight() const { return static_cast<int>(inFlight_.size()); }

private:
    QNetworkAccessManager &network_;
    ClientPolicyService &policy_;
    const QString baseUrl_;
    std::vector<QNetworkReply *> inFlight_;
};

} // namespace tarnwick
