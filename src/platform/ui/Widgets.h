#pragma once
// The widgets of the screen layer. A Canvas marks the root of a layer; widgets are objects below it,
// each with a RectTransform for its place. Later objects in tree order are drawn over earlier ones and
// receive the pointer first. Hidden objects (inactive) neither draw nor take the pointer.
//
// Pointer presses, drags and clicks are settled by UserInterface at the start of each frame, after
// Input, so a click listener runs before any update() of that frame.

#include "platform/core/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class RectTransform;

class Canvas : public Component {
public:
    int Sort_Order = 0; ///< Layers with higher values draw over lower ones and take the pointer first.
    /// Screen height that the layout is made for; the layer scales with the window's height (so texts and
    /// buttons keep their share of the screen at 720p and 1080p). 0 lays out in window pixels.
    float Reference_Height = 0.0f;
    /// The factor from layout units to window pixels.
    float scaleFactor() const;
    static void describe(TypeInfo<Canvas>& t);
};

/// A plain coloured (or textured) area behind other widgets.
class Panel : public Component {
public:
    platform::Color Color{1, 1, 1, 0.4f}; ///< Fill colour.
    std::string Texture;          ///< Resource path of an image; empty for a plain colour.
    bool Raycast_Target = true;   ///< Takes the pointer, so widgets below it do not.
    static void describe(TypeInfo<Panel>& t);
};

/// How an image is cut when its fill amount is below 1.
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 2 };

class Image : public Component {
public:
    platform::Color Color{1, 1, 1, 1}; ///< Tint.
    std::string Texture;         ///< Resource path of an image; empty for a plain colour.
    float Fill_Amount = 1.0f;    ///< Share of the image shown. [Limits: 0..1]
    int Fill_Method = 0;         ///< 0 horizontal from the left, 1 vertical from the bottom, 2 radial from the top, clockwise.
    bool Raycast_Target = true;  ///< Takes the pointer, so widgets below it do not.
    static void describe(TypeInfo<Image>& t);

    void setFillAmount(float amount);
    /// The shown part as a polygon in the rectangle's frame (empty when nothing is shown).
    static std::vector<Vec2> fillPolygon(const Vec2& min, const Vec2& size, FillMethod method, float amount);
    /// The same into `out`, which keeps its storage from call to call.
    static void fillPolygon(const Vec2& min, const Vec2& size, FillMethod method, float amount, std::vector<Vec2>& out);
};

class Text : public Component {
public:
    std::string Content;         ///< "Text" in content files: the text; "\n" breaks lines.
    float Font_Size = 14.0f;     ///< [Units: px] [Limits: > 0]
    platform::Color Color{1, 1, 1, 1};
    int Alignment = 4;           ///< 0 upper-left, 1 upper-centre, 2 upper-right, 3-5 middle, 6-8 lower; 4 centred.
    static void describe(TypeInfo<Text>& t);
};

/// Clicks when the pointer goes down and comes up on it while it is interactable.
class Button : public Component {
public:
    bool Interactable = true;
    /// Operations to run on a click: "Object/Path:Component.Method" each, optionally with one argument in
    /// brackets: a whole number ("...SelectLevel(3)") or an object path ("...CloseDailogue(Exit_Panel)").
    /// Only operations that a component type registers with TypeInfo::method can be named.
    std::vector<std::string> On_Click;
    /// The arrow keys and a game controller's pad move the selection to it.
    bool Navigable = true;
    /// Escape (or a controller's B) clicks the topmost visible button that has this set: the back, close
    /// or pause button of the screen.
    bool Cancel = false;
    static void describe(TypeInfo<Button>& t);

    void addClickListener(std::function<void()> listener);
    void removeAllListeners();
    /// Runs the listeners and the On_Click operations, as a click does.
    void click();

protected:
    void awake() override;

private:
    bool bind(const std::string& entry, bool report);
    std::vector<std::function<void()>> listeners_;
};

class Slider : public Component {
public:
    float Value = 0.0f;
    float Min_Value = 0.0f;
    float Max_Value = 1.0f;
    bool Whole_Numbers = false; ///< Rounds the value to whole numbers.
    bool Interactable = true;
    static void describe(TypeInfo<Slider>& t);

    /// Clamps (and rounds), then tells the listeners when the value changed.
    void setValue(float value);
    /// The value as a fraction 0..1 of the range.
    float normalizedValue() const;
    /// Sets the value from a screen point on the slider: its left end is Min_Value, its right end Max_Value.
    void setFromScreen(const Vec2& screenPoint);
    void addValueChangedListener(std::function<void(float)> listener);

protected:
    void awake() override;

private:
    float constrain(float v) const;
    std::vector<std::function<void(float)>> listeners_;
};

} // namespace platform
