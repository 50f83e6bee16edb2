/*
 * Ranging (RTT): the host's ranging unit test (see wlan_rtt_ut.h).  The
 * requests it makes are RTT messages built here and handed to the
 * message entry of client 0, so they are checked as the host's are.
 */
#include "wlan/rtt/wlan_rtt_ut.h"

#include <cstring>

#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rtt_ctxt.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_unit_test.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_tlv_helper.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

namespace {

/* The one-sided timeout of a unit-test request, ms. */
constexpr uint32_t kUtTimeoutMs = 100;
/* The request id of sub-command 0 without its ninth argument. */
constexpr uint32_t kUtReqId = 1;
/* The vdev type of a vdev whose mode has none. */
constexpr uint32_t kUtVdevTypeSta = 2;

/* A message under construction: 32-bit words, little-endian. */
struct msg_buf {
    uint8_t b[192];
    uint32_t n = 0;
    void word(uint32_t w)
    {
        wmi_le32_put(b + n, w);
        n += 4;
    }
    void tlv(uint32_t tag, const uint32_t *words, uint32_t count)
    {
        word(tag << 16 | (4u + 4u * count));
        for (uint32_t i = 0; i < count; i++)
            word(words[i]);
    }
};

void put_head(msg_buf &m, uint32_t sub_type, uint32_t req_id)
{
    const uint32_t h[3] = {sub_type, req_id & 0xFFFFu, 0};
    m.tlv(RTT_TLV_TAG_REQ_HEAD, h, 3);
}

/* The ranging vdev type (1-5) whose mode the vdev has. */
uint32_t vdev_type_of(const wlan_vdev *v)
{
    for (uint32_t t = 1; v != nullptr && t <= 5; t++) {
        uint8_t mode = 0, submode = 0;
        if (wlan_rtt_vdev_type_mode(t, &mode, &submode) == 0 && v->ic_opmode == mode && v->sub_opmode == submode)
            return t;
    }
    return kUtVdevTypeSta;
}

/* The request of sub-command 0 or 20: the stored peer on the stored
 * channel, one peer TLV of fifteen words, submitted as client 0. */
void ut_submit(wlan_rtt_ctxt *rtt, uint32_t req_id, const uint32_t peer[15])
{
    msg_buf m;
    put_head(m, RTT_SUB_MEAS_REQ, req_id);
    const uint32_t one = 1;
    m.tlv(RTT_TLV_TAG_CHAN_CNT, &one, 1);
    m.tlv(RTT_TLV_TAG_LOOP_START, nullptr, 0);
    m.tlv(RTT_TLV_TAG_CHAN, rtt->ut_chan, RTT_UT_CHAN_WORDS);
    m.tlv(RTT_TLV_TAG_STA_CNT, &one, 1);
    m.tlv(RTT_TLV_TAG_LOOP_START, nullptr, 0);
    m.tlv(RTT_TLV_TAG_PEER_REQ, peer, 15);
    m.tlv(RTT_TLV_TAG_LOOP_END, nullptr, 0);
    m.tlv(RTT_TLV_TAG_LOOP_END, nullptr, 0);
    wlan_wmi_oem_req(0, m.b, m.n);
}

/* The stored peer and channel are set, else the log that names the
 * missing one. */
bool ut_configured(const wlan_rtt_ctxt *rtt)
{
    if (!rtt->ut_peer_set) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "MAC address not configured");
        return false;
    }
    if (!rtt->ut_chan_set) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "Channel not configured");
        return false;
    }
    return true;
}

