/*
 * Direct-DMA ring objects and module contexts of a pdev (see
 * wal_direct_dma.h): attach, the host's ring configuration, preparation,
 * the callbacks that join the reader, the feeder and the report, and the
 * report of filled buffers to the host in event 0x401c.
 *
 * The report takes its event buffer before it releases any output-ring
 * entry: without an event the entries stay and the module timer is armed
 * again, so no buffer of the host is lost for want of an event.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_direct_dma"

#include "wal/wal_direct_dma.h"

#include <cstring>

#include "chips/int/phy.h"
#include "hostif/wmi/wmi_evt.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_spectral.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "whal/whal_tsf.h"

#define DDMA_LOG_MODULE 5u
#define DDMA_LOG_INFO 3u
#define DDMA_LOG_ERR 1u

#define DDMA_EVT_CLASS 3u
#define DDMA_POLL_MS 1u
#define DDMA_STOP_US 100u
#define DDMA_IDX_ARENA 1u
#define DDMA_STAGING_ARENA 3u

namespace {

/* One row per slot: module id, capture-ring ids and the element count M
 * of the module's attach configuration (the input ring holds M / 2). */
struct ddma_desc {
    uint32_t module;
    uint32_t rings;
    uint32_t ring_id[PCSS_FEEDER_MAX_RINGS];
    uint32_t m;
};
constexpr ddma_desc k_desc[DDMA_SLOTS] = {
    {DDMA_MODULE_SPECTRAL, 2, {PHY_PCSS_RING_SPECTRAL0, PHY_PCSS_RING_SPECTRAL1, 0}, 128},
    {DDMA_MODULE_CFR, 1, {PHY_PCSS_RING_CFR, 0, 0}, 128},
    {DDMA_MODULE_WIFIRADAR, 1, {PHY_PCSS_RING_WIFIRADAR, 0, 0}, 64},
};

struct ddma_pdev {
    wal_pdev *pdev;
    direct_dma_wmi mod[DDMA_SLOTS];
    direct_dma_config ring[DDMA_SLOTS];
};
ddma_pdev g_pdevs[DDMA_MAX_PDEVS];

uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

int slot_of(uint32_t module)
{
    for (uint32_t s = 0; s < DDMA_SLOTS; s++)
        if (k_desc[s].module == module)
            return (int)s;
    return -1;
}

ddma_pdev *pdev_rec(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return nullptr;
    for (ddma_pdev &p : g_pdevs)
        if (p.pdev == pdev)
            return &p;
    return nullptr;
}

ring_if *ring_make(uint32_t entries)
{
    ring_if_params p = {};
    p.entry_size = 8;
    p.entries = entries;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    ring_if *r = ring_if_init(&p);
    ring_if_set_ptr_attr(r, RING_IF_CONSUMER, 0, RING_IF_NO_SIG);
    ring_if_set_ptr_attr(r, RING_IF_PRODUCER, 0, RING_IF_NO_SIG);
    return r;
}

void feed_done(direct_dma_config *ring)
{
    const int res = pcss_ring_feeder_prime(&ring->feeder);
    if (res == PCSS_FEED_DONE_ALREADY)
        return;
    ddma_prepare_fn cb = ring->prep_cb;
    void *arg = ring->prep_arg;
    ring->prep_cb = nullptr;
    ring->prep_arg = nullptr;
    if (cb != nullptr)
        cb(arg, res);
}

void notify_cb(uint32_t op, void *arg)
{
    if (op == 0)
        feed_done(static_cast<direct_dma_config *>(arg));
}

uint32_t buf_free_cb(void *arg, uint32_t count)
{
    auto *ring = static_cast<direct_dma_config *>(arg);
    if (count != 0 && host_ring_reader_release(&ring->reader, count) == 0)
        ring_if_write(ring->feeder.out_ring, count, 0);
    return 0;
}

/* After the report: output-ring entries that a feeder pass reserved while
 * this tail write was in flight are released now, so that the last
 * captures of a burst do not wait for a capture that may never come. */
