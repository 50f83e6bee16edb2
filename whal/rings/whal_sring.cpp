/*
 * SRNG rings: index arithmetic, the firmware's access protocol and the
 * programming of hardware endpoints.
 *
 * Set-up: the attach fills a record's geometry (whal_sring_record_init); the
 * per-block ring set-ups give it memory, pointer locations and endpoints
 * (whal_ring_params_init for a hardware endpoint, whal_sring_fw_ep_init for
 * the firmware's) and program each hardware endpoint with
 * whal_sring_ensure_rw_state, which also enables it.
 *
 * Access: a firmware producer runs start_write, any number of
 * space_avail / write / write_nocopy / forward_hp, then end_write, which
 * cleans the new entries out of the data cache (or only orders memory for
 * uncached entries) and publishes the head once.  A firmware consumer runs
 * start_read, data_avail / read_nocopy (which invalidates what it hands out),
 * then end_read, which may hand back taken entries and publishes the tail
 * once.  The other side's pointer is read once, at the start of the access.
 * An access is opened and closed by the endpoint's one thread; no lock.
 *
 * The other side's pointer is written by hardware or by the host and is not
 * trusted: a value at or past ring_sz, or off an entry boundary, would put
 * the entries handed out outside the ring.  Such a value is taken as "no new
 * entries" (consumer) or "no room" (producer) and counted in bad_ptr_cnt.
 *
 * Pointer locations are either registers of the peer block (inside the WLSX
 * register window: reached through hwio) or memory words that the hardware
 * writes by DMA.
 */
#include "whal/whal_sring.h"

#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "whal/whal_error_handler.h"

#define WHAL_SRING_LOG_MODULE 12u
#define WHAL_SRING_LOG_ERR 1u

/* The register window of the radio; pointer locations inside it are
 * registers, everything else is memory. */
#define WHAL_SRING_REG_WIN_BASE WLSX_BASE_ADDR
#define WHAL_SRING_REG_WIN_SIZE 0x1100000u
/* The window's bus address (its registers as the hardware addresses them). */
#define WHAL_SRING_REG_WIN_BUS 0x1000000000ull

#define WHAL_SRING_IDLE_TRIES 200u
#define WHAL_SRING_IDLE_WAIT_US 100u
#define WHAL_SRING_DISABLE_WAIT_US 2u
#define WHAL_SRING_INT_TIMER_DEFAULT 64u

namespace {

pool_mgr_pool *g_hp_tp_pool;

bool sring_is_reg(uint32_t va)
{
    return va - WHAL_SRING_REG_WIN_BASE < WHAL_SRING_REG_WIN_SIZE;
}

uint32_t sring_word_read(uint32_t va)
{
    if (va == 0)
        return 0;
    if (sring_is_reg(va))
        return hwio_read(va);
    return __atomic_load_n(reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(va)), __ATOMIC_ACQUIRE);
}

void sring_word_write(uint32_t va, uint32_t v)
{
    if (va == 0)
        return;
    if (sring_is_reg(va))
        hwio_write(va, v);
    else
        __atomic_store_n(reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(va)), v, __ATOMIC_RELEASE);
}

/* Virtual address of a location that may be given as a bus address; 0 when
 * it is unset or lies in no region. */
uint32_t sring_loc_va(uint64_t loc, bool is_bus)
{
    if (loc == 0)
        return 0;
    if (!is_bus)
        return (uint32_t)loc;
    uint32_t va = platform_phys_to_virt(loc);
    return va == PLAT_PHYS_TO_VIRT_NONE ? 0 : va;
}

/* Bus address of a location, for the hardware. */
uint64_t sring_loc_bus(uint64_t loc, bool is_bus) { return whal_sring_loc_bus(loc, is_bus); }

uint32_t head_va(const whal_sring *ring)
{
    return sring_loc_va(ring->head_ptr, (ring->flags & SRING_HEAD_PTR_DMA_ADDR_VALID) != 0);
}

uint32_t tail_va(const whal_sring *ring)
{
    return sring_loc_va(ring->tail_ptr, (ring->flags & SRING_TAIL_PTR_DMA_ADDR_VALID) != 0);
}

uint8_t *ring_mem(const whal_sring *ring)
{
    return reinterpret_cast<uint8_t *>(
        static_cast<uintptr_t>(sring_loc_va(ring->base, (ring->flags & SRING_BASE_DMA_ADDR_VALID) != 0)));
}

uint64_t ring_bus(const whal_sring *ring)
{
    return sring_loc_bus(ring->base, (ring->flags & SRING_BASE_DMA_ADDR_VALID) != 0);
}

/* A remote pointer is usable when it names the start of an entry. */
bool sring_ptr_ok(const whal_sring *ring, uint32_t v)
{
    return v < ring->ring_sz && ring->entry_size != 0 && v % ring->entry_size == 0;
}

