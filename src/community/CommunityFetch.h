#pragma once

#include "community/CommunityRecords.h"
#include "community/CommunityStore.h"
#include "community/CommunityVerifier.h"
#include "service/ReplyOwner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <string>

namespace tarnwick {

// Downloads one publication of the library with hard byte limits, verifies it, completes the faces and
// saves it. Main thread; the verifying, hashing, face reads and saving run on a worker.
class CommunityFetch {
public:
    // A reply that is not a success: its HTTP status, or 0 for a reply that is not HTTP.
    class HTTPFailure : public std::exception {
    public:
        HTTPFailure(int status, QUrl url);
        int status() const { return status_; }
        QUrl url() const { return url_; }
        // "HTTP <status> for <last path component>".
        QString description() const;
        const char *what() const noexcept override { return text_.c_str(); }

    private:
        int status_;
        QUrl url_;
        std::string text_;
    };

    // Address and byte limit in, the body out; throws on failure.
    using Get = std::function<QCoro::Task<QByteArray>(const QUrl &url, qint64 limit)>;

    static constexpr int timeoutMilliseconds = 30'000;

    CommunityFetch() = default;

    // GET on the shared network manager: always the network, no cookies, a 30 s transfer time-out and the
    // app's "User-Agent". A body announced or growing past `limit` fails with tooLarge named by the address's
    // last path component and the reply is aborted. The reply is aborted when this object goes.
    QCoro::Task<QByteArray> get(const QUrl &url, qint64 limit);
    // get() as a Get bound to this object.
    Get getter();

    // Fetches community.sig.json and community.json below `baseURL`, verifies them against the store's floor
    // and `now`, fetches the faces that are missing or do not match and saves the whole. Throws the first
    // failure: CommunityVerifier::Failure, HTTPFailure, NetworkError or AtomicFile::Error.
    static QCoro::Task<CommunityCatalogFile> download(CommunityStore store, CommunityKeys keys, Get get, QDateTime now,
                                                      QString baseURL);

private:
    ReplyOwner replies_;
};

} // namespace tarnwick
