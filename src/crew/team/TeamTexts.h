#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tarnwick {

// Short fixed English texts that the Team page, the crew views and the shell, disk and worktree pages share.
// Pure functions (abbreviatingHome reads the home folder), called on the main thread while views draw.

// `path` with the home folder written as "~": the home itself gives "~", a path below it "~/" and the rest.
// The home counts only up to a folder boundary, so with the home /home/al the path /home/alice/x stays as it
// is. Any other path, and every path while the home is unknown, comes back unchanged. Only a leading home is
// shortened (the log lines' rule, which shortens every occurrence, is another one).
QString abbreviatingHome(const QString &path, const QString &home);
// The same with the user's home folder (platform::Paths::home(), so TARNWICK_HOME moves it).
QString abbreviatingHome(const QString &path);
// The same for the path of a file URL.
QString abbreviatingHome(const QUrl &file);

// The first non-empty line of `text` (lines end at any of LF, VT, FF, CR, U+0085, U+2028, U+2029), or the
// empty text when there is none. A line longer than `limit` user-perceived characters (grapheme clusters) is
// cut to its first `limit` characters, then back to before the last plain space among them when there is
// one, trimmed of horizontal white space at both ends and ended with "…": "Fix the login flow" at 10 gives
// "Fix the…", "Refactoring everything" gives "Refactorin…".
QString shortLine(const QString &text, int limit);

// What waits for the user: "3 to review · 2 decisions", "1 decision", "4 to review"; none when both counts
// are below 1.
std::optional<QString> waitingSummary(qint64 toReview, qint64 decisions);

// A fraction (1 is 100 %) as a whole percentage: "13%" for 0.125, "<1%" for anything above 0 and below 1 %,
// halves rounded away from zero and never "-0%" (-0.004 gives "0%"). A fraction that is not finite gives "0%".
QString percentText(double fraction);

} // namespace tarnwick
