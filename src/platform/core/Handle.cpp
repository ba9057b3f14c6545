/*
 * Gives each target a slot, reusing the most recently freed one, and a generation that tells its
 * successive owners apart.
 */
#include "platform/core/Handle.h"

namespace platform {

Handle HandleTable::acquire(void* target) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[index].target = target;
    return {index, slots_[index].generation};
}

void HandleTable::release(Handle h) {
    // A repeated release stops here, so a slot enters free_ only once.
    if (!valid(h)) return;
    Slot& s = slots_[h.index];
    s.target = nullptr;
    // Wrapping from 4294967295 gives 0, which is skipped.
    if (++s.generation == 0) s.generation = 1;
    free_.push_back(h.index);
    ++releases_;
}

} // namespace platform
