// The cloud sessions' environment lines, the ingest host and the progress rule over the account's keys.
#include "agents/CloudSessionsSetup.h"
#include "service/ServiceConfig.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace setup = tarnwick::CloudSessionsSetup;
using tarnwick::Instance;
using tarnwick::ServiceConfig;
using tarnwick::test::ScopedEnvironment;
using Progress = setup::Progress;

namespace {

// Passed in by hand so that the expected text doesn't depend on TARNWICK_INGEST_URL where the
// tests run. The test of that setting leaves this argument out.
const QString ingest = QStringLiteral("https://ingest.example.test");

TEST(CloudSessionsEnvironment, SixLinesInOrderWithTheKeyLastAndNoLineFeedAtTheEnd) {
    const QString text = setup::environmentText(QStringLiteral("tw_key"), false, ingest);
    EXPECT_EQ(text, QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY=1\n"
                                   "OTEL_METRICS_EXPORTER=otlp\n"
                                   "OTEL_LOGS_EXPORTER=otlp\n"
                                   "OTEL_EXPORTER_OTLP_PROTOCOL=http/json\n"
                                   "OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test\n"
                                   "OTEL_EXPORTER_OTLP_HEADERS=x-api-key=tw_key"));
    // Already implied by the equality above. Stated apart so that someone who edits the expected
    // text still has to keep six lines with five line feeds between them.
    EXPECT_EQ(text.split(QLatin1Char('\n')).size(), 6);
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QStringLiteral("\n\n")));
}

TEST(CloudSessionsEnvironment, TheRepositoryLineComesSeventhAfterTheKey) {
    // The split keeps empty parts, so a line feed after the last line would show up as an eighth,
    // empty entry and fail the count.
    const QStringList lines = setup::environmentText(QStringLiteral("tw_key"), true, ingest).split(QLatin1Char('\n'));
    // An assertion that stops the test, because at(5) and at(6) below are out of range on a
    // shorter list.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.at(5), QStringLiteral("OTEL_EXPORTER_OTLP_HEADERS=x-api-key=tw_key"));
    EXPECT_EQ(lines.at(6), QStringLiteral("OTEL_METRICS_INCLUDE_REPOSITORY=true"));
}

// The key is neither quoted, escaped nor trimmed: equals signs and outer spaces reach the header
// line as they are. An empty key still gives the line, which then ends right after "x-api-key=".
TEST(CloudSessionsEnvironment, TheKeyGoesInUnchanged) {
    struct Case {
        QString key;
        QString line;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("a=b==c"), QStringLiteral("OTEL_EXPORTER_OTLP_HEADERS=x-api-key=a=b==c")},
        {QStringLiteral(" spaced key "), QStringLiteral("OTEL_EXPORTER_OTLP_HEADERS=x-api-key= spaced key ")},
        {QString(), QStringLiteral("OTEL_EXPORTER_OTLP_HEADERS=x-api-key=")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // The key line is the last one because the repository flag is false. With true, last()
        // would return the repository line.
        EXPECT_EQ(setup::environmentText(c.key, false, ingest).split(QLatin1Char('\n')).last(), c.line);
    }
}

TEST(CloudSessionsEnvironment, TheEndpointLineAndTheHostFollowTheIngestSetting) {
    // Leaving out the ingest argument makes both functions read this setting. The endpoint line
    // keeps scheme and port, while the host drops both.
    ScopedEnvironment local("TARNWICK_INGEST_URL", QByteArray("https://ingest.staging.example.test:8443"));
    EXPECT_EQ(setup::environmentText(QStringLiteral("k"), false).split(QLatin1Char('\n')).at(4),
              QStringLiteral("OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.staging.example.test:8443"));
    EXPECT_EQ(setup::ingestHost(), QStringLiteral("ingest.staging.example.test"));
}

