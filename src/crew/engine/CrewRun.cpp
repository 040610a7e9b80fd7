#include "crew/engine/CrewRun.h"

#include <array>
#include <cmath>

namespace tarnwick {

namespace {

constexpr std::array<CrewRun::State, 4> allStates{CrewRun::State::waiting, CrewRun::State::running,
                                                  CrewRun::State::done, CrewRun::State::failed};

} // namespace

QString CrewRun::stateText(State state) {
    switch (state) {
    case State::waiting:
        return QStringLiteral("waiting");
    case State::running:
        return QStringLiteral("running");
    case State::done:
        return QStringLiteral("done");
    case State::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("waiting");
}

std::optional<CrewRun::State> CrewRun::stateFromText(const QString &text) {
    for (const State state : allStates) {
        if (stateText(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

std::optional<QString> CrewRun::key(const QUuid &job, double due) {
    const double whole = std::trunc(due);
    // -2^63 fits a signed 64-bit number; 2^63 is the first double beyond it.
    constexpr double bound = 9223372036854775808.0;
    if (!std::isfinite(whole) || whole < -bound || whole >= bound) {
        return std::nullopt;
    }
    return uuidText(job) + QLatin1Char('@') + QString::number(static_cast<qint64>(whole));
}

QString CrewRun::uuidText(const QUuid &id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace tarnwick
