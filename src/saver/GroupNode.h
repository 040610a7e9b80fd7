#pragma once

#include <QSGTransformNode>

namespace tarnwick {

// A scene-graph node that only holds others, for trees whose children come and go from frame to frame. The
// software renderer places and clips a node that joins the tree by the state it recorded for its parent, and it
// records one for transform, clip and opacity nodes only: a child added later under a plain QSGNode is drawn
// unmoved and unclipped, over the whole window. This is a transform node that moves nothing.
class GroupNode : public QSGTransformNode {};

} // namespace tarnwick
