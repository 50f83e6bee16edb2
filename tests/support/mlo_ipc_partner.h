// A partner chip's side of the multi-link messages for tests, benchmarks
// and fuzz targets that play both images in one process: MAC 0's
// multi-link block in the hardware model with the WHAL's handle on it, and
// the channels a partner lays in memory both images reach by bus address
// (transport 2, its ring keeping bus addresses), carved front to back from
// a buffer that lies in a memory region and is mapped as the group's
// multi-link region (mlo_region).
#pragma once

#include <cstdint>
#include <cstring>

#include "hw/hw_mlo.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "platform/util/ring_if.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"

namespace mlo_ipc_test {

/* The model's multi-link block on MAC 0's window, MAC 0's handle serving
 * hardware link hw_link; false when the model could not claim it. */
inline bool mac0_mlo_install(uint32_t hw_link)
{
    if (!hw_mlo::install())
        return false;
    whal_dev *d = &whal_get_soc_ctx()[0];
    d->regs = WHAL_PMAC0_REGS;
    d->hw_link_id = hw_link;
    whal_mlo_attach();
    return true;
}

inline void mac0_mlo_uninstall()
{
    hw_mlo::uninstall();
    whal_dev *d = &whal_get_soc_ctx()[0];
    d->regs = 0;
    d->mlo_rec = nullptr;
    d->hwmlo_state = nullptr;
}

/* bytes at mem as the group's multi-link region while it lives: the
 * platform's named region marked mapped there and its window 0 over the
 * same bytes at their own address (as a memory region of those bytes
 * maps them), so that a partner's channels laid there pass the region's
 * check.  The platform's record and the window are put back when it
 * goes. */
class mlo_region {
public:
    mlo_region(void *mem, uint32_t bytes) : saved_(g_platform_mlo_cfg_buf)
    {
        const uint32_t at = (uint32_t)(uintptr_t)mem;
        g_platform_mlo_cfg_buf.shmem_state = PLAT_MLO_SHMEM_MAPPED;
        g_platform_mlo_cfg_buf.cached_vaddr = at;
        g_platform_mlo_cfg_buf.cached_size = bytes;
        platform_mlo_window_set(0, at, at, bytes);
    }
    ~mlo_region()
    {
        platform_mlo_window_set(0, 0, 0, 0);
        g_platform_mlo_cfg_buf = saved_;
    }
    mlo_region(const mlo_region &) = delete;
    mlo_region &operator=(const mlo_region &) = delete;

private:
    platform_mlo_cfg saved_;
};

inline uint64_t bus_of(const void *p)
{
    uint64_t pa = 0;
    platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, &pa);
    return pa;
}

/* Memory handed out front to back, in the ring interface's allocator
 * form. */
struct bus_bump {
    uint32_t next = 0, end = 0;

    void reset(void *start, uint32_t bytes)
    {
        next = (uint32_t)(uintptr_t)start;
        end = next + bytes;
    }
    static void *alloc(void *ctx, uint32_t bytes, uint32_t align)
    {
        auto *b = static_cast<bus_bump *>(ctx);
        const uint32_t a = align != 0 ? align : 8;
        const uint32_t at = (b->next + a - 1) & ~(a - 1);
        if (at + bytes > b->end)
            return nullptr;
        b->next = at + bytes;
        return (void *)(uintptr_t)at;
    }
};

/* The channel of kind from the partner's chip src_chip towards hardware
 * link dest on chip dst_chip, with a ring of entries messages, as the
 * partner's producer set-up lays it; the consumer's attributes name dest
 * and the kind's doorbell bit, so that a commit rings it.  Null when mem
 * is full. */
inline wal_mlo_ipc_desc *partner_channel(bus_bump &mem, uint32_t kind, uint32_t dest, uint32_t src_chip,
                                         uint32_t dst_chip, uint32_t entries)
{
    auto *c = static_cast<wal_mlo_ipc_desc *>(bus_bump::alloc(&mem, sizeof(wal_mlo_ipc_desc), 64));
    if (c == nullptr)
        return nullptr;
    memset(c, 0, sizeof(*c));
    c->kind = kind;
    c->transport = WAL_MLO_IPC_XPORT_REMOTE;
    c->routing = WAL_MLO_IPC_ROUTING(0, dest, wal_mlo_ipc_kind_doorbell_bit(kind));
    c->chips = WAL_MLO_IPC_CHIPS(src_chip, dst_chip);
    ring_if_params p = {};
    p.entry_size = wal_mlo_ipc_slot_bytes(kind);
    p.entries = entries;
    p.arena = RING_IF_ARENA_CALLBACK_MIN;
    p.alloc = bus_bump::alloc;
    p.alloc_ctx = &mem;
    p.options = RING_IF_OPT_REMOTE | RING_IF_OPT_SHARED | RING_IF_OPT_CACHE;
    ring_if *r = ring_if_init(&p);
    c->ring_pa = bus_of(r);
    c->ack_pa = bus_of(&c->ack);
    wal_mlo_producer_ipc_init(c);
    ring_if_set_ptr_attr(r, RING_IF_CONSUMER, dest, WAL_MLO_IPC_RT_BIT(c->routing));
    return c;
}

}  // namespace mlo_ipc_test
