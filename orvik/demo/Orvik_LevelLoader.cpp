/*
 * Hands a scene name to the Orvik_AIO instance when one is set, and otherwise starts an
 * asynchronous load itself.
 */
#include "orvik/demo/Orvik_LevelLoader.h"

#include "engine/assets/SceneLoader.h"
#include "orvik/demo/Orvik_AIO.h"

void Orvik_LevelLoader::Describe(engine::Fields<Orvik_LevelLoader>&) {}

void Orvik_LevelLoader::Load(const std::string& levelName) {
    if (Orvik_AIO* menu = Orvik_AIO::instance.get()) {
        menu->LoadLevel(levelName);
        return;
    }
    engine::SceneLoader::LoadSceneAsync(levelName);
}
