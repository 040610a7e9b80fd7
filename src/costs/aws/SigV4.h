#pragma once

#include "costs/aws/AWSCredentials.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

// AWS Signature Version 4 ("AWS4-HMAC-SHA256") in the Authorization header. A pure function of its inputs: no
// state, no clock of its own (the caller hands in the signing time), no network. Safe from any thread.
namespace tarnwick::SigV4 {

// Header name to value, names as the caller wrote them.
using Headers = QMap<QString, QString>;

struct Signature {
    QString canonicalRequest; // what was hashed
    QString stringToSign;     // the four lines under the signing key
    QString signature;        // 64 lower-case hexadecimal digits
    QString authorization;    // the whole "Authorization" value
    // The caller's headers with their raw values, plus "Host" when it was added, "X-Amz-Date",
    // "X-Amz-Security-Token" with a session token, and "Authorization".
    Headers headers;
};

// The characters that stand unescaped in path segments and query names and values: A-Z a-z 0-9 - _ . ~.
// Every other character is written as the "%XX" (upper-case hexadecimal) of each of its UTF-8 bytes.
QString percentEncode(const QByteArray &utf8);

// Signs a request. Adds "Host" (the URL's host, with ":" and the port when the URL names one) unless the
// caller has a header of that name in any case, sets "X-Amz-Date" and, with a session token,
// "X-Amz-Security-Token"; every header of the set is signed. Cannot fail.
Signature sign(const QString &method, const QUrl &url, const Headers &headers, const QByteArray &body,
               const AWSCredentials &credentials, const QString &region, const QString &service, const QDateTime &now);

// The amz date of `now` in UTC, "%04d%02d%02dT%02d%02d%02dZ"; the date stamp is its first 8 characters.
QString timestamps(const QDateTime &now);
// The canonical URI line: each segment of the percent-encoded path decoded and encoded again, once (the path
// is never normalised); "/" for an empty path.
QString canonicalPath(const QUrl &url);
// The canonical query line: the decoded query items encoded again, sorted by name and then value.
QString canonicalQuery(const QUrl &url);
// The canonical form of a header value: trimmed of horizontal white space, each run of spaces inside made one.
QString canonicalHeaderValue(const QString &value);

// HMAC-SHA256 of `data` under `key`.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);

} // namespace tarnwick::SigV4
