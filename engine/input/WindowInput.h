#pragma once
// Hooks the input system to a window's event pump: the window polls SDL's queue and hands every
// event to the input system, which then stops polling by itself. Header-only so the input library
// itself needs no window.
//
//   engine::Window window;  window.Open();
//   engine::InputSystem input;
//   world.AddSubsystem(&window);
//   world.AddSubsystem(&input);          // after the window: mouse motion arrives the same frame
//   engine::Connection c = engine::ConnectInputToWindow(input, window);
#include "engine/input/InputSystem.h"
#include "engine/platform/Window.h"

namespace engine {

inline Connection ConnectInputToWindow(InputSystem& input, Window& window) {
    input.SetExternalEventSource(true);
    return window.AddEventListener([&input](const SDL_Event& e) { input.HandleEvent(e); });
}

inline void DisconnectInputFromWindow(InputSystem& input, Window& window, Connection connection) {
    window.RemoveEventListener(connection);
    input.SetExternalEventSource(false);
}

} // namespace engine
