// libFuzzer target of the overlapping-BSS scan: the first byte picks what
// the rest is.  0: a beacon or probe response heard during the scan (the
// second byte picks the channel it was heard on: 2.4 GHz, 5 GHz or 6 GHz),
// in a heap block of exactly its length, so that any read past it is a
// finding; then the report of every enabled vdev is built.  1: a host
// enable command stream (0x2A001) through the image's WMI parser, followed
// by a scan start; 2: a disable stream (0x2A002).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_cmd_parse.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_obss_scan_offload.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];
wlan_bss_info g_bss[2];
virtual_rt0::Thread g_rt;

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    if (!g_rt.enter())
        abort();
    wlan_ctx *dev = wlan_dev_ctx_create();
    dev->res_cfg.num_vdevs = 2;
    wlan_vdev_tbl_init(dev, 2);
    for (uint32_t i = 0; i < 2; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        v->vdev_state = WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP;
        v->ic_opmode = WLAN_IC_OPMODE_STA;
        g_bss[i].chan_mhz = 2437;
        v->bss_info = &g_bss[i];
    }
    wlan_obss_scan_offload_init(dev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 2)
        return 0;
    const uint8_t op = data[0] % 3;
    if (op == 0) {
        static const uint32_t chans[4] = {2412, 2484, 5180, 5955};
        const size_t flen = size - 2;
        uint8_t *frame = flen != 0 ? static_cast<uint8_t *>(malloc(flen)) : nullptr;
        if (flen != 0)
            memcpy(frame, data + 2, flen);
        offldmgr_rxbuf b{};
        b.frame = frame;
        b.len = (uint32_t)flen;
        b.chan_mhz = chans[data[1] & 3u];
        (void)wlan_obss_scan_rx(nullptr, nullptr, &b);
        free(frame);
        uint8_t f[WLAN_OBSS_COEX_FRAME_LEN(WLAN_OBSS_MAX_REPORTED)];
        const uint8_t a[6] = {2, 0, 0, 0, 0, 1};
        (void)wlan_obss_coex_frame_build(a, a, a, 0, data[1], 0, f, sizeof f);
        return 0;
    }
    const std::vector<uint8_t> msg(data + 1, data + size);
    if (op == 1) {
        (void)test_support::wmi_parse_and_run(0x2A001, msg, wlan_obss_scan_enable_cmd);
        wlan_obss_scan_start();
    } else {
        (void)test_support::wmi_parse_and_run(0x2A002, msg, wlan_obss_scan_disable_cmd);
    }
    return 0;
}
