/*
 * Copies the AI driver's orders into storage owned by the caller, so the returned pointer lasts
 * only as long as that storage or the fallback does.
 */
#include "mobility/AI_Orders.h"

#include "ai/AI_CS.h"

namespace Morvane::Drokka {

const AI_Orders* readAIOrders(const AI_CS* ai, AI_Orders& scratch, const AI_Orders* fallback) {
    if (!ai) return fallback;
    // The values follow the field order of AI_Orders; a reordered struct needs the same change
    // here.
    scratch = {ai->Speed_Order, ai->Turn_Order, ai->Slow_Turn_Flag, ai->Slow_Turn_Rate};
    return &scratch;
}

} // namespace Morvane::Drokka
