#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tarnwick::platform {

// Hashes, strict base64 and P-256 ECDSA verification over OpenSSL. Pure; safe from any thread.
namespace Crypto {

QByteArray sha256(const QByteArray &data);
// The SHA-256 digest of `data` as 64 lower-case hexadecimal digits, two per byte.
QString sha256Hex(const QByteArray &data);
QByteArray sha512(const QByteArray &data);

// Standard base64 (A-Z a-z 0-9 + /) with "=" padding to a multiple of 4 and nothing else: no line
// breaks, spaces or URL-safe letters. None when the text is not of that form.
std::optional<QByteArray> decodeBase64Strict(const QByteArray &text);

// A P-256 public key for ECDSA with SHA-256.
class P256PublicKey {
public:
    // From a DER SubjectPublicKeyInfo of a P-256 key (all bytes used), else from a 65-byte X9.63
    // uncompressed point. None when neither reads, also for a key of another curve or algorithm.
    static std::optional<P256PublicKey> fromBytes(const QByteArray &bytes);
    static std::optional<P256PublicKey> fromSubjectPublicKeyInfo(const QByteArray &der);
    static std::optional<P256PublicKey> fromX963(const QByteArray &point);

    // True when `derSignature` is a strict DER ECDSA signature by this key over SHA-256 of `message`.
    bool verify(const QByteArray &message, const QByteArray &derSignature) const;

private:
    struct Key;
    explicit P256PublicKey(std::shared_ptr<Key> key)
        : key_(std::move(key)) {}
    std::shared_ptr<Key> key_;
};

} // namespace Crypto

} // namespace tarnwick::platform
