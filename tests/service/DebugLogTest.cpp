#include "service/DebugLog.h"
#include "app/AppIdentity.h"
#include "platform/Paths.h"
#include "service/DebugLogFile.h"
#include "service/ServiceConfig.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::ServiceConfig;
using tarnwick::platform::Paths;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

const QDateTime fixedTime(QDate(2025, 3, 1), QTime(14, 5, 9, 42), QTimeZone::utc());

DebugLog::Clock fixedClock(QDateTime time = fixedTime) {
    return [time] { return time; };
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList fileLines(const QString &path) {
    QString text = QString::fromUtf8(readFile(path));
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

int fileMode(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 07777);
}

std::unique_ptr<DebugLog> memoryLog() {
    return std::make_unique<DebugLog>(std::unique_ptr<DebugLogFile>{}, fixedClock());
}

std::unique_ptr<DebugLog> logIn(const QString &folder, const QTimeZone &zone = QTimeZone::utc(),
                                DebugLog::Clock clock = fixedClock()) {
    return std::make_unique<DebugLog>(std::make_unique<DebugLogFile>(folder, zone), std::move(clock));
}

// Sets TZ for the life of the object and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray &zone)
        : saved_(qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt) {
        set(zone);
    }
    ~ScopedTimeZone() {
        if (saved_) {
            qputenv("TZ", *saved_);
        } else {
            qunsetenv("TZ");
        }
        ::tzset();
    }
    static void set(const QByteArray &zone) {
        qputenv("TZ", zone);
        ::tzset();
    }

private:
    std::optional<QByteArray> saved_;
};

} // namespace

// ---- memory --------------------------------------------------------------------------------------

TEST(DebugLog, KeepsTheNewest300Entries) {
    for (const int calls : {299, 300, 301, 650}) {
        SCOPED_TRACE(calls);
        auto log = memoryLog();
        for (int i = 0; i < calls; ++i) {
            log->log(QStringLiteral("message %1").arg(i));
        }
        const int kept = std::min(calls, 300);
        ASSERT_EQ(log->entries().size(), kept);
        EXPECT_EQ(log->entries().front().message, QStringLiteral("message %1").arg(calls - kept));
        EXPECT_EQ(log->entries().back().message, QStringLiteral("message %1").arg(calls - 1));
    }
}

TEST(DebugLog, EntriesCarryAFreshIdTheCallTimeAndTheRedactedMessage) {
    int tick = 0;
    DebugLog log(std::unique_ptr<DebugLogFile>{}, [&] { return fixedTime.addSecs(tick++); });
    log.log(QStringLiteral("one"));
    log.log(QStringLiteral("Authorization: Bearer abc"));
    ASSERT_EQ(log.entries().size(), 2);
    EXPECT_FALSE(log.entries()[0].id.isNull());
    EXPECT_NE(log.entries()[0].id, log.entries()[1].id);
    EXPECT_EQ(log.entries()[0].timestamp, fixedTime);
    EXPECT_EQ(log.entries()[1].timestamp, fixedTime.addSecs(1));
    EXPECT_EQ(log.entries()[1].message, QStringLiteral("Authorization: Bearer [redacted]"));
}

TEST(DebugLog, TellsObserversOfEachEntryAndOfEachTrim) {
    auto log = memoryLog();
    int notifications = 0;
    qsizetype largestSeen = 0;
    QObject::connect(log.get(), &DebugLog::entriesChanged, [&] {
        ++notifications;
        largestSeen = std::max(largestSeen, log->entries().size());
    });
    for (int i = 0; i < 300; ++i) {
        log->log(QStringLiteral("m"));
    }
    EXPECT_EQ(notifications, 300);
    log->log(QStringLiteral("the 301st"));
    EXPECT_EQ(notifications, 302) << "the append and the removal of the oldest are two changes";
    EXPECT_EQ(largestSeen, 300) << "observers never see more than 300 entries";
}

