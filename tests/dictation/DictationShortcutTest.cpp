// The shortcut and language models: stored forms, problems, key texts through real xkb layouts, the
// held test and the key table.
#include "dictation/DictationShortcut.h"
#include "dictation/DictationHotkey.h"
#include "dictation/DictationKeyTable.h"
#include "dictation/DictationLanguage.h"
#include "platform/Preferences.h"
#include "platform/XkbKeymap.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include <QDir>
#include <QTemporaryDir>

using tarnwick::DictationHotkey;
using tarnwick::DictationKeyTable;
using tarnwick::DictationLanguage;
using tarnwick::DictationShortcut;
using tarnwick::ModifierKey;
using tarnwick::platform::Preferences;
using tarnwick::platform::XkbKeymap;
using Modifiers = DictationShortcut::Modifiers;

namespace {

// The tables below mix these names with plain numbers: a stored modifiers value of 1 is control
// alone and 3 is control | option. The byte has room above the four names, and tests pass 16 to
// see how an unnamed bit is treated.
constexpr quint8 control = Modifiers::control;
constexpr quint8 option = Modifiers::option;
constexpr quint8 shift = Modifiers::shift;
constexpr quint8 command = Modifiers::command;

// Takes the raw byte rather than a checked set, so a table can build combinations that loading
// would refuse, such as Space with no modifier, and ones with an unnamed bit.
DictationShortcut combo(quint16 keyCode, quint8 modifiers) {
    return DictationShortcut::combo(keyCode, Modifiers{modifiers});
}

// Gives each test a preferences file of its own in a fresh folder, so a test starts with nothing
// stored and can't see what another one saved. It serves the shortcut tests under an alias and the
// language test under its own name.
class PreferencesFile : public ::testing::Test {
protected:
    // Must stay declared before the preferences: members are built in order, and the folder's path
    // is needed to build the file's path. In reverse, the folder is removed only after the
    // preferences are gone.
    QTemporaryDir folder;
    Preferences preferences{QDir(folder.path()).filePath(QStringLiteral("preferences.json"))};
};

} // namespace

using DictationShortcutStore = PreferencesFile;

// With no stored value, load() gives the default. The title is asked for without a layout, which
// works because a lone modifier is named by its own label and not through a keymap.
TEST_F(DictationShortcutStore, LoadsTheDefaultWithoutAStoredValue) {
    const DictationShortcut loaded = DictationShortcut::load(preferences);
    EXPECT_EQ(loaded, DictationShortcut::modifier(ModifierKey::rightControl)) << "no app reads a lone Ctrl";
    EXPECT_EQ(DictationShortcut::title(loaded, nullptr), "Right Control");
}

// A stored choice that differs from the default is kept, even one whose key has a side effect in
// other apps. Such a choice gets a note, which is advice, and is not replaced by the default.
TEST_F(DictationShortcutStore, AStoredRightAltStaysAsTheUserChoseIt) {
    preferences.setValue(QStringLiteral("dictationShortcut"), QByteArray(R"({"modifier":{"_0":"rightOption"}})"));
    EXPECT_EQ(DictationShortcut::load(preferences), DictationShortcut::modifier(ModifierKey::rightOption));
}

// The note depends on the kind of modifier, and only for Alt also on the side: the right one adds
// the AltGr sentence. Control and Fn have none. A combination has none either, even with Super in
// it, because the notes are about a modifier pressed alone.
TEST(DictationShortcutNote, TellsWhatAModifierAloneDoesInOtherApps) {
    const QString alt = QStringLiteral("Alt alone opens the menu bar in many apps.");
    const QString altGr =
        QStringLiteral("Alt alone opens the menu bar in many apps, and AltGr types characters such as @ and €.");
    const QString super = QStringLiteral("Super alone opens the overview on GNOME and KDE.");
    // Hides the modifier bit of the same name inside this test, so a combination in this table
    // can't use shift as a number.
    const QString shift = QStringLiteral("Shift is held for capitals, so a long hold before one starts dictation.");
    const struct {
        DictationShortcut shortcut;
        std::optional<QString> note;
    } cases[] = {
        {DictationShortcut::modifier(ModifierKey::rightOption), altGr},
        {DictationShortcut::modifier(ModifierKey::leftOption), alt},
        {DictationShortcut::modifier(ModifierKey::rightCommand), super},
        {DictationShortcut::modifier(ModifierKey::leftCommand), super},
        {DictationShortcut::modifier(ModifierKey::rightControl), std::nullopt},
        {DictationShortcut::modifier(ModifierKey::leftControl), std::nullopt},
        {DictationShortcut::modifier(ModifierKey::rightShift), shift},
        {DictationShortcut::modifier(ModifierKey::leftShift), shift},
        {DictationShortcut::modifier(ModifierKey::fn), std::nullopt},
        {combo(49, control | option), std::nullopt},
        {combo(49, command), std::nullopt},
    };
    // The title labels a failing row. No layout is needed for that: a combination without one
    // still gets a title, with its key given as a number.
    for (const auto &entry : cases) {
        EXPECT_EQ(DictationShortcut::note(entry.shortcut), entry.note)
            << DictationShortcut::title(entry.shortcut, nullptr).toStdString();
    }
    // Stated apart from the table so that it holds for whatever the default is: changing the
    // default to a key that needs a note fails here.
    EXPECT_EQ(DictationShortcut::note(DictationShortcut::defaultShortcut()), std::nullopt);
}

