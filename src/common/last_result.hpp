// The last result of a pure function kept with its arguments, so that a call repeating them exactly
// returns it without evaluating again. Arguments compare bit for bit (0 and −0 are different
// arguments), so a kept result is exactly what the evaluation would give.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zirta {

template <std::size_t K>
class LastResult {
public:
    // f() for these arguments: kept from the previous call when it had the same arguments.
    template <class F>
    double operator()(const std::array<double, K>& args, F&& f) {
        bool kept = true;
        for (std::size_t j = 0; kept && j < K; ++j) kept = std::bit_cast<std::uint64_t>(args[j]) == key_[j];
        if (!kept) {
            value_ = f();
            for (std::size_t j = 0; j < K; ++j) key_[j] = std::bit_cast<std::uint64_t>(args[j]);
        }
        return value_;
    }

private:
    // An empty slot's key: the bits of a signalling NaN, which no arithmetic produces (an invalid
    // operation gives a quiet NaN), so no argument finds an empty slot kept.
    static constexpr std::uint64_t empty = 0x7ff4deadbeef0001;
    static constexpr std::array<std::uint64_t, K> empty_key() {
        std::array<std::uint64_t, K> key{};
        key.fill(empty);
        return key;
    }
    std::array<std::uint64_t, K> key_ = empty_key();
    double value_ = 0.0;
};

// std::pow(x, y) through a kept result.
inline double kept_pow(LastResult<2>& slot, double x, double y) {
    return slot({x, y}, [&] { return std::pow(x, y); });
}

// std::exp(x) through a kept result.
inline double kept_exp(LastResult<1>& slot, double x) {
    return slot({x}, [&] { return std::exp(x); });
}

}  // namespace zirta
