// Typing while speaking and pasting through the clipboard, with a fake typist and fake paste steps:
// the edits over grapheme clusters, the pieces, the checks before every piece, the four typing log
// lines, and the clipboard put back after a paste.
#include "dictation/TextStreamer.h"
#include "dictation/KeyEventTypist.h"
#include "platform/XkbKeymap.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QMimeData>

#include <vector>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::KeyEventTypist;
using tarnwick::Pasteboard;
using tarnwick::TextStreamer;
using tarnwick::TextStreamTypist;
using tarnwick::platform::XkbKeymap;
using tarnwick::test::runTask;
using StopReason = TextStreamer::StopReason;
using tarnwick::PasteOutcome;
using CopiedReason = PasteOutcome::CopiedReason;

namespace {

// A gate that suspended steps wait at until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // The signal is not remembered: it wakes the steps already waiting, and a step that arrives
    // afterwards waits for the next open().
    void open() { emit opened(); }
signals:
    void opened();
};

// Records each request as "type:…" or "delete:…" and then answers with `succeeds`. A request is
// recorded before it waits at the gate, so a test can see a call that is still in progress.
class FakeTypist : public TextStreamTypist {
public:
    std::vector<QString> calls;
    bool succeeds = true;
    // Read once as a call starts. Setting it to null lets later calls through, but a call already
    // waiting still needs open().
    Gate *gate = nullptr; // when set, every call waits for it
    // Runs after the gate and before the answer, so a change made here is in place by the time the
    // streamer looks at its checks again.
    std::function<void()> afterEach;

    QCoro::Task<bool> type(QString text) override {
        calls.push_back(QStringLiteral("type:") + text);
        co_return co_await finishCall();
    }
    QCoro::Task<bool> deleteCharacters(int count) override {
        calls.push_back(QStringLiteral("delete:") + QString::number(count));
        co_return co_await finishCall();
    }

private:
    QCoro::Task<bool> finishCall() {
        if (gate != nullptr) {
            co_await qCoro(gate, &Gate::opened);
        }
        if (afterEach) {
            afterEach();
        }
        co_return succeeds;
    }
};

// The lambdas from checks() capture `this` and read the fields at each call, so a test changes
// what the streamer sees by setting a field. The object must stay where it is. `checks =
// FakeChecks()` resets the fields in place and keeps the streamer's lambdas valid.
struct FakeChecks {
    std::optional<qint64> front = 42;
    bool accessibility = true;
    bool secureInput = false;

    TextStreamer::Checks checks() {
        return {[this] { return front; }, [this] { return accessibility; }, [this] { return secureInput; }};
    }
};

// `streamer` is declared last because it is built from the typist, the checks and the log. Members
// are destroyed in reverse order, so those three also outlive it.
class StreamerFixture : public ::testing::Test {
protected:
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    FakeTypist typist;
    FakeChecks checks;
    TextStreamer streamer{typist, checks.checks(), &log};

    // The log lasts for the whole test. Tests that loop over cases note its size first and compare
    // only lines().mid(before).
    QStringList lines() const {
        QStringList result;
        for (const DebugLog::Entry &entry : log.entries()) {
            result.append(entry.message);
        }
        return result;
    }
    // Lets what the streamer queued so far run: a marker queued behind it comes through.
    void settle() {
        // A failed ASSERT in a helper leaves the helper, not the test: the failure is recorded and
        // the test body carries on.
        ASSERT_TRUE(tarnwick::test::waitForQueuedEvents());
        QCoreApplication::processEvents();
    }
};

// The same four characters in two encodings: é as one code point (4 UTF-16 units) and as e with a
// combining accent (5 units). Comparing them unit by unit would report a difference.
const QString precomposed = QStringLiteral("caf\u00e9");
const QString decomposed = QStringLiteral("cafe\u0301");

} // namespace

