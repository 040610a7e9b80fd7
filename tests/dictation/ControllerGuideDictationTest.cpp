// The dictation step's view of the app's dictation controller (a controller over fakes): what it reads, what it
// changes, when it tells, and what the step reads and changes of dictation, with and without a controller.
#include "dictation/ControllerGuideDictation.h"

#include "ControllerFakes.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

using Permission = GuideDictation::Permission;

} // namespace

TEST(ControllerGuideDictation, ReadsTheController) {
    // The language is stored through the rig's setup callback, not through the step, so the check
    // of storedLanguage() below proves a read and not an echo of the step's own write.
    ControllerRig rig([](platform::Preferences &preferences) {
        preferences.setValue(DictationController::languageKey, QStringLiteral("de-DE"));
    });
    rig.engine->locales = {QStringLiteral("en-US"), QStringLiteral("de-DE")};
    ControllerGuideDictation dictation(*rig.controller);
    EXPECT_EQ(dictation.availability(), std::nullopt) << "not known before the controller looked";
    EXPECT_EQ(dictation.availabilityText(), std::nullopt);
    EXPECT_EQ(dictation.shortcutTitle(), rig.controller->shortcutTitle(rig.controller->shortcut()));
    EXPECT_FALSE(dictation.shortcutTitle().isEmpty());
    EXPECT_EQ(dictation.storedLanguage(), QStringLiteral("de-DE"));
    EXPECT_EQ(dictation.supportedLanguages(),
              DictationLanguage::options({QStringLiteral("en-US"), QStringLiteral("de-DE")}));

    // Attached before start(), since a spy counts just the signals sent after it was made.
    QSignalSpy changed(&dictation, &GuideDictation::changed);
    rig.controller->start();
    // The availability arrives some time after start() returns, so the event loop has to run until
    // it is there. ASSERT stops the test here, as the checks below mean nothing without it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.controller->availability().has_value(); }));
    EXPECT_EQ(dictation.availability(), DictationAvailability::available);
    // No text has two meanings: not looked yet, as above, and available, as here. Only
    // availability() tells them apart.
    EXPECT_EQ(dictation.availabilityText(), std::nullopt);
    // More than zero rather than an exact count, so the controller is free to tell several times
    // while it starts.
    EXPECT_GT(changed.count(), 0);

    // Pairs each controller state with the step's own value. The loop tries just the rows listed,
    // so a state added to the enum needs a row here too.
    const struct {
        DictationPermissions::State state;
        Permission permission;
    } permissions[] = {{DictationPermissions::State::allowed, Permission::allowed},
                       {DictationPermissions::State::denied, Permission::denied},
                       {DictationPermissions::State::notAsked, Permission::notAsked}};
    for (const auto &p : permissions) {
        rig.controller->setMicrophone(p.state);
        EXPECT_EQ(dictation.microphone(), p.permission) << static_cast<int>(p.state);
    }
    rig.controller->setAccessibility(false);
    EXPECT_FALSE(dictation.accessibility());
    rig.controller->setAccessibility(true);
    EXPECT_TRUE(dictation.accessibility());
}

TEST(ControllerGuideDictation, AMachineWithoutDictationGivesTheReason) {
    // No graphical session; a Wayland desktop whose portal cannot hold the shortcut (GNOME 43), or cannot type.
    for (const DictationAvailability unavailable :
         {DictationAvailability::unsupportedMac, DictationAvailability::noShortcutPortal,
          DictationAvailability::noTypingPortal}) {
        // A new rig for each reason: availability() starts out empty again, and the wait below
        // cannot be met by the answer of the pass before.
        ControllerRig rig([](tarnwick::platform::Preferences &preferences) {
            // Dictation is stored as on, so a key that was not started can be put down to the
            // availability and not to the switch.
            preferences.setValue(DictationController::enabledKey, true);
        });
        rig.system.available = unavailable;
        ControllerGuideDictation dictation(*rig.controller);
        rig.controller->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.controller->availability().has_value(); }));
        EXPECT_EQ(dictation.availability(), unavailable);
        EXPECT_EQ(dictation.availabilityText(), DictationController::availabilityText(unavailable));
        // The comparison above would also hold if both sides were empty; this rules that out.
        EXPECT_TRUE(dictation.availabilityText().has_value());
        EXPECT_FALSE(rig.key->calls.contains(QStringLiteral("start"))) << "nothing is armed, though it is on";
    }
}

