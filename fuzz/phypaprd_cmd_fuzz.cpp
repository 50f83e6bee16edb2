// libFuzzer target: PAPRD command frames from the PHY/RF layer's PAPRD
// component and the training block's results they read.
//
// Input: bytes 0-255 the raw bins (64 little-endian words of counts and
// sums in order, missing ones 0) written to the hardware model's bin
// records and dispersions, then a run of 368-byte command frames (a short
// last frame is padded with zeros), each handed to the chip layer's PAPRD
// operation.  The same bytes, repeated, fill the memory-DPD capture that a
// post-processing command trains on (with the accelerator model when the
// frame's settings byte asks for it).  No value may crash, overread or
// stop the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "fuzz/phy_fuzz_rig.h"
#include "hw/hw_edpd_acc.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_paprd.h"
#include "hw/hw_phy_regs.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/phycal.h"
#include "phy/phydev.h"
#include "phy/phypaprd.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

namespace {

void lay(void)
{
    if (!phy_fuzz_rig::lay_once())
        return;
    hw_phy_paprd::install();
    hw_edpd_acc::install();
    /* The training buffer lives in arena 1, mapped for the accelerator. */
    alignas(32) static uint8_t arena[CALDB_EDPD_BUFFER_BYTES + 64];
    cmnos_allocram_arena_set(1u, arena, sizeof arena, 32, 1u);
    platform_mlo_window_set(
        1, 0x7B000000ull, (uint32_t)(uintptr_t)phyrf_caldb_GetEdpdBuffer(), CALDB_EDPD_BUFFER_BYTES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lay();
    phy_paprd_forget();
    hw_phy_paprd::done_after(1);
    std::vector<uint32_t> raw(4 * PAPRD_BINS, 0);
    const size_t head = size < 1024 ? size : 1024;
    memcpy(raw.data(), data, head);
    hw_phy_paprd::load_bins(raw);
    for (uint32_t k = 0; k < 4; k++)
        hw_phy_paprd::dispersion(k, raw[k * 7]);
    memcpy(phy_paprd_raw(), raw.data(), raw.size() * 4);
    uint8_t *cap = (uint8_t *)phyrf_caldb_GetEdpdBuffer();
    for (size_t at = 0; size != 0 && at < MEMDPD_SAMPLES * 8u; at += size)
        memcpy(cap + at, data, size < MEMDPD_SAMPLES * 8u - at ? size : MEMDPD_SAMPLES * 8u - at);
    phyInput in{};
    in.bandCode = 1;
    in.txChMask = 3;
    in.rxChMask = 3;
    phyWr32(in.phyBase, PHY0_BASE);
    in.band_center_freq1[0] = (uint8_t)2462;
    in.band_center_freq1[1] = (uint8_t)(2462 >> 8);
    static uint8_t resp[PAPRD_RESP_BYTES];
    for (size_t off = head; off < size; off += PAPRD_FRAME_BYTES) {
        uint8_t frame[PAPRD_FRAME_BYTES] = {};
        const size_t n = size - off < PAPRD_FRAME_BYTES ? size - off : PAPRD_FRAME_BYTES;
        memcpy(frame, data + off, n);
        /* The ported state may name any table: exercise the writes too. */
        in.bwCode = frame[PAPRD_FRAME_BYTES - 1] % 12u;
        /* Board-data switches the frames do not carry: the curve fit, the
         * memoryless mask and the adaptive DAC gain. */
        PaprdCalSetting *cs = phy_paprd_settings();
        cs->curveFit[0] = cs->curveFit[1] = frame[PAPRD_FRAME_BYTES - 3] & 1u;
        cs->memlessMask[0][0] = cs->memlessMask[0][1] = (uint16_t)(frame[PAPRD_FRAME_BYTES - 4] * 0x0101u);
        cs->edpdAdapDacGainEnable = frame[PAPRD_FRAME_BYTES - 5];
        cs->curve_fit_noise_bin[0] = frame[PAPRD_FRAME_BYTES - 6];
        cs->edpdHwAcc = frame[PAPRD_FRAME_BYTES - 7] & 1u;
        cs->edpdRxIQMask[0] = cs->edpdRxIQMask[1] = frame[PAPRD_FRAME_BYTES - 8];
        cs->minLoopDly[0][0][4] = frame[PAPRD_FRAME_BYTES - 9];
        cs->edpdSelfEqualizerEnable[0] = cs->edpdSelfEqualizerEnable[1] = frame[PAPRD_FRAME_BYTES - 10];
        phyDevApiCall(&in, frame, resp, 11);
        phy_paprd_state()->training_done_for_curr_table_idx ^= frame[PAPRD_FRAME_BYTES - 2] & 1u;
    }
    return 0;
}
