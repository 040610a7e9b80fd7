/*
 * Describes a dictation shortcut, which is either one modifier key held alone or a key with
 * modifiers, and handles its storage, its checks and its display. The table modifierRows answers
 * every question about a modifier key and is indexed directly by the key's value. Stored shortcuts
 * are JSON; load decodes them and applies the same problem check that explains refusals, falling
 * back to the default. Names for display come from fixed tables first, then from the keyboard
 * layout, then from the bare key code.
 */
#include "dictation/DictationShortcut.h"

#include "dictation/DictationKeyTable.h"
#include "platform/Preferences.h"
#include "platform/XkbKeymap.h"

#include <nlohmann/json.hpp>

#include <QHash>

namespace tarnwick {

namespace {

// kindFlag is shared by the left and right key of a kind, while ownSide and otherSide tell the two
// apart; isHeld needs all three. rawValue is what gets stored, so changing one makes shortcuts
// saved under the old word unreadable. label is only shown.
struct ModifierKeyRow {
    const char *rawValue;
    const char *label;
    quint16 keyCode;
    quint64 kindFlag;
    quint64 ownSide;
    quint64 otherSide;
};

// One flag for each kind of modifier, whichever side is pressed; chordFlags combines all five.
constexpr quint64 shiftFlag = 0x20000;
constexpr quint64 controlFlag = 0x40000;
constexpr quint64 optionFlag = 0x80000;
constexpr quint64 commandFlag = 0x100000;
constexpr quint64 functionFlag = 0x800000;

// The order must follow the values of ModifierKey's constants, because row() uses the value as the
// index. The two keys of a kind mirror each other's side bits: Right Alt has 0x40 and 0x20, Left
// Alt 0x20 and 0x40. Fn has no second key, so both its side bits are 0.
constexpr std::array<ModifierKeyRow, 9> modifierRows{{
    {"rightOption", "Right Alt", 61, optionFlag, 0x40, 0x20},
    {"leftOption", "Left Alt", 58, optionFlag, 0x20, 0x40},
    {"rightCommand", "Right Super", 54, commandFlag, 0x10, 0x8},
    {"leftCommand", "Left Super", 55, commandFlag, 0x8, 0x10},
    {"rightControl", "Right Control", 62, controlFlag, 0x2000, 0x1},
    {"leftControl", "Left Control", 59, controlFlag, 0x1, 0x2000},
    {"rightShift", "Right Shift", 60, shiftFlag, 0x4, 0x2},
    {"leftShift", "Left Shift", 56, shiftFlag, 0x2, 0x4},
    {"fn", "Fn (Globe)", 63, functionFlag, 0, 0},
}};

const ModifierKeyRow &row(ModifierKey key) {
    return modifierRows[key.value()];
}

const QHash<quint16, int> &functionKeyNumbers() {
    // The codes don't follow the order of the numbers (122 is F1, 120 is F2, 99 is F3), so a table
    // is needed instead of arithmetic.
    static const QHash<quint16, int> table{{122, 1},  {120, 2},  {99, 3},   {118, 4},  {96, 5},   {97, 6},   {98, 7},
                                           {100, 8},  {101, 9},  {109, 10}, {103, 11}, {111, 12}, {105, 13}, {107, 14},
                                           {113, 15}, {106, 16}, {64, 17},  {79, 18},  {80, 19},  {90, 20}};
    return table;
}

// The keys' names on a PC keyboard: the key at Delete's place is Backspace, Forward Delete's is Delete,
// Help's is Insert and the keypad's Clear sits where Num Lock is.
const QHash<quint16, QString> &specialKeyNames() {
    // keyName looks here before it asks the layout. Space, for instance, would give a text that
    // layoutKeyName trims to nothing.
    static const QHash<quint16, QString> table{
        {49, QStringLiteral("Space")},     {36, QStringLiteral("Return")},     {48, QStringLiteral("Tab")},
        {51, QStringLiteral("Backspace")}, {117, QStringLiteral("Delete")},    {53, QStringLiteral("Esc")},
        {123, QStringLiteral("←")},        {124, QStringLiteral("→")},         {125, QStringLiteral("↓")},
        {126, QStringLiteral("↑")},        {115, QStringLiteral("Home")},      {119, QStringLiteral("End")},
        {116, QStringLiteral("Page Up")},  {121, QStringLiteral("Page Down")}, {114, QStringLiteral("Insert")},
        {76, QStringLiteral("Enter")},     {71, QStringLiteral("Num Lock")}};
    return table;
}

const QSet<quint16> &keypadKeyCodes() {
    // Membership adds "Keypad " to the name and lets layoutKeyName try the second level. Codes 71
    // and 76 are not listed, as specialKeyNames already names them.
    static const QSet<quint16> table{65, 67, 69, 75, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    return table;
}

} // namespace

// ModifierKey

const std::array<ModifierKey, 9> &ModifierKey::allCases() {
    static constexpr std::array<ModifierKey, 9> cases{rightOption, leftOption, rightCommand, leftCommand, rightControl,
                                                      leftControl, rightShift, leftShift,    fn};
    return cases;
}

std::optional<ModifierKey> ModifierKey::fromRawValue(const QString &rawValue) {
    for (const ModifierKey key : allCases()) {
        // The comparison is exact and minds case, so "rightoption" finds nothing.
        if (rawValue == QLatin1String(row(key).rawValue)) {
            return key;
        }
    }
    return std::nullopt;
}

std::optional<ModifierKey> ModifierKey::fromKeyCode(quint16 keyCode) {
    for (const ModifierKey key : allCases()) {
        // An empty result means an ordinary key. Shortcut recording uses this to tell modifier
        // presses from key presses, and problem uses it to refuse a modifier as the key of a
        // combination.
        if (row(key).keyCode == keyCode) {
            return key;
        }
    }
    return std::nullopt;
}

QString ModifierKey::rawValue() const {
    return QString::fromLatin1(row(*this).rawValue);
}

QString ModifierKey::label() const {
    return QString::fromLatin1(row(*this).label);
}

quint16 ModifierKey::keyCode() const {
    return row(*this).keyCode;
}

quint64 ModifierKey::kindFlag() const {
    return row(*this).kindFlag;
}

quint64 ModifierKey::ownSideBit() const {
    return row(*this).ownSide;
}

quint64 ModifierKey::otherSideBit() const {
    return row(*this).otherSide;
}

quint64 ModifierKey::chordFlags() const {
    // Every kind's flag except the key's own, that is, the modifiers whose presence makes a press
    // a chord. All five together are 0x9E0000, which for Right Control leaves 0x9A0000. Left
    // Control doesn't show up in it, as it shares the removed flag.
    return (shiftFlag | controlFlag | optionFlag | commandFlag | functionFlag) & ~kindFlag();
}

bool ModifierKey::isHeld(quint64 flags) const {
    // Without the kind's flag neither side is down, whatever the side bits say.
    if ((flags & kindFlag()) == 0) {
        return false;
    }
    // Fn has no side bits to look at, so its kind flag decides alone.
    if (value_ == fn) {
        return true;
    }
    const bool own = (flags & ownSideBit()) != 0;
    const bool other = (flags & otherSideBit()) != 0;
    // For Right Alt, 0x80040 is held by its own bit, and 0x80020 is not, since only the left key
    // is down. 0x80000 names no side and counts as held, and so does 0x80060 with both down.
    return own || !other;
}

// DictationShortcut::Modifiers

quint32 DictationShortcut::Modifiers::carbonFlags() const {
    // Translates the shortcut's own bits into Carbon's modifier masks; control with shift gives
    // 0x1200.
    quint32 flags = 0;
    if (contains(control)) {
        flags |= 0x1000;
    }
    if (contains(option)) {
        flags |= 0x800;
    }
    if (contains(shift)) {
        flags |= 0x200;
    }
    if (contains(command)) {
        flags |= 0x100;
    }
    return flags;
}

quint16 DictationShortcut::Modifiers::x11Mask() const {
    // Translates into the X11 state mask, with Alt taken as Mod1 (8) and Super as Mod4 (64).
    // Control with option gives 4 | 8 = 12.
    quint16 mask = 0;
    if (contains(control)) {
        mask |= 4;
    }
    if (contains(option)) {
        mask |= 8;
    }
    if (contains(shift)) {
        mask |= 1;
    }
    if (contains(command)) {
        mask |= 64;
    }
    return mask;
}

// DictationShortcut

DictationShortcut DictationShortcut::modifier(ModifierKey key) {
    // The key code and modifiers are unused in this form and stay zero.
    return {Kind::modifier, key, 0, {}};
}

DictationShortcut DictationShortcut::combo(quint16 keyCode, Modifiers modifiers) {
    // rightOption only fills the unused key field. Code that reads key_ has to check the kind
    // first.
    return {Kind::combo, ModifierKey::rightOption, keyCode, modifiers};
}

DictationShortcut DictationShortcut::defaultShortcut() {
    return modifier(ModifierKey::rightControl);
}

bool DictationShortcut::operator==(const DictationShortcut &other) const {
    if (kind_ != other.kind_) {
        return false;
    }
    // Only the fields that count for the kind are compared, so the filler values of the other form
    // play no part.
    if (kind_ == Kind::modifier) {
        return key_ == other.key_;
    }
    return keyCode_ == other.keyCode_ && modifiers_ == other.modifiers_;
}

QByteArray DictationShortcut::encode(const DictationShortcut &shortcut) {
    nlohmann::json json;
    // The outer key names the form and the inner object holds its values: the default becomes
    // {"modifier":{"_0":"rightControl"}}. decode expects exactly these names, so both must change
    // together.
    if (shortcut.kind_ == Kind::modifier) {
        json["modifier"] = {{"_0", shortcut.key_.rawValue().toStdString()}};
    } else {
        json["combo"] = {{"keyCode", shortcut.keyCode_}, {"modifiers", shortcut.modifiers_.rawValue}};
    }
    return QByteArray::fromStdString(json.dump());
}

std::optional<DictationShortcut> DictationShortcut::decode(const QByteArray &bytes) {
    // The last argument turns exceptions off. Malformed bytes then give a discarded value, which
    // is not an object and is rejected by the next check.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const bool hasModifier = json.contains("modifier");
    const bool hasCombo = json.contains("combo");
    if (hasModifier == hasCombo) {
        return std::nullopt; // none or both: "Invalid number of keys found, expected one."
    }
    if (hasModifier) {
        const nlohmann::json &inner = json["modifier"];
        // The type is checked before get, which would throw on a value that is not a string.
        if (!inner.is_object() || !inner.contains("_0") || !inner["_0"].is_string()) {
            return std::nullopt;
        }
        const std::optional<ModifierKey> key =
            ModifierKey::fromRawValue(QString::fromStdString(inner["_0"].get<std::string>()));
        if (!key) {
            return std::nullopt;
        }
        return modifier(*key);
    }
    const nlohmann::json &inner = json["combo"];
    if (!inner.is_object() || !inner.contains("keyCode") || !inner.contains("modifiers")) {
        return std::nullopt;
    }
    const nlohmann::json &keyCode = inner["keyCode"];
    const nlohmann::json &modifiers = inner["modifiers"];
    // Unsigned numbers are compared as unsigned, because one above the signed 64-bit range could
    // turn negative when read as qint64. Negative numbers, fractions such as 49.0 and other types
    // are refused.
    const auto inRange = [](const nlohmann::json &value, qint64 highest) {
        if (value.is_number_unsigned()) {
            return value.get<quint64>() <= static_cast<quint64>(highest);
        }
        return value.is_number_integer() && value.get<qint64>() >= 0 && value.get<qint64>() <= highest;
    };
    // The limits are those of quint16 and quint8, so the casts below lose nothing; unchecked, a
    // key code of 65536 would become 0.
    if (!inRange(keyCode, 65535) || !inRange(modifiers, 255)) {
        return std::nullopt;
    }
    return combo(static_cast<quint16>(keyCode.get<qint64>()), Modifiers{static_cast<quint8>(modifiers.get<qint64>())});
}

DictationShortcut DictationShortcut::load(platform::Preferences &preferences) {
    const std::optional<QByteArray> data = preferences.dataValue(storedKey);
    if (!data) {
        return defaultShortcut();
    }
    const std::optional<DictationShortcut> decoded = decode(*data);
    // A value can decode well and still be unusable, such as a letter with Shift alone, so problem
    // is asked too. The stored bytes are left as they are; only the returned shortcut is the
    // default.
    if (!decoded || problem(*decoded)) {
        return defaultShortcut();
    }
    return *decoded;
}

void DictationShortcut::save(const DictationShortcut &shortcut, platform::Preferences &preferences) {
    // Nothing is checked here: a combination that problem refuses is written all the same, and the
    // next load answers with the default.
    preferences.setValue(storedKey, encode(shortcut));
}

std::optional<QString> DictationShortcut::problem(const DictationShortcut &shortcut) {
    // Any modifier key may serve alone, so the checks below concern combinations only.
    if (shortcut.kind_ == Kind::modifier) {
        return std::nullopt;
    }
    // Tested before the modifiers are looked at, so Esc is refused in combinations such as
    // Ctrl+Esc too.
    if (shortcut.keyCode_ == 53) {
        return QStringLiteral("Esc cancels dictation, so it can't start it.");
    }
    if (ModifierKey::fromKeyCode(shortcut.keyCode_)) {
        return QStringLiteral("Press a key or a combination.");
    }
    // This must come before the modifier checks: it lets F5 alone and Shift+F5 through, which they
    // would refuse.
    if (isFunctionKey(shortcut.keyCode_)) {
        return std::nullopt;
    }
    // The test is for Shift and nothing else; Ctrl+Shift has another value and passes.
    if (shortcut.modifiers_.rawValue == Modifiers::shift) {
        return QStringLiteral("Add Ctrl, Alt or Super as well as Shift.");
    }
    if (shortcut.modifiers_.rawValue == 0) {
        return QStringLiteral("Add a modifier such as Ctrl or Alt.");
    }
    return std::nullopt;
}

std::optional<QString> DictationShortcut::note(const DictationShortcut &shortcut) {
    if (shortcut.kind_ != Kind::modifier) {
        return std::nullopt;
    }
    switch (shortcut.key_.value()) {
    case ModifierKey::rightOption:
        return QStringLiteral("Alt alone opens the menu bar in many apps, and AltGr types characters such as @ and €.");
    case ModifierKey::leftOption:
        return QStringLiteral("Alt alone opens the menu bar in many apps.");
    case ModifierKey::rightCommand:
    case ModifierKey::leftCommand:
        return QStringLiteral("Super alone opens the overview on GNOME and KDE.");
    case ModifierKey::rightShift:
    case ModifierKey::leftShift:
        return QStringLiteral("Shift is held for capitals, so a long hold before one starts dictation.");
    // The Control keys and Fn have no note.
    default:
        return std::nullopt;
    }
}

QString DictationShortcut::title(const DictationShortcut &shortcut, const platform::XkbKeymap *layout) {
    if (shortcut.kind_ == Kind::modifier) {
        return shortcut.key_.label();
    }
    // Control and shift with key code 49 give "Ctrl+Shift+Space". Only this form uses the layout,
    // which may be null.
    return symbols(shortcut.modifiers_) + keyName(shortcut.keyCode_, layout);
}

QString DictationShortcut::symbols(Modifiers modifiers) {
    // The order is fixed, whatever order the keys were pressed in. Each part ends in a plus sign
    // so the key's name can follow directly, and no modifiers give an empty string.
    QString text;
    if (modifiers.contains(Modifiers::control)) {
        text += QStringLiteral("Ctrl+");
    }
    if (modifiers.contains(Modifiers::option)) {
        text += QStringLiteral("Alt+");
    }
    if (modifiers.contains(Modifiers::shift)) {
        text += QStringLiteral("Shift+");
    }
    if (modifiers.contains(Modifiers::command)) {
        text += QStringLiteral("Super+");
    }
    return text;
}

QString DictationShortcut::keyName(quint16 keyCode, const platform::XkbKeymap *layout) {
    // The fixed names go first so that they stay the same under every layout. The last resort is
    // the number, as in "Key 200", so the result is never empty.
    if (const std::optional<int> number = functionKeyNumber(keyCode)) {
        return QStringLiteral("F") + QString::number(*number);
    }
    if (const std::optional<QString> name = specialKeyName(keyCode)) {
        return *name;
    }
    if (const std::optional<QString> character = layoutKeyName(keyCode, layout)) {
        // The prefix keeps a keypad digit apart from the same digit in the main row: "Keypad 1"
        // and "1".
        return isKeypadKey(keyCode) ? QStringLiteral("Keypad ") + *character : *character;
    }
    return QStringLiteral("Key ") + QString::number(keyCode);
}

std::optional<QString> DictationShortcut::layoutKeyName(quint16 keyCode, const platform::XkbKeymap *layout) {
    if (layout == nullptr) {
        return std::nullopt;
    }
    // The layout is asked by X key code, so the shortcut's key code is translated first; a code
    // without an X counterpart has no layout name.
    const std::optional<quint32> position = DictationKeyTable::xKeycode(keyCode);
    if (!position) {
        return std::nullopt;
    }
    // Trimming turns a text of nothing but white space into an empty one, which then counts as no
    // name.
    QString text = layout->text(*position).trimmed();
    if (text.isEmpty() && isKeypadKey(keyCode)) {
        // A PC keypad's level 1 is its navigation keys (KP_End ...); its digits are where Num Lock
        // puts them, the second level.
        text = layout->text(*position, 1).trimmed();
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Letters are shown as printed on the keys: a layout text of "q" becomes "Q".
    return text.toUpper();
}

bool DictationShortcut::isFunctionKey(quint16 keyCode) {
    return functionKeyNumbers().contains(keyCode);
}

std::optional<int> DictationShortcut::functionKeyNumber(quint16 keyCode) {
    const auto found = functionKeyNumbers().constFind(keyCode);
    if (found == functionKeyNumbers().cend()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QString> DictationShortcut::specialKeyName(quint16 keyCode) {
    const auto found = specialKeyNames().constFind(keyCode);
    if (found == specialKeyNames().cend()) {
        return std::nullopt;
    }
    return *found;
}

bool DictationShortcut::isKeypadKey(quint16 keyCode) {
    return keypadKeyCodes().contains(keyCode);
}

} // namespace tarnwick
