/*
 * Peak signal-to-noise ratio of two byte buffers, computed from their mean squared difference.
 */
#include "tests/support/cameras/dvrPsnr.h"

#include <cmath>

double dvrPsnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    double sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Empty or identical input returns 99 instead of dividing by zero.
    if (size == 0 || sum == 0)
        return 99.0;
    // For example, four bytes each off by 1 give a mean square of 1, and 10·log10(65025) ≈ 48.1
    // dB.
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(size)));
}
