// libFuzzer target of the probe-request offload: any bytes as a probe
// request heard on the air, against access points answering from their
// probe-response templates.  The first 2 bytes are {vdev setup, completion
// status}: bits 0-2 hide the SSIDs of vdevs 0, 2 and 3, bit 3 sets the
// device's probe-response mode, bit 4 puts vdev 2 on 5975 MHz, bit 5 makes
// vdev 0 of sub-type 3, bit 6 turns vdev 2's offload off, bit 7 pauses
// vdev 3's beacons.  The rest is the frame, in a heap block of exactly its
// length so that any read past it is a finding.  Every response handed to
// the MAC must lie within its buffer, and once each completes no context
// may keep a response pending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wlan_bcn_swba_fuzz_rig.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_start.h"

namespace {

bcn_fuzz::rig g_rig;

struct sent {
    kbf *buf;
    wlan_mgmt_local_tx_params tx;
};
std::vector<sent> g_sent;

void check(bool ok)
{
    if (!ok)
        abort();
}

int32_t caught_send(wlan_vdev *, wlan_peer *, uint32_t, kbf *buf, int32_t, int32_t, const wlan_mgmt_local_tx_params *tx)
{
    check(kbf_len(buf) <= buf->payload_len);
    volatile uint8_t sum = 0;
    const uint8_t *f = kbf_frame(buf);
    for (uint32_t i = 0; i < kbf_len(buf); i++)
        sum = (uint8_t)(sum + f[i]);
    g_sent.push_back({buf, *tx});
    return 0;
}

/* A probe-response template of ssid: header, fixed fields, SSID, rates. */
void prb_template(wlan_vdev *v, const char *ssid, bool hide)
{
    if (wlan_bcn_ctxt_alloc(v) < 0)
        abort();
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    if (c == nullptr || wlan_bcn_prb_buf_alloc(c) != 0)
        abort();
    const uint32_t n = hide ? 0u : (uint32_t)strlen(ssid);
    uint8_t t[80] = {0x50, 0};
    uint32_t at = 36;
    t[at++] = 0;
    t[at++] = (uint8_t)n;
    memcpy(t + at, ssid, n);
    at += n;
    const uint8_t rates[] = {1, 4, 0x8C, 0x12, 0x98, 0x24};
    memcpy(t + at, rates, sizeof rates);
    at += sizeof rates;
    memcpy(c->prb_buf, t, at);
    c->prb_len = (uint16_t)at;
    c->prb_flags[0] = 1;
    c->prb_flags[1] = 3;
    c->flags |= BCN_CTXT_F_PRB_STATUS;
    wlan_vdev_start_info *si = wlan_vdev_start_info_get(v);
    si->ssid_len = (uint32_t)strlen(ssid);
    memcpy(si->ssid, ssid, si->ssid_len);
    if (hide)
        wlan_vdev_bits_set(&v->ctrl_flags, 1u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    g_rig.start();
    wlan_bcn_send_fn_set(caught_send);
    g_rig.wal_pdev_rec.cur_chan.mhz = 5180;
    const uint8_t set = data[0];
    static const char *const kSsid[bcn_fuzz::kVdevs] = {"alpha", "", "beta", "wlanhost"};
    for (uint32_t i = 0; i < bcn_fuzz::kVdevs; i++) {
        g_rig.wal[i].flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21;
        wlan_vdev *v = g_rig.vdev(i);
        v->ctrl_flags = 0;
        v->dev = &g_rig.dev;
        v->mac_addr[5] = (uint8_t)i;
        memcpy(g_rig.bss[i].bssid, v->mac_addr, 6);
        if (i != 1)
            prb_template(v, kSsid[i], (set >> (i == 0 ? 0 : i - 1)) & 1u);
    }
    g_rig.dev.prb_resp_mode = (set >> 3) & 1u;
    if (set & 0x10)
        g_rig.bss[2].chan_mhz = 5975;
    if (set & 0x20)
        g_rig.vdev(0)->sub_opmode = 3;
    if (set & 0x40)
        wlan_bcn_ctxt(g_rig.vdev(2))->prb_flags[1] = 1;
    if (set & 0x80)
        g_rig.wal[3].flags &= ~WAL_VDEV_FLAG_BIT21;

    const size_t flen = size - 2;
    uint8_t *frame = static_cast<uint8_t *>(malloc(flen ? flen : 1));
    memcpy(frame, data + 2, flen);
    offldmgr_rxbuf buf{};
    buf.frame = frame;
    buf.len = (uint32_t)flen;
    const uint32_t r = wlan_probe_req_offload(&g_rig.dev, nullptr, &buf);
    check(r <= WLAN_PRB_REQ_TO_HOST);
    free(frame);

    for (sent &s : g_sent)
        s.tx.cmpl(s.tx.ctx, s.buf, data[1] & 7u, nullptr);
    g_sent.clear();
    for (uint32_t i = 0; i < bcn_fuzz::kVdevs; i++)
        if (const bcn_ctxt *c = wlan_bcn_ctxt(g_rig.vdev(i)))
            check(c->bcn_pending_count == 0);
    g_rig.finish();
    g_rig.forget();
    return 0;
}
