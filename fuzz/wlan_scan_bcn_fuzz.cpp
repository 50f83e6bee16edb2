// libFuzzer target of the frames of the air that the scan manager takes
// during a scan: the input's first two bytes pick the reception frequency
// (one of the channel list's, or one outside it), the rest is the frame
// (any length, any elements, lengths that lie), copied into a heap buffer
// of exactly its size so that a read past it is a finding.  One engine
// handle scans channel 2437 of the six-channel list of
// tests/support/wlan_scan_rig.h, 2437 and 5200 MHz passive, with the 6 GHz
// channels 5955 (PSC), 5995 and 6015 added, 5995 requested, and
// multi-link probing configured, so that the frames' Reduced Neighbor
// Reports and Multi-Link elements reach their parsers and the 6 GHz and
// multi-link caches.  After each frame the manager's verdict is one of its
// codes, only the channel of the reception frequency may be marked heard,
// and the caches stay within their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/wlan_scan_rig.h"
#include "wlan/scan/wlan_scan_mgr.h"

namespace {

test_support::wlan_scan_rig g_rig;

/* The list's frequencies, then one outside it. */
constexpr uint16_t kMhz[] = {2412, 2437, 2462, 5180, 5200, 5240, 5955};

uint32_t fixed_ms() { return 0; }

void check(bool ok)
{
    if (!ok)
        abort();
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
    g_rig.up(1u << 1 | 1u << 4);
    wlan_scan_sch &s6 = g_rig.sch;
    const uint16_t six[][2] = {{5955, WLAN_SCAN_CHAN_PSC}, {5995, 0}, {6015, 0}};
    for (const auto &c : six) {
        s6.chans[s6.num_chans].mhz = c[0];
        s6.chans[s6.num_chans++].flags = c[1];
    }
    wlan_scan_handle &h = g_rig.h;
    h.recs = s6.chans;
    h.num_recs = s6.num_chans;
    h.params.num_chan = 2;
    h.params.chan_list[0] = 2437;
    h.params.chan_list[1] = 5995;
    h.params.dtime_act_6g = 45;
    h.params.mlo_probe_word = 1;
    const uint32_t freq = kMhz[data[0] % (sizeof kMhz / sizeof kMhz[0])] + (data[1] & 1u);
    std::vector<uint8_t> heap(data + 2, data + size);
    uint8_t *frame = heap.empty() ? nullptr : static_cast<uint8_t *>(malloc(heap.size()));
    if (frame != nullptr)
        memcpy(frame, heap.data(), heap.size());
    const uint32_t code = wlan_scan_mgr_bcn_recv(&g_rig.mgr, freq, frame, (uint32_t)heap.size());
    free(frame);
    check(code <= 3);
    const wlan_scan_sch &sch = g_rig.sch;
    for (uint32_t i = 0; i < sch.num_chans; i++)
        if (sch.chans[i].flags & WLAN_SCAN_CHAN_BCN_HEARD)
            check(sch.chans[i].mhz == freq);
    check(h.params.num_hints <= WLAN_SCAN_MAX_HINTS);
    check(h.params.num_mlo_cache <= WLAN_SCAN_MLO_CACHE);
    check(h.num_5g <= WLAN_SCAN_MAX_CHANS);
    for (uint32_t i = 0; i < h.params.num_hints; i++)
        check(h.params.hints[i].freq == 5995);
    return 0;
}
