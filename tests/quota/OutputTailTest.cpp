/*
 * Checks outputTail, which turns raw output bytes into one line for display: the lines are
 * trimmed, empty ones dropped and the rest joined with " | ". When the joined text is longer than
 * the given limit, its end is kept behind an ellipsis. The limit counts UTF-16 units, and only the
 * last four bytes per allowed unit are decoded at all.
 */
#include "quota/OutputTail.h"

#include "ClaudeTestSupport.h"

#include <gtest/gtest.h>

using tarnwick::outputTail;

TEST(OutputTail, JoinsTrimmedNonEmptyLines) {
    struct Case {
        QByteArray output;
        QString tail;
    };
    // The split literals are needed: in "\x0B" followed directly by e, the hex escape would
    // swallow the letter.
    const Case cases[] = {
        {"", QStringLiteral("(none)")},
        {"\n\n \t \r\n\f\v", QStringLiteral("(none)")},
        {"one line\n", QStringLiteral("one line")},
        {"  padded\t\n\tline  ", QStringLiteral("padded | line")},
        {"a\nb\r\nc\rd\x0B"
         "e\x0C"
         "f",
         QStringLiteral("a | b | c | d | e | f")},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d",
         QStringLiteral("a | b | c | d")},
        {"\xC2\xA0non-breaking\xC2\xA0\n", QStringLiteral("non-breaking")},
        {"bad \xFF byte", QStringLiteral("bad \uFFFD byte")},
        {"Error: not logged in\nRun claude /login\n", QStringLiteral("Error: not logged in | Run claude /login")},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(outputTail(test.output, 400), test.tail) << test.output.toStdString();
    }
}

TEST(OutputTail, KeepsTheLastCharactersOfALongOutput) {
    QByteArray output;
    for (int i = 0; i < 1000; ++i) {
        output.append(char('a' + i % 26));
    }
    const QString tail = outputTail(output, 400);
    EXPECT_EQ(tail, QStringLiteral("…") + QString::fromLatin1(output.right(400)));
    // The ellipsis comes on top of the limit: 400 kept characters and the mark make 401.
    EXPECT_EQ(tail.size(), 401);

    const QByteArray exactly(400, 'x');
    EXPECT_EQ(outputTail(exactly, 400), QString::fromLatin1(exactly));
    EXPECT_EQ(outputTail(QByteArray(401, 'x'), 400), QStringLiteral("…") + QString(400, QLatin1Char('x')));
}

TEST(OutputTail, DecodesOnlyTheLastFourBytesPerCharacter) {
    // The first line lies before the last 1,600 bytes and is never looked at.
    const QByteArray output = "FIRST LINE\n" + QByteArray(1600 - 5, 'y') + "\nlast";
    // The output has 11 + 1595 + 5 = 1611 bytes, so the last 1,600 begin right after the first
    // line's newline.
    const QString tail = outputTail(output, 400);
    EXPECT_FALSE(tail.contains(QStringLiteral("FIRST")));
    EXPECT_TRUE(tail.endsWith(QStringLiteral("y | last")));

    // Lines joined from the kept bytes can still be short enough to show whole.
    EXPECT_EQ(outputTail("skipped\n" + QByteArray(40, ' ') + "\nkept", 10), QStringLiteral("kept"));
}

TEST(OutputTail, NeverStartsInsideASurrogatePair) {
    // U+1F600 takes two UTF-16 units; a cut between them would leave half a character.
    const QByteArray output = "\xF0\x9F\x98\x80" + QByteArray(3, 'z');
    // The text is 2 + 3 = 5 units long. Its last four would begin with the second half of the
    // emoji, so that half is dropped too and three letters remain; with a limit of 5 nothing is
    // cut.
    EXPECT_EQ(outputTail(output, 4), QStringLiteral("…zzz"));
    EXPECT_EQ(outputTail(output, 5), QString::fromUtf8(output));
}
