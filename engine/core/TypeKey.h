#pragma once
// A cheap per-type identity used for exact-type component lookups.
namespace engine {
using TypeKey = const void*;
template <class T> TypeKey TypeKeyOf() {
    static const char key = 0;
    return &key;
}
} // namespace engine
