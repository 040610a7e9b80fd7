/*
 * Checks how SessionLog reads at most `readLimit` bytes from one end of a log and picks the
 * absolute paths out of its `"cwd":"` literals. Each test writes its bytes into a fresh TempHome
 * and hands the path to the static readers, whose second argument chooses the start (false) or the
 * end (true) of the file. Two parameterised suites cover the parsing of literals and the edge of
 * the limit; the plain tests cover big logs, decoding, paths that are no regular file, and
 * concurrent calls.
 */
#include "worktrees/SessionLog.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <future>
#include <ostream>
#include <sys/stat.h>
#include <vector>

using tarnwick::SessionLog;
using tarnwick::test::TempHome;

// gtest looks for PrintTo in the namespace of the argument's type, which for Qt's types is the
// global one, so this stays outside the unnamed namespace below. A list of /a and /b prints as
// ["/a" "/b" ].
inline void PrintTo(const QStringList &list, std::ostream *out) {
    *out << '[';
    for (const QString &text : list) {
        *out << '"' << text.toStdString() << "\" ";
    }
    *out << ']';
}

namespace {

// A JSONL line of the size `size` (newline included) that carries `cwd` when it is given.
QByteArray line(qsizetype size, const QByteArray &cwd = {}) {
    // `cwd` goes in without escaping, so it must hold nothing that JSON would escape.
    QByteArray text = cwd.isEmpty() ? QByteArray(R"({"type":"user","pad":")") : R"({"cwd":")" + cwd + R"(","pad":")";
    const QByteArray end = "\"}\n";
    // For line(500) the opening takes 22 bytes and the ending 3, so 475 fillers are added. A size
    // below the fixed parts gets no filler, and the line is then longer than asked.
    text.append(QByteArray(std::max<qsizetype>(0, size - text.size() - end.size()), 'x'));
    text.append(end);
    return text;
}

} // namespace

struct CwdCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must not repeat
    // within the suite.
    const char *name;
    QByteArray log;
    QStringList expected;
};

void PrintTo(const CwdCase &c, std::ostream *out) {
    *out << c.name;
}

class SessionLogCwd : public ::testing::TestWithParam<CwdCase> {};

TEST_P(SessionLogCwd, FindsTheWorkingDirectories) {
    const CwdCase &c = GetParam();
    TempHome home;
    const QString log = home.write(QStringLiteral("p/s.jsonl"), c.log);
    EXPECT_EQ(SessionLog::workingDirectories(log, false), c.expected);
    EXPECT_EQ(SessionLog::workingDirectories(log, true), c.expected) << "a short log reads the same from its end";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionLogCwd,
    ::testing::Values(
        CwdCase{"OrderOfFirstAppearanceWithoutRepeats",
                "{\"cwd\":\"/b\",\"x\":1}\n{\"cwd\":\"/a\"}\n{\"cwd\":\"/b\"}\n{\"cwd\":\"/c\"}\n",
                {"/b", "/a", "/c"}},
        CwdCase{"OnlyAbsolutePaths", R"({"cwd":"relative/p"} {"cwd":"~/code"} {"cwd":""} {"cwd":"/ok"})", {"/ok"}},
        CwdCase{"EscapesAreDecoded",
                R"({"cwd":"\/home\/u\/p"} {"cwd":"\u002fsrv"} {"cwd":"/caf\u00e9"} {"cwd":"/a\"b"} {"cwd":"/x\\y"})"
                R"( {"cwd":"/s\ud83d\ude00"})",
                {"/home/u/p", "/srv", QString::fromUtf8("/caf\xc3\xa9"), "/a\"b", "/x\\y",
                 QString::fromUtf8("/s\xf0\x9f\x98\x80")}},
        CwdCase{
            "NestedAnywhereInALine", R"({"message":{"content":[{"cwd":"/deep"}]},"cwd":"/top"})", {"/deep", "/top"}},
        CwdCase{"NoSpaceAroundTheColon", R"({"cwd": "/spaced"} {"cwd" :"/before"} {"cwd":"/tight"})", {"/tight"}},
        CwdCase{"OtherKeysEndingInCwdDoNotCount", R"({"oldcwd":"/old"} {"xcwd":"/x"})", {}},
        CwdCase{"UndecodableLiteralsAreSkipped",
                "{\"cwd\":\"/bad\\q\"}\n{\"cwd\":\"/tab\there\"}\n{\"cwd\":\"/nul\\u0000x\"}\n"
                "{\"cwd\":\"/lone\\ud800\"}\n{\"cwd\":\"/good\"}\n",
                {"/good"}},
        CwdCase{"AnUnclosedLiteralDoesNotSwallowTheNextLine", "{\"cwd\":\"/cut\n{\"cwd\":\"/next\"}\n", {"/next"}},
        CwdCase{"ALiteralCutAfterABackslashDoesNotSwallowTheNextLine",
                "{\"cwd\":\"/cut\\\n{\"cwd\":\"/next\"}\r\n{\"cwd\":\"/crlf\\\r\n{\"cwd\":\"/last\"}\n",
                {"/next", "/last"}},
        CwdCase{"ATruncatedLastLineIsPassedOver", "{\"cwd\":\"/done\"}\n{\"cwd\":\"/partial", {"/done"}},
        CwdCase{"IllFormedBytesBecomeReplacementCharacters",
                "{\"cwd\":\"/p\xff\xfeq\"}\n",
                {QString::fromUtf8("/p\xef\xbf\xbd\xef\xbf\xbdq")}},
        CwdCase{"NotJsonAtAll", "cwd=/x \"cwd\" : \"/y\" \"cwd\":", {}}, CwdCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<CwdCase> &param) { return param.param.name; });

