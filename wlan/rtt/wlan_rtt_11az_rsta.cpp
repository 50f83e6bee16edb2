/*
 * Ranging (RTT): the 802.11az responding station (see wlan_rtt_11az_rsta.h).
 */
#include "wlan/rtt/wlan_rtt_11az_rsta.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_twt.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_11az_tb.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

namespace {

// Frame offsets below count from this header size; a protected frame has iv_len more bytes before
// its body.
constexpr uint32_t k_hdr = RTT_FRAME_HDR_BYTES;
/* Header, category, action and trigger: the receive path's lengths count
 * no frame check sequence. */
constexpr uint32_t k_ftmr_min = k_hdr + RTT_FTMR_FIXED_BYTES;
// The retry bit of the second frame control byte. With the sequence control it tells a repeated
// request from a new one.
constexpr uint8_t k_fc1_retry = 0x08;

// The address is split into a 32-bit and a 16-bit part to fit the logs' %08x%04x pair.
uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]; }
uint32_t mac_lo(const uint8_t *m) { return (uint32_t)m[4] << 8 | m[5]; }

// Follows context, device and vdev to the MAC's pdev, and gives null when a link is missing. That
// null makes resp_tsf fall back to the responder's own clock, and makes a send end as
// WAL_LOCAL_ST_REFUSED.
wal_pdev *resp_pdev(const resp_ctxt *rc)
{
    const wlan_rtt_ctxt *rtt = rc->rtt;
    if (rtt == nullptr || rtt->dev == nullptr || rc->vdev == nullptr)
        return nullptr;
    const wlan_pdev *pd = wlan_get_pdev(rtt->dev, rc->vdev->mac_id);
    return pd != nullptr ? pd->wal_dev : nullptr;
}

/* The responder's TSF for its trigger-based windows: its pdev's TSF, the
 * clock the scheduler keeps the ranging SPs on, so that a window is a
 * whole TWT slot of that clock; without a MAC the responder's own clock. */
uint64_t resp_tsf(const resp_ctxt *rc)
{
    wal_pdev *pdev = resp_pdev(rc);
    return pdev != nullptr && pdev->whal != nullptr ? sched_twt_ops_get()->pdev_tsf(pdev) : wlan_rtt_resp_now_tsf();
}

// How long the session timer runs. For a TB session the exponent is bits 2 to 5 of byte 5 of the
// answer's subelement: 0x0C holds 3, giving 256 << 3 = 2048 ms, and a subelement under six bytes
// counts as exponent 0. Otherwise az_max_time counts in units of 10 ms, so 100 gives 1000 ms.
uint32_t session_ms(const resp_ctxt *rc)
{
    if (rc->az_subtype == RTT_11AZ_SUB_TB)
        return 256u << ((rc->az_sub_len >= 6 ? rc->az_sub[5] >> 2 : 0u) & 0xFu);
    return rc->az_max_time * 10u;
}

// Timers carry the slot's index, not a pointer. A slot with ftm_state 0 is free, so a timer that
// fires after its session was wiped finds no context and its handler returns.
resp_ctxt *ctxt_of_timer(uint32_t arg)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || arg >= RTT_MAX_RESP_CTXT || rtt->resp[arg].ftm_state == 0)
        return nullptr;
    return &rtt->resp[arg];
}

// Ends a half-made session and then answers the refusal. The answer goes out through the spare
// context, so the real slot is already free when it is sent. The caller must not use rc as a
// session afterwards.
void handshake_error(resp_ctxt *rc, uint32_t status)
{
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_ERR,
             "wlan_rtt_resp_init_11az_new_session: 11AZ HAND-SHAKE-ERR:  status: %d, ftm_state: %d resp_ctxt: 0x%08x",
             status,
             rc->ftm_state,
             (uint32_t)(uintptr_t)rc);
    // Address, vdev, peer and owner are copied out first because the clean-up below wipes them
    // from the context.
    uint8_t ista[6];
    memcpy(ista, rc->peer_mac, 6);
    wlan_vdev *v = rc->vdev;
    wlan_peer *p = rc->peer;
    wlan_rtt_ctxt *rtt = rc->rtt;
    (void)rtt_11az_resp_exit_clean(rc);
    wlan_rtt_11az_reply_failure(rtt, v, p, ista, status);
}

/* The format and bandwidth the responder answers with; 0 refused. */
bool resp_init_format_bw(resp_ctxt *rc, uint32_t code, uint32_t secured, uint32_t assoc)
{
    wlan_rtt_ctxt *rtt = rc->rtt;
    const rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, rc->vdev);
    const uint32_t x20 = vr != nullptr && (vr->sec_cfg & RTT_11AZ_SEC_URNM_MFPR_X20) != 0 ? 1u : 0u;
    const uint32_t urnm = vr != nullptr && (vr->sec_cfg & RTT_11AZ_SEC_URNM_MFPR) != 0 ? 1u : 0u;
    // Codes above the highest known format are refused for all requests. The two 20 MHz limits
    // below apply to unsecured requests only: one comes from the low two test bits, the other from
    // the vdev's X20 setting and then only for a peer that is not associated.
    bool ok = code <= RTT_11AZ_FMT_HE160_ONE_LO;
    if (ok && !secured) {
        if ((rtt->az.test_bits & 3u) != 0 && code != RTT_11AZ_FMT_HE20)
            ok = false;
        if (!assoc && x20 && code != RTT_11AZ_FMT_HE20)
            ok = false;
    }
    if (!ok) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "rtt_11az_resp_init_format_bw: ERR: req bw:%u, utcfg:%u, is_sec:%uURNM_MFPR:%u, URNM_MFPR_X20:%u",
                 code,
                 rtt->az.test_bits,
                 secured,
                 urnm,
                 x20);
        return false;
    }
    // HE80P80 and the codes above it share index 3; a lower code is its own index.
    rc->az_bw_idx = (uint8_t)(code >= RTT_11AZ_FMT_HE80P80 ? 3u : code);
    // With no channel frequency known yet, 5180 MHz stands in, which picks the 5 GHz rate code.
    rc->az_rate_code = wlan_rtt_11az_rate_code(rtt->chan.mhz != 0 ? rtt->chan.mhz : 5180u);
    return true;
}

uint32_t negotiate_secure_ltf(resp_ctxt *rc);

uint32_t least(uint32_t a, uint32_t b) { return a < b ? a : b; }
// Takes n bits of the capability word from shift upwards: cap_bits(0x1800, 11, 3) is 3.
uint32_t cap_bits(uint32_t cap, uint32_t shift, uint32_t n) { return (cap >> shift) & ((1u << n) - 1u); }

/* The answer's repetitions and STS and LTF maxima (bytes 6 to 8): each the
 * least of the request and the radio's capability, the STS also of the
 * chains less one.  The responder transmits the R2I and receives the I2R
 * soundings. */
