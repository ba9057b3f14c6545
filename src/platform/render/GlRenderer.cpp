/*
 * Draws the scene with OpenGL: for each camera a shadow map from the sun, then sky, lit meshes,
 * splatted ground and blended sprites. create() loads the GL entry points, builds the renderer and
 * registers it for loadTexture(). Each frame, draw() gathers the components, and mesh() and
 * textureOf() turn them into cached GPU objects, with memos kept on the renderers. drawBatches()
 * then groups items that share mesh and texture into instanced calls. The passes share the scratch
 * lists and the GL state, so their order matters, and a current GL context is needed throughout.
 */
#include "platform/render/GlRenderer.h"

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"

#include <GL/glcorearb.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

// The GL entry points we use, loaded through the window's loader: GLEW cannot load them under EGL.
#define TANKS_GL_FUNCTIONS(X)                                                                                  \
    X(PFNGLGETSTRINGPROC, GetString)                                                                           \
    X(PFNGLGETERRORPROC, GetError)                                                                             \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                             \
    X(PFNGLSCISSORPROC, Scissor)                                                                               \
    X(PFNGLENABLEPROC, Enable)                                                                                 \
    X(PFNGLDISABLEPROC, Disable)                                                                               \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                         \
    X(PFNGLCLEARPROC, Clear)                                                                                   \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                           \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                           \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                                           \
    X(PFNGLCULLFACEPROC, CullFace)                                                                             \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                           \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                                                   \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                         \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                       \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                                     \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)                                                   \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                                       \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                         \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                       \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                         \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                   \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                 \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                   \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                                 \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                     \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                   \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                       \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                             \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                   \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                     \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                       \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                     \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                         \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                           \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                           \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                           \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                                           \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                           \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                         \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                             \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                               \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                               \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                         \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                         \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                         \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                   \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                   \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                               \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                               \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                     \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                         \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                                       \
    X(PFNGLREADBUFFERPROC, ReadBuffer)

namespace gl {
// Each entry becomes a function pointer in namespace gl, null until GlRenderer::create() fills it.
// The pointers are global, so renderers share them and a later create() loads them again.
#define TANKS_GL_DECLARE(type, name) type name = nullptr;
TANKS_GL_FUNCTIONS(TANKS_GL_DECLARE)
#undef TANKS_GL_DECLARE
} // namespace gl

namespace platform {

// Returns a reference, so that create() and the destructor can assign through it. The pointer does
// not own the renderer; the unique_ptr returned by create() does.
GlRenderer*& activeRenderer() {
    static GlRenderer* renderer = nullptr;
    return renderer;
}

// With no renderer alive, as in a headless run, the caller gets a default handle instead of an
// error. Otherwise the call goes through the renderer's path cache, so asking twice for one path
// loads it once.
TextureHandle loadTexture(std::string_view resourcePath) {
    GlRenderer* r = activeRenderer();
    return r ? r->texture(resourcePath) : TextureHandle{};
}

namespace {

// Shadow map side in texels. With kShadowDistance it sets the sharpness: 90 m over 2048 texels is
// about 4.4 cm a texel.
constexpr int kShadowSize = 2048;
constexpr float kShadowDistance = 90.0f; // metres of the view, ahead of the camera, that get shadows
// Must match the literal 8 in the lit fragment shader: the sizes of its two point light arrays and
// its loop bound. draw() sizes its own arrays by this constant and uploads that many entries.
constexpr int kMaxPointLights = 8;
constexpr float kShadowMinPixels = 24.0f; // casters smaller than this on screen cast nothing

// Written in the subset of GLSL 3.30 and GLSL ES 3.00 that both accept; the version line is prefixed.
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
// One instance a renderer: its model matrix, normal matrix, colour, texture scale and offset, and
// whether it takes shadows.
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec4 iTexScaleOffset;
layout(location = 12) in float iShadows;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec2 vMeshUv;
out vec4 vLight;
out vec4 vColor;
out float vShadows;
void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vUv = aUv * iTexScaleOffset.xy + iTexScaleOffset.zw;
    vMeshUv = aUv;
    vColor = iColor;
    vShadows = iShadows;
    vLight = uLightViewProj * world;
    gl_Position = uViewProj * world;
}
)";

const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec2 vMeshUv;
in vec4 vLight;
in vec4 vColor;
in float vShadows;
uniform sampler2D uTexture;
uniform sampler2D uShadowMap;
// Splatted ground: a weight map over the whole mesh (vMeshUv * uSplatUv spans 0..1) lays three more
// textures over the main one.
uniform int uSplat;
uniform vec2 uSplatUv;
uniform sampler2D uSplatMap;
uniform sampler2D uSplat0;
uniform sampler2D uSplat1;
uniform sampler2D uSplat2;
uniform vec3 uSunDirection;   // towards the sun
uniform vec3 uSunColor;
uniform float uAmbient;
uniform float uShadowStrength;
uniform int uShadows;
uniform int uPointCount;
uniform vec4 uPointPositionRange[8];
uniform vec4 uPointColor[8];
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 fragColor;

float shadowFactor(vec3 n) {
    if (uShadows == 0 || vShadows < 0.5) return 1.0;
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = 0.0015 + 0.003 * (1.0 - clamp(dot(n, uSunDirection), 0.0, 1.0));
    vec2 texel = vec2(1.0 / float(textureSize(uShadowMap, 0).x));
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += (p.z - bias > texture(uShadowMap, p.xy + vec2(float(x), float(y)) * texel).r) ? 0.0 : 1.0;
    return mix(1.0 - uShadowStrength, 1.0, lit / 9.0);
}

void main() {
    vec4 albedo = texture(uTexture, vUv);
    if (uSplat != 0) {
        // Sharpened about their middle, so that a coarse map still draws crisp edges.
        vec3 w = smoothstep(vec3(0.2), vec3(0.8), texture(uSplatMap, vMeshUv * uSplatUv).rgb);
        float rest = max(1.0 - w.r - w.g - w.b, 0.0);
        albedo = (albedo * rest + texture(uSplat0, vUv) * w.r + texture(uSplat1, vUv) * w.g +
                  texture(uSplat2, vUv) * w.b) / max(rest + w.r + w.g + w.b, 1e-4);
    }
    albedo *= vColor;
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float sky = 0.5 + 0.5 * n.y;
    vec3 light = uAmbient * mix(vec3(0.45, 0.42, 0.38), vec3(0.75, 0.85, 1.0), sky);
    light += uSunColor * max(dot(n, uSunDirection), 0.0) * shadowFactor(n);
    for (int i = 0; i < 8; ++i) {
        if (i >= uPointCount) break;
        vec3 d = uPointPositionRange[i].xyz - vWorld;
        float dist = length(d);
        float fall = clamp(1.0 - dist / uPointPositionRange[i].w, 0.0, 1.0);
        light += uPointColor[i].rgb * max(dot(n, d / max(dist, 1e-4)), 0.0) * fall * fall;
    }
    vec3 colour = albedo.rgb * light;
    float fog = 1.0 - exp(-uFogDensity * length(vWorld - uCameraPosition));
    fragColor = vec4(mix(colour, uFogColor, clamp(fog, 0.0, 1.0)), albedo.a);
}
)";

// Uses the same attribute locations as the lit shader for the position and the model matrix, so
// the vertex arrays made by upload() serve both passes. Moving a location here means moving it
// there too.
const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0); }
)";

