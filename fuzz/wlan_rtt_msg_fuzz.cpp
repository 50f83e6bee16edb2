// libFuzzer target of the host's ranging messages: any bytes as the
// messages of commands 0x27001 and 0x27003, through the check that pads
// them against the attribute table and the sub-type handlers behind it
// (measurement requests, cancels, capabilities, location, station
// responder, direct-DMA and configuration) and the ranging unit test's
// words, with time passing between
// them so that the DFS dwell, the scheduler and the station responder's
// timer run.
//
// World: one device with a started station vdev (2437 MHz), a started
// access point and a station of sub-mode 2 that is not started; no WAL
// pdev, so a one-sided frame is never sent and a context whose channel is
// granted ends at once.  Every message lies in a heap block of exactly its
// length, so any read past what the host sent is a finding.  After each
// step no slot may be in use without a running client, curr_init must be
// a used slot, and a request's failure leaves none of its slots.
//
// Input: steps.  Byte 0 % 4: 0 a message from client byte 1 & 1 of byte 2
// | byte 3 << 8 bytes (what is left when fewer) taken from after the step;
// 1 time passes (byte 1 x 1 ms) and the due timers run; 2 the check alone
// on the bytes with a capacity of their length plus byte 1; 3 with byte 2
// bit 1 clear the host cancels everything of request byte 1, with it set
// a beacon is heard on the ranging channel (byte 1 bit 0) or beside it;
// with byte 2 bit 2 set the ranging unit test runs with byte 1 % 15 words
// taken from after the step, for vdev byte 3 % 4 (3 is none).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wmi_dev_fuzz_rig.h"
#include "fuzz/wmi_evt_keep.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/virtual_rt0.h"
#include "types/offldmgr_rxbuf.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_tlv_helper.h"
#include "wlan/rtt/wlan_rtt_ut.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

wlan_ctx *g_dev;
virtual_rt0::Thread g_rt0;
wlan_bss_info g_bss[3];
void check(bool ok, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "wlan_rtt_msg_fuzz: check at line %d\n", line);
    abort();
}

void vdev(uint32_t id, uint8_t mode, uint8_t sub, bool started)
{
    wlan_vdev *v = g_dev->vdev_tbl[id];
    v->vdev_state = 0;
    v->ic_opmode = mode;
    v->sub_opmode = sub;
    v->mac_addr[5] = (uint8_t)(0x10 + id);
    g_bss[id].chan_mhz = 2437;
    v->bss_info = started ? &g_bss[id] : nullptr;
    v->is_up = started;
}

void setup()
{
    fuzz_rig::wmi_arenas_set(g_soc_mem, sizeof(g_soc_mem), g_arena0, sizeof(g_arena0));
    cmnos_thread_register_foreign(1, "WLAN RT0");
    if (!g_rt0.enter())
        abort();
    fuzz_rig::wmi_link_fresh();
    g_dev = fuzz_rig::wmi_dev_create(3);
    vdev(0, WLAN_IC_OPMODE_STA, 0, true);
    vdev(1, WLAN_IC_OPMODE_AP, 0, true);
    vdev(2, WLAN_IC_OPMODE_STA, 2, false);
}

void complete_sent() { fuzz_rig::wmi_evt_keep::release(); }

void invariants(const wlan_rtt_ctxt *rtt)
{
    check(rtt->init_ctxt_usage_flags < (1u << RTT_MAX_INIT_CTXT));
    if (rtt->init_ctxt_usage_flags != 0)
        check(rtt->running_client != RTT_CLIENT_NONE);
    if (rtt->curr_init != nullptr) {
        const uint32_t i = (uint32_t)(rtt->curr_init - rtt->init);
        check(i < RTT_MAX_INIT_CTXT && (rtt->init_ctxt_usage_flags & (1u << i)));
    }
    check(rtt->multi_burst_peers <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(wlan_rtt_init(g_dev));
    size_t at = 0;
    while (size - at >= 4) {
        const uint8_t *s = data + at;
        at += 4;
        switch (s[0] % 4) {
        case 0: {
            size_t n = (size_t)s[2] | (size_t)s[3] << 8;
            if (n > size - at)
                n = size - at;
            uint8_t *m = static_cast<uint8_t *>(malloc(n ? n : 1));
            memcpy(m, data + at, n);
            wlan_wmi_oem_req(s[1] & 1u, m, (uint32_t)n);
            free(m);
            at += n;
            break;
        }
        case 1: g_rt0.advance((uint64_t)s[1] * 1000u); break;
        case 2: {
            const size_t n = size - at;
            const uint32_t cap = (uint32_t)n + s[1];
            uint8_t *m = static_cast<uint8_t *>(malloc(cap ? cap : 1));
            memcpy(m, data + at, n);
            uint32_t len = (uint32_t)n;
            rtt_tlv_list list;
            const uint32_t sub = n >= 8 ? (uint32_t)m[4] | (uint32_t)m[5] << 8 : 0u;
            if (RTTTLV_CHECK_AND_PAD_TLVS(m, &len, cap, sub, 0, &list) == 0) {
                check(len <= cap);
                for (const rtt_tlv_ent &e : list.ent)
                    check(e.tlv == nullptr || (e.tlv >= m && e.tlv + 4 <= m + len));
            }
            free(m);
            at = size;
            break;
        }
        default:
            if (s[2] & 4u) {
                /* the ranging unit test: byte 1 % 15 words from after the
                 * step, for vdev byte 3 % 4 (3 none) */
                size_t n = s[1] % 15u;
                if (n > (size - at) / 4)
                    n = (size - at) / 4;
                uint32_t *w = static_cast<uint32_t *>(malloc(n ? n * 4 : 1));
                memcpy(w, data + at, n * 4);
                (void)wlan_rtt_unit_test_cmd((uint32_t)n, n ? w : nullptr, s[3] % 4u);
                free(w);
                at += n * 4;
            } else if (s[2] & 2u) {
                /* a beacon heard on the ranging channel, or beside it */
                static const uint8_t beacon[24] = {0x80, 0x00};
                offldmgr_rxbuf buf{};
                buf.frame = beacon;
                buf.len = sizeof beacon;
                buf.chan_mhz = rtt->chan.mhz + (s[1] & 1u ? 0u : 5u);
                wlan_rtt_dfs_beacon_rx(rtt, &buf);
            } else {
                (void)cancel_measurement_req(rtt, RTT_VDEV_TYPE_ANY, s[1], nullptr, 1, s[2] & 1u);
            }
            break;
        }
        invariants(rtt);
        complete_sent();
    }
    wlan_rtt_exit_clean(rtt);
    check(rtt->init_ctxt_usage_flags == 0);
    wlan_rtt_deinit();
    complete_sent();
    return 0;
}