void negotiate_maxima(resp_ctxt *rc, const uint8_t *q)
{
    const uint32_t cap = rc->rtt->az.cap;
    // A chain count of 0 is taken as 1. Without that, the "chains - 1u" below would wrap to the
    // largest unsigned value and the chain limit would no longer bind.
    const uint32_t rx_chains = rc->rtt->az.rx_chains != 0 ? rc->rtt->az.rx_chains : 1u;
    const uint32_t tx_chains = rc->rtt->az.tx_chains != 0 ? rc->rtt->az.tx_chains : 1u;
    // Bits 0 to 2 are the I2R repetitions, limited by what the radio receives, and bits 3 to 5 the
    // R2I ones, limited by what it transmits. A request byte of 0x1A asks for 2 and 3; with a
    // receive limit of 1 and a transmit limit of 7 the answer is 1 and 3, so 0x19.
    const uint32_t i2r_rep = least(q[3] & 7u, cap_bits(cap, RTT_AZ_CAP_RX_REP_SHIFT, 3));
    const uint32_t r2i_rep = least((q[3] >> 3) & 7u, cap_bits(cap, RTT_AZ_CAP_TX_REP_SHIFT, 3));
    rc->az_rp[3] = (uint8_t)(i2r_rep | r2i_rep << 3);
    const uint32_t r2i_le = least(least(q[4] & 7u, cap_bits(cap, RTT_AZ_CAP_TX_SHIFT, 3)), tx_chains - 1u);
    const uint32_t r2i_gt = least(least((q[4] >> 3) & 7u, cap_bits(cap, RTT_AZ_CAP_TX_SHIFT + 3, 3)), tx_chains - 1u);
    const uint32_t r2i_ltf = least(q[4] >> 6, cap_bits(cap, RTT_AZ_CAP_TX_SHIFT + 6, 2));
    rc->az_rp[4] = (uint8_t)(r2i_le | r2i_gt << 3 | r2i_ltf << 6);
    // This byte is laid out differently from the one before: the LTF total sits in the low two
    // bits here and in the high two there, which moves both STS fields up by two.
    const uint32_t i2r_ltf = least(q[5] & 3u, cap_bits(cap, RTT_AZ_CAP_RX_SHIFT + 6, 2));
    const uint32_t i2r_le = least(least((q[5] >> 2) & 7u, cap_bits(cap, RTT_AZ_CAP_RX_SHIFT, 3)), rx_chains - 1u);
    const uint32_t i2r_gt = least(least((q[5] >> 5) & 7u, cap_bits(cap, RTT_AZ_CAP_RX_SHIFT + 3, 3)), rx_chains - 1u);
    rc->az_rp[5] = (uint8_t)(i2r_ltf | i2r_le << 2 | i2r_gt << 5);
}

/* The negotiation of the answer's parameters: the status. */
uint32_t negotiate(resp_ctxt *rc, const uint8_t *rp, wlan_peer *peer)
{
    wlan_rtt_ctxt *rtt = rc->rtt;
    const rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, rc->vdev);
    memcpy(rc->az_rp, rp + 3, sizeof rc->az_rp);
    uint32_t len = 0;
    const uint8_t *ntb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_NTB, &len);
    const uint8_t *tb = nullptr;
    uint32_t tb_len = 0;
    // NTB is tried first, so a request with both subelements becomes an NTB session. An NTB
    // subelement under six bytes is passed over and the TB one is looked for.
    if (ntb != nullptr && len >= 6) {
        rc->az_subtype = RTT_11AZ_SUB_NTB;
        uint64_t v = 0;
        // The six bytes after the subelement's header form one 48-bit little-endian word, from
        // which the fields are cut.
        for (uint32_t i = 0; i < 6; i++)
            v |= (uint64_t)ntb[2 + i] << (8 * i);
        // The minimum time is bits 1 to 23: a first byte of 0xC8 with zeros after it gives 100.
        // The larger of this and the responder's own minimum is kept, so neither side is measured
        // faster than it asked. The maximum is the responder's alone.
        const uint32_t req_min = (uint32_t)(v >> 1) & 0x7FFFFFu;
        const uint32_t set_min = vr != nullptr && vr->rsta_min != 0 ? vr->rsta_min : RTT_AZ_RSTA_MIN_DEFAULT;
        rc->az_min_time = req_min > set_min ? req_min : set_min;
        rc->az_max_time = vr != nullptr && vr->rsta_max != 0 ? vr->rsta_max : RTT_AZ_RSTA_MAX_DEFAULT;
        rc->az_sub_len = (uint8_t)wlan_rtt_11az_build_ntb_sub_elem(
            rc->az_sub, rc->az_min_time, rc->az_max_time, (uint32_t)(v >> 44) & 1u, (uint32_t)(v >> 45) & 1u);
    } else if ((tb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_TB, &tb_len)) != nullptr &&
               tb_len >= 4 + 5) {
        rc->az_subtype = RTT_11AZ_SUB_TB;
        /* A TB subelement longer than the kept one is read as the kept
         * one, its window element as the longest bitmap. */
        uint8_t cut[2 + RTT_AZ_TB_SUB_MAX + 8];
        // The window element starts at byte 6 of the copy, and cut[7] is its length. When the copy
        // is shortened, the lengths at bytes 1 and 7 and the count must be rewritten to match,
        // since the window call below takes cut[7] + 2 as the element's size.
        const uint32_t keep = tb_len > RTT_AZ_TB_SUB_MAX ? RTT_AZ_TB_SUB_MAX : tb_len;
        memcpy(cut, tb, 2 + keep);
        if (tb_len > RTT_AZ_TB_SUB_MAX) {
            cut[1] = RTT_AZ_TB_SUB_MAX;
            cut[7] = RTT_AZ_TB_CUT_AWE_LEN;
            cut[9] = RTT_AZ_TB_CUT_AWE_COUNT;
            cut[10] = 0;
        }
        rtt_11az_rsta_time t{};
        t.tsf_us = resp_tsf(rc);
        // The next TBTT is taken as one beacon interval from now: 100 TU of 1024 us are 102400 us,
        // in step with bi_tu.
        t.next_tbtt_us = t.tsf_us + 102400u;
        t.bi_tu = 100;
        t.assoc = peer != nullptr && peer->aid != 0 ? 1u : 0u;
        t.aid = peer != nullptr ? peer->aid : 0;
        uint8_t awe[RTT_11AZ_RSTA_AWE_BYTES];
        uint16_t aid_rsid = 0;
        if (wlan_rtt_11az_process_tb_availability_window(rtt, rc, cut + 6, cut[7] + 2u, &t, awe, &aid_rsid) != 0)
            return RTT_AZ_RESP_REFUSED;
        // The answer's TB subelement: two header bytes, four fixed bytes and the responder's
        // window element. The 12-bit identifier is split over bytes 2 and 3, so 0x7D3 is stored as
        // 0xD3 and 0x07. Bytes 4 and 5 repeat the request, and session_ms later reads the session
        // time from byte 5.
        rc->az_sub[0] = RTT_SUB_TB;
        rc->az_sub[1] = (uint8_t)(4u + sizeof awe);
        rc->az_sub[2] = (uint8_t)aid_rsid;
        rc->az_sub[3] = (uint8_t)((aid_rsid >> 8) & 0x0Fu);
        rc->az_sub[4] = cut[4];
        rc->az_sub[5] = cut[5];
        memcpy(rc->az_sub + 6, awe, sizeof awe);
        rc->az_sub_len = (uint8_t)(6u + sizeof awe);
        // Kept so that rtt_11az_resp_exit_clean can free the identifier of an initiator that is
        // not associated.
        rc->az_rsid = aid_rsid;
    } else {
        return RTT_AZ_RESP_REFUSED;
    }
    uint32_t sl_len = 0;
    const uint8_t *sl = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_SEC_LTF, &sl_len);
    // Cleared first, because a context reused for a repeated request may still hold the last one's
    // copy. Bit 3 of byte 2 is the later test for secure LTF, and zeros mean it was not asked for.
    memset(rc->az_sec_sub, 0, sizeof rc->az_sec_sub);
    if (sl != nullptr && sl_len >= 1)
        memcpy(rc->az_sec_sub, sl, 3);
    /* I2R LMR feedback. */
    const uint32_t asked = rp[3] >> 7;
    // Policy 1 turns the feedback on and values other than 0 and 1 leave it off. Under policy 0
    // the radio's capability decides, except that a request which did not ask gets none when the
    // vdev's RTT_11AZ_SEC_I2R_LMR_FB is set.
    uint32_t fb = 0;
    if (rtt->az.i2r_lmr_policy == 1)
        fb = 1;
    else if (rtt->az.i2r_lmr_policy == 0)
        fb = (!asked && vr != nullptr && (vr->sec_cfg & RTT_11AZ_SEC_I2R_LMR_FB) != 0)
                 ? 0u
                 : ((rtt->az.cap & RTT_AZ_CAP_RSTA_I2R_LMR) ? 1u : 0u);
    rc->az_i2r_lmr_fb = (uint8_t)fb;
    const uint32_t code = rp[5] & 0x3Fu;
    if (!resp_init_format_bw(rc, code, rc->az_sess_flags & RTT_AZ_SF_SEC_MASK, peer != nullptr && peer->aid != 0))
        return RTT_AZ_RESP_REFUSED;
    // The answer offers immediate R2I feedback unless pdev_setting is on and its counter is still
    // 0 or 1; then the bit is cleared and the counter raised. The clean-up lowers the counter
    // again when it finds bit 6 of az_rp[2] clear, so that bit must stay as set here.
    uint32_t imm_r2i = 1;
    if (rtt->az.pdev_setting != 0 && rtt->az.pdev_setting_cnt <= 1) {
        imm_r2i = 0;
        rtt->az.pdev_setting_cnt++;
    }
    rc->az_rp[0] = (uint8_t)(RTT_AZ_RESP_OK | (fb ? 0x80u : 0u));
    rc->az_rp[1] = (uint8_t)((rp[4] & 0xF0u) | (rc->az_subtype == RTT_11AZ_SUB_TB ? 1u << 2 : 0u));
    // Format code in bits 0 to 5, immediate R2I in bit 6, and bit 7 as requested. Code 1 with
    // immediate feedback and bit 7 clear gives 0x41.
    rc->az_rp[2] = (uint8_t)(code | imm_r2i << 6 | (rp[5] & 0x80u));
    rc->az_rp[6] = 0;
    // Has to come before the secure LTF step, which checks the agreed repetitions in az_rp[3] and
    // not the requested ones.
    negotiate_maxima(rc, rp + 3);
    if ((rc->az_sec_sub[2] & 0x08u) != 0)
        return negotiate_secure_ltf(rc);
    return RTT_AZ_RESP_OK;
}

