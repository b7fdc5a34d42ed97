// The OpenAL Soft output. Every voice is an OpenAL source placed relative to the listener, with
// OpenAL's own distance model and Doppler turned off: the audio system has already worked the
// attenuation and shift into the gain and pitch, so OpenAL only pans and mixes. Spatial blend
// reaches the panning through the source radius (a radius as large as the distance is heard all
// around). Buffers are made per clip, filter chain and loop mode, and freed when the clip is gone.
#define AL_ALEXT_PROTOTYPES
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Hands out voices as one-based ids into a vector of slots, each holding an OpenAL source that is
// kept and reused after its voice is freed. Start picks or builds a 16-bit buffer through
// BufferFor, binds it and plays; Set then sends just the parameters that differ from the values
// cached in the slot. Set, SetPaused, Finished and Offset do not select the context themselves, so
// they count on an earlier call such as BeginUpdate having made it current. The object owns the
// device and context and closes both when destroyed.
class OpenALBackend final : public AudioBackend {
public:
    OpenALBackend(ALCdevice* device, ALCcontext* context, bool offline)
        : device_(device), context_(context), offline_(offline) {
        // The distance model, Doppler factor and extension queries below act on the current
        // context, so it has to be selected first.
        MakeCurrent();
        alDistanceModel(AL_NONE);
        alDopplerFactor(0.0f);
        deferred_ = alIsExtensionPresent("AL_SOFT_deferred_updates");
        radius_ = alIsExtensionPresent("AL_EXT_SOURCE_RADIUS");
        const ALCchar* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
        description_ = offline_ ? "OpenAL Soft loopback" : std::string("OpenAL Soft: ") + (name ? name : "?");
    }

