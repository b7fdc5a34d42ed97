// Widgets drawn through ImGui into a real (offscreen) GL framebuffer and read back.
#include "engine/core/Core.h"
#include "engine/platform/Window.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace {

using namespace engine;

TEST(UiDraw, CanvasImagesLandInTheFramebuffer) {
    World world;
    Window window;
    WindowOptions options;
    options.width = 64;
    options.height = 64;
    options.hidden = true;
    options.offscreen = true;
    options.vsync = false;
    if (!window.Open(options)) GTEST_SKIP() << "no GL here: " << window.lastError();
    UiSystem ui(world, &window);
    ASSERT_TRUE(ui.drawsWithImGui());

    SceneObject* root = SceneObject::Create("Canvas");
    root->AddComponent<Canvas>()->scaleMode = CanvasScaleMode::ConstantPixelSize;
    auto add = [&](const char* name, Vector2 pos, Vector2 size) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetParent(&root->transform(), false);
        o->AddComponent<RectTransform>()->Place({0, 0}, pos, size);
        return o->AddComponent<Image>();
    };
    add("Red", {0, 0}, {32, 64})->color = Color::red();    // left half
    Image* textured = add("Textured", {32, 32}, {32, 32}); // top-right quarter
    textured->texture = std::make_shared<Texture>(4, 4, Color(0, 1, 0, 1));
    textured->color = Color::white();
    Image* gauge = add("Gauge", {32, 0}, {32, 32}); // bottom-right quarter, left half filled
    gauge->color = Color::blue();
    gauge->type = ImageType::Filled;
    gauge->fillAmount = 0.5f;

    window.MakeCurrent();
    glViewport(0, 0, window.width(), window.height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ui.Draw(window.width(), window.height());
    int w = 0, h = 0;
    const std::vector<uint8_t> px = window.ReadPixels(w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 64);
    auto at = [&](int x, int yUp) { // screen pixels, origin bottom left; rows come top first
        const size_t i = (static_cast<size_t>(h - 1 - yUp) * w + x) * 4;
        return Color32{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    struct Probe {
        const char* what;
        int x, y;
        Color32 expected;
    } probes[] = {
        {"red image", 10, 10, {255, 0, 0, 255}},
        {"red image, top", 20, 60, {255, 0, 0, 255}},
        {"textured image", 48, 48, {0, 255, 0, 255}},
        {"filled half of the gauge", 38, 16, {0, 0, 255, 255}},
        {"empty half of the gauge", 58, 16, {0, 0, 0, 255}},
    };
    for (const Probe& p : probes) {
        const Color32 c = at(p.x, p.y);
        EXPECT_NEAR(c.r, p.expected.r, 2) << p.what;
        EXPECT_NEAR(c.g, p.expected.g, 2) << p.what;
        EXPECT_NEAR(c.b, p.expected.b, 2) << p.what;
    }

    // What went to GL: three rectangles of two triangles each, in one list; the textured one
    // between two plain ones takes a draw call of its own on each side.
    const UiDrawStats s = ui.drawStats();
    EXPECT_EQ(s.drawLists, 1);
    EXPECT_EQ(s.vertices, 3 * 6);
    EXPECT_EQ(s.indices, 3 * 6);
    EXPECT_EQ(s.drawCalls, 3);
    EXPECT_EQ(s.textureSwitches, 3);
}

} // namespace
