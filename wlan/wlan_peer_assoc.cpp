/*
 * Peer association.
 *
 * The host associates a peer it created before.  The command is checked
 * against the vdev's channel, the capabilities are copied into the peer,
 * the values the WAL needs are derived and programmed as WAL peer
 * parameters, rate control gets its parameter block (message 0 to the
 * peer's pdev thread) and the host hears the result in the confirmation
 * event.  A TDLS peer's confirmation waits until rate control has taken
 * the block: rate control then posts thread message 136 back here.
 *
 * Everything the host sends is bounded here: field reads past the fixed
 * structure's length read 0, every count is capped by the records the
 * command really carries, and MCS indexes outside the bitmap are skipped.
 */
#include "wlan/wlan_peer_assoc.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/blockack.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define PEER_ASSOC_LOG_MODULE 6u
#define PEER_ASSOC_LOG_INFO 1u
#define PEER_ASSOC_LOG_ERR 5u

/* Peer flags of the command. */
#define PA_F_AUTH (1u << 0)
#define PA_F_BIT1 (1u << 1)
#define PA_F_HE (1u << 10)
#define PA_F_HT (1u << 12)
#define PA_F_40 (1u << 13)
#define PA_F_BIT14 (1u << 14)
#define PA_F_VHT (1u << 25)
#define PA_F_80 (1u << 26)
#define PA_F_160 (1u << 30)
#define PA_F_OVERRIDE_CLEAR (PA_F_AUTH | PA_F_40 | PA_F_80 | PA_F_160)
/* Extended flags. */
#define PA_XF_EHT (1u << 0)
#define PA_XF_320 (1u << 1)
#define PA_XF_BIT2 (1u << 2)
#define PA_XF_6G (1u << 3)

/* WAL peer parameter ids. */
#define WPP_AMPDU_EXP 2u
#define WPP_MPDU_DENSITY 1u
#define WPP_MAX_MPDU 4u
#define WPP_GEN_BITMAP 23u
#define WPP_PARTIAL_AID 30u
#define WPP_RATE_LIMIT 67u
#define WPP_OMI 70u
#define WPP_HE_MCS_QUIRK 92u
#define WPP_EHT_93 93u

#define MAX_MPDU_OUI_LIMIT 3200u

/* ---- neighbours --------------------------------------------------------------------- */

static wlan_peer *default_peer_find(wlan_vdev *vdev, const uint8_t mac[6])
{
    uint32_t idx = 0;
    for (;;) {
        wlan_peer *p = wlan_vdev_peer_find(vdev, &idx);
        if (p == nullptr)
            return nullptr;
        if (memcmp(p->mac, mac, 6) == 0)
            return p;
        idx++;
    }
}

static void default_event_send(uint32_t event_id, const uint8_t *payload, uint32_t len)
{
    wmi_evt_buf *e = wlan_vdev_event_alloc(len);
    if (e == nullptr) {
        WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_ERR,
                 "WMI_EVENT_ALLOC_FAILURE vdev_id = %d EventId = 0x%x AssocId/VdevMap = 0x%x",
                 len >= 8u ? payload[4] : 0u, event_id, 0u);
        return;
    }
    memcpy(e->payload, payload, len);
    wmi_event_send(e, event_id, len);
}

static void default_kickout(wlan_peer *peer)
{
    (void)wlan_wmi_send_sta_kickout_event(peer);
}

static void default_rc_post(wlan_peer *peer, const rc_peer_params *blk)
{
    (void)wlan_peer_rate_msg_post(peer, WLAN_PEER_ASSOC_REQ, blk, sizeof(*blk));
}

static void default_vdev_notify(wlan_vdev *vdev, wlan_peer *peer, uint32_t code)
{
    wlan_vdev_event ev{};
    ev.code = code;
    ev.data = (uintptr_t)peer;
    wlan_vdev_event_notify(vdev, &ev);
}

static wlan_ctx *default_dev_get(const wlan_vdev *vdev)
{
    return vdev->dev != nullptr ? vdev->dev : g_pdev_p;
}

/* The WAL applies the QoS capability (parameter 0), which makes the data
 * path take the peer as associated, on its peer-parameter thread: run on
 * another thread, the association leaves that parameter in the thread's
 * queue.  The confirmation then goes through the same queue behind it
 * (message 136), so that a host sending data once it is told of the
 * association finds the peer associated. */
static bool default_conf_post(wlan_peer *peer)
{
    if (cmnos_thread_get_current_id() == WAL_PEER_PARAM_THREAD)
        return false;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WAL_PEER_PARAM_THREAD);
    if (t == nullptr)
        return false;
    void *buf = cmnos_thread_msg_reserve(t, WLAN_PEER_ASSOC_CONF_MSG_ID, WLAN_PEER_ASSOC_CONF_MSG_LEN);
    if (buf == nullptr)
        return false;
    peer->state |= WLAN_PEER_ST_ASSOC_DEFER;
    wlan_peer_assoc_conf_msg_fill(peer, static_cast<uint8_t *>(buf));
    cmnos_thread_msg_post(t);
    return true;
}

static const wlan_peer_assoc_ops k_default_ops = {
    wlan_vdev_get,
    default_peer_find,
    wal_peer_set_param_active,
    default_event_send,
    default_kickout,
    default_rc_post,
    wal_peer_tid_setup,
    default_vdev_notify,
    wlan_peer_history_add,
    wlan_set_listen_interval,
    wlan_vdev_set_he_ops,
    RATE_EnableCCKRatesInHTMode,
    default_dev_get,
    wlan_pdev_set_greenap_cmd,
    wlan_peer_ibss_recompute,
    default_conf_post,
};
static const wlan_peer_assoc_ops *g_ops = &k_default_ops;
/* A neighbour of the current table, or its default when a stand-in table
 * leaves it out. */
#define ASSOC_OP(m) (g_ops->m != nullptr ? g_ops->m : k_default_ops.m)

void wlan_peer_assoc_ops_set(const wlan_peer_assoc_ops *ops)
{
    g_ops = ops != nullptr ? ops : &k_default_ops;
}

const wlan_peer_assoc_ops *wlan_peer_assoc_ops_get(void)
{
    return g_ops;
}

/* ---- reading the command -------------------------------------------------------------- */

/* A word of the fixed part, 0 past what the host sent. */
static inline uint32_t tw(const wmi_tlv_view &v, uint32_t off)
{
    return wmi_tlv_view_word(v, off);
}

/* An array TLV: its elements and how many there are. */
static uint32_t arr_count(const wmi_parsed_ent *e)
{
    return (e == nullptr || e->value == nullptr) ? 0u : e->count;
}

static uint32_t min3(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t m = a < b ? a : b;
    return m < c ? m : c;
}

/* ---- derived values ------------------------------------------------------------------- */

uint32_t wlan_peer_assoc_partial_aid(uint32_t is_ap, uint32_t aid, const uint8_t vdev_mac[6],
                                     const uint8_t peer_mac[6])
{
    if (is_ap) {
        uint32_t b5 = vdev_mac[5];
        return (aid + ((b5 ^ (b5 >> 4)) << 5)) % 512u;
    }
    /* The BSSID's bits 39-47. */
    return ((uint32_t)peer_mac[5] << 1 | (uint32_t)peer_mac[4] >> 7) & 0x1FFu;
}

