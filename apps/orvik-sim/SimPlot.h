#pragma once
// Telemetry plots: a drive's speed, engine speed, gear, pedals, the four wheels' slips and the
// assists' activity against time, one panel each, drawn to a PNG with cairo (several vehicles in
// different colours). orvik-sim's --plot writes one for the whole drive; the demo keeps the last
// minute of the player's car and saves it on a key.
#include "apps/orvik-sim/Sim.h"

#include <deque>
#include <string>
#include <vector>

namespace orvik_sim {

class TelemetryPlot {
public:
    /// `window` > 0 keeps only the last `window` seconds of each vehicle; otherwise the whole drive
    /// is kept, at a coarser step once a vehicle has `maxPoints` points (neighbours merge pairwise,
    /// an assist counting as active when it was in either).
    explicit TelemetryPlot(double window = 0, size_t maxPoints = 4096);

    void Add(const Sample& s);
    void Clear() { vehicles_.clear(); }
    size_t PointCount(int vehicle) const;

    /// Draws every panel to a PNG file of `width` pixels; false with `error` when there is nothing
    /// to draw or the file cannot be written.
    bool Write(const std::string& path, std::string& error, const std::string& title = "Orvik telemetry",
               int width = 1400) const;

    /// Where a panel lies in the picture and what its vertical axis spans (for tests and overlays).
    struct Panel {
        std::string title, unit;
        double left = 0, top = 0, right = 0, bottom = 0; ///< pixels
        double min = 0, max = 1;                         ///< axis range, in `unit`
        double X(double t, double t0, double t1) const {
            return left + (t - t0) / (t1 - t0) * (right - left);
        }
        double Y(double v) const { return bottom - (v - min) / (max - min) * (bottom - top); }
    };
    struct Layout {
        int width = 0, height = 0;
        double t0 = 0, t1 = 1; ///< s, the time axis shared by every panel
        std::vector<Panel> panels;
    };
    /// The layout Write draws (computed from the points held now).
    Layout ComputeLayout(int width = 1400) const;

    /// The colour of vehicle `index`'s traces, 0..1 per channel.
    static void VehicleColour(int index, double& r, double& g, double& b);

private:
    struct Point {
        double t = 0;
        float speed = 0, rpm = 0, throttle = 0, brake = 0;
        int gear = 1;
        float forwardSlip[4] = {}, sidewaysSlip[4] = {};
        bool abs = false, tcs = false, esp = false;
    };
    struct Vehicle {
        int index = 0;
        std::deque<Point> points;
    };
    double window_;
    size_t maxPoints_;
    std::vector<Vehicle> vehicles_;
};

} // namespace orvik_sim
