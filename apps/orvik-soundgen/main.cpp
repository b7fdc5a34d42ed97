// orvik-soundgen DIR: writes the game's clips as 16-bit 48 kHz mono WAV files into DIR.
#include "apps/orvik-soundgen/SoundSynth.h"
#include "engine/audio/WavFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes through a temporary file and a rename, so a reader (or a second build writing the same
/// bytes) never sees half a file; an unchanged file is not touched.
bool Publish(const fs::path& file, const fs::path& temp) {
    std::error_code ec;
    if (fs::exists(file, ec) && ReadAll(file) == ReadAll(temp)) {
        fs::remove(temp, ec);
        return true;
    }
    fs::rename(temp, file, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvik-soundgen DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string tag = "." + std::to_string(::getpid()) + ".tmp";
    std::string manifest;
    for (const orvik_sounds::Clip& clip : orvik_sounds::MakeAllClips()) {
        const fs::path file = dir / (fs::path(clip.name).filename().string() + ".wav");
        const fs::path temp = file.string() + tag;
        std::string why;
        if (!engine::WriteWav16(temp.string(), orvik_sounds::kRate, 1, clip.samples, why) ||
            !Publish(file, temp)) {
            std::fprintf(stderr, "orvik-soundgen: cannot write %s %s\n", file.string().c_str(), why.c_str());
            return 1;
        }
        manifest += clip.name + (clip.loop ? "\tloop\n" : "\tone-shot\n");
    }
    const fs::path list = dir / "manifest.txt", temp = list.string() + tag;
    std::ofstream(temp, std::ios::binary) << manifest;
    if (!Publish(list, temp)) return 1;
    // Ninja compares the manifest's time with the tool's: touch it even when unchanged.
    fs::last_write_time(list, fs::file_time_type::clock::now(), ec);
    return 0;
}
