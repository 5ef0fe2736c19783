#pragma once
// Short sounds and a looping tune for the data generator: mono 16-bit samples at 22050 Hz,
// built from plain sine partials with attack and release envelopes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

constexpr int kSampleRate = 22050;

struct Note {
    double startSeconds;
    double seconds;
    double frequency;
    double volume;           // 0..1
    double brightness = 0.3; // weight of the 2nd and 3rd partials
    double slideTo = 0;      // end frequency of a glide; 0 = none
};

class Track {
public:
    explicit Track(double seconds) : mSamples(size_t(seconds * kSampleRate), 0.0) { }

    void Add(const Note& n)
    {
        const double pi = 3.14159265358979323846;
        const size_t start = size_t(n.startSeconds * kSampleRate);
        const size_t count = size_t(n.seconds * kSampleRate);
        const double attack = std::min(0.01, n.seconds / 4), release = std::min(0.08, n.seconds / 2);
        double phase = 0;
        for (size_t i = 0; i < count && start + i < mSamples.size(); ++i) {
            const double t = double(i) / kSampleRate;
            const double f = n.slideTo > 0 ? n.frequency + (n.slideTo - n.frequency) * t / n.seconds : n.frequency;
            phase += 2 * pi * f / kSampleRate;
            const double env = std::min({1.0, t / attack, (n.seconds - t) / release}) * std::exp(-2.5 * t);
            const double wave =
                std::sin(phase) + n.brightness * (0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase));
            mSamples[start + i] += n.volume * env * wave / (1 + 0.75 * n.brightness);
        }
    }

    // 16-bit PCM, clipped.
    std::vector<int16_t> Pcm() const
    {
        std::vector<int16_t> out(mSamples.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(std::lround(std::clamp(mSamples[i], -1.0, 1.0) * 32000));
        return out;
    }

private:
    std::vector<double> mSamples;
};

// A RIFF WAVE file of the samples.
inline std::string WaveFile(const std::vector<int16_t>& pcm)
{
    std::string w;
    auto u32 = [&w](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w.push_back(char(v >> (8 * i) & 0xFF));
    };
    auto u16 = [&w](uint16_t v) {
        w.push_back(char(v & 0xFF));
        w.push_back(char(v >> 8));
    };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    w += "RIFF";
    u32(36 + bytes);
    w += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kSampleRate);
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    w += "data";
    u32(bytes);
    for (int16_t s : pcm)
        u16(static_cast<uint16_t>(s));
    return w;
}

// Equal temperament: semitones from A4 (440 Hz).
inline double Pitch(int semitones)
{
    return 440.0 * std::pow(2.0, semitones / 12.0);
}

// One sound the generator writes: its path below the output folder, its length, and the
// function that fills it.
struct Sound {
    const char* path;
    double seconds;
    void (*synth)(Track&);
};

} // namespace datagen
