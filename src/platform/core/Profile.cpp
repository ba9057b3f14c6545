/*
 * Keeps the switch and totals as function statics, shared by callers.
 */
#include "platform/core/Profile.h"

namespace platform::profile {

bool& enabled() {
    static bool on = false;
    return on;
}

Totals& totals() {
    static Totals t;
    return t;
}

} // namespace platform::profile
