// libFuzzer target: the hardware results the PHY calibrations read: the
// FDMT block's DFT words through the estimation core, and the result words
// an RxDCO or TI-ADC recipe leaves in the calibration-information memory
// of the hardware model.
//
// Input: byte 0 the kind (0 FDMT, 1 RxDCO, 2 TI-ADC) and, for FDMT, byte 1
// the bandwidth code; then the words (little-endian, missing ones 0): for
// FDMT three measurements of 4 x (T + 2) words, for RxDCO the 24 result
// words of chain 0, for TI-ADC the 8 words of each chain.  No value may
// crash, overread or stop the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chips/int/phy.h"
#include "fuzz/phy_fuzz_rig.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_cal.h"
#include "hw/hw_phy_regs.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/phycal.h"
#include "phy/phycal_fdmt_est.h"
#include "phy/phydev.h"

namespace {

std::vector<uint32_t> g_words;

void lay(void)
{
    if (!phy_fuzz_rig::lay_once())
        return;
    hw_phy_cal::install();
}

phyInput input(uint8_t bwCode)
{
    phyInput in{};
    in.bandCode = 1;
    in.bwCode = bwCode;
    in.rxChMask = 3;
    phyWr32(in.phyBase, PHY0_BASE);
    return in;
}

void fdmt(uint8_t bwCode)
{
    std::unique_ptr<fdmtEst> e(new fdmtEst());
    e->bwClass = cal_bw_class(bwCode);
    e->T = fdmtNumTones(e->bwClass);
    e->N = 2u * e->T + 3u;
    e->numEngines = 1;
    e->baseDelay = 20;
    e->toneOffset = (int32_t)(g_words.empty() ? 0u : g_words[0]);
    const size_t per = 4u * (e->T + 2u);
    std::vector<uint32_t> w(per);
    for (uint32_t m = 1; m <= 3; m++) {
        for (size_t i = 0; i < per; i++) {
            const size_t k = (m - 1u) * per + i;
            w[i] = k < g_words.size() ? g_words[k] : 0u;
        }
        fdmtStoreDft(e.get(), 0, m, w.data());
    }
    fdmt_rsb_estimate(e.get());
    e->iteration = 1;
    fdmt_all_done(e.get());
    e->eng[0].failed = 0;
    e->eng[0].done = 0;
    const uint32_t len = e->bwClass == 4 ? 1024u : 192u << e->bwClass;
    for (uint32_t b = 0; b < 3; b++)
        fdmt_delay_search(e.get(), 0, b, len);
    fdmt_iq_estimate(e.get(), 0, true);
    fdmt_iq_accumulate(e.get(), 0, false, 0);
    fdmt_iq_accumulate(e.get(), 0, true, 0);
    fdmt_tx_dc_accumulate(e.get(), 0, 0);
    fdmt_fit_taps(e.get(), 0, 1);
    fdmt_fit_taps(e.get(), 0, 2);
}

void recipe_words(uint32_t kind)
{
    hw_model::reset();
    hw_phy_regs::install();
    hw_phy_cal::install();
    phycal_forget();
    hw_phy_cal::on_done([kind](hw_phy_cal::recipe, uint32_t) {
        const uint32_t n = kind == 1 ? 24u : 16u;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t v = i < g_words.size() ? g_words[i] : 0u;
            const uint32_t chain = kind == 1 ? 0u : i / 8u;
            const uint32_t off = kind == 1 ? 4u * i : 4u * (i % 8u);
            hw_model::poke(hw_phy_cal::CALINFO0 + chain * 0x4000u + off, v);
            if (kind == 1)
                hw_model::poke(hw_phy_cal::CALINFO1 + off, v);
        }
    });
    phyInput in = input(kind == 1 ? 1 : 2);
    uint8_t ci[16] = {1};
    std::vector<uint8_t> lut(2050);
    phyWr32(ci + 8, (uint32_t)(uintptr_t)lut.data());
    uint8_t save[16] = {};
    phyPdlCalRun(&in, ci, save, kind == 1 ? 0u : 5u);
    hw_phy_cal::on_done(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    lay();
    const uint8_t kind = data[0] % 3, bw = data[1] % 12;
    g_words.assign((size - 2 + 3) / 4, 0);
    if (size > 2)
        memcpy(g_words.data(), data + 2, size - 2);
    if (kind == 0)
        fdmt(bw);
    else
        recipe_words(kind);
    return 0;
}
