/*
 * Collects telemetry samples per vehicle and draws them as a column of stacked panels in one PNG.
 * Add turns each sample into a compact point and limits how many are held, either by a time window
 * or by thinning. Write asks ComputeLayout for axis ranges and panel rectangles taken from the
 * points held at that moment, then draws legend, grids and traces with them. Panels are recognised
 * by their position in the layout, so the order in which ComputeLayout adds them and the cases in
 * Write must change together.
 */
#include "apps/orvik-sim/SimPlot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvik_sim {

namespace {

// Pixel distances. Panel i starts at 64 + i * (132 + 46), so the third one has its top at 420.
constexpr double kLeft = 96, kRight = 36, kTop = 64, kPanelHeight = 132, kGap = 46, kBottom = 16;
constexpr const char* kFont = "DejaVu Sans";
constexpr const char* kWheelNames[] = {"front left", "front right", "rear left", "rear right"};

/// A tick step of 1, 2 or 5 times a power of ten giving about `wanted` intervals over `range`.
double NiceStep(double range, int wanted) {
    // The negated test also catches NaN, and it keeps zero away from log10. For a range of 210 and
    // 5 intervals, raw is 42 and p is 10, so 1 and 2 are too small and the step is 50.
    if (!(range > 0)) return 1;
    const double raw = range / wanted;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * p * 1.0001) return m * p;
    // Reached when raw lies between 5 and 10 times p, as with 70, which gives 100.
    return 10 * p;
}

/// The axis range [lo, hi] widened to whole tick steps.
void NiceRange(double& lo, double& hi, int wanted) {
    if (!(hi > lo)) hi = lo + 1;
    const double step = NiceStep(hi - lo, wanted);
    // The small offsets keep a limit that already sits on a tick from being pushed a whole step
    // outwards by rounding error. With step 50, a range of 0 to 210 becomes 0 to 250.
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;
    if (!(hi > lo)) hi = lo + step;
}

std::string TickText(double v, double step) {
    char buf[32];
    // Just enough decimals to tell neighbouring ticks apart: 0.05 needs 2 and 0.1 needs 1. The
    // offset stops rounding in log10 from adding a digit at exact powers of ten.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // Ticks come from repeated addition, so the one at zero may be a tiny negative number, which
    // would print with a minus sign.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::abs(v) < step * 1e-6 ? 0.0 : v);
    return buf;
}

void Text(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX = 0,
          double alignY = 0, bool bold = false) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // Alignment works on the inked box: 0 puts its left or top edge at the given point, 1 its
    // right or bottom edge, 0.5 its centre. Cairo draws from a baseline origin, so the bearings
    // are subtracted to get from the box to that origin.
    cairo_move_to(cr, x - alignX * e.width - e.x_bearing, y - alignY * e.height - e.y_bearing);
    cairo_show_text(cr, s.c_str());
}

} // namespace

TelemetryPlot::TelemetryPlot(double window, size_t maxPoints)
    : window_(window), maxPoints_(std::max<size_t>(maxPoints, 16)) {}

void TelemetryPlot::VehicleColour(int index, double& r, double& g, double& b) {
    static constexpr double palette[][3] = {{0.12, 0.40, 0.80}, {0.85, 0.33, 0.10}, {0.15, 0.62, 0.25},
                                            {0.60, 0.20, 0.70}, {0.80, 0.65, 0.05}, {0.05, 0.65, 0.70},
                                            {0.85, 0.15, 0.45}, {0.40, 0.40, 0.40}};
    // Negative indices use the first colour, and indices past the palette wrap round, so vehicle 8
    // looks like vehicle 0.
    const auto& c = palette[static_cast<size_t>(std::max(index, 0)) % std::size(palette)];
    r = c[0], g = c[1], b = c[2];
}

size_t TelemetryPlot::PointCount(int vehicle) const {
    for (const Vehicle& v : vehicles_)
        if (v.index == vehicle) return v.points.size();
    return 0;
}

