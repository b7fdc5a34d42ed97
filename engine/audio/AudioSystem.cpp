/*
 * Turns the state of the registered sources into calls on an audio backend, once per Update.
 * Update works out the listener's position, rotation and velocity and the time rate; UpdateSource
 * then computes gain, pitch and direction for a source, picks the filtered copy it needs, and
 * starts, sets or frees its voices between BeginUpdate and EndUpdate. A source and its system
 * refer to each other through system_, slot_ and sources_, so adding and removing must keep both
 * sides in step. Voice number 0 means no voice, and the clock kept here then decides when a clip
 * ends.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioFilter.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr float kSpeedOfSound = 343.0f; ///< m/s, air at 20 °C

/// FNV-1a over the filter chain (0 for no filters).
uint64_t FilterKey(const std::vector<BiquadSpec>& filters) {
    if (filters.empty()) return 0;
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    // Fields are mixed in chain order, so the same filters in another order give another key.
    for (const BiquadSpec& f : filters) {
        const int kind = static_cast<int>(f.kind);
        mix(&kind, sizeof kind);
        mix(&f.cutoff, sizeof f.cutoff);
        mix(&f.q, sizeof f.q);
    }
    // Setting the lowest bit keeps the key of a real chain from being 0, which stands for no
    // filters.
    return h | 1u;
}

} // namespace

// The listener as one update sees it. The defaults, at the origin, unrotated and still, are what
// sources are heard with when there is no active listener.
struct AudioSystem::Ears {
    Vector3 position{};
    Quaternion inverseRotation = Quaternion::identity();
    Vector3 velocity{};
};

AudioSystem::AudioSystem(World& world, AudioSystemOptions options)
    : world_(world), options_(std::move(options)) {
    options_.sampleRate = std::clamp(options_.sampleRate, 8000, 192000);
    if (options_.output != AudioOutput::Null) {
        std::string why;
        backend_ = OpenOpenALBackend(options_.output == AudioOutput::Offline, options_.sampleRate,
                                     options_.device, why);
        if (backend_) {
            output_ = options_.output;
        } else if (options_.output == AudioOutput::Device) {
            static std::atomic<bool> said{false};
            // The flag is shared by the whole process, so several systems without a device log
            // this once.
            if (!said.exchange(true)) Log("Orvik: no sound device (" + why + "); running silent");
        } else {
            LogError("Orvik: offline sound rendering is not available (" + why + ")");
        }
    }
    // The base class stands in when nothing was opened, so backend_ is never null and the calls on
    // it need no test.
    if (!backend_) backend_ = std::make_unique<AudioBackend>();
    description_ = backend_->describe();
    world_.AddSubsystem(this);
    // Picks up components that were activated before this system was on the world, when their
    // internalActivate found no system to register with.
    for (SceneObject* o : world_.objects()) {
        if (!o->activeInHierarchy()) continue;
        for (AudioSource* s : o->GetComponents<AudioSource>())
            if (s->enabled()) internalAdd(*s);
        for (AudioListener* l : o->GetComponents<AudioListener>())
            if (l->enabled()) internalAddListener(*l);
    }
}

// Clears the back pointers so that a source or listener outliving the system does not call into it
// when it is deactivated or destroyed. The loop resets the sources directly because internalRemove
// would reorder sources_ under it.
AudioSystem::~AudioSystem() {
    for (AudioSource* s : sources_) {
        FreeVoices(*s);
        s->system_ = nullptr;
        s->slot_ = -1;
    }
    sources_.clear();
    for (const Ref<AudioListener>& l : listeners_)
        if (l) l->system_ = nullptr;
    world_.RemoveSubsystem(this);
}

void AudioSystem::setListenerVolume(float volume) {
    listenerVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

void AudioSystem::internalAdd(AudioSource& s) {
    if (s.system_ == this) return;
    // A source belongs to one system at a time; leaving the old one frees the voices held on its
    // backend.
    if (s.system_) s.system_->internalRemove(s);
    s.system_ = this;
    s.slot_ = static_cast<int>(sources_.size());
    // Without an earlier position the first update takes the velocity as 0, not as a jump from an
    // old place.
    s.havePosition_ = false;
    sources_.push_back(&s);
}

void AudioSystem::internalRemove(AudioSource& s) {
    if (s.system_ != this || s.slot_ < 0) return;
    FreeVoices(s);
    const size_t slot = static_cast<size_t>(s.slot_);
    // Fills the gap with the last source, so removal takes constant time but changes the order:
    // removing B from A, B, C, D leaves A, D, C with D's slot_ now 1. When the removed source is
    // itself the last, the next line writes its slot_, so slot_ is set to -1 only afterwards.
    sources_[slot] = sources_.back();
    sources_[slot]->slot_ = static_cast<int>(slot);
    sources_.pop_back();
    s.system_ = nullptr;
    s.slot_ = -1;
}

void AudioSystem::internalAddListener(AudioListener& l) {
    if (l.system_ && l.system_ != this) l.system_->internalRemoveListener(l);
    l.system_ = this;
    // A listener already in the list keeps its place, which matters because Update uses the first
    // active one.
    for (const Ref<AudioListener>& r : listeners_)
        if (r.get() == &l) return;
    listeners_.emplace_back(&l);
}

void AudioSystem::internalRemoveListener(AudioListener& l) {
    // Also sweeps out references whose listener is gone.
    std::erase_if(listeners_, [&l](const Ref<AudioListener>& r) { return !r || r.get() == &l; });
    if (l.system_ == this) l.system_ = nullptr;
}

void AudioSystem::FreeVoices(AudioSource& s) {
    if (s.voice_) backend_->FreeVoice(s.voice_);
    if (s.fadingVoice_) backend_->FreeVoice(s.fadingVoice_);
    s.voice_ = s.fadingVoice_ = 0;
    s.voiceClip_.reset();
    // One-shots stay queued but are marked as not started, so if the source is updated again they
    // ask for a new voice.
    for (AudioSource::OneShot& shot : s.oneShots_) {
        if (shot.voice) backend_->FreeVoice(shot.voice);
        shot.voice = 0;
        shot.started = false;
    }
}

void AudioSystem::Update() {
    const auto wallStart = std::chrono::steady_clock::now();
    // Real time, not game time; the time scale enters separately through rate, so sources that
    // ignore it can still advance.
    const float dt = std::max(world_.time.unscaledDeltaTime, 0.0f);

    Ears ears;
    AudioListener* listener = nullptr;
    for (const Ref<AudioListener>& r : listeners_)
        if (r && r->isActiveAndEnabled()) {
            listener = r.get();
            break;
        }
    if (listener) {
        const Transform& t = listener->transform();
        ears.position = t.position();
        ears.inverseRotation = Quaternion::Inverse(t.rotation());
        // Velocity needs a position from the update before. The flag is dropped while there is no
        // listener, so a returning one does not get a false Doppler shift from its old position.
        if (haveListenerPosition_ && dt > 0) ears.velocity = (ears.position - lastListenerPosition_) / dt;
        lastListenerPosition_ = ears.position;
        haveListenerPosition_ = true;
    } else {
        haveListenerPosition_ = false;
    }

    const float timeScale =
        std::isfinite(world_.time.timeScale) ? std::max(world_.time.timeScale, 0.0f) : 1.0f;
    // A time scale of 0 makes the pitch 0, which UpdateSource treats as a hold, so sounds freeze
    // with the game unless they ignore the listener's pause.
    const float rate = options_.followTimeScale ? timeScale : 1.0f;
    const bool paused = listenerPaused_ || applicationPaused_;
    backend_->BeginUpdate();
    // Sources only ever leave the list from their own callbacks, never during this loop.
    for (AudioSource* s : sources_) UpdateSource(*s, ears, dt, rate, paused);
    backend_->EndUpdate();
    lastUpdateSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
}

// Brings one source up to date in a fixed order: gain and pitch, the hold decision, the filter
// chain and its key, the clip's voice, then the one-shots, which reuse the same parameters.
void AudioSystem::UpdateSource(AudioSource& s, const Ears& ears, float dt, float rate, bool listenerPaused) {
    if (s.fadingVoice_) { // faded out over the output rendered since the last update
        backend_->FreeVoice(s.fadingVoice_);
        s.fadingVoice_ = 0;
    }
    // An idle source gives up its voice and forgets its position, so movement while silent does
    // not count as speed when it next plays.
    if (!s.wantsPlay_ && s.oneShots_.empty()) {
        if (s.voice_) FreeVoices(s);
        s.havePosition_ = false;
        s.effectiveGain_ = s.effectivePitch_ = 0.0f;
        return;
    }

    // Where it is heard from: listener space, distance, motion.
    const Vector3 position = s.transform().position();
    Vector3 velocity{};
    if (s.havePosition_ && dt > 0) velocity = (position - s.lastPosition_) / dt;
    s.lastPosition_ = position;
    s.havePosition_ = true;
    const Vector3 toSource = position - ears.position;
    const float distance = toSource.magnitude();
    const float blend = s.spatialBlend_;

    // Level: volume, group, listener, then the inverse-distance attenuation blended in.
    float gain = s.mute_ ? 0.0f : s.volume_;
    if (s.group_) gain *= s.group_->EffectiveVolume();
    if (!s.ignoreListenerVolume_) gain *= listenerVolume_;
    if (blend > 0.0f) {
        // The floor of 1 mm avoids dividing 0 by 0 when the minimum distance is 0. With minimum 1,
        // maximum 500 and distance 4 the attenuation is 0.25; a blend of 0.5 then multiplies the
        // gain by 0.625.
        const float near = std::max(s.minDistance_, 1e-3f);
        const float far = std::max(s.maxDistance_, near);
        const float attenuation = near / std::clamp(distance, near, far);
        gain *= 1.0f + (attenuation - 1.0f) * blend;
    }

    // Rate: pitch, the Doppler shift f' = f (c + v_listener·u) / (c + v_source·u) with u the unit
    // vector from listener to source (both speeds scaled by the Doppler level and held well
    // below the speed of sound), and the game's time scale.
    float shift = 1.0f;
    if (blend > 0.0f && s.dopplerLevel_ > 0.0f && distance > 1e-3f) {
        const Vector3 u = toSource / distance;
        // With both speeds held to 171.5 m/s the divisor stays positive and the shift between 1/3
        // and 3. A listener approaching a still source at 34.3 m/s gets 377.3 / 343 = 1.1.
        const float limit = 0.5f * kSpeedOfSound;
        const float vl = std::clamp(Vector3::Dot(ears.velocity, u) * s.dopplerLevel_, -limit, limit);
        const float vs = std::clamp(Vector3::Dot(velocity, u) * s.dopplerLevel_, -limit, limit);
        shift = (kSpeedOfSound + vl) / (kSpeedOfSound + vs);
        if (!std::isfinite(shift)) shift = 1.0f;
    }
    const float pitch = s.pitch_ * shift * (s.ignoreListenerPause_ ? 1.0f : rate);
    // Written as !(pitch > 1e-4f) so that a NaN pitch also holds. Holding keeps the voice and the
    // clock where they are.
    const bool hold =
        s.paused_ || (listenerPaused && !s.ignoreListenerPause_) || !(pitch > 1e-4f) || !std::isfinite(gain);

    VoiceParams params;
    params.gain = hold ? 0.0f : gain;
    // A held voice is given a neutral pitch of 1, so the backend does not see a zero or NaN rate;
    // effectivePitch_ still reports 0.
    params.pitch = hold ? 1.0f : pitch;
    const Vector3 heard = ears.inverseRotation * toSource;
    // Stays the zero vector for a source that is not positional or sits on the listener, where
    // dividing by the distance has no meaning.
    params.direction = (blend > 0.0f && distance > 1e-4f) ? heard / distance : Vector3{};
    params.spread = 1.0f - blend;
    params.loop = s.loop_;
    s.effectiveGain_ = params.gain;
    s.effectivePitch_ = hold ? 0.0f : pitch;
    const bool positional = blend > 0.0f;

    // The epoch moves for a change to any filter on any object, so this may re-read an unchanged
    // chain; it then gets the same filtersKey_ as before.
    if (s.filterEpoch_ != AudioFilter::epoch()) {
        s.filters_.clear();
        for (AudioFilter* f : s.sceneObject().GetComponents<AudioFilter>())
            if (f->isActiveAndEnabled()) s.filters_.push_back(f->design());
        s.filtersKey_ = FilterKey(s.filters_);
        s.filterEpoch_ = AudioFilter::epoch();
        s.filterBand_ = 0;
        s.scaledFilters_ = s.filters_;
    }
    // Filters act on the clip before it is resampled, so a cutoff would move with the pitch; the
    // copy is filtered at cutoff / pitch instead, the pitch taken in bands of a sixth of an octave
    // (a new copy when the pitch leaves its band by a quarter band more, so it does not flip).
    if (!s.filters_.empty() && !hold) {
        constexpr float kBandsPerOctave = 6.0f;
        const float position = std::log2(pitch) * kBandsPerOctave;
        // Rounding alone would switch at 0.5, so 0.75 leaves a margin. Pitch 2 gives position 6
        // and band 6, scale 0.5: a 5000 Hz cutoff is filtered at 2500 and heard at 5000 when
        // played twice as fast.
        if (std::fabs(position - float(s.filterBand_)) > 0.75f) {
            s.filterBand_ = static_cast<int>(std::lround(position));
            const float scale = std::exp2(-float(s.filterBand_) / kBandsPerOctave);
            s.scaledFilters_ = s.filters_;
            for (BiquadSpec& f : s.scaledFilters_) f.cutoff *= scale;
        }
    }
    // Identifies the copy a voice must hold: filter chain, positional or not, looping or not, and
    // pitch band. A change in one of these makes the code below start a new copy. The 1000 keeps
    // the band term positive for low pitches, whose bands are negative.
    const uint64_t key = s.filtersKey_ ^ (positional ? 0x9e3779b97f4a7c15ull : 0) ^ (s.loop_ ? 0x51ull : 0) ^
                         (s.filters_.empty() ? 0 : uint64_t(s.filterBand_ + 1000) * 0x100000001b3ull);

    // The clip itself.
    if (s.wantsPlay_) {
        const std::shared_ptr<AudioClip>& clip = s.clip_;
        if (!clip || clip->empty()) {
            if (s.voice_) backend_->FreeVoice(s.voice_);
            s.voice_ = 0;
            s.voiceClip_.reset();
            // A looping source keeps wanting to play, so it starts once it is given a clip with
            // samples.
            if (!s.loop_) s.wantsPlay_ = false;
        } else {
            // While the backend has no voice to give, this asks again at each update. Clearing
            // voiceClip_ forces a Start, which then picks up at clock_ instead of at the
            // beginning.
            if (!s.voice_) {
                s.voice_ = backend_->NewVoice();
                s.voiceClip_.reset();
            }
            if (s.restart_ || s.voiceClip_ != clip || s.voiceFilterKey_ != key) {
                // The same clip in a new copy carries on from where the output has played it, on a
                // voice of its own that fades in while the old one fades out over the same stretch
                // of output (restarting one voice would fade it in from silence: a dip).
                const bool sameClip = s.voice_ && s.voiceClip_ == clip && !s.restart_;
                // Three cases: a restart begins at 0, a new copy of the same clip continues from
                // the backend's own position, and a voice gained late continues from clock_.
                double offset = s.restart_ ? 0.0 : sameClip ? backend_->Offset(s.voice_) : s.clock_;
                offset = std::clamp(offset, 0.0, double(clip->length()));
                // If no second voice is available, the existing one is restarted at the offset.
                // Otherwise the old voice moves to fadingVoice_ at gain 0 and is freed at the
                // start of the next update.
                if (sameClip && !s.fadingVoice_)
                    if (const int fresh = backend_->NewVoice()) {
                        VoiceParams out = params;
                        out.gain = 0.0f;
                        backend_->Set(s.voice_, out);
                        s.fadingVoice_ = s.voice_;
                        s.voice_ = fresh;
                    }
                if (s.voice_) backend_->Start(s.voice_, clip, s.scaledFilters_, s.loop_, positional, offset);
                s.voiceClip_ = clip;
                s.voiceFilterKey_ = key;
                s.restart_ = false;
                s.clock_ = offset;
            }
            if (s.voice_) {
                backend_->Set(s.voice_, params);
                backend_->SetPaused(s.voice_, hold);
            }
            // The clock counts seconds of clip, not of real time: 0.02 s at pitch 1.5 adds 0.03.
            if (!hold) s.clock_ += double(dt) * pitch;
            const double length = clip->length();
            bool finished = false;
            // With a voice the backend says when the clip has ended, since output can lag behind
            // the clock; without one the clock decides.
            if (s.voice_)
                finished = !s.loop_ && backend_->Finished(s.voice_);
            else if (s.loop_)
                s.clock_ = std::fmod(s.clock_, length);
            else
                finished = s.clock_ >= length;
            // Wraps by remainder, so a step longer than the clip still lands inside it: 5.5 s into
            // a 2 s loop becomes 1.5.
            if (s.loop_ && s.clock_ >= length) s.clock_ = std::fmod(s.clock_, length);
            if (finished) {
                backend_->FreeVoice(s.voice_);
                s.voice_ = 0;
                s.voiceClip_.reset();
                s.wantsPlay_ = false;
                s.clock_ = 0;
            }
        }
    } else if (s.voice_) {
        // Reached when the source was stopped while one-shots are still sounding: only the main
        // voice goes.
        backend_->FreeVoice(s.voice_);
        s.voice_ = 0;
        s.voiceClip_.reset();
    }

    // One-shots over it, each on a voice of its own.
    for (size_t i = 0; i < s.oneShots_.size();) {
        AudioSource::OneShot& shot = s.oneShots_[i];
        // A one-shot asks for a voice once. If it gets none it stays silent and is timed by its
        // clock. Its filters are those in force at the start; later changes do not reach it.
        if (!shot.started) {
            shot.voice = backend_->NewVoice();
            if (shot.voice) backend_->Start(shot.voice, shot.clip, s.scaledFilters_, false, positional, 0.0);
            shot.started = true;
        }
        if (shot.voice) {
            VoiceParams p = params;
            p.gain *= shot.scale;
            p.loop = false;
            backend_->Set(shot.voice, p);
            backend_->SetPaused(shot.voice, hold);
        }
        if (!hold) shot.clock += double(dt) * pitch;
        const bool finished = shot.voice ? backend_->Finished(shot.voice) : shot.clock >= shot.clip->length();
        if (finished) {
            if (shot.voice) backend_->FreeVoice(shot.voice);
            // The next entry moves into index i, so i advances only when nothing was erased.
            s.oneShots_.erase(s.oneShots_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

bool AudioSystem::RenderFrames(int64_t frames, std::vector<float>& out) {
    // Zero or negative counts succeed without rendering when the output is offline; any other
    // output returns false.
    if (output_ != AudioOutput::Offline || frames <= 0) return output_ == AudioOutput::Offline;
    const size_t start = out.size();
    // Appends after what out already holds, two floats per frame, so 100 frames add 200 values.
    out.resize(start + static_cast<size_t>(frames) * 2);
    constexpr int64_t kChunk = 4096;
    for (int64_t done = 0; done < frames;) {
        // Splits long requests: 10000 frames are rendered as 4096, 4096 and 1808.
        const int n = static_cast<int>(std::min(kChunk, frames - done));
        if (!backend_->Render(n, out.data() + start + static_cast<size_t>(done) * 2)) {
            // On failure out returns to its old size, dropping chunks already rendered, and
            // renderedFrames_ is left uncounted.
            out.resize(start);
            return false;
        }
        done += n;
    }
    renderedFrames_ += frames;
    return true;
}

bool AudioSystem::RenderUntil(double seconds, std::vector<float>& out) {
    // Rounds the absolute time and subtracts the frames already rendered, so rounding errors do
    // not add up. At 44100 Hz in steps of 1/144 s (306.25 frames) the third call ends at 919, not
    // at 3 × 306 = 918. A time already passed renders nothing.
    const int64_t target = std::llround(seconds * options_.sampleRate);
    return RenderFrames(target - renderedFrames_, out);
}

} // namespace engine
