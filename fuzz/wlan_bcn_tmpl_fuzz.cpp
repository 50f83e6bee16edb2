// libFuzzer target of the beacon offload's five host commands (beacon,
// probe-response and FILS templates, beacon offload control, the
// access-point quiet setting) as the host drives them: the input is a
// sequence of records.  The first byte of each picks an action, the second
// is its argument: send a command (the argument picks 0x7003, 0x7007,
// 0xD003, 0x700B or 0x700D; then a 16-bit length and that many bytes of TLV
// stream, which the WMI parser checks against the image's definitions in a
// heap block of exactly its length before the handler runs), take a vdev
// down (its beacon context freed, or kept while a beacon is in flight), or
// move the virtual clock by the argument in milliseconds and run the due
// timers.  Every input starts from a fresh device with EMA options set:
// vdev 0 an access point, 1 a station, 2 a mesh access point, 3 an EMA
// transmitting access point.  The handlers must never read or write past
// what the parser handed them or past a template slot.
#include <cstddef>
#include <cstdint>

#include "fuzz/wlan_bcn_fuzz_rig.h"
#include "tests/support/virtual_rt0.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

bcn_fuzz::rig g_rig;
const uint32_t k_cmds[] = {0x7003, 0x7007, 0xD003, 0x700B, 0x700D};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wlan_quiet_ie_ap_reset();
    g_rig.start();
    /* Vdevs 1 to 3 on a 6 GHz channel; vdev 2 a mesh access point. */
    for (uint32_t i = 1; i < bcn_fuzz::kVdevs; i++)
        g_rig.bss[i].chan_mhz = 5955;
    g_rig.vdev(2)->sub_opmode = 6;
    virtual_rt0::Thread &rt = g_rig.rt;

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        switch (op % 3) {
        case 0: bcn_fuzz::cmd_record(data, size, at, arg, k_cmds, 5); break;
        case 1: {
            wlan_vdev *v = g_rig.vdev(arg);
            if (bcn_ctxt *c = wlan_bcn_ctxt(v))
                c->bcn_pending_count = (arg & 0x80) ? 1 : 0;
            wlan_bcn_ctxt_free(v);
            break;
        }
        default:
            virtual_rt0::now_us() += (uint64_t)arg * 1000u;
            rt.run();
            break;
        }
    }
    g_rig.finish();
    /* The quiet periods' timers leave the thread's list while it is intact:
     * the next input's thread starts with an empty list. */
    wlan_quiet_ie_ap_reset();
    g_rig.forget();
    return 0;
}