// Loading has two stages, and a value that fails either gives the default. First the form must
// decode: exactly one of the two known names, with unknown names ignored, and numbers that fit
// their types, so 65536 is too big for a key code and 256 for the modifiers. Then the shortcut
// must have no problem: Esc with Ctrl (53, 1) and Space with only Shift (49, 4) decode well but
// are still refused.
TEST_F(DictationShortcutStore, LoadsStoredFormsByTheDecodingRules) {
    const DictationShortcut fallback = DictationShortcut::defaultShortcut();
    // The row with 19 is 16 + 3: the unnamed bit is kept as stored, neither masked off nor a
    // reason to refuse. The two rows with keyCode and modifiers swapped show that the order of
    // names doesn't matter.
    const struct {
        const char *json;
        DictationShortcut expected;
    } cases[] = {
        {R"({"modifier":{"_0":"leftShift"}})", DictationShortcut::modifier(ModifierKey::leftShift)},
        {R"({"modifier":{"_0":"fn"}})", DictationShortcut::modifier(ModifierKey::fn)},
        {R"({"modifier":{"_0":"middleOption"}})", fallback},
        {R"({"modifier":{"_0":3}})", fallback},
        {R"({"modifier":{}})", fallback},
        {R"({"modifier":{"_0":"leftShift"},"combo":{"keyCode":49,"modifiers":3}})", fallback},
        {R"({})", fallback},
        {R"({"other":1})", fallback},
        {R"({"other":1,"modifier":{"_0":"rightCommand"}})", DictationShortcut::modifier(ModifierKey::rightCommand)},
        {R"({"combo":{"keyCode":49,"modifiers":3}})", combo(49, control | option)},
        {R"({"combo":{"modifiers":3,"keyCode":49}})", combo(49, control | option)},
        {R"({"combo":{"keyCode":49,"modifiers":19}})", combo(49, 19)},
        {R"({"combo":{"keyCode":53,"modifiers":1}})", fallback},
        {R"({"combo":{"keyCode":49}})", fallback},
        {R"({"combo":{"keyCode":65536,"modifiers":3}})", fallback},
        {R"({"combo":{"keyCode":-1,"modifiers":3}})", fallback},
        {R"({"combo":{"keyCode":49,"modifiers":256}})", fallback},
        {R"({"combo":{"keyCode":"49","modifiers":3}})", fallback},
        {R"({"combo":{"keyCode":96,"modifiers":0}})", combo(96, 0)},
        {R"({"combo":{"keyCode":49,"modifiers":4}})", fallback},
        {R"(not json)", fallback},
        {R"([1])", fallback},
    };
    for (const auto &entry : cases) {
        // Each pass overwrites the value of the pass before, so every row is read back on its own
        // and the rows can be reordered freely.
        preferences.setValue(QStringLiteral("dictationShortcut"), QByteArray(entry.json));
        EXPECT_EQ(DictationShortcut::load(preferences), entry.expected) << entry.json;
    }
    // The text is the same as in a row that loads well, but it is stored as a string and not as
    // bytes. Only the type of the stored value differs, and that alone gives the default.
    preferences.setValue(QStringLiteral("dictationShortcut"), QStringLiteral(R"({"modifier":{"_0":"leftShift"}})"));
    EXPECT_EQ(DictationShortcut::load(preferences), fallback) << "a string is not a data value";
}

