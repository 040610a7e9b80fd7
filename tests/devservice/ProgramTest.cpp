// The service as a program, and scripts/run.sh, which starts it for `make run`.
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>

#include <sys/stat.h>

namespace tarnwick::devservice {
namespace {

using namespace std::chrono_literals;
using test::TempHome;
using test::waitUntil;

// The sanitizers' leak report at exit would turn a clean exit into a failure; the tests' own main turns it
// off the same way.
QProcessEnvironment childEnvironment() {
    // Starts from the parent's environment, so PATH and the rest stay usable. The insert replaces
    // any ASAN_OPTIONS the parent had, so its other sanitizer options do not reach the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

// Whether something answers on 127.0.0.1:`port`.
bool accepts(quint16 port) {
    // Needs no event loop, because waitForConnected drives the socket itself. Two seconds is only
    // the upper bound: a refused connection fails at once, which is how the tests below prove that
    // a service has gone.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

// A plain HTTP exchange; gives the status line.
QByteArray statusLine(quint16 port, const QByteArray &path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    // The empty line ends the request, as a GET has no body. No credentials are sent, which is why
    // the tests expect a 401 for the usage path.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // A whole line must be buffered before it is read, or half a status line could be compared.
    // The state check ends the wait as soon as the other side closes, instead of using up the ten
    // seconds.
    if (!waitUntil([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; }, 10s)) {
        return {}; // no status line: what every caller compares with fails
    }
    return socket.readLine().trimmed();
}

// Follows one run from start to stop. The printed address is the only way to learn the port, so
// the line is read first, then used for a request, and only then is the process told to end.
TEST(DevServiceProgramTest, PrintsItsAddressLogsEachRequestAndStopsOnSigterm) {
    QProcess service;
    service.setProcessEnvironment(childEnvironment());
    // Port 0 lets the system choose a free port, so test runs side by side do not collide.
    service.start(QStringLiteral(TARNWICK_DEV_SERVICE), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return service.canReadLine(); }, 20s));
    const QString line = QString::fromUtf8(service.readLine()).trimmed();
    // Anchored at both ends, so extra text on the line fails the match. The captured digits are
    // the port that was really bound.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Tarnwick dev service listening on http://127\\.0\\.0\\.1:(\\d+)$"))
            .match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const auto port = quint16(match.captured(1).toUInt());

    EXPECT_EQ(statusLine(port, "/v1/usage/status"), QByteArray("HTTP/1.1 401 Unauthorized"));
    EXPECT_TRUE(waitUntil([&] { return service.readAllStandardError().contains("GET /v1/usage/status 401"); }, 10s));

    // On Unix terminate() sends SIGTERM. A process that dies from the signal itself is reported as
    // CrashExit, so NormalExit with code 0 shows that the service catches it and ends in order.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
}

TEST(DevServiceProgramTest, SaysSoWhenItsPortIsTaken) {
    // Holds a port chosen by the system until the test ends, so the service is given one that is
    // certain to be in use.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QProcess service;
    service.setProcessEnvironment(childEnvironment());
    service.start(QStringLiteral(TARNWICK_DEV_SERVICE),
                  {QStringLiteral("--port"), QString::number(taken.serverPort())});
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitCode(), 1);
    EXPECT_TRUE(service.readAllStandardError().contains("cannot listen on 127.0.0.1:"));
    // Standard output carries the address line that a caller waits for, so a failed start must
    // leave it empty.
    EXPECT_TRUE(service.readAllStandardOutput().isEmpty());
}

// Covers a negative number, a word and a fraction. Each case starts a process of its own, which
// must end by itself: nothing here sends it a signal.
TEST(DevServiceProgramTest, RefusesACountThatIsNoWholeNumberOfZeroOrMore) {
    const QStringList cases[] = {
        {QStringLiteral("--unread"), QStringLiteral("-1")},
        {QStringLiteral("--unread"), QStringLiteral("two")},
        {QStringLiteral("--unread-messages"), QStringLiteral("-1")},
        {QStringLiteral("--unread-messages"), QStringLiteral("1.5")},
    };
    for (const QStringList &arguments : cases) {
        // Adds the arguments, such as "--unread -1", to any failure message, since all cases share
        // the same checks.
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess service;
        service.setProcessEnvironment(childEnvironment());
        service.start(QStringLiteral(TARNWICK_DEV_SERVICE),
                      QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        ASSERT_TRUE(service.waitForFinished(20000));
        // A bad argument ends with 2, while a taken port or a damaged state file ends with 1, so a
        // caller can tell them apart.
        EXPECT_EQ(service.exitCode(), 2);
        // The first element is the option's name, so the message has to name the option that was
        // wrong, as in "--unread must be a whole number".
        EXPECT_TRUE(service.readAllStandardError().contains(arguments.front().toUtf8() + " must be a whole number"));
        EXPECT_TRUE(service.readAllStandardOutput().isEmpty()) << "it never listened";
    }
}

// Three starts share one state file: the first creates it, the second must refuse its damaged
// content and leave it alone, and the third may replace it because of --fresh.
TEST(DevServiceProgramTest, KeepsItsStateInTheFileItIsGivenAndRefusesADamagedOne) {
    TempHome home;
    const QString state = home.file(QStringLiteral("state.json"));
    // QProcess can be neither copied nor moved, hence the unique_ptr. The checks in here are
    // EXPECT, because ASSERT returns without a value and does not compile in a function that
    // returns one.
    const auto start = [&](const QStringList &extra) {
        auto service = std::make_unique<QProcess>();
        service->setProcessEnvironment(childEnvironment());
        service->start(QStringLiteral(TARNWICK_DEV_SERVICE),
                       QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), state} +
                           extra);
        EXPECT_TRUE(service->waitForStarted());
        return service;
    };
    const auto stop = [](QProcess &service) {
        service.terminate();
        EXPECT_TRUE(service.waitForFinished(20000));
        EXPECT_EQ(service.exitCode(), 0);
    };

