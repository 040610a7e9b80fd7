// One running instance per user, and tarnwick:// links handed to it over the local socket.
#include "app/SingleInstance.h"

#include "QtMessageGuard.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QtConcurrent>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using tarnwick::SingleInstance;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString sampleLink = QStringLiteral("tarnwick://auth/callback?code=c0de%2F1&state=s-1#frag=x");

struct Forwarded {
    SingleInstance::ForwardResult result;
    QString errorText;
};

// forward() blocks, so it runs on a worker while this thread's event loop serves the listener.
Forwarded forwardOffThread(const QString &text) {
    QFuture<Forwarded> future = QtConcurrent::run([text] {
        Forwarded forwarded{};
        forwarded.result = SingleInstance::forward(text, &forwarded.errorText, 5s);
        return forwarded;
    });
    return runTask(
        QCoro::Task<Forwarded>([](QFuture<Forwarded> f) -> QCoro::Task<Forwarded> { co_return co_await f; }(future)));
}

// Sends raw bytes as a client and returns what the listener answered before it closed.
QByteArray exchangeRaw(const QString &path, const QByteArray &bytes) {
    QLocalSocket socket;
    socket.connectToServer(path);
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }, 5s));
    socket.write(bytes);
    QByteArray answer;
    EXPECT_TRUE(waitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        8s))
        << "the listener did not close the connection";
    answer += socket.readAll();
    return answer;
}

struct ProcessOutcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real tarnwick executable without blocking this thread's event loop; `home` is its TARNWICK_HOME
// when given (else this test's).
ProcessOutcome runTarnwick(const QStringList &arguments, const QString &home = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!home.isEmpty()) {
        environment.insert(QStringLiteral("TARNWICK_HOME"), home);
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARNWICK_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForStarted(5000));
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20s));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

class SingleInstanceTest : public ::testing::Test {
protected:
    TempHome home;
};

// The private folder of ours that stands in for a missing runtime folder when TMPDIR is `temporary`: in it, or in
// /tmp when a socket's path under it would not fit a socket's address (108 bytes).
QString privateFallback(const QString &temporary) {
    const QString folder = QStringLiteral("/tarnwick-runtime-") + QString::number(::getuid());
    const QByteArray socket = QFile::encodeName(temporary + folder + QLatin1Char('/') + SingleInstance::socketName());
    return socket.size() < 108 ? temporary + folder : QStringLiteral("/tmp") + folder;
}

} // namespace

