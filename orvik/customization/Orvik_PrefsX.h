#pragma once
// Bools and colours in the stored-settings store. A bool is the integer 1 or 0. A colour is text:
// the standard Base64 encoding of 17 bytes, byte 0 the element kind (0: 32-bit floats) and then
// r, g, b, a as little-endian IEEE-754 singles. A text that does not decode to that shape reads as
// no values, which is the colour (0, 0, 0, 0).
#include "engine/math/Math.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Orvik_PrefsX {
public:
    static bool SetBool(std::string_view key, bool value);
    static bool GetBool(std::string_view key);
    static bool GetBool(std::string_view key, bool defaultValue);
    /// True when the store holds the colour afterwards.
    static bool SetColor(std::string_view key, const engine::Color& color);
    static engine::Color GetColor(std::string_view key);
    static engine::Color GetColor(std::string_view key, const engine::Color& defaultValue);

    /// The stored text of a colour, and reading one back (exposed for tests).
    static std::string EncodeColor(const engine::Color& color);
    /// The floats of a stored float array; empty when the text is not one.
    static std::vector<float> DecodeFloats(std::string_view text);
};
