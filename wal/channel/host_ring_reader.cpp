/*
 * The host ring reader of a direct-DMA ring object (see wal_direct_dma.h):
 * copies new buffer addresses from the host's ring into the input ring by
 * DMA and writes the host's tail index back.
 *
 * A cycle: the poll timer (or the end of a tail write) fetches the host's
 * head word; its completion starts a read pass, which copies every
 * contiguous available element in one copy, up to the host ring's end (a
 * wrapped range takes two passes); each completion commits what arrived and
 * reads on; the end of a pass tells the ring object that new elements came
 * (notify 0).  Tail writes run beside the cycle, one at a time.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "host_ring_reader"

#include <cstring>

#include "chips/int/phy.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "wal/wal_direct_dma.h"

#define HRR_LOG_MODULE 5u
#define HRR_LOG_INFO 3u
#define HRR_LOG_ERR 1u

namespace {

uint32_t g_debug;
/* The pair the read debug log compares against: one for all readers. */
uint32_t g_last_head = 0xFFFFFFFFu, g_last_shadow = 0xFFFFFFFFu;

uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

void set_bits(host_ring_reader *r, uint8_t bits) { __atomic_fetch_or(&r->state, bits, __ATOMIC_ACQ_REL); }
void clear_bits(host_ring_reader *r, uint8_t bits) { __atomic_fetch_and(&r->state, (uint8_t)~bits, __ATOMIC_ACQ_REL); }
bool has(const host_ring_reader *r, uint8_t bits) { return (__atomic_load_n(&r->state, __ATOMIC_ACQUIRE) & bits) != 0; }

void notify(host_ring_reader *r, uint32_t op)
{
    if (r->notify != nullptr)
        r->notify(op, r->notify_arg);
}

/* A stop that came while a copy was outstanding ends here. */
bool stop_pending_done(host_ring_reader *r)
{
    if (!has(r, HRR_STOP_PENDING))
        return false;
    clear_bits(r, HRR_STOP_PENDING);
    notify(r, 1);
    return true;
}

void log_copy_fail(host_ring_reader *r, uint64_t src, int status)
{
    r->copy_fails++;
    WLAN_LOG(HRR_LOG_MODULE,
             HRR_LOG_ERR,
             "host ring reader %p failed to copy from address 0x%08x%08x with status %d",
             ptr_word(r),
             (uint32_t)(src >> 32),
             (uint32_t)src,
             (uint32_t)status);
}

void head_compl(void *arg, uint32_t status);
void read_elems_compl(void *arg, uint32_t status);
void release_compl(void *arg, uint32_t status);

void head_compl(void *arg, uint32_t status)
{
    auto *r = static_cast<host_ring_reader *>(arg);
    clear_bits(r, HRR_COPY_OUT);
    if (stop_pending_done(r))
        return;
    if (status != 0) {
        log_copy_fail(r, r->head_addr, (int)status);
        return;
    }
    cmnos_cache_inval_range(&r->idx->head, sizeof(r->idx->head));
    /* The host's head must be even and below 2N, or the read would leave
     * the host ring: such a head is ignored (and counted). */
    const uint32_t head = r->idx->head;
    if ((head & 1u) != 0 || head >= 2u * r->n) {
        r->bad_heads++;
        r->idx->head = r->idx->shadow;
        return;
    }
    if (!has(r, HRR_RUNNING))
        return;
    set_bits(r, HRR_READ_PASS);
    host_ring_reader_read_elems(r);
}

/* Keeps the elements whose buffers lie in host memory, in order, at the
 * front of the run; returns how many. */
uint32_t keep_host_elems(host_ring_reader *r, uint64_t *e, uint32_t n)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t addr = e[i] & PHY_PCSS_ELEM_ADDR_MASK;
        if (addr == 0 || (addr & PHY_PCSS_ELEM_HANDED) != 0 || !platform_host_mem_contains(addr, 4)) {
            r->bad_addrs++;
            r->skipped++;
            continue;
        }
        e[kept++] = addr;
    }
    return kept;
}

void read_elems_compl(void *arg, uint32_t status)
{
    auto *r = static_cast<host_ring_reader *>(arg);
    clear_bits(r, HRR_COPY_OUT);
    const uint32_t count = r->inflight;
    if (status != 0) {
        log_copy_fail(r, r->base + 4ull * r->idx->shadow, (int)status);
        ring_if_set_read_idx(r->in_ring, ring_if_get_commit_idx(r->in_ring));
        clear_bits(r, HRR_READ_PASS);
        r->inflight = 0;
        (void)stop_pending_done(r);
        return;
    }
    if (g_debug)
        WLAN_LOG(HRR_LOG_MODULE,
                 HRR_LOG_INFO,
                 "host_ring_reader_read_elems_compl: host ring reader %p read %u elements",
                 ptr_word(r),
                 count);
    cmnos_cache_inval_range(r->read_dst, 8u * count);
    const uint32_t kept = keep_host_elems(r, static_cast<uint64_t *>(r->read_dst), count);
    ring_if_write(r->in_ring, kept, 0);
    ring_if_set_read_idx(r->in_ring, ring_if_get_commit_idx(r->in_ring));
    r->idx->shadow = (r->idx->shadow + 2u * count) % (2u * r->n);
    r->inflight = 0;
    set_bits(r, HRR_TAIL_DIRTY);
    cmnos_cache_clean_range(&r->idx->shadow, sizeof(r->idx->shadow));
    if (stop_pending_done(r)) {
        clear_bits(r, HRR_READ_PASS);
        return;
    }
    host_ring_reader_read_elems(r);
}

void release_compl(void *arg, uint32_t status)
{
    auto *r = static_cast<host_ring_reader *>(arg);
    clear_bits(r, HRR_TAIL_WRITE);
    if (r->release_cb != nullptr)
        r->release_cb(r->release_arg, status);
}

}  // namespace

