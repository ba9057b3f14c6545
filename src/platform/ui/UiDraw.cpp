// Drawing of the screen layer through Dear ImGui's foreground draw list. ImGui's screen has its origin
// at the top-left, ours at the bottom-left: every point is flipped on the way.

#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/render/Texture.h"
#include "platform/ui/Minimap.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UserInterface.h"
#include "platform/ui/VirtualControls.h"
#include "platform/ui/Widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace platform {

namespace {

ImVec2 flip(const Vec2& p) { return ImVec2(p.x, screen().height - p.y); }

ImU32 colour(const Color& c, float alphaScale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alphaScale));
}

void fillQuad(ImDrawList& dl, const RectTransform& rt, ImU32 col) {
    Vec2 c[4];
    rt.screenCorners(c);
    dl.AddQuadFilled(flip(c[0]), flip(c[1]), flip(c[2]), flip(c[3]), col);
}

void drawImage(ImDrawList& dl, const RectTransform& rt, const Image& image, float dim) {
    const Rect r = rt.rect();
    static std::vector<Vec2> poly; // kept, so that drawing a frame's images allocates nothing
    Image::fillPolygon(r.min, r.size, static_cast<FillMethod>(std::clamp(image.Fill_Method, 0, 2)), image.Fill_Amount,
                       poly);
    if (poly.size() < 3) return;
    const glm::mat3 m = rt.toScreen();
    const ImU32 col = colour(image.Color, dim);
    const TextureHandle texture = image.Texture.empty() ? TextureHandle{} : loadTexture(image.Texture);
    if (!texture.valid()) {
        // Fans from the first point; both fill shapes are convex seen from it.
        for (size_t i = 1; i + 1 < poly.size(); ++i)
            dl.AddTriangleFilled(flip(apply(m, poly[0])), flip(apply(m, poly[i])), flip(apply(m, poly[i + 1])), col);
        return;
    }
    // Textured: the same fan, each point taking the texture coordinate of its place in the rectangle
    // (textures are uploaded bottom row first, so the picture's bottom row is v = 0).
    auto uv = [&](const Vec2& p) {
        const float u = r.size.x != 0.0f ? (p.x - r.min.x) / r.size.x : 0.0f;
        const float v = r.size.y != 0.0f ? (p.y - r.min.y) / r.size.y : 0.0f;
        return ImVec2(u, v);
    };
    dl.PushTextureID(imTextureId(texture));
    const int triangles = static_cast<int>(poly.size()) - 2;
    dl.PrimReserve(triangles * 3, triangles * 3);
    for (size_t i = 1; i + 1 < poly.size(); ++i)
        for (const Vec2& p : {poly[0], poly[i], poly[i + 1]}) dl.PrimVtx(flip(apply(m, p)), uv(p), col);
    dl.PopTextureID();
}

// The widget's scale on the screen (the layer's and its parents'), for sizes that are not corners.
float screenScale(const glm::mat3& m) { return std::sqrt(std::fabs(glm::determinant(m))); }

// The loaded face whose atlas size is nearest above the wanted size, so that text is drawn at or below
// its atlas resolution and stays sharp.
ImFont* fontFor(float pixels) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* best = nullptr;
    for (ImFont* f : atlas->Fonts) {
        if (!best) best = f;
        const bool fits = f->FontSize >= pixels * 0.95f, bestFits = best->FontSize >= pixels * 0.95f;
        if ((fits && (!bestFits || f->FontSize < best->FontSize)) || (!fits && !bestFits && f->FontSize > best->FontSize))
            best = f;
    }
    return best ? best : ImGui::GetFont();
}

