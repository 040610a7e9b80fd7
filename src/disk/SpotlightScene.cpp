#include "disk/SpotlightScene.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double SpotlightScene::progress(double time) {
    double p = std::fmod(time, loopSeconds) / loopSeconds;
    if (p < 0) {
        p += 1;
    }
    return p >= 1 ? 0 : p;
}

QPointF SpotlightScene::pointer(int step, double progress) {
    QPointF start(300, 60);
    QPointF end(345, 192);
    switch (step) {
    case 0:
        end = QPointF(55, 68);
        break;
    case 1:
        end = QPointF(392, 240);
        break;
    case 2:
        start = QPointF(20, 240);
        end = QPointF(250, 132);
        break;
    default:
        break;
    }
    const double s = std::clamp((progress - 0.1) / 0.45, 0.0, 1.0);
    const double e = s * s * (3 - 2 * s);
    return start + e * (end - start);
}

} // namespace tarnwick

#include "moc_SpotlightScene.cpp"
