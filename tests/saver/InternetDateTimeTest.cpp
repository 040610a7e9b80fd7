// The internet date-time form (RFC 3339) that the service's replies and the saver's snapshot use.
#include "saver/InternetDateTime.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <optional>
#include <vector>

using namespace tarnwick;

namespace {

// Runs one table of texts through the parser in its three fraction modes and through the reading
// in whole seconds. Each row gives the result with an optional fraction and with a required one;
// the other two expectations are worked out from these, so a new row needs just two values. An
// empty optional means the text must be refused.
TEST(InternetDateTime, ParsesOnlyTheInternetForm) {
    // Builds a time on 29 February 2024 in UTC, the instant that most of the accepted rows come
    // down to once their offset is taken off.
    const auto at = [](int h, int m, int s, int ms = 0) {
        return QDateTime(QDate(2024, 2, 29), QTime(h, m, s, ms), Qt::UTC);
    };
    using Fraction = InternetDateTime::Fraction;
    struct Case {
        const char *text;
        std::optional<QDateTime> withOrWithout; // Fraction::optional
        std::optional<QDateTime> withFraction;  // Fraction::required
    };
    // Offsets are subtracted: 12:20:30+02:00 is 10:20:30 UTC, and 00:20:30+14:00 on 1 March falls
    // back to 29 February. Digits past the milliseconds are cut, not rounded, so .999999999 gives
    // 999 and does not carry into the next second.
    const std::vector<Case> cases = {
        {"2024-02-29T10:20:30Z", at(10, 20, 30), {}},
        {"2024-02-29T10:20:30.4Z", at(10, 20, 30, 400), at(10, 20, 30, 400)},
        {"2024-02-29T10:20:30.045Z", at(10, 20, 30, 45), at(10, 20, 30, 45)},
        {"2024-02-29T10:20:30.999999999Z", at(10, 20, 30, 999), at(10, 20, 30, 999)},
        {"2024-02-29T12:20:30+02:00", at(10, 20, 30), {}},
        {"2024-02-29T05:50:30.5-04:30", at(10, 20, 30, 500), at(10, 20, 30, 500)},
        {"2024-02-29T10:20:30+00:00", at(10, 20, 30), {}},
        {"2024-03-01T00:20:30+14:00", at(10, 20, 30), {}},
        {"2024-02-29T10:20:30", {}, {}},
        {"2024-02-29T10:20Z", {}, {}},
        {"2024-02-29 10:20:30Z", {}, {}},
        {"2024-02-29t10:20:30z", {}, {}},
        {"2024-02-29", {}, {}},
        {"2024-02-29T10:20:30.Z", {}, {}},
        {"2024-02-29T10:20:30+0200", {}, {}},
        {"2024-02-29T10:20:30+24:00", {}, {}},
        {"2023-02-29T10:20:30Z", {}, {}},
        {"2024-13-01T10:20:30Z", {}, {}},
        {"2024-02-29T24:00:00Z", {}, {}},
        {"2024-02-29T10:60:00Z", {}, {}},
        {"2024-02-29T10:20:60Z", {}, {}},
        {" 2024-02-29T10:20:30Z", {}, {}},
        {"2024-02-29T10:20:30Z\n", {}, {}},
        {"", {}, {}},
        {"1969-12-31T23:59:59Z", QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC), {}},
        {"2000-02-29T00:00:00Z", QDateTime(QDate(2000, 2, 29), QTime(0, 0), Qt::UTC), {}},
        {"1900-02-29T00:00:00Z", {}, {}},
        {"2024-04-31T10:20:30Z", {}, {}},
        {"2024-02-29T10:20:30+02:0", {}, {}},
        {"2024-02-29T10:20:30ZZ", {}, {}},
        // The year 0000 is 1 BC, which QDate calls -1; it was a leap year.
        {"0000-02-29T12:00:00Z", QDateTime(QDate(-1, 2, 29), QTime(12, 0), Qt::UTC), {}},
        {"0001-01-01T00:30:00+01:00", QDateTime(QDate(-1, 12, 31), QTime(23, 30), Qt::UTC), {}},
        {"0000-01-01T00:00:00Z", QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto loose = InternetDateTime::parse(c.text, Fraction::optional);
        EXPECT_EQ(loose, c.withOrWithout);
        EXPECT_EQ(InternetDateTime::parse(c.text, Fraction::required), c.withFraction);
        // Whole seconds only: what reads without a fraction, and nothing that has one.
        EXPECT_EQ(InternetDateTime::parse(c.text, Fraction::refused), c.withFraction ? std::nullopt : c.withOrWithout);
        // A refused text has no value to look into.
        if (loose) {
            // Checked apart because QDateTime's equality compares instants, so the same moment
            // held in another time spec would pass the comparison above.
            EXPECT_EQ(loose->timeSpec(), Qt::UTC);
        }
        // The same reading in whole seconds, from UTF-8 text.
        EXPECT_EQ(InternetDateTime::seconds(c.text),
                  loose ? std::optional<std::int64_t>(loose->toSecsSinceEpoch()) : std::nullopt);
    }
}

} // namespace
