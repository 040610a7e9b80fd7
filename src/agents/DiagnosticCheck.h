#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

// The state of one setup check. Four cases carry a message; pending, running and fixing carry none (their
// message is empty and never compared).
struct CheckStatus {
    enum class Kind {
        passed,  // nothing wrong
        warning, // something the user should look at
        failed,  // the set-up is missing or broken
        skipped, // the check did not apply or could not be made
        pending, // not run yet
        running, // being run (the page's own)
        fixing,  // its fix is being applied (the page's own)
    };

    Kind kind = Kind::pending;
    QString message;
    // For `skipped`: the check could not be made (the service could not be reached), unlike one that did not
    // apply. It did not pass, so nothing may read as all passed while one is in the list.
    bool notRun = false;

    static CheckStatus passed(QString message) { return {Kind::passed, std::move(message)}; }
    static CheckStatus warning(QString message) { return {Kind::warning, std::move(message)}; }
    static CheckStatus failed(QString message) { return {Kind::failed, std::move(message)}; }
    static CheckStatus skipped(QString message) { return {Kind::skipped, std::move(message)}; }
    static CheckStatus couldNotRun(QString message) { return {Kind::skipped, std::move(message), true}; }
    static CheckStatus pending() { return {Kind::pending, {}}; }
    static CheckStatus running() { return {Kind::running, {}}; }
    static CheckStatus fixing() { return {Kind::fixing, {}}; }

    bool carriesMessage() const;
    // warning or failed.
    bool needsAttention() const { return kind == Kind::warning || kind == Kind::failed; }
    // "passed", "warning", ... for logs and test output.
    static QString kindName(Kind kind);

    // Same case and, for the four with a message, the same message (and for a skipped one, the same reason).
    friend bool operator==(const CheckStatus &a, const CheckStatus &b) {
        return a.kind == b.kind && (!a.carriesMessage() || a.message == b.message) &&
               (a.kind != Kind::skipped || a.notRun == b.notRun);
    }
};

// One row of the setup checks page. A run replaces only `status`.
struct DiagnosticCheck {
    QString id;
    QString title;
    CheckStatus status;
    bool fixable = false;

    bool operator==(const DiagnosticCheck &) const = default;

    // The six checks in their fixed order, all pending: "shell", "claude-code", "codex", "keys", "endpoints"
    // (fixable) and "telemetry" (not fixable).
    static QList<DiagnosticCheck> initialList();
};

// What the setup checks page is given by the application: the three operations behind its buttons. Each holds
// the application weakly and answers as if nothing happened once it is gone (the pending list, no text,
// nothing). `onForceRescan` may be empty: the page then offers no re-import.
struct DiagnosticsOperations {
    std::function<QCoro::Task<QList<DiagnosticCheck>>()> runChecks;
    std::function<QCoro::Task<std::optional<QString>>(QString id)> onFix;
    std::function<QCoro::Task<void>()> onForceRescan;
};

} // namespace tarnwick
