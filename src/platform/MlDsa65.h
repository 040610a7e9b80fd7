#pragma once

#include <QByteArray>

namespace tarnwick::platform {

// ML-DSA-65 signature verification (FIPS 204, final text), built on OpenSSL's SHAKE. OpenSSL 3.0 offers no
// ML-DSA of its own, so this is ours. Only verification: the app never signs.
namespace MlDsa65 {

inline constexpr qsizetype publicKeySize = 1952;
inline constexpr qsizetype signatureSize = 3309;
inline constexpr qsizetype maxContextSize = 255;

// True when `signature` is a valid ML-DSA-65 signature by `publicKey` over `message` with `context`
// (the pure form: M' = 0 || len(ctx) || ctx || M). False for a key or signature of the wrong length, a
// context longer than 255 bytes, a malformed hint encoding, or a signature that does not verify.
// Pure; safe from any thread.
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature,
            const QByteArray &context = {});

} // namespace MlDsa65

} // namespace tarnwick::platform
