// 1-based arrays, indexed a(i) and m(i, j) from 1 so that formulas can be written index for index.
// Bounds are checked when ZIRTA_BOUNDS_CHECK is defined (debug and test builds).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zirta {

#ifdef ZIRTA_BOUNDS_CHECK
[[noreturn]] inline void array_index_fault(long i, long lo, long hi, const char* what) {
    std::fprintf(stderr, "array index %ld outside %ld..%ld (%s)\n", i, lo, hi, what);
    std::abort();
}
#define ZIRTA_CHECK_INDEX(i, n, what) \
    do { if ((i) < 1 || static_cast<long>(i) > static_cast<long>(n)) ::zirta::array_index_fault((i), 1, (n), what); } while (0)
#define ZIRTA_CHECK_RANGE(i, lo, hi, what) \
    do { if ((i) < (lo) || (i) > (hi)) ::zirta::array_index_fault((i), (lo), (hi), what); } while (0)
#else
#define ZIRTA_CHECK_INDEX(i, n, what) ((void)0)
#define ZIRTA_CHECK_RANGE(i, lo, hi, what) ((void)0)
#endif

// Fixed-size 1-D array a(1..N).
template <class T, std::size_t N>
struct Fixed1 {
    std::array<T, N> v{};
    T& operator()(std::int64_t i) { ZIRTA_CHECK_INDEX(i, N, "Fixed1"); return v[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(std::int64_t i) const { ZIRTA_CHECK_INDEX(i, N, "Fixed1"); return v[static_cast<std::size_t>(i - 1)]; }
    static constexpr std::int32_t size() { return static_cast<std::int32_t>(N); }
    void fill(const T& x) { v.fill(x); }
    T* data() { return v.data(); }
    const T* data() const { return v.data(); }
    bool operator==(const Fixed1&) const = default;
};

// Fixed-size 2-D array m(1..N1, 1..N2), stored row by row (the second index runs fastest).
template <class T, std::size_t N1, std::size_t N2>
struct Fixed2 {
    std::array<T, N1 * N2> v{};
    T& operator()(std::int64_t i, std::int64_t j) {
        ZIRTA_CHECK_INDEX(i, N1, "Fixed2 row"); ZIRTA_CHECK_INDEX(j, N2, "Fixed2 column");
        return v[static_cast<std::size_t>((i - 1) * static_cast<std::int64_t>(N2) + (j - 1))];
    }
    const T& operator()(std::int64_t i, std::int64_t j) const {
        ZIRTA_CHECK_INDEX(i, N1, "Fixed2 row"); ZIRTA_CHECK_INDEX(j, N2, "Fixed2 column");
        return v[static_cast<std::size_t>((i - 1) * static_cast<std::int64_t>(N2) + (j - 1))];
    }
    static constexpr std::int32_t rows() { return static_cast<std::int32_t>(N1); }
    static constexpr std::int32_t cols() { return static_cast<std::int32_t>(N2); }
    void fill(const T& x) { v.fill(x); }
    bool operator==(const Fixed2&) const = default;
};

// Run-time sized 1-D array a(1..n).
template <class T>
struct Dyn1 {
    std::vector<T> v;
    Dyn1() = default;
    explicit Dyn1(std::int64_t n, const T& x = T{}) { resize(n, x); }
    void resize(std::int64_t n, const T& x = T{}) { v.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), x); }
    T& operator()(std::int64_t i) { ZIRTA_CHECK_INDEX(i, v.size(), "Dyn1"); return v[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(std::int64_t i) const { ZIRTA_CHECK_INDEX(i, v.size(), "Dyn1"); return v[static_cast<std::size_t>(i - 1)]; }
    std::int32_t size() const { return static_cast<std::int32_t>(v.size()); }
    void fill(const T& x) { std::fill(v.begin(), v.end(), x); }
    void push_back(const T& x) { v.push_back(x); }
    void clear() { v.clear(); }
    bool operator==(const Dyn1&) const = default;
};

// Run-time sized 2-D array m(1..n1, 1..n2), stored row by row.
template <class T>
struct Dyn2 {
    std::vector<T> v;
    std::int64_t n1 = 0, n2 = 0;
    Dyn2() = default;
    Dyn2(std::int64_t r, std::int64_t c, const T& x = T{}) { resize(r, c, x); }
    void resize(std::int64_t r, std::int64_t c, const T& x = T{}) {
        n1 = std::max<std::int64_t>(r, 0); n2 = std::max<std::int64_t>(c, 0);
        v.assign(static_cast<std::size_t>(n1 * n2), x);
    }
    T& operator()(std::int64_t i, std::int64_t j) {
        ZIRTA_CHECK_INDEX(i, n1, "Dyn2 row"); ZIRTA_CHECK_INDEX(j, n2, "Dyn2 column");
        return v[static_cast<std::size_t>((i - 1) * n2 + (j - 1))];
    }
    const T& operator()(std::int64_t i, std::int64_t j) const {
        ZIRTA_CHECK_INDEX(i, n1, "Dyn2 row"); ZIRTA_CHECK_INDEX(j, n2, "Dyn2 column");
        return v[static_cast<std::size_t>((i - 1) * n2 + (j - 1))];
    }
    std::int32_t rows() const { return static_cast<std::int32_t>(n1); }
    std::int32_t cols() const { return static_cast<std::int32_t>(n2); }
    void fill(const T& x) { std::fill(v.begin(), v.end(), x); }
    void clear() { v.clear(); n1 = n2 = 0; }
    bool operator==(const Dyn2&) const = default;
};

// Fixed-size arrays with a lower bound of their own (a tally from 0, a surface 0 that is the sky):
// a(Lo..Hi), m(Lo1..Hi1, Lo2..Hi2), t(Lo1..Hi1, Lo2..Hi2, Lo3..Hi3); the first index runs fastest.
template <class T, std::int64_t Lo, std::int64_t Hi>
struct Range1 {
    static_assert(Hi >= Lo);
    static constexpr std::size_t N = static_cast<std::size_t>(Hi - Lo + 1);
    std::array<T, N> v{};
    T& operator()(std::int64_t i) { ZIRTA_CHECK_RANGE(i, Lo, Hi, "Range1"); return v[static_cast<std::size_t>(i - Lo)]; }
    const T& operator()(std::int64_t i) const { ZIRTA_CHECK_RANGE(i, Lo, Hi, "Range1"); return v[static_cast<std::size_t>(i - Lo)]; }
    void fill(const T& x) { v.fill(x); }
    bool operator==(const Range1&) const = default;
};

template <class T, std::int64_t Lo1, std::int64_t Hi1, std::int64_t Lo2, std::int64_t Hi2>
struct Range2 {
    static_assert(Hi1 >= Lo1 && Hi2 >= Lo2);
    static constexpr std::int64_t N1 = Hi1 - Lo1 + 1, N2 = Hi2 - Lo2 + 1;
    std::array<T, static_cast<std::size_t>(N1 * N2)> v{};
    T& operator()(std::int64_t i, std::int64_t j) { return v[at(i, j)]; }
    const T& operator()(std::int64_t i, std::int64_t j) const { return v[at(i, j)]; }
    void fill(const T& x) { v.fill(x); }
    bool operator==(const Range2&) const = default;

private:
    static inline std::size_t at(std::int64_t i, std::int64_t j) {  // index arithmetic only, no state
        ZIRTA_CHECK_RANGE(i, Lo1, Hi1, "Range2 first"); ZIRTA_CHECK_RANGE(j, Lo2, Hi2, "Range2 second");
        return static_cast<std::size_t>((i - Lo1) + N1 * (j - Lo2));
    }
};

template <class T, std::int64_t Lo1, std::int64_t Hi1, std::int64_t Lo2, std::int64_t Hi2, std::int64_t Lo3,
          std::int64_t Hi3>
struct Range3 {
    static_assert(Hi1 >= Lo1 && Hi2 >= Lo2 && Hi3 >= Lo3);
    static constexpr std::int64_t N1 = Hi1 - Lo1 + 1, N2 = Hi2 - Lo2 + 1, N3 = Hi3 - Lo3 + 1;
    std::array<T, static_cast<std::size_t>(N1 * N2 * N3)> v{};
    T& operator()(std::int64_t i, std::int64_t j, std::int64_t k) { return v[at(i, j, k)]; }
    const T& operator()(std::int64_t i, std::int64_t j, std::int64_t k) const { return v[at(i, j, k)]; }
    void fill(const T& x) { v.fill(x); }
    bool operator==(const Range3&) const = default;

private:
    static inline std::size_t at(std::int64_t i, std::int64_t j, std::int64_t k) {  // index arithmetic only
        ZIRTA_CHECK_RANGE(i, Lo1, Hi1, "Range3 first"); ZIRTA_CHECK_RANGE(j, Lo2, Hi2, "Range3 second");
        ZIRTA_CHECK_RANGE(k, Lo3, Hi3, "Range3 third");
        return static_cast<std::size_t>((i - Lo1) + N1 * ((j - Lo2) + N2 * (k - Lo3)));
    }
};

// Fixed-length text of N characters, padded with blanks (a letter code or a name).
template <std::size_t N>
struct Text {
    std::array<char, N> c;
    Text() { c.fill(' '); }
    Text(std::string_view s) { assign(s); }  // NOLINT: implicit from literals is the point
    void assign(std::string_view s) {
        c.fill(' ');
        std::copy_n(s.begin(), std::min(N, s.size()), c.begin());
    }
    Text& operator=(std::string_view s) { assign(s); return *this; }
    std::string str() const { return std::string(c.begin(), c.end()); }
    std::string_view view() const { return std::string_view(c.data(), N); }
    char operator[](std::size_t i) const { return c[i]; }
    bool operator==(const Text&) const = default;
    // Compares as blank-padded text: "WA" equals "WA" and "n" equals Text<1>("n"); as Text(s)
    // would, s counts up to N characters. Done in place: node types are tested in every pass.
    bool operator==(std::string_view s) const {
        for (std::size_t j = 0; j < N; ++j)
            if (c[j] != (j < s.size() ? s[j] : ' ')) return false;
        return true;
    }
};

}  // namespace zirta
