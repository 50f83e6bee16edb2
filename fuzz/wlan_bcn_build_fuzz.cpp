// libFuzzer target of the beacon construction (wlan_beacon_build_frame):
// beacons built from any template and any TIM state.  The input starts
// with an 8-byte head: a settings byte (bit 0 the vdev is of type 0, bit 1
// vdev 0 transmits a multiple-BSSID set with vdevs 1 and 2, bit 2
// load-based HE RTS on and allowed, bit 3 MU EDCA debug and reporting,
// bit 4 the beacon-protection test element, bits 5-7 the beacon buffer's
// room and the host's maximum beacon size), the test element's id and
// length, the set's BSSID count, the template's length and TIM offset
// (16 bits each); then the template's bytes, written into the slot as they
// come (no template check).  Records of two bytes {op, arg} follow, the
// kind in op's low 3 bits and the vdev in bits 3-4: 0 a station's AID bit
// (arg << 3 | op >> 5, any AID up to 2047) toggled, 1 a vdev's multicast
// queue toggled, 2 a vdev's DTIM period (arg's low half) and count, 4 the
// clock moved by arg ms, 5 a quiet interval scheduled, 3 and 7 a build, 6
// vdev 0 made a multi-link access point (arg bit 0 a pending change-count
// increment, bit 1 its link's removal counting down from arg >> 2 beacons,
// bit 7 its link removed) and a build.  Every input starts from a fresh
// device.
// A build must never write past the beacon buffer's room: the bytes behind
// it are checked after every build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/wlan_bcn_fuzz_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_build.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

constexpr uint32_t kVdevs = fuzz_rig::kBcnFuzzVdevs;
fuzz_rig::bcn_fuzz_rig g_rig;
wlan_beacon_ctx g_core[kVdevs];
uint8_t g_aid_bits[kVdevs][BCN_TIM_BITMAP_BYTES];
bool g_mcast[kVdevs];
uint64_t g_clock_us;
uint8_t g_pktlog[64];
mlomgr_vdev_mlo_info g_ml;

uint32_t fake_queued(const wal_vdev *v, uint32_t) { return v != nullptr && v->vdev_id < kVdevs && g_mcast[v->vdev_id]; }
void fake_deliver(wal_vdev *, uint32_t, uint32_t, uint32_t) {}
uint32_t fake_tim(wal_vdev *v, uint8_t *bm, uint32_t len)
{
    if (v == nullptr || v->vdev_id >= kVdevs)
        return 0;
    for (uint32_t i = 0; i < len && i < BCN_TIM_BITMAP_BYTES; i++)
        bm[i] = (uint8_t)(bm[i] | g_aid_bits[v->vdev_id][i]);
    return 0;
}
const wlan_ps_ap_ops k_ops = {fake_queued, fake_deliver, fake_tim};
uint64_t clock_now() { return g_clock_us; }
void *pktlog_room(uint32_t, uint32_t len) { return len <= sizeof g_pktlog ? g_pktlog : nullptr; }

const uint16_t k_rooms[8] = {3454, 3454, 2000, 1500, 600, 100, 3454, 36};
const uint32_t k_max[8] = {1500, 4000, 2000, 1500, 1000, 1500, 3500, 1500};

/* Builds vdev 0's beacon and checks that nothing behind the room was
 * written. */
