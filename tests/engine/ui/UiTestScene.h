#pragma once
// A headless world with one 800×600 canvas whose units are screen pixels, and helpers that
// place widgets by their bottom-left corner in pixels.
#include "engine/core/Core.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

namespace uitest {

using namespace engine;

struct UiScene : ::testing::Test {
    World world;
    UiSystem ui{world};
    Canvas* canvas = nullptr;

    UiScene() {
        ui.SetScreenSize(800, 600);
        SceneObject* root = SceneObject::Create("Canvas");
        canvas = root->AddComponent<Canvas>();
        canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    }

    /// An object under `parent` (the canvas when null) covering x, y, w, h of the parent.
    SceneObject* Widget(const std::string& name, float x, float y, float w, float h,
                        SceneObject* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetParent(&(parent ? parent : &canvas->sceneObject())->transform(), false);
        auto* rt = o->AddComponent<RectTransform>();
        rt->Place({0, 0}, {x, y}, {w, h});
        return o;
    }
    /// A button with a background image (what the pointer hits).
    Button* MakeButton(const std::string& name, float x, float y, float w, float h,
                       SceneObject* parent = nullptr) {
        SceneObject* o = Widget(name, x, y, w, h, parent);
        o->AddComponent<Image>();
        return o->AddComponent<Button>();
    }
    void Click(int id, Vector2 down, Vector2 up) {
        ui.InjectPointerDown(id, down);
        ui.InjectPointerUp(id, up);
    }
};

} // namespace uitest
