#pragma once
// The single tooltip line: level buttons fill it with their description while hovered. Reached
// through Orvik_UI_Tooltip::Instance(); shows through the text widget on its own object.
#include "orvik/foundation/Orvik_Singleton.h"

#include <string>

namespace engine {
class Text;
template <class T> class Fields;
} // namespace engine

class Orvik_UI_Tooltip : public Orvik_Singleton<Orvik_UI_Tooltip> {
public:
    std::string_view typeName() const override { return "Orvik_UI_Tooltip"; }

    engine::Ref<engine::Text> text; ///< the widget on the same object, taken (and hidden) on creation

    /// The description, shown.
    void Show(const std::string& description);
    /// Empty and hidden.
    void Hide();

    static void Describe(engine::Fields<Orvik_UI_Tooltip>& f);

protected:
    void OnCreate() override;
    void OnDisable() override { Hide(); }
};