uint32_t wlan_peer_assoc_mpdu_density_code(uint32_t usec)
{
    switch (usec) {
    case 1: return 3;
    case 2: return 4;
    case 4: return 5;
    case 8: return 6;
    case 16: return 7;
    default: return 0;
    }
}

static const uint8_t k_limited_ouis[][3] = {
    {0x60, 0xa4, 0x4c}, {0x00, 0x0c, 0x6e}, {0x00, 0x0e, 0xa6}, {0x00, 0x11, 0x2f}, {0x00, 0x11, 0xd8},
    {0x00, 0x13, 0xd4}, {0x00, 0x15, 0xf2}, {0x00, 0x17, 0x31}, {0x00, 0x18, 0xf3}, {0x00, 0x1a, 0x92},
    {0x00, 0x1b, 0xfc}, {0x00, 0x1d, 0x60}, {0x00, 0x1e, 0x8c}, {0x00, 0x1f, 0xc6}, {0x00, 0x22, 0x15},
    {0x00, 0x23, 0x54}, {0x00, 0x24, 0x8c}, {0x00, 0x26, 0x18}, {0x00, 0xe0, 0x18}, {0x08, 0x60, 0x6e},
    {0x10, 0xbf, 0x48}, {0x10, 0xc3, 0x7b}, {0x14, 0xda, 0xe9}, {0x20, 0xcf, 0x30}, {0x30, 0x85, 0xa9},
    {0x40, 0x16, 0x7e}, {0x48, 0x5b, 0x39}, {0x50, 0x46, 0x5d}, {0x54, 0x04, 0xa6}, {0x74, 0xd0, 0x2b},
    {0x78, 0x24, 0xaf}, {0x90, 0xe6, 0xba}, {0xac, 0x22, 0x0b}, {0xbc, 0xae, 0xc5}, {0xbc, 0xee, 0x7b},
    {0xc8, 0x60, 0x00}, {0xd8, 0x50, 0xe6}, {0xe0, 0x3f, 0x49}, {0xe0, 0xcb, 0x4e}, {0xf4, 0x6d, 0x04},
    {0x54, 0xa0, 0x50}, {0xf8, 0x32, 0xe4}, {0xf0, 0x79, 0x59}, {0xd0, 0x17, 0xc2}, {0xb0, 0x6e, 0xbf},
    {0xac, 0x9e, 0x17}, {0x9c, 0x5c, 0x8e}, {0x88, 0xd7, 0xf6}, {0x70, 0x8b, 0xcd}, {0x70, 0x4d, 0x7b},
    {0x60, 0x45, 0xcb}, {0x38, 0xd5, 0x47}, {0x38, 0x2c, 0x4a}, {0x34, 0x97, 0xf6}, {0x30, 0x5a, 0x3a},
    {0x2c, 0xfd, 0xa1}, {0x2c, 0x56, 0xdc}, {0x2c, 0x4d, 0x54}, {0x1c, 0xb7, 0x2c}, {0x1c, 0x87, 0x2c},
    {0x14, 0xdd, 0xa9}, {0x10, 0x7b, 0x44}, {0x08, 0x62, 0x66}, {0x00, 0x1a, 0x83}, {0x00, 0x05, 0xfc},
};
static_assert(sizeof(k_limited_ouis) / 3 == 65, "65 OUIs");

bool wlan_peer_assoc_oui_limited(const uint8_t mac[6])
{
    for (const auto &o : k_limited_ouis)
        if (mac[0] == o[0] && mac[1] == o[1] && mac[2] == o[2])
            return true;
    return false;
}

/* Rate-set bits: the four CCK rates first, then the eight OFDM rates. */
static const uint8_t k_legacy_rates[12] = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108};

uint32_t wlan_peer_assoc_legacy_rate_set(const uint8_t *rates, uint32_t n)
{
    uint32_t set = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t r = rates[i] & 0x7Fu;   /* the basic-rate bit does not matter here */
        for (uint32_t b = 0; b < 12; b++)
            if (k_legacy_rates[b] == r)
                set |= 1u << b;
    }
    return set;
}

/* Bandwidth index of a phymode: 0 20, 1 40, 2 80, 3 160 (and 80+80), 4 320 MHz. */
static uint32_t phymode_bw(uint32_t pm)
{
    static const uint8_t bw[33] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 0, 1, 2, 3, 3, 0,
                                   1, 2, 3, 3, 0, 1, 2, 0, 1, 2, 3, 3, 4, 4, 0, 1};
    return pm < 33u ? bw[pm] : 0u;
}

/* EHT MCS-NSS records a phymode needs. */
static uint32_t eht_records_needed(uint32_t pm)
{
    static const uint8_t need[9] = {1, 1, 1, 2, 2, 3, 3, 1, 1};
    return (pm >= 24u && pm < 33u) ? need[pm - 24u] : 1u;
}

/* Off: an HE peer whose VHT transmit record has bits 16 and 24 set gets
 * WAL parameter 92. */
static uint32_t g_vht_quirk_switch;

/* ---- the confirmation ------------------------------------------------------------------- */

void wlan_peer_assoc_conf_send(uint32_t vdev_id, const uint8_t mac[6], uint32_t status)
{
    uint8_t p[WLAN_PEER_ASSOC_CONF_LEN];
    uint32_t w[2];
    wlan_wmi_mac_addr_to_wmi(mac, w);
    wmi_le32_put(p, WLAN_PEER_ASSOC_CONF_TAG << 16 | (WLAN_PEER_ASSOC_CONF_LEN - 4u));
    wmi_le32_put(p + 4, vdev_id);
    wmi_le32_put(p + 8, w[0]);
    wmi_le32_put(p + 12, w[1]);
    wmi_le32_put(p + 16, status);
    g_ops->event_send(WMI_PEER_ASSOC_CONF_EVENTID, p, sizeof(p));
}

void wlan_peer_assoc_conf_msg_fill(const wlan_peer *peer, uint8_t *buf)
{
    memset(buf, 0, WLAN_PEER_ASSOC_CONF_MSG_LEN);
    size_t n = sizeof(wlan_peer) < WLAN_PEER_ASSOC_CONF_MSG_LEN ? sizeof(wlan_peer) : WLAN_PEER_ASSOC_CONF_MSG_LEN;
    memcpy(buf, peer, n);
}

void wlan_peer_assoc_conf_msg_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    /* The copy must reach past the vdev pointer and the address. */
    if (payload == nullptr || length < offsetof(wlan_peer, mac) + 6u)
        return;
    wlan_peer copy;
    memset(&copy, 0, sizeof(copy));
    memcpy(&copy, payload, length < sizeof(copy) ? length : sizeof(copy));
    if (copy.vdev == nullptr)
        return;
    wlan_peer *live = g_ops->peer_find(copy.vdev, copy.mac);
    if (live != nullptr)
        live->state &= (uint8_t)~WLAN_PEER_ST_ASSOC_DEFER;
    wlan_peer_assoc_conf_send(copy.vdev->vdev_id, copy.mac, WLAN_PEER_ASSOC_OK);
}

