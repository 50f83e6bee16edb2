// wlanhost: start a firmware image, play the host's WLAN driver, print what
// happens.
//
// After start-up it holds the firmware-service conversation a host driver
// holds with the image (service 0x45): indication register, host
// capability, the image's memory request answered with host memory, memory
// ready, capabilities, board data, M3 information, init done, WLAN
// configuration, mode request and the firmware status indication.  Once
// WLAN is up it opens its half of every pipe and speaks HTC: it connects
// the WMI services (0x100 asking for 31 receive buffers, the upstream-only
// 0x107 and 0x108) and HTT (0x300, which posts its own receive buffers),
// completes set-up, sends a value echo and the HTT version request, and
// prints every WMI event and every HTT message as one line.  The events
// that answer the set-up (service available, service ready and its two
// extensions) also print decoded, and once the first two are in, the
// firmware version and the list of services the image offers.  Then it
// sends WMI init with this host's resource configuration (16 vdevs, 512
// peers, the first hardware mode the image offers) and prints the ready
// event that answers it decoded, with its summary ("== WMI ready: status
// 0, MAC ..."), and the soc-entry and spectral-capability events after it.
// It then creates an AP vdev (0), which has no answer, starts it asking for
// three streams each way (refused at once: the start response prints
// decoded), starts it again on 5180 MHz (taken and answered once the radio
// is on the channel) and brings it up.  A station (02:0a:f5:10:20:40) then
// joins: its peer is created (the create response prints decoded),
// associated as a two-stream HT/VHT station on the 80 MHz channel (the
// command prints decoded: aid, phymode, streams, flags, rates; then the
// association confirmation) and deleted (the delete response, which the
// image sends once it has released the peer).  The vdev is then stopped
// (the stopped event prints decoded), taken down and deleted, and the
// delete response prints decoded.  WLAN then runs for --seconds; mode 4 ("off")
// takes it down, and SIGTERM stops the image the way the root domain does.  Every message prints as one
// readable line ("->" to the image, "<-" from it).  An image that does not
// answer within --timeout, or answers a step with an error, ends wlanhost
// with exit status 1 and the reason.
//
// --inject-fatal skips the conversation: it injects a fatal error over the
// link once start-up is done and decodes the exit record the image sends
// back.  --raw prints every frame on the link as hex with its direction and
// channel, each service message's ZEPH header as a line of its own, and
// each HTC frame with its endpoint and pipe.
//
// --crash-dump FILE brings WLAN up as above, then asks the image to assert
// (the WMI recovery-test command, "assert now") instead of taking WLAN down.
// The image's exit handler dumps the radio's registers and memories on the
// failing WLAN thread; after the stop wlanhost finds the dump index in the
// memory it can still read (its host memory and the image's memory as the
// stop left it), prints each entry, and saves the index and every entry's
// bytes to FILE.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "host/ce_host.h"
#include "host/crash_dump.h"
#include "host/dbglog_sink.h"
#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/image_proc.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kClientId = 0x484F5354;    /* "HOST": this host's unique id */
constexpr uint32_t kM3Size = 512 * 1024;
constexpr size_t kDefaultBdfSize = 8192;     /* two segments */
constexpr uint32_t kModeMission = 0;
/* The device MAC address this host keeps for the radio (locally administered). */
constexpr uint8_t kHostMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x30};
constexpr uint32_t kModeOff = 4;
constexpr uint32_t kEchoValue = 0x12345678;
constexpr uint16_t kHttVersionValue = 2;
/* Receive buffers the image's HTT posts of its own once set-up completes:
 * the host's credits on the HTT endpoint. */
constexpr uint32_t kHttRxBufs = 8;
/* An image that does not speak HTC yet should not hold the run up for the
 * whole step time on each message. */
constexpr int kHtcStepMaxS = 15;
/* After a ready event that reports a failed init, how long the events that
 * follow a good one are waited for. */
constexpr int kFailedInitWaitMs = 1000;

struct options {
    int seconds = 1;
    int timeout_s = 10;
    bool inject = false, quiet = false, raw = false;
    std::string image, bdf;
    std::string crash_dump;  /* --crash-dump FILE */
    std::string log = "wlanhost.log";  /* --log FILE: the decoded binary log */
};

void usage()
{
    fprintf(stderr,
            "usage: wlanhost [options] [IMAGE]\n"
            "  IMAGE            the image to start (default: wlanfw_int beside this tool's build)\n"
            "  --bdf FILE       board data to download (default: %zu bytes of built-in board data)\n"
            "  --seconds N      keep WLAN up for N seconds before taking it down (default 1)\n"
            "  --timeout N      seconds the image has for start-up and for each step (default 10)\n"
            "  --inject-fatal   inject a fatal error once start-up is done, instead of bringing WLAN up\n"
            "  --crash-dump FILE  once WLAN is up, make the image assert and save its crash dump to FILE\n"
            "  --log FILE       where the image's binary log goes, decoded (default: wlanhost.log)\n"
            "  --quiet          do not print what the image wrote\n"
            "  --raw            also print every frame on the host link as hex, each service message's\n"
            "                   header, and all the image wrote\n",
            kDefaultBdfSize);
}

const char *kind_name(uint32_t k)
{
    switch (k) {
    case 1: return "process exit";
    case 2: return "fatal stop";
    case 3: return "unhandled exception";
    default: return "?";
    }
}

