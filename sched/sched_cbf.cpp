/*
 * The CBF ring's drain: cbf_mimo_ctrl runs on "WLAN_SCHED0" for the
 * pdev of signal 10 (and after a scheduler pass and a completion).  Each
 * completed entry of the baseband's PCSS ring 8 names a CV buffer that
 * holds one compressed-beamforming report; the report becomes a sounding
 * record of its peer (sched_txbf.cpp) or is counted and dropped, and the
 * entry goes back to the ring with a fresh buffer.
 *
 * The baseband writes the entries: an address that is not one of the
 * pool's buffers lent to the ring is never read; it is counted and
 * dropped.  A report header is read only inside its 2048-byte buffer.
 */
#include "sched/sched_cbf.h"

#include <cstring>

#include "phy/phyrf_pcss.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_txbf.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"

#define CBF_LOG_MODULE 0x69u
#define CBF_LOG_INFO 3u
#define CBF_LOG_ERR 1u

/* Wait before the marker is checked a second time (us). */
#define CBF_MARKER_RETRY_US 10
/* Buffers the attach lends to the ring. */
#define CBF_RING_BUFS 4u
/* Entries taken in one pass at most. */
#define CBF_DRAIN_MAX 64u

/* Header fields. */
#define CBF_HDR_B2_MARKER_FAIL (1u << 4)
#define CBF_HDR_B3_STORE 1u
#define CBF_FB_TYPE_SU 0u
#define CBF_FB_TYPE_MU 1u

/* Report kinds of the statistics. */
#define CBF_KIND_SU_STORED 0u
#define CBF_KIND_SU_SW_ON 1u
#define CBF_KIND_SU_SW_OFF 2u
#define CBF_KIND_MU_SW_ON 3u
#define CBF_KIND_MU_SW_OFF 4u

static uint32_t cbf_mimo_ctrl_count;

namespace {

uint32_t le16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }
void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* The header of one report, as read once from its buffer. */
struct cbf_hdr {
    uint32_t sw_peer_id, b2, b3, punc, fb, fb2, asnr;
    uint32_t preamble() const { return (b2 >> 2) & 3u; }
    uint32_t nc_idx() const { return (b2 >> 5) & 7u; }
    uint32_t nc() const { return fb & 0xFu; }
    uint32_t nr() const { return (fb >> 4) & 0xFu; }
    uint32_t bw() const { return (fb >> 8) & 7u; }
    uint32_t ng() const { return (fb >> 11) & 3u; }
    uint32_t cb() const { return (fb >> 13) & 1u; }
    uint32_t fb_type() const { return (fb >> 14) & 3u; }
};

cbf_hdr hdr_read(const uint8_t *b)
{
    return {le16(b), b[2], b[3], le32(b + 4), le32(b + 8), le32(b + 12), le32(b + 16)};
}

void count_kind(sched_txbf_pdev *c, uint32_t kind) { c->stats.by_kind[kind]++; }

void pending_clear(wal_peer *peer, uint32_t fb_type)
{
    if (fb_type == CBF_FB_TYPE_SU)
        wal_peer_txbf_of(peer)->state &= ~WAL_PEER_TXBF_ST_SU_PENDING;
    else if (fb_type == CBF_FB_TYPE_MU)
        wal_peer_txbf_of(peer)->state &= ~WAL_PEER_TXBF_ST_MU_PENDING;
}

/* The record's shape, by which a newer report replaces an older one:
 * flag bits 0-9 and 21-24. */
uint32_t shape(uint32_t flags) { return flags & (0x3FFu | 0xFu << SCHED_TXBF_F_BW2_SHIFT); }

/* The peer of a report: known, on this pdev and beamformed towards. */
wal_peer *report_peer(sched_txbf_pdev *c, const cbf_hdr &h)
{
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    const uint32_t limit = ps != nullptr && ps->max_sw_peer_id != 0 ? ps->max_sw_peer_id : c->peer_limit;
    if (h.sw_peer_id == SCHED_TXBF_NO_PEER || h.sw_peer_id >= limit || h.sw_peer_id == 0) {
        c->stats.no_peer++;
        return nullptr;
    }
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)h.sw_peer_id);
    if (q == nullptr || q->peer == nullptr) {
        c->stats.no_peer++;
        return nullptr;
    }
    if (wal_peer_txbf_of(q->peer) == nullptr) {
        c->stats.not_bf_peer++;
        return nullptr;
    }
    return q->peer;
}

