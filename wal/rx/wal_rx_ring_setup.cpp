/*
 * Receive ring set-up of a pdev: the receive control context's attach,
 * the source and destination ring records, the firmware buffer ring, the
 * start of receive once no ring is pending, and the "WLAN RT0" handlers of
 * the host's ring, flow-search and classification requests (thread
 * messages 55, 122, 130, 135, 146 and 153, posted by the HTT layer).
 *
 * The pdev attach (wal_rx_attach) runs on "WLAN BE" during the host's WMI
 * init with source rings 0, 1 and 3 (and 2 in firmware modes 0 and 3) and
 * destination ring 0 pending; the buffer ring (source ring 0) is set up at
 * once, source
 * ring 1 with source ring 3 and destination ring 0 by the WMI init's ring-1
 * request, source ring 2 by the host's HTT ring set-up.  The last of them
 * starts receive (interrupt group 4, run state 0x0100/0x0080), once.
 *
 * Each ring record owns its ring memory (source rings size x 8 bytes,
 * destination rings size x 32 bytes) and a whal_sring over it with the
 * firmware as producer (source) or consumer (destination).  The buffer
 * ring's 2048-byte buffers and source ring 3's 128-byte buffers are
 * written into their rings and posted at set-up.  Of the MAC's ring
 * registers only MAC 0's status-buffer ring (source ring 0,
 * "FW2RXDMA_STATBUF") is programmed, with its head published in
 * WAL_RX_STATBUF_HEAD_REG; the other rings have no register group here
 * and their hardware ends stay unprogrammed.  The flow-search,
 * flow-classification and classification requests write the MAC's
 * registers.
 *
 * The host is not trusted: a ring index outside the 8 source and 7
 * destination records is refused with an error trace, a host ring of more
 * than 64 entries is cut to 64, a ring whose memory would pass 64 KiB is
 * set up without memory (error trace), and a request for a pdev the soc
 * does not have is dropped.
 *
 * Concurrency: ring set-ups run on the pdev's owning thread; a ring whose
 * refill timer belongs to "WLAN BE" is handed there with thread message 65
 * and the set-up waits at the context's two-party barrier until "WLAN BE"
 * has taken it (no wait when there is no "WLAN BE" thread or the set-up
 * runs on it).
 */
#include <cstring>

#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "types/le_bytes.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_host_feed.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_tlv.h"

#define WAL_RX_RING_LOG_MODULE 5u
#define WAL_RX_RING_LOG_INFO 2u
#define WAL_RX_RING_LOG_ERR 1u

/* Operation mask of a ring request (message 55). */
#define WAL_RX_OP_SEL_CFG 0x01u
#define WAL_RX_OP_SRC_SETUP 0x08u
#define WAL_RX_OP_DST_SETUP 0x10u
#define WAL_RX_OP_RING_ACTION 0x20u

/* Receive interrupt group that the start enables. */
#define WAL_RX_INTR_GROUP 4u
/* The refill interval of "WLAN BE" ring timers (microseconds). */
#define WAL_RX_REFILL_US 2000u

/* Device resets of a failed ring selection change. */
#define WAL_RX_RESET_TAG 79u
#define WAL_RX_FSE_RESET_MODE 2u
#define WAL_RX_FSE_RESET_REASON 19u

/* Message 65 record kinds. */
#define WAL_RX_REC_SRC 0u
#define WAL_RX_REC_DST 1u
#define WAL_RX_REC_FEED 2u /* the host data path of a pdev */

static uint32_t pow2_at_least(uint32_t n)
{
    uint32_t p = 1;
    while (p < n && p < 0x10000u)
        p <<= 1;
    return p;
}

static wal_pdev *pdev_of_host_id(uint32_t id)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return nullptr;
    const uint32_t idx = id == 0 ? 0 : id - 1;
    if (idx >= soc->num_pdevs)
        return nullptr;
    return wal_soc_get_pdev(idx);
}

/* Arenas of the ring memory and buffers. */
#define WAL_RX_ARENA_RING 0u
#define WAL_RX_ARENA_DMA 1u
#define WAL_RX_ARENA_CTRL 3u
/* The most memory one ring gets: a larger ring (the host's sizes go up to
 * 65535 entries) is set up without memory, with an error trace, so that
 * the host cannot exhaust the arenas. */
#define WAL_RX_RING_MEM_MAX 0x10000u
/* Words of a source ring entry: {bus address low, high byte | tag}. */
#define WAL_RX_SRC_ENTRY_WORDS 2u
/* Bits of a buffer ring entry's second word: the buffer index from bit
 * 12 on, the WHAL's entry type in bits 8-11 (below it the address' high
 * byte). */
#define WAL_RX_ENTRY_IDX_SHIFT 12u
#define WAL_RX_ENTRY_TYPE_SHIFT 8u
#define WAL_RX_ENTRY_TYPE_DESC 3u
#define WAL_RX_DESC_BLOCK_TYPE 6u
/* The firmware posts at most this many entries of the buffer ring. */
#define WAL_RX_BUF_POST_MAX 63u

/* A zeroed pointer word the ring's far end can reach by DMA. */
static uint64_t ptr_word_alloc(void) { return (uint64_t)(uintptr_t)cmnos_allocram(WAL_RX_ARENA_RING, 8, 8); }