/* The next secure-LTF counter after the session's with a nonzero SAC:
 * its key records go to the MAC for the peer and the Secure LTF
 * Parameters element carries the counter, the new SAC as validation SAC
 * and meas_sac as measurement SAC.  -1 when no peer or no counter. */
int32_t sltf_advance(resp_ctxt *rc, uint16_t meas_sac)
{
    if (rc->peer == nullptr || rc->peer->wal_peer_ptr == nullptr || rc->vdev == nullptr)
        return -1;
    // The search works on a local copy. The session's counter and element change only after a
    // counter was found, so on -1 both still describe the previous one.
    uint64_t next = rc->az_sltf_counter;
    uint16_t sac = 0;
    uint8_t keys[RTT_SEC_LTF_KEY_BUF];
    if (wlan_rtt_11az_next_sec_ltf_counter(rc->vdev, rc->peer, &next, &sac, keys) != 0) {
        memset(keys, 0, sizeof keys);
        return -1;
    }
    uint8_t ctr_be[6];
    // The key records take the counter most significant byte first, while the element below takes
    // it least significant byte first. Counter 0x0102 is 00 00 00 00 01 02 here and 02 01 00 00 00
    // 00 in the element.
    for (int i = 0; i < 6; i++)
        ctr_be[i] = (uint8_t)(next >> (8 * (5 - i)));
    uint8_t rec1[RTT_SEC_LTF_REC_BYTES], rec2[RTT_SEC_LTF_REC_BYTES];
    wlan_rtt_11az_build_sec_ltf_records(rec1, rc->peer_mac, rec2, rc->vdev->mac_addr, ctr_be, keys);
    memset(keys, 0, sizeof keys);
    wal_peer *wp = rc->peer->wal_peer_ptr;
    // The MAC gets the records only when the peer has its 11az hardware information. The result is
    // not used: the element is built and the counter moves on either way.
    if (wal_rtt_11az_hw_info_of(wp) != nullptr)
        (void)wal_rtt_11az_install_ltf_params(wp, sac, rec1, rec2);
    memset(rec1, 0, sizeof rec1);
    memset(rec2, 0, sizeof rec2);
    uint8_t *e = rc->az_sec_ltf_ie;
    e[0] = RTT_EID_EXT;
    e[1] = RTT_SEC_LTF_IE_BYTES - 2u;
    e[2] = RTT_EXT_SEC_LTF;
    for (int i = 0; i < 6; i++)
        e[3 + i] = (uint8_t)(next >> (8 * i));
    e[9] = (uint8_t)sac;
    e[10] = (uint8_t)(sac >> 8);
    e[11] = (uint8_t)meas_sac;
    e[12] = (uint8_t)(meas_sac >> 8);
    e[13] = 0;
    // The next call searches on from this value, so a counter is not taken twice in a row.
    rc->az_sltf_counter = next;
    if (wal_rtt_11az_hw_info_of(wp) != nullptr)
        (void)wal_rtt_11az_set_sltf_params(wp->sw_peer_id, e);
    return 0;
}

/* PHY security of a request that asks for secure LTF: the peer's LTF key
 * seed, more than one repetition each way, the windows both sides can
 * keep, and the FTM's Secure LTF Parameters element of the first
 * counter.  The status. */
uint32_t negotiate_secure_ltf(resp_ctxt *rc)
{
    const uint32_t cap = rc->rtt->az.cap;
    // Secure LTF needs a protected request, a known peer and that peer's LTF key seed; without one
    // of them the request is refused.
    if ((rc->az_sess_flags & RTT_AZ_SF_SEC_MASK) == 0 || rc->peer == nullptr ||
        wlan_keymgmt_find_keyseed(rc->vdev, rc->peer_mac) == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "rtt_11az_populate_resp_ftm_param: ERR: LTF Keyseed not installed yet");
        return RTT_AZ_RESP_REFUSED;
    }
    const uint32_t i2r_rep = rc->az_rp[3] & 7u, r2i_rep = (rc->az_rp[3] >> 3) & 7u;
    if (i2r_rep == 1 || r2i_rep == 1) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "rtt_11az_populate_resp_ftm_param: ERR: PhySec with 1 rep not allowed");
        return RTT_AZ_RESP_REFUSED;
    }
    // A window stays only if the request and the radio both have it. The responder sends the R2I
    // sounding, so that one depends on the transmit capability and the I2R one on the receive
    // capability. A request byte of 0x38 on a radio with the transmit window alone becomes 0x18.
    const uint32_t r2i_win = ((rc->az_sec_sub[2] >> 4) & 1u) & ((cap & RTT_AZ_CAP_TX_WINDOW) ? 1u : 0u);
    const uint32_t i2r_win = ((rc->az_sec_sub[2] >> 5) & 1u) & ((cap & RTT_AZ_CAP_RX_WINDOW) ? 1u : 0u);
    rc->az_sec_sub[2] = (uint8_t)((rc->az_sec_sub[2] & ~0x30u) | r2i_win << 4 | i2r_win << 5);
    // Mode 1 is a protected session and mode 2 adds PHY security. Mode 2 is what makes the FTM
    // carry the Secure LTF Parameters element and makes each later sequence advance the counter.
    rc->az_sess_flags = (uint8_t)((rc->az_sess_flags & ~RTT_AZ_SF_SEC_MASK) | 2u);
    // The search starts from 0. The measurement SAC is 0 too, as no measurement has gone before.
    rc->az_sltf_counter = 0;
    if (sltf_advance(rc, 0) != 0)
        return RTT_AZ_RESP_REFUSED;
    return RTT_AZ_RESP_OK;
}

