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
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/wlan_bcn_fuzz_rig.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

constexpr uint32_t kVdevs = fuzz_rig::kBcnFuzzVdevs;
fuzz_rig::bcn_fuzz_rig g_rig;
const uint32_t k_cmds[] = {0x7003, 0x7007, 0xD003, 0x700B, 0x700D};

void cmd(uint32_t id, const uint8_t *p, size_t len)
{
    std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
    memcpy(buf.get(), p, len);
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(buf.get(), (uint32_t)len, (uint32_t)len, id, &tlvs) != 0 || tlvs == nullptr)
        return;
    wlan_beacon_tx_offload_wmi_handler(nullptr, id, tlvs, (uint32_t)len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static virtual_rt0::Thread rt;
    fuzz_rig::bcn_fuzz_reset(rt);
    static bool parsed_tbl = [] {
        wmi_tlv_parsed_tbl_setup();
        return true;
    }();
    (void)parsed_tbl;
    wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    cfg->bcn_maxpp = 3;
    cfg->ema_max_vap_cnt = 1;
    cfg->max_bcn_size = 2000;
    wlan_ctx *dev = fuzz_rig::bcn_fuzz_dev(g_rig);
    const uint8_t opmode[kVdevs] = {WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_STA, WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_AP};
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        g_rig.wal[i].vdev_type = opmode[i] == WLAN_IC_OPMODE_STA ? WAL_VDEV_TYPE_STA : WAL_VDEV_TYPE_AP;
        g_rig.bss[i].chan_mhz = i == 0 ? 5180 : 5955;
        v->ic_opmode = opmode[i];
        v->sub_opmode = i == 2 ? 6 : 0;
        v->vdev_flags = i == 3 ? 0xAu : 0u;
    }

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        switch (op % 3) {
        case 0: {
            if (at + 2 > size)
                break;
            size_t len = data[at] | data[at + 1] << 8;
            at += 2;
            len = len < size - at ? len : size - at;
            cmd(k_cmds[arg % 5], data + at, len);
            at += len;
            break;
        }
        case 1: {
            wlan_vdev *v = dev->vdev_tbl[arg % kVdevs];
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
    fuzz_rig::bcn_fuzz_end(g_rig);
    return 0;
}