/* The whal_sring over a source ring's memory (firmware producer); MAC 0's
 * ring 0 gets the status-buffer ring's register group.  False when the
 * geometry does not fit a ring record. */
static bool src_sring_init(wal_pdev *pdev, wal_rx_src_ring *r, uint32_t index)
{
    whal_sring *s = &r->sring;
    if ((uint32_t)WAL_RX_SRC_ENTRY_WORDS * r->ring_sz >= 65536u) {
        cmnos_error_trace_record();
        return false;
    }
    whal_sring_record_init(s, (uint8_t)index, index, WAL_RX_SRC_ENTRY_WORDS, r->ring_sz, 0);
    s->base = (uint64_t)(uintptr_t)r->ring_mem;
    s->tail_ptr = ptr_word_alloc();
    whal_sring_fw_ep_init(&s->ep[0]);
    /* The receive DMA reaches only memory it has bus addresses for. */
    uint64_t bus = 0;
    const bool statbuf = index == 0 && pdev->mac_id == 0 && platform_virt_to_phys_ok((uint32_t)s->base, &bus) &&
                         platform_virt_to_phys_ok((uint32_t)s->tail_ptr, &bus);
    s->head_ptr = statbuf ? WAL_RX_STATBUF_HEAD_REG : ptr_word_alloc();
    whal_ring_params_init(&s->ep[1], statbuf ? WAL_RX_STATBUF_GROUP : 0u);
    whal_sring_ensure_rw_state(s, 1);
    return true;
}

/* Posts n entries already written at the ring's head; false when the WHAL
 * has no room for them. */
static bool src_post(whal_sring *s, uint32_t n)
{
    if (s->entry_size == 0)
        return false;
    whal_sring_start_write(s);
    const uint32_t ok = whal_sring_forward_hp(s, n * 4u * s->entry_size);
    whal_sring_end_write(s);
    return ok != 0 || n == 0;
}

/* Writes the entry {bus of va, high byte | word1 bits} at ring entry e. */
static bool src_entry_put(wal_rx_src_ring *r, uint32_t e, const void *va, uint32_t word1)
{
    uint64_t bus = 0;
    if (!platform_virt_to_phys_ok((uint32_t)(uintptr_t)va, &bus))
        return false;
    uint32_t *w = static_cast<uint32_t *>(r->ring_mem) + WAL_RX_SRC_ENTRY_WORDS * e;
    w[0] = (uint32_t)bus;
    w[1] = ((uint32_t)(bus >> 32) & 0xFFu) | word1;
    return true;
}

/* ---- attach ----------------------------------------------------------------------------- */

void wal_rx_state_init(wal_rx_ctx *rx)
{
    rx->run_state[0] = WAL_RX_PENDING_SRC;
    rx->run_state[1] = WAL_RX_PENDING_DST;
    const uint32_t mode = platform_get_fw_mode();
    if (mode == 0 || mode == 3)
        rx->run_state[0] |= WAL_RX_PENDING_SRC_RING2;
}

wal_rx_ctx *wal_rx_attach(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return nullptr;
    wal_rx_ctx *rx = static_cast<wal_rx_ctx *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_rx_ctx), 0));
    if (rx == nullptr)
        return nullptr;
    memset(rx, 0, sizeof(*rx));
    rx->pdev = pdev;
    rx->rx_ba_count = 0;
    rx->rx_ba_max = WAL_RX_BA_SESSIONS_MAX;
    rx->rx_param = 5;
    wal_rx_state_init(rx);
    cmnos_barrier_init(&rx->barrier, 2);
    cmnos_mutex_init(&rx->mutex);
    pdev->rx_ctx = rx;
    for (uint32_t i = 0; i < WAL_RX_SRC_RINGS; i++) {
        rx->src[i].owner = rx;
        rx->src[i].index = (uint8_t)i;
        rx->src[i].refill_timer.next = CMNOS_TIMER_NOT_LISTED;
    }
    for (uint32_t i = 0; i < WAL_RX_DST_RINGS; i++) {
        rx->dst[i].owner = rx;
        rx->dst[i].kind = (uint16_t)i;
        rx->dst[i].refill_timer.next = CMNOS_TIMER_NOT_LISTED;
    }
    rx->rchk_timer.next = CMNOS_TIMER_NOT_LISTED;
    wal_rx_buf_ring_setup(pdev, WAL_RX_BUF_COUNT_DEFAULT, 0);
    (void)wal_rx_status_attach(pdev);
    if (pdev->whal != nullptr) {
        const whal_recv_state *rs = whal_recv_state_get(pdev->mac_id);
        whal_recv_update_rx_filter(pdev->whal, rs != nullptr ? rs->reset_filter : 0);
        whal_recv_set_mcast_filter(pdev->whal, 0xFFFFFFFFu, 0xFFFFFFFFu);
    }
    return rx;
}

/* ---- firmware buffer ring and source ring 3 ----------------------------------------------- */

