/*
 * Checks that physics components and the material asset type can be looked up by name after
 * registration, and pins the wheel's reflected field list, including the kind of its friction
 * curve.
 */
#include "engine/assets/Reflection.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_test {

TEST(PhysicsRegistration, ComponentsAndMaterialsAreFoundByNameWithTheirFields) {
    engine::RegisterPhysicsTypes();
    for (const char* name : {"RigidBody", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
                             "TerrainCollider", "WheelCollider", "CharacterController", "ConfigurableJoint",
                             "HingeJoint", "FixedJoint", "SliderJoint"}) {
        const engine::TypeInfo* t = engine::FindComponentType(name);
        // A fatal assert, because the next check dereferences t; the streamed name tells which
        // loop entry failed.
        ASSERT_NE(t, nullptr) << name;
        EXPECT_NE(t->createComponent, nullptr) << name;
    }
    ASSERT_NE(engine::FindAssetType("PhysicsMaterial"), nullptr);
    // Used without a null check: the loop above has already asserted that this same name is found.
    const engine::TypeInfo* w = engine::FindComponentType("WheelCollider");
    std::vector<std::string> names;
    for (const auto& f : w->fields) names.push_back(f.name);
    const std::vector<std::string> expected{"enabled",
                                            "radius",
                                            "mass",
                                            "wheelDampingRate",
                                            "suspensionDistance",
                                            "forceAppPointDistance",
                                            "suspensionSpring",
                                            "forwardFriction",
                                            "sidewaysFriction"};
    // Vector equality compares length, order and spelling, so adding, renaming or reordering a
    // reflected wheel field fails here until the expected list is updated.
    EXPECT_EQ(names, expected);
    const engine::FieldInfo* curve = w->find("forwardFriction");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->valueType().kind, engine::FieldKind::Record);
}

} // namespace physics_test
