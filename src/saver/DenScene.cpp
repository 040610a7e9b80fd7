#include "saver/DenScene.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double DenScene::shellsPerMinute(double tokensPerMinute) {
    if (!(tokensPerMinute > 0)) {
        return 0;
    }
    const double rate = 4 + 14 * std::log10(std::max(1.0, tokensPerMinute) / 1000);
    return std::clamp(rate, 3.0, 40.0);
}

DenScene::Point DenScene::slotPosition(int slot) {
    int row = 0;
    int index = slot;
    int count = 5;
    if (slot >= 9) {
        row = 2;
        index = slot - 9;
        count = 3;
    } else if (slot >= 5) {
        row = 1;
        index = slot - 5;
        count = 4;
    }
    return {pileCenter + 46 * (index - (count - 1) / 2.0), ground + 30 * row};
}

void DenScene::drop() {
    const auto pending = falling.size() + pile.size();
    if (pending > std::size_t(pileCapacity - 1)) {
        return;
    }
    const int kind = (dropped_ * 5 + 3) % shellKinds;
    ++dropped_;
    const int slot = int(pending);
    falling.push_back({slot, kind, slotPosition(slot).x, 490, time});
}

void DenScene::step(double dt) {
    time += dt;

    if (tokensPerMinute > 0) {
        if (!litSince_) {
            litSince_ = time;
        }
        if (!liveMode) {
            untilNextShell_ -= dt;
            if (untilNextShell_ <= 0) {
                untilNextShell_ = 60 / shellsPerMinute(tokensPerMinute) + untilNextShell_;
                drop();
            }
        }
    } else {
        litSince_.reset();
    }

    for (FallingShell &shell : falling) {
        shell.y -= 150 * dt;
    }
    // Only the front lands: a later shell that reaches its height first waits for the ones before it.
    std::size_t landed = 0;
    while (landed < falling.size() && falling[landed].y <= slotPosition(falling[landed].slot).y) {
        const FallingShell &shell = falling[landed];
        pile.push_back(shell.kind);
        const Point at = slotPosition(shell.slot);
        puffs.push_back({at.x, at.y, time});
        ++landed;
    }
    falling.erase(falling.begin(), falling.begin() + std::ptrdiff_t(landed));

    stepPhase(dt);

    if (tokensPerMinute > 0) {
        untilNextBubble_ -= dt;
        if (untilNextBubble_ <= 0) {
            const double s = double(bubbles.size()) + time;
            untilNextBubble_ += std::abs(std::sin(1.7 * s)) * 1.3 + 1.6;
            bubbles.push_back({std::abs(std::sin(2.3 * s)) * 28 + 297, 132, time});
        }
    }
    for (Bubble &bubble : bubbles) {
        bubble.y += 44 * dt;
    }
    std::erase_if(bubbles, [](const Bubble &bubble) { return bubble.y > 430; });
    std::erase_if(puffs, [this](const Puff &puff) { return time - puff.born > puffLife; });
}

void DenScene::stepPhase(double dt) {
    using Kind = Phase::Kind;
    const double t = phase.elapsed + dt;
    const double speed = (double(std::min<std::size_t>(pile.size(), 8)) * 0.3 + 1) * 120 * dt;
    switch (phase.kind) {
    case Kind::idle:
        if (!pile.empty()) {
            facingLeft = false;
            phase = Phase::toPile();
        }
        break;
    case Kind::toPile:
        tobrelX = std::min(tobrelAtPile, tobrelX + speed);
        if (tobrelX >= tobrelAtPile) {
            phase = Phase::picking(0);
        }
        break;
    case Kind::picking:
        if (!carrying && t >= 0.25 && !pile.empty()) {
            carrying = pile.back();
            pile.pop_back();
        }
        if (t >= 0.5) {
            facingLeft = true;
            phase = Phase::toDen();
        } else {
            phase = Phase::picking(t);
        }
        break;
    case Kind::toDen: {
        const bool home = tobrelX - speed <= tobrelHome;
        tobrelX = std::max(tobrelHome, tobrelX - speed);
        if (home) {
            phase = Phase::stowing(0);
        }
        break;
    }
    case Kind::stowing:
        if (t >= 0.45) {
            carrying.reset();
            facingLeft = false;
            phase = (!pile.empty() || !falling.empty()) ? Phase::idle() : Phase::cheering(0);
        } else {
            phase = Phase::stowing(t);
        }
        break;
    case Kind::cheering:
        phase = (pile.empty() && t < 0.7) ? Phase::cheering(t) : Phase::idle();
        break;
    }
}

bool DenScene::isAnimating() const {
    return tokensPerMinute > 0 || phase.kind != Phase::Kind::idle || !pile.empty() || !falling.empty() ||
           !bubbles.empty() || !puffs.empty();
}

bool DenScene::isAsleep() const {
    return !(tokensPerMinute > 0) && phase.kind == Phase::Kind::idle && pile.empty() && falling.empty();
}

bool DenScene::isWaking() const {
    return phase.kind == Phase::Kind::idle && litSince_ && time - *litSince_ < 0.72;
}

bool DenScene::isBlinking() const {
    return phase.kind == Phase::Kind::idle && std::fmod(time, 3.6) < 0.16;
}

bool DenScene::signOn() const {
    if (!(tokensPerMinute > 0) || !litSince_) {
        return false;
    }
    const double e = time - *litSince_;
    if (e < 0.72) {
        return (long(std::floor(e / 0.09)) % 2) == 1;
    }
    return !(std::fmod(time, 23) <= 0.1);
}

std::optional<double> DenScene::stowProgress() const {
    if (phase.kind != Phase::Kind::stowing) {
        return std::nullopt;
    }
    return std::min(1.0, phase.elapsed / 0.45);
}

} // namespace tarnwick
