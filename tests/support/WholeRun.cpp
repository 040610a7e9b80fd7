#include "WholeRun.h"

#include "ScopedLocale.h"

#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarnwick::test {

namespace {

// Enough to tell an order's fault from a case's own; a run that breaks everything says so in its first few.
constexpr std::size_t mostRunAlone = 12;

} // namespace

WholeRun::WholeRun(QProcessEnvironment environment)
    : environment_(std::move(environment))
    , laterLocale_(qgetenv("TARNWICK_TEST_LATER_LOCALE")) {}

void WholeRun::OnTestIterationStart(const ::testing::UnitTest &unit, int iteration) {
    round_ = iteration;
    if (iteration == 0) {
        firstSeed_ = unit.random_seed();
        return;
    }
    if (iteration == 1 && !laterLocale_.isEmpty()) {
        if (const QString failure = ScopedLocale::switchRunLocale(laterLocale_.constData()); !failure.isEmpty()) {
            std::fprintf(stderr, "The rounds after the first cannot run under %s: %s\n", laterLocale_.constData(),
                         qPrintable(failure));
            std::exit(1);
        }
        std::printf("The rounds from here on run under %s\n", laterLocale_.constData());
        std::fflush(stdout);
    }
}

void WholeRun::OnTestEnd(const ::testing::TestInfo &info) {
    if (info.result() == nullptr || !info.result()->Failed()) {
        return;
    }
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    const bool known =
        std::any_of(failures_.begin(), failures_.end(), [&](const Failure &failure) { return failure.name == name; });
    if (!known) {
        failures_.push_back({name, round_});
    }
}

void WholeRun::endFailedRun(const QString &program) const {
    // Only a shuffled run of several cases has an order to replay and cases before a failed one.
    if (!GTEST_FLAG_GET(shuffle)) {
        return;
    }
    const QStringList launcher =
        environment_.value(QStringLiteral("TARNWICK_TEST_LAUNCHER")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (std::size_t index = 0; index < failures_.size() && index < mostRunAlone; ++index) {
        const Failure &failure = failures_[index];
        QProcessEnvironment environment = environment_;
        for (const char *name :
             {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_RANDOM_SEED", "GTEST_SHUFFLE", "GTEST_REPEAT",
              "GTEST_FILTER", "TARNWICK_TEST_LATER_LOCALE", "TARNWICK_TEST_LOCALE"}) {
            environment.remove(QLatin1String(name));
        }
        if (failure.round > 0 && !laterLocale_.isEmpty()) {
            environment.insert(QStringLiteral("TARNWICK_TEST_LOCALE"), QString::fromLocal8Bit(laterLocale_));
        }
        std::printf("\n%s failed in round %d of this run; it runs again alone:\n", failure.name.c_str(),
                    failure.round + 1);
        std::fflush(stdout);
        QProcess alone;
        alone.setProcessEnvironment(environment);
        alone.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList command = launcher;
        command << program << QStringLiteral("--gtest_filter=%1").arg(QString::fromStdString(failure.name));
        alone.start(command.takeFirst(), command);
        const bool finished = alone.waitForFinished(-1);
        const bool passed = finished && alone.exitStatus() == QProcess::NormalExit && alone.exitCode() == 0;
        std::printf("%s alone: %s\n", failure.name.c_str(),
                    passed ? "passed: it fails after the cases before it (what they did or left) or at some timings only"
                           : "failed as well");
        std::fflush(stdout);
    }
    if (failures_.size() > mostRunAlone) {
        std::printf("(%zu more failed cases not run alone)\n", failures_.size() - mostRunAlone);
    }
    std::printf("This order comes back with --gtest_shuffle --gtest_random_seed=%d --gtest_repeat=%d "
                "(or GTEST_RANDOM_SEED=%d in the environment of the same run)\n",
                firstSeed_, int(GTEST_FLAG_GET(repeat)), firstSeed_);
    std::fflush(stdout);
}

} // namespace tarnwick::test