// "-" and the first 16 hex digits of the SHA-256 of a home folder's path.
QString homeDigest(const QString &home) {
    return QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

TEST_F(SingleInstanceTest, TheSocketIsPerUserAndHomeInTheRuntimeFolderAndPrivate) {
    const QString expected = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tarnwick-") +
                             QString::number(::getuid()) + homeDigest(home.path());
    EXPECT_EQ(SingleInstance::socketPath(), expected);
    EXPECT_TRUE(expected.startsWith(home.runtime() + QLatin1Char('/')))
        << "each test home has a runtime folder of its own";

    SingleInstance instance;
    QString error;
    ASSERT_EQ(instance.listen(&error), SingleInstance::ListenResult::listening) << error.toStdString();
    EXPECT_TRUE(instance.isListening());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "no access for anyone else";
}

TEST_F(SingleInstanceTest, ARunInAHomeOfItsOwnNeitherFindsNorBlocksTheUsersOwnApp) {
    const QString uid = QString::number(::getuid());
    SingleInstance usersOwn;
    {
        ScopedEnvironment noHome("TARNWICK_HOME", std::nullopt);
        EXPECT_EQ(SingleInstance::socketName(), QStringLiteral("tarnwick-") + uid);
        ASSERT_EQ(usersOwn.listen(), SingleInstance::ListenResult::listening);
    }
    int usersOwnReceived = 0;
    QObject::connect(&usersOwn, &SingleInstance::urlReceived, [&] { ++usersOwnReceived; });

    // This test's home: a socket of its own, while the user's app runs.
    EXPECT_EQ(SingleInstance::socketName(), QStringLiteral("tarnwick-") + uid + homeDigest(home.path()));
    SingleInstance development;
    QString error;
    ASSERT_EQ(development.listen(&error), SingleInstance::ListenResult::listening) << error.toStdString();
    EXPECT_NE(development.serverPath(), usersOwn.serverPath());
    QList<QUrl> received;
    QObject::connect(&development, &SingleInstance::urlReceived, [&](const QUrl &url) { received.append(url); });
    ASSERT_EQ(forwardOffThread(sampleLink).result, SingleInstance::ForwardResult::delivered);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(usersOwnReceived, 0) << "a link of this home reached the user's app";

    // The same home written another way is the same home; another home has a socket of its own again.
    {
        ScopedEnvironment sameHome("TARNWICK_HOME", QFile::encodeName(home.path() + QStringLiteral("/./")));
        EXPECT_EQ(SingleInstance::socketPath(), development.serverPath());
    }
    const QString other = home.mkdir(QStringLiteral("other home"));
    ScopedEnvironment otherHome("TARNWICK_HOME", QFile::encodeName(other));
    EXPECT_EQ(SingleInstance::socketName(), QStringLiteral("tarnwick-") + uid + homeDigest(other));
    EXPECT_EQ(SingleInstance::forward(sampleLink), SingleInstance::ForwardResult::noInstance);
    SingleInstance third;
    EXPECT_EQ(third.listen(), SingleInstance::ListenResult::listening);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateOneOfOursIsUsed) {
    const QString temporary = home.mkdir(QStringLiteral("tmp"));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = privateFallback(temporary);
    EXPECT_EQ(SingleInstance::socketPath(), folder + QLatin1Char('/') + SingleInstance::socketName());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder of that name that others can enter is not ours to use.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_TRUE(SingleInstance::socketPath().isEmpty());
    SingleInstance instance;
    EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::failed);
    EXPECT_EQ(SingleInstance::forward(sampleLink), SingleInstance::ForwardResult::noInstance);
    // Ours again for whoever comes next (the folder may be the shared /tmp one).
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    qputenv("TMPDIR", savedTmp);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// A runtime folder that cannot hold the socket (tests run as root, so not one without write access): the private
// folder of ours takes it, and a second instance, a second app and a forwarding app all look there too.
TEST_F(SingleInstanceTest, ARuntimeFolderThatCannotHoldTheSocketGivesWayToAPrivateOneOfOurs) {
    const QString temporary = home.mkdir(QStringLiteral("tmp"));
    const ScopedEnvironment tmp("TMPDIR", QFile::encodeName(temporary));
    const QString fallback = privateFallback(temporary);
    const struct {
        const char *name;
        QString runtime;
    } cases[] = {
        {"a regular file", home.write(QStringLiteral("runtime-file"), "not a folder")},
        {"a folder that is not there", home.file(QStringLiteral("gone/run"))},
        {"below a regular file", home.file(QStringLiteral("runtime-file/run"))},
        // sockaddr_un holds 108 bytes: binding there fails with Qt's "Name error".
        {"a folder too deep for a socket's path", home.mkdir(QStringLiteral("deep/") + QString(100, QChar(u'd')))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        EXPECT_EQ(SingleInstance::socketPath().toStdString(),
                  (fallback + QLatin1Char('/') + SingleInstance::socketName()).toStdString());

        SingleInstance first;
        QString error;
        ASSERT_EQ(first.listen(&error), SingleInstance::ListenResult::listening) << error.toStdString();
        EXPECT_EQ(first.serverPath().toStdString(), SingleInstance::socketPath().toStdString());
        QList<QUrl> received;
        QObject::connect(&first, &SingleInstance::urlReceived, [&](const QUrl &url) { received.append(url); });
        SingleInstance second;
        EXPECT_EQ(second.listen(), SingleInstance::ListenResult::otherInstanceRunning);

        const ProcessOutcome secondApp = runTarnwick({});
        EXPECT_EQ(secondApp.exitCode, 0) << secondApp.err.data();
        EXPECT_TRUE(secondApp.err.contains("Tarnwick is already running.")) << secondApp.err.data();
        const ProcessOutcome forwarder = runTarnwick({sampleLink});
        EXPECT_EQ(forwarder.exitCode, 0) << forwarder.err.data();
        ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QList<QUrl>{QUrl(sampleLink)});
    }
}

// A temporary folder too deep for a socket's address, and no runtime folder: the system's /tmp holds our private
// folder, where the listener and a forwarder meet.
TEST_F(SingleInstanceTest, ATemporaryFolderTooDeepForASocketGivesWayToTmp) {
    const QString deep = home.mkdir(QStringLiteral("deep/") + QString(100, QChar(u't')));
    const ScopedEnvironment tmp("TMPDIR", QFile::encodeName(deep));
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    const QString folder = QStringLiteral("/tmp/tarnwick-runtime-") + QString::number(::getuid());
    EXPECT_EQ(SingleInstance::socketPath().toStdString(),
              (folder + QLatin1Char('/') + SingleInstance::socketName()).toStdString());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SingleInstance instance;
    QString error;
    ASSERT_EQ(instance.listen(&error), SingleInstance::ListenResult::listening) << error.toStdString();
    QList<QUrl> received;
    QObject::connect(&instance, &SingleInstance::urlReceived, [&](const QUrl &url) { received.append(url); });
    EXPECT_EQ(forwardOffThread(sampleLink).result, SingleInstance::ForwardResult::delivered);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QUrl>{QUrl(sampleLink)});
}