void TelemetryPlot::Add(const Sample& s) {
    // One infinite value would stretch an axis shared by every vehicle, so non-finite readings are
    // stored as 0.
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    Point p;
    p.t = s.t;
    p.speed = finite(s.speedKmh);
    p.rpm = finite(s.rpm);
    // Reverse is stored as -1 whatever gear the sample reports, which is what the gear axis labels
    // R.
    p.gear = s.direction < 0 ? -1 : s.gear;
    p.throttle = finite(s.throttle);
    p.brake = finite(s.brake);
    // Only the first four wheels are plotted, in the order of kWheelNames; with fewer wheels the
    // remaining slips stay 0.
    for (size_t w = 0; w < 4 && w < s.wheels.size(); ++w) {
        p.forwardSlip[w] = finite(s.wheels[w].forwardSlip);
        p.sidewaysSlip[w] = finite(s.wheels[w].sidewaysSlip);
    }
    p.abs = s.abs, p.tcs = s.tcs, p.esp = s.esp;

    auto it = std::find_if(vehicles_.begin(), vehicles_.end(),
                           [&](const Vehicle& v) { return v.index == s.vehicle; });
    if (it == vehicles_.end()) {
        vehicles_.push_back({s.vehicle, {}});
        // push_back may move the vector's storage, so the iterator is taken again.
        it = std::prev(vehicles_.end());
    }
    std::deque<Point>& pts = it->points;
    pts.push_back(p);
    // Trimming stops at the first point inside the window, so a vehicle's samples must arrive in
    // time order. The cap on the count, 16384 with the default maxPoints, can make the kept span
    // shorter than the window.
    if (window_ > 0) {
        while (pts.size() > 1 && pts.front().t < p.t - window_) pts.pop_front();
        while (pts.size() > maxPoints_ * 4) pts.pop_front(); // a runaway frame rate cannot grow it unbounded
        return;
    }
    if (pts.size() < maxPoints_) return;
    // Full: keep every second point, each carrying its dropped neighbour's assist activity, so the
    // whole drive stays in view at half the resolution.
    std::deque<Point> merged;
    // Only points already held are thinned, while later ones arrive at the full rate, so the
    // oldest part of a long drive is halved most often and becomes the coarsest.
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        Point q = pts[i];
        q.abs = q.abs || pts[i + 1].abs;
        q.tcs = q.tcs || pts[i + 1].tcs;
        q.esp = q.esp || pts[i + 1].esp;
        merged.push_back(q);
    }
    // The newest point is kept even if it was just folded into the last pair, so the trace still
    // ends at the latest sample. 4096 points therefore become 2049.
    merged.push_back(pts.back());
    pts.swap(merged);
}

// One pass over the points of all vehicles finds the common time span and the extremes, so every
// vehicle is drawn to the same scales. The panels are then appended from top to bottom.
TelemetryPlot::Layout TelemetryPlot::ComputeLayout(int width) const {
    Layout l;
    l.width = std::max(width, 400);
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0;
    float maxSpeed = 0, maxRpm = 0, slipMax = 0;
    // These starting values keep neutral and first gear on the axis even if the drive never used
    // them.
    int maxGear = 1, minGear = 0;
    for (const Vehicle& v : vehicles_)
        for (const Point& p : v.points) {
            t0 = std::min(t0, p.t), t1 = std::max(t1, p.t);
            maxSpeed = std::max(maxSpeed, p.speed);
            maxRpm = std::max(maxRpm, p.rpm);
            maxGear = std::max(maxGear, p.gear);
            minGear = std::min(minGear, p.gear);
            for (int w = 0; w < 4; ++w)
                slipMax = std::max({slipMax, std::abs(p.forwardSlip[w]), std::abs(p.sidewaysSlip[w])});
        }
    // Without points t0 is still infinite and the axis becomes 0 to 1. A single instant is widened
    // to one second below, because Panel::X divides by the span.
    if (!std::isfinite(t0)) t0 = 0, t1 = 1;
    if (!(t1 > t0)) t1 = t0 + 1;
    // A drive from 0.02 to 60 s starts at 0, while a window from 40 to 100 s keeps its 40, which
    // is not below 3.
    if (t0 > 0 && t0 < 0.05 * (t1 - t0)) t0 = 0; // a drive from its start reads from 0 s
    l.t0 = t0, l.t1 = t1;

    // Gear, pedals and assists pass nice as false because their limits are exact: rounding to tick
    // steps would spoil the half-gear margins and the one-unit assist lanes.
    auto add = [&](std::string title, std::string unit, double lo, double hi, bool nice) {
        Panel p;
        p.title = std::move(title), p.unit = std::move(unit);
        if (nice) NiceRange(lo, hi, 5);
        p.min = lo, p.max = hi;
        p.left = kLeft, p.right = l.width - kRight;
        p.top = kTop + static_cast<double>(l.panels.size()) * (kPanelHeight + kGap);
        p.bottom = p.top + kPanelHeight;
        l.panels.push_back(std::move(p));
    };
    // Five percent of headroom keeps the peak off the frame, and the lower bound stops a parked
    // car's noise from filling the panel. A top speed of 200 gives 210, then 250 after rounding.
    add("Speed", "km/h", 0, std::max(10.0f, maxSpeed * 1.05f), true);
    add("Engine speed", "rpm", 0, std::max(1000.0f, maxRpm * 1.05f), true);
    add("Gear", "", minGear - 0.5, maxGear + 0.5, false);
    add("Throttle (solid) and brake (dashed)", "0..1", 0, 1.05, false);
    // All four wheels share one range that is symmetric about zero, so their panels can be
    // compared directly.
    const double slip = std::max(0.1f, slipMax * 1.1f);
    for (const char* name : kWheelNames)
        add(std::string("Slip, ") + name + " wheel: forward (solid), sideways (dashed)", "", -slip, slip,
            true);
    add("Assists active", "", 0, 3, false);
    l.height = static_cast<int>(l.panels.back().bottom + kGap + kBottom);
    return l;
}