TEST(DebugLog, PublishesEntriesAsAPropertyWithANotifySignal) {
    auto log = memoryLog();
    const QMetaObject *meta = log->metaObject();
    const QMetaProperty entries = meta->property(meta->indexOfProperty("entries"));
    ASSERT_TRUE(entries.isValid());
    ASSERT_TRUE(entries.hasNotifySignal());
    EXPECT_EQ(entries.notifySignal().name(), QByteArray("entriesChanged"));
    log->log(QStringLiteral("seen through the property"));
    const auto read = entries.read(log.get()).value<QList<DebugLog::Entry>>();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].message, QStringLiteral("seen through the property"));
    EXPECT_EQ(log->property("maxEntries").toInt(), 300);
}

TEST(DebugLog, ExportTextIsOneLinePerEntryInLocalTime) {
    const QDateTime local(QDate(2025, 6, 7), QTime(13, 4, 5, 999), QTimeZone::systemTimeZone());
    DebugLog log(std::unique_ptr<DebugLogFile>{}, fixedClock(local));
    EXPECT_EQ(log.exportText(), QString());
    log.log(QStringLiteral("first"));
    EXPECT_EQ(log.exportText(), QStringLiteral("[13:04:05] first"));
    log.log(QStringLiteral("second sk-ant-abc"));
    EXPECT_EQ(log.exportText(), QStringLiteral("[13:04:05] first\n[13:04:05] second sk-ant-[redacted]"));
}

// ---- redaction -----------------------------------------------------------------------------------

struct RedactionCase {
    const char *name;
    QString input;
    QString expected;
};

void PrintTo(const RedactionCase &c, std::ostream *os) {
    *os << c.name;
}

class Redaction : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(Redaction, ReplacesSecretsOnly) {
    EXPECT_EQ(DebugLog::redact(GetParam().input), GetParam().expected);
}

