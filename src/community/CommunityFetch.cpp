/*
 * Fetches a catalog publication and hands it to the store only once everything in it has been
 * checked. download() gets the signatures and the catalog, verifies them on a worker, fetches the
 * faces the store lacks, and checks and saves on a worker again. An exception at any step before
 * the save ends the run without calling it. Requests go through the `Get` passed in, which
 * getter() ties to the size-limited get() of this object.
 */
#include "community/CommunityFetch.h"

#include "app/AppIdentity.h"
#include "community/CommunityFiles.h"
#include "platform/RegularFile.h"
#include "service/DecodingError.h"
#include "service/NetworkError.h"
#include "service/NetworkSession.h"
#include "usage/WorkerTask.h"

#include <QException>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <chrono>
#include <memory>

namespace tarnwick {

namespace {

// Bounds the whole exchange; the transfer time-out bounds only silence.
constexpr std::chrono::minutes downloadDeadline{5};
// Verification, hashing and saving on the worker take far less; past this the result is dropped.
constexpr std::chrono::minutes workerDeadline{2};

// Keeps failure texts short: host and folders are left out.
QString lastComponent(const QUrl &url) {
    return url.fileName();
}

QUrl under(const QString &baseURL, const QString &relative) {
    // Adds the slash itself, so `baseURL` must come without one at its end or the address gets
    // two.
    return QUrl(baseURL + QLatin1Char('/') + relative);
}

// The worker's result; an exception it threw comes back as itself, not wrapped as an unhandled one.
template <typename T> QCoro::Task<T> onWorker(QFuture<T> future, const char *what) {
    std::optional<T> result;
    try {
        result = co_await awaitWorker(std::move(future), workerDeadline);
    } catch (const QUnhandledException &wrapped) {
        // QtConcurrent wraps exceptions that are not QExceptions. Unwrapping lets callers catch
        // CommunityVerifier::Failure by type, as the catalog does for a stale one. Rethrowing a
        // null pointer is undefined, hence the test.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    if (!result)
        throw NetworkError(QNetworkReply::TimeoutError, QString::fromLatin1(what));
    co_return *std::move(result);
}

// Carries the result of the worker's check back: the verified catalog, and the members whose
// stored face is absent or does not pass.
struct Checked {
    CommunityCatalogFile catalog;
    QList<CommunityMember> missingFaces;
};

} // namespace

// description() reads the status and the address, so both must be declared before `text_` in the
// class: members are initialised in declaration order.
CommunityFetch::HTTPFailure::HTTPFailure(int status, QUrl url)
    : status_(status)
    , url_(std::move(url))
    , text_(description().toStdString()) {}

QString CommunityFetch::HTTPFailure::description() const {
    return QStringLiteral("HTTP %1 for %2").arg(status_).arg(lastComponent(url_));
}

QCoro::Task<QByteArray> CommunityFetch::get(const QUrl &url, qint64 limit) {
    QNetworkRequest request(url);
    // Neither the cache nor stored cookies take part, so an answer comes from the network and
    // leaves nothing behind in either.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setRawHeader("User-Agent", ReplyOwner::checkedHeaderValue(AppIdentity::userAgent(), "User-Agent"));
    QNetworkReply *reply = sharedNetworkAccessManager()->get(request);
    // A length announced past the limit ends the reply before its body is read.
    auto announcedTooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, announcedTooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // The flag records why the reply is aborted, since the abort itself surfaces as a plain
        // network error. It also stops a second abort from being queued when the headers change
        // again.
        if (length.isValid() && length.toLongLong() > limit && !*announcedTooLarge) {
            *announcedTooLarge = true;
            // Not from inside Qt's own header handling, which would report a second error; the reply is
            // aborted as soon as that returns, before its body is taken.
            QMetaObject::invokeMethod(
                reply,
                [reply] {
                    // Tested again because the reply may have ended between queueing and running
                    // this call.
                    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
                        reply->abort();
                },
                Qt::QueuedConnection);
        }
    });
    ReplyOwner::Answer answer;
    try {
        // The limit is passed here as well, for a body whose length was not announced or was
        // understated.
        answer = co_await replies_.answer(reply, {downloadDeadline, limit});
    } catch (const DecodingError &error) {
        if (error.kind() == DecodingError::Kind::tooLarge)
            throw CommunityVerifier::Failure::tooLarge(lastComponent(url));
        throw;
    } catch (const NetworkError &) {
        // Gives an announced excess the same failure as a body that grows past the limit while it
        // is read.
        if (*announcedTooLarge)
            throw CommunityVerifier::Failure::tooLarge(lastComponent(url));
        throw;
    }
    // Anything outside 200 to 299 is a failure; an answer that is not HTTP is reported with status
    // 0.
    if (!answer.http || answer.status < 200 || answer.status > 299)
        throw HTTPFailure(answer.http ? answer.status : 0, url);
    co_return answer.body;
}

