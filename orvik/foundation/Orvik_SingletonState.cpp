/*
 * Holds the quit flag that the singleton types share and turns mangled type names into readable
 * text, with which Orvik_Singleton names the scene objects it creates.
 */
#include "orvik/foundation/Orvik_SingletonState.h"

#include "orvik/foundation/Orvik_Singleton.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

std::atomic<bool> Orvik_SingletonState::applicationIsQuitting{false};

void Orvik_SingletonState::ResetStaticReferences() {
    applicationIsQuitting = false;
}

std::string Orvik_TypeName(const char* mangled) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}