/* The producer's head as the consumer may trust it: an unusable value means
 * no new entries (the consumer's own tail). */
uint32_t sring_remote_hp(whal_sring *ring, uint32_t own_tp)
{
    uint32_t v = sring_word_read(head_va(ring));
    if (sring_ptr_ok(ring, v))
        return v;
    ring->bad_ptr_cnt++;
    return own_tp;
}

/* The consumer's tail as the producer may trust it: an unusable value means
 * no room (one entry ahead of the producer's own head). */
uint32_t sring_remote_tp(whal_sring *ring, uint32_t own_hp)
{
    uint32_t v = sring_word_read(tail_va(ring));
    if (sring_ptr_ok(ring, v))
        return v;
    ring->bad_ptr_cnt++;
    uint32_t t = own_hp + ring->entry_size;
    return t >= ring->ring_sz ? t - ring->ring_sz : t;
}

void sring_geometry_check(const whal_sring *ring)
{
    A_ASSERT(ring->entry_size != 0);
    A_ASSERT((uint32_t)ring->entry_size * ring->num_entries < 65536u);
    A_ASSERT(ring->ring_sz == (uint32_t)ring->entry_size * ring->num_entries);
}

void sring_log_dmxi(uint32_t err, uint32_t idle_cmn, uint32_t misc)
{
    WLAN_LOG(WHAL_SRING_LOG_MODULE, WHAL_SRING_LOG_ERR, "DMXI err=%u, DMAC_IDLE_CMN=0x%x, SRNG=0x%x", err,
             idle_cmn, misc);
}

struct idle_reg {
    uint8_t variant;
    uint8_t ring_id;
    uint32_t addr;
};

const idle_reg k_idle_regs[] = {
    {0, 34, TQM_MLO0_DST_FWD_CTRL},
    {0, 35, TQM_MLO1_DST_FWD_CTRL},
    {0, 36, WBM_MLO0_DST_FWD_CTRL},
    {0, 37, WBM_MLO1_DST_FWD_CTRL},
    {1, 3, REO_MLO0_DST_FWD_CTRL},
    {1, 4, REO_MLO1_DST_FWD_CTRL},
};

}  // namespace

/* ---- set-up -------------------------------------------------------------------------------- */

void whal_sring_record_init(whal_sring *ring, uint8_t ring_id, uint32_t ring_type, uint16_t entry_size,
                            uint16_t num_entries, uint8_t ring_class)
{
    memset(ring, 0, sizeof(*ring));
    ring->ring_id = ring_id;
    ring->ring_class = ring_class;
    ring->ring_type = ring_type;
    ring->entry_size = entry_size;
    ring->num_entries = num_entries;
    ring->ring_sz = (uint32_t)entry_size * num_entries;
    sring_geometry_check(ring);
}

void whal_sring_fw_ep_init(whal_sring_ep *ep)
{
    memset(ep, 0, sizeof(*ep));
    ep->type = SRING_ENDPOINT_FW;
    ep->rw_state.idle = 1;
}

void whal_ring_params_init(whal_sring_ep *ep, uintptr_t regs)
{
    ep->type = SRING_ENDPOINT_HW;
    ep->hw.regs = regs;
    ep->hw.sw_int_mode = 0;
    ep->hw.int_timer = 0;
    ep->hw.int_batch = 0;
    ep->hw.int_low = 0;
    ep->hw.misc_bits |= 0xC0;
}

void whal_sring_int_defaults(whal_sring_ep *ep, whal_sring *ring, uint32_t side)
{
    ep->hw.sw_int_mode = 0;
    ep->hw.int_timer = WHAL_SRING_INT_TIMER_DEFAULT;
    if (side == 0) {
        ep->hw.int_batch = ring->entry_size;
        ep->hw.int_low = 0;
    }
}

void whal_sring_ensure_rw_state(whal_sring *ring, uint32_t side)
{
    sring_geometry_check(ring);
    if (ring->ep[side].type == SRING_ENDPOINT_HW)
        whal_sring_hw_init(ring, &ring->ep[side], side);
}