// Saving and decoding are inverse, and neither judges the shortcut. The Esc row shows the split:
// save() writes it and decode() gives it back, while load() would turn it into the default.
TEST_F(DictationShortcutStore, SavesTheStandardJsonShapes) {
    const struct {
        DictationShortcut shortcut;
        const char *json;
    } cases[] = {
        {DictationShortcut::defaultShortcut(), R"({"modifier":{"_0":"rightControl"}})"},
        {DictationShortcut::modifier(ModifierKey::rightOption), R"({"modifier":{"_0":"rightOption"}})"},
        {combo(49, control | option), R"({"combo":{"keyCode":49,"modifiers":3}})"},
        {combo(53, control), R"({"combo":{"keyCode":53,"modifiers":1}})"},
    };
    for (const auto &entry : cases) {
        DictationShortcut::save(entry.shortcut, preferences);
        const std::optional<QByteArray> stored = preferences.dataValue(QStringLiteral("dictationShortcut"));
        // Has to end the test on failure, since the next lines dereference the stored value.
        ASSERT_TRUE(stored.has_value());
        // Both sides are parsed before comparing, so the order of names and the spacing in the
        // stored text may change without failing the test. The names and the values may not, as
        // preferences already saved depend on them.
        EXPECT_EQ(nlohmann::json::parse(stored->toStdString()), nlohmann::json::parse(entry.json));
        EXPECT_EQ(DictationShortcut::decode(*stored), entry.shortcut) << "saving checks nothing of its own";
    }
}

// Right Alt has key code 61, so a combination of key 61 with no modifiers carries the same number.
// The kind must be part of the comparison, or those two would be equal.
TEST(DictationShortcut, EqualityNeverMixesTheKinds) {
    EXPECT_EQ(combo(49, 3), combo(49, 3));
    EXPECT_NE(combo(49, 3), combo(49, 1));
    EXPECT_NE(combo(49, 3), combo(50, 3));
    EXPECT_NE(DictationShortcut::modifier(ModifierKey::rightOption), combo(61, 0));
    EXPECT_NE(DictationShortcut::modifier(ModifierKey::rightOption), DictationShortcut::modifier(ModifierKey::fn));
}

// The order of the rules shows where a shortcut breaks more than one. Esc without modifiers (53,
// 0) gets the Esc text and not the one about adding a modifier, and a modifier's own key (58 is
// Left Alt, 63 is Fn) is refused even with another modifier held. Function keys pass alone or with
// Shift, while Space with Shift doesn't. The unnamed bit 16 counts as a modifier here, so 49 with
// 16 alone has no problem.
TEST(DictationShortcut, ProblemsFirstMatchingRuleWins) {
    const struct {
        DictationShortcut shortcut;
        std::optional<QString> problem;
    } cases[] = {
        {DictationShortcut::modifier(ModifierKey::fn), std::nullopt},
        {combo(53, control), QStringLiteral("Esc cancels dictation, so it can't start it.")},
        {combo(53, 0), QStringLiteral("Esc cancels dictation, so it can't start it.")},
        {combo(58, command), QStringLiteral("Press a key or a combination.")},
        {combo(63, control), QStringLiteral("Press a key or a combination.")},
        {combo(96, 0), std::nullopt},
        {combo(96, shift), std::nullopt},
        {combo(49, shift), QStringLiteral("Add Ctrl, Alt or Super as well as Shift.")},
        {combo(49, 0), QStringLiteral("Add a modifier such as Ctrl or Alt.")},
        {combo(49, shift | control), std::nullopt},
        {combo(49, shift | 16), std::nullopt},
        {combo(49, 16), std::nullopt},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(DictationShortcut::problem(entry.shortcut), entry.problem)
            << DictationShortcut::encode(entry.shortcut).constData();
    }
}

