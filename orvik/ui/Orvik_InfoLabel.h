#pragma once
// The on-screen message line: other parts (the lobby and room states of multiplayer, the demo)
// hand it a text with ShowInfo, and it shows that text for 1.5 seconds. One instance serves the
// scene (Orvik_InfoLabel::Instance()); it shows its text through the text widget on its own
// object, so the instance that matters is the one placed on a canvas.
#include "orvik/foundation/Orvik_Singleton.h"

#include <string>

namespace engine {
class Text;
template <class T> class Fields;
} // namespace engine

class Orvik_InfoLabel : public Orvik_Singleton<Orvik_InfoLabel> {
public:
    std::string_view typeName() const override { return "Orvik_InfoLabel"; }

    static constexpr float kShowSeconds = 1.5f; ///< how long a message stays

    engine::Ref<engine::Text> text; ///< the widget on the same object, taken on creation
    float timer = kShowSeconds;     ///< seconds since the last message

    /// Shows `info` from now for 1.5 s (a new message restarts the time).
    void ShowInfo(const std::string& info);

    static void Describe(engine::Fields<Orvik_InfoLabel>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    void Clear();
};
