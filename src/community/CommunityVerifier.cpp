#include "community/CommunityVerifier.h"

#include "community/CommunityDraft.h"
#include "community/CommunityFiles.h"
#include "crew/engine/CrewRole.h"
#include "platform/MlDsa65.h"
#include "platform/SystemLog.h"
#include "saver/InternetDateTime.h"
#include "service/DecodingError.h"

namespace tarnwick {

namespace {

constexpr qint64 freshBackSeconds = 604'800; // seven days
constexpr qint64 freshAheadSeconds = 3'600;  // one hour
constexpr qsizetype maxIdLength = 40;
constexpr qsizetype loggedIdLength = 60;

template <typename Record> std::optional<Record> decoded(const QByteArray &bytes) {
    try {
        return Record::decode(bytes);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> base64(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    for (const QChar c : *text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    return platform::Crypto::decodeBase64Strict(text->toLatin1());
}

// The first `count` Unicode scalar values of a text (a surrogate pair is never split).
QString firstScalars(const QString &text, qsizetype count) {
    qsizetype at = 0;
    for (qsizetype taken = 0; at < text.size() && taken < count; ++taken)
        at += (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(at);
}

} // namespace

std::optional<platform::Crypto::P256PublicKey> CommunityKeys::p256Key(const QString &text) {
    const auto bytes = base64(text);
    if (!bytes)
        return std::nullopt;
    return platform::Crypto::P256PublicKey::fromBytes(*bytes);
}

std::optional<QByteArray> CommunityKeys::mldsaKey(const QString &text) {
    const auto bytes = base64(text);
    if (!bytes || bytes->size() != platform::MlDsa65::publicKeySize)
        return std::nullopt;
    return bytes;
}

CommunityKeys CommunityKeys::fromBase64(const QString &p256, const QString &mldsa) {
    return {p256Key(p256), mldsaKey(mldsa)};
}

CommunityVerifier::Failure::Failure(Kind kind, QString payload, qint64 seen, qint64 got)
    : kind_(kind)
    , payload_(std::move(payload))
    , seen_(seen)
    , got_(got)
    , text_(description().toStdString()) {}

QString CommunityVerifier::Failure::description() const {
    switch (kind_) {
    case Kind::tooLarge:
        return payload_ + QStringLiteral(" is larger than expected");
    case Kind::malformed:
        return payload_ + QStringLiteral(" could not be read");
    case Kind::missingSignature:
        return QStringLiteral("the %1 signature is missing").arg(payload_);
    case Kind::badSignature:
        return QStringLiteral("the %1 signature does not verify").arg(payload_);
    case Kind::rollback:
        return QStringLiteral("catalog version %1 is older than version %2, seen before").arg(got_).arg(seen_);
    case Kind::badFace:
        return QStringLiteral("the face for %1 does not match its hash").arg(payload_);
    case Kind::stale:
        return QStringLiteral("the catalog was signed at %1, outside the 7 days it is good for").arg(payload_);
    case Kind::keysNotPinned:
        return QStringLiteral("the catalog keys are not pinned in this build");
    case Kind::hashMismatch:
        return QStringLiteral("the catalog does not match its signed SHA-512");
    case Kind::versionMismatch:
        return QStringLiteral("the catalog's version is not the signed version");
    }
    return {};
}

CommunityCatalogFile CommunityVerifier::verify(const QByteArray &signatures, const QByteArray &catalog,
                                               const CommunityKeys &keys, qint64 highestVersion, bool noState,
                                               const std::optional<QDateTime> &now, platform::SystemLog *log) {
    if (!keys.pinned())
        throw Failure::keysNotPinned();
    if (!CommunityFiles::fits(signatures.size(), CommunityFiles::signaturesLimit))
        throw Failure::tooLarge(QStringLiteral("the signatures file"));
    if (!CommunityFiles::fits(catalog.size(), CommunityFiles::catalogLimit))
        throw Failure::tooLarge(QStringLiteral("the catalog"));

    const auto signed_ = decoded<CommunitySignatures>(signatures);
    if (!signed_ || signed_->format != 1)
        throw Failure::malformed(QStringLiteral("the signatures file"));
    const auto manifestBytes = base64(signed_->manifest);
    if (!manifestBytes)
        throw Failure::malformed(QStringLiteral("the manifest"));
    if (!CommunityFiles::fits(manifestBytes->size(), CommunityFiles::manifestLimit))
        throw Failure::tooLarge(QStringLiteral("the manifest"));
    if (!signed_->ecdsaP256 || signed_->ecdsaP256->isEmpty())
        throw Failure::missingSignature(QStringLiteral("ECDSA"));
    if (!signed_->mldsa65 || signed_->mldsa65->isEmpty())
        throw Failure::missingSignature(QStringLiteral("ML-DSA"));

    const auto ecdsaSignature = base64(signed_->ecdsaP256);
    if (!ecdsaSignature || !keys.ecdsa->verify(*manifestBytes, *ecdsaSignature))
        throw Failure::badSignature(QStringLiteral("ECDSA"));
    const auto mldsaSignature = base64(signed_->mldsa65);
    if (!mldsaSignature || !platform::MlDsa65::verify(*keys.mldsa, *manifestBytes, *mldsaSignature))
        throw Failure::badSignature(QStringLiteral("ML-DSA"));

    const auto manifest = decoded<CommunityManifest>(*manifestBytes);
    if (!manifest || manifest->format != 1)
        throw Failure::malformed(QStringLiteral("the manifest"));
    if (hex(platform::Crypto::sha512(catalog)) != manifest->catalogSha512.toLower())
        throw Failure::hashMismatch();
    const auto signedAt = InternetDateTime::parse(manifest->publishedAt, InternetDateTime::Fraction::optional);
    if (!signedAt)
        throw Failure::malformed(QStringLiteral("the manifest's date"));
    if (!noState && manifest->catalogVersion < highestVersion)
        throw Failure::rollback(highestVersion, manifest->catalogVersion);

    auto file = decoded<CommunityCatalogFile>(catalog);
    if (!file || file->format != 1)
        throw Failure::malformed(QStringLiteral("the catalog"));
    if (file->catalogVersion != manifest->catalogVersion)
        throw Failure::versionMismatch();
    if (now) {
        const qint64 offset = now->secsTo(*signedAt); // signing time minus now
        if (offset < -freshBackSeconds || offset > freshAheadSeconds)
            throw Failure::stale(manifest->publishedAt);
    }
    file->members = usableMembers(file->members, log);
    file->signedAt = *signedAt;
    return *std::move(file);
}

QList<CommunityMember> CommunityVerifier::usableMembers(const QList<CommunityMember> &members,
                                                        platform::SystemLog *log) {
    platform::SystemLog &target = log != nullptr ? *log : communityLog();
    QSet<QString> accepted;
    QList<CommunityMember> usable;
    for (const auto &member : members) {
        if (auto kept = isUsable(member, accepted)) {
            usable.append(*std::move(kept));
        } else {
            target.write(
                platform::SystemLog::Level::standard,
                QStringLiteral("left out a member the app can't use: %1").arg(firstScalars(member.id, loggedIdLength)));
        }
    }
    return usable;
}

std::optional<CommunityMember> CommunityVerifier::isUsable(const CommunityMember &member, QSet<QString> &accepted) {
    const QStringList tools = CommunityDraft::allowedToolsIn(member.tools);
    if (member.id.isEmpty() || CommunityDraft::length(member.id) > maxIdLength)
        return std::nullopt;
    if (CrewRole::slug(member.id) != member.id)
        return std::nullopt;
    if (!CommunityDraft::matchesNamePattern(member.name))
        return std::nullopt;
    const QString texts[] = {member.name,
                             member.title,
                             member.townJob,
                             member.pronoun,
                             member.quote,
                             member.does,
                             member.works,
                             member.touches,
                             member.firstJob,
                             member.instructions,
                             member.credit.value_or(QString())};
    for (const auto &text : texts) {
        if (CommunityDraft::hasInvisibleCharacters(text))
            return std::nullopt;
    }
    const auto &crewNames = CommunityDraft::crewNames();
    if (crewNames.contains(member.id) || crewNames.contains(CrewRole::slug(member.name)))
        return std::nullopt;
    if (CrewRole::singleLine(member.name).isEmpty())
        return std::nullopt;
    if (member.agentVersion < 1)
        return std::nullopt;
    if (member.faceSha256.size() != 64 || !isHex(member.faceSha256))
        return std::nullopt;
    if (member.face != QStringLiteral("faces/%1-%2.jpg").arg(member.id, member.faceSha256.left(12)))
        return std::nullopt;
    if (tools.isEmpty())
        return std::nullopt;
    if (accepted.contains(member.id))
        return std::nullopt;
    accepted.insert(member.id);
    CommunityMember kept = member;
    kept.tools = tools;
    return kept;
}

void CommunityVerifier::checkFace(const QByteArray &image, const CommunityMember &member) {
    if (!CommunityFiles::fits(image.size(), CommunityFiles::faceLimit) ||
        platform::Crypto::sha256Hex(image) != member.faceSha256.toLower())
        throw Failure::badFace(member.id);
}

QString CommunityVerifier::hex(const QByteArray &digest) {
    return QString::fromLatin1(digest.toHex());
}

bool CommunityVerifier::isHex(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool lower = u >= u'a' && u <= u'f';
        const bool upper = u >= u'A' && u <= u'F';
        if (!digit && !lower && !upper) {
            return false;
        }
    }
    return true;
}

platform::SystemLog &CommunityVerifier::communityLog() {
    static platform::SystemLog log(QStringLiteral("Tarnwick community"));
    return log;
}

} // namespace tarnwick
