/*
 * Binds the UI component classes to the names that content files use for them. One function makes
 * all the calls, engine widgets first and then this program's own components.
 */
#include "orvik/ui/Orvik_UiTypes.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/UiSystem.h"
#include "orvik/ui/Orvik_DashboardColors.h"
#include "orvik/ui/Orvik_DashboardInputs.h"
#include "orvik/ui/Orvik_InfoLabel.h"
#include "orvik/ui/Orvik_Telemetry.h"
#include "orvik/ui/Orvik_UI_ControlsPanel.h"
#include "orvik/ui/Orvik_UI_DashboardButton.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/ui/Orvik_UI_LevelButton.h"
#include "orvik/ui/Orvik_UI_SliderTextReader.h"
#include "orvik/ui/Orvik_UI_Tooltip.h"

void Orvik_RegisterUiTypes() {
    engine::RegisterUiTypes();
    // Class and string are given separately, so renaming a class does not change its registered
    // name. For the tooltip, level button and slider reader the string also equals what typeName()
    // returns, so change both together.
    engine::RegisterComponent<Orvik_DashboardInputs>("Orvik_DashboardInputs");
    engine::RegisterComponent<Orvik_UI_DashboardDisplay>("Orvik_UI_DashboardDisplay");
    engine::RegisterComponent<Orvik_UI_DashboardButton>("Orvik_UI_DashboardButton");
    engine::RegisterComponent<Orvik_UI_Tooltip>("Orvik_UI_Tooltip");
    engine::RegisterComponent<Orvik_UI_LevelButton>("Orvik_UI_LevelButton");
    engine::RegisterComponent<Orvik_UI_ControlsPanel>("Orvik_UI_ControlsPanel");
    engine::RegisterComponent<Orvik_InfoLabel>("Orvik_InfoLabel");
    engine::RegisterComponent<Orvik_Telemetry>("Orvik_Telemetry");
    engine::RegisterComponent<Orvik_DashboardColors>("Orvik_DashboardColors");
    engine::RegisterComponent<Orvik_UI_SliderTextReader>("Orvik_UI_SliderTextReader");
}