// An edit is a number of characters to delete from the end, then the text to type. From "abcde" to
// "abcXYZWV" the common start is "abc", so "de" goes (2) and "XYZWV" is typed.
TEST(TextStreamerEdit, DeletesTheDifferingTailAndTypesTheRest) {
    // Deletions count grapheme clusters, not UTF-16 units. The thumb with a skin tone is 4 units
    // and the family joined by U+200D is 8, yet each is one deletion. The canonically equal pair
    // needs no edit at all, and with one more letter after it only that letter is replaced.
    const struct {
        QString typed;
        QString target;
        TextStreamer::Edit edit;
    } cases[] = {
        {QStringLiteral("abcde"), QStringLiteral("abcXYZWV"), {2, QStringLiteral("XYZWV")}},
        {QStringLiteral("abc"), QStringLiteral("abcdef"), {0, QStringLiteral("def")}},
        {QStringLiteral("abcdef"), QStringLiteral("abc"), {3, QString()}},
        {QStringLiteral("a\U0001F44D\U0001F3FD"), QStringLiteral("a"), {1, QString()}},
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("x"), {1, QStringLiteral("x")}},
        {precomposed, decomposed, {0, QString()}},
        {decomposed + QStringLiteral("s"), precomposed + QStringLiteral("t"), {1, QStringLiteral("t")}},
        {QString(),
         QStringLiteral("\u3053\u3093\u306b\u3061\u306f"),
         {0, QStringLiteral("\u3053\u3093\u306b\u3061\u306f")}},
        {QString(), QString(), {0, QString()}},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(TextStreamer::edit(entry.typed, entry.target), entry.edit)
            << entry.typed.toStdString() << " → " << entry.target.toStdString();
    }
}

// The limit counts UTF-16 units, but a cut falls only between characters. After 19 x's a two-unit
// emoji would make 21, so it starts a new piece; after 18 it makes exactly 20 and stays. A single
// character above the limit is kept whole in a piece of its own, and empty text gives no pieces.
TEST(KeyEventTypistChunks, SplitsIntoPiecesOfAtMostTwentyUnitsWithoutSplittingACharacter) {
    const QString long21 = QStringLiteral("a") + QString(20, QChar(0x0301)); // one character of 21 units
    const struct {
        QString text;
        QStringList pieces;
    } cases[] = {
        {QString(45, QLatin1Char('x')),
         {QString(20, QLatin1Char('x')), QString(20, QLatin1Char('x')), QString(5, QLatin1Char('x'))}},
        {QString(19, QLatin1Char('x')) + QStringLiteral("\U0001F600"),
         {QString(19, QLatin1Char('x')), QStringLiteral("\U0001F600")}},
        {QString(18, QLatin1Char('x')) + QStringLiteral("\U0001F600"),
         {QString(18, QLatin1Char('x')) + QStringLiteral("\U0001F600")}},
        {QStringLiteral("ab") + long21 + QStringLiteral("c"), {QStringLiteral("ab"), long21, QStringLiteral("c")}},
        {long21, {long21}},
        {QString(), {}},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(KeyEventTypist::chunks(entry.text, 20), entry.pieces) << entry.text.size();
    }
}

TEST(KeyEventTypistModifiers, TheHeldModifiersAreTheShiftCtrlAltAndSuperKeysDown) {
    // X key codes: Left Ctrl 37, Left Shift 50, A 38, Right Alt 108, Left Super 133, Caps Lock 66.
    EXPECT_EQ(KeyEventTypist::heldModifierKeycodes({37, 50, 38}), (QList<quint32>{37, 50}));
    // Left and right keys both count, and the codes come back in the order they were given.
    EXPECT_EQ(KeyEventTypist::heldModifierKeycodes({108, 133, 66}), (QList<quint32>{108, 133}));
    EXPECT_EQ(KeyEventTypist::heldModifierKeycodes({38, 66}), QList<quint32>{}) << "Caps Lock is no modifier here";
}

TEST(KeyEventTypistPasteKey, IsTheKeyThatGivesVInTheLayout) {
    const std::unique_ptr<XkbKeymap> us = XkbKeymap::fromNames(QStringLiteral("us"));
    const std::unique_ptr<XkbKeymap> dvorak = XkbKeymap::fromNames(QStringLiteral("us"), QStringLiteral("dvorak"));
    // A missing layout must stop the test here. pasteKeycode() answers 55 for null as well, so the
    // "us" expectation below would pass without having looked at any layout.
    ASSERT_TRUE(us && dvorak);
    // X key codes are the kernel's evdev codes plus 8: V is 47 + 8 = 55, and the full stop's key
    // is 52 + 8 = 60.
    EXPECT_EQ(KeyEventTypist::pasteKeycode(us.get()), 55U);
    EXPECT_EQ(KeyEventTypist::pasteKeycode(dvorak.get()), 60U) << "Dvorak's V sits on the full stop's key";
    EXPECT_EQ(KeyEventTypist::pasteKeycode(nullptr), 55U) << "without a layout, the V position";
}