namespace {

QString run(int length, const char *alphabet = "aB3") {
    QString text;
    for (int i = 0; i < length; ++i) {
        text += QLatin1Char(alphabet[i % std::strlen(alphabet)]);
    }
    return text;
}

std::vector<RedactionCase> redactionCases() {
    const QString key = ServiceConfig::apiKeyPrefix();
    std::vector<RedactionCase> cases = {
        // The vendor's keys.
        {"VendorKey", "key sk-ant-api03-AbC_d-9z rest", "key sk-ant-[redacted] rest"},
        {"VendorKeyEndsAtOtherCharacter", "\"sk-ant-x1_y2-z3\",", "\"sk-ant-[redacted]\","},
        {"VendorPrefixInCapitals", "SK-ANT-api03-abc", "SK-ANT-api03-abc"},
        {"VendorPrefixAlone", "sk-ant- and sk-ant-!x", "sk-ant- and sk-ant-!x"},
        // Bearer tokens.
        {"BearerLowerCase", "Authorization: bearer abc.DEF_123.xyz", "Authorization: Bearer [redacted]"},
        {"BearerCapitalsAndTab", "BEARER\tToK-en~+/=", "Bearer [redacted]"},
        {"BearerInsideAWord", "xBeArEr   t0k", "xBearer [redacted]"},
        {"BearerLineBreak", "Bearer\r\nabc def", "Bearer [redacted] def"},
        {"BearerNoBreakSpace", QStringLiteral("Bearer\u00A0abc"), "Bearer [redacted]"},
        {"BearerTokenEndsAtQuote", "{\"h\":\"Bearer abc\",\"n\":1}", "{\"h\":\"Bearer [redacted]\",\"n\":1}"},
        {"BearerAlone", "the bearer", "the bearer"},
        {"BearerTrailingSpace", "bearer ", "bearer "},
        {"BearerNoToken", "Bearer , then", "Bearer , then"},
        {"BearerWithServiceKey", "Authorization: Bearer " + key + run(24), "Authorization: Bearer [redacted]"},
        // The service's keys.
        {"ServiceKey15", "k=" + key + run(15) + ";", "k=" + key + run(15) + ";"},
        {"ServiceKey16", "k=" + key + run(16) + ";", "k=" + key + "[redacted];"},
        {"ServiceKeyLong", "\"" + key + run(64) + "\"", "\"" + key + "[redacted]\""},
        {"ServiceKeyUnderscoreAfter16", key + run(16) + "_tail", key + "[redacted]_tail"},
        {"ServiceKeyUnderscoreInside", key + run(10) + "_" + run(10), key + run(10) + "_" + run(10)},
        // Several at once, and text without secrets.
        {"Several", "a sk-ant-x b " + key + run(16) + " c bearer q",
         "a sk-ant-[redacted] b " + key + "[redacted] c Bearer [redacted]"},
        {"Plain", QStringLiteral("naïve — nothing secret here: 1234567890abcdef"),
         QStringLiteral("naïve — nothing secret here: 1234567890abcdef")},
        {"Empty", "", ""},
    };
    if (key.toUpper() != key) {
        cases.push_back({"ServicePrefixInOtherCase", key.toUpper() + run(20), key.toUpper() + run(20)});
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Rules, Redaction, ::testing::ValuesIn(redactionCases()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(ServiceConfig, KeyPrefixesAreFixedTexts) {
    EXPECT_EQ(ServiceConfig::apiKeyPrefix().size(), 3);
    EXPECT_EQ(ServiceConfig::vendorApiKeyPrefix(), QStringLiteral("sk-ant-"));
}

// ---- header --------------------------------------------------------------------------------------

TEST(DebugLog, HeaderNamesTheUserAgentAndTheSystem) {
    EXPECT_EQ(DebugLog::headerLine(),
              "--- " + tarnwick::AppIdentity::userAgent() + ", " + DebugLog::operatingSystemText() + ", started");
    utsname system{};
    ASSERT_EQ(::uname(&system), 0);
    const QString os = DebugLog::operatingSystemText();
    EXPECT_TRUE(os.endsWith(QLatin1Char(' ') + QString::fromLocal8Bit(system.release))) << os.toStdString();
    const QString pretty = DebugLog::prettyNameFromOsRelease(readFile(QStringLiteral("/etc/os-release")));
    EXPECT_TRUE(os.startsWith(pretty.isEmpty() ? QStringLiteral("Linux") : pretty)) << os.toStdString();
}

TEST(DebugLog, ReadsThePrettyNameOfOsRelease) {
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ ok\"\n", "Say \"hi\" \\ ok"},
        {"XPRETTY_NAME=\"no\"\nNAME=x\n", ""},
        {"", ""},
    };
    for (const auto &[contents, expected] : cases) {
        EXPECT_EQ(DebugLog::prettyNameFromOsRelease(contents), expected) << contents.toStdString();
    }
}

TEST(DebugLog, HeaderLineIsInTheFileButNeverInEntriesOrExport) {
    TempHome home;
    const QString folder = Paths::logs();
    auto log = logIn(folder);
    log->log(QStringLiteral("hello"));
    log->flush();
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("2025-03-01T14:05:09.042Z ") + DebugLog::headerLine());
    EXPECT_EQ(lines[1], QStringLiteral("2025-03-01T14:05:09.042Z hello"));
    ASSERT_EQ(log->entries().size(), 1);
    EXPECT_EQ(log->entries()[0].message, QStringLiteral("hello"));
    EXPECT_FALSE(log->exportText().contains(QStringLiteral("---")));
}

TEST(DebugLog, HeaderIsWrittenBeforeAnyLineAndNotRedacted) {
    TempHome home;
    const QString folder = Paths::logs();
    { auto log = logIn(folder); }
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 1) << "made and dropped: the header alone, written out on destruction";
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", started")));
}

// ---- file lines ----------------------------------------------------------------------------------