    std::unique_ptr<QProcess> first = start({});
    // The address line marks the end of the start-up, so the state file must exist by now. Looking
    // earlier would race with the service.
    ASSERT_TRUE(waitUntil([&] { return first->canReadLine(); }, 20s));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(state).constData(), &info), 0) << "written when it starts";
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    stop(*first);

    // Written with the same 0600 mode as before, so the content is the only thing the service can
    // object to.
    home.write(QStringLiteral("state.json"), "{ damaged", 0600);
    std::unique_ptr<QProcess> refused = start({});
    ASSERT_TRUE(refused->waitForFinished(20000));
    EXPECT_EQ(refused->exitCode(), 1);
    const QByteArray error = refused->readAllStandardError();
    EXPECT_TRUE(error.contains(QFile::encodeName(state))) << error.data();
    EXPECT_TRUE(error.contains("--fresh starts empty")) << error.data();
    // A refused start must not overwrite the file, or the user would lose what could still be
    // rescued from it.
    EXPECT_EQ(home.read(QStringLiteral("state.json")), "{ damaged");

    std::unique_ptr<QProcess> fresh = start({QStringLiteral("--fresh")});
    ASSERT_TRUE(waitUntil([&] { return fresh->canReadLine(); }, 20s));
    EXPECT_TRUE(home.read(QStringLiteral("state.json")).contains("\"format\": 1"));
    stop(*fresh);
}