// The colour goes nowhere, because the shadow framebuffer has no colour buffer; the depth written
// by the fixed pipeline is what the pass is for.
const char* kShadowFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Sprite corners arrive in world space, already turned to the camera by drawSprites(), so there is
// no model matrix. The colour is per vertex, which lets trails and lines fade along their length.
const char* kSpriteVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* kSpriteFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

// The sky behind everything: one triangle over the viewport at the far plane, shaded by the height
// of the view ray from the camera's background colour at the horizon (which the fog fades into) to a
// deeper blue overhead.
const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Takes the pixel's point on the far plane back to world space and uses the direction from the
// camera to it, so the sky turns with the view but not with the position. Rays below the horizon
// clamp to up = 0 and get the haze colour.
const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProj;
uniform vec3 uCameraPosition;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec4 far = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 ray = normalize(far.xyz / far.w - uCameraPosition);
    float up = clamp(ray.y, 0.0, 1.0);
    vec3 zenith = uHorizon * vec3(0.45, 0.6, 0.95);
    vec3 haze = mix(uHorizon, vec3(1.0), 0.18);
    vec3 colour = mix(haze, uHorizon, smoothstep(0.0, 0.08, up));
    fragColor = vec4(mix(colour, zenith, pow(up, 0.7)), 1.0);
}
)";

// Layout of the sprite vertex buffer. init() describes it to GL field by field with offsetof, so a
// field added or retyped here needs a matching attribute there and in the sprite shader.
struct SpriteVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};

// Plain handles without a destructor, so copies are harmless and forgetMeshes() does the deleting.
// An indexCount of 0 marks a shape with nothing to draw, for which no GL objects were made.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

// What a renderer gives its instance of a shared mesh; the vertex shader's i* attributes.
struct Instance {
    Mat4 model;
    // Kept as three columns because each one feeds a vec3 attribute of its own, at locations 7 to
    // 9.
    glm::vec3 normal[3];
    Vec4 color;
    Vec4 texScaleOffset;
    // A float used as a flag, 1 or 0; the fragment shader tests it against 0.5.
    float shadows;
};

// A renderer to draw this pass: its batch (mesh and texture) and where its instance is.
struct DrawItem {
    // Points into the meshes_ map. Elements of an unordered_map keep their address when others are
    // added, so the pointer holds until forgetMeshes().
    const GpuMesh* mesh;
    // 0 in the shadow pass, which samples no texture, so there the mesh alone decides the batches.
    GLuint texture;
    // Index into instances_. Sorting moves these small items while the large instances stay where
    // they are.
    uint32_t instance;
};

// A linked shader program with its uniform locations. An id of 0 means not built, which GL ignores
// on deletion.
struct Program {
    GLuint id = 0;
    // Keyed by the literal names the renderer passes, so that a lookup builds no string.
    std::unordered_map<std::string_view, GLint> locations;
    // Asks GL once for each name and keeps the answer, including the -1 for a name the linked
    // program does not have; GL ignores values set at -1. The map stores a view of the name, so
    // the characters must outlive the program, as literals do. The glUniform calls write to the
    // program in use, so UseProgram has to come first.
    GLint at(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        const GLint loc = gl::GetUniformLocation(id, name);
        locations.emplace(name, loc);
        return loc;
    }
};

Vec4 toVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Together with std::equal_to<> the is_transparent tag lets textures_ be searched by string_view.
// That works because the standard gives a string and a view of the same characters equal hashes.
struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

// The planes of any view-projection matrix, normals inward (Gribb and Hartmann).
void planesOf(const Mat4& viewProj, Vec4 planes[6]) {
    // glm stores columns, so after transposing, m[i] is row i of the matrix, which is what the
    // plane sums need.
    const Mat4 m = glm::transpose(viewProj);
    // A clip space point is inside when -w <= x <= w, so w + x >= 0 gives the left plane and w - x
    // >= 0 the right one. Bottom, top, near and far follow in the same way; the near plane is row
    // 3 plus row 2 because depth runs from -1 to 1 here.
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    // Scaled to unit normals, so that dot(n, p) + d is a distance in metres and not just a sign.
    for (int i = 0; i < 6; ++i) planes[i] /= glm::length(Vec3(planes[i]));
}

// How large a renderer's bounds look from a camera: the pixels across their diagonal, for the level
// of detail. `focal` is the camera's pixels per unit at unit distance.
struct ScreenScale {
    Vec3 eye{0};
    float focal = 0.0f;
    // The distance runs to the middle of the box but is not taken below half its diagonal, so a
    // camera inside the box gets at most twice focal instead of a division by nearly zero. With a
    // focal of 935, a box 2 m across at 50 m covers 2 * 935 / 50, about 37 pixels. A box of no
    // size at the eye itself gives 1e9, the finest detail.
    float pixels(const Vec3& lo, const Vec3& hi) const {
        const float diagonal = glm::length(hi - lo);
        const float distance = std::max(glm::length((lo + hi) * 0.5f - eye), diagonal * 0.5f);
        return distance > 0.0f ? diagonal * focal / distance : 1e9f;
    }
};

// Owns the programs, textures, buffers and meshes it makes. The constructor makes no GL calls;
// init() does that work, so that a failure can be returned with a reason.
class GlRendererImpl final : public GlRenderer {
public:
    GlRendererImpl(bool gles, Resolver resolver) : gles_(gles), resolver_(std::move(resolver)) {}
    ~GlRendererImpl() override {
        // Clears the registration only while it is still this renderer's; one created later keeps
        // its own.
        if (activeRenderer() == this) activeRenderer() = nullptr;
        forgetMeshes();
        // Paths that failed to load share the magenta texture's id, so that id may be deleted more
        // than once. GL ignores names that are 0 or no longer in use, which also lets this
        // destructor run after an init() that stopped early.
        for (auto& [path, t] : textures_) gl::DeleteTextures(1, &t.id);
        for (GLuint t : {white_, magenta_, spot_, shadowTexture_}) gl::DeleteTextures(1, &t);
        gl::DeleteFramebuffers(1, &shadowFbo_);
        gl::DeleteVertexArrays(1, &spriteVao_);
        gl::DeleteBuffers(1, &spriteVbo_);
        gl::DeleteBuffers(1, &instanceVbo_);
        gl::DeleteVertexArrays(1, &skyVao_);
        for (Program* p : {&lit_, &shadow_, &sprite_, &sky_}) gl::DeleteProgram(p->id);
    }

