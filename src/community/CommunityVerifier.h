#pragma once

#include "community/CommunityRecords.h"
#include "platform/Crypto.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tarnwick {

namespace platform {
class SystemLog;
}

// The two public keys the library is signed with. They count as pinned only when both are present.
struct CommunityKeys {
    std::optional<platform::Crypto::P256PublicKey> ecdsa; // verifies "ecdsaP256"
    std::optional<QByteArray> mldsa;                      // the raw ML-DSA-65 key, exactly 1,952 bytes

    bool pinned() const { return ecdsa.has_value() && mldsa.has_value(); }

    // The standard base64 of a DER SubjectPublicKeyInfo, else of a 65-byte X9.63 point; none when the text
    // is not base64 or neither form reads (also for a key of another curve or algorithm).
    static std::optional<platform::Crypto::P256PublicKey> p256Key(const QString &base64);
    // The standard base64 of the raw ML-DSA-65 key; none unless it decodes to exactly 1,952 bytes.
    static std::optional<QByteArray> mldsaKey(const QString &base64);
    // Both keys from their base64 texts (the build's settings).
    static CommunityKeys fromBase64(const QString &p256, const QString &mldsa);
};

// Checks on what the community library serves: pure functions over bytes, the keys, the store's highest
// saved version and an optional time to judge freshness by. No I/O, no clock; safe from any thread.
class CommunityVerifier {
public:
    CommunityVerifier() = delete;

    // Every check throws this; what() and description() are the text callers log.
    class Failure : public std::exception {
    public:
        enum class Kind {
            tooLarge,
            malformed,
            missingSignature,
            badSignature,
            rollback,
            badFace,
            stale,
            keysNotPinned,
            hashMismatch,
            versionMismatch,
        };

        static Failure tooLarge(const QString &what) { return Failure(Kind::tooLarge, what); }
        static Failure malformed(const QString &what) { return Failure(Kind::malformed, what); }
        static Failure missingSignature(const QString &algorithm) { return Failure(Kind::missingSignature, algorithm); }
        static Failure badSignature(const QString &algorithm) { return Failure(Kind::badSignature, algorithm); }
        static Failure rollback(qint64 seen, qint64 got) { return Failure(Kind::rollback, {}, seen, got); }
        static Failure badFace(const QString &memberId) { return Failure(Kind::badFace, memberId); }
        static Failure stale(const QString &publishedAt) { return Failure(Kind::stale, publishedAt); }
        static Failure keysNotPinned() { return Failure(Kind::keysNotPinned); }
        static Failure hashMismatch() { return Failure(Kind::hashMismatch); }
        static Failure versionMismatch() { return Failure(Kind::versionMismatch); }

        Kind kind() const { return kind_; }
        QString payload() const { return payload_; }
        qint64 seen() const { return seen_; }
        qint64 got() const { return got_; }
        QString description() const;
        const char *what() const noexcept override { return text_.c_str(); }

        bool operator==(const Failure &other) const {
            return kind_ == other.kind_ && payload_ == other.payload_ && seen_ == other.seen_ && got_ == other.got_;
        }

    private:
        explicit Failure(Kind kind, QString payload = {}, qint64 seen = 0, qint64 got = 0);
        Kind kind_;
        QString payload_;
        qint64 seen_;
        qint64 got_;
        std::string text_;
    };

    // The signatures file and the catalog checked in order (first failure thrown): keys pinned, sizes, the
    // signatures file, the manifest, both signatures over it (ML-DSA-65 with an empty context), the catalog's
    // SHA-512, the manifest's date, the rollback guard (skipped when `noState`), the catalog, its version and,
    // only when `now` is given, freshness. Returns the catalog with only its usable members and signedAt set.
    // Members left out are logged to `log` (the community log when none is given).
    static CommunityCatalogFile verify(const QByteArray &signatures, const QByteArray &catalog,
                                       const CommunityKeys &keys, qint64 highestVersion, bool noState,
                                       const std::optional<QDateTime> &now, platform::SystemLog *log = nullptr);

    // The usable members, in order, starting with no accepted ids; each one left out gives one log line.
    static QList<CommunityMember> usableMembers(const QList<CommunityMember> &members,
                                                platform::SystemLog *log = nullptr);
    // The member with its tools reduced, or none; `accepted` gains its id when it is usable.
    static std::optional<CommunityMember> isUsable(const CommunityMember &member, QSet<QString> &accepted);
    // Throws badFace when the image is larger than 307,200 bytes or its SHA-256 is not the member's.
    static void checkFace(const QByteArray &image, const CommunityMember &member);
    // Two lower-case hexadecimal digits per byte, no separator.
    static QString hex(const QByteArray &digest);

    // True when every character is an ASCII hexadecimal digit (0-9, a-f, A-F), also for the empty text.
    // Other scripts' digits and the full-width forms are refused: a hash written with them would match no
    // digest. Pure; never fails.
    static bool isHex(const QString &text);

    // The system log the library's "Tarnwick community: " lines go to.
    static platform::SystemLog &communityLog();
};

} // namespace tarnwick
