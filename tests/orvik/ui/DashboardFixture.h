#pragma once
// A dashboard canvas built in code around a test vehicle registered as the player's: the
// instrument values, the display with its labels, lamps and groups, and two needles. Frames run
// with a zero frame time, so no physics step changes the values a test sets on the vehicle.
#include "engine/core/Core.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/ui/Orvik_DashboardInputs.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

class DashboardTest : public VehicleTest {
protected:
    DashboardTest() {
        car = MakeVehicle();
        car->setEnabled(false); // its own frame work would rewrite the values the tests set
        Orvik_SceneManager::Instance()->RegisterPlayer(car);
        canvas = engine::SceneObject::Create("Canvas");
        canvas->SetActive(false);
        canvas->AddComponent<engine::Canvas>();
        inputs = canvas->AddComponent<Orvik_DashboardInputs>();
        display = canvas->AddComponent<Orvik_UI_DashboardDisplay>();
        inputs->KMHNeedle = Child("KMHNeedle");
        inputs->RPMNeedle = Child("RPMNeedle");
        inputs->fuelNeedle = Child("FuelNeedle");
        inputs->NOSGauge = Child("NOSGauge");
        display->KMHLabel = Label("KMH");
        display->RPMLabel = Label("RPM");
        display->GearLabel = Label("Gear");
        display->recordingLabel = Label("Recording");
        for (auto* lamp : {&display->ABS, &display->ESP, &display->Park, &display->Headlights,
                           &display->leftIndicator, &display->rightIndicator, &display->heatIndicator,
                           &display->fuelIndicator, &display->rpmIndicator})
            *lamp = Child("Lamp")->AddComponent<engine::Image>();
        display->controllerButtons = Child("ControllerButtons");
        display->gauges = Child("Gauges");
        display->customizationMenu = Child("CustomizationMenu");
        canvas->SetActive(true);
    }

    engine::SceneObject* Child(const char* name) {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        o->transform().SetParent(&canvas->transform(), false);
        o->AddComponent<engine::RectTransform>();
        return o;
    }
    engine::Text* Label(const char* name) { return Child(name)->AddComponent<engine::Text>(); }

    void Frame() { world.Step(0.0f); }
    Orvik_Settings& settings() { return *Orvik_Settings::Instance(); }

    Orvik_CarControllerV4* car = nullptr;
    engine::SceneObject* canvas = nullptr;
    Orvik_DashboardInputs* inputs = nullptr;
    Orvik_UI_DashboardDisplay* display = nullptr;
};
