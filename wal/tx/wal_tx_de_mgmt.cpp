/*
 * The transmit data engine's watchdog, pending marker frames, the transmit
 * side of a vdev's delete-all-peers, the DSCP-to-TID tables, the TCL's
 * classification rules, the GSE status ring and the statistics TLVs for
 * the host.  See wal_tx_de_mgmt.h for the flow and the locking rule.
 */
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_de_mgmt_testing.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/umac_recovery.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_vdev.h"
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
    /* It comes back on ring 13 with buffer kind 15 and no peer. */
    wal_peer_queue_dummy_frame_into_tcl(nullptr, WAL_TX_DE_BUF_PROBE);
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
    /* A start while armed is kept, with its argument, and runs when the
     * probe comes back. */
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
        /* Each pending frame goes out again; its slot stays set. */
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
    /* The probe and a peer's TCL dummy frame stay pending until the WBM
     * hands them back on ring 13 (the callers of the other marker frames
     * set their slots themselves). */
    if (kind == WAL_TX_DE_BUF_PROBE)
        wal_tx_de_pending_req_set(kind, nullptr, WAL_TX_DE_SLOT_PROBE);
    else if (kind == WAL_TX_DE_BUF_PEER_TCL_DUMMY && peer != nullptr)
        wal_tx_de_pending_req_set(kind, peer, WAL_TX_DE_SLOT_PEER_TCL);
    /* The cookie names the peer (none for the probe); the WBM hands the
     * buffer back with it. */
    const uint32_t cookie = (kind & 0xFu) << 28 | (peer != nullptr ? (peer->sw_peer_id & 0x1FFFu) << 12 : 0u);
    wal_pdev *pdev = peer != nullptr ? peer->pdev : wal_soc_get_pdev(0);
    if (wal_tid_dummy_frame_into_tcl(pdev, cookie) != 0)
        g_rec.dummy_failed++;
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

/* ---- delete-all-peers ------------------------------------------------------------------------ */

void wal_tx_de_delete_all_peer_handler(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->peer_bk == nullptr)
        return;
    WLAN_LOG(WAL_TX_DE_MGMT_LOG_MODULE,
             WAL_TX_DE_MGMT_LOG_INFO,
             "wal_tx_de_delete_all_peer_handler vdev_id = %d",
             vdev->vdev_id);
    (void)wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(vdev, WAL_TX_DE_BUF_VDEV_TQM_DUMMY);
    wal_vdev_peer_bk *bk = vdev->peer_bk;
    kora_mutex_lock(&vdev->peer_list_lock);
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        if (p == vdev->bss_peer)
            continue;
        __atomic_fetch_add(&bk->tx_marked, 1u, __ATOMIC_SEQ_CST);
        __atomic_fetch_or(&p->life_flags, WAL_PEER_LIFE_TX_DE, __ATOMIC_SEQ_CST);
        qcache_peer *q = _wal_get_qcache_peer(p->sw_peer_id);
        if (q != nullptr)
            __atomic_fetch_or(&q->tx_del_state, QPEER_TX_DEL_MARKED, __ATOMIC_SEQ_CST);
    }
    kora_mutex_unlock(&vdev->peer_list_lock);
    const uint32_t rec[4] = {3, vdev->vdev_id, bk->tx_marked, 0};
    wlan_dbg_trace_record(WAL_TX_DE_MGMT_LOG_MODULE, 3, 0, rec, sizeof(rec));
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

/* ---- the TCL's classification rules -------------------------------------------------------------- */

namespace {

/* {rule word, rule number}: rule words carry the match kind in their high
 * bits and the ethertype or port in the low 16. */
struct lce_rule {
    uint32_t word;
    uint8_t num;
};
const lce_rule k_lce_rules[WHAL_TCL_LCE_RULES] = {
    {0x1888Eu, 1},  /* EAPOL */
    {0x10806u, 2},  /* ARP */
    {0x188B4u, 3},  /* WAPI */
    {0x1890Du, 4},  /* ethertype 0x890D */
    {0xE0043u, 5},  /* DHCP server port */
    {0xE0044u, 6},  /* DHCP client port */
    {0x200001u, 7}, /* match kind 0x20, value 1 */
    {0x400002u, 0}, /* match kind 0x40, value 2 */
};

/* Rules 1, 4 and 5 (ARP and DHCP) are what the special-rate option keeps
 * off. */
bool special_rate_rule(uint32_t r) { return r == 1 || r == 4 || r == 5; }

}  // namespace