/* A trigger-based session's peer: its responder window (periodicity in
 * TU, the first window's start on the responder's TSF) goes into the
 * peer's 11az context, where the scheduler's trigger-based ranging reads
 * it, and the peer is handed to that ranging (scheduler request 18),
 * which gives it a ranging SP in each window. */
void tb_peer_register(resp_ctxt *rc)
{
    wal_peer *wp = rc->peer != nullptr ? rc->peer->wal_peer_ptr : nullptr;
    rtt_11az_peer_ctx *c = wal_rtt_11az_peer_ctx_of(wp);
    wal_pdev *pdev = resp_pdev(rc);
    // An answer too short to hold the responder's window element has no period to register. The
    // peer then stays out of the scheduler and RTT_AZ_SF_TB_REG stays clear.
    if (c == nullptr || pdev == nullptr || rc->az_sub_len < 6u + RTT_11AZ_RSTA_AWE_BYTES)
        return;
    const uint8_t *awe = rc->az_sub + 6;
    c->periodicity_us = (uint16_t)(awe[RTT_11AZ_RSTA_AWE_PERIOD] * RTT_11AZ_RSTA_PERIOD_TU);
    c->last_start_time_us = rc->az_first_aw_tsf;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "rtt_11az_tb_peer_register: wal_peer:%p, sw_peer_id:%d",
             (uint32_t)(uintptr_t)wp,
             wp->sw_peer_id);
    // The flag is set only when the scheduler took the peer (0), because the clean-up uses it to
    // decide whether there is anything to unregister.
    if (sched_algo_tbr_peer_update(wp, 0) == 0)
        rc->az_sess_flags |= RTT_AZ_SF_TB_REG;
}

// Gives the session its vreg index and marks it registered; TB sessions also go to the scheduler.
// A repeated request keeps the index it already has. Running out of indexes does not end the
// session: 0xFF stays in place and the clean-up then gives nothing back.
void register_peer(resp_ctxt *rc)
{
    wlan_rtt_ctxt *rtt = rc->rtt;
    if (rc->az_vreg_index == 0xFF && rtt_11az_alloc_vreg_index(rtt, &rc->az_vreg_index) != 0)
        rc->az_vreg_index = 0xFF;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "11az_update_peer_ranging_info:3: vreg_index:%u, secure_lmr:%u, aid_rsid:%u, is_assoc:%d imdt_r2i_fb = %d",
             rc->az_vreg_index,
             (rc->az_sess_flags & RTT_AZ_SF_SEC_MASK) != 0 ? 1u : 0u,
             rc->az_rsid,
             rc->peer != nullptr && rc->peer->aid != 0 ? 1u : 0u,
             (rc->az_rp[2] >> 6) & 1u);
    rc->ftm_state = RTT_AZ_RS_REGISTERED;
    if (rc->az_subtype == RTT_11AZ_SUB_TB)
        tb_peer_register(rc);
}

/* The session set-up; the context, or null after the refusal is
 * answered (or the frame dropped). */
resp_ctxt *resp_init(wlan_rtt_ctxt *rtt, wlan_peer *peer, wlan_vdev *vdev, const uint8_t *frame, const uint8_t *rp,
                     const uint8_t *ista_sltf, uint32_t is_protected, uint32_t rx_tsf)
{
    uint32_t active = 0;
    // An initiator with a running session gets that same context back, so a new request
    // renegotiates it in place.
    resp_ctxt *rc = wlan_rtt_11az_get_new_resp_ctxt(rtt, frame + 10, vdev, &active);
    if (rc == nullptr) {
        wlan_rtt_11az_reply_failure(rtt, vdev, peer, frame + 10, RTT_AZ_RESP_BUSY);
        return nullptr;
    }
    if (is_protected) {
        // A protected request needs a peer whose keys are installed, which shows as a nonzero IV
        // length. Otherwise the initiator is told the responder is busy.
        if (peer == nullptr || peer->wal_peer_ptr == nullptr ||
            wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id) == 0) {
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_resp_init: ERR!! Keys not installed");
            handshake_error(rc, RTT_AZ_RESP_BUSY);
            return nullptr;
        }
        rc->az_sess_flags = (uint8_t)((rc->az_sess_flags & ~RTT_AZ_SF_SEC_MASK) | 1u);
    } else {
        rc->az_sess_flags &= (uint8_t)~RTT_AZ_SF_SEC_MASK;
    }
    rc->peer = peer;
    const uint16_t seq = (uint16_t)(frame[22] | frame[23] << 8);
    const uint32_t retry = (frame[1] & k_fc1_retry) != 0 ? 1u : 0u;
    // Only a frame with the last sequence control and the retry bit is a duplicate; it is counted
    // and gets no new answer. az_have_seq is needed because a fresh context holds sequence control
    // 0, and a first frame with that value and the retry bit would otherwise be taken for a
    // repeat.
    if (rc->az_have_seq && seq == rc->az_seq_ctrl && retry) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_11az_resp_init: Duplicate FTMR: last_rcvd_seq_ctrl:%d, new seq_ctrl:%d, retry:%d",
                 rc->az_seq_ctrl,
                 seq,
                 retry);
        rtt->az.rsta_dup++;
        rtt->az.rsta_dup2++;
        return nullptr;
    }
    rc->az_seq_ctrl = seq;
    rc->az_have_seq = 1;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_resp_init_body: session_active: %d ftm_state: %d",
             active,
             rc->ftm_state);
    rc->az_terminated = 0;
    // The time of reception goes into the FTM's synchronization element; 0 means the element is
    // left out.
    rc->tsf_sync = rx_tsf;
    log_ranging_param(rp, 1);
    const uint32_t st = negotiate(rc, rp, peer);
    if (st != RTT_AZ_RESP_OK) {
        handshake_error(rc, st);
        return nullptr;
    }
    if (peer != nullptr) {
        rc->ftm_state = RTT_AZ_RS_ADMIT;
        /* With PHY security the LMR follows the initiator's counter when
         * its request carries one. */
        if ((rc->az_sess_flags & RTT_AZ_SF_SEC_MASK) == 2u && ista_sltf != nullptr &&
            wlan_rtt_11az_rsta_lmr_sec_params(rc, ista_sltf, 2u + ista_sltf[1]) == 0) {
            // The counter stands least significant byte first in bytes 3 to 8 of the element, so
            // it is read from byte 8 down: 02 01 00 00 00 00 gives 0x0102. The next sltf_advance
            // then continues from the initiator's counter.
            uint64_t c = 0;
            for (int i = 5; i >= 0; i--)
                c = c << 8 | rc->az_sec_ltf_ie[3 + i];
            rc->az_sltf_counter = c;
        }
        register_peer(rc);
    } else if (rc->az_subtype == RTT_11AZ_SUB_TB) {
        // A TB initiator without a peer needs the host first, so the host is asked for its
        // security parameters. If no event could be sent, no answer would come, and the request is
        // refused as busy.
        if (RTT_11AZ_RSTA_REQ_PEER_SEC_PARAMS(rc, 0) == 0) {
            rtt->az.rsta_sec_evt_fail++;
            handshake_error(rc, RTT_AZ_RESP_BUSY);
            return nullptr;
        }
        // rc->peer stays null in this state. The FTM still goes out, through the vdev's BSS peer.
        rc->ftm_state = RTT_AZ_RS_WAIT_HOST;
    } else {
        /* An unassociated NTB initiator ranges through the address-search
         * entry of the vdev's own BSS peer. */
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "rtt_11az_unsecure_ranging_peer_alloc: allocating AST for %08x%04x ast_index:%d, status:%d",
                 mac_hi(rc->peer_mac),
                 mac_lo(rc->peer_mac),
                 0,
                 0);
        rc->az_sess_flags |= RTT_AZ_SF_AST;
        rc->ftm_state = RTT_AZ_RS_ADMIT;
        rc->peer = vdev->bss_peer;
        register_peer(rc);
    }
    // A renegotiated session comes through here again. The flag has the session reported as
    // started once, and the clean-up reports its end once.
    if ((rc->az_sess_flags & RTT_AZ_SF_ACTIVE) == 0) {
        rtt_11az_update_session_status(resp_pdev(rc), 1);
        rc->az_sess_flags |= RTT_AZ_SF_ACTIVE;
    }
    /* The session holds its vdev's channel. */
    (void)wlan_rtt_11az_resp_chan_request(rc);
    rtt->az.rsta_ok++;
    return rc;
}

}  // namespace

