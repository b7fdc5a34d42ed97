/*
 * Finds content files below one root folder, loads them and caches the outcome. LoadObject
 * normalizes the path, lets Resolve choose an existing file, looks it up in the cache by canonical
 * file name, and only then runs a registered loader or the JSON reader. The path stays on a
 * loading stack during that run, so a nested load that comes back to it is reported as a cycle.
 * Root, loaders, cache and stack live in one State behind one mutex.
 */
#include "engine/assets/Resources.h"

#include "engine/assets/ContentJson.h"
#include "engine/assets/Reflection.h"
#include "engine/core/Log.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace engine {

namespace {

struct LoaderEntry {
    std::string extension;
    const std::type_info* type;
    Resources::Loader loader;
};

// A failed load is kept as well, with a null object and its errors, so asking again repeats the
// errors without reading the file until the cache is cleared.
struct CacheEntry {
    std::shared_ptr<Object> object;
    std::vector<ContentError> errors;
};

struct State {
    // Recursive because locked code locks again: LoadObject holds it while Resolve calls Root, and
    // while a loader loads further content.
    std::recursive_mutex mutex;
    fs::path rootOverride;
    std::vector<LoaderEntry> loaders;
    std::map<std::string, CacheEntry> cache; ///< key: content path + extension
    std::vector<std::string> loading;        ///< content paths being loaded (this thread holds the mutex)
};

State& state() {
    static State s;
    return s;
}

fs::path DefaultRoot() {
    // An ORVIK_ASSETS that is set but empty counts as unset.
    if (const char* env = std::getenv("ORVIK_ASSETS"); env && *env) return fs::path(env);
#ifdef ORVIK_SOURCE_DIR
    return fs::path(ORVIK_SOURCE_DIR) / "assets";
#else
    return fs::current_path() / "assets";
#endif
}

/// True when `inner` is `outer` or lies below it (both canonical).
bool Within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break; // trailing separator
        // Compares whole path components, not text, so "/data/assets" does not contain
        // "/data/assets2/x".
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

// Starts at the first visit of the repeated path: for the stack {a, b, c}, from = 1 and again = b,
// the result is "b -> c -> b".
std::string JoinCycle(const std::vector<std::string>& stack, size_t from, const std::string& again) {
    std::string s;
    for (size_t i = from; i < stack.size(); ++i) s += stack[i] + " -> ";
    return s + again;
}

} // namespace

// Worked out on each call, so without an override a changed environment variable or working
// directory shows at the next call.
fs::path Resources::Root() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    fs::path root = s.rootOverride.empty() ? DefaultRoot() : s.rootOverride;
    std::error_code ec;
    fs::path abs = fs::absolute(root, ec);
    return ec ? root : abs;
}

// An empty root goes back to DefaultRoot. The cache is dropped because its objects came from files
// under the old root; callers keep the ones they still hold.
void Resources::SetRoot(fs::path root) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.rootOverride = std::move(root);
    s.cache.clear();
}

void Resources::UnloadAll() {
    State& s = state();
    std::map<std::string, CacheEntry> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.cache);
    }
    // objects are destroyed outside the lock (their destructors may load or unload)
}

// Extension and type together identify a loader. The same pair replaces the loader in place and
// keeps its position in the search order; the same extension with another type adds an entry.
// Storing the address of `type` works because type_info objects live until the program ends.
void Resources::RegisterLoader(std::string extension, const std::type_info& type, Loader loader) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (LoaderEntry& e : s.loaders)
        if (e.extension == extension && *e.type == type) {
            e.loader = std::move(loader);
            return;
        }
    s.loaders.push_back({std::move(extension), &type, std::move(loader)});
}

// Checks the text of the path first and touches the disk only after that. `why` is written only on
// refusal. LoadObject searches the reason for "no content at" to tell a missing file from a
// refused path, so that wording must stay in step with it.
std::optional<fs::path> Resources::Resolve(std::string_view path, std::string_view extension,
                                           std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<fs::path> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    std::string quoted(1, '"');
    quoted.append(path).push_back('"');
    if (path.empty()) return refuse("empty content path");
    if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos)
        return refuse("content path " + quoted + " has a forbidden character");
    if (path.front() == '/' || fs::path(path).has_root_name() || fs::path(path).is_absolute())
        return refuse("content path " + quoted +
                      " is absolute; content paths are relative to the content root");
    // Any ".." component is refused, even in "a/../b", which would stay inside. Names such as
    // "a..b" pass, since whole components are compared.
    for (const fs::path& part : fs::path(path))
        if (part == "..") return refuse("content path " + quoted + " leaves the content root (\"..\")");

    std::error_code ec;
    const fs::path root = fs::canonical(Root(), ec);
    if (ec) return refuse("the content root " + Root().string() + " does not exist");
    // The extension is appended, not substituted: "car.v2" with ".json" becomes "car.v2.json".
    const fs::path file = root / (std::string(path) + std::string(extension));
    // symlink_status does not follow links, so a dangling link passes here and gets its own
    // message from canonical below.
    if (!fs::exists(fs::symlink_status(file, ec))) return refuse("no content at " + quoted);
    const fs::path real = fs::canonical(file, ec);
    if (ec) return refuse("no content at " + quoted + " (a link to nothing)");
    if (!Within(root, real))
        return refuse("content path " + quoted + " leads outside the content root (a link)");
    if (!fs::is_regular_file(real, ec)) return refuse("content " + quoted + " is not a file");
    return real;
}

bool Resources::ReadText(std::string_view path, std::string_view extension, std::string& text,
                         std::string* why) {
    auto file = Resolve(path, extension, why);
    if (!file) return false;
    return ReadFile(*file, text, why);
}