TEST(DebugLogFile, StampsAreIso8601WithMillisecondsAndTheZoneOffset) {
    struct Case {
        QByteArray zone;
        QDateTime time;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"UTC", fixedTime, "2025-03-01T14:05:09.042Z"},
        {"Asia/Kolkata", fixedTime, "2025-03-01T19:35:09.042+05:30"},
        {"America/New_York", fixedTime, "2025-03-01T09:05:09.042-05:00"},
        {"America/St_Johns", QDateTime(QDate(2025, 7, 1), QTime(0, 0), QTimeZone::utc()),
         "2025-06-30T21:30:00.000-02:30"},
        {"Europe/Berlin", QDateTime(QDate(2024, 12, 31), QTime(23, 30, 0, 7), QTimeZone::utc()),
         "2025-01-01T00:30:00.007+01:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone.toStdString());
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid());
        TempHome home;
        const QString folder = Paths::logs();
        auto log = logIn(folder, zone, fixedClock(c.time));
        log->log(QStringLiteral("x"));
        log->flush();
        const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], c.expected + QStringLiteral(" x"));
        EXPECT_EQ(log->file()->stamp(c.time), c.expected);
    }
}

TEST(DebugLogFile, SystemClockLinesHaveTheIso8601Form) {
    TempHome home;
    const QString folder = Paths::logs();
    DebugLog log(folder);
    log.log(QStringLiteral("now"));
    log.flush();
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 2);
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(Z|[+-]\\d{2}:\\d{2}) now$"));
    EXPECT_TRUE(form.match(lines[1]).hasMatch()) << lines[1].toStdString();
}

TEST(DebugLogFile, KeepsTheZoneOfItsCreationWhenTheSystemZoneChanges) {
    ScopedTimeZone restore("Asia/Kolkata");
    TempHome home;
    const QString folder = Paths::logs();
    auto log = std::make_unique<DebugLog>(std::make_unique<DebugLogFile>(folder), fixedClock());
    ScopedTimeZone::set("UTC");
    ASSERT_EQ(QTimeZone::systemTimeZone().offsetFromUtc(fixedTime), 0) << "the system zone did change";
    log->log(QStringLiteral("after the change"));
    log->flush();
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("2025-03-01T19:35:09.042+05:30 after the change"));
}

TEST(DebugLogFile, EntryAndFileLineShareOneTime) {
    TempHome home;
    const QString folder = Paths::logs();
    int tick = 0;
    auto log = logIn(folder, QTimeZone::utc(), [&] { return fixedTime.addSecs(tick++); });
    log->log(QStringLiteral("timed"));
    log->flush();
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(log->entries()[0].timestamp, fixedTime.addSecs(1));
    EXPECT_EQ(lines[1], QStringLiteral("2025-03-01T14:05:10.042Z timed"));
    EXPECT_EQ(tick, 2) << "one clock reading for the header, one per message";
}

TEST(DebugLogFile, LinesArriveInCallOrderAndRedacted) {
    TempHome home;
    const QString folder = Paths::logs();
    const QString secret = ServiceConfig::apiKeyPrefix() + QStringLiteral("0123456789abcdefXYZ");
    {
        auto log = logIn(folder);
        for (int i = 0; i < 500; ++i) {
            log->log(QStringLiteral("line %1 key %2").arg(i).arg(secret));
        }
        // No flush: dropping the log writes out what is still queued.
    }
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 501);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(lines[i + 1], QStringLiteral("2025-03-01T14:05:09.042Z line %1 key %2[redacted]")
                                    .arg(i)
                                    .arg(ServiceConfig::apiKeyPrefix()));
    }
    EXPECT_FALSE(readFile(folder + QStringLiteral("/debug.log")).contains(secret.toUtf8()));
}

TEST(DebugLogFile, AppendsToWhatEarlierRunsLeft) {
    TempHome home;
    const QString folder = Paths::logs();
    for (const char *message : {"first run", "second run"}) {
        auto log = logIn(folder);
        log->log(QString::fromLatin1(message));
    }
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", started")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" first run")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(", started")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" second run")));
}

// ---- permissions ---------------------------------------------------------------------------------

TEST(DebugLogFile, NewFilesAreOwnerOnlyWhateverTheUmask) {
    TempHome home;
    const QString folder = Paths::logs();
    const mode_t saved = ::umask(0);
    {
        auto log = logIn(folder);
        log->log(QStringLiteral("x"));
        log->flush();
    }
    ::umask(saved);
    EXPECT_EQ(fileMode(folder + QStringLiteral("/debug.log")), 0600);
}

