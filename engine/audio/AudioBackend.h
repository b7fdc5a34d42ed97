#pragma once
// What the audio system asks of an output: voices that play a clip (through its filters) with a
// level, a rate and a direction. The null backend has no voices (the system then keeps each
// source's clock itself); the OpenAL backend plays to a device or renders to memory.
#include "engine/audio/AudioDsp.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip;

/// One voice's parameters for the current frame, in listener space (x right, y up, z forward).
struct VoiceParams {
    float gain = 0;      ///< 0..1, everything multiplied in
    float pitch = 1;     ///< > 0 (a voice at rate 0 is paused instead)
    Vector3 direction{}; ///< unit vector toward the source; zero = centred
    float spread = 0;    ///< 0 = a point, 1 = all around (spatial blend 0)
    bool loop = false;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// A new voice id, or 0 when the backend has none (null backend, or out of voices).
    virtual int NewVoice() { return 0; }
    virtual void FreeVoice(int /*voice*/) {}
    /// Binds the clip, filtered by `filters` (in order), and starts it at `offsetSeconds`. A stereo
    /// clip on a positional voice plays as mono.
    virtual void Start(int /*voice*/, const std::shared_ptr<AudioClip>& /*clip*/,
                       const std::vector<BiquadSpec>& /*filters*/, bool /*loop*/, bool /*positional*/,
                       double /*offsetSeconds*/) {}
    virtual void Set(int /*voice*/, const VoiceParams& /*params*/) {}
    virtual void SetPaused(int /*voice*/, bool /*paused*/) {}
    /// A voice without looping has reached the end of its clip.
    virtual bool Finished(int /*voice*/) { return false; }
    /// Seconds into the clip.
    virtual double Offset(int /*voice*/) { return 0; }
    /// Around one frame's updates (lets the output apply them together).
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    /// Offline output only: renders `frames` stereo frames of float samples into `out`.
    virtual bool Render(int /*frames*/, float* /*out*/) { return false; }
    virtual bool isNull() const { return true; }
    virtual std::string describe() const { return "null"; }
};

/// The OpenAL Soft output: the named (empty = default) device, or with `offline` the loopback
/// device rendering stereo float at `sampleRate`. Null with `why` set when it cannot be opened.
std::unique_ptr<AudioBackend> OpenOpenALBackend(bool offline, int sampleRate, const std::string& deviceName,
                                                std::string& why);

} // namespace engine
