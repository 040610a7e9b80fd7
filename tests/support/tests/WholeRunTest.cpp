// The whole runs' rounds and their report of a failed case: what the suite's checks of order and locale rest on.
#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>

#include <unicode/locid.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string cLibraryWrites(double value) {
    char written[32];
    std::snprintf(written, sizeof written, "%.1f", value);
    return written;
}

QByteArray aStartedProgramSees(const char *variable) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf %s \"$%1\"").arg(QLatin1String(variable))});
    EXPECT_TRUE(shell.waitForFinished(30000));
    return shell.readAllStandardOutput();
}

// Set by the self-test of the report (tests/support/whole-run-selftest.sh) only.
bool planted() {
    return qEnvironmentVariableIsSet("TARNWICK_TEST_PLANTED_FAULTS");
}

bool markLeft = false;

} // namespace

// In a whole run the case runs once a round; alone, once, under the C locale.
TEST(WholeRunRounds, EachRoundAfterTheFirstRunsUnderTheLaterLocaleForTheCLibraryICUAndStartedPrograms) {
    static int round = 0;
    ++round;
    const QByteArray later = qgetenv("TARNWICK_TEST_LATER_LOCALE");
    const bool underLater = round > 1 && !later.isEmpty();
    SCOPED_TRACE(round);
    EXPECT_EQ(cLibraryWrites(1.5), underLater ? "1,5" : "1.5");
    EXPECT_EQ(std::string(icu::Locale::getDefault().getLanguage()), underLater ? "de" : "en");
    EXPECT_EQ(aStartedProgramSees("LC_ALL"), underLater ? later : QByteArray());
    EXPECT_EQ(aStartedProgramSees("LANG"), underLater ? later : QByteArrayLiteral("C.UTF-8"));
    // The figures the app writes stay the run's own, as in every run.
    EXPECT_EQ(QLocale().toString(1234.5), QStringLiteral("1,234.5"));
    // The C library's messages stay in English.
    EXPECT_STREQ(std::strerror(ENOENT), "No such file or directory");
}

TEST(WholeRunPlanted, LeavesAMark) {
    if (!planted()) {
        GTEST_SKIP() << "a fault of the self-test of the whole runs' report";
    }
    markLeft = true;
}

TEST(WholeRunPlanted, FailsAfterAMarkWasLeft) {
    if (!planted()) {
        GTEST_SKIP() << "a fault of the self-test of the whole runs' report";
    }
    EXPECT_FALSE(markLeft);
}

TEST(WholeRunPlanted, FailsUnderTheLaterLocale) {
    if (!planted()) {
        GTEST_SKIP() << "a fault of the self-test of the whole runs' report";
    }
    EXPECT_EQ(cLibraryWrites(1.5), "1.5");
}
