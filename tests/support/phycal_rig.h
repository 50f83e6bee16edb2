// The PHY calibrations' test rig: the chip layer's rig with the hardware
// model's calibration block, the virtual clock, the calibrations' static
// state forgotten, and builders for the records the transceiver's
// calibration handlers pass through phyPdlCalRun.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_cal.h"
#include "kora/kora_sim.h"
#include "phy/phycal.h"
#include "tests/support/edpd_arena.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace phycal_rig {

constexpr uint32_t B = PHY0_BASE;

/* A register of PHY 0 by offset. */
inline uint32_t reg(uint32_t off) { return hw_model::peek(B + off); }
inline void set_reg(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
/* Writes of the run to an offset of PHY 0, in order. */
inline std::vector<uint32_t> writes_to(uint32_t off)
{
    std::vector<uint32_t> out;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == B + off)
            out.push_back(w.value);
    return out;
}
/* How many writes reached [off, off + bytes) of PHY 0. */
inline size_t writes_in(uint32_t off, uint32_t bytes)
{
    size_t n = 0;
    for (const hw_model::hw_write &w : hw_model::write_log())
        n += w.addr >= B + off && w.addr < B + off + bytes;
    return n;
}

/* A calibration input record of n bytes with calCmdId cmd. */
struct cal_input {
    std::vector<uint8_t> b;
    explicit cal_input(uint8_t cmd, size_t n = 192) : b(n, 0) { b[0] = cmd; }
    cal_input &byte(size_t off, uint8_t v)
    {
        b[off] = v;
        return *this;
    }
    cal_input &word(size_t off, uint32_t v)
    {
        phyWr32(&b[off], v);
        return *this;
    }
    cal_input &addr(size_t off, const void *p) { return word(off, (uint32_t)(uintptr_t)p); }
    uint8_t *p() { return b.data(); }
};

/* The record phyPdlCalRun writes after a run of a kind's function. */
inline std::vector<std::vector<uint32_t>> pdl_records(uint32_t seq, const char *func)
{
    const std::string fmt = std::string("PDL_CAL_FUNC: func=") + func + " phyId=0x%x calCmdId=0x%x RC=0x%x\n";
    return log_records::of(seq, fmt.c_str());
}

/* The four result words of one RxDCO calibration gain as the recipe
 * leaves them: success bit, ODAC codes and 12-bit residuals. */
struct dco_gain {
    uint32_t ok;
    uint32_t odacRe, odacIm;
    int32_t resRe, resIm;
};
inline void put_dco_gain(uint32_t chain, uint32_t g, const dco_gain &r)
{
    const uint32_t rr = (uint32_t)r.resRe & 0xFFFu, ri = (uint32_t)r.resIm & 0xFFFu;
    const uint32_t w0 = (r.ok & 1u) | ((r.odacRe & 0x3FFu) << 1) | ((r.odacIm & 0x3FFu) << 11) | ((rr & 0x7FFu) << 21);
    const uint32_t w1 = (rr >> 11) | (ri << 1);
    const uint32_t mem = chain == 0 ? hw_phy_cal::CALINFO0 : hw_phy_cal::CALINFO1;
    hw_model::poke(mem + 16u * g, w0);
    hw_model::poke(mem + 16u * g + 4u, w1);
}
/* Every recipe leaves the same six gains on both chains. */
inline void dco_results(const std::vector<dco_gain> &gains)
{
    hw_phy_cal::on_done([gains](hw_phy_cal::recipe, uint32_t) {
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t g = 0; g < gains.size(); g++)
                put_dco_gain(c, g, gains[g]);
    });
}

class fixture : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        edpd_arena::ensure();
        saved_clock_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        ASSERT_TRUE(hw_phy_cal::install());
        phycal_forget();
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        hw_phy_cal::uninstall();
        phycal_forget();
        kora_sim::set_virtual_clock(saved_clock_);
        phydev_rig::fixture::TearDown();
    }
    bool saved_clock_ = false;
};

}  // namespace phycal_rig
