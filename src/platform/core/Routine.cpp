/*
 * Records in a coroutine's promise what it waits for, so that the frame loop can tell when to
 * resume it. Times and counters come from the clock that current() points to; awaiting a routine
 * links parent and child both ways.
 */
#include "platform/core/Routine.h"

#include "platform/core/Log.h"

#include <exception>
#include <string>

namespace platform {

RoutineClock*& RoutineClock::current() {
    static RoutineClock* clock = nullptr;
    return clock;
}

void Routine::promise_type::unhandled_exception() {
    // A frame never throws; a routine that does is ended and reported rather than taking the game down.
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        log::error(std::string("a timed routine failed: ") + e.what());
    } catch (...) {
        log::error("a timed routine failed");
    }
}

// The child is not run here: the parent just suspends, and Scene::resumeRoutine starts the child.
// Releasing it keeps the Routine object from destroying a frame now owned through the promise.
void Routine::await_suspend(Handle parent) noexcept {
    Handle child = release();
    parent.promise().wait = WaitKind::Child;
    parent.promise().child = child;
    child.promise().parent = parent;
}

void WaitAwaiter::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = kind;
    const RoutineClock* clock = RoutineClock::current();
    if (!clock) return;
    switch (kind) {
    case WaitKind::GameSeconds:
        p.until = clock->gameTime + seconds;
        p.afterTick = clock->frame;
        break;
    case WaitKind::RealSeconds:
        p.until = clock->realTime + seconds;
        p.afterTick = clock->frame;
        break;
    case WaitKind::Frame: p.afterTick = clock->frame; break;
    case WaitKind::FixedStep: p.afterTick = clock->fixedStep; break;
    default: break;
    }
}

} // namespace platform