void print_record(const host::exit_record &r)
{
    constexpr size_t err = 0xC78;
    printf("exit record: status 0x%08x (%s), crash record %zu bytes\n", r.status, kind_name(r.kind),
           r.coredump.size());
    if (r.coredump.size() < err + 0x328)
        return;
    printf("  fatal descriptor 0x%08x  params 0x%x 0x%x 0x%x  flags 0x%x\n", r.u32(err + 0x00C),
           r.u32(err + 0x000), r.u32(err + 0x004), r.u32(err + 0x008), r.u32(err + 0x10C));
    printf("  link register 0x%08x  frame 0x%08x  progress 0x%x\n", r.u32(err + 0x010 + 31 * 4),
           r.u32(err + 0x010 + 30 * 4), r.u32(0xA50));
    std::string aux = r.text(err + 0x120, 512);
    if (!aux.empty())
        printf("  aux_msg \"%s\"\n", aux.c_str());
    std::string nested = r.text(0x578, 57);
    if (!nested.empty())
        printf("  nested \"%s\"\n", nested.c_str());
    std::string version = r.text(0xA70, 128);
    if (!version.empty())
        printf("  image version \"%s\"\n", version.c_str());
}

void print_hex(const uint8_t *p, size_t n)
{
    for (size_t off = 0; off < n; off += 16) {
        printf("[raw]   %04zx ", off);
        for (size_t i = off; i < n && i < off + 16; i++)
            printf(" %02x", p[i]);
        printf("\n");
    }
}

void print_frame(bool to_image, uint8_t ch, const uint8_t *p, size_t n)
{
    printf("[raw] %s %-8s %zu bytes\n", to_image ? "host->image" : "image->host",
           hostlink::channel_name(ch), n);
    print_hex(p, n);
}

/* Threads named "WLAN..." that the image's stand-in reported created, in
 * order: the WLAN threads of the thread table. */
std::vector<std::string> created_wlan_threads(const std::string &trace)
{
    std::vector<std::string> names;
    size_t at = 0;
    const std::string key = "kora: thread \"";
    while ((at = trace.find(key, at)) != std::string::npos) {
        at += key.size();
        size_t end = trace.find('"', at);
        if (end == std::string::npos)
            break;
        const std::string created = "\" created";
        if (trace.compare(end, created.size(), created) == 0 && trace.compare(at, 4, "WLAN") == 0)
            names.push_back(trace.substr(at, end - at));
        at = end;
    }
    return names;
}

std::string default_image(const char *argv0)
{
    std::string self = argv0;
    auto slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../images/wlanfw_int/wlanfw_int";
}

bool parse(int argc, char **argv, options &o, int &exit_code)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--seconds" && has_value)
            o.seconds = atoi(argv[++i]);
        else if (a == "--timeout" && has_value)
            o.timeout_s = atoi(argv[++i]);
        else if (a == "--bdf" && has_value)
            o.bdf = argv[++i];
        else if (a == "--inject-fatal")
            o.inject = true;
        else if (a == "--crash-dump" && has_value)
            o.crash_dump = argv[++i];
        else if (a == "--log" && has_value)
            o.log = argv[++i];
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--raw")
            o.raw = true;
        else if (a == "-h" || a == "--help") {
            usage();
            exit_code = 0;
            return false;
        } else if (!a.empty() && a[0] != '-')
            o.image = a;
        else {
            usage();
            exit_code = 2;
            return false;
        }
    }
    if (o.timeout_s <= 0)
        o.timeout_s = 1;
    if (o.seconds < 0)
        o.seconds = 0;
    if (o.image.empty())
        o.image = default_image(argv[0]);
    return true;
}

/* The host driver's side of the bring-up; false with the reason when a
 * step fails. */
class bringup {
public:
    bringup(host::wlfw_host &fw, int timeout_ms) : fw_(fw), timeout_ms_(timeout_ms) {}
    const std::string &reason() const { return reason_; }
    /* The failure was a wait that ran out (or the link that ended). */
    bool waited() const { return waited_; }

    bool find()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
        // The platform thread publishes the service shortly after it starts.
        while (!fw_.find(host::WLFW_INSTANCE_INT, 1000)) {
            if (std::chrono::steady_clock::now() >= end)
                return fail("lookup", "the image did not publish firmware service 0x45 instance 0x201 in time");
            std::this_thread::sleep_for(50ms);
        }
        printf("firmware service 0x45 instance 0x%x at node %u port %u\n", host::WLFW_INSTANCE_INT,
               fw_.client().server().node, fw_.client().server().port);
        return true;
    }

    bool step(const char *what, const host::wlfw_reply &r)
    {
        if (r.send_rc != 0)
            return fail(what, "the request could not be sent (" + std::to_string(r.send_rc) + ")");
        if (!r.answered && (waited_ = true))
            return fail(what, "the image did not answer");
        if (!r.has_result)
            return fail(what, "the response carries no result");
        if (r.result != 0)
            return fail(what, "the image answered result " + std::to_string(r.result) + ", error code " +
                                  std::to_string(r.error));
        printf("== %s: done\n", what);
        return true;
    }

    bool ind(const char *what, uint16_t id, host::zeph_message &m)
    {
        if (!fw_.wait_ind(id, m, timeout_ms_) && (waited_ = true))
            return fail(what, "indication " + std::string(host::wlfw_msg_name(id)) + " did not come");
        printf("== %s: indication received\n", what);
        return true;
    }

    bool run(const std::vector<uint8_t> &bdf)
    {
        host::zeph_message m;
        if (!step("register", fw_.ind_register(kClientId)) ||
            !step("host capability", fw_.host_cap(1)) || !ind("memory request", 0x35, m))
            return false;
        static wlfw_request_mem_ind_msg want;
        want = {};
        if (fw_.decode(m, &want, sizeof want) != 0)
            return fail("memory request", "the indication does not decode");
        if (!step("memory segments", fw_.respond_mem(want)) || !ind("memory ready", 0x37, m))
            return false;
        static wlfw_cap_resp_msg cap;
        bool decoded = false;
        if (!step("capabilities", fw_.cap(cap, decoded)))
            return false;
        print_cap(cap, decoded);
        if (!step("board data", fw_.bdf_download(bdf, 0)))
            return false;
        uint32_t m3 = fw_.memory().alloc(kM3Size);
        if (m3 == 0)
            return fail("M3 information", "host memory cannot hold the M3 image");
        if (!step("M3 information", fw_.m3_info(m3, kM3Size)) || !ind("init done", 0x38, m) ||
            !step("WLAN configuration", fw_.wlan_cfg()) || !step("MAC address", fw_.mac_addr(kHostMac)) ||
            !step("mode 0 (mission)", fw_.mode(kModeMission)) ||
            !ind("firmware status", 0x2C, m))
            return false;
        printf("== WLAN is up\n");
        return true;
    }

    bool down()
    {
        if (!step("mode 4 (off)", fw_.mode(kModeOff)))
            return false;
        printf("== WLAN is down\n");
        return true;
    }

