/*
 * Replays generated inputs through the HTC receive fuzz target, so that
 * the normal and sanitizer test runs cover it too: frames of every length
 * on both pipes, in each of the target's start states.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hostif/hif/hif.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"

#define LLVMFuzzerTestOneInput htc_recv_fuzz_one
#include "fuzz/htc_recv_fuzz.cpp"
#include "hostif/htc/htc_testing.h"
#undef LLVMFuzzerTestOneInput

namespace {

TEST(HtcRecvReplay, GeneratedFramesInEveryStartStateSurvive)
{
    const hif_ops saved = g_hif_ops;
    std::mt19937 rng(20261217);
    for (uint32_t mode = 0; mode < 16; mode++) {
        for (int round = 0; round < 40; round++) {
            std::vector<uint8_t> in = {(uint8_t)mode};
            const int frames = 1 + (int)(rng() % 6);
            for (int f = 0; f < frames; f++) {
                const uint32_t n = rng() % 3 == 0 ? rng() % 16 : rng() % 300;
                in.push_back((uint8_t)rng());
                in.push_back((uint8_t)n);
                in.push_back((uint8_t)(n >> 8));
                /* Mostly plausible headers: a small endpoint id, a length
                 * near the frame's. */
                std::vector<uint8_t> fr(n);
                for (auto &b : fr)
                    b = (uint8_t)rng();
                if (n >= 4 && rng() % 4 != 0) {
                    fr[0] = (uint8_t)(rng() % 6);
                    uint32_t pl = n >= 8 ? n - 8 + rng() % 3 - 1 : 0;
                    fr[2] = (uint8_t)pl;
                    fr[3] = (uint8_t)(pl >> 8);
                }
                in.insert(in.end(), fr.begin(), fr.end());
            }
            ASSERT_EQ(htc_recv_fuzz_one(in.data(), in.size()), 0);
        }
    }
    htc_reset();
    g_hif_ops = saved;
    plat_ce_defaults_set();
}

} // namespace