void wal_rx_buf_ring_setup(wal_pdev *pdev, uint32_t count, uint32_t reuse)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return;
    if (count == 0)
        count = rx->buf_count != 0 ? rx->buf_count : WAL_RX_BUF_COUNT_DEFAULT;
    if (count > 0xFFu)
        count = 0xFFu;
    uint32_t per_buf = 1;
    if (count <= 16) {
        if (WAL_RX_BUF_RING_ENTRIES % count != 0)
            count = pow2_at_least(count);
        per_buf = WAL_RX_BUF_RING_ENTRIES / count;
    }
    wal_rx_src_ring *r = &rx->src[0];
    if (reuse == 0) {
        const uint32_t max = count > 16 ? count - 1 : WAL_RX_BUF_RING_ENTRIES - 1;
        if (wal_rx_src_ring_setup(pdev, 0, WAL_RX_BUF_BYTES, 2, 0, nullptr, max) == nullptr)
            return;
        if (rx->buf_block != nullptr)
            return; /* set up once; a rebuild reuses */
        rx->buf_desc = static_cast<uint32_t *>(cmnos_allocram(WAL_RX_ARENA_CTRL, count * 8u, 8));
        rx->buf_block =
            static_cast<uint8_t *>(cmnos_allocram(WAL_RX_ARENA_DMA, WAL_RX_BUF_BYTES + count * WAL_RX_BUF_BYTES, 8));
        if (rx->buf_scratch == nullptr)
            rx->buf_scratch = static_cast<uint8_t *>(cmnos_allocram(WAL_RX_ARENA_CTRL, WAL_RX_BUF_SCRATCH_BYTES, 8));
        if (rx->buf_desc == nullptr || rx->buf_block == nullptr)
            return;
        rx->buf_alloc_count = (uint8_t)count;
    } else {
        r->counters[0] = r->counters[1] = 0;
        if (r->ring_mem != nullptr)
            whal_sring_reset_ptrs(&r->sring, &r->sring.ep[1]);
    }
    rx->buf_count = (uint8_t)count;
    rx->buf_entries = (uint8_t)per_buf;
    /* A rebuild in place never uses more buffers than were allocated. */
    if (rx->buf_desc == nullptr || rx->buf_block == nullptr || r->ring_mem == nullptr || count > rx->buf_alloc_count ||
        count * per_buf > r->ring_sz)
        return;
    memset(rx->buf_desc, 0, count * 8u);
    memset(rx->buf_block, 0, WAL_RX_BUF_BYTES + count * WAL_RX_BUF_BYTES);
    cmnos_cache_clean_range(rx->buf_block, WAL_RX_BUF_BYTES + count * WAL_RX_BUF_BYTES);
    if (rx->buf_scratch != nullptr)
        memset(rx->buf_scratch, 0, WAL_RX_BUF_SCRATCH_BYTES);
    rx->buf_free_head = nullptr;
    uint32_t **tail = &rx->buf_free_head;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t *buf = rx->buf_block + (size_t)i * WAL_RX_BUF_BYTES;
        for (uint32_t j = 0; j < per_buf; j++)
            if (!src_entry_put(r, j * count + i, buf, i << WAL_RX_ENTRY_IDX_SHIFT))
                return;
        uint32_t *d = rx->buf_desc + 2 * i;
        d[0] = 0;
        d[1] = (uint32_t)(uintptr_t)buf;
        *tail = d;
        tail = reinterpret_cast<uint32_t **>(&d[0]);
    }
    cmnos_cache_clean_range(r->ring_mem, (uint32_t)r->ring_sz * 8u);
    const uint32_t n = count * per_buf < WAL_RX_BUF_POST_MAX ? count * per_buf : WAL_RX_BUF_POST_MAX;
    A_ASSERT(src_post(&r->sring, n));
    rx->buf_posted = (uint16_t)n;
    if (rx->buf_scratch != nullptr)
        memset(rx->buf_scratch, 0, WAL_RX_BUF_SCRATCH_BYTES);
}

void wal_rx_desc_ring_setup(wal_pdev *pdev, uint32_t count, uint32_t reuse)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return;
    wal_rx_src_ring *r = &rx->src[3];
    if (reuse != 0) {
        count = rx->desc_count;
        if (r->ring_mem != nullptr)
            whal_sring_reset_ptrs(&r->sring, &r->sring.ep[1]);
    } else {
        const uint32_t max = count > 16 ? count : 31u;
        if (wal_rx_src_ring_setup(pdev, 3, WAL_RX_DESC_BUF_BYTES, 2, 0, nullptr, max) == nullptr)
            return;
        if (rx->desc_block != nullptr) {
            /* Set up once: a later request keeps the posted buffers. */
            rx->desc_count = count < rx->desc_alloc_count ? count : rx->desc_alloc_count;
            return;
        }
        {
            uint8_t *raw = static_cast<uint8_t *>(
                cmnos_allocram(WAL_RX_ARENA_DMA, WAL_RX_DESC_BUF_BYTES + count * WAL_RX_DESC_BUF_BYTES, 8));
            if (raw == nullptr)
                return;
            const uintptr_t a = ((uintptr_t)raw + WAL_RX_DESC_BUF_BYTES - 1) & ~(uintptr_t)(WAL_RX_DESC_BUF_BYTES - 1);
            rx->desc_block = reinterpret_cast<uint8_t *>(a);
            rx->desc_alloc_count = count;
        }
    }
    rx->desc_count = count;
    if (rx->desc_block == nullptr || r->ring_mem == nullptr || count > rx->desc_alloc_count || count >= r->ring_sz)
        return;
    memset(rx->desc_block, 0, count * WAL_RX_DESC_BUF_BYTES);
    const uint32_t first = r->sring.ep[0].rw_state.hp / WAL_RX_SRC_ENTRY_WORDS;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t *b = rx->desc_block + (size_t)i * WAL_RX_DESC_BUF_BYTES;
        if (!src_entry_put(r, (first + i) % r->ring_sz, b, WAL_RX_ENTRY_TYPE_DESC << WAL_RX_ENTRY_TYPE_SHIFT))
            return;
        whal_recv_ring_desc_init(b, 1, WAL_RX_DESC_BLOCK_TYPE);
    }
    cmnos_cache_clean_range(r->ring_mem, (uint32_t)r->ring_sz * 8u);
    A_ASSERT(src_post(&r->sring, count));
}

