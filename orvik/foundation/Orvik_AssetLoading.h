#pragma once
// Loading and copying of the framework's settings assets (used by their Instance accessors).
#include "engine/assets/Reflection.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

/// Registers the asset types of this library by name (safe to call more than once).
void Orvik_RegisterFoundationTypes();

/// True while a world exists (the game or a test is running).
bool Orvik_IsPlaying();

/// Loads the asset of the registered type `type` at a content path ("Orvik Assets/Orvik_Settings").
/// Null when the file is missing, is not valid content, or holds another type; each failure is
/// logged once per attempt naming the path, the member and what was expected.
std::shared_ptr<engine::Asset> Orvik_LoadAssetOfType(std::string_view path, const engine::TypeInfo& type);

template <class T> std::shared_ptr<T> Orvik_LoadAsset(std::string_view path) {
    return std::dynamic_pointer_cast<T>(Orvik_LoadAssetOfType(path, engine::TypeInfoOf<T>()));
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

/// The cache behind an asset's Instance accessor: loads on first use and keeps the asset itself.
/// A failed load leaves it empty, so the next access tries (and reports) again.
template <class T> class Orvik_AssetCache {
public:
    std::shared_ptr<T> Get(std::string_view path) {
        std::lock_guard<std::mutex> lock(lock_);
        if (!asset_) asset_ = Orvik_LoadAsset<T>(path);
        return asset_;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(lock_);
        asset_.reset();
    }

private:
    std::mutex lock_;
    std::shared_ptr<T> asset_;
};