bool TelemetryPlot::Write(const std::string& path, std::string& error, const std::string& title,
                          int width) const {
    bool any = false;
    for (const Vehicle& v : vehicles_) any = any || !v.points.empty();
    // Checked before any cairo object exists, so this return has nothing to release.
    if (!any) return error = "the plot has no telemetry to draw", false;

    const Layout l = ComputeLayout(width);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.width, l.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    // Title and legend: one colour per vehicle.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, kLeft, 18, title, 18, 0, 0, true);
    double lx = l.width - kRight;
    // The legend is laid out from the right edge leftwards, so walking the vehicles backwards
    // makes it read in their stored order.
    for (auto v = vehicles_.rbegin(); v != vehicles_.rend(); ++v) {
        const std::string name = "vehicle " + std::to_string(v->index);
        // Cairo measures with the current font, which is still the bold title font on the first
        // pass, so the label's font is set before its width is taken.
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 13);
        cairo_text_extents_t e;
        cairo_text_extents(cr, name.c_str(), &e);
        lx -= e.width;
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        Text(cr, lx, 22, name, 13);
        double r, g, b;
        VehicleColour(v->index, r, g, b);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, lx - 30, 29);
        cairo_line_to(cr, lx - 6, 29);
        cairo_stroke(cr);
        // Skips the 30 pixels that hold the colour line and leaves 18 before the next name.
        lx -= 48;
    }

    const double tStep = NiceStep(l.t1 - l.t0, 10);
    for (size_t pi = 0; pi < l.panels.size(); ++pi) {
        const Panel& p = l.panels[pi];
        // Frame, grid and ticks.
        cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
        cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1);
        // The assists panel is the last one and the gear panel the third, as added by
        // ComputeLayout.
        const bool assists = pi + 1 == l.panels.size(), gear = pi == 2;
        const double vStep = gear ? 1 : NiceStep(p.max - p.min, 5);
        // Gear ticks fall on whole gears: an axis from -1.5 to 5.5 starts at -1 and is labelled R,
        // N, 1 and so on up to 5.
        const double vFirst = gear ? std::ceil(p.min) : std::ceil(p.min / vStep - 1e-9) * vStep;
        if (!assists)
            for (double v = vFirst; v <= p.max + 1e-9; v += vStep) {
                // The half pixel puts a one-pixel line on the centre of a pixel row, which keeps
                // it sharp instead of smeared over two rows.
                const double y = std::round(p.Y(v)) + 0.5;
                cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
                cairo_move_to(cr, p.left, y);
                cairo_line_to(cr, p.right, y);
                cairo_stroke(cr);
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                cairo_move_to(cr, p.left - 5, y);
                cairo_line_to(cr, p.left, y);
                cairo_stroke(cr);
                std::string label = gear ? (v < 0 ? "R" : v == 0 ? "N" : TickText(v, 1)) : TickText(v, vStep);
                Text(cr, p.left - 8, y, label, 11, 1, 0.5);
            }
        for (double t = std::ceil(l.t0 / tStep - 1e-9) * tStep; t <= l.t1 + 1e-9; t += tStep) {
            const double x = std::round(p.X(t, l.t0, l.t1)) + 0.5;
            cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
            cairo_move_to(cr, x, p.top);
            cairo_line_to(cr, x, p.bottom);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_move_to(cr, x, p.bottom);
            cairo_line_to(cr, x, p.bottom + 5);
            cairo_stroke(cr);
            Text(cr, x, p.bottom + 8, TickText(t, tStep), 11, 0.5, 0);
        }
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 1.5);
        cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
        cairo_stroke(cr);
        Text(cr, p.left, p.top - 6, p.title, 13, 0, 1, true);
        Text(cr, p.right, p.bottom + 22, "time (s)", 11, 1, 0);
        if (!p.unit.empty()) {
            // The rotation makes the unit read upwards; save and restore keep the moved axes from
            // affecting later drawing.
            cairo_save(cr);
            cairo_translate(cr, 24, (p.top + p.bottom) / 2);
            cairo_rotate(cr, -M_PI / 2);
            Text(cr, 0, 0, p.unit, 12, 0.5, 0.5);
            cairo_restore(cr);
        }
        if (assists) {
            // Listed from the bottom up, because Panel::Y rises with the value and lane 0 is the
            // lowest. The lane test in the bar drawing uses the same order.
            const char* names[] = {"ESP", "TCS", "ABS"};
            for (int lane = 0; lane < 3; ++lane)
                Text(cr, p.left - 8, p.Y(lane + 0.5), names[lane], 11, 1, 0.5);
        }

        // The traces, clipped to the panel.
        cairo_save(cr);
        cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
        // A cairo clip can only be narrowed, so the surrounding save and restore are what let the
        // next panel draw outside this one.
        cairo_clip(cr);
        for (size_t vi = 0; vi < vehicles_.size(); ++vi) {
            const Vehicle& v = vehicles_[vi];
            double r, g, b;
            VehicleColour(v.index, r, g, b);
            cairo_set_source_rgb(cr, r, g, b);
            // Strokes one quantity as a single path, so dashes run on evenly across the points.
            // The dash is set on each call, since it would otherwise carry over from the previous
            // trace. A vehicle with one point draws no line.
            auto trace = [&](auto value, bool dashed) {
                const double dash[] = {6, 4};
                cairo_set_dash(cr, dashed ? dash : nullptr, dashed ? 2 : 0, 0);
                cairo_set_line_width(cr, 1.6);
                bool first = true;
                for (const Point& q : v.points) {
                    const double x = p.X(q.t, l.t0, l.t1), y = p.Y(value(q));
                    if (first)
                        cairo_move_to(cr, x, y), first = false;
                    else
                        cairo_line_to(cr, x, y);
                }
                cairo_stroke(cr);
            };
            switch (pi) {
            case 0:
                trace([](const Point& q) { return q.speed; }, false);
                break;
            case 1:
                trace([](const Point& q) { return q.rpm; }, false);
                break;
            case 2:
                trace([](const Point& q) { return q.gear; }, false);
                break;
            case 3:
                trace([](const Point& q) { return q.throttle; }, false);
                trace([](const Point& q) { return q.brake; }, true);
                break;
            case 4:
            case 5:
            case 6:
            case 7: {
                const size_t w = pi - 4;
                trace([w](const Point& q) { return q.forwardSlip[w]; }, false);
                trace([w](const Point& q) { return q.sidewaysSlip[w]; }, true);
                break;
            }
            default: {
                // One lane per assist, split between the vehicles; a bar wherever it acted.
                const double laneShare = 0.8 / static_cast<double>(vehicles_.size());
                for (int lane = 0; lane < 3; ++lane) {
                    const double yTop = p.Y(lane + 0.9 - laneShare * static_cast<double>(vi));
                    const double yBottom = p.Y(lane + 0.9 - laneShare * static_cast<double>(vi + 1));
                    for (size_t k = 0; k < v.points.size(); ++k) {
                        const Point& q = v.points[k];
                        const bool on = lane == 0 ? q.esp : lane == 1 ? q.tcs : q.abs;
                        if (!on) continue;
                        // A bar lasts until the next point. The last point has none, and its zero
                        // width is raised to one pixel below, which also keeps very short activity
                        // visible.
                        const double tNext = k + 1 < v.points.size() ? v.points[k + 1].t : q.t;
                        const double x0 = p.X(q.t, l.t0, l.t1), x1 = p.X(tNext, l.t0, l.t1);
                        cairo_rectangle(cr, x0, yTop, std::max(1.0, x1 - x0), yBottom - yTop);
                    }
                    cairo_fill(cr);
                }
            }
            }
        }
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_restore(cr);
    }

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // The status is kept in a variable so that the surface can be destroyed on both outcomes
    // before the result is reported.
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return error = "cannot write the plot " + path + ": " + cairo_status_to_string(status), false;
    return true;
}

} // namespace orvik_sim
