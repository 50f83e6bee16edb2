/*
 * The transmit data engine's watchdog, pending marker frames and DSCP-to-TID
 * tables.  See wal_tx_de_mgmt.h for the flow and the locking rule.
 */
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_de_mgmt_testing.h"

#include <cstring>

#include "hostif/recovery/umac_recovery.h"
#include "hostif/trace/wlan_dbg_trace.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_de.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"

/* The fixed last word of a GSE status trace record. */
#define WAL_TX_DE_GSE_TRACE_MARKER 0x65E5u

#define WAL_TX_DE_MGMT_LOG_MODULE 7u
#define WAL_TX_DE_MGMT_LOG_ERR 1u
#define WAL_TX_DE_MGMT_LOG_INFO 2u

namespace {

wal_tx_de_mgmt_rec g_rec;
cmnos_timer g_wdog_timer;
kora_rmutex_t g_pending_lock;
bool g_init;

/* The pdevs' DSCP-to-TID tables, by MAC id. */
constexpr uint32_t k_dscp_pdevs = 4;
uint8_t g_dscp_tid[k_dscp_pdevs][WAL_DSCP_TO_TID_ENTRIES];

void wdog_timer_fn(cmnos_timer *, uint32_t) { wal_tx_de_wdog_timer_hdlr(); }

void ensure_init(void)
{
    if (g_init)
        return;
    g_init = true;
    kora_rmutex_init(&g_pending_lock);
    cmnos_timer_init(&g_wdog_timer);
    cmnos_timer_setfn(&g_wdog_timer, wdog_timer_fn, 0);
    g_rec.interval_ms = WAL_TX_DE_WDOG_INTERVAL_MS;
    for (uint32_t s = 0; s < WAL_TX_DE_SLOTS; s++)
        g_rec.slot[s].kind = WAL_TX_DE_SLOT_FREE_KIND;
}

/* The timer is on the list of "WLAN_TX_DE", the thread that runs the
 * watchdog; a caller without a timer list of its own (a foreign block)
 * leaves it off. */
void arm(void)
{
    if (!cmnos_thread_has_timers(cmnos_thread_get_current()))
        return;
    g_wdog_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    cmnos_timer_arm(&g_wdog_timer, (uint64_t)g_rec.interval_ms * 1000u, 0);
}

void disarm(void)
{
    if (cmnos_thread_has_timers(cmnos_thread_get_current()) && cmnos_timer_is_armed(&g_wdog_timer))
        cmnos_timer_disarm(&g_wdog_timer);
}

void queue_probe(void)
{
    wal_peer_queue_dummy_frame_into_tcl(nullptr, WAL_TX_DE_BUF_PROBE);
    g_rec.probes_queued++;
}

}  // namespace

/* ---- the watchdog ------------------------------------------------------------------------- */

void wal_tx_de_wdog_stop(void)
{
    ensure_init();
    disarm();
    g_rec.wdog_state &= ~WAL_TX_DE_WDOG_ARMED;
}

void wal_tx_de_wdog_start(uint32_t arg)
{
    ensure_init();
    g_rec.wdog_starts++;
    g_rec.last_wdog_arg = arg;
    g_rec.next_arg = arg;
    if (g_rec.wdog_state & WAL_TX_DE_WDOG_ARMED) {
        g_rec.wdog_state |= WAL_TX_DE_WDOG_RESTART;
        return;
    }
    queue_probe();
    arm();
    g_rec.wdog_state |= WAL_TX_DE_WDOG_ARMED;
    g_rec.cur_arg = arg;
}

void wal_tx_de_wdog_probe_done(void)
{
    ensure_init();
    disarm();
    g_rec.wdog_state &= ~WAL_TX_DE_WDOG_ARMED;
    g_rec.cur_arg = g_rec.next_arg;
    g_rec.next_arg = 0;
    if (g_rec.wdog_state & WAL_TX_DE_WDOG_RESTART) {
        g_rec.wdog_state &= ~WAL_TX_DE_WDOG_RESTART;
        queue_probe();
        arm();
        g_rec.wdog_state |= WAL_TX_DE_WDOG_ARMED;
    }
}

void wal_tx_de_wdog_timer_hdlr(void)
{
    ensure_init();
    /* A probe that came back but was not reaped yet ends the watch here. */
    (void)wal_tx_de_wbm2fw_handler(nullptr);
    if (!(g_rec.wdog_state & WAL_TX_DE_WDOG_ARMED))
        return;
    g_rec.expiries++;
    g_rec.last_expiry_ms = (uint32_t)cmnos_time_ms();
    g_rec.recovery_requests++;
    wal_umac_recovery_msg_handler(WAL_TX_DE_WDOG_RECOVERY_STEP);
    disarm();
    g_rec.wdog_state &= ~WAL_TX_DE_WDOG_ARMED;
}