// From "hello" to "help me" the common start is "hel", so "lo" is deleted and "p me" typed;
// finish() then adds " now". The settle() after the first update lets "hello" go out first, which
// the expected deletion depends on.
TEST_F(StreamerFixture, TypesUpdatesAsTheyComeAndFinishes) {
    streamer.begin();
    streamer.update(QStringLiteral("hello"));
    settle();
    streamer.update(QStringLiteral("help me"));
    const auto result = runTask(streamer.finish(QStringLiteral("help me now")));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(typist.calls, (std::vector<QString>{QStringLiteral("type:hello"), QStringLiteral("delete:2"),
                                                  QStringLiteral("type:p me"), QStringLiteral("type: now")}));
    // The count is the length of the text left in place, "help me now" = 11, not the 5 + 4 + 4 =
    // 13 characters sent along the way.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: typed 11 characters")});
}

TEST_F(StreamerFixture, TypesALongTextInPiecesAndCountsCharacters) {
    streamer.begin();
    // 40 x's, one emoji of 4 units and one é come to 45 units but 42 characters. The pieces are
    // cut by units (20, 20, 5), while the log counts characters.
    const QString text = QString(40, QLatin1Char('x')) + QStringLiteral("\U0001F44D\U0001F3FD\u00e9");
    EXPECT_EQ(runTask(streamer.finish(text)), std::nullopt);
    EXPECT_EQ(typist.calls, (std::vector<QString>{QStringLiteral("type:") + QString(20, QLatin1Char('x')),
                                                  QStringLiteral("type:") + QString(20, QLatin1Char('x')),
                                                  QStringLiteral("type:\U0001F44D\U0001F3FD\u00e9")}));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: typed 42 characters")});
}

// The final text differs from the typed one in encoding only, so finish() works out an empty edit
// and the typist gets no second call.
TEST_F(StreamerFixture, CanonicallyEquivalentTextIsNotRetyped) {
    streamer.begin();
    streamer.update(precomposed);
    settle();
    EXPECT_EQ(runTask(streamer.finish(decomposed)), std::nullopt);
    EXPECT_EQ(typist.calls, std::vector<QString>{QStringLiteral("type:") + precomposed});
}

// The session is tied to the application in front at begin(). With none there it cannot type, even
// though one is back in front by the time finish() is called.
TEST_F(StreamerFixture, NoFrontApplicationStopsBeforeAnyKey) {
    checks.front = std::nullopt;
    streamer.begin();
    checks.front = 42;
    const auto stopped = runTask(streamer.finish(QStringLiteral("words")));
    EXPECT_EQ(stopped, (TextStreamer::Stopped{QString(), StopReason::focusMoved}));
    EXPECT_TRUE(typist.calls.empty());
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: stopped (focusMoved) with 0 characters typed")});

    // A new begin() drops the earlier stop, and with an application in front an empty text
    // finishes normally.
    streamer.begin();
    EXPECT_EQ(runTask(streamer.finish(QString())), std::nullopt) << "nothing to type";
}