// A build folder whose "app" writes down the service variables it was started with, and whether the
// service answered it, and ends with exit code 3.
class RunScriptTest : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it, and members are initialised in
    // the order of their declaration.
    TempHome home;
    QString build = home.mkdir(QStringLiteral("build"));
    QString record = home.file(QStringLiteral("record.txt"));

    void SetUp() override {
        home.write(QStringLiteral("build/src/tarnwick"), R"sh(#!/bin/bash
{
    printf '%s\n' "${TARNWICK_API_URL-}" "${TARNWICK_INGEST_URL-}" "${TARNWICK_AUTH_URL-}" "${TARNWICK_WEB_URL-}"
    hostport=${TARNWICK_API_URL#http://}
    if exec 3<>"/dev/tcp/${hostport%:*}/${hostport##*:}"; then
        printf 'GET /v1/usage/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >&3
        head -n 1 <&3 | tr -d '\r'
    fi
} >"$FAKE_APP_RECORD" 2>/dev/null
exit 3
)sh",
                   0755);
        ASSERT_TRUE(home.mkdir(QStringLiteral("build/tools/dev-service")).size() > 0);
        // The script is told only the build folder, so the real service is linked to the place
        // below it where a build would put it.
        ASSERT_TRUE(QFile::link(QStringLiteral(TARNWICK_DEV_SERVICE),
                                home.file(QStringLiteral("build/tools/dev-service/tarnwick-dev-service"))));
    }

    struct Run {
        // No exit code a test expects, so a result that was never filled in cannot pass.
        int exitCode = -1;
        QString output;
        // The record split at newlines. Its last newline adds an empty element: four written lines
        // give five elements, so without an answer from the service the fifth is empty rather than
        // absent.
        QStringList recorded;
    };

    QProcessEnvironment scriptEnvironment(const std::map<QString, QString> &variables) const {
        QProcessEnvironment environment = childEnvironment();
        for (const char *name : {"TARNWICK_API_URL", "TARNWICK_INGEST_URL", "TARNWICK_AUTH_URL", "TARNWICK_WEB_URL"}) {
            // Variables from the developer's own shell would make the script use that service
            // instead of starting a local one.
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("FAKE_APP_RECORD"), record);
        environment.insert(QStringLiteral("TARNWICK_DEV_SERVICE_PORT"), QStringLiteral("0"));
        // Comes last so that a test's values win over the removals and defaults above.
        for (const auto &[name, value] : variables) {
            environment.insert(name, value);
        }
        return environment;
    }

    // Blocks until the script has ended. The record is not removed between calls, and the app
    // empties it when it starts, so `recorded` describes this run only if the app was started.
    Run run(const std::map<QString, QString> &variables, const QStringList &options = {}) {
        QProcess script;
        script.setProcessEnvironment(scriptEnvironment(variables));
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(TARNWICK_RUN_SCRIPT), build} + options);
        EXPECT_TRUE(script.waitForFinished(60000));
        QFile file(record);
        Run result;
        result.exitCode = script.exitCode();
        result.output = QString::fromUtf8(script.readAllStandardOutput());
        if (file.open(QIODevice::ReadOnly)) {
            result.recorded = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        }
        return result;
    }
};

