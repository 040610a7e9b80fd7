// The cue settings: defaults, the stored JSON, the pools and titles of sounds, packs and quiet times.
#include "sounds/SoundCueSettings.h"

#include "agents/AgentFiles.h"
#include "platform/Preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;
using nlohmann::json;

namespace {

// The tests move settings through one preferences file in a temporary folder. store() plants raw
// bytes for SoundCueSettings::load to read, and stored() parses what save() left, so the two
// directions can be checked apart from each other as well as in a round trip.
class SoundCueSettingsTest : public ::testing::Test {
protected:
    // Must stay above preferences, whose initializer uses its path. Members are destroyed in
    // reverse order, so the folder also outlasts the object that uses it.
    QTemporaryDir dir;
    platform::Preferences preferences{dir.path() + "/preferences.json"};

    // The QVariant holds a QByteArray on purpose: the same JSON stored as a string is not accepted
    // by load.
    void store(const QByteArray &json) { preferences.setValue("soundCueSettings", QVariant(json)); }
    // Dereferences the parse result unchecked, so call it only once valid JSON has been stored.
    json stored() const {
        return *AgentFiles::parseJson(preferences.dataValue("soundCueSettings").value_or(QByteArray()));
    }
};

QStringList ids(const std::vector<SoundChoice> &choices) {
    QStringList values;
    for (const SoundChoice &choice : choices) {
        values.append(choice.value);
    }
    return values;
}

// The cues form a flat array in which each name is followed by its entry, not an object with names
// as keys. The volume is a whole number and one level is above 1, both of which must be read.
const QByteArray fullStored = R"({"enabled":true,"volume":1,"cues":[
    "finished",{"on":false,"sound":{"custom":{"_0":"x.wav"}},"random":false,"level":0.5},
    "sessionStart",{"on":true,"sound":{"system":{"_0":"bell"}},"random":true,"level":2}],
  "quietTimes":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","start":1320,"end":480}],
  "tools":["vibe","codex"]})";

} // namespace

TEST_F(SoundCueSettingsTest, defaultsAreThePemblePackForClaudeCodeWithSoundsOff) {
    const SoundCueSettings settings = SoundCueSettings::defaults();
    EXPECT_FALSE(settings.enabled);
    EXPECT_DOUBLE_EQ(settings.volume, 0.6);
    EXPECT_TRUE(settings.quietTimes.empty());
    EXPECT_EQ(settings.tools, std::set<SoundTool>{SoundTool::claude});
    ASSERT_EQ(settings.cues.size(), 5u);
    // Says which cues start switched on; sessionStart and planApproved have a sound ready but stay
    // off.
    const std::vector<std::pair<SoundCue, bool>> on{{SoundCue::sessionStart, false},
                                                    {SoundCue::needsPermission, true},
                                                    {SoundCue::waiting, true},
                                                    {SoundCue::finished, true},
                                                    {SoundCue::planApproved, false}};
    for (const auto &[cue, isOn] : on) {
        const SoundCueSettings::Entry entry = settings.entry(cue);
        EXPECT_EQ(entry.on, isOn) << rawValue(cue).toStdString();
        EXPECT_TRUE(entry.random);
        EXPECT_DOUBLE_EQ(entry.level, 1.0);
        // A pack lists one sound id per cue, placed by cueIndex, so reordering either the cues or
        // a pack's ids would give cues the wrong sounds.
        EXPECT_EQ(entry.sound, SoundChoice::pemble(SoundPack::all()[0].ids[cueIndex(cue)]));
    }
    // Asserted and not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(settings.packInUse());
    EXPECT_EQ(settings.packInUse()->id, "pemble");
    // Nothing stored reads as the defaults.
    EXPECT_EQ(SoundCueSettings::load(preferences), settings);
}