TEST(DebugLogFile, NarrowsAnExistingWiderFileAndKeepsItsContent) {
    for (const int mode : {0644, 0666, 0640, 0604}) {
        SCOPED_TRACE(mode);
        TempHome home;
        const QString path = home.write(QStringLiteral(".local/state/Tarnwick/debug.log"), "older line\n", mode);
        ASSERT_EQ(fileMode(path), mode);
        auto log = logIn(Paths::logs());
        log->log(QStringLiteral("new"));
        log->flush();
        EXPECT_EQ(fileMode(path), 0600);
        const QStringList lines = fileLines(path);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("older line"));
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" new")));
    }
}

TEST(DebugLogFile, NarrowsTheOlderFilesTooButNothingBehindALink) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral(".local/state/Tarnwick"));
    const QString first = home.write(QStringLiteral(".local/state/Tarnwick/debug.1.log"), "older\n", 0644);
    const QString second = home.write(QStringLiteral(".local/state/Tarnwick/debug.2.log"), "oldest\n", 0666);
    {
        auto log = logIn(folder);
        log->log(QStringLiteral("new"));
        log->flush();
    }
    EXPECT_EQ(fileMode(first), 0600);
    EXPECT_EQ(fileMode(second), 0600);
    EXPECT_EQ(readFile(first), QByteArray("older\n"));
    EXPECT_EQ(readFile(second), QByteArray("oldest\n"));

    // A link in an older file's place leads elsewhere: what it points at is not the log's to change.
    const QString elsewhere = home.write(QStringLiteral("shared.txt"), "not ours\n", 0644);
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_TRUE(QFile::link(elsewhere, first));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/debug.log")));
    {
        auto log = logIn(folder);
        log->log(QStringLiteral("again"));
        log->flush();
    }
    EXPECT_EQ(fileMode(elsewhere), 0644);
    EXPECT_EQ(readFile(elsewhere), QByteArray("not ours\n"));
}

// ---- rotation ------------------------------------------------------------------------------------

TEST(DebugLogFile, RotatesAtTwoMillionBytesKeepingTwoOlderFiles) {
    TempHome home;
    const QString folder = Paths::logs();
    const QString live = folder + QStringLiteral("/debug.log");
    const QString one = folder + QStringLiteral("/debug.1.log");
    const QString two = folder + QStringLiteral("/debug.2.log");
    // Each line is 1,000,026 bytes with its stamp, so the second line of a file crosses the limit.
    const auto big = [](char mark) { return QString(1'000'000, QLatin1Char(mark)); };
    auto log = logIn(folder);

    log->log(big('A'));
    log->flush();
    EXPECT_FALSE(QFileInfo::exists(one));
    log->log(big('B')); // header + A + B >= 2,000,000: first rotation
    log->flush();
    EXPECT_GE(QFileInfo(one).size(), DebugLogFile::maxBytes);
    EXPECT_EQ(fileLines(one).size(), 3) << "the crossing line stays in the rotated file";
    EXPECT_TRUE(fileLines(one).last().endsWith(big('B')));
    ASSERT_TRUE(QFileInfo::exists(live));
    EXPECT_EQ(QFileInfo(live).size(), 0) << "a fresh live file";
    EXPECT_EQ(fileMode(live), 0600);

    log->log(QStringLiteral("after the first rotation"));
    log->flush();
    ASSERT_EQ(fileLines(live).size(), 1);
    EXPECT_TRUE(fileLines(live)[0].endsWith(QStringLiteral(" after the first rotation")));

    log->log(big('C'));
    log->log(big('D')); // second rotation
    log->flush();
    EXPECT_TRUE(readFile(two).contains("AAAA")) << "the first file moved on to debug.2.log";
    EXPECT_TRUE(readFile(one).contains("CCCC"));

    log->log(big('E'));
    log->log(big('F')); // third rotation: the oldest file goes
    log->log(QStringLiteral("last"));
    log->flush();
    const QByteArray all = readFile(live) + readFile(one) + readFile(two);
    EXPECT_FALSE(all.contains("AAAA"));
    EXPECT_FALSE(all.contains(", started")) << "the header left with the oldest file";
    EXPECT_TRUE(readFile(two).contains("CCCC"));
    EXPECT_TRUE(readFile(one).contains("EEEE"));
    EXPECT_TRUE(readFile(one).contains("FFFF"));
    EXPECT_EQ(fileLines(live).size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3) << "never more than three files";
    for (const QString &path : {live, one, two}) {
        EXPECT_EQ(fileMode(path), 0600) << path.toStdString();
    }
    EXPECT_EQ(log->entries().size(), 8);
}

