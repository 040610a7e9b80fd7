// The dictation controller over fakes of the engine, the key, the streamer and the system: the recording's
// transitions with their notices and log lines, the engine operations' order, and the settings operations.
#include "ControllerFakes.h"

#include "dictation/DictationAudioCapture.h"

#include <gtest/gtest.h>

using tarnwick::DictationAvailability;
using tarnwick::DictationCaptureError;
using tarnwick::DictationController;
using tarnwick::DictationModelState;
using tarnwick::DictationPermissions;
using tarnwick::DictationSettled;
using tarnwick::DictationShortcut;
using tarnwick::ModifierKey;
using tarnwick::PasteOutcome;
using tarnwick::TextStreamer;
using tarnwick::test::ControllerRig;
using State = tarnwick::DictationController::State;
using namespace std::chrono_literals;

namespace {

// The tests pass this to pending() and elapse() to pick out the notice timers, so it has to be the
// same duration the controller waits for before a notice ends.
constexpr auto notice = ControllerRig::noticeDuration;

// A started controller with dictation on and the refresh done.
class Controller : public ::testing::Test {
protected:
    // The preference is written before start(), because start() arms the key and prepares the
    // engine when dictation is on and available. The availability check is an ASSERT: if it fails,
    // googletest skips the test body instead of running it against a key that was not armed.
    void SetUp() override {
        rig.preferences.setValue(DictationController::enabledKey, true);
        rig.controller->start();
        ASSERT_EQ(rig.controller->availability(), DictationAvailability::available);
        // Starting has already left calls on the fakes, such as the key's "start" and the engine's
        // "prepare". Dropping them lets a test compare a whole call list, so that {"start"} on the
        // engine means one recording was begun and nothing else happened.
        rig.key->calls.clear();
        rig.engine->calls.clear();
        rig.clearLog();
    }

    DictationController &controller() { return *rig.controller; }
    // A press, a release and a discard are the fake key's callbacks run directly. They return
    // after the controller has handled them, so the tests can check state on the next line without
    // an event loop.
    void press() { rig.key->onBegin(); }
    void release() { rig.key->onCommit(); }

    ControllerRig rig;
};

} // namespace

// The whole path of a recording without streaming: press, engine start, level and partial updates,
// release, engine finish, paste. No gate is set, so the engine operations settle inside the calls
// and the state goes straight back to idle.
TEST_F(Controller, ARecordingIsPastedOnReleaseAndLogged) {
    press();
    EXPECT_EQ(controller().state(), State::listening());
    EXPECT_FALSE(controller().isStreaming());
    EXPECT_EQ(rig.lastLine(), "Dictation: listening");
    EXPECT_EQ(rig.engine->calls, QStringList{"start"});
    rig.engine->onLevel(0.4F);
    EXPECT_FLOAT_EQ(controller().level(), 0.4F);
    rig.engine->onPartial(QStringLiteral("hello"));
    EXPECT_EQ(controller().partial(), "hello");

    rig.engine->finalText = QStringLiteral("Hello 👍🏽 café");
    // Moving the clock by hand fires no timer; it feeds the logged hold time. 1.26 seconds is
    // logged as 1.3s.
    rig.time.now += 1.26;
    release();
    EXPECT_EQ(controller().state(), State::idle());
    EXPECT_EQ(rig.system.pasted, QStringList{"Hello 👍🏽 café"});
    // The count is of visible characters, not QString units: five for "Hello", a space, one for
    // the thumb with its skin tone, a space and four for "café" make 12. The emoji alone takes
    // four UTF-16 units, so size() would give a larger number.
    EXPECT_EQ(rig.lines(), (QStringList{"Dictation: listening", "Dictation: released after 1.3s",
                                        "Dictation: pasted 12 characters"}))
        << "the hold to one decimal, the text's characters as the user sees them";
    EXPECT_EQ(rig.engine->calls, (QStringList{"start", "finish"}));
    EXPECT_TRUE(controller().partial().isEmpty());
    EXPECT_EQ(controller().level(), 0);
    // The engine operations run one after another in a chain. This checks that none is left
    // pending, which a matching state alone would not show.
    EXPECT_TRUE(controller().isIdleChain());
}

