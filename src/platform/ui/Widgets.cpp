/*
 * Holds the working parts of the screen widgets: layer scaling, the outline of a partly filled
 * image, button clicks and slider values; it also registers the widgets' fields by name. A click
 * runs the listeners added in code first, then the On_Click entries, which are parsed and looked
 * up in the scene each time. Slider input from the screen becomes a fraction of the range, then a
 * limited value, and the listeners hear of it only if it differs from the stored one. Nothing here
 * draws.
 */
#include "platform/ui/Widgets.h"

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>

namespace platform {

void Canvas::describe(TypeInfo<Canvas>& t) {
    t.field("Sort_Order", &Canvas::Sort_Order, "Higher layers draw over lower ones and take the pointer first.");
    t.field("Reference_Height", &Canvas::Reference_Height,
            "Screen height the layout is made for; the layer scales with the window. 0: window pixels. [Units: px]");
}

float Canvas::scaleFactor() const {
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (!(Reference_Height > 0.0f) || !std::isfinite(Reference_Height)) return 1.0f;
    const float k = screen().height / Reference_Height;
    // A window of height 0 would give a factor of 0 and collapse the layout, so 1 is used. A 720
    // px window with a Reference_Height of 1080 gives about 0.67.
    return k > 0.0f && std::isfinite(k) ? k : 1.0f;
}
TANKS_REGISTER_COMPONENT(Canvas)

void Panel::describe(TypeInfo<Panel>& t) {
    t.field("Color", &Panel::Color, "Fill colour.");
    t.field("Texture", &Panel::Texture, "Resource path of an image; empty for a plain colour.");
    t.field("Raycast_Target", &Panel::Raycast_Target, "Takes the pointer from widgets below it.");
}
TANKS_REGISTER_COMPONENT(Panel)

void Image::describe(TypeInfo<Image>& t) {
    t.field("Color", &Image::Color, "Tint.");
    t.field("Texture", &Image::Texture, "Resource path of an image; empty for a plain colour.");
    t.field("Fill_Amount", &Image::Fill_Amount, "Share of the image shown. [Limits: 0..1]");
    t.field("Fill_Method", &Image::Fill_Method, "0 horizontal, 1 vertical, 2 radial clockwise from the top.");
    t.field("Raycast_Target", &Image::Raycast_Target, "Takes the pointer from widgets below it.");
}
TANKS_REGISTER_COMPONENT(Image)

void Image::setFillAmount(float amount) { Fill_Amount = clamp01(amount); }

std::vector<Vec2> Image::fillPolygon(const Vec2& min, const Vec2& size, FillMethod method, float amount) {
    std::vector<Vec2> poly;
    fillPolygon(min, size, method, amount, poly);
    return poly;
}

void Image::fillPolygon(const Vec2& min, const Vec2& size, FillMethod method, float amount, std::vector<Vec2>& poly) {
    poly.clear();
    amount = clamp01(amount);
    // An empty polygon means nothing is shown; without this return the linear cases would give
    // four points with no area.
    if (amount <= 0.0f) return;
    const Vec2 max = min + size;
    switch (method) {
    case FillMethod::Horizontal: {
        // With min.x 10, width 200 and amount 0.25 the cut lies at x = 60.
        const float x = min.x + size.x * amount;
        poly.insert(poly.end(), {min, {x, min.y}, {x, max.y}, {min.x, max.y}});
        return;
    }
    case FillMethod::Vertical: {
        const float y = min.y + size.y * amount;
        poly.insert(poly.end(), {min, {max.x, min.y}, {max.x, y}, {min.x, y}});
        return;
    }
    case FillMethod::Radial360: break;
    }
    // A fan from the centre, clockwise from straight up, clipped to the rectangle: the ray of each angle
    // meets the rectangle's border where it leaves the box.
    const Vec2 c = min + size * 0.5f;
    const Vec2 half = size * 0.5f;
    // Takes a share of a full turn and returns the border point in that direction. Sine goes to x
    // and cosine to y, so turn 0 points to +y and growing turns run clockwise. The nearer of the
    // two side distances is where the ray leaves; a ray parallel to a pair of sides gets infinity
    // for it, which avoids a division by almost zero.
    auto border = [&](float turn) {
        const float a = turn * 2.0f * 3.14159265f;
        const Vec2 d(std::sin(a), std::cos(a));
        const float tx = std::fabs(d.x) > 1e-6f ? half.x / std::fabs(d.x) : kInfinity;
        const float ty = std::fabs(d.y) > 1e-6f ? half.y / std::fabs(d.y) : kInfinity;
        return c + d * std::min(tx, ty);
    };
    poly.push_back(c);
    // Corners lie at fixed turns; step through them so the edge follows the rectangle.
    const float w = std::atan2(half.x, half.y) / (2.0f * 3.14159265f);
    // Upper right, lower right, lower left, upper left, in rising order as the loop below needs.
    // For a square w is 0.125, so the corners lie at 0.125, 0.375, 0.625 and 0.875.
    const float corners[] = {w, 0.5f - w, 0.5f + w, 1.0f - w};
    poly.push_back(border(0.0f));
    for (float k : corners)
        if (k < amount) poly.push_back(border(k));
    // A square at amount 0.5 gives five points: centre, top middle, the two right corners, bottom
    // middle. Between a half and a full turn the outline is not convex, because the angle at the
    // centre exceeds 180 degrees.
    poly.push_back(border(amount));
}

void Text::describe(TypeInfo<Text>& t) {
    t.field("Text", &Text::Content, "The text; a line break starts a new line.");
    t.field("Font_Size", &Text::Font_Size, "[Units: px] [Limits: > 0]");
    t.field("Color", &Text::Color, "Text colour.");
    t.field("Alignment", &Text::Alignment, "0-2 upper left/centre/right, 3-5 middle, 6-8 lower.");
}
TANKS_REGISTER_COMPONENT(Text)

// Buttons -----------------------------------------------------------------------------------------------

void Button::describe(TypeInfo<Button>& t) {
    t.field("Interactable", &Button::Interactable, "Clicks only when true.");
    t.field("On_Click", &Button::On_Click,
            "Operations run on a click: \"Object/Path:Component.Method\", optionally \"(3)\" or \"(Object/Path)\".");
    t.field("Navigable", &Button::Navigable, "The arrow keys and a controller's pad can select it.");
    t.field("Cancel", &Button::Cancel, "Escape or a controller's B clicks the topmost visible one.");
    // Lets an On_Click entry name click() as "Click", since bind finds operations only among a
    // type's registered methods.
    t.method("Click", &Button::click);
}
TANKS_REGISTER_COMPONENT(Button)

void Button::addClickListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
// Clears only the listeners added in code; the On_Click entries still run.
void Button::removeAllListeners() { listeners_.clear(); }

// Bindings are checked when the button wakes, so a wrong name shows up when the scene loads; the target
// is found again at each click because objects come and go.
void Button::awake() {
    for (const auto& entry : On_Click) bind(entry, false);
}

// With call false the entry is only checked and nothing runs; with call true the operation is
// invoked. Each failure is logged with the button's path and the entry, and click() goes on to the
// next entry whatever the result.
bool Button::bind(const std::string& entry, bool call) {
    auto fail = [&](const std::string& why) {
        log::error("Button '" + gameObject().path() + "': On_Click entry '" + entry + "' " + why);
        return false;
    };
    // An argument in brackets at the end: a whole number, or the path of an object.
    std::string target = entry, argument;
    bool hasArgument = false;
    if (const size_t open = entry.find('('); open != std::string::npos) {
        if (entry.back() != ')') return fail("opens an argument with '(' but does not end with ')'.");
        target = entry.substr(0, open);
        // The length leaves out both brackets: in "X:Y.Z(3)" the bracket is at 5 and the size is
        // 8, so one character remains.
        argument = entry.substr(open + 1, entry.size() - open - 2);
        hasArgument = true;
    }
    // The last colon and the last dot are the separators, so the object path may hold either
    // character. The dot must follow the colon, and path, type and method must each be non-empty.
    const size_t colon = target.rfind(':');
    const size_t dot = target.rfind('.');
    if (colon == std::string::npos || dot == std::string::npos || dot < colon || colon == 0 || dot == colon + 1 ||
        dot + 1 == target.size())
        return fail("is not \"Object/Path:Component.Method\".");
    const std::string path = target.substr(0, colon);
    const std::string typeName = target.substr(colon + 1, dot - colon - 1);
    const std::string method = target.substr(dot + 1);
    GameObject* object = scene().find(path);
    // When the button wakes, a missing object ends the check as passed, so a wrong type or method
    // behind it is reported only at a click.
    if (!object) return call ? fail("names no active object.") : true; // it may appear later
    MessageArg arg;
    if (hasArgument && call) {
        char* end = nullptr;
        const long number = std::strtol(argument.c_str(), &end, 10);
        // The whole argument must be digits that strtol accepts: "3x" stops early and is tried as
        // an object path. Empty text needs its own test because there the end pointer equals the
        // start. Numbers come first, so an object whose path reads as an int cannot be passed.
        if (!argument.empty() && end == argument.c_str() + argument.size() && number >= INT_MIN && number <= INT_MAX) {
            arg = MessageArg(static_cast<int>(number));
        } else {
            GameObject* given = argument.empty() ? nullptr : scene().find(argument);
            if (!given) return fail("gives '" + argument + "', which is neither a whole number nor an active object.");
            arg = MessageArg(given);
        }
    }
    for (const auto& c : object->components()) {
        // The first component of the named type that is not being removed settles the result;
        // later ones of that type are not tried.
        if (c->type().name() != typeName || c->removalPending()) continue;
        const MemberInfo* m = c->type().method(method);
        if (!m) return fail("names no operation that " + typeName + " offers to buttons.");
        if (call && !m->invoker->call(*c, arg))
            return fail(hasArgument ? "gives an argument that the operation does not take."
                                    : "needs an argument that a click cannot give.");
        return true;
    }
    return fail("names no " + typeName + " on '" + path + "'.");
}

void Button::click() {
    // Copies, so that a listener may add listeners or remove this button.
    const auto listeners = listeners_;
    // Interactable is not tested here, so callers decide whether a click is allowed. A listener
    // that clears the list or edits On_Click affects the next click, not this one.
    const auto bindings = On_Click;
    for (const auto& l : listeners) l();
    for (const auto& entry : bindings) bind(entry, true);
}

// Sliders -----------------------------------------------------------------------------------------------

void Slider::describe(TypeInfo<Slider>& t) {
    t.field("Value", &Slider::Value, "Between Min_Value and Max_Value.");
    t.field("Min_Value", &Slider::Min_Value, "The value at the left end.");
    t.field("Max_Value", &Slider::Max_Value, "The value at the right end. [Limits: >= Min_Value]");
    t.field("Whole_Numbers", &Slider::Whole_Numbers, "Rounds the value to whole numbers.");
    t.field("Interactable", &Slider::Interactable, "Takes the pointer only when true.");
}
TANKS_REGISTER_COMPONENT(Slider)

void Slider::awake() { Value = constrain(Value); }

// Ordering the ends first accepts a reversed range and keeps std::clamp's need for lo <= hi. NaN
// and both infinities become the lower end. Rounding can leave the range, hence the second clamp:
// in 0..3.5 the value 3.5 rounds to 4 and comes back to 3.
float Slider::constrain(float v) const {
    const float lo = std::min(Min_Value, Max_Value), hi = std::max(Min_Value, Max_Value);
    if (!std::isfinite(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (Whole_Numbers) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

void Slider::setValue(float value) {
    const float v = constrain(value);
    // Compares after limiting, so with Whole_Numbers a drag from 2.1 to 2.3 stays at 2 and calls
    // no one. It also ends the recursion when a listener sets the same value again.
    if (v == Value) return;
    Value = v;
    // Value is already stored, so a listener that reads the slider sees the new one. The copy
    // keeps the loop valid if a listener adds another.
    const auto listeners = listeners_;
    for (const auto& l : listeners) l(v);
}

float Slider::normalizedValue() const {
    // Equal ends would divide by zero and count as 0. A reversed range works too: from 10 to 0,
    // the value 2.5 gives 0.75.
    return Max_Value != Min_Value ? clamp01((Value - Min_Value) / (Max_Value - Min_Value)) : 0.0f;
}

void Slider::setFromScreen(const Vec2& screenPoint) {
    const RectTransform* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return;
    const Rect r = rt->rect();
    // Points beyond either end hold that end's value, and a slider without width gives Min_Value.
    // With the left edge at 100, width 200 and a point at 250, f is 0.75, which on a range of
    // 0..10 asks setValue for 7.5.
    const float f = r.size.x > 0.0f ? clamp01((rt->fromScreen(screenPoint).x - r.min.x) / r.size.x) : 0.0f;
    setValue(Min_Value + f * (Max_Value - Min_Value));
}

void Slider::addValueChangedListener(std::function<void(float)> listener) { listeners_.push_back(std::move(listener)); }

} // namespace platform
