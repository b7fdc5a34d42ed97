#pragma once
// Registration of the on-foot package: its component and asset types by name, and the start-up
// hooks that clear its static events, lists and on-screen values between runs.

/// Safe to call more than once.
void Orvik_RegisterOnFootTypes();
