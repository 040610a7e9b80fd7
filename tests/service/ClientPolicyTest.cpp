#include "service/ClientPolicy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QMetaProperty>
#include <QVariant>

using nlohmann::json;
using tarnwick::ClientPolicy;
using tarnwick::ClientPolicyLevel;

namespace {

ClientPolicy policy(ClientPolicyLevel level, std::optional<QString> message = std::nullopt,
                    std::optional<QString> downloadUrl = std::nullopt) {
    return ClientPolicy{level, std::move(message), std::move(downloadUrl)};
}

ClientPolicy fromWire(const char *text) {
    return json::parse(text).get<ClientPolicy>();
}

} // namespace

TEST(ClientPolicy, DefaultIsOkWithoutTexts) {
    const ClientPolicy none;
    EXPECT_EQ(none.level, ClientPolicyLevel::ok);
    EXPECT_FALSE(none.message);
    EXPECT_FALSE(none.downloadUrl);
}

TEST(ClientPolicy, LevelTexts) {
    EXPECT_EQ(tarnwick::clientPolicyLevelText(ClientPolicyLevel::ok), QStringLiteral("ok"));
    EXPECT_EQ(tarnwick::clientPolicyLevelText(ClientPolicyLevel::soft), QStringLiteral("soft"));
    EXPECT_EQ(tarnwick::clientPolicyLevelText(ClientPolicyLevel::block), QStringLiteral("block"));
    const std::vector<std::pair<const char *, ClientPolicyLevel>> readings = {
        {"ok", ClientPolicyLevel::ok},      {"soft", ClientPolicyLevel::soft},  {"block", ClientPolicyLevel::block},
        {"", ClientPolicyLevel::ok},        {"SOFT", ClientPolicyLevel::ok},    {"Block", ClientPolicyLevel::ok},
        {"BLOCK", ClientPolicyLevel::ok},   {"blocked", ClientPolicyLevel::ok}, {" block", ClientPolicyLevel::ok},
        {"upgrade", ClientPolicyLevel::ok},
    };
    for (const auto &[text, level] : readings) {
        EXPECT_EQ(tarnwick::clientPolicyLevelFromText(QString::fromUtf8(text)), level) << text;
    }
}

TEST(ClientPolicy, EqualityComparesAllThreeFields) {
    EXPECT_EQ(policy(ClientPolicyLevel::soft, "m", "u"), policy(ClientPolicyLevel::soft, "m", "u"));
    EXPECT_NE(policy(ClientPolicyLevel::soft, "m", "u"), policy(ClientPolicyLevel::block, "m", "u"));
    EXPECT_NE(policy(ClientPolicyLevel::soft, "m", "u"), policy(ClientPolicyLevel::soft, "M", "u"));
    EXPECT_NE(policy(ClientPolicyLevel::soft, "m", "u"), policy(ClientPolicyLevel::soft, "m"));
    EXPECT_NE(policy(ClientPolicyLevel::ok, QString()), policy(ClientPolicyLevel::ok))
        << "an empty message is not an absent one";
}

TEST(ClientPolicy, DecodesTheWireForm) {
    struct Case {
        const char *wire;
        ClientPolicy expected;
    };
    const std::vector<Case> cases = {
        {R"({"level":"block","message":"Update now","download_url":"https://x.example/d"})",
         policy(ClientPolicyLevel::block, "Update now", "https://x.example/d")},
        {R"({"level":"soft","message":"Newer version"})", policy(ClientPolicyLevel::soft, "Newer version")},
        {R"({"level":"ok"})", policy(ClientPolicyLevel::ok)},
        {R"({"level":"block","message":null,"download_url":null})", policy(ClientPolicyLevel::block)},
        {R"({"level":"BLOCK","message":"m"})", policy(ClientPolicyLevel::ok, "m")},
        {R"({"level":"Soft"})", policy(ClientPolicyLevel::ok)},
        {R"({"level":""})", policy(ClientPolicyLevel::ok)},
        {R"({"level":"deprecated","download_url":"u"})", policy(ClientPolicyLevel::ok, std::nullopt, "u")},
        {R"({"level":"soft","downloadUrl":"camel case is not the wire key","extra":[1,2]})",
         policy(ClientPolicyLevel::soft)},
        {R"({"level":"block","message":"Ünïcödé ✓"})", policy(ClientPolicyLevel::block, QStringLiteral("Ünïcödé ✓"))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fromWire(c.wire), c.expected) << c.wire;
    }
}

TEST(ClientPolicy, RejectsABrokenWireForm) {
    for (const char *wire : {R"({})", R"({"level":null})", R"({"level":1})", R"({"level":["block"]})",
                             R"({"level":"block","message":5})", R"({"level":"block","message":{}})",
                             R"({"level":"block","download_url":true})", R"("block")", R"([])", R"(null)"}) {
        EXPECT_THROW(fromWire(wire), json::exception) << wire;
    }
}