TEST_F(SoundCueSettingsTest, savesTheStoredFormAndReadsItBack) {
    SoundCueSettings settings = SoundCueSettings::defaults();
    settings.enabled = true;
    settings.cues[SoundCue::finished] = {true, SoundChoice::custom("x.wav"), false, 0.5};
    settings.cues[SoundCue::waiting] = {false, SoundChoice::system("bell"), true, 1.0};
    settings.quietTimes.push_back(QuietTime::make());
    settings.tools = {SoundTool::codex, SoundTool::vibe};
    settings.save(preferences);

    // A data value, not a string.
    ASSERT_TRUE(preferences.dataValue("soundCueSettings"));
    const json root = stored();
    EXPECT_EQ(root["enabled"], true);
    EXPECT_EQ(root["volume"], 0.6);
    const json &cues = root["cues"];
    ASSERT_TRUE(cues.is_array());
    // Five cues, each stored as a name and an entry, make ten elements.
    ASSERT_EQ(cues.size(), 10u);
    // Steps by pairs and finds cues by name, so the test does not depend on the order in which
    // they are saved.
    for (std::size_t i = 0; i < cues.size(); i += 2) {
        EXPECT_TRUE(cues[i].is_string());
        EXPECT_TRUE(cues[i + 1].is_object());
        if (cues[i] == "finished") {
            EXPECT_EQ(cues[i + 1],
                      json::parse(R"({"on":true,"sound":{"custom":{"_0":"x.wav"}},"random":false,"level":0.5})"));
        }
        if (cues[i] == "waiting") {
            EXPECT_EQ(cues[i + 1]["sound"], json::parse(R"({"system":{"_0":"bell"}})"));
        }
    }
    const std::string id = root["quietTimes"][0]["id"];
    // The id is stored in upper case and without braces, while QUuid writes lower case by itself.
    EXPECT_EQ(QString::fromStdString(id), settings.quietTimes[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(root["quietTimes"][0]["start"], 1320);
    EXPECT_EQ(root["quietTimes"][0]["end"], 480);
    // The tools are a std::set, so they are written in its order and not in the order they were
    // given.
    EXPECT_EQ(root["tools"], json::parse(R"(["codex","vibe"])"));

    EXPECT_EQ(SoundCueSettings::load(preferences), settings);
}

TEST_F(SoundCueSettingsTest, readsEveryAcceptedForm) {
    store(fullStored);
    const SoundCueSettings settings = SoundCueSettings::load(preferences);
    EXPECT_TRUE(settings.enabled);
    EXPECT_DOUBLE_EQ(settings.volume, 1.0); // 1 and 1.0 alike
    // The map keeps just the two cues that were stored. Defaults for the others come from entry()
    // when asked and are not filled in by load.
    ASSERT_EQ(settings.cues.size(), 2u);
    EXPECT_EQ(settings.cues.at(SoundCue::finished),
              (SoundCueSettings::Entry{false, SoundChoice::custom("x.wav"), false, 0.5}));
    // The stored level of 2 is kept as it is; load does not bring it into the range of a volume,
    // which volumeText does when a command is built.
    EXPECT_EQ(settings.cues.at(SoundCue::sessionStart),
              (SoundCueSettings::Entry{true, SoundChoice::system("bell"), true, 2.0}));
    // The cues it lacks read as their defaults, the others keep theirs.
    EXPECT_EQ(settings.entry(SoundCue::waiting), SoundCueSettings::defaultEntry(SoundCue::waiting));
    ASSERT_EQ(settings.quietTimes.size(), 1u);
    // Ids compare as values, so the upper-case stored text equals this lower-case one.
    EXPECT_EQ(settings.quietTimes[0].id, QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")));
    EXPECT_EQ(settings.tools, (std::set<SoundTool>{SoundTool::codex, SoundTool::vibe}));

    // Without quiet times and tools, and entries without (or with null) random and level.
    store(R"({"enabled":false,"volume":0.25,"cues":["waiting",{"on":true,"sound":{"pemble":{"_0":"pemble-psst"},"x":1}},
              "finished",{"on":true,"sound":{"pemble":{"_0":"pemble-go","more":2}},"random":null,"level":null},
              "waiting",{"on":false,"sound":{"pemble":{"_0":"pemble-knock"}}}],"other":3})");
    const SoundCueSettings sparse = SoundCueSettings::load(preferences);
    EXPECT_TRUE(sparse.quietTimes.empty());
    // Missing tools read as Claude Code alone, not as an empty set, which would mean sounds for no
    // tool.
    EXPECT_EQ(sparse.tools, std::set<SoundTool>{SoundTool::claude});
    // A cue named twice keeps its last entry.
    EXPECT_EQ(sparse.cues.at(SoundCue::waiting),
              (SoundCueSettings::Entry{false, SoundChoice::pemble("pemble-knock"), true, 1.0}));
    // A null random or level reads like a missing one: true and 1.0. A value of the wrong type is
    // refused instead, as the next test shows.
    EXPECT_EQ(sparse.cues.at(SoundCue::finished),
              (SoundCueSettings::Entry{true, SoundChoice::pemble("pemble-go"), true, 1.0}));
    EXPECT_EQ(sparse.entry(SoundCue::sessionStart),
              (SoundCueSettings::Entry{false, SoundChoice::pemble("pemble-hello-1"), true, 1.0}));
}

TEST_F(SoundCueSettingsTest, unreadableValuesGiveTheDefaultsAndStayStored) {
    // Each value from the third on breaks the stored form in one place, and one fault is enough to
    // reject it whole. An unknown tool such as "cursor" discards the readable parts too. Many of
    // them have enabled true while the defaults have it false, so a partial read would show up in
    // the comparison.
    const std::vector<QByteArray> unreadable{
        "not json",
        "[]",
        R"({"volume":0.6,"cues":[]})",                         // no enabled
        R"({"enabled":null,"volume":0.6,"cues":[]})",          // null enabled
        R"({"enabled":1,"volume":0.6,"cues":[]})",             // not a Boolean
        R"({"enabled":true,"cues":[]})",                       // no volume
        R"({"enabled":true,"volume":"0.6","cues":[]})",        // volume as text
        R"({"enabled":true,"volume":0.6})",                    // no cues
        R"({"enabled":true,"volume":0.6,"cues":["waiting"]})", // odd length
        R"({"enabled":true,"volume":0.6,"cues":["later",{"on":true,"sound":{"pemble":{"_0":"a"}}}]})",
        R"({"enabled":true,"volume":0.6,"cues":[3,{"on":true,"sound":{"pemble":{"_0":"a"}}}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"sound":{"pemble":{"_0":"a"}}}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"on":true}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"on":true,"sound":{"pemble":{"_0":"a"}},"random":"yes"}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"on":true,"sound":{"pemble":{"_0":"a"}},"level":"1"}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"on":true,"sound":{"pemble":{"_0":"a"},"custom":{"_0":"b"}}}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"on":true,"sound":{}}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"on":true,"sound":{"pemble":{}}}]})",
        R"({"enabled":true,"volume":0.6,"cues":["waiting",{"on":true,"sound":{"pemble":{"_0":5}}}]})",
        R"({"enabled":true,"volume":0.6,"cues":[],"tools":["claude","cursor"]})",
        R"({"enabled":true,"volume":0.6,"cues":[],"tools":"claude"})",
        R"({"enabled":true,"volume":0.6,"cues":[],"quietTimes":[{"id":"nope","start":1,"end":2}]})",
        R"({"enabled":true,"volume":0.6,"cues":[],"quietTimes":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","start":1}]})",
        R"({"enabled":true,"volume":0.6,"cues":[],"quietTimes":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","start":"1","end":2}]})",
    };
    for (const QByteArray &bytes : unreadable) {
        store(bytes);
        EXPECT_EQ(SoundCueSettings::load(preferences), SoundCueSettings::defaults()) << bytes.toStdString();
        // Keeping the bytes means that a value this code cannot read is not lost just by loading
        // it.
        EXPECT_EQ(preferences.dataValue("soundCueSettings"), bytes) << "load never writes back";
    }
    // A value of another type than data.
    preferences.setValue("soundCueSettings", QString::fromUtf8(fullStored));
    EXPECT_EQ(SoundCueSettings::load(preferences), SoundCueSettings::defaults());
}

