// libFuzzer target of the device commands as the host drives them: the
// input is a sequence of records {index into the device table's commands
// and 0x1d01f, 16-bit length, that many bytes of TLV stream}.  The WMI
// parser checks each stream against the image's definitions in a heap
// block of exactly its length, then the device table's handler (or the
// multiple-parameter handler) runs on what the parser handed it.  Every
// input starts from a fresh device with one MAC (without a WAL device) and
// four vdevs, two of them created access points; a multiple vdev restart never
// gets past its checks here (the access points have no BSS peer), so the
// handlers' reading of pdev ids, counts, arrays and frequencies is what is
// exercised; the scan scheduler lists five device frequencies for the
// preferred channel list.  Nothing may read past what the parser handed on, the
// device table must never be indexed past its end, and the device timer is
// off again at the end of each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wlan/scan/wlan_dcs.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_stats_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_wmi_ctrl_path_stats.h"
#include "wlan/wlan_wmi_ctrl_path_stats_testing.h"

namespace {

constexpr uint32_t kVdevs = 4;
alignas(64) uint8_t g_soc_mem[1u << 20];
alignas(64) uint8_t g_arena0[1u << 16];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_vdev g_wal_vdevs[kVdevs];

/* The commands whose handlers read the host's fields; the others are
 * accepted without work and add nothing here. */
const uint32_t k_cmds[] = {0x4003, 0x4006, 0x400b, 0x11001, 0x11002, 0x400c,  0x400d,  0x1d00b, 0x16001, 0x16004,
                           0x4010, 0x401e, 0x401f, 0x4021,  0x4028,  0x1d019, 0x1600f, 0x1d01d, 0x1d014, 0x403b,
                           0x4040, 0x4029, 0x4042, 0x4046,  0x404d,  0x16012, 0x1e005, 0x32006, 0x1d01f, 0x403a,
                           0x4048, 0x4049, 0x4034, 0x4009,  0x401d,  0x4001,  0x4002,  0x4018,  0x4019,  0x4043};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    /* "WLAN RT0" with a timer list of its own (the device timer command
     * arms a timer); its clock never moves, so no timer runs. */
    static virtual_rt0::Thread rt0;
    static bool once = [] {
        if (!rt0.enter())
            abort();
        wmi_tlv_parsed_tbl_setup();
        /* The scan scheduler's device frequencies that the preferred
         * channel list orders. */
        static wlan_scan_sch sch{};
        wlan_scan_sch_init(&sch, nullptr, nullptr);
        const uint16_t freqs[] = {2412, 2437, 5180, 5200, 5955};
        for (uint32_t i = 0; i < 5; i++)
            sch.chans[i].mhz = freqs[i];
        sch.num_chans = 5;
        return true;
    }();
    (void)once;
    /* No WAL device: the WAL's own parameter handling needs a device
     * attached with its pools, which this target does not build; every
     * WAL call of the handlers takes a null device. */
    fuzz_rig::wlan_dev_fresh(g_dev, g_pdev, nullptr, kVdevs);
    cmnos_timer_init(&g_dev.tick_timer);
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();
    fuzz_rig::wlan_vdevs_bind(g_dev, g_wal_vdevs, nullptr, kVdevs);
    for (uint32_t i = 0; i < 2; i++) {
        g_dev.vdev_tbl[i]->vdev_state &= static_cast<uint16_t>(~WLAN_VDEV_STATE_FREE);
        g_dev.vdev_tbl[i]->ic_opmode = WLAN_IC_OPMODE_AP;
    }
    /* The statistics modules, so that their requests are read too (no
     * WMI service: their events find no buffer). */
    wlan_stats_init(&g_dev);
    wlan_cp_stats_init(&g_dev);

    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t cmd = k_cmds[data[at] % (sizeof(k_cmds) / sizeof(k_cmds[0]))];
        size_t len = data[at + 1] | data[at + 2] << 8;
        at += 3;
        len = len < size - at ? len : size - at;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
        memcpy(buf.get(), data + at, len);
        at += len;
        wmi_parsed_ent *tlvs = nullptr;
        if (wmi_tlv_parse_cmd(buf.get(), static_cast<uint32_t>(len), static_cast<uint32_t>(len), cmd, &tlvs) != 0 ||
            tlvs == nullptr)
            continue;
        if (cmd == WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID)
            dispatch_wlan_set_multiple_pdev_vdev_cmd(nullptr, cmd, tlvs, static_cast<uint32_t>(len));
        else
            wlan_pdev_wmi_dispatch(nullptr, cmd, tlvs, static_cast<uint32_t>(len));
    }
    (void)cmnos_timer_disarm(&g_dev.tick_timer);
    /* An input that turned DCS on left its timer armed: its period and
     * enable go back to off. */
    for (uint32_t mac = 0; mac < WLAN_DCS_MACS; mac++) {
        wlan_dcs_wmi_cmd(&g_dev, mac + 1u, 0, 0);
        wlan_dcs_enable_set(&g_dev, 0, mac + 1u);
    }
    wlan_stats_reset();
    wlan_cp_stats_reset();
    if (rt0.next_expiry() != UINT64_MAX)
        abort();  // a timer of this input is still listed
    g_pdev_p = nullptr;
    return 0;
}