// Each case types "first" under good conditions, then spoils one of them. Stopped carries the text
// that did reach the window, so it is "first" whatever was asked for later.
TEST_F(StreamerFixture, EachCheckStopsTheSessionForGood) {
    const struct {
        const char *name;
        std::function<void(FakeChecks &, FakeTypist &)> spoil;
        StopReason reason;
    } cases[] = {
        {"focus", [](FakeChecks &c, FakeTypist &) { c.front = 7; }, StopReason::focusMoved},
        {"no front", [](FakeChecks &c, FakeTypist &) { c.front = std::nullopt; }, StopReason::focusMoved},
        {"accessibility", [](FakeChecks &c, FakeTypist &) { c.accessibility = false; }, StopReason::noAccessibility},
        {"secure input", [](FakeChecks &c, FakeTypist &) { c.secureInput = true; }, StopReason::secureInput},
        {"post failed", [](FakeChecks &, FakeTypist &t) { t.succeeds = false; }, StopReason::postFailed},
    };
    for (const auto &entry : cases) {
        const qsizetype before = log.entries().size();
        typist.calls.clear();
        typist.succeeds = true;
        // Also undoes the previous case's change before begin(), which needs an application in
        // front and looks at it only at that moment.
        checks = FakeChecks();
        streamer.begin();
        streamer.update(QStringLiteral("first"));
        settle();
        entry.spoil(checks, typist);
        streamer.update(QStringLiteral("first second"));
        settle();
        // This update arrives after the stop. It must neither reach the typist nor change the
        // reason that finish() reports.
        streamer.update(QStringLiteral("first second third"));
        const auto stopped = runTask(streamer.finish(QStringLiteral("first second third.")));
        EXPECT_EQ(stopped, (TextStreamer::Stopped{QStringLiteral("first"), entry.reason})) << entry.name;
        // A failed check stops the step before the typist is asked, leaving the one call for
        // "first". A failed post is found only by asking, so the refused call is recorded too.
        const std::size_t expectedCalls = entry.reason == StopReason::postFailed ? 2 : 1;
        EXPECT_EQ(typist.calls.size(), expectedCalls) << entry.name << ": later updates type nothing";
        EXPECT_EQ(lines().mid(before),
                  QStringList{QStringLiteral("Dictation typing: stopped (%1) with 5 characters typed")
                                  .arg(TextStreamer::name(entry.reason))})
            << entry.name;
    }
}

// A typist that waited inside a step and found the focus or the keyboard gone types nothing of it: the stop says
// what changed, not that posting failed.
TEST_F(StreamerFixture, AStepTheTypistRefusedAfterAWaitStopsForWhatChanged) {
    // The checks pass before the step, `afterEach` changes one while the typist is busy, and the
    // typist then refuses. The streamer must look at its checks again to name the reason, and
    // falls back to postFailed only when they still hold.
    const struct {
        const char *name;
        std::function<void(FakeChecks &)> change;
        StopReason reason;
    } cases[] = {
        {"focus moved", [](FakeChecks &c) { c.front = 99; }, StopReason::focusMoved},
        {"a prompt took the keyboard", [](FakeChecks &c) { c.secureInput = true; }, StopReason::secureInput},
        {"nothing changed", [](FakeChecks &) {}, StopReason::postFailed},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The second case leaves secureInput on. Carried over, it would stop the third case for
        // that reason and hide the postFailed it expects.
        checks = FakeChecks();
        typist.succeeds = false;
        typist.afterEach = [&] { entry.change(checks); };
        streamer.begin();
        EXPECT_EQ(runTask(streamer.finish(QStringLiteral("words"))), (TextStreamer::Stopped{QString(), entry.reason}));
    }
}

// The 45 x's would go out as 20, 20 and 5. The front changes once the first piece is in, so the
// check before the second stops the session with 20 characters typed.
TEST_F(StreamerFixture, AFocusChangeDuringALongInsertionGetsNoneOfTheRest) {
    streamer.begin();
    typist.afterEach = [this] { checks.front = 99; };
    const auto stopped = runTask(streamer.finish(QString(45, QLatin1Char('x'))));
    EXPECT_EQ(stopped, (TextStreamer::Stopped{QString(20, QLatin1Char('x')), StopReason::focusMoved}));
    EXPECT_EQ(typist.calls.size(), 1U);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: stopped (focusMoved) with 20 characters typed")});
}

// Deletions are split into steps of at most 20 as well, with the checks made before each. Of 30
// characters the first step removes 20, then the prompt stops the rest and 10 stay.
TEST_F(StreamerFixture, APasswordPromptDuringALongDeletionGetsNoneOfTheRest) {
    streamer.begin();
    streamer.update(QString(30, QLatin1Char('x')));
    settle();
    // Drops the typing calls, so that the list below holds deletions only.
    typist.calls.clear();
    typist.afterEach = [this] { checks.secureInput = true; };
    runTask(streamer.undo());
    EXPECT_EQ(typist.calls, std::vector<QString>{QStringLiteral("delete:20")});
    EXPECT_EQ(lines(),
              QStringList{QStringLiteral("Dictation typing: couldn't undo (secureInput), left 10 characters")});
}

