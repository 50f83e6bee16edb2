// Bringing WLAN up on a spawned image the way a host driver does, through
// the firmware service: register, host capability, the memory request and
// its segments, capabilities, board data, M3 information, init done, the
// WLAN configuration with the default pipe map and mode 0.  The end-to-end
// tests of the host interface start from here.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/image_proc.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"

namespace e2e {

/* Each step waits up to step_ms; why names the step that failed and how. */
/* Golden bytes written as the little-endian words they hold. */
inline std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

/* The state sampler's announcement (0x1D023): the image sends it once, on
 * its own timer, 5 s after WMI init, whatever the host is doing then; the
 * software beacon alert (0x7002), which comes every beacon interval while
 * an access point is up; and the TBTT offsets (0x7003), which come when the
 * WAL's beacon programming changes them, on the WAL's thread after an
 * access point's start or up.  The tests that check which events answer a
 * command leave them out. */
constexpr uint32_t kSamplerEvent = 0x1D023;
constexpr uint32_t kBeaconAlertEvent = 0x7002;
constexpr uint32_t kTbttOffsetEvent = 0x7003;
inline bool is_timer_event(uint32_t id)
{
    return id == kSamplerEvent || id == kBeaconAlertEvent || id == kTbttOffsetEvent;
}
/* The peer rate report (0x6008) follows each rate-set initialisation of an
 * access point's station on the pdev's thread, with no fixed place beside
 * the association's answer; the tests that check which events answer a
 * command leave it out with the periodic events (the rate-control tests
 * check it). */
constexpr uint32_t kRateReportEvent = 0x6008;
inline bool is_unordered_event(uint32_t id) { return is_timer_event(id) || id == kRateReportEvent; }

/* The MAC address the host hands the image before WLAN starts. */
constexpr uint8_t kHostMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x30};

/* With cap, the host capability request is that one (a multi-link chip
 * list, for instance) instead of the plain one with one client; instance
 * is the firmware service's (an attached image's slot publishes its own). */
inline bool wlan_up(host::wlfw_host &fw, std::string &why, int step_ms, const wlfw_host_cap_req_msg *host_req = nullptr,
                    uint32_t instance = host::WLFW_INSTANCE_INT, uint32_t fw_mode = 0)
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
    while (!fw.find(instance, 1000))
        if (std::chrono::steady_clock::now() >= end) {
            why = "firmware service not published";
            return false;
        }
    host::zeph_message m;
    auto host_cap = [&] {
        return host_req != nullptr ? fw.request(ZEPH_WLFW_HOST_CAP_V01, host_req, sizeof *host_req) : fw.host_cap(1);
    };
    if (!step("register", fw.ind_register(0x484F5354)) || !step("host cap", host_cap()) ||
        !ind("memory request", 0x35, m))
        return false;
    /* Off the stack, one per thread: the hosts of a multi-link group's
     * images bring them up at once, each answering its own image's
     * request. */
    static thread_local wlfw_request_mem_ind_msg want;
    want = {};
    if (fw.decode(m, &want, sizeof want) != 0) {
        why = "memory request does not decode";
        return false;
    }
    static thread_local wlfw_cap_resp_msg cap;
    bool decoded = false;
    std::vector<uint8_t> bdf(8192);
    for (size_t i = 0; i < bdf.size(); i++)
        bdf[i] = static_cast<uint8_t>(i * 7 + 1);
    if (!step("memory", fw.respond_mem(want)) || !ind("memory ready", 0x37, m) ||
        !step("cap", fw.cap(cap, decoded)) || !step("board data", fw.bdf_download(bdf, 0)))
        return false;
    uint32_t m3 = fw.memory().alloc(512 * 1024);
    return step("m3", fw.m3_info(m3, 512 * 1024)) && ind("init done", 0x38, m) && step("wlan cfg", fw.wlan_cfg()) &&
           step("mac address", fw.mac_addr(kHostMac)) && step("mode", fw.mode(fw_mode)) && ind("fw status", 0x2C, m);
}

/* How a spawned image ended, and what it printed, for the assertions. */
struct image_run {
    std::optional<int> code;
    std::string log;
};

/*
 * Starts the image (with env on top of ours), connects the host link and
 * runs talk on a thread of its own while the image's output is read (a
 * full pipe would stop the image mid-answer), then stops the image with
 * SIGTERM.  Start-up failures are fatal test failures.
 */
inline void run_image(const char *path, const std::function<void(hostlink::peer &)> &talk, image_run &out,
                      const std::map<std::string, std::string> &env = {})
{
    using namespace std::chrono_literals;
    auto p = host::image_proc::start(path, {}, env);
    ASSERT_TRUE(p) << path << ": " << host::image_proc::start_error();
    ASSERT_TRUE(p->wait_for_line(false, "Entering main() ...", 60s)) << p->err();
    hostlink::peer link;
    ASSERT_TRUE(link.connect(p->link(), 60000)) << p->link();
    std::atomic<bool> done{false};
    std::thread t([&] {
        talk(link);
        done = true;
    });
    while (!done)
        p->wait_for_line(true, "\x01", 50ms);
    t.join();
    p->kill(SIGTERM);
    out.code = p->wait_exit(120s);
    out.log = "\n---- image stdout\n" + p->out() + "\n---- image stderr\n" + p->err();
}

