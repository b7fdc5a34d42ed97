/*
 * Turns the stored vehicle choice into a running player vehicle. The choice gives an index into
 * the demo vehicle list, the list gives a template path, and the template is instantiated at this
 * object's position and rotation.
 */
#include "orvik/demo/Orvik_Spawner.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "orvik/demo/Orvik_CarSelectionExample.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_Spawner::Describe(engine::Fields<Orvik_Spawner>&) {}

void Orvik_Spawner::OnStart() {
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    if (!demo || demo->vehicles.empty()) {
        engine::LogWarning("Orvik: the spawner has no demo vehicle to spawn (Orvik_DemoVehicles is empty)");
        return;
    }
    // The index is used below without a further check, so it must lie within the size passed in;
    // the list is known not to be empty here.
    const int index = Orvik_CarSelectionExample::StoredVehicleIndex(demo->vehicles.size());
    const std::string& path = demo->vehicles[static_cast<size_t>(index)];
    auto loaded = engine::Resources::TryLoad<engine::Template>(path);
    engine::SceneObject* copy =
        loaded.value ? engine::Instantiate(*loaded.value, transform().position(), transform().rotation())
                     : nullptr;
    Orvik_CarControllerV4* car = copy ? copy->GetComponent<Orvik_CarControllerV4>() : nullptr;
    if (!car) {
        // The copy already exists when the controller turns out to be missing, so it is destroyed
        // and not left in the scene.
        if (copy) engine::Object::Destroy(copy);
        engine::LogWarning("Orvik: the spawner cannot spawn the demo vehicle \"" + path +
                           "\": it does not load as a vehicle");
        return;
    }
    copy->SetActive(true);
    if (Orvik_SceneManager* manager = OrvikSceneManager()) manager->RegisterPlayer(car);
    car->StartEngine(true);
    spawned = car;
}