TEST_F(SoundCueSettingsTest, oldBuiltInIDsReadAsTheirNewNames) {
    // The three families once had a single sound without a number; the old id now stands for the
    // first variant.
    EXPECT_EQ(SoundCueSettings::renamedSounds(), (std::map<QString, QString>{{"pemble-hello", "pemble-hello-1"},
                                                                             {"pemble-nudge", "pemble-nudge-1"},
                                                                             {"pemble-done", "pemble-done-1"}}));
    // Only the pemble kind is renamed. A custom file or system sound may happen to have an old id
    // as its name, and changing that would point it at another file, so sessionStart and
    // planApproved keep theirs.
    store(R"({"enabled":true,"volume":0.6,"cues":[
        "finished",{"on":false,"sound":{"pemble":{"_0":"pemble-done"}},"random":false,"level":0.3},
        "waiting",{"on":true,"sound":{"pemble":{"_0":"pemble-nudge"}}},
        "sessionStart",{"on":true,"sound":{"custom":{"_0":"pemble-hello"}}},
        "planApproved",{"on":true,"sound":{"system":{"_0":"pemble-done"}}}]})");
    const SoundCueSettings settings = SoundCueSettings::load(preferences);
    EXPECT_EQ(settings.cues.at(SoundCue::finished),
              (SoundCueSettings::Entry{false, SoundChoice::pemble("pemble-done-1"), false, 0.3}));
    EXPECT_EQ(settings.cues.at(SoundCue::waiting).sound, SoundChoice::pemble("pemble-nudge-1"));
    EXPECT_EQ(settings.cues.at(SoundCue::sessionStart).sound, SoundChoice::custom("pemble-hello"));
    EXPECT_EQ(settings.cues.at(SoundCue::planApproved).sound, SoundChoice::system("pemble-done"));
}

