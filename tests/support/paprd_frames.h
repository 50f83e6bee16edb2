/*
 * The PHY/RF layer's PAPRD component as the chip layer's tests stand it
 * in: the 368-byte command frames with their parameters at the places the
 * component puts them, handed to the PHY device operation, and the binned
 * training data a synthetic power amplifier gives the training block.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "phy/phydev.h"
#include "phy/phypaprd.h"

namespace paprd_frames {

struct frame {
    uint8_t b[PAPRD_FRAME_BYTES] = {};
    explicit frame(uint8_t cmd) { b[PAPRD_FRM_CMD] = cmd; }
    frame &at(uint32_t off, uint8_t v)
    {
        b[off] = v;
        return *this;
    }
    frame &word(uint32_t off, uint32_t v)
    {
        phyWr32(b + off, v);
        return *this;
    }
    /* The chain, table and GLUT index a training names. */
    frame &target(uint8_t chain, uint8_t table, uint8_t glut)
    {
        b[PAPRD_FRM_CHAIN] = chain;
        b[PAPRD_FRM_TABLE] = table;
        b[PAPRD_FRM_GLUT] = glut;
        return *this;
    }
};

/* Runs a frame through the chip layer's PAPRD operation (API 11). */
inline uint32_t send(phyInput *in, frame &f, uint8_t *resp = nullptr)
{
    return phyDevCall(11, in, f.b, resp);
}

/* A memoryless amplifier: output amplitude and phase (in 1/4096 turn) of
 * an input amplitude. */
struct amplifier {
    std::function<double(double)> amam;
    std::function<double(double)> ampm;
};
inline amplifier linear_pa() { return {[](double x) { return x; }, [](double) { return 0.0; }}; }
/* Compresses smoothly towards sat; the phase turns by pm at full drive. */
inline amplifier rapp_pa(double sat, double pm)
{
    return {[sat](double x) { return x / std::pow(1.0 + std::pow(x / sat, 4.0), 0.25); },
            [sat, pm](double x) { return pm * (x / sat) * (x / sat); }};
}

/* The training block's four arrays of 64 words for per_bin samples of
 * input amplitudes 0..xmax, binned by output amplitude. */
inline std::vector<uint32_t> bins_of(const amplifier &pa, double xmax, uint32_t samples)
{
    std::vector<uint32_t> raw(4 * PAPRD_BINS, 0);
    std::vector<double> n(64), ry(64), ph(64), xs(64);
    for (uint32_t s = 0; s < samples; s++) {
        const double x = xmax * (s + 0.5) / samples;
        const double y = pa.amam(x);
        const int b = (int)(y / 8.0);
        if (b < 0 || b > 62)
            continue;
        n[b] += 1;
        ry[b] += y - 8.0 * b;
        ph[b] += pa.ampm(x);
        xs[b] += x;
    }
    for (uint32_t b = 0; b < 63; b++) {
        if (n[b] > 4095)
            continue;
        raw[b] = (uint32_t)n[b];
        raw[64 + b] = (uint32_t)std::lround(ry[b]) & 0x7FFFu;
        raw[128 + b] = (uint32_t)std::lround(ph[b]) & 0xFFFFFFu;
        raw[192 + b] = (uint32_t)std::lround(xs[b]) & 0xFFFFFFu;
    }
    return raw;
}

}  // namespace paprd_frames