/* ---- the "WLAN BE" hand-over -------------------------------------------------------------- */

/* Hands a record to "WLAN BE" (message 65) and meets it at the barrier. */
static void hand_to_be(wal_rx_ctx *rx, void *rec, uint32_t kind)
{
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WAL_RX_BE_THREAD_ID);
    if (be == nullptr || cmnos_thread_get_current_id() == WAL_RX_BE_THREAD_ID) {
        wal_rx_ring_timer_req_hdlr(nullptr, (uint32_t)(uintptr_t)rec, kind, 0);
        return;
    }
    if (cmnos_thread_msg_send(be, WAL_RX_RING_TIMER_MSG_ID, 0, (uint32_t)(uintptr_t)rec, kind, 1) == 0) {
        cmnos_error_trace_record();
        return;
    }
    kora_barrier_wait(&rx->barrier.barrier);
}

static void meet(wal_rx_ctx *rx, uint32_t met)
{
    if (met != 0)
        kora_barrier_wait(&rx->barrier.barrier);
}

void wal_rx_ring_timer_req_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    void *rec = (void *)(uintptr_t)(uint32_t)p1;
    if (rec == nullptr)
        return;
    if (p2 == WAL_RX_REC_SRC) {
        wal_rx_src_ring *r = static_cast<wal_rx_src_ring *>(rec);
        if (r->index == 2) {
            r->state |= WAL_RX_RING_F_ACTIVE;
            wal_rx_ring2_start(r, p3);
            return;
        }
        if (r->index != 1 && r->index != 5 && r->index != 6) {
            meet(r->owner, p3);
            return;
        }
        if ((r->timer_flags & 1u) != 0 && r->deferred != 0) {
            meet(r->owner, p3);
            return;
        }
        if ((r->timer_flags & 1u) != 0)
            cmnos_timer_disarm(&r->refill_timer);
        if ((r->timer_flags & 2u) == 0) {
            plat_timer_init(&r->refill_timer, wal_rx_ring_cb_reset, (uint32_t)(uintptr_t)r->owner->pdev);
            r->timer_flags |= 2u;
        }
        r->arm_count++;
        r->arm_ms = (uint32_t)cmnos_time_ms();
        if (wal_rx_on_table_thread())
            cmnos_timer_arm(&r->refill_timer, WAL_RX_REFILL_US, 0);
        r->timer_flags |= 1u;
        meet(r->owner, p3);
        return;
    }
    if (p2 == WAL_RX_REC_FEED) {
        wal_rx_host_feed_start(static_cast<wal_pdev *>(rec));
        return;
    }
    if (p2 == WAL_RX_REC_DST) {
        wal_rx_dst_ring *d = static_cast<wal_rx_dst_ring *>(rec);
        const uint32_t idx = d->kind & 0xFu;
        if (idx <= 6 && (idx == 1 || idx == 2 || idx == 5 || idx == 6)) {
            if ((d->timer_flags & 1u) != 0)
                cmnos_timer_disarm(&d->refill_timer);
            if ((d->timer_flags & 2u) == 0) {
                plat_timer_init(&d->refill_timer, wal_rx_ring_cb_reset, (uint32_t)(uintptr_t)d->owner->pdev);
                d->timer_flags |= 2u;
            }
            d->arm_count++;
            if (wal_rx_on_table_thread())
                cmnos_timer_arm(&d->refill_timer, WAL_RX_REFILL_US, 0);
            d->timer_flags |= 1u;
        }
        meet(d->owner, p3);
    }
}

/* ---- source and destination rings ------------------------------------------------------- */

