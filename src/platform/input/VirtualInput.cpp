/*
 * Keeps the state of named on-screen axes and buttons, each fed separately by scripts and by
 * widgets, and merges the two feeds when a control is read or stored. The static getters forward
 * to the layer of the current Input. Widget changes pass through the mute and the recording
 * listener before they are stored, while replayed ones go straight to the store. beginFrame() has
 * to run before a frame's changes are stored, because it wipes the down and up marks.
 */
#include "platform/input/VirtualInput.h"

#include "platform/input/Input.h"

#include <iterator>

namespace platform {

float VirtualInput::getAxis(std::string_view name) {
    const Input* in = Input::current();
    return in ? in->virtualInput().axis(name) : 0.0f;
}
bool VirtualInput::getButton(std::string_view name) {
    const Input* in = Input::current();
    return in && in->virtualInput().button(name);
}
bool VirtualInput::getButtonDown(std::string_view name) {
    const Input* in = Input::current();
    return in && in->virtualInput().buttonDown(name);
}
bool VirtualInput::getButtonUp(std::string_view name) {
    const Input* in = Input::current();
    return in && in->virtualInput().buttonUp(name);
}

float VirtualInput::axis(std::string_view name) const {
    auto it = axes_.find(name);
    if (it == axes_.end()) return 0.0f;
    // An on-screen stick in use wins over a scripted value.
    const float widget = it->second.feeds[static_cast<int>(Feed::Widget)];
    return widget != 0.0f ? widget : it->second.feeds[static_cast<int>(Feed::Script)];
}

bool VirtualInput::button(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.held;
}
bool VirtualInput::buttonDown(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.down;
}
bool VirtualInput::buttonUp(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.up;
}
bool VirtualInput::anyButton() const {
    for (const auto& [name, b] : buttons_)
        if (b.held) return true;
    return false;
}

void VirtualInput::setAxis(std::string_view name, float value, Feed feed) {
    if (feed == Feed::Widget) {
        if (widgetsMuted_) return;
        // Widgets set their axes every drawn frame; only a change is worth a line of a recording.
        auto it = axes_.find(name);
        // A control missing from the map counts as 0, so a widget that keeps sending 0 for an idle
        // stick never reaches the listener.
        const float was = it != axes_.end() ? it->second.feeds[static_cast<int>(Feed::Widget)] : 0.0f;
        if (widgetListener_ && was != value) widgetListener_(name, true, value);
    }
    storeAxis(name, value, feed);
}

void VirtualInput::setButton(std::string_view name, bool held, Feed feed) {
    if (feed == Feed::Widget) {
        if (widgetsMuted_) return;
        auto it = buttons_.find(name);
        const bool was = it != buttons_.end() && it->second.feeds[static_cast<int>(Feed::Widget)];
        if (widgetListener_ && was != held) widgetListener_(name, false, held ? 1.0f : 0.0f);
    }
    storeButton(name, held, feed);
}

// Skips both the mute and the listener, so recorded changes still arrive while live widgets are
// muted, and are not recorded a second time.
void VirtualInput::replayWidget(std::string_view name, bool isAxis, float value) {
    if (isAxis) storeAxis(name, value, Feed::Widget);
    else storeButton(name, value != 0.0f, Feed::Widget);
}

void VirtualInput::storeAxis(std::string_view name, float value, Feed feed) {
    auto it = axes_.find(name);
    if (it == axes_.end()) {
        if (value == 0.0f) return; // an axis at rest reads as an absent one
        it = axes_.emplace(std::string(name), AxisState{}).first;
    }
    it->second.feeds[static_cast<int>(feed)] = value;
    // Dropping an axis once both feeds are at rest keeps controlCount() to the axes away from
    // zero.
    if (it->second.feeds[0] == 0.0f && it->second.feeds[1] == 0.0f) axes_.erase(it);
}

// The button is held while either feed holds it, and the marks follow that merged state. If a
// script holds "W" and a widget then presses and releases it, neither down nor up is set.
void VirtualInput::storeButton(std::string_view name, bool held, Feed feed) {
    auto it = buttons_.find(name);
    if (it == buttons_.end()) it = buttons_.emplace(std::string(name), ButtonState{}).first;
    ButtonState& b = it->second;
    b.feeds[static_cast<int>(feed)] = held;
    const bool now = b.feeds[0] || b.feeds[1];
    // A press and a release within one frame leave down and up both true with held false, so the
    // short tap is still seen.
    if (now && !b.held) b.down = true;
    if (!now && b.held) b.up = true;
    b.held = now;
}

void VirtualInput::beginFrame() {
    // A released button reads as one never pressed, so it is forgotten: a script or a recording that
    // names ever new controls leaves no trail behind it.
    for (auto it = buttons_.begin(); it != buttons_.end();) {
        it->second.down = it->second.up = false;
        // Erasing invalidates the iterator, so the loop goes on from the one erase() returns.
        it = it->second.held ? std::next(it) : buttons_.erase(it);
    }
}

} // namespace platform
