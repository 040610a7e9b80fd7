// The harness itself: each helper used for real, so a later test can trust it.
#include "FakeHttpServer.h"
#include "QtMessageGuard.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Plain copies of what the tests check, since the network reply is deleted when send() ends.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // send() stores names in lower case, so "Retry-After" is looked up as "retry-after". An absent
    // header gives an empty array.
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QMap<QByteArray, QByteArray> headers;
};

// The request, method and body are taken by value: the coroutine suspends, and references to the
// caller's temporaries could dangle by the time it resumes. The manager is only pointed to, so it
// must outlive the task.
QCoro::Task<Reply> send(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray method, QByteArray body) {
    // A server that goes silent for five seconds ends the request with an error, so the await
    // returns.
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(manager->sendCustomRequest(request, method, body));
    co_await reply.get();
    Reply result;
    // A reply without an HTTP status has no such attribute, and the invalid variant converts to 0.
    // CanDropTheConnection relies on that.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        result.headers.insert(name.toLower(), value);
    }
    co_return result;
}

} // namespace

TEST(TempHome, PointsHomeAndXdgFoldersIntoATemporaryFolder) {
    // Kept outside the block, because the last checks need the path after the home is gone.
    QString path;
    {
        TempHome home;
        path = home.path();
        EXPECT_EQ(qEnvironmentVariable("TARNWICK_HOME"), path);
        EXPECT_EQ(qEnvironmentVariable("HOME"), path);
        EXPECT_EQ(qEnvironmentVariable("XDG_CONFIG_HOME"), path + "/.config");
        EXPECT_EQ(qEnvironmentVariable("XDG_STATE_HOME"), path + "/.local/state");
        // The account database still names the real home here, while HOME already points into the
        // temporary one.
        const passwd *entry = getpwuid(getuid());
        ASSERT_NE(entry, nullptr);
        // The added slash keeps the match to whole folder names: with "/home/a" as the real home,
        // "/home/ab/x" does not count as inside it.
        EXPECT_FALSE(path.startsWith(QString::fromLocal8Bit(entry->pw_dir) + "/")) << "inside the real home";

        home.write("a/b/c.txt", "hello", 0600);
        EXPECT_EQ(home.read("a/b/c.txt"), "hello");
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(home.file("a/b/c.txt")).constData(), &info), 0);
        // The mask drops the file type bits of st_mode and keeps the permission bits along with
        // setuid, setgid and sticky.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    EXPECT_NE(qEnvironmentVariable("TARNWICK_HOME"), path) << "the outer home comes back";
    EXPECT_FALSE(qEnvironmentVariable("TARNWICK_HOME").isEmpty()) << "the process-wide home stays";
    EXPECT_FALSE(QFile::exists(path));
}

