#include "crew/team/TeamTexts.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cmath>
#include <limits>

using tarnwick::abbreviatingHome;
using tarnwick::percentText;
using tarnwick::shortLine;
using tarnwick::waitingSummary;
using tarnwick::test::ScopedEnvironment;

namespace {

QString u8(const char *text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST(ShortLine, TakesTheFirstLineAndCutsItAtAWord) {
    const struct {
        const char *text;
        int limit;
        const char *expected;
    } cases[] = {
        {"Fix the login flow", 10, "Fix the…"},
        {"Refactoring everything", 10, "Refactorin…"},
        {"\n\nShort\nSecond line", 10, "Short"},
        {"", 10, ""},
        {"\n\r\n\n", 10, ""},
        {"Exactly 10", 10, "Exactly 10"},   // at the limit: unchanged
        {"Exactly 10!", 10, "Exactly…"},    // one over: cut back to the word
        {"Elevenchars", 10, "Elevenchar…"}, // one over, no space: the whole kept part
        {"   Overlongword", 10, "…"},       // cut at the leading space, then trimmed to nothing
        {"A \t  b c d e f g", 5, "A…"},     // the tab and spaces before the cut are trimmed
        {"\t Lead and trail", 40, "\t Lead and trail"},
        {"word\tword word", 9, "word\tword…"},         // only a plain space is a cut point
        {"word\u00A0word word", 9, "word\u00A0word…"}, // a no-break space neither
        {"one\u2003 two three", 6, "one…"},            // an em space is trimmed like a tab
        {"Cafe\u0301 au lait", 5, "Cafe\u0301…"},      // e with its combining accent is one character
        {"e\u0301e\u0301e\u0301", 3, "e\u0301e\u0301e\u0301"},
        {"\U0001F469\u200D\U0001F4BB codes all day", 2, "\U0001F469\u200D\U0001F4BB…"}, // one cluster
        {"abc", 0, "…"},
        {"abc", -3, "…"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shortLine(u8(c.text), c.limit), u8(c.expected)) << c.text << " at " << c.limit;
    }
}

TEST(ShortLine, EveryLineBreakEndsTheLine) {
    for (const char16_t separator : {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'}) {
        const QString text = QString(separator) + QStringLiteral("First") + QChar(separator) + QStringLiteral("Next");
        EXPECT_EQ(shortLine(text, 80), QStringLiteral("First")) << int(separator);
    }
    // A tab, a space and the no-break space do not end a line.
    EXPECT_EQ(shortLine(u8("a\tb c\u00A0d"), 80), u8("a\tb c\u00A0d"));
}

TEST(WaitingSummary, NamesWhatWaits) {
    const struct {
        qint64 toReview;
        qint64 decisions;
        const char *expected; // null: none
    } cases[] = {
        {3, 2, "3 to review · 2 decisions"}, {0, 1, "1 decision"},    {0, 0, nullptr},   {1, 0, "1 to review"},
        {1, 1, "1 to review · 1 decision"},  {12, 0, "12 to review"}, {-1, -5, nullptr}, {-1, 2, "2 decisions"},
    };
    for (const auto &c : cases) {
        const auto summary = waitingSummary(c.toReview, c.decisions);
        if (c.expected == nullptr) {
            EXPECT_FALSE(summary.has_value()) << c.toReview << ", " << c.decisions << ": " << summary->toStdString();
        } else {
            EXPECT_EQ(summary, std::optional<QString>(u8(c.expected))) << c.toReview << ", " << c.decisions;
        }
    }
}

TEST(PercentText, RoundsToAWholePercent) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double fraction;
        const char *expected;
    } cases[] = {
        {0, "0%"},
        {-0.0, "0%"},
        {0.004, "<1%"},
        {0.005, "<1%"},
        {0.00999, "<1%"},
        {0.01, "1%"},
        {0.125, "13%"},
        {0.994, "99%"},
        {0.995, "100%"},
        {1, "100%"},
        {1.5, "150%"},
        {-0.5, "-50%"},
        {-0.004, "0%"},
        {-0.005, "-1%"},
        {1e20, "10000000000000000000000%"}, // far past any integer type, still its whole number
        {-1e20, "-10000000000000000000000%"},
        {infinity, "0%"},
        {-infinity, "0%"},
        {std::nan(""), "0%"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(percentText(c.fraction), QString::fromLatin1(c.expected)) << c.fraction;
    }
}

TEST(AbbreviatingHome, ShortensTheHomeUpToAFolderBoundary) {
    const struct {
        const char *path;
        const char *home;
        const char *expected;
    } cases[] = {
        {"/home/al", "/home/al", "~"},
        {"/home/al/x", "/home/al", "~/x"},
        {"/home/al/Projects/app/README.md", "/home/al", "~/Projects/app/README.md"},
        {"/home/al/", "/home/al", "~/"},
        {"/home/alice/x", "/home/al", "/home/alice/x"}, // a sibling that only starts with the same letters
        {"/home/alice", "/home/al", "/home/alice"},
        {"/srv/data", "/home/al", "/srv/data"},
        {"/tmp/home/al/x", "/home/al", "/tmp/home/al/x"}, // only a leading home
        {"relative/home/al", "/home/al", "relative/home/al"},
        {"", "/home/al", ""},
        {"/home/al/x", "/home/al/", "~/x"}, // a home written with its slash
        {"/x", "/", "~/x"},
        {"/", "/", "~"},
        {"/home/al/x", "", "/home/al/x"}, // no home known
    };
    for (const auto &c : cases) {
        EXPECT_EQ(abbreviatingHome(u8(c.path), u8(c.home)), u8(c.expected)) << c.path << " in " << c.home;
    }
}

TEST(AbbreviatingHome, UsesTheAppsHomeFolder) {
    const ScopedEnvironment home("TARNWICK_HOME", QByteArray("/home/al"));
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/home/al")), QStringLiteral("~"));
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/home/al/notes.md")), QStringLiteral("~/notes.md"));
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/home/alice/x")), QStringLiteral("/home/alice/x"));
    EXPECT_EQ(abbreviatingHome(QUrl::fromLocalFile(QStringLiteral("/home/al/My Notes/a b.md"))),
              QStringLiteral("~/My Notes/a b.md"));
    EXPECT_EQ(abbreviatingHome(QUrl::fromLocalFile(QStringLiteral("/home/al"))), QStringLiteral("~"));
    EXPECT_EQ(abbreviatingHome(QUrl::fromLocalFile(QStringLiteral("/opt/x"))), QStringLiteral("/opt/x"));
}
