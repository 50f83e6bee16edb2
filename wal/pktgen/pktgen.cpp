/*
 * The packet generator.  See pktgen.h for who drives it.
 *
 * Start and stop run on the factory test's thread; sending (message 79,
 * signal 3), the stop's handling (message 80) and the completions
 * (interrupt 24) run on "PKTGEN" or its interrupt service thread.  Three
 * mutexes, made on first start, guard the generator state, the packet pool
 * and the ring, always taken in that order; cookie bits are set under the
 * pool lock and cleared by compare-and-swap, so a completion never loses a
 * bit that a post sets beside it.
 *
 * The pool is one allocation from arena 0: a 64-byte lead, then 255
 * packets of 1584 bytes per pdev.  Packet i of pdev p carries cookie
 * p x 255 + i; a cookie's bit is set while its packet is in the ring.  A
 * packet's payload is written when its run starts; per frame only its
 * header is written and one descriptor goes into the ring.
 *
 * The MAC's completions are not trusted: a cookie of 1024 or more, or one
 * naming a MAC the soc lacks, is counted and dropped with the bitmap in
 * the log.  A cookie that is in range but not in flight is a broken
 * invariant (the MAC returned a packet twice) and stops the image.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "pktgen"

#include "wal/pktgen.h"

#include <cstring>

#include "chips/int/regs.h"
#include "chips/int/tcl_pktgen.h"
#include "hw/hwio.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "wal/wal_beacon.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"

#define PKTGEN_LOG_MODULE 5u
#define PKTGEN_LOG_INFO 2u
#define PKTGEN_LOG_ERR 1u
#define PKTGEN_POOL_ARENA 0u
#define PKTGEN_FW_MODE 1u
#define PKTGEN_CFG0_VALUE 3128u
#define PKTGEN_CFG1_VALUE 3132u
#define PKTGEN_CFG2_VALUE 3130u
#define PKTGEN_MAX_PEND_DEFAULT 64u
#define PKTGEN_FLUSH_TID_MASK 0x1FFFFu
#define PKTGEN_FLUSH_REASON 512u
#define PKTGEN_FLUSH_CTRL 1u
#define PKTGEN_RX_FILTER_KIND 1u
#define PKTGEN_RETRY_INTERVALS_FLAGGED 10u
#define PKTGEN_RETRY_INTERVALS 1u
#define PKTGEN_MODE3_TRIES 15u
#define PKTGEN_TRIES 1u
#define PKTGEN_AMSDU_ON_MPDUS 16u
#define PKTGEN_AMSDU_OFF_MPDUS 256u
#define PKTGEN_BW_MAX 4u
#define PKTGEN_KEY_ID_MAX 3u
#define PKTGEN_SEQ_MASK 0xFFFu
#define PKTGEN_FRAG_MASK 0xFu
#define PKTGEN_RSSI_NONE (-128)

/* 802.11 header fields. */
#define WLAN_FC0_DATA 0x08u
#define WLAN_FC0_QOS_DATA 0x88u
#define WLAN_FC1_TO_DS 0x01u
#define WLAN_FC1_FROM_DS 0x02u
#define WLAN_FC1_PROTECTED 0x40u
#define WLAN_HDR3_LEN 24u
#define WLAN_ADDR_LEN 6u
#define WLAN_QOS_CTRL_AMSDU 0xEFu
#define WLAN_SEC_IV4_LEN 4u
#define WLAN_SEC_IV8_LEN 8u
#define WLAN_SEC_EXT_IV 0x20u
#define WLAN_SEC_KEYID_SHIFT 6u
#define WLAN_TKIP_SEED_MASK 0x7Fu
/* The payload's LLC/SNAP header with the local experimental ethertype. */
static const uint8_t pktgen_llc[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};

uint32_t g_pktgen_max_pending_tcl[PKTGEN_MAX_PDEVS] = {
    PKTGEN_MAX_PEND_DEFAULT, PKTGEN_MAX_PEND_DEFAULT, PKTGEN_MAX_PEND_DEFAULT};
uint32_t g_pktgen_amsdu_enable = 1;
uint32_t g_pktgen_pdev_mode_flag[PKTGEN_MAX_PDEVS];
uint32_t g_pktgen_flag;

namespace {

struct pktgen_ctx {
    uint32_t inited;
    kora_mutex_t state_lock;
    kora_mutex_t pool_lock;
    kora_mutex_t ring_lock;
    uint8_t *pool;
    uint32_t *ring; /* PKTGEN_RING_ENTRIES descriptors */
    uint32_t *cmpl; /* PKTGEN_CMPL_ENTRIES completions */
    uint32_t ring_head;
    uint32_t cmpl_tail;
    uint32_t bitmap[PKTGEN_BITMAP_WORDS];
    uint32_t bad_cmpl;
    pktgen_dev dev[PKTGEN_MAX_PDEVS];
    uint32_t ru_map[PKTGEN_MAX_PDEVS][PKTGEN_RU_WORDS];
    uint32_t rx_map[PKTGEN_MAX_PDEVS][PKTGEN_RU_WORDS];
};
pktgen_ctx g_pg;

uint32_t pktgen_num_macs(void)
{
    const uint32_t n = wal_soc_get_num_macs();
    return n < PKTGEN_MAX_PDEVS ? n : PKTGEN_MAX_PDEVS;
}

/* The peer the run's frames go to: the request's destination on any vdev
 * of its pdev, or null (a factory run usually has none). */
wal_peer *pktgen_dest_peer(const pktgen_req *r)
{
    wal_pdev *pdev = wal_soc_get_pdev(r->pdev_id);
    if (pdev == nullptr || pdev->vdev_table == nullptr || (r->da[0] & 1u) != 0)
        return nullptr;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr)
            continue;
        if (wal_peer *p = wal_peer_find_by_mac(v->peer_head, r->da))
            return p;
    }
    return nullptr;
}