/* ---- the handler -------------------------------------------------------------------------- */

static void set_param(wal_peer *wp, uint32_t id, uint32_t value)
{
    g_ops->set_param(wp, id, value);
}

static uint32_t bit(uint32_t w, uint32_t b)
{
    return (w >> b) & 1u;
}

/* The parameters taken from command fields. */
static void program_field_params(wal_peer *wp, const wmi_tlv_view &fx, const wlan_peer *peer, uint32_t ampdu_exp,
                                 uint32_t ml_word)
{
    const uint32_t f = peer->peer_flags, xf = peer->ext_flags;
    const uint32_t he_mac = tw(fx, PA_HE_MAC), he_ext = tw(fx, PA_HE_CAP_EXT);
    const uint32_t hp0 = tw(fx, PA_HE_PHY), hp1 = tw(fx, PA_HE_PHY + 4), hp2 = tw(fx, PA_HE_PHY + 8);
    const uint32_t em0 = tw(fx, PA_EHT_MAC), ep0 = tw(fx, PA_EHT_PHY), ep1 = tw(fx, PA_EHT_PHY + 4),
                   ep2 = tw(fx, PA_EHT_PHY + 8);
    set_param(wp, 0, bit(f, 1));
    if (f & (PA_F_HT | PA_F_VHT | PA_F_HE) || (xf & PA_XF_EHT))
        set_param(wp, WPP_AMPDU_EXP, ampdu_exp);
    /* An HT, VHT, HE or EHT peer aggregates and takes block-ack sessions. */
    wal_ba_peer_caps_set(wp,
                         (f & (PA_F_HT | PA_F_VHT | PA_F_HE) || (xf & PA_XF_EHT)) ? 1u : 0u,
                         (f & PA_F_HE) ? 1u : 0u,
                         (xf & PA_XF_EHT) ? 1u : 0u);
    /* Bits 10-11 of the HE MAC capabilities: the padding a Trigger gives
     * the station to prepare its answer. */
    wp->trig_mac_pad = (f & PA_F_HE) ? (uint8_t)((he_mac >> 10) & 3u) : 0u;
    set_param(wp, 3, (f & PA_F_VHT) ? 1u : 0u);
    set_param(wp, 7, (f & PA_F_AUTH) ? 2u : 1u);
    set_param(wp, 19, bit(f, 2));
    set_param(wp, 20, bit(f, 4));
    set_param(wp, 48, bit(f, 31));
    set_param(wp, 29, peer->aid);
    set_param(wp, 43, peer->nss);
    set_param(wp, 65, he_mac);
    set_param(wp, 66, he_ext);
    set_param(wp, 72, bit(hp1, 21));
    set_param(wp, 74, em0);
    set_param(wp, 76, bit(f, 27));
    set_param(wp, 82, bit(hp2, 1));
    set_param(wp, 83, bit(hp2, 2));
    set_param(wp, 84, bit(hp2, 3));
    set_param(wp, 86, bit(hp2, 10));
    set_param(wp, 91, bit(hp2, 13));
    set_param(wp, 85, (hp0 >> 1) & 0x7Fu);
    set_param(wp, 87, bit(he_ext, 11));
    set_param(wp, 89, bit(f, 14));
    set_param(wp, 94, tw(fx, PA_W164));
    set_param(wp, 95, (hp0 >> 8) & 0xFu);
    set_param(wp, 96, bit(tw(fx, PA_W168), 0));
    set_param(wp, 102, bit(ep1, 9));
    set_param(wp, 103, bit(ep0, 2));
    set_param(wp, 106, bit(ep2, 4));
    set_param(wp, 108, (xf & PA_XF_BIT2) ? 1u : 0u);
    set_param(wp, 114, ml_word);
    set_param(wp, 122, 0);
    set_param(wp, 123, bit(xf, 4));
    set_param(wp, 124, bit(xf, 5));
}

/* An AP's newly associated station: the vdev's first one takes the MAC
 * out of GreenAP when the MAC runs it. */
static void count_assoc_sta(wlan_vdev *vdev)
{
    if (vdev->assoc_sta_cnt != 0xFFu)
        vdev->assoc_sta_cnt++;
    vdev->has_clients = 1;
    wlan_ctx *dev = ASSOC_OP(dev_get)(vdev);
    if (dev == nullptr)
        return;
    dev->assoc_sta_cnt++;
    if (vdev->assoc_sta_cnt != 1u)
        return;
    wlan_pdev *pdev = wlan_get_pdev(dev, vdev->mac_id);
    if (pdev != nullptr && (pdev->feature_flags & 1u))
        ASSOC_OP(greenap)(pdev, WLAN_PEER_ASSOC_GAP_STATE, WLAN_PEER_ASSOC_GAP_MODE, WLAN_PEER_ASSOC_GAP_OPTION);
}

/* What the handler's steps share: the command's fields and what the
 * earlier steps derived from them. */
struct assoc_ctx {
    const wmi_parsed_ent *cmd;
    wmi_tlv_view fx;
    wmi_tlv_view ml;
    uint32_t vdev_id, chan, mac_lo, mac_hi;
    uint8_t mac[6];
    wlan_vdev *vdev;
    wlan_peer *peer;
    wal_peer *wp;
    bool is_ap, is_sta, use_6g, was_assoc;
    uint32_t flags, xf, caps6g, htcap, phymode, err, exp, n_ht_cmd;
    rc_peer_params blk;
    uint8_t limits[WLAN_PEER_ASSOC_RATE_LIMITS_LEN];
};

/* The vdev, its channel and the peer: false when the command ends here
 * (a peer that cannot associate is answered with a failure). */
static bool assoc_find_peer(assoc_ctx &a)
{
    const wmi_tlv_view &fx = a.fx;
    uint32_t &vdev_id = a.vdev_id, &chan = a.chan, &mac_lo = a.mac_lo, &mac_hi = a.mac_hi;
    uint8_t *mac = a.mac;
    wlan_vdev *&vdev = a.vdev;
    wlan_peer *&peer = a.peer;
    vdev_id = tw(fx, PA_VDEV_ID);
    vdev = g_ops->vdev_get(vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) || vdev->bss_info == nullptr ||
        vdev->bss_info->chan_mhz == 0)
        return false;
    chan = vdev->bss_info->chan_mhz;
    mac_lo = tw(fx, PA_MAC_LO);
    mac_hi = tw(fx, PA_MAC_HI);
    for (int i = 0; i < 4; i++)
        mac[i] = (uint8_t)(mac_lo >> (8 * i));
    mac[4] = (uint8_t)mac_hi;
    mac[5] = (uint8_t)(mac_hi >> 8);

    peer = g_ops->peer_find(vdev, mac);
    if (peer == nullptr || (peer->state & WLAN_PEER_ST_DEL_IN_PROG) || peer->wal_peer_ptr == nullptr ||
        (peer->wal_peer_ptr->flags & WAL_PEER_F_DELETE_IN_PROGRESS)) {
        WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_ERR,
                 "PEER_ASSOC peer not found or being deleted vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x",
                 vdev_id, mac_lo, mac_hi & 0xFFFFu);
        wlan_peer_assoc_conf_send(vdev_id, mac, WLAN_PEER_ASSOC_FAIL);
        return false;
    }
    a.ml = wmi_tlv_view_of(&a.cmd[WLAN_PEER_ASSOC_ENT_ML]);
    const bool has_ml = a.ml.p != nullptr && arr_count(&a.cmd[WLAN_PEER_ASSOC_ENT_ML]) != 0;
    if (peer->peer_type == WLAN_PEER_TYPE_BRIDGE && !has_ml) {
        /* One answer per command: the failure is the answer. */
        WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_ERR, "peer_assoc for bridge peer failed peer = 0x%x \n",
                 (uint32_t)(uintptr_t)peer);
        wlan_peer_assoc_conf_send(vdev_id, mac, WLAN_PEER_ASSOC_FAIL);
        return false;
    }
    a.wp = peer->wal_peer_ptr;
    a.is_ap = vdev->ic_opmode == WLAN_IC_OPMODE_AP;
    a.is_sta = vdev->ic_opmode == WLAN_IC_OPMODE_STA;
    return true;
}

