// libFuzzer target of the frames of the air that the scan manager takes
// during a scan: the input's first two bytes pick the reception frequency
// (one of the channel list's, or one outside it), the rest is the frame
// (any length, any elements, lengths that lie), copied into a heap buffer
// of exactly its size so that a read past it is a finding.  One engine
// handle scans channel 2437 of a six-channel list with a request whose
// parameters are empty.  After each frame the manager's verdict is one of
// its codes and only the channel of the reception frequency may be marked
// heard.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace {

wlan_scan_sch g_sch;
wlan_scan_handle g_h;
wlan_scan_mgr g_mgr;
wlan_scan_req g_req;
wlan_scan_params g_params;

constexpr uint16_t kMhz[] = {2412, 2437, 2462, 5180, 5200, 5240, 5955};

uint32_t fixed_ms() { return 0; }

void check(bool ok)
{
    if (!ok)
        abort();
}

void scan_up()
{
    memset(&g_sch, 0, sizeof g_sch);
    memset(&g_h, 0, sizeof g_h);
    memset(&g_mgr, 0, sizeof g_mgr);
    memset(&g_params, 0, sizeof g_params);
    for (uint32_t i = 0; i < 6; i++) {
        g_sch.chans[i].mhz = kMhz[i];
        g_sch.chans[i].flags = (i == 1 || i == 4) ? WLAN_SCAN_CHAN_PASSIVE : 0;
    }
    g_sch.num_chans = 6;
    g_h.sch = &g_sch;
    g_h.mgr = &g_mgr;
    g_h.flags = WLAN_SCAN_H_IN_PROGRESS;
    g_h.cur_mhz = 2437;
    g_mgr.sch = &g_sch;
    g_mgr.handles[0] = &g_h;
    g_mgr.num_engines = 1;
    g_req.params = &g_params;
    g_mgr.cur = &g_req;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        wlan_scan_time_ms = fixed_ms;
        return true;
    }();
    (void)once;
    if (size < 2)
        return 0;
    scan_up();
    const uint32_t freq = kMhz[data[0] % (sizeof kMhz / sizeof kMhz[0])] + (data[1] & 1u);
    std::vector<uint8_t> heap(data + 2, data + size);
    uint8_t *frame = heap.empty() ? nullptr : static_cast<uint8_t *>(malloc(heap.size()));
    if (frame != nullptr)
        memcpy(frame, heap.data(), heap.size());
    const uint32_t code = wlan_scan_mgr_bcn_recv(&g_mgr, freq, frame, (uint32_t)heap.size());
    free(frame);
    check(code <= 3);
    for (uint32_t i = 0; i < g_sch.num_chans; i++)
        if (g_sch.chans[i].flags & WLAN_SCAN_CHAN_BCN_HEARD)
            check(g_sch.chans[i].mhz == freq);
    return 0;
}
