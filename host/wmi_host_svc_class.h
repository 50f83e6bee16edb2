/*
 * The host peer's service-class commands and the scheduling-mode probe.
 *
 *   0x49001  service class configure: tag 0xC1 {class id, min throughput
 *            (kbps), max throughput, burst (bytes), service interval (ms),
 *            delay bound (ms), time to live (ms), priority, TID, loss rate
 *            (ppm), disabled scheduler modes, CoDel enable, CoDel latency
 *            target (ms), CoDel interval (ms)}; 0xFFFFFFFF in the
 *            interval, delay and time-to-live words and a TID above 7 mean
 *            "not given";
 *   0x49002  service class disable: tag 0xC2 {class id};
 *   0x5037   scheduling-mode probe: tag 0x67 {vdev id, mode, cookie, three
 *            reserved words, on duration (ms), off duration (ms)}.
 * Answer of the probe:
 *   0x501C   probe result (20 bytes): tag 1210 {vdev id, cookie,
 *            throughput with the mode on (Mbps), off (Mbps)}.
 * Nothing answers the service-class commands.  The decoder reads nothing
 * past the bytes it is given and says why a malformed event does not
 * decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_SVC_CLASS_CFG = 0x49001;
constexpr uint32_t WMI_HOST_CMD_SVC_CLASS_DISABLE = 0x49002;
constexpr uint32_t WMI_HOST_CMD_VDEV_SCHED_MODE_PROBE = 0x5037;
constexpr uint32_t WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP = 0x501C;
constexpr uint32_t WMI_HOST_SVC_NOT_GIVEN = 0xFFFFFFFFu;

struct wmi_svc_class {
    uint32_t id = 0;
    uint32_t min_kbps = 0, max_kbps = 0, burst = 0;
    uint32_t interval_ms = WMI_HOST_SVC_NOT_GIVEN, delay_ms = WMI_HOST_SVC_NOT_GIVEN, ttl_ms = WMI_HOST_SVC_NOT_GIVEN;
    uint32_t priority = 0;
    uint32_t tid = WMI_HOST_SVC_NOT_GIVEN;
    uint32_t loss_ppm = 0, disabled_modes = 0;
    uint32_t codel_enable = 0, codel_target_ms = 0, codel_interval_ms = 0;
};
std::vector<uint8_t> wmi_svc_class_cfg_tlvs(const wmi_svc_class &c);
std::vector<uint8_t> wmi_svc_class_disable_tlvs(uint32_t id);
/* "ID,TID,DELAY" (TID and DELAY may be "-" for not given) into c; false
 * with why when the text is not that. */
bool wmi_svc_class_parse(const std::string &text, wmi_svc_class &c, std::string *why = nullptr);

struct wmi_sched_probe {
    uint32_t vdev_id = 0, mode = 1, cookie = 0, on_ms = 100, off_ms = 100;
};
std::vector<uint8_t> wmi_sched_probe_tlvs(const wmi_sched_probe &p);

struct wmi_sched_probe_resp {
    uint32_t vdev_id = 0, cookie = 0, on_mbps = 0, off_mbps = 0;
};
bool wmi_sched_probe_resp_decode(const uint8_t *p, size_t n, wmi_sched_probe_resp &out, std::string *why = nullptr);
/* "scheduling-mode probe: vdev 0 cookie 0x1234 on 12 Mbps off 10 Mbps";
 * "" for any other event. */
std::string wmi_svc_event_detail(const wmi_event &e);

}  // namespace host
