// libFuzzer target of the probe request built around the host's bytes:
// its elements (the scan command's) and the vdev's application elements
// (the host's too), with any flags, band, vdev sub-mode, channel-time
// offset and SSID.  Whatever the input, no read may pass the host's bytes
// (each lies in a heap block of exactly its length), the body stays within
// 3500 bytes, the frame is header plus body, the body is a chain of whole
// elements when neither the application elements (raw bytes) nor the
// channel time (written at the offset the scan gives) are in it, and the
// buffer goes back to its pool.
//
// Input: {flags (4 bytes, little-endian), band, sub-mode, channel-time
// offset (255: none), channel time, application-element length (2 bytes),
// SSID length}, then the SSID, the application elements and the host's
// elements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr size_t kHead = 11;
constexpr uint32_t kFreqs[4] = {2437, 5180, 5955, 6115};

alignas(64) uint8_t g_soc_mem[1u << 20];
alignas(64) uint8_t g_arena0[256u << 10];
wlan_vdev g_vdev;

void check(bool ok)
{
    if (!ok)
        abort();
}

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    const uint8_t own[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
    g_vdev.vdev_id = 2;
    g_vdev.ic_opmode = WLAN_IC_OPMODE_STA;
    memcpy(g_vdev.mac_addr, own, 6);
}

/* A copy of n bytes in a block of exactly that size. */
std::unique_ptr<uint8_t[]> exact(const uint8_t *p, size_t n)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[n == 0 ? 1 : n]);
    if (n != 0)
        memcpy(b.get(), p, n);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setup(), true);
    (void)ready;
    if (size < kHead)
        return 0;
    uint32_t flags = 0;
    memcpy(&flags, data, 4);
    g_vdev.sub_opmode = data[5];
    wlan_frmgen_probe_req_params req = {};
    req.freq = kFreqs[data[4] & 3u];
    req.max_time_off = data[6] == 255 ? -1 : (int32_t)data[6];
    req.max_chan_time = data[7];
    req.mld_id = (uint8_t)(data[4] >> 2);
    req.link_bitmap = (uint16_t)(data[5] | data[7] << 8);
    uint16_t counter = data[6];
    req.seq_counter = &counter;
    uint8_t vendor[2] = {0, 0};
    req.vendor_block = vendor;
    size_t left = size - kHead;
    const uint8_t *p = data + kHead;
    const size_t ssid_len = data[10] < left ? data[10] : left;
    auto ssid = exact(p, ssid_len);
    p += ssid_len, left -= ssid_len;
    const size_t app_want = (size_t)(data[8] | data[9] << 8);
    const size_t app_len = app_want < left ? app_want : left;
    auto app = exact(p, app_len);
    p += app_len, left -= app_len;
    auto host = exact(p, left);

    const uint32_t st = wlan_frmgen_set_probe_req_app_ie(&g_vdev, app.get(), (uint32_t)app_len);
    check(st == 0 || st == 2);
    const uint32_t normal = wlan_mgmt_buf_free_count(0), small = wlan_mgmt_buf_free_count(1);
    kbf *b = wlan_frmgen_get_probe_req(
        &g_vdev, g_vdev.mac_addr, host.get(), (uint32_t)left, ssid.get(), (uint32_t)ssid_len, 0x11223344, flags, &req);
    if (b == nullptr)
        return 0;
    const uint32_t len = kbf_len(b);
    check(len >= WLAN_FRMGEN_HDR_LEN && len - WLAN_FRMGEN_HDR_LEN <= WLAN_FRMGEN_PRQ_BODY_MAX);
    check(kbf_frame(b)[0] == WLAN_FC0_PROBE_REQ);
    /* The application elements are the host's bytes as given, and the
     * channel time may land on any byte of the host's elements; without
     * either the whole body is a chain of whole elements. */
    const bool no_app = st != 0 || app_len == 0 || (flags & WLAN_FRMGEN_PRQ_NO_APP_IES);
    if (no_app && req.max_time_off < 0) {
        const uint8_t *body = kbf_frame(b) + WLAN_FRMGEN_HDR_LEN;
        const uint32_t n = len - WLAN_FRMGEN_HDR_LEN;
        uint32_t off = 0;
        while (off + 2 <= n)
            off += 2u + body[off + 1];
        check(off == n);
    }
    wlan_mgmt_buf_free(b);
    check(wlan_mgmt_buf_free_count(0) == normal && wlan_mgmt_buf_free_count(1) == small);
    return 0;
}