void ut_peer_addr(const wlan_rtt_ctxt *rtt, uint32_t peer[15])
{
    const uint8_t *a = rtt->ut_peer;
    peer[2] = (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
    peer[3] = (uint32_t)a[4] | (uint32_t)a[5] << 8;
}

uint32_t ut_meas_req(wlan_rtt_ctxt *rtt, uint32_t num_args, const uint32_t *args, const wlan_vdev *v)
{
    if (num_args < 9)
        return WLAN_RTT_UT_TOO_FEW;
    const uint32_t frames = args[1], chnl_frmt = args[2], frame_type = args[3], report_type = args[4];
    const uint32_t burst_dur = args[5], asap = args[6], burst_exp = args[7], force_leg_ack = args[8];
    const uint32_t req_id = num_args > 9 ? args[9] : kUtReqId;
    WLAN_LOG(
        RTT_LOG_MODULE,
        RTT_LOG_INFO,
        "RTT_UNIT_TEST_CMD numFrms=%d ChnlFrmt=%d frmType=%d reportType=%d burstDr= %d asap_mode= %d, burst_exp:%d, "
        "force_leg_ack:%d",
        frames,
        chnl_frmt,
        frame_type,
        report_type,
        burst_dur,
        asap,
        burst_exp,
        force_leg_ack);
    if (!ut_configured(rtt))
        return WLAN_RTT_UT_OK;
    uint32_t peer[15] = {};
    peer[0] = (frame_type & 7u) | (chnl_frmt & 0x1Fu) << 12 | (force_leg_ack != 0 ? 1u << 29 : 0u);
    peer[1] = vdev_type_of(v) | (frames & 0xFFu) << 4 | kUtTimeoutMs << 12 | (report_type & 0xFu) << 20;
    ut_peer_addr(rtt, peer);
    peer[6] = (asap & 1u) | (burst_exp & 0xFu) << 4 | (burst_dur & 0xFu) << 8;
    ut_submit(rtt, req_id, peer);
    return WLAN_RTT_UT_OK;
}

/* Sub-command 20: an 802.11az FTM request. */
uint32_t ut_az_meas_req(wlan_rtt_ctxt *rtt, uint32_t num_args, const uint32_t *args, const wlan_vdev *v)
{
    if (num_args < 13)
        return WLAN_RTT_UT_TOO_FEW;
    const uint32_t subtype = args[1], chnl_frmt = args[2], frames = args[3], report_type = args[4];
    const uint32_t sec = args[5], min_time = args[6], max_time = args[7], i2r_fb = args[8], prio = args[9];
    const uint32_t tb_period = args[10], tb_duration = args[11], tb_expiry = args[12];
    const uint32_t req_id = num_args > 13 ? args[13] : kUtReqId;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_11AZ_UNIT_TEST_CMD TMR_subtype=%d format_bw(ChnlFrmt)=%d numFrms(num_meas)=%d reportType=%d "
             "sec_mode= %d min_time_bw_meas:%u max_time_bw_meas:%u i2r_fdbk_policy:%u, tb_ranging_priority:%d",
             subtype,
             chnl_frmt,
             frames,
             report_type,
             sec,
             min_time,
             max_time,
             i2r_fb,
             prio);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_11AZ_UNIT_TEST_CMD tb_ranging_period:%d tb_ranging_duration:%d, tb_max_session_expiry:%d",
             tb_period,
             tb_duration,
             tb_expiry);
    if (!ut_configured(rtt))
        return WLAN_RTT_UT_OK;
    uint32_t peer[15] = {};
    peer[0] = RTT_FRAME_FTM | (chnl_frmt & 0x1Fu) << 12;
    peer[1] = vdev_type_of(v) | (frames & 0xFFu) << 4 | kUtTimeoutMs << 12 | (report_type & 0xFu) << 20;
    ut_peer_addr(rtt, peer);
    peer[7] = (subtype & 3u) | (sec & 3u) << 2 | (prio & 3u) << 4 | (i2r_fb & 1u) << 6;
    peer[8] = min_time;
    peer[9] = max_time;
    peer[10] = tb_period;
    peer[11] = tb_duration;
    ut_submit(rtt, req_id, peer);
    return WLAN_RTT_UT_OK;
}

/* Sub-command 17: the vdev's ranging peer of an address (made when the
 * vdev has none), protected and holding the given pairwise CCMP key. */
