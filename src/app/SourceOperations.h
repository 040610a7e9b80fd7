#pragma once

#include "agents/ConfigService.h"
#include "app/ConfirmationPrompt.h"
#include "service/AuthService.h"
#include "service/SourceStatus.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

class APIClient;
class DebugLog;

// What the app does with its connected usage sources (Claude Code, Codex, Mistral Vibe) on behalf of the
// settings pages, the setup window and the status bar: read each source's instance status and quota from the
// service, add a source (a key minted for it and put in place), and disconnect one, with or without asking
// first.
//
// Everything it needs from the rest of the app comes in as Dependencies, so the application delegate wires it
// and tests give it fakes. Main thread only; the agents' files are edited on a worker (ConfigService::onWorker). The
// service clients it makes are its children: destroying it aborts their calls, and a coroutine that was waiting ends
// without touching it again.
class SourceOperations : public QObject {
    Q_OBJECT

public:
    // The error of addSource() before anything was asked of the service.
    class Error : public std::exception {
    public:
        enum class Kind {
            notSignedIn,       // no id token to mint a key with
            unknownSourceType, // a type the app cannot put a key in place for
        };

        Error(Kind kind, QString sourceType = {});

        Kind kind() const { return kind_; }
        QString sourceType() const { return sourceType_; }
        // The error's domain and code as the app reports them: "Tarnwick" and 1 (not signed in) or 2.
        static QString domain() { return QStringLiteral("Tarnwick"); }
        int code() const;
        // "Not signed in. Sign out and sign in again." for notSignedIn.
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString sourceType_;
        QByteArray what_;
    };

    struct Dependencies {
        ConfigService config;
        // The app's shared session; the clients made here use it on ServiceConfig::apiBaseURL().
        QNetworkAccessManager *session = nullptr;
        DebugLog *log = nullptr; // null: DebugLog::shared()
        // A fresh id token (refreshed when possible, else the stored one), or none when not signed in.
        std::function<QCoro::Task<std::optional<QString>>()> freshIDToken;
        // Recovers the rejected key of a source (type, key), without waiting for the outcome.
        std::function<void(QString type, QString key)> recoverInBackground;
        std::function<void(QString key)> startCodexScanner;
        std::function<void(QString key)> startMistralVibeScanner;
        std::function<void()> stopCodexScanner;
        std::function<void()> stopMistralVibeScanner;
        // The modal question; empty: every question is answered no.
        std::function<QCoro::Task<bool>(ConfirmationPrompt::Request)> confirm;
        // How the pauses between minting attempts are waited out; empty: a timer.
        AuthService::Wait mintWait;
    };

    explicit SourceOperations(Dependencies dependencies, QObject *parent = nullptr);
    ~SourceOperations() override;

    const ConfigService &config() const { return dependencies_.config; }

    // The status of every connected source, all asked at once, sorted by id. No sources: an empty list and
    // no request. Never fails: a source whose calls fail still has its entry.
    QCoro::Task<QList<SourceStatus>> loadSourceStatuses();

    // The status of one source through `client` (a client on the service API without a key, which must
    // outlive the call): its instance status and then its instance quota, both with the source's key. A 401
    // or 403 of the status call starts a background recovery of that key. Never fails.
    QCoro::Task<SourceStatus> sourceStatus(ConfigService::ConfiguredSource source, APIClient *client);

    // Asks "Disconnect <name>?" and disconnects only when the user confirms.
    QCoro::Task<void> confirmDisconnect(QString type);
    // The question confirmDisconnect() asks.
    static ConfirmationPrompt::Request disconnectRequest(const QString &type);

    // Removes the app's telemetry settings of the source and forgets it (Codex and Mistral Vibe also stop
    // their scanners), the files edited on a worker. Never throws: the outcome is logged, and a failure leaves
    // the source as it was.
    QCoro::Task<void> disconnectSource(QString type);

    // Mints a key for the source and puts it in place (Codex and Mistral Vibe also start their scanners with
    // it). Throws Error before any request when not signed in or the type is not a source, else the mint's
    // error (APIError, NetworkError, DecodingError) or the configuration writer's; a key the writer could not
    // put in place is revoked first (MintedKeyRevocation).
    QCoro::Task<void> addSource(QString type);

    // The public start of a key as the app shows and logs it: its first 10 characters and "...".
    static QString keyPrefix(const QString &key);
    // A percentage as the log lines write it: the shortest decimal that reads back as the same number,
    // always with a fraction ("42.0", "42.5", "0.1"), in exponent form below 0.0001 and from 1e16 on.
    static QString percentText(double percent);
    // What a log line says of a failure: the error's user text.
    static QString errorText(const std::exception_ptr &error);

private:
    DebugLog &log() const;
    QCoro::Task<void> putKeyInPlace(QString type, QString key);

    Dependencies dependencies_;
};

} // namespace tarnwick
