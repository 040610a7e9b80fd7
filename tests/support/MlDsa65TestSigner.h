#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>

namespace tarnwick::test {

// An ML-DSA-65 key pair and deterministic signer (FIPS 204, final), for tests only: the app verifies and
// never signs. The same seed gives the same key.
class MlDsa65TestSigner {
public:
    explicit MlDsa65TestSigner(const QByteArray &seed = QByteArray(32, '\x2a'));
    ~MlDsa65TestSigner();
    MlDsa65TestSigner(const MlDsa65TestSigner &) = delete;
    MlDsa65TestSigner &operator=(const MlDsa65TestSigner &) = delete;

    // The raw public key, 1,952 bytes.
    QByteArray publicKey() const;
    // A 3,309-byte signature over `message` with `context` (the hedging randomness all zero).
    QByteArray sign(const QByteArray &message, const QByteArray &context = {}) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

} // namespace tarnwick::test
