/*
 * The board data's share of a download and of a channel set-up: the
 * checksum over an all-band image (191488 bytes) beside a plain XOR loop
 * over the same bytes, and one set-up's GLUT point frames and ALUTs of two
 * chains between two piers.  Each checks that it ran the path its name
 * says.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/bdf_image.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_caldb.h"

namespace {

std::vector<uint8_t> all_band_image() { return host::bdf_builder(7, 0x3C).build(); }

uint16_t xor_all(const std::vector<uint8_t> &b)
{
    // The XOR runs over little-endian 16-bit words, so bytes 0x34, 0x12 enter as 0x1234. A
    // trailing odd byte would be left out.
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        x ^= (uint16_t)(b[i] | b[i + 1] << 8);
    return x;
}

void BM_BdfChecksumAllBandImage(benchmark::State &state)
{
    std::vector<uint8_t> img = all_band_image();
    for (auto _ : state) {
        // The checksum is written into the image itself, so every pass after the first starts from
        // an image that already carries one.
        phyrf_bdf_SetChecksum(img.data(), (uint32_t)img.size());
        benchmark::DoNotOptimize(img.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)img.size());
    // Checked after the timed loop, so the extra XOR pass costs the measurement nothing.
    if (img.size() != 191488 || xor_all(img) != 0xFFFF)
        state.SkipWithError("the checksum did not make the image's XOR all ones");
}
BENCHMARK(BM_BdfChecksumAllBandImage)->Iterations(20);

void BM_BdfChecksumPlainXorLoop(benchmark::State &state)
{
    const std::vector<uint8_t> img = all_band_image();
    // Declared outside the loop so that the last pass's result is still there for the check.
    uint16_t x = 0;
    for (auto _ : state) {
        // Each pass must start from zero: a sealed image XORs to 0xFFFF, and carrying that over 20
        // passes would cancel to 0 and fail the check.
        x = 0;
        for (size_t i = 0; i + 1 < img.size(); i += 2)
            x ^= (uint16_t)(img[i] | img[i + 1] << 8);
        benchmark::DoNotOptimize(x);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)img.size());
    if (x != 0xFFFF)
        state.SkipWithError("the loop did not read the sealed image");
}
BENCHMARK(BM_BdfChecksumPlainXorLoop)->Iterations(20);

void BM_TpcTablesTwoChainsTwoPiers(benchmark::State &state)
{
    std::vector<uint8_t> piers[2];
    for (uint32_t p = 0; p < 2; p++) {
        piers[p].assign(PHYRF_TPC_GLUT_RECORD_BYTES, 0);
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t i = 0; i < PHYRF_TPC_GLUT_POINTS; i++) {
                // Each chain's points start 64 bytes apart, four bytes per point, and the second
                // pier reads one higher than the first. Chain 1, point 2 of pier 1 lands at 64 + 8
                // = 72 with the value 60 + 12 + 1 = 73.
                const uint32_t at = 64 * c + 4 * i, pw = 60 + 6 * i + p;
                piers[p][at] = (uint8_t)pw;
                piers[p][at + 2] = (uint8_t)(20 + i);
            }
    }
    uint8_t gain[PHYRF_TPC_GAIN_REC_BYTES] = {1, 0, 4};
    for (uint32_t j = 0; j < 15; j++)
        gain[6 + j] = 8;
    uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES] = {};
    for (uint32_t i = 0; i < PHYRF_TPC_CLPC_POINTS; i++) {
        // Both bytes fall as the point index rises: point 3 holds 190 and 96.
        points[4 * i] = (uint8_t)(250 - 20 * i);
        points[4 * i + 1] = (uint8_t)(120 - 8 * i);
    }
    uint32_t made = 0;
    for (auto _ : state) {
        uint8_t frames[PHYRF_TPC_GLUT_POINTS][PHYRF_TPC_GLUT_FRAME_BYTES];
        uint16_t v[PHYRF_TPC_ALUT_SLOTS], g[PHYRF_TPC_ALUT_SLOTS];
        int16_t thr = 0;
        // Restarted each pass so that the check sees one pass's count, one per chain, and not the
        // sum over all iterations.
        made = 0;
        for (uint32_t c = 0; c < 2; c++) {
            uint8_t rise = 0;
            const phyrf_tpc_glut_in in{0, c, 3, 7, 0, 0, 0};
            phyrf_tpc_GlutFrames(piers[c].data(), in, frames, &rise);
            const phyrf_tpc_alut_in a{gain, nullptr, 0, 0};
            made += phyrf_tpc_device_AlutGeneration(points, a, v, g, &thr);
            benchmark::DoNotOptimize(frames);
            benchmark::DoNotOptimize(v);
        }
    }
    if (made != 2)
        state.SkipWithError("the ALUTs of both chains were not built");
}
BENCHMARK(BM_TpcTablesTwoChainsTwoPiers)->Iterations(200);

}  // namespace
