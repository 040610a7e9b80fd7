/*
 * Translates key codes both ways through two hash tables, each built on first use. The pair list
 * is the only source: the reverse table is derived from it, so editing a pair changes both
 * directions. Lookups give an empty optional for a code without a pair, and modifierFlags builds
 * on them to turn a set of pressed X key codes into one flags word.
 */
#include "dictation/DictationKeyTable.h"

#include "dictation/DictationShortcut.h"

#include <QHash>

#include <utility>

namespace tarnwick {

namespace {

// Apple virtual key code → Linux evdev key code, by position on the keyboard.
const QHash<quint16, quint32> &evdevCodes() {
    static const QHash<quint16, quint32> table = [] {
        static constexpr std::pair<quint16, quint32> entries[] = {
            {0, 30},    {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},    {6, 44},    {7, 45},    {8, 46},
            {9, 47},    {10, 86},   {11, 48},   {12, 16},   {13, 17},   {14, 18},   {15, 19},   {16, 21},   {17, 20},
            {18, 2},    {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},    {24, 13},   {25, 10},   {26, 8},
            {27, 12},   {28, 9},    {29, 11},   {30, 27},   {31, 24},   {32, 22},   {33, 26},   {34, 23},   {35, 25},
            {36, 28},   {37, 38},   {38, 36},   {39, 40},   {40, 37},   {41, 39},   {42, 43},   {43, 51},   {44, 53},
            {45, 49},   {46, 50},   {47, 52},   {48, 15},   {49, 57},   {50, 41},   {51, 14},   {53, 1},    {54, 126},
            {55, 125},  {56, 42},   {57, 58},   {58, 56},   {59, 29},   {60, 54},   {61, 100},  {62, 97},   {64, 187},
            {65, 83},   {67, 55},   {69, 78},   {71, 69},   {72, 115},  {73, 114},  {74, 113},  {75, 98},   {76, 96},
            {78, 74},   {79, 188},  {80, 189},  {81, 117},  {82, 82},   {83, 79},   {84, 80},   {85, 81},   {86, 75},
            {87, 76},   {88, 77},   {89, 71},   {90, 190},  {91, 72},   {92, 73},   {93, 124},  {94, 89},   {95, 121},
            {96, 63},   {97, 64},   {98, 65},   {99, 61},   {100, 66},  {101, 67},  {103, 87},  {105, 183}, {106, 186},
            {107, 184}, {109, 68},  {110, 127}, {111, 88},  {113, 185}, {114, 110}, {115, 102}, {116, 104}, {117, 111},
            {118, 62},  {119, 107}, {120, 60},  {121, 109}, {122, 59},  {123, 105}, {124, 106}, {125, 108}, {126, 103},
        };
        QHash<quint16, quint32> made;
        for (const auto &[keyCode, evdev] : entries) {
            made.insert(keyCode, evdev);
        }
        return made;
    }();
    return table;
}

const QHash<quint32, quint16> &keyCodes() {
    // The lambda runs once, at the first call, and later calls share the table by const reference.
    static const QHash<quint32, quint16> table = [] {
        QHash<quint32, quint16> made;
        for (auto it = evdevCodes().cbegin(); it != evdevCodes().cend(); ++it) {
            // Key code 0 maps to evdev 30, so it is stored here under 38. An evdev code used by
            // two pairs would keep only one of them here, depending on hash order, so each must
            // stay unique in the list.
            made.insert(it.value() + 8, it.key());
        }
        return made;
    }();
    return table;
}

} // namespace

std::optional<quint32> DictationKeyTable::evdevCode(quint16 keyCode) {
    const auto found = evdevCodes().constFind(keyCode);
    if (found == evdevCodes().cend()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<quint32> DictationKeyTable::xKeycode(quint16 keyCode) {
    if (const std::optional<quint32> evdev = evdevCode(keyCode)) {
        return *evdev + 8;
    }
    return std::nullopt;
}

// Zero is a valid result (X key code 38 gives 0), so callers must test whether the optional holds
// a value, not whether the value is nonzero.
std::optional<quint16> DictationKeyTable::keyCode(quint32 xKeycode) {
    const auto found = keyCodes().constFind(xKeycode);
    if (found == keyCodes().cend()) {
        return std::nullopt;
    }
    return *found;
}

quint64 DictationKeyTable::modifierFlags(const QSet<quint32> &xKeycodesDown) {
    quint64 flags = 0;
    for (const ModifierKey key : ModifierKey::allCases()) {
        const std::optional<quint32> code = xKeycode(key.keyCode());
        // A modifier without a table entry has no X key code to look for, so it never adds flags.
        if (code && xKeycodesDown.contains(*code)) {
            // Two held keys that share a kind flag set it once, while each adds its own side bit.
            flags |= key.kindFlag() | key.ownSideBit();
        }
    }
    return flags;
}

} // namespace tarnwick