    // Fails only when a shader does not build. A shadow framebuffer that cannot be made costs a
    // warning and the shadows, and start-up goes on.
    bool init(std::string* why) {
        if (!build(lit_, kLitVertex, kLitFragment, why) || !build(shadow_, kShadowVertex, kShadowFragment, why) ||
            !build(sprite_, kSpriteVertex, kSpriteFragment, why) || !build(sky_, kSkyVertex, kSkyFragment, why))
            return false;
        gl::GenVertexArrays(1, &skyVao_); // the sky's triangle comes from the vertex index alone
        // One opaque white texel leaves the material or vertex colour unchanged when multiplied,
        // so untextured things need no shader of their own.
        const uint8_t whitePixel[4] = {255, 255, 255, 255};
        white_ = makeTexture(whitePixel, 1, 1, false);
        std::vector<uint8_t> check(8 * 8 * 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t* p = &check[static_cast<size_t>((y * 8 + x) * 4)];
                // Squares of two texels, four each way: texel (0, 0) is on and has green 0, texel
                // (2, 0) is off and has green 60.
                const bool on = ((x / 2) + (y / 2)) % 2 == 0;
                p[0] = 255, p[1] = on ? 0 : 60, p[2] = 255, p[3] = 255;
            }
        magenta_ = makeTexture(check.data(), 8, 8, false);
        std::vector<uint8_t> spot(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Measured at texel centres, so the spot is symmetric: x = 0 gives about -0.98 and
                // x = 63 about 0.98.
                const float dx = (static_cast<float>(x) + 0.5f) / 32.0f - 1.0f, dy = (static_cast<float>(y) + 0.5f) / 32.0f - 1.0f;
                // Falls from the middle to 0 at the edge of the circle; the corners lie farther
                // out than 1 and clamp to 0, so a square sprite shows as round.
                const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                uint8_t* p = &spot[static_cast<size_t>((y * 64 + x) * 4)];
                p[0] = p[1] = p[2] = 255;
                // Squared for a soft rim: half way out a is 0.5, which stores 0.25 * 255 = 63.
                p[3] = static_cast<uint8_t>(a * a * 255.0f);
            }
        spot_ = makeTexture(spot.data(), 64, 64, true);

        gl::GenTextures(1, &shadowTexture_);
        gl::BindTexture(GL_TEXTURE_2D, shadowTexture_);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                       GL_UNSIGNED_INT, nullptr);
        // The shader compares stored depths itself and averages the nine results. Blending depths
        // before the comparison would invent surfaces between near and far ones.
        for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) gl::TexParameteri(GL_TEXTURE_2D, p, GL_NEAREST);
        // Samples that step over the border repeat the edge texel instead of wrapping to the
        // opposite side of the map.
        for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) gl::TexParameteri(GL_TEXTURE_2D, p, GL_CLAMP_TO_EDGE);
        gl::GenFramebuffers(1, &shadowFbo_);
        gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
        const GLenum none = GL_NONE;
        // The framebuffer has depth and no colour, so drawing and reading colour are pointed at
        // nothing; desktop GL can count it as incomplete otherwise. Both settings belong to this
        // framebuffer and leave the window's alone.
        gl::DrawBuffers(1, &none);
        gl::ReadBuffer(GL_NONE);
        const GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            log::warning("The shadow map cannot be made (framebuffer status " + std::to_string(status) +
                         "); the scene is drawn without shadows.");
            gl::DeleteFramebuffers(1, &shadowFbo_);
            // 0 is the mark draw() tests before it runs a shadow pass.
            shadowFbo_ = 0;
        }

        gl::GenVertexArrays(1, &spriteVao_);
        gl::GenBuffers(1, &instanceVbo_);
        gl::GenBuffers(1, &spriteVbo_);
        gl::BindVertexArray(spriteVao_);
        // VertexAttribPointer records the array buffer bound at that moment, so spriteVbo_ has to
        // be bound first. flushSprites() later refills the same buffer, and the recorded layout
        // stays valid.
        gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), nullptr);
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                                reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                                reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
        gl::BindVertexArray(0);
        return true;
    }

    std::string version() const override {
        const auto* v = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
        const auto* r = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
        return std::string(v ? v : "?") + " (" + (r ? r : "?") + ")";
    }
    RenderStats& stats() override { return stats_; }

    void clear(int width, int height) override {
        // Clear obeys the scissor box, so a box left over from a camera's viewport would limit it
        // to that rectangle.
        gl::Disable(GL_SCISSOR_TEST);
        gl::Viewport(0, 0, width, height);
        gl::ClearColor(0.1f, 0.1f, 0.12f, 1.0f);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Reads from the framebuffer that is bound, four bytes a pixel, with the bottom row first as
    // GL stores it. A 2 by 2 picture gives 16 bytes, and the first four are the bottom left pixel.
    void readPixels(std::vector<uint8_t>& rgba, int width, int height) const override {
        rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }

    // Returns the cached handle, or loads the file and caches it. An empty path means plain white,
    // and a file that cannot be read gives the magenta check. A load binds the new texture to the
    // active texture unit, so callers select the unit they can spare beforehand.
    TextureHandle texture(std::string_view path) override {
        if (path.empty()) return {white_, 1, 1};
        auto it = textures_.find(path);
        if (it != textures_.end()) return it->second;
        TextureHandle h{magenta_, 8, 8};
        std::string why;
        const auto file = resolver_(path);
        int w = 0, hgt = 0, channels = 0;
        // The last argument asks for four channels whatever the file holds, which is what the row
        // size below and makeTexture() count on.
        uint8_t* pixels = file ? stbi_load(file->string().c_str(), &w, &hgt, &channels, 4) : nullptr;
        if (!pixels) {
            log::error("The texture '" + std::string(path) + "' cannot be read (" +
                       (file ? std::string(stbi_failure_reason()) : std::string("no such file in the content folder")) +
                       "); it shows as magenta.");
        } else {
            // Image rows run top down; GL's texture rows run bottom up.
            std::vector<uint8_t> flipped(static_cast<size_t>(w) * static_cast<size_t>(hgt) * 4);
            const size_t row = static_cast<size_t>(w) * 4;
            // In an image of 4 rows, row 0 of the copy takes image row 3 and row 3 takes image row
            // 0.
            for (int y = 0; y < hgt; ++y)
                std::memcpy(&flipped[static_cast<size_t>(y) * row], pixels + static_cast<size_t>(hgt - 1 - y) * row, row);
            stbi_image_free(pixels);
            h = {makeTexture(flipped.data(), w, hgt, true), w, hgt};
        }
        // Failures are kept too, so a missing file is looked for and logged once instead of each
        // frame.
        textures_.emplace(std::string(path), h);
        return h;
    }

    // Renderers hold raw pointers to these meshes in their memos. Raising the generation makes
    // mesh() refuse those memos, so it has to go with the clearing; without it a renderer would
    // draw through a pointer to an erased entry.
    void forgetMeshes() override {
        for (auto& [key, m] : meshes_) {
            gl::DeleteVertexArrays(1, &m.vao);
            gl::DeleteBuffers(1, &m.vbo);
            gl::DeleteBuffers(1, &m.ibo);
        }
        meshes_.clear();
        ++meshGeneration_;
    }

    void draw(Scene& scene, int width, int height) override;

private:
    // Compiles both stages, links them into p.id and returns false with the GL log in why when a
    // step fails. After a failed link p.id keeps its program, which the destructor deletes.
    bool build(Program& p, const char* vs, const char* fs, std::string* why) {
        // GLSL wants the version line first, so it is put before the body. ES fragment shaders
        // have no default precision for floats, hence the precision lines.
        const std::string header = gles_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                         : "#version 330 core\n";
        auto compile = [&](GLenum type, const char* body) -> GLuint {
            const GLuint s = gl::CreateShader(type);
            const std::string text = header + body;
            const char* src = text.c_str();
            gl::ShaderSource(s, 1, &src, nullptr);
            gl::CompileShader(s);
            GLint ok = 0;
            gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                // Zero-filled and limited by its size, so the text ends properly even when the log
                // is empty or longer than the buffer.
                char info[2048] = {};
                gl::GetShaderInfoLog(s, sizeof info, nullptr, info);
                if (why) *why = std::string("a shader does not compile: ") + info;
                gl::DeleteShader(s);
                return 0;
            }
            return s;
        };
        const GLuint v = compile(GL_VERTEX_SHADER, vs);
        // Skipped when the vertex stage failed, so why keeps the first error.
        const GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs) : 0;
        if (!v || !f) {
            if (v) gl::DeleteShader(v);
            return false;
        }
        p.id = gl::CreateProgram();
        gl::AttachShader(p.id, v);
        gl::AttachShader(p.id, f);
        gl::LinkProgram(p.id);
        // GL only marks an attached shader for deletion and frees it with the program, so both can
        // be let go here whether or not the link worked.
        gl::DeleteShader(v);
        gl::DeleteShader(f);
        GLint ok = 0;
        gl::GetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char info[2048] = {};
            gl::GetProgramInfoLog(p.id, sizeof info, nullptr, info);
            if (why) *why = std::string("a shader program does not link: ") + info;
            return false;
        }
        return true;
    }

    // Makes a repeating RGBA texture and leaves it bound to the active unit. The mipmaps flag also
    // chooses the look: smooth filtering with it, hard texel edges without.
    GLuint makeTexture(const uint8_t* rgba, int w, int h, bool mipmaps) {
        GLuint t = 0;
        gl::GenTextures(1, &t);
        gl::BindTexture(GL_TEXTURE_2D, t);
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mipmaps ? GL_LINEAR : GL_NEAREST);
        // The filter must fit the levels present. GL's default minifying filter expects mipmaps,
        // and a texture without them would count as incomplete and not sample its image.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
        if (mipmaps) gl::GenerateMipmap(GL_TEXTURE_2D);
        return t;
    }

    /// The shared mesh of a renderer's shape at the level of detail of its size on screen; the
    /// renderer's memo skips the lookup while its shape stays.
    const GpuMesh* mesh(const MeshRenderer& r, float pixels) {
        const MeshDesc d = r.meshDesc();
        if (d.kind == MeshKind::None) return nullptr;
        MeshRenderer::DrawMemo& memo = r.drawMemo;
        // Level 0 is the full shape and is handled further down. Level 1 uses memo slot 0 and
        // level 2 slot 1, kept apart from the full mesh because one renderer can be asked for
        // several levels in a frame: the shadow pass halves the pixel size, and each camera has
        // its own distance.
        if (const int level = detailLevel(d, pixels, r.hasOwnMesh()); level > 0) {
            const MeshDesc c = coarseMesh(d, level);
            const MeshKey key = meshKeyOf(c);
            const int slot = level - 1;
            // The meshes were dropped since this memo was filled, so both keys are reset before
            // they are compared; otherwise an equal key would return a pointer to an erased mesh.
            if (memo.coarseGeneration != meshGeneration_) {
                memo.coarseGeneration = meshGeneration_;
                memo.coarseKey[0] = memo.coarseKey[1] = MeshKey{};
            }
            if (memo.coarseKey[slot] == key) return static_cast<const GpuMesh*>(memo.coarseMesh[slot]);
            auto it = meshes_.find(key);
            // Built and uploaded on the first request for this key; renderers with an equal key
            // share the result.
            if (it == meshes_.end()) it = meshes_.emplace(key, upload(buildMesh(c))).first;
            memo.coarseKey[slot] = key;
            // A shape without triangles is remembered as null, and its empty map entry stays, so
            // it is not built again.
            memo.coarseMesh[slot] = it->second.indexCount ? &it->second : nullptr;
            return static_cast<const GpuMesh*>(memo.coarseMesh[slot]);
        }
        MeshKey key = d.kind == MeshKind::HeightField && memo.generation == meshGeneration_ ? memo.key : meshKeyOf(d);
        if (d.kind == MeshKind::HeightField) key.heights = meshKeyOf(d).heights; // samples may change in place
        if (memo.generation == meshGeneration_ && memo.key == key) {
            // A renderer's own vertices (a deforming track) go up again when they changed.
            if (r.hasOwnMesh() && memo.vertexVersion != r.vertexVersion() && memo.mesh) {
                memo.vertexVersion = r.vertexVersion();
                refresh(*static_cast<const GpuMesh*>(memo.mesh), d);
            }
            return static_cast<const GpuMesh*>(memo.mesh);
        }
        memo.generation = meshGeneration_;
        memo.key = key;
        memo.vertexVersion = r.vertexVersion();
        auto it = meshes_.find(key);
        if (it == meshes_.end()) it = meshes_.emplace(key, upload(buildMesh(d))).first;
        // The address stays good while other meshes are added, because unordered_map does not move
        // its elements. It ends with forgetMeshes(), which the generation check catches.
        memo.mesh = it->second.indexCount ? &it->second : nullptr;
        return static_cast<const GpuMesh*>(memo.mesh);
    }

    // Rewrites the vertices of an uploaded mesh in place and keeps its indices and vertex array.
    // BufferSubData cannot enlarge the buffer, so the vertex count must not exceed that of the
    // upload, and d.model must be set.
    void refresh(const GpuMesh& g, const MeshDesc& d) {
        scratchVertices_.assign(d.model->vertices.begin(), d.model->vertices.end());
        // Places the model as the renderer's size and centre ask: with centre (0, 1, 0) and size
        // (2, 2, 2) the vertex (0.5, 0.5, 0.5) goes to (1, 2, 1). Normals and texture coordinates
        // are copied as they are.
        for (MeshVertex& v : scratchVertices_) v.position = d.center + v.position * d.size;
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(scratchVertices_.size() * sizeof(MeshVertex)),
                          scratchVertices_.data());
    }

    GpuMesh upload(const MeshData& data) {
        GpuMesh g;
        // Returns a mesh with indexCount 0 and no GL objects, which mesh() turns into null.
        if (data.indices.empty()) return g;
        gl::GenVertexArrays(1, &g.vao);
        gl::BindVertexArray(g.vao);
        gl::GenBuffers(1, &g.vbo);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                       data.vertices.data(), GL_STATIC_DRAW);
        gl::GenBuffers(1, &g.ibo);
        // The index buffer binding is part of the vertex array, so the array must be bound before
        // this line and stay bound until the attributes are set.
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                       data.indices.data(), GL_STATIC_DRAW);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        // The instance attributes advance once a drawn copy; their buffer offsets are set per batch.
        for (GLuint a = 3; a <= 12; ++a) {
            gl::EnableVertexAttribArray(a);
            gl::VertexAttribDivisor(a, 1);
        }
        // Unbound so that a later index buffer binding cannot land in this mesh's array.
        gl::BindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(data.indices.size());
        return g;
    }

    /// The texture of a renderer's material; the memo skips the path lookup while the path stays.
    GLuint textureOf(const MeshRenderer& r, const Material& mat) {
        MeshRenderer::DrawMemo& memo = r.drawMemo;
        // A texture of 0 means the memo is still empty, since GL does not hand out 0 as a texture
        // name. An empty path is a normal case here and stores the white texture.
        if (memo.texture == 0 || memo.texturePath != mat.mainTexture) {
            memo.texturePath = mat.mainTexture;
            memo.texture = texture(mat.mainTexture).id;
        }
        return memo.texture;
    }

    static Instance instanceOf(const MeshRenderer& r, const Material& mat, bool shadows) {
        Instance i;
        i.model = r.transform().localToWorld();
        // The inverse transpose keeps normals at right angles to the surface under uneven scale.
        // With a scale of (2, 1, 1) a normal's x is halved, not doubled; the fragment shader
        // brings the length back to 1.
        const glm::mat3 n = glm::inverseTranspose(glm::mat3(i.model));
        for (int c = 0; c < 3; ++c) i.normal[c] = n[c];
        i.color = toVec4(mat.color);
        const Vec2 offset = mat.mainTextureOffset();
        // Scale in x and y, offset in z and w, the order in which the vertex shader takes them
        // apart.
        i.texScaleOffset = Vec4(mat.mainTextureScale.x, mat.mainTextureScale.y, offset.x, offset.y);
        i.shadows = shadows && r.Receive_Shadows ? 1.0f : 0.0f;
        return i;
    }

    /// Sorts the pass's items into batches of one mesh and texture, uploads their instances in that
    /// order and draws each batch with one call.
    void drawBatches(bool bindTextures) {
        // Mesh first, then texture, so equal pairs end up side by side. Mesh and shadow passes
        // draw without blending and with a depth test, so the order is free to be chosen for
        // batching.
        std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
            return a.mesh != b.mesh ? a.mesh < b.mesh : a.texture < b.texture;
        });
        ordered_.clear();
        // Copies the instances into item order, so that each batch is one unbroken range of the
        // buffer.
        for (const DrawItem& item : items_) ordered_.push_back(instances_[item.instance]);
        if (ordered_.empty()) return;
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        // Gives the buffer new storage at each call, so the driver need not wait for earlier draws
        // that still read the old contents.
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ordered_.size() * sizeof(Instance)), ordered_.data(),
                       GL_STREAM_DRAW);
        // No real texture has the name 0, so the first batch binds its own.
        GLuint boundTexture = 0;
        for (size_t first = 0; first < items_.size();) {
            size_t end = first + 1;
            // Extends the batch while the key stays the same. Items A1, A1, A2, B1 (mesh, texture)
            // make three draws of 2, 1 and 1 copies; with bindTextures false the texture is
            // ignored and they make two, of 3 and 1.
            while (end < items_.size() && items_[end].mesh == items_[first].mesh &&
                   (!bindTextures || items_[end].texture == items_[first].texture))
                ++end;
            const GpuMesh& m = *items_[first].mesh;
            if (bindTextures && items_[first].texture != boundTexture) {
                boundTexture = items_[first].texture;
                gl::BindTexture(GL_TEXTURE_2D, boundTexture);
            }
            gl::BindVertexArray(m.vao);
            // Byte offset of the batch's first instance. GL 3.3 and ES 3.0 have no draw call that
            // starts at a given instance, so the attribute pointers are moved for each batch
            // instead. They refer to instanceVbo_, which stays bound because binding a vertex
            // array leaves the array buffer binding alone.
            const auto* base = reinterpret_cast<const char*>(first * sizeof(Instance));
            for (GLuint c = 0; c < 4; ++c)
                gl::VertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                        base + offsetof(Instance, model) + c * sizeof(Vec4));
            for (GLuint c = 0; c < 3; ++c)
                gl::VertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                        base + offsetof(Instance, normal) + c * sizeof(glm::vec3));
            gl::VertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), base + offsetof(Instance, color));
            gl::VertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), base + offsetof(Instance, texScaleOffset));
            gl::VertexAttribPointer(12, 1, GL_FLOAT, GL_FALSE, sizeof(Instance), base + offsetof(Instance, shadows));
            const auto count = static_cast<GLsizei>(end - first);
            gl::DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, count);
            ++stats_.drawCalls;
            // Three indices make a triangle, counted for each copy: 36 indices drawn 10 times add
            // 120.
            stats_.triangles += m.indexCount / 3 * count;
            first = end;
        }
    }

    void shadowPass(const std::vector<MeshRenderer*>& meshes, const Mat4& lightViewProj, const ScreenScale& scale);

    /// The splatted renderers the last pass set aside, one draw each: they are few (a battlefield's
    /// ground) and each binds textures of its own.
    void drawSplats(bool shadows) {
        if (splats_.empty()) return;
        // These calls need the lit program in use, as draw() leaves it. Units 2 to 5 hold the
        // splat textures, since unit 0 has the main texture and unit 1 the shadow map.
        gl::Uniform1i(lit_.at("uSplat"), 1);
        gl::Uniform1i(lit_.at("uSplatMap"), 2);
        gl::Uniform1i(lit_.at("uSplat0"), 3);
        gl::Uniform1i(lit_.at("uSplat1"), 4);
        gl::Uniform1i(lit_.at("uSplat2"), 5);
        for (const auto& [r, m] : splats_) {
            const Material& mat = r->material();
            gl::ActiveTexture(GL_TEXTURE2);
            // Unit 2 is made active first because texture() may load the file and bind it on the
            // spot.
            gl::BindTexture(GL_TEXTURE_2D, texture(r->Splat_Map).id);
            for (int k = 0; k < 3; ++k) {
                gl::ActiveTexture(GL_TEXTURE3 + k);
                // A missing layer is the main texture again, so its weight changes nothing.
                const std::string& path = k < static_cast<int>(r->Splat_Textures.size()) ? r->Splat_Textures[k] : mat.mainTexture;
                gl::BindTexture(GL_TEXTURE_2D, texture(path).id);
            }
            // textureOf() and drawBatches() bind to the active unit, and the shader reads the main
            // texture from unit 0.
            gl::ActiveTexture(GL_TEXTURE0);
            // Height fields and planes lay their texture coordinates in tenths of a metre; the map spans the mesh.
            Vec2 span{1, 1};
            // On a field 200 m wide the texture coordinate reaches 20, and 10 / 200 = 0.05 brings
            // that back to 1 at the far edge. The lower limit on the size avoids dividing by zero.
            if (r->meshKind() == MeshKind::HeightField || r->meshKind() == MeshKind::Plane)
                span = {10.0f / std::max(r->Size.x, 1e-3f), 10.0f / std::max(r->Size.z, 1e-3f)};
            gl::Uniform2f(lit_.at("uSplatUv"), span.x, span.y);
            // Uses the shared lists again, so the ordinary batches must have been drawn before
            // this method runs.
            items_.clear();
            instances_.clear();
            items_.push_back({m, textureOf(*r, mat), 0});
            instances_.push_back(instanceOf(*r, mat, shadows));
            drawBatches(true);
        }
        // The lit program keeps its uniforms, so the switch is turned off again. The list is
        // emptied as well, so the next camera starts with its own.
        gl::Uniform1i(lit_.at("uSplat"), 0);
        splats_.clear();
    }

    /// Sorts the scene's enabled drawing components into their lists in one pass. The types are told
    /// apart by their descriptions, which no drawing type shares with a subclass.
    void gather(const Scene& scene) {
        meshRenderers_.clear();
        lights_.clear();
        trails_.clear();
        lines_.clear();
        particles_.clear();
        const TypeInfoBase* mesh = &typeInfoOf<MeshRenderer>();
        const TypeInfoBase* light = &typeInfoOf<Light>();
        const TypeInfoBase* trail = &typeInfoOf<TrailRenderer>();
        const TypeInfoBase* line = &typeInfoOf<LineRenderer>();
        const TypeInfoBase* particle = &typeInfoOf<ParticleSystem>();
        // The lists keep the order of the scene's components, which is what decides the first
        // directional light that draw() takes as the sun.
        for (Component* c : scene.allComponents()) {
            if (!c || !c->isActiveAndEnabled()) continue;
            const TypeInfoBase* t = &c->type();
            if (t == mesh) meshRenderers_.push_back(static_cast<MeshRenderer*>(c));
            else if (t == light) lights_.push_back(static_cast<Light*>(c));
            else if (t == trail) trails_.push_back(static_cast<TrailRenderer*>(c));
            else if (t == line) lines_.push_back(static_cast<LineRenderer*>(c));
            else if (t == particle) particles_.push_back(static_cast<ParticleSystem*>(c));
        }
    }
    void drawSprites(const Camera& camera, const Mat4& viewProj);
    void drawSky(const Camera& camera, const Mat4& viewProj, const Vec3& eye);
    void flushSprites(GLuint texture, bool additive);

    bool gles_;
    Resolver resolver_;
    Program lit_, shadow_, sprite_, sky_;
    GLuint skyVao_ = 0;
    GLuint white_ = 0, magenta_ = 0, spot_ = 0;
    // shadowFbo_ stays 0 when the shadow framebuffer could not be made, and draw() then leaves
    // shadows out.
    GLuint shadowTexture_ = 0, shadowFbo_ = 0;
    GLuint spriteVao_ = 0, spriteVbo_ = 0;
    // Found by the path's view, so that a frame's lookups build no string.
    std::unordered_map<std::string, TextureHandle, PathHash, std::equal_to<>> textures_;
    std::unordered_map<MeshKey, GpuMesh, MeshKeyHash> meshes_;
    uint64_t meshGeneration_ = 1;  // grows when the meshes are dropped, which voids the renderers' memos
    // One buffer for the instances of all batches, refilled by each drawBatches() call.
    GLuint instanceVbo_ = 0;
    // This and the lists below are refilled for each pass or frame; they are members so that their
    // memory is reused.
    std::vector<DrawItem> items_;
    // Filled by draw() while it goes through the visible renderers, then drawn and emptied by
    // drawSplats().
    std::vector<std::pair<MeshRenderer*, const GpuMesh*>> splats_;
    std::vector<Instance> instances_, ordered_;
    std::vector<MeshVertex> scratchVertices_;
    std::vector<SpriteVertex> sprites_;
    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> meshRenderers_;
    std::vector<Light*> lights_;
    std::vector<const Light*> points_;
    std::vector<TrailRenderer*> trails_;
    std::vector<LineRenderer*> lines_;
    std::vector<ParticleSystem*> particles_;
    std::vector<Vec3> scratch_;
    RenderStats stats_;
};

