#pragma once
// Registers the dashboard and on-screen UI components (and the engine's widgets they stand on) by
// name for content files. Programs call it at start-up; calling it again is harmless.
void Orvik_RegisterUiTypes();
