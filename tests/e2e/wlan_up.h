// Bringing WLAN up on a spawned image the way a host driver does, through
// the firmware service: register, host capability, the memory request and
// its segments, capabilities, board data, M3 information, init done, the
// WLAN configuration with the default pipe map and mode 0.  The end-to-end
// tests of the host interface start from here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wlfw_host.h"

namespace e2e {

/* Each step waits up to step_ms; why names the step that failed and how. */
inline bool wlan_up(host::wlfw_host &fw, std::string &why, int step_ms)
{
    auto step = [&why](const char *what, const host::wlfw_reply &r) {
        if (r.ok())
            return true;
        why = std::string(what) + ": answered " + std::to_string(r.answered) + " result " +
              std::to_string(r.result) + " error " + std::to_string(r.error) + " send " + std::to_string(r.send_rc);
        return false;
    };
    auto ind = [&fw, &why, step_ms](const char *what, uint16_t id, host::zeph_message &m) {
        if (fw.wait_ind(id, m, step_ms))
            return true;
        why = std::string(what) + ": no indication";
        return false;
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fw.find(host::WLFW_INSTANCE_INT, 1000))
        if (std::chrono::steady_clock::now() >= end) {
            why = "firmware service not published";
            return false;
        }
    host::zeph_message m;
    if (!step("register", fw.ind_register(0x484F5354)) || !step("host cap", fw.host_cap(1)) ||
        !ind("memory request", 0x35, m))
        return false;
    static wlfw_request_mem_ind_msg want;
    want = {};
    if (fw.decode(m, &want, sizeof want) != 0) {
        why = "memory request does not decode";
        return false;
    }
    static wlfw_cap_resp_msg cap;
    bool decoded = false;
    std::vector<uint8_t> bdf(8192);
    for (size_t i = 0; i < bdf.size(); i++)
        bdf[i] = static_cast<uint8_t>(i * 7 + 1);
    if (!step("memory", fw.respond_mem(want)) || !ind("memory ready", 0x37, m) ||
        !step("cap", fw.cap(cap, decoded)) || !step("board data", fw.bdf_download(bdf, 0)))
        return false;
    uint32_t m3 = fw.memory().alloc(512 * 1024);
    return step("m3", fw.m3_info(m3, 512 * 1024)) && ind("init done", 0x38, m) && step("wlan cfg", fw.wlan_cfg()) &&
           step("mode 0", fw.mode(0)) && ind("fw status", 0x2C, m);
}

}  // namespace e2e