// Only a lone Alt or Super is a command; a Right Alt that the layout makes AltGr is a level-three key, not Alt.
TEST(DictationShortcut, OnlyAltAndSuperAloneAreACommandAsTheLayoutBindsThem) {
    // The keymaps come from the layouts installed on the machine, so the test needs
    // xkeyboard-config to be there.
    const std::unique_ptr<XkbKeymap> us = XkbKeymap::fromNames(QStringLiteral("us"));
    const std::unique_ptr<XkbKeymap> german = XkbKeymap::fromNames(QStringLiteral("de"));
    const std::unique_ptr<XkbKeymap> french = XkbKeymap::fromNames(QStringLiteral("fr"));
    // Without this stop, a missing layout would reach the calls below as a null keymap, which is a
    // valid argument with a meaning of its own, and the rows would fail for a misleading reason.
    ASSERT_TRUE(us && german && french) << "xkeyboard-config's layouts";
    // The first column is the answer without a keymap, where Right Alt is taken for a plain Alt.
    // Only Right Alt differs between the layouts: a command in the US one, not in the German and
    // French ones. Every other key gives the same answer in all four columns.
    const struct {
        ModifierKey key;
        bool none, inUs, inGerman, inFrench;
    } cases[] = {
        {ModifierKey::leftOption, true, true, true, true},      {ModifierKey::rightOption, true, true, false, false},
        {ModifierKey::leftCommand, true, true, true, true},     {ModifierKey::rightCommand, true, true, true, true},
        {ModifierKey::leftControl, false, false, false, false}, {ModifierKey::rightControl, false, false, false, false},
        {ModifierKey::leftShift, false, false, false, false},   {ModifierKey::rightShift, false, false, false, false},
        {ModifierKey::fn, false, false, false, false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.key.label().toStdString());
        EXPECT_EQ(DictationHotkey::tapIsACommand(entry.key, nullptr), entry.none);
        EXPECT_EQ(DictationHotkey::tapIsACommand(entry.key, us.get()), entry.inUs);
        EXPECT_EQ(DictationHotkey::tapIsACommand(entry.key, german.get()), entry.inGerman);
        EXPECT_EQ(DictationHotkey::tapIsACommand(entry.key, french.get()), entry.inFrench);
    }
}

// A title is the modifiers in a fixed order followed by the key's name. Keys such as Space, F5 and
// Enter have names of their own; others take the character the layout gives at that position. So
// key 12 is Q in the US layout and an apostrophe in Dvorak, and key 16 is Z in the German one.
// When no name can be found the number is shown, as for key 200, or for key 0 without a layout.
TEST(DictationShortcut, TitlesNameAPcKeyboardsKeysThroughTheLayout) {
    const std::unique_ptr<XkbKeymap> us = XkbKeymap::fromNames(QStringLiteral("us"));
    const std::unique_ptr<XkbKeymap> dvorak = XkbKeymap::fromNames(QStringLiteral("us"), QStringLiteral("dvorak"));
    const std::unique_ptr<XkbKeymap> german = XkbKeymap::fromNames(QStringLiteral("de"));
    ASSERT_TRUE(us && dvorak && german) << "xkeyboard-config's layouts";
    // The row given as shift | control still reads Ctrl+Shift, since the bits carry no order.
    // Titles are compared as UTF-8 because Ö and the arrow are not ASCII.
    const struct {
        DictationShortcut shortcut;
        const XkbKeymap *layout;
        const char *title;
    } cases[] = {
        {combo(49, control | option), us.get(), "Ctrl+Alt+Space"},
        {combo(49, control | option | shift | command), us.get(), "Ctrl+Alt+Shift+Super+Space"},
        {combo(49, shift | control), us.get(), "Ctrl+Shift+Space"},
        {combo(96, 0), us.get(), "F5"},
        {combo(96, command), us.get(), "Super+F5"},
        {combo(90, control), us.get(), "Ctrl+F20"},
        {combo(0, control), us.get(), "Ctrl+A"},
        {combo(12, control), us.get(), "Ctrl+Q"},
        {combo(12, control), dvorak.get(), "Ctrl+'"},
        {combo(1, control), dvorak.get(), "Ctrl+O"},
        {combo(16, control), german.get(), "Ctrl+Z"},
        {combo(41, control), german.get(), "Ctrl+Ö"},
        {combo(83, control), us.get(), "Ctrl+Keypad 1"},
        {combo(76, control), us.get(), "Ctrl+Enter"},
        {combo(51, control), us.get(), "Ctrl+Backspace"},
        {combo(117, control), us.get(), "Ctrl+Delete"},
        {combo(123, control), us.get(), "Ctrl+←"},
        {combo(200, control), us.get(), "Ctrl+Key 200"},
        {combo(0, control), nullptr, "Ctrl+Key 0"},
        {DictationShortcut::modifier(ModifierKey::leftCommand), us.get(), "Left Super"},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(DictationShortcut::title(entry.shortcut, entry.layout), QString::fromUtf8(entry.title));
    }
    EXPECT_EQ(DictationShortcut::layoutKeyName(0, us.get()), "A") << "the lower-case letter, upper-cased";
    // The layout does give a character for this key, but only white space. The word Space in the
    // titles above therefore can't come from here, and a caller must have a name ready for an
    // empty result.
    EXPECT_EQ(DictationShortcut::layoutKeyName(49, us.get()), std::nullopt) << "a space trims to nothing";
    EXPECT_EQ(DictationShortcut::layoutKeyName(122, us.get()), std::nullopt) << "F1 has no text";
    // The key code maps to no X keycode, so the layout can't even be asked. Both this and a key
    // without text give the same empty result.
    EXPECT_EQ(DictationShortcut::layoutKeyName(200, us.get()), std::nullopt) << "no key position";
}