TEST_F(Controller, PressesAndReleasesOutOfTurnChangeNothing) {
    release();
    rig.key->onDiscard();
    EXPECT_EQ(controller().state(), State::idle());
    EXPECT_TRUE(rig.engine->calls.isEmpty());

    // An unsettled gate keeps the engine's finish pending, so the controller can be observed while
    // transcribing. Without it the release would run through to the result at once.
    rig.engine->finishGate = DictationSettled();
    press();
    // A level this high keeps the recording from counting as silent, so its empty transcript ends
    // in "Didn't catch that." and not in the notice about a silent microphone.
    rig.engine->onLevel(0.3F);
    press();
    EXPECT_EQ(rig.engine->calls, QStringList{"start"}) << "a press while listening";
    release();
    EXPECT_EQ(controller().state(), State::transcribing());
    press();
    release();
    rig.key->onDiscard();
    EXPECT_EQ(controller().state(), State::transcribing()) << "presses, releases and discards while transcribing";
    // Settling the gate runs the waiting delivery before settle() returns, so the notice is
    // already there on the next line.
    rig.engine->finishGate->settle();
    EXPECT_EQ(controller().state(), State::notice("Didn't catch that."));

    release();
    rig.key->onDiscard();
    EXPECT_EQ(controller().state(), State::notice("Didn't catch that.")) << "a release or discard during a notice";
    EXPECT_EQ(rig.engine->calls, (QStringList{"start", "finish"}));
}

// A press checks the microphone permission and the model before it touches the engine. The first
// half covers denied and not yet asked, the second goes through the model's states with the
// microphone allowed.
TEST_F(Controller, PermissionsAndTheModelStopAPressBeforeItRecords) {
    rig.system.microphone = DictationPermissions::State::denied;
    press();
    EXPECT_EQ(controller().state(), State::notice("Microphone is off. Turn it on in the desktop's settings."));

    // With the permission not asked for yet, the press is spent on the request, even though the
    // answer is yes. No time has passed since the previous press, so its notice is still showing
    // and must be left alone.
    rig.system.microphone = DictationPermissions::State::notAsked;
    rig.controller->handleModelState(DictationModelState{});
    press();
    EXPECT_EQ(controller().state(), State::notice("Microphone is off. Turn it on in the desktop's settings."))
        << "the state stays as it was";
    EXPECT_EQ(rig.system.microphoneRequests, 1);
    EXPECT_EQ(rig.lastLine(), "Dictation: asking for the microphone");
    EXPECT_EQ(controller().microphone(), DictationPermissions::State::allowed) << "read again after the request";
    EXPECT_TRUE(rig.engine->calls.isEmpty()) << "that press records nothing";

    struct Case {
        DictationModelState model;
        bool records;
    };
    // Downloading and not installed stop the press with the same notice. A default state and a
    // failed one do not: the engine's start is attempted, and an error from it would be reported
    // by the failed start path.
    const Case cases[] = {
        {DictationModelState::downloading(0.5), false},
        {DictationModelState{DictationModelState::Kind::notInstalled, 0, {}}, false},
        {DictationModelState{}, true},
        {DictationModelState::failed(QStringLiteral("broken")), true},
        {DictationModelState{DictationModelState::Kind::ready, 0, {}}, true},
    };
    for (const Case &item : cases) {
        rig.controller->handleModelState(item.model);
        // Ends the notice left by the case before, so each press is made from idle.
        rig.time.elapse(notice);
        press();
        EXPECT_EQ(controller().state() == State::listening(), item.records) << static_cast<int>(item.model.kind);
        if (!item.records) {
            EXPECT_EQ(controller().state(), State::notice("The speech model is still downloading."));
        }
        // Ends the recording of a case that was let through. For a refused case it comes during a
        // notice and has no effect.
        rig.key->onDiscard();
    }
}

// When the system copies the text instead of pasting it, the notice is worded for the user while
// the log line carries the reason's name. The text itself is kept out of the log; its length
// stands in for it.
TEST_F(Controller, PasteRefusalsLeaveTheTextWithTheirNotices) {
    struct Case {
        PasteOutcome::CopiedReason reason;
        QString name;
        QString notice;
    };
    const Case cases[] = {
        {PasteOutcome::CopiedReason::noAccessibility, "noAccessibility",
         "Accessibility is off, so it's copied. Press Ctrl+V to paste."},
        {PasteOutcome::CopiedReason::secureInput, "secureInput",
         "This field blocks typing, so it's copied. Press Ctrl+V."},
        {PasteOutcome::CopiedReason::postFailed, "postFailed", "Copied. Press Ctrl+V to paste."},
    };
    for (const Case &item : cases) {
        rig.system.pasteOutcome = PasteOutcome::copied(item.reason);
        // The first é is an e followed by a combining accent, the second a single code point. That
        // is four UTF-16 units but three visible characters, which is the number the log line must
        // give.
        rig.engine->finalText = QStringLiteral("e\u0301t\u00e9");
        press();
        rig.engine->onLevel(0.5F);
        release();
        EXPECT_EQ(controller().state(), State::notice(item.notice));
        EXPECT_EQ(rig.lastLine(), "Dictation: couldn't paste (" + item.name + "), left 3 characters on the clipboard");
    }
}

