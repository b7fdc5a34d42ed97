#pragma once
// The ground-material table: per physics material (and per terrain layer) the friction multipliers,
// wheel damping, skid threshold and sound/effect data the wheels apply. Entry 0 is the fallback
// for any surface the table does not name. Loaded from "Orvik Assets/Orvik_GroundMaterials".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Reflection.h"
#include "engine/physics/PhysicsMaterial.h"

class Orvik_GroundMaterials : public engine::Asset {
public:
    /// One ground kind, identified by the physics material of the collider a wheel touches.
    struct GroundMaterialFrictions {
        /// The collider material that identifies this ground (shared asset, compared by identity).
        engine::AssetRef<engine::PhysicsMaterial> groundMaterial;
        float forwardStiffness = 1.0f;  ///< multiplies the wheel's forward friction stiffness
        float sidewaysStiffness = 1.0f; ///< multiplies the wheel's sideways friction stiffness
        float slip = 0.25f;             ///< total slip above which the wheel skids on this ground
        float damp = 1.0f;              ///< wheel damping rate, scaled by (1 - throttle)
        float volume = 1.0f;            ///< ground-sound volume scale
        std::string groundParticles;    ///< template: dust/smoke while slipping
        std::string groundSound;        ///< clip: rolling/skid sound
        std::string skidmark;           ///< skid-mark builder template
        bool deflate = false;           ///< this ground deflates tyres

        static void Describe(engine::Fields<GroundMaterialFrictions>& f);
    };

    /// Maps terrain texture layers to a ground kind.
    struct TerrainFrictions {
        struct SplatmapIndexes {
            int32_t index = 0; ///< terrain layer number
            static void Describe(engine::Fields<SplatmapIndexes>& f);
        };
        engine::AssetRef<engine::PhysicsMaterial> groundMaterial; ///< material of the terrain collider
        std::vector<SplatmapIndexes> splatmapIndexes;

        static void Describe(engine::Fields<TerrainFrictions>& f);
    };

    std::vector<GroundMaterialFrictions> frictions; ///< index 0 is the fallback material
    std::vector<TerrainFrictions> terrainFrictions;

    static constexpr const char* kPath = "Orvik Assets/Orvik_GroundMaterials";

    /// The shipped table, loaded on first use and cached as it is (read-only at run time); null when
    /// the asset is missing or malformed.
    static Orvik_GroundMaterials* Instance();
    static std::shared_ptr<Orvik_GroundMaterials> SharedInstance();
    static void ResetInstance();

    static void Describe(engine::Fields<Orvik_GroundMaterials>& f);
};
