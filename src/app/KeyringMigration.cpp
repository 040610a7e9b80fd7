/*
 * Carries stored credentials and the configuration file over from a former keyring service and
 * folder to the current ones. The two functions share no state and can run in either order; both
 * copy before anything else and write their outcome to the debug log. The keyring items are
 * deleted after a full copy, while the old configuration file stays where it is.
 */
#include "app/KeyringMigration.h"

#include "agents/AgentFiles.h"
#include "app/KeychainQuietly.h"
#include "platform/AtomicFile.h"
#include "service/DebugLog.h"

#include <QDir>

#include <exception>

namespace tarnwick::KeyringMigration {

// The keychains are taken by value and live in the coroutine, but `log` is a bare pointer used
// after several suspensions: it must be non-null and outlive the task.
QCoro::Task<void> migrateKeychain(KeychainService former, KeychainService current, DebugLog *log) {
    using Account = KeychainService::Account;
    const QString formerName = former.serviceName();
    const QString currentName = current.serviceName();

    // The API key decides whether there is anything to migrate: without it the tokens are not
    // looked at and nothing is logged.
    const std::optional<QString> apiKey = co_await readOrNone(former, Account::apiKey);
    if (!apiKey) {
        co_return;
    }
    // The former items are deleted only once every copy is in place: a failed copy keeps them for the next launch.
    bool copied = co_await saveQuietly(current, *apiKey, Account::apiKey);
    if (const std::optional<QString> keyID = co_await readOrNone(former, Account::apiKeyID)) {
        // The save stands left of `&&` so that it runs even when the key's own copy failed.
        copied = co_await saveQuietly(current, *keyID, Account::apiKeyID) && copied;
    }
    const std::optional<QString> idToken = co_await readOrNone(former, Account::idToken);
    const std::optional<QString> refreshToken = co_await readOrNone(former, Account::refreshToken);
    // The tokens move as a pair; a lone one is not copied and leaves `copied` unchanged.
    if (idToken && refreshToken) {
        const bool idTokenSaved = co_await saveQuietly(current, *idToken, Account::idToken);
        const bool refreshTokenSaved =
            idTokenSaved && co_await saveQuietly(current, *refreshToken, Account::refreshToken);
        copied = copied && idTokenSaved && refreshTokenSaved;
    }
    if (!copied) {
        log->log(QStringLiteral("Keychain migration from ") + formerName + QStringLiteral(" to ") + currentName +
                 QStringLiteral(" incomplete; the old items are kept for the next launch"));
        co_return;
    }
    const bool deleted = co_await deleteAllQuietly(former);
    log->log(QStringLiteral("Migrated keychain credentials from ") + formerName + QStringLiteral(" to ") + currentName +
             (deleted ? QString() : QStringLiteral(" (the old items could not be removed)")));
}

void migrateConfigFile(const QString &homeDirectory, DebugLog &log) {
    const QDir home(homeDirectory);
    const QString oldPath = home.filePath(QStringLiteral(".tandrel/config.json"));
    const QString newPath = home.filePath(QStringLiteral(".tarnwick/config.json"));
    // A file already at the new path wins and is not overwritten, so later launches stop here.
    if (!AgentFiles::itemExists(oldPath) || AgentFiles::itemExists(newPath)) {
        return;
    }
    try {
        // The list holds service keys: the copy is private whatever the old file's mode was.
        const std::optional<QByteArray> contents = AgentFiles::readExisting(oldPath);
        if (!contents) {
            return;
        }
        platform::AtomicFile::Options options;
        options.mode = 0600;
        options.createFolders = true;
        options.folderMode = 0700;
        platform::AtomicFile::write(newPath, *contents, options);
        log.log(QStringLiteral("Migrated config from ~/.tandrel/config.json to ~/.tarnwick/config.json"));
    } catch (const std::exception &error) {
        // After a failed write that left no new file, the next call tries again.
        log.log(QStringLiteral("Failed to migrate config: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tarnwick::KeyringMigration
