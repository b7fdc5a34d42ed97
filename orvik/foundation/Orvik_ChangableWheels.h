#pragma once
// Wheel models offered by the customizer. Loaded from "Orvik Assets/Orvik_ChangableWheels".
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Reflection.h"

class Orvik_ChangableWheels : public engine::Asset {
public:
    struct ChangableWheels {
        std::string wheel; ///< template path of a wheel model
        static void Describe(engine::Fields<ChangableWheels>& f);
    };

    std::vector<ChangableWheels> wheels;

    static constexpr const char* kPath = "Orvik Assets/Orvik_ChangableWheels";

    static Orvik_ChangableWheels* Instance();
    static std::shared_ptr<Orvik_ChangableWheels> SharedInstance();
    static void ResetInstance();

    static void Describe(engine::Fields<Orvik_ChangableWheels>& f);
};
