/*
 * A transmit power calibration's measured input as the sweep leaves it:
 * bands with their channels, chain masks and calibration points, GLUT
 * targets and PLUT PDADC targets, and per channel and chain the measured
 * powers and PDADC readings.  Points of a band take gain index i + 2, DAC
 * gain -i and PA configuration i % 3 unless a test sets them.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftm/ftm_tpc_gen.h"

namespace tpc_gen_board {

struct board {
    std::unique_ptr<tpc_gen_input> in = std::make_unique<tpc_gen_input>();

    board &band(uint32_t b, std::vector<uint16_t> freqs, std::vector<uint16_t> masks, uint32_t points)
    {
        tpc_gen_band_cfg &c = in->cfg[b];
        c.numChan = (uint8_t)freqs.size();
        for (size_t i = 0; i < freqs.size() && i < TPC_GEN_CHANS; i++)
            c.chanFreq[i] = freqs[i];
        c.numChain = (uint8_t)masks.size();
        for (size_t i = 0; i < masks.size() && i < TPC_GEN_CHAINS; i++)
            c.chainMask[i] = masks[i];
        c.numCalPts = (uint8_t)points;
        for (uint32_t i = 0; i < TPC_GEN_POINTS; i++) {
            c.gainIdx[i] = (uint8_t)(i + 2);
            c.dacGain[i] = (int8_t) - (int32_t)i;
            c.paCfg[i] = (uint8_t)(i % 3);
        }
        return *this;
    }
    board &targets(uint32_t b, std::vector<int16_t> t)
    {
        for (size_t i = 0; i < t.size() && i < TPC_GEN_GLUT + TPC_GEN_GLUT_EXT; i++)
            (i < TPC_GEN_GLUT ? in->cfg[b].glutTgtPwr[i] : in->cfg[b].glutTgtPwrExt[i - TPC_GEN_GLUT]) = t[i];
        return *this;
    }
    board &plut(uint32_t b, std::vector<uint8_t> t)
    {
        for (size_t i = 0; i < t.size() && i < TPC_GEN_PLUT; i++)
            in->cfg[b].plutPdadcTgt[i] = t[i];
        return *this;
    }
    /* Measured powers (and PDADC readings) of points 0, 1, ... of a chain
     * index; the remaining points keep 4095, no measurement. */
    board &meas(uint32_t b, uint32_t ch, uint32_t chain, std::vector<int16_t> pwr, std::vector<uint8_t> pdadc = {})
    {
        tpc_gen_chan_result &r = in->result[b][ch];
        for (uint32_t i = 0; i < TPC_GEN_POINTS; i++) {
            r.measPwr[chain][i] = i < pwr.size() ? pwr[i] : (int16_t)TPC_GEN_NO_MEAS;
            r.pdadc[chain][i] = i < pdadc.size() ? pdadc[i] : 0;
        }
        return *this;
    }
    /* Green-TX groups of a band: running ends and GLUT power-map masks. */
    board &groups(uint32_t b, std::vector<uint8_t> ends, std::vector<uint16_t> maps, uint32_t entries)
    {
        for (size_t i = 0; i < ends.size() && i < TPC_GEN_GROUPS; i++)
            in->cfg[b].IdxGainEndGrp[i] = ends[i];
        for (size_t i = 0; i < maps.size() && i < TPC_GEN_GROUPS; i++)
            in->cfg[b].glutPwrMapGrp[i] = maps[i];
        in->cfg[b].numGlutGtx = (uint8_t)entries;
        return *this;
    }
    tpc_gen_input *operator->() { return in.get(); }
    tpc_gen_input *get() { return in.get(); }
};

/* Powers start, start + step, ... (n of them). */
inline std::vector<int16_t> ramp(int32_t start, int32_t step, uint32_t n)
{
    std::vector<int16_t> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back((int16_t)(start + step * (int32_t)i));
    return v;
}
inline std::vector<uint8_t> ramp8(int32_t start, int32_t step, uint32_t n)
{
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back((uint8_t)(start + step * (int32_t)i));
    return v;
}

/* Bytes as lower-case hex. */
inline std::string hex(const uint8_t *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

}  // namespace tpc_gen_board
