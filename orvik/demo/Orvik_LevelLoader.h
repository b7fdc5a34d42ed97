#pragma once
// A button target that loads a scene of the scene table by name, replacing the current one.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

#include <string>

class Orvik_LevelLoader : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_LevelLoader"; }

    void LoadLevel(const std::string& levelName) { Load(levelName); }
    /// Through the live scene menu when there is one (its loading bar and network rule), else an
    /// asynchronous load of its own. An unknown name is logged and changes nothing.
    static void Load(const std::string& levelName);

    static void Describe(engine::Fields<Orvik_LevelLoader>& f);
};