uint64_t pktgen_now_ms(void) { return kora_ticks_to_us(kora_timer_get_ticks()) / 1000u; }

uint32_t pktgen_bus_lo(const void *p)
{
    uint64_t bus = platform_virt_to_phys((uint32_t)(uintptr_t)p);
    return (uint32_t)bus;
}

uint32_t pktgen_bus_hi(const void *p)
{
    uint64_t bus = platform_virt_to_phys((uint32_t)(uintptr_t)p);
    return (uint32_t)(bus >> 32) & 0xFFu;
}

cmnos_thread_blk *pktgen_thread(void) { return cmnos_thread_find_by_name("PKTGEN"); }

/* The bitmap in the log, 32 words, before the bad cookie's record. */
void pktgen_bitmap_log(uint32_t cookie)
{
    WLAN_LOG(PKTGEN_LOG_MODULE,
             PKTGEN_LOG_ERR,
             "%s: we're dead - try to free cookie %lu notused\nBitmap:",
             "tx_complete_intr_handler",
             cookie);
    for (uint32_t w = 0; w < PKTGEN_BITMAP_WORDS; w++)
        WLAN_LOG(PKTGEN_LOG_MODULE, PKTGEN_LOG_ERR, "0x%x ", __atomic_load_n(&g_pg.bitmap[w], __ATOMIC_RELAXED));
}

