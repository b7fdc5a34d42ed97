#pragma once
// One line of the room's chat.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

#include <string>

namespace engine {
class Text;
}

class Orvik_PhotonUIChatLine : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_PhotonUIChatLine"; }

    engine::Ref<engine::Text> text; ///< the text widget of the same object, taken on creation

    void Line(const std::string& chatText);
    void OnCreate() override;

    static void Describe(engine::Fields<Orvik_PhotonUIChatLine>& f);
};
