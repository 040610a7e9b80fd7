/*
 * Checks that a damaged file is moved out of the way by renaming it beside itself, with a UTC time
 * stamp in the new name. The tests work on real files in a temporary home and look at both the
 * reported outcome and the bytes left on disk. They cover a name already taken, a missing file, a
 * symbolic link and a path that cannot exist.
 */
#include "platform/DamagedFile.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using tarnwick::platform::DamagedFile;
using tarnwick::test::TempHome;
using Outcome = DamagedFile::Result::Outcome;

namespace {
// One fixed moment for all tests, so the stamp in the new names is known: 20250601T093012Z.
const QDateTime at = QDateTime::fromString(QStringLiteral("2025-06-01T09:30:12Z"), Qt::ISODate);
}

TEST(DamagedFile, KeepsTheFileBesideItUnderANameNotYetTaken) {
    TempHome home;
    const QString path = home.write(QStringLiteral("data/log.json"), "first");
    DamagedFile::Result kept = DamagedFile::keepAside(path, at);
    EXPECT_EQ(kept.outcome, Outcome::keptAside);
    EXPECT_EQ(kept.aside, path + QStringLiteral(".damaged-20250601T093012Z"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(home.read(QStringLiteral("data/log.json.damaged-20250601T093012Z")), "first");

    // A second damaged file in the same second never replaces the first copy.
    home.write(QStringLiteral("data/log.json"), "second");
    // The same moment gives the same stamp, whose name is now taken, so the copy gets the suffix
    // -2.
    kept = DamagedFile::keepAside(path, at);
    EXPECT_EQ(kept.outcome, Outcome::keptAside);
    EXPECT_EQ(kept.aside, path + QStringLiteral(".damaged-20250601T093012Z-2"));
    EXPECT_EQ(home.read(QStringLiteral("data/log.json.damaged-20250601T093012Z")), "first");
    EXPECT_EQ(home.read(QStringLiteral("data/log.json.damaged-20250601T093012Z-2")), "second");
}

TEST(DamagedFile, AMissingFileIsGoneAndALinkKeepsItsTarget) {
    TempHome home;
    EXPECT_EQ(DamagedFile::keepAside(home.file(QStringLiteral("none.json")), at).outcome, Outcome::gone);

    const QString real = home.write(QStringLiteral("real/log.json"), "bytes");
    const QString link = home.file(QStringLiteral("log.json"));
    ASSERT_TRUE(QFile::link(real, link));
    const DamagedFile::Result kept = DamagedFile::keepAside(link, at);
    EXPECT_EQ(kept.outcome, Outcome::keptAside);
    // The result names the file behind the link. That file is renamed in its own folder, while the
    // link itself stays where it was.
    EXPECT_EQ(kept.target, real);
    EXPECT_EQ(home.read(QStringLiteral("real/log.json.damaged-20250601T093012Z")), "bytes");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(DamagedFile, AFolderInTheWayFails) {
    TempHome home;
    // The copy's folder is a file: the rename cannot happen.
    home.write(QStringLiteral("blocked"), "a file where a folder belongs");
    const DamagedFile::Result kept = DamagedFile::keepAside(home.file(QStringLiteral("blocked/log.json")), at);
    // Only a claimed success is ruled out; whether the outcome is a failure or a missing file is
    // left open.
    EXPECT_NE(kept.outcome, Outcome::keptAside);
}
