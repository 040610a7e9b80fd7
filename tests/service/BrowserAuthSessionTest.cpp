// The browser-based web session: opening the login page, waiting for the callback, cancel and time-out.
#include "service/BrowserAuthSession.h"
#include "service/AuthError.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <optional>

using tarnwick::AuthError;
using tarnwick::BrowserAuthSession;
using tarnwick::platform::Workspace;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Records what would have been opened instead of starting a browser.
class RecordingWorkspace : public Workspace {
public:
    // Mutable because open() is const in the base class, yet each call has to be recorded.
    mutable QList<QUrl> opened;
    mutable QList<OpenPolicy> policies;
    bool refuse = false;

    // Both lists grow together, on a refusal too, so entry n of one belongs to entry n of the
    // other.
    OpenResult open(const QUrl &url, OpenPolicy policy) const override {
        opened.append(url);
        policies.append(policy);
        if (refuse) {
            return {false, QStringLiteral("could not start the URL opener")};
        }
        return {true, {}};
    }
};

// The check on a failed start searches the error text for state=abc, so keep that part here and
// there the same.
const QUrl loginPage(QStringLiteral("http://127.0.0.1:9/auth/login?desktop=1&state=abc"));
// The scheme matches the one passed to authenticate(), which is what lets deliverCallback() accept
// this URL.
const QUrl callback(QStringLiteral("tarnwick://auth/callback?code=c&state=abc"));

// Starts a session and keeps its outcome, without running it to its end.
struct Started {
    // Once done is true, either url or error is set: url after a normal return, error after an
    // exception.
    std::optional<QUrl> url;
    std::exception_ptr error;
    bool done = false;
};

// Both parameters are taken by value so that they live in the coroutine's own frame. The outcome
// can then still be written after start() has returned.
QCoro::Task<void> keep(QCoro::Task<QUrl> task, std::shared_ptr<Started> started) {
    try {
        started->url = co_await task;
    } catch (...) {
        started->error = std::current_exception();
    }
    // Set last, so a test that sees done can read url or error straight away.
    started->done = true;
}

// A QCoro task runs at once up to its first suspension, so the page has been requested and the
// session may already be waiting when this returns. The task from keep() is dropped, and the
// coroutine carries on without it.
std::shared_ptr<Started> start(BrowserAuthSession &session, const QUrl &url = loginPage) {
    auto started = std::make_shared<Started>();
    keep(session.authenticate(url, QStringLiteral("tarnwick")), started);
    return started;
}

// Rethrowing is how the typed exception is got out of the pointer. Call it only when an error is
// stored; an exception of another type passes through and fails the test.
template <typename E> E errorOf(const std::shared_ptr<Started> &started) {
    try {
        std::rethrow_exception(started->error);
    } catch (const E &error) {
        return error;
    }
}

} // namespace

TEST(BrowserAuthSessionTest, OpensTheLoginPageAndEndsWithTheCallback) {
    RecordingWorkspace workspace;
    BrowserAuthSession session(workspace);
    EXPECT_FALSE(session.isWaiting());
    // Armed before the task is run, because the next line returns only once the callback has ended
    // the wait.
    QTimer::singleShot(20ms, &session, [&] { EXPECT_TRUE(session.deliverCallback(callback)); });
    EXPECT_EQ(runTask(session.authenticate(loginPage, QStringLiteral("tarnwick"))), callback);
    EXPECT_EQ(workspace.opened, QList<QUrl>{loginPage});
    EXPECT_EQ(workspace.policies, QList<Workspace::OpenPolicy>{Workspace::OpenPolicy::Trusted});
    EXPECT_FALSE(session.isWaiting());
    EXPECT_FALSE(session.deliverCallback(callback)) << "a second callback finds no session";
}

