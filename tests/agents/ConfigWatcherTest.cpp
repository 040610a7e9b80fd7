#include "agents/ConfigWatcher.h"

#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/ServiceConfig.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using tarnwick::ConfigWatcher;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::ServiceConfig;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

QString serviceKey(const char *rest) {
    return ServiceConfig::apiKeyPrefix() + QLatin1String(rest);
}

void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Replaces settings.json the way Claude Code and the app do: a temporary file renamed over it.
void replaceSettings(const TempHome &home, const QString &key) {
    const QString temporary =
        home.write(QStringLiteral(".claude/settings.json.tmp"),
                   QStringLiteral(R"({"env": {"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=%1"}})").arg(key).toUtf8());
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(),
                       QFile::encodeName(home.file(QStringLiteral(".claude/settings.json"))).constData()),
              0);
}

class ConfigWatcherTest : public ::testing::Test {
protected:
    std::unique_ptr<ConfigWatcher> watcher() {
        auto result = std::make_unique<ConfigWatcher>(
            home.file(QStringLiteral(".claude")), [this](std::optional<QString> key) { reports.push_back(key); },
            ConfigWatcher::configuredKeyReader(home.path()), log);
        result->setLatency(60ms);
        return result;
    }

    TempHome home;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    std::vector<std::optional<QString>> reports;
};

TEST_F(ConfigWatcherTest, AFolderMissingAtTheStartIsNeverWatched) {
    auto subject = watcher();
    subject->start();
    EXPECT_FALSE(subject->isWatching());
    home.mkdir(QStringLiteral(".claude"));
    replaceSettings(home, serviceKey("0123456789abcdefgh"));
    spin(400ms);
    EXPECT_TRUE(reports.empty());
    subject->start(); // no later attempt either: start() looks again only when asked
    EXPECT_TRUE(subject->isWatching());
}

TEST_F(ConfigWatcherTest, AFileWhereTheFolderShouldBeIsNotWatched) {
    home.write(QStringLiteral(".claude"), "not a folder");
    auto subject = watcher();
    subject->start();
    EXPECT_FALSE(subject->isWatching());
}

TEST_F(ConfigWatcherTest, AReplacedSettingsFileReportsItsNewKeyOnce) {
    home.mkdir(QStringLiteral(".claude"));
    auto subject = watcher();
    subject->setLatency(250ms); // the temporary file and the rename fall into one batch even on a busy machine
    subject->start();
    ASSERT_TRUE(subject->isWatching());
    const QString key = serviceKey("newkey0123456789abc");
    replaceSettings(home, key);
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    spin(300ms);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], key);
}

TEST_F(ConfigWatcherTest, RemovedSettingsFallBackToTheSourceListsKey) {
    const QString listed = serviceKey("fromconfigjson01234");
    home.write(QStringLiteral(".tarnwick/config.json"),
               QStringLiteral(R"({"sources": {"claude-code": {"apiKey": "%1"}}})").arg(listed).toUtf8());
    home.mkdir(QStringLiteral(".claude"));
    replaceSettings(home, serviceKey("fromsettings0123456"));
    auto subject = watcher();
    subject->start();
    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral(".claude/settings.json"))));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports.back(), listed);
}

TEST_F(ConfigWatcherTest, AnUnrelatedFileReportsTheCurrentKey) {
    const QString key = serviceKey("unchanged0123456789");
    home.mkdir(QStringLiteral(".claude"));
    replaceSettings(home, key);
    auto subject = watcher();
    subject->start();
    home.write(QStringLiteral(".claude/todos.json"), "[]");
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports.back(), key);
}

TEST_F(ConfigWatcherTest, NoKeyAnywhereIsReportedAsAbsent) {
    home.mkdir(QStringLiteral(".claude"));
    auto subject = watcher();
    subject->start();
    home.write(QStringLiteral(".claude/settings.json"), R"({"env": {"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=sk"}})");
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports.back(), std::nullopt);
}

