#pragma once

#include "agents/ConfigService.h"
#include "service/CreateAPIKeyResponse.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tarnwick {

class APIClient;
class DebugLog;

// How giving Codex a key of its own ended.
struct CodexKeyMint {
    enum class End {
        written,     // `minted` holds the new key, and Codex's telemetry table carries it
        refused,     // the configuration cannot take a key (not TOML, not readable, no folder for it): `failure`;
                     // nothing was minted
        mintFailed,  // the service made no key: `failure`
        writeFailed, // the key was made but the table was not written: `failure`; unless Codex's configuration
                     // or the source list holds it after all, the key is revoked
        gone,        // the caller went away during the mint; nothing was written, and a key made is revoked
    };
    End end = End::gone;
    std::optional<CreateAPIKeyResponse> minted;
    std::exception_ptr failure;
};

// Mints a key under Codex's label (SourceNames::keyLabel) with `idToken` through `client`, and writes it into
// Codex's telemetry table in `config`, but only for a configuration that can take it: a file that could not be
// written is found before the mint, and then no key is made (one nobody holds would stay live on the account).
// The configuration is checked and written on a worker. `client` is held weakly from the call on. `gone()` is
// asked once the check and once the mint have answered: when it is true, nothing more is done but revoking a
// key made. A key made and not put in place is revoked before the answer (MintedKeyRevocation), whose one line
// goes to `log` (null: DebugLog::shared()); nothing else is logged: each caller says what it
// did in its own words.
QCoro::Task<CodexKeyMint> mintCodexKey(ConfigService config, APIClient &client, QString idToken,
                                       std::function<bool()> gone, DebugLog *log = nullptr);

} // namespace tarnwick
