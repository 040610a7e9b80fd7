#pragma once

#include <optional>
#include <vector>

namespace tarnwick {

// The simulation behind the den design: Pemble walks between his den on the left and a pile of shells on the
// right, takes the top shell, carries it home and pushes it in, while shells rain onto the pile (at a rate
// derived from the token rate, or one per live agent response in live mode). A plain value with no clock and
// no drawing: its owner steps it with chosen time steps and reads every field afterwards.
//
// Scene units: a fixed 900 by 460 field, origin at the bottom left, y upwards. Times are seconds of scene time,
// the sum of every step. A rate that is not a number counts as not positive everywhere.
struct DenScene {
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point &) const = default;
    };

    static constexpr double width = 900;
    static constexpr double height = 460;
    static constexpr double ground = 78;        // y of the pile's bottom row
    static constexpr int pileCapacity = 12;     // shells in the pile and in the air together
    static constexpr int shellKinds = 8;        // kinds 0 to 7
    static constexpr Point denMouth{311, 106};  // where a stowed shell shrinks into
    static constexpr double tobrelHome = 372;   // Pemble's x at the den
    static constexpr double tobrelAtPile = 612; // Pemble's x at the pile
    static constexpr double pileCenter = 776;
    static constexpr double puffLife = 0.4;

    // What Pemble is doing; the timed phases carry the seconds spent in them so far.
    struct Phase {
        enum class Kind { idle, toPile, picking, toDen, stowing, cheering };
        Kind kind = Kind::idle;
        double elapsed = 0;

        static Phase idle() { return {Kind::idle, 0}; }
        static Phase toPile() { return {Kind::toPile, 0}; }
        static Phase toDen() { return {Kind::toDen, 0}; }
        static Phase picking(double t) { return {Kind::picking, t}; }
        static Phase stowing(double t) { return {Kind::stowing, t}; }
        static Phase cheering(double t) { return {Kind::cheering, t}; }

        bool operator==(const Phase &) const = default;
    };

    struct FallingShell {
        int slot = 0;     // the pile slot it was aimed at
        int kind = 0;     // 0 to 7
        double x = 0;     // the slot's x
        double y = 0;     // current height
        double phase = 0; // scene time of the drop (the renderer's wobble starts from it)
    };
    struct Bubble {
        double x = 0;
        double y = 0;
        double born = 0;
    };
    using Puff = Bubble;

    double tokensPerMinute = 0;
    bool liveMode = false; // shells come only from drop()
    Phase phase;
    double tobrelX = tobrelHome;
    bool facingLeft = false;
    std::optional<int> carrying; // kind of the shell Pemble holds
    std::vector<int> pile;       // kinds; element i lies in slot i
    std::vector<FallingShell> falling;
    std::vector<Bubble> bubbles;
    std::vector<Puff> puffs;
    double time = 0;

    // Advances the scene by dt seconds (any non-negative step).
    void step(double dt);
    // Adds one falling shell when the pile and the air hold fewer than twelve; otherwise nothing happens.
    void drop();

    // The drop rate in shells a minute: 0 for a rate that is not positive, else 4 + 14 log10(rate / 1000)
    // clamped to 3 … 40.
    static double shellsPerMinute(double tokensPerMinute);
    // Where the shell in a pile slot sits: rows of 5, 4 and 3 slots, 46 units apart, rows 30 units apart.
    static Point slotPosition(int slot);

    bool isBusy() const { return tokensPerMinute > 0; }
    bool isWalking() const { return phase.kind == Phase::Kind::toPile || phase.kind == Phase::Kind::toDen; }
    bool isAnimating() const;
    bool isAsleep() const;
    bool isWaking() const;
    bool hasGrip() const { return phase.kind == Phase::Kind::picking && carrying.has_value(); }
    bool isBlinking() const;
    // Whether the den's neon sign is lit: it flickers for 0.72 s after the rate becomes positive, then stays on
    // except for a tenth of a second every 23 s.
    bool signOn() const;
    // In the push: min(1, t / 0.45); otherwise none.
    std::optional<double> stowProgress() const;

    double untilNextShell() const { return untilNextShell_; }
    double untilNextBubble() const { return untilNextBubble_; }
    int dropped() const { return dropped_; }
    std::optional<double> litSince() const { return litSince_; }

private:
    void stepPhase(double dt);

    double untilNextShell_ = 1.5;
    double untilNextBubble_ = 0.8;
    int dropped_ = 0; // drives the sequence of kinds
    std::optional<double> litSince_;
};

} // namespace tarnwick