// Returns a context to the free state: ftm_state 0 is what marks a slot free. Timers, owner and
// index survive because they belong to the slot and not to the session. az_vreg_index ends up 0
// and not its "none" value 0xFF, so code that sets up a live context has to set it, as
// wlan_rtt_11az_get_new_resp_ctxt does.
void wlan_rtt_11az_resp_wipe(resp_ctxt *rc)
{
    const cmnos_timer delta = rc->delta_timer, burst = rc->burst_timer, ftm1 = rc->ftm1_timer;
    const cmnos_timer session = rc->az_session_timer, pasn = rc->az_pasn_timer;
    wlan_rtt_ctxt *rtt = rc->rtt;
    const uint8_t index = rc->index;
    memset(rc, 0, sizeof *rc);
    rc->delta_timer = delta;
    rc->burst_timer = burst;
    rc->ftm1_timer = ftm1;
    rc->az_session_timer = session;
    rc->az_pasn_timer = pasn;
    rc->rtt = rtt;
    rc->index = index;
    // These two fields have a "none" value of their own, which the zeroing would not give.
    rc->slot = RTT_RESP_SLOT_NONE;
    rc->az_aw_offset = RTT_11AZ_AW_NONE;
}

// Finds the initiator's running session, or else takes the first free slot and prepares it.
// session_active tells the two apart. The result is null when no slot is free; a running session
// is returned unchanged, with its own vdev.
resp_ctxt *wlan_rtt_11az_get_new_resp_ctxt(wlan_rtt_ctxt *rtt, const uint8_t ista[6], wlan_vdev *vdev,
                                           uint32_t *session_active)
{
    if (rtt == nullptr || ista == nullptr)
        return nullptr;
    resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, ista);
    if (session_active != nullptr)
        *session_active = rc != nullptr ? 1u : 0u;
    if (rc != nullptr)
        return rc;
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT && rc == nullptr; i++)
        if (rtt->resp[i].ftm_state == 0)
            rc = &rtt->resp[i];
    if (rc == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_RESP_BUSY");
        return nullptr;
    }
    const uint8_t index = (uint8_t)(rc - rtt->resp);
    // Set before the wipe, which carries rtt and index over from the context itself; on a slot
    // never used before, both would otherwise be lost.
    rc->rtt = rtt;
    rc->index = index;
    wlan_rtt_11az_resp_wipe(rc);
    memcpy(rc->peer_mac, ista, 6);
    rc->rtt = rtt;
    rc->vdev = vdev;
    rc->flags = 0x08;
    rc->slot = RTT_RESP_SLOT_NONE;
    rc->az_vreg_index = 0xFF;
    // A nonzero state takes the slot: from here on searches for a free one pass it by.
    rc->ftm_state = RTT_AZ_RS_NEW;
    wlan_rtt_11az_init_timer(&rc->az_session_timer, wlan_rtt_11az_max_time_bw_meas_timeout_handler, index);
    wlan_rtt_11az_init_timer(&rc->az_pasn_timer, wlan_rtt_11az_rsta_pasn_resource_timer_handler, index);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_get_new_resp_ctxt resp_ctxt = %p session_active = %d",
             (uint32_t)(uintptr_t)rc,
             0);
    return rc;
}