TEST_F(ConfigWatcherTest, StoppingEndsTheReportsAndIsHarmlessTwice) {
    home.mkdir(QStringLiteral(".claude"));
    auto subject = watcher();
    subject->start();
    subject->stop();
    EXPECT_FALSE(subject->isWatching());
    subject->stop();
    replaceSettings(home, serviceKey("afterstop0123456789"));
    spin(300ms);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ConfigWatcherTest, AWatcherThatNeverStartedEndsQuietly) {
    auto subject = watcher();
    subject->stop();
    subject.reset();
    SUCCEED();
}

// Adoption: changed() is called directly, so each case is one deterministic event.
class ConfigWatcherAdoptionTest : public ConfigWatcherTest {
protected:
    void SetUp() override {
        home.mkdir(QStringLiteral(".claude"));
        subject = watcher();
        ConfigWatcher::Adoption adoption;
        adoption.storedKey = [this]() -> QCoro::Task<std::optional<QString>> {
            return storedKeyTask(stored, storedThrows);
        };
        adoption.validate = [this](QString key) -> QCoro::Task<bool> {
            validated.push_back(key);
            return validateTask(key, verdicts, validateDelay, validateThrows);
        };
        adoption.adopt = [this](QString key) { adopted.push_back(key); };
        subject->setAdoption(std::move(adoption));
    }

    static QCoro::Task<std::optional<QString>> storedKeyTask(std::optional<QString> value, bool fail) {
        co_await QCoro::sleepFor(1ms);
        if (fail) {
            throw std::runtime_error("keyring locked");
        }
        co_return value;
    }

    static QCoro::Task<bool> validateTask(QString key, std::map<QString, bool> verdicts,
                                          std::chrono::milliseconds delay, bool fail) {
        co_await QCoro::sleepFor(delay);
        if (fail) {
            throw std::runtime_error("service unreachable");
        }
        co_return verdicts[key];
    }

    void settle() { spin(validateDelay + 100ms); }

    std::unique_ptr<ConfigWatcher> subject;
    std::optional<QString> stored = serviceKey("storedkey0123456789");
    bool storedThrows = false;
    std::map<QString, bool> verdicts;
    std::chrono::milliseconds validateDelay{5};
    bool validateThrows = false;
    std::vector<QString> validated;
    std::vector<QString> adopted;
};

TEST_F(ConfigWatcherAdoptionTest, ADifferentKeyTheServiceAcceptsIsAdopted) {
    const QString key = serviceKey("acceptedkey01234567");
    verdicts[key] = true;
    replaceSettings(home, key);
    subject->changed();
    settle();
    EXPECT_EQ(validated, std::vector<QString>{key});
    EXPECT_EQ(adopted, std::vector<QString>{key});
    // Once settled, the same key is not checked again.
    subject->changed();
    settle();
    EXPECT_EQ(validated.size(), 1u);
    EXPECT_EQ(adopted.size(), 1u);
}

TEST_F(ConfigWatcherAdoptionTest, ARejectedKeyIsNotAdoptedNorCheckedAgainUntilItChanges) {
    const QString rejected = serviceKey("rejectedkey01234567");
    replaceSettings(home, rejected);
    subject->changed();
    settle();
    subject->changed();
    settle();
    EXPECT_EQ(validated, std::vector<QString>{rejected});
    EXPECT_TRUE(adopted.empty());
    ASSERT_FALSE(log.entries().isEmpty());
    EXPECT_EQ(log.entries().back().message,
              QStringLiteral("[Config] The service rejected the new Claude Code key; keeping the stored one"));

    const QString next = serviceKey("nextkey012345678901");
    verdicts[next] = true;
    replaceSettings(home, next);
    subject->changed();
    settle();
    EXPECT_EQ(validated, (std::vector<QString>{rejected, next}));
    EXPECT_EQ(adopted, std::vector<QString>{next});
}