// finish() closes the session. A second finish() with the same text is therefore notStarted, and
// an undo() afterwards leaves the finished text alone. Neither adds a log line, nor does an undo()
// before any begin().
TEST_F(StreamerFixture, FinishTwiceAndUndoWithoutAnOpenSession) {
    runTask(streamer.undo());
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("x"))),
              (TextStreamer::Stopped{QString(), StopReason::notStarted}));
    streamer.begin();
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("ab"))), std::nullopt);
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("ab"))),
              (TextStreamer::Stopped{QString(), StopReason::notStarted}));
    runTask(streamer.undo());
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: typed 2 characters")}) << "nothing else logged";
    EXPECT_EQ(typist.calls.size(), 1U);
}

TEST_F(StreamerFixture, UndoRemovesWhatWasTyped) {
    streamer.begin();
    streamer.update(QStringLiteral("0123456789"));
    settle();
    runTask(streamer.undo());
    EXPECT_EQ(typist.calls, (std::vector<QString>{QStringLiteral("type:0123456789"), QStringLiteral("delete:10")}));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: undid 10 characters")});
}

// undo() has to wait for the piece in flight. Deleting at once would count no characters, and
// "abc" would then appear after the undo.
TEST_F(StreamerFixture, UndoDuringAPieceBeingPostedDeletesAndCountsItToo) {
    Gate gate;
    typist.gate = &gate;
    streamer.begin();
    streamer.update(QStringLiteral("abc"));
    // Brings the worker to the gate, so "abc" has been asked for but not yet confirmed when undo()
    // starts.
    settle();
    auto undone = streamer.undo();
    // Must come before open(): the deletion that follows then passes freely, where it would
    // otherwise wait for a second opening.
    typist.gate = nullptr;
    gate.open();
    runTask(std::move(undone));
    EXPECT_EQ(typist.calls, (std::vector<QString>{QStringLiteral("type:abc"), QStringLiteral("delete:3")}));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: undid 3 characters")});
}

// Once another application is in front, deletions would land in its text, so undo() sends none and
// logs what stays behind. It is the only line: the stop met during the update was not logged by
// itself.
TEST_F(StreamerFixture, UndoOfAStoppedSessionTypesNothingMore) {
    streamer.begin();
    streamer.update(QStringLiteral("abc"));
    settle();
    checks.front = 5;
    streamer.update(QStringLiteral("abcd"));
    settle();
    typist.calls.clear();
    runTask(streamer.undo());
    EXPECT_TRUE(typist.calls.empty());
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation typing: couldn't undo (focusMoved), left 3 characters")});
}

// Two sessions never type at the same time. The second starts from an empty text, so it types
// "new" in full and does not delete "old", which belongs to the session before it.
TEST_F(StreamerFixture, ANewSessionTypesAfterTheOldWorkerEnds) {
    Gate gate;
    typist.gate = &gate;
    streamer.begin();
    streamer.update(QStringLiteral("old"));
    settle();
    ASSERT_EQ(typist.calls.size(), 1U) << "the old session's worker is posting";
    streamer.begin();
    streamer.update(QStringLiteral("new"));
    settle();
    EXPECT_EQ(typist.calls.size(), 1U) << "the new session waits for it";
    // Lets "old" finish. The new session's call then reaches the same gate, since `gate` is still
    // set, and needs the second open() below.
    gate.open();
    settle();
    ASSERT_EQ(typist.calls.size(), 2U);
    EXPECT_EQ(typist.calls[1], QStringLiteral("type:new"));
    typist.gate = nullptr;
    gate.open();
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("new"))), std::nullopt);
}

// Paste through the clipboard

namespace {

// Plays the keyboard, the focused window, a clipboard manager and the clock. Time moves only
// through sleep(), so waits of seconds pass at once, and `sleeps` shows which waits were asked
// for.
class FakePasteSystem {
public:
    bool accessibility = true;
    bool secureInput = false;
    int heldPolls = 0; // how many polls find a modifier down (-1: always)
    bool posts = true;
    bool serves = true;        // the focused window asks for the text on the keystroke
    bool managerReads = false; // a clipboard manager takes the text before the keystroke
    bool clockStands = false;
    int keystrokes = 0;
    // In seconds, while `sleeps` holds milliseconds.
    double now = 100;
    std::vector<int> sleeps;
    // Holds the restore back after a paste, so that a test can look at the clipboard or change it
    // before the earlier contents return.
    Gate restoreGate;

