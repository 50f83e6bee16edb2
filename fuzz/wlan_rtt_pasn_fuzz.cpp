// libFuzzer target of the PASN sessions: the host's authentication status
// (0x14003) and deauthentication (0x14004) commands of any content, the
// ranging peer's deauthentication and SA Query frames of any length,
// sessions added for any address and time passing so the SA-query timers
// run.  After each step at most sixteen sessions are in use, the current
// session is one of them, and a session's states stay in their ranges.
//
// Input: steps of 4 bytes.  Byte 0 % 6: 0 the status command over the
// next byte 3 bytes (entries of 24 bytes); 1 the deauthentication command
// over them (its header's length is what arrived, as the parser leaves
// it); 2 a deauthentication frame and 3 an SA Query frame of byte 3 bytes
// from the ranging peer (A1 the access point, A2 the peer, bit 0 of byte
// 1 protected); 4 a session for address byte 1 (the ranging peer's for 0);
// 5 time passes by byte 1 ms.
#include "fuzz/wlan_rtt_11az_rig.h"
#include "hostif/wmi/wmi_dispatch.h"

namespace {

using namespace az_rig;

void invariants()
{
    for (uint32_t m = 0; m < RTT_NUM_MACS; m++) {
        const pasn_ctxt *pc = wlan_rtt_pasn_ctxt(m);
        uint32_t used = 0;
        bool curr_ok = pc->curr == nullptr;
        for (const pasn_session &s : pc->s) {
            if ((s.flags & RTT_PASN_F_IN_USE) == 0)
                continue;
            used++;
            curr_ok = curr_ok || pc->curr == &s;
            check(s.frame_state <= RTT_PASN_FS_SA_QUERY && s.sa_query_state <= RTT_PASN_SAQ_TIMED_OUT,
                  "wlan_rtt_pasn_fuzz");
        }
        check(used <= RTT_PASN_SESSIONS && curr_ok, "wlan_rtt_pasn_fuzz");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    (void)wlan_rtt_init(g_dev);
    size_t at = 0;
    while (size - at >= 4) {
        const uint8_t *s = data + at;
        at += 4;
        const uint32_t kind = s[0] % 6;
        size_t n = kind <= 3 ? s[3] : 0;
        if (n > size - at)
            n = size - at;
        uint8_t *b = block(data + at, n);
        at += n;
        switch (kind) {
        case 0: {
            wmi_parsed_ent e{b, (uint32_t)(n / RTT_PASN_STATUS_ENTRY), 0};
            wlan_rtt_pasn_auth_status_cmd_hdlr(&e, 1);
            break;
        }
        case 1:
            if (n >= 4) {
                const uint32_t hdr = (uint32_t)(b[2] | b[3] << 8) << 16 | (uint32_t)(n - 4);
                memcpy(b, &hdr, 4);
                wmi_parsed_ent e{b, 1, 0};
                wlan_rtt_pasn_deauth_cmd_hdlr(&e, 1);
            }
            break;
        case 2:
        case 3: {
            if (n >= 16) {
                b[0] = kind == 2 ? 0xC0 : 0xD0;
                b[1] = (s[1] & 1u) ? 0x40 : 0;
                memcpy(b + 4, g_dev->vdev_tbl[1]->mac_addr, 6);
                memcpy(b + 10, kPeerMac[0], 6);
                if (kind == 3 && n >= 26)
                    b[24] = 8;
            }
            offldmgr_rxbuf buf{};
            buf.frame = b;
            buf.len = (uint32_t)n;
            (void)wlan_rtt_nondata_rx_handler(&g_peers[0], kind == 2 ? OFLD_FRM_DEAUTH : OFLD_FRM_ACTION, &buf);
            break;
        }
        case 4: {
            uint8_t mac[6] = {0x02, 0x44, 0, 0, 0, s[1]};
            if (s[1] == 0)
                memcpy(mac, kPeerMac[0], 6);
            (void)wlan_rtt_pasn_add_session(wlan_rtt_pasn_ctxt(s[2] & 1u),
                                            g_dev->vdev_tbl[1],
                                            s[1] == 0 ? &g_peers[0] : nullptr,
                                            g_dev->vdev_tbl[1]->mac_addr,
                                            mac,
                                            s[2] >> 7,
                                            nullptr);
            break;
        }
        default: g_rt0.advance((uint64_t)s[1] * 1000u); break;
        }
        free(b);
        invariants();
        fuzz_rig::wmi_evt_keep::release();
    }
    end_input();
    return 0;
}
