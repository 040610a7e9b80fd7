/*
 * Pins the JSON formats of the community store and the names, paths and size limits of its files.
 * Helpers build a valid catalog as a JSON tree; tests then remove, replace or add a key, serialise
 * the tree and decode it, so a failure can be traced to that one change. Decoding errors are
 * compared by kind, which keeps a missing key, a null, a wrong type and malformed JSON apart. The
 * later tests cover derived texts and names, then local paths and remote addresses, which depend
 * on the environment and are therefore run under scoped overrides.
 */
#include "community/CommunityRecords.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "community/CommunityFiles.h"
#include "platform/Paths.h"
#include "service/DecodingError.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using tarnwick::CommunityCatalogFile;
using tarnwick::CommunityFiles;
using tarnwick::CommunityManifest;
using tarnwick::CommunityMember;
using tarnwick::CommunitySignatures;
using tarnwick::CommunityStoreState;
using tarnwick::DecodingError;
using tarnwick::test::ScopedEnvironment;
using Json = nlohmann::json;

namespace {

// A valid member with the sixteen required keys plus the optional credit. Tests that expect a
// failure start from this, so it must stay decodable or they would fail for the wrong reason. The
// face path carries the first twelve characters of faceSha256, matching what faceFileName derives.
Json memberJson() {
    return Json{
        {"id", "moth"},
        {"agentVersion", 3},
        {"name", "Moth"},
        {"title", "Night reviewer"},
        {"townJob", "the lamplighter"},
        {"pronoun", "they"},
        {"quote", "I find what hides in the dark."},
        {"does", "Reads the code at night."},
        {"works", "When asked."},
        {"touches", "Nothing."},
        {"firstJob", "Look at the lamps."},
        {"tools", {"Read", "Grep"}},
        {"instructions", "You are Moth."},
        {"face", "faces/moth-0123456789ab.jpg"},
        {"faceSha256", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"credit", "Ada"},
        {"updatedAt", "2026-03-01T10:00:00Z"},
    };
}

// Wraps members in a valid catalog envelope. signedAt is left out on purpose of the decode test,
// which expects it to come back empty.
Json catalogJson(const std::vector<Json> &members) {
    return Json{{"format", 1}, {"catalogVersion", 7}, {"publishedAt", "2026-03-02"}, {"members", members}};
}

QByteArray bytes(const Json &json) {
    return QByteArray::fromStdString(json.dump());
}

// Sends a single member through the full catalog decoder. The result is returned by value because
// the decoded catalog is a temporary that is gone once this statement ends.
CommunityMember decodeMember(const Json &json) {
    return CommunityCatalogFile::decode(bytes(catalogJson({json}))).members.at(0);
}

// Runs a decode that is expected to throw and hands back the kind of error. Other exception types
// are not caught here, so they reach the test framework and fail the test.
DecodingError::Kind failure(const std::function<void()> &decode) {
    try {
        decode();
    } catch (const DecodingError &error) {
        return error.kind();
    }
    // A decode that succeeds is recorded as a failure here. The kind returned next only satisfies
    // the signature: even a caller expecting invalidJson still fails through this record.
    ADD_FAILURE() << "decoded";
    return DecodingError::Kind::invalidJson;
}

TEST(CommunityRecords, ACatalogDecodesEveryKeyOfItsMembersInOrder) {
    Json second = memberJson();
    second["id"] = "lark";
    const CommunityCatalogFile catalog = CommunityCatalogFile::decode(bytes(catalogJson({memberJson(), second})));
    EXPECT_EQ(catalog.format, 1);
    EXPECT_EQ(catalog.catalogVersion, 7);
    EXPECT_EQ(catalog.publishedAt, "2026-03-02");
    EXPECT_FALSE(catalog.signedAt.has_value());
    // ASSERT rather than EXPECT, because the element accesses below need both members to exist.
    ASSERT_EQ(catalog.members.size(), 2);
    EXPECT_EQ(catalog.members.at(1).id, "lark");
    const CommunityMember &member = catalog.members.at(0);
    EXPECT_EQ(member.id, "moth");
    EXPECT_EQ(member.agentVersion, 3);
    EXPECT_EQ(member.name, "Moth");
    EXPECT_EQ(member.title, "Night reviewer");
    EXPECT_EQ(member.townJob, "the lamplighter");
    EXPECT_EQ(member.pronoun, "they");
    EXPECT_EQ(member.quote, "I find what hides in the dark.");
    EXPECT_EQ(member.does, "Reads the code at night.");
    EXPECT_EQ(member.works, "When asked.");
    EXPECT_EQ(member.touches, "Nothing.");
    EXPECT_EQ(member.firstJob, "Look at the lamps.");
    EXPECT_EQ(member.tools, QStringList({"Read", "Grep"}));
    EXPECT_EQ(member.instructions, "You are Moth.");
    EXPECT_EQ(member.face, "faces/moth-0123456789ab.jpg");
    EXPECT_EQ(member.credit, QString("Ada"));
    EXPECT_EQ(member.updatedAt, "2026-03-01T10:00:00Z");
}

TEST(CommunityRecords, OneBadMemberFailsTheWholeCatalog) {
    const std::vector<std::string> required = {
        "id",    "agentVersion", "name",     "title", "townJob",      "pronoun", "quote",      "does",
        "works", "touches",      "firstJob", "tools", "instructions", "face",    "faceSha256", "updatedAt"};
    for (const std::string &key : required) {
        SCOPED_TRACE(key);
        Json broken = memberJson();
        broken.erase(key);
        // The intact member comes first, so the error shows that one good entry does not rescue
        // the catalog: nothing is returned, not even the members that were fine.
        const QByteArray file = bytes(catalogJson({memberJson(), broken}));
        EXPECT_EQ(failure([&] { CommunityCatalogFile::decode(file); }), DecodingError::Kind::missingKey);
        // Indexing puts the erased key back, now holding null. A present null must be told apart
        // from an absent key, hence the different kind expected below.
        broken[key] = nullptr;
        const QByteArray withNull = bytes(catalogJson({memberJson(), broken}));
        EXPECT_EQ(failure([&] { CommunityCatalogFile::decode(withNull); }), DecodingError::Kind::nullValue);
    }
    // Wrong types: a text or a fraction where an integer is due, a number where a text is, a tool that is no text.
    const std::vector<std::pair<std::string, Json>> wrong = {
        {"agentVersion", "3"},  {"agentVersion", 2.5}, {"name", 5},          {"tools", "Read"},
        {"tools", {"Read", 1}}, {"credit", 7},         {"updatedAt", false},
    };
    for (const auto &[key, value] : wrong) {
        SCOPED_TRACE(key + " = " + value.dump());
        Json broken = memberJson();
        // Replaces one value at a time in a fresh copy. credit is among the cases because being
        // optional excuses only its absence or a null, not a number.
        broken[key] = value;
        const QByteArray file = bytes(catalogJson({memberJson(), broken}));
        EXPECT_EQ(failure([&] { CommunityCatalogFile::decode(file); }), DecodingError::Kind::wrongType);
    }
}

TEST(CommunityRecords, TheCatalogsOwnKeysAreRequired) {
    for (const char *key : {"format", "catalogVersion", "publishedAt", "members"}) {
        SCOPED_TRACE(key);
        Json catalog = catalogJson({memberJson()});
        catalog.erase(key);
        EXPECT_EQ(failure([&] { CommunityCatalogFile::decode(bytes(catalog)); }), DecodingError::Kind::missingKey);
    }
    // An empty array is well-formed JSON, so it fails on its type; the truncated object after it
    // fails in the parser instead.
    EXPECT_EQ(failure([] { CommunityCatalogFile::decode("[]"); }), DecodingError::Kind::wrongType);
    EXPECT_EQ(failure([] { CommunityCatalogFile::decode("{\"format\": 1,"); }), DecodingError::Kind::invalidJson);
    Json catalog = catalogJson({memberJson()});
    // A fraction is refused, not rounded to 7 or 8.
    catalog["catalogVersion"] = 7.5;
    EXPECT_EQ(failure([&] { CommunityCatalogFile::decode(bytes(catalog)); }), DecodingError::Kind::wrongType);
}

TEST(CommunityRecords, UnknownKeysAreIgnoredInEveryFile) {
    Json member = memberJson();
    member["colour"] = "blue";
    Json catalog = catalogJson({member});
    catalog["mirror"] = {{"url", 1}};
    // Compares with a member decoded without the extra key, so an unknown key must neither fail
    // the decode nor change the result. The catalog carries an unknown key of its own at the same
    // time.
    EXPECT_EQ(CommunityCatalogFile::decode(bytes(catalog)).members.at(0), decodeMember(memberJson()));

    const CommunitySignatures signatures = CommunitySignatures::decode(
        bytes(Json{{"format", 1}, {"manifest", "bWFu"}, {"mldsa65", "bWw="}, {"ecdsaP256", "ZWM="}, {"extra", 1}}));
    // The three texts come back exactly as they stood in the file; decoding this record does not
    // interpret them.
    EXPECT_EQ(signatures, (CommunitySignatures{1, QString("bWFu"), QString("bWw="), QString("ZWM=")}));

    const CommunityManifest manifest = CommunityManifest::decode(bytes(Json{{"format", 1},
                                                                            {"catalogVersion", 7},
                                                                            {"catalogSha512", "AB"},
                                                                            {"publishedAt", "2026-03-02T10:00:00Z"},
                                                                            {"note", "x"}}));
    // The upper-case "AB" is kept, so code that compares this hash must deal with case itself.
    EXPECT_EQ(manifest, (CommunityManifest{1, 7, "AB", "2026-03-02T10:00:00Z"}));

    EXPECT_EQ(CommunityStoreState::decode(bytes(Json{{"highestVersion", 9}, {"other", true}})), CommunityStoreState{9});
}

TEST(CommunityRecords, ASignaturesFileWithoutItsTextsStillDecodes) {
    // Only format is required here. An absent text and a null text both become an empty optional,
    // while a number is still a wrong type.
    EXPECT_EQ(CommunitySignatures::decode(R"({"format": 1})"), (CommunitySignatures{1, {}, {}, {}}));
    EXPECT_EQ(CommunitySignatures::decode(R"({"format": 1, "manifest": null, "mldsa65": null, "ecdsaP256": null})"),
              (CommunitySignatures{1, {}, {}, {}}));
    EXPECT_EQ(failure([] { CommunitySignatures::decode(R"({"manifest": "bWFu"})"); }), DecodingError::Kind::missingKey);
    EXPECT_EQ(failure([] { CommunitySignatures::decode(R"({"format": 1, "manifest": 3})"); }),
              DecodingError::Kind::wrongType);
}

TEST(CommunityRecords, EveryKeyOfTheManifestIsRequired) {
    const Json full{{"format", 1}, {"catalogVersion", 7}, {"catalogSha512", "ab"}, {"publishedAt", "x"}};
    for (const char *key : {"format", "catalogVersion", "catalogSha512", "publishedAt"}) {
        SCOPED_TRACE(key);
        Json manifest = full;
        manifest.erase(key);
        EXPECT_EQ(failure([&] { CommunityManifest::decode(bytes(manifest)); }), DecodingError::Kind::missingKey);
    }
}

TEST(CommunityRecords, TheStateFileRoundTrips) {
    const CommunityStoreState state{42};
    // Compares the exact bytes, so the encoder must write compact JSON without spaces or a
    // trailing newline.
    EXPECT_EQ(state.encoded(), R"({"highestVersion":42})");
    EXPECT_EQ(CommunityStoreState::decode(state.encoded()), state);
    // An empty object is an error; the version does not silently default to zero.
    EXPECT_EQ(failure([] { CommunityStoreState::decode("{}"); }), DecodingError::Kind::missingKey);
}

TEST(CommunityRecords, TheBylineShowsTheCreditOnOneLine) {
    Json withoutCredit = memberJson();
    withoutCredit.erase("credit");
    Json nullCredit = memberJson();
    nullCredit["credit"] = nullptr;
    // Absent and null credit end in the same empty optional, so both take the fallback byline.
    EXPECT_EQ(decodeMember(withoutCredit).credit, std::nullopt);
    EXPECT_EQ(decodeMember(nullCredit).credit, std::nullopt);
    EXPECT_EQ(decodeMember(withoutCredit).byline(), "by a Tarnwick user");
    EXPECT_EQ(decodeMember(nullCredit).byline(), "by a Tarnwick user");

    // Clean-up comes before the test for emptiness: a lone quote mark is dropped, nothing remains,
    // and the fallback is used. Elsewhere quotes vanish and a line break, CRLF included, becomes
    // one space.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Ada", "by Ada"},
        {"  \n \r\n ", "by a Tarnwick user"},
        {"", "by a Tarnwick user"},
        {"\"", "by a Tarnwick user"},
        {"Ada \"the\"\nLovelace", "by Ada the Lovelace"},
        {"Ada\r\nLovelace", "by Ada Lovelace"},
    };
    for (const auto &[credit, byline] : cases) {
        SCOPED_TRACE(credit.toStdString());
        CommunityMember member = decodeMember(memberJson());
        member.credit = credit;
        EXPECT_EQ(member.byline(), byline);
    }
}