uint32_t ut_force_peer(uint32_t num_args, const uint32_t *args, wlan_vdev *v)
{
    if (num_args < 11)
        return WLAN_RTT_UT_TOO_FEW;
    uint8_t mac[6];
    for (uint32_t i = 0; i < 6; i++)
        mac[i] = (uint8_t)args[1 + i];
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_11AZ_FORCE_PEER_CREATE_INSTALL_KEY peer mac addressmac_addr[0] = %x, mac_addr[1] = %x, mac_addr[2] = "
             "%x, mac_addr[3] = %x, mac_addr[4] = %x, mac_addr[5] = %x",
             mac[0],
             mac[1],
             mac[2],
             mac[3],
             mac[4],
             mac[5]);
    if (v == nullptr)
        return WLAN_RTT_UT_UNKNOWN;
    wlan_peer *p = wlan_find_peer(v, mac);
    uint32_t st = 0;
    if (p == nullptr)
        p = wlan_peer_alloc(v, mac, WLAN_PEER_TYPE_PASN, &st);
    if (p == nullptr || p->wal_peer_ptr == nullptr)
        return WLAN_RTT_UT_NO_PEER;
    p->peer_flags |= RTT_AZ_NODE_PROTECTED;
    wal_peer_set_flag_mfp(p->wal_peer_ptr, 1);
    wlan_install_key_cmd key{};
    key.vdev_id = v->vdev_id;
    memcpy(key.mac, mac, 6);
    key.cipher = WLAN_CIPHER_AES_CCM;
    key.key_len = 16;
    for (uint32_t i = 0; i < 4; i++)
        wmi_le32_put(key.key + 4 * i, args[7 + i]);
    st = KEYMGMT_ADD_PEER_ENTRY(p, v, &key);
    return st == WLAN_KEYMGMT_OK || st == WLAN_KEYMGMT_ALREADY ? WLAN_RTT_UT_OK : WLAN_RTT_UT_NO_PEER;
}

/* Sub-command 18: the availability window every later TB request offers:
 * count slots (0 ends it) of the bitmap in three little-endian words. */
uint32_t ut_aw(wlan_rtt_ctxt *rtt, uint32_t num_args, const uint32_t *args)
{
    if (num_args < 5)
        return WLAN_RTT_UT_TOO_FEW;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "UT_ISTA_AW: count:%u, D2:%08x D1:%08x D0:%08x",
             args[1],
             args[4],
             args[3],
             args[2]);
    rtt->az.aw_len_override = (uint16_t)(args[1] < RTT_11AZ_AW_BYTES * 8u ? args[1] : RTT_11AZ_AW_BYTES * 8u);
    for (uint32_t i = 0; i < 3; i++)
        wmi_le32_put(rtt->az.aw_override + 4 * i, args[2 + i]);
    return WLAN_RTT_UT_OK;
}

uint32_t ut_cancel(uint32_t num_args, const uint32_t *args)
{
    if (num_args < 2)
        return WLAN_RTT_UT_TOO_FEW;
    msg_buf m;
    put_head(m, RTT_SUB_CANCEL, args[1]);
    const uint32_t id = args[1] & 0xFFFFu;
    m.tlv(RTT_TLV_TAG_CANCEL, &id, 1);
    wlan_wmi_oem_req(0, m.b, m.n);
    return WLAN_RTT_UT_OK;
}

/* Sub-commands 21 to 26: one 802.11az maximum into its field of the
 * radio's ranging capability, logged with its name. */
void ut_az_max(wlan_rtt_ctxt *rtt, uint32_t sub, uint32_t val)
{
    uint32_t shift = 0;
    switch (sub) {
    case 21:
        shift = RTT_AZ_CAP_TX_SHIFT;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_11AZ_SET_MAX_TX_NSTS_LE_80 new val: %d", val);
        break;
    case 22:
        shift = RTT_AZ_CAP_RX_SHIFT;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_11AZ_SET_MAX_RX_NSTS_LE_80 new val: %d", val);
        break;
    case 23:
        shift = RTT_AZ_CAP_TX_SHIFT + 3;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_11AZ_SET_MAX_TX_NSTS_GR_80 new val: %d", val);
        break;
    case 24:
        shift = RTT_AZ_CAP_RX_SHIFT + 3;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_11AZ_SET_MAX_RX_NSTS_GR_80 new val: %d", val);
        break;
    case 25:
        shift = RTT_AZ_CAP_TX_REP_SHIFT;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_11AZ_SET_MAX_TX_NREP new val: %d", val);
        break;
    default:
        shift = RTT_AZ_CAP_RX_REP_SHIFT;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_11AZ_SET_MAX_RX_NREP new val: %d", val);
        break;
    }
    rtt->az.cap = (rtt->az.cap & ~(7u << shift)) | val << shift;
}

