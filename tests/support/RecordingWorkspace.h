#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QUrl>

namespace tarnwick::test {

// Records what would have been opened instead of starting the desktop's opener; what the app's rules refuse is
// refused as the desktop's workspace refuses it.
class RecordingWorkspace : public platform::Workspace {
public:
    mutable QList<QUrl> opened;
    OpenResult open(const QUrl &url, OpenPolicy policy) const override {
        if (!isAllowed(url, policy)) {
            return {false, refusal(url, policy)};
        }
        opened.append(url);
        return {true, {}};
    }
};

} // namespace tarnwick::test