// Takes a received FTM request: trigger 0 ends the initiator's session, another trigger opens or
// renegotiates one. RTT_11AZ_DROP means the frame was malformed, not allowed or matched no
// session. 0 means it was dealt with, which includes a refusal already answered and a duplicate.
uint32_t wlan_rtt_11az_recv_ftmr(wlan_rtt_ctxt *rtt, wlan_peer *peer, wlan_vdev *vdev, const uint8_t *frame,
                                 uint32_t len, uint32_t is_protected, uint32_t iv_len)
{
    // This check has to come first: it keeps the subtraction for span below from wrapping when the
    // frame is short.
    if (rtt == nullptr || frame == nullptr || len < k_ftmr_min + iv_len) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_recv_ftmr: ERROR: rxbuf->totalLen:%d, min_frm_len(wh + tmr):%d, iv_len %d",
                 len,
                 k_ftmr_min,
                 iv_len);
        return RTT_11AZ_DROP;
    }
    const uint8_t *body = frame + k_hdr + iv_len;
    const uint32_t span = len - k_ftmr_min - iv_len;
    const uint32_t trigger = body[2];
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_recv_ftmr: a1:%08x%04x a2:%08x%04x trigger:%d seq:%d retry:%d len:%d",
             mac_hi(frame + 4),
             mac_lo(frame + 4),
             mac_hi(frame + 10),
             mac_lo(frame + 10),
             trigger,
             (uint32_t)(frame[22] | frame[23] << 8),
             (frame[1] & k_fc1_retry) ? 1u : 0u,
             len);
    // An element needs at least its two header bytes and some content, so a request to start with
    // two bytes or fewer after the trigger cannot carry parameters.
    if (trigger != 0 && span <= 2) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_ftmr: Err: Invalid length");
        return RTT_11AZ_DROP;
    }
    if (vdev == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_ftmr() vdev not found");
        return RTT_11AZ_DROP;
    }
    rtt->resp_ftmr_count++;
    if (trigger == 0) {
        // A stop is looked up only when some slot holds an 11az session; legacy responder sessions
        // have no 11az subtype and do not count.
        bool any = false;
        for (const resp_ctxt &r : rtt->resp)
            any = any || (r.ftm_state != 0 && r.az_subtype != RTT_11AZ_SUB_NONE);
        if (!any) {
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_11az_recv_ftmr() No responder running, discard");
            return RTT_11AZ_DROP;
        }
        resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, frame + 10);
        if (rc == nullptr) {
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :RTT_GET_INVALID_TMR_STOP");
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_ftmr() No matching responder found, discard");
            return RTT_11AZ_DROP;
        }
        (void)rtt_11az_resp_exit_clean(rc);
        return 0;
    }
    const uint8_t *ies = body + RTT_FTMR_FIXED_BYTES;
    if (wlan_rtt_check_iftmr_ie(ies, span) == 0) {
        rtt->az.rsta_dropped++;
        return RTT_11AZ_DROP;
    }
    const uint8_t *rp = wlan_rtt_get_ie(ies, span, RTT_EID_EXT, RTT_EXT_RANGING_PARAMS);
    // rp[1] + 2 is the size of the whole element. One that ends with its fixed fields has no
    // subelement and so names no kind of session.
    if (rp == nullptr || rp[1] + 2u <= RTT_RP_FIXED_BYTES || !wlan_rtt_11az_check_ranging_param_sub_ie_len(rp)) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_ftmr: ERR: NULL ranging_parameters_ie");
        rtt->az.rsta_dropped++;
        return RTT_11AZ_DROP;
    }
    // NTB wins over TB, as in negotiate. A request with neither is not dropped below: it goes on
    // to negotiate, which refuses it, so the initiator gets an answer.
    const uint32_t sub = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_NTB, nullptr) != nullptr
                             ? RTT_11AZ_SUB_NTB
                         : wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_TB, nullptr) != nullptr
                             ? RTT_11AZ_SUB_TB
                             : RTT_11AZ_SUB_NONE;
    const rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, vdev);
    /* An access point answers both kinds; another vdev the kinds it is
     * given. */
    const bool allowed =
        vdev->ic_opmode == WLAN_IC_OPMODE_AP || (vr != nullptr && (vr->resp_roles & (1u << (sub - 1u))) != 0);
    if (sub != RTT_11AZ_SUB_NONE && !allowed) {
        rtt->az.rsta_dropped++;
        return RTT_11AZ_DROP;
    }
    const uint32_t rx_tsf = (uint32_t)wlan_rtt_resp_now_tsf();
    const uint8_t *sltf = wlan_rtt_get_ie(ies, span, RTT_EID_EXT, RTT_EXT_SEC_LTF);
    // A Secure LTF Parameters element of the wrong length is ignored and does not fail the
    // request; the session then keeps the responder's own counter.
    if (sltf != nullptr && sltf[1] + 2u != RTT_SEC_LTF_IE_BYTES)
        sltf = nullptr;
    resp_ctxt *rc = resp_init(rtt, peer, vdev, frame, rp, sltf, is_protected, rx_tsf);
    if (rc == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_11az_recv_ftmr() unable to allocate responder context");
        rtt->az.rsta_no_ctxt++;
        return 0;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_recv_ftmr() ftmr_rx_ts: %10u begin_tsf_sap_resp: %10u",
             rx_tsf,
             (uint32_t)wlan_rtt_resp_now_tsf());
    /* The radio stays awake for the responder's sessions. */
    if (!(rtt->flags & RTT_F_STA_RESP))
        (void)wlan_rtt_pm_arb_req(rtt, vdev->mac_id, RTT_PM_STATE_STRONG_WAKE, RTT_PM_CLIENT_STA_RESP);
    // The first FTM has dialog token 1. The session timer starts only after a successful send,
    // because a failed one has already cleaned the context up and the timer would run on a free
    // slot.
    if (wlan_rtt_11az_send_ftm_frame(rc, 1) == 0) {
        wlan_rtt_11az_start_timer(&rc->az_session_timer, session_ms(rc));
        // With one sequence left, the first LMR is also the last, so the session's end has to be
        // attached before that sequence starts.
        if (rtt->az.stop_agg_active != 0 && rtt->az.stop_agg_left == 1)
            (void)rtt_11az_aggregate_ftm_stop_with_lmr(rtt, rc->peer_mac, 1);
    }
    return 0;
}

// Sets after how many sequences a session ends with its stop carried in the LMR; 0 turns this off.
// The setting lives in the shared context and not in a session, and it is cleared when a session
// that used it ends.
void wlan_rtt_11az_set_ftm_stop_aggregation(wlan_rtt_ctxt *rtt, uint32_t sequences)
{
    if (rtt == nullptr)
        return;
    rtt->az.stop_agg_active = sequences != 0 ? 1u : 0u;
    // The counter is one byte, so larger values are held at 255; 256 would otherwise be stored as
    // 0.
    rtt->az.stop_agg_left = (uint8_t)(sequences > 0xFFu ? 0xFFu : sequences);
}

// Tells the MAC to put the session's end into the peer's next LMR, or takes that back. The
// session's flag follows only after the MAC accepted, since the flag makes the next finished
// sequence tear the session down. Returns 1 when there is no session, no peer or the MAC refused.
uint32_t rtt_11az_aggregate_ftm_stop_with_lmr(wlan_rtt_ctxt *rtt, const uint8_t ista[6], uint32_t enable)
{
    resp_ctxt *rc = rtt != nullptr && ista != nullptr ? wlan_rtt_11az_find_resp(rtt, ista) : nullptr;
    wlan_peer *peer = rc != nullptr ? rc->peer : nullptr;
    if (peer == nullptr || peer->wal_peer_ptr == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "rtt_11az_aggregate_ftm_stop_with_lmr: ERR: resp:%p peer:%p",
                 (uint32_t)(uintptr_t)rc,
                 (uint32_t)(uintptr_t)peer);
        return 1;
    }
    if (wal_rtt_11az_set_ftm_stop_aggregation(peer->wal_peer_ptr->sw_peer_id, enable) != 0)
        return 1;
    if (enable != 0)
        rc->az_sess_flags |= RTT_AZ_SF_STOP_AGG;
    else
        rc->az_sess_flags &= (uint8_t)~RTT_AZ_SF_STOP_AGG;
    return 0;
}

