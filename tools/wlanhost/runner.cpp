// wlanhost's step runner (see runner.h).
#include "tools/wlanhost/runner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "host/data_ring_host.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host_afc.h"
#include "host/wmi_host_ba.h"
#include "host/wmi_host_cfr.h"
#include "host/wmi_host_dfs.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_regdb.h"
#include "host/wmi_host_thermal.h"
#include "host/wmi_host_twt.h"
#include "host/wmi_host_ul_trig.h"
#include "host/wmi_host_unit_test.h"
#include "host/wmi_host_vdev_misc.h"
#include "tools/wlanhost/mlo.h"

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace wlanhost {

namespace {

// The word "wmi echo" sends when the script names none. VDEV_TEST and UT also use it for the echo
// that closes their step, so all three share one pattern.
constexpr uint32_t kEchoValue = 0x12345678;
// The service id inject() looks up. Its appearance on the link is the sign that the image has
// finished starting.
constexpr uint32_t kWlfwService = 0x45;
// Defaults for "wmi init" when the script leaves out vdevs= or peers=. A script that needs more of
// either has to say so there.
constexpr uint32_t kVdevs = 16, kPeers = 512;
// The fallback address of vdev create, start and up. Create takes it for mac= and vdev up for
// bssid=, so an access point described with neither option is created and brought up under the
// same address. The first byte, 0x02, marks it as locally administered and not a group address.
constexpr uint8_t kVdevMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
/* How long a step that lost the link waits for the image's exit to show. */
constexpr int kLinkEndGraceMs = 3000;
/* A fatal stop writes its crash dump first: it may take longer than a step. */
constexpr int kStopWaitMinMs = 60000;

/* "1,6,11" as numbers; a part that is no number is left out, a number
 * past 32 bits stands as 0xFFFFFFFF. */
std::vector<uint32_t> number_list(const std::string &text)
{
    // Empty parts vanish like malformed ones: "1,,6" and "1,x,6" both give {1, 6}, and "" gives an
    // empty list. Callers that must refuse a bad part therefore compare the size of the result
    // with the number of commas plus one, as the scan commands do.
    std::vector<uint32_t> out;
    for (size_t at = 0; at < text.size();) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos) {
            // std::stoull throws once the text exceeds 64 bits, so a part longer than ten
            // characters skips it and takes the largest value. Ten digits reach at most
            // 9999999999, which stoull holds, and the next line brings that down to 0xFFFFFFFF.
            const unsigned long long v = part.size() > 10 ? ~0ull : std::stoull(part);
            out.push_back(v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)v);
        }
        // With no comma left, comma equals text.size(), so at lands one past the end and the loop
        // stops.
        at = comma + 1;
    }
    return out;
}

/* "02:0a:f5:00:00:01:5000[:-70]": six hex bytes, a delay in ms, an RSSI. */
bool disallow_entry_of(const std::string &text, host::wmi_disallow_entry &e)
{
    // Splits the whole text first and fills e afterwards. On a false return e may already hold
    // some address bytes, so the caller must drop it, which PDEV_DISALLOW does by failing the
    // step.
    std::vector<std::string> part;
    // The test is "<=", unlike number_list, so that a trailing colon yields an empty last part.
    // "02:0a:f5:00:00:01:5000:" thus has eight parts, and the empty RSSI is refused further down
    // instead of being overlooked.
    for (size_t at = 0; at <= text.size();) {
        const size_t colon = std::min(text.find(':', at), text.size());
        part.push_back(text.substr(at, colon - at));
        at = colon + 1;
    }
    if (part.size() != 7 && part.size() != 8)
        return false;
    for (size_t i = 0; i < 6; i++) {
        // Exactly two hex digits are demanded before std::stoul sees the part. On its own stoul
        // would take a sign, leading blanks or trailing text, and would throw on a part with no
        // digits.
        if (part[i].size() != 2 || part[i].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        e.bssid[i] = (uint8_t)std::stoul(part[i], nullptr, 16);
    }
    // number_list serves as the digit check: a part that is not a number comes back as an empty
    // list and is refused. A delay too large for 32 bits is not refused but stands as 0xFFFFFFFF.
    const std::vector<uint32_t> delay = number_list(part[6]);
    if (delay.size() != 1)
        return false;
    e.delay_ms = delay[0];
    if (part.size() == 8) {
        // The minus sign is taken off first because number_list accepts digits only. "-70" becomes
        // 70, passes the limit of 128 and is stored as -70. With seven parts this block is skipped
        // and e.rssi keeps the value its type starts with.
        const bool neg = !part[7].empty() && part[7][0] == '-';
        const std::vector<uint32_t> r = number_list(neg ? part[7].substr(1) : part[7]);
        if (r.size() != 1 || r[0] > 128)
            return false;
        e.rssi = neg ? -(int32_t)r[0] : (int32_t)r[0];
    }
    return true;
}

// Follows the shell's convention that a status above 128 means 128 plus a signal number: 139 reads
// "killed by signal 11". 128 itself is reported as an ordinary exit code. Code 3 is the one
// wait_stop() accepts.
std::string stop_text(int code)
{
    if (code == 3)
        return "exit code 3, a fatal stop";
    if (code > 128)
        return "killed by signal " + std::to_string(code - 128);
    return "exit code " + std::to_string(code);
}

/* PHY mode of a channel width: VHT on 5 GHz and above, HT on 2.4 GHz. */
bool phymode_of(uint32_t mhz, const std::string &width, uint32_t &mode)
{
    // Below 3000 MHz "20" gives 5 and "40" gives 7, and any other width returns false with mode
    // untouched. From 3000 MHz up "20" gives 8, "40" gives 9, and every other width text gives 10.
    // So 5180 MHz with "80" is 10, while 2437 MHz with "80" is an error.
    bool g24 = mhz < 3000;
    if (width == "20")
        mode = g24 ? 5 : 8;
    else if (width == "40")
        mode = g24 ? 7 : 9;
    else if (!g24)
        mode = 10;
    else
        return false;
    return true;
}

}  // namespace

// Replaces the reason of a failed step by the event behind it. The order of the tests is the order
// of precedence: an image that stopped unexpectedly, then an interrupt, then a closed output, and
// last the step's own reason. This is why callers may pass step_result::fail("") when they know
// one of these events has happened.
step_result runner::blame(step_result r) const
{
    if (r.ok)
        return r;
    // A link that ended usually means the image is ending: give the main
    // thread a moment to see its exit, so that the stop is blamed.
    auto end = clock_type::now() + kLinkEndGraceMs * 1ms;
    // The wait applies only when the link has closed; a failure on a live link falls straight
    // through. It ends early when the image's exit shows or the run is interrupted, and otherwise
    // after kLinkEndGraceMs.
    while (link_.closed() && !st_.image_gone.load() && !st_.interrupted.load() && clock_type::now() < end)
        std::this_thread::sleep_for(10ms);
    // A stop that was asked for, by an injection, an assert or a UMAC raise, is not held against
    // the step, so that step keeps its own reason.
    if (st_.image_gone.load() && !st_.stop_expected.load())
        return step_result::fail("the image stopped (" + stop_text(st_.exit_code.load()) + ")");
    if (st_.interrupted.load())
        return step_result::fail("interrupted");
    if (st_.output_closed.load())
        return step_result::fail("the output was closed");
    return r;
}

// Books one finished step: blames it, counts it, remembers the first failure and writes its
// record. The return value is the verdict after blame, which run() uses to decide whether to go
// on.
bool runner::step(const std::string &label, const std::string &text, step_result r)
{
    // Done before the lock is taken, because blame() can sleep for up to kLinkEndGraceMs and would
    // otherwise keep other threads that add steps waiting.
    r = blame(r);
    std::lock_guard<std::mutex> g(lock_);
    json_obj j;
    j.str("type", "step").str("step", label);
    if (!text.empty())
        j.str("command", text);
    j.str("result", r.ok ? "passed" : "failed");
    if (!r.ok)
        j.str("why", r.why);
    if (r.ok) {
        passed_++;
    } else {
        failed_++;
        // An empty first_label_ means that nothing has failed so far. Later failures raise the
        // count but leave label and reason alone, since they are often consequences of the first.
        if (first_label_.empty()) {
            first_label_ = label + (text.empty() ? "" : " (" + text + ")");
            first_why_ = r.why;
        }
    }
    // The text screen shows a failure once, as the run's last line; only a
    // session that goes on after it shows it here too.
    if (con_.json())
        con_.record("", j);
    else if (!r.ok && interactive_)
        con_.note("== " + label + (text.empty() ? "" : " (" + text + ")") + ": failed: " + r.why);
    return r.ok;
}

// Books a result that did not come from a command of the script. It goes through step(), so it is
// blamed, locked and counted in the same way; the verdict is dropped.
void runner::add_step(const std::string &label, const step_result &r) { step(label, "", r); }

// Polls until the image's main thread is marked as running. The flag is tested before the
// deadline, so an image that has entered main passes even if it was late.
step_result runner::wait_start_up()
{
    auto end = clock_type::now() + std::chrono::seconds(o_.timeout_s);
    while (!st_.entered_main.load()) {
        if (st_.image_gone.load() || st_.interrupted.load())
            return step_result::fail("the image did not start");
        // With a debugger port open the limit does not apply, as the image may be held in the
        // debugger for any length of time. The same exemption stands in connect() and inject().
        if (o_.gdb_port == 0 && clock_type::now() >= end)
            return step_result::fail("the image did not enter main within " + std::to_string(o_.timeout_s) + " s");
        std::this_thread::sleep_for(20ms);
    }
    con_.note("image entered main");
    return step_result::pass();
}

// Tries the host link until it accepts. Each round first checks that there is still an image to
// reach, then tries, and only then looks at the clock, so at least one attempt is made however
// short the timeout.
step_result runner::connect()
{
    auto end = clock_type::now() + std::chrono::seconds(o_.timeout_s);
    for (;;) {
        if (st_.image_gone.load() || st_.interrupted.load())
            return step_result::fail("the link was not connected");
        if (link_.connect(o_.link, 200))
            break;
        if (o_.gdb_port == 0 && clock_type::now() >= end)
            return step_result::fail("the image's host link did not accept within " + std::to_string(o_.timeout_s) +
                                     " s");
    }
    con_.note("connected over the host link \"" + o_.link + "\"");
    return step_result::pass();
}

// Waits for an image that is meant to die and judges how it died. "what" names the cause in the
// messages. The step passes only on exit code 3: a clean exit with code 0 is as much a failure
// here as a signal.
step_result runner::wait_stop(const char *what)
{
    // The longer of --timeout and one minute: 10 s gives 60000 ms and 90 s gives 90000 ms. Under a
    // debugger it is a whole day, 86400000 ms, which still fits an int.
    int ms = o_.gdb_port != 0 ? 24 * 3600 * 1000 : std::max(o_.timeout_s * 1000, kStopWaitMinMs);
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    while (!st_.image_gone.load()) {
        // The empty reason is filled in by blame(), because one of the conditions it looks for has
        // just been seen to hold.
        if (st_.interrupted.load() || st_.output_closed.load())
            return blame(step_result::fail(""));
        if (clock_type::now() >= end)
            return step_result::fail(std::string(what) + ": the image did not stop within " +
                                     std::to_string(ms / 1000) + " s");
        std::this_thread::sleep_for(20ms);
    }
    int code = st_.exit_code.load();
    if (code != 3)
        return step_result::fail(std::string(what) + ": the image ended with " + stop_text(code) +
                                 ", not on a fatal error");
    con_.note("== " + std::string(what) + ": the image stopped on a fatal error");
    return step_result::pass();
}

// The --inject-fatal run. It waits for start-up to finish, polling the service directory, and then
// hands over to inject_now(). A fatal error sent earlier could arrive before the image is able to
// record it.
step_result runner::inject()
{
    // Start-up is done once the platform thread has published the firmware
    // service: the crash record is registered by then.
    host::svc_link svc(link_);
    std::vector<hostlink::svc_server> found;
    auto ready_by = clock_type::now() + std::chrono::seconds(o_.timeout_s);
    // The lookup can succeed and still list no server, so both conditions are tested. The loop
    // leaves with a failure when the link ends, or when the time is up and no debugger is in use.
    while (!svc.lookup(kWlfwService, host::WLFW_INSTANCE_INT, found, 500) || found.empty()) {
        if (link_.closed())
            return step_result::fail("the link to the image ended before start-up was done");
        if (o_.gdb_port == 0 && clock_type::now() >= ready_by)
            return step_result::fail("the image did not publish its firmware service within " +
                                     std::to_string(o_.timeout_s) + " s");
    }
    con_.note("start-up done: firmware service 0x45 published");
    return inject_now();
}

// Shared by --inject-fatal and the script's own fatal injection, which comes here directly because
// a running script is already past start-up.
step_result runner::inject_now()
{
    con_.note("injecting a fatal error over the host link");
    // Set before the frame goes out. The image may stop as soon as it receives it, and with the
    // flag still clear blame() would report that stop as an unexpected one.
    st_.stop_expected.store(true);
    if (!link_.send(hostlink::CH_FATAL, nullptr, 0))
        return step_result::fail("the injection could not be sent");
    return await_exit_record("fatal injection");
}

// Reads the link until it ends, then leaves the verdict to wait_stop(). A missing exit record does
// not fail the step by itself; what counts is the exit code. The reading also gives up when the
// image is gone, on an interrupt, or after kStopWaitMinMs.
step_result runner::await_exit_record(const char *what)
{
    // The exit record comes over the link before the link ends.
    auto end = clock_type::now() + std::chrono::milliseconds(kStopWaitMinMs);
    uint8_t ch = 0;
    std::vector<uint8_t> frame;
    while (!link_.closed() && !st_.image_gone.load() && !st_.interrupted.load() && clock_type::now() < end) {
        // Frames of other channels that arrive in this phase are read and dropped. The loop goes
        // on after the exit record, since the end of the link is what it waits for.
        if (link_.recv(ch, frame, 200) && ch == hostlink::CH_EXIT) {
            /* The image's lines of its crash routines come first. */
            st_.output_upto();
            con_.note("exit record received over the host link (" + std::to_string(frame.size()) + " bytes)");
        }
    }
    return wait_stop(what);
}

// Makes the simulated chip raise an interrupt source, expected to be fatal. As in inject_now(),
// the stop is marked as expected before the frame is sent.
step_result runner::umac_raise(uint32_t source, uint32_t bits)
{
    con_.note("the chip raises UMAC source " + std::to_string(source) + " bits " + std::to_string(bits));
    st_.stop_expected.store(true);
    uint8_t b[8];
    // Each source has its own 32-bit word, so source 3 lies 12 bytes past the base. The frame is
    // eight bytes, address first and then the bits, both in the byte order of the host.
    const uint32_t addr = hostlink::BENCH_UMAC_RAISE + 4 * source;
    memcpy(b, &addr, 4);
    memcpy(b + 4, &bits, 4);
    if (!link_.send(hostlink::CH_DOORBELL, b, sizeof b))
        return step_result::fail("the raise could not be sent");
    return await_exit_record("UMAC fatal");
}

/* The release a data step expects ("expect=", a drop by default). */
static uint32_t expected_release(const host::script_cmd &c)
{
    // A word that matches none of the names also counts as a drop. The queued and completed values
    // belong to session and describe a frame that was not released back, so they stand beside the
    // host's release codes in one action number.
    const std::string e = c.word("expect", "drop");
    return e == "exception"   ? host::REL_EXCEPTION
           : e == "reinject"  ? host::REL_REINJECT
           : e == "queued"    ? session::ARP_QUEUED
           : e == "completed" ? session::ARP_COMPLETED
                              : host::REL_DROP;
}