/* Clears the cookie's bit; false when it was clear. */
bool pktgen_cookie_clear(uint32_t cookie)
{
    uint32_t *w = &g_pg.bitmap[cookie / 32u];
    const uint32_t bit = 1u << (cookie % 32u);
    uint32_t old = __atomic_load_n(w, __ATOMIC_RELAXED);
    do {
        if ((old & bit) == 0)
            return false;
    } while (!__atomic_compare_exchange_n(w, &old, old & ~bit, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
    return true;
}

void pktgen_cookie_set(uint32_t cookie)
{
    __atomic_fetch_or(&g_pg.bitmap[cookie / 32u], 1u << (cookie % 32u), __ATOMIC_ACQ_REL);
}

/* A free packet of the pdev (pool lock held), or PKTGEN_PKTS_PER_TID. */
uint32_t pktgen_free_index(pktgen_dev *dev)
{
    for (uint32_t k = 0; k < PKTGEN_PKTS_PER_TID; k++) {
        const uint32_t i = (dev->next_idx + k) % PKTGEN_PKTS_PER_TID;
        if (!pktgen_cookie_in_use(pktgen_cookie(dev->req.pdev_id, i))) {
            dev->next_idx = (i + 1) % PKTGEN_PKTS_PER_TID;
            return i;
        }
    }
    return PKTGEN_PKTS_PER_TID;
}

/* The descriptor of the ring's head and the packet's address. */
uint32_t *pktgen_alloc_packet(pktgen_dev *dev, uint8_t **buffer, uint32_t index)
{
    A_ASSERT_CHECK_(dev->req.pdev_id < wal_soc_get_num_macs(),
                    "Assertion ctxt->pdev->pdev_id < wal_soc_get_num_macs() failed",
                    FW_SRC_NAME,
                    __LINE__);
    A_ASSERT_CHECK_(
        index < PKTGEN_PKTS_PER_TID, "Assertion pkt_indx < PKTGEN_PKTS_PER_TID failed", FW_SRC_NAME, __LINE__);
    *buffer = pktgen_pkt_addr(g_pg.pool, dev->req.pdev_id, index);
    return &g_pg.ring[(g_pg.ring_head % PKTGEN_RING_ENTRIES) * TCL_PKTGEN_DESC_WORDS];
}

void pktgen_fill_desc(uint32_t *d, const pktgen_dev *dev, uint64_t bus, uint32_t cookie)
{
    d[TCL_PKTGEN_DESC_BUF_LO] = (uint32_t)bus;
    d[TCL_PKTGEN_DESC_BUF_HI] = (uint32_t)(bus >> 32) & 0xFFu;
    d[TCL_PKTGEN_DESC_LEN] = (dev->frame_len & TCL_PKTGEN_DESC_LEN_MASK) |
                             ((dev->req.pdev_id & TCL_PKTGEN_DESC_MAC_MASK) << TCL_PKTGEN_DESC_MAC_SHIFT);
    d[TCL_PKTGEN_DESC_COOKIE] = cookie;
    d[TCL_PKTGEN_DESC_RATE] =
        dev->req.rate_code | ((uint32_t)(dev->req.bw & TCL_PKTGEN_DESC_BW_MASK) << TCL_PKTGEN_DESC_BW_SHIFT);
    d[TCL_PKTGEN_DESC_POWER] = (uint8_t)dev->req.power | (dev->tries << TCL_PKTGEN_DESC_TRIES_SHIFT);
    d[TCL_PKTGEN_DESC_FLAGS] = dev->rc_flags;
    d[TCL_PKTGEN_DESC_MODE] = dev->desc_mode | (dev->mpdus & 0xFFu) << TCL_PKTGEN_DESC_MPDUS_SHIFT;
}

/* Frames still to post (state lock held). */
}  // namespace

uint32_t pktgen_remaining(const pktgen_dev *dev)
{
    /* A start marks the record running before "PKTGEN" takes its message
     * and sets the run's counts up: until then the counts are the run
     * before's, and a refill in between must post nothing. */
    if (!dev->running || dev->stopping || !dev->set_up)
        return 0;
    if (dev->endless)
        return PKTGEN_PKTS_PER_TID;
    return dev->total > dev->posted ? dev->total - dev->posted : 0u;
}

namespace {

/* Posts up to count frames, bounded by the pending limit and the pool
 * (state lock held). */
uint32_t pktgen_tx_post(pktgen_dev *dev, uint32_t count)
{
    const uint32_t pdev_id = dev->req.pdev_id;
    A_ASSERT_CHECK_(dev->max_pend <= g_pktgen_max_pending_tcl[pdev_id],
                    "Assertion dev->max_pend <= g_pktgen_max_pending_tcl[pdev_id] failed",
                    FW_SRC_NAME,
                    __LINE__);
    uint32_t n = 0;
    kora_mutex_lock(&g_pg.pool_lock);
    kora_mutex_lock(&g_pg.ring_lock);
    while (n < count && dev->outstanding < dev->max_pend) {
        const uint32_t idx = pktgen_free_index(dev);
        if (idx >= PKTGEN_PKTS_PER_TID)
            break;
        uint8_t *buf = nullptr;
        uint32_t *d = pktgen_alloc_packet(dev, &buf, idx);
        pktgen_post_one(dev, buf, d, pktgen_cookie(pdev_id, idx), platform_virt_to_phys((uint32_t)(uintptr_t)buf));
        dev->posted++;
        dev->outstanding++;
        g_pg.ring_head = (g_pg.ring_head + 1u) % PKTGEN_RING_ENTRIES;
        n++;
    }
    if (dev->outstanding > dev->peak_pend)
        dev->peak_pend = dev->outstanding;
    if (n != 0)
        hwio_write(TCL_PKTGEN_TX_HEAD, g_pg.ring_head);
    kora_mutex_unlock(&g_pg.ring_lock);
    kora_mutex_unlock(&g_pg.pool_lock);
    return n;
}

/* The end of a run (state lock held): its result takes the deltas again,
 * now that its last frame has left. */
void pktgen_tx_done(pktgen_dev *dev)
{
    WLAN_LOG(PKTGEN_LOG_MODULE, PKTGEN_LOG_INFO, "Tx done MAC id %lu\n", dev->req.pdev_id);
    pktgen_stats_snapshot(dev, 1);
    dev->running = 0;
    dev->stopping = 0;
    dev->start_ms = 0;
    dev->end_ms = pktgen_now_ms();
    if (dev->req.notify != nullptr)
        (void)cmnos_thread_msg_send(dev->req.notify, PKTGEN_DONE_MSG_ID, 0, (uint64_t)(uintptr_t)dev, 0, 0);
}

/* The payload of every packet of the pdev, once per run. */
void pktgen_fill_payload(const pktgen_dev *dev)
{
    for (uint32_t i = 0; i < PKTGEN_PKTS_PER_TID; i++) {
        uint8_t *p = pktgen_pkt_addr(g_pg.pool, dev->req.pdev_id, i) + dev->hdr_len;
        const uint32_t len = dev->mpdu_len;
        const uint32_t llc = len < sizeof(pktgen_llc) ? len : (uint32_t)sizeof(pktgen_llc);
        memcpy(p, pktgen_llc, llc);
        for (uint32_t b = llc; b < len; b++)
            p[b] = (uint8_t)b;
    }
}

}  // namespace

/* ---- pool and cookies ------------------------------------------------------------ */

uint8_t *pktgen_pool_base(void) { return g_pg.pool; }

uint32_t pktgen_req_check(const pktgen_req *r)
{
    if (r == nullptr || r->pdev_id >= pktgen_num_macs() || r->mode < PKTGEN_MODE_MIN || r->mode > PKTGEN_MODE_MAX)
        return PKTGEN_EINVAL;
    if (r->bw > PKTGEN_BW_MAX || r->sec_type > PKTGEN_SEC_MAX || r->key_id > PKTGEN_KEY_ID_MAX ||
        r->role > PKTGEN_ROLE_WDS || r->count == 0)
        return PKTGEN_EINVAL;
    /* The frame, header and security header included, fits one packet. */
    return r->pkt_len <= PKTGEN_PKT_BYTES - pktgen_header_len(r) ? PKTGEN_OK : PKTGEN_EINVAL;
}

uint8_t *pktgen_pkt_addr(uint8_t *pool, uint32_t pdev_id, uint32_t index)
{
    return pool + PKTGEN_POOL_LEAD + pdev_id * PKTGEN_PDEV_AREA_BYTES + index * PKTGEN_PKT_BYTES;
}

uint32_t pktgen_cookie_in_use(uint32_t cookie)
{
    if (cookie >= PKTGEN_COOKIES)
        return 0;
    return (__atomic_load_n(&g_pg.bitmap[cookie / 32u], __ATOMIC_ACQUIRE) >> (cookie % 32u)) & 1u;
}

uint32_t pktgen_bad_completions(void) { return __atomic_load_n(&g_pg.bad_cmpl, __ATOMIC_RELAXED); }

pktgen_dev *pktgen_dev_get(uint32_t pdev_id) { return pdev_id < PKTGEN_MAX_PDEVS ? &g_pg.dev[pdev_id] : nullptr; }

uint32_t wal_pktgen_is_active(const pktgen_dev *dev)
{
    return dev != nullptr && __atomic_load_n(&dev->running, __ATOMIC_ACQUIRE) != 0 ? 1u : 0u;
}

void pktgen_post_one(pktgen_dev *dev, uint8_t *buf, uint32_t *desc, uint32_t cookie, uint64_t bus)
{
    (void)pktgen_build_header(&dev->req, buf, dev->queued & PKTGEN_SEQ_MASK, dev->frag, dev->queued);
    pktgen_fill_desc(desc, dev, bus, cookie);
    pktgen_cookie_set(cookie);
    dev->queued++;
    if (dev->req.frag_roll)
        dev->frag = (dev->frag + 1u) & PKTGEN_FRAG_MASK;
}

/* ---- aggregation, header, rates ---------------------------------------------------- */

void pktgen_calc_aggr_size(uint32_t mode, uint32_t len, uint32_t aggr, uint32_t unit, uint32_t *mpdus,
                           uint32_t *mpdu_len)
{
    uint32_t n = 1;
    if (aggr & PKTGEN_AGGR_AMSDU) {
        n = g_pktgen_amsdu_enable ? PKTGEN_AMSDU_ON_MPDUS : PKTGEN_AMSDU_OFF_MPDUS;
        len /= n;
    } else if (mode != PKTGEN_MODE_CONT && (aggr & PKTGEN_AGGR_MPDU) && len > PKTGEN_AGGR_OVERHEAD) {
        if (unit == 0)
            unit = PKTGEN_MPDU_UNIT_DEFAULT;
        n = (len + unit - 1u) / unit;
        /* The per-MPDU overhead would eat the whole length: one MPDU. */
        if (PKTGEN_AGGR_OVERHEAD * n >= len) {
            n = 1;
        } else {
            const uint32_t adj = (len - PKTGEN_AGGR_OVERHEAD * n) / n;
            WLAN_LOG(PKTGEN_LOG_MODULE,
                     PKTGEN_LOG_INFO,
                     "pktgen_calc_aggr_size: adjust pkt len: orig=%d adjust=%d mpdu=%d",
                     len,
                     adj,
                     n);
            len = adj;
        }
    }
    *mpdus = n;
    *mpdu_len = len;
}

uint32_t pktgen_header_len(const pktgen_req *req)
{
    uint32_t n = WLAN_HDR3_LEN;
    if (req->role == PKTGEN_ROLE_WDS)
        n += WLAN_ADDR_LEN;
    if (req->qos)
        n += 2u;
    if (req->sec_type == PKTGEN_SEC_NONE || req->sec_type > PKTGEN_SEC_MAX)
        return n;
    return n + (req->sec_type <= PKTGEN_SEC_IV4_LAST ? WLAN_SEC_IV4_LEN : WLAN_SEC_IV8_LEN);
}

uint32_t pktgen_build_header(const pktgen_req *req, uint8_t *buf, uint32_t seq, uint32_t frag, uint64_t pn)
{
    const bool sec = req->sec_type != PKTGEN_SEC_NONE && req->sec_type <= PKTGEN_SEC_MAX;
    buf[0] = req->qos ? WLAN_FC0_QOS_DATA : WLAN_FC0_DATA;
    uint8_t fc1 = 0;
    const uint8_t *a1 = req->da, *a2 = req->bssid, *a3 = req->sa;
    switch (req->role) {
    case PKTGEN_ROLE_STA:
        fc1 = WLAN_FC1_TO_DS;
        a1 = req->bssid, a2 = req->sa, a3 = req->da;
        break;
    case PKTGEN_ROLE_WDS:
        fc1 = WLAN_FC1_TO_DS | WLAN_FC1_FROM_DS;
        a1 = req->bssid, a2 = req->sa, a3 = req->da;
        break;
    default: fc1 = WLAN_FC1_FROM_DS; break;
    }
    buf[1] = (uint8_t)(fc1 | (sec ? WLAN_FC1_PROTECTED : 0u));
    buf[2] = buf[3] = 0;
    memcpy(buf + 4, a1, WLAN_ADDR_LEN);
    memcpy(buf + 10, a2, WLAN_ADDR_LEN);
    memcpy(buf + 16, a3, WLAN_ADDR_LEN);
    const uint32_t sc = ((seq & PKTGEN_SEQ_MASK) << 4) | (frag & PKTGEN_FRAG_MASK);
    buf[22] = (uint8_t)sc;
    buf[23] = (uint8_t)(sc >> 8);
    uint32_t n = WLAN_HDR3_LEN;
    if (req->role == PKTGEN_ROLE_WDS) {
        memcpy(buf + n, req->sa, WLAN_ADDR_LEN);
        n += WLAN_ADDR_LEN;
    }
    if (req->qos) {
        buf[n] = (req->aggr & PKTGEN_AGGR_AMSDU) ? WLAN_QOS_CTRL_AMSDU : 0u;
        buf[n + 1] = 0;
        n += 2;
    }
    if (!sec)
        return n;
    const uint8_t kid = (uint8_t)((req->key_id & PKTGEN_KEY_ID_MAX) << WLAN_SEC_KEYID_SHIFT);
    uint8_t *s = buf + n;
    if (req->sec_type <= PKTGEN_SEC_IV4_LAST) {
        /* The IV counts as a 24-bit number, most significant byte first. */
        s[0] = (uint8_t)(pn >> 16), s[1] = (uint8_t)(pn >> 8), s[2] = (uint8_t)pn, s[3] = kid;
        return n + WLAN_SEC_IV4_LEN;
    }
    if (req->sec_type == PKTGEN_SEC_TKIP) {
        s[0] = (uint8_t)(pn >> 8);
        s[1] = (uint8_t)((s[0] | WLAN_SEC_EXT_IV) & WLAN_TKIP_SEED_MASK);
        s[2] = (uint8_t)pn;
    } else {
        s[0] = (uint8_t)pn, s[1] = (uint8_t)(pn >> 8), s[2] = 0;
    }
    s[3] = (uint8_t)(kid | WLAN_SEC_EXT_IV);
    for (uint32_t k = 0; k < 4; k++)
        s[4 + k] = (uint8_t)(pn >> (16u + 8u * k));
    return n + WLAN_SEC_IV8_LEN;
}

static uint32_t pktgen_kbps(uint32_t rate_code, uint32_t bw)
{
    if (bw > PKTGEN_BW_MAX)
        return 0;
    const uint16_t rix = rt_code_to_index(rate_code, bw);
    if (rix == WAL_RATE_NONE || rix >= RATE_TABLE_SIZE)
        return 0;
    return wal_rate_table.rows[rix].kbps[0];
}

uint32_t pktgen_rate_bytes(uint32_t duration_us, uint32_t rate_code, uint32_t bw)
{
    return (uint32_t)((uint64_t)pktgen_kbps(rate_code, bw) * duration_us / 8000u);
}

uint32_t pktgen_rate_duration(uint32_t bytes, uint32_t rate_code, uint32_t bw)
{
    const uint32_t kbps = pktgen_kbps(rate_code, bw);
    return kbps != 0 ? (uint32_t)((uint64_t)bytes * 8000u / kbps) : 0u;
}

void pktgen_set_flag(void) { g_pktgen_flag = 1; }

/* ---- MAC set-up and counters ---------------------------------------------------------- */

void pktgen_hw_reset(void)
{
    hwio_write(TCL_PKTGEN_RESET, TCL_PKTGEN_RESET_TX | TCL_PKTGEN_RESET_CMPL | TCL_PKTGEN_RESET_CNT);
}

void pktgen_init_once(void)
{
    if (__atomic_load_n(&g_pg.inited, __ATOMIC_ACQUIRE))
        return;
    cmnos_mutex_init(&g_pg.state_lock);
    cmnos_mutex_init(&g_pg.pool_lock);
    cmnos_mutex_init(&g_pg.ring_lock);
    g_pg.pool = (uint8_t *)cmnos_allocram(PKTGEN_POOL_ARENA, PKTGEN_POOL_BYTES, 0);
    g_pg.ring = (uint32_t *)cmnos_allocram(PKTGEN_POOL_ARENA, PKTGEN_RING_ENTRIES * PKTGEN_DESC_BYTES, 0);
    g_pg.cmpl = (uint32_t *)cmnos_allocram(PKTGEN_POOL_ARENA, PKTGEN_CMPL_ENTRIES * TCL_PKTGEN_CMPL_WORDS * 4u, 0);
    pktgen_hw_reset();
    g_pg.ring_head = 0;
    g_pg.cmpl_tail = 0;
    hwio_write(TCL_PKTGEN_TX_BASE_LO, pktgen_bus_lo(g_pg.ring));
    hwio_write(TCL_PKTGEN_TX_BASE_HI, pktgen_bus_hi(g_pg.ring));
    hwio_write(TCL_PKTGEN_TX_ENTRIES, PKTGEN_RING_ENTRIES);
    hwio_write(TCL_PKTGEN_TX_HEAD, 0);
    hwio_write(TCL_PKTGEN_CMPL_BASE_LO, pktgen_bus_lo(g_pg.cmpl));
    hwio_write(TCL_PKTGEN_CMPL_BASE_HI, pktgen_bus_hi(g_pg.cmpl));
    hwio_write(TCL_PKTGEN_CMPL_ENTRIES, PKTGEN_CMPL_ENTRIES);
    hwio_write(TCL_PKTGEN_CMPL_TAIL, 0);
    hwio_write(TCL_PKTGEN_CFG0, PKTGEN_CFG0_VALUE);
    hwio_write(TCL_PKTGEN_CFG1, PKTGEN_CFG1_VALUE);
    hwio_write(TCL_PKTGEN_CFG2, PKTGEN_CFG2_VALUE);
    if (cmnos_intr_ctrl_handle_get() != nullptr) {
        (void)cmnos_intr_attach(PKTGEN_COMPL_IRQ, nullptr);
        (void)cmnos_intr_attach(PKTGEN_ROOM_IRQ, nullptr);
    }
    (void)cmnos_intr_enable(PKTGEN_COMPL_IRQ);
    (void)cmnos_intr_enable(PKTGEN_ROOM_IRQ);
    __atomic_store_n(&g_pg.inited, 1u, __ATOMIC_RELEASE);
}

void pktgen_mac_counters_read(uint32_t mac, pktgen_mac_counters *c)
{
    const uint32_t b = TCL_PKTGEN_CNT(mac);
    c->tx_mpdu = hwio_read(b + TCL_PKTGEN_CNT_TX_MPDU);
    c->tx_bytes = hwio_read(b + TCL_PKTGEN_CNT_TX_BYTES);
    c->tx_fail = hwio_read(b + TCL_PKTGEN_CNT_TX_FAIL);
    c->rx_ok = hwio_read(b + TCL_PKTGEN_CNT_RX_FCS_OK);
    c->rx_fail = hwio_read(b + TCL_PKTGEN_CNT_RX_FCS_FAIL);
    c->rssi_sum = (int32_t)hwio_read(b + TCL_PKTGEN_CNT_RX_RSSI_SUM);
    c->rssi_cnt = hwio_read(b + TCL_PKTGEN_CNT_RX_RSSI_CNT);
    c->rx_rts = hwio_read(b + TCL_PKTGEN_CNT_RX_RTS);
    c->rx_cts = hwio_read(b + TCL_PKTGEN_CNT_RX_CTS);
    for (uint32_t i = 0; i < TCL_PKTGEN_CNT_RX_CHAINS; i++) {
        c->chain_rssi_sum[i] = (int32_t)hwio_read(b + TCL_PKTGEN_CNT_RX_CHAIN_RSSI_SUM + 4u * i);
        c->chain_rssi_cnt[i] = hwio_read(b + TCL_PKTGEN_CNT_RX_CHAIN_RSSI_CNT + 4u * i);
    }
    for (uint32_t i = 0; i < TCL_PKTGEN_CNT_HIST; i++) {
        c->mcs_hist[i] = hwio_read(b + TCL_PKTGEN_CNT_TX_MCS_HIST + 4u * i);
        c->bw_hist[i] = hwio_read(b + TCL_PKTGEN_CNT_TX_BW_HIST + 4u * i);
        c->user_ok[i] = hwio_read(b + TCL_PKTGEN_CNT_RX_USER_OK + 4u * i);
        c->user_fail[i] = hwio_read(b + TCL_PKTGEN_CNT_RX_USER_FAIL + 4u * i);
    }
}

void pktgen_stats_snapshot(pktgen_dev *dev, uint32_t full)
{
    pktgen_mac_counters now;
    pktgen_mac_counters_read(dev->req.pdev_id, &now);
    dev->result.tx_mpdu = now.tx_mpdu - dev->base.tx_mpdu;
    dev->result.tx_bytes = now.tx_bytes - dev->base.tx_bytes;
    dev->result.tx_fail = now.tx_fail - dev->base.tx_fail;
    for (uint32_t i = 0; i < TCL_PKTGEN_CNT_HIST; i++) {
        dev->result.mcs_hist[i] = full ? now.mcs_hist[i] - dev->base.mcs_hist[i] : 0u;
        dev->result.bw_hist[i] = full ? now.bw_hist[i] - dev->base.bw_hist[i] : 0u;
    }
}

uint32_t pktgen_rx_stats_snapshot_ofdma(uint32_t pdev_id, pktgen_rx_stats *out, uint32_t option)
{
    if (out == nullptr || pdev_id >= pktgen_num_macs())
        return PKTGEN_EINVAL;
    const pktgen_dev *dev = &g_pg.dev[pdev_id];
    pktgen_mac_counters now;
    pktgen_mac_counters_read(pdev_id, &now);
    out->fcs_ok = now.rx_ok - dev->base.rx_ok;
    out->fcs_fail = now.rx_fail - dev->base.rx_fail;
    const uint32_t cnt = now.rssi_cnt - dev->base.rssi_cnt;
    const int32_t sum = (int32_t)((uint32_t)now.rssi_sum - (uint32_t)dev->base.rssi_sum);
    out->rssi_avg = cnt != 0 ? sum / (int32_t)cnt : PKTGEN_RSSI_NONE;
    for (uint32_t i = 0; i < TCL_PKTGEN_CNT_HIST; i++) {
        out->user_ok[i] = option ? now.user_ok[i] - dev->base.user_ok[i] : 0u;
        out->user_fail[i] = option ? now.user_fail[i] - dev->base.user_fail[i] : 0u;
    }
    return PKTGEN_OK;
}

uint32_t pktgen_rx_stats_snapshot(uint32_t pdev_id, pktgen_rx_stats *out)
{
    return pktgen_rx_stats_snapshot_ofdma(pdev_id, out, 0);
}

/* ---- start and stop (the factory test's thread) -------------------------------------------- */

uint32_t pktgen_data_tx_start_msg_send(const pktgen_req *req)
{
    /* Outside firmware mode 1 there is no "PKTGEN" to serve a start, and
     * nothing is set up for it. */
    cmnos_thread_blk *t = pktgen_thread();
    if (t == nullptr || pktgen_req_check(req) != PKTGEN_OK)
        return PKTGEN_EINVAL;
    pktgen_init_once();
    pktgen_dev *dev = &g_pg.dev[req->pdev_id];
    kora_mutex_lock(&g_pg.state_lock);
    if (dev->running) {
        WLAN_LOG(PKTGEN_LOG_MODULE, PKTGEN_LOG_INFO, "pktgen_data_tx_start_msg_send  dev->running=0x%x", dev->running);
        kora_mutex_unlock(&g_pg.state_lock);
        return PKTGEN_EBUSY;
    }
    dev->req = *req;
    dev->set_up = 0;
    dev->running = 1;
    dev->run++;
    wal_pdev_set_rx_filter(wal_soc_get_pdev(req->pdev_id), PKTGEN_RX_FILTER_KIND);
    pktgen_mac_counters_read(req->pdev_id, &dev->base);
    memset(&dev->result, 0, sizeof(dev->result));
    kora_mutex_unlock(&g_pg.state_lock);
    cmnos_thread_msg_handler_set(PKTGEN_DONE_MSG_ID, pktgen_tx_done_hdlr, nullptr);
    if (!cmnos_thread_msg_send(t, PKTGEN_START_MSG_ID, 0, (uint64_t)(uintptr_t)dev, 0, 0)) {
        kora_mutex_lock(&g_pg.state_lock);
        dev->running = 0;
        kora_mutex_unlock(&g_pg.state_lock);
        return PKTGEN_EBUSY;
    }
    return PKTGEN_OK;
}

uint32_t pktgen_data_tx_stop_msg_send(uint32_t pdev_id)
{
    WLAN_LOG(PKTGEN_LOG_MODULE, PKTGEN_LOG_INFO, "pktgen_data_tx_stop_msg_send\n");
    if (pdev_id >= pktgen_num_macs() || !__atomic_load_n(&g_pg.inited, __ATOMIC_ACQUIRE))
        return PKTGEN_EINVAL;
    pktgen_dev *dev = &g_pg.dev[pdev_id];
    kora_mutex_lock(&g_pg.state_lock);
    /* The deltas of a run that ended on its own are reported too. */
    pktgen_stats_snapshot(dev, 1);
    const bool running = dev->running != 0;
    const uint32_t run = dev->run;
    kora_mutex_unlock(&g_pg.state_lock);
    cmnos_thread_blk *t = pktgen_thread();
    if (running && t != nullptr)
        (void)cmnos_thread_msg_send(t, PKTGEN_STOP_MSG_ID, 0, (uint64_t)(uintptr_t)dev, run, 0);
    return PKTGEN_OK;
}

void pktgen_result_refresh(uint32_t pdev_id)
{
    if (pdev_id >= pktgen_num_macs() || !__atomic_load_n(&g_pg.inited, __ATOMIC_ACQUIRE))
        return;
    pktgen_dev *dev = &g_pg.dev[pdev_id];
    kora_mutex_lock(&g_pg.state_lock);
    if (dev->running == 0)
        pktgen_stats_snapshot(dev, 1);
    kora_mutex_unlock(&g_pg.state_lock);
}

void pktgen_result_running(uint32_t pdev_id)
{
    if (pdev_id >= pktgen_num_macs() || !__atomic_load_n(&g_pg.inited, __ATOMIC_ACQUIRE))
        return;
    pktgen_dev *dev = &g_pg.dev[pdev_id];
    kora_mutex_lock(&g_pg.state_lock);
    if (dev->running != 0)
        pktgen_stats_snapshot(dev, 1);
    kora_mutex_unlock(&g_pg.state_lock);
}

uint32_t pktgen_tx_completions(uint32_t pdev_id, uint32_t *run)
{
    if (run != nullptr)
        *run = 0;
    if (pdev_id >= pktgen_num_macs() || !__atomic_load_n(&g_pg.inited, __ATOMIC_ACQUIRE))
        return 0;
    pktgen_dev *dev = &g_pg.dev[pdev_id];
    kora_mutex_lock(&g_pg.state_lock);
    if (run != nullptr)
        *run = dev->run;
    /* Until the set-up the count is still the run before's. */
    const uint32_t n = dev->set_up != 0 ? dev->completed : 0u;
    kora_mutex_unlock(&g_pg.state_lock);
    return n;
}

/* ---- "PKTGEN" ------------------------------------------------------------------------ */

void pktgen_mode_setup(pktgen_dev *dev)
{
    const pktgen_req *r = &dev->req;
    const uint32_t pdev_id = r->pdev_id < PKTGEN_MAX_PDEVS ? r->pdev_id : 0u;
    dev->rc_flags = r->rc_flags;
    dev->tries = PKTGEN_TRIES;
    dev->intervals = 0;
    dev->desc_mode = 0;
    pktgen_calc_aggr_size(r->mode, r->pkt_len, r->aggr, r->mpdu_unit, &dev->mpdus, &dev->mpdu_len);
    dev->hdr_len = pktgen_header_len(r);
    dev->frame_len = dev->hdr_len + dev->mpdu_len;
    dev->endless = 0;
    uint64_t total = r->count;
    switch (r->mode) {
    case PKTGEN_MODE_RETRY:
        dev->intervals =
            g_pktgen_pdev_mode_flag[pdev_id] == 1 ? PKTGEN_RETRY_INTERVALS_FLAGGED : PKTGEN_RETRY_INTERVALS;
        dev->tries = PKTGEN_MODE3_TRIES;
        break;
    case PKTGEN_MODE_AGGR:
        total *= dev->mpdus;
        dev->rc_flags = 0;
        pktgen_set_flag();
        dev->desc_mode = TCL_PKTGEN_DESC_GEN_FLAG;
        break;
    default: dev->endless = r->count == PKTGEN_COUNT_ENDLESS; break;
    }
    dev->total = dev->endless ? 0u : (total > 0xFFFFFFFEu ? 0xFFFFFFFEu : (uint32_t)total);
}

void pktgen_tx_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    pktgen_dev *dev = (pktgen_dev *)(uintptr_t)p1;
    if (dev == nullptr)
        return;
    kora_mutex_lock(&g_pg.state_lock);
    const pktgen_req *r = &dev->req;
    const uint32_t pdev_id = r->pdev_id;
    WLAN_LOG(PKTGEN_LOG_MODULE,
             PKTGEN_LOG_INFO,
             "pktgen_tx_msg_handler msg hdlr: pkt len = %d pdev_id = %d mode = %d\n",
             r->pkt_len,
             pdev_id,
             r->mode);
    dev->queued = 1;
    dev->last_done = 0xFFFFFFFFu;
    dev->posted = dev->completed = dev->outstanding = 0;
    dev->peak_pend = 0;
    dev->min_refill = 0xFFFFFFFFu;
    dev->refills = 0;
    dev->frag = 0;
    dev->stopping = 0;
    dev->start_ms = pktgen_now_ms();
    dev->max_pend = g_pktgen_max_pending_tcl[pdev_id];
    if (dev->max_pend > PKTGEN_PKTS_PER_TID)
        dev->max_pend = PKTGEN_PKTS_PER_TID;
    g_pktgen_max_pending_tcl[pdev_id] = dev->max_pend;
    pktgen_mode_setup(dev);
    pktgen_fill_payload(dev);
    dev->set_up = 1;
    (void)pktgen_tx_post(dev, pktgen_remaining(dev));
    kora_mutex_unlock(&g_pg.state_lock);
}