// Builds and sends the answer from the negotiated fields. Returns 0 when sent, 10 without a usable
// context or peer, 4 without a buffer and -1 when the send failed. Apart from the first check, a
// failure has already cleaned up a normal session, so a caller must look at ftm_state before
// touching rc again. Token 0 is used for frames that end or refuse a session.
int32_t wlan_rtt_11az_send_ftm_frame(resp_ctxt *rc, uint32_t dialog_token)
{
    if (rc == nullptr || rc->rtt == nullptr || rc->vdev == nullptr)
        return 10;
    wlan_rtt_ctxt *rtt = rc->rtt;
    wlan_frmgen_ftm_ies ies{};
    uint8_t sync[RTT_FTM_SYNC_IE_BYTES];
    if (rc->tsf_sync != 0) {
        ies.ptr[0] = sync;
        ies.len[0] = wlan_rtt_11az_build_ftm_sync_ie(sync, rc->tsf_sync);
    }
    // Room for the largest element: two header bytes, eight for the extension number and fixed
    // fields, 23 for the NTB or TB subelement and 3 for the secure LTF one.
    uint8_t rp[2 + 8 + 23 + 3] = {};
    if (rc->ftm_state > RTT_AZ_RS_WAIT_HOST ||
        (rc->ftm_state == RTT_AZ_RS_WAIT_HOST && rc->az_subtype == RTT_11AZ_SUB_TB)) {
        rp[0] = RTT_EID_EXT;
        rp[2] = RTT_EXT_RANGING_PARAMS;
        memcpy(rp + 3, rc->az_rp, sizeof rc->az_rp);
        uint32_t n = RTT_RP_FIXED_BYTES;
        // A subelement that would not fit is left out whole, since a shortened one would no longer
        // match its own length byte.
        const uint32_t sl = rc->az_sub_len <= 23u ? rc->az_sub_len : 0u;
        memcpy(rp + n, rc->az_sub, sl);
        n += sl;
        if ((rc->az_sec_sub[2] & 0x08u) != 0) {
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_11az_rx_handler: secure LTF required, Add sec ltf ie");
            memcpy(rp + n, rc->az_sec_sub, 3);
            n += 3;
            if ((rc->az_sess_flags & RTT_AZ_SF_SEC_MASK) == 2u) {
                ies.ptr[3] = rc->az_sec_ltf_ie;
                ies.len[3] = RTT_SEC_LTF_IE_BYTES;
            }
        }
        // The length byte does not count the identifier and itself, so 18 bytes in all are written
        // as 16. It can be set only after the last subelement was added.
        rp[1] = (uint8_t)(n - 2u);
        ies.ptr[2] = rp;
        ies.len[2] = n;
    }
    wlan_peer *peer = rc->peer;
    // A TB session still waiting for the host has no peer of its own, so the frame goes through
    // the vdev's BSS peer; its destination is still peer_mac.
    if (peer == nullptr && rc->az_subtype == RTT_11AZ_SUB_TB && rc->ftm_state == RTT_AZ_RS_WAIT_HOST)
        peer = rc->vdev->bss_peer;
    if (peer == nullptr || peer->wal_peer_ptr == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "we must have peer created for 11az");
        if (rc->index < RTT_MAX_RESP_CTXT)
            (void)rtt_11az_resp_exit_clean(rc);
        return 10;
    }
    wlan_frmgen_ftm_fields f{};
    f.dialog_token = (uint8_t)dialog_token;
    kbf *b = wlan_frmgen_get_action_tm(
        rc->vdev, peer, 0, &f, rc->peer_mac, (rc->az_sess_flags & RTT_AZ_SF_SEC_MASK) != 0 ? 1u : 0u, &ies);
    if (b == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :ALLOCATE_FRAME_BUFFER_ERROR");
        if (rc->index < RTT_MAX_RESP_CTXT)
            (void)rtt_11az_resp_exit_clean(rc);
        return 4;
    }
    // Two 32-bit words in one value: the fixed rate word above, the channel's rate code below.
    // Code 0x0003 gives 0x1C00000003.
    const uint64_t rate = (uint64_t)RTT_AZ_RATE_WORD << 32 | rc->az_rate_code;
    wal_pdev *wp = resp_pdev(rc);
    const uint32_t st =
        wp != nullptr
            ? wal_rtt_11az_local_frame_send_with_rate(wp, peer->wal_peer_ptr, wlan_rtt_11az_tid(peer), b, nullptr, rate)
            : WAL_LOCAL_ST_REFUSED;
    // When the send is refused, or there was no pdev to send on, the buffer still belongs to this
    // function and must be freed here.
    if (st != WAL_LOCAL_ST_OK) {
        wlan_mgmt_buf_free(b);
        rtt->az.rsta_ftm_fail++;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_send_ftm_frame: FTM tx failed with stauts :%d, kbf: 0x%08x freq: %d pmac = 0x%08x "
                 "resp_ctxt: 0x%08x tx_bw = %d resp_ctxt ftm state = %d chan_flags = 0x%04x",
                 st,
                 0,
                 rtt->chan.mhz,
                 0,
                 (uint32_t)(uintptr_t)rc,
                 rc->az_bw_idx,
                 rc->ftm_state,
                 rtt->chan.flags);
        if (rc->index < RTT_MAX_RESP_CTXT)
            (void)rtt_11az_resp_exit_clean(rc);
        return -1;
    }
    rc->ftm_state = RTT_AZ_RS_FTM_SENT;
    rtt->az.rsta_ftm_sent++;
    return 0;
}

// Answers a request that gets no session. It borrows the spare context, so it works even when the
// other slots are taken, and leaves that context wiped.
void wlan_rtt_11az_reply_failure(wlan_rtt_ctxt *rtt, wlan_vdev *vdev, wlan_peer *peer, const uint8_t ista[6],
                                 uint32_t status)
{
    if (rtt == nullptr || vdev == nullptr || ista == nullptr)
        return;
    resp_ctxt *rc = &rtt->resp[RTT_RESP_SPARE];
    // Index and owner go in before the wipe because the wipe keeps them. The spare's index also
    // keeps a failed send from running the session clean-up on it.
    rc->index = RTT_RESP_SPARE;
    rc->rtt = rtt;
    wlan_rtt_11az_resp_wipe(rc);
    rc->vdev = vdev;
    rc->peer = peer != nullptr ? peer : vdev->bss_peer;
    memcpy(rc->peer_mac, ista, 6);
    rc->az_rate_code = wlan_rtt_11az_rate_code(rtt->chan.mhz != 0 ? rtt->chan.mhz : 5180u);
    // The status fills the low two bits; a busy answer also puts 2 in the field from bit 2 up,
    // which adds 8.
    rc->az_rp[0] = (uint8_t)((status & 3u) | (status == RTT_AZ_RESP_BUSY ? 2u << 2 : 0u));
    rc->ftm_state = RTT_AZ_RS_ADMIT;
    (void)wlan_rtt_11az_send_ftm_frame(rc, 0);
    // Scans of the resp array take a nonzero ftm_state for a running session, so the spare must
    // not keep the state set above.
    wlan_rtt_11az_resp_wipe(rc);
}

// Ends a session and gives back what its flags and fields say it holds, then frees the slot.
// Everything read from the context has to come before the wipe near the end. Returns 1 without
// doing anything for a null context, one without owner or one whose index is outside the normal
// slots.
uint32_t rtt_11az_resp_exit_clean(resp_ctxt *rc)
{
    if (rc == nullptr || rc->rtt == nullptr || rc->index >= RTT_MAX_RESP_CTXT)
        return 1;
    wlan_rtt_ctxt *rtt = rc->rtt;
    cmnos_timer_disarm(&rc->az_session_timer);
    cmnos_timer_disarm(&rc->az_pasn_timer);
    if (rc->az_sess_flags & RTT_AZ_SF_AST)
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "11az_unsecure_ranging_peer_free: peer mac: %08x%04x, status:%d",
                 mac_hi(rc->peer_mac),
                 mac_lo(rc->peer_mac),
                 0);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "rtt_11az_resp_exit_clean: peer:%p, state:%d, tmr_subtype:%d, ftm_stop_aggregated:%d",
             (uint32_t)(uintptr_t)rc->peer,
             rc->ftm_state,
             rc->az_subtype,
             (rc->az_sess_flags & RTT_AZ_SF_STOP_AGG) ? 1u : 0u);
    // The channel request is shared by the responder's sessions and is stopped only when it was
    // made for this one.
    if (rtt->resp_chan_state != RTT_CHAN_NONE && rtt->resp_chan_ctxt == rc->index)
        wlan_rtt_resp_chan_req_stop(rtt);
    if (rc->az_sess_flags & RTT_AZ_SF_ACTIVE)
        rtt_11az_update_session_status(resp_pdev(rc), 0);
    if ((rc->az_sess_flags & RTT_AZ_SF_TB_REG) && rc->peer != nullptr && rc->peer->wal_peer_ptr != nullptr)
        rtt_11az_tb_peer_unregister(rc->peer->wal_peer_ptr);
    // Only an initiator that is not associated holds an identifier from the RSID pool; for an
    // associated one az_rsid is its association's and must not be freed.
    if (rc->az_subtype == RTT_11AZ_SUB_TB && (rc->peer == nullptr || rc->peer->aid == 0) && rc->az_rsid != 0)
        wlan_rtt_11az_free_rsid(rtt, rc->az_rsid);
    if (rc->az_vreg_index != 0xFF)
        wlan_rtt_11az_vreg_index(rtt, rc->az_vreg_index);
    if (((rc->az_rp[2] >> 6) & 1u) == 0 && rtt->az.pdev_setting != 0 && rtt->az.pdev_setting_cnt != 0)
        rtt->az.pdev_setting_cnt--;
    /* An end not yet carried is withdrawn, and the setting is spent. */
    if (rc->az_sess_flags & RTT_AZ_SF_STOP_AGG) {
        if (rc->peer != nullptr && rc->peer->wal_peer_ptr != nullptr)
            (void)wal_rtt_11az_set_ftm_stop_aggregation(rc->peer->wal_peer_ptr->sw_peer_id, 0);
        wlan_rtt_11az_set_ftm_stop_aggregation(rtt, 0);
    }
    if (wal_pdev *wp = resp_pdev(rc))
        wal_rtt_11az_ctxt_clean(wal_rtt_ctxt_get(wp), rc->peer_mac);
    // Read before the wipe clears vdev. Without a vdev, RTT_NUM_MACS is out of range and skips the
    // release below.
    const uint32_t mac = rc->vdev != nullptr ? rc->vdev->mac_id : RTT_NUM_MACS;
    const bool spare = rc->index == RTT_RESP_SPARE;
    wlan_rtt_11az_resp_wipe(rc);
    /* The last session lets the radio sleep again. */
    bool any = false;
    // Runs after the wipe, so this session's own slot no longer counts as busy.
    for (const resp_ctxt &r : rtt->resp)
        any = any || r.ftm_state != 0;
    // Matches the wake request in wlan_rtt_11az_recv_ftmr, which is not made while RTT_F_STA_RESP
    // is set; the client's bit shows that there is a request to release on this MAC.
    if (!spare && !any && mac < RTT_NUM_MACS && !(rtt->flags & RTT_F_STA_RESP) &&
        (rtt->pm_client_bitmap[mac] & (1u << RTT_PM_CLIENT_STA_RESP)) != 0)
        (void)wlan_rtt_pm_arb_req(rtt, mac, RTT_PM_STATE_RELEASE, RTT_PM_CLIENT_STA_RESP);
    return 0;
}