private:
    bool fail(const char *what, const std::string &why)
    {
        reason_ = std::string(what) + ": " + why;
        return false;
    }

    static void print_cap(const wlfw_cap_resp_msg &c, bool decoded)
    {
        if (!decoded) {
            printf("   capabilities: the response does not decode\n");
            return;
        }
        if (c.chip_info_valid)
            printf("   chip id 0x%x family 0x%x\n", c.chip_info.chip_id, c.chip_info.chip_family);
        if (c.board_info_valid)
            printf("   board id 0x%x\n", c.board_info.board_id);
        if (c.soc_info_valid)
            printf("   soc id 0x%x\n", c.soc_info.soc_id);
        if (c.fw_version_info_valid)
            printf("   fw version 0x%x built \"%s\"\n", c.fw_version_info.fw_version,
                   c.fw_version_info.fw_build_timestamp);
        if (c.fw_build_id_valid)
            printf("   fw build \"%s\"\n", c.fw_build_id);
    }

    host::wlfw_host &fw_;
    int timeout_ms_;
    std::string reason_;
    bool waited_ = false;
};

const char *connect_status_name(uint8_t s)
{
    switch (s) {
    case 0: return "connected";
    case 1: return "service not found";
    case 3: return "no endpoint left";
    default: return "refused by the service";
    }
}

/* The host driver's HTC and WMI once WLAN is up.  Nothing here ends the
 * run: an image that does not answer is reported and WLAN goes down as
 * usual. */
class htc_session {
public:
    htc_session(hostlink::peer &link, host::wlfw_host &fw, const options &o)
        : ce_(link, fw.memory()), htc_(ce_, cfg()), raw_(o.raw), log_(o.image), log_path_(o.log),
          step_ms_((o.timeout_s < kHtcStepMaxS ? o.timeout_s : kHtcStepMaxS) * 1000)
    {
        if (raw_)
            htc_.set_tap([](bool to_image, uint32_t pipe, uint8_t, const uint8_t *p, size_t n) {
                printf("[raw] %s\n", host::htc_frame_line(to_image, pipe, p, n).c_str());
                print_hex(p, n);
            });
    }

    void run()
    {
        if (!htc_.open_pipes()) {
            printf("== HTC: the host's pipes cannot be opened\n");
            return;
        }
        printf("== HTC: pipes open\n");
        // No answer at all: the image does not speak HTC; a refusal is printed and set-up goes on.
        if (connect(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(31)) < 0)
            return;
        connect(host::WMI_HOST_SVC_LOG, 0);
        connect(host::WMI_HOST_SVC_AUX, 0);
        // HTT asks for no receive buffers: it posts its own.
        if (connect(host::HTT_HOST_SVC, 0) == 0) {
            int ep = htc_.ep_of(host::HTT_HOST_SVC);
            if (ep >= 0)
                htc_.grant_credits(static_cast<uint8_t>(ep), kHttRxBufs);
        }
        int rc = htc_.setup_complete(0);
        printf("-> htc setup complete%s\n", rc == 0 ? "" : (" not sent (" + std::to_string(rc) + ")").c_str());
        echo();
        wmi_init();
        vdev_create_delete();
        htt_version();
    }

    /* Prints whatever arrives until the time is up. */
    void listen(std::chrono::steady_clock::duration d)
    {
        // What came while an answer was awaited is still queued.
        host::htc_host::message q;
        for (uint8_t ep = 0; ep < host::HTC_HOST_EPS; ep++)
            while (htc_.wait_msg(ep, q, 0))
                print(q);
        htc_.on_deliver([this](const host::htc_host::message &m) { print(m); });
        auto end = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < end)
            htc_.poll(100);
    }

    /* Writes what came of the binary log, decoded, to the --log file. */
    void write_log()
    {
        log_.drain(htc_);
        if (!log_.ok())
            printf("== binary log: no message texts (%s): records keep their descriptor index\n",
                   log_.table_error().c_str());
        const bool written = log_.write(log_path_);
        printf("== binary log: %zu records in %zu buffers (%zu empty pushes), %zu refused, %llu dropped by the "
               "image %s %s\n",
               log_.records(), log_.buffers(), log_empty_, log_.refused(), (unsigned long long)log_.dropped(),
               written ? "->" : "not written to", log_path_.c_str());
    }

    /* ---- --crash-dump: the WMI recovery test "assert now" ---- */
    bool request_assert()
    {
        int ep = htc_.ep_of(host::WMI_HOST_SVC_CONTROL);
        if (ep < 0)
            return false;
        host::wmi_host wmi(htc_, static_cast<uint8_t>(ep));
        host::wmi_tlv_builder t;
        t.add_u32(kRecoveryTestTag, {kRecoveryAssertNow, 0});
        printf("-> %s\n", host::wmi_cmd_line(kRecoveryTestCmd, t.bytes().data(), t.bytes().size()).c_str());
        int rc = wmi.send_cmd(kRecoveryTestCmd, t.bytes(), step_ms_);
        if (rc != 0)
            printf("== recovery test: not sent (%d)\n", rc);
        return rc == 0;
    }
    static constexpr uint32_t kRecoveryTestCmd = 0x1D008;
    static constexpr uint16_t kRecoveryTestTag = 0x3C;
    static constexpr uint32_t kRecoveryAssertNow = 102;