void _wal_tx_tcl_lce_config(wal_soc *soc)
{
    const bool special = soc != nullptr && soc->tcl_special_rate != 0;
    for (uint32_t r = 0; r < WHAL_TCL_LCE_RULES; r++) {
        if (special && special_rate_rule(r)) {
            WLAN_LOG(WAL_TX_DE_MGMT_LOG_MODULE,
                     WAL_TX_DE_MGMT_LOG_INFO,
                     "_wal_tx_tcl_lce_config  TCL Special rate skip LCE programming for rule %d",
                     r);
            continue;
        }
        hwio_write(WHAL_TCL_LCE_RULE0 + 4u * r, k_lce_rules[r].word);
    }
}

uint32_t wal_tx_tcl_lce_config(wal_soc *soc)
{
    if (platform_get_fw_mode() == 1)
        return 0;
    _wal_tx_tcl_lce_config(soc);
    return 0;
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

/* ---- statistics for the host ------------------------------------------------------------------ */

namespace {

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/* The soc-wide block G: where each engine counter lands. */
void soc_block(uint32_t g[WAL_TX_DE_SOC_STATS_WORDS])
{
    memset(g, 0, WAL_TX_DE_SOC_STATS_WORDS * 4u);
    const wal_tx_de_state *de = wal_tx_de_get();
    if (de->stats_hold != 0)
        return;
    const wal_tx_de_counters &c = de->cnt;
    const uint32_t v[] = {c.reaped,
                          c.processed,
                          c.no_vdev,
                          c.tqm_room_recovered,
                          c.hold_released,
                          c.dummy_probe,
                          c.dummy_peer,
                          c.dummy_other,
                          c.drops_kind4,
                          c.drops_other,
                          c.fw_owned_release,
                          c.release_no_room,
                          c.no_desc,
                          c.wbm_held_resumed,
                          c.wbm_held_resumed_short,
                          c.pool_buf_returned,
                          c.invalid_msdu_dropped,
                          c.invalid_msdu_released,
                          c.desc_completed,
                          c.bad_entries,
                          c.gse_hold_done,
                          de->leak.count};
    static_assert(sizeof(v) / 4 + 1 <= WAL_TX_DE_SOC_STATS_WORDS, "the soc block holds every counter");
    memcpy(g + 1, v, sizeof(v));
}

/* The pdev's block P. */
void pdev_block(uint32_t pdev_id, uint32_t w[WAL_TX_DE_PDEV_STATS_WORDS])
{
    memset(w, 0, WAL_TX_DE_PDEV_STATS_WORDS * 4u);
    const wal_tx_de_state *de = wal_tx_de_get();
    const wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (de->stats_hold != 0 || p == nullptr)
        return;
    const wal_tx_de_pdev_counters &c = p->cnt;
    w[0] = c.enq;
    w[1] = c.enq_discard;
    w[2] = c.exceptions;
    memcpy(w + 3, c.release, sizeof(c.release)); /* P3-P18 */
    w[19] = c.arp_req;
    w[20] = c.arp_rep;
    w[21] = c.dhcp;
    w[22] = p->compl_from_wbm;
    memcpy(w + 23, c.fail, 14 * 4u);                    /* P23-P36 */
    memcpy(w + 40, c.fail + 14, 4 * 4u);                /* P40-P43 */
    memcpy(w + 44, c.eapol_type, sizeof(c.eapol_type)); /* P44-P48 */
    memcpy(w + 49, c.eapol_msg, 5 * 4u);                /* P49-P53 */
    memcpy(w + 58, c.param_fields, 11 * 4u);            /* P58-P68 */
    memcpy(w + 72, c.param_fields + 11, 6 * 4u);        /* P72-P77 */
    for (uint32_t ac = 0; ac < 4; ac++)
        w[83 + ac] = c.cong_active_ac[ac];
    w[87] = c.cong_active_total;
    w[88] = p->compl_bypass;
    w[89] = p->invalid_msdu;
    w[90] = p->eapol_outstanding;
    w[91] = p->desc_taken;
    w[92] = p->dbg_compl_bypass;
    w[93] = p->dbg_wbm2sw;
    w[98] = c.eapol_msg[5];
    w[99] = c.eapol_msg[6];
    w[100] = c.param_blocks;
    w[102] = p->lat_max_ms[0];
    w[103] = p->lat_max_ms[1];
    w[104] = p->intra_bss_block;
    memcpy(w + 107, c.param_fields + 17, 5 * 4u); /* P107-P111 */
    w[130] = p->lat_min_ms[0];
    w[136] = p->lat_min_ms[1];
    w[140] = c.param_fields[22];
    w[141] = c.param_fields[23];
}

/* One TLV row: tag, total bytes, and runs {TLV word, block word, count}
 * (block word bit 8: the soc block). */
struct tlv_run {
    uint8_t at;
    uint8_t from;
    uint8_t n;
};
struct tlv_row {
    uint16_t tag;
    uint16_t bytes;
    bool soc;
    tlv_run run[4];
};
const tlv_row k_tlvs[] = {
    {23, 48, true, {{2, 1, 9}}},
    {17, 96, false, {{1, 0, 23}}},
    {19, 144, false, {{1, 23, 14}, {16, 40, 14}, {34, 141, 1}, {35, 140, 1}}},
    {18, 80, false, {{1, 58, 11}, {14, 72, 6}}},
    {20, 36, false, {{1, 83, 8}}},
    {21, 16, false, {{1, 91, 3}}},
    {22, 28, false, {{1, 98, 3}, {4, 102, 1}, {5, 103, 1}, {6, 104, 1}}},
    {65, 24, false, {{1, 107, 5}}},
};

}  // namespace

void wal_tx_de_htt_stats(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr)
        return;
    wal_tx_de_state *de = wal_tx_de_get();
    if (req->reset) {
        memset(&de->cnt, 0, sizeof(de->cnt));
        de->leak.count = 0;
        wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev->mac_id);
        if (p == nullptr)
            return;
        memset(&p->cnt, 0, sizeof(p->cnt));
        p->compl_from_wbm = p->compl_bypass = p->invalid_msdu = 0;
        p->desc_taken = p->dbg_compl_bypass = p->dbg_wbm2sw = 0;
        memset(p->lat_max_ms, 0, sizeof(p->lat_max_ms));
        memset(p->lat_min_ms, 0, sizeof(p->lat_min_ms));
        if (de->stats_hold == 0 && pdev->mac_id < wal_soc_pdev_count())
            for (uint32_t i = 0; i < 2; i++)
                p->lat_min_ms[i] = WAL_TX_DE_LAT_MIN_START_MS;
        return;
    }
    uint32_t g[WAL_TX_DE_SOC_STATS_WORDS];
    uint32_t w[WAL_TX_DE_PDEV_STATS_WORDS];
    soc_block(g);
    pdev_block(pdev->mac_id, w);
    for (const tlv_row &t : k_tlvs) {
        uint8_t *b = wal_htt_stats_buf_reserve(req, t.bytes);
        if (b == nullptr) {
            wal_htt_stats_buf_commit(req, 1, 1);
            return;
        }
        put32(b, wal_htt_stats_tlv_hdr(t.tag, t.bytes - 4u));
        if (t.soc)
            put32(b + 4, wal_htt_stats_pdev_field(pdev));
        for (const tlv_run &r : t.run)
            for (uint32_t k = 0; k < r.n; k++)
                put32(b + 4u * (r.at + k), t.soc ? g[r.from + k] : w[r.from + k]);
    }
    wal_htt_stats_buf_commit(req, 0, 1);
}