void drawText(ImDrawList& dl, const RectTransform& rt, const Text& text) {
    if (text.Content.empty() || text.Font_Size <= 0.0f) return;
    const glm::mat3 m = rt.toScreen();
    const float k = screenScale(m);
    const float pixels = text.Font_Size * k;
    if (!(pixels > 0.5f)) return;
    ImFont* font = fontFor(pixels);
    const Rect r = rt.rect();
    const ImVec2 screenSize = font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, text.Content.c_str());
    const int col = std::clamp(text.Alignment, 0, 8) % 3, row = std::clamp(text.Alignment, 0, 8) / 3;
    // The aligned point of the rectangle (a corner, an edge's middle or the centre) goes through the
    // widget's turn and scale; the text is laid out upright about it, so turned labels stay on their widget.
    const Vec2 anchor(r.min.x + r.size.x * 0.5f * static_cast<float>(col), r.max().y - r.size.y * 0.5f * static_cast<float>(row));
    const Vec2 screenAnchor = apply(m, anchor);
    const Vec2 at(screenAnchor.x - screenSize.x * 0.5f * static_cast<float>(col),
                  screenAnchor.y + screenSize.y * 0.5f * static_cast<float>(row));
    // Each line takes the alignment on its own, so centred text stays centred line by line; a soft
    // shadow keeps light text readable over the 3D scenery.
    const bool shadow = text.Color.a > 0.5f;
    const float off = std::max(1.0f, pixels / 18.0f);
    const float lines = static_cast<float>(1 + std::count(text.Content.begin(), text.Content.end(), '\n'));
    const float lineHeight = screenSize.y / lines;
    const char* begin = text.Content.c_str();
    const char* const end = begin + text.Content.size();
    float y = at.y;
    while (begin <= end) {
        const char* stop = std::find(begin, end, '\n');
        const float width = font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, begin, stop).x;
        const float x = at.x + (screenSize.x - width) * 0.5f * static_cast<float>(col);
        const ImVec2 p = flip({x, y});
        if (shadow) dl.AddText(font, pixels, ImVec2(p.x + off, p.y + off), IM_COL32(0, 0, 0, 140), begin, stop);
        dl.AddText(font, pixels, p, colour(text.Color), begin, stop);
        y -= lineHeight;
        begin = stop + 1;
    }
}

void drawSlider(ImDrawList& dl, const RectTransform& rt, const Slider& slider) {
    const Rect r = rt.rect();
    const glm::mat3 m = rt.toScreen();
    const float f = slider.normalizedValue();
    const float midY = r.center().y, h = r.size.y * 0.25f;
    const Vec2 a(r.min.x, midY - h), b(r.max().x, midY + h), fillEnd(r.min.x + r.size.x * f, midY + h);
    dl.AddRectFilled(flip(apply(m, {a.x, b.y})), flip(apply(m, {b.x, a.y})), IM_COL32(60, 60, 60, 200));
    dl.AddRectFilled(flip(apply(m, {a.x, b.y})), flip(apply(m, {fillEnd.x, a.y})), IM_COL32(200, 200, 200, 230));
    dl.AddCircleFilled(flip(apply(m, {fillEnd.x, midY})), r.size.y * 0.5f * screenScale(m), IM_COL32(240, 240, 240, 255));
    if (UserInterface::lookOf(slider) != UserInterface::Look::Normal)
        dl.AddCircle(flip(apply(m, {fillEnd.x, midY})), r.size.y * 0.5f * screenScale(m) + 3.0f, IM_COL32(255, 200, 80, 255),
                     0, 3.0f);
}

void drawStick(ImDrawList& dl, const RectTransform& rt, const VirtualStick& stick) {
    const Vec2 centre = apply(rt.toScreen(), rt.rect().center());
    dl.AddCircle(flip(centre), stick.Radius, IM_COL32(255, 255, 255, 120), 32, 2.0f);
    dl.AddCircleFilled(flip(centre + stick.value() * stick.Radius), stick.Radius * 0.4f, IM_COL32(255, 255, 255, 160));
}