TEST(SessionLog, WithoutTailOnlyReadsOnlyTheStartAndWithItOnlyTheEnd) {
    TempHome home;
    QByteArray log = line(300, "/first");
    for (int index = 0; index < 400; ++index) {
        log.append(line(500));
    }
    log.append(line(300, "/last"));
    // The log has 300 + 400 * 500 + 300 = 200600 bytes. Past twice the limit the two blocks cannot
    // overlap, so neither can see the other's path.
    ASSERT_GT(log.size(), 2 * SessionLog::readLimit);
    const QString path = home.write(QStringLiteral("big.jsonl"), log);
    EXPECT_EQ(SessionLog::workingDirectories(path, false), QStringList{QStringLiteral("/first")});
    EXPECT_EQ(SessionLog::workingDirectories(path, true), QStringList{QStringLiteral("/last")});
    EXPECT_EQ(SessionLog::readBlock(path, false), log.left(SessionLog::readLimit));
    EXPECT_EQ(SessionLog::readBlock(path, true), log.right(SessionLog::readLimit));
}

struct BoundaryCase {
    const char *name;
    qsizetype size;
    bool foundFromTheEnd;
};

void PrintTo(const BoundaryCase &c, std::ostream *out) {
    *out << c.name;
}

class SessionLogBoundary : public ::testing::TestWithParam<BoundaryCase> {};

// A log whose very first byte opens a working directory: the tail sees it only while the whole file
// fits, for one byte less leaves `cwd":` without its opening quote.
TEST_P(SessionLogBoundary, TheTailOfALogThatFitsStartsAtItsFirstByte) {
    const BoundaryCase &c = GetParam();
    TempHome home;
    QByteArray log = R"("cwd":"/start")";
    // The literal takes 14 bytes, so a case of 65537 adds a line of 65523. That line carries no
    // `cwd`, which leaves /start as the one path to find.
    log.append(line(c.size - log.size()));
    ASSERT_EQ(log.size(), c.size);
    const QString path = home.write(QStringLiteral("edge.jsonl"), log);
    EXPECT_EQ(SessionLog::workingDirectories(path, true).contains(QStringLiteral("/start")), c.foundFromTheEnd);
    EXPECT_EQ(SessionLog::readBlock(path, true), log.right(std::min(c.size, SessionLog::readLimit)));
    EXPECT_EQ(SessionLog::workingDirectories(path, false), QStringList{QStringLiteral("/start")});
}

// Found at 65536 and lost at 65537 holds only for a limit of exactly 65536 bytes, so a change of
// `readLimit` needs new sizes here.
INSTANTIATE_TEST_SUITE_P(Cases, SessionLogBoundary,
                         ::testing::Values(BoundaryCase{"OneBelow", 65535, true}, BoundaryCase{"Exactly", 65536, true},
                                           BoundaryCase{"OneAbove", 65537, false}),
                         [](const ::testing::TestParamInfo<BoundaryCase> &param) { return param.param.name; });

TEST(SessionLog, ReadTailDecodesTheBlock) {
    TempHome home;
    const QString path = home.write(QStringLiteral("t.jsonl"), "caf\xc3\xa9 \xff!");
    EXPECT_EQ(SessionLog::readTail(path, false), QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd!"));
    EXPECT_EQ(SessionLog::readTail(path, true), SessionLog::readTail(path, false));
}

TEST(SessionLog, WhatCannotBeReadGivesNothing) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("folder.jsonl"));
    const QString fifo = home.file(QStringLiteral("fifo.jsonl"));
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path :
         {home.file(QStringLiteral("missing.jsonl")), folder, fifo, QString(), QStringLiteral("/dev/zero")}) {
        for (const bool tailOnly : {false, true}) {
            EXPECT_TRUE(SessionLog::readTail(path, tailOnly).isEmpty()) << path.toStdString();
            EXPECT_TRUE(SessionLog::workingDirectories(path, tailOnly).isEmpty()) << path.toStdString();
        }
    }
}

TEST(SessionLog, AnswersTheSameOnManyThreadsAtOnce) {
    TempHome home;
    QByteArray log;
    for (int index = 0; index < 200; ++index) {
        // The remainder gives /p/0 to /p/6, and 200 lines of 200 bytes make 40000 bytes, below the
        // limit, so one block holds all seven paths.
        log.append(line(200, "/p/" + QByteArray::number(index % 7)));
    }
    const QString path = home.write(QStringLiteral("shared.jsonl"), log);
    const QStringList expected = SessionLog::workingDirectories(path, false);
    ASSERT_EQ(expected.size(), 7);
    std::vector<std::future<QStringList>> answers;
    for (int thread = 0; thread < 8; ++thread) {
        // Without launch::async the library may put the call off until get() and run it on this
        // thread, and nothing would overlap.
        answers.push_back(
            std::async(std::launch::async, [path] { return SessionLog::workingDirectories(path, false); }));
    }
    for (auto &answer : answers) {
        EXPECT_EQ(answer.get(), expected);
    }
}