void whal_sring_hw_init(whal_sring *ring, whal_sring_ep *ep, uint32_t side)
{
    uint32_t regs = (uint32_t)ep->hw.regs;
    if (regs == 0)
        return;
    sring_geometry_check(ring);
    uint64_t base = ring_bus(ring);
    hwio_write(regs + SRNG_R_BASE_LO, (uint32_t)base);
    hwio_write(regs + SRNG_R_BASE_HI, (uint32_t)((base >> 32) & 0xFF) | ((ring->ring_sz & 0xFFFF) << 8));
    hwio_write(regs + SRNG_R_ENTRY_SZ, ring->entry_size);
    uint32_t misc = ((uint32_t)(ep->hw.misc_bits & 0xF) << 2) | SRNG_MISC_ENABLE_MASK;
    if (ring->cfg_a == 0)
        misc |= 0x2;
    if (ring->cfg_b == 0)
        misc |= 0x1;
    hwio_write(regs + SRNG_R_MISC, misc);
    if (side == 0) {
        uint64_t hp = sring_loc_bus(ring->head_ptr, (ring->flags & SRING_HEAD_PTR_DMA_ADDR_VALID) != 0);
        hwio_write(regs + SRNG_R_HP_ADDR_LO, (uint32_t)hp);
        hwio_write(regs + SRNG_R_HP_ADDR_HI, (uint32_t)(hp >> 32));
        whal_sring_config_hw_intr(ring, 0);
        hwio_write(regs + SRNG_R_PROD_2C, 0);
    } else {
        uint64_t tp = sring_loc_bus(ring->tail_ptr, (ring->flags & SRING_TAIL_PTR_DMA_ADDR_VALID) != 0);
        hwio_write(regs + SRNG_R_TP_ADDR_LO, (uint32_t)tp);
        hwio_write(regs + SRNG_R_TP_ADDR_HI, (uint32_t)(tp >> 32));
        whal_sring_config_hw_intr(ring, 1);
        hwio_write(regs + SRNG_R_CONS_3C, 0);
    }
}

void whal_sring_config_hw_intr(whal_sring *ring, uint32_t side)
{
    whal_sring_ep *ep = &ring->ep[side];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_HW, 540);
    uint32_t regs = (uint32_t)ep->hw.regs;
    uint32_t low = ((uint32_t)(ep->hw.sw_int_mode & 1) << 15) | (ep->hw.int_batch & 0x7FFFu);
    if (side == 0) {
        hwio_write(regs + SRNG_R_PROD_INT, ((uint32_t)ep->hw.int_timer << 16) | low);
    } else {
        hwio_write(regs + SRNG_R_CONS_INT, (ep->hw.int_low != 0 ? (uint32_t)ep->hw.int_timer << 16 : 0) | low);
        hwio_write(regs + SRNG_R_CONS_LOW, ep->hw.int_low);
    }
    if (ring->ring_class <= 1 && ep->hw.msi_addr != 0) {
        hwio_write(regs + SRNG_R_MSI_LO, (uint32_t)ep->hw.msi_addr);
        hwio_write(regs + SRNG_R_MSI_HI, (uint32_t)((ep->hw.msi_addr >> 32) & 0xFF) | SRNG_MSI_ENABLE_MASK);
        hwio_write(regs + SRNG_R_MSI_DATA, ep->hw.msi_data);
    }
}

void whal_sring_intr_cfg_update(whal_sring *ring, uint32_t side)
{
    if (ring == nullptr || side > 1)
        return;
    const whal_sring_ep *ep = &ring->ep[side];
    if (ep->type != SRING_ENDPOINT_HW || ep->hw.regs == 0)
        return;
    whal_sring_config_hw_intr(ring, side);
}

void whal_sring_fwd_config(whal_sring *ring, uint32_t side)
{
    whal_sring_ep *ep = &ring->ep[side];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_HW, 296);
    if (ep->hw.fwd_mode != 1 && ep->hw.fwd_mode != 2)
        return;
    uint32_t regs = (uint32_t)ep->hw.regs;
    hwio_write(regs + SRNG_R_FWD_CTRL, ep->hw.fwd_ctrl & ~(0x1u | 0x80u | 0x100u | 0x8000u));
    hwio_write(regs + SRNG_R_FWD_ADDR_LO, (uint32_t)ep->hw.fwd_addr);
    hwio_write(regs + SRNG_R_FWD_ADDR_HI, (uint32_t)(ep->hw.fwd_addr >> 32) | 0x10u);
    uint64_t peer = side == 0
                        ? sring_loc_bus(ring->tail_ptr, (ring->flags & SRING_TAIL_PTR_DMA_ADDR_VALID) != 0)
                        : sring_loc_bus(ring->head_ptr, (ring->flags & SRING_HEAD_PTR_DMA_ADDR_VALID) != 0);
    hwio_write(regs + SRNG_R_PEER_LO, (uint32_t)peer);
    hwio_write(regs + SRNG_R_PEER_HI, (uint32_t)(peer >> 32));
}

uint64_t whal_sring_reg_bus(uint32_t reg) { return WHAL_SRING_REG_WIN_BUS + (reg - WHAL_SRING_REG_WIN_BASE); }

uint64_t whal_sring_loc_bus(uint64_t loc, bool is_bus)
{
    if (is_bus || loc == 0)
        return loc;
    if (sring_is_reg((uint32_t)loc))
        return whal_sring_reg_bus((uint32_t)loc);
    return platform_virt_to_phys((uint32_t)loc);
}