// A death test's child ends without unwinding, so a home of its never removes itself: its homes are made inside
// the one it inherited, which this process removes, and they find their sockets' folder however deep they lie.
TEST(TempHomeDeathTest, ADeathTestsChildMakesItsHomesInsideTheOneItInherited) {
    // In this style the child starts the test program anew and runs this test up to the
    // EXPECT_EXIT statement. It therefore makes a `home` of its own first, and inChild has to land
    // inside that one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempHome home;
    // Both the exit code and the text on stderr must match; "elsewhere" does not contain "inside".
    // _exit() skips destructors, so the child's homes stay on disk for the check that follows. The
    // runtime folder may be the child's own .run or the inherited one.
    EXPECT_EXIT(
        {
            const QString inherited = home.path();
            const QString inheritedRuntime = home.runtime();
            TempHome inChild;
            const bool inside = QFileInfo(inChild.path()).path() == inherited;
            const bool runtime =
                inChild.runtime() == inChild.path() + QStringLiteral("/.run") || inChild.runtime() == inheritedRuntime;
            std::fputs(inside && runtime ? "inside\n" : "elsewhere\n", stderr);
            std::fflush(stderr);
            ::_exit(inside && runtime ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "inside");
    // The child's own home for its whole run, made in this test's: it goes with it.
    EXPECT_FALSE(QDir(home.path()).entryList({QStringLiteral("tarnwick-home-*")}, QDir::Dirs).isEmpty());
}

// Suspends on a timer, so the result exists only if runTask() keeps the event loop going.
QCoro::Task<int> answerLater(int value) {
    co_await QCoro::sleepFor(20ms);
    co_return value;
}

// Throws after a suspension, so the exception has to travel through the task to reach the caller
// of runTask().
QCoro::Task<int> failLater() {
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("boom");
}

QCoro::Task<void> never() {
    co_await QCoro::sleepFor(24h);
}

TEST(RunTask, ReturnsResultsRethrowsErrorsAndTimesOut) {
    EXPECT_EQ(runTask(answerLater(7)), 7);
    EXPECT_THROW(runTask(failLater()), std::runtime_error);
    // The task would sleep for 24 hours, so only the 50 ms limit can end the wait.
    EXPECT_THROW(runTask(never(), 50ms), TaskTimedOut);
}

TEST(FakeHttpServer, RecordsRequestsAndAnswersRoutes) {
    FakeHttpServer server;
    server.route("POST", "/v1/things", FakeResponse::json(201, R"({"ok":true})"));
    QNetworkAccessManager manager;
    QNetworkRequest request(server.url().resolved(QUrl("/v1/things?x=1&y=two%20words")));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", "Harness/1");
    request.setRawHeader("x-api-key", "k");

    const Reply reply = runTask(send(&manager, request, "POST", R"({"a":1})"));

    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, R"({"ok":true})");
    // Fatal on purpose: first() on an empty list is not allowed.
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &got = server.requests().first();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/v1/things");
    EXPECT_EQ(got.query.queryItemValue("x"), "1");
    // Sent as two%20words and compared in decoded form.
    EXPECT_EQ(got.query.queryItemValue("y", QUrl::FullyDecoded), "two words");
    EXPECT_EQ(got.body, R"({"a":1})");
    EXPECT_EQ(got.header("x-api-key"), "k");
    // The names are expected in lower case, although two of them were set with capitals.
    const QList<QByteArray> names = got.headerNames();
    EXPECT_LT(names.indexOf("content-type"), names.indexOf("user-agent"));
    EXPECT_LT(names.indexOf("user-agent"), names.indexOf("x-api-key"));
}

TEST(FakeHttpServer, UnroutedRequestsGet404AndHandlersSeeTheRequest) {
    FakeHttpServer server;
    // The handler sends back the path it was given, so the body proves which request reached it.
    // "/nowhere" lies outside the prefix and gets the 404.
    server.routePrefix("GET", "/echo/", [](const RecordedRequest &request) {
        return FakeResponse::text(200, request.path.toUtf8());
    });
    QNetworkAccessManager manager;
    EXPECT_EQ(runTask(send(&manager, QNetworkRequest(server.url().resolved(QUrl("/nowhere"))), "GET", {})).status, 404);
    const Reply echo = runTask(send(&manager, QNetworkRequest(server.url().resolved(QUrl("/echo/abc"))), "GET", {}));
    EXPECT_EQ(echo.body, "/echo/abc");
}

TEST(FakeHttpServer, AnswersAnyStatusWithHeadersAfterADelay) {
    FakeHttpServer server;
    // 600 lies outside the standard classes 1xx to 5xx, so both the server and the client have to
    // pass the number through unchanged.
    FakeResponse odd = FakeResponse::text(600, "odd");
    odd.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", "30"));
    odd.delay = 100ms;
    server.route("GET", "/odd", odd);
    QNetworkAccessManager manager;
    // Taken before the request is sent on a clock that never goes back. Only a lower bound is
    // checked, so a slow machine cannot fail it.
    const auto started = std::chrono::steady_clock::now();
    const Reply reply = runTask(send(&manager, QNetworkRequest(server.url().resolved(QUrl("/odd"))), "GET", {}));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
    EXPECT_EQ(reply.status, 600);
    EXPECT_EQ(reply.header("Retry-After"), "30");
    EXPECT_EQ(reply.body, "odd");
}

TEST(FakeHttpServer, CanDropTheConnection) {
    FakeHttpServer server;
    server.route("GET", "/drop", FakeResponse::dropConnection());
    QNetworkAccessManager manager;
    const Reply reply = runTask(send(&manager, QNetworkRequest(server.url().resolved(QUrl("/drop"))), "GET", {}));
    // No status line arrived, hence 0; the error is what tells a dropped connection from an
    // answer.
    EXPECT_EQ(reply.status, 0);
    EXPECT_NE(reply.error, QNetworkReply::NoError);
}

TEST(QtMessageGuard, AllowanceInScopeCountsExpectedWarnings) {
    // Has to be in place before the warning is raised. The pattern is anchored at both ends, so a
    // longer message would not match.
    ScopedQtMessageAllowance allowance("^expected harness warning$");
    qWarning("expected harness warning");
    EXPECT_EQ(allowance.matched(), 1);
    // An allowed warning is still recorded among those seen.
    EXPECT_TRUE(QtMessageGuard::warningsSeen().contains("expected harness warning"));
}