uint32_t ut_run(wlan_rtt_ctxt *rtt, uint32_t num_args, const uint32_t *args, wlan_vdev *v)
{
    const uint32_t sub = args[0];
    switch (sub) {
    case WLAN_RTT_UT_MEAS_REQ: return ut_meas_req(rtt, num_args, args, v);
    case WLAN_RTT_UT_AZ_MEAS_REQ: return ut_az_meas_req(rtt, num_args, args, v);
    case WLAN_RTT_UT_FORCE_PEER: return ut_force_peer(num_args, args, v);
    case WLAN_RTT_UT_AW: return ut_aw(rtt, num_args, args);
    case WLAN_RTT_UT_SET_CHAN:
        if (num_args < 1 + RTT_UT_CHAN_WORDS)
            return WLAN_RTT_UT_TOO_FEW;
        memcpy(rtt->ut_chan, args + 1, sizeof rtt->ut_chan);
        rtt->ut_chan_set = 1;
        return WLAN_RTT_UT_OK;
    case WLAN_RTT_UT_SET_PEER:
        if (num_args < 7)
            return WLAN_RTT_UT_TOO_FEW;
        for (uint32_t i = 0; i < 6; i++)
            rtt->ut_peer[i] = (uint8_t)args[1 + i];
        rtt->ut_peer_set = 1;
        return WLAN_RTT_UT_OK;
    case WLAN_RTT_UT_CANCEL: return ut_cancel(num_args, args);
    case WLAN_RTT_UT_CF_MASKS:
        if (num_args < 3)
            return WLAN_RTT_UT_TOO_FEW;
        rtt->cf_clear_mask = args[1];
        rtt->cf_force_mask = args[2];
        return WLAN_RTT_UT_OK;
    case WLAN_RTT_UT_FORCE_LTF_KEY:
        if (num_args < 5)
            return WLAN_RTT_UT_TOO_FEW;
        for (uint32_t i = 0; i < 4; i++)
            wmi_le32_put(rtt->az.ut_ltf_key + 4 * i, args[1 + i]);
        rtt->az.ut_ltf_key_set = (args[1] | args[2] | args[3] | args[4]) != 0;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "WLAN_RTT_FORCE_LTF_KEY");
        return WLAN_RTT_UT_OK;
    case WLAN_RTT_UT_FORCE_LTF_IV:
        if (num_args < 4)
            return WLAN_RTT_UT_TOO_FEW;
        rtt->az.ut_ltf_iv_set = args[1] != 0;
        rtt->az.ut_ltf_iv = (uint64_t)(args[3] & 0xFFFFu) << 32 | args[2];
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "WLAN_RTT_FORCE_LTF_IV");
        return WLAN_RTT_UT_OK;
    case WLAN_RTT_UT_WAL: {
        const wlan_pdev *pd = v != nullptr && rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, v->mac_id) : nullptr;
        rtt_ctxt *wc = pd != nullptr && pd->wal_dev != nullptr ? wal_rtt_ctxt_get(pd->wal_dev) : nullptr;
        if (wc == nullptr)
            return WLAN_RTT_UT_UNKNOWN;
        return wal_rtt_unit_test(wc, num_args - 1, args + 1);
    }
    default: break;
    }
    if (sub >= WLAN_RTT_UT_AZ_MAX_FIRST && sub <= WLAN_RTT_UT_AZ_MAX_LAST) {
        if (num_args < 2)
            return WLAN_RTT_UT_TOO_FEW;
        ut_az_max(rtt, sub, args[1] & 7u);
        return WLAN_RTT_UT_OK;
    }
    return WLAN_RTT_UT_UNKNOWN;
}

void ut_entry(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    (void)wlan_rtt_unit_test_cmd(num_args, args, vdev_id);
}

}  // namespace

uint32_t wlan_rtt_unit_test_cmd(uint32_t num_args, const uint32_t *args, uint32_t vdev_id)
{
    wlan_vdev *v = wlan_vdev_get(vdev_id);
    const uint32_t mac_id = v != nullptr ? v->mac_id : 0u;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_UNIT_TEST_CMD 1  num_args = %d arg0(CMD) = %d vdev_id = %d mac_id = %d",
             num_args,
             num_args > 0 && args != nullptr ? args[0] : 0u,
             vdev_id,
             mac_id);
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    uint32_t status = WLAN_RTT_UT_UNKNOWN;
    if (num_args == 0 || args == nullptr)
        status = WLAN_RTT_UT_TOO_FEW;
    else if (rtt != nullptr)
        status = ut_run(rtt, num_args, args, v);
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_UNIT_TEST_CMD 2  status = %d", status);
    return status;
}

void wlan_rtt_unit_test_register(void) { (void)wlan_unit_test_register(WLAN_RTT_UT_MODULE, ut_entry); }