// Turns one parsed command into one session call and returns its result unblamed; the callers,
// run() through step() and restart_image(), add the blame. Positional arguments are read with
// arg(), options with c.num(), c.word() and c.mac(), each with a default. Where c.args[n] is used
// directly there is no default, so the command must carry that argument. Wide script numbers are
// narrowed by the casts.
step_result runner::command(session &s, const host::script_cmd &c)
{
    using op = host::script_op;
    // Reads positional argument i as a number, or gives def when the command has fewer arguments.
    // It makes trailing arguments optional without a length check in each case.
    auto arg = [&](size_t i, uint64_t def) { return i < c.args.size() ? c.args[i].num : def; };
    // c.image is negative for a command without "@N". mlo_chip and pair_image are set only in the
    // per-image copies of the options, so both being negative means a run with one image, where
    // naming an image makes no sense.
    if (c.image >= 0 && o_.mlo_chip < 0 && o_.pair_image < 0)
        return step_result::fail("\"@" + std::to_string(c.image) + "\" names an image of --mlo or --pair");
    switch (c.op) {
    case op::WLAN_UP: {
        /* The address the host gives over the firmware service: its own,
         * host-mac=MAC, or none for host-mac=none. */
        std::optional<std::array<uint8_t, 6>> host_mac = session::default_host_mac();
        // Three outcomes: "none" empties the optional, a given address overwrites the six default
        // bytes in place, and no option leaves the default as it is.
        if (c.word("host-mac", "") == "none")
            host_mac.reset();
        else if (c.has("host-mac"))
            std::memcpy(host_mac->data(), c.mac("host-mac", host_mac->data()), 6);
        return s.wlan_up(bdf_, (uint32_t)c.num("mode", 0), caldata_, host_mac, (uint32_t)c.num("error", 0));
    }
    case op::WLAN_DOWN: return s.wlan_down();
    case op::WLAN_SHUTDOWN: return s.wlan_shutdown();
    case op::FW_READ:
        // value= travels as an optional so that "value=0" stays distinct from no value at all. The
        // same pattern serves len= of "pdev fips" and pdev= of the ftm commands.
        return s.fw_read((uint32_t)arg(0, 0),
                         (uint32_t)c.num("type", 0),
                         (uint32_t)c.num("len", 4),
                         c.has("value") ? std::optional<uint32_t>((uint32_t)c.num("value", 0)) : std::nullopt,
                         c.num("wait", 0) != 0);
    case op::FW_WRITE: return s.fw_write((uint32_t)arg(0, 0), (uint32_t)c.num("type", 0), (uint32_t)arg(1, 0));
    case op::WMI_ECHO: return s.wmi_echo((uint32_t)arg(0, kEchoValue));
    case op::WMI_RAW: {
        std::vector<uint8_t> b;
        const std::string h = c.args.size() > 1 ? c.args[1].word : "";
        // Takes the hex text two digits at a time, so "0a1f" gives 0x0A, 0x1F. Only whole pairs
        // are read; the bound k + 1 keeps substr from reaching past the end. A missing argument
        // leaves an empty body.
        for (size_t k = 0; k + 1 < h.size(); k += 2)
            b.push_back((uint8_t)std::stoul(h.substr(k, 2), nullptr, 16));
        return s.wmi_raw((uint32_t)arg(0, 0), b);
    }
    case op::WMI_INIT: {
        std::map<uint32_t, uint32_t> words;
        // Options of the form wN=VALUE set single words by index: "w12=5" puts 5 in word 12.
        // Requiring a digit after the "w" leaves other options that begin with this letter alone
        // and makes sure std::stoul finds a number.
        for (const auto &kv : c.opts)
            if (kv.first.size() >= 2 && kv.first[0] == 'w' && isdigit((unsigned char)kv.first[1]))
                words[(uint32_t)std::stoul(kv.first.substr(1))] = (uint32_t)kv.second.num;
        // The hardware mode and the postponed rings are handed to the session ahead of wmi_init(),
        // as they are settings of that call. Without hw_mode= the setter is not called at all,
        // whereas the ring setting is written each time, so an earlier "rings=0" does not linger.
        if (c.has("hw_mode"))
            s.wmi_init_hw_mode((uint32_t)c.num("hw_mode", 0));
        s.wmi_init_rings_later(c.num("rings", 1) == 0);
        // The third value packs two small options into one word: peer_map=2 with peer_unmap=1
        // gives 0x21. peer_unmap has the low four bits and must stay below 16 to keep clear of the
        // other.
        return s.wmi_init((uint32_t)c.num("vdevs", kVdevs),
                          (uint32_t)c.num("peers", kPeers),
                          (uint32_t)(c.num("peer_map", 0) << 4 | c.num("peer_unmap", 0)),
                          (uint32_t)c.num("status", 0),
                          (uint32_t)c.num("soc_opt", 0),
                          (uint32_t)c.num("ml_peers", 0),
                          words);
    }
    case op::WMI_ASSERT: {
        step_result r = s.wmi_assert();
        if (!r.ok)
            return r;
        // The stop becomes an expected one only after the assert command itself has passed. If
        // sending it failed, the step returns above, and an image that dies then is still blamed.
        asserted_ = true;
        st_.stop_expected.store(true);
        return wait_stop("assert");
    }
    case op::WMI_RECOVERY_MODE: return s.wmi_recovery_mode((uint32_t)arg(0, 2));
    case op::FATAL_INJECT: return inject_now();
    case op::CHIP_UMAC_RAISE: return umac_raise((uint32_t)arg(0, 0), (uint32_t)arg(1, 0));
    /* The run loop restarts the image; a replayed bring-up never holds it. */
    case op::IMAGE_RESTART: return step_result::fail("\"image restart\" is not a bring-up command");
    case op::VDEV_CREATE: {
        host::wmi_vdev_create_params p;
        p.vdev_id = (uint32_t)arg(0, 0);
        // Words other than sta, ibss and monitor, and a missing word, make an access point.
        const std::string type = c.args.size() > 1 ? c.args[1].word : "ap";
        p.type = type == "sta"       ? host::WMI_HOST_VDEV_TYPE_STA
                 : type == "ibss"    ? host::WMI_HOST_VDEV_TYPE_IBSS
                 : type == "monitor" ? host::WMI_HOST_VDEV_TYPE_MONITOR
                                     : host::WMI_HOST_VDEV_TYPE_AP;
        memcpy(p.mac, c.mac("mac", kVdevMac), 6);
        p.pdev_id = (uint32_t)c.num("pdev", 1);
        p.subtype = (uint32_t)c.num("subtype", 0);
        /* The multi-BSSID role in the create flags: bit 1 transmitting,
         * bit 2 non-transmitted (of the transmitting vdev trans=N). */
        if (c.has("mbssid")) {
            p.flags |= c.word("mbssid", "tx") == "tx" ? 2u : 4u;
        }
        // Here trans= is the number of the transmitting vdev and falls back to 0. VDEV_START falls
        // back to the vdev's own number instead, and in VDEV_UP the option of the same name is an
        // address.
        p.vdevid_trans = (uint32_t)c.num("trans", 0);
        if (c.has("mld")) {
            p.mlo = true;
            memcpy(p.mld, c.mac("mld", kVdevMac), 6);
        }
        return s.vdev_create(p);
    }
    case op::VDEV_START: {
        host::wmi_vdev_start_params p;
        p.vdev_id = (uint32_t)arg(0, 0);
        p.chan_mhz = (uint32_t)c.num("freq", 5180);
        // Without centre= the segment's centre is the primary channel itself. A script that starts
        // a 40 or 80 MHz channel gives the real centre, for instance centre=5210 for the 80 MHz
        // block that holds 5180.
        p.band_center_freq1 = (uint32_t)c.num("centre", p.chan_mhz);
        uint32_t mode = 0;
        // The width is checked even if mode= replaces its result below. As the default is 80, a
        // start on a 2.4 GHz channel has to give width=20 or width=40.
        if (!phymode_of(p.chan_mhz, c.word("width", "80"), mode))
            return step_result::fail("80 MHz is not a width of the 2.4 GHz band");
        /* mode=N: the channel's PHY mode word as given (bits 0-5), in place
         * of the width's. */
        p.chan_info = c.has("mode") ? (uint32_t)c.num("mode", 0) & 0x3Fu : mode;
        /* dfs=N: the command's DFS domain; the channel is then a DFS one. */
        p.dfs_domain = (uint32_t)c.num("dfs", 0);
        p.cac_duration_ms = (uint32_t)c.num("cac", 0);
        // Bit 10 marks a DFS channel. It lies above the six mode bits, so mode 10 with a DFS
        // domain becomes 0x40A, and mode= cannot set or clear it.
        if (p.dfs_domain != 0)
            p.chan_info |= 1u << 10;
        p.pref_tx_streams = p.pref_rx_streams = (uint32_t)c.num("streams", 2);
        p.ssid = c.word("ssid", p.ssid);
        // Three layers decide the DTIM period: the dtim= of this command wins, then --dtim for the
        // whole run, then the value the parameter type starts with. The next assignment reads
        // p.dtim_period as its default, so the order of the two must stay.
        if (o_.dtim > 0)
            p.dtim_period = (uint32_t)o_.dtim;
        p.dtim_period = (uint32_t)c.num("dtim", p.dtim_period);
        p.bcn_intval = (uint32_t)c.num("interval", p.bcn_intval);
        if (c.has("mlo")) {
            p.mlo = true;
            p.link_param_flags = (uint32_t)c.num("mlo", 0);
        }
        // The first partner assigns the list and the second appends to it. Each works without the
        // other, so partner2= alone gives a list of one.
        if (c.has("partner")) {
            host::wmi_vdev_partner_link pl;
            pl.vdev_id = (uint32_t)c.num("partner_vdev", 0);
            pl.hw_link_id = (uint32_t)c.num("partner_link", 0);
            memcpy(pl.mac, c.mac("partner", kVdevMac), 6);
            p.partners = {pl};
        }
        if (c.has("partner2")) {
            host::wmi_vdev_partner_link pl;
            pl.vdev_id = (uint32_t)c.num("partner2_vdev", 0);
            pl.hw_link_id = (uint32_t)c.num("partner2_link", 0);
            memcpy(pl.mac, c.mac("partner2", kVdevMac), 6);
            p.partners.push_back(pl);
        }
        // The flag values match those of VDEV_CREATE. Without trans= the vdev names itself, which
        // is what a transmitting vdev needs; a non-transmitted one has to give the number of its
        // transmitter.
        if (c.has("mbssid")) {
            p.mbssid_flags = c.word("mbssid", "tx") == "tx" ? 2u : 4u;
            p.vdevid_trans = (uint32_t)c.num("trans", p.vdev_id);
        }
        return s.vdev_start(p, (uint32_t)c.num("status", 0));
    }
    case op::VDEV_BEACON:
        // -1 stands for an rnr= that was not given, because 0 is a value a script may ask for.
        // Many calls in this switch mark an absent option this way, which is why those parameters
        // are signed.
        return s.vdev_beacon((uint32_t)arg(0, 0),
                             c.has("rnr") ? (int64_t)c.num("rnr", 0) : (int64_t)-1,
                             (uint32_t)c.num("rsn", 0),
                             (uint32_t)c.num("protect", 0),
                             (uint32_t)c.num("esp", 0),
                             (uint32_t)c.num("ml", 0));
    case op::VDEV_UP: {
        host::wmi_vdev_up_params p;
        p.vdev_id = (uint32_t)arg(0, 0);
        p.aid = (uint32_t)c.num("aid", 0);
        // The default equals the default address of VDEV_CREATE, which suits an access point. A
        // station vdev should give bssid=, the address of the access point it joins.
        memcpy(p.bssid, c.mac("bssid", kVdevMac), 6);
        p.profile_idx = (uint32_t)c.num("profile", 0);
        p.profile_num = (uint32_t)c.num("of", 0);
        if (c.has("trans"))
            memcpy(p.trans_bssid, c.mac("trans", kVdevMac), 6);
        return s.vdev_up(p);
    }
    case op::VDEV_STOP: return s.vdev_stop((uint32_t)arg(0, 0));
    case op::VDEV_PARAM: return s.vdev_param((uint32_t)arg(0, 0), (uint32_t)arg(1, 0), (uint32_t)arg(2, 0));
    case op::VDEV_KEEPALIVE: {
        host::wmi_keepalive_cfg k;
        k.vdev_id = (uint32_t)arg(0, 0);
        k.interval_s = (uint32_t)c.num("interval", 10);
        k.method = (uint32_t)c.num("method", host::WMI_HOST_KA_NULL);
        return s.vdev_keepalive(k);
    }
    case op::VDEV_PS_MODE: return s.vdev_ps_mode((uint32_t)arg(0, 0), (uint32_t)arg(1, 0));
    case op::PMF_SA_QUERY:
        return s.pmf_sa_query((uint32_t)arg(0, 0), (uint32_t)c.num("interval", 100), (uint32_t)c.num("retries", 3));
    case op::PEER_AP_PS_PARAM:
        return s.peer_ap_ps_param((uint32_t)arg(0, 0), c.args[1].mac, (uint32_t)arg(2, 0), (uint32_t)arg(3, 0));
    case op::VDEV_PS_PARAM: return s.vdev_ps_param((uint32_t)arg(0, 0), (uint32_t)arg(1, 0), (uint32_t)arg(2, 0));
    case op::VDEV_UAPSD: {
        host::wmi_uapsd_ac a;
        a.ac = (uint32_t)arg(1, 0);
        // The user priority is set to the access category's own number, and exactly one category
        // is configured per command. A script that wants several repeats the command.
        a.user_prio = a.ac;
        a.service_ms = (uint32_t)c.num("service", 0);
        a.suspend_ms = (uint32_t)c.num("suspend", 0);
        a.delay_ms = (uint32_t)c.num("delay", 0);
        return s.vdev_uapsd((uint32_t)arg(0, 0), 1, {a});
    }
    case op::VDEV_PAUSE: return s.vdev_pause((uint32_t)arg(0, 0), (uint32_t)c.num("type", 0), (uint32_t)c.num("ms", 0));
    case op::VDEV_OFFLOAD_TEST:
        return s.vdev_offload_test((uint32_t)arg(0, 0),
                                   (uint32_t)arg(1, 0),
                                   (uint32_t)c.num("type", 0),
                                   (uint32_t)arg(2, 0),
                                   (uint32_t)arg(3, 0));
    case op::MLO_SETUP:
        // mlo_cmd() takes the command, its body and the id of the event that answers it. Commands
        // without such an event pass 0, as MLO_READY does just below.
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_SETUP,
                         host::wmi_mlo_setup_tlvs((uint32_t)arg(0, 0), (uint32_t)c.num("max_peers", 0)),
                         host::WMI_HOST_EVT_MLO_SETUP_COMPLETE);
    case op::MLO_READY:
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_READY, host::wmi_mlo_ready_tlvs((uint32_t)arg(0, 0)), 0);
    case op::MLO_TEARDOWN: {
        const uint32_t trigger = (uint32_t)c.num("trigger", 0);
        // A teardown that carries a trigger names no completion event, while one without it names
        // MLO_TEARDOWN_COMPLETE. Passing the event in both cases would ask for a completion the
        // triggered form is not expected to bring.
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_TEARDOWN,
                         host::wmi_mlo_teardown_tlvs(
                             (uint32_t)arg(0, 0), (uint32_t)c.num("reason", 1), trigger, (uint32_t)c.num("standby", 0)),
                         trigger != 0 ? 0u : host::WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE);
    }
    case op::MLO_LINK_ACTIVE: {
        // An all-zero address, the default for the mld= option. The same constant appears in other
        // cases where an address may be left out.
        static const uint8_t none[6] = {};
        host::wmi_mlo_link_set_active a;
        a.force_mode = (uint32_t)arg(0, 0);
        a.reason = (uint32_t)c.num("reason", 0);
        a.ctrl_flags = (uint32_t)c.num("ctrl", 0);
        memcpy(a.mld, c.mac("mld", none), 6);
        // Each list stays empty unless its option is given, so a script chooses between vdev bits,
        // link bits and a link count. Unlike in "wmi init", vdevs= is a bitmap here: vdevs=5 means
        // vdevs 0 and 2.
        if (c.has("vdevs"))
            a.vdev_bitmap = {(uint32_t)c.num("vdevs", 0)};
        if (c.has("ieee"))
            a.ieee_bitmap = {(uint32_t)c.num("ieee", 0)};
        if (c.has("num"))
            a.link_num = {(uint32_t)c.num("num", 0)};
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_LINK_SET_ACTIVE,
                         host::wmi_mlo_link_set_active_tlvs(a),
                         host::WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP);
    }
    case op::MLO_PEER_T2LM: {
        const uint32_t e = host::wmi_mlo_t2l_entry(
            (uint32_t)arg(1, 0), (uint32_t)c.num("dir", 2), c.num("default", 0) != 0, (uint32_t)c.num("mask", 0));
        /* The host's ranking of the peer's hardware links: a link-priority
         * record, with the transmit links asked by tx= (flags bit 0 the
         * update, bits 1-3 the ranked links chosen). */
        host::wmi_mlo_link_prio prio;
        // 0xFF marks a rank that no option filled. It stays in place when a script skips a rank.
        prio.hw_link[0] = prio.hw_link[1] = prio.hw_link[2] = 0xFF;
        // num_links becomes the highest given rank plus one, not the number of options. link0= and
        // link2= without link1= give 3, with 0xFF in the middle.
        for (uint32_t i = 0; i < 3; i++) {
            const std::string k = "link" + std::to_string(i);
            if (c.has(k)) {
                prio.hw_link[i] = (uint32_t)c.num(k, 0xFF);
                prio.num_links = i + 1;
            }
        }
        const uint32_t tx = (uint32_t)c.num("tx", 0);
        // Bit 0 says an update is wanted and the chosen links start at bit 1, so tx=3 gives 7.
        // With tx=0 the whole word stays 0.
        prio.flags = tx != 0 ? 1u | tx << 1 : 0u;
        const bool ranked = prio.num_links != 0 || tx != 0;
        std::vector<uint32_t> entries;
        // A command that only ranks links sends no mapping entry; adding mask= sends both. Without
        // any ranking the entry is sent even if mask= is missing, since the command would
        // otherwise be empty.
        if (!ranked || c.has("mask"))
            entries.push_back(e);
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_PEER_T2LM,
                         host::wmi_mlo_peer_t2lm_tlvs(c.args[0].mac, 0, entries, ranked ? &prio : nullptr),
                         0);
    }
    case op::MLO_AP_T2LM: {
        host::wmi_mlo_t2lm_elem el;
        // Each option that is present sets its presence bit: duration bit 4, switch bit 3, map the
        // eight bits from 8 up, and size1 bit 5. duration= with map= gives 0xFF10. The fields are
        // filled in below regardless, and these bits say which of them count.
        el.control = (c.has("duration") ? 1u << 4 : 0u) | (c.has("switch") ? 1u << 3 : 0u) |
                     (c.has("map") ? 0xFFu << 8 : 0u) | (c.num("size1", 0) != 0 ? 1u << 5 : 0u);
        el.exp_dur = (uint32_t)c.num("duration", 0);
        el.switch_time = (uint32_t)c.num("switch", 0);
        for (uint16_t &m : el.ieee_map)
            m = (uint16_t)c.num("map", 0);
        // Repeats the element count times. The copies are equal until the block below changes the
        // second one.
        std::vector<host::wmi_mlo_t2lm_elem> els(c.num("count", 1), el);
        if (els.size() >= 2 && c.has("duration2")) {
            /* The second map switches in when the first expires. */
            host::wmi_mlo_t2lm_elem &e2 = els[1];
            // The second element began as a copy, so its switch bit is already set if the first
            // had one. With switch=100 and duration=50 its switch time becomes 150, the moment the
            // first map runs out. Without both options the copied time stays.
            e2.control |= 1u << 4;
            e2.exp_dur = (uint32_t)c.num("duration2", 0);
            if (c.has("switch") && c.has("duration"))
                e2.switch_time = el.switch_time + el.exp_dur;
        }
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_AP_T2LM,
                         host::wmi_mlo_ap_t2lm_tlvs((uint32_t)arg(0, 0), (uint32_t)c.num("disabled", 0), els),
                         0);
    }
    case op::MLO_RECONFIG: {
        static const uint8_t none[6] = {};
        // -1 tells the builder that no timer was given; timer=0 is passed on as a real zero.
        const std::vector<uint8_t> el = host::wmi_mlo_reconfig_element(
            c.mac("mld", none), 0, c.args[1].mac, c.has("timer") ? (int32_t)c.num("timer", 0) : -1);
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_VDEV_RECONFIG, host::wmi_mlo_reconfig_tlvs((uint32_t)arg(0, 0), el), 0);
    }
    case op::MLO_LINK_INFO:
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_GET_LINK_INFO,
                         host::wmi_mlo_get_link_info_tlvs(c.args[0].mac, (uint32_t)c.num("word", 0)),
                         host::WMI_HOST_EVT_MLO_LINK_INFO);
    case op::MLO_MIGRATE:
        return s.mlo_migrate((uint32_t)arg(0, 0),
                             (uint32_t)arg(1, 0),
                             (uint32_t)arg(2, 0),
                             c.has("event") && c.opts.at("event").word == "later");
    // Only the presence of "wait" matters here, not its value.
    case op::MLO_MIGRATE_HOLD: return s.mlo_migrate_hold(c.has("wait"));
    case op::MLO_BSS_PARAMS: {
        host::wmi_mlo_bss_entry e;
        e.ieee_link_id = (uint32_t)arg(1, 0);
        e.mhz = (uint32_t)c.num("mhz", 0);
        // The centre frequency follows mhz=, so a 20 MHz link needs only that option. e.mhz must
        // be set before this line reads it.
        e.cfreq1 = (uint32_t)c.num("cfreq1", e.mhz);
        e.phymode = (uint32_t)c.num("phymode", 0);
        return s.mlo_cmd(host::WMI_HOST_CMD_MLO_SET_BSS_PARAMS, host::wmi_mlo_bss_params_tlvs(c.args[0].mac, {e}), 0);
    }
    case op::VDEV_SMPS_FORCE: return s.vdev_smps_force((uint32_t)arg(0, 0), (uint32_t)arg(1, 0));
    case op::VDEV_SMPS_PARAM: return s.vdev_smps_param((uint32_t)arg(0, 0), (uint32_t)arg(1, 0), (uint32_t)arg(2, 0));
    case op::CSA_ENABLE: return s.csa_enable((uint32_t)arg(0, 0), (uint32_t)arg(1, 0));
    case op::CSA_RESP: return s.csa_resp((uint32_t)arg(0, 0), (uint32_t)c.num("status", 0));
    case op::TWT_ENABLE: {
        host::wmi_twt_enable e;
        e.pdev_id = (uint32_t)c.num("pdev", 0);
        e.flags = (uint32_t)c.num("flags", 0);
        e.cong_ms = (uint32_t)c.num("cong", 0);
        e.mbss = (uint32_t)c.num("mbss", 0);
        e.slot_tu = (uint32_t)c.num("slot", 0);
        return s.twt_cmd(host::WMI_HOST_CMD_TWT_ENABLE, host::wmi_twt_enable_tlvs(e));
    }
    case op::TWT_DISABLE:
        return s.twt_cmd(host::WMI_HOST_CMD_TWT_DISABLE,
                         host::wmi_twt_disable_tlvs(
                             (uint32_t)c.num("pdev", 0), (uint32_t)c.num("flags", 0), (uint32_t)c.num("reason", 0)));
    case op::TWT_ADD: {
        host::wmi_twt_add a;
        a.vdev_id = (uint32_t)arg(0, 0);
        memcpy(a.mac, c.args[1].mac, 6);
        a.dialog = (uint32_t)c.num("id", 0);
        // Options whose default is a field of a keep the value the type starts with, so those
        // defaults are changed in host::wmi_twt_add and not here. The others fall back to 0.
        a.interval_us = (uint32_t)c.num("interval", a.interval_us);
        a.mantissa = (uint32_t)c.num("mantissa", a.mantissa);
        a.duration_us = (uint32_t)c.num("duration", a.duration_us);
        a.offset_us = (uint32_t)c.num("offset", 0);
        a.flags = (uint32_t)c.num("flags", a.flags);
        a.persistence = (uint32_t)c.num("persistence", 0);
        a.rtwt_dl = (uint32_t)c.num("rtwt-dl", 0);
        a.rtwt_ul = (uint32_t)c.num("rtwt-ul", 0);
        return s.twt_cmd(host::WMI_HOST_CMD_TWT_ADD, host::wmi_twt_add_tlvs(a));
    }
    case op::TWT_DEL:
        // The five dialog commands share one body: vdev, peer address and dialog id, followed by
        // the words in braces, which differ from one command to the next. Pause has none of these
        // words. The id is passed twice, once to be sent and once to choose the body.
        return s.twt_cmd(host::WMI_HOST_CMD_TWT_DEL,
                         host::wmi_twt_dialog_tlvs(host::WMI_HOST_CMD_TWT_DEL,
                                                   (uint32_t)arg(0, 0),
                                                   c.args[1].mac,
                                                   (uint32_t)c.num("id", 0),
                                                   {(uint32_t)c.num("persistence", 0)}));
    case op::TWT_PAUSE:
        return s.twt_cmd(
            host::WMI_HOST_CMD_TWT_PAUSE,
            host::wmi_twt_dialog_tlvs(
                host::WMI_HOST_CMD_TWT_PAUSE, (uint32_t)arg(0, 0), c.args[1].mac, (uint32_t)c.num("id", 0)));
    case op::TWT_RESUME:
        return s.twt_cmd(host::WMI_HOST_CMD_TWT_RESUME,
                         host::wmi_twt_dialog_tlvs(host::WMI_HOST_CMD_TWT_RESUME,
                                                   (uint32_t)arg(0, 0),
                                                   c.args[1].mac,
                                                   (uint32_t)c.num("id", 0),
                                                   {(uint32_t)c.num("offset", 0), (uint32_t)c.num("size", 3)}));
    case op::TWT_NUDGE:
        return s.twt_cmd(host::WMI_HOST_CMD_TWT_NUDGE,
                         host::wmi_twt_dialog_tlvs(host::WMI_HOST_CMD_TWT_NUDGE,
                                                   (uint32_t)arg(0, 0),
                                                   c.args[1].mac,
                                                   (uint32_t)c.num("id", 0),
                                                   {(uint32_t)c.num("suspend", 0), (uint32_t)c.num("size", 0)}));
    case op::TWT_INVITE:
    case op::TWT_REMOVE: {
        const uint32_t id = c.op == op::TWT_INVITE ? host::WMI_HOST_CMD_TWT_INVITE : host::WMI_HOST_CMD_TWT_REMOVE;
        // Invite and remove differ only in the id. The downlink value takes the low byte and the
        // uplink value the next one: dl=1 with ul=2 gives 0x201.
        return s.twt_cmd(id,
                         host::wmi_twt_dialog_tlvs(id,
                                                   (uint32_t)arg(0, 0),
                                                   c.args[1].mac,
                                                   (uint32_t)c.num("id", 0),
                                                   {(uint32_t)c.num("dl", 0) | (uint32_t)c.num("ul", 0) << 8}));
    }
    case op::TWT_VDEV_CONFIG:
        return s.twt_cmd(host::WMI_HOST_CMD_TWT_VDEV_CONFIG,
                         host::wmi_twt_vdev_config_tlvs((uint32_t)arg(0, 0), (uint32_t)arg(1, 0), (uint32_t)arg(2, 0)));
    case op::COLOUR_OFFLOAD: return s.colour_offload((uint32_t)arg(0, 0), (uint32_t)arg(1, 0));
    case op::COLOUR_DETECT:
        return s.colour_detect((uint32_t)arg(0, 0),
                               (uint32_t)c.num("type", 0),
                               (uint32_t)c.num("period", 0),
                               (uint32_t)c.num("scan", 0),
                               (uint32_t)c.num("expiry", 0));
    case op::OBSS_ENABLE: {
        host::wmi_obss_enable e;
        e.vdev_id = (uint32_t)arg(0, 0);
        // A channel number above 255 is held at 255 instead of being cut to its low byte, where
        // 260 would turn into channel 4. Parts that are no numbers have been dropped by
        // number_list already.
        for (uint32_t v : number_list(c.word("chans", "")))
            e.chans.push_back((uint8_t)(v > 255 ? 255 : v));
        e.freqs = number_list(c.word("freqs", ""));
        e.op_class = (uint32_t)c.num("class", 81);
        e.interval_s = (uint32_t)c.num("interval", 300);
        e.intolerant = (uint32_t)c.num("intolerant", 0);
        return s.obss_enable(e);
    }
    case op::OBSS_DISABLE: return s.obss_disable((uint32_t)arg(0, 0));
    case op::COEX_CONFIG: {
        host::wmi_coex_rec r;
        r.vdev_id = (uint32_t)arg(0, 0);
        r.type = (uint32_t)arg(1, 0);
        // The first two arguments are the vdev and the type, and everything after them is payload.
        // Giving none is allowed and leaves the record without words.
        for (size_t i = 2; i < c.args.size(); i++)
            r.words.push_back((uint32_t)c.args[i].num);
        return s.coex_config(r);
    }
    case op::COEX_MULTI_CONFIG: {
        std::vector<host::wmi_coex_rec> recs;
        for (const auto &a : c.args) {
            host::wmi_coex_rec r;
            // One malformed record refuses the whole command before anything is sent, so the image
            // never sees half of a list.
            if (!host::wmi_coex_rec_parse(a.word, r))
                return step_result::fail("coex multi-config: \"" + a.word + "\" is not TYPE:W1,W2,...");
            recs.push_back(r);
        }
        // count= lets a script state a number of records that differs from those in the list; -1
        // means the option is absent.
        return s.coex_multi_config(recs, c.has("count") ? (int64_t)c.num("count", 0) : -1);
    }
    case op::VDEV_STA_QUIET:
        return s.vdev_sta_quiet((uint32_t)arg(0, 0),
                                (uint32_t)c.num("period", 0),
                                (uint32_t)c.num("start", 0),
                                (uint32_t)c.num("duration", 0),
                                (uint32_t)c.num("on", 1));
    case op::VDEV_KEEPALIVE_REPORT:
        return s.vdev_keepalive_report((uint32_t)arg(0, 0), c.has("interval") ? (int64_t)c.num("interval", 0) : -1);
    case op::VDEV_KEY: {
        host::wmi_install_key k;
        k.vdev_id = (uint32_t)arg(0, 0);
        memcpy(k.mac, c.args[1].mac, 6);
        k.cipher = (uint32_t)c.num("cipher", 4);
        k.key_ix = (uint32_t)c.num("index", 0);
        k.key_flags = (uint32_t)c.num("flags", 0x2);
        k.key_len = (uint32_t)c.num("len", 16);
        // The key is a fixed pattern, not a secret: bytes count up from 0x30, so the default of 16
        // bytes runs from 0x30 to 0x3F. Length field and key bytes come from the same len=, so
        // they agree.
        for (uint32_t i = 0; i < k.key_len; i++)
            k.key.push_back((uint8_t)(0x30 + i));
        return s.vdev_key(k, (uint32_t)c.num("status", 0));
    }
    case op::VDEV_WMM: return s.vdev_wmm((uint32_t)arg(0, 0), (uint32_t)c.num("type", 0), (uint32_t)c.num("acm", 0));
    case op::VDEV_UL_TRIGGER: {
        host::wmi_ul_trig_cmd t;
        t.vdev_id = (uint32_t)arg(0, 0);
        // "mu" has to be spelt out; any other word, or none, triggers a single user. That form
        // needs exactly one station, which is checked once the remaining options have been read.
        t.mu = c.args.size() > 1 && c.args[1].word == "mu";
        if (c.args.size() > 2)
            t.peers = c.args[2].macs;
        t.ac = (uint32_t)c.num("ac", 0);
        t.count = (uint32_t)c.num("count", 1);
        t.bw = (uint32_t)c.num("bw", 0);
        const std::string ru = c.word("ru", "");
        if (!ru.empty()) {
            const size_t comma = ru.find(',');
            char *end = nullptr;
            // Base 0 accepts decimal and 0x notation. The number has to end exactly at the comma,
            // which refuses "3x,2"; the second number has to end at the end of the text, which
            // refuses "3,2,1".
            t.ru_start = (uint32_t)strtoul(ru.c_str(), &end, 0);
            if (comma == std::string::npos || end != ru.c_str() + comma)
                return step_result::fail("ru: START,SIZE: \"" + ru + "\"");
            t.ru_size = (uint32_t)strtoul(ru.c_str() + comma + 1, &end, 0);
            if (*end != 0)
                return step_result::fail("ru: START,SIZE: \"" + ru + "\"");
        }
        // A multi-user trigger may list any number of stations, the single-user one exactly one.
        // The check comes before the call, so nothing has been sent when it fails.
        if (!t.mu && t.peers.size() != 1)
            return step_result::fail("su triggers one station");
        return s.vdev_ul_trigger(t);
    }
    case op::VDEV_ADDTS:
        // Adding and deleting a traffic stream share one call; the leading flag tells them apart,
        // and the delete form passes 0 for the two values it has no use for.
        return s.vdev_ts(
            true, (uint32_t)arg(0, 0), (uint32_t)arg(1, 0), (uint32_t)arg(2, 0), (uint32_t)c.num("downgrade", 1));
    case op::VDEV_DELTS: return s.vdev_ts(false, (uint32_t)arg(0, 0), (uint32_t)arg(1, 0), 0, 0);
    case op::VDEV_TSF: return s.vdev_tsf((uint32_t)arg(0, 0), (uint32_t)c.num("action", 3));
    case op::VDEV_DOWN: return s.vdev_down((uint32_t)arg(0, 0));
    case op::VDEV_DELETE: return s.vdev_delete((uint32_t)arg(0, 0));
    case op::PEER_CREATE:
        return s.peer_create((uint32_t)arg(0, 0),
                             c.args[1].mac,
                             (uint32_t)c.num("type", 0),
                             (uint32_t)c.num("status", 0),
                             c.num("ml", 0) != 0);
    case op::PEER_ASSOC: {
        /* The service classes go first, while no station is associated. */
        for (; svc_sent_ < o_.svc_classes.size(); svc_sent_++) {
            host::wmi_svc_class sc;
            (void)host::wmi_svc_class_parse(o_.svc_classes[svc_sent_], sc);
            // svc_sent_ belongs to the runner, so each class goes out once per run and not once
            // per association. A failure returns before the loop's increment, and the next
            // association therefore starts again with the class that failed.
            step_result r = s.svc_class_cfg(sc);
            if (!r.ok)
                return r;
        }
        // Builds the station from a template, HE or VHT with 80 MHz and two streams, and then
        // edits it step by step. The order matters: the helpers for one stream and for HT only
        // take the record as it stands and return a changed one, so they act on what earlier lines
        // wrote, while later lines have the last word.
        host::wmi_peer_assoc_params a = c.num("he", 0) != 0
                                            ? host::wmi_peer_assoc_he80_2ss((uint32_t)arg(0, 0), c.args[1].mac)
                                            : host::wmi_peer_assoc_vht80_2ss((uint32_t)arg(0, 0), c.args[1].mac);
        a.aid = (uint32_t)c.num("aid", a.aid);
        // Applied to the HE template only, and taken from what the session knows of this station
        // on the air, so that the association agrees with how "air place" described it.
        if (c.num("he", 0) != 0)
            host::wmi_peer_assoc_he_bfee(a, s.air_beamformee(c.args[1].mac));
        if (c.num("nss", 2) == 1)
            a = host::wmi_peer_assoc_one_stream(a);
        if (c.has("he-mac"))
            a.he_mac = (uint32_t)c.num("he-mac", 0);
        if (c.has("vht-caps"))
            a.vht_caps = (uint32_t)c.num("vht-caps", 0);
        if (c.num("qos", 0) != 0)
            a.flags |= host::WMI_HOST_PEER_FLAG_QOS;
        if (c.num("ht", 0) != 0)
            a = host::wmi_peer_assoc_ht_only(a);
        // The template's own flags are the default, so an absent ext= changes nothing, whereas
        // ext=0 clears them.
        a.ext_flags = (uint32_t)c.num("ext", a.ext_flags);
        if (c.has("mld")) {
            const uint32_t link = (uint32_t)c.num("link", 0);
            // The MLO flag is set whenever mld= is given; the association link and the primary
            // link are marked by their own options. A station with two links therefore sends one
            // association per link with different flags.
            const uint32_t flags = host::WMI_HOST_PEER_ASSOC_ML_MLO |
                                   (c.num("assoc", 0) != 0 ? host::WMI_HOST_PEER_ASSOC_ML_ASSOC : 0u) |
                                   (c.num("primary", 0) != 0 ? host::WMI_HOST_PEER_ASSOC_ML_PRIMARY : 0u);
            // The link number is passed twice, for two fields that this runner keeps equal. The
            // partner record below does the same with pl. The missing default for mld= is no
            // concern, as c.has("mld") guards the block.
            host::wmi_peer_assoc_ml_set(a, flags, (uint32_t)c.num("ml_peer", 0), c.mac("mld", nullptr), link, link);
            if (c.has("partner_link")) {
                const uint32_t pl = (uint32_t)c.num("partner_link", 0);
                a.partners.push_back(
                    {(uint32_t)c.num("partner_vdev", 0), pl, (uint32_t)c.num("partner_mhz", 5180), pl});
            }
        }
        return s.peer_assoc(a, (uint32_t)c.num("status", 0));
    }
    case op::PEER_DELETE: return s.peer_delete((uint32_t)arg(0, 0), c.args[1].mac, c.num("ml", 0) != 0);
    case op::PEER_QUERY: return s.peer_query((uint32_t)arg(0, 0), c.args[1].mac, (uint32_t)c.num("found", 1));
    case op::PEER_WDS: return s.peer_wds((uint32_t)arg(0, 0), c.args[1].mac, c.args[2].mac);
    case op::PEER_SET: return s.peer_set((uint32_t)arg(0, 0), c.args[1].mac, (uint32_t)arg(2, 0), (uint32_t)arg(3, 0));
    case op::PEER_ATF: {
        std::vector<host::wmi_atf_peer_units> peers;
        // Address and units alternate from argument 1 on: "0 A 50 B 30" gives A with 50 and B with
        // 30. An address at the end without units gets 0, the default of arg().
        for (size_t i = 1; i < c.args.size(); i += 2) {
            host::wmi_atf_peer_units p;
            std::copy(c.args[i].mac, c.args[i].mac + 6, p.mac.begin());
            p.units = (uint32_t)arg(i + 1, 0);
            peers.push_back(p);
        }
        return s.peer_atf(peers);
    }
    case op::PEER_BWF: {
        host::wmi_bwf_peer p;
        std::copy(c.args[1].mac, c.args[1].mac + 6, p.mac.begin());
        // The script's figure is multiplied by 1000 for the command, so 50 is sent as 50000.
        p.tput = (uint32_t)arg(2, 0) * 1000u;
        return s.peer_bwf(p);
    }
    case op::ATF_GROUP: {
        host::wmi_atf_group g;
        g.id = (uint32_t)arg(0, 0);
        g.units = (uint32_t)arg(1, 0);
        g.flags = (uint32_t)c.num("type", 0);
        // No members= means an empty list, which is passed on like any other.
        const auto it = c.opts.find("members");
        return s.atf_group(g, it != c.opts.end() ? it->second.macs : std::vector<std::array<uint8_t, 6>>{});
    }
    case op::VDEV_LATENCY:
    case op::PEER_LATENCY: {
        const bool peer = c.op == op::PEER_LATENCY;
        // The TID follows the address in the peer form and the vdev in the other, hence index 2 or
        // 1.
        const uint32_t tid = (uint32_t)arg(peer ? 2 : 1, 0);
        /* The access category of a TID: BE, BK, VI, VO. */
        static const uint32_t ac_of_tid[8] = {0, 1, 1, 0, 2, 2, 3, 3};
        host::wmi_latency_elem e;
        if (peer)
            std::copy(c.args[1].mac, c.args[1].mac + 6, e.mac.begin());
        e.si = (uint32_t)c.num("interval", 0);
        e.burst = (uint32_t)c.num("burst", 0);
        e.min_tput = (uint32_t)c.num("min", 0);
        e.delay = (uint32_t)c.num("delay", 0);
        const bool ul = c.num("ul", 0) != 0;
        // TID in the low byte, access category from bit 8, then the direction. TID 5 maps to
        // category 2, which gives 0x205 before the direction flag is added. The table is indexed
        // with the low three bits, so a TID above 7 cannot read past it. Uplink for a peer also
        // asks for triggering, the vdev form does not.
        e.flags = (tid & 0xFFu) | ac_of_tid[tid & 7u] << 8 |
                  (ul ? host::WMI_HOST_LAT_UL | (peer ? host::WMI_HOST_LAT_UL_TRIG : 0u) : host::WMI_HOST_LAT_DL);
        // -1 in the vdev's place tells the session that this is the peer form, where the address
        // in e says whom it concerns.
        return s.latency(peer ? -1 : (int)arg(0, 0), e);
    }
    case op::ATF_GROUP_AC: {
        host::wmi_atf_group_ac g;
        g.id = (uint32_t)arg(0, 0);
        // Units for the four access categories stand in arguments 1 to 4; those left out are 0.
        for (size_t ac = 0; ac < 4; ac++)
            g.units[ac] = (uint32_t)arg(1 + ac, 0);
        return s.atf_group_ac(g);
    }
    case op::PEER_DELETE_ALL:
        return s.peer_delete_all((uint32_t)arg(0, 0), (uint32_t)c.num("types", 0), (uint32_t)c.num("status", 1));
    case op::PEER_REORDER:
        // The queue number defaults to the TID, so a plain command gives each TID a queue of its
        // own. queue= is for scripts that want the two to differ.
        return s.peer_reorder((uint32_t)arg(0, 0),
                              c.args[1].mac,
                              (uint32_t)arg(2, 0),
                              (uint32_t)c.num("window", 64),
                              (uint32_t)c.num("queue", arg(2, 0)));
    case op::PEER_REORDER_REMOVE: return s.peer_reorder_remove((uint32_t)arg(0, 0), c.args[1].mac, (uint32_t)arg(2, 0));
    case op::PEER_DROP_TH:
        return s.peer_drop_th(
            (uint32_t)arg(0, 0), c.args[1].mac, (uint32_t)arg(2, 0), (uint32_t)arg(3, 0), (uint32_t)arg(4, 0));
    case op::HTT_VERSION: return s.htt_version((uint16_t)c.num("value", 2), c.num("element", 1) != 0);
    case op::HTT_SRING:
        return s.htt_sring((uint8_t)arg(0, 0),
                           (uint8_t)c.num("pdev", 0),
                           (uint32_t)c.num("entries", 64),
                           (uint32_t)c.num("msi", 0),
                           (uint32_t)c.num("data", 0));
    case op::HTT_RX_RINGS: return s.htt_rx_rings();
    case op::HTT_FSE: return s.htt_fse((uint8_t)c.num("pdev", 0), (uint32_t)c.num("entries", 128));
    case op::HTT_STATS: {
        host::htt_ext_stats_fields f;
        f.type = (uint8_t)arg(0, 0);
        f.pdev_bitmap = (uint8_t)c.num("pdevs", 0x2);
        // The four request parameters are the options p0 to p3, each 0 when absent.
        for (int i = 0; i < 4; i++)
            f.param[i] = (uint32_t)c.num("p" + std::to_string(i), 0);
        f.cookie = c.num("cookie", 0x5354);
        return s.htt_stats(f, c.has("status") ? (int)c.num("status", 0) : -1);
    }
    case op::HTT_VDEV_STATS:
        // The interval is sent in steps of eight, in one byte: 1000 becomes 125, and a remainder
        // is lost. 2047 is the largest number whose quotient, 255, still fits the byte.
        return s.htt_send(host::htt_vdev_stats_cfg_msg((uint8_t)c.num("pdev", 0),
                                                       c.num("enable", 1) != 0,
                                                       (uint8_t)(arg(0, 0) / 8),
                                                       (uint8_t)c.num("mode", 0)),
                          "htt vdev-stats");
    case op::HTT_PPDU_STATS:
        return s.htt_send(host::htt_ppdu_stats_cfg_msg((uint8_t)c.num("macs", 1), (uint16_t)arg(0, 0)),
                          "htt ppdu-stats");
    case op::HTT_STREAM:
        return s.htt_send(host::htt_strm_stats_req_msg((uint8_t)arg(0, 0), c.num("enable", 1) != 0), "htt stream");
    case op::HTT_TX_LATENCY:
        return s.htt_send(host::htt_tx_latency_cfg_msg((uint8_t)arg(0, 0),
                                                       c.num("enable", 1) != 0,
                                                       (uint16_t)c.num("interval", 0),
                                                       (uint8_t)c.num("grain", 0)),
                          "htt tx-latency");
    case op::HTT_CLASS_APPLY:
        return s.htt_send(host::htt_sawf_apply_msg((uint8_t)arg(0, 0), (uint16_t)arg(1, 0), c.num("remove", 0) != 0),
                          "htt class-apply");
    case op::HTT_CLASS_QUERY:
        return s.htt_send(host::htt_sawf_query_msg((uint8_t)arg(0, 0), (uint16_t)arg(1, 0), c.num("queues", 0) != 0),
                          "htt class-query");
    case op::HTT_MSDUQ_RECFG:
        return s.htt_send(
            host::htt_sawf_msduq_recfg_msg(
                (uint32_t)arg(0, 0), (uint8_t)arg(1, 0), c.num("deactivate", 0) != 0, (uint8_t)c.num("cookie", 0)),
            "htt msduq-recfg");
    case op::HTT_TX_MONITOR:
        return s.htt_tx_monitor(
            (uint8_t)arg(0, 1), c.num("on", 1) != 0, c.num("extra", 0) != 0, (uint32_t)c.num("entries", 64));
    case op::LOG_WAIT: return s.log_wait();
    case op::TRACE_CFG: return s.trace_cfg(c.args[0].word);
    case op::TRACE_START: return s.trace_start();
    case op::TRACE_STOP: return s.trace_stop(arg(0, 1));
    case op::LOG_WRITE: return s.log_write();
    case op::CALDB_AREA: return s.caldb_area();
    case op::LOG_GREP:
        return s.log_grep(c.args[0].word, c.has("and") ? c.opts.at("and").word : std::string(), c.num("count", 1));
    case op::LOG_LEVEL:
        // There is no separate session call for this: it is a raw log configuration command whose
        // value holds the first argument in the upper half and the second in the lower, so "5 3"
        // gives 0x50003.
        return s.wmi_raw(host::WMI_HOST_LOG_CFG, host::wmi_log_cfg(1, (uint32_t)(arg(0, 0) << 16 | arg(1, 0))));
    case op::EXPECT_EVENT:
        // All options are handed over as they stand, because the names are the fields the event is
        // compared with. timeout= is the exception read here; without it the wait lasts as long as
        // any step.
        return s.expect_event((uint32_t)arg(0, 0), c.opts, (int)c.num("timeout", (uint64_t)s.step_ms()));
    case op::AIR_PLACE: {
        const std::string bfee = c.word("bfee", "");
        // Absent options need a mark outside their range. headroom and mcs use -1. The two FTM
        // counts are shifted by one, so 0 means absent and ftm-bursts=0 arrives as 1. rssi= is
        // written without its sign, so rssi=40 arrives as -40, and 0 stands for none. The distance
        // is multiplied by 100.
        return s.air_place(c.args[0].mac,
                           (uint32_t)c.num("mhz", 5180),
                           bfee == "mu"   ? 2u
                           : bfee == "su" ? 1u
                                          : 0u,
                           (uint32_t)c.num("nss", 2),
                           c.word("ftm", "") == "responder"   ? 1u
                           : c.word("ftm", "") == "initiator" ? 2u
                                                              : 0u,
                           c.word("ranging", "") == "11az" ? 1u : 0u,
                           (uint32_t)c.num("distance", 0) * 100u,
                           c.has("rssi") ? -(int32_t)c.num("rssi", 40) : 0,
                           c.has("headroom") ? (int32_t)c.num("headroom", 0) : -1,
                           (uint32_t)c.num("aid", 0),
                           c.has("mcs") ? (int32_t)c.num("mcs", 0) : -1,
                           (uint32_t)c.num("ftm-status", 0),
                           c.has("ftm-bursts") ? (uint32_t)c.num("ftm-bursts", 0) + 1u : 0u,
                           c.has("ftm-follow") ? (uint32_t)c.num("ftm-follow", 0) + 1u : 0u);
    }
    case op::AIR_NULL:
        // tid= changes the kind of frame and not just a field, so its absence is passed as -1;
        // tid=0 is a valid choice.
        return s.air_null(c.args[0].mac,
                          c.args[1].mac,
                          c.num("pm", 0) != 0,
                          c.has("tid") ? (int)c.num("tid", 0) : -1,
                          (uint16_t)c.num("seq", 1),
                          c.num("retry", 0) != 0);
    case op::AIR_PSPOLL: return s.air_pspoll(c.args[0].mac, c.args[1].mac, (uint16_t)c.num("aid", 1));
    case op::AIR_ADDBA:
        // Set-up and tear-down of a block-ack agreement share one call. The last number is the
        // window when the flag is true and the reason code when it is false.
        return s.air_block_ack(
            c.args[0].mac, c.args[1].mac, true, (uint32_t)c.num("tid", 0), (uint32_t)c.num("win", 64));
    case op::AIR_DELBA:
        return s.air_block_ack(
            c.args[0].mac, c.args[1].mac, false, (uint32_t)c.num("tid", 0), (uint32_t)c.num("reason", 37));
    case op::AIR_DEAUTH: return s.air_deauth(c.args[0].mac, c.args[1].mac, (uint16_t)c.num("reason", 7));
    case op::AIR_PASN: return s.air_pasn(c.args[0].mac, c.args[1].mac);
    case op::AIR_FTM:
        return s.air_ftm(c.args[0].mac,
                         c.args[1].mac,
                         (uint32_t)c.num("stop", 0),
                         (uint32_t)c.num("asap", 0),
                         (uint32_t)c.num("ftms", 5),
                         (uint32_t)c.num("bursts", 0),
                         (uint16_t)c.num("seq", 1),
                         (uint32_t)c.num("format", 10),
                         (uint32_t)c.num("az", 0),
                         (uint32_t)c.num("delta", 0),
                         c.num("lci", 0) != 0,
                         c.num("civic", 0) != 0);
    case op::AIR_WDS: return s.air_wds(c.args[0].mac, c.args[1].mac, c.args[2].mac);
    case op::AIR_CBF:
        return s.air_cbf(c.args[0].mac, c.args[1].mac, (uint32_t)c.num("nc", 0), (uint32_t)c.num("mu", 0));
    case op::AIR_TWT_SETUP: {
        host::air_twt_setup t;
        t.token = (uint8_t)c.num("token", 1);
        t.flow = (uint8_t)c.num("flow", 0);
        const std::string cmd = c.word("cmd", "request");
        // Anything other than "demand" and "suggest" is a plain request, 0.
        t.cmd = cmd == "demand" ? 2 : cmd == "suggest" ? 1 : 0;
        t.trigger = c.num("trigger", 0) != 0;
        t.announced = c.num("announced", 0) != 0;
        t.mantissa = (uint16_t)c.num("mantissa", 512);
        const uint64_t intvl = c.num("interval", 524288);
        /* The exponent that makes mantissa x 2^exponent the interval (or
         * the nearest below). */
        t.exponent = 0;
        // Finds the largest exponent that does not overshoot. With mantissa 512 and an interval of
        // 524288 it stops at 10, because 512 << 10 is exactly the interval and 512 << 11 is beyond
        // it. The 64-bit cast is needed since a shift by up to 31 would overflow 32 bits, and the
        // bound of 31 is the most a five-bit field holds.
        while (t.exponent < 31 && ((uint64_t)t.mantissa << (t.exponent + 1)) <= intvl)
            t.exponent++;
        // The duration goes out in units of 256, so 8192 becomes 32; being one byte, it ends at
        // 255 units.
        t.duration = (uint8_t)(c.num("duration", 8192) / 256);
        t.twt = c.num("twt", 0);
        const uint64_t bid = c.num("broadcast", 0xFF);
        // Broadcast ids run from 0 to 31. The default of 0xFF lies outside on purpose: without
        // broadcast= the agreement is an individual one, and recommend= and persist= are not
        // looked at.
        if (bid <= 31) {
            t.broadcast = true;
            t.broadcast_id = (uint8_t)bid;
            t.recommend = (uint8_t)c.num("recommend", 0);
            t.persist = (uint8_t)c.num("persist", 0);
        }
        return s.air_twt(c.args[0].mac, host::air_twt_setup_frame(c.args[0].mac, c.args[1].mac, t), "twt-setup");
    }
    case op::AIR_TWT_TEARDOWN:
        return s.air_twt(c.args[0].mac,
                         host::air_twt_teardown_frame(
                             c.args[0].mac, c.args[1].mac, (uint32_t)c.num("flow", 0), c.num("all", 0) != 0),
                         "twt-teardown");
    case op::AIR_TWT_INFO:
        return s.air_twt(c.args[0].mac,
                         host::air_twt_info_frame(c.args[0].mac,
                                                  c.args[1].mac,
                                                  (uint32_t)c.num("flow", 0),
                                                  (uint32_t)c.num("size", 0),
                                                  c.num("next", 0),
                                                  c.num("all", 0) != 0),
                         "twt-info");
    case op::AIR_DATA:
        return s.air_data(c.args[0].mac, c.args[1].mac, (uint32_t)c.num("count", 1), (uint32_t)c.num("len", 100));
    case op::RX_RINGS: return s.rx_rings((uint32_t)c.num("buffers", 128), (uint32_t)c.num("dest", 256));
    case op::AIR_JOIN: {
        // The plain join and the multi-link join are the same call with and without a station
        // record. The record lives on this stack frame, so air_join() may use the pointer only
        // until it returns.
        if (!c.has("mld"))
            return s.air_join((uint32_t)arg(0, 0), c.args[1].mac, c.args[2].mac);
        host::wlan_ml_sta ml;
        memcpy(ml.mld, c.mac("mld", nullptr), 6);
        if (c.has("partner")) {
            host::wlan_ml_link l;
            l.link_id = (uint8_t)c.num("partner_link", 1);
            memcpy(l.addr, c.mac("partner", nullptr), 6);
            l.mhz = (uint32_t)c.num("partner_mhz", 2437);
            ml.others.push_back(l);
        }
        return s.air_join((uint32_t)arg(0, 0), c.args[1].mac, c.args[2].mac, &ml);
    }
    case op::MGMT_DEAUTH:
        return s.mgmt_deauth((uint32_t)arg(0, 0), c.args[1].mac, c.args[2].mac, (uint32_t)c.num("reason", 3));
    case op::MGMT_SEND:
        // The session gets a null pointer for an address that was not given. The test with c.has()
        // comes first, so the null default of c.mac() is not reached.
        return s.mgmt_send((uint32_t)arg(0, 0),
                           c.args[1].word,
                           c.has("mac") ? c.mac("mac", nullptr) : nullptr,
                           c.has("status") ? (int32_t)c.num("status", 0) : -1,
                           (uint16_t)c.num("aid", 1));
    // Without an address the wait is not tied to one sender, and nullptr says so.
    case op::RX_WAIT: return s.rx_wait(c.args.empty() ? nullptr : c.args[0].mac, (uint32_t)c.num("count", 1));
    case op::AIR_AP:
        // color= and mld= are optional in kind as well as in value: -1 and nullptr tell the
        // session to leave them out, which differs from colour 0.
        return s.air_ap(c.args[0].mac,
                        (uint32_t)c.num("mhz", 2437),
                        c.word("ssid", "air-ap"),
                        (uint32_t)c.num("interval", 100),
                        (uint32_t)c.num("tim", 0),
                        c.has("color") ? (int32_t)c.num("color", 0) : -1,
                        (uint32_t)c.num("color-off", 0),
                        (uint32_t)c.num("csa-chan", 0),
                        (uint32_t)c.num("csa-count", 0),
                        (uint32_t)c.num("csa-mode", 0),
                        (uint32_t)c.num("mbssid", 0),
                        c.word("profiles", ""),
                        (uint32_t)c.num("ht", 1),
                        (uint32_t)c.num("intolerant", 0),
                        c.word("rnr", ""),
                        c.has("mld") ? c.mac("mld", nullptr) : nullptr,
                        (uint32_t)c.num("link", 0),
                        c.word("bigtk", ""),
                        (uint32_t)c.num("keyid", 6),
                        (uint64_t)c.num("ipn", 1));
    case op::AIR_CSA:
        return s.air_csa(c.args[0].mac,
                         (uint32_t)c.num("mhz", 0),
                         (uint32_t)c.num("count", 0),
                         (uint32_t)c.num("mode", 0),
                         (uint32_t)c.num("ecsa", 0));
    case op::AIR_COLOR: return s.air_color(c.args[0].mac, (uint32_t)c.num("new", 0), (uint32_t)c.num("count", 0));
    // The switch words of the air commands lean towards on: a missing word and any word but "off"
    // both switch on. The commands below that take such a word follow the same rule.
    case op::AIR_SILENCE: return s.air_silence(c.args[0].mac, c.args.size() < 2 || c.args[1].word != "off");
    case op::AIR_TWT_AWAKE: return s.air_twt_awake(c.args[0].mac, c.args.size() < 2 || c.args[1].word != "off");
    case op::AIR_SCHED_HOLD: return s.air_sched_hold(c.args.empty() || c.args[0].word != "off");
    case op::AIR_SCHED_RELEASE: return s.air_sched_release(static_cast<uint32_t>(c.args[0].num));
    case op::AIR_HOLD: return s.air_hold(c.args.empty() || c.args[0].word != "off", (uint32_t)c.num("held", 0));
    case op::AIR_NOISE: return s.air_noise((uint8_t)arg(0, 0), (uint8_t)arg(1, 0), (uint8_t)c.num("own", 1));
    case op::AIR_PHY_ERRORS: return s.air_phy_errors((uint8_t)c.num("sel", 0), (uint32_t)arg(0, 0));
    case op::AIR_PHYDBG_TRIGGER:
        return s.air_phydbg_trigger((uint32_t)arg(0, 0), c.has("taken") ? (int)c.num("taken", 0) : -1);
    // Script numbers are held unsigned. Going through int64_t first brings a negative one back: -5
    // is stored as a value near 2^64 and comes out as -5 again.
    case op::AIR_TEMPERATURE: return s.air_temperature((int32_t)(int64_t)arg(0, 0), c.num("valid", 1) != 0);
    // The level is written without its sign and negated here, so 70 means -70. The subtraction is
    // done in 32 bits before the value is narrowed to int8_t.
    case op::AIR_CW: return s.air_cw((uint16_t)arg(0, 0), (int8_t)(-(int32_t)arg(1, 0)));
    case op::AIR_XTAL_LOCK: return s.air_xtal_lock(c.args.empty() || c.args[0].word != "off");
    case op::AIR_RADAR:
        return s.air_radar(
            (uint16_t)arg(0, 0), (int8_t)c.num("offset", 0), (uint8_t)c.num("chirp", 0), (uint8_t)c.num("segment", 0));
    case op::AIR_PULSES:
        return s.air_pulses((uint16_t)arg(0, 0),
                            (uint16_t)c.num("dur", 1),
                            (uint32_t)c.num("pri", 1428),
                            (uint16_t)c.num("count", 18),
                            (uint8_t)c.num("rssi", 40),
                            (int16_t)c.num("sidx", 0),
                            (uint8_t)c.num("chirp", 0));
    case op::AIR_WAIT:
        return s.air_wait(c.args[0].mac, (uint32_t)c.num("count", 1), c.word("frame", "data") == "ftm-stop");
    case op::AIR_FTM_WAIT: return s.air_ftm_wait(c.args[0].mac, (uint32_t)c.num("ftms", 0));
    case op::AIR_UL_WAIT: return s.air_ul_wait(c.args[0].mac, (uint32_t)c.num("count", 1));
    case op::AIR_RX_PCAP: return s.air_rx_pcap((int8_t) - (int)c.num("rssi", 40), c.num("at", 0));
    case op::AIR_PILOT_EVM:
        return s.air_pilot_evm((uint8_t)arg(0, 0),
                               (uint8_t)arg(1, 0),
                               (uint16_t)c.num("symbols", 0),
                               (uint32_t)c.num("db", 20),
                               (uint32_t)c.num("step", 0));
    case op::AIR_UL_QUEUE:
        return s.air_ul_queue(c.args[0].mac, (uint32_t)arg(1, 0), (uint32_t)arg(2, 0), c.word("bsr", "off") == "on");
    case op::AIR_ANSWER:
        return s.air_answer(c.args[0].mac,
                            (uint32_t)arg(1, 0),
                            (uint32_t)c.num("tid", 0),
                            c.word("trigger", "bsrp") == "bsrp",
                            (uint32_t)c.num("sent", 0),
                            c.word("bsr", "off") == "on");
    case op::SCAN_CHANLIST: {
        // A list for scripts that do not care which channels are used: three on 2.4 GHz and three
        // on 5 GHz.
        if (!c.has("mhz"))
            return s.scan_chanlist({2412, 2437, 2462, 5180, 5200, 5240});
        const std::string text = c.word("mhz", "");
        const std::vector<uint32_t> mhz = number_list(text);
        // Catches parts that number_list left out. "2412,x,2462" yields two numbers but has two
        // commas, so three were expected and the command is refused with the text as written.
        if (mhz.empty() || mhz.size() != (size_t)std::count(text.begin(), text.end(), ',') + 1)
            return step_result::fail("scan chanlist: mhz=\"" + text + "\" is not a list of MHz separated by ','");
        for (uint32_t m : mhz)
            if (m < 2400 || m > 7125)
                return step_result::fail("scan chanlist: " + std::to_string(m) + " MHz is not from 2400 to 7125");
        return s.scan_chanlist(mhz);
    }
    case op::SCAN_START: {
        /* hint=MHZ:SSID,...: the SSID after the first ':'. */
        std::vector<std::pair<uint32_t, std::string>> hints;
        const std::string text = c.word("hint", "");
        // As the test is "<=", a trailing comma produces one more, empty part, and that is refused
        // below. c.has() is part of the condition because an absent hint= would otherwise also
        // yield one empty part.
        for (size_t at = 0; c.has("hint") && at <= text.size();) {
            const size_t comma = std::min(text.find(',', at), text.size());
            const std::string part = text.substr(at, comma - at);
            const size_t colon = part.find(':');
            // Without a colon, substr(0, npos) takes the whole part; that case is refused by the
            // first test of the next statement.
            const std::vector<uint32_t> mhz = number_list(part.substr(0, colon));
            // The colon test has to stay in front, since the length arithmetic after it means
            // nothing without one. "5955:guest" gives 5955 and "guest". An SSID may contain
            // further colons but no comma, which already separates the hints. 5925 to 7125 MHz
            // bounds the 6 GHz band, and 32 is the longest SSID 802.11 allows.
            if (colon == std::string::npos || colon + 1 >= part.size() || part.size() - colon - 1 > 32 ||
                mhz.size() != 1 || mhz[0] < 5925 || mhz[0] > 7125)
                return step_result::fail("scan start: hint \"" + part +
                                         "\" is not MHZ:SSID with a 6 GHz MHz and an SSID of 1 to 32 characters");
            hints.push_back({mhz[0], part.substr(colon + 1)});
            at = comma + 1;
        }
        const std::string dtext = c.word("discover", "");
        // Same completeness check as for the channel list, but made only when the option is
        // present: a scan without discover= passes an empty list, while an empty discover= is an
        // error.
        const std::vector<uint32_t> disc = c.has("discover") ? number_list(dtext) : std::vector<uint32_t>{};
        if (c.has("discover") &&
            (disc.empty() || disc.size() != (size_t)std::count(dtext.begin(), dtext.end(), ',') + 1))
            return step_result::fail("scan start: discover=\"" + dtext + "\" is not a list of MHz separated by ','");
        for (uint32_t m : disc)
            if (m < 5925 || m > 7125)
                return step_result::fail("scan start: discover=" + std::to_string(m) + " is not a 6 GHz channel");
        return s.scan_start((uint32_t)arg(0, 0),
                            (uint32_t)c.num("dwell", 60),
                            (uint32_t)c.num("rest", 20),
                            (uint32_t)c.num("flags", 0),
                            (uint32_t)c.num("ext", 0),
                            hints,
                            disc,
                            (uint32_t)c.num("mlo", 0));
    }
    case op::PDEV_PARAM: return s.pdev_param((uint32_t)c.num("pdev", 1), (uint32_t)arg(0, 0), (uint32_t)arg(1, 0));
    case op::PDEV_SCHED_POLICY:
        // "qos" selects policy 2, and any other word policy 1.
        return s.pdev_param(
            (uint32_t)c.num("pdev", 1), host::WMI_HOST_PDEV_PARAM_SCHED_POLICY, c.args[0].word == "qos" ? 2u : 1u);
    case op::PDEV_TXQ_LIMIT:
        // One parameter word carries both numbers, the first in the top byte and the limit in the
        // 24 bits below: "2 100" gives 0x02000064. The mask keeps a large limit from spilling into
        // the top byte.
        return s.pdev_param((uint32_t)c.num("pdev", 1),
                            host::WMI_HOST_PDEV_PARAM_TXQ_LIMIT,
                            (uint32_t)arg(0, 0) << 24 | ((uint32_t)arg(1, 0) & 0xFFFFFFu));
    case op::PDEV_ROUTING:
        return s.pdev_routing({(uint32_t)c.num("pdev", 1),
                               (uint32_t)c.num("op", 0),
                               (uint32_t)arg(0, 0),
                               (uint32_t)c.num("ring", 0),
                               (uint32_t)c.num("meta", 0),
                               (uint32_t)c.num("value", 0)});
    case op::PDEV_RX_TEST: {
        std::vector<uint32_t> args;
        for (size_t i = 0; i < c.args.size(); i++)
            args.push_back((uint32_t)arg(i, 0));
        return s.pdev_rx_test(args);
    }
    case op::PDEV_DISALLOW: {
        std::vector<host::wmi_disallow_entry> es;
        // The entries are collected first and sent together, so a single bad one leaves the
        // image's list as it was.
        for (const auto &a : c.args) {
            host::wmi_disallow_entry e;
            if (!disallow_entry_of(a.word, e))
                return step_result::fail("pdev disallow: " + a.word + " is no BSSID:DELAY[:RSSI]");
            es.push_back(e);
        }
        return s.pdev_disallow(es);
    }
    case op::UNIT_TEST: {
        std::vector<uint32_t> args;
        for (size_t i = 2; i < c.args.size(); i++)
            args.push_back((uint32_t)arg(i, 0));
        return s.module_test((uint32_t)arg(0, 0), (uint32_t)arg(1, 0), args);
    }
    case op::PDEV_DCS: return s.pdev_dcs((uint32_t)arg(0, 0), (uint32_t)arg(1, 0));
    case op::DCS_TEST:
    case op::SCAN_TEST:
    case op::WAL_TEST:
    case op::PHY_DEBUG:
    case op::PHYDBG: {
        std::vector<uint32_t> args;
        for (size_t i = 0; i < c.args.size(); i++)
            args.push_back((uint32_t)arg(i, 0));
        // Five script words run through the same unit-test command and differ only in the module.
        // The two PHY spellings mean the same module, and WAL_TEST is the case that is left for
        // the last branch.
        const uint32_t module = c.op == op::DCS_TEST                          ? host::WMI_HOST_UT_MODULE_DCS
                                : c.op == op::SCAN_TEST                       ? host::WMI_HOST_UT_MODULE_SCAN
                                : c.op == op::PHY_DEBUG || c.op == op::PHYDBG ? host::WMI_HOST_UT_MODULE_PHY
                                                                              : host::WMI_HOST_UT_MODULE_WAL;
        return s.module_test(module, (uint32_t)c.num("vdev", 0), args);
    }
    case op::VDEV_TEST: {
        std::vector<uint32_t> args;
        for (size_t i = 0; i < c.args.size(); i++)
            args.push_back((uint32_t)arg(i, 0));
        // A unit test may pass as soon as it has been sent. The echo after it makes the step
        // depend on the image still answering, and it is skipped when the test itself failed, so
        // that failure is the one reported.
        const step_result r = s.module_test(host::WMI_HOST_UT_MODULE_VDEV, (uint32_t)c.num("vdev", 0), args);
        return r.ok ? s.wmi_echo(kEchoValue) : r;
    }
    case op::UT: {
        std::vector<uint32_t> words;
        for (size_t i = 1; i < c.args.size(); i++)
            words.push_back((uint32_t)arg(i, 0));
        const step_result r = s.module_test((uint32_t)arg(0, 0), (uint32_t)c.num("vdev", 0), words);
        return r.ok ? s.wmi_echo(kEchoValue) : r;
    }
    case op::PDEV_QNULL_PEER: return s.pdev_qnull_peer(c.args[0].mac, c.num("on", 1) != 0);
    case op::PDEV_TWT_DBG: return s.pdev_twt_dbg((uint32_t)c.args[0].num);
    case op::PDEV_TEMPERATURE: return s.pdev_temperature((uint32_t)c.num("pdev", 1));
    case op::PDEV_THERMAL: {
        // The first argument is read by itself below and the rest must divide into triples: seven
        // arguments make two levels, while six are refused. The check precedes the loop, which
        // would silently leave out an incomplete triple.
        if ((c.args.size() - 1) % 3 != 0)
            return step_result::fail("pdev thermal: each level takes three words, LW HW OFF");
        std::vector<host::wmi_thermal_level> levels;
        for (size_t i = 1; i + 2 < c.args.size(); i += 3) {
            host::wmi_thermal_level l;
            l.lw = (int32_t)(int64_t)c.args[i].num;
            l.hw = (int32_t)(int64_t)c.args[i + 1].num;
            l.dcoffpercent = (uint32_t)c.args[i + 2].num;
            levels.push_back(l);
        }
        // levels= overrides the number stated in the command but not the records that follow it.
        // Without the option the two agree.
        return s.pdev_thermal((uint32_t)c.num("pdev", 1),
                              (uint32_t)c.num("enable", 1),
                              (uint32_t)arg(0, 0),
                              (int32_t)(int64_t)c.num("per-event", 20),
                              (uint32_t)c.num("levels", levels.size()),
                              levels);
    }
    case op::PDEV_CTL_TABLE:
        return s.pdev_ctl_table((uint32_t)c.num("pdev", 1),
                                c.args[0].word,
                                c.has("total") ? (int64_t)c.num("total", 0) : -1,
                                (uint32_t)c.num("fragments", 255));
    case op::VDEV_SCHED_PROBE: {
        host::wmi_sched_probe p;
        p.vdev_id = (uint32_t)arg(0, 0);
        p.mode = (uint32_t)c.num("mode", 1);
        p.cookie = (uint32_t)c.num("cookie", 0);
        p.on_ms = (uint32_t)c.num("on", 100);
        p.off_ms = (uint32_t)c.num("off", 100);
        return s.vdev_sched_probe(p, c.num("answer", 1) != 0);
    }
    case op::SVC_CLASS_DISABLE: return s.svc_class_disable((uint32_t)arg(0, 0));
    case op::VDEV_FILS:
        return s.vdev_fils((uint32_t)arg(0, 0), (uint32_t)c.num("period", 20), (uint32_t)c.num("host", 0));
    case op::VDEV_FD_TMPL: {
        const std::string &h = c.args[1].word;
        std::vector<uint8_t> b;
        for (size_t k = 0; k + 1 < h.size(); k += 2)
            b.push_back((uint8_t)std::stoul(h.substr(k, 2), nullptr, 16));
        return s.vdev_fd_tmpl((uint32_t)arg(0, 0), b);
    }
    case op::PDEV_FEATURE_SET: {
        // No argument passes a null pointer, which is a different request from sending a set of
        // words.
        if (c.args.empty())
            return s.pdev_feature_set((uint32_t)c.num("pdev", 1), nullptr);
        /* Hex bytes, low byte of each word first; a last part word is
         * completed with zero bytes. */
        const std::string &h = c.args[0].word;
        // Rounds up to whole words: five bytes need two. Starting from zero is what fills the
        // unused bytes of the last word.
        std::vector<uint32_t> words((h.size() / 2 + 3) / 4, 0u);
        // k counts hex digits, eight to a word. "0102030405" gives 0x04030201 and then 0x00000005.
        for (size_t k = 0; k + 1 < h.size(); k += 2)
            words[k / 8] |= (uint32_t)std::stoul(h.substr(k, 2), nullptr, 16) << (8 * ((k / 2) % 4));
        return s.pdev_feature_set((uint32_t)c.num("pdev", 1), &words);
    }
    case op::WMI_STATS: return s.wmi_stats((uint32_t)arg(0, 0), (uint32_t)c.num("pdev", 1), (uint32_t)c.num("vdev", 0));
    case op::WMI_CP_STATS: return s.wmi_cp_stats((uint32_t)arg(0, 0), (uint32_t)c.num("vdev", 0));
    case op::WMI_BIGDATA: return s.wmi_bigdata((uint32_t)arg(0, 0));
    case op::PKTLOG_ENABLE: return s.pktlog_enable((uint32_t)c.num("pdev", 1), (uint32_t)c.num("events", 2));
    case op::PKTLOG_DISABLE: return s.pktlog_disable((uint32_t)c.num("pdev", 1));
    case op::PKTLOG_WAIT:
        return s.pktlog_wait((uint8_t)arg(0, 0),
                             c.has("subtype") ? (int)c.num("subtype", 0) : -1,
                             (uint32_t)c.num("count", 1),
                             (int)c.num("timeout", (uint64_t)s.step_ms()),
                             c.has("aid") ? (int)c.num("aid", 0) : -1);
    case op::UMAC_RECOVERY_SETUP: return s.umac_recovery_setup((uint32_t)c.num("size", 12));
    case op::UMAC_RECOVERY_START: return s.umac_recovery_start(c.num("initiator", 1) != 0, c.num("dbg_hang", 0) != 0);
    case op::PDEV_MAC_CONFIG: return s.pdev_mac_config();
    case op::PDEV_TPC_STATS: return s.pdev_tpc_stats((uint32_t)c.num("pdev", 1));
    case op::DDMA_RING:
        return s.ddma_ring((uint32_t)arg(0, 0),
                           (uint32_t)c.num("pdev", 1),
                           (uint32_t)c.num("elems", 64),
                           (uint32_t)c.num("per-event", 1),
                           (uint32_t)c.num("timeout", 10));
    case op::VDEV_SPECTRAL:
        return s.vdev_spectral(
            (uint32_t)arg(0, 0), c.args.size() > 1 ? c.args[1].word : "", (uint32_t)c.num("mode", 0));
    case op::PDEV_FIPS: {
        // Both byte strings are optional; a missing one comes back empty. len= is passed
        // separately so that a script can state a length of its own choosing.
        auto bytes_of = [&](size_t i) {
            std::vector<uint8_t> b;
            const std::string h = i < c.args.size() ? c.args[i].word : "";
            for (size_t k = 0; k + 1 < h.size(); k += 2)
                b.push_back((uint8_t)std::stoul(h.substr(k, 2), nullptr, 16));
            return b;
        };
        return s.pdev_fips((uint32_t)c.num("pdev", 1),
                           (uint32_t)c.num("engine", 0),
                           bytes_of(0),
                           bytes_of(1),
                           c.has("len") ? std::optional<uint32_t>((uint32_t)c.num("len", 0)) : std::nullopt);
    }
    case op::RTT_REQUEST: {
        host::rtt::meas_req r;
        r.req_id = (uint32_t)c.num("req", 1);
        r.ch.mhz = (uint32_t)c.num("freq", 0);
        // The measurement runs on a 20 MHz channel description, whose centre is the channel
        // itself.
        r.ch.center_freq1 = r.ch.mhz;
        /* a DFS channel: the initiator dwells for a beacon first */
        if (c.num("dfs", 0) != 0)
            r.ch.info |= 1u << 10;
        const std::string frame = c.word("frame", "qos-null");
        // The options of the command apply to each address of the list alike. Peers that need
        // different settings take separate requests.
        for (const auto &m : c.args[1].macs) {
            host::rtt::peer p;
            std::copy(m.begin(), m.end(), p.mac.begin());
            // Words other than "null" and "ftm" select a QoS null frame, 1, which is also the
            // default.
            p.frame_type = frame == "null" ? 0u : frame == "ftm" ? 2u : 1u;
            p.num_meas = (uint32_t)c.num("count", 5);
            /* per-frame reports without channel captures unless asked */
            p.report_type = (uint32_t)c.num("report", 1);
            p.timeout_ms = (uint32_t)c.num("timeout", 100);
            p.bw = (uint32_t)c.num("bw", 0);
            const std::string pre = c.word("preamble", "legacy");
            p.preamble = pre == "he" ? 3u : pre == "vht" ? 2u : pre == "ht" ? 1u : 0u;
            /* an FTM peer's parameters: ASAP, LCI and civic requests, the
             * number-of-bursts exponent, burst duration and period */
            p.meas_params1 = ((uint32_t)c.num("asap", 0) & 1u) | ((uint32_t)c.num("lci", 0) & 1u) << 1 |
                             ((uint32_t)c.num("civic", 0) & 1u) << 2 | ((uint32_t)c.num("bursts", 0) & 0xFu) << 4 |
                             ((uint32_t)c.num("duration", 11) & 0xFu) << 8 |
                             ((uint32_t)c.num("period", 0) & 0xFFFFu) << 12;
            /* 802.11az: the sub-type and security mode in meas_params2,
             * the times in the peer's words 9 to 12 */
            const std::string az = c.word("az", "");
            if (!az.empty()) {
                // "tb" is sub-type 2 and any other word sub-type 1, with the two security bits
                // above it: az=tb secure=1 gives 6. For a peer without az= this word and the four
                // times after it keep their initial values.
                p.meas_params2 = (az == "tb" ? 2u : 1u) | ((uint32_t)c.num("secure", 0) & 3u) << 2;
                p.az[0] = (uint32_t)c.num("min", 100);
                p.az[1] = (uint32_t)c.num("max", 100);
                p.az[2] = (uint32_t)c.num("tb-period", 10);
                p.az[3] = (uint32_t)c.num("tb-duration", 20);
            }
            /* the initiator's chains (peer word 13): the transmit and
             * receive chain to start on, the frames per chain */
            const uint32_t chain = (uint32_t)c.num("chain", 0) & 0xFFu;
            // The same starting chain is used for transmitting and receiving, in the two low
            // bytes, and the frames per chain go into the third. chain=1 with chain-iter=2 gives
            // 0x020101. This word is written for all frame types, not just for 802.11az.
            p.az[4] = chain | chain << 8 | ((uint32_t)c.num("chain-iter", 0) & 0xFFu) << 16;
            r.peers.push_back(p);
        }
        return s.rtt_request((uint32_t)c.num("client", 0), (uint32_t)arg(0, 0), r);
    }
    case op::RTT_WAIT: return s.rtt_wait_reports();
    case op::RTT_UT: {
        std::vector<uint32_t> words;
        for (size_t i = 1; i < c.args.size(); i++)
            words.push_back((uint32_t)arg(i, 0));
        return s.rtt_ut((uint32_t)arg(0, 0), words);
    }
    case op::RTT_CANCEL: {
        namespace rtt = host::rtt;
        const uint32_t req = (uint32_t)arg(0, 0);
        return s.rtt_send((uint32_t)c.num("client", 0),
                          rtt::message({rtt::head(rtt::SUB_CANCEL, 0xFFFF), {rtt::TAG_CANCEL, {req}}}),
                          "rtt cancel " + std::to_string(req),
                          true);
    }
    case op::PASN_STATUS: {
        host::pasn_status e;
        std::copy(c.args[1].mac, c.args[1].mac + 6, e.peer.begin());
        e.status = (uint32_t)c.num("status", 0);
        static const uint8_t none[6] = {};
        const uint8_t *self = c.mac("self", none);
        std::copy(self, self + 6, e.self.begin());
        return s.plain_cmd(host::WMI_HOST_CMD_RTT_PASN_AUTH_STATUS,
                           host::wmi_pasn_status_tlvs({e}),
                           "pasn status: vdev " + std::to_string(arg(0, 0)) + " status " + std::to_string(e.status));
    }
    case op::PASN_DEAUTH: {
        std::array<uint8_t, 6> m{};
        std::copy(c.args[1].mac, c.args[1].mac + 6, m.begin());
        return s.plain_cmd(host::WMI_HOST_CMD_RTT_PASN_DEAUTH,
                           host::wmi_pasn_deauth_tlvs((uint32_t)arg(0, 0), m),
                           "pasn deauth: vdev " + std::to_string(arg(0, 0)));
    }
    case op::DFS_PHYERR_OFFLOAD: {
        const uint32_t pdev = (uint32_t)c.num("pdev", 0);
        return s.plain_cmd(host::WMI_HOST_CMD_DFS_PHYERR_OFFLOAD,
                           host::wmi_dfs_phyerr_offload_tlvs(pdev),
                           "dfs phyerr-offload: pdev " + std::to_string(pdev));
    }
    case op::BA_NEG: {
        const std::string kind = c.args[0].word;
        // "resp", "addba", "delba" and "manual" are named, and what remains is sent as a request.
        const uint32_t id = kind == "manual"  ? host::WMI_HOST_CMD_BA_MANUAL
                            : kind == "addba" ? host::WMI_HOST_CMD_BA_ADDBA
                            : kind == "delba" ? host::WMI_HOST_CMD_BA_DELBA
                            : kind == "resp"  ? host::WMI_HOST_CMD_BA_RESP
                                              : host::WMI_HOST_CMD_BA_REQ;
        std::array<uint8_t, 6> m{};
        std::copy(c.args[2].mac, c.args[2].mac + 6, m.begin());
        // One field of the body has two meanings: a status in a response and a reason in all the
        // others. So status= is read only for "resp" and reason= only for the rest.
        const uint32_t value2 =
            id == host::WMI_HOST_CMD_BA_RESP ? (uint32_t)c.num("status", 0) : (uint32_t)c.num("reason", 0);
        return s.plain_cmd(
            id,
            host::wmi_ba_neg_tlvs(
                (uint32_t)arg(1, 0), m, (uint32_t)c.num("tid", 0), value2, (uint32_t)c.num("initiator", 1)),
            "ba " + kind + ": vdev " + std::to_string(arg(1, 0)) + " tid " + std::to_string(c.num("tid", 0)));
    }
    case op::TXBF_CONFIG:
        return s.plain_cmd(host::WMI_HOST_CMD_TXBF_CONFIG,
                           host::wmi_txbf_config_tlvs((uint32_t)arg(0, 0), (uint32_t)arg(1, 0)),
                           "txbf config: id " + std::to_string(arg(0, 0)) + " value " + std::to_string(arg(1, 0)));
    case op::REGDB_COUNTRY: {
        uint32_t type = 2, value = (uint32_t)c.num("domain", 0);
        if (!c.args.empty()) {
            const std::string &w = c.args[0].word;
            // Two letters are a country code, type 0, packed with the first letter in the low
            // byte: "US" becomes 0x5355. Everything else is read as a number, type 1, so "840"
            // becomes 0x348. The casts matter because isalpha is undefined for negative char
            // values.
            if (w.size() == 2 && std::isalpha((unsigned char)w[0]) && std::isalpha((unsigned char)w[1])) {
                type = 0;
                value = (uint32_t)(uint8_t)w[0] | (uint32_t)(uint8_t)w[1] << 8;
            } else {
                type = 1;
                value = (uint32_t)std::strtoul(w.c_str(), nullptr, 0);
            }
        }
        // type= replaces the type found above but leaves the value as it was derived. It comes
        // after the branches because their choice is its default.
        type = (uint32_t)c.num("type", type);
        const uint32_t pdev = (uint32_t)c.num("pdev", 0);
        return s.plain_cmd(
            host::WMI_HOST_CMD_SET_INIT_COUNTRY,
            host::wmi_set_init_country_tlvs(pdev, type, value),
            "regdb country: pdev " + std::to_string(pdev) + " type " + std::to_string(type) + " value 0x" + [&] {
                // std::to_string prints decimal only, hence the small formatter for the
                // hexadecimal value in the step's text.
                char b[16];
                std::snprintf(b, sizeof b, "%x", value);
                return std::string(b);
            }());
    }
    case op::AFC_RESPONSE: {
        host::afc_response r;
        // The answer belongs to the request the session saw last unless the script names another,
        // which lets a script answer a wrong or outdated id on purpose.
        r.response_id = (uint32_t)c.num("request", s.afc_request_id());
        r.serv_code = (uint32_t)c.num("status", 0);
        r.ttl = (uint32_t)c.num("ttl", r.ttl);
        std::string why;
        if (!host::afc_response_parse_lists(c.word("ranges", ""), c.word("channels", ""), r, &why))
            return step_result::fail("afc response: " + why);
        std::vector<uint8_t> bytes = host::afc_response_bytes(r);
        // Pads the response with zeros to the size of the whole region, so that a short response
        // written after a longer one leaves none of the old bytes behind.
        bytes.resize(host::WMI_HOST_AFC_REGION_BYTES, 0);
        // The data has to be in place before the command below announces it. If the write fails
        // the command is not sent, and the image is not told to read something that is not there.
        if (step_result w = s.afc_write(bytes); !w.ok)
            return w;
        const uint32_t pdev = (uint32_t)c.num("pdev", 1);
        return s.plain_cmd(host::WMI_HOST_CMD_AFC,
                           host::wmi_afc_cmd_tlvs(pdev, host::WMI_HOST_AFC_SERV_RESP_READY),
                           "afc response: id " + std::to_string(r.response_id) + " " + std::to_string(r.ranges.size()) +
                               " ranges " + std::to_string(r.groups.size()) + " channel groups");
    }
    case op::AFC_RESET:
    case op::AFC_CLEAR: {
        const uint32_t pdev = (uint32_t)c.num("pdev", 1);
        const bool reset = c.op == op::AFC_RESET;
        return s.plain_cmd(host::WMI_HOST_CMD_AFC,
                           host::wmi_afc_cmd_tlvs(pdev, reset ? host::WMI_HOST_AFC_RESET : host::WMI_HOST_AFC_CLEAR),
                           reset ? "afc reset" : "afc clear");
    }
    case op::DFS_FILTER: {
        // The filter commands have consecutive ids and the script counts from 1, so filter 1 is
        // the first id itself.
        const uint32_t n = (uint32_t)arg(0, 1);
        return s.plain_cmd(host::WMI_HOST_CMD_DFS_FILTER_FIRST + n - 1u,
                           host::wmi_dfs_filter_tlvs(0),
                           "dfs filter " + std::to_string(n));
    }
    case op::PDEV_DFS_TEST:
        return s.module_test(host::WMI_HOST_UT_MODULE_DFS, 0, {0u, (uint32_t)arg(0, 0), (uint32_t)arg(1, 0)});
    case op::TDMA_ADD:
    case op::TDMA_REMOVE: {
        host::tdma_schedule t;
        t.pdev_id = (uint32_t)arg(0, 1);
        // Removal is the same command with the schedule word 255. No id or timing is read in that
        // case, and those fields keep their initial values.
        if (c.op == op::TDMA_REMOVE) {
            t.word = 255;
        } else {
            t.id = (uint32_t)arg(1, 0);
            t.word = (uint32_t)c.num("mode", 0);
            t.start_s = (uint32_t)c.num("start", 0);
            t.repeat = (uint32_t)c.num("repeat", 0);
            t.duration_ms = (uint32_t)c.num("duration", 100);
            t.interval_ms = (uint32_t)c.num("interval", 1000);
            const std::string slots = c.has("slots") ? c.opts.at("slots").word : "";
            size_t pos = 0;
            // Up to four slots of the form B:H1:H2, separated by commas; a fifth is not read.
            // "6:10:20,3" fills slot 0 with 6, 10 and 20 and slot 1 with 3, 0 and 0, since parts
            // that are missing count as zero.
            for (uint32_t i = 0; i < 4 && pos < slots.size(); i++) {
                size_t end = slots.find(',', pos);
                const std::string one = slots.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
                unsigned long v[3] = {0, 0, 0};
                size_t at = 0;
                // Reads up to three numbers of one slot, in base 0 and so also in hexadecimal. The
                // loop ends at the last colon, after which v keeps its zeros.
                for (int k = 0; k < 3 && at <= one.size(); k++) {
                    const size_t colon = one.find(':', at);
                    v[k] = std::strtoul(
                        one.substr(at, colon == std::string::npos ? std::string::npos : colon - at).c_str(),
                        nullptr,
                        0);
                    if (colon == std::string::npos)
                        break;
                    at = colon + 1;
                }
                t.b[i] = (uint8_t)v[0];
                t.h1[i] = (uint16_t)v[1];
                t.h2[i] = (uint16_t)v[2];
                if (end == std::string::npos)
                    break;
                pos = end + 1;
            }
        }
        return s.plain_cmd(host::WMI_HOST_CMD_TDMA_SCHEDULE,
                           host::wmi_tdma_schedule_tlvs(t),
                           "tdma: pdev " + std::to_string(t.pdev_id) + " schedule word " + std::to_string(t.word) +
                               " id " + std::to_string(t.id));
    }
    case op::RTT_CAPS: {
        namespace rtt = host::rtt;
        return s.rtt_send((uint32_t)c.num("client", 0),
                          rtt::message({rtt::head(rtt::SUB_CAP_REQ, 1), {rtt::TAG_CAP_REQ, {0x00000001, 0}}}),
                          "rtt caps",
                          true);
    }
    case op::RTT_LCI: {
        namespace rtt = host::rtt;
        // The three arguments go into words 0, 2 and 4 of the record. The words between them and
        // the rest stay 0, so their number and order must be kept.
        return s.rtt_send(
            (uint32_t)c.num("client", 0),
            rtt::message({rtt::head(rtt::SUB_LCI_CFG, 1),
                          {rtt::TAG_LCI,
                           {(uint32_t)arg(0, 0), 0, (uint32_t)arg(1, 0), 0, (uint32_t)arg(2, 0), 0, 0, 0, 0, 0, 0}}}),
            "rtt lci",
            false);
    }
    case op::RTT_CIVIC: {
        namespace rtt = host::rtt;
        const std::string text = c.args[0].word;
        // A record of fixed size: one length byte, then the text, then zeros up to 260 bytes,
        // which make 65 words. The text may have at most 255 characters, the most the length byte
        // can state.
        std::vector<uint8_t> b(260, 0);
        b[0] = (uint8_t)text.size();
        std::copy(text.begin(), text.end(), b.begin() + 1);
        std::vector<uint32_t> words;
        // Packs the bytes low byte first. "Hi" becomes 0x00694802: length 2, then 0x48 and 0x69.
        // The cast on the fourth byte keeps the shift by 24 out of the sign bit of an int.
        for (size_t i = 0; i < b.size(); i += 4)
            words.push_back(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | (uint32_t)b[i + 3] << 24);
        return s.rtt_send((uint32_t)c.num("client", 0),
                          rtt::message({rtt::head(rtt::SUB_CIVIC_CFG, 1), {rtt::TAG_CIVIC, words}}),
                          "rtt civic \"" + text + "\"",
                          false);
    }
    case op::RTT_RESPONDER: {
        namespace rtt = host::rtt;
        const bool on = c.args[1].word == "on";
        // The third word is a disable flag, hence 0 for on and 1 for off. The final argument
        // follows the same switch, so the off form is sent differently from the on form.
        return s.rtt_send((uint32_t)c.num("client", 0),
                          rtt::message({rtt::head(rtt::SUB_STA_RESP, 1),
                                        {rtt::TAG_STA_RESP,
                                         {0, 0, on ? 0u : 1u, (uint32_t)c.num("seconds", 60), 0, 0, 0, 0, 0, 0, 0}}}),
                          std::string("rtt responder ") + (on ? "on" : "off"),
                          on);
    }
    case op::RTT_CONFIG: {
        namespace rtt = host::rtt;
        return s.rtt_send((uint32_t)c.num("client", 0),
                          rtt::message({rtt::head(rtt::SUB_CFG_PARAM, 1),
                                        {rtt::TAG_CFG_PARAM,
                                         {(uint32_t)arg(0, 0), (uint32_t)arg(1, 0), 0, (uint32_t)c.num("bits", 32)}}}),
                          "rtt config " + std::to_string(arg(0, 0)),
                          false);
    }
    case op::RTT_DDMA: {
        namespace rtt = host::rtt;
        const bool on = c.args[1].word == "on";
        const uint32_t mode = (uint32_t)arg(0, 0);
        // Bit 4 switches on and the mode lies below it: mode 2 gives 0x12 for on and 0x02 for off.
        return s.rtt_send(
            (uint32_t)c.num("client", 0),
            rtt::message({rtt::head(rtt::SUB_DDMA_CFG, 1), {rtt::TAG_DDMA_CFG, {mode | (on ? 0x10u : 0u)}}}),
            "rtt ddma " + std::to_string(mode) + (on ? " on" : " off"),
            true);
    }
    case op::FTM_RAW: {
        std::vector<host::tlv2_parm> parms;
        // Options whose name starts with a digit are parameters by id, such as 384=1. The others,
        // pdev= and phy=, steer the command and are read in the call below.
        for (const auto &[key, v] : c.opts) {
            if (key.empty() || key[0] < '0' || key[0] > '9')
                continue;
            host::tlv2_parm p;
            std::string why;
            if (!host::tlv2_parm_parse((uint32_t)std::stoul(key), v.word, p, &why))
                return step_result::fail(why);
            parms.push_back(std::move(p));
        }
        return s.ftm_raw((uint32_t)arg(0, 0),
                         parms,
                         c.has("pdev") ? std::optional<uint32_t>((uint32_t)c.num("pdev", 0)) : std::nullopt,
                         (uint8_t)c.num("phy", 0));
    }
    case op::FTM_AWAIT: {
        uint32_t code = 0;
        std::string why;
        if (!host::ftm_cmd_code(c.args[0].word, code, &why))
            return step_result::fail(why);
        // A reply code of 0 means the command has none. Waiting for it could only run into the
        // timeout, so the step is refused at once with a clear reason.
        if (host::ftm_reply_code(code) == 0)
            return step_result::fail("ftm await " + c.args[0].word + ": the command has no reply");
        return s.ftm_await(host::ftm_reply_code(code));
    }
    case op::FTM_BDF_READ: return s.ftm_bdf_image(c.args[0].word, false, c.word("save", ""));
    case op::FTM_BDF_WRITE: return s.ftm_bdf_image(c.args[0].word, true);
    case op::FTM_TPC_SWEEP: {
        /* The start command's fields by parameter id: PHY id, scheme,
         * user chain mask, band. */
        const std::pair<uint32_t, uint32_t> fields[] = {{1, (uint32_t)c.num("phy", 0)},
                                                        {384, (uint32_t)c.num("scheme", 0)},
                                                        {388, (uint32_t)c.num("chains", 1)},
                                                        {42, (uint32_t)c.num("band", 0)}};
        std::vector<host::tlv2_parm> parms;
        // Each entry becomes a parameter with a single value. The options have defaults, so all
        // four fields are sent each time.
        for (const auto &[id, v] : fields)
            parms.push_back({id, 0, {v}, {}});
        return s.ftm_tpc_sweep(c.args[0].word, parms, (uint32_t)c.num("max", 200));
    }
    case op::FTM_CMD: {
        uint32_t code = 0;
        std::string why;
        if (!host::ftm_cmd_code(c.args[0].word, code, &why))
            return step_result::fail(why);
        std::vector<host::tlv2_parm> parms;
        if (c.args.size() > 1) {
            /* ftm utf SUB A1 ...: the sub-command and the argument words. */
            if (code != host::FTM_HOST_UTF_CODE)
                return step_result::fail("ftm " + c.args[0].word + ": words after the name are for utf only");
            // The short form and the named form would fill the same two parameters. Refusing the
            // mixture avoids sending either of them twice.
            if (c.has("cmd") || c.has("args"))
                return step_result::fail("ftm utf: SUB and A1 ... stand for cmd= and args=; give one form");
            // "ftm utf 5 1 2" makes sub-command 5 with the argument words 1 and 2. With no words
            // after the sub-command the second parameter is left out and not sent empty.
            parms.push_back({host::FTM_HOST_UTF_CMD, 0, {(uint32_t)arg(1, 0)}, {}});
            std::vector<uint32_t> words;
            for (size_t i = 2; i < c.args.size(); i++)
                words.push_back((uint32_t)arg(i, 0));
            if (!words.empty())
                parms.push_back({host::FTM_HOST_UTF_ARGS, 0, words, {}});
        }
        for (const auto &[key, v] : c.opts) {
            uint32_t id = 0;
            // These two address the command and are not fields of it; they are read at the end.
            // Every other name has to be a field of this command, so a misspelt one stops the step
            // instead of being ignored.
            if (key == "pdev" || key == "phy-sel")
                continue;
            host::tlv2_parm p;
            // The name is turned into an id first and the value is parsed for that id, so the
            // order of the two calls is fixed. Whichever fails leaves its message in why.
            if (!host::ftm_field_id(code, key, id, &why) || !host::tlv2_parm_parse(id, v.word, p, &why))
                return step_result::fail(why);
            parms.push_back(std::move(p));
        }
        return s.ftm_raw(code,
                         parms,
                         c.has("pdev") ? std::optional<uint32_t>((uint32_t)c.num("pdev", 0)) : std::nullopt,
                         (uint8_t)c.num("phy-sel", 0),
                         true);
    }
    case op::PDEV_CHAN_INFO: return s.pdev_chan_info((uint32_t)c.num("pdev", 1));
    case op::PDEV_ANI_LEVEL: return s.pdev_ani_level((uint32_t)c.num("pdev", 1), c.num("cck", 0) != 0);
    case op::PDEV_RESTART:
        return s.pdev_restart((uint32_t)arg(0, 0),
                              (uint32_t)c.num("freq", 5200),
                              (uint32_t)c.num("phymode", 12),
                              (uint32_t)c.num("status", 0));
    case op::DATA_ARP: {
        const uint32_t action = expected_release(c);
        const uint32_t count = (uint32_t)c.num("count", 1);
        // A run of several frames has its own call, which takes the number that may be lost.
        // reason= has an effect only on the single frame, where its presence is passed beside its
        // value so that reason=0 can be asked for.
        if (count > 1)
            return s.data_arp_run((uint32_t)arg(0, 0),
                                  c.args[1].mac,
                                  c.args[2].mac,
                                  action,
                                  (uint8_t)c.num("target", 20),
                                  count,
                                  (uint32_t)c.num("lost", 0));
        return s.data_arp((uint32_t)arg(0, 0),
                          c.args[1].mac,
                          c.args[2].mac,
                          action,
                          c.has("reason"),
                          (uint32_t)c.num("reason", 0),
                          (uint8_t)c.num("target", 20));
    }
    case op::DATA_UDP: {
        // Unlike the ARP and DHCP steps, which expect a drop by default, a UDP run expects its
        // frames to be completed. So expected_release() is consulted only when expect= is given.
        const uint32_t action = c.has("expect") ? expected_release(c) : (uint32_t)session::ARP_COMPLETED;
        return s.data_udp_run((uint32_t)arg(0, 0),
                              c.args[1].mac,
                              c.args[2].mac,
                              action,
                              (uint32_t)c.num("count", 1),
                              (uint32_t)c.num("lost", 0),
                              (uint32_t)c.num("tid", 0));
    }
    case op::DATA_DHCP: {
        const uint32_t action = expected_release(c);
        return s.data_dhcp((uint32_t)arg(0, 0),
                           c.args[1].mac,
                           c.args[2].mac,
                           action,
                           c.has("reason"),
                           (uint32_t)c.num("reason", 0),
                           c.num("server", 0) != 0);
    }
    // The argument is in milliseconds and --seconds in seconds, hence the factor: with --seconds 3
    // a bare "sleep" waits 3000 ms.
    case op::SLEEP: return s.sleep((int)arg(0, (uint64_t)o_.seconds * 1000));
    case op::PDEV_DPD_STATUS: return s.pdev_dpd_status((uint32_t)c.num("pdev", 1));
    case op::BT_ON: {
        // version= holds the major number in the upper byte and the minor in the lower, 9 and 1 by
        // default. major= and minor= each replace their half, so version=0x0502 minor=3 gives 5
        // and 3.
        const uint64_t ver = c.num("version", 9u << 8 | 1u);
        std::vector<uint8_t> caps;
        const std::string h = c.has("caps") ? c.opts.at("caps").word : "21";
        for (size_t k = 0; k + 1 < h.size(); k += 2)
            caps.push_back((uint8_t)std::stoul(h.substr(k, 2), nullptr, 16));
        return s.bt_on((uint8_t)c.num("major", ver >> 8 & 0xFFu), (uint8_t)c.num("minor", ver & 0xFFu), caps);
    }
    case op::PEER_CFR: {
        host::wmi_peer_cfr r;
        r.vdev_id = (uint32_t)arg(0, 0);
        std::copy(c.args[1].mac, c.args[1].mac + 6, r.mac.begin());
        // "on" starts the capture, and any other word sends the request that ends it.
        r.request = c.args[2].word == "on" ? 1u : 0u;
        r.period_ms = (uint32_t)c.num("period", 0);
        r.method = (uint32_t)c.num("method", 0);
        r.bandwidth = (uint32_t)c.num("bw", 0);
        return s.plain_cmd(host::WMI_HOST_CMD_PEER_CFR,
                           host::wmi_peer_cfr_tlvs(r),
                           "peer cfr: vdev " + std::to_string(r.vdev_id) + (r.request != 0 ? " on" : " off"));
    }
    case op::CFR_FILTER: {
        host::wmi_cfr_filter f;
        f.pdev_id = (uint32_t)c.num("pdev", 0);
        f.filter_type = (uint32_t)c.num("type", 0);
        f.interval = (uint32_t)c.num("interval", 0);
        f.duration = (uint32_t)c.num("duration", 0);
        f.group_bitmap = (uint32_t)c.num("bitmap", 0);
        // The command carries one group at most. Without group= the list is empty and only the
        // filter's general fields are sent, including the bitmap as the script gave it.
        if (c.has("group")) {
            static const uint8_t none[6] = {};
            host::wmi_cfr_group g;
            g.id = (uint32_t)c.num("group", 0);
            g.valid_mask = (uint32_t)c.num("mask", 0);
            const uint8_t *ta = c.mac("ta", none), *ra = c.mac("ra", none);
            std::copy(ta, ta + 6, g.ta.begin());
            std::copy(ra, ra + 6, g.ra.begin());
            // Full masks make every bit of the two addresses count in a comparison.
            g.ta_mask.fill(0xFF);
            g.ra_mask.fill(0xFF);
            g.bw_nss = (uint32_t)c.num("bwnss", 0);
            g.mgmt = (uint32_t)c.num("mgmt", 0);
            g.ctrl = (uint32_t)c.num("ctrl", 0);
            g.data = (uint32_t)c.num("data", 0);
            f.groups.push_back(g);
        }
        return s.plain_cmd(host::WMI_HOST_CMD_CFR_FILTER,
                           host::wmi_cfr_filter_tlvs(f),
                           "cfr filter: pdev " + std::to_string(f.pdev_id) + " type " + std::to_string(f.filter_type) +
                               " groups " + std::to_string(f.groups.size()));
    }
    case op::BT_OFF: return s.bt_off();
    case op::BT_LINK: {
        const std::string prof = c.word("profile", "a2dp");
        static const std::pair<const char *, uint32_t> k_profiles[] = {{"acl", 1},
                                                                       {"a2dp", 2},
                                                                       {"hid", 3},
                                                                       {"acl_b", 4},
                                                                       {"hfp", 5},
                                                                       {"sco", 7},
                                                                       {"aptx_ll", 8},
                                                                       {"rvp", 9},
                                                                       {"le", 16},
                                                                       {"le_audio", 18}};
        uint32_t type = 2;
        // A profile name the table does not hold leaves type at 2, the same as "a2dp". A profile
        // without a name is reached with type=, which is applied afterwards and so wins over the
        // name.
        for (const auto &[name, t] : k_profiles)
            if (prof == name)
                type = t;
        if (c.has("type"))
            type = (uint32_t)c.num("type", 0);
        // "down" is sent as state 0 and every other word as state 2.
        return s.bt_link((uint8_t)arg(0, 0),
                         (uint8_t)type,
                         c.word("state", "up") == "down" ? 0u : 2u,
                         (uint8_t)c.num("role", 0),
                         (uint16_t)c.num("interval", 0));
    }
    case op::BT_SCHED:
        return s.bt_sched((uint8_t)arg(0, 0),
                          (uint8_t)c.num("prio", 100),
                          (uint32_t)c.num("start", 0),
                          (uint32_t)c.num("len", 0),
                          (uint32_t)c.num("period", 0));
    case op::BT_LE:
        return s.bt_le((uint8_t)arg(0, 0),
                       (uint8_t)c.num("op", 16),
                       (uint8_t)c.num("role", 0),
                       (uint8_t)c.num("interval", 0),
                       (uint16_t)c.num("h1", 0),
                       (uint16_t)c.num("h2", 0),
                       (uint16_t)c.num("h3", 0));
    case op::BT_STATUS:
        return s.bt_status(
            (uint8_t)arg(0, 0), (uint8_t)c.num("op", 0), (uint8_t)c.num("state", 1), (uint8_t)c.num("kind", 0));
    case op::BT_ACTIVITY: return s.bt_activity((uint8_t)arg(0, 0), c.args[1].word == "on");
    case op::BT_RESET: return s.bt_reset();
    case op::BT_OVERFLOW: return s.bt_overflow();
    case op::BT_GPM: {
        std::vector<uint8_t> b;
        const std::string h = c.args.size() > 2 ? c.args[2].word : "";
        for (size_t k = 0; k + 1 < h.size(); k += 2)
            b.push_back((uint8_t)std::stoul(h.substr(k, 2), nullptr, 16));
        return s.bt_gpm((uint8_t)arg(0, 0), (uint8_t)arg(1, 0), b);
    }
    case op::BT_CAL: return s.bt_gpm(0, 0, {});
    // BT_CAL, BT_ASD and BT_LEVEL are short names for messages that BT_GPM could also send, with
    // the two leading numbers fixed.
    case op::BT_ASD: return s.bt_gpm(0x0C, 0x41, {(uint8_t)arg(0, 0)});
    case op::BT_LEVEL: return s.bt_gpm(0x0C, 0x33, {(uint8_t)arg(0, 0), (uint8_t)arg(1, 0)});
    case op::BT_EXPECT: return s.bt_expect((uint8_t)arg(0, 0), c.opts, (int)c.num("timeout", (uint64_t)s.step_ms()));
    case op::CLOCK_STOP: return s.clock_stand(true);
    case op::CLOCK_RUN: return s.clock_stand(false);
    case op::CLOCK_STEP: return s.clock_step((uint32_t)arg(0, 0), (uint32_t)c.num("count", 1));
    case op::AIR_BEACONS:
        return s.air_beacons((uint32_t)arg(0, 0), (uint32_t)c.num("count", 5), (uint32_t)c.num("slots", 1));
    case op::AIR_PROBE: return s.air_probe(c.args[0].mac, c.word("ssid", ""));
    }
    // Each case returns, so control arrives here only for an operation without a case.
    return step_result::fail("a command this runner does not know");
}