TEST(CommunityRecords, TheFaceFileNameKeepsTheHashAsWritten) {
    CommunityMember member = decodeMember(memberJson());
    EXPECT_EQ(member.faceFileName(), "moth-0123456789ab.jpg");
    // Only the hash changes, yet the name follows it, so the name is derived from id and hash and
    // not read from the face field. The first twelve characters are taken with their case intact:
    // ABCDEF0123456789 gives ABCDEF012345.
    member.faceSha256 = "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
    EXPECT_EQ(member.faceFileName(), "moth-ABCDEF012345.jpg");
    EXPECT_EQ(CommunityFiles::remoteFacePath(member.faceFileName()), "faces/moth-ABCDEF012345.jpg");
    EXPECT_TRUE(CommunityFiles::localFace(member.faceFileName()).endsWith("/Community/Faces/moth-ABCDEF012345.jpg"));
    // A hash shorter than twelve characters is used whole, without padding or an error.
    member.faceSha256 = "abc";
    EXPECT_EQ(member.faceFileName(), "moth-abc.jpg");
}

TEST(CommunityFiles, TheLimitsAcceptTheirSizeAndRefuseOneByteMore) {
    // The expected sizes are written out as 64 KiB, 4 MiB, 4 KiB and 300 KiB, so changing a
    // constant has to be a deliberate edit here too.
    const std::vector<std::pair<qint64, qint64>> limits = {
        {CommunityFiles::signaturesLimit, 65'536},
        {CommunityFiles::catalogLimit, 4'194'304},
        {CommunityFiles::manifestLimit, 4'096},
        {CommunityFiles::faceLimit, 307'200},
    };
    for (const auto &[limit, expected] : limits) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(limit, expected);
        // The accepted range runs from zero to the limit, both included. For the manifest 4096
        // fits and 4097 does not; a negative size is refused although it is below the limit.
        EXPECT_TRUE(CommunityFiles::fits(0, limit));
        EXPECT_TRUE(CommunityFiles::fits(limit, limit));
        EXPECT_FALSE(CommunityFiles::fits(limit + 1, limit));
        EXPECT_FALSE(CommunityFiles::fits(-1, limit));
    }
}

TEST(CommunityFiles, TheStoreFolderIsUnderApplicationSupport) {
    tarnwick::test::TempHome home;
    const QString folder = tarnwick::platform::Paths::applicationSupport() + "/Community";
    // Confirms that the paths resolve inside the temporary home before the comparisons below rely
    // on them. The home object must therefore exist before the folder is computed.
    EXPECT_TRUE(folder.startsWith(home.path()));
    EXPECT_EQ(CommunityFiles::folder(), folder);
    EXPECT_EQ(CommunityFiles::localFile(CommunityFiles::catalogName()), folder + "/community.json");
    EXPECT_EQ(CommunityFiles::localFile(CommunityFiles::signaturesName()), folder + "/community.sig.json");
    EXPECT_EQ(CommunityFiles::localFile(CommunityFiles::stateName()), folder + "/state.json");
    EXPECT_EQ(CommunityFiles::localFile(CommunityFiles::submissionsName()), folder + "/submissions.json");
    EXPECT_EQ(CommunityFiles::facesFolder(), folder + "/Faces");
}

TEST(CommunityFiles, RemoteFilesAreAddressedBelowTheCrewReleasesUrl) {
    {
        // The base ends in a slash and file names are appended below it, keeping the crew segment.
        // The braces end this override before the second one for the same variable is made.
        ScopedEnvironment local("TARNWICK_CREW_RELEASES_URL", QByteArray("http://127.0.0.1:8123/crew/"));
        EXPECT_EQ(CommunityFiles::remoteURL(CommunityFiles::signaturesName()),
                  QUrl("http://127.0.0.1:8123/crew/community.sig.json"));
        EXPECT_EQ(CommunityFiles::remoteURL(CommunityFiles::catalogName()),
                  QUrl("http://127.0.0.1:8123/crew/community.json"));
        EXPECT_EQ(CommunityFiles::remoteURL(CommunityFiles::remoteFacePath("moth-ABCDEF012345.jpg")),
                  QUrl("http://127.0.0.1:8123/crew/faces/moth-ABCDEF012345.jpg"));
    }
    ScopedEnvironment unset("TARNWICK_CREW_RELEASES_URL", std::nullopt);
    // Without the variable a built-in base applies. Only the path is compared, so the test does
    // not tie itself to a host.
    EXPECT_EQ(CommunityFiles::remoteURL("community.json").path(), "/crew/community.json");
}

} // namespace
