#pragma once
// Timed routines: C++20 coroutines owned by a component. A routine runs at once when started, up to
// its first wait, and is resumed by the frame loop when its wait is over:
//
//     platform::Routine Tank::Remove_Tank(float count) {
//         co_await platform::waitSeconds(count);   // game time: scales with the time scale
//         ...
//     }
//
// Waits: game seconds and real seconds (resumed after the frame calls of the first frame at or past
// the time), one frame (the next frame's routine pass), one physics step (right after the next
// step). A routine ends with its component or object, or when its object is deactivated. Awaiting
// another routine runs it as a child and resumes the parent when the child is done.

#include "platform/core/BlockPool.h"

#include <coroutine>
#include <cstdint>
#include <utility>

namespace platform {

enum class WaitKind : uint8_t { None, GameSeconds, RealSeconds, Frame, FixedStep, Child };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0.0;       // resume time (game or real clock) for second waits
        int64_t afterTick = 0;    // frame or step counter that must be passed first
        std::coroutine_handle<promise_type> child;
        std::coroutine_handle<promise_type> parent;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        // Routines started on every shot (reloads, recoil, flashes) reuse the frames of ended ones.
        static void* operator new(std::size_t n) { return block_pool::allocate(n); }
        static void operator delete(void* p, std::size_t n) noexcept { block_pool::release(p, n); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    bool valid() const { return static_cast<bool>(handle_); }
    /// Hands the coroutine over; the caller now owns it.
    Handle release() { return std::exchange(handle_, {}); }

    // Awaiting a routine runs it as a child of the awaiting one.
    bool await_ready() const noexcept { return !handle_; }
    void await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

/// Clocks and counters that the waits read; set by the frame loop.
struct RoutineClock {
    double gameTime = 0.0;
    double realTime = 0.0;
    int64_t frame = 0;
    int64_t fixedStep = 0;
    static RoutineClock*& current();
};

struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Waits this many seconds of game time.
inline WaitAwaiter waitSeconds(double seconds) { return {WaitKind::GameSeconds, seconds}; }
/// Waits this many seconds of real time, whatever the time scale.
inline WaitAwaiter waitRealSeconds(double seconds) { return {WaitKind::RealSeconds, seconds}; }
/// Waits until the next frame.
inline WaitAwaiter nextFrame() { return {WaitKind::Frame, 0.0}; }
/// Waits until after the next physics step.
inline WaitAwaiter nextFixedStep() { return {WaitKind::FixedStep, 0.0}; }

} // namespace platform