// Used for the first session and again after an image restart. Every session needs the air socket
// and the relay, so both are attached here and not at the call sites. The session refers to the
// runner's link, options, console and clock and must not outlive them.
std::unique_ptr<session> runner::new_session()
{
    auto s = std::make_unique<session>(link_, o_, con_, clk_);
    s->set_air_socket(sock_);
    s->set_air_relay(relay_);
    return s;
}

// Collects the commands restart_image() replays. run() calls it only for commands that passed, so
// a bring-up that failed is not repeated on the new image.
void runner::keep_bring_up(const host::script_cmd &c)
{
    using op = host::script_op;
    // Just the commands that bring the image up and put it into its multi-link group. Vdevs, peers
    // and the like are not replayed; after a restart the script creates them again itself.
    if (c.op != op::WLAN_UP && c.op != op::WMI_INIT && c.op != op::WMI_RECOVERY_MODE && c.op != op::MLO_SETUP &&
        c.op != op::MLO_READY)
        return;
    // One entry per kind of command. A repeated one replaces the text in its old place, so the
    // order of the first bring-up is kept: WLAN up, init, then init with other options gives two
    // entries, WLAN up and the later init.
    for (host::script_cmd &k : bring_up_)
        if (k.op == c.op) {
            k = c;
            return;
        }
    bring_up_.push_back(c);
}