TEST_F(SoundCueSettingsTest, numbersThatAreNotFiniteAreNeverStored) {
    const QByteArray before = R"({"enabled":true,"volume":0.5,"cues":[]})";
    store(before);
    // JSON has no way to write NaN or infinity, so save has to refuse them.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        SoundCueSettings volume = SoundCueSettings::defaults();
        volume.volume = value;
        volume.save(preferences);
        // A refused save leaves the earlier value whole; it neither clears it nor writes the other
        // fields.
        EXPECT_EQ(preferences.dataValue("soundCueSettings"), before);

        SoundCueSettings level = SoundCueSettings::defaults();
        // The minus turns infinity into negative infinity, so both signs are covered. One bad
        // level in a single cue is enough to stop the save.
        level.cues[SoundCue::waiting].level = -value;
        level.save(preferences);
        EXPECT_EQ(preferences.dataValue("soundCueSettings"), before);
    }
}

TEST(SoundChoiceRules, variantStems) {
    // The stem is what is left after cutting the digits at the end and then one separator: "-",
    // "_" or a space. "take2" shows that the separator may be absent, and "a-1-2" that just the
    // last number goes. "2024" and "-3" leave nothing, so they have no stem.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"pemble-hello-1", "pemble-hello"},
        {"pemble-knock", std::nullopt},
        {"mission-t-minus-15", "mission-t-minus"},
        {"ding_10", "ding"},
        {"Chime 2", "Chime"},
        {"take2", "take"},
        {"2024", std::nullopt},
        {"-3", std::nullopt},
        {"a-1-2", "a-1"},
        {"", std::nullopt},
    };
    for (const auto &[text, stem] : cases) {
        EXPECT_EQ(SoundChoice::variantStem(text), stem) << text.toStdString();
    }
}