/* The mode value, the 6 GHz rule, an AP's HE channel widths and the
 * phymode checked against the flags (a mismatch is overridden and kept
 * in err). */
static void assoc_check_flags(assoc_ctx &a)
{
    const wmi_tlv_view &fx = a.fx;
    wlan_peer *peer = a.peer;
    const uint32_t chan = a.chan;
    const bool is_ap = a.is_ap;
    uint32_t &flags = a.flags, &phymode = a.phymode, &err = a.err;
    /* Mode value. */
    if (tw(fx, PA_MODE) > 26u)
        peer->state |= WLAN_PEER_ST_ASSOC_SET;

    flags = tw(fx, PA_FLAGS);
    a.xf = tw(fx, PA_EXT_FLAGS);
    const uint32_t xf = a.xf;
    a.caps6g = tw(fx, PA_6G_CAPS);
    const uint32_t he_phy0 = tw(fx, PA_HE_PHY);

    /* The 6 GHz rule. */
    const bool he_only = (flags & PA_F_HE) && !(flags & (PA_F_HT | PA_F_VHT));
    a.use_6g = he_only || (xf & PA_XF_6G) || (chan >= 5925u && chan <= 7125u);

    /* HE channel widths on an AP. */
    if (is_ap && (flags & PA_F_HE)) {
        if (chan > 2999u) {
            if (!(he_phy0 & (1u << 2)))
                flags &= ~(PA_F_40 | PA_F_80 | PA_F_AUTH);
            if (!(he_phy0 & ((1u << 3) | (1u << 4))))
                flags &= ~PA_F_160;
        } else if (!(he_phy0 & (1u << 1))) {
            flags &= ~PA_F_40;
        }
    }

    /* Phymode against the flags. */
    phymode = tw(fx, PA_PHYMODE);
    err = 0;
    if (phymode >= 4u && phymode <= 7u && !(flags & PA_F_HT))
        err = 3;
    else if (phymode >= 8u && phymode <= 15u && !(flags & PA_F_VHT))
        err = 2;
    else if (phymode >= 16u && phymode <= 23u && !(flags & PA_F_HE))
        err = 1;
    if (err != 0) {
        const uint32_t orig_pm = phymode, orig_flags = flags;
        if (chan > 2999u)
            phymode = (flags & PA_F_VHT) ? 8u : (flags & PA_F_HT) ? 4u : 0u;
        else
            phymode = (flags & PA_F_VHT) ? 11u : (flags & PA_F_HT) ? 5u : 2u;
        flags &= ~PA_F_OVERRIDE_CLEAR;
        WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_ERR,
                 "PEER_ASSOC Overridding phymode. Orig phy %d, new phy %d. Orig flag 0x%x, new flag 0x%x. Error:%d",
                 orig_pm, phymode, orig_flags, flags, err);
    }

    /* An HT peer without HT capability bit 1 on an AP. */
    a.htcap = tw(fx, PA_HT_CAPS) & 0xFFFFu;
    const uint32_t htcap = a.htcap;
    if (is_ap && (flags & PA_F_HT) && !(htcap & 0x2u))
        flags &= ~PA_F_OVERRIDE_CLEAR;
}

/* Copies the checked fields into the peer. */
static void assoc_copy_to_peer(assoc_ctx &a)
{
    const wmi_tlv_view &fx = a.fx;
    wlan_peer *peer = a.peer;
    const uint32_t flags = a.flags, xf = a.xf, caps6g = a.caps6g, htcap = a.htcap;
    const bool use_6g = a.use_6g;
    static const uint8_t k_6g_density_us[8] = {0, 1, 1, 1, 2, 4, 8, 16};
    peer->aid = (uint16_t)tw(fx, PA_AID);
    peer->peer_flags = flags;
    peer->capinfo = (uint16_t)tw(fx, PA_CAPINFO);
    peer->htcap = (uint16_t)htcap;
    peer->vhtcap = tw(fx, PA_VHT_CAPS);
    peer->ext_flags = xf;
    peer->mpdu_density = use_6g ? k_6g_density_us[caps6g & 7u] : tw(fx, PA_MPDU_DENSITY);
    peer->nss = (uint8_t)tw(fx, PA_NSS);
}

/* The A-MPDU length exponent and the peer's largest A-MPDU. */
static void assoc_ampdu_exp(assoc_ctx &a)
{
    const wmi_tlv_view &fx = a.fx;
    wlan_peer *peer = a.peer;
    const uint32_t flags = a.flags, xf = a.xf, caps6g = a.caps6g;
    const bool use_6g = a.use_6g;
    uint32_t &exp = a.exp;
    exp = 0;
    if (use_6g) {
        exp = (caps6g >> 3) & 7u;
    } else if (flags & (PA_F_VHT | PA_F_HT)) {
        const uint32_t v = tw(fx, PA_MAX_AMPDU) + 1u;
        const uint32_t sig = v == 0 ? 0u : 32u - (uint32_t)__builtin_clz(v);
        uint32_t e = (uint8_t)(sig - 14u);
        const uint32_t cap = (flags & PA_F_VHT) ? 7u : 3u;
        exp = e > cap ? cap : e;
    }
    if (xf & PA_XF_EHT) {
        exp += ((tw(fx, PA_HE_MAC) >> 27) & 3u) + bit(tw(fx, PA_EHT_MAC), 8);
        if (exp > 10u)
            exp = 10u;
    } else if (flags & PA_F_HE) {
        exp += (tw(fx, PA_HE_MAC) >> 27) & 3u;
        if (exp > 9u)
            exp = 9u;
    }
    peer->max_ampdu_len = (1u << (13u + exp)) - 1u;
}

/* The rate sets: legacy, HT, VHT, and the HE and EHT capabilities and
 * MCS records, into the rate-control block. */