/* ---- pending marker frames ------------------------------------------------------------------ */

void wal_tx_de_pending_req_set(uint32_t kind, void *obj, uint32_t slot)
{
    ensure_init();
    if (slot >= WAL_TX_DE_SLOTS)
        return;
    kora_rmutex_lock(&g_pending_lock);
    g_rec.slot[slot].kind = (uint8_t)kind;
    g_rec.slot[slot].obj = obj;
    g_rec.pending_bitmap |= 1u << slot;
    kora_rmutex_unlock(&g_pending_lock);
}

void wal_tx_de_pending_req_clear(uint32_t slot)
{
    ensure_init();
    if (slot >= WAL_TX_DE_SLOTS)
        return;
    kora_rmutex_lock(&g_pending_lock);
    g_rec.slot[slot].kind = WAL_TX_DE_SLOT_FREE_KIND;
    g_rec.slot[slot].obj = nullptr;
    g_rec.pending_bitmap &= ~(1u << slot);
    kora_rmutex_unlock(&g_pending_lock);
}

void wal_tx_de_pending_req_handler(uint32_t arg)
{
    ensure_init();
    kora_rmutex_lock(&g_pending_lock);
    const uint32_t pending = g_rec.pending_bitmap;
    for (uint32_t s = 0; s < WAL_TX_DE_SLOTS; s++) {
        if (!(pending & (1u << s)))
            continue;
        const uint32_t kind = g_rec.slot[s].kind;
        void *obj = g_rec.slot[s].obj;
        g_rec.reissued[s]++;
        switch (s) {
        case WAL_TX_DE_SLOT_PROBE:
            disarm();
            g_rec.wdog_state &= ~(WAL_TX_DE_WDOG_ARMED | WAL_TX_DE_WDOG_RESTART);
            wal_tx_de_wdog_start(g_rec.cur_arg);
            break;
        case WAL_TX_DE_SLOT_PEER_TCL: wal_peer_queue_dummy_frame_into_tcl(static_cast<wal_peer *>(obj), kind); break;
        case WAL_TX_DE_SLOT_PEER_TQM:
            if (obj != nullptr)
                (void)wal_peer_tcl_cmd_submit(static_cast<wal_peer *>(obj), WAL_PEER_TCL_CMD_TX_DE);
            break;
        case WAL_TX_DE_SLOT_VDEV_TCL:
            if (obj != nullptr)
                (void)wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(static_cast<wal_vdev *>(obj), kind);
            break;
        default:
            if (obj != nullptr)
                (void)wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(static_cast<wal_vdev *>(obj), kind);
            break;
        }
    }
    kora_rmutex_unlock(&g_pending_lock);
    if (pending == 0)
        wal_tx_de_wdog_start(arg);
}

void wal_tx_de_pending_req_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p3;
    wal_tx_de_pending_req_handler(p2);
}

void wal_peer_queue_dummy_frame_into_tcl(wal_peer *peer, uint32_t kind)
{
    ensure_init();
    g_rec.dummy_reqs++;
    g_rec.last_dummy_kind = kind;
    g_rec.last_dummy_peer = peer;
    if (kind == WAL_TX_DE_BUF_PROBE)
        wal_tx_de_pending_req_set(kind, nullptr, WAL_TX_DE_SLOT_PROBE);
    else if (kind == WAL_TX_DE_BUF_PEER_TCL_DUMMY && peer != nullptr)
        wal_tx_de_pending_req_set(kind, peer, WAL_TX_DE_SLOT_PEER_TCL);
}

wal_tx_de_mgmt_rec *wal_tx_de_mgmt_rec_get(void)
{
    ensure_init();
    return &g_rec;
}

void wal_tx_de_mgmt_reset(void)
{
    ensure_init();
    disarm();
    g_rec = wal_tx_de_mgmt_rec{};
    g_rec.interval_ms = WAL_TX_DE_WDOG_INTERVAL_MS;
    for (uint32_t s = 0; s < WAL_TX_DE_SLOTS; s++)
        g_rec.slot[s].kind = WAL_TX_DE_SLOT_FREE_KIND;
}

/* ---- DSCP-to-TID ------------------------------------------------------------------------------ */