TEST(SoundChoiceRules, randomPools) {
    // Built-in families come from the known ids, so the list of custom sounds passed in can be
    // empty.
    EXPECT_EQ(ids(SoundChoice::pemble("pemble-hello-1").randomPool({})),
              QStringList({"pemble-hello-1", "pemble-hello-2", "pemble-hello-3", "pemble-hello-4"}));
    EXPECT_EQ(ids(SoundChoice::pemble("classic-on-it-4").randomPool({})).size(), 6);
    EXPECT_EQ(ids(SoundChoice::pemble("pemble-knock").randomPool({})), QStringList({"pemble-knock"}));
    // This name has a stem, but no other built-in sound shares it, so the 15 is part of the name
    // and the sound plays alone.
    EXPECT_EQ(ids(SoundChoice::pemble("mission-t-minus-15").randomPool({})), QStringList({"mission-t-minus-15"}));
    // An id that is not among the known ones stays alone even though its stem matches a family, so
    // the pool does not swap in sounds the user did not choose.
    EXPECT_EQ(ids(SoundChoice::pemble("pemble-hello-9").randomPool({})), QStringList({"pemble-hello-9"}));
    EXPECT_EQ(ids(SoundChoice::system("bell").randomPool({SoundChoice::system("bell")})), QStringList({"bell"}));

    // The extension is removed before the stem is taken, so "ding-2.mp3" and "ding-1.wav" are
    // siblings. The list is out of order on purpose, to show that the pool is sorted.
    const std::vector<SoundChoice> custom{SoundChoice::custom("ding-10.wav"), SoundChoice::custom("ding-2.mp3"),
                                          SoundChoice::custom("Ding-3.wav"),  SoundChoice::custom("ding-1.wav"),
                                          SoundChoice::custom("solo.wav"),    SoundChoice::custom("other-1.wav")};
    // Siblings share the stem exactly ("Ding" is another family) and sort with 2 before 10.
    EXPECT_EQ(ids(SoundChoice::custom("ding-2.mp3").randomPool(custom)),
              QStringList({"ding-1.wav", "ding-2.mp3", "ding-10.wav"}));
    EXPECT_EQ(ids(SoundChoice::custom("solo.wav").randomPool(custom)), QStringList({"solo.wav"}));
    EXPECT_EQ(ids(SoundChoice::custom("other-1.wav").randomPool(custom)), QStringList({"other-1.wav"}));
    // A custom sound missing from the list plays alone.
    EXPECT_EQ(ids(SoundChoice::custom("ding-5.wav").randomPool(custom)), QStringList({"ding-5.wav"}));

    // Letters compare without case and digits as numbers: "b" equals "B", and then 2 comes before
    // 10, where plain text order would put "10" first.
    EXPECT_TRUE(SoundChoice::precedes(SoundChoice::custom("b-2.wav"), SoundChoice::custom("B-10.wav")));
    EXPECT_FALSE(SoundChoice::precedes(SoundChoice::custom("b-10.wav"), SoundChoice::custom("b-2.wav")));
    // Names that differ only in case count as equal, so neither comes first. Sorting needs that:
    // if both calls returned true, the order would contradict itself.
    EXPECT_FALSE(SoundChoice::precedes(SoundChoice::custom("Ab.wav"), SoundChoice::custom("ab.wav")));
    EXPECT_FALSE(SoundChoice::precedes(SoundChoice::custom("ab.wav"), SoundChoice::custom("Ab.wav")));
}