// A paste that was sent without a window asking for the text is an outcome of its own, between
// pasted and copied. It needs both a notice and a log line that don't claim success, because the
// text may not have arrived.
TEST_F(Controller, APasteNoWindowAskedForIsSentNotPasted) {
    rig.system.pasteOutcome = PasteOutcome::sent();
    rig.engine->finalText = QStringLiteral("words");
    press();
    rig.engine->onLevel(0.5F);
    release();
    EXPECT_EQ(controller().state(),
              State::notice("Sent, but no window took the text. It's copied: press Ctrl+V to paste."));
    EXPECT_EQ(rig.lastLine(), "Dictation: sent 5 characters, no window took them; left on the clipboard");
    EXPECT_FALSE(rig.lines().contains(QStringLiteral("Dictation: pasted 5 characters")));
}

TEST_F(Controller, StreamingIsChosenOnlyWhenItCanType) {
    struct Case {
        bool stored;
        bool accessibility;
        bool secureInput;
        bool streams;
    };
    // Streaming needs the stored preference, accessibility and no secure input, all three at the
    // time of the press. The first row meets them all and each later row breaks exactly one.
    const Case cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const Case &item : cases) {
        rig.preferences.setValue(DictationController::streamingKey, item.stored);
        rig.system.accessibility = item.accessibility;
        rig.system.secureInput = item.secureInput;
        // The four cases share one controller and its fakes. Calls left from an earlier row would
        // satisfy the contains() and isEmpty() checks of a later one.
        rig.key->calls.clear();
        rig.streamer->calls.clear();
        rig.system.pasted.clear();
        rig.engine->finalText = QStringLiteral("words");
        press();
        EXPECT_EQ(controller().isStreaming(), item.streams);
        EXPECT_EQ(rig.key->calls.contains("cancelReleaseCheck"), item.streams);
        EXPECT_EQ(rig.lastLine(), item.streams ? "Dictation: listening, typing as it goes" : "Dictation: listening");
        release();
        // The two deliveries exclude each other: a streamed recording hands its final text to the
        // streamer's finish and must not paste as well, or the words would land twice. The fake
        // records a paste whatever the accessibility setting is, so the list shows which route was
        // taken.
        EXPECT_EQ(rig.system.pasted.isEmpty(), item.streams) << "not streaming: pasted on release";
        EXPECT_EQ(rig.streamer->calls, item.streams ? QStringList({"begin", "finish words"}) : QStringList())
            << item.stored;
    }
}

TEST_F(Controller, PartialTextsReachTheStreamerWithTheirSpacesTidied) {
    rig.preferences.setValue(DictationController::streamingKey, true);
    // Partials are accepted while a recording is listening. One that arrives when idle must not be
    // published, or old words would show with no recording under way.
    rig.engine->onPartial(QStringLiteral("dropped while idle"));
    EXPECT_TRUE(controller().partial().isEmpty());
    press();
    // Runs of spaces, tabs and line breaks become one space and the ends are trimmed, but just in
    // the copy sent for typing: this text is typed as "one two three" while partial() keeps it
    // unchanged.
    const QString raw = QStringLiteral("  one  \ttwo\nthree  ");
    rig.engine->onPartial(raw);
    EXPECT_EQ(controller().partial(), raw) << "the published text is the engine's";
    EXPECT_EQ(rig.streamer->calls, (QStringList{"begin", "update one two three"}));

    // The streamer reports that it typed "one" and then lost the focus. The remaining words alone
    // would be of little use elsewhere, so the clipboard gets all of "one two three", 13
    // characters with its two spaces.
    rig.streamer->stopped = TextStreamer::Stopped{QStringLiteral("one"), TextStreamer::StopReason::focusMoved};
    rig.engine->finalText = QStringLiteral("one two three");
    release();
    EXPECT_EQ(rig.system.copied, QStringList{"one two three"}) << "the whole text, the typed part too";
    EXPECT_EQ(controller().state(), State::notice("Focus moved. Copied, press Ctrl+V to paste."));
    EXPECT_EQ(rig.lastLine(), "Dictation: typing stopped (focusMoved), left 13 characters on the clipboard");
    // An engine update can arrive after the recording is over. The partial was cleared when the
    // recording ended and must stay empty during the notice.
    rig.engine->onPartial(QStringLiteral("dropped during a notice"));
    EXPECT_TRUE(controller().partial().isEmpty());
}

TEST_F(Controller, TypingThatStopsEarlyTellsWhy) {
    rig.preferences.setValue(DictationController::streamingKey, true);
    struct Case {
        TextStreamer::StopReason reason;
        QString notice;
    };
    // Lost accessibility and secure input get the same wording as when a paste is refused for
    // those reasons. The last two reasons share a notice, so the log line is what tells them
    // apart.
    const Case cases[] = {
        {TextStreamer::StopReason::noAccessibility, "Accessibility is off, so it's copied. Press Ctrl+V to paste."},
        {TextStreamer::StopReason::secureInput, "This field blocks typing, so it's copied. Press Ctrl+V."},
        {TextStreamer::StopReason::postFailed, "Copied. Press Ctrl+V to paste."},
        {TextStreamer::StopReason::notStarted, "Copied. Press Ctrl+V to paste."},
    };
    for (const Case &item : cases) {
        rig.streamer->stopped = TextStreamer::Stopped{QString(), item.reason};
        rig.engine->finalText = QStringLiteral("abc");
        // From the second case on, this press is made while the previous case's notice is showing,
        // which is allowed: a notice does not block a new recording.
        press();
        release();
        EXPECT_EQ(controller().state(), State::notice(item.notice));
        EXPECT_EQ(rig.lastLine(), "Dictation: typing stopped (" + TextStreamer::name(item.reason) +
                                      "), left 3 characters on the clipboard");
    }
    // With no stop reported, the streamer typed the whole text, so there is nothing to tell the
    // user and the controller goes to idle without a notice.
    rig.streamer->stopped.reset();
    rig.engine->finalText = QStringLiteral("abc");
    press();
    release();
    EXPECT_EQ(controller().state(), State::idle()) << "everything typed";
}

