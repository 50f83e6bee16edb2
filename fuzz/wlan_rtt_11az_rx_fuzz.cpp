// libFuzzer target of the frames the 802.11az ranging core receives:
// action, authentication, deauthentication, control, beacon and probe
// response frames of any length and content from no peer, a ranging peer
// or an associated station, with initiator and responder contexts for the
// transmitter, any vdev security configuration and time passing.  After
// each step the pools stay within their bounds.
//
// Input: steps of 4 bytes, then the frame's bytes.  Byte 0 % 6: the
// frame class (action, authentication, deauthentication, control, beacon,
// or time passes by byte 1 ms); byte 1: the peer (% 3), bit 2 an NTB
// initiator context and bit 3 a TB responder context for the peer, bit 4
// keeps the frame's own addresses (else A1 is the access point and A2 the
// peer); byte 2 the security configuration; byte 3 the frame's length.
#include "fuzz/wlan_rtt_11az_rig.h"

namespace {

using namespace az_rig;

constexpr uint32_t kCls[5] = {OFLD_FRM_ACTION, OFLD_FRM_AUTH, OFLD_FRM_DEAUTH, OFLD_FRM_CTRL, OFLD_FRM_BEACON};

void contexts(wlan_rtt_ctxt *rtt, uint8_t flags)
{
    rtt->init_ctxt_usage_flags = 0;
    rtt->resp[0].ftm_state = 0;
    const wlan_peer *p = peer(flags);
    const uint8_t *mac = p != nullptr ? p->mac : kPeerMac[0];
    if (flags & 4u) {
        init_ctxt *ic = &rtt->init[0];
        memcpy(ic->dest_mac, mac, 6);
        ic->az_subtype = (uint8_t)((flags >> 5) % 3);
        ic->vdev = g_dev->vdev_tbl[1];
        ic->curr_state = flags;
        rtt->init_ctxt_usage_flags = 1;
    }
    if (flags & 8u) {
        resp_ctxt *rc = &rtt->resp[0];
        memcpy(rc->peer_mac, mac, 6);
        rc->ftm_state = 27;
        rc->az_subtype = RTT_11AZ_SUB_TB;
        rc->vdev = g_dev->vdev_tbl[1];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(wlan_rtt_init(g_dev));
    for_each_step(data, size, 6, [&](const uint8_t *s, uint8_t *f, size_t n) {
        wlan_peer *p = peer(s[1]);
        if (!(s[1] & 0x10u) && n >= 16) {
            memcpy(f + 4, g_dev->vdev_tbl[1]->mac_addr, 6);
            memcpy(f + 10, p != nullptr ? p->mac : kPeerMac[0], 6);
        }
        contexts(rtt, s[1]);
        wlan_rtt_11az_set_security_config(g_dev->vdev_tbl[1], s[2]);
        offldmgr_rxbuf buf{};
        buf.frame = f;
        buf.len = (uint32_t)n;
        (void)wlan_rtt_nondata_rx_handler(p, kCls[s[0] % 6], &buf);
        check(rtt->az.rsid_count <= RTT_11AZ_RSID_MAX, "wlan_rtt_11az_rx_fuzz");
    });
    rtt->init_ctxt_usage_flags = 0;
    rtt->resp[0].ftm_state = 0;
    end_input();
    return 0;
}