void wal_tx_de_dscp_tid_map_set(wal_pdev *pdev, uint32_t dscp_class, uint32_t tid)
{
    A_ASSERT_CHECK_(tid < 8 && dscp_class < WAL_DSCP_TO_TID_ENTRIES,
                    "Assertion tid_num < 8 && dscp < WAL_DSCP_TO_TID_ENTRIES failed",
                    FW_SRC_NAME,
                    __LINE__);
    if (pdev == nullptr || pdev->mac_id >= k_dscp_pdevs)
        return;
    for (uint32_t d = 0; d < WAL_DSCP_TO_TID_ENTRIES; d++)
        if ((d & 0x38u) == dscp_class)
            g_dscp_tid[pdev->mac_id][d] = (uint8_t)tid;
}

uint32_t wal_tx_de_setup_dscp_mapping(wal_pdev *pdev, const uint8_t *words, uint32_t len)
{
    /* The host's table is checked whole before any entry changes. */
    if (pdev == nullptr || pdev->mac_id >= k_dscp_pdevs || words == nullptr || len < WAL_DSCP_TO_TID_ENTRIES * 4u)
        return 3;
    for (uint32_t d = 0; d < WAL_DSCP_TO_TID_ENTRIES; d++)
        if (words[d * 4] >= 8 || words[d * 4 + 1] != 0 || words[d * 4 + 2] != 0 || words[d * 4 + 3] != 0)
            return 3;
    for (uint32_t d = 0; d < WAL_DSCP_TO_TID_ENTRIES; d++)
        g_dscp_tid[pdev->mac_id][d] = words[d * 4];
    return 0;
}

const uint8_t *wal_tx_de_dscp_tid_map_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= k_dscp_pdevs)
        return nullptr;
    return g_dscp_tid[pdev->mac_id];
}

/* ---- the TCL's GSE status ring and ring 14 ---------------------------------------------------- */

uint32_t wal_tx_de_gse_status_handler(void *arg)
{
    (void)arg;
    whal_tcl_mgmt *m = whal_tcl_mgmt_get();
    whal_sring *r = whal_ring_table_get(WAL_TX_DE_RING_GSE_STATUS);
    if (m == nullptr || r == nullptr || r->base == 0)
        return 0;
    wal_tx_de_state *de = wal_tx_de_get();
    kora_mutex_lock(&m->cmd_lock);
    const uint64_t start = cmnos_time_us();
    const uint32_t words = r->entry_size < 8 ? r->entry_size : 8u;
    for (;;) {
        const auto *e = static_cast<const uint32_t *>(whal_sring_reap_next(WAL_TX_DE_RING_GSE_STATUS));
        if (e == nullptr)
            break;
        memset(de->gse_last, 0, sizeof(de->gse_last));
        memcpy(de->gse_last, e, words * 4u);
        if (words > 4 && e[4] == WHAL_TCL_GSE_HOLD_COOKIE) {
            if (de->stats_hold == 0)
                de->cnt.gse_hold_done++;
            hwio_write_masked(WHAL_TCL_CTRL, WHAL_TCL_CTRL_GSE_ACK, WHAL_TCL_CTRL_GSE_ACK);
            kora_busywait_us(100);
            hwio_write_masked(WHAL_TCL_CTRL, WHAL_TCL_CTRL_GSE_ACK, 0);
            whal_tcl_hold(0);
        }
        const uint32_t status = words > 3 ? e[3] & 0xFFu : 0u;
        const uint32_t rec[5] = {12, 0xFFFFu, status, WAL_TX_DE_GSE_TRACE_MARKER, (uint32_t)cmnos_time_ms()};
        wlan_dbg_trace_record(WAL_TX_DE_MGMT_LOG_MODULE, 12, 0, rec, sizeof(rec));
        whal_sring_access_end(WAL_TX_DE_RING_GSE_STATUS, 1);
    }
    de->gse_time_us += (uint32_t)(cmnos_time_us() - start);
    kora_mutex_unlock(&m->cmd_lock);
    return 0;
}

uint32_t wal_tx_de_unexpected_ring_handler(void *arg)
{
    (void)arg;
    whal_sring *r = whal_ring_table_get(WAL_TX_DE_RING_UNEXPECTED);
    if (r == nullptr || r->base == 0)
        return 0;
    const auto *e = static_cast<const uint32_t *>(whal_sring_reap_next(WAL_TX_DE_RING_UNEXPECTED));
    if (e == nullptr)
        return 0;
    wal_tx_de_state *de = wal_tx_de_get();
    memcpy(de->unexpected_last, e, (r->entry_size < 8 ? r->entry_size : 8u) * 4u);
    /* Its entries are never expected: one is a stop by design. */
    A_ASSERT(0);
    return 0;
}
