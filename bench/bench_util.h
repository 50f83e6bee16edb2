/*
 * What every benchmark of fw_bench shares.
 *
 * BENCH_OP marks a function that performs one operation of a benchmark:
 * bench/icount.py counts the instructions of each call of a function named
 * bench_op_<name> (and of each span between two calls of a function named
 * bench_mark_<name> on one thread), so these are never inlined nor merged
 * with another function of the same body.
 *
 * BENCH_RATIO(name, alternative, label) compares a benchmark with its plain
 * alternative in the same run: once every benchmark has run, fw_bench's
 * main takes the median of each one's time per item (per byte when it
 * counts bytes, per iteration when it counts neither) over its repetitions
 * and prints alternative / name under the label (three significant
 * digits, so that a ratio far below 1 still shows), so that above 1 means
 * the benchmark is cheaper.  Names are the family name with its arguments
 * ("BM_CeMove/2048"), without the time-kind suffix.
 */
#pragma once

#include <string>
#include <vector>

#if defined(__clang__)
#define BENCH_OP __attribute__((noinline))
#else
#define BENCH_OP __attribute__((noinline, noipa))
#endif

namespace bench {

struct ratio_decl {
    std::string name;
    std::string alt;
    std::string label;
};

inline std::vector<ratio_decl> &ratios()
{
    static std::vector<ratio_decl> r;
    return r;
}

inline int declare_ratio(const char *name, const char *alt, const char *label)
{
    ratios().push_back({name, alt, label});
    return 0;
}

}  // namespace bench

#define BENCH_CAT2_(a, b) a##b
#define BENCH_CAT_(a, b) BENCH_CAT2_(a, b)
#define BENCH_RATIO(name, alt, label)                                                                                  \
    static const int BENCH_CAT_(bench_ratio_, __LINE__) [[maybe_unused]] = bench::declare_ratio(name, alt, label)