void place(sched_txbf_pdev *c, wal_peer *peer, sched_txbf_rec *r, uint32_t fb_type)
{
    wal_peer_txbf &t = *wal_peer_txbf_of(peer);
    pending_clear(peer, fb_type);
    const uint32_t ng = sched_txbf_field(r->flags, SCHED_TXBF_F_NG_SHIFT, 2);
    if (fb_type == CBF_FB_TYPE_SU)
        t.bf_word = (t.bf_word & ~(3u << 21)) | ng << 21;
    else
        t.bf_word = (t.bf_word & ~(3u << 19)) | ng << 19;
    for (sched_txbf_rec *&s : t.slot) {
        sched_txbf_rec *o = s;
        if (o == nullptr)
            continue;
        const bool same = fb_type == CBF_FB_TYPE_MU
                              ? sched_txbf_field(o->flags, SCHED_TXBF_F_FB_SHIFT, 2) == CBF_FB_TYPE_MU
                              : shape(o->flags) == shape(r->flags);
        if (!same)
            continue;
        kora_mutex_lock(&c->lock);
        const bool busy = sched_txbf_busy(o) != 0;
        if (busy)
            o->flags = (o->flags & ~(7u << SCHED_TXBF_F_STATE_SHIFT)) | SCHED_TXBF_ST_STALE << SCHED_TXBF_F_STATE_SHIFT;
        kora_mutex_unlock(&c->lock);
        if (!busy)
            sched_txbf_cbf_buf_free(c->pdev, o);
    }
    for (uint32_t i = 0; i < WAL_PEER_TXBF_SLOTS; i++)
        if (t.slot[i] == nullptr) {
            r->flags = (r->flags & ~(7u << SCHED_TXBF_F_STATE_SHIFT)) | SCHED_TXBF_ST_COMPLETE
                                                                            << SCHED_TXBF_F_STATE_SHIFT;
            t.slot[i] = r;
            c->stats.stored++;
            t.reports[fb_type & 1u]++;
            sched_txbf_hist_event_add(c, SCHED_TXBF_EV_STORE, i, r, peer->sw_peer_id, fb_type, 0);
            return;
        }
    sched_txbf_hist_event_add(c, SCHED_TXBF_EV_NO_SLOT, 0xFF, r, peer->sw_peer_id, fb_type, 0);
    sched_txbf_cbf_buf_free(c->pdev, r);
}

/* Fills a record from the report; false when none is left. */
bool record_fill(sched_txbf_pdev *c, wal_peer *peer, uint8_t *buf, const cbf_hdr &h)
{
    sched_txbf_rec *r = sched_txbf_rec_take(c);
    if (r == nullptr) {
        c->stats.pool_empty++;
        cmnos_error_trace_record();
        return false;
    }
    const sched_txbf_cfg &g = g_sched_txbf_cfg;
    const wal_peer_txbf &t = *wal_peer_txbf_of(peer);
    const uint32_t su_life = g.su_lifetime_override_ms != 0 ? g.su_lifetime_override_ms : t.su_cv_lifetime_ms;
    const uint32_t mu_life = g.mu_lifetime_override_ms != 0 ? g.mu_lifetime_override_ms : t.mu_cv_lifetime_ms;
    const uint32_t life = h.fb_type() == CBF_FB_TYPE_MU ? mu_life : su_life;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    r->first_word = (h.fb >> 16) | 0xFFFFu << 16;
    r->owner = peer;
    r->su_expiry_ms = r->mu_expiry_ms = (uint16_t)(now + life);
    r->created_ms = now;
    r->mark255 = 0xFF;
    r->phy_class = (uint8_t)(3u + h.preamble());
    r->cv = buf;
    r->asnr = h.asnr;
    r->fb_word = h.fb;
    r->fb_word2 = h.fb2;
    r->flags = (h.fb_type() & 3u) << SCHED_TXBF_F_FB_SHIFT | (h.nr() & 7u) << SCHED_TXBF_F_NR_SHIFT |
               h.cb() << SCHED_TXBF_F_CB_SHIFT | h.ng() << SCHED_TXBF_F_NG_SHIFT | h.bw() << SCHED_TXBF_F_BW_SHIFT |
               h.bw() << SCHED_TXBF_F_BW2_SHIFT | SCHED_TXBF_ST_FILLING << SCHED_TXBF_F_STATE_SHIFT |
               1u << SCHED_TXBF_F_CV_SHIFT;
    const uint32_t cvs = sched_txbf_field(r->flags, SCHED_TXBF_F_CV_SHIFT, 4);
    if (cvs != h.nc() + 1u) {
        c->stats.wrong_cv_push++;
        WLAN_LOG(CBF_LOG_MODULE,
                 CBF_LOG_ERR,
                 "cbf_mimo_ctrl Incorrect CV push. SW_PEER_ID: %u, PEER_NC: %u, NUM_CV_STORED: %u, NC_REQUIRED: %u.",
                 h.sw_peer_id,
                 sched_txbf_field(t.stream_caps, 3, 3),
                 cvs,
                 h.nc() + 1u);
        cmnos_error_trace_record();
        r->cv = nullptr; /* the caller gives the buffer back */
        sched_txbf_cbf_buf_free(c->pdev, r);
        return false;
    }
    sched_txbf_hist_snap_add(c, r, h.sw_peer_id);
    place(c, peer, r, h.fb_type());
    return true;
}

}  // namespace

