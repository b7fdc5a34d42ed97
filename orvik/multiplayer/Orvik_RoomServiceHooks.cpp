/*
 * Keeps one set of hooks for the whole program, built on first use.
 */
#include "orvik/multiplayer/Orvik_RoomServiceHooks.h"

Orvik_RoomServiceHooks& Orvik_RoomServiceHooks::Current() {
    static Orvik_RoomServiceHooks hooks;
    return hooks;
}