wal_rx_src_ring *wal_rx_src_ring_setup(wal_pdev *pdev, uint32_t index, uint32_t buf_sz, uint32_t entry_words,
                                       uint32_t opt_word, const wal_rx_ring_cfg *cfg, uint32_t max_entries)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return nullptr;
    if (index >= WAL_RX_SRC_RINGS) {
        cmnos_error_trace_record();
        return nullptr;
    }
    wal_rx_src_ring *r = &rx->src[index];
    if ((r->state & WAL_RX_RING_F_SETUP) != 0) {
        if (cfg != nullptr && (cfg->word0 & 1u) != 0) {
            r->thresh[0] = cfg->word0 >> 1;
            r->thresh[1] = cfg->thresh16[1];
        }
        return r;
    }
    if (max_entries > 0xFFFEu)
        max_entries = 0xFFFEu;
    const uint32_t size = pow2_at_least(max_entries + 1);
    WLAN_LOG(WAL_RX_RING_LOG_MODULE,
             WAL_RX_RING_LOG_INFO,
             "rx_src_ring_setup ring_id:%d ring_sz : %d max_entries:%d",
             index,
             size,
             max_entries + 1);
    r->buf_sz = (uint16_t)buf_sz;
    r->entry_sz = (uint8_t)(index == 1 ? 8u : 4u * entry_words);
    r->ring_sz = (uint16_t)size;
    r->opt_word = opt_word;
    r->counters[0] = r->counters[1] = 0;
    if (cfg != nullptr && (cfg->word0 & 1u) != 0) {
        r->thresh[0] = cfg->word0 >> 1;
        r->thresh[1] = cfg->thresh16[1];
    }
    if (r->ring_mem == nullptr && (uint32_t)size * 8u <= WAL_RX_RING_MEM_MAX)
        r->ring_mem = cmnos_allocram(WAL_RX_ARENA_RING, (uint32_t)size * 8u, 8);
    else if (r->ring_mem == nullptr)
        cmnos_error_trace_record(); /* the ring stays without memory */
    if (r->ring_mem != nullptr && !src_sring_init(pdev, r, index))
        r->ring_mem = nullptr;
    if (index == WAL_RX_SRC_MON)
        WLAN_LOG(WAL_RX_RING_LOG_MODULE,
                 WAL_RX_RING_LOG_INFO,
                 "ProgRxMonSrcRing:%lx, ring_cfg[0x%p] p_cfg[0x%p]\n",
                 index,
                 (uint32_t)(uintptr_t)r,
                 (uint32_t)(uintptr_t)cfg);
    if (index == 2 || (opt_word & 0xF0u) != 0)
        hand_to_be(rx, r, WAL_RX_REC_SRC);
    r->state |= WAL_RX_RING_F_SETUP;
    rx->run_state[0] &= (uint16_t) ~(1u << index);
    wal_rx_start_if_ready(pdev);
    return r;
}

uint32_t wal_rx_src_ring_req(wal_pdev *pdev, uint32_t index, uint32_t buf_sz, uint32_t entry_words,
                             const wal_rx_ring_cfg *cfg, uint32_t max_entries)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return 1;
    if (index >= WAL_RX_SRC_RINGS) {
        cmnos_error_trace_record();
        return 1;
    }
    if (index != 1) {
        wal_rx_src_ring_setup(pdev, index, buf_sz, entry_words, 0, cfg, max_entries > 16 ? max_entries : 31u);
        return 0;
    }
    if (max_entries > WAL_RX_HOST_RING_MAX) {
        cmnos_error_trace_record();
        WLAN_LOG(WAL_RX_RING_LOG_MODULE,
                 WAL_RX_RING_LOG_ERR,
                 "rx_src_ring_req: %d host ring entries cut to %d",
                 max_entries,
                 WAL_RX_HOST_RING_MAX);
        max_entries = WAL_RX_HOST_RING_MAX;
    }
    wal_rx_src_ring_setup(pdev, 1, buf_sz, entry_words, 0, cfg, max_entries > 16 ? max_entries : 31u);
    rx->host_ring_max[0] = rx->host_ring_max[1] = (uint16_t)max_entries;
    wal_rx_desc_ring_setup(pdev, max_entries, 0);
    wal_rx_dest_ring_setup(pdev, 0, nullptr, 2 * max_entries);
    return 0;
}

uint32_t wal_rx_dest_ring_setup(wal_pdev *pdev, uint32_t index, const wal_rx_ring_cfg *cfg, uint32_t entries)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return 1;
    if (index >= WAL_RX_DST_RINGS) {
        cmnos_error_trace_record();
        return 1;
    }
    if (entries > 0xFFFEu)
        entries = 0xFFFEu;
    wal_rx_dst_ring *d = &rx->dst[index];
    const uint32_t size = index == 0 ? pow2_at_least(entries + 1) : entries + 1;
    WLAN_LOG(WAL_RX_RING_LOG_MODULE,
             WAL_RX_RING_LOG_INFO,
             "rx_dest_ring_setup ring_id:%d ring_sz:%d max_entries:%d",
             index,
             size,
             entries);
    if ((d->state & WAL_RX_RING_F_SETUP) == 0 && size * WAL_RX_DST_ENTRY_BYTES <= WAL_RX_RING_MEM_MAX) {
        d->ring_sz = (uint16_t)size;
        d->ring_mem = cmnos_allocram(WAL_RX_ARENA_DMA, size * WAL_RX_DST_ENTRY_BYTES, 8);
        whal_sring *s = &d->sring;
        whal_sring_record_init(s, (uint8_t)index, index, WAL_RX_DST_ENTRY_BYTES / 4u, (uint16_t)size, 1);
        s->base = (uint64_t)(uintptr_t)d->ring_mem;
        s->head_ptr = ptr_word_alloc();
        s->tail_ptr = ptr_word_alloc();
        whal_ring_params_init(&s->ep[0], 0);
        whal_sring_fw_ep_init(&s->ep[1]);
        if (d->status_word == nullptr)
            d->status_word = static_cast<uint32_t *>(cmnos_allocram(WAL_RX_ARENA_RING, 4, 4));
    } else if ((d->state & WAL_RX_RING_F_SETUP) == 0) {
        cmnos_error_trace_record();
        d->ring_sz = (uint16_t)size;
    }
    if (cfg != nullptr && (cfg->thresh16[0] & 1u) != 0) {
        d->batch_thresh = cfg->word0 >> 1;
        d->timer_thresh = cfg->thresh16[1];
    } else {
        d->batch_thresh = WAL_RX_DST_BATCH_DEFAULT;
        d->timer_thresh = 0;
    }
    if (index != 0) {
        if (pdev->owner != nullptr && cmnos_thread_get_current_id() != pdev->owner->thread_id)
            cmnos_error_trace_record();
        hand_to_be(rx, d, WAL_RX_REC_DST);
    }
    d->state |= WAL_RX_RING_F_SETUP;
    rx->run_state[1] &= (uint16_t) ~(1u << index);
    wal_rx_start_if_ready(pdev);
    return 0;
}