TEST_F(ConfigWatcherAdoptionTest, TheStoredKeyAnEmptyStoreAndUnprefixedKeysChangeNothing) {
    replaceSettings(home, *stored);
    subject->changed();
    settle();

    stored.reset();
    replaceSettings(home, serviceKey("whilesignedout01234"));
    subject->changed();
    settle();

    stored = serviceKey("storedkey0123456789");
    home.write(QStringLiteral(".claude/settings.json"), R"({"env": {"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=sk-1"}})");
    subject->changed();
    settle();

    EXPECT_TRUE(validated.empty());
    EXPECT_TRUE(adopted.empty());
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ConfigWatcherAdoptionTest, AKeyReaderThatReturnsAnUnprefixedKeyIsIgnored) {
    ConfigWatcher raw(
        home.file(QStringLiteral(".claude")), {}, [] { return std::optional<QString>("sk-ant-123"); }, log);
    int asked = 0;
    ConfigWatcher::Adoption adoption;
    adoption.storedKey = [&asked]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        return storedKeyTask(std::nullopt, false);
    };
    adoption.validate = [](QString key) -> QCoro::Task<bool> { return validateTask(key, {}, 1ms, false); };
    adoption.adopt = [](QString) {};
    raw.setAdoption(std::move(adoption));
    raw.changed();
    spin(50ms);
    EXPECT_EQ(asked, 0);
}

TEST_F(ConfigWatcherAdoptionTest, ACheckThatCouldNotBeDoneIsTriedAgainAtTheNextChange) {
    const QString key = serviceKey("retrykey01234567890");
    verdicts[key] = true;
    replaceSettings(home, key);
    validateThrows = true;
    subject->changed();
    settle();
    EXPECT_TRUE(adopted.empty());
    EXPECT_EQ(validated.size(), 1u);

    validateThrows = false;
    subject->changed();
    settle();
    EXPECT_EQ(validated.size(), 2u);
    EXPECT_EQ(adopted, std::vector<QString>{key});
}

TEST_F(ConfigWatcherAdoptionTest, AStoreThatCannotBeReadIsTriedAgainAtTheNextChange) {
    const QString key = serviceKey("storefails012345678");
    verdicts[key] = true;
    replaceSettings(home, key);
    storedThrows = true;
    subject->changed();
    settle();
    EXPECT_TRUE(validated.empty());
    storedThrows = false;
    subject->changed();
    settle();
    EXPECT_EQ(adopted, std::vector<QString>{key});
}

TEST_F(ConfigWatcherAdoptionTest, AnEarlierKeysAnswerIsDroppedWhenTheKeyChangesMeanwhile) {
    const QString first = serviceKey("firstkey01234567890");
    const QString second = serviceKey("secondkey0123456789");
    verdicts[first] = true;
    verdicts[second] = true;
    validateDelay = 150ms;
    replaceSettings(home, first);
    subject->changed();
    ASSERT_TRUE(waitUntil([&] { return validated.size() == 1; }));
    replaceSettings(home, second);
    subject->changed();
    subject->changed(); // the same key again while it is checked: not checked twice
    settle();
    EXPECT_EQ(validated, (std::vector<QString>{first, second}));
    EXPECT_EQ(adopted, std::vector<QString>{second});
}

TEST_F(ConfigWatcherAdoptionTest, AKeyThatDisappearsWhileCheckedIsNotAdopted) {
    const QString key = serviceKey("vanishing0123456789");
    verdicts[key] = true;
    validateDelay = 150ms;
    replaceSettings(home, key);
    subject->changed();
    ASSERT_TRUE(waitUntil([&] { return validated.size() == 1; }));
    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral(".claude/settings.json"))));
    subject->changed();
    settle();
    EXPECT_TRUE(adopted.empty());
}

TEST_F(ConfigWatcherAdoptionTest, StoppingOrEndingTheWatcherDropsACheckInFlight) {
    const QString key = serviceKey("inflight01234567890");
    verdicts[key] = true;
    validateDelay = 150ms;
    replaceSettings(home, key);
    subject->changed();
    ASSERT_TRUE(waitUntil([&] { return validated.size() == 1; }));
    subject->stop();
    settle();
    EXPECT_TRUE(adopted.empty());

    subject->changed();
    ASSERT_TRUE(waitUntil([&] { return validated.size() == 2; }));
    subject.reset();
    settle();
    EXPECT_TRUE(adopted.empty());
}

TEST_F(ConfigWatcherAdoptionTest, AFileEventLeadsToAdoption) {
    const QString key = serviceKey("througheventsabcdef");
    verdicts[key] = true;
    subject->start();
    replaceSettings(home, key);
    ASSERT_TRUE(waitUntil([&] { return !adopted.empty(); }));
    EXPECT_EQ(adopted, std::vector<QString>{key});
}

} // namespace