/* Returns whether the buffer now belongs to a record. */
static bool cbf_report_take(sched_txbf_pdev *c, uint8_t *buf)
{
    cbf_hdr h = hdr_read(buf);
    sched_txbf_stats &st = c->stats;
    if (h.preamble() < 3)
        st.by_preamble[h.preamble()]++;
    if (h.bw() < 5)
        st.by_bw[h.bw()]++;
    WLAN_LOG(CBF_LOG_MODULE,
             CBF_LOG_INFO,
             "cbf_mimo_ctrl SW Peer ID %u, Preamble %u, BUF_IDX %u, punc_bitmap:%x punc_bmap_w0:%x.",
             h.sw_peer_id,
             h.preamble(),
             h.nc_idx(),
             h.punc,
             h.punc & 0xFFFFu);
    WLAN_LOG(CBF_LOG_MODULE,
             CBF_LOG_INFO,
             "cbf_mimo_ctrl NR %u, NC %u, FB %u, BW_FP %u, NG %u, CB %u, BUF_IDX %u, ASNR %u.",
             h.nr(),
             h.nc(),
             h.fb_type(),
             h.bw(),
             h.ng(),
             h.cb(),
             h.nc_idx(),
             h.asnr);
    const sched_txbf_cfg &g = g_sched_txbf_cfg;
    if (!(h.b3 & CBF_HDR_B3_STORE)) {
        st.unmarked++;
        if (h.fb_type() == CBF_FB_TYPE_SU)
            count_kind(c, g.su_sounding == 1 ? CBF_KIND_SU_SW_ON : CBF_KIND_SU_SW_OFF);
        else if (h.fb_type() == CBF_FB_TYPE_MU)
            count_kind(c, g.mu_sounding == 1 ? CBF_KIND_MU_SW_ON : CBF_KIND_MU_SW_OFF);
        return false;
    }
    st.marked++;
    wal_peer *peer = report_peer(c, h);
    if (peer == nullptr)
        return false;
    if (h.b2 & CBF_HDR_B2_MARKER_FAIL)
        return false; /* counted as a marker failure already */
    if (h.nc_idx() != 0) {
        st.nc_idx_drop++;
        return false;
    }
    if (!wal_peer_txbf_of(peer)->ctx_ready || peer->pdev != c->pdev ||
        !(wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_BFER)) {
        st.not_bf_peer++;
        return false;
    }
    if (h.fb_type() > CBF_FB_TYPE_MU)
        return false;
    const uint32_t nc_orig = h.nc();
    /* Every stored record holds one CV report: one column. */
    h.fb &= ~0xFu;
    h.b2 &= ~(7u << 5);
    buf[8] = (uint8_t)(buf[8] & 0xF0u);
    buf[2] = (uint8_t)h.b2;
    wal_peer_txbf &t = *wal_peer_txbf_of(peer);
    if (h.fb_type() == CBF_FB_TYPE_SU) {
        if (g.su_sounding != 1) {
            count_kind(c, CBF_KIND_SU_SW_OFF);
            pending_clear(peer, CBF_FB_TYPE_SU);
            return false;
        }
    } else {
        const uint32_t peer_nc = sched_txbf_field(t.stream_caps, 3, 3);
        if (nc_orig > peer_nc) {
            if (t.cv_holder != nullptr)
                sched_txbf_cbf_buf_free(c->pdev, t.cv_holder);
            st.nc_mismatch++;
            WLAN_LOG(CBF_LOG_MODULE,
                     CBF_LOG_ERR,
                     "cbf_mimo_ctrl NC index mismatch. SW_PEER_ID: %u, PEER_NC: %u, CV_NC: %u, Total Mismatch: %u.",
                     h.sw_peer_id,
                     peer_nc,
                     nc_orig,
                     st.nc_mismatch);
            return false;
        }
        if (g.mu_sounding != 1 || t.mu_cv_lifetime_ms == 0) {
            count_kind(c, g.mu_sounding == 1 ? CBF_KIND_MU_SW_ON : CBF_KIND_MU_SW_OFF);
            pending_clear(peer, CBF_FB_TYPE_MU);
            return false;
        }
    }
    if (h.fb_type() == CBF_FB_TYPE_SU)
        count_kind(c, CBF_KIND_SU_STORED);
    if (t.cv_holder != nullptr)
        sched_txbf_cbf_buf_free(c->pdev, t.cv_holder);
    return record_fill(c, peer, buf, h);
}