    // Tears down in dependency order: sources go before buffers because OpenAL refuses to delete a
    // buffer still attached to a source, and the context is released before it is destroyed and
    // its device closed.
    ~OpenALBackend() override {
        MakeCurrent();
        for (Voice& v : voices_)
            if (v.source) {
                alSourceStop(v.source);
                alDeleteSources(1, &v.source);
            }
        for (Buffer& b : buffers_) alDeleteBuffers(1, &b.id);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    int NewVoice() override {
        MakeCurrent();
        size_t i = 0;
        while (i < voices_.size() && voices_[i].used) ++i;
        // Growing the vector can move the slots, so a Voice pointer obtained from Get must not be
        // held across a call to NewVoice.
        if (i == voices_.size()) voices_.emplace_back();
        Voice& v = voices_[i];
        if (!v.source) {
            // Clears any stale error, which would otherwise be mistaken below for a failure to
            // create the source.
            alGetError();
            alGenSources(1, &v.source);
            if (alGetError() != AL_NO_ERROR) {
                // The slot stays behind unused with no source, so a later call finds it again and
                // retries the creation.
                v.source = 0;
                return 0; // out of sources: the system keeps this one's clock without a voice
            }
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
            alSourcef(v.source, AL_MAX_GAIN, 1.0f);
        }
        // Keeps the source but resets the cached values to their out-of-range defaults, so the
        // first Set of the new voice sends gain, pitch and direction whatever the previous user
        // left there.
        v = Voice{v.source};
        v.used = true;
        // Ids start at 1 because 0 means no voice: slot 0 is handed out as id 1.
        return static_cast<int>(i) + 1;
    }

    void FreeVoice(int id) override {
        Voice* v = Get(id);
        if (!v) return;
        MakeCurrent();
        alSourceStop(v->source);
        // Detaching the buffer lets it be deleted later even though the source itself lives on for
        // the next voice.
        alSourcei(v->source, AL_BUFFER, 0);
        v->used = false;
    }

    void Start(int id, const std::shared_ptr<AudioClip>& clip, const std::vector<BiquadSpec>& filters,
               bool loop, bool positional, double offset) override {
        Voice* v = Get(id);
        if (!v || !clip) return;
        MakeCurrent();
        const ALuint buffer = BufferFor(clip, filters, loop, positional);
        // A playing or paused source does not accept a new buffer, so it is stopped before the
        // binding changes.
        alSourceStop(v->source);
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        v->loop = loop;
        v->frequency = clip->frequency();
        // Whole samples: a new copy of the same clip carries on sample-exactly.
        const ALint sample = static_cast<ALint>(std::llround(offset * v->frequency));
        // An offset at or past the end is dropped and the clip plays from its beginning. At 44100
        // Hz an offset of 0.5 s becomes sample 22050.
        if (sample > 0 && sample < clip->frames()) alSourcei(v->source, AL_SAMPLE_OFFSET, sample);
        alSourcePlay(v->source);
        v->paused = false;
    }

    void Set(int id, const VoiceParams& p) override {
        Voice* v = Get(id);
        if (!v) return;
        if (std::fabs(p.gain - v->gain) > 1e-5f) alSourcef(v->source, AL_GAIN, v->gain = p.gain);
        // OpenAL accepts only positive pitch, so a rate of 0 is sent as 0.001; stopping the sound
        // altogether is the job of SetPaused.
        const float pitch = std::clamp(p.pitch, 1e-3f, 10.0f);
        if (std::fabs(pitch - v->pitch) > 1e-5f) alSourcef(v->source, AL_PITCH, v->pitch = pitch);
        // Listener space to OpenAL's right-handed frame: forward is -z there.
        const Vector3 d{p.direction.x, p.direction.y, -p.direction.z};
        // The threshold is on the squared distance, so movements up to about 0.0001 are not sent.
        if ((d - v->direction).sqrMagnitude() > 1e-8f) {
            v->direction = d;
            alSource3f(v->source, AL_POSITION, d.x, d.y, d.z);
        }
        if (radius_ && std::fabs(p.spread - v->spread) > 1e-4f)
            alSourcef(v->source, AL_SOURCE_RADIUS, v->spread = std::clamp(p.spread, 0.0f, 1.0f));
        if (p.loop != v->loop) alSourcei(v->source, AL_LOOPING, (v->loop = p.loop) ? AL_TRUE : AL_FALSE);
    }

    void SetPaused(int id, bool paused) override {
        Voice* v = Get(id);
        if (!v || v->paused == paused) return;
        ALint state = 0;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        if (paused && state == AL_PLAYING) alSourcePause(v->source);
        // Resumes a source only from the paused state: calling play on one that has reached its
        // end would start the clip over.
        if (!paused && state == AL_PAUSED) alSourcePlay(v->source);
        v->paused = paused;
    }

    bool Finished(int id) override {
        Voice* v = Get(id);
        if (!v) return true;
        ALint state = 0;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        // A paused source reports AL_PAUSED and so does not count as finished, while an unknown or
        // freed id does, through the early return above.
        return state == AL_STOPPED;
    }

    double Offset(int id) override {
        Voice* v = Get(id);
        if (!v) return 0;
        ALint sample = 0;
        alGetSourcei(v->source, AL_SAMPLE_OFFSET, &sample);
        // The frequency is 0 until Start has bound a clip, hence the guard against dividing by it.
        return v->frequency > 0 ? double(sample) / v->frequency : 0.0;
    }

    void BeginUpdate() override {
        MakeCurrent();
        // Holds back source changes until EndUpdate, so that one frame's voices change together in
        // the mix.
        if (deferred_) alDeferUpdatesSOFT();
    }
    void EndUpdate() override {
        if (deferred_) alProcessUpdatesSOFT();
    }

    bool Render(int frames, float* out) override {
        if (!offline_) return false;
        MakeCurrent();
        // Writes interleaved stereo, so the output needs room for 2 * frames floats; the format
        // was fixed when the context was created.
        alcRenderSamplesSOFT(device_, out, frames);
        return true;
    }

    bool isNull() const override { return false; }
    std::string describe() const override { return description_; }

private:
    struct Voice {
        ALuint source = 0;
        bool used = false;
        bool paused = false;
        bool loop = false;
        int frequency = 0; ///< of the clip bound, Hz
        // Values no caller normally sends, which makes the first comparison in Set see a change.
        float gain = -1.0f, pitch = -1.0f, spread = -1.0f;
        Vector3 direction{1e9f, 0, 0};
    };
    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        const AudioClip* raw = nullptr;
        std::vector<BiquadSpec> filters;
        bool loop = false;
        bool mono = false;
        ALuint id = 0;
    };

    void MakeCurrent() {
        if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
    }

    // Turns an id into its slot, or null for an id that is out of range, freed or without a
    // source.
    Voice* Get(int id) {
        if (id <= 0 || static_cast<size_t>(id) > voices_.size()) return nullptr;
        Voice& v = voices_[static_cast<size_t>(id) - 1];
        return v.used && v.source ? &v : nullptr;
    }