void release_cb(void *arg, uint32_t status)
{
    auto *ring = static_cast<direct_dma_config *>(arg);
    if (ring->mod_release_cb != nullptr)
        ring->mod_release_cb(ring->mod_release_arg, status);
    ring_if *out = ring->feeder.out_ring;
    if (out != nullptr && !ring->feeder.busy) {
        const uint32_t w = ring_if_get_index(out, RING_IF_IDX_COMMIT);
        const uint32_t s = ring_if_get_index(out, RING_IF_IDX_RESERVE);
        if (s != w)
            (void)buf_free_cb(ring, (s + out->slots - w) % out->slots);
    }
    host_ring_reader_fetch_head(&ring->reader);
}

void reset_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *ring = reinterpret_cast<direct_dma_config *>((uintptr_t)arg);
    ring->waiting = 0;
    ring->stop_armed = 0;
}

void reap_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    host_ring_reader_fetch_head(reinterpret_cast<host_ring_reader *>((uintptr_t)arg));
}

void evt_cb0(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    direct_dma_report_buffers(reinterpret_cast<direct_dma_wmi *>((uintptr_t)arg), 0);
}

void evt_cb1(void *arg, uint32_t status)
{
    (void)status;
    direct_dma_report_buffers(static_cast<direct_dma_wmi *>(arg), 1);
}

void ring_attach(ddma_pdev &p, uint32_t s)
{
    const ddma_desc &d = k_desc[s];
    direct_dma_config *ring = &p.ring[s];
    memset(ring, 0, sizeof(*ring));
    host_ring_reader &r = ring->reader;
    cmnos_timer_init(&r.poll_timer);
    cmnos_timer_setfn(&r.poll_timer, reap_cb, ptr_word(&r));
    /* The index words and staging arrays are DMA memory of their arenas. */
    r.idx = static_cast<host_ring_idx *>(cmnos_allocram(DDMA_IDX_ARENA, sizeof(host_ring_idx), 8));
    *r.idx = host_ring_idx{};
    (void)platform_virt_to_phys_ok(ptr_word(&r.idx->head), &r.head_pa);
    (void)platform_virt_to_phys_ok(ptr_word(&r.idx->tail), &r.tail_pa);
    r.in_ring = ring_make(d.m / 2u);
    r.notify = notify_cb;
    r.notify_arg = ring;
    r.release_cb = release_cb;
    r.release_arg = ring;
    r.poll_ms = DDMA_POLL_MS;
    pcss_ring_feeder &f = ring->feeder;
    f.in_ring = r.in_ring;
    f.out_ring = ring_make(d.m);
    f.phy = p.pdev->phy;
    f.phy_id = 0;
    f.done_cb = buf_free_cb;
    f.done_arg = ring;
    f.num_rings = d.rings;
    for (uint32_t i = 0; i < d.rings; i++) {
        f.ring_id[i] = d.ring_id[i];
        f.live[i] = 1;
        f.staging[i] =
            static_cast<uint64_t *>(cmnos_allocram(DDMA_STAGING_ARENA, 8u * (pcss_ring_size(d.ring_id[i]) + 1u), 8));
    }
    f.in_sync = 1;
    ring->mod_release_cb = evt_cb1;
    ring->mod_release_arg = &p.mod[s];
    cmnos_timer_init(&ring->stop_timer);
    cmnos_timer_setfn(&ring->stop_timer, reset_cb, ptr_word(ring));
}

/* Channel width in MHz of the report's records (modules 0 and 1). */
uint32_t report_width(const wal_channel &c)
{
    static const uint8_t k_w[24] = {20, 20, 20,  20,  20, 20, 40, 40,  20,  40, 80, 20,
                                    40, 80, 160, 160, 20, 40, 80, 160, 160, 20, 40, 80};
    /* The WAL's channel record keeps no half- or quarter-rate or 80+80
     * marks: the width is the PHY mode's. */
    return c.phy_mode < 24 ? k_w[c.phy_mode] : 0u;
}

