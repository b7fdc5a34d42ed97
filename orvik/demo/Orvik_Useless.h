#pragma once
// Presets a dropdown on the same object from the current settings when it is created: the main
// controller (always 0), the mobile controller scheme, the behavior preset or the graphics
// quality. The dropdown's change notification is not raised.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_Useless : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Useless"; }

    enum class Useless : int32_t { MainController = 0, MobileControllers = 1, Behavior = 2, Graphics = 3 };
    Useless useless = Useless::MainController;

    /// The value the dropdown is preset to.
    int PresetValue() const;

    static void Describe(engine::Fields<Orvik_Useless>& f);

protected:
    void OnCreate() override;
};

template <> struct engine::EnumNames<Orvik_Useless::Useless> {
    static constexpr const char* names[] = {"MainController", "MobileControllers", "Behavior", "Graphics"};
};
