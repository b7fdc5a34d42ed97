/*
 * Checks loading of clips from WAV files on disk. TempRoot points the process-wide resource root
 * at a scratch directory, so it has to stay alive while clips are loaded. Files get there through
 * the engine's own writer or as raw bytes, and are then loaded by resource path without the
 * extension. One test compares samples and format after a round trip; the other spoils a good file
 * in several ways and checks the log and the empty clip that results.
 */
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct TempRoot {
    // The process id keeps test processes running side by side apart. Two roots in one process
    // would share the directory, and the first to go would delete it.
    fs::path dir = fs::temp_directory_path() / ("orvik-audio-" + std::to_string(::getpid()));
    TempRoot() {
        fs::create_directories(dir / "Sounds");
        engine::Resources::SetRoot(dir);
    }
    ~TempRoot() {
        engine::Resources::SetRoot({});
        // With an error code a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before a later load.
        std::ofstream(dir / "Sounds" / (name + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> Read(const std::string& name) const {
        std::ifstream in(dir / "Sounds" / (name + ".wav"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace

TEST(AudioClip, WavRoundTripAndLength) {
    TempRoot root;
    // 4800 interleaved samples in 2 channels are 2400 frames, which at 24000 Hz last 0.1 s.
    std::vector<float> s(4800);
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(float(i) * 0.05f);
    std::string why;
    ASSERT_TRUE(engine::WriteWav16((root.dir / "Sounds" / "Tone.wav").string(), 24000, 2, s, why)) << why;
    auto clip = engine::AudioClip::Load("Sounds/Tone");
    ASSERT_FALSE(clip->empty());
    EXPECT_EQ(clip->frequency(), 24000);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frames(), 2400);
    EXPECT_NEAR(clip->length(), 0.1f, 1e-6);
    for (size_t i = 0; i < s.size(); ++i) ASSERT_NEAR(clip->samples()[i], s[i], 1.0 / 32767) << i;
    EXPECT_EQ(engine::AudioClip::Load("Sounds/Tone"), clip); // cached by path
}

// Missing, truncated, non-PCM and non-WAV files: one clear line naming the file, then silence.
TEST(AudioClip, BadFilesGiveOneLineAndASilentClip) {
    TempRoot root;
    std::string why;
    ASSERT_TRUE(engine::WriteWav16((root.dir / "Sounds" / "Good.wav").string(), 48000, 1,
                                   std::vector<float>(1000, 0.1f), why));
    const std::vector<uint8_t> good = root.Read("Good");
    // 1000 mono 16-bit samples need 2000 bytes, so a 200-byte prefix ends inside the sample data.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 200);
    std::vector<uint8_t> floats = good;
    // The format code follows the 12-byte RIFF header and the 8-byte chunk header: 12 + 8 = 20.
    floats[20] = 3; // IEEE float format code
    root.Write("Truncated", truncated);
    root.Write("Float", floats);
    root.Write("Text", {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        const char* path;
        const char* says;
    } cases[] = {{"Sounds/Missing", "no content"},
                 {"Sounds/Truncated", "truncated"},
                 {"Sounds/Float", "not integer PCM"},
                 {"Sounds/Text", "not a RIFF/WAVE"}};
    for (const Case& c : cases) {
        engine::LogCapture log;
        auto clip = engine::AudioClip::Load(c.path);
        EXPECT_TRUE(clip->empty()) << c.path;
        EXPECT_EQ(clip->length(), 0.0f);
        ASSERT_EQ(log.lines().size(), 1u) << c.path;
        EXPECT_NE(log.lines()[0].find(c.path), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.says), std::string::npos) << log.lines()[0];
        EXPECT_EQ(log.lines()[0].rfind("Orvik: ", 0), 0u);
        // The capture is still open, so a second report for the same path would raise the count to
        // 2.
        engine::AudioClip::Load(c.path);
        EXPECT_EQ(log.lines().size(), 1u) << "logged again: " << c.path;
    }
}