TEST(ClientPolicy, EncodesTheWireFormWithoutNulls) {
    EXPECT_EQ(json(policy(ClientPolicyLevel::block, "m", "u")),
              json::parse(R"({"level":"block","message":"m","download_url":"u"})"));
    EXPECT_EQ(json(policy(ClientPolicyLevel::ok)), json::parse(R"({"level":"ok"})"));
    const ClientPolicy original = policy(ClientPolicyLevel::soft, "only a message");
    EXPECT_EQ(json(original).get<ClientPolicy>(), original);
}

TEST(ClientPolicy, StoredFormUsesCamelCaseAndOmitsAbsentTexts) {
    EXPECT_EQ(json::parse(policy(ClientPolicyLevel::block, "m", "https://x.example/").toStoredJson().toStdString()),
              json::parse(R"({"level":"block","message":"m","downloadUrl":"https://x.example/"})"));
    EXPECT_EQ(json::parse(policy(ClientPolicyLevel::ok).toStoredJson().toStdString()),
              json::parse(R"({"level":"ok"})"));
    EXPECT_EQ(json::parse(policy(ClientPolicyLevel::soft, std::nullopt, "u").toStoredJson().toStdString()),
              json::parse(R"({"level":"soft","downloadUrl":"u"})"));
    EXPECT_FALSE(policy(ClientPolicyLevel::ok).toStoredJson().contains('\n')) << "plain, not indented";
}

TEST(ClientPolicy, ReadsTheStoredForm) {
    struct Case {
        QByteArray stored;
        std::optional<ClientPolicy> expected;
    };
    const std::vector<Case> cases = {
        {R"({"level":"block","message":"m","downloadUrl":"u"})", policy(ClientPolicyLevel::block, "m", "u")},
        {R"({"level":"soft"})", policy(ClientPolicyLevel::soft)},
        {R"({"level":"BLOCK"})", policy(ClientPolicyLevel::ok)},
        {R"({"level":"whatever","message":"kept"})", policy(ClientPolicyLevel::ok, "kept")},
        {R"({"level":"block","download_url":"the wire key is not read here"})", policy(ClientPolicyLevel::block)},
        {R"({"level":"block","message":null})", policy(ClientPolicyLevel::block)},
        {R"({"message":"no level"})", std::nullopt},
        {R"({"level":3})", std::nullopt},
        {R"({"level":"block","message":7})", std::nullopt},
        {R"(["block"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {R"({"level":"block")", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClientPolicy::fromStoredJson(c.stored), c.expected) << c.stored.toStdString();
    }
    const ClientPolicy roundTrip = policy(ClientPolicyLevel::block, "Please update", "https://x.example/get");
    EXPECT_EQ(ClientPolicy::fromStoredJson(roundTrip.toStoredJson()), roundTrip);
}

TEST(ClientPolicy, OnlyHttpsDownloadUrlsAreSafeToOpen) {
    const std::vector<std::pair<const char *, bool>> cases = {
        {"https://tarnwick.example/download", true},
        {"https://tarnwick.example:8443/d?v=1.2#x", true},
        {"HTTPS://tarnwick.example/", true},
        {"http://tarnwick.example/download", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tarnwick://auth/callback", false},
        {"ftp://tarnwick.example/", false},
        {"//tarnwick.example/download", false},
        {"/download", false},
        {"https://", false},
        {"https:///path-without-host", false},
        {"https://user:password@tarnwick.example/", false},
        {"https://evil.example@tarnwick.example/", false},
        {" https://tarnwick.example/", false},
        {"https://tarnwick.example/a b", false},
        {"", false},
    };
    for (const auto &[url, safe] : cases) {
        EXPECT_EQ(ClientPolicy::isSafeDownloadUrl(QString::fromUtf8(url)), safe) << url;
    }
    EXPECT_FALSE(policy(ClientPolicyLevel::block).hasSafeDownloadUrl());
    EXPECT_TRUE(policy(ClientPolicyLevel::block, std::nullopt, "https://x.example/").hasSafeDownloadUrl());
    EXPECT_FALSE(policy(ClientPolicyLevel::block, std::nullopt, "http://x.example/").hasSafeDownloadUrl());
    const ClientPolicy unsafe = policy(ClientPolicyLevel::block, std::nullopt, "javascript:alert(1)");
    EXPECT_EQ(unsafe.downloadUrl, QStringLiteral("javascript:alert(1)")) << "kept as the service sent it";
}

TEST(ClientPolicy, IsAGadgetForViews) {
    const ClientPolicy p = policy(ClientPolicyLevel::soft, "m", "https://x.example/");
    const QMetaObject &meta = ClientPolicy::staticMetaObject;
    const auto read = [&](const char *name) { return meta.property(meta.indexOfProperty(name)).readOnGadget(&p); };
    EXPECT_EQ(read("level").toString(), QStringLiteral("soft"));
    EXPECT_EQ(read("message").toString(), QStringLiteral("m"));
    EXPECT_EQ(read("downloadUrl").toString(), QStringLiteral("https://x.example/"));
    EXPECT_TRUE(read("downloadUrlSafe").toBool());
    const ClientPolicy none;
    EXPECT_EQ(meta.property(meta.indexOfProperty("message")).readOnGadget(&none).toString(), QString());
}
