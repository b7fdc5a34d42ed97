#pragma once
// Demo vehicle templates for the spawner. Loaded from "Orvik Assets/Orvik_DemoVehicles".
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Reflection.h"

class Orvik_DemoVehicles : public engine::Asset {
public:
    std::vector<std::string> vehicles; ///< vehicle template paths (each holds an Orvik_CarControllerV4)

    static constexpr const char* kPath = "Orvik Assets/Orvik_DemoVehicles";

    static Orvik_DemoVehicles* Instance();
    static std::shared_ptr<Orvik_DemoVehicles> SharedInstance();
    static void ResetInstance();

    static void Describe(engine::Fields<Orvik_DemoVehicles>& f);
};