private:
    static const wlfw_wlan_cfg_req_msg &cfg()
    {
        static wlfw_wlan_cfg_req_msg c;
        c = {};
        host::wlfw_default_ce_cfg(c);
        return c;
    }

    /* The answer's status, or -1 when none came. */
    int connect(uint16_t svc, uint16_t flags)
    {
        printf("-> htc connect service 0x%x flags 0x%x\n", svc, flags);
        auto r = htc_.connect_service(svc, flags, step_ms_);
        if (r.send_rc != 0) {
            printf("== HTC: connect 0x%x not sent (%d)\n", svc, r.send_rc);
            return -1;
        }
        if (!r.answered) {
            printf("== HTC: connect 0x%x got no answer within %d s\n", svc, step_ms_ / 1000);
            return -1;
        }
        printf("<- htc connect response service 0x%x status %u (%s) ep %u max %u\n", r.resp.svc_id,
               r.resp.status, connect_status_name(r.resp.status), r.resp.ep, r.resp.max_msg);
        return r.resp.status;
    }

    /* The event's line; a service-ready event also as what it says, and
     * once service available and service ready are both in, the services
     * the image offers. */
    void show(const host::wmi_event &e)
    {
        // The image pushes its current log buffer every 100 ms even when it
        // holds nothing new: an empty push is counted, not printed.
        const size_t records_before = log_.records();
        if (log_.on_event(e.id, e.payload) && e.id == host::DBGLOG_HOST_EVT_LOG) {
            const size_t n = log_.records() - records_before;
            if (n == 0 && !raw_) {
                log_empty_++;
                return;
            }
            printf("<- %s\n   binary log buffer: %zu records\n", host::wmi_event_line(e).c_str(), n);
            return;
        }
        printf("<- %s\n", host::wmi_event_line(e).c_str());
        if (e.id == host::DBGLOG_HOST_EVT_FLUSH_COMPLETE && !log_.flush_completes().empty())
            printf("   binary log flush complete: reason 0x%x\n", log_.flush_completes().back());
        std::string detail = host::wmi_event_detail(e);
        if (detail.empty())
            detail = host::wmi_init_event_detail(e);
        if (detail.empty())
            detail = host::wmi_vdev_event_detail(e);
        if (detail.empty())
            detail = host::wmi_peer_event_detail(e);
        if (detail.empty())
            detail = host::wmi_peer_assoc_event_detail(e);
        if (!detail.empty())
            printf("   %s\n", detail.c_str());
        const uint8_t *p = e.payload.data();
        size_t n = e.payload.size();
        if (e.id == host::WMI_HOST_EVT_SERVICE_READY_EXT)
            have_ext_ = host::wmi_svc_ready_ext_decode(p, n, ext_);
        if (e.id == host::WMI_HOST_EVT_SERVICE_AVAILABLE)
            have_avail_ = host::wmi_svc_available_decode(p, n, avail_);
        else if (e.id == host::WMI_HOST_EVT_SERVICE_READY)
            have_ready_ = host::wmi_svc_ready_decode(p, n, ready_);
        else
            return;
        if (have_avail_ && have_ready_)
            printf("== %s\n", host::wmi_svc_summary(ready_, avail_).c_str());
    }

    void print(const host::htc_host::message &m)
    {
        uint16_t svc = htc_.ep_service(m.ep);
        host::wmi_event e;
        if ((svc == host::WMI_HOST_SVC_CONTROL || svc == host::WMI_HOST_SVC_LOG || svc == host::WMI_HOST_SVC_AUX) &&
            host::wmi_event_parse(m.payload.data(), m.payload.size(), e))
            show(e);
        else if (svc == host::HTT_HOST_SVC)
            printf("<- %s\n", host::htt_t2h_line(m.payload.data(), m.payload.size()).c_str());
        else
            printf("<- htc ep %u pipe %u: %zu bytes\n", m.ep, m.pipe, m.payload.size());
    }

    /* The version handshake: the request, then the confirmation and the
     * mask-count message that follows it (others print as they pass). */
    void htt_version()
    {
        int ep = htc_.ep_of(host::HTT_HOST_SVC);
        if (ep < 0)
            return;
        std::vector<uint8_t> req = host::htt_version_req_msg(kHttVersionValue);
        printf("-> %s\n", host::htt_h2t_line(req.data(), req.size()).c_str());
        int rc = htc_.send_wait(static_cast<uint8_t>(ep), req.data(), req.size(), step_ms_);
        if (rc != 0) {
            printf("== htt version: not sent (%d)\n", rc);
            return;
        }
        bool conf = false;
        host::htc_host::message m;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
        while (std::chrono::steady_clock::now() < end) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (!htc_.wait_msg(static_cast<uint8_t>(ep), m, static_cast<int>(left.count()) + 1))
                break;
            print(m);
            if (!m.payload.empty() && m.payload[0] == host::HTT_HOST_T2H_VERSION_CONF)
                conf = true;
            if (conf && !m.payload.empty() && m.payload[0] == host::HTT_HOST_T2H_MASK_COUNT)
                break;
        }
        if (!conf)
            printf("== htt version: no answer within %d s\n", step_ms_ / 1000);
    }

    void echo()
    {
        int ep = htc_.ep_of(host::WMI_HOST_SVC_CONTROL);
        if (ep < 0)
            return;
        host::wmi_host wmi(htc_, static_cast<uint8_t>(ep));
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {kEchoValue});
        printf("-> %s\n", host::wmi_cmd_line(host::WMI_HOST_ECHO, t.bytes().data(), t.bytes().size()).c_str());
        int rc = wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), step_ms_);
        if (rc != 0) {
            printf("== echo: not sent (%d)\n", rc);
            return;
        }
        // Events that come first (service ready and the like) print as they pass.
        host::wmi_event e;
        if (!wmi.wait_event(host::WMI_HOST_ECHO, e, step_ms_, [this](const host::wmi_event &x) { show(x); })) {
            printf("== echo: no answer within %d s\n", step_ms_ / 1000);
            return;
        }
        printf("<- %s\n", host::wmi_event_line(e).c_str());
        uint32_t v = e.payload.size() >= 8 ? e.payload[4] | e.payload[5] << 8 | e.payload[6] << 16 |
                                                 static_cast<uint32_t>(e.payload[7]) << 24
                                           : 0;
        printf("== echo: value 0x%08x %s\n", v, v == kEchoValue ? "came back" : "came back changed");
    }

    /* WMI init with this host's resource configuration, then the ready
     * event and the two that follow it (others print as they pass). */
    void wmi_init()
    {
        int ep = htc_.ep_of(host::WMI_HOST_SVC_CONTROL);
        if (ep < 0)
            return;
        host::wmi_host wmi(htc_, static_cast<uint8_t>(ep));
        host::wmi_init_params ip;
        if (have_ext_ && !ext_.hw_modes.empty())
            ip.hw_mode = ext_.hw_modes[0].mode_id;
        std::vector<uint8_t> t = host::wmi_init_tlvs(ip);
        printf("-> %s\n", host::wmi_cmd_line(host::WMI_HOST_CMD_INIT, t.data(), t.size()).c_str());
        printf("   resource configuration: vdevs %u, peers %u, keys per peer %u, tids %u, hardware mode %u\n",
               ip.res.get(host::WMI_RES_NUM_VDEVS), ip.res.get(host::WMI_RES_NUM_PEERS),
               ip.res.get(host::WMI_RES_KEYS_PER_PEER), ip.res.get(host::WMI_RES_NUM_TIDS), ip.hw_mode);
        int rc = wmi.send_cmd(host::WMI_HOST_CMD_INIT, t, step_ms_);
        if (rc != 0) {
            printf("== WMI init: not sent (%d)\n", rc);
            return;
        }
        auto pass = [this](const host::wmi_event &x) { show(x); };
        host::wmi_event e;
        if (!wmi.wait_event(host::WMI_HOST_EVT_READY, e, step_ms_, pass)) {
            printf("== WMI init: no ready event within %d s\n", step_ms_ / 1000);
            return;
        }
        show(e);
        host::wmi_ready r;
        std::string why;
        bool ok = host::wmi_ready_decode(e.payload.data(), e.payload.size(), r, &why);
        if (ok)
            printf("== %s\n", host::wmi_ready_summary(r).c_str());
        else
            printf("== WMI init: the ready event does not decode: %s\n", why.c_str());
        ready_ok_ = ok && r.status == 0;
        // The spectral capabilities come last; the soc-entry event passes on
        // the way.  An image whose init failed may send neither: a short wait.
        int wait_ms = ok && r.status == 0 ? step_ms_ : std::min(step_ms_, kFailedInitWaitMs);
        if (wmi.wait_event(host::WMI_HOST_EVT_SPECTRAL_CAPS, e, wait_ms, pass))
            show(e);
        else
            printf("== WMI init: no spectral capabilities within %d ms\n", wait_ms);
    }

    /* A vdev's life: create (no answer), start, up, stop, down, then delete
     * and the delete response (others print as they pass). */
    void vdev_create_delete()
    {
        int ep = htc_.ep_of(host::WMI_HOST_SVC_CONTROL);
        if (ep < 0 || !ready_ok_)
            return;
        host::wmi_host wmi(htc_, static_cast<uint8_t>(ep));
        host::wmi_vdev_create_params p;
        p.vdev_id = kVdevId;
        std::vector<uint8_t> t = host::wmi_vdev_create_tlvs(p);
        printf("-> %s\n", host::wmi_cmd_line(host::WMI_HOST_CMD_VDEV_CREATE, t.data(), t.size()).c_str());
        printf("   %s\n", host::wmi_vdev_create_line(p).c_str());
        int rc = wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, t, step_ms_);
        if (rc != 0) {
            printf("== vdev create: not sent (%d)\n", rc);
            return;
        }
        vdev_start(wmi);
        vdev_up_stop_down(wmi);
        t = host::wmi_vdev_delete_tlvs(kVdevId);
        printf("-> %s\n", host::wmi_cmd_line(host::WMI_HOST_CMD_VDEV_DELETE, t.data(), t.size()).c_str());
        rc = wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DELETE, t, step_ms_);
        if (rc != 0) {
            printf("== vdev delete: not sent (%d)\n", rc);
            return;
        }
        host::wmi_event e;
        auto pass = [this](const host::wmi_event &x) { show(x); };
        if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_DELETE_RESP, e, step_ms_, pass)) {
            printf("== vdev delete: no response within %d s\n", step_ms_ / 1000);
            return;
        }
        show(e);
        host::wmi_vdev_delete_resp r;
        if (host::wmi_vdev_delete_resp_decode(e.payload.data(), e.payload.size(), r))
            printf("== vdev %u: created and deleted\n", r.vdev_id);
    }

    /* Starts the vdev twice: first asking for three streams each way, which
     * the image refuses at once with a start response; then on 5180 MHz,
     * which it takes and answers once the radio reaches the channel. */
    void vdev_start(host::wmi_host &wmi)
    {
        auto pass = [this](const host::wmi_event &x) { show(x); };
        host::wmi_vdev_start_params p;
        p.vdev_id = kVdevId;
        p.pref_tx_streams = 3;
        p.pref_rx_streams = 3;
        for (int round = 0; round < 2; round++) {
            std::vector<uint8_t> t = host::wmi_vdev_start_tlvs(p);
            printf("-> %s\n", host::wmi_cmd_line(host::WMI_HOST_CMD_VDEV_START, t.data(), t.size()).c_str());
            printf("   %s\n", host::wmi_vdev_start_line(p, false).c_str());
            int rc = wmi.send_cmd(host::WMI_HOST_CMD_VDEV_START, t, step_ms_);
            if (rc != 0) {
                printf("== vdev start: not sent (%d)\n", rc);
                return;
            }
            host::wmi_event e;
            if (round == 0) {
                if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, step_ms_, pass)) {
                    printf("== vdev start: no response within %d s\n", step_ms_ / 1000);
                    return;
                }
                show(e);
                host::wmi_vdev_start_resp r;
                if (host::wmi_vdev_start_resp_decode(e.payload.data(), e.payload.size(), r))
                    printf("== vdev %u: start refused (%s)\n", r.vdev_id,
                           host::wmi_vdev_start_status_text(r.status).c_str());
                p.pref_tx_streams = 2;
                p.pref_rx_streams = 2;
                continue;
            }
            /* Taken: the response comes once the radio is on the channel. */
            if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, step_ms_, pass)) {
                printf("== vdev start: no response within %d s\n", step_ms_ / 1000);
                return;
            }
            show(e);
            host::wmi_vdev_start_resp r;
            if (host::wmi_vdev_start_resp_decode(e.payload.data(), e.payload.size(), r) && r.status == 0)
                printf("== vdev %u: started\n", r.vdev_id);
            else
                printf("== vdev %u: start refused (%s)\n", p.vdev_id, host::wmi_vdev_start_status_text(r.status).c_str());
        }
    }

    /* Sends a command that has no answer and an echo behind it: what comes
     * back before the echo prints as it passes.  False when not sent. */
    bool send_quiet(host::wmi_host &wmi, uint32_t id, const std::vector<uint8_t> &t, const char *what,
                    const std::string &detail = {})
    {
        printf("-> %s\n", host::wmi_cmd_line(id, t.data(), t.size()).c_str());
        if (!detail.empty())
            printf("   %s\n", detail.c_str());
        int rc = wmi.send_cmd(id, t, step_ms_);
        if (rc != 0) {
            printf("== %s: not sent (%d)\n", what, rc);
            return false;
        }
        host::wmi_tlv_builder echo_t;
        echo_t.add_u32(host::WMI_HOST_TAG_ECHO, {kEchoValue});
        host::wmi_event e;
        auto pass = [this](const host::wmi_event &x) { show(x); };
        if (wmi.send_cmd(host::WMI_HOST_ECHO, echo_t.bytes(), step_ms_) != 0 ||
            !wmi.wait_event(host::WMI_HOST_ECHO, e, step_ms_, pass))
            printf("== %s: no echo behind it within %d s\n", what, step_ms_ / 1000);
        return true;
    }

    /* The started vdev goes up (no answer), is stopped (the stopped event
     * answers once its transmit queues are empty) and goes down (no
     * answer). */
    void vdev_up_stop_down(host::wmi_host &wmi)
    {
        host::wmi_vdev_up_params up;
        up.vdev_id = kVdevId;
        if (!send_quiet(wmi, host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(up), "vdev up",
                        host::wmi_vdev_up_line(up)))
            return;
        printf("== vdev %u: up\n", kVdevId);
        peer_create_assoc_delete(wmi);
        std::vector<uint8_t> t = host::wmi_vdev_stop_tlvs(kVdevId);
        printf("-> %s\n", host::wmi_cmd_line(host::WMI_HOST_CMD_VDEV_STOP, t.data(), t.size()).c_str());
        int rc = wmi.send_cmd(host::WMI_HOST_CMD_VDEV_STOP, t, step_ms_);
        if (rc != 0) {
            printf("== vdev stop: not sent (%d)\n", rc);
            return;
        }
        host::wmi_event e;
        auto pass = [this](const host::wmi_event &x) { show(x); };
        if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_STOPPED, e, step_ms_, pass)) {
            printf("== vdev stop: no stopped event within %d s\n", step_ms_ / 1000);
            return;
        }
        show(e);
        host::wmi_vdev_stopped r;
        if (host::wmi_vdev_stopped_decode(e.payload.data(), e.payload.size(), r))
            printf("== vdev %u: stopped\n", r.vdev_id);
        if (!send_quiet(wmi, host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(kVdevId), "vdev down"))
            return;
        printf("== vdev %u: down\n", kVdevId);
        // Down flushes the binary log: its buffers come up, then the
        // flush-complete event.
        if (!wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, step_ms_, pass)) {
            printf("== binary log: no flush complete within %d s\n", step_ms_ / 1000);
            return;
        }
        show(e);
        // The buffers came on the log service's endpoint, ahead of the
        // flush-complete event on the control endpoint.
        int log_ep = htc_.ep_of(host::WMI_HOST_SVC_LOG);
        host::htc_host::message q;
        while (log_ep >= 0 && htc_.wait_msg(static_cast<uint8_t>(log_ep), q, 0))
            print(q);
        printf("== binary log: flushed, %zu records so far\n", log_.records());
    }


    /* Sends a command and waits for its answer `id` (what comes first
     * prints as it passes), which prints decoded.  False when not sent or
     * not answered. */
    bool send_answered(host::wmi_host &wmi, uint32_t cmd, const std::vector<uint8_t> &t,
                       const std::vector<std::string> &details, uint32_t id, const char *what, host::wmi_event &e)
    {
        printf("-> %s\n", host::wmi_cmd_line(cmd, t.data(), t.size()).c_str());
        for (const std::string &d : details)
            printf("   %s\n", d.c_str());
        int rc = wmi.send_cmd(cmd, t, step_ms_);
        if (rc != 0) {
            printf("== %s: not sent (%d)\n", what, rc);
            return false;
        }
        auto pass = [this](const host::wmi_event &x) { show(x); };
        if (!wmi.wait_event(id, e, step_ms_, pass)) {
            printf("== %s: no %s within %d s\n", what, host::wmi_event_name(id), step_ms_ / 1000);
            return false;
        }
        show(e);
        return true;
    }

    /* A station joins the started AP vdev: the peer is created (answered
     * by the create response), associated as a two-stream HT/VHT station
     * (answered by the association confirmation) and deleted (answered by
     * the delete response once the image has released it). */
    void peer_create_assoc_delete(host::wmi_host &wmi)
    {
        const std::string sta = host::wmi_mac_text(kStationMac);
        host::wmi_event e;
        host::wmi_peer_resp r;
        if (!send_answered(wmi, host::WMI_HOST_CMD_PEER_CREATE, host::wmi_peer_create_tlvs(kVdevId, kStationMac, 0),
                           {host::wmi_peer_create_line(kVdevId, kStationMac, 0)}, host::WMI_HOST_EVT_PEER_CREATE_RESP,
                           "peer create", e))
            return;
        if (!host::wmi_peer_create_resp_decode(e.payload.data(), e.payload.size(), r) || r.status != 0) {
            printf("== peer %s: create refused (status %u)\n", sta.c_str(), r.status);
            return;
        }
        printf("== peer %s: created\n", sta.c_str());
        const host::wmi_peer_assoc_params a = host::wmi_peer_assoc_vht80_2ss(kVdevId, kStationMac);
        if (send_answered(wmi, host::WMI_HOST_CMD_PEER_ASSOC, host::wmi_peer_assoc_tlvs(a),
                          {host::wmi_peer_assoc_line(a), host::wmi_peer_assoc_rates_line(a)},
                          host::WMI_HOST_EVT_PEER_ASSOC_CONF, "peer assoc", e)) {
            if (host::wmi_peer_assoc_conf_decode(e.payload.data(), e.payload.size(), r) && r.status == 0)
                printf("== peer %s: associated (aid %u)\n", sta.c_str(), a.aid);
            else
                printf("== peer %s: association refused (status %u)\n", sta.c_str(), r.status);
        }
        if (send_answered(wmi, host::WMI_HOST_CMD_PEER_DELETE, host::wmi_peer_delete_tlvs(kVdevId, kStationMac),
                          {host::wmi_peer_delete_line(kVdevId, kStationMac)}, host::WMI_HOST_EVT_PEER_DELETE_RESP,
                          "peer delete", e))
            printf("== peer %s: deleted\n", sta.c_str());
    }

    static constexpr uint32_t kVdevId = 0;
    /* The station that joins the access point. */
    static constexpr uint8_t kStationMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

    host::ce_host ce_;
    host::htc_host htc_;
    bool raw_;
    host::dbglog_sink log_;      /* the image's binary log as it comes up */
    std::string log_path_;
    size_t log_empty_ = 0;       /* log pushes with no record, not printed */
    int step_ms_;
    host::wmi_svc_available avail_;
    host::wmi_svc_ready ready_;
    host::wmi_svc_ready_ext ext_;
    bool have_avail_ = false, have_ready_ = false, have_ext_ = false;
    bool ready_ok_ = false;   /* WMI init answered with status 0 */
};