/* The host's side of one conversation: the firmware service over the link,
 * then, once WLAN is up, the copy engines and HTC with the default pipe map.
 * Each step puts what failed into `failure` and returns false. */
struct host_session {
    hostlink::peer &link;
    host::svc_link svc;
    host::wlfw_host fw;
    wlfw_wlan_cfg_req_msg cfg{};
    std::unique_ptr<host::ce_host> ce;
    std::unique_ptr<host::htc_host> htc;

    host_session(hostlink::peer &l, int step_ms) : link(l), svc(l), fw(svc, l.memory())
    {
        fw.set_timeout(step_ms);
    }
    /* WLAN up through the firmware service (wlan_up), in firmware mode
     * fw_mode (0 mission, 1 factory test). */
    bool up(std::string &failure, int step_ms, const wlfw_host_cap_req_msg *cap = nullptr,
            uint32_t instance = host::WLFW_INSTANCE_INT, uint32_t fw_mode = 0)
    {
        std::string why;
        if (wlan_up(fw, why, step_ms, cap, instance, fw_mode))
            return true;
        failure = "bring-up: " + why;
        return false;
    }
    /* up, open_pipes and wmi_ready in turn: the conversation's start. */
    bool ready(std::string &failure, int step_ms, bool htt = false)
    {
        return up(failure, step_ms) && open_pipes(failure) && wmi_ready(failure, step_ms, htt);
    }
    /* The host's half of every copy-engine pipe, with HTC over them. */
    bool open_pipes(std::string &failure)
    {
        ce = std::make_unique<host::ce_host>(link, fw.memory());
        host::wlfw_default_ce_cfg(cfg);
        htc = std::make_unique<host::htc_host>(*ce, cfg);
        if (htc->open_pipes())
            return true;
        failure = "open pipes";
        return false;
    }
    /* The WMI services connected (control, log, aux), HTC set-up completed,
     * an echo behind the service-ready events (collected in `start`), and
     * WMI init answered by the ready event (its status in ready_status) and
     * the spectral capabilities; `wmi` is the control service's, `aux` the
     * auxiliary service's (the spectral and direct-DMA events).  With
     * htt, the HTT service (0x300) is connected before the set-up completes
     * and given credits for eight messages; its endpoint is htt_ep. */
    bool wmi_ready(std::string &failure, int step_ms, bool htt = false)
    {
        auto c = htc->connect_service(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(31), step_ms);
        if (!c.answered || c.resp.status != 0) {
            failure = "connect 0x100";
            return false;
        }
        htc->connect_service(host::WMI_HOST_SVC_LOG, 0, step_ms);
        auto a = htc->connect_service(host::WMI_HOST_SVC_AUX, 0, step_ms);
        if (a.answered && a.resp.status == 0)
            aux = std::make_unique<host::wmi_host>(*htc, a.resp.ep);
        if (htt) {
            auto h = htc->connect_service(host::HTT_HOST_SVC, 0, step_ms);
            if (!h.answered || h.resp.status != 0) {
                failure = "connect 0x300";
                return false;
            }
            htt_ep = h.resp.ep;
            htc->grant_credits(h.resp.ep, 8);
        }
        wmi = std::make_unique<host::wmi_host>(*htc, c.resp.ep);
        htc->setup_complete(0);
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {0x11111111});
        host::wmi_event e;
        if (wmi->send_cmd(host::WMI_HOST_ECHO, t.bytes(), step_ms) != 0 ||
            !wmi->wait_event(host::WMI_HOST_ECHO, e, step_ms,
                             [this](const host::wmi_event &x) { start.push_back(x); })) {
            failure = "echo after set-up";
            return false;
        }
        host::wmi_init_params ip;
        ip.res.set(host::WMI_RES_HTT_PEER_FMT, htt_peer_fmt);
        ip.res.set(host::WMI_RES_FLAGS2, res_flags2);
        for (const auto &w : res_words)
            ip.res.set(w.first, w.second);
        for (const host::wmi_event &x : start) {
            host::wmi_svc_ready_ext ext;
            if (x.id == host::WMI_HOST_EVT_SERVICE_READY_EXT &&
                host::wmi_svc_ready_ext_decode(x.payload.data(), x.payload.size(), ext) && !ext.hw_modes.empty())
                ip.hw_mode = ext.hw_modes[0].mode_id;
        }
        if (wmi->send_cmd(host::WMI_HOST_CMD_INIT, host::wmi_init_tlvs(ip), step_ms) != 0 ||
            !wmi->wait_event(host::WMI_HOST_EVT_READY, e, step_ms)) {
            failure = "WMI init";
            return false;
        }
        host::wmi_ready r;
        if (host::wmi_ready_decode(e.payload.data(), e.payload.size(), r))
            ready_status = r.status;
        wmi->wait_event(host::WMI_HOST_EVT_SPECTRAL_CAPS, e, step_ms);
        return !htt || htt_up(failure, step_ms);
    }
    /* HTT's part of the bring-up after WMI init: the receive rings in host
     * memory (htt_rx_ring_setup_msgs), after which the image's receive
     * runs.  No version request: its value picks the data ring's metadata
     * layout, which the tests choose themselves.  Needs the HTT service
     * (wmi_ready with htt). */
    bool htt_up(std::string &failure, int step_ms)
    {
        const std::vector<std::vector<uint8_t>> rings = host::htt_rx_ring_setup_msgs(fw.memory());
        if (rings.empty()) {
            failure = "no host memory for the receive rings";
            return false;
        }
        for (const std::vector<uint8_t> &r : rings)
            if (htc->send_wait(htt_ep, r.data(), r.size(), step_ms) != 0) {
                failure = "htt ring set-up not sent";
                return false;
            }
        return true;
    }

    std::unique_ptr<host::wmi_host> wmi;
    std::unique_ptr<host::wmi_host> aux;
    std::vector<host::wmi_event> start;   /* events before the first echo's answer */
    uint32_t ready_status = 0xFFFFFFFF;
    uint8_t htt_ep = 0; /* with wmi_ready(..., true) */
    /* The HTT peer map (bits 4-7) and unmap (bits 0-3) formats the WMI
     * init asks for. */
    uint32_t htt_peer_fmt = 0;
    /* The resource word WMI_RES_FLAGS2 of the WMI init. */
    uint32_t res_flags2 = 0;
    /* Further resource words of the WMI init: {byte offset, value}. */
    std::vector<std::pair<uint32_t, uint32_t>> res_words;
};

