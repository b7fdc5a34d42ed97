// Input action definitions: any text either parses into an asset that can be enabled, evaluated,
// searched and disposed, or is refused with InputActionsError. Nothing else may happen.
#include "engine/input/InputActions.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<engine::InputActionAsset> asset;
    try {
        asset = engine::InputActionAsset::FromJson(text);
    } catch (const engine::InputActionsError&) {
        return 0;
    }
    if (!asset) return 0;
    asset->Enable();
    engine::InputActionAsset::EvaluateAll();
    for (engine::InputAction* a : asset->allActions()) {
        (void)a->ReadFloat();
        (void)a->ReadVector2();
        (void)asset->FindAction(a->actionMap().name() + "/" + a->name());
    }
    engine::InputAction* found = nullptr;
    (void)asset->FindBinding({"<Keyboard>/w", ""}, &found);
    for (const auto& scheme : asset->controlSchemes()) (void)asset->FindControlSchemeIndex(scheme.name);
    asset->Disable();
    asset->Dispose();
    return 0;
}