void GlRendererImpl::shadowPass(const std::vector<MeshRenderer*>& meshes, const Mat4& lightViewProj,
                                const ScreenScale& scale) {
    // Casters are tested against the sun's volume and not the camera's, so that an object behind
    // the camera can still throw its shadow into view.
    Vec4 planes[6];
    planesOf(lightViewProj, planes);
    gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    gl::Viewport(0, 0, kShadowSize, kShadowSize);
    // A scissor box left by the previous camera would cut both the clear and the drawing of the
    // map.
    gl::Disable(GL_SCISSOR_TEST);
    // The depth mask also governs Clear, so writing has to be on before the map is cleared.
    gl::DepthMask(GL_TRUE);
    gl::Clear(GL_DEPTH_BUFFER_BIT);
    // Both faces, offset a little, so that open and thin meshes cast and surfaces do not shadow themselves.
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    gl::PolygonOffset(1.5f, 2.0f);
    gl::UseProgram(shadow_.id);
    gl::UniformMatrix4fv(shadow_.at("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    items_.clear();
    instances_.clear();
    for (MeshRenderer* r : meshes) {
        if (!r->Cast_Shadows) continue;
        Vec3 lo, hi;
        if (!r->worldBounds(lo, hi) || !boxInFrustum(planes, lo, hi)) continue;
        // The shadow of a part this small on screen is a smudge inside its vehicle's; and a shadow's
        // outline shows less than the shape itself, so casters drop detail twice as early.
        const float pixels = scale.pixels(lo, hi);
        // With a focal of 935, a caster 1 m across is dropped beyond about 39 m, where it falls
        // under 24 pixels.
        if (pixels < kShadowMinPixels) continue;
        const GpuMesh* m = mesh(*r, pixels * 0.5f);
        if (!m) continue;
        items_.push_back({m, 0, static_cast<uint32_t>(instances_.size())});
        // The shadow shader reads the model matrix alone.
        Instance& i = instances_.emplace_back();
        i.model = r->transform().localToWorld();
    }
    drawBatches(false);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    // Back to the window's framebuffer. The viewport is still the map's; draw() sets the camera's
    // right after this pass.
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws the collected sprite triangles with one texture and one blend mode, then empties the list,
// so it is called wherever either may change. It relies on the program, blending and depth state
// set by drawSprites().
void GlRendererImpl::flushSprites(GLuint texture, bool additive) {
    if (sprites_.empty()) return;
    // Additive sprites add their light to what is behind them; the others cover it in proportion
    // to their alpha.
    gl::BlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, texture);
    gl::BindVertexArray(spriteVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites_.size() * sizeof(SpriteVertex)), sprites_.data(),
                   GL_STREAM_DRAW);
    gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sprites_.size()));
    ++stats_.drawCalls;
    stats_.triangles += static_cast<int>(sprites_.size() / 3);
    sprites_.clear();
}