TEST(BrowserAuthSessionTest, OnlyTheCallbackSchemeEndsTheWait) {
    RecordingWorkspace workspace;
    BrowserAuthSession session(workspace);
    const auto started = start(session);
    ASSERT_TRUE(session.isWaiting());
    // Differs from the accepted callback in its scheme alone, so nothing else can explain the
    // refusal.
    EXPECT_FALSE(session.deliverCallback(QUrl(QStringLiteral("https://auth/callback?code=c&state=abc"))));
    EXPECT_FALSE(session.deliverCallback(QUrl()));
    // The wait is meant to run out: it leaves time for an ending that would arrive late through
    // the event loop.
    ASSERT_TRUE(waitUntil([&] { return started->done; }, 100ms) == false) << "a foreign URL ended the session";
    EXPECT_TRUE(session.deliverCallback(callback));
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    EXPECT_EQ(started->url, callback);
}

TEST(BrowserAuthSessionTest, CancelEndsTheSessionAsCancelled) {
    RecordingWorkspace workspace;
    BrowserAuthSession session(workspace);
    const auto started = start(session);
    session.cancel();
    // The waiting state is cleared by cancel() itself, before the event loop runs again.
    EXPECT_FALSE(session.isWaiting());
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    EXPECT_EQ(errorOf<AuthError>(started).kind(), AuthError::Kind::cancelled);
    EXPECT_FALSE(session.deliverCallback(callback)) << "the cancelled session takes no callback";
    session.cancel(); // nothing to cancel: no effect
}

TEST(BrowserAuthSessionTest, ANewSessionEndsTheEarlierOne) {
    RecordingWorkspace workspace;
    BrowserAuthSession session(workspace);
    const auto first = start(session);
    const auto second = start(session);
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(errorOf<AuthError>(first).kind(), AuthError::Kind::cancelled);
    // Only the first wait was cancelled; the callback below must reach the second one.
    EXPECT_FALSE(second->done);
    EXPECT_TRUE(session.deliverCallback(callback));
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->url, callback);
}

TEST(BrowserAuthSessionTest, NoCallbackInTimeEndsWithATimeOut) {
    RecordingWorkspace workspace;
    // The second argument is the time-out, kept short here; the other tests use the default.
    BrowserAuthSession session(workspace, 50ms);
    const auto started = start(session);
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    EXPECT_EQ(errorOf<BrowserAuthSession::Error>(started).kind(), BrowserAuthSession::Error::Kind::timedOut);
    EXPECT_FALSE(session.isWaiting());
    EXPECT_FALSE(session.deliverCallback(callback));
}

TEST(BrowserAuthSessionTest, ABrowserThatCannotStartEndsAtOnce) {
    RecordingWorkspace workspace;
    // Must be set before start(), which already leads to the open() call.
    workspace.refuse = true;
    BrowserAuthSession session(workspace);
    const auto started = start(session);
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    const auto error = errorOf<BrowserAuthSession::Error>(started);
    EXPECT_EQ(error.kind(), BrowserAuthSession::Error::Kind::openFailed);
    EXPECT_FALSE(error.detail().contains(QStringLiteral("state=abc"))) << "the reason never holds the address";
    EXPECT_FALSE(session.isWaiting());
}

TEST(BrowserAuthSessionTest, TheRealWorkspaceRefusesAForeignLoginPage) {
    // The recording class would accept any address, so the refusal has to come from the real
    // open().
    const Workspace workspace;
    BrowserAuthSession session(workspace);
    // Plain http to another machine is never opened, whatever the configuration says.
    const auto started = start(session, QUrl(QStringLiteral("http://example.com/auth/login")));
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    EXPECT_EQ(errorOf<BrowserAuthSession::Error>(started).kind(), BrowserAuthSession::Error::Kind::openFailed);
}

TEST(BrowserAuthSessionTest, ASessionDestroyedWhileWaitingEndsAsCancelled) {
    RecordingWorkspace workspace;
    // Held by pointer so that it can be destroyed in the middle of a wait, while the workspace it
    // uses lives on.
    auto session = std::make_unique<BrowserAuthSession>(workspace);
    const auto started = start(*session);
    // The destructor has to end the pending wait; otherwise keep() would never finish and done
    // would stay false.
    session.reset();
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    EXPECT_EQ(errorOf<AuthError>(started).kind(), AuthError::Kind::cancelled);
}
