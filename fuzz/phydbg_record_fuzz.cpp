// libFuzzer target: the PHY debug block's records as the host's debug
// commands fill them: capture configurations (event and ADC capture),
// playback records (DAC tone and SysSim packets) and memory-dump requests
// with a destination whose size the request states.
//
// Input: byte 0 the kind (0 event capture, 1 ADC capture, 2 playback, 3
// dump; through the baseband's debug sub-component: 4 a capture
// configuration, 5 a DAC playback record with its waveform, 6 an ADC
// capture record, 7 the capture state, the transmit gain and the reset
// statistics with the record's first words as their arguments), byte 1
// the second-PHY flag, then the record's bytes (a shorter input leaves the
// rest zero).  For a dump, the first two record bytes
// are also the destination size in 64-byte steps; the request names that
// destination and that size.  SysSim waits are cut to a few microseconds
// of the virtual clock.  Nothing may read or write past a record or a
// destination, or stop the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/phy_fuzz_rig.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb_debug.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phydev_dbg.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca_testing.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace {

void lay(void)
{
    if (!phy_fuzz_rig::lay_once())
        return;
    /* The component arena the baseband object and the capture buffer come
     * from. */
    alignas(64) static uint8_t arena[1u << 20];
    cmnos_allocram_arena_init(arena, sizeof arena, CMNOS_ALLOCRAM_SOC_ARENA);
    phyrf_GetPhyCtx(0)->regs = PHY0_BASE;
    phyrf_hca_reset();
}

/* The sub-component's commands: the record as the host's debug commands
 * hand it over. */
void sub_component(uint8_t kind, std::vector<uint8_t> &rec)
{
    phyInput *g = phyDevGetGlobalInput();
    g->phyId = 0;
    phyWr32(g->phyBase, PHY0_BASE);
    /* The capture state's poll ends at once: the capture is not running. */
    hw_phy_regs::cap_busy_until(1);
    uint32_t a[4] = {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(rec.data()), 0, 0};
    switch (kind) {
    case 4: (void)hcaBbSend(0xD12, a, 2); break;
    case 5: (void)hcaBbSend(0xD14, a, 2); break;
    case 6: (void)hcaBbSend(0xD1F, a, 2); break;
    default: {
        uint32_t size = 0;
        uint32_t st[4] = {a[0], phyRd32(&rec[0]), phyRd32(&rec[4]), hcaPtrWord(&size)};
        (void)hcaBbSend(0xD03, st, 4);
        (void)hcaBbCmd_debug_D0A(a[0], phyRd32(&rec[8]), rec[12], 0, 0);
        std::vector<uint8_t> body(PHYDBG_CFG_BYTES, 0);
        (void)hcaBbCmdSel_debug_D17(hcaPtrWord(body.data()), phyRd32(&rec[16]), 9);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    lay();
    const uint8_t kind = data[0] % 8;
    phyInput in{};
    in.bandCode = 1;
    phyWr32(in.phyBase, PHY0_BASE);
    if (data[1] & 1)
        phyWr32(in.phyBaseExt, PHY0_BASE + 0x100000u);
    data += 2;
    size -= 2;
    const size_t rec_bytes = kind >= 4   ? PHYDBG_CFG_BYTES + PHYDBG_PB_BYTES
                             : kind <= 1 ? PHYDBG_CAP_BYTES
                             : kind == 2 ? PHYDBG_PB_BYTES
                                         : PHYDBG_DUMP_REQ_BYTES;
    std::vector<uint8_t> rec(rec_bytes, 0);
    memcpy(rec.data(), data, size < rec_bytes ? size : rec_bytes);
    if (kind >= 4) {
        sub_component(kind, rec);
    } else if (kind == 0 || kind == 1) {
        phyDevApiCall(&in, rec.data(), nullptr, kind == 0 ? 80 : 71);
    } else if (kind == 2) {
        for (uint32_t k = 0; k < 2 * PHYDBG_PB_PACKETS; k++) {
            const uint32_t at = PHYDBG_PB_PREDELAY + 4u * k;
            phyWr32(&rec[at], phyRd32(&rec[at]) % 4096u);
        }
        /* Mode 1's fixed waits are 2.2 ms: played, but not every time. */
        if (phyRd32(&rec[PHYDBG_PB_SYSSIM]) == 1 && (rec[0] & 0xF) != 0)
            phyWr32(&rec[PHYDBG_PB_SYSSIM], 0);
        phyDevApiCall(&in, rec.data(), nullptr, 121);
    } else {
        const uint32_t dst_bytes = (uint32_t)(rec[0] | rec[1] << 8) % 1024u * 64u;
        std::vector<uint8_t> dst(dst_bytes);
        phyWr32(&rec[PHYDBG_DUMP_DEST], dst.empty() ? 0u : (uint32_t)(uintptr_t)dst.data());
        phyWr32(&rec[PHYDBG_DUMP_SIZE], dst_bytes);
        /* The region window of index 0 only: others lie past the model's PHY. */
        phyWr32(&rec[PHYDBG_DUMP_INDEX], 0);
        uint8_t n[4] = {};
        phyDevApiCall(&in, rec.data(), n, 70);
        if (phyRd32(n) > dst_bytes)
            __builtin_trap();
    }
    return 0;
}