static void assoc_rates(assoc_ctx &a)
{
    const wmi_tlv_view &fx = a.fx;
    const wmi_parsed_ent *cmd = a.cmd;
    wlan_peer *peer = a.peer;
    wal_peer *wp = a.wp;
    const uint32_t flags = a.flags, xf = a.xf, phymode = a.phymode, htcap = a.htcap;
    rc_peer_params &blk = a.blk;
    const uint32_t n_legacy = tw(fx, PA_NUM_LEGACY);
    a.n_ht_cmd = tw(fx, PA_NUM_HT);
    const uint32_t n_ht_cmd = a.n_ht_cmd;
    uint32_t he_mcs_quirk = 0;
    if (n_legacy <= WLAN_PEER_ASSOC_MAX_LEGACY) {
        const wmi_parsed_ent *le = &cmd[WLAN_PEER_ASSOC_ENT_LEGACY];
        const uint32_t nl = n_legacy < arr_count(le) ? n_legacy : arr_count(le);
        if (nl != 0)
            blk.legacy_rate_set = wlan_peer_assoc_legacy_rate_set(static_cast<const uint8_t *>(le->value), nl);
        const wmi_parsed_ent *he_ = &cmd[WLAN_PEER_ASSOC_ENT_HT];
        const uint32_t nh = min3(n_ht_cmd, WLAN_PEER_ASSOC_MAX_HT, arr_count(he_));
        for (uint32_t i = 0; i < nh; i++) {
            const uint8_t idx = static_cast<const uint8_t *>(he_->value)[i];
            if (idx >= WLAN_PEER_ASSOC_HT_MCS_BITS)
                continue;   /* outside the 80-bit bitmap */
            blk.ht_mcs_set[idx / 8u] |= (uint8_t)(1u << (idx % 8u));
        }
        const wmi_tlv_view vht = wmi_tlv_view_of(&cmd[WLAN_PEER_ASSOC_ENT_VHT]);
        blk.vht_rx_mcs_map = tw(vht, 8);
        blk.vht_tx_mcs_map = tw(vht, 16);
        if (!g_vht_quirk_switch && vht.p != nullptr && (tw(vht, 12) & 0x01010000u) == 0x01010000u)
            set_param(wp, WPP_HE_MCS_QUIRK, 1);
        uint32_t ht_lo = (uint32_t)blk.ht_mcs_set[0] | (uint32_t)blk.ht_mcs_set[1] << 8 |
                         (uint32_t)blk.ht_mcs_set[2] << 16 | (uint32_t)blk.ht_mcs_set[3] << 24;
        WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO,
                 "PEER_ASSOC ni_legacy_rate_set= 0x%x ht_caps=0x%x vht_caps=0x%x vht_mcs_set=0x%x ht_mcs_set= 0x%x",
                 blk.legacy_rate_set, htcap, peer->vhtcap, blk.vht_rx_mcs_map, ht_lo);

        if (flags & PA_F_HE) {
            blk.he_mac_cap[0] = tw(fx, PA_HE_MAC);
            for (uint32_t i = 0; i < 3; i++)
                blk.he_phy_cap[i] = tw(fx, PA_HE_PHY + 4u * i);
            blk.he_cap_ext = tw(fx, PA_HE_WORD2);
            const wmi_parsed_ent *hr = &cmd[WLAN_PEER_ASSOC_ENT_HE];
            const uint32_t nrec = min3(tw(fx, PA_NUM_HE_MCS), WLAN_PEER_ASSOC_MAX_HE, arr_count(hr));
            const uint32_t need = phymode == 19u ? 3u : phymode == 20u ? 2u : 1u;
            if (nrec >= need) {
                const uint8_t *r = static_cast<const uint8_t *>(hr->value);
                uint32_t nss160 = 0;
                for (uint32_t i = 0; i < nrec; i++) {
                    const uint32_t rx = wmi_le32_get(r + i * WLAN_PEER_ASSOC_MCS_REC_LEN + 8);
                    const uint32_t tx = wmi_le32_get(r + i * WLAN_PEER_ASSOC_MCS_REC_LEN + 12);
                    if (i < 2)
                        blk.he_mcs_nss[i] = (rx & 0xFFFFu) | tx << 16;
                    for (uint32_t s = 0; s < 2; s++)
                        if (((rx >> (2 * s)) & 3u) == 2u || ((tx >> (2 * s)) & 3u) == 2u)
                            he_mcs_quirk = 1;
                    /* Streams usable at 160 MHz. */
                    if ((phymode == 20u && i == 1) || (phymode == 19u && i == 2)) {
                        while (nss160 < 8u && ((rx >> (2 * nss160)) & 3u) != 3u)
                            nss160++;
                        WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO,
                                 "HE160NSS : 160_mcs_nss_set %d, 160_mcs_nss_map %x", nss160, rx);
                    }
                }
                set_param(wp, WPP_HE_MCS_QUIRK, he_mcs_quirk);
                if (nss160 != 0) {
                    blk.nss_160 = (uint8_t)nss160;
                    peer->assoc_state = (uint16_t)((peer->assoc_state & ~0x3F0u) | (((1u << nss160) - 1u) & 0x3Fu) << 4);
                }
            }
        }
        if (xf & PA_XF_EHT) {
            for (uint32_t i = 0; i < 2; i++) {
                blk.eht_mac_cap[i] = tw(fx, PA_EHT_MAC + 4u * i);
                WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO, "PEER_ASSOC peer_eht_cap_mac[%d] = 0x%x", i,
                         blk.eht_mac_cap[i]);
            }
            for (uint32_t i = 0; i < 3; i++) {
                const uint32_t w = tw(fx, PA_EHT_PHY + 4u * i);
                if (i < 2)
                    blk.eht_phy_cap[i] = w;
                WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO, "PEER_ASSOC peer_eht_cap_phy[%d] = 0x%x", i, w);
            }
            const wmi_parsed_ent *er = &cmd[WLAN_PEER_ASSOC_ENT_EHT];
            const uint32_t n = arr_count(er) < WLAN_PEER_ASSOC_MAX_EHT ? arr_count(er) : WLAN_PEER_ASSOC_MAX_EHT;
            if (n >= eht_records_needed(phymode)) {
                const uint8_t *r = static_cast<const uint8_t *>(er->value);
                /* Only the records the command carried are logged. */
                for (uint32_t i = 0; i < n; i++) {
                    const uint32_t rx = wmi_le32_get(r + i * WLAN_PEER_ASSOC_MCS_REC_LEN + 8);
                    const uint32_t tx = wmi_le32_get(r + i * WLAN_PEER_ASSOC_MCS_REC_LEN + 12);
                    if (i < 2)
                        blk.eht_mcs_nss[i] = rx;
                    WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO,
                             "PEER_ASSOC :eht_mcs_nss_set.map[%d].(tx,rx)=(0x%x, 0x%x)", i, tx, rx);
                }
            }
            set_param(wp, WPP_HE_MCS_QUIRK, 0);
            set_param(wp, WPP_EHT_93, 0);
        }
    }
    /* Phymode 15: the host gives the 160 MHz streams. */
    if (phymode == 15u) {
        const uint32_t w80 = tw(fx, PA_NSS_160);
        if (w80 & 0x80000000u) {
            const uint32_t n = (w80 & 7u) + 1u;
            blk.nss_160 = (uint8_t)n;
            peer->assoc_state = (uint16_t)((peer->assoc_state & ~0x3F0u) | (((1u << n) - 1u) & 0x3Fu) << 4);
        }
    }
}