void host_ring_reader_debug_set(uint32_t on) { g_debug = on; }

int host_ring_reader_copy(host_ring_reader *r, uint64_t dst, uint64_t src, uint32_t len)
{
    const int rc = platform_dma_copy(dst, src, len, 0, &r->read_compl);
    if (rc == 0) {
        set_bits(r, HRR_COPY_OUT);
        return 0;
    }
    clear_bits(r, HRR_COPY_OUT);
    log_copy_fail(r, src, rc);
    (void)stop_pending_done(r);
    return rc;
}

void host_ring_reader_fetch_head(host_ring_reader *r)
{
    if (r == nullptr || (__atomic_load_n(&r->state, __ATOMIC_ACQUIRE) & 0x16u) != HRR_RUNNING)
        return;
    r->read_compl.cb = head_compl;
    r->read_compl.arg = r;
    cmnos_cache_inval_range(&r->idx->head, sizeof(r->idx->head));
    (void)host_ring_reader_copy(r, r->head_pa, r->head_addr, 4);
}

void host_ring_reader_read_elems(host_ring_reader *r)
{
    if (r == nullptr || !has(r, HRR_RUNNING))
        return;
    const uint32_t head = r->idx->head, shadow = r->idx->shadow;
    const uint32_t avail = head >= shadow ? (head - shadow) / 2u : r->n - shadow / 2u;
    r->inflight = 0;
    if (avail != 0) {
        if (g_debug && (head != g_last_head || shadow != g_last_shadow)) {
            g_last_head = head;
            g_last_shadow = shadow;
            const uint32_t na = head >= shadow ? (head - shadow) / 2u : r->n - (shadow - head) / 2u;
            const uint32_t nf = head >= shadow ? r->n - na - 1u : (shadow - head) / 2u - 1u;
            WLAN_LOG(HRR_LOG_MODULE,
                     HRR_LOG_INFO,
                     "host_ring_reader_read_elems: reader %p head_idx %u tail_idx %u shadow_tail_idx %u num_avail %u "
                     "num_free %u",
                     ptr_word(r),
                     head,
                     r->idx->tail,
                     shadow,
                     na,
                     nf);
        }
        const uint32_t saved = ring_if_get_reserve_idx(r->in_ring);
        uint32_t count = avail;
        void *dst = ring_if_reserve(r->in_ring, &count);
        if (count != 0 && dst != nullptr) {
            r->inflight = (uint16_t)count;
            r->read_dst = dst;
            const uint64_t src = r->base + 4ull * shadow;
            r->read_compl.cb = read_elems_compl;
            r->read_compl.arg = r;
            cmnos_cache_inval_range(dst, 8u * count);
            uint64_t dst_pa = 0;
            if (platform_virt_to_phys_ok((uint32_t)(uintptr_t)dst, &dst_pa) &&
                host_ring_reader_copy(r, dst_pa, src, 8u * count) == 0)
                return;
            clear_bits(r, HRR_READ_PASS);
            r->inflight = 0;
            ring_if_set_read_idx(r->in_ring, saved);
            return;
        }
    }
    if (has(r, HRR_TAIL_DIRTY)) {
        notify(r, 0);
        clear_bits(r, HRR_TAIL_DIRTY);
        WLAN_LOG(HRR_LOG_MODULE,
                 HRR_LOG_INFO,
                 "tail dirty host ring reader %p head index is %u, shadow tail index is %u",
                 ptr_word(r),
                 head,
                 shadow);
    }
    clear_bits(r, HRR_READ_PASS);
}

int host_ring_reader_start(host_ring_reader *r)
{
    if (r == nullptr || !has(r, HRR_CONFIGURED))
        return DDMA_NOT_CONFIGURED;
    if (has(r, HRR_RUNNING))
        return 0;
    (void)cmnos_timer_disarm(&r->poll_timer);
    cmnos_timer_arm(&r->poll_timer, 1000ull * r->poll_ms, 1);
    clear_bits(r, HRR_STOP_PENDING);
    set_bits(r, HRR_RUNNING);
    host_ring_reader_fetch_head(r);
    return 0;
}

void host_ring_reader_stop(host_ring_reader *r)
{
    if (r == nullptr)
        return;
    (void)cmnos_timer_disarm(&r->poll_timer);
    clear_bits(r, HRR_RUNNING | HRR_READ_PASS);
    WLAN_LOG(HRR_LOG_MODULE, HRR_LOG_INFO, "host ring reader %p stop request", ptr_word(r));
    if (has(r, HRR_COPY_OUT))
        set_bits(r, HRR_STOP_PENDING);
    else
        notify(r, 1);
}

int host_ring_reader_release(host_ring_reader *r, uint32_t count)
{
    if (r == nullptr || r->n == 0 || has(r, HRR_TAIL_WRITE))
        return -1;
    const uint32_t prev = r->idx->tail;
    const uint32_t total = count + r->skipped;
    r->idx->tail = (uint32_t)((prev + 2ull * total) % (2ull * r->n));
    cmnos_cache_clean_range(&r->idx->tail, sizeof(r->idx->tail));
    r->tail_compl.cb = release_compl;
    r->tail_compl.arg = r;
    if (platform_dma_copy(r->tail_addr, r->tail_pa, 4, 0, &r->tail_compl) == 0) {
        set_bits(r, HRR_TAIL_WRITE);
        r->skipped = 0;
        return 0;
    }
    clear_bits(r, HRR_TAIL_WRITE);
    r->idx->tail = prev;
    cmnos_cache_clean_range(&r->idx->tail, sizeof(r->idx->tail));
    return -1;
}
