#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QUrl>

namespace tarnwick {

// The addresses and files the popover's rows link to: they come from the service and the crew, so an address
// opens only as outside data may, and a file only in an editor or the file manager. And the web app's pages the
// banner, the messages row and the inbox card open.
class LinksRow final : public StatusBarRow {
    Q_OBJECT

public:
    explicit LinksRow(StatusBarController &bar)
        : StatusBarRow(bar) {}

    bool handle(const PopoverAction &action) override;

private:
    void openSourceFile(const QUrl &url);
    void openWebAppPage(const QString &path);
};

} // namespace tarnwick
