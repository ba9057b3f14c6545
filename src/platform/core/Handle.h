#pragma once
// Weak references to objects and components. Every live object and component owns a slot in one
// table; removing it bumps the slot's generation, so every reference to it reads as absent from then
// on and none can dangle.

#include <cstdint>
#include <vector>

namespace platform {

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0; // 0 never names a live slot
    bool operator==(const Handle&) const = default;
};

class HandleTable {
public:
    static HandleTable& instance();

    Handle acquire(void* target);
    void release(Handle h);
    void* resolve(Handle h) const {
        if (h.generation == 0 || h.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[h.index];
        return s.generation == h.generation ? s.target : nullptr;
    }
    bool valid(Handle h) const { return resolve(h) != nullptr; }
    /// Grows with every release: a pointer resolved from a handle stays right while it has not grown,
    /// so that what reads the same references every frame can resolve them once.
    uint64_t releases() const { return releases_; }

private:
    struct Slot {
        void* target = nullptr;
        uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    uint64_t releases_ = 1; // 0 is left for "never resolved"
};

namespace handle_detail {
// Every Ref::get asks the table. A function-local static would check its guard on each call; this
// global is set up before any dynamic initialisation and needs none. It is never taken down, so that
// a reference released while the program exits still finds it.
struct KeptTable {
    union {
        HandleTable table;
    };
    constexpr KeptTable() : table() {}
    ~KeptTable() {}
};
inline constinit KeptTable keptTable{};
} // namespace handle_detail

inline HandleTable& HandleTable::instance() { return handle_detail::keptTable.table; }

/// A reference that reads as null once its target is removed. T is GameObject or a Component type.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.rawPointer()), handle_(other.handle()) {}

    void reset() {
        ptr_ = nullptr;
        handle_ = {};
    }
    void reset(T* target) {
        ptr_ = target;
        handle_ = target ? target->handle() : Handle{};
    }

    T* get() const { return ptr_ && HandleTable::instance().valid(handle_) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    Handle handle() const { return handle_; }
    /// The pointer as stored, whether or not the target still lives; for identity checks only.
    T* rawPointer() const { return ptr_; }

private:
    T* ptr_ = nullptr;
    Handle handle_;
};

} // namespace platform
