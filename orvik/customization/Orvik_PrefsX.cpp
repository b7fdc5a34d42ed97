/*
 * Stores booleans and colours in the customizer's settings store, which is given integers and
 * strings. A boolean becomes 1 or 0. A colour becomes a zero byte followed by four floats, written
 * as Base64 text; reading reverses this and checks the layout before using any value. EncodeColor
 * and DecodeFloats must agree on that layout, or colours already saved become unreadable.
 */
#include "orvik/customization/Orvik_PrefsX.h"

#include "engine/storage/SettingsStore.h"
#include "orvik/customization/Orvik_Customizer.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes become four characters, with missing bytes counted as 0 and marked by '='. A
// single zero byte gives "AA==", and the 17 bytes of a colour give 24 characters ending in one
// '='.
std::string Base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = bytes[i], b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0,
                       b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

/// False when the text is not standard Base64 (length a multiple of 4, padding only at the end).
bool Unbase64(std::string_view text, std::vector<uint8_t>& out) {
    // On failure out may already hold bytes of earlier groups, so it is to be used only after a
    // true result.
    out.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int d;
            if (c == '=') {
                // Padding is accepted only as the third or fourth character of the last group.
                if (i + 4 != text.size() || k < 2) return false;
                d = 0, ++pad;
            } else {
                if (pad) return false;
                const char* p = std::strchr(kAlphabet, c);
                // strchr also matches the terminator of kAlphabet, so a zero character would
                // otherwise pass as digit 64.
                if (!p || c == '\0') return false;
                d = static_cast<int>(p - kAlphabet);
            }
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        out.push_back(static_cast<uint8_t>(v >> 16));
        // One '=' leaves two bytes in the group and two leave one.
        if (pad < 2) out.push_back(static_cast<uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

} // namespace

bool Orvik_PrefsX::SetBool(std::string_view key, bool value) {
    engine::SettingsStore& store = Orvik_Customizer::Store();
    store.SetInt(key, value ? 1 : 0);
    // Reports that the key exists, not that the value was compared.
    return store.HasKey(key);
}

bool Orvik_PrefsX::GetBool(std::string_view key) {
    // Only a stored 1 reads as true; a missing key or another number reads as false.
    return Orvik_Customizer::Store().GetInt(key, 0) == 1;
}

bool Orvik_PrefsX::GetBool(std::string_view key, bool defaultValue) {
    return Orvik_Customizer::Store().GetInt(key, defaultValue ? 1 : 0) == 1;
}

std::string Orvik_PrefsX::EncodeColor(const engine::Color& c) {
    std::vector<uint8_t> bytes{0};
    for (float f : {c.r, c.g, c.b, c.a}) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        // Shifting fixes the order at lowest byte first on any machine: 1.0f is stored as 00 00 80
        // 3F.
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(u >> (8 * k)));
    }
    return Base64(bytes);
}

std::vector<float> Orvik_PrefsX::DecodeFloats(std::string_view text) {
    std::vector<uint8_t> bytes;
    // The length without the leading byte must be a multiple of four, so 17 bytes give four
    // floats. Bad text gives an empty list, as does a lone zero byte.
    if (!Unbase64(text, bytes) || bytes.empty() || (bytes.size() - 1) % 4 != 0 || bytes[0] != 0) return {};
    std::vector<float> out;
    for (size_t i = 1; i + 4 <= bytes.size(); i += 4) {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(bytes[i + k]) << (8 * k);
        float f;
        std::memcpy(&f, &u, 4);
        out.push_back(f);
    }
    return out;
}

bool Orvik_PrefsX::SetColor(std::string_view key, const engine::Color& color) {
    engine::SettingsStore& store = Orvik_Customizer::Store();
    const std::string text = EncodeColor(color);
    store.SetString(key, text);
    // What the store reports: the entry now holds this text.
    return store.GetString(key) == text;
}

engine::Color Orvik_PrefsX::GetColor(std::string_view key) {
    const std::vector<float> v = DecodeFloats(Orvik_Customizer::Store().GetString(key));
    // Missing or unreadable text gives transparent black; values beyond the fourth are ignored.
    if (v.size() < 4) return engine::Color{0, 0, 0, 0};
    return engine::Color{v[0], v[1], v[2], v[3]};
}

engine::Color Orvik_PrefsX::GetColor(std::string_view key, const engine::Color& defaultValue) {
    // The default covers only an absent key. An entry that exists but cannot be decoded still
    // gives transparent black.
    if (!Orvik_Customizer::Store().HasKey(key)) return defaultValue;
    return GetColor(key);
}