TEST(DebugLogFile, CountsTheBytesAnEarlierRunLeft) {
    TempHome home;
    const QString folder = Paths::logs();
    home.write(QStringLiteral(".local/state/Tarnwick/debug.log"), QByteArray(DebugLogFile::maxBytes - 10, 'o') + '\n',
               0600);
    auto log = logIn(folder); // the header takes the old file over the limit
    log->log(QStringLiteral("fresh"));
    log->flush();
    EXPECT_GT(QFileInfo(folder + QStringLiteral("/debug.1.log")).size(), DebugLogFile::maxBytes);
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" fresh")));
}

// ---- failures ------------------------------------------------------------------------------------

TEST(DebugLogFile, AnUnwritableFolderLosesNothingInMemory) {
    TempHome home;
    const QString folder = Paths::logs();
    home.write(QStringLiteral(".local/state/Tarnwick"), "a file where the folder should be");
    auto log = logIn(folder);
    for (int i = 0; i < 5; ++i) {
        log->log(QStringLiteral("kept %1").arg(i));
    }
    log->flush();
    ASSERT_EQ(log->entries().size(), 5);
    EXPECT_EQ(log->entries().back().message, QStringLiteral("kept 4"));
    EXPECT_EQ(log->exportText().count(QLatin1Char('\n')), 4);
    EXPECT_TRUE(QFileInfo(folder).isFile());
    EXPECT_EQ(readFile(folder), QByteArray("a file where the folder should be"));

    // Once the obstacle is gone the next line opens the file again.
    ASSERT_TRUE(QFile::remove(folder));
    log->log(QStringLiteral("written again"));
    log->flush();
    const QStringList lines = fileLines(folder + QStringLiteral("/debug.log"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" written again")));
    EXPECT_EQ(log->entries().size(), 6);
}

TEST(DebugLogFile, DoesNotWriteThroughALinkOrIntoAPipe) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral(".local/state/Tarnwick"));
    const QString elsewhere = home.write(QStringLiteral("precious.txt"), "untouched\n", 0644);
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/debug.log")));
    {
        auto log = logIn(folder);
        log->log(QStringLiteral("not through the link"));
        log->flush();
        EXPECT_EQ(log->entries().size(), 1);
    }
    EXPECT_EQ(readFile(elsewhere), QByteArray("untouched\n"));
    EXPECT_EQ(fileMode(elsewhere), 0644);

    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/debug.log")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/debug.log")).constData(), 0600), 0);
    auto log = logIn(folder);
    log->log(QStringLiteral("not into the pipe"));
    log->flush(); // would hang if the writer blocked opening a pipe nobody reads
    EXPECT_EQ(log->entries().size(), 1);
}

namespace {

// Standard error into a file of the test's own while it lives.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const QString &path)
        : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CapturedStandardError() { restore(); }
    CapturedStandardError(const CapturedStandardError &) = delete;
    CapturedStandardError &operator=(const CapturedStandardError &) = delete;

    // Puts standard error back and gives what was written meanwhile.
    QString text() {
        restore();
        return QString::fromUtf8(readFile(path_));
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QString path_;
    int saved_ = -1;
};

} // namespace