bool load_bdf(const options &o, std::vector<uint8_t> &out)
{
    if (o.bdf.empty()) {
        out.resize(kDefaultBdfSize);
        for (size_t i = 0; i < out.size(); i++)
            out[i] = static_cast<uint8_t>(i * 7 + 1);
        printf("board data: %zu bytes built in\n", out.size());
        return true;
    }
    std::ifstream f(o.bdf, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    printf("board data: %zu bytes from %s\n", out.size(), o.bdf.c_str());
    return !out.empty();
}

}  // namespace

/* ---- --crash-dump: fetch, print and save the dump after the stop ---- */
std::string crash_dump_ramdump_path()
{
    return "/tmp/wlanhost-ramdump-" + std::to_string(getpid());
}

/* A fatal stop is what --crash-dump asks for. */
bool asserted_stop(const options &o)
{
    return !o.crash_dump.empty();
}

/* Empty on success, else why the dump could not be saved. */
std::string crash_dump_fetch_save(const std::string &file, const std::string &ramdump,
                                  const hostlink::host_memory &mem)
{
    host::crash_memory m;
    if (!m.load_ramdump(ramdump))
        printf("crash dump: the image's memory cannot be read from %s\n", ramdump.c_str());
    m.add_host_memory(mem);
    host::crash_dump d;
    if (!host::crash_dump_fetch(m, d))
        return "crash dump: no dump index found";
    printf("crash dump: index at 0x%010llx, %zu entries\n", static_cast<unsigned long long>(d.index_paddr),
           d.entries.size());
    for (size_t i = 0; i < d.entries.size(); i++)
        printf("  %s%s\n", host::crash_dump_line(d.entries[i]).c_str(), d.readable[i] ? "" : " (not readable)");
    if (!host::crash_dump_save(file, d))
        return "crash dump: cannot write " + file;
    printf("crash dump saved to %s (%zu bytes)\n", file.c_str(), host::crash_dump_file_bytes(d).size());
    return "";
}