TEST(CloudSessionsIngestHost, IsTheBareHostOrTheBuiltOneWhenTheUrlHasNone) {
    // Read from the configuration instead of written out, so the fallback cases hold for whichever
    // ingest address is built in.
    const QString builtHost = QUrl(ServiceConfig::builtIngestBaseURL()).host();
    // With an empty built host, the fallback cases would also pass for a function that returns
    // nothing at all.
    ASSERT_FALSE(builtHost.isEmpty());
    struct Case {
        QString url;
        QString host;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("https://ingest.example.test"), QStringLiteral("ingest.example.test")},
        {QStringLiteral("https://ingest.example.test:8443/base/path"), QStringLiteral("ingest.example.test")},
        {QStringLiteral("http://127.0.0.1:9000"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("not a url"), builtHost},
        {QStringLiteral("https://"), builtHost},
        {QStringLiteral("https://exa mple.test"), builtHost},
        {QString(), builtHost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const QString host = setup::ingestHost(c.url);
        EXPECT_EQ(host, c.host);
        EXPECT_FALSE(host.contains(QLatin1Char(':')));
        EXPECT_FALSE(host.contains(QLatin1Char('/')));
    }
    // Removes the variable, so a value set on the machine that runs the tests can't decide the
    // result of the call without an argument.
    ScopedEnvironment unset("TARNWICK_INGEST_URL", std::nullopt);
    EXPECT_EQ(setup::ingestHost(), builtHost);
}

TEST(CloudSessionsVendorPage, IsAnHttpsCodePageShownAsHostAndPath) {
    const QUrl page = setup::vendorPage();
    EXPECT_EQ(page.scheme(), QStringLiteral("https"));
    EXPECT_EQ(page.path(), QStringLiteral("/code"));
    // The expected text is put together from the page's own host, so the address shown and the
    // page opened can't drift apart.
    EXPECT_EQ(setup::vendorDisplayAddress(), page.host() + QStringLiteral("/code"));
    EXPECT_FALSE(setup::vendorDisplayAddress().contains(QStringLiteral("://")));
}

// Leaves revokedAt and orphaned untouched; the two builders below set them. Without a third
// argument the key counts as never seen.
Instance key(QString id, std::optional<QString> label, std::optional<QString> lastSeenAt = std::nullopt) {
    Instance instance;
    instance.id = std::move(id);
    instance.label = std::move(label);
    instance.lastSeenAt = std::move(lastSeenAt);
    return instance;
}

// Takes and returns its instance by value, so the builders nest, as in revoked(key("k1", cloud)).
Instance revoked(Instance instance) {
    instance.revokedAt = QStringLiteral("2026-12-01T10:00:00Z");
    return instance;
}

// The second argument lets a case set the flag to false outright, which the table checks apart
// from a flag that was never set.
Instance orphaned(Instance instance, bool value = true) {
    instance.orphaned = value;
    return instance;
}

// The label has to match exactly: the table expects a lower-case spelling and one with a trailing
// space not to count.
const QString cloud = QStringLiteral("Claude Code cloud");
const QString seen = QStringLiteral("2026-12-20T09:00:00Z");

// Revoked and orphaned keys drop out first. If the stored id names a key that is left, that key
// decides alone, whatever its label; otherwise the keys with the cloud label count. No such key
// means notStarted, one without lastSeenAt means waiting, and one with it means receiving.
TEST(CloudSessionsProgress, FollowsTheLiveCloudKeysAndTheStoredId) {
    struct Case {
        std::string name;
        std::vector<Instance> instances;
        std::optional<QString> keyID;
        Progress expected;
    };
    // An example of the order: with "old" seen and "fresh" unseen, the stored id "fresh" gives
    // waiting. An id that names no key, or a revoked one, falls back to the label, so the seen
    // "old" gives receiving.
    const std::vector<Case> cases = {
        {"an empty list", {}, std::nullopt, Progress::notStarted},
        {"an empty list with an id", {}, QStringLiteral("k1"), Progress::notStarted},
        {"the only match revoked, by id",
         {revoked(key("k1", cloud, seen))},
         QStringLiteral("k1"),
         Progress::notStarted},
        {"the only match revoked, by label", {revoked(key("k1", cloud))}, std::nullopt, Progress::notStarted},
        {"the only match orphaned", {orphaned(key("k1", cloud, seen))}, QStringLiteral("k1"), Progress::notStarted},
        {"orphaned false counts", {orphaned(key("k1", cloud), false)}, std::nullopt, Progress::waiting},
        {"orphaned absent counts", {key("k1", cloud)}, std::nullopt, Progress::waiting},
        {"label only, not seen", {key("k1", cloud)}, std::nullopt, Progress::waiting},
        {"label only, seen", {key("k1", cloud, seen)}, std::nullopt, Progress::receiving},
        {"the stored id on a relabelled key",
         {key("k1", QStringLiteral("Renamed"), seen)},
         QStringLiteral("k1"),
         Progress::receiving},
        {"the stored id on a relabelled key, not seen",
         {key("k1", std::nullopt)},
         QStringLiteral("k1"),
         Progress::waiting},
        {"a stored id matching nothing beside an older seen key",
         {key("old", cloud, seen), key("other", QStringLiteral("Laptop"))},
         QStringLiteral("gone"),
         Progress::receiving},
        {"a stored id whose key is revoked beside an older seen key",
         {key("old", cloud, seen), revoked(key("k1", cloud))},
         QStringLiteral("k1"),
         Progress::receiving},
        {"the label in lower case",
         {key("k1", QStringLiteral("claude code cloud"), seen)},
         std::nullopt,
         Progress::notStarted},
        {"the label with a trailing space",
         {key("k1", QStringLiteral("Claude Code cloud "), seen)},
         std::nullopt,
         Progress::notStarted},
        {"other keys only",
         {key("k1", QStringLiteral("Laptop"), seen), key("k2", std::nullopt, seen)},
         QStringLiteral("k9"),
         Progress::notStarted},
        // The fresh key counts alone: an older, seen cloud key must not tick it off before it was pasted.
        {"a fresh key beside an older seen cloud key",
         {key("old", cloud, seen), key("fresh", cloud)},
         QStringLiteral("fresh"),
         Progress::waiting},
        {"a fresh key, seen, beside an older unseen one",
         {key("old", cloud), key("fresh", cloud, seen)},
         QStringLiteral("fresh"),
         Progress::receiving},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setup::progress(c.instances, c.keyID), c.expected);
    }
}

} // namespace