struct evt_writer {
    uint8_t *p;
    uint32_t off;
    void w(uint32_t v)
    {
        for (uint32_t b = 0; b < 4; b++)
            p[off + b] = (uint8_t)(v >> (8 * b));
        off += 4;
    }
};

uint32_t event_bytes(uint32_t module, uint32_t count)
{
    return module == DDMA_MODULE_WIFIRADAR ? 40u + 56u * count : 40u + 64u * count;
}

void fill_event(direct_dma_wmi *m, uint8_t *payload, uint64_t *elems, uint32_t count)
{
    wal_pdev *pdev = m->pdev;
    pcss_ring_feeder &f = m->ring->feeder;
    evt_writer e{payload, 0};
    e.w(0x02c20010u);
    e.w(pdev->mac_id + 1u);
    e.w(m->module_id);
    e.w(count);
    e.w(count);
    e.w(0x00120000u + 12u * count);
    for (uint32_t i = 0; i < count; i++) {
        elems[i] &= ~PHY_PCSS_ELEM_HANDED;
        e.w(0x02c30008u);
        e.w((uint32_t)elems[i]);
        e.w((uint32_t)(elems[i] >> 32));
        if (m->module_id != DDMA_MODULE_WIFIRADAR && f.pending_stale != 0)
            f.pending_stale--;
        m->buffers_reported++;
    }
    const wal_channel &c = pdev->cur_chan;
    if (m->module_id != DDMA_MODULE_WIFIRADAR) {
        const uint32_t bb = (uint32_t)phyrf_reset_BbResetCmd555_k1(pdev->phy, 0);
        e.w(0x00120000u + 52u * count);
        for (uint32_t i = 0; i < count; i++) {
            e.w(0x02e70030u);
            for (uint32_t k = 0; k < 8; k++)
                e.w(bb);
            e.w(0);
            e.w(c.band_center_freq1);
            e.w(c.band_center_freq2);
            e.w(report_width(c));
        }
        for (uint32_t k = 0; k < 3; k++)
            e.w(0x00120000u);
        m->events_sent++;
        return;
    }
    for (uint32_t k = 0; k < 3; k++)
        e.w(0x00120000u);
    e.w(0x00120000u + 44u * count);
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t tsf = pdev->whal != nullptr ? whal_get_tsf64(pdev->whal, 1) : 0u;
        e.w(0x04cd0028u);
        e.w((uint32_t)tsf);
        e.w(c.phy_mode);
        e.w(c.mhz);
        e.w(c.band_center_freq1);
        e.w(c.band_center_freq2);
        for (uint32_t k = 0; k < 5; k++)
            e.w(0);
    }
}

}  // namespace

/* ---- attach and lookup ------------------------------------------------------------ */

void wal_direct_dma_pdev_attach(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= DDMA_MAX_PDEVS)
        return;
    ddma_pdev &p = g_pdevs[pdev->mac_id];
    p = ddma_pdev{};
    p.pdev = pdev;
    for (uint32_t s = 0; s < DDMA_SLOTS; s++) {
        direct_dma_wmi &m = p.mod[s];
        cmnos_timer_init(&m.timer);
        cmnos_timer_setfn(&m.timer, evt_cb0, ptr_word(&m));
        m.pdev = pdev;
        m.module_id = k_desc[s].module;
        ring_attach(p, s);
        m.ring = &p.ring[s];
    }
}

void wal_direct_dma_reset_all(void)
{
    for (ddma_pdev &p : g_pdevs)
        p.pdev = nullptr;
}

direct_dma_wmi *wal_spectral_get_ctx(wal_pdev *pdev, uint32_t module)
{
    ddma_pdev *p = pdev_rec(pdev);
    const int s = slot_of(module);
    return p != nullptr && s >= 0 ? &p->mod[s] : nullptr;
}

direct_dma_wmi *wal_spectral_ddma_ctx(wal_pdev *pdev) { return wal_spectral_get_ctx(pdev, DDMA_MODULE_SPECTRAL); }

