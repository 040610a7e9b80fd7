#include "quota/TokenRate.h"

namespace tarnwick {

double TokenRate::update(qint64 tokens, const QDateTime &at) {
    if (!last) {
        last = Sample{tokens, at};
        return perMinute;
    }
    const double seconds = double(last->at.msecsTo(at)) / 1000.0;
    // Too close to the last sample to say anything (also when the clock went back): keep both.
    if (seconds < minimumSeconds) {
        return perMinute;
    }
    double rate = 0;
    if (tokens >= last->tokens && seconds <= maximumSeconds) {
        rate = (double(tokens) - double(last->tokens)) / seconds * 60.0;
    }
    perMinute = rate;
    last = Sample{tokens, at};
    return rate;
}

} // namespace tarnwick