    TextStreamer::PasteSystem system() {
        // The functions are given by position, so their order must match the fields of
        // PasteSystem. They capture `this`, so the fake must live until a waiting restore has
        // ended.
        return {
            [this] { return accessibility; },
            [this] { return secureInput; },
            [this] {
                if (heldPolls < 0) {
                    return true;
                }
                return heldPolls-- > 0;
            },
            [this]() -> QCoro::Task<bool> { return post(); },
            [this](std::chrono::milliseconds duration) { return sleep(duration); },
            [this] { return now; },
        };
    }

private:
    // Asking for the data is the point and the bytes are dropped: it is this request that tells a
    // paste some window took from a keystroke that went unanswered.
    static void readClipboard() {
        if (const QMimeData *data = QGuiApplication::clipboard()->mimeData()) {
            (void)data->data(QStringLiteral("text/plain;charset=utf-8"));
        }
    }
    QCoro::Task<bool> post() {
        // Counted before the outcome is known, so a keystroke that fails to post still counts as
        // one try.
        ++keystrokes;
        if (posts && serves) {
            readClipboard();
        }
        co_return posts;
    }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) {
        sleeps.push_back(static_cast<int>(duration.count()));
        if (!clockStands) {
            now += std::chrono::duration<double>(duration).count();
        }
        // The 50 ms pause comes just before the keystroke. A read made here must not be taken for
        // the window's answer.
        if (duration == std::chrono::milliseconds(50) && managerReads) {
            readClipboard();
        }
        // The wait was recorded above, so 900 is in `sleeps` while the restore is still held here.
        // Shorter waits return without suspending.
        if (duration == TextStreamer::restoreDelay) {
            co_await qCoro(&restoreGate, &Gate::opened);
        }
    }
};

// The clipboard belongs to the application and outlives a test, so tests that compare the restored
// contents set or clear it first. After a pasted() outcome a restore waits on this fixture's gate
// and must be let through with finishRestore() before the fixture goes.
class PasteFixture : public StreamerFixture {
protected:
    QClipboard *clipboard = QGuiApplication::clipboard();
    Pasteboard pasteboard{clipboard};
    FakePasteSystem fake;

    void setClipboard(const QMap<QString, QByteArray> &formats) {
        auto *data = new QMimeData;
        for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
            data->setData(it.key(), it.value());
        }
        // The clipboard takes ownership of `data`, so it is not deleted here.
        clipboard->setMimeData(data);
    }
    // Copies the contents into a map, so that comparing two states covers every format and its
    // bytes but not the order of the formats.
    QMap<QString, QByteArray> clipboardNow() const {
        QMap<QString, QByteArray> formats;
        if (const QMimeData *data = clipboard->mimeData()) {
            for (const QString &format : data->formats()) {
                formats.insert(format, data->data(format));
            }
        }
        return formats;
    }
    // Returns once the outcome is known; a restore may still be waiting then.
    PasteOutcome paste(const QString &text) {
        return runTask(TextStreamer::paste(text, &pasteboard, fake.system(), &log));
    }
    void finishRestore() {
        fake.restoreGate.open();
        settle();
    }

    // The private binary format shows that formats are carried over by their bytes, not only the
    // well-known text ones.
    const QMap<QString, QByteArray> userClipboard{
        {QStringLiteral("text/plain"), QByteArrayLiteral("mine")},
        {QStringLiteral("text/html"), QByteArrayLiteral("<b>mine</b>")},
        {QStringLiteral("application/x-mine"), QByteArrayLiteral("\x01\x02")}};
};

const QStringList markedFormats{QStringLiteral("text/plain"),
                                QStringLiteral("text/plain;charset=utf-8"),
                                QStringLiteral("org.nspasteboard.TransientType"),
                                QStringLiteral("org.nspasteboard.AutoGeneratedType"),
                                QStringLiteral("org.nspasteboard.source"),
                                QStringLiteral("x-kde-passwordManagerHint")};

} // namespace

