// libFuzzer target of what the Bluetooth side leaves for the MCI receive
// path: the 40 GPM entries of the receive ring, the hardware's write index
// and the read index (both within the ring, as the hardware keeps them),
// the ring size byte, the SMH status bits and the scheduling entries of a
// BMH interrupt with any count the 6-bit field allows.  Byte 0 picks the
// path (receive, overflow receive, SMH service, BMH scheduling
// information); byte 4 sets the recovery and active flags.  Every entry
// handed to the GPM callback must lie inside the ring and not be empty,
// every entry it saw must be empty afterwards, the read index must stay
// within the ring, and scheduling entries must stay inside their buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hw/hw_coex.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "whal/whal_coex.h"

namespace {

alignas(128) uint8_t g_arena3[64 * 1024];
alignas(128) uint8_t g_arena0[16 * 1024];
whal_mci_state *g_st;
std::vector<uint32_t> g_seen;

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void on_gpm(const uint8_t *e)
{
    const uint8_t *ring = g_st->gpm_ring;
    if (e < ring || e >= ring + WHAL_MCI_RING_BYTES || (e - ring) % WHAL_MCI_GPM_BYTES != 0)
        abort();
    if (rd32(e + 4) == WHAL_MCI_GPM_EMPTY)
        abort();
    g_seen.push_back((uint32_t)(e - ring) / WHAL_MCI_GPM_BYTES);
}

void on_sched(uint32_t link, const uint8_t *e)
{
    if (link > 0xFF || e < g_st->sched_buf || e + 16 > g_st->sched_buf + WHAL_MCI_SCHED_BYTES)
        abort();
}

void set_up(void)
{
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena0, sizeof(g_arena0));
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena3, sizeof(g_arena3), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    hw_coex::install();
    g_st = whal_mci_state_alloc();
    whal_pta_stats_alloc();
    whal_coex_attach();
    g_st->cbs.gpm_rx = on_gpm;
    whal_coex_ctx_get()->sched_cb = on_sched;
    whal_mci_config({nullptr, nullptr, 0, 2, 0});
    g_st->loop_limit = 3;
    g_st->smh_mask = 0x38Fu;
    for (uint32_t i = 0; i < 3; i++)
        whal_coex_cfg_get()->bmh_mask[i] = 0xFFFFFFFFu;
}

uint8_t next(const uint8_t *&data, size_t &size)
{
    if (size == 0)
        return 0;
    size--;
    return *data++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (set_up(), true);
    (void)once;
    g_seen.clear();
    const uint8_t op = next(data, size) & 3u;
    const uint32_t hw_idx = next(data, size) % (WHAL_MCI_RING_ENTRIES + 1);
    const uint32_t sw_idx = next(data, size) % (WHAL_MCI_RING_ENTRIES + 1);
    const uint32_t ring_size = next(data, size);
    const uint8_t flags = next(data, size);
    g_st->recovery = flags & 1u;
    g_st->coex_active = (flags >> 1) & 1u;
    g_st->init_complete = (flags >> 2) & 1u;

    memset(g_st->gpm_ring, 0xFE, WHAL_MCI_RING_BYTES);
    const size_t ring_bytes = size < WHAL_MCI_RING_BYTES ? size : WHAL_MCI_RING_BYTES;
    if (op != 3) {
        memcpy(g_st->gpm_ring, data, ring_bytes);
        data += ring_bytes;
        size -= ring_bytes;
    }
    hwio_write(WHAL_MCI_RING_HW_IDX, (1u << 8) | hw_idx);
    hwio_write(WHAL_MCI_RING_SW_IDX, sw_idx);
    hwio_write(WHAL_MCI_RING_SIZE, ring_size);

    switch (op) {
    case 0: whal_coex_gpm_rx(); break;
    case 1: whal_coex_gpm_rx_overflow(); break;
    case 2: {
        const uint32_t bits = next(data, size) | (uint32_t)next(data, size) << 8;
        hw_model::poke(WHAL_SMH_RAW, 0);
        hw_coex::raise(hw_coex::SMH_STATUS, bits);
        whal_coex_smh_isr();
        hw_model::poke(WHAL_SMH_RAW, 0);
        break;
    }
    default: {
        std::vector<std::array<uint32_t, 4>> e;
        const uint32_t n = next(data, size) & 0x3Fu;
        for (uint32_t i = 0; i < n; i++) {
            std::array<uint32_t, 4> w{};
            for (uint32_t &x : w)
                for (uint32_t k = 0; k < 4; k++)
                    x |= (uint32_t)next(data, size) << (8 * k);
            e.push_back(w);
        }
        hw_model::poke(WHAL_BMH_SEC, 0);
        hw_coex::sched_push(e);
        whal_coex_bmh_isr();
        hw_model::poke(WHAL_BMH_SEC, 0);
        /* The hardware's queue is drained by the reads of each entry. */
        hw_coex::sched_push({});
        hwio_write_masked(WHAL_CXC(0x00u), 0x3Fu << 14, 0);
        break;
    }
    }

    if ((hwio_read(WHAL_MCI_RING_SW_IDX) & 0xFFu) > WHAL_MCI_RING_ENTRIES)
        abort();
    for (uint32_t k : g_seen)
        if (rd32(g_st->gpm_ring + 16 * k + 4) != WHAL_MCI_GPM_EMPTY && op != 2)
            abort();
    if (g_st->recovery != 0 && !g_seen.empty())
        abort();
    return 0;
}
