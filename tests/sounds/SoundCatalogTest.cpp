// The built-in catalogue, the packs, and the shipped sound files that back them.
#include "sounds/SoundChoice.h"
#include "sounds/SoundPack.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The path is fixed at compile time by joining the macro to the literal, so the macro must itself
// expand to a string literal. The tests then read the source tree whatever directory they run
// from.
QString resourceFolder() {
    return QStringLiteral(TARNWICK_SOURCE_DIR "/resources/sounds");
}

// Flattens the catalogue group by group in its own order and keeps repeats, so a caller can
// compare the list's size with that of a set to find a duplicate id.
QStringList allIDs() {
    QStringList ids;
    for (const SoundPack::Group &group : SoundPack::catalog()) {
        for (const SoundPack::Sound &sound : group.sounds) {
            ids.append(sound.id);
        }
    }
    return ids;
}

} // namespace

TEST(SoundCatalog, holdsSevenGroupsOfNinetyEightDistinctSounds) {
    const std::vector<std::pair<QString, std::size_t>> expected{
        {"Pemble", 22},    {"Soldier", 21}, {"Red Alert", 19}, {"Mission control", 15},
        {"Deep space", 7}, {"Signals", 9},  {"Desk", 5}};
    // Stops here on a mismatch, because the loop below indexes the catalogue by the expected
    // table's positions.
    ASSERT_EQ(SoundPack::catalog().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(SoundPack::catalog()[i].name, expected[i].first);
        EXPECT_EQ(SoundPack::catalog()[i].sounds.size(), expected[i].second) << expected[i].first.toStdString();
    }
    // The group sizes add up: 22 + 21 + 19 + 15 + 7 + 9 + 5 = 98. A set drops repeats, so 98 in
    // both the list and the set means that no id occurs twice, even across groups.
    const QStringList ids = allIDs();
    EXPECT_EQ(ids.size(), 98);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 98);
    // Families run in number order under the family's label.
    const auto &soldier = SoundPack::catalog()[1].sounds;
    // Index 4 is the fifth "Hello", index 5 starts the next family, and index 20 is the last of
    // the group's 21 sounds.
    EXPECT_EQ(soldier[0].id, "classic-hello-1");
    EXPECT_EQ(soldier[4].label, "Hello 5");
    EXPECT_EQ(soldier[5].id, "classic-your-turn");
    EXPECT_EQ(soldier[20].id, "classic-on-it-6");
    EXPECT_EQ(soldier[20].label, "On it 6");
}

TEST(SoundCatalog, packsNameFiveCatalogueSoundsEach) {
    const QStringList ids = allIDs();
    const QStringList packIDs{"pemble", "soldier", "redalert", "mission", "apollo", "space", "signals", "desk"};
    // The loop uses the same index into packIDs, so the count has to match before it runs. The
    // order of the packs is checked too, not just their presence.
    ASSERT_EQ(SoundPack::all().size(), 8u);
    for (std::size_t i = 0; i < SoundPack::all().size(); ++i) {
        const SoundPack &pack = SoundPack::all()[i];
        EXPECT_EQ(pack.id, packIDs[qsizetype(i)]);
        ASSERT_EQ(pack.ids.size(), 5);
        for (const QString &id : pack.ids) {
            EXPECT_TRUE(ids.contains(id)) << id.toStdString();
        }
    }
    EXPECT_EQ(SoundPack::all()[0].ids,
              QStringList({"pemble-hello-1", "pemble-knock", "pemble-nudge-1", "pemble-done-1", "pemble-go"}));
    EXPECT_EQ(SoundPack::all()[7].name, "Front desk");
    EXPECT_EQ(SoundPack::all()[1].detail, "Unit voices from Command & Conquer.");
    // A pack's sound for waiting is its third.
    EXPECT_EQ(SoundPack::all()[1].ids[2], "classic-ready-1");
    EXPECT_EQ(SoundChoice::pemble("classic-ready-1").title(), "Unit ready 1");
}