// An empty transcript has two explanations, told apart by the loudest level of the recording. The
// same rule holds with and without streaming; streaming adds the removal of what was already
// typed.
TEST_F(Controller, AnEmptyTranscriptTellsSilenceFromWordsMissed) {
    struct Case {
        float peak;
        bool streaming;
        QString notice;
        bool silentLine;
    };
    // The first two rows sit on either side of the limit: a peak of 0.019 counts as silence, while
    // 0.02 does not.
    const Case cases[] = {
        {0.019F, false, "No sound from the microphone. Pick another in Settings.", true},
        {0.02F, false, "Didn't catch that.", false},
        {0.0F, true, "No sound from the microphone. Pick another in Settings.", true},
        {0.3F, true, "Didn't catch that.", false},
    };
    for (const Case &item : cases) {
        rig.preferences.setValue(DictationController::streamingKey, item.streaming);
        rig.streamer->calls.clear();
        rig.clearLog();
        rig.engine->finalText.clear();
        press();
        rig.engine->onLevel(item.peak);
        // A quiet reading after the peak shows that the maximum is kept. If the last level
        // decided, 0.001 would turn the 0.02 and 0.3 rows into silent recordings.
        rig.engine->onLevel(0.001F);
        release();
        EXPECT_EQ(controller().state(), State::notice(item.notice)) << item.peak;
        EXPECT_EQ(rig.lines().contains("Dictation: the microphone was silent for the whole recording"),
                  item.silentLine);
        EXPECT_EQ(rig.streamer->calls.contains("undo"), item.streaming) << "typed partials are erased first";
        EXPECT_TRUE(rig.system.pasted.isEmpty());
    }
}

// A discard can come while the engine is still starting. One cancel goes out at once, and a second
// is queued behind the operations in the chain, so that a start which completes after the first
// cancel is cancelled too.
TEST_F(Controller, ADiscardUndoesTheTypingAndCancelsTheEngineTwice) {
    rig.preferences.setValue(DictationController::streamingKey, true);
    // Holds the engine's start open, so the discard below happens in the middle of it.
    rig.engine->startGate = DictationSettled();
    press();
    rig.engine->onPartial(QStringLiteral("typed"));
    rig.key->onDiscard();
    EXPECT_EQ(controller().state(), State::idle());
    EXPECT_EQ(rig.lastLine(), "Dictation: discarded");
    EXPECT_EQ(rig.engine->calls, (QStringList{"start", "cancel"})) << "the first cancel does not wait";
    EXPECT_EQ(rig.streamer->calls, (QStringList{"begin", "update typed", "undo"}));
    rig.engine->startGate->settle();
    EXPECT_EQ(rig.engine->calls, (QStringList{"start", "cancel", "cancel"})) << "again once the chain settled";
    // The second cancel must not bring a second undo with it, which could erase text that
    // dictation did not type.
    EXPECT_EQ(rig.streamer->calls.filter("undo").size(), 1);
    EXPECT_TRUE(controller().isIdleChain());
}