TEST(ControllerGuideDictation, RefreshesThePermissionsAndStoresTheLanguage) {
    ControllerRig rig;
    ControllerGuideDictation dictation(*rig.controller);
    // The controller is given the opposite of what the fake system says: notAsked and true here,
    // denied and false there. The values expected after the refresh can then come only from asking
    // the system again.
    rig.controller->setMicrophone(DictationPermissions::State::notAsked);
    rig.controller->setAccessibility(true);
    rig.system.microphone = DictationPermissions::State::denied;
    rig.system.accessibility = false;
    // Made after the two setters, so that their signals are not counted. Both values change in the
    // refresh, hence at least two signals below.
    QSignalSpy changed(&dictation, &GuideDictation::changed);
    dictation.refreshPermissions();
    EXPECT_EQ(dictation.microphone(), Permission::denied);
    EXPECT_FALSE(dictation.accessibility());
    EXPECT_GE(changed.count(), 2);

    dictation.setLanguage(QStringLiteral("fr-FR"));
    EXPECT_EQ(rig.preferences.stringValue(DictationController::languageKey), QStringLiteral("fr-FR"));
    EXPECT_EQ(dictation.storedLanguage(), QStringLiteral("fr-FR"));
    // Clearing the language leaves no stored value at all, which differs from storing an empty
    // string.
    dictation.setLanguage(std::nullopt);
    EXPECT_EQ(rig.preferences.stringValue(DictationController::languageKey), std::nullopt);
    EXPECT_EQ(dictation.storedLanguage(), std::nullopt);
}

TEST(ControllerGuideDictation, ReadsNothingOnceTheControllerIsGone) {
    ControllerRig rig;
    ControllerGuideDictation dictation(*rig.controller);
    // Destroys the controller while the step's view still lives. The preferences remain, so the
    // last check can see that setLanguage() wrote nothing.
    rig.controller.reset();
    EXPECT_EQ(dictation.availability(), std::nullopt);
    EXPECT_EQ(dictation.availabilityText(), std::nullopt);
    // The fallback equals a real state: a caller cannot tell a controller that is gone from a
    // permission not asked for yet.
    EXPECT_EQ(dictation.microphone(), Permission::notAsked);
    EXPECT_FALSE(dictation.accessibility());
    EXPECT_EQ(dictation.shortcutTitle(), QString());
    EXPECT_EQ(dictation.storedLanguage(), std::nullopt);
    EXPECT_TRUE(dictation.supportedLanguages().isEmpty());
    dictation.refreshPermissions();
    dictation.setLanguage(QStringLiteral("fr-FR"));
    EXPECT_EQ(rig.preferences.stringValue(DictationController::languageKey), std::nullopt);
}

TEST(ControllerGuideDictation, TheStepIsOfferedTheControllersMicrophonesAndSwitch) {
    ControllerRig rig;
    // Made once and used to the end of the test, so the later checks also prove that it looks
    // things up at each call rather than keeping what it saw here.
    const DictationGuideState::Access access = ControllerGuideDictation::access(rig.preferences, rig.controller.get());
    EXPECT_EQ(access.microphones(),
              (std::vector<DictationGuideState::Microphone>{{QStringLiteral("usb-1"), QStringLiteral("USB Microphone")},
                                                            {QStringLiteral("hw-2"), QStringLiteral("Built-in")}}));
    EXPECT_EQ(access.systemMicrophoneName(), QStringLiteral("Built-in"));
    rig.system.defaultMicrophone.reset();
    EXPECT_EQ(access.systemMicrophoneName(), std::nullopt);

    EXPECT_FALSE(access.enabled());
    access.setEnabled(true);
    EXPECT_TRUE(rig.controller->isOn());
    EXPECT_TRUE(access.enabled());

    EXPECT_EQ(access.selectedMicrophone(), std::nullopt);
    access.setMicrophone(QStringLiteral("usb-1"));
    EXPECT_EQ(access.selectedMicrophone(), QStringLiteral("usb-1"));
    // Passing no id clears the choice, and the selection reads as it did before one was made.
    access.setMicrophone(std::nullopt);
    EXPECT_EQ(access.selectedMicrophone(), std::nullopt);

    // Gone: no microphones, and the switch only reads what is stored.
    rig.controller.reset();
    EXPECT_TRUE(access.microphones().empty());
    EXPECT_EQ(access.systemMicrophoneName(), std::nullopt);
    // The switch was stored as true through the controller above. With the controller gone this
    // false is dropped, so enabled() still reads true.
    access.setEnabled(false);
    EXPECT_TRUE(access.enabled());

    // A null controller from the start is allowed and gives the same empty answers as one that
    // went away later.
    const DictationGuideState::Access without = ControllerGuideDictation::access(rig.preferences, nullptr);
    EXPECT_TRUE(without.microphones().empty());
    EXPECT_EQ(without.systemMicrophoneName(), std::nullopt);
}