TEST(SoundCuePacks, applyingAPackKeepsOnAndLevel) {
    SoundCueSettings settings = SoundCueSettings::defaults();
    settings.cues[SoundCue::finished].level = 0.4;
    settings.cues[SoundCue::finished].random = false;
    // With the entry gone, apply has to start from the default one, which is why planApproved ends
    // up off at level 1.0.
    settings.cues.erase(SoundCue::planApproved);
    const SoundPack &soldier = SoundPack::all()[1];
    settings.apply(soldier);
    EXPECT_EQ(settings.cues.at(SoundCue::sessionStart),
              (SoundCueSettings::Entry{false, SoundChoice::pemble("classic-hello-1"), true, 1.0}));
    // The level of 0.4 survives, but random is switched back on, so the whole family of the pack
    // plays again.
    EXPECT_EQ(settings.cues.at(SoundCue::finished),
              (SoundCueSettings::Entry{true, SoundChoice::pemble("classic-done-1"), true, 0.4}));
    EXPECT_EQ(settings.cues.at(SoundCue::planApproved),
              (SoundCueSettings::Entry{false, SoundChoice::pemble("classic-on-it-1"), true, 1.0}));
    // Applying a pack does not switch sounds on as a side effect.
    EXPECT_FALSE(settings.enabled);
    ASSERT_TRUE(settings.packInUse());
    EXPECT_EQ(settings.packInUse()->id, "soldier");

    // A sibling variant still counts while random is on, and breaks the match when it is off.
    settings.cues[SoundCue::finished].sound = SoundChoice::pemble("classic-done-3");
    ASSERT_TRUE(settings.packInUse());
    EXPECT_EQ(settings.packInUse()->id, "soldier");
    settings.cues[SoundCue::finished].random = false;
    EXPECT_EQ(settings.packInUse(), std::nullopt);

    // on, level and the rest play no part; every pack applied is the pack in use.
    for (const SoundPack &pack : SoundPack::all()) {
        // Every pack must be recognised after it is applied, so two packs may not share the same
        // five sounds, or the first match would hide the other.
        SoundCueSettings mixed = SoundCueSettings::defaults();
        mixed.volume = 0.1;
        mixed.cues[SoundCue::waiting].on = false;
        mixed.apply(pack);
        ASSERT_TRUE(mixed.packInUse()) << pack.id.toStdString();
        EXPECT_EQ(mixed.packInUse()->id, pack.id);
    }
    SoundCueSettings own = SoundCueSettings::defaults();
    // One cue with a sound from elsewhere is enough for no pack to be in use, even though the
    // other four still match.
    own.cues[SoundCue::waiting].sound = SoundChoice::system("bell");
    EXPECT_EQ(own.packInUse(), std::nullopt);
}

TEST(QuietTimeRules, shellTests) {
    // Minutes become HHMM: 1050 is 17 * 60 + 30, so 1730, and 1 becomes 0001. When the start is
    // later than the end, the time runs over midnight and the halves are joined by `||`; otherwise
    // by `&&`. Equal ends use `&&`, which can never hold, so such a quiet time silences nothing
    // and does not last all day.
    const std::vector<std::tuple<int, int, QString>> cases{
        {1320, 480, R"({ [ "$t" -ge 2200 ] || [ "$t" -lt 0800 ]; })"},
        {540, 1050, R"({ [ "$t" -ge 0900 ] && [ "$t" -lt 1730 ]; })"},
        {0, 0, R"({ [ "$t" -ge 0000 ] && [ "$t" -lt 0000 ]; })"},
        {600, 600, R"({ [ "$t" -ge 1000 ] && [ "$t" -lt 1000 ]; })"},
        {1439, 1, R"({ [ "$t" -ge 2359 ] || [ "$t" -lt 0001 ]; })"},
    };
    for (const auto &[start, end, text] : cases) {
        // The extra parentheses are needed because the macro would take the commas inside the
        // braces as separators between its arguments.
        EXPECT_EQ((QuietTime{QUuid(), start, end}.shellTest()), text);
    }
    const QuietTime fresh = QuietTime::make();
    EXPECT_FALSE(fresh.id.isNull());
    EXPECT_EQ(fresh.start, 1320);
    EXPECT_EQ(fresh.end, 480);
    // Each call makes a new id, so two quiet times with the same hours can still be told apart.
    EXPECT_NE(QuietTime::make().id, fresh.id);
}