TEST_F(Controller, AStartThatFailsShowsItsNotice) {
    struct Case {
        std::exception_ptr error;
        DictationModelState model;
        QString notice;
        QString line;
    };
    const DictationModelState ready{DictationModelState::Kind::ready, 0, {}};
    // The two capture errors have notices of their own and a short name in the log. Any other
    // exception gets the general notice, with its what() text in the log line to tell the cause.
    const Case cases[] = {
        {std::make_exception_ptr(DictationCaptureError(DictationCaptureError::Kind::noInput)), ready,
         "No microphone found.", "Dictation: couldn't start (no input)"},
        {std::make_exception_ptr(DictationCaptureError(DictationCaptureError::Kind::timedOut)), ready,
         "The microphone didn't respond.", "Dictation: couldn't start (timed out)"},
        {std::make_exception_ptr(std::runtime_error("model missing")), ready, "Dictation isn't ready yet.",
         "Dictation: couldn't start (model missing)"},
    };
    // Each error is tried twice, since the engine's start may fail before or after the key is let
    // go. Both orders must end in the same notice.
    for (const Case &item : cases) {
        // While the key is held: at once, and the release that follows is ignored.
        rig.engine->startError = item.error;
        rig.controller->handleModelState(item.model);
        rig.engine->calls.clear();
        press();
        EXPECT_EQ(controller().state(), State::notice(item.notice));
        EXPECT_EQ(rig.lastLine(), item.line);
        release();
        EXPECT_EQ(controller().state(), State::notice(item.notice));
        EXPECT_EQ(rig.engine->calls, QStringList{"start"});

        // After the release: the delivery shows it instead of transcribing.
        rig.engine->startGate = DictationSettled();
        press();
        release();
        EXPECT_EQ(controller().state(), State::transcribing());
        rig.engine->startGate->settle();
        // Without this the next case's first start would wait on a gate instead of failing at
        // once.
        rig.engine->startGate.reset();
        EXPECT_EQ(controller().state(), State::notice(item.notice));
        EXPECT_FALSE(rig.engine->calls.contains("finish"));
    }
    // A model that began downloading since the press.
    rig.engine->startError = std::make_exception_ptr(std::runtime_error("not yet"));
    rig.engine->startGate = DictationSettled();
    // The press has to come before the model state changes, because a downloading model would
    // refuse it. The model is looked at again when the start fails, so this error gives the
    // download notice and not "Dictation isn't ready yet."
    press();
    rig.controller->handleModelState(DictationModelState::downloading(0.2));
    rig.engine->startGate->settle();
    EXPECT_EQ(controller().state(), State::notice("The speech model is still downloading."));
}

// Notice timers are not taken back when something newer replaces the notice; they still fire. Each
// one has to find out whether the notice it was set for is still the current one.
TEST_F(Controller, NoticesReturnToIdleAfterTheirTime) {
    rig.system.microphone = DictationPermissions::State::denied;
    press();
    EXPECT_EQ(rig.time.pending(notice), 1);
    press(); // a second notice restarts the wait
    // elapse() returns how many timers it fired: two here, the replaced notice's and the current
    // one's.
    EXPECT_EQ(rig.time.elapse(notice), 2);
    EXPECT_EQ(controller().state(), State::idle()) << "only the newer timer acts";

    press();
    rig.system.microphone = DictationPermissions::State::allowed;
    press(); // a recording begins during the notice: its timer no longer ends anything
    rig.time.elapse(notice);
    EXPECT_EQ(controller().state(), State::listening());
}

// The time limit goes through the same path as a release, so the text is still transcribed and
// pasted, and the log holds both the stop and the release line.
TEST_F(Controller, ARecordingStopsByItselfAfterFiveMinutes) {
    rig.engine->finalText = QStringLiteral("long");
    press();
    EXPECT_EQ(rig.time.pending(DictationController::longestRecording), 1);
    // The clock and the timers are separate in the fake. This line supplies the 300.0s in the log,
    // and elapse() then fires the limit's timer without moving the clock further.
    rig.time.now += 300;
    rig.time.elapse(DictationController::longestRecording);
    EXPECT_EQ(rig.system.pasted, QStringList{"long"}) << "handled like a release";
    EXPECT_TRUE(rig.lines().contains("Dictation: stopped after 5 minutes"));
    EXPECT_TRUE(rig.lines().contains("Dictation: released after 300.0s"));

    press();
    release();
    // Two timers of the full length are pending now, the released recording's and this one's. The
    // log still holds the stop line from the first half, so a count of 2 means one more stop.
    press();
    rig.time.elapse(DictationController::longestRecording);
    EXPECT_EQ(rig.lines().count("Dictation: stopped after 5 minutes"), 2)
        << "the earlier recording's timer does not stop the newer one";
}

// ---- Start-up and refresh ------------------------------------------------------------------------------------

TEST(ControllerStart, WiresTheKeyAndArmsItOnlyWhenOnAndAvailable) {
    struct Case {
        bool on;
        DictationAvailability availability;
        bool armed;
        QString lastLine;
    };
    // Arming needs both the preference and availability, which just the second row has. Being on
    // but unavailable is logged with its reason; being off is not worth a line.
    const Case cases[] = {
        {false, DictationAvailability::available, false, ""},
        {true, DictationAvailability::available, true, ""},
        {true, DictationAvailability::unsupportedMac, false, "Dictation: on but not available here (unsupportedMac)"},
    };
    for (const Case &item : cases) {
        // The callback fills the preferences, and isOn() answers from them before start() has run.
        ControllerRig rig([&](tarnwick::platform::Preferences &preferences) {
            preferences.setValue(DictationController::enabledKey, item.on);
        });
        rig.system.available = item.availability;
        EXPECT_EQ(rig.controller->isOn(), item.on);
        rig.controller->start();
        EXPECT_EQ(rig.key->calls.contains("start"), item.armed);
        EXPECT_EQ(rig.engine->calls.contains("prepare"), item.armed);
        EXPECT_EQ(rig.lastLine(), item.lastLine);
        EXPECT_EQ(rig.controller->availability(), item.availability);
        if (item.armed) {
            EXPECT_EQ(rig.controller->languageName(), rig.engine->language);
            EXPECT_EQ(rig.controller->modelState().kind, DictationModelState::Kind::ready);
            EXPECT_TRUE(rig.controller->accessibility());
            EXPECT_EQ(rig.time.pending(DictationController::accessibilityPollInterval), 0)
                << "XTest is there: nothing to wait for";
        }
        // Each of these refreshes the controller again. The availability found by start() must be
        // reused, so the lookup count stays at 1 however often dictation is turned on.
        rig.controller->setOn(true);
        rig.controller->setOn(true);
        EXPECT_EQ(rig.system.availabilityLookups, 1) << "looked up once";
    }
}

