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

namespace tarnwick::devservice {
namespace {

using namespace std::chrono_literals;
using test::TempHome;
using test::waitUntil;

// The sanitizers' leak report at exit would turn a clean exit into a failure; the tests' own main turns it
// off the same way.
QProcessEnvironment childEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

// Whether something answers on 127.0.0.1:`port`.
bool accepts(quint16 port) {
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
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    waitUntil([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; }, 10s);
    return socket.readLine().trimmed();
}

TEST(DevServiceProgramTest, PrintsItsAddressLogsEachRequestAndStopsOnSigterm) {
    QProcess service;
    service.setProcessEnvironment(childEnvironment());
    service.start(QStringLiteral(TARNWICK_DEV_SERVICE), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return service.canReadLine(); }, 20s));
    const QString line = QString::fromUtf8(service.readLine()).trimmed();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Tarnwick dev service listening on http://127\\.0\\.0\\.1:(\\d+)$"))
            .match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const auto port = quint16(match.captured(1).toUInt());

    EXPECT_EQ(statusLine(port, "/v1/usage/status"), QByteArray("HTTP/1.1 401 Unauthorized"));
    EXPECT_TRUE(waitUntil([&] { return service.readAllStandardError().contains("GET /v1/usage/status 401"); }, 10s));

    service.terminate();
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
}

TEST(DevServiceProgramTest, SaysSoWhenItsPortIsTaken) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QProcess service;
    service.setProcessEnvironment(childEnvironment());
    service.start(QStringLiteral(TARNWICK_DEV_SERVICE),
                  {QStringLiteral("--port"), QString::number(taken.serverPort())});
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitCode(), 1);
    EXPECT_TRUE(service.readAllStandardError().contains("cannot listen on 127.0.0.1:"));
    EXPECT_TRUE(service.readAllStandardOutput().isEmpty());
}

// A build folder whose "app" writes down the service variables it was started with, and whether the
// service answered it, and ends with exit code 3.
class RunScriptTest : public ::testing::Test {
protected:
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
        ASSERT_TRUE(QFile::link(QStringLiteral(TARNWICK_DEV_SERVICE),
                                home.file(QStringLiteral("build/tools/dev-service/tarnwick-dev-service"))));
    }

    struct Run {
        int exitCode = -1;
        QString output;
        QStringList recorded;
    };

    Run run(const std::map<QString, QString> &variables) {
        QProcessEnvironment environment = childEnvironment();
        for (const char *name : {"TARNWICK_API_URL", "TARNWICK_INGEST_URL", "TARNWICK_AUTH_URL", "TARNWICK_WEB_URL"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("FAKE_APP_RECORD"), record);
        environment.insert(QStringLiteral("TARNWICK_DEV_SERVICE_PORT"), QStringLiteral("0"));
        for (const auto &[name, value] : variables) {
            environment.insert(name, value);
        }
        QProcess script;
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral("bash"), {QStringLiteral(TARNWICK_RUN_SCRIPT), build});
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
    EXPECT_EQ(result.recorded.mid(0, 4), QStringList({url, url, url, url}));
    EXPECT_EQ(result.recorded[4], QStringLiteral("HTTP/1.1 401 Unauthorized")) << "the service answered the app";
    EXPECT_FALSE(accepts(quint16(match.captured(2).toUInt()))) << "the service is stopped with the app";
}

TEST_F(RunScriptTest, WithAServiceURLItUsesItAndSaysSo) {
    const Run result = run({{QStringLiteral("TARNWICK_API_URL"), QStringLiteral("http://127.0.0.1:9")},
                            {QStringLiteral("TARNWICK_WEB_URL"), QStringLiteral("http://127.0.0.1:10")}});

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.output.contains(QStringLiteral("Using the Tarnwick service at http://127.0.0.1:9")))
        << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("Started")));
    ASSERT_GE(result.recorded.size(), 4);
    EXPECT_EQ(result.recorded.mid(0, 4), QStringList({QStringLiteral("http://127.0.0.1:9"), QString(), QString(),
                                                      QStringLiteral("http://127.0.0.1:10")}));
}

} // namespace
} // namespace tarnwick::devservice
