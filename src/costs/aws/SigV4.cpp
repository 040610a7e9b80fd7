#include "costs/aws/SigV4.h"

#include "costs/aws/CostDates.h"
#include "platform/Crypto.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrlQuery>

#include <openssl/evp.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarnwick::SigV4 {

namespace {

const QString algorithm = QStringLiteral("AWS4-HMAC-SHA256");

// Spaces, tabs and the other horizontal white space of Unicode; never a line break.
bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// The bytes a percent-encoded piece stands for; none when a "%" is not followed by two hexadecimal digits or
// the bytes are not UTF-8 text.
std::optional<QByteArray> percentDecode(const QByteArray &piece) {
    QByteArray bytes;
    bytes.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] != '%') {
            bytes.append(piece[i]);
            continue;
        }
        if (i + 2 >= piece.size()) {
            return std::nullopt;
        }
        const std::optional<int> high = hexDigit(piece[i + 1]);
        const std::optional<int> low = hexDigit(piece[i + 2]);
        if (!high || !low) {
            return std::nullopt;
        }
        bytes.append(char(*high * 16 + *low));
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return bytes;
}

QString hex(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

QString percentEncode(const QByteArray &utf8) {
    // Qt leaves exactly the unreserved characters of RFC 3986 alone and writes upper-case digits.
    return QString::fromLatin1(utf8.toPercentEncoding());
}

QString timestamps(const QDateTime &now) {
    const UtcCalendar::Parts parts = utcCalendar().parts(now);
    return QString::asprintf("%04d%02d%02dT%02d%02d%02dZ", parts.year, parts.month, parts.day, parts.hour, parts.minute,
                             parts.second);
}

QString canonicalPath(const QUrl &url) {
    const QByteArray path = url.isValid() ? url.path(QUrl::FullyEncoded).toLatin1() : QByteArray();
    if (path.isEmpty()) {
        return QStringLiteral("/");
    }
    QStringList pieces;
    for (const QByteArray &piece : path.split('/')) {
        const std::optional<QByteArray> decoded = percentDecode(piece);
        pieces.append(percentEncode(decoded ? *decoded : piece));
    }
    return pieces.join(QLatin1Char('/'));
}

QString canonicalQuery(const QUrl &url) {
    if (!url.hasQuery()) {
        return {};
    }
    std::vector<std::pair<QString, QString>> pairs;
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        pairs.emplace_back(percentEncode(name.toUtf8()), percentEncode(value.toUtf8()));
    }
    // QString's order is that of UTF-16 code units, which for these ASCII texts is the code points' order.
    std::sort(pairs.begin(), pairs.end());
    QStringList items;
    for (const auto &[name, value] : pairs) {
        items.append(name + QLatin1Char('=') + value);
    }
    return items.join(QLatin1Char('&'));
}

QString canonicalHeaderValue(const QString &value) {
    qsizetype start = 0;
    qsizetype end = value.size();
    while (start < end && isHorizontalSpace(value[start])) {
        ++start;
    }
    while (end > start && isHorizontalSpace(value[end - 1])) {
        --end;
    }
    return value.mid(start, end - start).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t length = 0;
    // constData() is never null, so an empty key is a valid empty key.
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.constData(), size_t(key.size()),
                  reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), out, sizeof out,
                  &length) == nullptr) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(out), qsizetype(length));
}

Signature sign(const QString &method, const QUrl &url, const Headers &headers, const QByteArray &body,
               const AWSCredentials &credentials, const QString &region, const QString &service, const QDateTime &now) {
    const QString amzDate = timestamps(now);
    const QString dateStamp = amzDate.left(8);

    Headers set = headers;
    const bool hasHost = std::any_of(set.keyBegin(), set.keyEnd(),
                                     [](const QString &name) { return name.toLower() == QLatin1String("host"); });
    if (!hasHost && !url.host().isEmpty()) {
        QString host = url.host(QUrl::FullyEncoded);
        if (url.port() >= 0) {
            host += QLatin1Char(':') + QString::number(url.port());
        }
        set.insert(QStringLiteral("Host"), host);
    }
    set.insert(QStringLiteral("X-Amz-Date"), amzDate);
    if (credentials.sessionToken) {
        set.insert(QStringLiteral("X-Amz-Security-Token"), *credentials.sessionToken);
    }

    // Lower-cased names; two names equal in lower case become one entry of both values, in the map's order.
    QMap<QString, QString> canonical;
    for (auto entry = set.cbegin(); entry != set.cend(); ++entry) {
        const QString name = entry.key().toLower();
        const QString value = canonicalHeaderValue(entry.value());
        const auto found = canonical.find(name);
        if (found == canonical.end()) {
            canonical.insert(name, value);
        } else {
            *found += QLatin1Char(',') + value;
        }
    }
    QString headerBlock;
    QStringList names;
    for (auto entry = canonical.cbegin(); entry != canonical.cend(); ++entry) {
        headerBlock += entry.key() + QLatin1Char(':') + entry.value() + QLatin1Char('\n');
        names.append(entry.key());
    }
    const QString signedHeaders = names.join(QLatin1Char(';'));

    Signature result;
    result.canonicalRequest = QStringList{method.toUpper(), canonicalPath(url), canonicalQuery(url),
                                          headerBlock,      signedHeaders,      platform::Crypto::sha256Hex(body)}
                                  .join(QLatin1Char('\n'));
    const QString scope =
        dateStamp + QLatin1Char('/') + region + QLatin1Char('/') + service + QStringLiteral("/aws4_request");
    result.stringToSign =
        QStringList{algorithm, amzDate, scope, platform::Crypto::sha256Hex(result.canonicalRequest.toUtf8())}.join(
            QLatin1Char('\n'));

    QByteArray key = QByteArrayLiteral("AWS4") + credentials.secretAccessKey.toUtf8();
    for (const QString &step : {dateStamp, region, service, QStringLiteral("aws4_request")}) {
        key = hmacSha256(key, step.toUtf8());
    }
    result.signature = hex(hmacSha256(key, result.stringToSign.toUtf8()));
    result.authorization = algorithm + QStringLiteral(" Credential=") + credentials.accessKeyId + QLatin1Char('/') +
                           scope + QStringLiteral(", SignedHeaders=") + signedHeaders + QStringLiteral(", Signature=") +
                           result.signature;
    set.insert(QStringLiteral("Authorization"), result.authorization);
    result.headers = std::move(set);
    return result;
}

} // namespace tarnwick::SigV4