// While accessibility is missing, the controller polls for it with a timer that sets the next one
// when it fires. Once access is granted it stops and starts the key, because a key armed without
// access has to be set up anew.
TEST(ControllerStart, TheAccessibilityWatchRearmsTheKeyOnceGranted) {
    ControllerRig rig;
    rig.system.accessibility = false;
    rig.controller->start();
    rig.controller->setOn(true);
    EXPECT_EQ(rig.system.accessibilityPrompts, 1);
    EXPECT_EQ(rig.system.microphoneRequests, 1);
    EXPECT_EQ(rig.time.pending(DictationController::accessibilityPollInterval), 1);
    rig.time.elapse(DictationController::accessibilityPollInterval);
    // Exactly one timer is pending after a poll, so the polls neither die out nor pile up.
    EXPECT_EQ(rig.time.pending(DictationController::accessibilityPollInterval), 1) << "polls again";
    rig.system.accessibility = true;
    rig.key->calls.clear();
    rig.time.elapse(DictationController::accessibilityPollInterval);
    EXPECT_EQ(rig.key->calls, (QStringList{"stop", "start"}));
    EXPECT_EQ(rig.lastLine(), "Dictation: Accessibility granted, re-arming the key");
    EXPECT_TRUE(rig.controller->accessibility());

    rig.system.accessibility = false;
    // This opens a new watch and the next line must close it. The calls are cleared after that, so
    // the "stop" from turning off does not count and any later call would come from a poll that
    // outlived the setting.
    rig.controller->setOn(true);
    rig.controller->setOn(false);
    rig.system.accessibility = true;
    rig.key->calls.clear();
    rig.time.elapse(DictationController::accessibilityPollInterval);
    EXPECT_EQ(rig.key->calls, QStringList{}) << "turning dictation off stopped the watch";
}

// ---- Settings operations -------------------------------------------------------------------------------------

TEST_F(Controller, TurningOnAndOffAndTypingWhileSpeaking) {
    controller().setOn(false);
    EXPECT_FALSE(controller().isOn());
    EXPECT_EQ(rig.preferences.boolValue(DictationController::enabledKey), false);
    EXPECT_EQ(rig.key->calls, QStringList{"stop"});
    EXPECT_EQ(rig.lastLine(), "Dictation: turned off");
    controller().setOn(true);
    EXPECT_EQ(rig.lastLine(), "Dictation: turned on");
    // The list was not cleared in between, so it shows the order over both switches: stopped when
    // turned off, started again when turned on.
    EXPECT_EQ(rig.key->calls, (QStringList{"stop", "start"}));

    controller().setTypesWhileSpeaking(true);
    EXPECT_TRUE(controller().typesWhileSpeaking());
    EXPECT_EQ(rig.preferences.boolValue(DictationController::streamingKey), true);
    EXPECT_EQ(rig.lastLine(), "Dictation: typing while speaking turned on");
}

// Storing, logging and reloading are separate decisions: a changed language is stored and logged
// in every case here, but the engine is reloaded just when dictation is on and known to be
// available.
TEST_F(Controller, SetLanguageStoresLogsAndReloadsOnlyWhenItMatters) {
    const qsizetype before = rig.lines().size();
    controller().setLanguage(std::nullopt);
    EXPECT_EQ(rig.lines().size(), before) << "none with nothing stored does nothing";

    controller().setLanguage(QStringLiteral("en-GB"));
    EXPECT_EQ(rig.preferences.stringValue(DictationController::languageKey), "en-GB");
    EXPECT_EQ(rig.lastLine(), "Dictation: language set to en-GB");
    EXPECT_EQ(rig.engine->calls, QStringList{"reload"});

    controller().setLanguage(QStringLiteral("en-GB"));
    // The one extra line is from the first call with en-GB.
    EXPECT_EQ(rig.lines().size(), before + 1) << "the same identifier writes and logs nothing";

    controller().setOn(false);
    rig.engine->calls.clear();
    controller().setLanguage(std::nullopt);
    // Going back to the system language removes the key instead of storing an empty value, so
    // contains() can tell a chosen language from none.
    EXPECT_FALSE(rig.preferences.contains(DictationController::languageKey));
    EXPECT_EQ(rig.lastLine(), "Dictation: language set to the system language");
    EXPECT_TRUE(rig.engine->calls.isEmpty()) << "off: no reload";

    // This rig's controller is not started, so dictation is on but its availability is still
    // unknown.
    ControllerRig unknown([](tarnwick::platform::Preferences &preferences) {
        preferences.setValue(DictationController::enabledKey, true);
    });
    unknown.controller->setLanguage(QStringLiteral("de-DE"));
    EXPECT_EQ(unknown.lastLine(), "Dictation: language set to de-DE");
    EXPECT_TRUE(unknown.engine->calls.isEmpty()) << "availability not known yet: no reload";
}