TEST_F(PasteFixture, PastesAMarkedItemAndPutsTheUsersClipboardBack) {
    setClipboard(userClipboard);
    EXPECT_EQ(paste(QStringLiteral("dictated words")), PasteOutcome::pasted());
    EXPECT_EQ(fake.keystrokes, 1);
    // No 10 ms polls appear: no modifier is held, and the window has asked for the text by the
    // time the keystroke returns.
    EXPECT_EQ(fake.sleeps, (std::vector<int>{50, 900}));
    const QMap<QString, QByteArray> during = clipboardNow();
    for (const QString &format : markedFormats) {
        EXPECT_TRUE(during.contains(format)) << format.toStdString();
    }
    EXPECT_EQ(during.value(QStringLiteral("text/plain;charset=utf-8")), "dictated words");
    EXPECT_EQ(during.value(QStringLiteral("org.nspasteboard.TransientType")), "");
    EXPECT_EQ(during.value(QStringLiteral("org.nspasteboard.source")), "com.tarnwick.mac");
    EXPECT_EQ(during.value(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    EXPECT_TRUE(TextStreamer::hasPendingRestore());

    finishRestore();
    // Comparing the whole map also shows that the markers went away with the dictated text.
    EXPECT_EQ(clipboardNow(), userClipboard) << "every type comes back";
    EXPECT_FALSE(TextStreamer::hasPendingRestore());
    EXPECT_TRUE(lines().isEmpty());
}

// At the second paste the clipboard still holds "first". Saving that as the user's contents would
// bring back dictated words, so the copy from before the first paste has to be carried over.
TEST_F(PasteFixture, TwoQuickPastesRestoreTheClipboardFromBeforeTheFirst) {
    setClipboard(userClipboard);
    ASSERT_EQ(paste(QStringLiteral("first")), PasteOutcome::pasted());
    ASSERT_EQ(paste(QStringLiteral("second")), PasteOutcome::pasted());
    EXPECT_EQ(clipboardNow().value(QStringLiteral("text/plain;charset=utf-8")), "second");
    finishRestore();
    EXPECT_EQ(clipboardNow(), userClipboard);
}

TEST_F(PasteFixture, AClipboardChangedAfterThePasteIsLeftAlone) {
    setClipboard(userClipboard);
    ASSERT_EQ(paste(QStringLiteral("words")), PasteOutcome::pasted());
    // Takes the clipboard over while the restore is waiting. Putting the old contents back now
    // would destroy what was just copied.
    clipboard->setText(QStringLiteral("copied meanwhile"));
    finishRestore();
    EXPECT_EQ(clipboard->text(), "copied meanwhile");
    EXPECT_EQ(lines(),
              QStringList{QStringLiteral("Dictation paste: clipboard changed since the paste, left it alone")});
    EXPECT_FALSE(TextStreamer::hasPendingRestore());
}

// Having had no contents is a state to restore too: the dictated words must not stay behind.
TEST_F(PasteFixture, AnEmptyClipboardIsEmptyAgainAfterTheRestore) {
    clipboard->clear();
    ASSERT_EQ(paste(QStringLiteral("words")), PasteOutcome::pasted());
    finishRestore();
    EXPECT_TRUE(clipboardNow().isEmpty());
}

// When no keystroke goes out, the words are left for the user to paste by hand, as plain text
// without the markers. The earlier paste's restore must be dropped, or it would later put the old
// clipboard over them.
TEST_F(PasteFixture, WithoutPostingTheTextStaysAsPlainText) {
    const struct {
        const char *name;
        std::function<void(FakePasteSystem &)> spoil;
        CopiedReason reason;
        int keystrokes;
        QStringList log;
    } cases[] = {
        {"accessibility", [](FakePasteSystem &f) { f.accessibility = false; }, CopiedReason::noAccessibility, 0, {}},
        {"secure input", [](FakePasteSystem &f) { f.secureInput = true; }, CopiedReason::secureInput, 0, {}},
        {"post failed",
         [](FakePasteSystem &f) { f.posts = false; },
         CopiedReason::postFailed,
         1,
         {QStringLiteral("Dictation paste: couldn't create key events, left text on the clipboard")}},
    };
    for (const auto &entry : cases) {
        const qsizetype before = log.entries().size();
        // The paste of "earlier" has to succeed, so whatever the previous case switched off is
        // switched on again.
        fake.accessibility = true;
        fake.secureInput = false;
        fake.posts = true;
        fake.keystrokes = 0;
        setClipboard(userClipboard);
        ASSERT_EQ(paste(QStringLiteral("earlier")), PasteOutcome::pasted()) << "a restore is pending";
        fake.keystrokes = 0;
        entry.spoil(fake);
        EXPECT_EQ(paste(QStringLiteral("words")), PasteOutcome::copied(entry.reason)) << entry.name;
        EXPECT_EQ(fake.keystrokes, entry.keystrokes) << entry.name;
        EXPECT_FALSE(TextStreamer::hasPendingRestore()) << entry.name << ": the pending restore is dropped";
        EXPECT_EQ(clipboardNow().keys(), QStringList{QStringLiteral("text/plain")}) << entry.name;
        EXPECT_EQ(clipboard->text(), "words");
        // Opens the gate that the earlier paste's restore went to wait at. If it had not been
        // dropped, it would replace "words" now.
        finishRestore();
        EXPECT_EQ(clipboard->text(), "words") << entry.name << ": nothing is put back";
        EXPECT_EQ(lines().mid(before), entry.log) << entry.name;
    }
}

TEST_F(PasteFixture, AKeystrokeNoWindowAskedForIsSentAndTheTextStays) {
    for (const bool managerReads : {false, true}) {
        setClipboard(userClipboard);
        fake.sleeps.clear();
        // The poll that answers "not held" takes the count from 0 to -1, which means always held.
        // It is set back to 0 before a paste that should start without waiting; 60 more polls
        // would otherwise appear in `sleeps`.
        fake.heldPolls = 0;
        fake.serves = false;
        fake.managerReads = managerReads;
        const qsizetype before = log.entries().size();
        EXPECT_EQ(paste(QStringLiteral("words")), PasteOutcome::sent()) << "a manager's read is no paste";
        // One pause of 50 ms and 200 polls of 10 ms (200 × 10 = 2,000 ms) make 201 entries. There
        // is no 900, because no restore is started.
        ASSERT_EQ(fake.sleeps.size(), 201U) << "50 ms, then 2 s of polls";
        EXPECT_EQ(std::count(fake.sleeps.begin(), fake.sleeps.end(), 10), 200);
        EXPECT_FALSE(TextStreamer::hasPendingRestore()) << "nothing is put back over the words";
        EXPECT_EQ(clipboardNow().value(QStringLiteral("text/plain;charset=utf-8")), "words");
        EXPECT_EQ(lines().mid(before),
                  QStringList{QStringLiteral(
                      "Dictation paste: sent Ctrl+V, but no window asked for the text; left it on the clipboard")});
    }

    // A clock that stands still ends the wait all the same.
    fake.clockStands = true;
    fake.managerReads = false;
    fake.heldPolls = 0;
    fake.sleeps.clear();
    EXPECT_EQ(paste(QStringLiteral("words")), PasteOutcome::sent());
    // The same 201 waits although `now` never moved: the number of polls limits the wait as well
    // as the clock.
    EXPECT_EQ(fake.sleeps.size(), 201U);
    fake.clockStands = false;

    // Asked for on the keystroke: pasted, and the earlier clipboard comes back after the wait.
    fake.serves = true;
    fake.managerReads = false;
    fake.heldPolls = 0;
    fake.sleeps.clear();
    setClipboard(userClipboard);
    EXPECT_EQ(paste(QStringLiteral("words")), PasteOutcome::pasted());
    EXPECT_EQ(fake.sleeps, (std::vector<int>{50, 900}));
    finishRestore();
    EXPECT_EQ(clipboardNow(), userClipboard);
}

TEST_F(PasteFixture, TheKeystrokeWaitsForModifiersAtMostSixTenthsOfASecond) {
    // Three polls find a modifier down and each costs 10 ms; the fourth finds none, and the usual
    // 50 and 900 follow.
    fake.heldPolls = 3;
    ASSERT_EQ(paste(QStringLiteral("a")), PasteOutcome::pasted());
    EXPECT_EQ(fake.sleeps, (std::vector<int>{10, 10, 10, 50, 900}));
    finishRestore();

    fake.sleeps.clear();
    fake.heldPolls = -1;
    ASSERT_EQ(paste(QStringLiteral("b")), PasteOutcome::pasted());
    // 60 polls of 10 ms make the 600 ms limit; with the 50 and the 900 that is 62 entries.
    ASSERT_EQ(fake.sleeps.size(), 62U);
    EXPECT_EQ(std::count(fake.sleeps.begin(), fake.sleeps.end(), 10), 60);
    // One keystroke for each paste: at the limit it is sent even though the modifier is still
    // down.
    EXPECT_EQ(fake.keystrokes, 2);
    finishRestore();
}

#include "TextStreamerTest.moc"