CommunityFetch::Get CommunityFetch::getter() {
    // The function holds a bare `this`, so this object must outlive every copy of it.
    return [this](const QUrl &url, qint64 limit) { return get(url, limit); };
}

// The parameters are taken by value because references could dangle once the coroutine is
// suspended.
QCoro::Task<CommunityCatalogFile> CommunityFetch::download(CommunityStore store, CommunityKeys keys, Get get,
                                                           QDateTime now, QString baseURL) {
    if (!keys.pinned())
        throw CommunityVerifier::Failure::keysNotPinned();
    const QByteArray signatures =
        co_await get(under(baseURL, CommunityFiles::signaturesName()), CommunityFiles::signaturesLimit);
    const QByteArray catalogBytes =
        co_await get(under(baseURL, CommunityFiles::catalogName()), CommunityFiles::catalogLimit);

    auto check = [store, keys, signatures, catalogBytes, now] {
        const CommunityStore::Floor floor = store.downloadFloor(keys);
        Checked checked{
            CommunityVerifier::verify(signatures, catalogBytes, keys, floor.highestVersion, floor.noState, now), {}};
        for (const auto &member : checked.catalog.members) {
            const auto face = platform::RegularFile::bytes(store.facePath(member), 0, CommunityFiles::faceLimit + 1);
            // An unreadable face and one that fails its check take the same path into the list, so
            // faces that still match are not downloaded again.
            try {
                if (!face)
                    throw CommunityVerifier::Failure::badFace(member.id);
                CommunityVerifier::checkFace(*face, member);
            } catch (const CommunityVerifier::Failure &) {
                checked.missingFaces.append(member);
            }
        }
        return checked;
    };
    QFuture<Checked> checking = QtConcurrent::run(std::move(check));
    const std::optional<Checked> checked = co_await onWorker(std::move(checking), "the catalog check took too long");

    QHash<QString, QByteArray> faces;
    // Fetched one after another; a single failure ends the download before anything is saved.
    for (const auto &member : checked->missingFaces) {
        const QByteArray face = co_await get(under(baseURL, member.face), CommunityFiles::faceLimit);
        faces.insert(member.id, face);
    }

    auto save = [store, catalogBytes, signatures, catalog = checked->catalog, faces, missing = checked->missingFaces] {
        // Every new face is checked before the save, so a bad one throws while the store is still
        // untouched.
        for (const auto &member : missing)
            CommunityVerifier::checkFace(faces.value(member.id), member);
        store.save(catalogBytes, signatures, catalog, faces);
        // onWorker() keeps the result in an optional, which cannot hold void, so the save has to
        // return something.
        return true;
    };
    QFuture<bool> saving = QtConcurrent::run(std::move(save));
    co_await onWorker(std::move(saving), "saving the catalog took too long");
    co_return checked->catalog;
}

} // namespace tarnwick
