#pragma once

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::test {

// What a program's whole run (CTest's "<program>.whole", its cases together, shuffled, in rounds) adds to a run of
// GoogleTest's:
// - each round after the first runs under the locale TARNWICK_TEST_LATER_LOCALE names, so one process checks the
//   cases under the C locale and under one whose C library writes 1.5 as "1,5", and a second time round;
// - a failed shuffled run ends on how to replay its order: the seed of its first round (each later round's follows
//   from it) and the number of rounds, said last, where a reader of a long run's output looks first;
// - each case that failed runs once more alone, in a process of its own under the locale of the round it failed in
//   (through the run's own launcher, TARNWICK_TEST_LAUNCHER, so with a private bus of its own as well), and the
//   run says whether it passed there: a case that passes alone leans on what the cases before it did or left, or
//   on timing that the loaded run upset.
class WholeRun final : public ::testing::EmptyTestEventListener {
public:
    // `environment`: the process's own, as it started, for the runs alone.
    explicit WholeRun(QProcessEnvironment environment);

    // After a failed RUN_ALL_TESTS: the failed cases alone, then the line that replays the order. The run's
    // status stays the whole run's.
    void endFailedRun(const QString &program) const;

    void OnTestIterationStart(const ::testing::UnitTest &unit, int iteration) override;
    void OnTestEnd(const ::testing::TestInfo &info) override;

private:
    struct Failure {
        std::string name;
        int round = 0;
    };

    QProcessEnvironment environment_;
    QByteArray laterLocale_;
    int firstSeed_ = 0;
    int round_ = 0;
    std::vector<Failure> failures_;
};

} // namespace tarnwick::test
