#pragma once

#include "agents/EndpointAndKey.h"
#include "platform/ProcessRunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <map>
#include <optional>

namespace tarnwick {

// What can keep Claude Code's telemetry from reaching the service although the app configured it: its
// local settings, a managed-settings file of the machine's administrator, and variables of the user's
// systemd session environment (which every program started from the session inherits). Also reads back
// the endpoint and key that Claude Code and Codex are configured with, for the setup checks.
//
// Reads only; writes nothing. The process environment of the app itself is not consulted. Main thread
// only; the session environment is asked for through `systemctl --user show-environment` without
// blocking, with a short time-out, and a systemd that is missing, fails or is slow counts as an empty
// environment.
class TelemetryOverrides : public QObject {
    Q_OBJECT
public:
    // Variable name to text value.
    using Environment = std::map<QString, QString>;

    struct Options {
        // Claude Code's managed settings; only whether something exists there is tested.
        QString managedSettingsPath = defaultManagedSettingsPath();
        // The program asked for the session environment, with the arguments "--user" "show-environment".
        QString systemctlProgram = QStringLiteral("systemctl");
        std::chrono::milliseconds sessionTimeout{std::chrono::seconds(3)};
    };

    // `telemetryEnvironment` is the table of variables the app writes into Claude Code's settings (name to
    // value, the ingest endpoint among them); a variable set elsewhere to exactly its value is no override.
    TelemetryOverrides(QString homeDirectory, Environment telemetryEnvironment, QObject *parent = nullptr);
    TelemetryOverrides(QString homeDirectory, Environment telemetryEnvironment, Options options,
                       QObject *parent = nullptr);
    ~TelemetryOverrides() override;

    // /etc/claude-code/managed-settings.json
    static QString defaultManagedSettingsPath();
    // The session variables that are looked at, in this order: DISABLE_TELEMETRY,
    // CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC, CLAUDE_CODE_ENABLE_TELEMETRY, OTEL_METRICS_EXPORTER,
    // OTEL_LOGS_EXPORTER, OTEL_EXPORTER_OTLP_ENDPOINT.
    static QStringList launchdNames();

    // One line for people per override found, in this order: "~/.claude/settings.local.json overrides "
    // and the offending names (sorted, joined by ", "); "managed-settings.json present (can override
    // telemetry)"; "systemctl --user env NAME=value" for each session variable that differs from the app's
    // value. Never fails; anything unreadable adds nothing.
    QCoro::Task<QStringList> claudeOverrides();

    // Whether the variable `key` of `env` spoils the app's telemetry: DISABLE_TELEMETRY and
    // CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC always; OTEL_TRACES_EXPORTER never; any other OTEL_ variable
    // and CLAUDE_CODE_ENABLE_TELEMETRY when the app's table lacks it or holds another value; else no.
    bool isTelemetryOverride(const QString &key, const Environment &env) const;

    // The value of one variable in the user's session environment, trimmed; empty when it is not set,
    // blank, or the environment cannot be had. (Named after launchd, whose part the systemd user manager
    // plays here: it holds the environment the session's programs start with.)
    QCoro::Task<std::optional<QString>> launchdValue(QString name);
    // The whole session environment, asked for once; empty when it cannot be had.
    QCoro::Task<Environment> sessionEnvironment();

    // Claude Code's OTLP endpoint and key in the "env" object of ~/.claude/settings.json; the key is the
    // last "="-separated piece of OTEL_EXPORTER_OTLP_HEADERS. Never fails.
    EndpointAndKey claudeEndpointAndKey() const;
    // Codex's [otel.exporter.otlp-http] endpoint and headers."x-api-key" in ~/.codex/config.toml. Never fails.
    EndpointAndKey codexEndpointAndKey() const;

    // The text members of a JSON object; members of any other kind are left out. Empty for a non-object.
    static Environment flatEnvironment(const nlohmann::json &object);
    // `systemctl show-environment` output: one NAME=value a line, values with special characters quoted
    // as $'...' with C escapes. Lines that are not of that form, or not UTF-8, are skipped.
    static Environment parseSessionEnvironment(const QByteArray &output);

    // Ends a session-environment query in flight; it answers empty.
    void stop();

private:
    QString homeDirectory_;
    Environment telemetryEnvironment_;
    Options options_;
    platform::ProcessRunner runner_;
};

} // namespace tarnwick
