#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <QUrl>

namespace tarnwick {

// The address of the service web app's page at `path` ("/dashboard"): the web base URL followed by the path as
// text; an empty URL when that text is no valid address.
QUrl webPageURL(const QString &path);

// Whether `url` is a page of the app's own web app: the web base URL's scheme, host and port, no user name or
// password, and a path at or below the base's. Such an address opens as the app's own (openWeb's policy) wherever
// it was formed, so a development base of plain http to this machine works everywhere alike.
bool isOwnWebPage(const QUrl &url);

// Opens the web app's page at `path` in the user's browser through `workspace`. The address is the app's own, so
// it opens as trusted (a development base may be plain http to this machine). An address that cannot be formed
// opens nothing and answers a refusal without asking the workspace.
platform::Workspace::OpenResult openWeb(const platform::Workspace &workspace, const QString &path);

} // namespace tarnwick
