#pragma once
// State shared by every singleton type: whether the application is quitting.
#include <atomic>

class Orvik_SingletonState {
public:
    /// Set by the first singleton that receives the quit callback; from then on every singleton
    /// Instance() yields null and creates nothing.
    static std::atomic<bool> applicationIsQuitting;
    /// Clears the flag (start-up hook).
    static void ResetStaticReferences();
};
