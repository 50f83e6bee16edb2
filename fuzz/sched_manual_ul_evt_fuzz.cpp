// libFuzzer target of the manual uplink trigger's messages: any bytes as the
// payload of message 187 (the scheduler's feedback) or 188 (the users the
// receive path saw answer), built into the bodies of events 0x4D001 and
// 0x4D002; the first byte picks the message (bit 0).  The body built, and
// the payload bytes themselves, then go through the host peer's decoders of
// the two events.  The payload lies in a heap
// block of exactly its length, so any read past it is a sanitizer finding;
// each body built must stay within the largest body and its TLV lengths
// must add up to what was built.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_ul_trig.h"
#include "sched/sched_algo_ul_tpc.h"

namespace {

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* The top-level TLVs of a body cover it exactly. */
void check_tlvs(const uint8_t *b, uint32_t n)
{
    uint32_t at = 0;
    while (at < n) {
        if (n - at < 4)
            abort();
        at += 4 + (rd32(b + at) & 0xFFFFu);
    }
    if (at != n)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    std::vector<uint8_t> payload(data + 1, data + size);
    uint8_t *p = payload.empty() ? nullptr : static_cast<uint8_t *>(malloc(payload.size()));
    if (p != nullptr)
        memcpy(p, payload.data(), payload.size());
    uint8_t out[SCHED_MANUAL_UI_EVT_MAX > SCHED_MANUAL_FB_EVT_MAX ? SCHED_MANUAL_UI_EVT_MAX : SCHED_MANUAL_FB_EVT_MAX];
    const bool fb = (data[0] & 1u) == 0;
    const uint32_t n = fb ? sched_algo_manual_ul_fb_body(p, (uint32_t)payload.size(), out)
                          : sched_algo_manual_ul_ui_body(p, (uint32_t)payload.size(), out);
    if (n > (fb ? SCHED_MANUAL_FB_EVT_MAX : SCHED_MANUAL_UI_EVT_MAX))
        abort();
    check_tlvs(out, n);
    host::wmi_event e;
    e.id = fb ? host::WMI_HOST_EVT_UL_TRIG_FEEDBACK : host::WMI_HOST_EVT_UL_TRIG_USERINFO;
    e.payload.assign(out, out + n);
    if (n != 0 && host::wmi_ul_trig_event_detail(e).find("malformed") != std::string::npos)
        abort(); /* what the image builds, the host reads */
    e.payload = payload;
    (void)host::wmi_ul_trig_event_detail(e);
    free(p);
    return 0;
}