void build(wlan_vdev *v, bcn_ctxt *c, uint16_t room)
{
    kbf *b = c->bcn_buf;
    uint8_t *p = kbf_frame(b);
    const uint32_t full = KBF_MGMT_BYTES - KBF_HEADROOM;
    memset(p + room, 0xEE, full - room);
    b->payload_len = room;
    bcn_build_result res{};
    if (wlan_beacon_build_frame(v, c, 0, &res) == 0 && (res.len > room || kbf_len(b) != res.len))
        abort();
    for (uint32_t i = room; i < full; i++)
        if (p[i] != 0xEE)
            abort();
    b->payload_len = (uint16_t)full;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    static virtual_rt0::Thread rt;
    fuzz_rig::bcn_fuzz_reset(rt);
    const uint8_t set = data[0];
    wlan_vdev_up_cfg_get()->max_bcn_size = k_max[set >> 5];
    wlan_ctx *dev = fuzz_rig::bcn_fuzz_dev(g_rig);
    memset(g_aid_bits, 0, sizeof g_aid_bits);
    memset(g_mcast, 0, sizeof g_mcast);
    wlan_ps_ap_ops_set(&k_ops);
    g_clock_us = 1000000;
    wlan_quiet_ie_ap_clock_set(clock_now);
    wal_soc_pkt_info_provider_set(pktlog_room);

    const uint8_t trans[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x30};
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        g_core[i] = wlan_beacon_ctx{};
        g_core[i].bcn_intval = 100;
        g_core[i].dtim_period = 1;
        v->bcn_core = &g_core[i];
        v->ic_opmode = (i == 0 && (set & 1u)) ? WLAN_IC_OPMODE_IBSS : WLAN_IC_OPMODE_AP;
        wlan_vdev_up_info *ui = wlan_vdev_up_info_get(v);
        if (set & 2u) {
            memcpy(ui->trans_bssid, trans, 6);
            v->vdev_flags = i == 0 ? WLAN_VDEV_FLAG_MBSSID_TX : (i < 3 ? WLAN_VDEV_FLAG_MBSSID_NON_TX : 0u);
            ui->profile_idx = i;
            ui->profile_num = data[3];
        }
    }
    wlan_bcn_pdev_cfg *pc = wlan_bcn_pdev_cfg_get(0);
    *pc = wlan_bcn_pdev_cfg{};
    pc->he_rts_load_en = pc->he_rts_allow = (set & 4u) ? 1u : 0u;
    pc->rts_duration = (uint32_t)data[1] << 6;
    pc->mu_edca_report = (set & 8u) ? 1u : 0u;
    wlan_bcn_offld_switches_get()->mu_edca_dbg = pc->mu_edca_report;
    wlan_bcn_offld_switches_get()->he_rts_dbg = pc->he_rts_load_en;
    wlan_bcn_build_words *w = wlan_bcn_build_words_get();
    *w = wlan_bcn_build_words{};
    w->report_flags = (set & 8u) ? WLAN_BCN_REPORT_MU_EDCA : 0u;
    if (set & 0x10u) {
        w->test_ie_id = data[1];
        w->test_ie_len = data[2];
        memset(w->test_ie_data, 0x5A, sizeof w->test_ie_data);
        w->test_mode_vdevs = 1u;
    }

    wlan_vdev *v = dev->vdev_tbl[0];
    if (wlan_bcn_ctxt_alloc(v) < 0)
        abort();
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    if (c == nullptr || c->bcn_buf == nullptr)
        abort();
    size_t at = 8;
    const uint32_t want = (uint32_t)(data[4] | data[5] << 8) % (BCN_TMPL_MAX_LEN + 1);
    const uint32_t len = want < size - at ? want : (uint32_t)(size - at);
    memcpy(c->slots[0].buf, data + at, len);
    c->slots[0].len = (uint16_t)len;
    wlan_bcn_frame_forget(c);
    c->tim_offset = (uint16_t)(data[6] | data[7] << 8);
    at += len;
    const uint16_t room = k_rooms[set >> 5];

    g_ml = mlomgr_vdev_mlo_info{};
    bool built = false;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        const uint32_t vi = (op >> 3) % kVdevs;
        switch (op & 7u) {
        case 0: {
            const uint32_t aid = (uint32_t)arg << 3 | ((op >> 5) & 7u);
            g_aid_bits[vi][aid / 8] ^= (uint8_t)(1u << (aid % 8));
            break;
        }
        case 1: g_mcast[vi] = !g_mcast[vi]; break;
        case 2:
            g_core[vi].dtim_period = (uint16_t)(arg & 0xF);
            g_core[vi].dtim_count = (uint16_t)(arg >> 4);
            break;
        case 4: g_clock_us += (uint64_t)arg * 1000u; break;
        case 5: {
            uint64_t start = 0;
            (void)wlan_quiet_ie_ap_schedule(v, (uint32_t)arg * 1024u, arg % 16u, &start, nullptr);
            break;
        }
        case 6:
            g_ml.flags |= WLAN_VDEV_MLO_F_IS_MLO;
            v->mlo_ctx = &g_ml;
            if (arg & 1u)
                g_ml.update_flags |= WLAN_BCN_MLO_UPD_BPCC_INC;
            if (arg & 2u) {
                g_ml.update_flags |= MLOMGR_UPD_REMOVAL_PENDING;
                g_ml.removal_tbtt = arg >> 2;
            }
            if (arg & 0x80u)
                g_ml.update_flags |= MLOMGR_UPD_REMOVAL_DONE;
            build(v, c, room);
            built = true;
            break;
        default:
            build(v, c, room);
            built = true;
            break;
        }
    }
    if (!built)
        build(v, c, room);

    v->mlo_ctx = nullptr;
    for (uint32_t i = 0; i < kVdevs; i++)
        dev->vdev_tbl[i]->bcn_core = nullptr;
    wlan_ps_ap_ops_set(nullptr);
    wlan_quiet_ie_ap_clock_set(nullptr);
    wal_soc_pkt_info_provider_set(nullptr);
    fuzz_rig::bcn_fuzz_end(g_rig);
    return 0;
}
