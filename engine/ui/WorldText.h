#pragma once
// Text floating in the world (name tags, distance markers): drawn over the scene at its object's
// position as a camera sees it. With characterSize > 0 it shrinks with distance like a sign of
// that height in metres; otherwise it keeps fontSize pixels. Hidden behind the camera.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"

#include <string>

namespace engine {

class WorldText final : public Behaviour {
public:
    std::string_view typeName() const override { return "WorldText"; }

    std::string text;
    float fontSize = 16.0f;     ///< pixels, when characterSize is 0
    float characterSize = 0.0f; ///< metres per line height; 0 = constant pixel size
    Color color = Color::white();
    TextAnchor alignment = TextAnchor::MiddleCenter; ///< which point of the text sits at the position
    Vector3 offset{};                                ///< world metres added to the object's position
    Ref<Camera> camera;                              ///< empty: the main camera
    float maxDistance = 0.0f;                        ///< metres; beyond it the text is hidden (0 = no limit)

    /// Screen placement through the camera: pixel position (origin bottom left) and font size.
    /// False when there is no camera, the point is behind it or too far.
    bool ScreenPlacement(Vector2& position, float& pixelSize) const;

    void Emit(UiDrawList& out) const;
    static void Describe(Fields<WorldText>& f);
    void internalActivate() override;
    void internalDeactivate() override;

    static std::vector<WorldText*> All(const World& world);
};

} // namespace engine
