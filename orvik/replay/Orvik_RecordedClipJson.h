#pragma once
// A recorded clip as a JSON file, for tools (orvik-sim --record / --replay):
//
//   {
//     "format": "orvik-clip",
//     "version": 1,
//     "recordName": "Recording_20261224_153000",
//     "fixedDeltaTime": 0.02,                 // s, the physics step it was recorded at
//     "inputs":     [{"throttleInput": 1, "brakeInput": 0, "steerInput": 0,
//                     "handbrakeInput": 0, "clutchInput": 0, "boostInput": 0}, ...],
//     "transforms": [{"position": [x, y, z], "rotation": [x, y, z, w]}, ...],
//     "rigids":     [{"velocity": [x, y, z], "angularVelocity": [x, y, z]}, ...]
//   }
//
// One entry per recorded physics step, the three arrays of the same length; metres, m/s, rad/s,
// world frame. Every number must be finite and every rotation of non-zero length.
#include "orvik/replay/Orvik_Recorder.h"

#include <string>

namespace Orvik_RecordedClipJson {

constexpr int kVersion = 1;

/// The clip as JSON text (the format above).
std::string Write(const Orvik_Recorder::RecordedClip& clip, float fixedDeltaTime);

/// Reads a clip; false with `error` naming the first bad entry ("inputs[12].steerInput: expected a
/// finite number"). `clip` is left untouched on failure.
bool Read(const std::string& text, Orvik_Recorder::RecordedClip& clip, float& fixedDeltaTime,
          std::string& error);

} // namespace Orvik_RecordedClipJson