void drawMinimap(ImDrawList& dl, const RectTransform& rt, const Minimap& map) {
    fillQuad(dl, rt, colour(map.Background_Color));
    Vec2 p;
    for (const auto& marker : map.markers())
        if (GameObject* o = marker.object.get(); o && o->activeInHierarchy() && map.mapPoint(o->transform().position(), p))
            dl.AddCircleFilled(flip(p), map.Marker_Size * 0.5f, colour(marker.color));
    if (map.Target) {
        const Vec2 c = apply(rt.toScreen(), rt.rect().center());
        const float s = map.Marker_Size;
        dl.AddTriangleFilled(flip(c + Vec2(0, s)), flip(c + Vec2(-s * 0.6f, -s * 0.6f)), flip(c + Vec2(s * 0.6f, -s * 0.6f)),
                             colour(map.Target_Color));
    }
}

// A button's fill as it looks: lighter under the pointer, darker while held.
Color buttonTint(const Color& c, UserInterface::Look look) {
    auto mix = [](const Color& a, float to, float t) {
        return Color{a.r + (to - a.r) * t, a.g + (to - a.g) * t, a.b + (to - a.b) * t, std::max(a.a, 0.85f)};
    };
    switch (look) {
    case UserInterface::Look::Hovered:
    case UserInterface::Look::Selected: return mix(c, 1.0f, 0.22f);
    case UserInterface::Look::Pressed: return mix(c, 0.0f, 0.35f);
    case UserInterface::Look::Normal: break;
    }
    return c;
}

void outline(ImDrawList& dl, const RectTransform& rt, ImU32 col, float thickness) {
    Vec2 c[4];
    rt.screenCorners(c);
    const ImVec2 pts[4] = {flip(c[0]), flip(c[1]), flip(c[2]), flip(c[3])};
    dl.AddPolyline(pts, 4, col, ImDrawFlags_Closed, thickness);
}

void drawObject(ImDrawList& dl, GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (const RectTransform* rt = o.getComponent<RectTransform>()) {
        float dim = 1.0f;
        const Button* button = o.getComponent<Button>();
        if (button && !button->Interactable) dim = 0.5f;
        const auto look = button && button->Interactable ? UserInterface::lookOf(*button) : UserInterface::Look::Normal;
        if (const Panel* p = o.getComponent<Panel>(); p && p->enabled()) {
            fillQuad(dl, *rt, colour(button ? buttonTint(p->Color, look) : p->Color, dim));
            if (button && look != UserInterface::Look::Normal)
                outline(dl, *rt, look == UserInterface::Look::Selected ? IM_COL32(255, 200, 80, 255) : IM_COL32(255, 255, 255, 170),
                        look == UserInterface::Look::Selected ? 3.0f : 2.0f);
        }
        if (const Image* i = o.getComponent<Image>(); i && i->enabled()) drawImage(dl, *rt, *i, dim);
        if (const Minimap* m = o.getComponent<Minimap>(); m && m->enabled()) drawMinimap(dl, *rt, *m);
        if (const Slider* s = o.getComponent<Slider>(); s && s->enabled()) drawSlider(dl, *rt, *s);
        if (const VirtualStick* v = o.getComponent<VirtualStick>(); v && v->enabled()) drawStick(dl, *rt, *v);
        if (const Text* t = o.getComponent<Text>(); t && t->enabled()) drawText(dl, *rt, *t);
    }
    for (GameObject* c : o.children())
        if (!c->getComponent<Canvas>()) drawObject(dl, *c);
}

} // namespace

void drawWidgets(Scene& scene) {
    // Kept between frames, and sorted in place (a stable sort takes a buffer), so that a steady frame
    // allocates nothing; canvases are few.
    static std::vector<Canvas*> canvases;
    canvases.clear();
    scene.findObjectsOfType(canvases);
    for (size_t i = 1; i < canvases.size(); ++i)
        for (size_t j = i; j > 0 && canvases[j]->Sort_Order < canvases[j - 1]->Sort_Order; --j)
            std::swap(canvases[j], canvases[j - 1]);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    for (Canvas* c : canvases) drawObject(*dl, c->gameObject());
}

} // namespace platform