// `text` is assigned only on success; on failure it keeps its old content.
bool Resources::ReadFile(const fs::path& file, std::string& text, std::string* why) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    // When file_size fails it returns the largest uintmax_t, so without the `!ec` test such a file
    // would be reported as too big. It goes on to the open below instead.
    if (!ec && size > ContentLimits::kMaxFileBytes) {
        if (why)
            *why = "the file is " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(ContentLimits::kMaxFileBytes >> 20) + " MiB a content file may have";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot read " + file.string();
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    text = std::move(ss).str();
    return true;
}

// Drops empty and "." parts: "./cars//red/" becomes "cars/red". A ".." part is kept, so Resolve
// still sees and refuses it.
std::string Resources::NormalPath(std::string_view path) {
    std::string out;
    size_t i = 0;
    // `i` may equal size(): after "a/" it is 2, substr(2, 0) gives an empty part, and the next `i`
    // of 3 ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out.append(part);
        }
        i = j + 1;
    }
    // An absolute path keeps its leading "/" so that it is still refused as one.
    if (!path.empty() && path.front() == '/') out.insert(out.begin(), '/');
    return out;
}

std::vector<std::string> Resources::LoadingStack() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.loading;
}

// typeid on the reference gives the object's dynamic type, so the message names the actual class,
// by its registered name when it has one.
ContentError Resources::TypeMismatch(std::string_view path, const Object& object,
                                     const std::type_info& wanted) {
    const TypeInfo* have = FindType(std::type_index(typeid(object)));
    return {std::string(path), "/",
            "holds a " + (have ? have->name : detail::DemangledName(typeid(object))) + ", not a " +
                detail::DemangledName(wanted)};
}

// `type` only ranks the loaders; the result is not checked against it. New errors are appended to
// `errors`, and what is already there stays.
std::shared_ptr<Object> Resources::LoadObject(std::string_view path, const std::type_info& type,
                                              std::vector<ContentError>* errors, bool log) {
    RegisterAssetTypes();
    State& s = state();
    std::unique_lock lock(s.mutex);
    const std::string contentPath = NormalPath(path);
    // From here `path` views the local string, which lives until the function returns.
    path = contentPath;

    // Which file: a loader registered for this type first, then JSON content, then any loader
    // whose file exists.
    std::vector<const LoaderEntry*> candidates;
    // With loaders .obj for type X and .wav for type Y, a request for X tries .obj, then .json,
    // then .wav.
    for (const LoaderEntry& e : s.loaders)
        if (*e.type == type) candidates.push_back(&e);
    candidates.push_back(nullptr); // JSON
    for (const LoaderEntry& e : s.loaders)
        if (*e.type != type) candidates.push_back(&e);

    std::string why;
    const LoaderEntry* chosen = nullptr;
    std::optional<fs::path> file;
    std::string firstWhy;
    for (const LoaderEntry* e : candidates) {
        file = Resolve(path, e ? e->extension : ".json", &why);
        if (file) {
            chosen = e;
            break;
        }
        if (firstWhy.empty()) firstWhy = why;
        // refusals of the path itself (not "nothing there") hold for every extension
        if (why.find("no content at") == std::string::npos) break;
    }
    if (!file) {
        // a missing path is not logged: the caller decides what an empty result means
        if (errors) errors->push_back({contentPath, "/", firstWhy});
        if (log && firstWhy.find("no content at") == std::string::npos) LogError("Orvik: " + firstWhy);
        return nullptr;
    }

    // The file itself (canonical) is the key: every spelling of a path, links within the root
    // included, shares the entry. The type's loader is part of it when several read one file.
    const std::string key = file->string() + (chosen ? "|" + chosen->extension : std::string("|json"));
    // A hit can be an earlier failure: it returns null with the stored errors, and nothing is
    // logged a second time.
    if (auto it = s.cache.find(key); it != s.cache.end()) {
        if (errors) errors->insert(errors->end(), it->second.errors.begin(), it->second.errors.end());
        return it->second.object;
    }
    // A path still being loaded has no cache entry yet, so the stack is what stops endless
    // recursion. The null returned for a cycle is not cached here; the outer load stores its own
    // entry when it finishes.
    for (size_t i = 0; i < s.loading.size(); ++i)
        if (s.loading[i] == contentPath) {
            ContentError e{contentPath, "/", "reference cycle: " + JoinCycle(s.loading, i, contentPath)};
            if (errors) errors->push_back(e);
            return nullptr; // reported (and logged) by the outer load that fails because of it
        }

    // Pushed before the loader runs so that nested loads can see it. Each nested load pops what it
    // pushed, so the pop_back below removes this path.
    s.loading.push_back(contentPath);
    std::vector<ContentError> found;
    std::shared_ptr<Object> object;
    const std::string fileName = contentPath + (chosen ? chosen->extension : std::string(".json"));
    if (chosen)
        object = chosen->loader(*file, contentPath, found);
    else
        object = detail::LoadJsonContentFile(*file, contentPath, fileName, found);
    s.loading.pop_back();
    // Gives a loader that returned null without a reason an error, so a null object never goes
    // into the cache without one.
    if (!object && found.empty()) found.push_back({fileName, "/", "could not be loaded"});
    // A single error discards the object even if the loader returned one. From here on, a non-null
    // object means there were no errors.
    if (!found.empty()) object.reset();
    // Set before the object is cached or returned, so callers see the normalized path. Objects
    // that are not Assets, and null, are skipped by the cast.
    if (auto* asset = dynamic_cast<Asset*>(object.get())) asset->internalSetAssetPath(contentPath);

    CacheEntry& entry = s.cache[key];
    entry.object = object;
    entry.errors = found;
    if (log) LogContentErrors(found);
    if (errors) errors->insert(errors->end(), found.begin(), found.end());
    return object;
}

} // namespace engine
