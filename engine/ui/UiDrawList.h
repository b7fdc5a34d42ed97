#pragma once
// What the widget layer draws in one frame, as plain data: coloured (optionally textured)
// triangles and text runs in screen pixels (origin bottom left, y up). Built without any
// graphics API, so tests read it; the ImGui drawer turns it into ImDrawList calls.
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiMath.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class SceneObject;

/// Where text sits in its box: rows Upper/Middle/Lower, columns Left/Center/Right.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct UiDrawCommand {
    enum class Kind { Triangles, Text };
    Kind kind = Kind::Triangles;
    Color color = Color::white();        ///< group alpha and selectable tint applied
    const SceneObject* source = nullptr; ///< for tests and tools; valid during the frame only

    // Triangles: a triangle list; uv (0,0) is the texture's top-left texel.
    std::vector<Vector2> positions;
    std::vector<Vector2> uvs;
    std::shared_ptr<Texture> texture; ///< null: plain colour

    // Text: laid out inside `box` (screen pixels, axis-aligned) by `alignment`, wrapped at the
    // box width when `wrap`.
    std::string text;
    float fontSize = 14.0f; ///< pixels
    TextAnchor alignment = TextAnchor::UpperLeft;
    Rect box;
    bool wrap = false;
};

/// The size of one frame's ImGui draw data, as the GL backend receives it.
struct UiDrawStats {
    int drawLists = 0; ///< each is one vertex and one index buffer upload
    int drawCalls = 0;
    int textureSwitches = 0; ///< draw calls whose texture differs from the one before
    int vertices = 0;
    int indices = 0;
};

struct UiDrawList {
    std::vector<UiDrawCommand> commands;
    /// Empties the list; the commands' storage is kept for the next frame's, so a screen that
    /// draws the same things every frame allocates nothing.
    void clear() {
        for (UiDrawCommand& c : commands) spare_.push_back(std::move(c));
        commands.clear();
    }
    /// A new command of `kind` at the end, every field at its default (storage reused).
    UiDrawCommand& Add(UiDrawCommand::Kind kind) {
        if (spare_.empty()) {
            commands.emplace_back();
        } else {
            commands.push_back(std::move(spare_.back()));
            spare_.pop_back();
            UiDrawCommand& c = commands.back();
            c.color = Color::white();
            c.source = nullptr;
            c.positions.clear();
            c.uvs.clear();
            c.texture.reset();
            c.text.clear();
            c.fontSize = 14.0f;
            c.alignment = TextAnchor::UpperLeft;
            c.box = {};
            c.wrap = false;
        }
        commands.back().kind = kind;
        return commands.back();
    }

private:
    std::vector<UiDrawCommand> spare_;
};

} // namespace engine
