#include "quota/PrivateTempFile.h"

#include "ClaudeTestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarnwick::test {
namespace {

class PrivateTempFileTest : public ::testing::Test {
protected:
    PrivateTempFileTest()
        : tmpdir_("TMPDIR", QFile::encodeName(home.mkdir(QStringLiteral("tmp")))) {}

    QString runtimeFolder() const { return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tarnwick"); }
    QString sharedFolder() const { return home.file(QStringLiteral("tmp/tarnwick-%1").arg(::geteuid())); }

    TempHome home;

private:
    ScopedEnv tmpdir_;
};

TEST_F(PrivateTempFileTest, CreatesTheFileExclusivelyWithItsMode) {
    const PrivateTempFile file =
        PrivateTempFile::create(QStringLiteral("tarnwick-claude-refresh-"), QStringLiteral(".log"), "contents");
    ASSERT_TRUE(file.isValid()) << file.errorText().toStdString();
    EXPECT_TRUE(file.errorText().isEmpty());
    const QRegularExpression name(
        QStringLiteral("^tarnwick-claude-refresh-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.log$"));
    EXPECT_TRUE(name.match(QFileInfo(file.path()).fileName()).hasMatch()) << file.path().toStdString();
    EXPECT_EQ(QFileInfo(file.path()).path(), runtimeFolder());
    EXPECT_EQ(modeOf(runtimeFolder()), mode_t(0700));
    EXPECT_EQ(modeOf(file.path()), mode_t(0600));
    QFile in(file.path());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "contents");

    // Each file is new.
    const PrivateTempFile second =
        PrivateTempFile::create(QStringLiteral("tarnwick-claude-refresh-"), QStringLiteral(".log"));
    ASSERT_TRUE(second.isValid());
    EXPECT_NE(second.path(), file.path());

    PrivateTempFile::remove(file.path());
    EXPECT_FALSE(QFileInfo::exists(file.path()));
    PrivateTempFile::remove(file.path()); // a second time is harmless
    PrivateTempFile::remove(QString());
}

TEST_F(PrivateTempFileTest, KeepsTheModeAskedForWhateverTheUmask) {
    const mode_t previous = ::umask(0077);
    const PrivateTempFile script = PrivateTempFile::create(QStringLiteral("tarnwick-claude-login-"),
                                                           QStringLiteral(".command"), "#!/bin/sh", 0700);
    ::umask(previous);
    ASSERT_TRUE(script.isValid());
    EXPECT_EQ(modeOf(script.path()), mode_t(0700));
}

TEST_F(PrivateTempFileTest, TightensItsOwnFolderWhenItIsOpenToOthers) {
    QDir().mkpath(runtimeFolder());
    ::chmod(QFile::encodeName(runtimeFolder()).constData(), 0755);
    EXPECT_EQ(PrivateTempFile::folder(), runtimeFolder());
    EXPECT_EQ(modeOf(runtimeFolder()), mode_t(0700));
}

TEST_F(PrivateTempFileTest, FallsBackToTheSystemTemporaryFolder) {
    struct Case {
        const char *label;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no runtime folder", [] { qunsetenv("XDG_RUNTIME_DIR"); }},
        {"a relative runtime folder", [] { qputenv("XDG_RUNTIME_DIR", "relative/run"); }},
        {"a runtime folder open to others",
         [] { ::chmod(QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR")).constData(), 0755); }},
        {"a file where the app's folder goes", [this] { home.write(QStringLiteral(".run/tarnwick"), "not a folder"); }},
    };
    for (const Case &test : cases) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(home.mkdir(QStringLiteral(".run"))));
        ::chmod(QFile::encodeName(home.file(QStringLiteral(".run"))).constData(), 0700);
        test.prepare();
        QString error;
        EXPECT_EQ(PrivateTempFile::folder(&error), sharedFolder()) << test.label << ": " << error.toStdString();
        EXPECT_EQ(modeOf(sharedFolder()), mode_t(0700)) << test.label;
        QFile::remove(home.file(QStringLiteral(".run/tarnwick")));
    }
}

TEST_F(PrivateTempFileTest, RefusesAFolderThatIsNotSafe) {
    qunsetenv("XDG_RUNTIME_DIR");
    struct Case {
        const char *label;
        std::function<void(const QString &)> prepare;
    };
    const Case cases[] = {
        {"a symbolic link",
         [this](const QString &path) {
             const QString target = home.mkdir(QStringLiteral("elsewhere"));
             ::chmod(QFile::encodeName(target).constData(), 0700);
             ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
         }},
        {"a file", [this](const QString &) { home.write(QStringLiteral("tmp/tarnwick-%1").arg(::geteuid()), "x"); }},
        {"another user's folder",
         [](const QString &path) {
             QDir().mkpath(path);
             ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 12345, 12345), 0);
         }},
    };
    for (const Case &test : cases) {
        const QString path = sharedFolder();
        test.prepare(path);
        QString error;
        EXPECT_EQ(PrivateTempFile::folder(&error), QString()) << test.label;
        EXPECT_FALSE(error.isEmpty()) << test.label;
        const PrivateTempFile file =
            PrivateTempFile::create(QStringLiteral("tarnwick-claude-refresh-"), QStringLiteral(".log"), "secret");
        EXPECT_FALSE(file.isValid()) << test.label;
        EXPECT_FALSE(file.errorText().isEmpty()) << test.label;
        EXPECT_TRUE(entriesOf(home.file(QStringLiteral("elsewhere"))).isEmpty()) << test.label;
        QFile::remove(path);
        QDir().rmdir(path);
    }
}

} // namespace
} // namespace tarnwick::test
