#pragma once

#include "saver/ScreensaverSnapshot.h"

#include <QString>

#include <optional>

class QQuickItem;

namespace tarnwick {

// What the stage asks of a design view. Every design is a Qt Quick item: drawn designs are
// QQuickPaintedItems (QPainter), layer-based ones build scene-graph nodes; each also inherits this interface
// and hands out itself as item(). The den has no design view: the stage drives it directly.
class SaverStyleView {
public:
    virtual ~SaverStyleView() = default;

    // The newest snapshot (none while there is no file), the token rate in tokens a minute and whether live
    // events are arriving. (Named so, not update(), which QQuickItem already has for scheduling a repaint.)
    virtual void updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute,
                                bool live) = 0;
    // One live agent event: its tokens, its source ("claude", "codex") and its kind ("answer", "tool", "edit").
    virtual void liveEvent(qint64 tokens, const QString &source, const QString &kind) = 0;
    // The frame step; a design without animation keeps this one, which does nothing.
    virtual void tick() {}

    // The view as the item the stage places.
    virtual QQuickItem *item() = 0;
};

} // namespace tarnwick