/* ---- the host configuration ------------------------------------------------------- */

int wal_direct_dma_host_cfg(wal_pdev *pdev, const ddma_host_cfg *cfg, ddma_prepare_fn cb, void *arg)
{
    if (cfg == nullptr)
        return DDMA_NO_RING;
    if (cfg->module_id > DDMA_MODULE_WIFIRADAR)
        return DDMA_EINVAL_MODULE;
    direct_dma_wmi *m = wal_spectral_get_ctx(pdev, cfg->module_id);
    if (m == nullptr || m->ring == nullptr)
        return DDMA_NO_RING;
    const uint64_t mask = PHY_PCSS_ELEM_ADDR_MASK;
    const uint64_t base = cfg->base & mask, head = cfg->head_addr & mask, tail = cfg->tail_addr & mask;
    /* N = 0 would make every index arithmetic divide by zero; a ring or an
     * index word outside host memory would be read or written blind. */
    if (cfg->elems == 0 || cfg->elems > 0x7FFFFFFFu || !platform_host_mem_contains(base, 8ull * cfg->elems) ||
        !platform_host_mem_contains(head, 4) || !platform_host_mem_contains(tail, 4)) {
        WLAN_LOG(DDMA_LOG_MODULE,
                 DDMA_LOG_ERR,
                 "host ring reader %p: ring of %u elements, head or tail outside host memory, refused",
                 ptr_word(&m->ring->reader),
                 cfg->elems);
        return DDMA_BAD_RING;
    }
    direct_dma_config *ring = m->ring;
    host_ring_reader &r = ring->reader;
    if (r.state & HRR_RUNNING)
        direct_dma_ring_stop(ring);
    r.base = base;
    r.head_addr = head;
    r.tail_addr = tail;
    r.n = cfg->elems;
    *r.idx = host_ring_idx{};
    r.state = (uint8_t)((r.state & 0x80u) | HRR_CONFIGURED);
    ring->attached = 1;
    WLAN_LOG(DDMA_LOG_MODULE,
             DDMA_LOG_INFO,
             "host ring reader %p has base address 0x%08x%08x, %u elements, tail address 0x%08x%08x, head address "
             "0x%08x%08x",
             ptr_word(&r),
             (uint32_t)(base >> 32),
             (uint32_t)base,
             r.n,
             (uint32_t)(tail >> 32),
             (uint32_t)tail,
             (uint32_t)(head >> 32),
             (uint32_t)head);
    m->buffers_per_event = cfg->buffers_per_event;
    m->timeout_ms = cfg->timeout_ms;
    dma_prepare(ring, cb, arg);
    return DDMA_IN_PROGRESS;
}

/* ---- ring object ------------------------------------------------------------------ */

bool direct_dma_rings_fed(uint32_t count, direct_dma_config *ring)
{
    if (ring == nullptr)
        return false;
    const pcss_ring_feeder &f = ring->feeder;
    for (uint32_t i = 0; i < count && i < PCSS_FEEDER_MAX_RINGS; i++) {
        const bool fed = f.live[i] ? f.posted[i] != 0 : f.parked[i] != 0;
        if (!fed)
            return false;
    }
    return true;
}

bool direct_dma_is_attached(direct_dma_config *ring)
{
    if (ring == nullptr)
        return false;
    if (ring->feeder.num_rings == 0)
        return true;
    return direct_dma_rings_fed(ring->feeder.num_rings, ring);
}

void dma_prepare(direct_dma_config *ring, ddma_prepare_fn cb, void *arg)
{
    int status = DDMA_NO_RING;
    if (ring != nullptr) {
        status = host_ring_reader_start(&ring->reader);
        if (status == 0 && ring->feeder.num_rings != 0 && !direct_dma_rings_fed(ring->feeder.num_rings, ring)) {
            status = DDMA_PENDING;
            if (ring->prep_cb == nullptr) {
                ring->prep_cb = cb;
                ring->prep_arg = arg;
                return;
            }
        }
    }
    WLAN_LOG(DDMA_LOG_MODULE, DDMA_LOG_INFO, "dma_prepare %p status %d", ptr_word(ring), (uint32_t)status);
    if (cb != nullptr)
        cb(arg, status);
}