void whal_sring_hp_tp_pool_set(pool_mgr_pool *pool)
{
    g_hp_tp_pool = pool;
}

uintptr_t whal_sring_alloc_hp_tp(void)
{
    if (g_hp_tp_pool == nullptr)
        return 0;
    uint32_t *w = static_cast<uint32_t *>(_pool_alloc(g_hp_tp_pool));
    if (w == nullptr)
        return 0;
    *w = 0;
    return reinterpret_cast<uintptr_t>(w);
}

/* ---- index arithmetic ---------------------------------------------------------------------- */

void whal_sring_advance_hp(whal_sring *ring, uint32_t words)
{
    whal_sring_rw_state *rw = &ring->ep[0].rw_state;
    uint32_t v = (uint32_t)rw->hp + words;
    if (v >= ring->ring_sz)
        v -= ring->ring_sz;
    rw->hp = (uint16_t)v;
}

void whal_sring_advance_tp(whal_sring *ring, uint32_t words)
{
    whal_sring_rw_state *rw = &ring->ep[1].rw_state;
    uint32_t v = (uint32_t)rw->tp + words;
    if (v >= ring->ring_sz)
        v -= ring->ring_sz;
    rw->tp = (uint16_t)v;
}

void whal_sring_retreat_tp(whal_sring *ring, uint32_t words)
{
    whal_sring_rw_state *rw = &ring->ep[1].rw_state;
    uint32_t v = rw->tp;
    if (words > v)
        v += ring->ring_sz;
    rw->tp = (uint16_t)(v - words);
}

/* ---- either side ----------------------------------------------------------------------------- */

void whal_sring_get_hp_tp(whal_sring *ring, uint32_t side, uint32_t *hp, uint32_t *tp)
{
    if (side > 1)
        return;
    whal_sring_ep *ep = &ring->ep[side];
    if (ep->type != SRING_ENDPOINT_FW) {
        uint32_t h = sring_word_read(head_va(ring));
        uint32_t t = sring_word_read(tail_va(ring));
        if (!sring_ptr_ok(ring, h) || !sring_ptr_ok(ring, t)) {
            ring->bad_ptr_cnt++;
            h = t = sring_ptr_ok(ring, t) ? t : (sring_ptr_ok(ring, h) ? h : 0);
        }
        *hp = h;
        *tp = t;
        return;
    }
    whal_sring_rw_state *rw = &ep->rw_state;
    if (!rw->idle) {
        *hp = rw->hp;
        *tp = rw->tp;
    } else if (side == 0) {
        *hp = rw->hp;
        *tp = sring_remote_tp(ring, rw->hp);
    } else {
        *hp = sring_remote_hp(ring, rw->tp);
        *tp = rw->tp;
    }
}

uint32_t whal_sring_is_empty(whal_sring *ring, uint32_t side)
{
    uint32_t hp = 0, tp = 0;
    whal_sring_get_hp_tp(ring, side, &hp, &tp);
    return hp == tp ? 1 : 0;
}

/* ---- firmware producer ------------------------------------------------------------------------- */

void whal_sring_start_write(whal_sring *ring)
{
    whal_sring_ep *ep = &ring->ep[0];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_FW, 1442);
    whal_sring_rw_state *rw_state = &ep->rw_state;
    A_ASSERT_AT(rw_state->idle, 1445);
    rw_state->tp = (uint16_t)sring_remote_tp(ring, rw_state->hp);
    rw_state->idle = 0;
    rw_state->hp_start = rw_state->hp;
}

uint32_t whal_sring_space_avail(whal_sring *ring, uint32_t contiguous)
{
    uint32_t hp = 0, tp = 0;
    whal_sring_get_hp_tp(ring, 0, &hp, &tp);
    uint32_t free_words, contig;
    if (tp > hp) {
        free_words = tp - hp - ring->entry_size;
        contig = free_words;
    } else {
        A_ASSERT_AT((ring->ring_sz), 1109);
        free_words = ring->ring_sz - ring->entry_size + tp - hp;
        contig = ring->ring_sz - hp;
        if (free_words < contig)
            contig = free_words;
    }
    uint32_t used = ring->ring_sz - free_words;
    if (used > ring->hwm)
        ring->hwm = used;
    return ((contiguous & 1) ? contig : free_words) * 4;
}

void *whal_sring_write_nocopy(whal_sring *ring, uint32_t len)
{
    A_ASSERT_AT((len & 0x3) == 0, 1531);
    whal_sring_rw_state *rw_state = &ring->ep[0].rw_state;
    A_ASSERT_AT(!rw_state->idle, 1536);
    if (whal_sring_space_avail(ring, 1) < len)
        return nullptr;
    void *p = ring_mem(ring) + (uint32_t)rw_state->hp * 4;
    whal_sring_advance_hp(ring, len / 4);
    return p;
}

