// The confirmation's question: a fresh identity each time, copies that share the one action.
#include "disk/DiskQuestion.h"

#include <gtest/gtest.h>

using tarnwick::DiskQuestion;

namespace {

TEST(DiskQuestion, EveryQuestionIsNewAndItsCopiesShareTheAction) {
    int runs = 0;
    const auto action = [&runs]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    };
    const DiskQuestion first(QStringLiteral("trash"), QStringLiteral("Clear everything safe?"),
                             QStringLiteral("It goes."), QStringLiteral("Clear"), action);
    const DiskQuestion second(QStringLiteral("trash"), QStringLiteral("Clear everything safe?"),
                              QStringLiteral("It goes."), QStringLiteral("Clear"), action);
    EXPECT_FALSE(first.isNull());
    EXPECT_NE(first, second);
    EXPECT_NE(first.id, second.id);
    const DiskQuestion copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(copy.run.get(), first.run.get());
    EXPECT_EQ(runs, 0) << "building a question runs nothing";
    EXPECT_TRUE(DiskQuestion().isNull());
    EXPECT_EQ(first.idText().size(), 36);
}

} // namespace
