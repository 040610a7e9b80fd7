#pragma once

#include "agents/ConfigService.h"
#include "agents/DiagnosticCheck.h"
#include "agents/TelemetryOverrides.h"
#include "service/KeychainService.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

class DebugLog;

// The work behind the setup checks page: the six checks, the fix of each, and the re-import of every local
// session. The application delegate makes one and hands its three operations to the page.
//
// Nothing is thrown: every outcome is a check's status or a fix's text. A run keeps nothing: it reads the
// agents' files, the keyring and the service afresh each time. Each operation copies what it needs when it
// starts, so this object may go away while one runs. Main thread only; the service is called once per
// connected source, one after the other.
class SetupChecks {
public:
    using TextOperation = std::function<QCoro::Task<std::optional<QString>>()>;
    using Operation = std::function<QCoro::Task<void>()>;

    struct Dependencies {
        ConfigService config;                     // the agents' files and the app's source list
        TelemetryOverrides::Options overrides;    // where the overrides of Claude Code's telemetry are looked for
        KeychainService keychain;                 // the keyring's "api-key"
        QNetworkAccessManager *session = nullptr; // for the instance-status calls (null: the shared one)
        DebugLog *log = nullptr;                  // null: DebugLog::shared()
        // The two fixes that need a new or recovered key (KeyRecovery's). Empty: "Not signed in" / nothing.
        TextOperation fixCodexKey;
        TextOperation fixKeys;
        // The re-import's steps: Claude Code's scanner reset and scanned at once, then Codex's and Mistral
        // Vibe's resetAndRescan(). Empty ones are left out.
        Operation rescanClaudeCode;
        Operation rescanCodex;
        Operation rescanMistralVibe;
    };

    explicit SetupChecks(Dependencies dependencies);

    // The six checks in their fixed order with their results.
    QCoro::Task<QList<DiagnosticCheck>> run() const;
    // Repairs what the check `id` found: nothing when it worked or found nothing to do, else the text to show.
    QCoro::Task<std::optional<QString>> fix(QString id) const;
    // Re-imports every local session of the connected tools, each step waiting for the one before.
    QCoro::Task<void> reimport() const;

    // The name of the codex log line's field telling whether config.toml holds a quoted service key: "has",
    // the key prefix's letters and digits with the first one capitalised, and "Key" ("tw_" gives "hasTwKey").
    static QString keyPrefixFieldName();

private:
    static QCoro::Task<QList<DiagnosticCheck>> runChecks(Dependencies deps);
    static QCoro::Task<std::optional<QString>> runFix(Dependencies deps, QString id);
    static QCoro::Task<void> runReimport(Dependencies deps);

    Dependencies deps_;
};

} // namespace tarnwick