uint32_t whal_sring_write(whal_sring *ring, const void *src, uint32_t len)
{
    A_ASSERT_AT((len & 0x3) == 0, 1477);
    whal_sring_rw_state *rw_state = &ring->ep[0].rw_state;
    A_ASSERT_AT(!rw_state->idle, 1482);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    uint8_t *mem = ring_mem(ring);
    uint32_t done = 0;
    while (done < len) {
        uint32_t piece = whal_sring_space_avail(ring, 1);
        if (piece == 0)
            break;
        if (piece > len - done)
            piece = len - done;
        memcpy(mem + (uint32_t)rw_state->hp * 4, s + done, piece);
        whal_sring_advance_hp(ring, piece / 4);
        done += piece;
    }
    return done;
}

uint32_t whal_sring_forward_hp(whal_sring *ring, uint32_t len)
{
    whal_sring_rw_state *rw_state = &ring->ep[0].rw_state;
    A_ASSERT_AT(!rw_state->idle, 1565);
    if (whal_sring_space_avail(ring, 0) < len)
        return 0;
    whal_sring_advance_hp(ring, len / 4);
    return len;
}

void whal_sring_hp_sync(whal_sring *ring)
{
    whal_sring_rw_state *rw = &ring->ep[0].rw_state;
    if (rw->idle || rw->hp == rw->hp_start)
        return;
    if (ring->ep[1].type == SRING_ENDPOINT_HW) {
        if (ring->flags & SRING_ENTRIES_NO_CACHE) {
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
        } else {
            uint8_t *mem = ring_mem(ring);
            if (rw->hp > rw->hp_start) {
                cmnos_cache_clean_range(mem + (uint32_t)rw->hp_start * 4, ((uint32_t)rw->hp - rw->hp_start) * 4);
            } else {
                cmnos_cache_clean_range(mem + (uint32_t)rw->hp_start * 4, (ring->ring_sz - rw->hp_start) * 4);
                if (rw->hp != 0)
                    cmnos_cache_clean_range(mem, (uint32_t)rw->hp * 4);
            }
        }
    }
    rw->hp_start = rw->hp;
    sring_word_write(head_va(ring), rw->hp);
}

void whal_sring_end_write(whal_sring *ring)
{
    whal_sring_rw_state *rw_state = &ring->ep[0].rw_state;
    A_ASSERT_AT(!rw_state->idle, 2324);
    whal_sring_hp_sync(ring);
    rw_state->idle = 1;
}

/* ---- firmware consumer ---------------------------------------------------------------------------- */

void whal_sring_start_read(whal_sring *ring)
{
    whal_sring_ep *ep = &ring->ep[1];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_FW, 1584);
    whal_sring_rw_state *rw_state = &ep->rw_state;
    A_ASSERT_AT(rw_state->idle, 1587);
    rw_state->hp = (uint16_t)sring_remote_hp(ring, rw_state->tp);
    rw_state->idle = 0;
}

uint32_t whal_sring_data_avail(whal_sring *ring, uint32_t contiguous)
{
    uint32_t hp = 0, tp = 0;
    whal_sring_get_hp_tp(ring, 1, &hp, &tp);
    uint32_t waiting, contig;
    if (tp <= hp) {
        waiting = hp - tp;
        contig = waiting;
    } else {
        A_ASSERT_AT((ring->ring_sz), 1154);
        waiting = ring->ring_sz - tp + hp;
        contig = ring->ring_sz - tp;
    }
    if (waiting > ring->hwm)
        ring->hwm = waiting;
    return ((contiguous & 1) ? contig : waiting) * 4;
}

void *whal_sring_read_nocopy(whal_sring *ring, uint32_t len, uint32_t flags)
{
    A_ASSERT_AT((len & 0x3) == 0, 1689);
    whal_sring_rw_state *rw_state = &ring->ep[1].rw_state;
    A_ASSERT_AT(!rw_state->idle, 1694);
    if (whal_sring_data_avail(ring, 1) < len)
        return nullptr;
    uint8_t *p = ring_mem(ring) + (uint32_t)rw_state->tp * 4;
    if (!(flags & SRING_READ_PEEK))
        whal_sring_advance_tp(ring, len / 4);
    cmnos_cache_inval_range(p, len);
    return p;
}

void whal_sring_end_read(whal_sring *ring, uint32_t unread)
{
    whal_sring_rw_state *rw_state = &ring->ep[1].rw_state;
    A_ASSERT_AT(!rw_state->idle, 1728);
    if (unread != 0)
        whal_sring_retreat_tp(ring, unread / 4);
    sring_word_write(tail_va(ring), rw_state->tp);
    rw_state->idle = 1;
}