// A log that cannot reach its file says so once for each cause, on standard error and to the app, however many
// lines are lost; once a line reaches the file again the problem is over.
TEST(DebugLogFile, AFileThatCannotBeWrittenIsToldOncePerCauseOnStandardErrorAndToTheApp) {
    TempHome home;
    const QString folder = Paths::logs();
    const QString file = folder + QStringLiteral("/debug.log");
    const QString obstacle = home.write(QStringLiteral(".local/state/Tarnwick"), "a file where the folder should be");
    // The writer thread meets the first failure with the header, at any moment after the log is made, so
    // standard error is taken from before it is.
    auto opening = std::make_unique<CapturedStandardError>(home.file(QStringLiteral("stderr.txt")));
    auto log = logIn(folder);
    QStringList found;
    QObject::connect(log.get(), &DebugLog::fileProblemFound,
                     [&found](const QString &sentence) { found.append(sentence); });
    const auto lose = [&](const QString &what, int count) {
        auto error = opening ? std::move(opening)
                             : std::make_unique<CapturedStandardError>(home.file(QStringLiteral("stderr.txt")));
        for (int i = 0; i < count; ++i) {
            log->log(what.arg(i));
        }
        log->flush();
        return error->text();
    };

    const QString notAFolder = QStringLiteral("Could not open %1: Not a directory").arg(file);
    EXPECT_EQ(lose(QStringLiteral("lost %1"), 50),
              QStringLiteral("tarnwick: The debug log cannot be written (%1); its lines are lost until it can.\n")
                  .arg(notAFolder));
    ASSERT_TRUE(waitUntil([&] { return !found.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(found, QStringList{notAFolder});
    EXPECT_EQ(log->fileProblem(), notAFolder);

    // Another cause (the file's place taken by a folder): told again, once.
    ASSERT_TRUE(QFile::remove(obstacle));
    ASSERT_TRUE(QDir().mkpath(file));
    const QString told = lose(QStringLiteral("lost again %1"), 10);
    EXPECT_EQ(told.count(QStringLiteral("tarnwick: The debug log cannot be written (")), 1) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Could not open %1: Is a directory").arg(file))) << told.toStdString();
    ASSERT_TRUE(waitUntil([&] { return found.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(found.size(), 2);

    // The way clear: the next line is written and the problem is over, quietly.
    ASSERT_TRUE(QDir(file).removeRecursively());
    EXPECT_EQ(lose(QStringLiteral("written again %1"), 1), QString());
    EXPECT_TRUE(fileLines(file).back().endsWith(QStringLiteral(" written again 0")));
    ASSERT_TRUE(waitUntil([&] { return log->fileProblem().isEmpty(); }));
    EXPECT_EQ(found.size(), 2);
}

// ---- the shared log ------------------------------------------------------------------------------

// The shared log picks its folder once, when first used. Other cases of this executable run under a
// temporary home of their own, so when all cases share one process the first of them would fix the
// folder under a home that is gone by the time the case below looks. Opening it before any case, under
// the process's own home, keeps the case below about the log and not about the order the cases ran in.
class SharedLogUnderTheProcessHome : public ::testing::Environment {
public:
    void SetUp() override { DebugLog::shared(); }
};
const auto *const sharedLogEnvironment = ::testing::AddGlobalTestEnvironment(new SharedLogUnderTheProcessHome);

TEST(DebugLog, SharedLogIsOneInstanceWritingToTheLogsFolder) {
    DebugLog &shared = DebugLog::shared();
    EXPECT_EQ(&shared, &DebugLog::shared());
    ASSERT_NE(shared.file(), nullptr);
    EXPECT_EQ(shared.file()->directory(), Paths::logs());
    EXPECT_EQ(shared.file()->filePath(), Paths::logs() + QStringLiteral("/debug.log"));
    shared.log(QStringLiteral("[Test] through the shared log"));
    shared.flush();
    const QStringList lines = fileLines(shared.file()->filePath());
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("--- Tarnwick/")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" [Test] through the shared log")));
    EXPECT_EQ(fileMode(shared.file()->filePath()), 0600);
}
