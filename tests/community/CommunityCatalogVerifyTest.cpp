/*
 * Checks the verifier that decides whether a downloaded catalog may be used, feeding it
 * publications signed with test keys and comparing the exact failure text. Helpers build a valid
 * publication, damage one part of it, and turn the outcome into a string, so that most tests are
 * tables of input and expected text. The expected texts also fix the order of the checks: keys,
 * sizes, manifest and signatures, then hash, version guard and catalog contents. The later tests
 * cover the members left out of a verified catalog, the check of a face image, and the keys taken
 * from the environment.
 */
#include "CommunityTestSupport.h"

#include "ScopedEnvironment.h"
#include "community/CommunityVerifier.h"
#include "service/ServiceConfig.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <functional>

using tarnwick::CommunityCatalogFile;
using tarnwick::CommunityKeys;
using tarnwick::CommunityVerifier;
using tarnwick::test::catalogJson;
using tarnwick::test::CommunityPublisher;
using tarnwick::test::Json;
using tarnwick::test::jsonBytes;
using tarnwick::test::memberJson;
using tarnwick::test::RecordingCommunityLog;
using Failure = tarnwick::CommunityVerifier::Failure;

namespace {

// Must name the same instant as signedAt below: the text goes into manifests and messages, while
// the date is what the clock offsets are added to.
const QString signedAtText = QStringLiteral("2026-03-02T10:00:00Z");
const QDateTime signedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

// One publisher for the file: its keys are made once.
const CommunityPublisher &publisher() {
    static const CommunityPublisher instance;
    return instance;
}

// The two downloaded files as raw bytes. The signatures file carries the manifest, and the
// manifest carries the catalog's hash, so either file can be swapped or damaged alone.
struct Publication {
    QByteArray signatures;
    QByteArray catalog;
};

// The version goes into both the catalog and its manifest, so the result verifies unless a caller
// changes something or passes a higher version as already seen.
Publication publication(qint64 version = 7, const Json &members = Json::array({memberJson()})) {
    const QByteArray catalog = jsonBytes(catalogJson(version, members));
    return {publisher().signaturesFor(catalog, version), catalog};
}

// Turns the outcome into a text that can be compared: the failure's description, or "(verified)"
// when nothing is thrown. Exceptions of another type are not caught here and fail the test.
QString failureText(const std::function<void()> &call) {
    try {
        call();
    } catch (const Failure &failure) {
        // Checked on each failure that passes through, so what() and description() cannot drift
        // apart.
        EXPECT_EQ(QString::fromUtf8(failure.what()), failure.description());
        return failure.description();
    }
    return QStringLiteral("(verified)");
}

// The defaults switch off the checks that depend on circumstances: no version seen before, no
// stored state and no current time. A test that passes only a publication therefore sees just the
// checks on the bytes themselves.
QString verifyText(const Publication &p, qint64 highest = 0, bool noState = true,
                   const std::optional<QDateTime> &now = std::nullopt, const CommunityKeys &keys = publisher().keys()) {
    RecordingCommunityLog log;
    return failureText([&] { CommunityVerifier::verify(p.signatures, p.catalog, keys, highest, noState, now, &log); });
}

Json signaturesJson(const Publication &p) {
    return Json::parse(p.signatures.toStdString());
}

// Replaces or, for null, removes one top-level field of the signatures file. The manifest and the
// other fields keep their values, so a failure comes from that field alone.
QByteArray withField(const Publication &p, const char *key, const Json &value) {
    Json json = signaturesJson(p);
    if (value.is_null())
        json.erase(key);
    else
        json[key] = value;
    return jsonBytes(json);
}

// The base64 of a signature with one decoded byte changed.
std::string changedSignature(const Publication &p, const char *key) {
    QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(signaturesJson(p)[key].get<std::string>()));
    // Flipping one bit in the middle keeps the length and the base64 valid, so the refusal comes
    // from checking the signature and not from decoding it.
    raw[raw.size() / 2] = static_cast<char>(raw[raw.size() / 2] ^ 0x01);
    return raw.toBase64().toStdString();
}

} // namespace

