// Telemetry plots read back as pictures: a known launch is drawn, and the speed trace is found in
// the speed panel where the telemetry says it is; the axes and a trace per vehicle are drawn.
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimPlot.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace orvik_sim;

namespace {

struct Picture {
    int w = 0, h = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
    const unsigned char* at(int x, int y) const { return px.get() + 3 * (static_cast<size_t>(y) * w + x); }
    bool Near(int x, int y, double r, double g, double b, int tolerance = 40) const {
        const unsigned char* p = at(x, y);
        return std::abs(p[0] - r * 255) < tolerance && std::abs(p[1] - g * 255) < tolerance &&
               std::abs(p[2] - b * 255) < tolerance;
    }
};

Picture Load(const std::string& path) {
    Picture p;
    int n = 0;
    p.px.reset(stbi_load(path.c_str(), &p.w, &p.h, &n, 3));
    return p;
}

/// The row nearest `expectY` in column `x` between `top` and `bottom` holding vehicle `v`'s colour.
int TraceRow(const Picture& pic, int x, double top, double bottom, int v, double expectY) {
    double r, g, b;
    TelemetryPlot::VehicleColour(v, r, g, b);
    int best = -1;
    for (int y = static_cast<int>(top) + 2; y < static_cast<int>(bottom) - 1; ++y)
        if (pic.Near(x, y, r, g, b) && (best < 0 || std::abs(y - expectY) < std::abs(best - expectY)))
            best = y;
    return best;
}

} // namespace

TEST(SimPlot, LaunchSpeedTraceSitsWhereTheTelemetrySaysAndAxesAreDrawn) {
    SimOptions o;
    o.vehicle = "Vehicles/Sedan";
    o.drive = DriveKind::Launch;
    o.duration = 8;
    o.count = 2;
    o.progress = false;
    TelemetryPlot plot;
    std::vector<Sample> first;
    SimResult result;
    std::string error;
    ASSERT_TRUE(Simulate(o, result, error, [&](const Sample& s) {
        plot.Add(s);
        if (s.vehicle == 0) first.push_back(s);
    })) << error;
    const std::string path = (std::filesystem::temp_directory_path() / "orvik-plot-test.png").string();
    ASSERT_TRUE(plot.Write(path, error)) << error;
    const TelemetryPlot::Layout layout = plot.ComputeLayout();
    const Picture pic = Load(path);
    ASSERT_TRUE(pic.px) << "the plot is not a PNG";
    ASSERT_EQ(pic.w, layout.width);
    ASSERT_EQ(pic.h, layout.height);
    ASSERT_EQ(layout.panels.size(), 9u); // speed, rpm, gear, pedals, four wheels' slips, assists
    EXPECT_EQ(layout.panels[0].unit, "km/h");
    EXPECT_EQ(layout.panels[1].unit, "rpm");

    // Every panel has its frame: the left axis is dark from top to bottom.
    for (const auto& p : layout.panels) {
        int dark = 0;
        for (int y = static_cast<int>(p.top) + 1; y < static_cast<int>(p.bottom); ++y)
            dark += pic.Near(static_cast<int>(p.left), y, 0.1, 0.1, 0.1, 60);
        EXPECT_GT(dark, 0.9 * (p.bottom - p.top - 1)) << p.title;
    }

    // The speed trace: at each second the drawn line lies at the telemetry's speed, and rises.
    const auto& speed = layout.panels[0];
    int lastRow = static_cast<int>(speed.bottom);
    for (double t = 1; t <= 7; t += 1) {
        const Sample& s =
            *std::min_element(first.begin(), first.end(), [&](const Sample& a, const Sample& b) {
                return std::abs(a.t - t) < std::abs(b.t - t);
            });
        const int x = static_cast<int>(std::lround(speed.X(s.t, layout.t0, layout.t1)));
        const double expectY = speed.Y(s.speedKmh);
        // Vehicle 1 drives the same launch and is drawn over vehicle 0: either colour marks the trace.
        int row = TraceRow(pic, x, speed.top, speed.bottom, 1, expectY);
        if (row < 0) row = TraceRow(pic, x, speed.top, speed.bottom, 0, expectY);
        ASSERT_GE(row, 0) << "no speed trace at t = " << t;
        EXPECT_NEAR(row, expectY, 3.0) << "t = " << t << " s, " << s.speedKmh << " km/h";
        EXPECT_LT(row, lastRow) << "the trace does not rise at t = " << t;
        lastRow = row;
    }
}

TEST(SimPlot, NothingToDrawOrNowhereToWriteIsAnError) {
    TelemetryPlot plot;
    std::string error;
    EXPECT_FALSE(plot.Write("/tmp/orvik-empty-plot.png", error));
    EXPECT_NE(error.find("no telemetry"), std::string::npos);
    Sample s;
    s.t = 1;
    s.speedKmh = std::nanf("");
    plot.Add(s);
    error.clear();
    EXPECT_FALSE(plot.Write("/nonexistent-dir/plot.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/plot.png"), std::string::npos);
}

TEST(SimPlot, LongDrivesKeepTheirWholeSpanAndWindowsTheirLastSeconds) {
    TelemetryPlot whole(0, 64), window(10);
    for (int i = 0; i <= 1000; ++i) {
        Sample s;
        s.t = i * 0.1;
        s.abs = i == 501; // a single step of ABS must survive the merging
        whole.Add(s);
        window.Add(s);
    }
    EXPECT_LE(whole.PointCount(0), 64u);
    EXPECT_DOUBLE_EQ(whole.ComputeLayout().t1, 100.0);
    EXPECT_DOUBLE_EQ(whole.ComputeLayout().t0, 0.0);
    EXPECT_NEAR(window.ComputeLayout().t0, 90.0, 0.11);
    EXPECT_EQ(window.PointCount(0), 101u);
}