void GlRendererImpl::drawSky(const Camera& camera, const Mat4& viewProj, const Vec3& eye) {
    // The sky triangle sits at the far plane, the same depth the buffer was just cleared to, and
    // would fail the GL_LESS test. draw() turns the test and face culling on again afterwards.
    gl::Disable(GL_DEPTH_TEST);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);
    gl::UseProgram(sky_.id);
    const Mat4 inverse = glm::inverse(viewProj);
    gl::UniformMatrix4fv(sky_.at("uInverseViewProj"), 1, GL_FALSE, glm::value_ptr(inverse));
    gl::Uniform3f(sky_.at("uCameraPosition"), eye.x, eye.y, eye.z);
    gl::Uniform3f(sky_.at("uHorizon"), camera.Clear_Color.r, camera.Clear_Color.g, camera.Clear_Color.b);
    // The vertices come from gl_VertexID and need no buffer, but a core profile still wants a
    // vertex array bound to draw.
    gl::BindVertexArray(skyVao_);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::BindVertexArray(0);
    gl::DepthMask(GL_TRUE);
}

void GlRendererImpl::drawSprites(const Camera& camera, const Mat4& viewProj) {
    const Quat rot = camera.transform().rotation();
    const Vec3 right = rot * vec3::right, up = rot * vec3::up, eye = camera.transform().position();
    // Two triangles, a0 b0 b1 and a0 b1 a1. u runs from u.x at the a end to u.y at the b end, and
    // each end has its own colour.
    auto quad = [&](const Vec3& a0, const Vec3& a1, const Vec3& b1, const Vec3& b0, Vec2 u, const Vec4& ca,
                    const Vec4& cb) {
        // a0-a1 at one end (v = 0 and 1), b0-b1 at the other.
        sprites_.push_back({a0, {u.x, 0}, ca});
        sprites_.push_back({b0, {u.y, 0}, cb});
        sprites_.push_back({b1, {u.y, 1}, cb});
        sprites_.push_back({a0, {u.x, 0}, ca});
        sprites_.push_back({b1, {u.y, 1}, cb});
        sprites_.push_back({a1, {u.x, 1}, ca});
    };
    // A strip through points, turned to face the camera along each segment.
    auto strip = [&](const std::vector<Vec3>& pts, auto widthAt, auto colourAt) {
        const size_t n = pts.size();
        // Written as i + 1 < n because n is unsigned: n - 1 would wrap round for an empty list. It
        // also means n is at least 2 wherever the divisions by n - 1 are reached.
        for (size_t i = 0; i + 1 < n; ++i) {
            const Vec3 seg = pts[i + 1] - pts[i];
            // At right angles to both the segment and the line to the eye, so the strip shows its
            // full width from there.
            Vec3 side = glm::cross(seg, eye - pts[i]);
            // The product is almost zero when two points coincide or the segment points straight
            // at the eye. There is no side to choose then, and normalizing would divide by zero.
            if (glm::length(side) < 1e-6f) continue;
            side = glm::normalize(side);
            // Counted in points, not in metres: with 5 points the second segment runs from 0.25 to
            // 0.5 however long it is.
            const float t0 = static_cast<float>(i) / static_cast<float>(n - 1);
            const float t1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
            const Vec3 s0 = side * widthAt(t0) * 0.5f, s1 = side * widthAt(t1) * 0.5f;
            quad(pts[i] - s0, pts[i] + s0, pts[i + 1] + s1, pts[i + 1] - s1, {t0, t1}, colourAt(t0), colourAt(t1));
        }
    };

    gl::UseProgram(sprite_.id);
    gl::UniformMatrix4fv(sprite_.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    gl::Uniform1i(sprite_.at("uTexture"), 0);
    gl::Enable(GL_BLEND);
    // Sprites are tested against the depth of the solid meshes but do not write their own, so one
    // sprite does not cut holes in another behind it. That is why they come after the meshes.
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);

    auto seen = [&](const Renderer& r) { return r.isVisible() && camera.drawsLayer(r.gameObject().layer()); };
    for (TrailRenderer* t : trails_) {
        if (!seen(*t) || t->points().size() < 2) continue;
        scratch_.clear();
        // Newest point first, so that the start width and colour sit at the object.
        for (auto it = t->points().rbegin(); it != t->points().rend(); ++it) scratch_.push_back(it->position);
        strip(scratch_, [&](float s) { return glm::mix(t->Start_Width, t->End_Width, s); },
              [&](float s) { return glm::mix(toVec4(t->Start_Color), toVec4(t->End_Color), s); });
        flushSprites(texture(t->Texture).id, false);
    }
    for (LineRenderer* l : lines_) {
        if (!seen(*l)) continue;
        l->worldPositions(scratch_);
        strip(scratch_, [&](float s) { return glm::mix(l->Start_Width, l->End_Width, s); },
              [&](float s) { return glm::mix(toVec4(l->Start_Color), toVec4(l->End_Color), s); });
        flushSprites(white_, false);
    }
    for (ParticleSystem* ps : particles_) {
        if (!seen(*ps) || ps->particles().empty()) continue;
        const Vec4 start = toVec4(ps->Start_Color);
        for (const Particle& p : ps->particles()) {
            const float life = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
            // Half the side of the square. A particle of size 2 with End_Size 3 at half its life
            // has a half side of 2 * 2 * 0.5 = 2.
            const float size = p.size * glm::mix(1.0f, ps->End_Size, life) * 0.5f;
            Vec4 c = start;
            // Multiplies the start alpha instead of replacing it: a start of 0.8 with End_Alpha 0
            // at a quarter of the life gives 0.6.
            c.w *= glm::mix(1.0f, ps->End_Alpha, life);
            const Vec3 r = right * size, u = up * size;
            quad(p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u, {0, 1}, c, c);
        }
        // The empty path is tested here because texture() would answer it with plain white, and
        // the particles would show as hard squares.
        flushSprites(ps->Texture.empty() ? spot_ : texture(ps->Texture).id, ps->Additive);
    }
    // The next camera's shadow pass and meshes count on depth writes being on and blending being
    // off.
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
}

