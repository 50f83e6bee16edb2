// libFuzzer target of the beacon path between the host's templates and the
// air: beacon alerts and beacon completions in any order with the host's
// template and control commands.  The input is a sequence of records, the
// first byte picking the action, the second its argument: a command (the
// argument picks 0x7003 or 0x700B, then a 16-bit length and that many
// bytes of TLV stream, parsed by the image's WMI parser in a heap block of
// exactly its length), a vdev down (the context freed, or kept while its
// beacon is in flight), the virtual clock moved by the argument in
// milliseconds, a beacon alert (argument bits 0-3 the vdevs due, bit 4 the
// alert late, bit 5 the MAC on another channel, bit 6 the MAC refusing the
// hand-over), or the completion of the beacon a vdev has in flight
// (argument bits 0-1 the vdev, bits 2-4 the status).  Every input starts
// from a fresh device with EMA options set: vdevs 0 and 2 access points on
// the MAC's channel, 1 a station, 3 an EMA transmitting access point.  The
// beacon path must never write past the beacon buffer or a template slot,
// allocate, or complete a context twice.
#include <cstddef>
#include <cstdint>

#include "fuzz/wlan_bcn_swba_fuzz_rig.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"

namespace {

bcn_fuzz::rig g_rig;
wlan_beacon_ctx g_core[bcn_fuzz::kVdevs];
const uint32_t k_cmds[] = {0x7003, 0x700B};
int32_t g_refuse = 0;

int32_t caught_send(wlan_vdev *, wlan_peer *, uint32_t, kbf *buf, int32_t, int32_t, const wlan_mgmt_local_tx_params *)
{
    /* The frame the MAC would read: every byte of it. */
    volatile uint8_t sum = 0;
    const uint8_t *f = kbf_frame(buf);
    for (uint32_t i = 0; i < kbf_len(buf); i++)
        sum = (uint8_t)(sum + f[i]);
    return g_refuse;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_rig.start();
    wlan_bcn_send_fn_set(caught_send);
    g_refuse = 0;
    /* Up and beaconing, with beacon contexts counting DTIMs of period 3. */
    for (uint32_t i = 0; i < bcn_fuzz::kVdevs; i++) {
        g_rig.wal[i].flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21;
        g_core[i] = wlan_beacon_ctx{};
        g_core[i].dtim_period = 3;
        g_rig.vdev(i)->bcn_core = &g_core[i];
    }
    wlan_ctx *dev = &g_rig.dev;

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        switch (op % 5) {
        case 0: bcn_fuzz::cmd_record(data, size, at, arg, k_cmds, 2); break;
        case 1: wlan_bcn_ctxt_free(g_rig.vdev(arg)); break;
        case 2:
            virtual_rt0::now_us() += (uint64_t)arg * 1000u;
            g_rig.rt.run();
            break;
        case 3: {
            const uint32_t map[WLAN_BCN_MAP_WORDS_MAX] = {arg & 0xFu};
            g_rig.wal_pdev_rec.cur_chan.mhz = (arg & 0x20) ? 5955 : 5180;
            g_refuse = (arg & 0x40) ? -1 : 0;
            wlan_beacon_tx_offload_swba(dev, 0, map, (arg >> 4) & 1u);
            break;
        }
        default: {
            wlan_vdev *v = g_rig.vdev(arg);
            /* The transmit path completes only beacons it was handed. */
            if (bcn_ctxt *c = wlan_bcn_ctxt(v); c != nullptr && c->bcn_pending_count != 0)
                wlan_beacon_tx_completion_handler(v, c->bcn_buf, (arg >> 2) & 7u, nullptr);
            break;
        }
        }
    }
    g_rig.finish();
    g_rig.forget();
    return 0;
}