uint32_t whal_sring_reap_begin(whal_sring *ring, uint32_t bytes)
{
    A_ASSERT(!ring->ep[1].rw_state.idle);
    if ((bytes & 0x3u) != 0 || whal_sring_data_avail(ring, 0) < bytes)
        return 0;
    whal_sring_advance_tp(ring, bytes / 4);
    return bytes;
}

void whal_sring_update_ptr_dst(whal_sring *ring)
{
    whal_sring_end_read(ring, 0);
}

/* ---- control of hardware endpoints ------------------------------------------------------------------ */

void whal_sring_dmxi_error_dump(uintptr_t regs, uint32_t enable)
{
    uint32_t misc_reg = (uint32_t)regs + SRNG_R_MISC;
    if (enable) {
        uint32_t misc = hwio_read(misc_reg);
        if (!(misc & SRNG_MISC_IDLE_MASK)) {
            uint32_t idle_cmn = hwio_read(WHAL_DMAC_IDLE_CMN);
            const whal_dmcmn_int_state *dc = whal_dmcmn_int_state_get();
            if (dc != nullptr && (dc->panic_summary & 0x4u)) {
                if (!(idle_cmn & 1))
                    sring_log_dmxi(1, idle_cmn, misc);
            } else {
                sring_log_dmxi(0, idle_cmn, misc);
            }
        }
        hwio_write_masked(misc_reg, SRNG_MISC_ENABLE_MASK, SRNG_MISC_ENABLE_MASK);
        return;
    }
    hwio_write_masked(misc_reg, SRNG_MISC_ENABLE_MASK, 0);
    for (uint32_t i = 0; i < WHAL_SRING_IDLE_TRIES; i++) {
        if (hwio_read(misc_reg) & SRNG_MISC_IDLE_MASK)
            break;
        kora_busywait_us(WHAL_SRING_DISABLE_WAIT_US);
    }
    (void)hwio_read((uint32_t)regs + SRNG_R_STATUS);
}

void whal_sring_hw_disable(uintptr_t regs)
{
    whal_sring_dmxi_error_dump(regs, 0);
}

void whal_sring_hw_enable(uintptr_t regs)
{
    whal_sring_dmxi_error_dump(regs, 1);
}

void whal_sring_ep_stop(whal_sring *ring, uint32_t side)
{
    whal_sring_ep *ep = &ring->ep[side];
    if (ep->type != SRING_ENDPOINT_HW || ep->hw.regs == 0)
        return;
    whal_sring_hw_disable(ep->hw.regs);
    if (side == 0) {
        ep->hw.int_timer = 0;
        ep->hw.int_batch = 0;
        ep->hw.int_low = 0;
        whal_sring_config_hw_intr(ring, 0);
    }
    whal_sring_reset_ptrs(ring, ep);
}

void whal_sring_ep_start(whal_sring *ring, uint32_t side)
{
    whal_sring_ep *ep = &ring->ep[side];
    if (ep->type != SRING_ENDPOINT_HW || ep->hw.regs == 0)
        return;
    whal_sring_hw_enable(ep->hw.regs);
    if (side == 0) {
        ep->hw.int_timer = WHAL_SRING_INT_TIMER_DEFAULT;
        ep->hw.int_batch = ring->entry_size;
        ep->hw.int_low = 0;
        whal_sring_config_hw_intr(ring, 0);
    }
}

void whal_sring_set_enable(whal_sring *ring, uint32_t side, uint32_t enable, uint32_t variant)
{
    whal_sring_ep *ep = &ring->ep[side];
    if (ep->type != SRING_ENDPOINT_HW || ep->hw.regs == 0)
        return;
    uint32_t misc_reg = (uint32_t)ep->hw.regs + SRNG_R_MISC;
    if (enable) {
        whal_sring_wait_idle(ring, side, variant);
        hwio_write_masked(misc_reg, SRNG_MISC_ENABLE_MASK, SRNG_MISC_ENABLE_MASK);
    } else {
        hwio_write_masked(misc_reg, SRNG_MISC_ENABLE_MASK, 0);
    }
}

void whal_sring_quiesce(whal_sring *ring, uint32_t side, uint32_t variant)
{
    whal_sring_wait_idle(ring, side, variant);
    whal_sring_reset_ptrs(ring, &ring->ep[side]);
}

uint32_t whal_sring_is_idle(whal_sring *ring, uint32_t misc, uint32_t variant)
{
    for (const idle_reg &r : k_idle_regs) {
        if (r.variant != variant || r.ring_id != ring->ring_id)
            continue;
        if (misc & SRNG_MISC_BUSY_MASK)
            return 0;
        return (hwio_read(r.addr) & 0x180u) == 0 ? 1 : 0;
    }
    return (misc & SRNG_MISC_IDLE_MASK) ? 1 : 0;
}