TEST_F(SingleInstanceTest, AForwardedLinkReachesTheRunningInstance) {
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening);
    QList<QUrl> received;
    QObject::connect(&instance, &SingleInstance::urlReceived, [&](const QUrl &url) { received.append(url); });

    const Forwarded forwarded = forwardOffThread(sampleLink);
    EXPECT_EQ(forwarded.result, SingleInstance::ForwardResult::delivered) << forwarded.errorText.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.constFirst(), QUrl(sampleLink));
    EXPECT_EQ(received.constFirst().query(QUrl::FullyEncoded), QStringLiteral("code=c0de%2F1&state=s-1"));
}

TEST_F(SingleInstanceTest, OnlyTarnwickLinksWithinTheSizeCapAreSent) {
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening);
    int received = 0;
    QObject::connect(&instance, &SingleInstance::urlReceived, [&] { ++received; });
    const QStringList refused{
        QStringLiteral("https://example.com/auth/callback?code=c"),
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("tarnwick-evil://auth/callback"),
        QStringLiteral("tarnwick://auth/callback?code=") + QString(SingleInstance::maxURLBytes, QChar(u'a')),
        QString(),
    };
    for (const QString &text : refused) {
        EXPECT_EQ(forwardOffThread(text).result, SingleInstance::ForwardResult::invalid) << text.left(60).toStdString();
    }
    // A link that is sent, after them: once the listener has passed it on, it has passed on whatever came before.
    const Forwarded sentinel = forwardOffThread(sampleLink);
    ASSERT_EQ(sentinel.result, SingleInstance::ForwardResult::delivered) << sentinel.errorText.toStdString();
    ASSERT_TRUE(waitUntil([&] { return received > 0; }));
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_EQ(received, 1) << "only the link that may be sent";
}

TEST_F(SingleInstanceTest, TheListenerChecksWhatItIsSentAgain) {
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening);
    QList<QUrl> received;
    QObject::connect(&instance, &SingleInstance::urlReceived, [&](const QUrl &url) { received.append(url); });
    const QString path = instance.serverPath();

    EXPECT_EQ(exchangeRaw(path, "https://example.com/\n"), "refused\n");
    EXPECT_EQ(exchangeRaw(path, "tarnwick://auth/callback?code=%zz\n"), "refused\n") << "not a valid encoded URL";
    // QUrl would read these too, but they are not a link's encoded form: the link it would announce is not the
    // one sent (a byte that is no UTF-8 turns into U+FFFD).
    for (const QByteArray &raw : {QByteArray("tarnwick://auth/callback?code=\xF1&state=s\n"),
                                  QByteArray("tarnwick://auth/callback?code=caf\xC3\xA9&state=s\n"),
                                  QByteArray("tarnwick://auth/callback?code=a\tb&state=s\n"),
                                  QByteArray("tarnwick://auth/callback?code=a\x7F&state=s\n")}) {
        EXPECT_EQ(exchangeRaw(path, raw), "refused\n") << raw.toPercentEncoding().toStdString();
    }
    EXPECT_EQ(exchangeRaw(path, "tarnwick://auth/callback?code=" + QByteArray(SingleInstance::maxURLBytes + 10, 'a')),
              "refused\n")
        << "a line that never ends within the cap";
    // Around the cap: a line of exactly maxURLBytes is taken, one byte more is not (and is not taken as
    // the link without its last byte).
    const QByteArray prefix = "tarnwick://auth/callback?code=";
    for (const qsizetype length : {SingleInstance::maxURLBytes + 1, SingleInstance::maxURLBytes + 2}) {
        EXPECT_EQ(exchangeRaw(path, prefix + QByteArray(length - prefix.size(), 'a') + '\n'), "refused\n")
            << "a line of " << length << " bytes";
    }
    EXPECT_TRUE(received.isEmpty());
    const QByteArray longest = prefix + QByteArray(SingleInstance::maxURLBytes - prefix.size(), 'b');
    EXPECT_EQ(exchangeRaw(path, longest + '\n'), "ok\n");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QUrl>{QUrl::fromEncoded(longest)});
    received.clear();
    EXPECT_EQ(exchangeRaw(path, "tarnwick://auth/callback?code=ok&state=s\nand more"), "ok\n");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QUrl>{QUrl(QStringLiteral("tarnwick://auth/callback?code=ok&state=s"))});
}