    // Returns the cached buffer for this combination of clip, filters, loop key and mono flag, or
    // converts the samples and uploads a new one.
    ALuint BufferFor(const std::shared_ptr<AudioClip>& clip, const std::vector<BiquadSpec>& filters,
                     bool loop, bool positional) {
        // OpenAL pans mono buffers only, so a stereo clip needs a separate downmixed copy when it
        // is positional.
        const bool mono = positional || clip->channels() == 1;
        // The loop mode matters only to filtered copies (the filters warm up around the loop).
        const bool loopKey = loop && !filters.empty();
        // The expired check matters beside the address: a new clip may be allocated where a dead
        // one was and must not pick up its samples.
        for (const Buffer& b : buffers_)
            if (b.raw == clip.get() && !b.clip.expired() && b.filters == filters && b.loop == loopKey &&
                b.mono == mono)
                return b.id;
        // Clips that are gone free their buffers (no voice can hold one: voices keep their clip).
        std::erase_if(buffers_, [](Buffer& b) {
            if (!b.clip.expired()) return false;
            alDeleteBuffers(1, &b.id);
            return true;
        });

        std::vector<float> pcm = clip->samples();
        int channels = clip->channels();
        if (channels == 2 && mono) {
            // Averages in place, which works because the write index i never passes the read index
            // 2 * i. A pair of 1.0 and 0.0 becomes 0.5.
            for (size_t i = 0; i < pcm.size() / 2; ++i) pcm[i] = 0.5f * (pcm[2 * i] + pcm[2 * i + 1]);
            pcm.resize(pcm.size() / 2);
            channels = 1;
        }
        if (!filters.empty()) FilterSamples(pcm, channels, clip->frequency(), filters, loop);
        std::vector<int16_t> shorts(pcm.size());
        // Clamping comes first because filtering can push samples beyond full scale, which would
        // overflow 16 bits. 1.5 is stored as 32767 and -1.0 as -32767.
        for (size_t i = 0; i < pcm.size(); ++i)
            shorts[i] = static_cast<int16_t>(std::lround(std::clamp(pcm[i], -1.0f, 1.0f) * 32767.0f));

        Buffer b;
        b.clip = clip;
        b.raw = clip.get();
        b.filters = filters;
        b.loop = loopKey;
        b.mono = mono;
        alGenBuffers(1, &b.id);
        alBufferData(b.id, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, shorts.data(),
                     static_cast<ALsizei>(shorts.size() * sizeof(int16_t)), clip->frequency());
        buffers_.push_back(std::move(b));
        return buffers_.back().id;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    bool offline_;
    bool deferred_ = false;
    bool radius_ = false;
    std::string description_;
    std::vector<Voice> voices_;
    std::vector<Buffer> buffers_;
};

} // namespace

// From a successful return on, the backend owns the device and context; the failure exits after
// opening close the device themselves. In the return statements the comma operator sets the
// message and then yields null.
std::unique_ptr<AudioBackend> OpenOpenALBackend(bool offline, int sampleRate, const std::string& deviceName,
                                                std::string& why) {
    ALCdevice* device = nullptr;
    std::vector<ALCint> attributes;
    if (offline) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
            return why = "no ALC_SOFT_loopback", nullptr;
        device = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!device) return why = "the loopback device did not open", nullptr;
        if (!alcIsRenderFormatSupportedSOFT(device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            alcCloseDevice(device);
            return why = "stereo float at " + std::to_string(sampleRate) + " Hz is not supported", nullptr;
        }
        // Left without a terminating 0 on purpose, since the shared attributes appended below end
        // the list. With the limiter off, rendered floats may exceed 1.
        attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                      ALC_FLOAT_SOFT,           ALC_FREQUENCY,   sampleRate,
                      ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE};
    } else {
        device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
        if (!device)
            return why =
                       deviceName.empty() ? "the default device did not open" : deviceName + " did not open",
                   nullptr;
    }
    // Room for every source of a few dozen vehicles; the hardware-independent mixer allows it.
    const ALCint more[] = {ALC_MONO_SOURCES, 1024, ALC_STEREO_SOURCES, 64, ALC_HRTF_SOFT, ALC_FALSE, 0};
    attributes.insert(attributes.end(), std::begin(more), std::end(more));
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (!context) {
        alcCloseDevice(device);
        return why = "no OpenAL context", nullptr;
    }
    alcMakeContextCurrent(context);
    return std::make_unique<OpenALBackend>(device, context, offline);
}

} // namespace engine
