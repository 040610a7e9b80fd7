#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tarnwick::test {

// Turns every unexpected Qt or QML warning into a test failure. Debug and info messages pass through.
// A message is expected when it matches the process-wide allow-list or an allowance in scope.
class QtMessageGuard {
public:
    static void install();
    // Adds a pattern for the rest of the process (for noise of the platform, never of our code).
    static void allowAlways(const QString &pattern);
    // Whether `message` matches the process-wide allow-list (for the warnings a child process prints).
    static bool isAllowed(const QString &message);
    // Messages seen since the process started (warnings and above), allowed or not.
    static QStringList warningsSeen();
};

// Allows messages matching `pattern` while it lives, and counts them.
class ScopedQtMessageAllowance {
public:
    explicit ScopedQtMessageAllowance(const QString &pattern);
    ~ScopedQtMessageAllowance();
    ScopedQtMessageAllowance(const ScopedQtMessageAllowance &) = delete;
    ScopedQtMessageAllowance &operator=(const ScopedQtMessageAllowance &) = delete;
    int matched() const;

private:
    int id_;
};

} // namespace tarnwick::test
