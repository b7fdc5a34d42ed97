// The light keys in the demo, pressed through the window's event pump: L low beams, M interior
// light, Q / E / Z left, right and hazard indicators, K high beams. The player's lamps are read
// from the demo's world each frame.
#include "apps/orvik-demo/DemoApp.h"

#include "engine/core/Core.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using LT = Orvik_Light::LightType;

struct Lamps {
    double t = 0;
    float head = 0, headRange = 0, interior = 0, left = 0, right = 0; ///< intensities; range in m
};

/// The player's lamps of a kind: on its left (local x < 0) or right, front ones for indicators.
Orvik_Light* Find(Orvik_CarControllerV4& car, LT type, bool left) {
    for (const auto& l : car.AllLights()) {
        if (!l || l->lightType != type) continue;
        const engine::Vector3 p = car.transform().InverseTransformPoint(l->transform().position());
        if ((p.x < 0) == left && (type != LT::Indicator || p.z > 0)) return l.get();
    }
    return nullptr;
}

TEST(DemoLightKeys, EachLightKeySwitchesItsLamps) {
    const std::string path = (std::filesystem::temp_directory_path() / "orvik-demo-light-keys.json").string();
    std::ofstream(path, std::ios::binary) << R"([
        {"t": 0.2, "down": "L"}, {"t": 0.25, "up": "L"},
        {"t": 0.6, "down": "M"}, {"t": 0.65, "up": "M"},
        {"t": 1.0, "down": "Q"}, {"t": 1.05, "up": "Q"},
        {"t": 2.2, "down": "E"}, {"t": 2.25, "up": "E"},
        {"t": 3.4, "down": "Z"}, {"t": 3.45, "up": "Z"},
        {"t": 4.4, "down": "K"}, {"t": 4.45, "up": "K"}])";
    std::vector<Lamps> trace;
    engine::Ref<Orvik_Light> head, interior, left, right;
    ::testing::internal::CaptureStdout();
    const int rc = orvik_demo::RunDemo(
        {"--offscreen", "--width", "96", "--height", "54", "--quality", "0", "--vehicles", "1", "--frames",
         "300", "--input-script", path},
        [&](const orvik_demo::DemoFrame& f) {
            if (!head) {
                auto cars = engine::World::current().FindObjectsOfType<Orvik_CarControllerV4>();
                if (cars.empty()) return;
                Orvik_CarControllerV4& car = *cars.front();
                head = Find(car, LT::HeadLight, true);
                interior = Find(car, LT::Interior, true);
                if (!interior) interior = Find(car, LT::Interior, false);
                left = Find(car, LT::Indicator, true);
                right = Find(car, LT::Indicator, false);
            }
            if (!head || !interior || !left || !right) return;
            trace.push_back({f.t, head->LightSource()->intensity, head->LightSource()->range,
                             interior->LightSource()->intensity, left->LightSource()->intensity,
                             right->LightSource()->intensity});
        });
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    ASSERT_EQ(rc, 0) << out;
    ASSERT_GT(trace.size(), 280u) << "the player's lamps were found";
    // The largest intensity of each lamp in a window of the session.
    auto most = [&](double from, double to, float Lamps::*lamp) {
        float m = 0;
        for (const Lamps& s : trace)
            if (s.t > from && s.t <= to) m = std::max(m, s.*lamp);
        return m;
    };
    auto at = [&](double t) {
        for (const Lamps& s : trace)
            if (s.t >= t) return s;
        return trace.back();
    };
    EXPECT_EQ(most(0.0, 0.2, &Lamps::head), 0.0f) << "dark before L";
    EXPECT_GT(at(0.55).head, 1.0f) << "L: low beams";
    EXPECT_FLOAT_EQ(at(0.55).headRange, 50.0f);
    EXPECT_EQ(most(0.0, 0.6, &Lamps::interior), 0.0f);
    EXPECT_GT(at(0.95).interior, 0.5f) << "M: interior light";
    // Each indicator window lasts 1.2 s, so it holds at least one lit half-second.
    EXPECT_EQ(most(0.0, 1.0, &Lamps::left), 0.0f);
    EXPECT_GT(most(1.05, 2.2, &Lamps::left), 1.0f) << "Q: left";
    EXPECT_EQ(most(1.05, 2.2, &Lamps::right), 0.0f);
    EXPECT_GT(most(2.3, 3.4, &Lamps::right), 1.0f) << "E: right";
    EXPECT_EQ(most(2.3, 3.4, &Lamps::left), 0.0f);
    EXPECT_GT(most(3.45, 4.4, &Lamps::left), 1.0f) << "Z: hazard";
    EXPECT_GT(most(3.45, 4.4, &Lamps::right), 1.0f);
    EXPECT_FLOAT_EQ(at(4.8).headRange, 100.0f) << "K: high beams";
    EXPECT_GT(at(4.8).head, 1.0f);
}

} // namespace
