#pragma once
// Content by path. A content path names a file under the content root without its extension:
// "Orvik Assets/Orvik_Settings" is <root>/Orvik Assets/Orvik_Settings.json. The root is the
// environment variable ORVIK_ASSETS, else <source dir>/assets. Paths are confined to the root:
// absolute paths, ".." and links that lead outside are refused.
//
//   if (auto settings = engine::Resources::Load<Orvik_Settings>("Orvik Assets/Orvik_Settings")) …
//
// Loaded content is cached by file until UnloadAll(), so equivalent paths ("a/s", "./a/s",
// "a//s") share one entry; a path that is missing, holds bad content
// or holds another type yields an empty handle. Bad content is logged once ("Orvik: file:
// /json/path: message"); TryLoad returns the errors instead.
#include "engine/assets/ContentError.h"
#include "engine/core/Object.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace engine {

/// Bounds on what content may ask for, so a small hostile or mistaken file cannot exhaust memory.
struct ContentLimits {
    /// Objects one template or scene may make, its nested templates included. A vehicle is a few
    /// hundred; a large scene a few tens of thousands.
    static constexpr size_t kMaxObjectsPerExpansion = 100000;
    /// Templates instanced inside templates, counted along the deepest chain.
    static constexpr int kMaxTemplateNesting = 16;
    /// Size of one content file.
    static constexpr uintmax_t kMaxFileBytes = 64u << 20;
};

class Resources {
public:
    /// The content at `path` when it is a T (weak handle; the cache owns it); empty otherwise.
    template <class T> static Ref<T> Load(std::string_view path) { return Ref<T>(LoadShared<T>(path).get()); }
    /// Same, sharing ownership with the cache.
    template <class T> static std::shared_ptr<T> LoadShared(std::string_view path) {
        return std::dynamic_pointer_cast<T>(LoadObject(path, typeid(T), nullptr, true));
    }
    /// Same with the errors, without logging them. A T of another type is an error here.
    template <class T> static LoadResult<T> TryLoad(std::string_view path) {
        LoadResult<T> r;
        auto object = LoadObject(path, typeid(T), &r.errors, false);
        r.value = std::dynamic_pointer_cast<T>(object);
        if (object && !r.value) r.errors.push_back(TypeMismatch(path, *object, typeid(T)));
        return r;
    }

    /// Untyped load; `type` picks the loader when several files share the path. Errors are
    /// appended to `errors` (when given) and logged once when `log` is set.
    static std::shared_ptr<Object> LoadObject(std::string_view path, const std::type_info& type,
                                              std::vector<ContentError>* errors = nullptr, bool log = true);

    /// Makes an object of `type` from a file. `contentPath` is the path as asked for; errors go to
    /// `errors` (a null result with no error is reported as "could not be loaded").
    using Loader = std::function<std::shared_ptr<Object>(const std::filesystem::path& file,
                                                         const std::string& contentPath,
                                                         std::vector<ContentError>& errors)>;
    /// Adds a loader for files with `extension` (".obj") that makes objects of `type`. JSON
    /// content (".json": settings assets, templates) is built in.
    static void RegisterLoader(std::string extension, const std::type_info& type, Loader loader);

    /// Forgets every cached object (handles from Load test false afterwards).
    static void UnloadAll();

    /// The content root (absolute).
    static std::filesystem::path Root();
    /// Replaces the root (tests, tools); an empty path restores the default. Clears the cache.
    static void SetRoot(std::filesystem::path root);

    /// The file of a content path with `extension` (".json"), inside the root; nullopt with the
    /// reason in `why` when the path is refused or nothing is there.
    static std::optional<std::filesystem::path> Resolve(std::string_view path, std::string_view extension,
                                                        std::string* why = nullptr);
    /// Reads a content file as text (same rules as Resolve).
    static bool ReadText(std::string_view path, std::string_view extension, std::string& text,
                         std::string* why = nullptr);
    /// Reads a resolved file as text; refuses one larger than ContentLimits::kMaxFileBytes.
    static bool ReadFile(const std::filesystem::path& file, std::string& text, std::string* why = nullptr);
    /// The spelling of a content path the cache and cycle checks use: "." parts, empty parts
    /// ("a//b") and a trailing "/" dropped ("./a//s/" is "a/s").
    static std::string NormalPath(std::string_view path);

    /// Content paths currently being loaded, outermost first (reference-cycle reports).
    static std::vector<std::string> LoadingStack();

private:
    static ContentError TypeMismatch(std::string_view path, const Object& object,
                                     const std::type_info& wanted);
};

} // namespace engine
