#pragma once

class QNetworkAccessManager;

namespace tarnwick {

// The app's one HTTP session: every service request goes through this manager, so connections, TLS sessions
// and proxy settings are shared. Made on first use with the application object as its parent (so it goes
// away with the application, before Qt's own statics); without an application it is simply kept until the
// process ends. Main thread only.
QNetworkAccessManager *sharedNetworkAccessManager();

} // namespace tarnwick
