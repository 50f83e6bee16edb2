// libFuzzer target of PCSS 0's rings with header words the M3 may have
// written: the rings are set up over the M3 model's shared area, then the
// input's first 80 bytes overwrite the headers of ring 0 and ring 2 (ten
// little-endian words each) and the rest is a list of operations {op,
// ring, count}: reserve, read, commit, release, block write, drain, a
// PHY-error command, the model producing a pulse buffer into ring 2 and
// the radar intake's pass over it.  An element address handed out always
// lies inside the area with the count granted, and nothing is read or
// written past the area or a buffer (the sanitisers' findings).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_pcss_ipc.h"
#include "hw/hw_phy_radar.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

namespace {

alignas(64) uint8_t g_arena[96 * 1024];
constexpr uint32_t kArea = PHY0_BASE + PHY_PCSS_RINGSET_OFF;

void check_elem(uint32_t e, uint32_t n)
{
    if (e == 0)
        return;
    if (e < kArea || e + 8u * n > kArea + PHY_PCSS_RINGSET_BYTES || n == 0)
        abort();
}

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 80)
        return 0;
    static bool once = [] {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        /* The intake reads the radar ring through the baseband's commands. */
        phyrf_hca_reset();
        return hw_pcss_ipc::install();
    }();
    if (!once)
        return 0;
    (void)hw_pcss_ipc::install(); /* the area and the model's state afresh */
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    phyrf_dfs_radar_reset();
    (void)dfs_InitRadarFilters(DFS_DOMAIN_FCC);
    phyrf_dfs_configure_channel(5260, 5260, 20);
    phyrf_phy_ctx phy{};
    phy.regs = PHY0_BASE;
    if (phyrf_pcss_ipc_setup(&phy, PHY_PCSS_RINGSET_OFF, 3u) == 0)
        abort();
    const uint32_t rings[2] = {0, 2};
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t hdr = hw_pcss_ipc::word(PHY_PCSS_HDR_TABLE_OFF + 4u * rings[r]) - PHY_PCSS_RINGSET_OFF;
        for (uint32_t w = 0; w < 10; w++)
            hw_pcss_ipc::set_word(hdr + 4u * w, rd32(data + 40u * r + 4u * w));
    }
    uint32_t ts = 1000000;
    for (size_t at = 80; at + 3 <= size; at += 3) {
        const uint32_t ring = data[at + 1] % 16u;
        uint32_t n = data[at + 2];
        const uint32_t want = n;
        uint64_t elems[32] = {};
        switch (data[at] % 8u) {
        case 0: {
            const uint32_t e = phyrf_pcss_ipc_reserve(&phy, ring, &n);
            check_elem(e, n);
            if (n > want)
                abort();
            break;
        }
        case 1: {
            const uint32_t e = phyrf_pcss_ipc_read(&phy, ring, &n);
            check_elem(e, n);
            if (n > want)
                abort();
            break;
        }
        case 2: phyrf_pcss_ipc_commit(&phy, ring, n, n & 1u); break;
        case 3: phyrf_pcss_ipc_release(&phy, ring, n); break;
        case 4: (void)phyrf_pcss_ipc_write_block(&phy, ring, elems, n % 33u); break;
        case 5: (void)phyrf_pcss_ipc_drain(&phy, ring, elems, 32); break;
        case 6: (void)PhyErrorCommand(&phy, n, ring, n & 1u); break;
        default: {
            hw_phy_radar::pulse_train t;
            (void)hw_pcss_ipc::produce(2, hw_phy_radar::phyerr_buffer(ts, t), PHYRF_PCSS_IPC_BUF_BYTES);
            ts += t.pri;
            (void)dfs_process_ring(&phy, 0, 2 + ring % 3u);
            break;
        }
        }
    }
    return 0;
}
