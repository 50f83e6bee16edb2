/*
 * The host peer's service-class commands, the scheduling-mode probe and
 * the decoder of the probe's result (the byte layouts are in
 * wmi_host_svc_class.h).
 */
#include "host/wmi_host_svc_class.h"

#include <cstdlib>

#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

// Builds the command TLVs that configure or disable a service class and that start a
// scheduling-mode probe, and decodes the probe's answer. wmi_svc_class_parse turns ID,TID,DELAY
// text into the struct that wmi_svc_class_cfg_tlvs flattens into words. On the way back,
// wmi_svc_event_detail checks the event id, runs the decoder and prints either the figures or the
// reason for failure. Nothing is kept between calls.
constexpr uint16_t kTagCfg = 0xC1, kTagDisable = 0xC2, kTagProbe = 0x67, kTagProbeResp = 1210;

// Returns false so that a caller can store the reason and fail in one statement; why may be null.
bool bad(std::string *why, const std::string &w)
{
    if (why)
        *why = w;
    return false;
}

/* A whole number of at most 32 bits, or "-" for not given. */
bool field(const std::string &s, uint32_t &v)
{
    if (s == "-") {
        v = WMI_HOST_SVC_NOT_GIVEN;
        return true;
    }
    // Ten digits are enough for 4294967295, and the cap also keeps strtoull from overflowing.
    // 9999999999 passes here and is refused by the range check below. Signs and spaces are refused
    // too.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long x = strtoull(s.c_str(), nullptr, 10);
    if (x > 0xFFFFFFFFull)
        return false;
    v = static_cast<uint32_t>(x);
    return true;
}

}  // namespace

// The list order is the wire order of the 14 words, so a new or moved entry shifts those after it.
// Fields marked as not given are sent with that marker value.
std::vector<uint8_t> wmi_svc_class_cfg_tlvs(const wmi_svc_class &c)
{
    return wmi_tlv_u32(kTagCfg,
                       {c.id,
                        c.min_kbps,
                        c.max_kbps,
                        c.burst,
                        c.interval_ms,
                        c.delay_ms,
                        c.ttl_ms,
                        c.priority,
                        c.tid,
                        c.loss_ppm,
                        c.disabled_modes,
                        c.codel_enable,
                        c.codel_target_ms,
                        c.codel_interval_ms});
}

std::vector<uint8_t> wmi_svc_class_disable_tlvs(uint32_t id) { return wmi_tlv_u32(kTagDisable, {id}); }

bool wmi_svc_class_parse(const std::string &text, wmi_svc_class &c, std::string *why)
{
    const size_t a = text.find(','), b = a == std::string::npos ? a : text.find(',', a + 1);
    // b is npos when either comma is missing, so one test covers both; a third comma is refused as
    // well. "3,-,20" splits at 1 and 3 into class 3, no TID and a delay of 20 ms.
    if (b == std::string::npos || text.find(',', b + 1) != std::string::npos)
        return bad(why, "\"" + text + "\" is not ID,TID,DELAY");
    uint32_t id = 0, tid = 0, delay = 0;
    // Unlike the other two fields, the id is required, so "-" is refused here.
    if (!field(text.substr(0, a), id) || id == WMI_HOST_SVC_NOT_GIVEN)
        return bad(why, "class id \"" + text.substr(0, a) + "\" is not a whole number");
    if (!field(text.substr(a + 1, b - a - 1), tid))
        return bad(why, "TID \"" + text.substr(a + 1, b - a - 1) + "\" is not a whole number or -");
    if (!field(text.substr(b + 1), delay))
        return bad(why, "delay \"" + text.substr(b + 1) + "\" is not a whole number or -");
    // c is replaced only after all three fields have parsed, so a failure leaves it unchanged.
    // Fields the text does not name return to their defaults.
    c = wmi_svc_class{};
    c.id = id;
    c.tid = tid;
    c.delay_ms = delay;
    return true;
}

std::vector<uint8_t> wmi_sched_probe_tlvs(const wmi_sched_probe &p)
{
    // Words 3 to 5 are sent as zero; they hold on_ms and off_ms at words 6 and 7.
    return wmi_tlv_u32(kTagProbe, {p.vdev_id, p.mode, p.cookie, 0, 0, 0, p.on_ms, p.off_ms});
}

bool wmi_sched_probe_resp_decode(const uint8_t *p, size_t n, wmi_sched_probe_resp &out, std::string *why)
{
    // head_fault gives a null pointer when the header fits, otherwise the reason. The reads below
    // start after the 4-byte header and end at byte 20, matching the 16 value bytes asked for. On
    // failure out is left untouched.
    if (const char *w = head_fault(p, n, kTagProbeResp, 16))
        return bad(why, w);
    out.vdev_id = rd32(p + 4);
    out.cookie = rd32(p + 8);
    out.on_mbps = rd32(p + 12);
    out.off_mbps = rd32(p + 16);
    return true;
}

std::string wmi_svc_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP)
        return "";
    wmi_sched_probe_resp r;
    std::string why;
    if (!wmi_sched_probe_resp_decode(e.payload.data(), e.payload.size(), r, &why))
        return "scheduling-mode probe: malformed: " + why;
    return fmt("scheduling-mode probe: vdev %u cookie 0x%x on %u Mbps off %u Mbps",
               r.vdev_id,
               r.cookie,
               r.on_mbps,
               r.off_mbps);
}

}  // namespace host