void whal_sring_wait_idle(whal_sring *ring, uint32_t side, uint32_t variant)
{
    whal_sring_ep *ep = &ring->ep[side];
    if (ep->type == SRING_ENDPOINT_FW || ep->hw.regs == 0)
        return;
    uint32_t misc_reg = (uint32_t)ep->hw.regs + SRNG_R_MISC;
    for (uint32_t i = 0; i < WHAL_SRING_IDLE_TRIES; i++) {
        if (whal_sring_is_idle(ring, hwio_read(misc_reg), variant))
            return;
        kora_busywait_us(WHAL_SRING_IDLE_WAIT_US);
    }
}

void whal_sring_reset_ptrs(whal_sring *ring, whal_sring_ep *ep)
{
    if (ep == &ring->ep[0] && ep->type == SRING_ENDPOINT_HW) {
        uint32_t t = tail_va(ring);
        if (t != 0) {
            sring_word_write(t, 0);
            sring_word_write(t - 4, 0);
        }
        if (!(ring->flags & SRING_HEAD_PTR_DMA_ADDR_VALID))
            sring_word_write(head_va(ring), 0);
    }
    if (ep == &ring->ep[1] && ep->type == SRING_ENDPOINT_HW) {
        uint32_t h = head_va(ring);
        if (h != 0) {
            sring_word_write(h, 0);
            sring_word_write(h + 4, 0);
        }
        if (!(ring->flags & SRING_TAIL_PTR_DMA_ADDR_VALID))
            sring_word_write(tail_va(ring), 0);
    }
    for (whal_sring_ep &e : ring->ep) {
        if (e.type != SRING_ENDPOINT_FW)
            continue;
        e.rw_state.idle = 1;
        e.rw_state.hp = 0;
        e.rw_state.tp = 0;
    }
}

void whal_sring_src_hw_enable(whal_sring *ring, uint32_t enable)
{
    whal_sring_ep *ep = &ring->ep[0];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_HW, 2243);
    if (ep->hw.regs != 0)
        whal_sring_dmxi_error_dump(ep->hw.regs, enable);
}

void whal_sring_msi_enable(whal_sring *ring, uint32_t enable)
{
    whal_sring_ep *ep = &ring->ep[0];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_HW, 2265);
    uint32_t regs = (uint32_t)ep->hw.regs;
    if (regs == 0)
        return;
    if (enable && hwio_read(regs + SRNG_R_MSI_LO) == 0)
        return;
    uint32_t v = hwio_read(regs + SRNG_R_MSI_HI);
    if (ring->ring_class <= 1)
        v = enable ? (v | SRNG_MSI_ENABLE_MASK) : (v & ~SRNG_MSI_ENABLE_MASK);
    hwio_write(regs + SRNG_R_MSI_HI, v);
}

void whal_sring_hw_snapshot(whal_sring *ring)
{
    whal_sring_ep *ep = &ring->ep[0];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_HW, 2031);
    if (ep->hw.regs == 0)
        return;
    whal_sring_hw_disable(ep->hw.regs);
    A_ASSERT_AT((ring->flags & SRING_HEAD_PTR_DMA_ADDR_VALID) == 0, 2047);
    A_ASSERT_AT((ring->flags & SRING_TAIL_PTR_DMA_ADDR_VALID) == 0, 2048);
    if (ring->head_ptr != 0)
        ep->hw.saved_hp = (uint16_t)sring_word_read(head_va(ring));
    ep->hw.saved_tp = (uint16_t)sring_word_read(tail_va(ring));
}

void whal_sring_hw_restore(whal_sring *ring)
{
    whal_sring_ep *ep = &ring->ep[0];
    A_ASSERT_AT(ep->type == SRING_ENDPOINT_HW, 2075);
    if (ep->hw.regs == 0)
        return;
    ep->hw.int_timer = 0;
    ep->hw.int_batch = 0;
    ep->hw.int_low = 0;
    whal_sring_hw_init(ring, ep, 0);
    whal_sring_hw_disable(ep->hw.regs);
    A_ASSERT_AT((ring->flags & SRING_TAIL_PTR_DMA_ADDR_VALID) == 0, 2117);
    uint32_t addr = tail_va(ring);
    A_ASSERT_AT(addr != 0, 2122);
    sring_word_write(addr - 4, ep->hw.saved_hp);
    sring_word_write(addr, ep->hw.saved_tp);
    whal_sring_hw_enable(ep->hw.regs);
    ep->hw.saved_hp = 0;
    ep->hw.saved_tp = 0;
    ep->hw.int_timer = WHAL_SRING_INT_TIMER_DEFAULT;
    ep->hw.int_batch = ring->entry_size;
    ep->hw.int_low = 0;
    whal_sring_config_hw_intr(ring, 0);
}

/* ---- rings by number ---------------------------------------------------------------------------------- */