// The reload joins the same chain as the recording's operations. Run at once, it would change the
// engine's language underneath a start that is still in progress.
TEST_F(Controller, TheReloadWaitsForTheRecordingsEngineWork) {
    rig.engine->startGate = DictationSettled();
    press();
    controller().setLanguage(QStringLiteral("fr-FR"));
    EXPECT_EQ(rig.engine->calls, QStringList{"start"});
    rig.engine->startGate->settle();
    EXPECT_EQ(rig.engine->calls, (QStringList{"start", "reload"}));
}

TEST_F(Controller, SetShortcutAnswersInOrder) {
    const auto combo = [](quint16 keyCode, quint8 modifiers) {
        return DictationShortcut::combo(keyCode, DictationShortcut::Modifiers{modifiers});
    };
    using M = DictationShortcut::Modifiers;
    const DictationShortcut taken = combo(49, M::control | M::option);
    const DictationShortcut broken = combo(49, M::control | M::command);
    // The fake key refuses both shortcuts, the first with a reason and the second without. A given
    // reason is passed on as it is; for the other the controller supplies "That shortcut can't be
    // used."
    rig.key->refused = {{taken, QStringLiteral("Another app already uses that shortcut.")}, {broken, QString()}};
    struct Case {
        DictationShortcut shortcut;
        std::optional<QString> answer;
    };
    // An answer is the sentence to show for a refusal; no value means accepted. The default
    // shortcut is accepted but already in use, so the last row is the one that changes anything.
    const Case cases[] = {
        {combo(53, M::command), "Esc cancels dictation, so it can't start it."},
        {combo(0, 0), "Add a modifier such as Ctrl or Alt."},
        {combo(0, M::shift), "Add Ctrl, Alt or Super as well as Shift."},
        {combo(58, M::control), "Press a key or a combination."},
        {DictationShortcut::defaultShortcut(), std::nullopt},
        {taken, "Another app already uses that shortcut."},
        {broken, "That shortcut can't be used."},
        {combo(96, 0), std::nullopt},
    };
    for (const Case &item : cases) {
        const DictationShortcut before = controller().shortcut();
        rig.key->calls.clear();
        rig.clearLog();
        const std::optional<QString> answer = controller().setShortcut(item.shortcut);
        EXPECT_EQ(answer, item.answer);
        // A refused shortcut and the current one have the same effect: the shortcut stays and
        // nothing is logged. A refusal must not leave the controller with a shortcut its key
        // doesn't have.
        if (item.answer || item.shortcut == before) {
            EXPECT_EQ(controller().shortcut(), before);
            EXPECT_TRUE(rig.lines().isEmpty());
        } else {
            EXPECT_EQ(controller().shortcut(), item.shortcut);
            EXPECT_EQ(rig.lastLine(), "Dictation: shortcut set to F5");
            EXPECT_EQ(DictationShortcut::load(rig.preferences), item.shortcut);
        }
    }
}

TEST(ControllerShortcut, ASavedShortcutTheKeyRefusesFallsBackForThisRun) {
    const DictationShortcut saved = DictationShortcut::modifier(ModifierKey::rightOption);
    ControllerRig rig(
        [&](tarnwick::platform::Preferences &preferences) { DictationShortcut::save(saved, preferences); });
    // The saved shortcut has been read by now, but the key is not given it until start(), so the
    // refusal can still be set here.
    rig.key->refused = {{saved, QStringLiteral("That shortcut can't be used.")}};
    // The raw stored value is kept for comparison, to show that falling back to the default does
    // not overwrite the user's choice.
    const QVariant stored = rig.preferences.value(QStringLiteral("dictationShortcut"));
    EXPECT_EQ(rig.controller->shortcut(), saved);
    rig.controller->start();
    EXPECT_EQ(rig.controller->shortcut(), DictationShortcut::defaultShortcut());
    // The saved shortcut is tried first, then the default. No "start" follows, since nothing in
    // the preferences turned dictation on.
    EXPECT_EQ(rig.key->calls, (QStringList{"setShortcut Right Alt", "setShortcut Right Control"}));
    EXPECT_EQ(rig.lines().constFirst(),
              "Dictation: saved shortcut Right Alt unavailable (That shortcut can't be used.), using the default");
    EXPECT_EQ(rig.preferences.value(QStringLiteral("dictationShortcut")), stored) << "tried again next launch";
}