// Asks the host for the security parameters of this session's initiator. Returns 1 once the event
// was handed over and 0 without a vdev or an event buffer; resp_init turns 0 into a busy refusal.
uint32_t RTT_11AZ_RSTA_REQ_PEER_SEC_PARAMS(resp_ctxt *rc, uint32_t control)
{
    if (rc == nullptr || rc->vdev == nullptr)
        return 0;
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(RTT_AZ_SEC_EVT_BYTES);
    if (e == nullptr)
        return 0;
    uint8_t *p = e->payload;
    memset(p, 0, RTT_AZ_SEC_EVT_BYTES);
    wmi_le32_put(p, RTT_AZ_SEC_TLV_VDEV << 16 | 4u);
    wmi_le32_put(p + 4, rc->vdev->vdev_id);
    // The array holds one 24-byte entry: a 4-byte header and 20 bytes of body. The body runs from
    // offset 16 to 35, with each 6-byte address padded to 8 by the zeroing above and the control
    // word last.
    wmi_le32_put(p + 8, 18u << 16 | 24u);
    wmi_le32_put(p + 12, RTT_AZ_SEC_TLV_PEER << 16 | 20u);
    memcpy(p + 16, rc->peer_mac, 6);
    memcpy(p + 24, rc->vdev->mac_addr, 6);
    wmi_le32_put(p + 32, (control & 3u) | RTT_AZ_SEC_FROM_RSTA);
    wmi_event_send(e, RTT_AZ_SEC_EVT_ID, RTT_AZ_SEC_EVT_BYTES);
    return 1;
}

// Runs after a measurement sequence: it moves the secure LTF counter, restarts the session timer
// and counts down to an aggregated end. Returns RTT_11AZ_NO_CTXT when there is no session, it was
// terminated or it has no 11az kind. After 0 the session may already be gone.
uint32_t rtt_11az_rsta_process_new_ranging(wlan_rtt_ctxt *rtt, resp_ctxt *rc, const rtt_11az_seq_ind *rec)
{
    if (rc == nullptr || rc->az_terminated != 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "rtt_11az_rsta_process_new_ranging: ERR: resp_ctxt:%p, terminate:%d",
                 (uint32_t)(uintptr_t)rc,
                 rc != nullptr ? rc->az_terminated : 0u);
        return RTT_11AZ_NO_CTXT;
    }
    /* With PHY security each sequence's LMR moves to the next counter;
     * the previous SAC becomes its measurement SAC. */
    if ((rc->az_sess_flags & RTT_AZ_SF_SEC_MASK) == 2u && rec != nullptr &&
        (rec->frame_type == 7 || rec->frame_type == 2)) {
        // The validation SAC of the element sent last, read before sltf_advance overwrites those
        // bytes. If no next counter is found this is only logged, and the session goes on with the
        // old element.
        const uint16_t prev = (uint16_t)(rc->az_sec_ltf_ie[9] | rc->az_sec_ltf_ie[10] << 8);
        if (sltf_advance(rc, prev) != 0)
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "rtt_11az_rsta_process_new_ranging: ERR: no secure LTF counter after %u",
                     (uint32_t)rc->az_sltf_counter);
    }
    if (rc->az_subtype == RTT_11AZ_SUB_NTB) {
        // Restarting the timer here makes it measure the time since the last sequence and not the
        // whole session. A TB session restarts it only for records of frame type 7.
        wlan_rtt_11az_start_timer(&rc->az_session_timer, session_ms(rc));
    } else if (rc->az_subtype == RTT_11AZ_SUB_TB) {
        if (rec != nullptr && rec->frame_type == 7)
            wlan_rtt_11az_start_timer(&rc->az_session_timer, session_ms(rc));
    } else {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_rsta_process_new_ranging: ERR: Invalid tmr_subtype:%d",
                 rc->az_subtype);
        return RTT_11AZ_NO_CTXT;
    }
    /* The LMR that carried the session's end went out with this
     * sequence. */
    if (rc->az_sess_flags & RTT_AZ_SF_STOP_AGG) {
        (void)rtt_11az_resp_exit_clean(rc);
        return 0;
    }
    if (rtt != nullptr && rtt->az.stop_agg_active != 0) {
        // Set to 3, the counter is 2 after the first sequence and 1 after the second, which
        // attaches the end to the next LMR. The third sequence then finds RTT_AZ_SF_STOP_AGG set
        // and cleans up, so exactly three were run.
        if (rtt->az.stop_agg_left != 0)
            rtt->az.stop_agg_left--;
        if (rtt->az.stop_agg_left < 2)
            (void)rtt_11az_aggregate_ftm_stop_with_lmr(rtt, rc->peer_mac, 1);
    }
    return 0;
}

// No sequence came within the session's time: the initiator is sent a last FTM with dialog token 0
// and the session ends.
void wlan_rtt_11az_max_time_bw_meas_timeout_handler(cmnos_timer *, uint32_t arg)
{
    resp_ctxt *rc = ctxt_of_timer(arg);
    if (rc == nullptr)
        return;
    rc->rtt->az.rsta_session_timeouts++;
    (void)wlan_rtt_11az_send_ftm_frame(rc, 0);
    // A failed send has already cleaned the context up and left its state 0, so the clean-up must
    // not run a second time.
    if (rc->ftm_state != 0)
        (void)rtt_11az_resp_exit_clean(rc);
}

// Gives up a session whose security set-up did not finish in time. A session that has moved on to
// another state is left alone, so a late expiry does not end it.
void wlan_rtt_11az_rsta_pasn_resource_timer_handler(cmnos_timer *, uint32_t arg)
{
    resp_ctxt *rc = ctxt_of_timer(arg);
    if (rc == nullptr)
        return;
    if (rc->ftm_state == RTT_AZ_RS_WAIT_HOST || rc->ftm_state == RTT_AZ_RS_PASN ||
        rc->ftm_state == RTT_AZ_RS_AUTHORIZED)
        (void)rtt_11az_resp_exit_clean(rc);
}