/* One register word of the register space (address 0xE5xxxxxx) read or
 * written over the firmware service's diag access: what a host reaches of
 * the hardware, the model's own control windows included.  A refused read
 * gives 0xDEADDEAD; a refused write false. */
constexpr uint32_t kDiagWindow = 0xE5000000u;
inline uint32_t diag_read32(host::wlfw_host &fw, uint32_t addr)
{
    static thread_local wlfw_athdiag_read_req_msg req;
    req = {addr - kDiagWindow, 0, 4};
    host::wlfw_reply r = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &req, sizeof req);
    static thread_local wlfw_athdiag_read_resp_msg resp;
    resp = {};
    if (!r.answered || r.result != 0 || fw.decode(r.msg, &resp, sizeof resp) != 0 || !resp.data_valid ||
        resp.data_len < 4)
        return 0xDEADDEADu;
    uint32_t w;
    memcpy(&w, resp.data, 4);
    return w;
}
inline bool diag_write32(host::wlfw_host &fw, uint32_t addr, uint32_t value)
{
    static thread_local wlfw_athdiag_write_req_msg req;
    req = {};
    req.offset = addr - kDiagWindow;
    req.data_len = 4;
    memcpy(req.data, &value, 4);
    host::wlfw_reply r = fw.request(ZEPH_WLFW_ATHDIAG_WRITE_V01, &req, sizeof req);
    return r.answered && r.result == 0;
}

/* A WMI echo of value and its answer; false when either failed.  Pumps
 * the link: what the image sent before the answer has been taken. */
inline bool wmi_echo(host::wmi_host &wmi, uint32_t value, int step_ms)
{
    host::wmi_tlv_builder t;
    t.add_u32(host::WMI_HOST_TAG_ECHO, {value});
    if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), step_ms) != 0)
        return false;
    host::wmi_event e;
    return wmi.wait_event(host::WMI_HOST_ECHO, e, step_ms);
}

/* Creates and starts a vdev with the host's parameters and waits for its
 * start response; false when a step failed. */
inline bool vdev_create_start(host::wmi_host &wmi, const host::wmi_vdev_create_params &create,
                              const host::wmi_vdev_start_params &start, int step_ms)
{
    host::wmi_event e;
    return wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(create), step_ms) == 0 &&
           wmi.send_cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(start), step_ms) == 0 &&
           wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, step_ms);
}

/* Echoes (values from base on) pump the link, 100 ms apart, until done()
 * or after rounds of them; false when an echo failed. */
inline bool echo_until(host::wmi_host &wmi, const std::function<bool()> &done, uint32_t base, int step_ms,
                       int rounds = 50)
{
    for (int i = 0; i < rounds && !done(); i++) {
        if (!wmi_echo(wmi, base + (uint32_t)i, step_ms))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace e2e