void pktgen_tx_stop_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    pktgen_dev *dev = (pktgen_dev *)(uintptr_t)p1;
    if (dev == nullptr)
        return;
    kora_mutex_lock(&g_pg.state_lock);
    /* A stop asked of a run that ended on its own before this message
     * came stops no run started since. */
    if (!dev->running || p2 != dev->run) {
        kora_mutex_unlock(&g_pg.state_lock);
        return;
    }
    dev->stopping = 1;
    if (wal_peer *peer = pktgen_dest_peer(&dev->req))
        (void)_wal_peer_flush_tids(peer, PKTGEN_FLUSH_TID_MASK, PKTGEN_FLUSH_REASON, PKTGEN_FLUSH_CTRL);
    dev->endless = 0;
    dev->desc_mode = 0;
    if (dev->outstanding == 0)
        pktgen_tx_done(dev);
    kora_mutex_unlock(&g_pg.state_lock);
}

void pktgen_tx_done_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    pktgen_dev *dev = (pktgen_dev *)(uintptr_t)p1;
    if (dev == nullptr)
        return;
    __atomic_fetch_add(&dev->done_msgs, 1u, __ATOMIC_ACQ_REL);
    if (dev->req.done_cb != nullptr)
        dev->req.done_cb(dev->req.pdev_id);
}

