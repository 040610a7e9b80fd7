// The published test vectors for our two signature verifiers (Wycheproof's, kept in tests/data/vectors).
#include "MlDsa65TestSigner.h"
#include "platform/Crypto.h"
#include "platform/MlDsa65.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QtGlobal>

#include <string>

using tarnwick::platform::Crypto::P256PublicKey;
namespace MlDsa65 = tarnwick::platform::MlDsa65;
namespace Crypto = tarnwick::platform::Crypto;

namespace {

// A file that cannot be opened gives a null value, and text that does not parse gives a discarded
// one, since exceptions are switched off. Neither contains "testGroups", so the assertion at the
// start of each test stops it instead of letting it pass with no vectors.
nlohmann::json readVectors(const char *name) {
    QFile file(QStringLiteral(TARNWICK_TEST_VECTORS_DIR "/wycheproof/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// Expects a JSON string; any other type makes get() throw, which fails the test.
QByteArray hex(const nlohmann::json &value) {
    return QByteArray::fromHex(QByteArray::fromStdString(value.get<std::string>()));
}

} // namespace

TEST(MlDsa65Vectors, EveryVectorGivesItsExpectedResult) {
    const auto vectors = readVectors("mldsa_65_verify_test.json");
    ASSERT_TRUE(vectors.contains("testGroups"));
    int checked = 0;
    for (const auto &group : vectors["testGroups"]) {
        const QByteArray key = hex(group["publicKey"]);
        for (const auto &test : group["tests"]) {
            // Vectors without a "ctx" field were signed with the empty context.
            const QByteArray context = test.contains("ctx") ? hex(test["ctx"]) : QByteArray();
            const bool valid = MlDsa65::verify(key, hex(test["msg"]), hex(test["sig"]), context);
            const std::string expected = test["result"];
            EXPECT_EQ(valid, expected == "valid")
                << "tcId " << test["tcId"] << ": " << test["comment"].get<std::string>();
            ++checked;
        }
    }
    // Compares with the total the vector file states about itself, so groups or tests skipped by
    // the loops cannot go unnoticed.
    EXPECT_EQ(checked, vectors["numberOfTests"].get<int>());
}

TEST(P256Vectors, EveryVectorGivesItsExpectedResultThroughBothKeyForms) {
    const auto vectors = readVectors("ecdsa_secp256r1_sha256_test.json");
    ASSERT_TRUE(vectors.contains("testGroups"));
    int checked = 0;
    for (const auto &group : vectors["testGroups"]) {
        // The same key is loaded twice, once from its DER SubjectPublicKeyInfo and once from the
        // bare uncompressed point. Both must load and give the same verdicts.
        const auto fromDer = P256PublicKey::fromBytes(hex(group["publicKeyDer"]));
        const auto fromPoint = P256PublicKey::fromBytes(hex(group["publicKey"]["uncompressed"]));
        ASSERT_TRUE(fromDer.has_value());
        ASSERT_TRUE(fromPoint.has_value());
        for (const auto &test : group["tests"]) {
            const std::string expected = test["result"];
            const QByteArray message = hex(test["msg"]);
            const QByteArray signature = hex(test["sig"]);
            // An "acceptable" vector may be taken or refused by a verifier, so it is counted but
            // its verdict is not checked.
            if (expected != "acceptable") {
                EXPECT_EQ(fromDer->verify(message, signature), expected == "valid") << "tcId " << test["tcId"];
                EXPECT_EQ(fromPoint->verify(message, signature), expected == "valid") << "tcId " << test["tcId"];
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, vectors["numberOfTests"].get<int>());
}

TEST(P256Key, KeysOfAnotherCurveOrAlgorithmOrWithTrailingBytesAreRefused) {
    const auto vectors = readVectors("ecdsa_secp256r1_sha256_test.json");
    ASSERT_TRUE(vectors.contains("testGroups"));
    const QByteArray der = hex(vectors["testGroups"][0]["publicKeyDer"]);
    const QByteArray point = hex(vectors["testGroups"][0]["publicKey"]["uncompressed"]);
    // secp384r1 SubjectPublicKeyInfo header on a made-up body, an Ed25519 key, and a P-256 point off the curve.
    const QByteArray p384 =
        QByteArray::fromHex("3076301006072a8648ce3d020106052b81040022036200") + QByteArray(97, '\x04');
    // The header is 12 bytes long and announces a 32-byte key, so the structure is well formed and
    // only the algorithm is wrong.
    const QByteArray ed25519 = QByteArray::fromHex("302a300506032b6570032100") + QByteArray(32, '\x01');
    QByteArray offCurve = point;
    // An uncompressed point is the byte 04, then 32 bytes of X and 32 of Y. Index 64 is the last
    // byte of Y; changing its lowest bit while X stays the same takes the point off the curve.
    offCurve[64] = static_cast<char>(offCurve[64] ^ 1);
    const struct {
        const char *name;
        QByteArray bytes;
    } refused[] = {
        {"a P-384 key", p384},
        {"an Ed25519 key", ed25519},
        {"DER with a trailing byte", der + '\0'},
        {"a point off the curve", offCurve},
        {"a compressed-length point", point.left(33)},
        {"nothing", {}},
    };
    // The 33-byte row has the length of a compressed point but keeps the leading 04 of an
    // uncompressed one, so its length and its form disagree.
    for (const auto &row : refused)
        EXPECT_FALSE(P256PublicKey::fromBytes(row.bytes).has_value()) << row.name;
}

TEST(MlDsa65, WrongLengthsAndLongContextsAreRefused) {
    const auto vectors = readVectors("mldsa_65_verify_test.json");
    ASSERT_TRUE(vectors.contains("testGroups"));
    // The first valid vector with an empty context.
    for (const auto &group : vectors["testGroups"]) {
        const QByteArray key = hex(group["publicKey"]);
        for (const auto &test : group["tests"]) {
            if (test["result"] != "valid" || test.contains("ctx") || key.size() != MlDsa65::publicKeySize)
                continue;
            const QByteArray message = hex(test["msg"]);
            const QByteArray signature = hex(test["sig"]);
            // The untouched vector must verify first. Each refusal below then comes from the one
            // thing changed in it.
            ASSERT_TRUE(MlDsa65::verify(key, message, signature));
            EXPECT_FALSE(MlDsa65::verify(key, message, signature + '\0'));
            // One byte short of the 1952 bytes of an ML-DSA-65 public key.
            EXPECT_FALSE(MlDsa65::verify(key.left(1951), message, signature));
            // ML-DSA stores the context length in one byte, so 255 is the longest context and 256
            // must be refused. The one-byte context on the next line is allowed in length but is
            // not the one that was signed.
            EXPECT_FALSE(MlDsa65::verify(key, message, signature, QByteArray(256, 'c')));
            EXPECT_FALSE(MlDsa65::verify(key, message, signature, QByteArray(1, 'c')));
            QByteArray changed = signature;
            changed[100] = static_cast<char>(changed[100] ^ 0x01);
            EXPECT_FALSE(MlDsa65::verify(key, message, changed));
            return;
        }
    }
    FAIL() << "no valid vector with an empty context";
}

TEST(Base64Strict, OnlyPaddedStandardBase64Decodes) {
    // The refused rows cover missing padding, line breaks and spaces, the URL-safe alphabet,
    // padding before data, too much padding, and further data after a padded end.
    const struct {
        const char *text;
        bool decodes;
    } rows[] = {
        {"", true},      {"TWFu", true},  {"TWE=", true},    {"TQ==", true},    {"+/+/", true},
        {"TWE", false},  {"TQ", false},   {"TWFu\n", false}, {"TW\nFu", false}, {"TW Fu", false},
        {"-_-_", false}, {"TQ=A", false}, {"T===", false},   {"====", false},   {"TWFuTQ==TQ==", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Crypto::decodeBase64Strict(row.text).has_value(), row.decodes) << row.text;
    EXPECT_EQ(Crypto::decodeBase64Strict("TWFu").value(), QByteArray("Man"));
}

TEST(Digests, Sha256AndSha512OfAbc) {
    EXPECT_EQ(Crypto::sha256("abc").toHex(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Compares the first 32 hex digits, which are 16 of the digest's 64 bytes.
    EXPECT_EQ(Crypto::sha512("abc").toHex().left(32), QByteArray("ddaf35a193617abacc417349ae204131"));
    EXPECT_EQ(Crypto::sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Crypto::sha256Hex({}),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(MlDsa65, SignaturesOfTheTestSignerVerifyAndAChangedByteDoesNot) {
    const tarnwick::test::MlDsa65TestSigner signer;
    ASSERT_EQ(signer.publicKey().size(), MlDsa65::publicKeySize);
    // Covers the empty message, a short one and one of 4096 bytes, each with a signature of the
    // same fixed size.
    for (const QByteArray &message : {QByteArray(), QByteArray("manifest"), QByteArray(4096, 'm')}) {
        const QByteArray signature = signer.sign(message);
        ASSERT_EQ(signature.size(), MlDsa65::signatureSize);
        EXPECT_TRUE(MlDsa65::verify(signer.publicKey(), message, signature));
        EXPECT_FALSE(MlDsa65::verify(signer.publicKey(), message + 'x', signature));
        EXPECT_FALSE(MlDsa65::verify(signer.publicKey(), message, signature, "ctx"));
        // The offsets touch each part of the 3309-byte signature: the challenge hash in bytes 0 to
        // 47, the response vector in bytes 48 to 3247, and the hint that ends at byte 3308.
        for (const qsizetype at : {0, 47, 48, 3247, 3308}) {
            QByteArray changed = signature;
            changed[at] = static_cast<char>(changed[at] ^ 0x10);
            EXPECT_FALSE(MlDsa65::verify(signer.publicKey(), message, changed)) << at;
        }
    }
    // Signer and verifier must name the same context; above, a signature made without one fails
    // when "ctx" is given.
    EXPECT_TRUE(MlDsa65::verify(signer.publicKey(), "m", signer.sign("m", "ctx"), "ctx"));
}
