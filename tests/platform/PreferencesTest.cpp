/*
 * Exercises the preferences store against real files in a temporary home. Values go in through one
 * Preferences object and are read back from its memory, from the raw JSON, or through a second
 * object on the same path, which shows what really reached the disk. Where the type counts as much
 * as the value, comparisons go through sameTyped. Except in the test of the shared object, a
 * TempHome is created before Paths is asked for the file, because the path follows the home in
 * force at that moment.
 */
#include "platform/Preferences.h"

#include "platform/Paths.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tarnwick::platform::Paths;
using tarnwick::platform::Preferences;
using tarnwick::test::TempHome;

namespace {

// Equal values of the same type, all the way down: QVariant's own == calls true equal to 1.
::testing::AssertionResult sameTyped(const QVariant &actual, const QVariant &expected, const QString &where = {}) {
    // Comparing the types first lets the code below switch on the expected type and convert both
    // sides alike. The text in where grows on the way down, for example to "from
    // disk.inner.list[0]" for the Boolean deep inside nestedDictionary, so a failure names its
    // exact place.
    if (actual.metaType() != expected.metaType()) {
        return ::testing::AssertionFailure() << where.toStdString() << ": type " << actual.metaType().name()
                                             << ", expected " << expected.metaType().name();
    }
    switch (expected.metaType().id()) {
    case QMetaType::QVariantList: {
        const QVariantList a = actual.toList();
        const QVariantList e = expected.toList();
        if (a.size() != e.size()) {
            return ::testing::AssertionFailure() << where.toStdString() << ": " << a.size() << " items";
        }
        for (qsizetype i = 0; i < a.size(); ++i) {
            // The first mismatch ends the walk, and its message is passed up unchanged.
            if (auto result = sameTyped(a[i], e[i], where + QStringLiteral("[%1]").arg(i)); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }
    case QMetaType::QVariantMap: {
        const QVariantMap a = actual.toMap();
        const QVariantMap e = expected.toMap();
        // QVariantMap keeps its keys sorted, so equal key lists mean the same set of keys, and the
        // lookups below cannot miss.
        if (a.keys() != e.keys()) {
            return ::testing::AssertionFailure() << where.toStdString() << ": keys differ";
        }
        for (auto it = e.cbegin(); it != e.cend(); ++it) {
            if (auto result = sameTyped(a.value(it.key()), it.value(), where + QLatin1Char('.') + it.key()); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }
    case QMetaType::Double: {
        const double a = actual.toDouble();
        const double e = expected.toDouble();
        // NaN is unequal to itself and -0.0 equals 0.0 under ==, so both need extra care: two NaNs
        // match, and two zeros match only with the same sign.
        if ((std::isnan(a) && std::isnan(e)) || (a == e && std::signbit(a) == std::signbit(e))) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << where.toStdString() << ": " << a << ", expected " << e;
    }
    default:
        // The types are known to be equal here, so QVariant's conversion between types cannot blur
        // the result.
        if (actual == expected) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << where.toStdString() << ": " << actual.toString().toStdString()
                                             << ", expected " << expected.toString().toStdString();
    }
}

// A file that cannot be opened reads the same as an empty one. Callers compare with known content,
// which tells the two apart.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// parse() throws on invalid JSON, and also on the empty bytes that readAll gives for a missing
// file, so a test fails here rather than going on with an empty value.
nlohmann::json fileJson(const QString &path) {
    const QByteArray bytes = readAll(path);
    return nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
}

// The mask drops the file type and keeps the permission bits. info starts out zeroed, so a failed
// stat gives 0, which matches neither of the expected modes.
mode_t modeOf(const QString &path) {
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Every emission of a one-string signal, in order.
struct Emissions {
    // The signal is a parameter so that valueChanged and writeFailed can share one collector. The
    // lambda writes through this, so the object must stay at its address while the preferences can
    // still emit.
    template <typename Signal> Emissions(Preferences &preferences, Signal signal) {
        QObject::connect(&preferences, signal, [this](const QString &text) { texts.append(text); });
    }
    qsizetype count() const { return texts.size(); }
    QStringList texts;
};

// Finds files that were set aside by the start of their name. The stamp that follows it is checked
// in the test of the damage table.
QStringList damagedCopies(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("preferences.json.damaged-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// ---- Types ------------------------------------------------------------------------------------------

struct TypeCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique there and consist of letters, digits or underscores.
    const char *name;
    QVariant stored;
    QVariant expected; // the value and the type it reads back as
};

class PreferencesTypes : public ::testing::TestWithParam<TypeCase> {};

// Reads each value twice, from memory and from the file. The first object is destroyed before the
// second one loads, so the second read can come only from disk. Both expect the same type, which
// means that a value takes its final type in setValue and not at the next load.
TEST_P(PreferencesTypes, AValueReadsBackWithItsTypeBeforeAndAfterAReload) {
    const TypeCase &c = GetParam();
    TempHome home;
    const QString path = Paths::preferencesFile();
    {
        Preferences preferences(path);
        preferences.setValue(QStringLiteral("key"), c.stored);
        EXPECT_TRUE(sameTyped(preferences.value(QStringLiteral("key")), c.expected, QStringLiteral("in memory")));
        EXPECT_TRUE(preferences.lastWriteError().isEmpty()) << preferences.lastWriteError().toStdString();
    }
    Preferences reloaded(path);
    EXPECT_EQ(reloaded.keys(), QStringList{QStringLiteral("key")});
    EXPECT_TRUE(sameTyped(reloaded.value(QStringLiteral("key")), c.expected, QStringLiteral("from disk")));
}

// Several values differ in little but their type, such as 2, 2.0 and "2", or true and "true", so
// losing a type at any depth would show. The explicit length of blob keeps its leading zero byte,
// at which a plain C string would end.
const QVariantMap nestedDictionary{
    {QStringLiteral("flag"), false},
    {QStringLiteral("count"), qint64(2)},
    {QStringLiteral("ratio"), 2.0},
    {QStringLiteral("name"), QStringLiteral("2")},
    {QStringLiteral("blob"), QByteArray("\x00\x01", 2)},
    {QStringLiteral("inner"), QVariantMap{{QStringLiteral("list"), QVariantList{true, QStringLiteral("true")}}}},
};

// Integers come back as qint64 whatever width went in, a float as a double, a string list as a
// list of values, and a hash as a map. The largest qint64 is not exact as a double, so passing it
// through one would change it. NaN and the infinities have no number form in JSON, yet must return
// as doubles. 1.5f is exact in both floating types, so the widened value compares equal.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesTypes,
    ::testing::Values(
        TypeCase{"True", true, true}, TypeCase{"False", false, false}, TypeCase{"Int", 3, qint64(3)},
        TypeCase{"UInt", 7u, qint64(7)}, TypeCase{"Zero", 0, qint64(0)},
        TypeCase{"Largest", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        TypeCase{"Smallest", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        TypeCase{"UnsignedInRange", QVariant(quint64(1) << 62), qint64(1) << 62}, TypeCase{"WholeDouble", 3.0, 3.0},
        TypeCase{"Fraction", 0.1, 0.1}, TypeCase{"NegativeZero", -0.0, -0.0}, TypeCase{"Float", 1.5f, 1.5},
        TypeCase{"TinyDouble", 5e-324, 5e-324}, TypeCase{"NaN", std::nan(""), std::nan("")},
        TypeCase{"Infinity", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
        TypeCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
        TypeCase{"StringTrue", QStringLiteral("true"), QStringLiteral("true")},
        TypeCase{"StringNumber", QStringLiteral("3"), QStringLiteral("3")},
        TypeCase{"EmptyString", QString(), QString()},
        TypeCase{"Unicode", QStringLiteral(u"café ☕ 𝄞 \"quoted\" \\ /"), QStringLiteral(u"café ☕ 𝄞 \"quoted\" \\ /")},
        TypeCase{"Data", QByteArray("\x00\xff{\"json\"}\n", 11), QByteArray("\x00\xff{\"json\"}\n", 11)},
        TypeCase{"EmptyData", QByteArray(""), QByteArray("")},
        TypeCase{"DataOfText", QByteArray("true"), QByteArray("true")},
        TypeCase{"StringList", QStringList{QStringLiteral("a"), QStringLiteral("1")},
                 QVariantList{QStringLiteral("a"), QStringLiteral("1")}},
        TypeCase{"EmptyArray", QVariantList{}, QVariantList{}},
        TypeCase{
            "MixedArray",
            QVariantList{1, 1.0, true, QStringLiteral("x"), QByteArray("x"), QVariantList{false}, nestedDictionary},
            QVariantList{qint64(1), 1.0, true, QStringLiteral("x"), QByteArray("x"), QVariantList{false},
                         nestedDictionary}},
        TypeCase{"EmptyDictionary", QVariantMap{}, QVariantMap{}},
        TypeCase{"Dictionary", nestedDictionary, nestedDictionary},
        TypeCase{"Hash", QVariantHash{{QStringLiteral("n"), 1}}, QVariantMap{{QStringLiteral("n"), qint64(1)}}}),
    [](const auto &test) { return std::string(test.param.name); });

// Stores one key for each type and reads it with fitting and unfitting accessors. A type that does
// not fit gives nullopt, the same as a missing key. The one widening is from integer to double: 3
// reads as 3.0, but 2.5 does not read as an integer.
TEST(Preferences, TypedReadsNeverConvert) {
    TempHome home;
    Preferences preferences(Paths::preferencesFile());
    preferences.setValue(QStringLiteral("bool"), true);
    preferences.setValue(QStringLiteral("string"), QStringLiteral("true"));
    preferences.setValue(QStringLiteral("integer"), 3);
    preferences.setValue(QStringLiteral("double"), 2.5);
    preferences.setValue(QStringLiteral("data"), QByteArray("abc"));
    preferences.setValue(QStringLiteral("array"), QVariantList{1});
    preferences.setValue(QStringLiteral("dictionary"), QVariantMap{{QStringLiteral("a"), 1}});

    EXPECT_EQ(preferences.boolValue(QStringLiteral("bool")), true);
    EXPECT_EQ(preferences.boolValue(QStringLiteral("string")), std::nullopt) << "the string \"true\" is no Boolean";
    EXPECT_EQ(preferences.boolValue(QStringLiteral("integer")), std::nullopt);
    EXPECT_EQ(preferences.boolValue(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(preferences.integerValue(QStringLiteral("integer")), 3);
    EXPECT_EQ(preferences.integerValue(QStringLiteral("double")), std::nullopt);
    EXPECT_EQ(preferences.integerValue(QStringLiteral("bool")), std::nullopt);
    EXPECT_EQ(preferences.doubleValue(QStringLiteral("double")), 2.5);
    EXPECT_EQ(preferences.doubleValue(QStringLiteral("integer")), 3.0) << "an integer reads as a double too";
    EXPECT_EQ(preferences.doubleValue(QStringLiteral("bool")), std::nullopt);
    EXPECT_EQ(preferences.stringValue(QStringLiteral("string")), QStringLiteral("true"));
    EXPECT_EQ(preferences.stringValue(QStringLiteral("data")), std::nullopt);
    EXPECT_EQ(preferences.dataValue(QStringLiteral("data")), QByteArray("abc"));
    EXPECT_EQ(preferences.dataValue(QStringLiteral("string")), std::nullopt);
    ASSERT_TRUE(preferences.arrayValue(QStringLiteral("array")).has_value());
    // The int in the list was widened to qint64 when it was stored, so a plain 1 on the expected
    // side would fail the type check.
    EXPECT_TRUE(sameTyped(*preferences.arrayValue(QStringLiteral("array")), QVariantList{qint64(1)}));
    EXPECT_EQ(preferences.arrayValue(QStringLiteral("dictionary")), std::nullopt);
    ASSERT_TRUE(preferences.dictionaryValue(QStringLiteral("dictionary")).has_value());
    EXPECT_EQ(preferences.dictionaryValue(QStringLiteral("array")), std::nullopt);
    EXPECT_TRUE(preferences.contains(QStringLiteral("bool")));
    EXPECT_FALSE(preferences.contains(QStringLiteral("missing")));
    EXPECT_FALSE(preferences.value(QStringLiteral("missing")).isValid());
}

TEST(Preferences, TheFileTagsEveryValueWithItsType) {
    TempHome home;
    Preferences preferences(Paths::preferencesFile());
    preferences.setValue(QStringLiteral("flag"), true);
    preferences.setValue(QStringLiteral("text"), QStringLiteral("true"));
    preferences.setValue(QStringLiteral("whole"), 3.0);
    preferences.setValue(QStringLiteral("bytes"), QByteArray("hi"));
    preferences.setValue(QStringLiteral("list"), QVariantList{1});
    // The file is read while the object is still alive, so each change must be written within
    // setValue and not on destruction.
    const nlohmann::json root = fileJson(Paths::preferencesFile());
    EXPECT_EQ(root["flag"], (nlohmann::json{{"type", "bool"}, {"value", true}}));
    EXPECT_EQ(root["text"], (nlohmann::json{{"type", "string"}, {"value", "true"}}));
    EXPECT_EQ(root["whole"]["type"], "double");
    // The value has to be written with its fraction. A bare 3 would be parsed as an integer and
    // fail this check.
    EXPECT_TRUE(root["whole"]["value"].is_number_float());
    // Bytes are stored as Base64 text, since a JSON string cannot hold arbitrary bytes: "hi"
    // becomes "aGk=".
    EXPECT_EQ(root["bytes"], (nlohmann::json{{"type", "data"}, {"value", "aGk="}}));
    // Items inside a list carry their own tags, which is what lets nested values keep their types.
    EXPECT_EQ(root["list"], (nlohmann::json{{"type", "array"},
                                            {"value", nlohmann::json::array({{{"type", "integer"}, {"value", 1}}})}}));
}

TEST(Preferences, TheFileIsPrivateInAPrivateFolder) {
    TempHome home;
    Preferences preferences(Paths::preferencesFile());
    preferences.setValue(QStringLiteral("token"), QStringLiteral("secret"));
    EXPECT_EQ(modeOf(Paths::preferencesFile()), 0600u);
    EXPECT_EQ(modeOf(Paths::configFolder()), 0700u);
    // The exact listing, hidden entries included, shows that a write leaves no temporary file
    // behind.
    EXPECT_EQ(QDir(Paths::configFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("preferences.json")});
}

TEST(Preferences, UnsupportedValuesAreIgnoredWithoutAWrite) {
    TempHome home;
    Preferences preferences(Paths::preferencesFile());
    Emissions changes(preferences, &Preferences::valueChanged);
    // A list and a map can be stored as such, but one unsupported item inside spoils the whole
    // value. The last entry is an unsigned number beyond the range of qint64; one that fits, such
    // as 2 to the power of 62, is accepted in the table of types.
    const QVariant unsupported[] = {
        QDateTime::currentDateTimeUtc(),
        QUrl(QStringLiteral("https://example.com")),
        QVariantList{1, QUrl()},
        QVariantMap{{QStringLiteral("when"), QDateTime()}},
        QVariant(std::numeric_limits<quint64>::max()),
    };
    for (const QVariant &value : unsupported) {
        EXPECT_FALSE(Preferences::isStorable(value)) << value.metaType().name();
        preferences.setValue(QStringLiteral("key"), value);
    }
    EXPECT_FALSE(preferences.contains(QStringLiteral("key")));
    EXPECT_EQ(changes.count(), 0);
    // There is no file at all, so an ignored value does not even cause an empty set to be written.
    EXPECT_FALSE(QFile::exists(Paths::preferencesFile()));

    preferences.setValue(QStringLiteral("key"), 1);
    // Unlike an invalid QVariant, which removes the key, an unsupported value changes nothing.
    preferences.setValue(QStringLiteral("key"), QUrl(QStringLiteral("https://example.com")));
    EXPECT_EQ(preferences.integerValue(QStringLiteral("key")), 1) << "an unsupported value leaves the old one";
    EXPECT_TRUE(Preferences::isStorable(QVariantList{1, QStringLiteral("a")}));
}

// ---- Change signal ----------------------------------------------------------------------------------

TEST(Preferences, ValueChangedComesOncePerRealChange) {
    TempHome home;
    Preferences preferences(Paths::preferencesFile());
    QStringList seen;
    QObject::connect(&preferences, &Preferences::valueChanged, [&](const QString &key) { seen.append(key); });

    preferences.setValue(QStringLiteral("a"), true);
    preferences.setValue(QStringLiteral("a"), true);
    EXPECT_EQ(seen, QStringList{QStringLiteral("a")});
    preferences.setValue(QStringLiteral("a"), 1); // same "truth", another type: a change
    preferences.setValue(QStringLiteral("a"), qint64(1));
    preferences.setValue(QStringLiteral("a"), 1.0);
    preferences.setValue(QStringLiteral("a"), 1.0);
    preferences.setValue(QStringLiteral("list"), QVariantList{1, QVariantMap{{QStringLiteral("k"), true}}});
    preferences.setValue(QStringLiteral("list"), QVariantList{1, QVariantMap{{QStringLiteral("k"), true}}});
    preferences.setValue(QStringLiteral("list"), QVariantList{1, QVariantMap{{QStringLiteral("k"), 1}}});
    preferences.setValue(QStringLiteral("nan"), std::nan(""));
    preferences.setValue(QStringLiteral("nan"), std::nan(""));
    // The key "a" signals three times, for true, 1 and 1.0. Storing qint64(1) after 1 is no
    // change, since both are held as qint64. The list signals when it is first set and again when
    // the true deep inside turns into 1. The second NaN is silent, so here NaN counts as equal to
    // NaN.
    EXPECT_EQ(seen, (QStringList{"a", "a", "a", "list", "list", "nan"}));

    seen.clear();
    preferences.remove(QStringLiteral("a"));
    preferences.remove(QStringLiteral("a"));
    preferences.setValue(QStringLiteral("list"), QVariant()); // an invalid value removes
    preferences.setValue(QStringLiteral("list"), QVariant());
    // The second removal of each key finds nothing and stays silent, whichever of the two ways was
    // used.
    EXPECT_EQ(seen, (QStringList{"a", "list"}));
    EXPECT_EQ(preferences.keys(), QStringList{QStringLiteral("nan")});
    // A new object finds the same single key, so removals reach the file as well as the memory.
    EXPECT_EQ(Preferences(Paths::preferencesFile()).keys(), QStringList{QStringLiteral("nan")});
}

TEST(Preferences, ReloadSignalsExactlyTheKeysThatChangedOnDisk) {
    TempHome home;
    Preferences mine(Paths::preferencesFile());
    mine.setValue(QStringLiteral("kept"), QStringLiteral("same"));
    mine.setValue(QStringLiteral("changed"), 1);
    mine.setValue(QStringLiteral("retyped"), true);
    mine.setValue(QStringLiteral("removed"), 1);
    {
        // A second object on the same file plays the part of another writer. Its changes are on
        // disk before mine reloads.
        Preferences other(Paths::preferencesFile());
        other.setValue(QStringLiteral("changed"), 2);
        other.setValue(QStringLiteral("retyped"), 1);
        other.remove(QStringLiteral("removed"));
        other.setValue(QStringLiteral("added"), QByteArray("new"));
    }
    QStringList seen;
    // Connected only now, so that the signals for the four values set above are not in the list.
    QObject::connect(&mine, &Preferences::valueChanged, [&](const QString &key) { seen.append(key); });
    mine.reload();
    // The signals come in key order. "kept" is absent because its value is the same, while
    // "retyped" counts as changed although true and 1 convert into each other.
    EXPECT_EQ(seen, (QStringList{"added", "changed", "removed", "retyped"}));
    EXPECT_EQ(mine.integerValue(QStringLiteral("changed")), 2);
    EXPECT_EQ(mine.integerValue(QStringLiteral("retyped")), 1);
    EXPECT_FALSE(mine.contains(QStringLiteral("removed")));
    EXPECT_EQ(mine.dataValue(QStringLiteral("added")), QByteArray("new"));
    seen.clear();
    // This reload compares with what the previous one loaded, so there is nothing left to report.
    mine.reload();
    EXPECT_TRUE(seen.isEmpty());
}

// ---- Damaged files ----------------------------------------------------------------------------------

struct DamageCase {
    const char *name;
    // The exact content of the file. It is held as bytes because some cases contain invalid UTF-8
    // or a zero byte.
    QByteArray bytes;
};

class PreferencesDamage : public ::testing::TestWithParam<DamageCase> {};

// Follows a damaged file from loading to recovery: construction alone moves it aside, and the
// first setValue then writes a new file that holds just that key.
TEST_P(PreferencesDamage, ADamagedFileReadsAsEmptyIsKeptAsideAndANewOneIsWritten) {
    const DamageCase &c = GetParam();
    TempHome home;
    const QString path = home.write(QStringLiteral(".config/Tarnwick/preferences.json"), c.bytes, 0600);

    Preferences preferences(path);
    EXPECT_TRUE(preferences.keys().isEmpty());
    EXPECT_FALSE(QFile::exists(path)) << "the damaged file is moved, not left to be overwritten";
    const QStringList aside = damagedCopies(Paths::configFolder());
    ASSERT_EQ(aside.size(), 1);
    // The stamp is a date and a time in UTC without separators, which also keeps characters such
    // as colons out of the file name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^preferences\\.json\\.damaged-\\d{8}T\\d{6}Z$"))
                    .match(aside.first())
                    .hasMatch())
        << aside.first().toStdString();
    const QString asidePath = Paths::configFolder() + QLatin1Char('/') + aside.first();
    // The copy is compared byte for byte, so it must be the original and not what the parser made
    // of it.
    EXPECT_EQ(readAll(asidePath), c.bytes);

    preferences.setValue(QStringLiteral("fresh"), true);
    EXPECT_TRUE(preferences.lastWriteError().isEmpty());
    EXPECT_EQ(fileJson(path), (nlohmann::json{{"fresh", {{"type", "bool"}, {"value", true}}}}));
    EXPECT_EQ(readAll(asidePath), c.bytes) << "the copy aside is never touched again";
    EXPECT_EQ(damagedCopies(Paths::configFolder()).size(), 1);
    EXPECT_EQ(Preferences(path).boolValue(QStringLiteral("fresh")), true);
}

// The cases range from bytes that are not JSON, through JSON whose top level is no object, to
// entries whose tag and value do not fit each other. BadNestedItem shows that items inside a list
// are checked too. TooDeep nests 100 tagged arrays around an empty one's contents; it is well
// formed and correctly tagged, so its depth is the reason it is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesDamage,
    ::testing::Values(
        DamageCase{"InvalidJson", "{\"flag\": {\"type\": \"bool\", \"value\": tr"},
        DamageCase{"TopLevelArray", "[{\"type\": \"bool\", \"value\": true}]"},
        DamageCase{"TopLevelString", "\"preferences\""}, DamageCase{"TopLevelNull", "null"},
        DamageCase{"NotUtf8", "{\"k\": {\"type\": \"string\", \"value\": \"\xff\xfe\"}}"},
        DamageCase{"Binary", QByteArray("\x00\x01\x02\x03garbage", 11)},
        DamageCase{"UntaggedValues", "{\"flag\": true}"},
        DamageCase{"UnknownType", "{\"when\": {\"type\": \"date\", \"value\": 0}}"},
        DamageCase{"WrongValueForType", "{\"n\": {\"type\": \"integer\", \"value\": \"3\"}}"},
        DamageCase{"FractionAsInteger", "{\"n\": {\"type\": \"integer\", \"value\": 1.5}}"},
        DamageCase{"BadBase64", "{\"d\": {\"type\": \"data\", \"value\": \"not base64!\"}}"},
        DamageCase{"BadNestedItem", "{\"a\": {\"type\": \"array\", \"value\": [{\"type\": \"bool\", \"value\": 1}]}}"},
        DamageCase{"TooDeep", QByteArray(R"({"a": )") + QByteArray(R"({"type": "array", "value": [)").repeated(100) +
                                  QByteArray("]}").repeated(100) + "}"}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(Preferences, EntriesThatStillDecodeAreKeptFromAPartlyDamagedFile) {
    TempHome home;
    const QByteArray bytes = R"({"good": {"type": "bool", "value": true},
                                 "bad": {"type": "bool", "value": "yes"},
                                 "text": {"type": "string", "value": "kept"}})";
    const QString path = home.write(QStringLiteral(".config/Tarnwick/preferences.json"), bytes, 0600);
    // Construction does both steps without a setValue: it moves the complete original aside, then
    // writes back the two entries that decoded. "bad" is tagged as a Boolean but holds a string,
    // so it alone is dropped.
    Preferences preferences(path);
    EXPECT_EQ(preferences.keys(), (QStringList{"good", "text"}));
    const QStringList aside = damagedCopies(Paths::configFolder());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(Paths::configFolder() + QLatin1Char('/') + aside.first()), bytes);
    EXPECT_EQ(Preferences(path).keys(), (QStringList{"good", "text"})) << "what decoded was written back";
    EXPECT_EQ(damagedCopies(Paths::configFolder()).size(), 1) << "reading the repaired file moves nothing";
}

TEST(Preferences, AnEmptyOrMissingFileIsSimplyEmpty) {
    TempHome home;
    // First there is no file, then one with nothing but white space. Neither counts as damage,
    // unlike the file holding null in the table above.
    EXPECT_TRUE(Preferences(Paths::preferencesFile()).keys().isEmpty());
    const QString path = home.write(QStringLiteral(".config/Tarnwick/preferences.json"), " \n", 0600);
    EXPECT_TRUE(Preferences(path).keys().isEmpty());
    EXPECT_TRUE(damagedCopies(Paths::configFolder()).isEmpty()) << "nothing there worth keeping";
}

TEST(Preferences, ReloadOfAFileDamagedMeanwhileEmptiesAndSignalsEveryKey) {
    TempHome home;
    Preferences preferences(Paths::preferencesFile());
    preferences.setValue(QStringLiteral("a"), 1);
    preferences.setValue(QStringLiteral("b"), 2);
    // The file is replaced behind the object's back, which still holds both keys. "[]" is valid
    // JSON, but its top level is no object, so it counts as damage.
    home.write(QStringLiteral(".config/Tarnwick/preferences.json"), "[]", 0600);
    QStringList seen;
    QObject::connect(&preferences, &Preferences::valueChanged, [&](const QString &key) { seen.append(key); });
    preferences.reload();
    // Both keys are gone after the reload, and a key that disappears is a change like any other.
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
    EXPECT_TRUE(preferences.keys().isEmpty());
    EXPECT_EQ(damagedCopies(Paths::configFolder()).size(), 1);
}

// ---- Write failures ---------------------------------------------------------------------------------

TEST(Preferences, AnUnwritableLocationKeepsValuesInMemoryAndReportsTheFailure) {
    TempHome home;
    // The config folder is a regular file: nothing can be created below it.
    const QString blocker = home.write(QStringLiteral(".config/Tarnwick"), "in the way");
    Preferences preferences(Paths::preferencesFile());
    // Loading through the blocked path is treated like a missing file. The trouble is reported
    // when a write is tried.
    EXPECT_TRUE(preferences.keys().isEmpty());
    Emissions failures(preferences, &Preferences::writeFailed);
    Emissions changes(preferences, &Preferences::valueChanged);

    preferences.setValue(QStringLiteral("a"), true);
    EXPECT_EQ(preferences.boolValue(QStringLiteral("a")), true);
    // The value did change in memory, so valueChanged is emitted although the write failed.
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(failures.count(), 1);
    const QString text = failures.texts.first();
    // The message has to name the path in the way and give the system's reason, here ENOTDIR
    // because a file stands where a folder is needed.
    EXPECT_TRUE(text.contains(blocker)) << text.toStdString();
    EXPECT_TRUE(text.contains(qt_error_string(ENOTDIR))) << text.toStdString();
    EXPECT_EQ(preferences.lastWriteError(), text);

    preferences.setValue(QStringLiteral("b"), QStringLiteral("two"));
    // A second change brings a second report: each change tries to write again instead of giving
    // up after the first failure.
    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(readAll(blocker), "in the way");

    // Once the way is clear, the next change writes everything held in memory.
    ASSERT_TRUE(QFile::remove(blocker));
    preferences.setValue(QStringLiteral("c"), 3);
    // The count stays at 2 and the error text is cleared, so lastWriteError() describes the latest
    // write and not the last failure.
    EXPECT_EQ(failures.count(), 2);
    EXPECT_TRUE(preferences.lastWriteError().isEmpty());
    EXPECT_EQ(Preferences(Paths::preferencesFile()).keys(), (QStringList{"a", "b", "c"}));
}

TEST(Preferences, AFolderWhereTheFileShouldBeIsReportedAndLeftAlone) {
    TempHome home;
    // This makes preferences.json itself a folder with something in it, which can be neither read
    // as a file nor replaced by renaming a file over it.
    home.mkdir(QStringLiteral(".config/Tarnwick/preferences.json/inside"));
    Preferences preferences(Paths::preferencesFile());
    EXPECT_TRUE(preferences.keys().isEmpty());
    Emissions failures(preferences, &Preferences::writeFailed);
    preferences.setValue(QStringLiteral("a"), 1);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(preferences.integerValue(QStringLiteral("a")), 1);
    EXPECT_TRUE(QFileInfo(Paths::preferencesFile() + QStringLiteral("/inside")).isDir());
    // A folder is not taken for a damaged file, so it is not moved aside and its content stays in
    // place.
    EXPECT_TRUE(damagedCopies(Paths::configFolder()).isEmpty());
}

// ---- Sharing ----------------------------------------------------------------------------------------

TEST(Preferences, SharedIsTheApplicationsDomain) {
    // There is no TempHome here, because the shared object outlives this test while a temporary
    // home would not.
    Preferences &shared = Preferences::shared();
    EXPECT_EQ(&shared, &Preferences::shared());
    EXPECT_EQ(shared.filePath(), Paths::preferencesFile());
}

TEST(Preferences, ChangesFromSeveralThreadsAllReachTheFile) {
    TempHome home;
    Preferences preferences(Paths::preferencesFile());
    // Without a context object the lambda runs in whichever thread emits the signal, so the
    // counter has to be atomic.
    std::atomic<int> signalled = 0;
    QObject::connect(&preferences, &Preferences::valueChanged, [&](const QString &) { ++signalled; });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads started
        // earlier are running.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Each thread writes its own keys, t0-0 to t3-24 in all. 4 threads with 25 keys
                // give 100 changes, and no two of them concern the same key.
                preferences.setValue(QStringLiteral("t%1-%2").arg(t).arg(i), i);
                (void)preferences.value(QStringLiteral("t0-0"));
            }
        });
    }
    for (auto &writer : writers) {
        // The counts below are final only once all the writers have ended, and a std::thread must
        // be joined before it is destroyed.
        writer.join();
    }
    EXPECT_EQ(signalled, 100);
    EXPECT_EQ(preferences.keys().size(), 100);
    // If overlapping writes could overwrite each other with an older state, keys would be missing
    // on disk even though memory held all 100.
    EXPECT_EQ(Preferences(Paths::preferencesFile()).keys().size(), 100);
}

// ---- Links ------------------------------------------------------------------------------------------

TEST(Preferences, ALinkedFileStaysALinkAndDamageBehindItIsMovedAsideThere) {
    TempHome home;
    const QString real = home.write(QStringLiteral("dotfiles/preferences.json"), "not json", 0600);
    home.mkdir(QStringLiteral(".config/Tarnwick"));
    const QString link = Paths::preferencesFile();
    // The target is relative to the folder that holds the link: two levels up from
    // .config/Tarnwick is the home, and dotfiles lies below that.
    ASSERT_EQ(::symlink("../../dotfiles/preferences.json", QFile::encodeName(link).constData()), 0);

    Preferences preferences(link);
    EXPECT_TRUE(preferences.keys().isEmpty());
    // The damaged copy belongs beside the real file, not beside the link.
    EXPECT_EQ(damagedCopies(home.file(QStringLiteral("dotfiles"))).size(), 1);
    preferences.setValue(QStringLiteral("a"), true);
    // Renaming a new file over the link's own path would turn the link into a plain file. The
    // write therefore has to go to the target, which the next check reads directly.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Preferences(real).boolValue(QStringLiteral("a")), true);
}

TEST(Preferences, ALoopOfLinksReadsAsEmptyAndFailsToWriteWithoutThrowing) {
    TempHome home;
    home.mkdir(QStringLiteral(".config/Tarnwick"));
    const QString path = Paths::preferencesFile();
    // The link names itself, so the system cannot resolve it to a file and opening it fails.
    ASSERT_EQ(::symlink("preferences.json", QFile::encodeName(path).constData()), 0);
    Preferences preferences(path);
    EXPECT_TRUE(preferences.keys().isEmpty());
    Emissions failures(preferences, &Preferences::writeFailed);
    preferences.setValue(QStringLiteral("a"), 1);
    // As with the other failed writes, the value is kept in memory, and the one report names the
    // path.
    EXPECT_EQ(preferences.integerValue(QStringLiteral("a")), 1);
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.texts.first().contains(path)) << failures.texts.first().toStdString();
    // The failed write must not replace the link, even though it leads nowhere.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
}