int main(int argc, char **argv)
{
    options o;
    int code_on_exit = 0;
    if (!parse(argc, argv, o, code_on_exit))
        return code_on_exit;
    std::vector<uint8_t> bdf;
    if (!o.inject && !load_bdf(o, bdf)) {
        fprintf(stderr, "wlanhost: cannot read board data from %s\n", o.bdf.c_str());
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);

    // The trace shows when start-up is done; --quiet only keeps it off the screen.
    std::map<std::string, std::string> env = {{"KORA_TRACE", "1"}};
    const std::string ramdump = crash_dump_ramdump_path();
    if (!o.crash_dump.empty()) {
        unlink(ramdump.c_str());
        env["KORA_RAMDUMP"] = ramdump;
    }
    auto p = host::image_proc::start(o.image, {}, env);
    if (!p) {
        fprintf(stderr, "wlanhost: cannot start %s\n", o.image.c_str());
        return 1;
    }
    printf("started %s, pid %d\n", o.image.c_str(), p->pid());

    const auto step_time = std::chrono::seconds(o.timeout_s);
    bool up = p->wait_for_line(false, "Entering main() ...", step_time).has_value();
    printf(up ? "image entered main\n" : "image did not enter main\n");
    if (up && p->wait_for_line(true, "thread \"wlan_platform\" created", step_time))
        printf("start-up done: platform thread \"wlan_platform\" running\n");

    std::string failure;
    hostlink::peer link;
    if (!up)
        failure = "start-up: the image did not enter main in time";
    else if (!link.connect(p->link(), o.timeout_s * 1000))
        failure = "connect: the image's host link did not accept in time";
    else
        printf("connected over the host link \"%s\"\n", p->link().c_str());
    if (o.raw)
        link.set_tap(print_frame);

    std::optional<int> code;
    if (failure.empty() && o.inject) {
        printf("injecting a fatal error over the host link\n");
        link.send(hostlink::CH_FATAL, nullptr, 0);
        uint8_t ch = 0;
        std::vector<uint8_t> frame;
        while (link.recv(ch, frame, 60000))
            if (ch == hostlink::CH_EXIT)
                printf("exit record received over the host link (%zu bytes)\n", frame.size());
        code = p->wait_exit(60s);
    } else if (failure.empty()) {
        host::svc_link svc(link);
        host::wlfw_host fw(svc, link.memory());
        fw.set_timeout(o.timeout_s * 1000);
        fw.set_observer([&o](const host::zeph_message &m, bool to_image) {
            if (o.raw)
                printf("[raw] %s\n", host::zeph_header_line(m, to_image).c_str());
            printf("%s %s\n", to_image ? "->" : "<-", host::wlfw_describe(m).c_str());
        });
        bringup b(fw, o.timeout_s * 1000);
        // The conversation runs beside this thread, which keeps reading what
        // the image prints: a full pipe would stop the image mid-answer.
        std::atomic<bool> done{false};
        bool asserted = false;  /* --crash-dump: the assert request went out */
        std::thread talk([&] {
            if (b.find() && b.run(bdf)) {
                htc_session htc(link, fw, o);
                htc.run();
                if (!o.crash_dump.empty()) {
                    asserted = htc.request_assert();
                } else {
                    htc.listen(std::chrono::seconds(o.seconds));
                    htc.write_log();
                    b.down();
                }
            }
            done = true;
        });
        while (!done) {
            p->wait_for_line(true, "\x01", 50ms);
            std::this_thread::sleep_for(5ms);  /* returns at once once the image is gone */
        }
        talk.join();
        failure = b.reason();
        if (asserted) {
            // ---- --crash-dump: the image stops on its own; then the dump.
            auto end = std::chrono::steady_clock::now() + 60s;
            while (!p->wait_exit(50ms) && std::chrono::steady_clock::now() < end)
                p->wait_for_line(true, "\x01", 50ms);
            code = p->wait_exit(0ms);
            if (!code)
                failure = "crash dump: the image did not stop after the assert request";
            else if (*code != 3)
                failure = "crash dump: the image did not stop on a fatal error";
            else
                failure = crash_dump_fetch_save(o.crash_dump, ramdump, link.memory());
        } else if (!o.crash_dump.empty() && failure.empty()) {
            failure = "crash dump: the image was not asked to assert";
        }
        // A link that ended looks like an answer that never came; an image
        // that stopped says why better than the wait does.
        bool ended = !asserted && p->wait_exit(failure.empty() ? 0ms : 2000ms).has_value();
        if (failure.empty() && ended)
            failure = "the image ended by itself";
        else if (!failure.empty() && !ended && b.waited())
            failure += " within " + std::to_string(o.timeout_s) + " s";
    }

    if (!code && !p->wait_exit(0ms)) {
        printf("stopping the image (SIGTERM)\n");
        p->kill(SIGTERM);
    }
    if (!code)
        code = p->wait_exit(60s);
    // The WLAN threads come from the thread table when a mode is set; the
    // stand-in's trace names each one it creates.
    std::vector<std::string> wlan_threads = created_wlan_threads(p->err());
    if (!wlan_threads.empty()) {
        std::string names;
        for (const std::string &t : wlan_threads)
            names += (names.empty() ? "" : ", ") + t;
        printf("WLAN threads started: %zu (%s)\n", wlan_threads.size(), names.c_str());
    }
    if (o.raw || !o.quiet) {
        printf("---- image stdout\n%s", p->out().c_str());
        printf("---- image stderr\n%s", p->err().c_str());
        printf("----\n");
    }
    if (!code) {
        printf("image did not end\n");
        return 1;
    }
    printf("image ended with exit code %d%s\n", *code, *code == 3 ? " (fatal stop)" : "");
    if (auto r = p->record())
        print_record(*r);
    if (!failure.empty() && *code == 3 && !asserted_stop(o))
        failure += " (the image stopped on a fatal error)";
    if (!o.crash_dump.empty())
        unlink(ramdump.c_str());
    if (!failure.empty()) {
        printf("wlanhost: %s\n", failure.c_str());
        fprintf(stderr, "wlanhost: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
