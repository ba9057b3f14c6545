#pragma once
// The orders that the drive and the steering read from a tank's AI driver every frame.

namespace Morvane::Drokka {

/// The AI driver's published orders, as the mobility components read them each step (copied from
/// the AI driver, or handed in by tests).
struct AI_Orders {
    float Speed_Order = 0.0f;    // -1 .. 1: forward is positive.
    float Turn_Order = 0.0f;     // -1 .. 1: a positive order turns right.
    bool Slow_Turn_Flag = false; // The steering divides the turn order by Slow_Turn_Rate.
    float Slow_Turn_Rate = 1.0f;
};

class AI_CS;

/// The orders of `ai` as they stand, copied into `scratch`; without an AI driver, `fallback` (orders
/// handed in by tests, or none).
const AI_Orders* readAIOrders(const AI_CS* ai, AI_Orders& scratch, const AI_Orders* fallback);

} // namespace Morvane::Drokka