void wal_rx_start_if_ready(wal_pdev *pdev)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr || rx->run_state[0] != 0 || rx->run_state[1] != 0)
        return;
    if (pdev->whal != nullptr)
        whal_intr_enable(pdev->whal, 1u << WAL_RX_INTR_GROUP);
    rx->run_state[0] = WAL_RX_RUNNING_SRC;
    rx->run_state[1] = WAL_RX_RUNNING_DST;
    WLAN_LOG(WAL_RX_RING_LOG_MODULE, WAL_RX_RING_LOG_INFO, "rx started on pdev:%d", pdev->mac_id);
}

/* ---- thread message 55: ring set-up and ring selection ---------------------------------- */

/* The device reset a failed quiesce around a selection change asks for
 * (tag 79): kind and reason, or false when none is due. */
static bool sel_reset_args(uint32_t abort_ok, uint32_t rx_result, uint32_t *kind, uint32_t *reason)
{
    if (rx_result != 1 && rx_result != 2) {
        *kind = 2;
        *reason = rx_result == 7 ? 0x800000u : 8u;
        return true;
    }
    if (abort_ok != 0)
        return false;
    *kind = rx_result == 1 ? 10u : 2u;
    *reason = 8;
    return true;
}

static void sel_cfg_apply(wal_pdev *pdev, wal_rx_ctx *rx, const htt_ring_sel_req *r)
{
    const uint32_t type = r->ring_kind;
    if (type == 4)
        rx->ring4_index = r->ring_id;
    const bool direct =
        (__atomic_load_n(&rx->status_flags, __ATOMIC_ACQUIRE) & WAL_RX_STATUS_SUSPENDED) != 0 || type == 5 || type == 6;
    if (!direct) {
        const uint32_t abort_ok = wal_tx_abort(pdev, WAL_RX_MODULE_RING_SEL);
        const uint32_t res = wal_rx_suspend(pdev, WAL_RX_MODULE_RING_SEL, 1);
        uint32_t kind = 0, reason = 0;
        if (sel_reset_args(abort_ok, res, &kind, &reason))
            wal_dev_reset_hw(pdev->whal, nullptr, pdev->chan_change_flag, kind, reason, WAL_RX_RESET_TAG);
    }
    if (type == 2)
        rx->ring2_word = r->cfg_word;
    if (type == 4)
        for (uint32_t i = 0; i < 4; i++)
            rx->ring4_words[i] = r->filter[i];
    if (type == 4)
        rx->ring4_words[4] = r->cfg_word;
    if (type == 5 || type == 6)
        WLAN_LOG(WAL_RX_RING_LOG_MODULE, WAL_RX_RING_LOG_INFO, "RXMON UploadCfg [%d]\n", type);
    if (!direct) {
        wal_rx_resume(pdev, WAL_RX_MODULE_RING_SEL, 0);
        wal_tx_abort_resume(pdev, 1, WAL_RX_MODULE_RING_SEL);
    }
}

/* Hands the pdev's host data path to "WLAN BE" to start (no wait). */
static void feed_hand_to_be(wal_pdev *pdev)
{
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WAL_RX_BE_THREAD_ID);
    if (be == nullptr || cmnos_thread_get_current_id() == WAL_RX_BE_THREAD_ID) {
        wal_rx_host_feed_start(pdev);
        return;
    }
    if (cmnos_thread_msg_send(be, WAL_RX_RING_TIMER_MSG_ID, 0, (uint32_t)(uintptr_t)pdev, WAL_RX_REC_FEED, 0) == 0)
        cmnos_error_trace_record();
}

static void sring_setup_apply(wal_pdev *pdev, const htt_sring_setup_req *r)
{
    if (wal_rx_host_feed_note(pdev, r))
        feed_hand_to_be(pdev);
    const uint32_t index = r->ring_kind;
    const uint32_t entries = r->entries_m1 + 1;
    wal_rx_ring_cfg cfg = {};
    cfg.word0 = r->intr_thresh;
    cfg.thresh16[0] = (uint16_t)(r->intr_thresh & 1u);
    cfg.thresh16[1] = r->low_thresh;
    if ((r->flags & WAL_RX_OP_SRC_SETUP) != 0)
        wal_rx_src_ring_req(pdev, index, WAL_RX_BUF_BYTES, 2, &cfg, entries);
    if ((r->flags & WAL_RX_OP_RING_ACTION) != 0 && index >= WAL_RX_SRC_RINGS)
        cmnos_error_trace_record();
    if ((r->flags & WAL_RX_OP_DST_SETUP) != 0)
        wal_rx_dest_ring_setup(pdev, index, &cfg, entries);
}