// The three conversions walk the named bits and ignore the rest of the byte: 0xff gives the same
// symbols as the four names together, and 0xf0 gives no Carbon flag at all.
TEST(DictationShortcut, SymbolsAndCarbonFlagsFollowTheMembersInOrder) {
    EXPECT_EQ(DictationShortcut::symbols(Modifiers{0}), "");
    EXPECT_EQ(DictationShortcut::symbols(Modifiers{command | control}), "Ctrl+Super+");
    EXPECT_EQ(DictationShortcut::symbols(Modifiers{0xff}), "Ctrl+Alt+Shift+Super+");
    // The sum of the Carbon masks: 0x1000 for control, 0x0800 for option, 0x0200 for shift and
    // 0x0100 for command make 0x1B00.
    EXPECT_EQ(Modifiers{0x0f}.carbonFlags(), 0x1B00U);
    EXPECT_EQ(Modifiers{control}.carbonFlags(), 0x1000U);
    EXPECT_EQ(Modifiers{0xf0}.carbonFlags(), 0U);
    // In the order control, option, shift, command, these are X11's ControlMask, Mod1Mask,
    // ShiftMask and Mod4Mask, 77 in all. Alt and Super are thus taken to sit on Mod1 and Mod4.
    EXPECT_EQ(Modifiers{0x0f}.x11Mask(), 4 | 8 | 1 | 64);
    EXPECT_TRUE(DictationShortcut::isFunctionKey(122));
    EXPECT_FALSE(DictationShortcut::isFunctionKey(49));
}

// The raw values are what the preferences store, so renaming one makes an older stored choice load
// as the default. The labels are free to differ from them: rightOption is shown as Right Alt, and
// leftCommand as Left Super.
TEST(ModifierKey, CasesCarryTheirLabelsCodesAndRawValues) {
    const struct {
        ModifierKey key;
        const char *rawValue;
        const char *label;
        quint16 keyCode;
    } cases[] = {
        {ModifierKey::rightOption, "rightOption", "Right Alt", 61},
        {ModifierKey::leftOption, "leftOption", "Left Alt", 58},
        {ModifierKey::rightCommand, "rightCommand", "Right Super", 54},
        {ModifierKey::leftCommand, "leftCommand", "Left Super", 55},
        {ModifierKey::rightControl, "rightControl", "Right Control", 62},
        {ModifierKey::leftControl, "leftControl", "Left Control", 59},
        {ModifierKey::rightShift, "rightShift", "Right Shift", 60},
        {ModifierKey::leftShift, "leftShift", "Left Shift", 56},
        {ModifierKey::fn, "fn", "Fn (Globe)", 63},
    };
    // Guards the loop below, which indexes both lists with one counter. It also fails when a key
    // is added without a row here.
    ASSERT_EQ(ModifierKey::allCases().size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto &entry = cases[index];
        EXPECT_EQ(ModifierKey::allCases()[index], entry.key) << "declaration order";
        EXPECT_EQ(entry.key.rawValue(), entry.rawValue);
        EXPECT_EQ(entry.key.label(), entry.label);
        EXPECT_EQ(entry.key.keyCode(), entry.keyCode);
        // Both lookups must lead back to the same key, so no two keys may share a raw value or a
        // key code.
        EXPECT_EQ(ModifierKey::fromRawValue(entry.rawValue), entry.key);
        EXPECT_EQ(ModifierKey::fromKeyCode(entry.keyCode), entry.key);
    }
    EXPECT_EQ(ModifierKey::fromKeyCode(49), std::nullopt);
    // The lookup is case-sensitive, and a name that differs only in its first letter is unknown.
    EXPECT_EQ(ModifierKey::fromRawValue(QStringLiteral("RightOption")), std::nullopt);
}