// Ends the session, starts the image again and repeats the bring-up. The caller's pointer tells
// how far it came: the early refusals leave the old session in place, a failure between the reset
// and new_session() leaves a null pointer, and a failed replay leaves the new session.
step_result runner::restart_image(std::unique_ptr<session> &s, const host::script_cmd &c)
{
    // restart_ is a callback that is set only where an image can be started again. All three
    // refusals stand before anything is changed, so an interactive run can go on with the old
    // image afterwards.
    if (!restart_)
        return step_result::fail("\"image restart\" restarts one image of --mlo");
    if (c.image < 0)
        return step_result::fail("\"image restart\" restarts the image of link N: \"@N image restart\"");
    if (clk_.on())
        return step_result::fail("\"image restart\" does not run on the virtual clock");
    /* The old image's session ends here: what it brought so far counts,
     * and its binary log is kept beside the file the new image's goes to. */
    s->drain();
    // The totals live in the runner because the session is about to be destroyed. run() adds the
    // last session's share in the same way at its end.
    events_ += s->events();
    log_records_ += s->log_records();
    restarts_++;
    // The old log is written and renamed now, before the new session can write to the same path
    // and replace it. If the rename fails, the step still goes on, just without the note.
    if (s->log_records() > 0 && !o_.log.empty()) {
        (void)s->log_write();
        // restarts_ has been raised already, so each restart yields a name of its own and earlier
        // logs are not overwritten.
        const std::string kept = mlo_image_path(o_.log, (int)restarts_, "before-restart");
        if (std::rename(o_.log.c_str(), kept.c_str()) == 0)
            con_.note("== restart: the old image's binary log -> " + kept);
    }
    // The session must be gone before the image is replaced, since it works on the link that is
    // about to end. From here until new_session() there is none.
    s.reset();
    step_result r = restart_();
    if (!r.ok)
        return r;
    // The new image passes through the same two waits as the first one, with the same limits, but
    // inside this one step.
    r = wait_start_up();
    if (r.ok)
        r = connect();
    if (!r.ok)
        return step_result::fail("the new image: " + r.why);
    s = new_session();
    /* The new image comes up as the group's start brought up the old one. */
    for (const host::script_cmd &b : bring_up_) {
        con_.note("== restart: " + b.text);
        // Calls command() directly and not step(), so the replayed commands are not counted as
        // steps of the script. It also bypasses keep_bring_up(), which would change the list this
        // loop is walking over. blame() is applied by hand because step() is not there to do it.
        r = blame(command(*s, b));
        if (!r.ok)
            return step_result::fail("the new image's \"" + b.text + "\": " + r.why);
    }
    con_.note("== restart: the new image is up (" + std::to_string(bring_up_.size()) + " bring-up commands)");
    return step_result::pass();
}

