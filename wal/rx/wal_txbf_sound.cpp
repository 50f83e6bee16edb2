/*
 * The HE sounding the scheduler asks for (see wal_txbf.h,
 * wal_txbf_sounding_send): the HE NDP Announcement that names each
 * beamformee by AID11, and for an MU sounding or one that names more than
 * one beamformee the BFRP Trigger that asks the announced beamformees for
 * their compressed beamforming reports (a beamformee named alone in an SU
 * sounding answers the NDP at once).
 *
 * The announcement is the self-generated HE NDPA of the transmit path's
 * builder (wal_tx_selfgen_build_he_ndpa, with the pdev's next sounding
 * dialog token); the MAC sends the announced NDP a SIFS after it.  Both
 * frames go to the MAC's hand-off port through the local-frame path, in
 * the order they are sent, so the NDP and the Trigger follow the
 * announcement on the air whatever the transmit queues hold.  The reports
 * come back through the CBF ring (sched_cbf.cpp), not through the frames'
 * completions, which only give their buffers back.
 *
 * Runs on "WLAN_SCHED0" (the scheduler's result building); the local-frame
 * path posts the frames to the management thread.
 */
#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"

#define TXBF_SOUND_LOG_MODULE 0x2Au
#define TXBF_SOUND_LOG_INFO 3u
#define TXBF_SOUND_LOG_ERR 1u

namespace {

/* HE transmit mode of an MU sounding's announcement (each user a
 * participant of the sounding) and the feedback its STA Info asks for:
 * MU feedback, codebook 1 (the peer's sounding capability layout). */
constexpr uint32_t k_mu_mode = 2;
constexpr uint8_t k_mu_snd_cap = 2u << 2 | 1u << 1;
constexpr uint32_t k_o1_fb_from_cap = 1u << 5;

/* The BFRP Trigger: Common Info (8 bytes) after the control header, then
 * per user its User Info (5 bytes) and its Feedback Segment Retransmission
 * Bitmap (every segment). */
constexpr uint32_t k_trig_common = 16;
constexpr uint32_t k_trig_users = 24;
constexpr uint32_t k_bfrp_user = 6;
constexpr uint32_t k_bfrp_ul_len = 1000;     /* L-SIG length of the reports' TB PPDU */
constexpr uint32_t k_ru_alloc_80 = 67u << 1; /* the 996-tone RU of the primary 80 MHz */

/* The longest announcement: the fixed part and a STA Info per user and
 * for the padding one. */
constexpr uint32_t k_ndpa_max = 17 + 4 * (WAL_TXBF_SOUND_USERS + 1);

wal_tx_selfgen_seq g_sg;

void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

void sent_cb(void *, wal_peer *, kbf *, uint32_t, const void *) {}

uint32_t send(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *b)
{
    const wal_local_cb cb = {nullptr, sent_cb};
    const uint32_t st = wal_local_frame_send_with_rate(
        pdev, peer, tid, b, WAL_LOCAL_REQ_RANGING, &cb, WAL_RATE_DEFAULT, 0xFFFFFFFFu, 0);
    if (st != WAL_LOCAL_ST_OK)
        wlan_mgmt_buf_free(b);
    return st;
}

/* The BFRP Trigger from the vdev to the announced users (broadcast). */
uint32_t bfrp_send(wal_pdev *pdev, wal_peer *peer, uint32_t tid, const wal_tx_selfgen_seq &sg)
{
    const uint32_t len = k_trig_users + k_bfrp_user * sg.num_users;
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_buf_headroom_frame(len, &f);
    if (b == nullptr)
        return WAL_LOCAL_ST_NO_DESC;
    f[0] = 0x24;
    memset(f + 4, 0xFF, 6);
    memcpy(f + 10, sg.vdev_addr, 6);
    /* Common Info: type 1 (BFRP), UL Length, bandwidth, CS Required. */
    put32(f + k_trig_common, SG_TRIG_BFRP | k_bfrp_ul_len << 4 | 1u << 17 | (uint32_t)(sg.bw & 3u) << 18);
    for (uint32_t i = 0; i < sg.num_users; i++) {
        uint8_t *u = f + k_trig_users + k_bfrp_user * i;
        /* AID12, the RU of the band, one spatial stream from stream i. */
        put32(u, (sg.users[i].aid & 0xFFFu) | k_ru_alloc_80 << 12 | (i & 7u) << 26);
        u[4] = 0;
        u[5] = 0xFF;
    }
    return send(pdev, peer, tid, b);
}

}  // namespace

uint32_t wal_txbf_sounding_send(wal_pdev *pdev, wal_peer *const *peers, uint32_t n, uint32_t mu, uint32_t bw)
{
    const uint32_t tid = WAL_MGMT_TID;
    if (pdev == nullptr || peers == nullptr || n == 0 || n > WAL_TXBF_SOUND_USERS || peers[0] == nullptr ||
        peers[0]->vdev == nullptr)
        return WAL_LOCAL_ST_REFUSED;
    wal_tx_selfgen_seq &sg = g_sg;
    memset(&sg, 0, sizeof(sg));
    sg.bw = (uint8_t)(bw <= 3 ? bw : 3u);
    sg.tx_mode = mu ? k_mu_mode : 0u;
    sg.opt1 = mu ? k_o1_fb_from_cap : 0u;
    memcpy(sg.vdev_addr, peers[0]->vdev->mac_addr, 6);
    for (uint32_t i = 0; i < n; i++) {
        if (peers[i] == nullptr)
            return WAL_LOCAL_ST_REFUSED;
        wal_tx_selfgen_user &u = sg.users[i];
        u.valid = 1;
        u.ul_participant = 1;
        u.aid = wal_rx_ul_peer_aid(peers[i]->sw_peer_id);
        u.sw_peer_id = peers[i]->sw_peer_id;
        u.bw_code = sg.bw;
        u.snd_cap = mu ? k_mu_snd_cap : 0u;
        (void)wal_peer_get_mac_addr_dbg(peers[i], u.addr);
    }
    sg.num_users = (uint8_t)n;
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    if (c != nullptr)
        sg.token = ++c->token;
    /* The announcement is built first, then copied into a buffer of its
     * length. */
    uint8_t ndpa[k_ndpa_max];
    uint16_t fc = 0;
    const uint32_t len = wal_tx_selfgen_build_he_ndpa(&sg, ndpa, sizeof(ndpa), &fc);
    uint8_t *f = nullptr;
    kbf *b = len != 0 ? wlan_mgmt_buf_headroom_frame(len, &f) : nullptr;
    if (b == nullptr) {
        WLAN_LOG(TXBF_SOUND_LOG_MODULE, TXBF_SOUND_LOG_ERR, "txbf_sounding: no announcement of %u users", n);
        return WAL_LOCAL_ST_NO_DESC;
    }
    memcpy(f, ndpa, len);
    WLAN_LOG(TXBF_SOUND_LOG_MODULE,
             TXBF_SOUND_LOG_INFO,
             "txbf_sounding: HE NDPA token %u users %u mu %u bw %u first aid %u",
             (uint32_t)sg.token,
             n,
             mu,
             (uint32_t)sg.bw,
             (uint32_t)sg.users[0].aid);
    uint32_t st = send(pdev, peers[0], tid, b);
    if (st == WAL_LOCAL_ST_OK && (mu || n > 1))
        st = bfrp_send(pdev, peers[0], tid, sg);
    if (st != WAL_LOCAL_ST_OK)
        WLAN_LOG(TXBF_SOUND_LOG_MODULE, TXBF_SOUND_LOG_ERR, "txbf_sounding: not sent, status %u", st);
    return st;
}