// The kind flag decides first: 0x80000 says that some Alt is down, and 0x20 and 0x40 say whether
// it is the left or the right one. Side bits without the kind flag count for nothing. The kind
// flag without a side bit counts for both sides, so 0x80000 alone reports left and right as held.
// Fn has one flag, 0x800000, and no sides.
TEST(ModifierKey, IsHeldReadsTheKindFlagAndTheSideBits) {
    const struct {
        quint64 flags;
        bool leftOption;
        bool rightOption;
        bool fn;
    } cases[] = {
        {0x80000 | 0x20, true, false, false},  {0x80000 | 0x40, false, true, false},
        {0x80000 | 0x60, true, true, false},   {0x80000, true, true, false},
        {0x20 | 0x40, false, false, false},    {0x800000, false, false, true},
        {0x800000 | 0x20, false, false, true}, {0, false, false, false},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(ModifierKey(ModifierKey::leftOption).isHeld(entry.flags), entry.leftOption)
            << std::hex << entry.flags;
        EXPECT_EQ(ModifierKey(ModifierKey::rightOption).isHeld(entry.flags), entry.rightOption)
            << std::hex << entry.flags;
        EXPECT_EQ(ModifierKey(ModifierKey::fn).isHeld(entry.flags), entry.fn) << std::hex << entry.flags;
    }
}

// Key codes and X keycodes are unrelated numberings joined by a table, so each entry has to be
// right by itself. Fn (63) and the numbers 52 and 200 have no X keycode and must give an empty
// result, not a default number.
TEST(DictationKeyTable, MapsKeyPositionsBothWays) {
    const struct {
        quint16 keyCode;
        std::optional<quint32> xKeycode;
    } cases[] = {
        {0, 38},
        {9, 55},
        {12, 24},
        {49, 65},
        {53, 9},
        {36, 36},
        {51, 22},
        {61, 108},
        {58, 64},
        {54, 134},
        {55, 133},
        {62, 105},
        {59, 37},
        {60, 62},
        {56, 50},
        {122, 67},
        {96, 71},
        {90, 198},
        {83, 87},
        {76, 104},
        {123, 113},
        {63, std::nullopt},
        {52, std::nullopt},
        {200, std::nullopt},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(DictationKeyTable::xKeycode(entry.keyCode), entry.xKeycode) << entry.keyCode;
        if (entry.xKeycode) {
            EXPECT_EQ(DictationKeyTable::keyCode(*entry.xKeycode), entry.keyCode);
            // X keycodes are the kernel's evdev codes plus 8. Space is key 49 with X keycode 65,
            // so its evdev code is 57.
            EXPECT_EQ(DictationKeyTable::evdevCode(entry.keyCode), *entry.xKeycode - 8);
        }
    }
    // Goes the other way, from every X keycode up to 255, the highest the X protocol allows. If
    // two of them led to one key code, only one could come back unchanged, so the sweep catches a
    // duplicate that the rows above miss.
    for (quint32 x = 0; x < 256; ++x) {
        if (const std::optional<quint16> keyCode = DictationKeyTable::keyCode(x)) {
            EXPECT_EQ(DictationKeyTable::xKeycode(*keyCode), x) << "one position per key";
        }
    }
    // Fn is the one modifier without an X keycode, so it never appears among the keys down and
    // can't be looked for there.
    for (const ModifierKey key : ModifierKey::allCases()) {
        EXPECT_EQ(DictationKeyTable::xKeycode(key.keyCode()).has_value(), key != ModifierKey::fn)
            << key.rawValue().toStdString();
    }
}

// Turns the X keycodes now down into the flags that a modifier's isHeld() reads. Each modifier key
// adds its kind flag and its side bit; both Alts (64 and 108) share one kind flag, giving 0x80000
// + 0x40 + 0x20. An ordinary key such as 38 adds nothing.
TEST(DictationKeyTable, ModifierFlagsComeFromTheModifierKeysDown) {
    const struct {
        QSet<quint32> down;
        quint64 flags;
    } cases[] = {
        {{}, 0},
        {{108}, 0x80000 | 0x40},
        {{64, 108}, 0x80000 | 0x40 | 0x20},
        {{50, 38}, 0x20000 | 0x2},
        {{37, 105}, 0x40000 | 0x1 | 0x2000},
        {{133}, 0x100000 | 0x8},
        {{66}, 0}, // Caps Lock held is no modifier
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(DictationKeyTable::modifierFlags(entry.down), entry.flags);
    }
}