TEST(SoundCatalog, aPackIsFoundByItsIdAndNoneByAnother) {
    for (const SoundPack &pack : SoundPack::all()) {
        ASSERT_NE(SoundPack::byId(pack.id), nullptr) << pack.id.toStdString();
        // Compares addresses, not contents: byId must point into the very list that all() returns,
        // so neither may hand out a copy.
        EXPECT_EQ(SoundPack::byId(pack.id), &pack);
    }
    EXPECT_EQ(SoundPack::byId(QStringLiteral("custom")), nullptr);
    EXPECT_EQ(SoundPack::byId(QString()), nullptr);
}

TEST(SoundCatalog, labelsCarryTheMascotPrefixOnlyInItsGroup) {
    const auto &groups = SoundPack::catalog();
    EXPECT_EQ(SoundPack::label("pemble-knock", groups[0]), QString("Pemble: Knock"));
    EXPECT_EQ(SoundPack::label("pemble-knock", groups[1]), std::nullopt);
    EXPECT_EQ(SoundPack::label("classic-hello-1", groups[1]), QString("Hello 1"));
    EXPECT_EQ(SoundPack::label("mission-bloop", groups[3]), std::nullopt);
    EXPECT_EQ(SoundPack::label("mission-bloop", groups[4]), QString("The Bloop"));
    for (const auto &group : groups) {
        // An id without its number belongs to no group: the lookup matches whole ids, not family
        // prefixes.
        EXPECT_EQ(SoundPack::label("pemble-hello", group), std::nullopt);
    }

    // An id outside the catalogue is shown as it stands, as "pemble-hello" is. A custom file loses
    // only its last suffix, so "my.chime.mp3" becomes "my.chime".
    const std::vector<std::pair<SoundChoice, QString>> titles{
        {SoundChoice::pemble("pemble-hello-1"), "Pemble: Hello 1"},
        {SoundChoice::pemble("classic-hello-1"), "Hello 1"},
        {SoundChoice::pemble("classic-your-turn"), "Awaiting orders"},
        {SoundChoice::pemble("mission-bloop"), "The Bloop"},
        {SoundChoice::pemble("mission-sit"), "Number not in service"},
        {SoundChoice::pemble("pemble-hello"), "pemble-hello"},
        {SoundChoice::system("bell"), "bell"},
        {SoundChoice::custom("my.chime.mp3"), "my.chime"},
    };
    for (const auto &[choice, title] : titles) {
        EXPECT_EQ(choice.title(), title) << choice.value.toStdString();
    }
}

TEST(SoundCatalog, everySoundShipsAsAWaveFile) {
    const QStringList ids = allIDs();
    for (const QString &id : ids) {
        QFile file(resourceFolder() + "/" + id + ".wav");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id.toStdString();
        // A RIFF header is a four-byte tag, a four-byte size and a four-byte form type, so "WAVE"
        // starts at offset 8.
        const QByteArray head = file.read(12);
        EXPECT_EQ(head.left(4), "RIFF") << id.toStdString();
        EXPECT_EQ(head.mid(8, 4), "WAVE") << id.toStdString();
    }
    // Each id's file was opened above, so with distinct ids an equal count leaves no room for an
    // extra file.
    const QStringList files = QDir(resourceFolder()).entryList(QDir::Files);
    EXPECT_EQ(files.size(), ids.size()) << "only the catalogue's sounds are shipped";
}

// The generator makes the same bytes again, so the committed files are its output and a re-run changes none.
TEST(SoundCatalog, generatorRerunChangesNoByte) {
    QTemporaryDir out;
    QProcess generator;
    // Merged output puts the script's error text into the failure message below.
    generator.setProcessChannelMode(QProcess::MergedChannels);
    generator.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral(TARNWICK_SOURCE_DIR "/scripts/make-sounds.sh"), out.path()});
    // Waits without a time limit; false here also covers a shell that could not be started.
    ASSERT_TRUE(generator.waitForFinished(-1));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAll().toStdString();
    const QStringList made = QDir(out.path()).entryList(QDir::Files);
    // Compares names first, which catches a sound added or dropped; the loop then compares the
    // contents of each generated file.
    EXPECT_EQ(made, QDir(resourceFolder()).entryList(QDir::Files));
    for (const QString &name : made) {
        QFile a(out.path() + "/" + name);
        QFile b(resourceFolder() + "/" + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        // A plain comparison keeps the failure message to the file's name instead of printing the
        // audio bytes.
        EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString();
    }
}