uint32_t pktgen_tx_refill(void *arg)
{
    (void)arg;
    if (!__atomic_load_n(&g_pg.inited, __ATOMIC_ACQUIRE))
        return CMNOS_SIG_RES_CONTINUE;
    kora_mutex_lock(&g_pg.state_lock);
    for (uint32_t p = 0; p < PKTGEN_MAX_PDEVS; p++) {
        pktgen_dev *dev = &g_pg.dev[p];
        const uint32_t want = pktgen_remaining(dev);
        if (want == 0)
            continue;
        if (dev->outstanding < dev->min_refill)
            dev->min_refill = dev->outstanding;
        dev->refills++;
        (void)pktgen_tx_post(dev, want);
    }
    kora_mutex_unlock(&g_pg.state_lock);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t pktgen_complete_entry(uint32_t w0, uint32_t macs)
{
    const uint32_t cookie = w0 & TCL_PKTGEN_CMPL_COOKIE_MASK;
    const uint32_t mac = (w0 >> TCL_PKTGEN_CMPL_MAC_SHIFT) & TCL_PKTGEN_CMPL_MAC_MASK;
    /* Written by the MAC: out of range is counted and dropped. */
    if (cookie >= PKTGEN_COOKIES || pktgen_cookie_pdev(cookie) >= macs || mac != pktgen_cookie_pdev(cookie)) {
        __atomic_fetch_add(&g_pg.bad_cmpl, 1u, __ATOMIC_RELAXED);
        pktgen_bitmap_log(cookie);
        return PKTGEN_COMPL_DROPPED;
    }
    kora_mutex_lock(&g_pg.pool_lock);
    const bool was_set = pktgen_cookie_clear(cookie);
    kora_mutex_unlock(&g_pg.pool_lock);
    if (!was_set) {
        pktgen_bitmap_log(cookie);
        A_ASSERT(was_set);
    }
    pktgen_dev *dev = &g_pg.dev[pktgen_cookie_pdev(cookie)];
    if (dev->outstanding != 0)
        dev->outstanding--;
    dev->completed++;
    dev->last_done = dev->completed;
    if (dev->req.compl_cb != nullptr)
        dev->req.compl_cb(dev->req.pdev_id, dev->completed);
    if (!dev->running)
        return PKTGEN_COMPL_DONE;
    if ((dev->stopping && dev->outstanding == 0) || (!dev->endless && !dev->stopping && dev->completed >= dev->total)) {
        pktgen_tx_done(dev);
        return PKTGEN_COMPL_DONE;
    }
    return pktgen_remaining(dev) != 0 ? PKTGEN_COMPL_REFILL : PKTGEN_COMPL_DONE;
}

void tx_complete_intr_handler(uint32_t irq)
{
    (void)irq;
    if (!__atomic_load_n(&g_pg.inited, __ATOMIC_ACQUIRE))
        return;
    bool refill = false;
    kora_mutex_lock(&g_pg.state_lock);
    const uint32_t head = hwio_read(TCL_PKTGEN_CMPL_HEAD) % PKTGEN_CMPL_ENTRIES;
    const uint32_t macs = pktgen_num_macs();
    while (g_pg.cmpl_tail != head) {
        const uint32_t w0 = g_pg.cmpl[g_pg.cmpl_tail * TCL_PKTGEN_CMPL_WORDS];
        g_pg.cmpl_tail = (g_pg.cmpl_tail + 1u) % PKTGEN_CMPL_ENTRIES;
        refill |= pktgen_complete_entry(w0, macs) == PKTGEN_COMPL_REFILL;
    }
    hwio_write(TCL_PKTGEN_CMPL_TAIL, g_pg.cmpl_tail);
    kora_mutex_unlock(&g_pg.state_lock);
    /* The ring's room interrupt may have come before these completions. */
    cmnos_thread_blk *t = refill ? pktgen_thread() : nullptr;
    if (t != nullptr)
        cmnos_thread_signal_raise(t->sig, PKTGEN_REFILL_SIG);
}

/* ---- factory-test services ------------------------------------------------------------ */

static void pktgen_map_set(uint32_t *map, const uint8_t *entries, uint32_t n, uint32_t limit)
{
    memset(map, 0, PKTGEN_RU_WORDS * 4u);
    uint32_t set = 0;
    for (uint32_t i = 0; i < n && i < PKTGEN_RU_WORDS * 32u && set < limit; i++) {
        if (entries[i] < PKTGEN_RU_NO_USER) {
            map[i / 32u] |= 1u << (i % 32u);
            set++;
        }
    }
}

void pktgen_ru_bitmap_set(uint32_t pdev_id, const pktgen_tone_plan *plan)
{
    if (pdev_id >= PKTGEN_MAX_PDEVS || plan == nullptr)
        return;
    if (plan->flags & 1u)
        pktgen_map_set(g_pg.ru_map[pdev_id], plan->eht_users, PKTGEN_RU_EHT_ENTRIES, plan->ru_count);
    else
        pktgen_map_set(g_pg.ru_map[pdev_id], plan->he_users, PKTGEN_RU_HE_ENTRIES, plan->ru_count);
}

const uint32_t *pktgen_ru_bitmap_get(uint32_t pdev_id)
{
    return pdev_id < PKTGEN_MAX_PDEVS ? g_pg.ru_map[pdev_id] : nullptr;
}

void pktgen_rx_map(uint32_t pdev_id, const pktgen_rx_map_rec *rec)
{
    if (pdev_id >= PKTGEN_MAX_PDEVS || rec == nullptr)
        return;
    if (rec->flags & 1u)
        pktgen_map_set(g_pg.rx_map[pdev_id], rec->entries_b, rec->count_b, 0xFFFFFFFFu);
    else
        pktgen_map_set(g_pg.rx_map[pdev_id], rec->entries_a, rec->count_a, 0xFFFFFFFFu);
}

const uint32_t *pktgen_rx_map_get(uint32_t pdev_id)
{
    return pdev_id < PKTGEN_MAX_PDEVS ? g_pg.rx_map[pdev_id] : nullptr;
}