void GlRendererImpl::draw(Scene& scene, int width, int height) {
    stats_ = {};
    Camera::allCameras(scene, cameras_);
    gather(scene);

    // The first enabled directional light is the sun; point lights are gathered for each camera.
    const Light* sun = nullptr;
    for (const Light* l : lights_)
        if (l->isDirectional()) {
            sun = l;
            break;
        }

    gl::Disable(GL_SCISSOR_TEST);
    gl::Viewport(0, 0, width, height);
    if (cameras_.empty()) {
        clear(width, height);
        return;
    }
    gl::FrontFace(GL_CCW);
    gl::CullFace(GL_BACK);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LESS);

    for (Camera* cam : cameras_) {
        const PixelRect rect = cam->pixelRect();
        // Sizes are cut to whole pixels below, so a viewport under one pixel would become empty.
        if (rect.width < 1.0f || rect.height < 1.0f) continue;
        ++stats_.cameras;
        const Mat4 view = cam->worldToCamera();
        const Mat4 projection = cam->projection();
        const Mat4 viewProj = projection * view;
        const Vec3 eye = cam->transform().position();
        // Pixels covered by one metre at a distance of one metre: a projection[1][1] of 1.732 on a
        // viewport 1080 pixels high gives 1.732 * 540, about 935.
        const ScreenScale scale{eye, projection[1][1] * rect.height * 0.5f};

        // Stays the identity without shadows; the uniform is still set, but the shader returns
        // before it looks at the map.
        Mat4 lightViewProj(1.0f);
        const bool shadows = sun && sun->Shadows && shadowFbo_ != 0 && sun->Shadow_Strength > 0.0f;
        if (shadows) {
            // A square that follows the camera, snapped to whole shadow texels so edges do not crawl.
            const Vec3 dir = glm::normalize(sun->transform().forward());
            const float reach = std::min(kShadowDistance, cam->Far_Clip);
            // The middle of the stretch that gets shadows: with a reach of 90 m the square is
            // centred 45 m ahead and extends 45 m to each side of that point.
            Vec3 centre = eye + cam->transform().forward() * (reach * 0.5f);
            // Looks from the world's origin, so the light's axes depend on the sun alone and the
            // texel grid below stays fixed while the camera moves. A sun almost straight overhead
            // takes another up vector, because up and the view direction must not be parallel.
            const Mat4 lightView = glm::lookAtLH(Vec3(0), dir, std::abs(dir.y) > 0.99f ? vec3::forward : vec3::up);
            Vec3 lc = Vec3(lightView * Vec4(centre, 1.0f));
            const float texel = reach / static_cast<float>(kShadowSize);
            // With texels of about 0.044 m, an x of 10 becomes 227 texels, about 9.976. The map
            // then moves in whole texels and a still object keeps covering the same ones.
            lc.x = std::floor(lc.x / texel) * texel;
            lc.y = std::floor(lc.y / texel) * texel;
            const float h = reach * 0.5f;
            // The depth range reaches 300 m either way along the sun's direction, so tall or
            // distant casters between the sun and the square are still caught.
            const Mat4 proj = glm::orthoLH_NO(lc.x - h, lc.x + h, lc.y - h, lc.y + h, lc.z - 300.0f, lc.z + 300.0f);
            lightViewProj = proj * lightView;
            shadowPass(meshRenderers_, lightViewProj, scale);
        }

        const auto vx = static_cast<GLint>(rect.x), vy = static_cast<GLint>(rect.y);
        const auto vw = static_cast<GLsizei>(rect.width), vh = static_cast<GLsizei>(rect.height);
        gl::Viewport(vx, vy, vw, vh);
        // Clear ignores the viewport, so the scissor box is what keeps a small camera from wiping
        // the rest of the screen.
        gl::Scissor(vx, vy, vw, vh);
        gl::Enable(GL_SCISSOR_TEST);
        gl::DepthMask(GL_TRUE);
        gl::ClearColor(cam->Clear_Color.r, cam->Clear_Color.g, cam->Clear_Color.b, 1.0f);
        gl::Clear(cam->Clear_Depth_Only ? GL_DEPTH_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
        // An inset keeps the picture beneath it, which the sky would paint over.
        if (!cam->Clear_Depth_Only) drawSky(*cam, viewProj, eye);
        gl::Enable(GL_DEPTH_TEST);
        gl::Enable(GL_CULL_FACE);
        gl::Disable(GL_BLEND);

        gl::UseProgram(lit_.id);
        gl::UniformMatrix4fv(lit_.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        gl::UniformMatrix4fv(lit_.at("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
        gl::Uniform1i(lit_.at("uTexture"), 0);
        gl::Uniform1i(lit_.at("uShadowMap"), 1);
        gl::Uniform1i(lit_.at("uSplat"), 0);
        gl::ActiveTexture(GL_TEXTURE1);
        gl::BindTexture(GL_TEXTURE_2D, shadowTexture_);
        // Unit 0 is active again before the meshes are gathered: textureOf() may load a texture
        // and bind it, and on unit 1 that would replace the shadow map.
        gl::ActiveTexture(GL_TEXTURE0);
        if (sun) {
            // The light shines along its forward axis, while the shader wants the direction
            // towards the sun.
            const Vec3 toSun = -glm::normalize(sun->transform().forward());
            const float k = std::max(sun->Intensity, 0.0f);
            gl::Uniform3f(lit_.at("uSunDirection"), toSun.x, toSun.y, toSun.z);
            gl::Uniform3f(lit_.at("uSunColor"), sun->Light_Color.r * k, sun->Light_Color.g * k, sun->Light_Color.b * k);
            gl::Uniform1f(lit_.at("uAmbient"), sun->Ambient);
            gl::Uniform1f(lit_.at("uShadowStrength"), std::clamp(sun->Shadow_Strength, 0.0f, 1.0f));
        } else {
            // Without a sun its colour is black and a stronger ambient carries the scene. The
            // direction still has to be a usable vector, because the shader takes its dot product.
            gl::Uniform3f(lit_.at("uSunDirection"), 0, 1, 0);
            gl::Uniform3f(lit_.at("uSunColor"), 0, 0, 0);
            gl::Uniform1f(lit_.at("uAmbient"), 0.8f);
        }
        // The point lights nearest to the camera, at most the shader's eight.
        std::vector<const Light*>& points = points_;
        points.clear();
        for (const Light* l : lights_)
            if (!l->isDirectional() && l->Intensity > 0.0f && cam->drawsLayer(l->gameObject().layer())) points.push_back(l);
        // Nearest first, so that the resize below drops the farthest lights. It is sorted for each
        // camera, as each has its own eye.
        std::sort(points.begin(), points.end(), [&](const Light* a, const Light* b) {
            return glm::distance(a->transform().position(), eye) < glm::distance(b->transform().position(), eye);
        });
        if (points.size() > kMaxPointLights) points.resize(kMaxPointLights);
        Vec4 pointPos[kMaxPointLights], pointColour[kMaxPointLights];
        for (size_t i = 0; i < points.size(); ++i) {
            // The range travels in w. The shader divides by it, hence the lower limit.
            pointPos[i] = Vec4(points[i]->transform().position(), std::max(points[i]->Range, 1e-3f));
            pointColour[i] = toVec4(points[i]->Light_Color) * points[i]->Intensity;
        }
        gl::Uniform1i(lit_.at("uPointCount"), static_cast<GLint>(points.size()));
        // The whole arrays are sent, but the shader's loop stops at uPointCount and does not read
        // the entries past it.
        gl::Uniform4fv(lit_.at("uPointPositionRange"), kMaxPointLights, glm::value_ptr(pointPos[0]));
        gl::Uniform4fv(lit_.at("uPointColor"), kMaxPointLights, glm::value_ptr(pointColour[0]));
        gl::Uniform3f(lit_.at("uCameraPosition"), eye.x, eye.y, eye.z);
        gl::Uniform3f(lit_.at("uFogColor"), cam->Clear_Color.r, cam->Clear_Color.g, cam->Clear_Color.b);
        // Ties the fog to the view distance: at Far_Clip the factor is 1 - exp(-1.5), about 0.78,
        // so objects have mostly faded into the horizon colour before they are clipped.
        gl::Uniform1f(lit_.at("uFogDensity"), 1.5f / std::max(cam->Far_Clip, 1.0f));

        Vec4 planes[6];
        cam->frustumPlanes(planes);
        gl::Uniform1i(lit_.at("uShadows"), shadows ? 1 : 0);
        // The shadow pass filled the same lists with its casters.
        items_.clear();
        instances_.clear();
        for (MeshRenderer* r : meshRenderers_) {
            if (!r->isVisible() || !cam->drawsLayer(r->gameObject().layer())) continue;
            Vec3 lo, hi;
            if (!r->worldBounds(lo, hi) || !boxInFrustum(planes, lo, hi)) continue;
            const GpuMesh* m = mesh(*r, scale.pixels(lo, hi));
            if (!m) continue;
            const Material& mat = r->material();
            if (!r->Splat_Map.empty()) {
                // Set aside because splatted ground needs textures and uniforms of its own, which
                // would break up the batches.
                splats_.push_back({r, m});
                continue;
            }
            // The size before the push is the index the next line's instance will have, so these
            // two lines belong together in this order.
            items_.push_back({m, textureOf(*r, mat), static_cast<uint32_t>(instances_.size())});
            instances_.push_back(instanceOf(*r, mat, shadows));
        }
        // Solid meshes first, in batches and then splatted, so that the depth buffer is complete
        // when the blended sprites are tested against it.
        drawBatches(true);
        drawSplats(shadows);
        drawSprites(*cam, viewProj);
    }
    gl::Disable(GL_SCISSOR_TEST);
    gl::BindVertexArray(0);
    gl::UseProgram(0);
}

} // namespace

// Needs a current GL context, since the loader and init() both work on it. Returns null on
// failure, with the reason in why when the caller passed one; why may be null.
std::unique_ptr<GlRenderer> GlRenderer::create(ProcLoader loader, bool gles, Resolver resolver, std::string* why) {
    bool complete = true;
// Goes on after a missing function, so why names the last one that was not found.
#define TANKS_GL_LOAD(type, name)                                                                              \
    gl::name = reinterpret_cast<type>(loader("gl" #name));                                                     \
    if (!gl::name) {                                                                                           \
        complete = false;                                                                                      \
        if (why) *why = "the GL function gl" #name " is missing";                                              \
    }
    TANKS_GL_FUNCTIONS(TANKS_GL_LOAD)
#undef TANKS_GL_LOAD
    if (!complete) return nullptr;
    auto r = std::make_unique<GlRendererImpl>(gles, std::move(resolver));
    // The unique_ptr destroys the half-built renderer here, and its destructor releases what was
    // already made.
    if (!r->init(why)) return nullptr;
    // Registered only after init() has succeeded, so loadTexture() does not meet a renderer that
    // is not ready.
    activeRenderer() = r.get();
    return r;
}

} // namespace platform
