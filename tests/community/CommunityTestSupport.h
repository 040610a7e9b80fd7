#pragma once

// A publisher of signed community libraries for the tests: its own P-256 key (OpenSSL) and ML-DSA-65 key
// (the test signer), the keys the verifier is handed, and helpers that build members, catalogs and
// signatures files.

#include "MlDsa65TestSigner.h"
#include "community/CommunityVerifier.h"
#include "platform/Crypto.h"
#include "platform/SystemLog.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace tarnwick::test {

using Json = nlohmann::json;

inline QByteArray jsonBytes(const Json &json) {
    return QByteArray::fromStdString(json.dump());
}

// A face image and the member that carries it.
inline QByteArray faceImage(const QString &id) {
    return "JFIF face of " + id.toUtf8();
}

inline Json memberJson(const QString &id, const QString &name, const QByteArray &face) {
    const QString hash = QString::fromLatin1(platform::Crypto::sha256(face).toHex());
    return Json{
        {"id", id.toStdString()},
        {"agentVersion", 1},
        {"name", name.toStdString()},
        {"title", "Night reviewer"},
        {"townJob", "the lamplighter"},
        {"pronoun", "they"},
        {"quote", "I find what hides in the dark."},
        {"does", "Reads the code at night."},
        {"works", "When asked."},
        {"touches", "Nothing."},
        {"firstJob", "Look at the lamps."},
        {"tools", {"Read", "Grep"}},
        {"instructions", "You read."},
        {"face", QStringLiteral("faces/%1-%2.jpg").arg(id, hash.left(12)).toStdString()},
        {"faceSha256", hash.toStdString()},
        {"credit", "Ada"},
        {"updatedAt", "2026-03-01T10:00:00Z"},
    };
}

inline Json memberJson(const QString &id = QStringLiteral("moth"), const QString &name = QStringLiteral("Moth")) {
    return memberJson(id, name, faceImage(id));
}

inline Json catalogJson(qint64 version, const Json &members) {
    return Json{
        {"format", 1}, {"catalogVersion", version}, {"publishedAt", "2026-03-02T10:00:00Z"}, {"members", members}};
}

class RecordingCommunityLog : public platform::SystemLog {
public:
    RecordingCommunityLog()
        : SystemLog(QStringLiteral("Tarnwick community")) {}
    void write(Level, const QString &message) override { lines.append(line(message)); }
    QStringList lines;
};

class CommunityPublisher {
public:
    CommunityPublisher()
        : key_(EVP_EC_gen("P-256"), EVP_PKEY_free) {}

    CommunityKeys keys() const { return {platform::Crypto::P256PublicKey::fromBytes(p256Der()), signer_.publicKey()}; }
    QByteArray p256Der() const {
        unsigned char *der = nullptr;
        const int length = i2d_PUBKEY(key_.get(), &der);
        QByteArray bytes(reinterpret_cast<const char *>(der), length);
        OPENSSL_free(der);
        return bytes;
    }
    QString p256Base64() const { return QString::fromLatin1(p256Der().toBase64()); }
    QString mldsaBase64() const { return QString::fromLatin1(signer_.publicKey().toBase64()); }

    QByteArray ecdsaSign(const QByteArray &message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = 0;
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get());
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                       static_cast<std::size_t>(message.size()));
        QByteArray signature(static_cast<qsizetype>(length), '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       static_cast<std::size_t>(message.size()));
        signature.resize(static_cast<qsizetype>(length));
        return signature;
    }
    QByteArray mldsaSign(const QByteArray &message) const { return signer_.sign(message); }

    static Json manifestJson(const QByteArray &catalog, qint64 version, const QString &publishedAt) {
        return Json{{"format", 1},
                    {"catalogVersion", version},
                    {"catalogSha512", platform::Crypto::sha512(catalog).toHex().toStdString()},
                    {"publishedAt", publishedAt.toStdString()}};
    }
    // The signatures file for the exact manifest bytes, both signatures made over them.
    QByteArray signaturesFor(const QByteArray &manifest) const {
        return jsonBytes(Json{{"format", 1},
                              {"manifest", manifest.toBase64().toStdString()},
                              {"mldsa65", mldsaSign(manifest).toBase64().toStdString()},
                              {"ecdsaP256", ecdsaSign(manifest).toBase64().toStdString()}});
    }
    QByteArray signaturesFor(const QByteArray &catalog, qint64 version,
                             const QString &publishedAt = QStringLiteral("2026-03-02T10:00:00Z")) const {
        return signaturesFor(jsonBytes(manifestJson(catalog, version, publishedAt)));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
    MlDsa65TestSigner signer_;
};

} // namespace tarnwick::test