void direct_dma_ring_stop(direct_dma_config *ring)
{
    if (ring == nullptr)
        return;
    ring->prep_cb = nullptr;
    ring->prep_arg = nullptr;
    host_ring_reader_stop(&ring->reader);
    if (ring->waiting && !ring->stop_armed) {
        cmnos_timer_arm(&ring->stop_timer, DDMA_STOP_US, 0);
        ring->stop_armed = 1;
    }
}

void direct_dma_ring_feed(direct_dma_config *ring)
{
    if (ring == nullptr || ring->feeder.busy)
        return;
    (void)pcss_ring_feeder_handle_ipc(&ring->feeder);
}

uint32_t direct_dma_ring_sig(void *ring)
{
    direct_dma_ring_feed(static_cast<direct_dma_config *>(ring));
    return 0;
}

uint32_t wal_wifiradar_ddma_attached(wal_pdev *pdev)
{
    direct_dma_wmi *m = wal_spectral_get_ctx(pdev, DDMA_MODULE_WIFIRADAR);
    return m != nullptr && m->ring != nullptr ? m->ring->attached : 0u;
}

/* ---- module contexts -------------------------------------------------------------- */

namespace {

bool module_attached(direct_dma_wmi *m)
{
    if (m == nullptr) {
        WLAN_LOG(DDMA_LOG_MODULE, DDMA_LOG_ERR, "Direct DMA is not attached");
        return false;
    }
    if (m->ring == nullptr || !direct_dma_is_attached(m->ring)) {
        WLAN_LOG(DDMA_LOG_MODULE,
                 DDMA_LOG_ERR,
                 "pdev_id = %d: DMA is not attached",
                 m->pdev != nullptr ? m->pdev->mac_id : 0u);
        return false;
    }
    return true;
}

void arm_module_timer(direct_dma_wmi *m)
{
    (void)cmnos_timer_disarm(&m->timer);
    cmnos_timer_arm(&m->timer, 1000ull * m->timeout_ms, 0);
}

}  // namespace

int direct_dma_module_start(direct_dma_wmi *m)
{
    if (!module_attached(m))
        return -1;
    m->last_evt_us = 0;
    m->last_pass_us = 0;
    return 0;
}

void direct_dma_module_arm_timer(direct_dma_wmi *m)
{
    if (module_attached(m))
        arm_module_timer(m);
}