// Suspension is a state of its own beside on and off. Repeated suspends or resumes have no further
// effect, and resuming starts the key again just when dictation is on.
TEST_F(Controller, SuspendingTheKeyWhileAShortcutIsRecorded) {
    controller().suspendKey();
    controller().suspendKey();
    EXPECT_EQ(rig.key->calls, QStringList{"stop"});
    controller().setOn(true);
    EXPECT_EQ(rig.key->calls, QStringList{"stop"}) << "a refresh leaves a suspended key stopped";
    controller().resumeKey();
    EXPECT_EQ(rig.key->calls, (QStringList{"stop", "start"}));
    controller().resumeKey();
    EXPECT_EQ(rig.key->calls, (QStringList{"stop", "start"})) << "nothing to resume";
    // The last two stops come from turning off and from the suspend, which stops the key even when
    // dictation is off. The resume adds nothing.
    controller().setOn(false);
    controller().suspendKey();
    controller().resumeKey();
    EXPECT_EQ(rig.key->calls, (QStringList{"stop", "start", "stop", "stop"})) << "off: not started again";
}

// Unknown and available give no caption. The others begin with the same sentence on what dictation
// does, followed by the reason where there is one; the last case checked has that first sentence
// alone.
TEST(ControllerText, AvailabilityCaptions) {
    const QString hold = QStringLiteral("Hold a shortcut, speak, and the text lands where your cursor is.");
    EXPECT_EQ(DictationController::availabilityText(std::nullopt), std::nullopt);
    EXPECT_EQ(DictationController::availabilityText(DictationAvailability::available), std::nullopt);
    EXPECT_EQ(DictationController::availabilityText(DictationAvailability::unsupportedMac),
              hold + " It needs an X11 or Wayland session to hear the shortcut and type into other apps, and this "
                     "session is neither.");
    EXPECT_EQ(DictationController::availabilityText(DictationAvailability::unsupportedLanguage),
              hold + " The on-device speech model doesn't support this computer's language yet.");
    // One sentence after the first, naming what does work.
    EXPECT_EQ(DictationController::availabilityText(DictationAvailability::noShortcutPortal),
              hold + " This Wayland desktop can't watch a shortcut in other apps (GNOME 43 can't), so dictation works "
                     "here only in an X11 session, or on KDE Plasma 5.27 or GNOME 48 and later.");
    EXPECT_EQ(DictationController::availabilityText(DictationAvailability::noTypingPortal),
              hold + " This Wayland desktop can't type into other apps for Tarnwick, so dictation works here only in "
                     "an X11 session, or on a desktop whose portal offers remote desktop input, as KDE Plasma and "
                     "GNOME do.");
    EXPECT_EQ(DictationController::availabilityText(DictationAvailability::needsMacOS26), hold);
}

// Three kinds of work outlive the controller here: a key callback, a pending engine finish and
// running timers. Each must notice that the controller is gone before using it, or it would touch
// a destroyed object.
TEST(ControllerLifetime, WorkThatEndsAfterTheControllerWentDoesNothing) {
    auto rig = std::make_unique<ControllerRig>([](tarnwick::platform::Preferences &preferences) {
        preferences.setValue(DictationController::enabledKey, true);
    });
    rig->controller->start();
    // This handle is kept so the finish can be settled after the controller is destroyed; settling
    // it reaches the copy the engine waits on.
    DictationSettled finished;
    rig->engine->finishGate = finished;
    rig->engine->finalText = QStringLiteral("late");
    auto *key = rig->key;
    key->onBegin();
    rig->engine->onLevel(0.5F);
    key->onCommit();
    rig->system.microphone = DictationPermissions::State::denied;
    // The callback and the timers' gates are copied out before the controller goes. Looping over a
    // copy of the gates also means that a continuation which starts a new sleep can't disturb the
    // loop.
    std::function<void()> laterPress = key->onBegin;
    std::vector<DictationSettled> sleeps;
    for (const auto &sleep : rig->time.sleeps) {
        sleeps.push_back(sleep.gate);
    }
    tarnwick::test::FakeSystem &system = rig->system;
    // Just the controller is destroyed. The rig stays, so the reference to its fake system remains
    // valid for the check at the end.
    rig->controller.reset();
    laterPress(); // a key callback after the controller went
    // The recording had a transcript, "late", waiting to be delivered. With a living controller
    // this would paste it, so the empty list below shows that the delivery gave up.
    finished.settle();
    for (const DictationSettled &gate : sleeps) {
        gate.settle(); // the five-minute stop and any notice timer
    }
    EXPECT_TRUE(system.pasted.isEmpty()) << "the delivery found the controller gone";
}
