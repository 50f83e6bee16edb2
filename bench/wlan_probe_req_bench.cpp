/*
 * Probe requests the firmware answers itself: one request is the offload
 * manager's call of wlan_probe_req_offload, the walk over the access
 * points, the probe response built from the answering vdev's template and
 * its completion (wlan_wow_probe_resp_tx_comp).  With 1 and 16 access
 * points, each with an SSID of its own, the requests alternate between a
 * Short SSID List naming the last access point and that access point's
 * exact SSID, so every walk passes every vdev.  The hand-over is caught in
 * place of wlan_mgmt_local_send.  Beside it in the same run, the plain
 * alternative: a wlan_crc32 loop over the same SSIDs (what matching a
 * Short SSID against each vdev costs at the least).
 *
 * The device is built as the unit tests build it (wlan_dev_rig); the
 * templates go in through the image's WMI parser and the template command.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_state.h"
#include "bench/wlan_dev_rig.h"
#include "host/air_client.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "wal/wal_pdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_crc32.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

constexpr uint32_t kMaxAps = 16;
constexpr uint32_t kVdevs = kMaxAps + 1;

kbf *g_buf;
wlan_mgmt_local_tx_params g_tx;

int32_t caught_send(wlan_vdev *, wlan_peer *, uint32_t, kbf *buf, int32_t, int32_t, const wlan_mgmt_local_tx_params *tx)
{
    benchmark::DoNotOptimize(kbf_frame(buf));
    g_buf = buf;
    g_tx = *tx;
    return 0;
}

std::string ssid_of(uint32_t i) { return "probe-bench-ap-" + std::to_string(i); }

struct rig : bench::wlan_dev_rig<1, kVdevs> {
    bench::state_guard guard;
    wlan_bss_info bss[kVdevs]{};
    uint32_t aps = 0;

    bool up(uint32_t n)
    {
        aps = n;
        if (!dev_up(WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_AP))
            return false;
        wmi_tlv_parsed_tbl_setup();
        wlan_vdev_up_reset();
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_buf_forget();
        wal_pdev *wp = dev->pdevs[0]->wal_dev;
        memset(wp->pdev_tsf_id_map, 0xFF, sizeof(wp->pdev_tsf_id_map));
        memset(wp->pdev_bss_id_map, 0xFF, sizeof(wp->pdev_bss_id_map));
        wp->cur_chan.mhz = 5180;
        (void)wlan_beacon_offload_init(dev, kVdevs);
        wlan_bcn_send_fn_set(caught_send);
        for (uint32_t i = 0; i < kVdevs; i++) {
            wlan_vdev *v = dev->vdev_tbl[i];
            if (i >= n) {
                v->vdev_state = WLAN_VDEV_STATE_FREE;
                continue;
            }
            v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
            v->mac_id = 0;
            v->dev = dev;
            v->mac_addr[0] = 0x02;
            v->mac_addr[5] = (uint8_t)i;
            bss[i].chan_mhz = 5180;
            bss[i].bcn_intval = 100;
            memcpy(bss[i].bssid, v->mac_addr, 6);
            v->bss_info = &bss[i];
            wal_vdevs[i].pdev = wp;
            wal_vdevs[i].vdev_type = WAL_VDEV_TYPE_AP;
            wal_vdevs[i].tsf_id = WAL_VDEV_SLOT_NONE;
            wal_vdevs[i].flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21;
            const std::string s = ssid_of(i);
            wlan_vdev_start_info *si = wlan_vdev_start_info_get(v);
            memcpy(si->ssid, s.data(), s.size());
            si->ssid_len = (uint32_t)s.size();
            host::wmi_bcn_frame_params p;
            p.ssid = s;
            p.probe_response = true;
            const std::vector<uint8_t> f = host::wmi_bcn_frame_build(p).bytes;
            std::vector<uint8_t> msg = host::wmi_prb_tmpl_tlvs(i, f, (uint32_t)f.size());
            const uint32_t len = (uint32_t)msg.size();
            msg.resize(msg.size() + 512, 0);
            wmi_parsed_ent *ents = nullptr;
            if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), WMI_PRB_TMPL_CMDID, &ents) != 0)
                return false;
            wlan_beacon_tx_offload_wmi_handler(nullptr, WMI_PRB_TMPL_CMDID, ents, len);
            if (wlan_bcn_ctxt(v) == nullptr || wlan_bcn_ctxt(v)->prb_len != f.size())
                return false;
        }
        return true;
    }
    /* One request handled and its response completed; 1 when answered. */
    uint32_t request(std::vector<uint8_t> &frame)
    {
        offldmgr_rxbuf b{};
        b.frame = frame.data();
        b.len = (uint32_t)frame.size();
        g_buf = nullptr;
        const uint32_t r = wlan_probe_req_offload(dev, nullptr, &b);
        if (g_buf != nullptr)
            g_tx.cmpl(g_tx.ctx, g_buf, 0, nullptr);
        return r == WLAN_PRB_REQ_DONE && g_buf != nullptr ? 1u : 0u;
    }
    ~rig()
    {
        for (uint32_t i = 0; i < aps; i++)
            if (bcn_ctxt *c = wlan_bcn_ctxt(dev->vdev_tbl[i])) {
                c->bcn_pending_count = 0;
                wlan_bcn_ctxt_free(dev->vdev_tbl[i]);
            }
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_vdev_up_reset();
        wlan_bcn_send_fn_set(nullptr);
    }
};

/* The two requests for the last of n access points. */
std::vector<std::vector<uint8_t>> requests(uint32_t n)
{
    const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
    const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::string s = ssid_of(n - 1);
    const uint32_t c = wlan_crc32(reinterpret_cast<const uint8_t *>(s.data()), (uint32_t)s.size());
    const std::vector<uint8_t> list = {
        255, 5, 58, (uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), (uint8_t)(c >> 24)};
    return {host::air_probe_req_frame(sta, all, "none-of-these", 1, list), host::air_probe_req_frame(sta, all, s, 2)};
}

/* range(0): access points. */
void BM_ProbeRequestAnswered(benchmark::State &state)
{
    rig r;
    const uint32_t n = (uint32_t)state.range(0);
    if (!r.up(n)) {
        state.SkipWithError("rig");
        return;
    }
    std::vector<std::vector<uint8_t>> req = requests(n);
    if (r.request(req[0]) != 1 || r.request(req[1]) != 1) {
        state.SkipWithError("not answered");
        return;
    }
    uint32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(r.request(req[i++ & 1u]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProbeRequestAnswered)->Arg(1)->Arg(16);

/* The plain alternative: the short SSIDs of the same n SSIDs. */
void BM_ProbeRequestCrc32Loop(benchmark::State &state)
{
    const uint32_t n = (uint32_t)state.range(0);
    std::vector<std::string> ssids;
    for (uint32_t i = 0; i < n; i++)
        ssids.push_back(ssid_of(i));
    for (auto _ : state) {
        uint32_t acc = 0;
        for (const std::string &s : ssids)
            acc ^= wlan_crc32(reinterpret_cast<const uint8_t *>(s.data()), (uint32_t)s.size());
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProbeRequestCrc32Loop)->Arg(1)->Arg(16);

}  // namespace
