#pragma once
// The content folder: scene and template files, the build order, and resource paths that stay
// inside the folder. Files are parsed and checked completely before anything is built from them, so a
// bad file never leaves a half-built scene behind.

#include "platform/core/Math.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform {

class GameObject;
class Scene;
struct ParsedFile;

/// What is wrong with a content file: the file, where in it, the field at fault and why.
struct ContentError {
    std::string file;
    std::string where; // "line 12, column 4" or a JSON pointer "/objects/0/components/1/Max_Speed"
    std::string field;
    std::string reason;
    std::string message() const;
};

struct BuildEntry {
    std::string name;
    std::string file; // resource path of the scene file
};

class ContentLibrary {
public:
    /// A file that builds more objects than this, its template instances counted, is refused. No level
    /// comes near it (the Test Field builds about 400).
    static constexpr size_t kMaxObjects = 100000;

    explicit ContentLibrary(std::filesystem::path root);
    ~ContentLibrary();

    const std::filesystem::path& root() const { return root_; }

    /// Turns a resource path ("templates/tanks/Light_Tank", with or without ".json") into a file inside
    /// the content folder. Null when the path leaves the folder or names nothing there.
    std::optional<std::filesystem::path> resolve(std::string_view resourcePath, std::string* why = nullptr) const;

    /// The scenes in build order, read from "build_order.json". Errors are logged once.
    const std::vector<BuildEntry>& buildOrder();
    int buildIndexOf(std::string_view sceneName);

    /// Parses and checks a scene file. On failure the error says what is wrong.
    std::shared_ptr<const ParsedFile> parseScene(const std::filesystem::path& file, ContentError& error);
    /// Builds a checked scene file into an empty scene: settings, objects, components, then awake().
    void buildScene(Scene& scene, const ParsedFile& parsed);

    /// Parses and checks a template by resource path; cached, so repeated spawns parse once.
    std::shared_ptr<const ParsedFile> loadTemplate(std::string_view resourcePath, ContentError& error);
    /// Builds an instance of a template at a world pose, under `parent` when given. The instance's
    /// awake() calls have run when it returns.
    GameObject* instantiate(Scene& scene, const ParsedFile& parsed, const Vec3& position, const Quat& rotation,
                            GameObject* parent = nullptr);
    /// Loads and instantiates by resource path; null (with the error logged) when it cannot.
    GameObject* instantiate(Scene& scene, std::string_view resourcePath, const Vec3& position,
                            const Quat& rotation, GameObject* parent = nullptr);

    /// Parses a file's text as a scene (or template when `isTemplate`). Template instances inside it
    /// ("template": path) need the library that holds the templates.
    static std::shared_ptr<const ParsedFile> parseText(std::string_view text, std::string_view fileName,
                                                       bool isTemplate, ContentError& error,
                                                       ContentLibrary* library = nullptr);

    /// Writes the state of a scene as JSON: every object with its path, tag, layer, active flag, world
    /// position and Euler angles, and every component with its enabled flag and described fields.
    static std::string dumpState(const Scene& scene);

    /// The checked JSON object of a template, for instances inside other files. Null with the reason.
    const nlohmann::json* templateJson(const std::string& resourcePath, std::string& why);

private:
    std::filesystem::path root_;
    std::optional<std::vector<BuildEntry>> buildOrder_;
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

} // namespace platform
