// Window events into input events. Only windowed runs come here: headless runs never touch SDL.

#include "platform/core/Log.h"
#include "platform/core/WindowHooks.h"
#include "platform/input/InputInternal.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace platform {

namespace {

std::string keyName(SDL_Keycode key) {
    std::string name = SDL_GetKeyName(key);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// SDL numbers buttons left 1, middle 2, right 3; the game counts left 0, right 1, middle 2.
int mouseButton(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Touches get small ids, reused once a finger lifts.
int touchId(SDL_FingerID finger, bool release) {
    static std::map<SDL_FingerID, int> ids;
    auto it = ids.find(finger);
    if (it == ids.end()) {
        int id = 0;
        while (std::any_of(ids.begin(), ids.end(), [&](const auto& kv) { return kv.second == id; })) ++id;
        it = ids.emplace(finger, id).first;
    }
    const int id = it->second;
    if (release) ids.erase(it);
    return id;
}

void ensureControllers() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    // Connected controllers announce themselves with device-added events once this runs.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        log::warning(std::string("Game controllers are not available: ") + SDL_GetError());
}

} // namespace

bool isKeyName(std::string_view name) {
    // A key that types a character is named by that one character; every other key by its scancode's
    // name. Both lookups are tables that need no SDL start-up, so headless runs may ask too.
    if (name.empty()) return false;
    const auto lead = static_cast<unsigned char>(name[0]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length != 0 && name.size() == length) return true;
    return SDL_GetScancodeFromName(std::string(name).c_str()) != SDL_SCANCODE_UNKNOWN;
}

void translateSdlEvent(const void* sdlEvent, std::vector<InputEvent>& out) {
    using T = InputEvent::Type;
    ensureControllers();
    const SDL_Event& ev = *static_cast<const SDL_Event*>(sdlEvent);
    const float height = screen().height;
    InputEvent e;
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (ev.key.repeat) return;
        e.type = ev.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp;
        e.name = keyName(ev.key.keysym.sym);
        break;
    case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) return; // touches arrive as touches
        e.type = T::Pointer;
        e.x = static_cast<float>(ev.motion.x) * screen().dpiScale;
        e.y = height - static_cast<float>(ev.motion.y) * screen().dpiScale;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID) return;
        e.type = ev.type == SDL_MOUSEBUTTONDOWN ? T::MouseDown : T::MouseUp;
        e.n = mouseButton(ev.button.button);
        if (e.n < 0) return;
        break;
    case SDL_MOUSEWHEEL:
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) return;
        e.type = T::Wheel;
        e.x = static_cast<float>(ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        e.type = ev.type == SDL_FINGERDOWN ? T::TouchDown : ev.type == SDL_FINGERUP ? T::TouchUp : T::TouchMove;
        e.n = touchId(ev.tfinger.fingerId, ev.type == SDL_FINGERUP);
        e.x = ev.tfinger.x * screen().width;
        e.y = (1.0f - ev.tfinger.y) * height;
        break;
    case SDL_CONTROLLERDEVICEADDED:
        if (!SDL_GameControllerOpen(ev.cdevice.which))
            log::warning(std::string("A game controller cannot be opened: ") + SDL_GetError());
        return;
    case SDL_CONTROLLERAXISMOTION: {
        e.type = T::PadAxis;
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(ev.caxis.axis));
        if (!name) return;
        e.name = name;
        e.x = std::clamp(static_cast<float>(ev.caxis.value) / 32767.0f, -1.0f, 1.0f);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        e.type = ev.type == SDL_CONTROLLERBUTTONDOWN ? T::PadButtonDown : T::PadButtonUp;
        const char* name =
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(ev.cbutton.button));
        if (!name) return;
        e.name = name;
        break;
    }
    default: return;
    }
    out.push_back(std::move(e));
}

} // namespace platform