void wal_rx_ring_sel_cfg_hdlr(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    if (payload == nullptr || len < HTT_MSG_SRING_SETUP_LEN)
        return;
    const htt_ring_sel_req *sel = static_cast<const htt_ring_sel_req *>(payload);
    wal_pdev *pdev = pdev_of_host_id(sel->pdev);
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (sel->marker == HTT_RING_SEL_MARKER) {
        sel_cfg_apply(pdev, rx, sel);
        return;
    }
    sring_setup_apply(pdev, static_cast<const htt_sring_setup_req *>(payload));
}

/* ---- flow search engine and classification ----------------------------------------------- */

static uint32_t mac_rd(wal_pdev *pdev, uint32_t ofs) { return hwio_read((uint32_t)pdev->whal->regs + ofs); }

static void mac_wr(wal_pdev *pdev, uint32_t ofs, uint32_t v) { hwio_write((uint32_t)pdev->whal->regs + ofs, v); }

static bool has_regs(const wal_pdev *pdev) { return pdev != nullptr && pdev->whal != nullptr && pdev->whal->regs != 0; }

static void fse_setup(wal_pdev *pdev, wal_rx_ctx *rx, const htt_fse_req *r)
{
    mac_wr(pdev, WAL_RX_FSE_BASE_LO_OFS, r->u.setup.words[0]);
    mac_wr(pdev, WAL_RX_FSE_BASE_HI_OFS, r->u.setup.words[1] & 0x03FFFFFFu);
    mac_wr(pdev, WAL_RX_FSE_SIZE_OFS, r->u.setup.packed);
    for (uint32_t i = 0; i < 9; i++)
        mac_wr(pdev, WAL_RX_FSE_KEY_OFS + 4 * i, r->u.setup.words[2 + i]);
    mac_wr(pdev, WAL_RX_FSE_LIMIT_OFS, r->u.setup.words[11]);
    const uint32_t ctrl = (mac_rd(pdev, WAL_RX_MAC_CTRL_OFS) | WAL_RX_MAC_CTRL_FSE_EN) & ~WAL_RX_MAC_CTRL_BYPASS;
    mac_wr(pdev, WAL_RX_MAC_CTRL_OFS, ctrl);
    rx->fse_cnt[0]++;
}

static void fse_operation(wal_pdev *pdev, wal_rx_ctx *rx, const htt_fse_req *r)
{
    const uint32_t kind = (r->u.oper.op >> 1) & 0x7Fu;
    if (kind < 1 || kind > 4) {
        cmnos_error_trace_record();
        return;
    }
    rx->fse_kind_cnt[kind]++;
    if (kind == 3) {
        mac_wr(pdev, WAL_RX_MAC_CTRL_OFS, mac_rd(pdev, WAL_RX_MAC_CTRL_OFS) | WAL_RX_MAC_CTRL_BYPASS);
        rx->fse_cnt[2]++;
        return;
    }
    if (kind == 4) {
        mac_wr(pdev, WAL_RX_MAC_CTRL_OFS, mac_rd(pdev, WAL_RX_MAC_CTRL_OFS) & ~WAL_RX_MAC_CTRL_BYPASS);
        rx->fse_cnt[1]++;
        return;
    }
    const uint32_t tuple[10] = {r->u.oper.src[0],
                                r->u.oper.src[1],
                                r->u.oper.src[2],
                                r->u.oper.src[3],
                                r->u.oper.dst[0],
                                r->u.oper.dst[1],
                                r->u.oper.dst[2],
                                r->u.oper.dst[3],
                                r->u.oper.ports,
                                r->u.oper.proto};
    for (uint32_t i = 0; i < 10; i++)
        mac_wr(pdev, WAL_RX_FSE_OP_TUPLE_OFS + 4 * i, tuple[i]);
    const uint32_t code = kind == 2 ? WAL_RX_FSE_OP_ADD_CODE : WAL_RX_FSE_OP_SETUP_CODE;
    mac_wr(pdev, WAL_RX_FSE_OP_CMD_OFS, code | WAL_RX_FSE_OP_START);
    rx->fse_cnt[3]++;
    for (uint32_t i = 0; i < WAL_RX_FSE_POLLS; i++) {
        if ((mac_rd(pdev, WAL_RX_FSE_OP_STATUS_OFS) & WAL_RX_FSE_OP_DONE) != 0) {
            mac_wr(pdev, WAL_RX_FSE_OP_CMD_OFS, code);
            return;
        }
        cmnos_delay_us(WAL_RX_FSE_POLL_US);
    }
    mac_wr(pdev, WAL_RX_FSE_OP_CMD_OFS, 0);
    rx->fse_timeouts++;
    WLAN_LOG(
        WAL_RX_RING_LOG_MODULE, WAL_RX_RING_LOG_ERR, "rx fse operation %d timed out on pdev:%d", kind, pdev->mac_id);
    _wal_dev_reset(pdev, WAL_RX_FSE_RESET_MODE, WAL_RX_FSE_RESET_REASON);
}

