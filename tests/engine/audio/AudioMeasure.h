#pragma once
// Measuring rendered sound in tests: spectra, dominant frequencies, band energies, levels.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace audio_measure {

/// The left channel (or the mean of both) of interleaved stereo.
inline std::vector<float> Mono(const std::vector<float>& stereo, size_t from = 0, size_t frames = SIZE_MAX) {
    std::vector<float> m;
    const size_t total = stereo.size() / 2;
    for (size_t i = from; i < total && i - from < frames; ++i)
        m.push_back(0.5f * (stereo[2 * i] + stereo[2 * i + 1]));
    return m;
}

inline double Rms(const std::vector<float>& x, size_t from = 0, size_t count = SIZE_MAX) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < x.size() && n < count; ++i, ++n) sum += double(x[i]) * x[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

/// Power spectrum (|X|^2 per bin, Hann window) of the first power-of-two samples of x.
inline std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t& fftSize) {
    size_t n = 1;
    while (n * 2 <= x.size()) n *= 2;
    fftSize = n;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = x[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n)));
    for (size_t i = 1, j = 0; i < n; ++i) { // bit reversal
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> p(n / 2);
    for (size_t i = 0; i < n / 2; ++i) p[i] = std::norm(a[i]);
    return p;
}

/// Frequency (Hz) of the strongest spectral peak between lo and hi, refined between bins.
inline double DominantFrequency(const std::vector<float>& x, double rate, double lo, double hi) {
    size_t n = 0;
    const std::vector<double> p = PowerSpectrum(x, n);
    const double binHz = rate / double(n);
    size_t best = 0;
    for (size_t i = std::max<size_t>(1, size_t(lo / binHz)); i < p.size() - 1 && double(i) * binHz <= hi; ++i)
        if (best == 0 || p[i] > p[best]) best = i;
    if (best == 0) return 0;
    // Parabolic interpolation on the log power of the peak and its neighbours.
    const double a = std::log(p[best - 1] + 1e-30), b = std::log(p[best] + 1e-30),
                 c = std::log(p[best + 1] + 1e-30);
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return (double(best) + (std::isfinite(offset) ? offset : 0.0)) * binHz;
}

/// Share of the signal's energy at or above `hz`.
inline double EnergyShareAbove(const std::vector<float>& x, double rate, double hz) {
    size_t n = 0;
    const std::vector<double> p = PowerSpectrum(x, n);
    double above = 0, total = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        total += p[i];
        if (double(i) * rate / double(n) >= hz) above += p[i];
    }
    return total > 0 ? above / total : 0.0;
}

} // namespace audio_measure