// The names, not the identifiers, set the order, so fr-FR (French) comes before de-DE (German).
// Identifiers come out with a hyphen, en_US as en-US, and the two that become equal are both kept.
// An unknown language keeps its codes as its name.
TEST(DictationLanguage, OptionsAreNamedInTheCurrentLocaleAndSortedStably) {
    const QLocale saved;
    // The names depend on the default locale, so it is fixed here to get English ones on any
    // machine.
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    const QList<DictationLanguage::Option> options =
        DictationLanguage::options({QStringLiteral("fr-FR"), QStringLiteral("en_US"), QStringLiteral("de-DE"),
                                    QStringLiteral("en-US"), QStringLiteral("es-419"), QStringLiteral("xx-YY")});
    // The default is shared by the whole process. It is put back before the first check, and the
    // list is already built, so the checks below don't need it.
    QLocale::setDefault(saved);
    const QList<DictationLanguage::Option> expected{
        {QStringLiteral("en-US"), QStringLiteral("English (United States)")},
        {QStringLiteral("en-US"), QStringLiteral("English (United States)")},
        {QStringLiteral("fr-FR"), QStringLiteral("French (France)")},
        {QStringLiteral("de-DE"), QStringLiteral("German (Germany)")},
        {QStringLiteral("es-419"), QStringLiteral("Spanish (Latin America)")},
        {QStringLiteral("xx-YY"), QStringLiteral("xx (YY)")},
    };
    EXPECT_EQ(options, expected);
    EXPECT_TRUE(DictationLanguage::options({}).isEmpty());
}

// The first choice of the language picker names a language whatever LANG holds; the C and POSIX locales (and
// what Qt reads as them) name English, the language dictation falls back to there, never "c".
TEST(DictationLanguage, SystemChoiceNamesALanguageForEveryLang) {
    // Each name is written in the language it names, as with Deutsch and français, unlike the
    // picker's other options, which use the current locale. The encoding after the dot and the
    // part after @ leave no trace in the name.
    struct Case {
        const char *lang;
        const char *name;
    };
    const Case cases[] = {
        {"C", "System (English)"},
        {"C.UTF-8", "System (English)"},
        {"POSIX", "System (English)"},
        {"", "System (English)"},
        {"en_US.UTF-8", "System (English (United States))"},
        {"en_GB", "System (English (United Kingdom))"},
        {"de_DE.UTF-8", "System (Deutsch (Deutschland))"},
        {"fr_FR@euro", "System (français (France))"},
    };
    // ICU's own default follows the process's LANG, whatever locale the app names things in: it must not show.
    const icu::Locale saved = icu::Locale::getDefault();
    // Three defaults, one of them in another script, so a name that leaned on ICU's default would
    // differ in at least one pass. The trace tells which pair of LANG and default failed.
    for (const char *icuDefault : {"en_US", "de_DE", "ar_EG"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(icuDefault), status);
        ASSERT_TRUE(U_SUCCESS(status));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.lang) + ", ICU's default " + icuDefault);
            const QLocale locale(QString::fromLatin1(c.lang));
            EXPECT_EQ(DictationLanguage::systemChoiceName(locale), QString::fromUtf8(c.name));
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default belongs to the process, so tests that run later would otherwise see the last
    // one set in the loop.
    icu::Locale::setDefault(saved, status);
}

// The stored value is used only if it is a string. Nothing stored and a stored number both give
// the current default locale, so the caller has a locale in each case.
TEST_F(PreferencesFile, SelectedLocaleIsTheStoredIdentifierOrTheCurrentLocale) {
    EXPECT_EQ(DictationLanguage::selectedLocale(preferences), QLocale());
    preferences.setValue(QStringLiteral("dictationLanguage"), QStringLiteral("fr_FR"));
    EXPECT_EQ(DictationLanguage::selectedLocale(preferences), QLocale(QStringLiteral("fr_FR")));
    preferences.setValue(QStringLiteral("dictationLanguage"), 3);
    EXPECT_EQ(DictationLanguage::selectedLocale(preferences), QLocale()) << "not a string";
}
