#pragma once
// Loading and copying of the framework's settings assets (used by their Instance accessors).
#include "engine/assets/ContentError.h"
#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

/// Registers the asset types of this library by name (safe to call more than once).
void Orvik_RegisterFoundationTypes();

/// True while a world exists (the game or a test is running).
bool Orvik_IsPlaying();

/// Logs why the asset at `path` could not be had: one "Orvik: " line per problem, naming the file,
/// the JSON path and what was expected (a missing file is reported too: these assets are required).
void Orvik_ReportAssetErrors(std::string_view path, std::string_view typeName,
                             const std::vector<engine::ContentError>& errors);

/// The asset of type T at a content path through Resources (shared with its cache); null when the
/// file is missing, is not valid content or holds another type, each reported once per call.
template <class T> std::shared_ptr<T> Orvik_LoadAsset(std::string_view path) {
    Orvik_RegisterFoundationTypes();
    engine::LoadResult<T> result = engine::Resources::TryLoad<T>(path);
    if (result.ok()) return result.value;
    Orvik_ReportAssetErrors(path, engine::TypeInfoOf<T>().name, result.errors);
    return nullptr;
}

/// A new object of T with every described field copied from `source`.
template <class T> std::shared_ptr<T> Orvik_CloneAsset(const T& source) {
    auto copy = std::make_shared<T>();
    for (const engine::FieldInfo& field : engine::TypeInfoOf<T>().fields) {
        const engine::ValueType& type = field.valueType();
        if (type.copy)
            type.copy(field.in(static_cast<void*>(copy.get())), field.in(static_cast<const void*>(&source)));
    }
    return copy;
}

/// The cache behind an asset's Instance accessor: loads on first use and keeps the asset (or what
/// `prepare` makes of it). A failed load is reported once and stays empty until Reset, so a
/// reader that asks every frame does not flood the log.
template <class T> class Orvik_AssetCache {
public:
    template <class Prepare> std::shared_ptr<T> Get(std::string_view path, Prepare prepare) {
        std::lock_guard<std::mutex> lock(lock_);
        if (!asset_ && !failed_) {
            if (std::shared_ptr<T> loaded = Orvik_LoadAsset<T>(path)) asset_ = prepare(std::move(loaded));
            failed_ = asset_ == nullptr;
        }
        return asset_;
    }
    std::shared_ptr<T> Get(std::string_view path) {
        return Get(path, [](std::shared_ptr<T> a) { return a; });
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(lock_);
        asset_.reset();
        failed_ = false;
    }

private:
    std::mutex lock_;
    std::shared_ptr<T> asset_;
    bool failed_ = false;
};
