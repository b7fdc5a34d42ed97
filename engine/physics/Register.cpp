/*
 * Ties the physics components and the physics material to the names under which content refers to
 * them. The function and the macro lines below it list the same types, so a type added to one list
 * belongs in the other too.
 */
#include "engine/assets/Reflection.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

namespace engine {

void RegisterPhysicsTypes() {
    // Each string equals the class name spelled in its template argument; renaming one of them
    // changes the key the type is registered under.
    RegisterComponent<RigidBody>("RigidBody");
    RegisterComponent<BoxCollider>("BoxCollider");
    RegisterComponent<SphereCollider>("SphereCollider");
    RegisterComponent<CapsuleCollider>("CapsuleCollider");
    RegisterComponent<MeshCollider>("MeshCollider");
    RegisterComponent<TerrainCollider>("TerrainCollider");
    RegisterComponent<WheelCollider>("WheelCollider");
    RegisterComponent<CharacterController>("CharacterController");
    RegisterComponent<ConfigurableJoint>("ConfigurableJoint");
    RegisterComponent<HingeJoint>("HingeJoint");
    RegisterComponent<FixedJoint>("FixedJoint");
    RegisterComponent<SliderJoint>("SliderJoint");
    // The material is an asset shared by reference to content, not a component, so it goes through
    // the asset call.
    RegisterAsset<PhysicsMaterial>("PhysicsMaterial");
}

ORVIK_REGISTER_COMPONENT(RigidBody)
ORVIK_REGISTER_COMPONENT(BoxCollider)
ORVIK_REGISTER_COMPONENT(SphereCollider)
ORVIK_REGISTER_COMPONENT(CapsuleCollider)
ORVIK_REGISTER_COMPONENT(MeshCollider)
ORVIK_REGISTER_COMPONENT(TerrainCollider)
ORVIK_REGISTER_COMPONENT(WheelCollider)
ORVIK_REGISTER_COMPONENT(CharacterController)
ORVIK_REGISTER_COMPONENT(ConfigurableJoint)
ORVIK_REGISTER_COMPONENT(HingeJoint)
ORVIK_REGISTER_COMPONENT(FixedJoint)
ORVIK_REGISTER_COMPONENT(SliderJoint)
ORVIK_REGISTER_ASSET(PhysicsMaterial)

} // namespace engine
