// libFuzzer target: arbitrary bytes as the host's latency-profiling
// commands (WMI 0x10001-0x10004, the fixed structure as the parser hands
// it over, with any length) and as live-dump debug commands (any argument
// count and words: addresses, sizes, object words), followed by reads of
// the live-dump file with the capacity the input names.  Events are
// dropped where they leave for HTC.  Any crash or sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/debug/latency_profile.h"
#include "platform/debug/livedump.h"
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_plat_handlers_testing.h"
#include "wlan/wlan_dev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];
wlan_ctx g_dev;

int drop_send(uint32_t, uint32_t ep, hif_nbuf *buf)
{
    buf->next = nullptr;
    wmi_evt_send_done(ep, buf);
    return 0;
}
uint32_t no_msg(uint32_t, uint32_t, uint64_t, uint32_t, uint32_t) { return 0; }
uint32_t hif_thread(void) { return 0; }
const wmi_evt_ops k_ops = {drop_send, no_msg, hif_thread};

void setup_once(void)
{
    static bool done;
    if (done)
        return;
    done = true;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    htc_reset();
    wmi_dispatch_reset();
    wmi_svc_reset();
    wmi_evt_ops_set(&k_ops);
    g_pdev_p = &g_dev;
    wmi_svc_init(&g_dev);
    wmi_svc_ctx_get()->ep_ctrl = 1;
    latency_profile_init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup_once();
    if (size < 2)
        return 0;
    uint8_t sel = data[0];
    uint32_t cap = data[1] * 16u;
    data += 2;
    size -= 2;
    if (sel & 0x80) {
        std::vector<uint32_t> words((size + 3) / 4);
        if (!words.empty())
            memcpy(words.data(), data, size);
        livedump_cmd(sel & 3, (uint32_t)words.size(), words.data());
        static const uint32_t start[2] = {0, 4};
        livedump_cmd(0, 2, start);
        std::vector<uint8_t> buf(cap);
        for (int i = 0; i < 64; i++) {
            uint32_t len = 0;
            if (livedump_read(buf.data(), &len, cap) == 0 || (cap == 0 && i > 2))
                break;
            if (len > cap)
                __builtin_trap();
        }
        livedump_reset();
        wlfw_file_xfer_reset();
        return 0;
    }
    std::vector<uint8_t> fixed(data, data + size);
    wmi_parsed_ent ent[1] = {{size ? fixed.data() : nullptr, 1, 0}};
    latency_profile_wmi_hdlr(nullptr, 0x10001u + (sel & 7u), ent, (uint32_t)size);
    return 0;
}