void wal_rx_fse_msg_hdlr(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    if (payload == nullptr || len < HTT_MSG_FSE_LEN)
        return;
    const htt_fse_req *r = static_cast<const htt_fse_req *>(payload);
    wal_pdev *pdev = pdev_of_host_id(r->pdev);
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr || !has_regs(pdev)) {
        cmnos_error_trace_record();
        return;
    }
    if (r->kind == HTT_FSE_KIND_SETUP)
        fse_setup(pdev, rx, r);
    else if (r->kind == HTT_FSE_KIND_OPERATION) {
        if (__atomic_load_n(&pdev->fse_inflight, __ATOMIC_ACQUIRE) != 0)
            __atomic_fetch_sub(&pdev->fse_inflight, 1u, __ATOMIC_ACQ_REL);
        fse_operation(pdev, rx, r);
    } else
        cmnos_error_trace_record();
}

static wal_pdev *flags_pdev(void *payload, uint16_t len, uint32_t *value)
{
    if (payload == nullptr || len < HTT_MSG_FLAGS_LEN)
        return nullptr;
    const htt_flags_req *r = static_cast<const htt_flags_req *>(payload);
    wal_pdev *pdev = pdev_of_host_id(r->pdev);
    if (!has_regs(pdev)) {
        cmnos_error_trace_record();
        return nullptr;
    }
    *value = r->value;
    return pdev;
}

void wal_rx_3tuple_msg_hdlr(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    uint32_t v = 0;
    wal_pdev *pdev = flags_pdev(payload, len, &v);
    if (pdev == nullptr)
        return;
    const uint32_t reg = mac_rd(pdev, WAL_RX_FLOW_CLASS_OFS) & ~(0x3u | 1u << 10);
    mac_wr(pdev, WAL_RX_FLOW_CLASS_OFS, reg | (v & 0x3u) | ((v >> 2) & 1u) << 10);
}

void wal_rx_pdev_flags_msg_hdlr(void *arg, void *payload, uint16_t len) { (void)arg, (void)payload, (void)len; }

void wal_rx_soc_flags_msg_hdlr(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    uint32_t v = 0;
    wal_pdev *pdev = flags_pdev(payload, len, &v);
    if (pdev == nullptr)
        return;
    mac_wr(pdev, WAL_RX_CLASS_CTRL_OFS, (mac_rd(pdev, WAL_RX_CLASS_CTRL_OFS) & ~0xFu) | ((v >> 7) & 0xFu));
    mac_wr(pdev, WAL_RX_RX_CFG_OFS, (mac_rd(pdev, WAL_RX_RX_CFG_OFS) & ~0x7Fu) | (v & 0x7Fu));
}

void wal_rx_msi_msg_hdlr(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    if (payload == nullptr || len < HTT_MSG_MSI_SETUP_LEN)
        return;
    const htt_msi_req *r = static_cast<const htt_msi_req *>(payload);
    if ((r->byte2 & 1u) != 0) {
        cmnos_error_trace_record();
        WLAN_LOG(WAL_RX_RING_LOG_MODULE, WAL_RX_RING_LOG_ERR, "rx msi setup not supported");
    }
}

void wal_rx_msg_handlers_init(void)
{
    cmnos_thread_msg_data_handler_set(HTT_MSG_SRING_SETUP, wal_rx_ring_sel_cfg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(HTT_MSG_FSE, wal_rx_fse_msg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(HTT_MSG_3TUPLE_HASH, wal_rx_3tuple_msg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(HTT_MSG_PDEV_FLAGS, wal_rx_pdev_flags_msg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(HTT_MSG_SOC_FLAGS, wal_rx_soc_flags_msg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(HTT_MSG_MSI_SETUP, wal_rx_msi_msg_hdlr, nullptr);
    cmnos_thread_msg_handler_set(WAL_RX_RING_TIMER_MSG_ID, wal_rx_ring_timer_req_hdlr, nullptr);
}

/* ---- flow search statistics ---------------------------------------------------------------- */

void wal_rx_fse_stats_reset(wal_pdev *pdev)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return;
    memset(rx->fse_cnt, 0, sizeof(rx->fse_cnt));
    memset(rx->fse_block, 0, sizeof(rx->fse_block));
}

using le::wr32;

uint32_t wal_rx_fse_stats_put(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr || req == nullptr)
        return 2;
    if (req->reset != 0) {
        wal_rx_fse_stats_reset(pdev);
        return 0;
    }
    uint8_t *p = wal_htt_stats_buf_reserve(req, WAL_RX_FSE_STATS_LEN + 4);
    if (p == nullptr) {
        wal_htt_stats_buf_commit(req, 2, 1);
        return 2;
    }
    wr32(p, wal_htt_stats_tlv_hdr(WAL_RX_FSE_STATS_TAG, WAL_RX_FSE_STATS_LEN));
    for (uint32_t i = 0; i < 4; i++)
        wr32(p + 4 + 4 * i, rx->fse_cnt[i]);
    memcpy(p + 20, rx->fse_block, sizeof(rx->fse_block));
    wal_htt_stats_buf_commit(req, WAL_HTT_STATS_COMPLETE, 1);
    return 0;
}
