#pragma once
// Authoring references (folders, demo scenes, shader packages, content to delete). Nothing reads
// it at run time. Loaded from "Orvik Assets/Orvik_AssetPaths".
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Reflection.h"

class Orvik_AssetPaths : public engine::Asset {
public:
    std::vector<std::string> folders;
    std::vector<std::string> demoScenes;
    std::vector<std::string> shaderPackages;
    std::vector<std::string> contentToDelete;

    static constexpr const char* kPath = "Orvik Assets/Orvik_AssetPaths";

    static Orvik_AssetPaths* Instance();
    static std::shared_ptr<Orvik_AssetPaths> SharedInstance();
    static void ResetInstance();

    static void Describe(engine::Fields<Orvik_AssetPaths>& f);
};