/* Logs the command and marks the peer associated. */
static void assoc_mark_associated(assoc_ctx &a)
{
    wlan_peer *peer = a.peer;
    const uint32_t mac_lo = a.mac_lo, mac_hi = a.mac_hi, n_ht_cmd = a.n_ht_cmd, flags = a.flags, phymode = a.phymode,
                   exp = a.exp, vdev_id = a.vdev_id, chan = a.chan;
    WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO,
             "PEER_ASSOC cmd for mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x, num_peer_ht_rates=%d, ni_flags=0x%x "
             "phymode(8)|auth_mode(8)=0x%x nss=0x%x mpdudensity=%d a_mpdu_exp=%d vdev_id|peer_id|channel_mhz=0x%x",
             mac_lo, mac_hi & 0xFFFFu, n_ht_cmd, flags, (phymode & 0xFFu) << 8, peer->nss, peer->mpdu_density, exp,
             vdev_id << 24 | (uint32_t)(peer->sw_peer_id & 0xFFu) << 16 | (chan & 0xFFFFu));
    a.was_assoc = (peer->assoc_state & 0xFu) == 3u;
    peer->assoc_state = (uint16_t)((peer->assoc_state & ~0xFu) | 3u);
}

/* Programs the WAL peer: the command's fields, the partial AID, density,
 * generations, largest MPDU, rate limits, operating-mode indication, HE
 * operation, beamforming roles, TIDs and listen interval. */
static void assoc_program_wal_peer(assoc_ctx &a)
{
    const wmi_tlv_view &fx = a.fx;
    wlan_vdev *vdev = a.vdev;
    wlan_peer *peer = a.peer;
    wal_peer *wp = a.wp;
    const uint8_t *mac = a.mac;
    const uint32_t flags = a.flags, xf = a.xf, caps6g = a.caps6g, htcap = a.htcap, phymode = a.phymode;
    const bool use_6g = a.use_6g, is_ap = a.is_ap, is_sta = a.is_sta;
    uint8_t *limits = a.limits;
    program_field_params(wp, fx, peer, a.exp, tw(a.ml, 8));
    const wal_vdev *wv = vdev->wal_vdev_ptr;
    if (bit(flags, 17) && wv != nullptr && (wv->vdev_type == 2u || wv->vdev_type == 3u))
        set_param(wp, 10, 1);
    ASSOC_OP(history_add)(WLAN_PEER_HIST_ASSOC, mac, peer->peer_type, vdev);
    set_param(wp, WPP_PARTIAL_AID, wlan_peer_assoc_partial_aid(is_ap, peer->aid, vdev->mac_addr, mac));
    set_param(wp, WPP_MPDU_DENSITY, wlan_peer_assoc_mpdu_density_code(peer->mpdu_density));
    const uint32_t gen = ((flags & PA_F_HT) ? 1u : 0u) | ((flags & PA_F_VHT) ? 2u : 0u) |
                         ((flags & PA_F_HE) ? 4u : 0u) | ((xf & PA_XF_EHT) ? 8u : 0u);
    if (gen != 0)
        set_param(wp, WPP_GEN_BITMAP, gen);
    set_param(wp, 39, bit(flags, 13));
    set_param(wp, 40, bit(flags, 26));
    set_param(wp, 41, bit(flags, 30));
    if (xf & PA_XF_EHT)
        set_param(wp, 42, bit(xf, 1));

    uint32_t max_mpdu;
    if (use_6g) {
        static const uint16_t k6[4] = {3839, 7935, 11454, 0};
        max_mpdu = k6[(caps6g >> 6) & 3u];
    } else if (flags & PA_F_VHT) {
        max_mpdu = (peer->vhtcap & 1u) ? 7935u : (peer->vhtcap & 2u) ? 11454u : 3839u;
    } else if (flags & PA_F_HT) {
        max_mpdu = (htcap & (1u << 11)) ? 4065u : 3839u;
    } else {
        max_mpdu = 2276u;
    }
    if (max_mpdu != 0)
        set_param(wp, WPP_MAX_MPDU, max_mpdu);
    if ((flags & PA_F_VHT) && peer->nss == 3u && wlan_peer_assoc_oui_limited(mac) && max_mpdu > MAX_MPDU_OUI_LIMIT)
        set_param(wp, WPP_MAX_MPDU, MAX_MPDU_OUI_LIMIT);

    /* Rate limits: every entry to its default, then the host's block. */
    for (uint32_t i = 0; i < sizeof(limits); i++)
        limits[i] = (PA_RATE_LIMITS + i < fx.len) ? fx.p[PA_RATE_LIMITS + i] : 0u;
    for (uint32_t pass = 0; pass < 2; pass++)
        for (uint32_t s = 0; s < 8u; s++)
            for (uint32_t e = 0; e < 5u; e++)
                set_param(wp, WPP_RATE_LIMIT, s << 16 | e << 8 | (pass ? limits[s * 5u + e] : 0u));

    set_param(wp, 56, ((flags & PA_F_HT) && !(flags & (PA_F_VHT | PA_F_HE))) ? 1u : 0u);
    set_param(wp, 99, phymode == 2u ? 1u : 0u);
    set_param(wp, 100, (phymode == 0u || phymode == 1u || phymode == 3u) ? 1u : 0u);

    /* Operating-mode indication. */
    const uint32_t bw = phymode_bw(phymode);
    const uint32_t nss_m1 = peer->nss != 0 ? (peer->nss - 1u) & 7u : 0u;
    const uint32_t er_su_dis = bit(tw(fx, PA_HE_OPS), 16);
    set_param(wp, WPP_OMI, nss_m1 | (bw & 3u) << 3 | nss_m1 << 6 | er_su_dis << 9);
    set_param(wp, 101, bw >> 2);
    WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO, "Assoc OMI: NSS=0x%x BW=0x%x er_su_disable=0x%x", nss_m1,
             bw, er_su_dis);
    if (is_sta && (flags & PA_F_HE)) {
        /* The AP's HE operation sets the station vdev's BSS colour, PE
         * duration and RTS threshold. */
        const uint32_t he_mac = tw(fx, PA_HE_MAC);
        ASSOC_OP(vdev_he_ops)(vdev, tw(fx, PA_HE_OPS));
        if (peer->peer_type == WLAN_PEER_TYPE_BSS && bit(he_mac, 19))
            set_param(wp, 73, 1);
    }

    /* Beamforming: the peer's MU roles (the SU dimensions need the vdev's
     * own beamforming settings). */
    if (flags & PA_F_VHT) {
        set_param(wp, 36, bit(peer->vhtcap, 19));
        set_param(wp, 37, bit(peer->vhtcap, 20));
        if (flags & PA_F_160)
            set_param(wp, 60, bit(peer->vhtcap, 20));
    }
    WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_INFO, "wlan_set_peer_vht_txbf_cap vht_caps: %x", peer->vhtcap);
    g_ops->tid_setup(wp);
    if (vdev->bss_peer == peer)
        ASSOC_OP(listen_interval)(vdev, tw(fx, PA_LISTEN_INTVAL));
}