TEST_F(RunScriptTest, WithoutAServiceURLItStartsTheLocalServiceForTheAppAndStopsIt) {
    const Run result = run({});

    EXPECT_EQ(result.exitCode, 3) << "the app's exit code is the script's";
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Started the local Tarnwick service at (http://127\\.0\\.0\\.1:(\\d+))"))
            .match(result.output);
    ASSERT_TRUE(match.hasMatch()) << result.output.toStdString();
    const QString url = match.captured(1);
    ASSERT_GE(result.recorded.size(), 5) << result.recorded.join(QLatin1Char('|')).toStdString();
    // All four variables must hold the one printed address, since the local service stands in for
    // each of them.
    EXPECT_EQ(result.recorded.mid(0, 4), QStringList({url, url, url, url}));
    EXPECT_EQ(result.recorded[4], QStringLiteral("HTTP/1.1 401 Unauthorized")) << "the service answered the app";
    // The script has ended by now, so a service that still accepts connections would have been
    // left behind.
    EXPECT_FALSE(accepts(quint16(match.captured(2).toUInt()))) << "the service is stopped with the app";
}

TEST_F(RunScriptTest, TheLocalServiceKeepsItsStateInTheBuildFolderUntilAFreshStart) {
    const QString state = build + QStringLiteral("/dev-service-state.json");
    const Run first = run({});
    EXPECT_EQ(first.exitCode, 3);
    EXPECT_TRUE(first.output.contains(state)) << first.output.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(state).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A state the service would refuse: only --fresh gets past it.
    home.write(QStringLiteral("build/dev-service-state.json"), "{ damaged", 0600);
    // Ends with 1 and not with the app's 3: when the service cannot start, the app must not run
    // either.
    const Run refused = run({});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(home.read(QStringLiteral("build/dev-service-state.json")), "{ damaged");
    const Run fresh = run({}, {QStringLiteral("--fresh")});
    EXPECT_EQ(fresh.exitCode, 3) << fresh.output.toStdString();
    EXPECT_TRUE(home.read(QStringLiteral("build/dev-service-state.json")).contains("\"format\": 1"));

    // An unknown option has a code of its own, 2, apart from the 1 of a refused start and the
    // app's 3.
    EXPECT_EQ(run({}, {QStringLiteral("--bogus")}).exitCode, 2);
}

TEST_F(RunScriptTest, ASignalToTheScriptStopsTheAppAndTheService) {
    // An app that runs until it is told to stop, and writes down the service's address and its stop.
    home.write(QStringLiteral("build/src/tarnwick"), R"sh(#!/bin/bash
trap 'echo "stopped by TERM" >>"$FAKE_APP_RECORD"; exit 0' TERM
echo "${TARNWICK_API_URL-}" >"$FAKE_APP_RECORD"
while :; do
    sleep 1 >/dev/null 2>&1 &
    wait $!
done
)sh",
               0755);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The address left by the previous signal's run would satisfy the wait below before the
        // new app has started.
        QFile::remove(record);
        QProcess script;
        script.setProcessEnvironment(scriptEnvironment({}));
        script.start(QStringLiteral("bash"), {QStringLiteral(TARNWICK_RUN_SCRIPT), build});
        ASSERT_TRUE(script.waitForStarted());
        QString url;
        // The shell creates the record before echo fills it, so an empty read is possible. The
        // loop waits for the start of an address and leaves it in `url`.
        ASSERT_TRUE(waitUntil(
            [&] {
                url = QString::fromUtf8(home.read(QStringLiteral("record.txt"))).trimmed();
                return url.startsWith(QStringLiteral("http://127.0.0.1:"));
            },
            30s));
        const auto port = quint16(url.section(QLatin1Char(':'), 2).toUInt());
        // Shows that the service was up before the signal. Without it, the refusal at the end
        // would prove nothing.
        ASSERT_TRUE(accepts(port));

        // Goes to the script's process alone, not to its group, so the app and the service stop
        // only if the script sees to it.
        ASSERT_EQ(::kill(pid_t(script.processId()), signal), 0);
        ASSERT_TRUE(script.waitForFinished(60000));
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
        // The shell's usual code for an end by signal: 143 for SIGTERM (15), 130 for SIGINT (2),
        // 129 for SIGHUP (1). With NormalExit it means that the script exited with that code
        // itself. Whichever signal came in, the app must get TERM.
        EXPECT_EQ(script.exitCode(), 128 + signal);
        EXPECT_TRUE(home.read(QStringLiteral("record.txt")).contains("stopped by TERM")) << "the app was stopped";
        EXPECT_FALSE(accepts(port)) << "the service was stopped";
    }
}

// Only two of the four variables are given. The other two must reach the app empty, so the script
// may not fill them in from the API address.
TEST_F(RunScriptTest, WithAServiceURLItUsesItAndSaysSo) {
    const Run result = run({{QStringLiteral("TARNWICK_API_URL"), QStringLiteral("http://127.0.0.1:9")},
                            {QStringLiteral("TARNWICK_WEB_URL"), QStringLiteral("http://127.0.0.1:10")}});

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.output.contains(QStringLiteral("Using the Tarnwick service at http://127.0.0.1:9")))
        << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("Started")));
    // The fifth line is left unchecked, as it depends on whether something listens at the given
    // address.
    ASSERT_GE(result.recorded.size(), 4);
    EXPECT_EQ(result.recorded.mid(0, 4), QStringList({QStringLiteral("http://127.0.0.1:9"), QString(), QString(),
                                                      QStringLiteral("http://127.0.0.1:10")}));
}

} // namespace
} // namespace tarnwick::devservice