// The whole conversation with one image: start-up, connection, then either the injection or the
// commands of src, and last the binary log. Every way out sets st_.done, which tells the rest of
// the program that the runner has finished; a new early return has to set it too.
void runner::run(command_source &src)
{
    // A failed start-up skips the connection, because || does not evaluate its second half. Either
    // failure is on record by then, as step() has booked it.
    if (!step("start-up", "", wait_start_up()) || !step("connect", "", connect())) {
        st_.done.store(true);
        return;
    }
    // With --inject-fatal the run consists of the injection alone; the script is not read and no
    // session is made.
    if (o_.inject) {
        step("fatal injection", "", inject());
        st_.done.store(true);
        return;
    }
    // step() reads this to decide whether a failure is shown at once.
    interactive_ = src.interactive;
    clk_.start();
    std::unique_ptr<session> s = new_session();
    // Called by the source while it waits for input, so that the session keeps being served. It
    // captures s by reference, which has two consequences: it must test for null, as a restart can
    // leave no session, and src must not call it after run() has returned.
    src.idle = [&s] {
        if (s)
            s->idle();
    };
    host::script_cmd c;
    bool all_passed = true;
    while (src.next(c)) {
        const std::string label = c.line == 0 ? "--crash-dump" : src.name + ":" + std::to_string(c.line);
        bool ok;
        // Read once, so that both tests below judge the same state even if an interrupt arrives
        // between them.
        const bool stopping = st_.interrupted.load() || st_.output_closed.load();
        // A restart is handled here and not in command(), because it replaces the session itself,
        // which command() only holds by reference.
        if (c.op == host::script_op::IMAGE_RESTART && !stopping) {
            ok = step(label, c.text, restart_image(s, c));
            if (!s)
                break;
        } else if ((st_.image_gone.load() && st_.stop_expected.load()) || stopping) {
            // The command is not sent. After an expected stop the reason is stated here; on an
            // interrupt or a closed output it stays empty and blame() supplies it. An image that
            // died unexpectedly does not come this way: its command is tried, fails, and is then
            // blamed on the stop.
            ok = step(label, c.text, step_result::fail(st_.image_gone.load() ? "the image has stopped" : ""));
        } else {
            step_result r = command(*s, c);
            if (r.ok)
                keep_bring_up(c);
            ok = step(label, c.text, r);
        }
        all_passed = all_passed && ok;
        // A script ends at its first failure, whereas an interactive session takes the next
        // command.
        if (!ok && !src.interactive)
            break;
        // Reads the flags afresh, since a command can run for a long time after they were tested
        // above.
        if (st_.interrupted.load() || st_.output_closed.load()) {
            // A stop that came while this step was ending is blamed on the
            // step it keeps from running, so that the run never passes
            // with the rest of its scenario left out.
            if (ok && !src.interactive && src.next(c))
                step(src.name + ":" + std::to_string(c.line), c.text, step_result::fail(""));
            break;
        }
    }
    /* A restart that failed before its new session leaves none. */
    if (!s) {
        st_.done.store(true);
        return;
    }
    // What the binary log brought is written even when the scenario did
    // not get as far as writing it; after a scenario that passed, with
    // every record the image logged up to its end.
    if (all_passed && !st_.image_gone.load() && !st_.interrupted.load() && !st_.output_closed.load())
        s->log_catch_up();
    // Takes in what is still waiting from the image, so that the decision about the log and the
    // totals below cover it.
    s->drain();
    // A log the scenario has written already is left alone, and without records no file is made.
    if (!s->log_written() && s->log_records() > 0)
        s->log_write();
    s->beacon_summary();
    // Added and not assigned, since the sessions that ended in a restart have put their share in
    // already.
    events_ += s->events();
    log_records_ += s->log_records();
    // Set last, so that whoever waits for it finds the log written and the totals complete.
    st_.done.store(true);
}

}  // namespace wlanhost