TEST(CommunityCatalogVerify, ASignedPublicationVerifiesWithItsSigningTime) {
    RecordingCommunityLog log;
    const Publication p = publication();
    // The highest version seen is 7 as well and the state exists, so this also shows that an equal
    // version passes the guard. The current time equals the signing time.
    const CommunityCatalogFile file =
        CommunityVerifier::verify(p.signatures, p.catalog, publisher().keys(), 7, false, signedAt, &log);
    EXPECT_EQ(file.catalogVersion, 7);
    ASSERT_EQ(file.members.size(), 1);
    EXPECT_EQ(file.members[0].id, "moth");
    EXPECT_EQ(file.signedAt, signedAt);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(CommunityCatalogVerify, KeysAbsentRefusesAnyInput) {
    const Publication p = publication();
    // Both parts are over their size limits, yet the expected text stays the one about keys, which
    // shows that the keys are checked before anything is read. One missing key is enough to
    // refuse.
    const Publication oversized{QByteArray(70'000, '{'), QByteArray(5'000'000, '[')};
    const CommunityKeys full = publisher().keys();
    const CommunityKeys noEcdsa{std::nullopt, full.mldsa};
    const CommunityKeys noMldsa{full.ecdsa, std::nullopt};
    for (const CommunityKeys &keys : {noEcdsa, noMldsa, CommunityKeys{}}) {
        for (const Publication &input : {p, oversized, Publication{}})
            EXPECT_EQ(verifyText(input, 0, true, std::nullopt, keys), "the catalog keys are not pinned in this build");
    }
}

TEST(CommunityCatalogVerify, KeysFromTheirBase64Texts) {
    const auto &pub = publisher();
    EXPECT_TRUE(CommunityKeys::fromBase64(pub.p256Base64(), pub.mldsaBase64()).pinned());
    // The bare X9.63 point (the SubjectPublicKeyInfo's last 65 bytes) works as well.
    EXPECT_TRUE(CommunityKeys::p256Key(QString::fromLatin1(pub.p256Der().right(65).toBase64())).has_value());
    const QString p384 = QString::fromLatin1(
        (QByteArray::fromHex("3076301006072a8648ce3d020106052b81040022036200") + QByteArray(97, '\x04')).toBase64());
    // Cutting four base64 characters removes exactly three bytes from the front, so the last text
    // still decodes but no longer holds a whole key.
    for (const QString &refused : {QString(), QStringLiteral("not base64!"), p384, pub.p256Base64().mid(4)})
        EXPECT_FALSE(CommunityKeys::p256Key(refused).has_value()) << refused.toStdString();
    // An ML-DSA-65 public key is 1,952 bytes long, so the loop below tries one byte too few and
    // one too many.
    const QByteArray mldsa = QByteArray::fromBase64(pub.mldsaBase64().toLatin1());
    EXPECT_EQ(CommunityKeys::mldsaKey(pub.mldsaBase64()), mldsa);
    for (const QByteArray &refused : {mldsa.left(1951), mldsa + 'x'})
        EXPECT_FALSE(CommunityKeys::mldsaKey(QString::fromLatin1(refused.toBase64())).has_value());
    // A trailing line break is refused and not skipped, so a key text has to be given without one.
    EXPECT_FALSE(CommunityKeys::mldsaKey(pub.mldsaBase64() + "\n").has_value());
}

TEST(CommunityCatalogVerify, SizeLimitsOfTheSignaturesFileAndCatalog) {
    const Publication p = publication();
    QByteArray atLimit = p.signatures;
    // Fills the file to exactly 65,536 bytes, the largest size accepted; the next line adds one
    // byte and is refused.
    atLimit.append(QByteArray(65'536 - atLimit.size(), ' ')); // JSON allows trailing white space
    EXPECT_EQ(verifyText({atLimit, p.catalog}), "(verified)");
    EXPECT_EQ(verifyText({atLimit + ' ', p.catalog}), "the signatures file is larger than expected");
    // One byte over 4 MiB. Blanks are not a catalog and do not match the signed hash, so getting
    // the size message shows that the size is checked first.
    EXPECT_EQ(verifyText({p.signatures, QByteArray(4'194'305, ' ')}), "the catalog is larger than expected");
}

// Walks through the checks in order, each row breaking one thing and leaving the earlier checks
// satisfied. Where the manifest itself is changed it is signed again, or the row would stop at the
// signature instead.
TEST(CommunityCatalogVerify, EachStepRefusesWithItsText) {
    const Publication p = publication();
    const QByteArray manifest = jsonBytes(CommunityPublisher::manifestJson(p.catalog, 7, signedAtText));
    const QString manifestBase64 = QString::fromLatin1(manifest.toBase64());
    Json format2 = signaturesJson(p);
    format2["format"] = 2;
    Json manifest2 = CommunityPublisher::manifestJson(p.catalog, 7, signedAtText);
    manifest2["format"] = 2;
    // Without a zone the text does not name one instant, so the date is refused.
    Json noZone = CommunityPublisher::manifestJson(p.catalog, 7, "2026-03-02T10:00:00");
    Json upper = CommunityPublisher::manifestJson(p.catalog, 7, signedAtText);
    // Only the letter case of the hash changes, and the row expects it to verify: the hash is
    // compared without regard to case.
    upper["catalogSha512"] = QString::fromStdString(upper["catalogSha512"].get<std::string>()).toUpper().toStdString();
    Json fraction = CommunityPublisher::manifestJson(p.catalog, 7, "2026-03-02T10:00:00.250+01:00");
    // The manifest says version 7 but holds the hash of the version 8 catalog. The hash check
    // therefore passes, and only the comparison of the two versions can refuse it.
    Json otherVersion =
        CommunityPublisher::manifestJson(jsonBytes(catalogJson(8, Json::array({memberJson()}))), 7, signedAtText);
    const QByteArray catalog8 = jsonBytes(catalogJson(8, Json::array({memberJson()})));
    // This catalog is signed as it stands, so its hash matches and the refusal comes from reading
    // its format.
    const QByteArray catalog2 = [] {
        Json json = catalogJson(7, Json::array({memberJson()}));
        json["format"] = 2;
        return jsonBytes(json);
    }();
    QByteArray bigManifest = manifest;
    // The blanks go in after the opening brace, so the manifest stays valid JSON. With a manifest
    // of 300 bytes, 3,797 blanks would be added to reach 4,097, one byte over the limit.
    bigManifest.insert(1, QByteArray(4'097 - manifest.size(), ' '));

    const auto &pub = publisher();
    // The URL-safe row picks its expected text at run time: if the base64 has neither a plus sign
    // nor a slash, the replacement changes nothing and the manifest verifies.
    const struct {
        const char *name;
        Publication input;
        QString expected;
    } rows[] = {
        {"not JSON", {"{", p.catalog}, "the signatures file could not be read"},
        {"format 2 in the signatures file", {jsonBytes(format2), p.catalog}, "the signatures file could not be read"},
        {"no manifest", {withField(p, "manifest", nullptr), p.catalog}, "the manifest could not be read"},
        {"a line break in the manifest",
         {withField(p, "manifest", (manifestBase64.left(8) + "\n" + manifestBase64.mid(8)).toStdString()), p.catalog},
         "the manifest could not be read"},
        {"a URL-safe manifest",
         {withField(p, "manifest", QString(manifestBase64).replace('+', '-').replace('/', '_').toStdString()),
          p.catalog},
         manifestBase64.contains('+') || manifestBase64.contains('/') ? "the manifest could not be read"
                                                                      : "(verified)"},
        {"a manifest of 4,097 bytes",
         {pub.signaturesFor(bigManifest), p.catalog},
         "the manifest is larger than expected"},
        {"neither signature",
         {jsonBytes(Json{{"format", 1}, {"manifest", manifestBase64.toStdString()}}), p.catalog},
         "the ECDSA signature is missing"},
        {"an empty ECDSA signature", {withField(p, "ecdsaP256", ""), p.catalog}, "the ECDSA signature is missing"},
        {"only the ECDSA signature", {withField(p, "mldsa65", nullptr), p.catalog}, "the ML-DSA signature is missing"},
        {"ECDSA not base64", {withField(p, "ecdsaP256", "MEU*"), p.catalog}, "the ECDSA signature does not verify"},
        {"ECDSA one byte changed",
         {withField(p, "ecdsaP256", changedSignature(p, "ecdsaP256")), p.catalog},
         "the ECDSA signature does not verify"},
        {"ML-DSA not base64", {withField(p, "mldsa65", "abc"), p.catalog}, "the ML-DSA signature does not verify"},
        {"ML-DSA valid base64 but no signature",
         {withField(p, "mldsa65", "AAAA"), p.catalog},
         "the ML-DSA signature does not verify"},
        {"ML-DSA one byte changed",
         {withField(p, "mldsa65", changedSignature(p, "mldsa65")), p.catalog},
         "the ML-DSA signature does not verify"},
        {"format 2 in the manifest",
         {pub.signaturesFor(jsonBytes(manifest2)), p.catalog},
         "the manifest could not be read"},
        {"a manifest that is not JSON", {pub.signaturesFor("manifest"), p.catalog}, "the manifest could not be read"},
        {"a flipped catalog byte",
         {p.signatures, QByteArray(p.catalog).replace("Moth", "Math")},
         "the catalog does not match its signed SHA-512"},
        {"an upper-case hash", {pub.signaturesFor(jsonBytes(upper)), p.catalog}, "(verified)"},
        {"a date with a fraction and an offset", {pub.signaturesFor(jsonBytes(fraction)), p.catalog}, "(verified)"},
        {"a date without a zone",
         {pub.signaturesFor(jsonBytes(noZone)), p.catalog},
         "the manifest's date could not be read"},
        {"format 2 in the catalog", {pub.signaturesFor(catalog2, 7), catalog2}, "the catalog could not be read"},
        {"another version in the catalog",
         {pub.signaturesFor(jsonBytes(otherVersion)), catalog8},
         "the catalog's version is not the signed version"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(verifyText(row.input), row.expected) << row.name;
}

// The arguments after the publication are the highest version seen and whether there is no stored
// state. With no state the guard is off, so version 6 passes even though 7 is given.
TEST(CommunityCatalogVerify, RollbackGuard) {
    EXPECT_EQ(verifyText(publication(6), 7, false), "catalog version 6 is older than version 7, seen before");
    EXPECT_EQ(verifyText(publication(7), 7, false), "(verified)");
    EXPECT_EQ(verifyText(publication(6), 7, true), "(verified)");
    // The hash comes before the guard, and the guard before the catalog is read.
    Publication old = publication(6);
    // The manifest and its signatures stay valid; only the catalog bytes stop matching. Version 6
    // would fail the guard too, so the hash message shows which check runs first.
    old.catalog.replace("Moth", "Math");
    EXPECT_EQ(verifyText(old, 7, false), "the catalog does not match its signed SHA-512");
    const QByteArray unreadable = "not a catalog";
    // The bytes are signed as they are, so the hash matches. Reading them would fail, but the
    // guard has already refused version 6.
    EXPECT_EQ(verifyText({publisher().signaturesFor(unreadable, 6), unreadable}, 7, false),
              "catalog version 6 is older than version 7, seen before");
    try {
        const Publication p = publication(6);
        CommunityVerifier::verify(p.signatures, p.catalog, publisher().keys(), 7, false, std::nullopt);
        // Reached only if nothing was thrown; without it the test would pass silently when the
        // guard lets the version through.
        ADD_FAILURE() << "verified";
    } catch (const Failure &failure) {
        // The highest version seen comes first and the offered one second. Failures are compared
        // by value here, not just by their text.
        EXPECT_EQ(failure, Failure::rollback(7, 6));
    }
}

TEST(CommunityCatalogVerify, FreshnessIsSevenDaysBackAndOneHourAhead) {
    const Publication p = publication();
    const QString stale = "the catalog was signed at " + signedAtText + ", outside the 7 days it is good for";
    const struct {
        // In seconds, positive when the catalog was signed in the past. 604,800 is seven days and
        // 3,600 one hour; both limits are still good, and one second beyond either is stale.
        qint64 nowOffset; // now minus the signing time
        QString expected;
    } rows[] = {
        {604'800, "(verified)"}, {604'801, stale}, {-3'600, "(verified)"}, {-3'601, stale}, {0, "(verified)"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(verifyText(p, 0, true, signedAt.addSecs(row.nowOffset)), row.expected) << row.nowOffset;
    EXPECT_EQ(verifyText(p, 0, true, std::nullopt), "(verified)"); // a year-old copy on disk still verifies
    // The same publication and a much later time: age matters only when a current time is passed
    // in.
    EXPECT_EQ(verifyText(p, 0, true, signedAt.addYears(1)), stale);
}

// Each row signs a catalog with one good member and one unusable member. The catalog must still
// verify with the good member alone, since one bad entry does not spoil the rest.
TEST(CommunityCatalogVerify, MembersTheAppCannotUseAreLeftOutEachWithOneLine) {
    // Starts from a member that is otherwise usable, so the changed field is the only reason to
    // leave it out.
    const auto changed = [](const char *key, const Json &value) {
        Json member = memberJson("lark", "Lark");
        member[key] = value;
        return member;
    };
    Json wrongCase = memberJson("lark", "Lark");
    // Only the case of the folder name differs, so face paths are compared exactly, unlike the
    // catalog's hash.
    wrongCase["face"] =
        QString::fromStdString(wrongCase["face"].get<std::string>()).replace("faces", "Faces").toStdString();
    Json shortHash = memberJson("lark", "Lark");
    shortHash["faceSha256"] = shortHash["faceSha256"].get<std::string>().substr(0, 63);
    Json fullWidth = memberJson("lark", "Lark");
    std::string hash = fullWidth["faceSha256"].get<std::string>();
    // Takes the place of the first digit, so the text still has 64 characters. A check that counts
    // characters or accepts any Unicode digit would let it through.
    fullWidth["faceSha256"] = "\xEF\xBC\x90" + hash.substr(1); // a full-width digit zero in front
    // One character over the longest id accepted.
    const std::string id41(41, 'a');
    const struct {
        const char *name;
        Json member;
        QString logged;
    } rows[] = {
        {"an id of 41 characters", memberJson(QString::fromStdString(id41), "Lark"), QString::fromStdString(id41)},
        {"an id with capitals", memberJson("Wren", "Lark"), "Wren"},
        {"a Cyrillic name", memberJson("lark", QStringLiteral("\u041B\u0430\u0440\u043A")), "lark"},
        {"a name whose slug is a crew name", memberJson("lark", "Old Tom"), "lark"},
        {"agent version 0", changed("agentVersion", 0), "lark"},
        {"a hash of 63 characters", shortHash, "lark"},
        {"a full-width hash", fullWidth, "lark"},
        {"a face path in another case", wrongCase, "lark"},
        {"tools it cannot use", changed("tools", {"Write", "Edit"}), "lark"},
        {"an invisible character in the quote", changed("quote", "I find\xE2\x80\x8B it."), "lark"},
        {"an empty id", memberJson("", "Lark"), ""},
    };
    for (const auto &row : rows) {
        RecordingCommunityLog log;
        const Publication p = publication(7, Json::array({memberJson(), row.member}));
        const auto file =
            CommunityVerifier::verify(p.signatures, p.catalog, publisher().keys(), 0, true, std::nullopt, &log);
        ASSERT_EQ(file.members.size(), 1) << row.name;
        EXPECT_EQ(file.members[0].id, "moth") << row.name;
        // The list must hold exactly one line, naming the id that was left out; for an empty id
        // the line ends after the colon and blank.
        EXPECT_EQ(log.lines, QStringList{"Tarnwick community: left out a member the app can't use: " + row.logged})
            << row.name;
    }
}

// The order of the members decides the outcome. The broken one does not claim the id, the second
// becomes the usable "moth", and the two after it are left out as duplicates, which gives three
// log lines.
TEST(CommunityCatalogVerify, ToolsAreReducedAndTheFirstUsableOfOneIdStays) {
    Json tools = memberJson();
    // Holds a duplicate and a tool that is not allowed, in an order that differs from the expected
    // result.
    tools["tools"] = {"Bash", "Read", "Read", "Write"};
    Json broken = memberJson();
    broken["agentVersion"] = 0;
    Json second = memberJson();
    second["title"] = "Second";
    Json third = memberJson();
    third["title"] = "Third";
    RecordingCommunityLog log;
    const Publication p = publication(7, Json::array({broken, second, third, tools}));
    const auto file =
        CommunityVerifier::verify(p.signatures, p.catalog, publisher().keys(), 0, true, std::nullopt, &log);
    ASSERT_EQ(file.members.size(), 1);
    EXPECT_EQ(file.members[0].title, "Second");
    EXPECT_EQ(log.lines.size(), 3);

    // isUsable() adds the id of a member it accepts to this set; passing the same set on for later
    // members is what makes a repeated id detectable.
    QSet<QString> accepted;
    const auto reduced = CommunityVerifier::isUsable(
        CommunityCatalogFile::decode(jsonBytes(catalogJson(7, Json::array({tools})))).members[0], accepted);
    ASSERT_TRUE(reduced.has_value());
    // Write is dropped, the second Read is merged, and Read comes before Bash although the input
    // had Bash first. A member left with no tools is refused, as with Write and Edit in the table
    // above.
    EXPECT_EQ(reduced->tools, (QStringList{"Read", "Bash"}));
    EXPECT_TRUE(accepted.contains("moth"));

    // All left out still verifies, with no members; a long id is logged by its first 60 characters.
    RecordingCommunityLog longLog;
    // Seventy characters is over the limit for an id, so the member is left out, and long enough
    // to show the log cutting it at 60.
    const QString longId = QString(70, 'x');
    const Publication none = publication(7, Json::array({memberJson(longId, "Lark")}));
    EXPECT_TRUE(
        CommunityVerifier::verify(none.signatures, none.catalog, publisher().keys(), 0, true, std::nullopt, &longLog)
            .members.isEmpty());
    EXPECT_EQ(longLog.lines,
              QStringList{"Tarnwick community: left out a member the app can't use: " + longId.left(60)});
}

TEST(CommunityCatalogVerify, FaceCheckBySizeAndHash) {
    // Exactly 300 KiB, the largest face accepted.
    const QByteArray face(307'200, 'f');
    const Json json = memberJson("moth", "Moth", face);
    const auto member = CommunityCatalogFile::decode(jsonBytes(catalogJson(7, Json::array({json})))).members[0];
    EXPECT_NO_THROW(CommunityVerifier::checkFace(face, member));
    // As with the catalog's hash, capitals in a face's hash make no difference.
    auto upper = member;
    upper.faceSha256 = upper.faceSha256.toUpper();
    EXPECT_NO_THROW(CommunityVerifier::checkFace(face, upper));
    EXPECT_EQ(failureText([&] { CommunityVerifier::checkFace(face + 'f', member); }),
              "the face for moth does not match its hash");
    // One byte more fails even when the hash matches it.
    auto bigger = member;
    // The hash is computed over the 307,201 bytes, so only the size limit can refuse this face.
    // The message is the same one a wrong hash gives.
    bigger.faceSha256 = QString::fromLatin1(tarnwick::platform::Crypto::sha256(face + 'f').toHex());
    EXPECT_EQ(failureText([&] { CommunityVerifier::checkFace(face + 'f', bigger); }),
              "the face for moth does not match its hash");
    EXPECT_EQ(failureText([&] { CommunityVerifier::checkFace("other", member); }),
              "the face for moth does not match its hash");
    EXPECT_EQ(CommunityVerifier::hex(QByteArray::fromHex("00ff0a")), "00ff0a");
}

// The first two checks hold only for a build without pinned keys; one configured with them fails
// here. The inner scope ends before the test keys are set, so the two settings of each variable do
// not overlap.
TEST(CommunityCatalogVerify, TheBuildsKeysAreEmptyUnlessPinnedAndTheEnvironmentReplacesThem) {
    EXPECT_EQ(tarnwick::ServiceConfig::builtCommunityP256Key(), "");
    EXPECT_EQ(tarnwick::ServiceConfig::builtCommunityMlDsaKey(), "");
    {
        const tarnwick::test::ScopedEnvironment p256("TARNWICK_COMMUNITY_P256_KEY", std::nullopt);
        const tarnwick::test::ScopedEnvironment mldsa("TARNWICK_COMMUNITY_MLDSA_KEY", std::nullopt);
        EXPECT_FALSE(CommunityKeys::fromBase64(tarnwick::ServiceConfig::communityP256Key(),
                                               tarnwick::ServiceConfig::communityMlDsaKey())
                         .pinned());
    }
    // These objects must stay in scope while the keys are read below, because the configuration
    // takes the keys from the environment at that point.
    const tarnwick::test::ScopedEnvironment p256("TARNWICK_COMMUNITY_P256_KEY", publisher().p256Base64().toLatin1());
    const tarnwick::test::ScopedEnvironment mldsa("TARNWICK_COMMUNITY_MLDSA_KEY", publisher().mldsaBase64().toLatin1());
    const CommunityKeys keys = CommunityKeys::fromBase64(tarnwick::ServiceConfig::communityP256Key(),
                                                         tarnwick::ServiceConfig::communityMlDsaKey());
    ASSERT_TRUE(keys.pinned());
    const Publication p = publication();
    // Verifying a real publication shows that the keys read from the environment are the
    // publisher's own, not merely well formed.
    EXPECT_EQ(verifyText(p, 0, true, std::nullopt, keys), "(verified)");
}
