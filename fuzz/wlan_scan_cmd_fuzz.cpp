// libFuzzer target of the host's scan commands as the WMI dispatcher hands
// them over: the input is a sequence of records, each a byte picking the
// command (0x3001, 0x3002, 0x3003, 0x3004, 0x3006), two bytes of
// TLV-stream length and that many bytes of TLV stream (any headers,
// lengths and values), parsed with the image's definitions into a heap
// copy of exactly the stream's room, so that a read past it is a finding.
// The device has a station (vdev 0), an access point (vdev 1) and free
// vdevs; the scheduler runs over a manager double that starts nothing and
// completes a cancelled request.  After each input a stop of every
// request leaves the scheduler with no request, queued or active, and the
// device list never holds more than 405 channels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];
wlan_ctx *g_dev;
wlan_scan_sch g_sch;
wmi_parsed_ent g_tbl[WMI_TLV_PARSED_CAPACITY];

constexpr uint32_t kCmds[] = {0x3001, 0x3002, 0x3003, 0x3004, 0x3006};

void check(bool ok)
{
    if (!ok)
        abort();
}

int32_t dbl_start(wlan_scan_mgr *, wlan_scan_req *) { return 0; }

int32_t dbl_cancel(wlan_scan_mgr *, uint32_t, uint32_t scan_id)
{
    wlan_scan_req *a = g_sch.active;
    if (a == nullptr || a->scan_id != scan_id)
        return 0;
    wlan_scan_event e{};
    e.type = WLAN_SCAN_EVT_COMPLETED;
    e.reason = WLAN_SCAN_REASON_CANCELLED;
    e.scan_id = scan_id;
    wlan_scan_sch_event(&g_sch, &e);
    return 0;
}

const wlan_scan_sch_mgr_ops k_dbl = {dbl_start, dbl_cancel};

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    g_dev = wlan_dev_ctx_create();
    g_dev->res_cfg.num_vdevs = 4;
    g_dev->pdev_count = 1;
    wlan_vdev_tbl_init(g_dev, 4);
    g_pdev_p = g_dev;
    for (uint32_t i = 0; i < 2; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        v->vdev_state = 0;
        v->ic_opmode = i == 0 ? WLAN_IC_OPMODE_STA : WLAN_IC_OPMODE_AP;
    }
    wlan_scan_sch_init(&g_sch, nullptr, &k_dbl);
    wmi_tlv_parsed_tbl_set(g_tbl, WMI_TLV_PARSED_CAPACITY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    size_t at = 0;
    while (size - at >= 3) {
        const uint32_t cmd = kCmds[data[at] % (sizeof kCmds / sizeof kCmds[0])];
        const size_t len = (size_t)data[at + 1] | (size_t)data[at + 2] << 8;
        at += 3;
        const size_t n = len < size - at ? len : size - at;
        /* The parser may grow fixed parts in place: room beyond the bytes,
         * and nothing past the room. */
        std::vector<uint8_t> room(n + 1024);
        memcpy(room.data(), data + at, n);
        at += n;
        wmi_parsed_ent *out = nullptr;
        if (wmi_tlv_parse_cmd(room.data(), (uint32_t)n, (uint32_t)room.size(), cmd, &out) != 0 || out == nullptr)
            continue;
        switch (cmd) {
        case 0x3001: wlan_scan_start_cmd_hdlr(nullptr, cmd, out, (uint32_t)n); break;
        case 0x3002: wlan_scan_stop_cmd_hdlr(nullptr, cmd, out, (uint32_t)n); break;
        case 0x3003: wlan_scan_chan_list_cmd_hdlr(nullptr, cmd, out, (uint32_t)n); break;
        case 0x3004: wlan_scan_prio_table_cmd_hdlr(nullptr, cmd, out, (uint32_t)n); break;
        default: wlan_scan_probe_req_cfg_cmd_hdlr(nullptr, cmd, out, (uint32_t)n); break;
        }
        check(g_sch.num_chans <= WLAN_SCAN_MAX_CHANS);
        if (g_sch.active != nullptr) {
            const wlan_scan_params *p = g_sch.active->params;
            check(p->num_chan <= WLAN_SCAN_MAX_CHANS && p->num_ssids <= WLAN_SCAN_MAX_SSIDS &&
                  p->num_bssid <= WLAN_SCAN_MAX_BSSIDS && p->ie_len <= WLAN_SCAN_IE_MAX &&
                  p->num_vendor_oui <= WLAN_SCAN_MAX_VENDOR_OUI && p->num_hints <= WLAN_SCAN_MAX_HINTS);
        }
    }
    (void)wlan_scan_sch_cancel(&g_sch, 0, WLAN_SCAN_REQUESTOR_HOST, WLAN_SCAN_CANCEL_ALL << 24, 0);
    check(g_sch.active == nullptr && g_sch.head == nullptr);
    return 0;
}