TEST_F(SingleInstanceTest, AClientThatSaysNothingIsDroppedAfterTheTimeOut) {
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening);
    QLocalSocket idle;
    idle.connectToServer(instance.serverPath());
    ASSERT_TRUE(waitUntil([&] { return idle.state() == QLocalSocket::ConnectedState; }));
    EXPECT_TRUE(
        waitUntil([&] { return idle.state() == QLocalSocket::UnconnectedState; }, SingleInstance::defaultTimeout + 5s));
    // The listener still serves others.
    EXPECT_EQ(forwardOffThread(sampleLink).result, SingleInstance::ForwardResult::delivered);
}

TEST_F(SingleInstanceTest, ASecondInstanceFindsTheFirstAndAStaleSocketIsReplaced) {
    {
        SingleInstance first;
        ASSERT_EQ(first.listen(), SingleInstance::ListenResult::listening);
        SingleInstance second;
        QString error;
        EXPECT_EQ(second.listen(&error), SingleInstance::ListenResult::otherInstanceRunning);
        EXPECT_FALSE(second.isListening());
    }
    EXPECT_FALSE(QFile::exists(SingleInstance::socketPath())) << "a clean end removes the socket";

    // An instance that died left its socket file behind: nobody answers on it.
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(descriptor);
    ASSERT_TRUE(QFile::exists(SingleInstance::socketPath()));

    SingleInstance restarted;
    ASSERT_EQ(restarted.listen(), SingleInstance::ListenResult::listening);
    EXPECT_EQ(forwardOffThread(sampleLink).result, SingleInstance::ForwardResult::delivered);
}

TEST_F(SingleInstanceTest, AFileThatIsNotASocketIsNeverRemoved) {
    const QString path = SingleInstance::socketPath();
    QFile planted(path);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("keep me");
    planted.close();
    SingleInstance instance;
    QString error;
    ScopedQtMessageAllowance allowance(QStringLiteral("QLocalServer"));
    EXPECT_EQ(instance.listen(&error), SingleInstance::ListenResult::failed);
    EXPECT_FALSE(error.isEmpty());
    // The runtime folder is the home's own, or a short one beside it when TMPDIR is too deep for a socket.
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
}

TEST_F(SingleInstanceTest, NoInstanceMeansNoInstance) {
    EXPECT_EQ(SingleInstance::forward(sampleLink), SingleInstance::ForwardResult::noInstance);
}

TEST(SingleInstanceArguments, TheFirstTarnwickLinkAfterTheProgramName) {
    EXPECT_EQ(SingleInstance::linkArgument({QStringLiteral("tarnwick")}), std::nullopt);
    EXPECT_EQ(SingleInstance::linkArgument({QStringLiteral("tarnwick:"), QStringLiteral("--verbose")}), std::nullopt)
        << "the program's own name is not an argument";
    EXPECT_EQ(SingleInstance::linkArgument({QStringLiteral("/usr/bin/tarnwick"), QStringLiteral("--x"), sampleLink}),
              sampleLink);
    EXPECT_EQ(SingleInstance::linkArgument({QStringLiteral("t"), QStringLiteral("TARNWICK://auth/callback")}),
              QStringLiteral("TARNWICK://auth/callback"));
    EXPECT_EQ(SingleInstance::linkArgument({QStringLiteral("t"), QStringLiteral("https://x")}), std::nullopt);
}

TEST_F(SingleInstanceTest, TheExecutableForwardsALinkAndExits) {
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening);
    QList<QUrl> received;
    QObject::connect(&instance, &SingleInstance::urlReceived, [&](const QUrl &url) { received.append(url); });

    const ProcessOutcome delivered = runTarnwick({sampleLink});
    EXPECT_EQ(delivered.exitCode, 0) << delivered.err.data();
    EXPECT_TRUE(delivered.out.isEmpty());
    EXPECT_TRUE(delivered.err.isEmpty()) << delivered.err.data();
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.constFirst(), QUrl(sampleLink));

    // A normal start while this instance runs does not start a second app.
    const ProcessOutcome second = runTarnwick({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains("Tarnwick is already running.")) << second.err.data();

    // A run in another home does not reach this instance.
    const ProcessOutcome otherHome = runTarnwick({sampleLink}, home.mkdir(QStringLiteral("other home")));
    EXPECT_EQ(otherHome.exitCode, 1);
    EXPECT_TRUE(otherHome.err.contains("Tarnwick is not running.")) << otherHome.err.data();
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, TheExecutableSaysSoWhenNoInstanceRuns) {
    const ProcessOutcome outcome = runTarnwick({sampleLink});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains("Tarnwick is not running.")) << outcome.err.data();
    EXPECT_FALSE(outcome.err.contains("c0de")) << "the sampleLink is never printed";

    const ProcessOutcome invalid = runTarnwick(
        {QStringLiteral("tarnwick://auth/callback?code=") + QString(SingleInstance::maxURLBytes, QChar(u'x'))});
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_TRUE(invalid.err.contains("only tarnwick:// links")) << invalid.err.data();
}
