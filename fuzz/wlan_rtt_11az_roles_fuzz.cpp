// libFuzzer target of the 802.11az role handlers: the initiator's FTM and
// LMR handlers and the responder's FTM-request handler, each given frames
// of any length and content, open or protected, with the initiator's
// context in any state and kind, and time passing between them.  After
// each step the contexts stay within their storage and the pools within
// their bounds.
//
// Input: steps of 4 bytes, then the frame's bytes.  Byte 0 % 4: the
// handler (FTM, LMR, FTM request, or time passes by byte 1 ms); byte 1:
// the initiator's state (11 + byte 1 % 14), bit 7 a TB context; byte 2:
// bit 0 protected with an 8-byte IV, bit 1 keeps the frame's own
// addresses, bit 2 the responder role of both kinds allowed, bits 3-7 the
// vdev's security configuration; byte 3 the frame's length.  Bits 5-6 of
// byte 1 are the initiator's security mode; for an FTM request bit 0 of
// byte 1 names the initiator's peer (which has an LTF key seed, as the
// responder has on the initiator's side).
#include "fuzz/wlan_rtt_11az_rig.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_11az_rsta.h"

namespace {

using namespace az_rig;

init_ctxt *initiator(wlan_rtt_ctxt *rtt, uint8_t b1)
{
    init_ctxt *ic = &rtt->init[0];
    if ((rtt->init_ctxt_usage_flags & 1u) == 0) {
        ic->index = 0;
        ic->in_use = 1;
        ic->rtt = rtt;
        ic->frame_type = RTT_FRAME_FTM;
        ic->tmr_subtype = ic->az_subtype = (b1 & 0x80u) ? RTT_11AZ_SUB_TB : RTT_11AZ_SUB_NTB;
        ic->vdev = g_dev->vdev_tbl[0];
        memcpy(ic->dest_mac, kPeerMac[1], 6);
        memcpy(ic->self_mac, g_dev->vdev_tbl[0]->mac_addr, 6);
        ic->num_meas = 3;
        ic->az_vreg_index = 0xFF;
        ic->az_min_time = 10;
        ic->az_max_time = 10;
        rtt->init_ctxt_usage_flags |= 1u;
        rtt->curr_init = ic;
    }
    ic->curr_state = 11u + b1 % 14u;
    const uint32_t mode = (b1 >> 5) & 3u;
    ic->az_rng_flags = (uint8_t)((ic->az_rng_flags & ~RTT_AZ_RF_SEC_MASK) | mode);
    ic->az_sec_rep = (ic->az_sec_rep & ~1u) | (mode == 2 ? 1u : 0u);
    return ic;
}

void add_seeds()
{
    static uint8_t seed[32] = {0x5A, 0x01, 0x77};
    for (uint32_t i = 0; i < 2; i++) {
        wlan_keymgmt_keyseed_req req = {};
        memcpy(req.mac, kPeerMac[i == 0 ? 1 : 0], 6);
        req.seed_len = sizeof seed;
        req.seed = seed;
        (void)KEYMGMT_ADD_KEYSEED_ENTRY(g_dev->vdev_tbl[i], &req);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), add_seeds(), true);
    (void)once;
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(wlan_rtt_init(g_dev));
    rtt->az.rsid_base = 1;
    rtt->az.rsid_count = 8;
    for_each_step(data, size, 4, [&](const uint8_t *s, uint8_t *f, size_t n) {
        const uint32_t iv = (s[2] & 1u) ? 8u : 0u;
        wlan_rtt_11az_set_security_config(g_dev->vdev_tbl[1], s[2] >> 3);
        if (rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, g_dev->vdev_tbl[1]))
            vr->resp_roles = (s[2] & 4u) ? 3u : 0u;
        switch (s[0] % 4) {
        case 0: {
            init_ctxt *ic = initiator(rtt, s[1]);
            if (!(s[2] & 2u) && n >= 16) {
                memcpy(f + 4, ic->self_mac, 6);
                memcpy(f + 10, ic->dest_mac, 6);
            }
            (void)wlan_rtt_11az_recv_ftm(rtt->curr_init, &g_peers[1], f, (uint32_t)n, iv != 0, iv);
            break;
        }
        case 1: {
            init_ctxt *ic = initiator(rtt, s[1]);
            if (!(s[2] & 2u) && n >= 16) {
                memcpy(f + 4, ic->self_mac, 6);
                memcpy(f + 10, ic->dest_mac, 6);
            }
            (void)wlan_rtt_11az_recv_lmr(rtt, &g_peers[1], f, (uint32_t)n, iv);
            break;
        }
        default:
            if (!(s[2] & 2u) && n >= 16) {
                memcpy(f + 4, g_dev->vdev_tbl[1]->mac_addr, 6);
                memcpy(f + 10, kPeerMac[0], 6);
            }
            (void)wlan_rtt_11az_recv_ftmr(
                rtt, (s[1] & 1u) ? &g_peers[0] : nullptr, g_dev->vdev_tbl[1], f, (uint32_t)n, iv != 0, iv);
            break;
        }
        const init_ctxt &ic = rtt->init[0];
        check(ic.az_rsta_aw_count <= RTT_AZ_RSTA_AW_MAX && ic.az_lci_len <= RTT_AZ_LCI_MAX &&
                  ic.az_civic_len <= RTT_AZ_CIVIC_MAX,
              "wlan_rtt_11az_roles_fuzz");
        for (const resp_ctxt &rc : rtt->resp)
            check(rc.az_sub_len <= sizeof rc.az_sub, "wlan_rtt_11az_roles_fuzz");
        check(rtt->az.rsid_count <= RTT_11AZ_RSID_MAX, "wlan_rtt_11az_roles_fuzz");
    });
    wlan_rtt_exit_clean(rtt);
    for (resp_ctxt &rc : rtt->resp)
        if (rc.ftm_state != 0 && rc.index < RTT_MAX_RESP_CTXT)
            (void)rtt_11az_resp_exit_clean(&rc);
    end_input();
    return 0;
}
