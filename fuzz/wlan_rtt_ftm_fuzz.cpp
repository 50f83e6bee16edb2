// libFuzzer target of the FTM frames ranging takes from the air: FTM
// requests of any length and elements into the responder, the WAL's FTM
// indications of any status bits and FTM Parameters element into the
// initiator's session, the transmit completions of the responder's FTMs
// with any status, and time passing so the sessions' timers run.
//
// World: the ranging targets' device (fuzz/wlan_rtt_11az_rig.h): a station
// vdev (0), given the responder role, and an access point (1), both up;
// no WAL pdev, so no frame goes out and every FTM's completion comes back
// at once as a failure.  Each frame
// and element lies in a heap block of exactly its length, so a read past
// it is a finding.  After each step the responder's slots and session
// counts agree, every session in use has its vdev, and the initiator's
// current context is a used slot.
//
// Input: steps.  Byte 0 % 4: 0 an FTM request to the access point (bit 0
// of byte 1 keeps the frame's own A1) from initiator byte 1 >> 1 of
// byte 2 | byte 3 << 8 bytes taken from after the step; 1 time passes
// (byte 1 x 1 ms); 2 an FTM for an initiator session in state byte 1 % 10
// (first FTM done when bit 7), status bits byte 2, with an FTM Parameters
// element of the 11 bytes after the step when byte 3 bit 0; 3 the
// completion of responder session byte 1 % 17 with status byte 2 % 9.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/wlan_rtt_11az_rig.h"
#include "fuzz/wmi_evt_keep.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_ftm_init.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

using az_rig::g_dev;
using az_rig::g_rt0;
using az_rig::setup;

void check(bool ok, int line = __builtin_LINE()) { az_rig::check(ok, "wlan_rtt_ftm_fuzz", line); }

void invariants(const wlan_rtt_ctxt *rtt)
{
    check((rtt->resp_slot_bitmap & ~0x7Fu) == 0);
    uint32_t in_slot[RTT_RESP_SLOTS] = {};
    for (uint32_t i = 0; i <= RTT_MAX_RESP_CTXT; i++) {
        const resp_ctxt &rc = rtt->resp[i];
        if (rc.ftm_state == RTT_RESP_ST_FREE)
            continue;
        check(rc.vdev != nullptr);
        if (rc.slot < RTT_RESP_SLOTS)
            in_slot[rc.slot]++;
    }
    for (uint32_t s = 0; s < RTT_RESP_SLOTS; s++) {
        check(in_slot[s] == rtt->resp_slot_count[s]);
        check((in_slot[s] != 0) == ((rtt->resp_slot_bitmap >> s) & 1u));
    }
    if (rtt->curr_init != nullptr) {
        const uint32_t i = (uint32_t)(rtt->curr_init - rtt->init);
        check(i < RTT_MAX_INIT_CTXT && (rtt->init_ctxt_usage_flags & (1u << i)));
    }
}

/* An FTM session of the initiator in state, current in slot 0. */
void initiator_session(wlan_rtt_ctxt *rtt, uint32_t state, bool ftm1)
{
    if (rtt->curr_init == nullptr) {
        if (rtt->init_ctxt_usage_flags & 1u)
            wlan_rtt_free_init_ctxt(rtt, &rtt->init[0]);
        init_ctxt *ic = &rtt->init[0];
        ic->rtt = rtt;
        ic->in_use = 1;
        ic->frame_type = RTT_FRAME_FTM;
        ic->vdev = g_dev->vdev_tbl[0];
        ic->report_type = 1;
        ic->ftm_per_burst = 4;
        ic->num_meas = 4;
        ic->asap = 1;
        ic->pm_state = RTT_PM_RELEASED;
        rtt->init_ctxt_usage_flags |= 1u;
        rtt->running_client = 0;
        rtt->curr_init = ic;
    }
    rtt->curr_init->curr_state = state;
    rtt->curr_init->ftm1_done = ftm1 ? 1u : 0u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(wlan_rtt_init(g_dev));
    wlan_rtt_resp_role_set(rtt, 0, 1); /* the station answers too */
    size_t at = 0;
    while (size - at >= 4) {
        const uint8_t *s = data + at;
        at += 4;
        switch (s[0] % 4) {
        case 0: {
            size_t n = (size_t)s[2] | (size_t)s[3] << 8;
            if (n > size - at)
                n = size - at;
            uint8_t *f = static_cast<uint8_t *>(malloc(n ? n : 1));
            memcpy(f, data + at, n);
            at += n;
            if (!(s[1] & 1u) && n >= 16) {
                memcpy(f + 4, g_dev->vdev_tbl[1]->mac_addr, 6);
                const uint8_t ta[6] = {0x02, 0x44, 0, 0, 0, (uint8_t)(s[1] >> 1)};
                memcpy(f + 10, ta, 6);
            }
            const rtt_ftmr_rx rx = {0, (uint64_t)at * 1000u};
            rtt_tmr_rx_hdl(&rx, f, (uint32_t)n);
            free(f);
            break;
        }
        case 1: g_rt0.advance((uint64_t)s[1] * 1000u); break;
        case 2: {
            initiator_session(rtt, s[1] % 10u, (s[1] & 0x80u) != 0);
            uint8_t *p = nullptr;
            if ((s[3] & 1u) && size - at >= RTT_FTM_PARAMS_BYTES) {
                p = static_cast<uint8_t *>(malloc(RTT_FTM_PARAMS_BYTES));
                memcpy(p, data + at, RTT_FTM_PARAMS_BYTES);
                at += RTT_FTM_PARAMS_BYTES;
            }
            wlan_rtt_tm_rx_hdl(rtt, s[1], s[2], p, s[3], (uint32_t)at, 0);
            free(p);
            break;
        }
        default: wlan_rtt_tm_ack_handle_completion(&rtt->resp[s[1] % 17u], s[2] % 9u, 0, at, at + 1); break;
        }
        invariants(rtt);
        fuzz_rig::wmi_evt_keep::release();
    }
    wlan_rtt_terminate_all_ftm_resp_context(rtt);
    wlan_rtt_exit_clean(rtt);
    for (uint32_t i = 0; i <= RTT_MAX_RESP_CTXT; i++)
        check(rtt->resp[i].ftm_state == RTT_RESP_ST_FREE);
    check(rtt->resp_slot_bitmap == 0);
    check(rtt->arb_active == 0 || (rtt->arb_active & 1u) == 0);
    wlan_rtt_deinit();
    fuzz_rig::wmi_evt_keep::release();
    return 0;
}
