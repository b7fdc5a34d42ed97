/*
 * Converts between WAV bytes and interleaved float samples. ParseWav walks the chunks of a file
 * held in memory, remembers the format chunk and returns as soon as it has decoded the sample
 * data. Writing has two paths that share Header16 and PutSamples: WriteWav16 builds the whole file
 * in memory, while WavWriter goes through Open, Write and Close, starting with zero sizes in the
 * header and patching them at the end.
 */
#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& b, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

} // namespace

bool ParseWav(const std::vector<uint8_t>& bytes, WavData& out, std::string& why) {
    // Cleared first, so a failed parse leaves empty data rather than an earlier result.
    out = WavData{};
    // The length test comes first because the tags are compared at offsets 0 and 8. In these
    // returns the comma operator sets `why` and then yields false.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4))
        return why = "not a RIFF/WAVE file", false;
    size_t at = 12;
    bool haveFormat = false;
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = U32(chunk + 4);
        const size_t body = at + 8;
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        // The data chunk is let through here because its own check below reports how many sample
        // bytes are present.
        if (body + size > bytes.size() && !isData)
            return why = "truncated (a chunk runs past the end of the file)", false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return why = "format chunk too short", false;
            const uint8_t* f = bytes.data() + body;
            format = U16(f);
            channels = U16(f + 2);
            rate = U32(f + 4);
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            if (format == kFormatExtensible) {
                // The sub-format GUID starts with the plain format code.
                if (size < 40) return why = "extensible format chunk too short", false;
                format = U16(f + 24);
            }
            haveFormat = true;
        } else if (isData) {
            if (!haveFormat) return why = "sample data before the format chunk", false;
            if (format != kFormatPcm)
                return why = "not integer PCM (format code " + std::to_string(format) + ")", false;
            if (channels < 1 || channels > 2)
                return why = std::to_string(channels) + " channels (1 or 2 are read)", false;
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return why = std::to_string(bits) + "-bit samples (8, 16, 24 or 32 are read)", false;
            if (rate < 1000 || rate > 384000)
                return why = "sample rate " + std::to_string(rate) + " Hz", false;
            const size_t width = bits / 8u;
            // A 24-bit stereo frame must be 3 * 2 = 6 bytes. This also guarantees that the
            // division by blockAlign below is not by zero.
            if (blockAlign != width * channels) return why = "inconsistent block alignment", false;
            if (body + size > bytes.size())
                return why = "truncated (" + std::to_string(bytes.size() - body) + " of " +
                             std::to_string(size) + " bytes of samples)",
                       false;
            // Rounds down, so an incomplete last frame is dropped: 10 bytes with 4-byte frames
            // give 2 frames.
            const size_t frames = size / blockAlign;
            out.samples.resize(frames * channels);
            const uint8_t* p = bytes.data() + body;
            for (size_t i = 0; i < out.samples.size(); ++i, p += width) {
                float v = 0;
                switch (bits) {
                case 8:
                    // 8-bit samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0
                    // and 255 becomes about 0.992.
                    v = (float(p[0]) - 128.0f) / 128.0f;
                    break;
                case 16:
                    v = float(int16_t(U16(p))) / 32768.0f;
                    break;
                case 24: {
                    // The three bytes fill the top of the word, so the shift back down by 8
                    // extends the sign: FF FF FF becomes 0xFFFFFF00, then -1.
                    const int32_t s24 =
                        int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                    v = float(s24) / 8388608.0f;
                    break;
                }
                default:
                    // Double holds every 32-bit integer exactly, so rounding happens only in the
                    // final conversion to float.
                    v = float(double(int32_t(U32(p))) / 2147483648.0);
                    break;
                }
                out.samples[i] = v;
            }
            out.frequency = int(rate);
            out.channels = channels;
            return true;
        }
        // Chunks start on even offsets: a 5-byte body is followed by one pad byte that its size
        // does not count.
        at = body + size + (size & 1u);
    }
    return why = haveFormat ? "no sample data (truncated?)" : "no format chunk", false;
}

namespace {
// Builds a 44-byte header. The RIFF size leaves out the first 8 bytes, hence 36 plus the data. At
// 48000 Hz stereo the byte rate is 192000 and the frame size 4.
std::vector<uint8_t> Header16(int frequency, int channels, uint32_t dataBytes) {
    std::vector<uint8_t> b;
    b.reserve(44);
    PutTag(b, "RIFF");
    Put32(b, 36 + dataBytes);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, kFormatPcm);
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(frequency));
    Put32(b, uint32_t(frequency * channels * 2));
    Put16(b, uint16_t(channels * 2));
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataBytes);
    return b;
}
void PutSamples(std::vector<uint8_t>& b, const float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float s = samples[i];
        // NaN and infinities become silence, since clamp passes NaN through and lround has no
        // defined result for it. The scale is symmetric: 1 gives 32767 and -1 gives -32767.
        const float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        Put16(b, uint16_t(int16_t(std::lround(c * 32767.0f))));
    }
}
} // namespace

// Completes a file left open, but the error text is lost; call Close directly to learn whether
// writing succeeded.
WavWriter::~WavWriter() {
    std::string ignored;
    if (file_) Close(ignored);
}

bool WavWriter::Open(const std::string& file, int frequency, int channels, std::string& why) {
    if (file_) Close(why);
    file_ = std::fopen(file.c_str(), "wb");
    if (!file_) return why = "cannot write " + file, false;
    name_ = file;
    dataBytes_ = 0;
    const std::vector<uint8_t> h = Header16(frequency, channels, 0);
    // After a failed header write the file stays open with failed_ set, so a later Close also
    // returns false.
    failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
    return !failed_ || (why = "cannot write " + file, false);
}

void WavWriter::Write(const float* samples, size_t count) {
    if (!file_ || count == 0) return;
    std::vector<uint8_t> b;
    b.reserve(count * 2);
    PutSamples(b, samples, count);
    // Once a write has failed, the short circuit skips all further ones, and Close reports the
    // failure.
    failed_ = failed_ || std::fwrite(b.data(), 1, b.size(), file_) != b.size();
    dataBytes_ += b.size();
}

bool WavWriter::Close(std::string& why) {
    if (!file_) return true;
    // The RIFF sizes are 32-bit: a longer recording keeps the largest size that fits.
    const uint32_t data = uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFull - 36));
    std::vector<uint8_t> sizes;
    Put32(sizes, 36 + data);
    // Offsets 4 and 40 are where Header16 puts the RIFF size and the data size; a change to its
    // layout must be matched here.
    bool ok = !failed_ && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(sizes.data(), 1, 4, file_) == 4;
    sizes.clear();
    Put32(sizes, data);
    ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(sizes.data(), 1, 4, file_) == 4;
    // fclose comes first in the expression so that the file is closed even after an earlier
    // failure. Its result counts because buffered bytes may only reach the disk now.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) why = "cannot write " + name_;
    return ok;
}

bool WriteWav16(const std::string& file, int frequency, int channels, const std::vector<float>& samples,
                std::string& why) {
    std::vector<uint8_t> b = Header16(frequency, channels, uint32_t(samples.size() * 2));
    PutSamples(b, samples.data(), samples.size());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return why = "cannot write " + file, false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // Closing is tested before `ok`, so a short write does not leak the file handle.
    if (std::fclose(f) != 0 || !ok) return why = "cannot write " + file, false;
    return true;
}

} // namespace engine
