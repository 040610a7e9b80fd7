#pragma once

#include "service/Instance.h"
#include "service/PreferenceKeys.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace tarnwick {

// What Claude Code sessions in the vendor's cloud need to report here: they cannot be set up by editing local
// files, so the user pastes a block of environment lines into a cloud environment's settings on the vendor's
// cloud coding page and allows the ingest host in its network settings. This writes those lines for a key, names
// the host, holds the page's address and tells from the account's key list whether cloud sessions report yet.
// Stateless; every function may be called from any thread.
namespace CloudSessionsSetup {

enum class Progress {
    notStarted, // no live cloud-sessions key
    waiting,    // a live cloud-sessions key exists and the service has not seen it yet
    receiving,  // the service has seen a live cloud-sessions key
};

// The label the application core gives the key it makes for cloud sessions.
inline const QString cloudKeyLabel = QStringLiteral("Claude Code cloud");
// The preference that holds the id of the key made last for cloud sessions.
inline const QString keyIdPreference = PreferenceKeys::cloudSessionsKeyId.key();

// The vendor's cloud coding page (ServiceConfig::vendorCodeURL), read once and kept.
QUrl vendorPage();
// The page as the walkthrough writes it: host and path, no scheme ("claude.ai/code").
QString vendorDisplayAddress();
// The host of the ingest base URL, without scheme, port or path; the built ingest host when the URL does not
// parse or has no host. Worked out anew at each call.
QString ingestHost();
// The host of `ingestBaseURL`, or of the built ingest URL when it has none.
QString ingestHost(const QString &ingestBaseURL);

// The environment lines for `apiKey` (unchanged: no quoting, trimming or escaping), joined by single line feeds
// with none at the end; six lines, or seven with the repository line last.
QString environmentText(const QString &apiKey, bool includeRepository);
// The same with the ingest base URL given.
QString environmentText(const QString &apiKey, bool includeRepository, const QString &ingestBaseURL);

// How far cloud sessions have come, from the account's keys and the stored id of the key made last. When that id
// names a live key (not revoked, not orphaned), only that key counts: older keys under the cloud label must not
// read `receiving` for a key that has not been pasted anywhere yet. Otherwise every live key labelled
// "Claude Code cloud" counts (exact, case-sensitive), and so does a live key whose id matches.
Progress progress(const std::vector<Instance> &instances, const std::optional<QString> &keyID);

} // namespace CloudSessionsSetup

} // namespace tarnwick