void sched_txbf_cbf_report(sched_txbf_pdev *c, uint8_t *buf)
{
    if (c == nullptr || buf == nullptr)
        return;
    sched_txbf_cv_buf_lent(c, buf, 0);
    if (!wal_txbf_cv_buf_valid(buf)) {
        cmnos_delay_us(CBF_MARKER_RETRY_US);
        if (!wal_txbf_cv_buf_valid(buf)) {
            c->stats.marker_fail++;
            buf[2] |= CBF_HDR_B2_MARKER_FAIL;
        }
    }
    c->stats.reports++;
    if (!cbf_report_take(c, buf))
        sched_txbf_token_release(c->pdev, buf);
}

/* A fresh buffer for the ring: no peer, no marker. */
static uint64_t cbf_fresh_buf(sched_txbf_pdev *c)
{
    uint8_t *b = sched_txbf_cbf_buf_alloc(c->pdev);
    if (b == nullptr)
        return 0;
    b[0] = b[1] = 0xFF;
    put32(b + WAL_TXBF_CV_MARKER_OFF, 0);
    sched_txbf_cv_buf_lent(c, b, 1);
    return sched_txbf_cv_buf_bus(b);
}

uint32_t sched_txbf_ring_prime(wal_pdev *pdev)
{
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c == nullptr || pdev->phy == nullptr)
        return 0;
    uint64_t bufs[CBF_RING_BUFS];
    uint32_t n = 0;
    while (n < CBF_RING_BUFS && (bufs[n] = cbf_fresh_buf(c)) != 0)
        n++;
    hcaBbCmd_pcssIf_1104(pdev->phy, PHYRF_PCSS_RING_CBF, bufs, n);
    /* The ring's interrupt raises signal 10 of "WLAN_SCHED0" (the thread
     * table binds it) once the interrupt controller takes it: registered
     * once with each controller, by the first pdev that primes its ring (a
     * second registration of the line stops the image). */
    static const void *registered_with = nullptr;
    const void *ctrl = cmnos_intr_ctrl_handle_get();
    if (ctrl != nullptr && ctrl != registered_with && cmnos_intr_attach(PHYRF_PCSS_CBF_IRQ, nullptr) == 0)
        registered_with = ctrl;
    (void)cmnos_intr_enable(PHYRF_PCSS_CBF_IRQ);
    return n;
}

void cbf_mimo_ctrl(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    cbf_mimo_ctrl_count++;
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c == nullptr || pdev->phy == nullptr)
        return;
    for (uint32_t n = 0; n < CBF_DRAIN_MAX; n++) {
        uint32_t count = 1;
        uint64_t *e = hcaBbCmd_pcssIf_1107(pdev->phy, PHYRF_PCSS_RING_CBF, &count);
        if (e == nullptr || count == 0)
            return;
        /* A slot of 0 is one this drain gave back without a buffer. */
        const uint64_t bus = *e;
        uint8_t *buf = bus != 0 ? sched_txbf_cv_buf_of_bus(c, bus) : nullptr;
        if (buf != nullptr) {
            sched_txbf_cbf_report(c, buf);
        } else if (bus != 0) {
            c->stats.reports++;
            c->stats.bad_addr++;
        }
        /* The slot goes back with a fresh buffer, or 0 when none is left. */
        *e = cbf_fresh_buf(c);
        hcaBbCmd_pcssIf_1109(pdev->phy, PHYRF_PCSS_RING_CBF, 1);
    }
}

uint32_t cbf_mimo_ctrl_runs(void)
{
    return cbf_mimo_ctrl_count;
}