/* ---- multi-link set-up ------------------------------------------------------------------- */

/* The ML BSS's partner links, once, from the host's records, else from the
 * vdevs that share the vdev's MLD address. */
static void assoc_mlo_partner_links(assoc_ctx &a, mlomgr_ml_bss *b)
{
    if (b == nullptr || b->props.valid_logical != 0) {
        WLAN_LOG(PEER_ASSOC_LOG_MODULE,
                 PEER_ASSOC_LOG_INFO,
                 "wlan_vdev_mlo_handle_peer_assoc_partner_links already initilized or ml_bss is null");
        return;
    }
    static const uint8_t zero[6] = {};
    if (memcmp(b->mld_addr, zero, 6) == 0) {
        WLAN_LOG(
            PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_ERR, "wlan_vdev_mlo_handle_peer_assoc_partner_links: bss_id is 0");
        return;
    }
    const wmi_parsed_ent *pl = &a.cmd[WLAN_PEER_ASSOC_ENT_PARTNER];
    const uint32_t n = pl->value != nullptr ? pl->count : 0u;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = static_cast<const uint8_t *>(pl->value) + i * WLAN_PEER_ASSOC_PARTNER_LEN;
        const uint32_t vdev_id = wmi_le32_get(e + 4), link_id = wmi_le32_get(e + 8), mhz = wmi_le32_get(e + 12),
                       ieee = wmi_le32_get(e + 16);
        WLAN_LOG(PEER_ASSOC_LOG_MODULE,
                 PEER_ASSOC_LOG_INFO,
                 "peer_assoc_partner_links from host: vdevid %d link_id:%d, mhz:%d, ieee_link_id:%d",
                 vdev_id,
                 link_id,
                 mhz,
                 ieee);
        mlomgr_link_prop pe;
        memset(&pe, 0, sizeof(pe));
        pe.ieee_link_id = (uint8_t)ieee;
        pe.chan_mhz = (uint16_t)mhz;
        pe.link_state = 1;
        (void)mlomgr_set_link_props(b, link_id, &pe);
    }
    if (n != 0)
        return;
    const uint32_t partners = wlan_vdev_mlo_partner_bitmap(a.vdev_id) | (1u << a.vdev_id);
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        if (!(partners & (1u << id)))
            continue;
        const wlan_vdev *v = g_ops->vdev_get(id);
        const int32_t link_id = mlomgr_vdev_logical_link_id(v);
        if (v == nullptr || link_id < 0)
            continue;
        const uint32_t mhz = v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
        const mlomgr_ml_link *l = mlomgr_link_by_index(b, (uint32_t)link_id);
        const uint32_t ieee = l != nullptr ? l->hw_link_id : 0u;
        WLAN_LOG(PEER_ASSOC_LOG_MODULE,
                 PEER_ASSOC_LOG_INFO,
                 "wlan_vdev_mlo_populate_partner_links_from_vdev vdevid %d, link_id:%d, mhz:%d, ieee_link_id:%d",
                 id,
                 (uint32_t)link_id,
                 mhz,
                 ieee);
        mlomgr_link_prop pe;
        memset(&pe, 0, sizeof(pe));
        pe.ieee_link_id = (uint8_t)ieee;
        pe.chan_mhz = (uint16_t)mhz;
        memcpy(pe.link_addr, v->mac_addr, 6);
        pe.link_state = 1;
        (void)mlomgr_set_link_props(b, (uint32_t)link_id, &pe);
    }
}

/* A station vdev's own link, registered with the MLO manager. */
static void assoc_mlo_sta_link(wlan_vdev *vdev, mlomgr_vdev_mlo_info *info)
{
    if (info->link != nullptr)
        return;
    mlomgr_link_params p;
    memset(&p, 0, sizeof(p));
    p.vdev_id = vdev->vdev_id;
    p.opmode = WLAN_IC_OPMODE_STA;
    p.mac_id = (uint8_t)vdev->mac_id;
    p.hw_link_id = (uint8_t)mlomgr_get_hw_link_id(vdev->mac_id);
    memcpy(p.mld_addr, info->mld_addr, 6);
    memcpy(p.link_addr, vdev->mac_addr, 6);
    p.flags = MLOMGR_CREATE_F_COPY | MLOMGR_CREATE_F_LOCAL;
    mlomgr_ml_link *l = mlomgr_create_link(&p, nullptr);
    if (l != nullptr) {
        info->link = l;
        info->link_info = l;
        info->ml_bss = l->ml_bss;
    }
}

/* The link peer's part of its multi-link peer.  The host's record is
 * checked first: a link index above 3 or an all-zero MLD address sets up
 * nothing, and the association goes on as a plain one. */
static void assoc_mlo(assoc_ctx &a)
{
    wlan_vdev *vdev = a.vdev;
    wlan_peer *peer = a.peer;
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (a.ml.p == nullptr || arr_count(&a.cmd[WLAN_PEER_ASSOC_ENT_ML]) == 0 || info == nullptr ||
        peer->peer_type == WLAN_PEER_TYPE_TDLS)
        return;
    const uint32_t flags = tw(a.ml, PA_ML_FLAGS);
    const uint32_t link_idx = tw(a.ml, PA_ML_LINK_IDX);
    if (link_idx > 3u) {
        WLAN_LOG(PEER_ASSOC_LOG_MODULE,
                 PEER_ASSOC_LOG_ERR,
                 "mlo_peer_assoc link index %d invalid vdev_id %d",
                 link_idx,
                 a.vdev_id);
        return;
    }
    if (a.is_sta) {
        if (!(flags & WLAN_PEER_ASSOC_ML_F_MLO))
            info->flags &= ~WLAN_VDEV_MLO_F_IS_MLO;
        else
            assoc_mlo_sta_link(vdev, info);
        return;
    }
    if (!a.is_ap || !(flags & WLAN_PEER_ASSOC_ML_F_MLO))
        return;
    const uint32_t ieee_emlsr = tw(a.ml, PA_ML_IEEE_EMLSR);
    WLAN_LOG(PEER_ASSOC_LOG_MODULE,
             PEER_ASSOC_LOG_INFO,
             "mlo_peer_assoc vdev_id|opmode|is_mlo|is_assoc = 0x%08x, emlsr|ieee_link_id 0x%08x, emlsr_trans_TO 0x%x",
             a.vdev_id << 24 | (uint32_t)vdev->ic_opmode << 16 | 1u << 8 |
                 ((flags & WLAN_PEER_ASSOC_ML_F_ASSOC) ? 1u : 0u),
             ieee_emlsr,
             tw(a.ml, PA_ML_EMLSR_TO));
    assoc_mlo_partner_links(a, info->ml_bss);
    mlomgr_peer_setup su;
    memset(&su, 0, sizeof(su));
    const uint32_t mld[2] = {tw(a.ml, PA_ML_MLD), tw(a.ml, PA_ML_MLD + 4) & 0xFFFFu};
    wlan_wmi_mac_addr_from_wmi(mld, su.mld_addr);
    su.is_assoc = (flags & WLAN_PEER_ASSOC_ML_F_ASSOC) ? 1u : 0u;
    su.is_primary = (flags & WLAN_PEER_ASSOC_ML_F_PRIMARY) ? 1u : 0u;
    su.ml_peer_id = tw(a.ml, PA_ML_PEER_ID);
    su.link_idx = link_idx;
    su.emlsr = (flags & WLAN_PEER_ASSOC_ML_F_EMLSR) ? 1u : 0u;
    WLAN_LOG(PEER_ASSOC_LOG_MODULE,
             PEER_ASSOC_LOG_INFO,
             "wlan_vdev_mlo_handle_peer_assoc wmi link params is_assoc %d is_primary %d",
             (uint32_t)su.is_assoc,
             (uint32_t)su.is_primary);
    static const uint8_t zero[6] = {};
    if (memcmp(su.mld_addr, zero, 6) == 0) {
        WLAN_LOG(PEER_ASSOC_LOG_MODULE, PEER_ASSOC_LOG_ERR, "mlo_peer_assoc zero MLD address vdev_id %d", a.vdev_id);
        return;
    }
    if (mlomgr_wlan_ml_peer_setup(peer, &su) == nullptr)
        cmnos_error_trace_record();
}