void direct_dma_report_buffers(direct_dma_wmi *m, uint32_t wait)
{
    for (;;) {
        if (m == nullptr || m->ring == nullptr || m->pdev == nullptr)
            return;
        phyrf_spectral_rec *sr = phyrf_spectral_rec_get(m->pdev->mac_id);
        if (sr != nullptr && sr->force_disabled)
            return;
        direct_dma_config *ring = m->ring;
        if (ring->reader.state & HRR_TAIL_WRITE) {
            arm_module_timer(m);
            return;
        }
        pcss_ring_feeder &f = ring->feeder;
        ring_if *out = f.out_ring;
        const uint32_t before = ring_if_get_peek_idx(out);
        uint32_t count = DDMA_REPORT_MAX;
        auto *elems = static_cast<uint64_t *>(ring_if_peek(out, &count));
        const uint32_t after = ring_if_get_peek_idx(out);
        WLAN_LOG(DDMA_LOG_MODULE,
                 DDMA_LOG_INFO,
                 "out_ring reap : Before read shadow_tail_idx %d & After read shadow_tail_idx %d",
                 before,
                 after);
        if (count == 0 || elems == nullptr)
            return;
        if (f.pending_stale == 0 && f.in_sync == 0)
            f.in_sync = 1;
        uint32_t threshold = m->buffers_per_event;
        if (m->module_id == DDMA_MODULE_SPECTRAL && threshold < DDMA_REPORT_MAX)
            threshold = DDMA_REPORT_MAX;
        if (m->last_pass_us != 0 && f.in_sync != 0 && sr != nullptr && sr->reset_us > m->last_pass_us)
            wait = 0;
        /* The scan count is charged only by a pass that reports: a pass
         * that waits for more keeps it, and the pass that ends the scan
         * does not wait, so the last buffers of a scan are never held
         * back with nothing left to charge them to. */
        bool cut = false, last_pass = false;
        const bool counted = m->module_id == DDMA_MODULE_SPECTRAL && sr != nullptr && sr->ScanCount != 0;
        if (counted && count >= sr->ScanCountCopy) {
            cut = count > sr->ScanCountCopy;
            count = sr->ScanCountCopy;
            last_pass = true;
        }
        if (wait != 0 && !last_pass && count < threshold && after != 0) {
            ring_if_set_peek_idx(out, before);
            return;
        }
        if (counted) {
            sr->ScanCountCopy -= count;
            WLAN_LOG(DDMA_LOG_MODULE,
                     DDMA_LOG_INFO,
                     "SSCAN: cfg.ScanCountCopy %d cfg.ScanCount %d num_elem received %d",
                     sr->ScanCountCopy,
                     sr->ScanCount,
                     count);
            if (sr->ScanCountCopy == 0) {
                phyrf_spectral_stop(m->pdev->phy, 0);
                phyrf_spectral_disable(m->pdev->phy, 0);
            }
        }
        /* Another pass follows whenever entries wait behind this one (the
         * rest at the ring's start, or more than one event's worth): one
         * pass per tail write would leave a backlog that grows with every
         * wrap of the output ring until the feeder drops captures for want
         * of room.  A pass with wait set still waits for its threshold. */
        const bool again = !last_pass && count != 0 && ring_if_num_pending(out) > count;
        wmi_evt_buf *evt = nullptr;
        if (count != 0) {
            /* The event first: without one nothing is released, and the
             * timer brings the report back. */
            const uint32_t bytes = event_bytes(m->module_id, count);
            evt = wmi_event_alloc(DDMA_EVT_CLASS, bytes);
            if (evt == nullptr) {
                m->evt_alloc_fails++;
                ring_if_set_peek_idx(out, before);
                arm_module_timer(m);
                return;
            }
            memset(evt->payload, 0, bytes);
            fill_event(m, evt->payload, elems, count);
        }
        ring_if_advance(out, count, 0);
        if (cut) {
            ring_if_set_peek_idx(out, ring_if_get_release_idx(out));
            WLAN_LOG(DDMA_LOG_MODULE,
                     DDMA_LOG_INFO,
                     "SSCAN: tail_after_notify %d shadow_tail after update %d",
                     ring_if_get_release_idx(out),
                     ring_if_get_peek_idx(out));
        }
        if (evt != nullptr) {
            wmi_event_send(evt, DDMA_EVENT_ID, event_bytes(m->module_id, count));
            const uint64_t now = cmnos_time_us();
            if (m->last_evt_us != 0 && f.in_sync == 1 && sr != nullptr && sr->reset_us > m->last_evt_us)
                WLAN_LOG(DDMA_LOG_MODULE,
                         DDMA_LOG_INFO,
                         "Pdev id : %d WMI event with reset_delay %d",
                         m->pdev->mac_id,
                         (uint32_t)(sr->reset_us - m->last_evt_us));
            if (f.in_sync == 1)
                m->last_evt_us = now;
            WLAN_LOG(DDMA_LOG_MODULE,
                     DDMA_LOG_INFO,
                     "<%d>: WMI event called %p with %u buffers for module %d ",
                     m->pdev->mac_id,
                     ptr_word(evt),
                     count,
                     m->module_id);
        }
        if (f.in_sync != 0)
            m->last_pass_us = cmnos_time_us();
        if (!again)
            return;
    }
}
