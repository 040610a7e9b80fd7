#include "platform/Crypto.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>

namespace tarnwick::platform::Crypto {

namespace {

QByteArray digest(const EVP_MD *md, const QByteArray &data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<std::size_t>(data.size()), out, &length, md, nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(length));
}

bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The DER SubjectPublicKeyInfo header of a P-256 key (id-ecPublicKey, prime256v1) before its 65-byte point.
constexpr unsigned char p256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                            0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                            0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

} // namespace

QByteArray sha256(const QByteArray &data) {
    return digest(EVP_sha256(), data);
}

QString sha256Hex(const QByteArray &data) {
    return QString::fromLatin1(sha256(data).toHex());
}

QByteArray sha512(const QByteArray &data) {
    return digest(EVP_sha512(), data);
}

std::optional<QByteArray> decodeBase64Strict(const QByteArray &text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Letter(text[i]))
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

struct P256PublicKey::Key {
    explicit Key(EVP_PKEY *key)
        : pkey(key) {}
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    EVP_PKEY *pkey;
};

std::optional<P256PublicKey> P256PublicKey::fromSubjectPublicKeyInfo(const QByteArray &der) {
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    const auto *end = cursor + der.size();
    EVP_PKEY *pkey = d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size()));
    if (pkey == nullptr)
        return std::nullopt;
    auto key = std::make_shared<Key>(pkey);
    if (cursor != end || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_EC)
        return std::nullopt;
    char group[64] = {};
    std::size_t groupLength = 0;
    if (EVP_PKEY_get_group_name(pkey, group, sizeof group, &groupLength) != 1 || std::strcmp(group, "prime256v1") != 0)
        return std::nullopt;
    return P256PublicKey(std::move(key));
}

std::optional<P256PublicKey> P256PublicKey::fromX963(const QByteArray &point) {
    if (point.size() != 65 || static_cast<unsigned char>(point[0]) != 0x04)
        return std::nullopt;
    QByteArray der(reinterpret_cast<const char *>(p256SpkiPrefix), sizeof p256SpkiPrefix);
    return fromSubjectPublicKeyInfo(der + point);
}

std::optional<P256PublicKey> P256PublicKey::fromBytes(const QByteArray &bytes) {
    if (auto key = fromSubjectPublicKeyInfo(bytes))
        return key;
    return fromX963(bytes);
}

bool P256PublicKey::verify(const QByteArray &message, const QByteArray &derSignature) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key_->pkey) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(derSignature.constData()),
                            static_cast<std::size_t>(derSignature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            static_cast<std::size_t>(message.size())) == 1;
}

} // namespace tarnwick::platform::Crypto