/* The TIDs of a bridge peer stay blocked; the TID-to-link mapping of the
 * association (the command carries no mapping records) changes nothing
 * else. */
static void assoc_mlo_tids(assoc_ctx &a)
{
    if (a.ml.p == nullptr || arr_count(&a.cmd[WLAN_PEER_ASSOC_ENT_ML]) == 0 || a.wp == nullptr)
        return;
    const uint32_t flags = tw(a.ml, PA_ML_FLAGS);
    const bool bridge = a.peer->peer_type == WLAN_PEER_TYPE_BRIDGE || (flags & WLAN_PEER_ASSOC_ML_F_BRIDGE) != 0;
    if (!bridge)
        return;
    WLAN_LOG(PEER_ASSOC_LOG_MODULE,
             PEER_ASSOC_LOG_INFO,
             "PEER_ASSOC Block tids of bridge peer = 0x%X, mlo_params->mlo_flags.mlo_bridge_peer = %d  ",
             (uint32_t)(uintptr_t)a.peer,
             (flags & WLAN_PEER_ASSOC_ML_F_BRIDGE) ? 1u : 0u);
    wal_peer_assoc_tx_block(a.wp, 1);
}

/* Hands the rate-control block over. */
static void assoc_rate_control(assoc_ctx &a)
{
    wlan_vdev *vdev = a.vdev;
    wlan_peer *peer = a.peer;
    const uint32_t flags = a.flags, xf = a.xf, phymode = a.phymode, htcap = a.htcap, chan = a.chan;
    const bool is_sta = a.is_sta;
    rc_peer_params &blk = a.blk;
    const uint8_t *limits = a.limits;
    blk.ni_flags = flags;
    blk.ni_ext_flags = xf;
    blk.peer_nss = peer->nss;
    blk.phymode = (uint8_t)phymode;
    blk.ht_caps = (uint16_t)htcap;
    blk.vht_caps = peer->vhtcap;
    blk.chan_mhz = chan;
    memcpy(blk.override_blk, limits, sizeof(blk.override_blk));
    if (peer->peer_type == WLAN_PEER_TYPE_TDLS)
        peer->state |= WLAN_PEER_ST_ASSOC_DEFER;
    g_ops->rc_post(peer, &blk);
    if (is_sta && (flags & PA_F_HE))
        /* HE association lifts the legacy restriction: every legacy rate
         * from 1 Mbit/s (rix 3) up. */
        (void)ASSOC_OP(cck_in_ht)(wal_soc_get_pdev(vdev->mac_id), RC_LEG_MODULE_HE_ASSOC, 1, 3);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS)
        ASSOC_OP(ibss_recompute)(vdev);
}

/* Counts the station on an AP, then tells the vdev's handlers and the
 * host. */
static void assoc_finish(assoc_ctx &a)
{
    const wmi_tlv_view &fx = a.fx;
    wlan_vdev *vdev = a.vdev;
    wlan_peer *peer = a.peer;
    wal_peer *wp = a.wp;
    const uint32_t flags = a.flags, vdev_id = a.vdev_id, err = a.err;
    const bool is_ap = a.is_ap, was_assoc = a.was_assoc;
    const uint8_t *mac = a.mac;
    /* Count the station on an AP.  A re-association of a peer that is
     * counted already does not count it again: the delete takes one off. */
    if (is_ap && !was_assoc && peer->peer_type != WLAN_PEER_TYPE_BSS && peer->peer_type != WLAN_PEER_TYPE_PASN &&
        peer->peer_type != WLAN_PEER_TYPE_SELF_AP)
        count_assoc_sta(vdev);

    /* Tell the vdev's handlers, then the host. */
    peer->he_mac_caps = tw(fx, PA_HE_MAC);
    g_ops->vdev_notify(vdev, peer, 5);
    g_ops->vdev_notify(vdev, peer, 6);
    /* A plain link of a multi-link peer on its association link waits with
     * its TIDs blocked until the WAL vdev has its flags. */
    const mlomgr_ml_peer_link *ml_link = mlomgr_ml_peer_link_of(peer);
    const uint32_t both = MLOMGR_PEER_LINK_F_VALID | MLOMGR_PEER_LINK_F_ANCHOR;
    if (wp != nullptr && vdev->wal_vdev_ptr != nullptr && vdev->wal_vdev_ptr->flags == 0 &&
        peer->peer_type == WLAN_PEER_TYPE_DEFAULT && ml_link != nullptr && (ml_link->flags & both) == both)
        wal_peer_assoc_tx_block(wp, 1);
    if (!(peer->state & WLAN_PEER_ST_ASSOC_DEFER) && (g_ops->conf_post == nullptr || !g_ops->conf_post(peer)))
        wlan_peer_assoc_conf_send(vdev_id, mac, WLAN_PEER_ASSOC_OK);
    set_param(wp, 89, bit(flags, 14));
    set_param(wp, 96, bit(tw(fx, PA_W168), 0));
    if (err != 0)
        g_ops->kickout(peer);
}

void wlan_peer_assoc(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    if (cmd == nullptr)
        return;
    assoc_ctx a;
    memset(&a, 0, sizeof(a));
    a.cmd = cmd;
    a.fx = wmi_tlv_view_of(&cmd[WLAN_PEER_ASSOC_ENT_FIXED]);
    if (a.fx.p == nullptr || a.fx.len < PA_VDEV_ID + 4u)
        return;
    if (!assoc_find_peer(a))
        return;
    assoc_check_flags(a);
    assoc_copy_to_peer(a);
    assoc_ampdu_exp(a);
    assoc_rates(a);
    assoc_mark_associated(a);
    assoc_mlo(a);
    assoc_program_wal_peer(a);
    assoc_rate_control(a);
    assoc_finish(a);
    assoc_mlo_tids(a);
}