namespace {

/* The ring-table record of ring_no when the firmware can carry entries on
 * side (0 produce, 1 consume): present, with geometry and memory, and the
 * firmware's endpoint on that side.  Null otherwise, so that a caller's
 * stray number, a ring whose set-up has not run yet or a ring the firmware
 * does not own on that side touches nothing. */
whal_sring *sring_by_number(uint32_t ring_no, uint32_t side)
{
    whal_sring *ring = whal_ring_table_get(ring_no);
    if (ring == nullptr || ring->ring_sz == 0 || ring->entry_size == 0 || ring->base == 0 ||
        ring->ep[side].type != SRING_ENDPOINT_FW)
        return nullptr;
    return ring;
}

}  // namespace

void *whal_tcl_ring_alloc_entry(uint32_t ring_no)
{
    whal_sring *ring = sring_by_number(ring_no, 0);
    if (ring == nullptr)
        return nullptr;
    uint32_t len = (uint32_t)ring->entry_size * 4;
    whal_sring_start_write(ring);
    void *entry = whal_sring_write_nocopy(ring, len);
    if (entry == nullptr) {
        whal_sring_end_write(ring);
        return nullptr;
    }
    memset(entry, 0, len);
    return entry;
}

void whal_tcl_ring_access_end(uint32_t ring_no)
{
    whal_sring *ring = sring_by_number(ring_no, 0);
    if (ring != nullptr && !ring->ep[0].rw_state.idle)
        whal_sring_end_write(ring);
}

void *whal_tcl_ring_take_entry(uint32_t ring_no)
{
    whal_sring *ring = sring_by_number(ring_no, 1);
    if (ring == nullptr)
        return nullptr;
    whal_sring_start_read(ring);
    void *entry = whal_sring_read_nocopy(ring, (uint32_t)ring->entry_size * 4, 0);
    if (entry == nullptr)
        whal_sring_end_read(ring, 0);
    return entry;
}

void whal_tcl_ring_reap_done(uint32_t ring_no, uint32_t consumed)
{
    whal_sring *ring = sring_by_number(ring_no, 1);
    if (ring == nullptr)
        return;
    whal_sring_end_read(ring, consumed == 0 ? (uint32_t)ring->entry_size * 4 : 0);
}

uint32_t whal_sring_free_space(uint32_t ring_no)
{
    whal_sring *ring = whal_ring_table_get(ring_no);
    if (ring == nullptr || ring->ring_sz == 0 || ring->entry_size == 0 || ring->base == 0)
        return 0;
    return whal_sring_space_avail(ring, 0);
}

uint32_t whal_sring_num_entries(uint32_t ring_no, uint32_t mode)
{
    whal_sring *ring = whal_ring_table_get(ring_no);
    if (mode != 0 || ring == nullptr || ring->ring_sz == 0 || ring->entry_size == 0 || ring->base == 0)
        return 0;
    const uint32_t free_words = whal_sring_space_avail(ring, 0) / 4u + ring->entry_size;
    return free_words < ring->ring_sz ? ring->ring_sz - free_words : 0u;
}

void *whal_sring_reap_next(uint32_t ring_no) { return whal_tcl_ring_take_entry(ring_no); }

void whal_sring_access_end(uint32_t ring_no, uint32_t consume)
{
    whal_sring *ring = sring_by_number(ring_no, 1);
    if (ring == nullptr || ring->ep[1].rw_state.idle)
        return;
    whal_tcl_ring_reap_done(ring_no, consume);
}

void whal_sring_irq_enable(whal_sring *ring, uint32_t on)
{
    if (ring == nullptr)
        return;
    /* The interrupt belongs to the hardware end: the producer's for a ring
     * the firmware consumes, the consumer's for one it produces into. */
    uint32_t side = ring->ep[0].type == SRING_ENDPOINT_HW ? 0u : 1u;
    whal_sring_ep *ep = &ring->ep[side];
    if (ep->type != SRING_ENDPOINT_HW || ep->hw.regs == 0)
        return;
    uint32_t reg = (uint32_t)ep->hw.regs + (side == 0 ? SRNG_R_PROD_INT : SRNG_R_CONS_INT);
    uint32_t v = hwio_read(reg);
    v = on ? (v | WHAL_SRING_IRQ_ENABLE) : (v & ~WHAL_SRING_IRQ_ENABLE);
    hwio_write(reg, v);
}

bool whal_sring_ptr_pair(const whal_sring *ring, uint32_t hw_is_consumer, uint32_t *first, uint32_t *second)
{
    if (ring == nullptr)
        return false;
    const uint32_t va = hw_is_consumer ? head_va(ring) : tail_va(ring);
    if (va == 0 || (!hw_is_consumer && va < 4))
        return false;
    const uint32_t at = hw_is_consumer ? va : va - 4;
    *first = sring_word_read(at);
    *second = sring_word_read(at + 4);
    return true;
}
