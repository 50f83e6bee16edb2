/*
 * The scheduler's ring memory and commands (see wal_hwsch_ring.h).
 */
#include "pcie_radio/wal/wal_hwsch_ring.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"

namespace {

constexpr uint32_t k_arena = 3u;
constexpr uint32_t k_align = 64u;
constexpr uint32_t k_ring_max = 0xFFFFu; /* indices are 16 bits */

void *alloc(uint32_t bytes)
{
    return cmnos_allocram_base_with_alignment_recurse(k_arena | CMNOS_ALLOCRAM_MAY_REFUSE, bytes, k_align);
}

}  // namespace

int wal_hwsch_ring_setup(whal_dev *dev, uint32_t entries, uint32_t fes_words)
{
    if (dev == nullptr || entries < 2 || entries > k_ring_max || fes_words < 2 || fes_words > k_ring_max)
        return -1;
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++) {
        auto *mem = static_cast<uint8_t *>(alloc(entries * WHAL_HWSCH_CMD_BYTES));
        if (mem == nullptr)
            return -1;
        memset(mem, 0, entries * WHAL_HWSCH_CMD_BYTES);
        whal_hwsch_ring_setup(q, mem, entries);
        if (!whal_hwsch_ring_program(dev, q))
            return -1;
    }
    auto *fes = static_cast<uint32_t *>(alloc(4 * fes_words));
    auto *shadow = static_cast<uint32_t *>(alloc(4));
    if (fes == nullptr || shadow == nullptr)
        return -1;
    memset(fes, 0, 4 * fes_words);
    *shadow = 0;
    whal_hwsch_fes_setup(fes, fes_words, shadow);
    return whal_hwsch_fes_program(dev) ? 0 : -1;
}

uint32_t wal_hwsch_cmd_build(whal_hwsch_cmd *cmd, whal_dev *dev, uint32_t queue, uint32_t type, uint32_t kind,
                             uint64_t tlv_bus)
{
    if (cmd == nullptr || dev == nullptr || type >= WHAL_HWSCH_CMD_TYPES || queue >= MAC_HWSCH_QUEUES)
        return 0xFFFFFFFFu;
    *cmd = whal_hwsch_cmd{};
    cmd->type = static_cast<uint8_t>(type);
    cmd->tlv_lo = static_cast<uint32_t>(tlv_bus);
    cmd->tlv_hi = static_cast<uint8_t>(tlv_bus >> 32);
    return whal_hwsch_make_sched_id(cmd, dev, queue, kind, 0, 0, false);
}
