#pragma once
// A crash prop (cone, barrel, tyre stack): put on the framework's prop layer, asleep until
// something hits it, and gone a few seconds after a hard impact (an impulse of 100 N·s or more).
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_Prop : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Prop"; }

    float destroyAfterCollision = 3.0f;          ///< s after a hard impact; 0 or less keeps the prop
    static constexpr float kHardImpact = 100.0f; ///< N·s

    static void Describe(engine::Fields<Orvik_Prop>& f);

protected:
    void OnEnable() override;
    void OnContactBegin(const engine::Collision& collision) override;

private:
    bool doomed_ = false;
};
