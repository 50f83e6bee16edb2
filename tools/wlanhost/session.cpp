// The host driver's side of the conversation, one step at a time (see
// session.h).
#include "tools/wlanhost/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "host/air_dgram.h"
#include "host/bdf_image.h"
#include "host/bt_gpm.h"
#include "host/diag_host.h"
#include "host/ftm_host.h"
#include "host/htt_host.h"
#include "host/htt_host_ml_peer.h"
#include "host/htt_host_phy_debug.h"
#include "host/htt_host_rx_phy.h"
#include "host/rx_data_describe.h"
#include "host/wlan_ml_ie.h"
#include "host/wlan_rnr_ie.h"
#include "host/wmi_host_afc.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_beacon.h"
#include "host/wmi_host_cfr.h"
#include "host/wmi_host_coex.h"
#include "host/wmi_host_color.h"
#include "host/wmi_host_csa.h"
#include "host/wmi_host_dcs.h"
#include "host/wmi_host_ddma.h"
#include "host/wmi_host_dfs.h"
#include "host/wmi_host_featureset.h"
#include "host/wmi_host_fips.h"
#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_muedca.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_rate.h"
#include "host/wmi_host_regdb.h"
#include "host/wmi_host_scan.h"
#include "host/wmi_host_smps.h"
#include "host/wmi_host_stats.h"
#include "host/wmi_host_svc_class.h"
#include "host/wmi_host_thermal.h"
#include "host/wmi_host_trace.h"
#include "host/wmi_host_twt.h"
#include "host/wmi_host_ul_trig.h"
#include "host/wmi_host_unit_test.h"
#include "hw/hw_ext_chip.h"

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace wlanhost {

namespace {

/* What became of a frame the air carried to the radio, by the fate byte
 * of its AIR_RX report (hostlink.h). */
std::string air_fate_text(uint8_t fate)
{
    // The table is indexed by the fate byte itself, so its order is part of the link's protocol
    // and a new fate goes at the end. Entry 0 is the one on_other counts as an arrival; the others
    // are counted as misses under their own number. Fate 6, for example, reads "FCS error".
    static const char *const k_fate[] = {"arrived",
                                         "off channel",
                                         "not for this radio",
                                         "no receive buffer",
                                         "too short",
                                         "too long",
                                         "FCS error",
                                         "decrypt error",
                                         "replayed packet number"};
    if (fate < sizeof k_fate / sizeof k_fate[0])
        return k_fate[fate];
    // A fate past the table's nine entries still gets a text: fate 9 reads "of fate 9", so a
    // report with a newer fate is shown by number and does not index past the array.
    return "of fate " + std::to_string(fate);
}

/* The AIR_CAPTURE origins from this one on are control responses (a MAC's,
 * then a station's of the air: hostlink.h). */
constexpr uint8_t k_capture_origin_mac_response = 2;
constexpr uint32_t kClientId = 0x484F5354; /* "HOST": this host's unique id */
// 524288 bytes. wlan_up and pcie_up each take a block of this size from the memory shared with the
// image and name its address and size in the M3 request; an allocation that gives 0 ends the
// bring-up there.
constexpr uint32_t kM3Size = 512 * 1024;
constexpr uint32_t kModeMission = 0;
// This mode takes a path of its own: it exchanges the calibration data and ends with FW ready, and
// no HTC is connected in it. A later start in another mode then needs only the configuration and
// the mode request (up_after_cal).
constexpr uint32_t kModeCalibration = 7;
/* The calibration file the image's cal DB travels as, up (0x2A, 0x29) and down (0x27). */
constexpr uint8_t kCalDbFileId = 1;
/* The receive delivery point info this host gives a migrated primary link. */
constexpr uint32_t kHostPpeSrcBase = 0x100;
constexpr uint32_t kModeOff = 4;

/* The firmware mode as the service step names it. */
std::string mode_step(uint32_t mode)
{
    // The text becomes the name of the step in its notes and failures. Mode 7 is named by
    // fw_mode_step before it comes here, and mode 4 has its own literal in wlan_down and pcie_up,
    // so the default serves the remaining numbers, as "mode 5".
    switch (mode) {
    case kModeMission: return "mode 0 (mission)";
    case 1: return "mode 1 (factory test, packet generator)";
    case 2: return "mode 2 (host interface only)";
    default: return "mode " + std::to_string(mode);
    }
}
/* The device MAC address this host keeps for the radio (locally administered). */
constexpr uint8_t kHostMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x30};
// The value of the echo that send_quiet puts behind a command without an answer. The wait there
// goes by the event's id and not by this value, which serves to recognise the echo in a trace.
constexpr uint32_t kQuietEcho = 0x51E7EC40;
/* The echo values log_catch_up marks the log with (the low bits count). */
constexpr uint32_t kLogMarkEcho = 0x106E0000;
/* Receive buffers the image's HTT posts of its own once set-up completes:
 * the host's credits on the HTT endpoint. */
constexpr uint32_t kHttRxBufs = 8;
/* WMI control asks for 31 receive buffers. */
constexpr uint32_t kWmiRecvBufs = 31;
/* The PCIe-radio image's WMI receive buffers. */
constexpr uint32_t kPcieWmiRecvBufs = 8;
/* The receive buffers the PCIe-radio image posts for HTT: the host's
 * credits on the HTT endpoint. */
constexpr uint32_t kPcieHttRecvBufs = 4;
/* How long a flush's buffers still on their way to this side are waited
 * for once its completion has come. */
constexpr int kLogStragglerMs = 200;
/* Decoded log lines a session keeps in memory (the rest are in its spool). */
constexpr size_t kLogLinesKept = 4096;
// One command and one tag carry both recovery requests, and the first parameter word tells them
// apart: 102 makes the image assert at once (wmi_assert), 200 and up set the multi-link recovery
// mode (wmi_recovery_mode), so mode 1 travels as 201.
constexpr uint32_t kRecoveryTestCmd = 0x1D008;
constexpr uint16_t kRecoveryTestTag = 0x3C;
constexpr uint32_t kRecoveryAssertNow = 102;
constexpr uint32_t kRecoveryMloModeBase = 200;
/* Under --gdb a step waits a day: as good as for ever, and still a number. */
constexpr int kForeverMs = 24 * 3600 * 1000;
/* Steps of the standing clock "air beacons" makes before the first beacon
 * comes, and how long it waits for a beacon after each of them. */
constexpr uint32_t kBeaconLeadSteps = 3;
/* The image's counter: 19.2 MHz. */
constexpr uint64_t kImageTicksPerMs = 19200;
// Bounds the wait for one access point's beacon when an interval of the standing clock is cut into
// slots. The wait also ends as soon as the image has answered the step, so a slot without a beacon
// does not cost the whole time.
constexpr int kBeaconLeadMs = 2000;

const char *connect_status_name(uint8_t s)
{
    // Names the status byte of an HTC connect response. 0 is the one value that means success, and
    // htc_connect hands the number on to its callers, who compare it with 0. Status 2 has no text
    // of its own here and reads as a refusal by the service.
    switch (s) {
    case 0: return "connected";
    case 1: return "service not found";
    case 3: return "no endpoint left";
    default: return "refused by the service";
    }
}

std::string hex(uint32_t v)
{
    // The longest text is "0x" with eight digits and the closing zero, 11 bytes, so no 32-bit
    // value is cut.
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Whole seconds, rounded down: 1500 ms reads "1 s". pktlog_wait, whose time-out may be given in
// milliseconds, prints those itself when they are not a whole number of seconds.
std::string secs(int ms) { return std::to_string(ms / 1000) + " s"; }

const char *kind_name(uint8_t ctrl)
{
    switch (ctrl) {
    case 0: return "request";
    case 2: return "response";
    case 4: return "indication";
    default: return "unknown";
    }
}

/* "key=value" pairs of a service message's line, for --json: values run to
 * the next blank outside brackets and quotes. */
std::string wlfw_fields_json(const std::string &line)
{
    // Walks the described line from behind its first ": " and cuts it into pairs. For "x: a=1 b=[2
    // 3] c=\"d e\"" it gives a as the number 1, b as the text [2 3] and c as the text "d e" with
    // its quotes, since blanks inside brackets or quotes do not end a value.
    json_obj o;
    size_t colon = line.find(": ");
    // A line without ": " has no pairs: the cursor starts at the end, the loop does not run and
    // the result is an empty object.
    size_t at = colon == std::string::npos ? line.size() : colon + 2;
    while (at < line.size()) {
        size_t eq = line.find('=', at);
        size_t sp = line.find(' ', at);
        if (eq == std::string::npos)
            break;
        // A blank before the next '=' means that the word at the cursor has no value. It is
        // skipped, so that it does not become part of the following key: in "optional id=4" the
        // key is "id".
        if (sp != std::string::npos && sp < eq) {
            at = sp + 1;
            continue;
        }
        std::string key = line.substr(at, eq - at);
        // depth counts open brackets of both kinds together and quoted is toggled by each quote.
        // Brackets inside quotes are not counted, so a bracket in a text value cannot keep the
        // value open past its closing quote.
        int depth = 0;
        bool quoted = false;
        size_t end = eq + 1;
        for (; end < line.size(); end++) {
            char c = line[end];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '[' || c == '{'))
                depth++;
            else if (!quoted && (c == ']' || c == '}'))
                depth--;
            else if (!quoted && depth <= 0 && c == ' ')
                break;
        }
        std::string v = line.substr(eq + 1, end - eq - 1);
        // Up to nine digits become a JSON number, which keeps stoull far from overflow; ten digits
        // or more, hexadecimal text and negative numbers stay strings. "999999999" is a number and
        // "1000000000" a string, so a reader of the JSON must accept both for the same key.
        bool number = !v.empty() && v.size() < 10 && v.find_first_not_of("0123456789") == std::string::npos;
        if (number)
            o.num(key.c_str(), std::stoull(v));
        else
            o.str(key.c_str(), v);
        // Steps over the blank that ended the value. At the end of the line this is one past its
        // size, which ends the loop.
        at = end + 1;
    }
    return o.text();
}

void hex_lines(console &con, const uint8_t *p, size_t n)
{
    // One console line per 16 bytes, the last one shorter. A full line needs 8 characters of
    // prefix, at least four digits of offset, a blank and 48 characters of bytes, 61 in all, which
    // the 80-byte buffer holds with room for a longer offset.
    for (size_t off = 0; off < n; off += 16) {
        char b[80];
        int k = snprintf(b, sizeof b, "[raw]   %04zx ", off);
        for (size_t i = off; i < n && i < off + 16; i++)
            k += snprintf(b + k, sizeof b - (size_t)k, " %02x", p[i]);
        con.raw(b);
    }
}

}  // namespace

session::session(hostlink::peer &link, const options &o, console &con, vclock &clk)
    : link_(link), o_(o), con_(con), step_ms_(o.gdb_port != 0 ? kForeverMs : o.timeout_s * 1000), svc_(link),
      fw_(svc_, link.memory()), clk_(clk), log_(o.image)
{
    // The firmware service's client keeps a time-out of its own. It gets the session's step time,
    // so that "no answer within" in fw_step names the time that was really waited, also under a
    // debugger where the step time is a day.
    fw_.set_timeout(step_ms_);
    /* A long run's decoded log goes to a temporary file as it comes; memory
     * keeps only its last lines. */
    (void)log_.spool(kLogLinesKept);
    /* What comes on the other channels while the firmware service is
     * read is taken as while HTC is read: the clock's answers, and the
     * air's reports and capture records of the frames the image sends
     * meanwhile (the last beacon's record may come while the WLAN's
     * mode-off is awaited), so that a capture holds every frame whichever
     * wait read it. */
    svc_.on_other([this](uint8_t ch, const std::vector<uint8_t> &p) { on_other(ch, p); });
    // Both directions of the firmware service are printed from here, the raw header first when raw
    // output is on. fw_step and fw_ind therefore print the outcome alone; a request printed there
    // as well would appear twice.
    fw_.set_observer([this](const host::zeph_message &m, bool to_image) {
        if (con_.raw_on())
            con_.raw("[raw] " + host::zeph_header_line(m, to_image));
        std::string line = host::wlfw_describe(m);
        json_obj j;
        j.str("dir", to_image ? "to_image" : "from_image").str("channel", "wlfw").str("kind", kind_name(m.ctrl));
        j.num("id", m.msg_id).str("name", host::wlfw_msg_name(m.msg_id)).num("txn", m.txn_id);
        j.raw("fields", wlfw_fields_json(line));
        con_.message((to_image ? "-> " : "<- ") + line, {}, j);
    });
}

session::~session() = default;

// A step that finds the link closed says so and does not blame a time-out. Callers ask
// link_.closed() before they look at the clock, because the main thread ends the link when the
// image stops and the runner then replaces this text by the stop's reason.
step_result session::link_lost(const std::string &what) const
{
    return step_result::fail(what + ": the link to the image ended");
}

/* ---- the firmware service ---------------------------------------------------------------- */

step_result session::fw_find()
{
    auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    // The platform thread publishes the service shortly after it starts,
    // under the integrated image's instance or the PCIe-radio image's.
    uint32_t instance = 0;
    // Each round looks for the instances that fit the options: the integrated and the PCIe one
    // without an external chip, or the one of chip A or B. instance stays 0 until a lookup
    // succeeds, and the first instance found wins, so the PCIe one is not asked for once the
    // integrated one was seen.
    for (;;) {
        const uint32_t ext = o_.ext == 'A' ? host::WLFW_INSTANCE_EXT_A : host::WLFW_INSTANCE_EXT_B;
        for (uint32_t i : {host::WLFW_INSTANCE_INT, host::WLFW_INSTANCE_PCIE}) {
            if (instance == 0 && o_.ext == 0 && fw_.find(i, 500))
                instance = i;
        }
        if (instance == 0 && o_.ext != 0 && fw_.find(ext, 500))
            instance = ext;
        if (instance != 0)
            break;
        if (link_.closed())
            return link_lost("lookup");
        // The time is looked at after a round of lookups, so at least one round is made however
        // short the step time is. The failure names the instances that were tried, which differ
        // with the external chip chosen.
        if (clock_type::now() >= end)
            return step_result::fail(std::string("the image did not publish firmware service 0x45 (instance ") +
                                     (o_.ext == 'A'   ? "0x6101"
                                      : o_.ext == 'B' ? "0x6201"
                                                      : "0x201 or 0x5101") +
                                     ") within " + secs(step_ms_));
        link_.pass_ms(50);
    }
    // Kept for the whole session: wlan_up picks the PCIe bring-up by it, wlan_down decides by it
    // whether the service goes away with mode 4, and wait_service_withdrawn looks up the same
    // instance again.
    fw_instance_ = instance;
    char b[96];
    snprintf(b,
             sizeof b,
             "firmware service 0x45 instance 0x%x at node %u port %u",
             instance,
             fw_.client().server().node,
             fw_.client().server().port);
    con_.note(b);
    return step_result::pass();
}

step_result session::fw_step(const char *what, const host::wlfw_reply &r)
{
    // The checks go from the outside in, as each field has a meaning only when the one before it
    // is good: the request left, an answer came, the answer carries a result, the result is 0. The
    // first that fails gives the step its reason, so a lost answer is not reported as result 0.
    if (r.send_rc != 0)
        return step_result::fail(std::string(what) + ": the request could not be sent (" + std::to_string(r.send_rc) +
                                 ")");
    if (!r.answered)
        return link_.closed() ? link_lost(what)
                              : step_result::fail(std::string(what) + ": no answer within " + secs(step_ms_));
    if (!r.has_result)
        return step_result::fail(std::string(what) + ": the response carries no result");
    if (r.result != 0)
        return step_result::fail(std::string(what) + ": the image answered result " + std::to_string(r.result) +
                                 ", error code " + std::to_string(r.error));
    con_.note(std::string("== ") + what + ": done");
    return step_result::pass();
}

step_result session::fw_ind(const char *what, uint16_t id, host::zeph_message &m)
{
    // Waits for one indication by its number and leaves it in m, from which the caller decodes the
    // payload when it needs it. An indication that does not come fails the step, with the closed
    // link named first if that is the cause.
    if (!fw_.wait_ind(id, m, step_ms_))
        return link_.closed() ? link_lost(what)
                              : step_result::fail(std::string(what) + ": indication " + host::wlfw_msg_name(id) +
                                                  " did not come within " + secs(step_ms_));
    con_.note(std::string("== ") + what + ": indication received");
    return step_result::pass();
}

void session::print_cap(const wlfw_cap_resp_msg &c, bool decoded)
{
    // A response that does not decode is noted but does not fail the bring-up, since nothing in it
    // steers the later steps. Each group is printed under its own valid flag, so a field the image
    // left out is missing from the output and is not shown as zero.
    if (!decoded) {
        con_.note("   capabilities: the response does not decode");
        return;
    }
    char b[192];
    if (c.chip_info_valid) {
        snprintf(b, sizeof b, "   chip id 0x%x family 0x%x", c.chip_info.chip_id, c.chip_info.chip_family);
        con_.note(b);
    }
    if (c.board_info_valid) {
        snprintf(b, sizeof b, "   board id 0x%x", c.board_info.board_id);
        con_.note(b);
    }
    if (c.soc_info_valid) {
        snprintf(b, sizeof b, "   soc id 0x%x", c.soc_info.soc_id);
        con_.note(b);
    }
    if (c.fw_version_info_valid) {
        snprintf(b,
                 sizeof b,
                 "   fw version 0x%x built \"%s\"",
                 c.fw_version_info.fw_version,
                 c.fw_version_info.fw_build_timestamp);
        con_.note(b);
    }
    if (c.fw_build_id_valid) {
        snprintf(b, sizeof b, "   fw build \"%s\"", c.fw_build_id);
        con_.note(b);
    }
}

std::array<uint8_t, 6> session::default_host_mac()
{
    std::array<uint8_t, 6> a;
    std::memcpy(a.data(), kHostMac, 6);
    return a;
}

step_result session::wlan_up(const std::vector<uint8_t> &bdf, uint32_t mode, const std::vector<uint8_t> &caldata,
                             const std::optional<std::array<uint8_t, 6>> &host_mac, uint32_t refused_with)
{
    /* The image registers its firmware service once, when it starts, and
     * unregisters it for good after mode 4: nothing of it is left to
     * answer a new WLAN start. */
    if (fw_withdrawn_)
        return step_result::fail("WLAN up: the image withdrew its firmware service 0x45 after mode 4 (off); it "
                                 "publishes the service once per start, so a new WLAN start needs the image started "
                                 "again");
    // htc_ is made by htc_up and pcie_htc_up, so it marks a WLAN that was brought up. After
    // calibration mode it is still empty, which lets the next start pass this check and take the
    // shorter way below.
    if (htc_ != nullptr)
        return step_result::fail("WLAN is up already");
    // The image keeps board data, memory and capabilities from the calibration start, so these are
    // not exchanged a second time. The flag is set at the end of cal_up and cleared once another
    // mode is accepted or the WLAN goes down.
    if (cal_done_)
        return up_after_cal(mode, host_mac, refused_with);
    host::zeph_message m;
    step_result r = fw_find();
    // From here the two kinds of image part. The PCIe-radio image has a fixed sequence with its
    // own pipes, and of the arguments only the board data goes into it.
    if (r.ok && fw_instance_ == host::WLFW_INSTANCE_PCIE)
        return pcie_up(bdf);
    // The assignment inside the condition is the pattern of all the bring-up steps: || stops at
    // the first step that fails and r holds that step's reason, so the steps run strictly in the
    // order written and nothing is sent after a failure.
    if (!r.ok || !(r = fw_memory_and_cap(true)).ok)
        return r;
    if (!(r = fw_step("board data", fw_.bdf_download(bdf, 0))).ok)
        return r;
    con_.note(host::bdf_image_describe(bdf));
    // Calibration data travels by the same download as the board data, told apart by the type: 0
    // for the board data and 1 for this. Without any the step is left out altogether.
    if (!caldata.empty() && !(r = fw_step("calibration data", fw_.bdf_download(caldata, 1))).ok)
        return r;
    // The two optional calibration downloads go after the board data and before the M3
    // information, because the image announces "init done" after the latter and the mode request
    // follows directly.
    if (!o_.caldb.empty() && !(r = caldb_download()).ok)
        return r;
    if (!o_.caldb_area.empty() && !(r = caldb_area_download()).ok)
        return r;
    // The M3 block is taken from the host memory after the image's own segments were placed there
    // by respond_mem, so it shares that pool with them. An address of 0 means that there is no
    // room.
    uint32_t m3 = fw_.memory().alloc(kM3Size);
    if (m3 == 0)
        return step_result::fail("M3 information: host memory cannot hold the M3 image");
    if (!(r = fw_step("M3 information", fw_.m3_info(m3, kM3Size))).ok || !(r = fw_ind("init done", 0x38, m)).ok)
        return r;
    // Calibration ends in cal_up and connects no HTC; every other mode goes through mode_up, which
    // does.
    if (mode == kModeCalibration)
        return cal_up(refused_with);
    return mode_up(mode, host_mac, refused_with);
}

step_result session::up_after_cal(uint32_t mode, const std::optional<std::array<uint8_t, 6>> &host_mac,
                                  uint32_t refused_with)
{
    con_.note("== the firmware service is up since the calibration: configuration and mode request alone");
    if (mode == kModeCalibration)
        return cal_up(refused_with);
    return mode_up(mode, host_mac, refused_with);
}

step_result session::mode_up(uint32_t mode, const std::optional<std::array<uint8_t, 6>> &host_mac,
                             uint32_t refused_with)
{
    // The order is fixed: configuration, then the MAC address when one is given, then the mode. A
    // refusal that was expected also returns here, with r a pass, because an image that refused
    // the mode sends no firmware status and has no HTC to connect.
    host::zeph_message m;
    step_result r;
    bool refused = false;
    if (!(r = fw_step("WLAN configuration", fw_.wlan_cfg())).ok ||
        (host_mac && !(r = fw_step("MAC address", fw_.mac_addr(host_mac->data()))).ok) ||
        !(r = fw_mode_step(mode, refused_with, refused)).ok || refused)
        return r;
    // Cleared only when the mode was accepted. After an expected refusal the calibration still
    // counts, and the scenario may ask for another mode on the same service.
    cal_done_ = false;
    // The firmware status indication comes before HTC is set up: it tells that the mode has taken
    // effect, while the answer to the mode request tells only that the request was accepted.
    if (!(r = fw_ind("firmware status", 0x2C, m)).ok)
        return r;
    con_.note(mode == kModeMission ? "== WLAN is up" : "== WLAN is up in " + mode_step(mode));
    return htc_up();
}

step_result session::fw_mode_step(uint32_t mode, uint32_t refused_with, bool &refused)
{
    // refused_with is 0 for a start that must succeed and otherwise the error code the image must
    // refuse with. With refused_with 5, a result of 1 with error 5 passes and sets refused, error
    // 6 fails, and so does result 0, since the mode was then accepted against the expectation.
    const std::string what = mode == kModeCalibration ? "mode 7 (calibration)" : mode_step(mode);
    const host::wlfw_reply r = fw_.mode(mode);
    refused = false;
    if (refused_with == 0)
        return fw_step(what.c_str(), r);
    if (r.answered && r.has_result && r.result != 0 && r.error == refused_with) {
        refused = true;
        con_.note("== " + what + ": refused with error code " + std::to_string(r.error) + ", as expected");
        return step_result::pass();
    }
    // Without a complete answer there is no refusal to judge: fw_step then gives the usual reason
    // for a request not sent, not answered or without a result.
    if (r.send_rc != 0 || !r.answered || !r.has_result)
        return fw_step(what.c_str(), r);
    return step_result::fail(what + ": the image answered result " + std::to_string(r.result) + ", error code " +
                             std::to_string(r.error) + ", expected the refusal with error code " +
                             std::to_string(refused_with));
}

step_result session::cal_up(uint32_t refused_with)
{
    host::zeph_message m;
    step_result r;
    bool refused = false;
    /* Takes the mode's own status indication right after the mode's answer
     * and before the cal DB upload, so that the status indication read after
     * the upload is the calibration's. */
    if (!(r = fw_mode_step(kModeCalibration, refused_with, refused)).ok || refused ||
        !(r = fw_ind("firmware status", 0x2C, m)).ok || !(r = fw_ind("cal DB upload", 0x2A, m)).ok)
        return r;
    // The upload indication names the file and its whole size, and cal_upload pulls the data into
    // caldb_ with requests of the host's own. The image waits with its closing indications, which
    // are read after the pulls.
    wlfw_initiate_cal_update_ind_msg ind = {};
    if (fw_.decode(m, &ind, sizeof ind) != 0)
        return step_result::fail("cal DB upload: the indication does not decode");
    if (!(r = fw_step("cal DB pulls", fw_.cal_upload(ind.cal_id, ind.total_size, caldb_))).ok)
        return r;
    // Printed without the reset times, which caldb_area asks for; the time words are read from the
    // image's live area there.
    print_caldb(caldb_.data(), caldb_.size(), false);
    // One check after the write covers a file that could not be opened as well as a failed write,
    // because the stream stays in its failed state through both.
    if (!o_.caldb_save.empty()) {
        std::ofstream f(o_.caldb_save, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(caldb_.data()), (std::streamsize)caldb_.size());
        if (!f)
            return step_result::fail("cal DB: cannot store it in " + o_.caldb_save);
        con_.note("== cal DB stored in " + o_.caldb_save + " (" + std::to_string(caldb_.size()) + " bytes)");
    }
    // The same indication number 0x2C is read a second time here, for the calibration's end.
    // Calibration done and FW ready follow, and the session counts as calibrated only after all
    // three.
    if (!(r = fw_ind("calibration status", 0x2C, m)).ok || !(r = fw_ind("calibration done", 0x3E, m)).ok ||
        !(r = fw_ind("FW ready", 0x21, m)).ok)
        return r;
    cal_done_ = true;
    con_.note("== WLAN is up in calibration mode");
    return step_result::pass();
}

step_result session::caldb_download()
{
    std::ifstream f(o_.caldb, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened and one with no bytes both give an empty vector, so one message
    // covers them and no empty download is sent.
    if (d.empty())
        return step_result::fail("cal DB download: " + o_.caldb + " is empty or unreadable");
    con_.note("== cal DB download: " + std::to_string(d.size()) + " bytes of " + o_.caldb);
    return fw_step("cal DB download", fw_.cal_download(kCalDbFileId, d));
}

step_result session::caldb_area_download()
{
    std::vector<uint8_t> d;
    // The word "builtin" stands for a database the host library builds; any other text is a path.
    // The result goes through the same download as a cal DB file, under its own kind number.
    if (o_.caldb_area == "builtin") {
        d = host::caldb_area_image();
    } else {
        std::ifstream f(o_.caldb_area, std::ios::binary);
        d.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (d.empty())
        return step_result::fail("calibration database download: " + o_.caldb_area + " is empty or unreadable");
    con_.note("== calibration database download: " + std::to_string(d.size()) + " bytes as kind " +
              std::to_string(host::kCalDbAreaKind));
    return fw_step("calibration database download", fw_.cal_download((uint8_t)host::kCalDbAreaKind, d));
}

void session::print_caldb(const uint8_t *d, size_t size, bool times)
{
    // Reads a little-endian word and gives 0 for one that would reach past the end. A short
    // database therefore prints zero header words, and the lambda may be called with any offset.
    auto w32 = [d, size](size_t at) -> uint32_t {
        return at + 4 <= size
                   ? (uint32_t)d[at] | (uint32_t)d[at + 1] << 8 | (uint32_t)d[at + 2] << 16 | (uint32_t)d[at + 3] << 24
                   : 0;
    };
    char b[160];
    snprintf(b,
             sizeof b,
             "   cal DB %zu bytes: header words 0x%08x 0x%08x 0x%08x 0x%08x start %u end %u",
             size,
             w32(0),
             w32(4),
             w32(8),
             w32(12),
             w32(28),
             w32(32));
    con_.note(b);
    // The synopsis is read as up to 200 entries of 140 bytes from a fixed offset. An entry counts
    // only if it fits whole: the first needs 0x1C65E4 + 140 = 1861232 bytes, so a smaller database
    // prints a synopsis count of 0. A frequency of 0xFFFF ends the list early.
    constexpr size_t kSynopsis = 0x1C65E4, kEntry = 140, kMax = 200, kResetTime = 8;
    size_t n = 0;
    std::string line = "   synopsis:", reset = "   synopsis reset times (us):";
    for (; n < kMax && kSynopsis + (n + 1) * kEntry <= size; n++) {
        const uint8_t *e = &d[kSynopsis + n * kEntry];
        const uint32_t freq = e[0] | e[1] << 8;
        if (freq == 0xFFFF)
            break;
        // Three 16-bit little-endian values of the entry, at its bytes 0, 2 and 6, the first being
        // the frequency: bytes B4 14 read 0x14B4, which is 5300.
        snprintf(b, sizeof b, " %u/%u/%u", freq, (uint32_t)(e[2] | e[3] << 8), (uint32_t)(e[6] | e[7] << 8));
        line += b;
        snprintf(b, sizeof b, " %u", w32(kSynopsis + n * kEntry + kResetTime));
        reset += b;
    }
    snprintf(b, sizeof b, "   synopsis count %zu", n);
    con_.note(b);
    con_.note(line);
    if (times)
        con_.note(reset);
}

step_result session::caldb_area()
{
    // The area is the segment that was lent to the image during the memory exchange, read in
    // place. What is printed is what the image has written up to now, whereas caldb_ holds the
    // copy taken during a calibration start.
    const uint32_t addr = fw_.caldb_addr(), size = fw_.caldb_size();
    const uint8_t *d = addr != 0 && size != 0 ? fw_.memory().at(addr, size) : nullptr;
    if (d == nullptr)
        return step_result::fail("caldb area: the image was lent no cal DB segment in the shared host memory");
    char b[96];
    snprintf(b, sizeof b, "== cal DB area: %u bytes of host memory at 0x%08x", size, addr);
    con_.note(b);
    print_caldb(d, size, true);
    return step_result::pass();
}

step_result session::fw_memory_and_cap(bool cal_update)
{
    host::zeph_message m;
    step_result r;
    // The registration goes first because the later steps wait for indications. With --mlo the
    // capability request also names this image's chip and how many chips there are, which is how
    // each image of the group learns its place.
    if (!(r = fw_step("register", fw_.ind_register(kClientId, cal_update))).ok ||
        !(r = fw_step("host capability",
                      o_.mlo_chip >= 0 ? fw_.host_cap_mlo(1, (uint8_t)o_.mlo_chip, (uint8_t)o_.mlo_chips)
                                       : fw_.host_cap(1)))
             .ok ||
        !(r = fw_ind("memory request", 0x35, m)).ok)
        return r;
    /* Large messages kept off the stack, one per thread: under --mlo two
     * sessions bring their images up at once. */
    static thread_local wlfw_request_mem_ind_msg want;
    // The message is a thread's static and still holds the last exchange, of an earlier start or
    // of another session on this thread. It starts from zeros before each decode.
    want = {};
    if (fw_.decode(m, &want, sizeof want) != 0)
        return step_result::fail("memory request: the indication does not decode");
    // respond_mem takes the segments the image asked for from the host memory and answers with
    // their addresses. The image says "memory ready" once it has accepted them, and only then are
    // the capabilities asked for.
    if (!(r = fw_step("memory segments", fw_.respond_mem(want))).ok || !(r = fw_ind("memory ready", 0x37, m)).ok)
        return r;
    static thread_local wlfw_cap_resp_msg cap;
    bool decoded = false;
    if (!(r = fw_step("capabilities", fw_.cap(cap, decoded))).ok)
        return r;
    print_cap(cap, decoded);
    return step_result::pass();
}

step_result session::pcie_up(const std::vector<uint8_t> &bdf)
{
    host::zeph_message m;
    step_result r;
    // After mode 4 the image keeps its firmware service up: WLAN comes back
    // with the configuration and mode 0 alone.
    if (pcie_booted_) {
        // This image is configured again with the same flag as on its first start, and the
        // firmware status is not waited for on this path. The pipes and HTC are set up anew, since
        // wlan_down dropped HTC.
        if (!(r = fw_step("WLAN configuration", fw_.wlan_cfg(true))).ok ||
            !(r = fw_step("mode 0 (mission)", fw_.mode(kModeMission))).ok)
            return r;
        con_.note("== WLAN is up");
        return pcie_pipes_open();
    }
    // The host lends this image memory of its own pool "WLAN_SRAM".
    fw_.memory().lend_from(host::WLFW_PCIE_LENT_BASE, host::WLFW_PCIE_LENT_SIZE);
    // The memory must have been switched to the lent range before this call, as it places the
    // image's segments in it.
    if (!(r = fw_memory_and_cap(false)).ok)
        return r;
    // Taken before the long chain below, so that a lack of memory is reported before any board
    // data is sent.
    uint32_t m3 = fw_.memory().alloc(kM3Size);
    if (m3 == 0)
        return step_result::fail("M3 download: the lent memory cannot hold the M3 image");
    // The whole first boot in one chain: board data in two types, M3, then a calibration run (mode
    // 7 up to FW ready), mode 4 to leave it, and configuration and mode 0 for the mission. The
    // first step that fails leaves its reason in r and ends the chain.
    if (!(r = fw_step("board data", fw_.bdf_download(bdf, 0))).ok ||
        !(r = fw_step("board data type 4", fw_.bdf_download(bdf, 4))).ok ||
        !(r = fw_step("M3 download", fw_.m3_info(m3, kM3Size))).ok || !(r = fw_ind("init done", 0x38, m)).ok ||
        !(r = fw_step("mode 7 (calibration)", fw_.mode(kModeCalibration))).ok ||
        !(r = fw_ind("calibration status", 0x2C, m)).ok || !(r = fw_ind("calibration done", 0x3E, m)).ok ||
        !(r = fw_ind("FW ready", 0x21, m)).ok || !(r = fw_step("mode 4 (off)", fw_.mode(kModeOff))).ok ||
        !(r = fw_step("WLAN configuration", fw_.wlan_cfg(true))).ok ||
        !(r = fw_step("mode 0 (mission)", fw_.mode(kModeMission))).ok)
        return r;
    // Set only when the whole chain has passed. A first boot that failed half-way is therefore
    // gone through from the start at the next "wlan up".
    pcie_booted_ = true;
    con_.note("== WLAN is up");
    return pcie_pipes_open();
}

step_result session::pcie_pipes_open()
{
    static thread_local wlfw_wlan_cfg_req_msg cfg;
    cfg = {};
    host::wlfw_pcie_ce_cfg(cfg);
    // The host's pipe object and its allocator are made once and kept through mode 4 and back. The
    // allocator is handed over by reference, so it must live as long as the pipes. Frames of the
    // other channels read by the pipes go to on_other, as those read by the firmware service do.
    if (pcie_ce_ == nullptr) {
        pipe_mem_ = std::make_unique<host::host_mem_alloc>(link_.memory());
        pcie_ce_ = std::make_unique<host::ce_host>(link_, *pipe_mem_);
        pcie_ce_->on_other([this](uint8_t ch, const std::vector<uint8_t> &p) { on_other(ch, p); });
    }
    for (uint32_t i = 0; i < cfg.tgt_cfg_len; i++) {
        const wlfw_ce_tgt_pipe_cfg_s &p = cfg.tgt_cfg[i];
        // Pipes in both directions are the image's own copy pipes.
        if (p.pipe_dir != 1 && p.pipe_dir != 2)
            continue;
        // Opens the host's end of each pipe the image's table lists with direction 1 or 2, with
        // the same number of entries and buffer size as the image's end. The one table serves both
        // sides, so they cannot disagree.
        if (!pcie_ce_->pipe_open_dir(p.pipe_num, p.pipe_dir, p.nentries, p.nbytes_max))
            return step_result::fail("pipes: the host's half of pipe " + std::to_string(p.pipe_num) +
                                     " cannot be opened");
    }
    con_.note("== pipes open");
    return pcie_htc_up();
}

// HTC over the pipes as for the integrated image (WMI control and HTT,
// then set-up complete); the image describes itself as the integrated
// image does: service available, service ready and its extensions.
step_result session::pcie_htc_up()
{
    static thread_local wlfw_wlan_cfg_req_msg cfg;
    cfg = {};
    host::wlfw_pcie_ce_cfg(cfg);
    // wmi_ works on the htc_host it was built from, so it goes before that is replaced.
    wmi_.reset();
    htc_ = std::make_unique<host::htc_host>(*pcie_ce_, cfg);
    // The tap sees each HTC frame in both directions, before it is sorted by service. It is
    // installed only for raw output, which saves the formatting otherwise.
    if (con_.raw_on())
        htc_->set_tap([this](bool to_image, uint32_t pipe, uint8_t, const uint8_t *p, size_t n) {
            con_.raw("[raw] " + host::htc_frame_line(to_image, pipe, p, n));
            hex_lines(con_, p, n);
        });
    std::string why;
    // The flags of each connect request ask the image to allot that many of its receive buffers to
    // the endpoint: 8 for WMI control and 4 for HTT. On this image HTT asks for them in the
    // request, while on the integrated one the host grants itself the credits.
    if (htc_connect(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(kPcieWmiRecvBufs), why) != 0 ||
        htc_connect(host::HTT_HOST_SVC, host::htc_host_recv_alloc(kPcieHttRecvBufs), why) != 0)
        return step_result::fail(why);
    int rc = htc_->setup_complete(0);
    if (rc != 0)
        return step_result::fail("HTC set-up complete: not sent (" + std::to_string(rc) + ")");
    con_.message("-> htc setup complete",
                 {},
                 json_obj().str("dir", "to_image").str("channel", "htc").str("kind", "setup complete"));
    wmi_ = std::make_unique<host::wmi_host>(*htc_, static_cast<uint8_t>(htc_->ep_of(host::WMI_HOST_SVC_CONTROL)));
    host::wmi_event e;
    // Set-up complete must have been sent first, as the image starts to describe itself after it.
    // The events that come before service ready, service available among them, are shown by the
    // wait itself.
    step_result r = wait_event(host::WMI_HOST_EVT_SERVICE_READY, e, step_ms_, "WMI service ready");
    if (!r.ok)
        return r;
    show(e);
    // show decodes the event and sets this flag, so an event that arrived but could not be read
    // ends the bring-up here, before a later step relies on its services.
    if (!have_ready_)
        return step_result::fail("WMI service ready: the event does not decode");
    return step_result::pass();
}

step_result session::wlan_down()
{
    /* The WLAN stop ends the image's threads, and with them the log
     * buffers not yet handed over: what it logged up to here comes first. */
    log_catch_up();
    /* What the image sent before it stops (a log buffer among it) is read
     * from the pipes before HTC goes: the host's HTC ends with the image's,
     * and a message left in it would be lost. */
    drain();
    step_result r = fw_step("mode 4 (off)", fw_.mode(kModeOff));
    if (r.ok && pcie_ce_ != nullptr) {
        // The answer to mode 4 may have come along with the image's last messages. They are taken
        // in while HTC still exists, as resetting it below would drop them.
        drain();
        /* The image's HTC ends with its WLAN threads. */
        wmi_.reset();
        // After wmi_, which refers to it. An empty htc_ is also what lets the next "wlan up" pass
        // its check.
        htc_.reset();
    }
    if (r.ok) {
        // From now on log_catch_up does nothing, because the image's WMI thread that would answer
        // its echo is gone. The calibration mark goes as well: a later start needs the full
        // exchange.
        wlan_stopped_ = true;
        cal_done_ = false;
        con_.note("== WLAN is down");
        // The transmit monitor rings ended with the WLAN, so the next "htt tx-monitor" must lay
        // them out and announce them again.
        tx_mon_rings_ = 0;
        // The PCIe-radio image keeps its service after mode 4, so there is no withdrawal to wait
        // for; the wait would last the whole step time.
        if (fw_instance_ != host::WLFW_INSTANCE_PCIE)
            wait_service_withdrawn();
    }
    return r;
}

step_result session::wlan_shutdown() { return fw_step("shutdown request", fw_.shutdown()); }

/* One word written through the host's register and memory access. */
step_result session::fw_write(uint32_t offset, uint32_t type, uint32_t value)
{
    // The request is cleared because the static still holds the last write. The value is copied as
    // the host holds it, four bytes with the lowest first.
    static thread_local wlfw_athdiag_write_req_msg wr;
    wr = {};
    wr.offset = offset;
    wr.mem_type = type;
    wr.data_len = 4;
    memcpy(wr.data, &value, 4);
    step_result s = fw_step("fw write", fw_.request(ZEPH_WLFW_ATHDIAG_WRITE_V01, &wr, sizeof wr));
    if (!s.ok)
        return s;
    char b[64];
    snprintf(b, sizeof b, "== fw write 0x%x type %u: 0x%x", offset, type, value);
    con_.note(b);
    return step_result::pass();
}

/* One read of the host's register and memory access: the answer's words,
 * in hex, on one line. */
step_result session::fw_read(uint32_t offset, uint32_t type, uint32_t len, std::optional<uint32_t> want, bool wait)
{
    // Without wait one read decides. With wait and a wanted value the same word is read again
    // about every millisecond until it matches or the step time is over, so a value that the image
    // sets on another thread is not missed by a few microseconds.
    const wlfw_athdiag_read_req_msg rd = {offset, type, len};
    const auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    static thread_local wlfw_athdiag_read_resp_msg rr;
    uint32_t first = 0;
    uint32_t reads = 0;
    for (;;) {
        const host::wlfw_reply r = fw_.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
        step_result s = fw_step("fw read", r);
        if (!s.ok)
            return s;
        rr = {};
        // The length the image names is checked against the array before anything is copied from
        // it, as it bounds both the first word and the loop that prints.
        if (fw_.decode(r.msg, &rr, sizeof rr) != 0 || rr.data_valid != 1 || rr.data_len > sizeof rr.data)
            return step_result::fail("fw read: the answer carries no data");
        reads++;
        first = 0;
        // An answer of less than four bytes leaves the upper bytes at the zeros set above: the two
        // bytes 34 12 give 0x1234.
        memcpy(&first, rr.data, rr.data_len < 4 ? rr.data_len : 4);
        /* What the image changes on another thread: read again until it
         * is there (a state waited for, the step time its bound). */
        if (!wait || !want || first == *want || clock_type::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    char b[64];
    snprintf(b, sizeof b, "== fw read 0x%x type %u: %u bytes", offset, type, rr.data_len);
    std::string line = b;
    // At most sixteen words are printed, and a rest of one to three bytes is left out. The line's
    // head still names the full length, and the comparison uses the first word alone.
    for (uint32_t i = 0; i + 4 <= rr.data_len && i < 64; i += 4) {
        uint32_t w;
        memcpy(&w, rr.data + i, 4);
        snprintf(b, sizeof b, " 0x%x", w);
        line += b;
    }
    con_.note(line);
    if (want && first != *want)
        return step_result::fail("fw read: the first word is " + hex(first) + ", not " + hex(*want) +
                                 (wait ? " after " + std::to_string(reads) + " reads within the step time" : ""));
    return step_result::pass();
}

void session::wait_service_withdrawn()
{
    /* The image answers mode 4 first and unregisters on its platform
     * thread right after; a lookup that finds nothing is the withdrawal. */
    auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    // A lookup still finding the service means that the image has not got to it yet. Running out
    // of time is noted but is no failure: the WLAN is down either way, and fw_withdrawn_ stays
    // false.
    while (fw_.find(fw_instance_, 500)) {
        if (clock_type::now() >= end) {
            con_.note("== the firmware service stays published after mode 4");
            return;
        }
        link_.pass_ms(50);
    }
    // A lookup also finds nothing when the link has ended. This check keeps such a case from being
    // taken for a withdrawal, which would refuse every later start with a wrong reason.
    if (link_.closed())
        return;
    fw_withdrawn_ = true;
    char b[128];
    snprintf(b, sizeof b, "== firmware service 0x45 instance 0x%x withdrawn after mode 4 (off)", fw_instance_);
    con_.note(b);
}

/* ---- HTC --------------------------------------------------------------------------------- */

int session::htc_connect(uint16_t svc, uint16_t flags, std::string &why)
{
    // The result is -1 when the request was not sent or not answered, and otherwise the status of
    // the response, 0 for connected. why is filled for each result other than 0, so callers can
    // chain calls with || and report the first failure.
    con_.message("-> htc connect service " + hex(svc) + " flags " + hex(flags),
                 {},
                 json_obj()
                     .str("dir", "to_image")
                     .str("channel", "htc")
                     .str("kind", "connect")
                     .num("service", svc)
                     .num("flags", flags));
    auto r = htc_->connect_service(svc, flags, step_ms_);
    if (r.send_rc != 0) {
        why = "HTC connect " + hex(svc) + ": not sent (" + std::to_string(r.send_rc) + ")";
        return -1;
    }
    if (!r.answered) {
        why = link_.closed() ? "HTC connect " + hex(svc) + ": the link to the image ended"
                             : "HTC connect " + hex(svc) + ": no answer within " + secs(step_ms_);
        return -1;
    }
    char b[160];
    snprintf(b,
             sizeof b,
             "<- htc connect response service 0x%x status %u (%s) ep %u max %u",
             r.resp.svc_id,
             r.resp.status,
             connect_status_name(r.resp.status),
             r.resp.ep,
             r.resp.max_msg);
    con_.message(b,
                 {},
                 json_obj()
                     .str("dir", "from_image")
                     .str("channel", "htc")
                     .str("kind", "connect response")
                     .num("service", r.resp.svc_id)
                     .num("status", r.resp.status)
                     .num("ep", r.resp.ep)
                     .num("max", r.resp.max_msg));
    // The response is printed before this, whatever its status, so that the console shows the
    // refusal itself and the step's failure afterwards.
    if (r.resp.status != 0)
        why = "HTC connect " + hex(svc) + ": " + connect_status_name(r.resp.status) + " (status " +
              std::to_string(r.resp.status) + ")";
    return r.resp.status;
}

step_result session::htc_up()
{
    static thread_local wlfw_wlan_cfg_req_msg cfg;
    cfg = {};
    host::wlfw_default_ce_cfg(cfg);
    // These pipes take their rings and buffers from the same shared memory as the firmware
    // service's segments, which must therefore have been lent already.
    ce_ = std::make_unique<host::ce_host>(link_, fw_.memory());
    ce_->on_other([this](uint8_t ch, const std::vector<uint8_t> &p) { on_other(ch, p); });
    // The capture file is created now and not at the first frame, so that a path that cannot be
    // written fails "wlan up". Frames already collected in air_tx_ go in with it.
    if (!o_.pcap.empty() && !host::air_pcap_write(o_.pcap, air_tx_))
        return step_result::fail("--pcap: cannot write " + o_.pcap);
    if (!o_.air_pcap.empty() || sock_ != nullptr) {
        // The file is truncated once per session: a second bring-up finds air_pcap_started_ set
        // and leaves the records written so far. The capture itself is switched on here too when
        // there is only a live link and no file.
        if (!o_.air_pcap.empty() && !air_pcap_started_ && !host::air_pcap_write(o_.air_pcap, {}))
            return step_result::fail("--air-pcap: cannot write " + o_.air_pcap);
        air_pcap_started_ = !o_.air_pcap.empty();
        /* The whole air's records also bring the live link the MAC's and
         * the stations' control responses. */
        const std::vector<uint8_t> on = host::air_capture_on(true);
        if (!link_.send(hostlink::CH_AIR, on.data(), on.size()))
            return link_lost("--air-pcap");
        // Remembered so that air_ul_wait, which counts frames from these records, does not ask the
        // air for them a second time.
        air_capture_on_ = true;
    }
    /* The diag tool's masks: every level of the WLAN firmware's messages,
     * taken by the image when it opens its diag channel. */
    const std::vector<uint8_t> masks = host::diag_msg_mask_image(host::DIAG_SSID_WLAN, host::DIAG_LEVELS_ALL);
    if (!link_.send(hostlink::CH_DIAG, masks.data(), masks.size()))
        return link_lost("diag masks");
    htc_ = std::make_unique<host::htc_host>(*ce_, cfg);
    if (con_.raw_on())
        htc_->set_tap([this](bool to_image, uint32_t pipe, uint8_t, const uint8_t *p, size_t n) {
            con_.raw("[raw] " + host::htc_frame_line(to_image, pipe, p, n));
            hex_lines(con_, p, n);
        });
    // The pipes open before the first connect request, as the responses come up one of them.
    if (!htc_->open_pipes())
        return step_result::fail("HTC: the host's pipes cannot be opened");
    // The packet log's pipe carries HTT messages without an HTC header.
    htc_->bind_raw_service(host::PKTLOG_HOST_SVC,
                           [this](uint32_t, const uint8_t *p, size_t n) { feed_pktlog(host::pktlog_way::PIPE, p, n); });
    con_.note("== HTC: pipes open");
    std::string why;
    // The || keeps this order and stops at the first refusal. WMI control comes first and is the
    // one that asks for receive buffers; the log and auxiliary services and HTT connect with flags
    // 0.
    if (htc_connect(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(kWmiRecvBufs), why) != 0 ||
        htc_connect(host::WMI_HOST_SVC_LOG, 0, why) != 0 || htc_connect(host::WMI_HOST_SVC_AUX, 0, why) != 0 ||
        htc_connect(host::HTT_HOST_SVC, 0, why) != 0)
        return step_result::fail(why);
    // HTT asks for no receive buffers: it posts its own.
    int ep = htc_->ep_of(host::HTT_HOST_SVC);
    // Credits that HTC would have given in the connect response had HTT asked for them there. The
    // host adds them to its own count, so that HTT sends find credits from the start.
    if (ep >= 0)
        htc_->grant_credits(static_cast<uint8_t>(ep), kHttRxBufs);
    // Ends the connection phase: the services must all be connected before it. Its return value
    // tells only whether it was sent, as nothing answers it; the service ready event below is the
    // sign that the image went on.
    int rc = htc_->setup_complete(0);
    if (rc != 0)
        return step_result::fail("HTC set-up complete: not sent (" + std::to_string(rc) + ")");
    con_.message("-> htc setup complete",
                 {},
                 json_obj().str("dir", "to_image").str("channel", "htc").str("kind", "setup complete"));
    // The WMI host is bound to the endpoint number the image gave the control service, so it is
    // built anew for each connection.
    wmi_ = std::make_unique<host::wmi_host>(*htc_, static_cast<uint8_t>(htc_->ep_of(host::WMI_HOST_SVC_CONTROL)));
    // The image describes itself: service available, then service ready
    // (its extensions follow as the device announces them).
    host::wmi_event e;
    // The wait shows the events that come before service ready by itself, and the one waited for
    // is shown below. show also sets have_avail_ and have_ready_, on which wmi_init relies.
    step_result r = wait_event(host::WMI_HOST_EVT_SERVICE_READY, e, step_ms_, "WMI service ready");
    if (!r.ok)
        return r;
    show(e);
    if (!have_ready_)
        return step_result::fail("WMI service ready: the event does not decode");
    return step_result::pass();
}

/* ---- WMI --------------------------------------------------------------------------------- */

step_result session::need_wmi() const
{
    return wmi_ready() ? step_result::pass() : step_result::fail("WMI is not connected (\"wlan up\" first)");
}

void session::command_line(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details)
{
    // Prints a command as the host sends it, with the TLV summary taken from the same bytes that
    // go on the wire. An id without a name is still printed, as UNKNOWN in the JSON.
    const char *name = host::wmi_cmd_name(id);
    con_.message("-> " + host::wmi_cmd_line(id, t.data(), t.size()),
                 details,
                 json_obj()
                     .str("dir", "to_image")
                     .str("channel", "wmi")
                     .str("kind", "command")
                     .num("id", id)
                     .str("name", name != nullptr ? name : "UNKNOWN")
                     .num("len", t.size())
                     .str("tlvs", host::wmi_tlv_summary(t.data(), t.size())));
}

step_result session::send_cmd(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details)
{
    // The one way out for commands of steps. It refuses before anything is printed when WMI is not
    // connected, and prints the command before sending it, so that the image's reaction cannot
    // appear above its cause.
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    command_line(id, t, details);
    /* A vdev down and the host's own request each ask the image to flush
     * its binary log. */
    if (id == host::WMI_HOST_CMD_VDEV_DOWN || id == host::WMI_HOST_CMD_DEBUG_LOG_FLUSH)
        flush_asked_ = true;
    // A command may have to wait for a credit, for which it gets the step time. Success means that
    // it was sent and no more; send_quiet and send_answered are for steps that must know that the
    // image took it.
    int rc = wmi_->send_cmd(id, t, step_ms_);
    if (rc != 0)
        return link_.closed() ? link_lost("command " + hex(id))
                              : step_result::fail("command " + hex(id) + " not sent (" + std::to_string(rc) + ")");
    return step_result::pass();
}

step_result session::wait_event(uint32_t id, host::wmi_event &e, int ms, const char *what)
{
    // Events of other ids that come before the awaited one are shown here and so reach the
    // history, the log and the readiness flags. The awaited event itself is not shown: each caller
    // must pass it to show, or it is neither printed nor recorded.
    auto pass = [this](const host::wmi_event &x) { show(x); };
    if (wmi_->wait_event(id, e, ms, pass))
        return step_result::pass();
    if (link_.closed())
        return link_lost(what);
    const char *name = host::wmi_event_name(id);
    return step_result::fail(std::string(what) + ": no " + (name != nullptr ? name : "event " + hex(id)) + " within " +
                             secs(ms));
}

step_result session::send_answered(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details,
                                   uint32_t answer, host::wmi_event &e)
{
    // For commands with an answer of their own. The first event with the id of the answer ends the
    // wait, whatever it says; the caller decodes e and checks that it names its vdev or peer and
    // the expected status.
    step_result r = send_cmd(id, t, details);
    if (!r.ok)
        return r;
    const char *name = host::wmi_cmd_name(id);
    if (!(r = wait_event(answer, e, step_ms_, name != nullptr ? name : "command")).ok)
        return r;
    show(e);
    return r;
}

step_result session::send_quiet(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details)
{
    // For commands the image does not answer. An echo is sent behind the command, and since the
    // image takes commands in order, the echo's return shows that the command was taken and the
    // image still runs. It does not show that the command was accepted.
    step_result r = send_cmd(id, t, details);
    if (!r.ok)
        return r;
    host::wmi_tlv_builder echo;
    echo.add_u32(host::WMI_HOST_TAG_ECHO, {kQuietEcho});
    // Sent past send_cmd, and its event is not handed to show, so that neither half of the echo
    // appears on the console or in the history, where "expect event" could match it.
    if (wmi_->send_cmd(host::WMI_HOST_ECHO, echo.bytes(), step_ms_) != 0)
        return link_lost("the echo behind the command");
    host::wmi_event e;
    const char *name = host::wmi_cmd_name(id);
    return wait_event(host::WMI_HOST_ECHO,
                      e,
                      step_ms_,
                      (std::string(name != nullptr ? name : "command") + ": the echo behind it").c_str());
}

void session::show(const host::wmi_event &e)
{
    // Every event a step takes in ends up here once. In order: count it, feed the binary log,
    // record its fields for expect_event and claim, keep management frames, print it with the
    // first detail that fits, and update what is known of the image's services.
    events_++;
    // The image pushes its current log buffer every 100 ms even when it
    // holds nothing new: an empty push is counted, not printed.  The others
    // print with --verbose (and in JSON); the binary log's summary line
    // counts them all.
    const size_t records_before = log_.records();
    json_obj j;
    const char *name = host::wmi_event_name(e.id);
    j.str("dir", "from_image")
        .str("channel", "wmi")
        .str("kind", "event")
        .num("id", e.id)
        .str("name", name != nullptr ? name : "UNKNOWN")
        .num("len", e.payload.size())
        .str("tlvs", host::wmi_tlv_summary(e.payload.data(), e.payload.size()));
    // The log object takes the records out, and the difference in its count tells how many this
    // buffer held. Log buffers leave the method in this branch, so they do not enter history_ and
    // cannot be matched by an expectation.
    if (log_.on_event(e.id, e.payload) && e.id == host::DBGLOG_HOST_EVT_LOG) {
        const size_t n = log_.records() - records_before;
        if (n == 0 && !con_.raw_on()) {
            log_empty_++;
            return;
        }
        if (!o_.verbose && !con_.json() && !con_.raw_on())
            return;
        j.raw("fields", json_obj().num("records", n).text());
        con_.message("<- " + host::wmi_event_line(e), {"binary log buffer: " + std::to_string(n) + " records"}, j);
        return;
    }
    // Kept as not yet matched. An event may come while another step waits for its own answer, and
    // a later "expect event" or "log wait" finds it here.
    std::vector<event_field> fields = event_fields(e);
    history_.push_back({e.id, fields, false});
    host::wmi_mgmt_rx mrx;
    host::wmi_afc_event afc;
    if (e.id == host::WMI_HOST_EVT_AFC && host::wmi_afc_event_decode(e.payload.data(), e.payload.size(), afc) &&
        afc.type == 2)
        afc_request_id_ = afc.request_id;
    // Received management frames are kept for mgmt_send, which answers requests, and for
    // air_request, which marks those it has seen. The oldest is dropped when the list is full, so
    // a request that nobody answers does not stay for ever.
    if (e.id == host::WMI_HOST_EVT_MGMT_RX && host::wmi_mgmt_rx_decode(e.payload.data(), e.payload.size(), mrx)) {
        if (mgmt_rx_.size() >= RX_MGMT_KEPT)
            mgmt_rx_.erase(mgmt_rx_.begin());
        mgmt_rx_.push_back({mrx.frame, false});
    }
    if (!fields.empty())
        j.raw("fields", event_fields_json(fields));
    std::vector<std::string> details;
    // A flush-complete event may bring a data-stall record. A list longer than at the last look
    // means that this event added one, and its reasons are printed; otherwise the plain reason of
    // the flush is.
    if (e.id == host::DBGLOG_HOST_EVT_FLUSH_COMPLETE && log_.stalls().size() > stalls_seen_) {
        const auto &r = log_.stalls().back();
        stalls_seen_ = log_.stalls().size();
        details.push_back("data stall: type " + std::to_string(r.type) + ", vdev bitmap " + hex(r.vdev_bitmap) +
                          ", reason codes " + std::to_string(r.reason1) + " " + std::to_string(r.reason2) + " " +
                          std::to_string(r.reason3));
    } else if (e.id == host::DBGLOG_HOST_EVT_FLUSH_COMPLETE && !log_.flush_completes().empty()) {
        details.push_back("binary log flush complete: reason " + hex(log_.flush_completes().back()));
    }
    // The decoders are tried in turn until one gives text, so an event gets one detail at most and
    // a decoder placed earlier takes precedence. A new decoder can be added anywhere its events
    // are not claimed by an earlier one.
    std::string detail = host::wmi_event_detail(e);
    if (detail.empty())
        detail = host::wmi_trace_mem_detail(e);
    if (detail.empty())
        detail = host::wmi_init_event_detail(e);
    if (detail.empty())
        detail = host::wmi_vdev_event_detail(e);
    if (detail.empty())
        detail = host::wmi_peer_event_detail(e);
    if (detail.empty())
        detail = host::wmi_peer_assoc_event_detail(e);
    if (detail.empty())
        detail = host::wmi_peer_cmd_event_detail(e);
    if (detail.empty())
        detail = host::wmi_mgmt_event_detail(e);
    if (detail.empty())
        detail = host::wmi_scan_event_detail(e);
    if (detail.empty())
        detail = host::wmi_chan_info_detail(e);
    if (detail.empty())
        detail = host::wmi_thermal_event_detail(e);
    if (detail.empty())
        detail = host::wmi_rtt_event_detail(e);
    if (detail.empty())
        detail = host::wmi_pdev_event_detail(e);
    if (detail.empty())
        detail = host::wmi_fips_event_detail(e);
    if (detail.empty())
        detail = host::utf_event_detail(e);
    if (detail.empty())
        detail = host::wmi_ddma_event_detail(e);
    if (detail.empty())
        detail = host::wmi_keepalive_event_detail(e);
    if (detail.empty())
        detail = host::wmi_rate_event_detail(e);
    if (detail.empty())
        detail = host::wmi_featureset_event_detail(e);
    if (detail.empty())
        detail = host::wmi_svc_event_detail(e);
    if (detail.empty())
        detail = host::wmi_powersave_event_detail(e);
    if (detail.empty())
        detail = host::wmi_smps_event_detail(e);
    if (detail.empty())
        detail = host::wmi_dfs_event_detail(e);
    if (detail.empty())
        detail = host::wmi_cfr_event_detail(e);
    if (detail.empty())
        detail = host::wmi_regdb_event_detail(e);
    if (detail.empty())
        detail = host::wmi_afc_event_detail(e);
    if (detail.empty())
        detail = host::wmi_color_event_detail(e);
    if (detail.empty())
        detail = host::wmi_coex_event_detail(e);
    if (detail.empty())
        detail = host::wmi_twt_event_detail(e);
    if (detail.empty())
        detail = host::wmi_csa_event_detail(e);
    if (detail.empty())
        detail = host::wmi_bcn_tmpl_event_detail(e);
    if (detail.empty())
        detail = host::wmi_vdev_misc_event_detail(e);
    if (detail.empty())
        detail = host::wmi_dcs_event_detail(e);
    if (detail.empty())
        detail = host::wmi_stats_event_detail(e);
    if (detail.empty())
        detail = host::wmi_pktlog_event_detail(e);
    if (detail.empty())
        detail = host::wmi_mlo_event_detail(e);
    if (detail.empty())
        detail = host::wmi_ul_trig_event_detail(e);
    if (detail.empty())
        detail = host::wmi_muedca_event_detail(e);
    if (detail.empty() && e.id == host::WMI_HOST_EVT_SWBA)
        detail = swba_detail(e);
    if (!detail.empty())
        details.push_back(detail);
    /* What each released buffer of a ring the host laid out holds, in the
     * order the release names them. */
    host::wmi_ddma_release rel;
    // The module number comes from the image and indexes two arrays, so it is checked first. Only
    // modules whose ring was configured with success are described, as the others have no buffers
    // of the host's to look into.
    if (e.id == host::WMI_HOST_EVT_DMA_BUF_RELEASE &&
        host::wmi_ddma_release_decode(e.payload.data(), e.payload.size(), rel) && rel.module_id < kDdmaModules &&
        ddma_module_[rel.module_id] && !rel.addrs.empty()) {
        std::string l = "ddma buffers of module " + std::to_string(rel.module_id) + ":";
        for (uint64_t a : rel.addrs)
            l += " " + ddma_[rel.module_id].capture_of(a);
        details.push_back(l);
    }
    con_.message("<- " + host::wmi_event_line(e), details, j);
    const uint8_t *p = e.payload.data();
    size_t n = e.payload.size();
    // The extension events set the flags that wmi_init waits for. The first is also decoded, since
    // its first hardware mode goes into the initialisation; of the second only the arrival counts.
    if (e.id == host::WMI_HOST_EVT_SERVICE_READY_EXT)
        have_ext_ = host::wmi_svc_ready_ext_decode(p, n, ext_);
    if (e.id == host::WMI_HOST_EVT_SERVICE_READY_EXT2)
        have_ext2_ = true;
    if (e.id == host::WMI_HOST_EVT_SERVICE_AVAILABLE)
        have_avail_ = host::wmi_svc_available_decode(p, n, avail_);
    else if (e.id == host::WMI_HOST_EVT_SERVICE_READY)
        have_ready_ = host::wmi_svc_ready_decode(p, n, ready_);
    else
        return;
    // Reached for service available and service ready alone. The summary needs both and is printed
    // with whichever comes second.
    if (have_avail_ && have_ready_)
        con_.note("== " + host::wmi_svc_summary(ready_, avail_));
}

void session::feed_pktlog(host::pktlog_way way, const uint8_t *p, size_t n)
{
    // Both ways of the packet log end here, the raw pipe and HTT messages. feed says whether the
    // bytes made a record; if so it is the last in the list, from which pktlog_wait counts.
    if (!pktlog_.feed(way, p, n))
        return;
    const host::pktlog_record &r = pktlog_.records().back();
    con_.message("<- " + host::pktlog_record_line(r),
                 {},
                 json_obj()
                     .str("dir", "from_image")
                     .str("channel", "pktlog")
                     .num("type", r.type)
                     .num("len", (uint32_t)r.data.size()));
}

void session::print_htc(const host::htc_host::message &m)
{
    // HTC's own endpoint carries credit reports with no payload: nothing to show.
    if (m.ep == 0 && m.payload.empty())
        return;
    // The endpoint's service decides how a message is read: the three WMI services carry events,
    // HTT carries packet-log records or its own messages, and anything else is printed by its
    // length. A WMI message that does not parse falls through to that last line.
    uint16_t svc = htc_->ep_service(m.ep);
    host::wmi_event e;
    if ((svc == host::WMI_HOST_SVC_CONTROL || svc == host::WMI_HOST_SVC_LOG || svc == host::WMI_HOST_SVC_AUX) &&
        host::wmi_event_parse(m.payload.data(), m.payload.size(), e)) {
        show(e);
    } else if (svc == host::HTT_HOST_SVC && !m.payload.empty() && m.payload[0] == host::PKTLOG_HOST_HTT_TYPE) {
        /* Packet-log records the image sends as HTT messages (rate
         * control's updates, among others). */
        feed_pktlog(host::pktlog_way::HTT, m.payload.data(), m.payload.size());
    } else if (svc == host::HTT_HOST_SVC) {
        /* Peer maps give the sw_peer_ids the data commands name. */
        host::htt_peer_map pm;
        // Looked at before the message is printed and kept under the peer's address. wait_peer_map
        // waits for this entry, and the data steps use it to name the peer.
        if (host::htt_peer_map_decode(m.payload.data(), m.payload.size(), pm))
            peer_ids_[host::wmi_mac_text(pm.mac)] = pm.peer;
        con_.message("<- " + host::htt_t2h_line(m.payload.data(), m.payload.size()),
                     {},
                     json_obj()
                         .str("dir", "from_image")
                         .str("channel", "htt")
                         .num("msg_type", m.payload.empty() ? 0 : m.payload[0]));
        host::htt_mlo_peer_map ml;
        if (host::htt_mlo_peer_map_decode(m.payload.data(), m.payload.size(), ml)) {
            // The set holds the multi-link peers mapped at present: an unmap takes the id out
            // again, so that mlo_migrate does not move a peer that has gone.
            if (ml.unmap)
                ml_peers_known_.erase(ml.ml_peer_id);
            else
                ml_peers_known_.insert(ml.ml_peer_id);
            show_mlo_peer_map(ml);
        }
        host::htt_pri_peer_migrate_ind mig;
        if (host::htt_pri_peer_migrate_ind_decode(m.payload.data(), m.payload.size(), mig)) {
            // An image that asks to migrate a peer has it mapped, so the id counts as known even
            // if its map was not seen. The answer goes out from within the reading of messages,
            // without a step having to ask for it.
            ml_peers_known_.insert(mig.ml_peer_id);
            answer_migration(mig);
        }
    } else {
        con_.message(
            "<- htc ep " + std::to_string(m.ep) + " pipe " + std::to_string(m.pipe) + ": " +
                std::to_string(m.payload.size()) + " bytes",
            {},
            json_obj().str("dir", "from_image").str("channel", "htc").num("ep", m.ep).num("len", m.payload.size()));
    }
}

void session::show_mlo_peer_map(const host::htt_mlo_peer_map &m)
{
    // An unmap carries the id alone for this line. For a map up to four links are listed, which is
    // the bound kept on the array, while the number printed is the one the message gives.
    if (m.unmap) {
        con_.note("== multi-link peer " + std::to_string(m.ml_peer_id) + ": unmapped");
        return;
    }
    std::string links;
    for (uint32_t i = 0; i < m.num_links && i < 4; i++)
        links += "; link " + std::to_string(i) + ": sw_peer_id " + std::to_string(m.links[i].sw_peer_id) + " vdev " +
                 std::to_string(m.links[i].vdev) + " chip " + std::to_string(m.links[i].chip);
    char ast[64];
    snprintf(ast, sizeof ast, "MLD address search index %u hash 0x%x", m.ast_index, m.ast_hash);
    con_.note("== multi-link peer " + std::to_string(m.ml_peer_id) + " (MLD " + host::air_mac_str(m.mac) +
              "): mapped, " + std::to_string(m.num_links) + " links, primary chip " + std::to_string(m.primary_chip) +
              ", " + ast + links);
}

void session::answer_migration(const host::htt_pri_peer_migrate_ind &m)
{
    // The hold works once: the indication it holds back clears it, and the next one is answered
    // again. The counter is what "mlo migrate-hold" waits for.
    if (hold_migration_answer_) {
        hold_migration_answer_ = false;
        migration_answers_held_++;
        con_.note("== primary peer migration of multi-link peer " + std::to_string(m.ml_peer_id) + " to sw_peer_id " +
                  std::to_string(m.sw_peer_id) + " (vdev " + std::to_string(m.vdev_id) + ", mac " +
                  std::to_string(m.mac_id) + "): the answer is held");
        return;
    }
    /* The delivery point the host gives the new primary: its own choice,
     * made from the station's id so that each station gets its own. */
    const uint32_t ppe_src_info = kHostPpeSrcBase | (m.ml_peer_id & 0xFFu);
    // The response repeats the ids of the indication, with status 0 and the delivery point made
    // above. For multi-link peer 3 this is 0x100 | 3 = 0x103, printed as 259.
    const std::vector<uint8_t> rsp = host::htt_pri_peer_migrate_resp_msg(
        o_.mlo_chip, m.mac_id, m.vdev_id, m.sw_peer_id, m.ml_peer_id, 0, ppe_src_info);
    con_.note("== primary peer migration of multi-link peer " + std::to_string(m.ml_peer_id) + " to sw_peer_id " +
              std::to_string(m.sw_peer_id) + " (vdev " + std::to_string(m.vdev_id) + ", mac " +
              std::to_string(m.mac_id) + "): answered with ppe_src_info " + std::to_string(ppe_src_info));
    // Without an HTT endpoint there is nothing to answer on, and the method ends quietly. It has
    // no caller to fail: a send that goes wrong is only noted, and the image's missing progress
    // fails the step that depends on it.
    const int ep = htc_ != nullptr ? htc_->ep_of(host::HTT_HOST_SVC) : -1;
    if (ep < 0)
        return;
    con_.message("-> " + host::htt_h2t_line(rsp.data(), rsp.size()),
                 {},
                 json_obj().str("dir", "to_image").str("channel", "htt").num("msg_type", rsp[0]));
    if (htc_->send_wait(static_cast<uint8_t>(ep), rsp.data(), rsp.size(), step_ms_) != 0)
        con_.note("== primary peer migration: the response was not sent");
}

void session::idle()
{
    // Called between steps while this image has nothing to do itself, for example while the source
    // waits for the other image, so a missing or closed link is no error here.
    if (htc_ == nullptr || link_.closed())
        return;
    /* Everything the image has sent so far: the air's reports, which the
     * joined air of --pair carries on, wait behind it. */
    for (int i = 0; i < 64 && htc_->poll(0); i++) {
    }
    // Only HTT's queue is printed, for the migration indications and peer maps in it. WMI events
    // stay queued, so that the next step can still wait for its own.
    const int ep = htc_->ep_of(host::HTT_HOST_SVC);
    host::htc_host::message q;
    while (ep >= 0 && htc_->wait_msg(static_cast<uint8_t>(ep), q, 0))
        print_htc(q);
}

void session::take_queued()
{
    // Empties every endpoint's queue without waiting. A WMI event taken here goes to show and from
    // there into history_, where expect_event and claim find it; wait_event no longer does. htc_
    // must exist, which the callers make sure of.
    host::htc_host::message q;
    for (uint8_t ep = 0; ep < host::HTC_HOST_EPS; ep++)
        while (htc_->wait_msg(ep, q, 0))
            print_htc(q);
}

void session::drain()
{
    // Takes in what has already come, without waiting, and is harmless when HTC is not up. The log
    // object gets its buffers first, and what it leaves is printed by take_queued.
    if (htc_ == nullptr || link_.closed())
        return;
    htc_->poll(0);
    log_.drain(*htc_);
    take_queued();
}

/* The image logs the first words of every WMI command it receives: an echo
 * with a value of its own marks the log, and once the mark's record is here
 * so is every record before it (buffers reach this side in the order they
 * were filled, and the image's flush timer hands each over within a flush
 * period).  The echo and its answer stay off the console.  On the virtual
 * clock the wait would move the clock by as long as the buffers take to
 * come, so that a seeded run would no longer repeat itself (and a standing
 * clock runs no flush timer); a log that never brought a record (factory
 * test, a log turned off) brings no mark, and the PCIe-radio image's log
 * has no command records: those are not waited for. */
void session::log_catch_up()
{
    if (wlan_stopped_ || wmi_ == nullptr || htc_ == nullptr || link_.closed() || pcie_ce_ != nullptr ||
        log_.records() == 0 || clk_.on())
        return;
    // The low 16 bits count the marks, so the first is 0x106E0000 and the second 0x106E0001. Each
    // search thus looks for its own mark and cannot be satisfied by the record of an earlier one.
    const uint32_t mark = kLogMarkEcho | (log_marks_++ & 0xFFFFu);
    char want[64];
    // The text of the image's own record of the echo: the command's id, the header of its only TLV
    // (the tag above a length of 4) and the value. It must match the format of that record
    // exactly, or the mark is not found and the note below appears.
    snprintf(want,
             sizeof want,
             "WMI_CMD_PARAMS 0x%08x 0x%08x 0x%08x",
             host::WMI_HOST_ECHO,
             (host::WMI_HOST_TAG_ECHO << 16) | 4u,
             mark);
    // Taken before the echo is sent, so that the search covers the lines from here on and skips a
    // log that may be long.
    size_t looked = log_.line_count();
    host::wmi_tlv_builder echo;
    echo.add_u32(host::WMI_HOST_TAG_ECHO, {mark});
    if (wmi_->send_cmd(host::WMI_HOST_ECHO, echo.bytes(), step_ms_) != 0)
        return;
    host::wmi_event e;
    if (!wait_event(host::WMI_HOST_ECHO, e, step_ms_, "the log's mark").ok)
        return;
    bool found = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    for (;;) {
        drain();
        // Each look starts where the last one ended and remembers a hit. The loop reads the new
        // lines at least once before it checks the time.
        log_.scan_lines(looked, [&](const std::string &l) { found = found || l.find(want) != std::string::npos; });
        looked = log_.line_count();
        if (found || link_.closed() || std::chrono::steady_clock::now() >= until)
            break;
        htc_->poll(100);
    }
    // Not finding the mark is noted and the WLAN still goes down: the missing records concern the
    // log and not the stop.
    if (!found)
        con_.note("== binary log: the image's records up to here did not all come (no record of the log's mark)");
}

step_result session::wmi_echo(uint32_t value)
{
    host::wmi_tlv_builder t;
    t.add_u32(host::WMI_HOST_TAG_ECHO, {value});
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_ECHO, t.bytes(), {}, host::WMI_HOST_ECHO, e);
    if (!r.ok)
        return r;
    // The value follows the four bytes of the TLV header, lowest byte first. An event too short to
    // hold it reads as 0, which then fails the comparison unless 0 was sent.
    uint32_t v = e.payload.size() >= 8
                     ? e.payload[4] | e.payload[5] << 8 | e.payload[6] << 16 | static_cast<uint32_t>(e.payload[7]) << 24
                     : 0;
    char b[80];
    snprintf(b, sizeof b, "== echo: value 0x%08x %s", v, v == value ? "came back" : "came back changed");
    con_.note(b);
    if (v != value)
        return step_result::fail("echo: sent 0x" + hex(value).substr(2) + ", came back " + hex(v));
    return r;
}

// The bytes go out as given, without an echo behind them. The step passes once they are sent,
// whatever the image does with them.
step_result session::wmi_raw(uint32_t id, const std::vector<uint8_t> &data) { return send_cmd(id, data, {}); }

step_result session::wmi_init(uint32_t vdevs, uint32_t peers, uint32_t peer_fmt, uint32_t want_status, uint32_t soc_opt,
                              uint32_t ml_peers, const std::map<uint32_t, uint32_t> &words)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    /* The extensions the service-ready events announce come before the
     * initialisation, as a host driver waits for them: the first names
     * the hardware mode. */
    auto announced = [](const std::vector<uint32_t> &ids, uint32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // An extension is waited for only if the image announced it in the events already decoded; an
    // image that announces none goes straight on.
    const bool want_ext = have_ready_ && announced(ready_.services, host::WMI_HOST_SVC_EXT_READY);
    const bool want_ext2 = have_avail_ && announced(avail_.services, host::WMI_HOST_SVC_EXT2_READY);
    const auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    drain();
    // Running out of time here is no failure. The initialisation is sent with what is known, and
    // the image's ready event then decides the step.
    while (((want_ext && !have_ext_) || (want_ext2 && !have_ext2_)) && !link_.closed() && clock_type::now() < end) {
        htc_->poll(20);
        log_.drain(*htc_);
        take_queued();
    }
    host::wmi_init_params ip;
    // The first hardware mode the image lists is taken, and a mode set by the scenario replaces
    // it. Without either the default of the parameter block stays.
    if (have_ext_ && !ext_.hw_modes.empty())
        ip.hw_mode = ext_.hw_modes[0].mode_id;
    if (init_hw_mode_.has_value())
        ip.hw_mode = *init_hw_mode_;
    ip.res.set(host::WMI_RES_NUM_VDEVS, vdevs);
    ip.res.set(host::WMI_RES_NUM_PEERS, peers);
    // Twice the sum of peers and vdevs: 2 vdevs and 4 peers ask for 12 traffic identifiers.
    ip.res.set(host::WMI_RES_NUM_TIDS, 2 * (peers + vdevs));
    ip.res.set(host::WMI_RES_MGMT_BUFS, vdevs);
    ip.res.set(host::WMI_RES_HTT_PEER_FMT, peer_fmt);
    ip.res.set(host::WMI_RES_FLAGS2, soc_opt & 7u);
    ip.res.set(host::WMI_RES_NUM_ML_PEERS, ml_peers);
    // Words given by number are written last and so replace any value set above. The key counts
    // 32-bit words and the resource block is addressed in bytes, hence the factor of four: word 3
    // is at offset 12.
    for (const auto &kv : words)
        ip.res.set(4 * kv.first, kv.second);
    std::vector<uint8_t> t = host::wmi_init_tlvs(ip);
    char b[240];
    snprintf(b,
             sizeof b,
             "resource configuration: vdevs %u, peers %u, keys per peer %u, tids %u, hardware mode %u, "
             "peer map format %u, unmap format %u",
             ip.res.get(host::WMI_RES_NUM_VDEVS),
             ip.res.get(host::WMI_RES_NUM_PEERS),
             ip.res.get(host::WMI_RES_KEYS_PER_PEER),
             ip.res.get(host::WMI_RES_NUM_TIDS),
             ip.hw_mode,
             peer_fmt >> 4 & 0xF,
             peer_fmt & 0xF);
    if (soc_opt != 0) {
        // Each optional part is added at the end of the text so far, with what is left of the
        // buffer as its bound. A long list of words is cut and does not run over.
        const size_t n = strlen(b);
        snprintf(b + n,
                 sizeof b - n,
                 ", soc options 0x%x%s",
                 soc_opt & 7u,
                 soc_opt & host::WMI_RES_FLAGS2_NO_CREATE_TIDS ? " (peers without TIDs)" : "");
    }
    if (ml_peers != 0) {
        const size_t n = strlen(b);
        snprintf(b + n, sizeof b - n, ", multi-link peers %u", ml_peers);
    }
    for (const auto &kv : words) {
        const size_t n = strlen(b);
        snprintf(b + n, sizeof b - n, ", w%u=0x%x", kv.first, kv.second);
    }
    host::wmi_event e;
    // The ready event is the answer, and it comes for a refused initialisation too, with a status.
    // Both a decode error and an unexpected status therefore end the step after this point.
    if (!(r = send_answered(host::WMI_HOST_CMD_INIT, t, {b}, host::WMI_HOST_EVT_READY, e)).ok)
        return r;
    host::wmi_ready rd;
    std::string why;
    if (!host::wmi_ready_decode(e.payload.data(), e.payload.size(), rd, &why)) {
        con_.note("== WMI init: the ready event does not decode: " + why);
        return step_result::fail("WMI init: the ready event does not decode: " + why);
    }
    con_.note("== " + host::wmi_ready_summary(rd));
    if (rd.status != want_status)
        return step_result::fail("WMI init: the ready event says status " + std::to_string(rd.status) + ", expected " +
                                 std::to_string(want_status));
    // A scenario may expect the image to refuse the initialisation. The step has then passed, and
    // the events and receive rings of a running device are not to be had.
    if (rd.status != 0)
        return r;
    // The PCIe-radio image's WMI init ends with its ready event.
    if (pcie_ce_ != nullptr)
        return r;
    // The spectral capabilities come last; the soc-entry event passes on the way.
    if (!(r = wait_event(host::WMI_HOST_EVT_SPECTRAL_CAPS, e, step_ms_, "WMI init")).ok)
        return r;
    show(e);
    if (htc_ == nullptr || htc_->ep_of(host::HTT_HOST_SVC) < 0)
        return r;
    // HTT after WMI init: the receive rings the image waits for before its
    // receive runs.  The version request stays a step of its own ("htt
    // version"): its value picks the layout of the data ring's metadata.
    const std::vector<std::vector<uint8_t>> rings = host::htt_rx_ring_setup_msgs(fw_.memory(), &rx_refill_);
    if (rings.empty())
        return step_result::fail("WMI init: no host memory for the receive rings");
    // The rings are already laid out in host memory and rx_refill_ describes them; only the
    // announcement is held back. The hold serves one initialisation and is cleared here.
    if (rings_later_) {
        held_rings_ = rings;
        rings_later_ = false;
        con_.note("== WMI init: the receive ring set-up is held until \"htt rx-rings\"");
        return r;
    }
    // The messages go in the order the builder gave them, and the first that cannot be sent ends
    // the step.
    for (const std::vector<uint8_t> &m : rings)
        if (!(r = htt_send(m, "htt ring set-up")).ok)
            return r;
    return r;
}

step_result session::htt_rx_rings()
{
    if (held_rings_.empty())
        return step_result::fail("htt rx-rings: no receive ring set-up is held (\"wmi init rings=0\" first)");
    // Moved out and cleared before sending, so that the held set-up goes out once. A second "htt
    // rx-rings" then fails, as does one after an error half-way.
    const std::vector<std::vector<uint8_t>> rings = std::move(held_rings_);
    held_rings_.clear();
    step_result r = step_result::pass();
    for (const std::vector<uint8_t> &m : rings)
        if (!(r = htt_send(m, "htt ring set-up")).ok)
            return r;
    con_.note("== htt rx-rings: the receive ring set-up sent (" + std::to_string(rings.size()) + " HTT messages)");
    return r;
}

step_result session::wmi_assert()
{
    // Sent without an echo behind it, since an image that asserts answers nothing more. Waiting
    // for the stop is the runner's part, which counts it as the step's expected answer.
    host::wmi_tlv_builder t;
    t.add_u32(kRecoveryTestTag, {kRecoveryAssertNow, 0});
    return send_cmd(kRecoveryTestCmd, t.bytes(), {});
}

step_result session::wmi_recovery_mode(uint32_t mode)
{
    host::wmi_tlv_builder t;
    t.add_u32(kRecoveryTestTag, {kRecoveryMloModeBase + mode, 0});
    return send_cmd(kRecoveryTestCmd, t.bytes(), {"wmi recovery mode: multi-link mode " + std::to_string(mode)});
}

/* ---- vdevs ------------------------------------------------------------------------------- */

step_result session::vdev_create(const host::wmi_vdev_create_params &p)
{
    // The image does not answer a create, so its echo stands for it. The parameters are kept for
    // the steps that need the vdev's address, type or MLD later: beacons, the air's stations,
    // ranging and management frames.
    step_result r =
        send_quiet(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(p), {host::wmi_vdev_create_line(p)});
    if (r.ok) {
        con_.note("== vdev " + std::to_string(p.vdev_id) + ": created");
        created_[p.vdev_id] = p;
    }
    return r;
}

step_result session::vdev_start(const host::wmi_vdev_start_params &p, uint32_t want_status)
{
    host::wmi_event e;
    // The response carries the status, and a refusal can be what the scenario expects. It is
    // therefore compared with want_status at the end and not taken as an error by itself.
    step_result r = send_answered(host::WMI_HOST_CMD_VDEV_START,
                                  host::wmi_vdev_start_tlvs(p),
                                  {host::wmi_vdev_start_line(p, false)},
                                  host::WMI_HOST_EVT_VDEV_START_RESP,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_vdev_start_resp s;
    std::string why;
    if (!host::wmi_vdev_start_resp_decode(e.payload.data(), e.payload.size(), s, &why))
        return step_result::fail("vdev start: the start response does not decode: " + why);
    std::string id = std::to_string(s.vdev_id);
    if (s.status == 0)
        started_[p.vdev_id] = p;
    // With --pair the air of the other image is told which address is now on which channel. This
    // needs the address from the create, so a vdev this session did not create is not announced.
    if (s.status == 0 && relay_.started && created_.count(p.vdev_id) != 0)
        relay_.started(created_[p.vdev_id].mac, p.chan_mhz);
    if (s.status == 0)
        con_.note("== vdev " + id + ": started");
    else
        con_.note("== vdev " + id + ": start refused (" + host::wmi_vdev_start_status_text(s.status) + ")");
    if ((uint32_t)s.status != want_status)
        return step_result::fail("vdev start: the start response says status " + std::to_string(s.status) + " (" +
                                 host::wmi_vdev_start_status_text(s.status) + "), expected " +
                                 std::to_string(want_status));
    return r;
}

host::wlan_bss session::bss_of(uint32_t vdev) const
{
    // Puts the picture of the network together from two sources: what earlier beacon and WMM steps
    // decided (security, WMM) and what the start gave (channel, width). Beacons and association
    // responses both use it, so that they agree. An unknown vdev gives the defaults.
    host::wlan_bss b;
    const auto k = bss_.find(vdev);
    if (k != bss_.end())
        b = k->second;
    const auto st = started_.find(vdev);
    if (st != started_.end()) {
        b.chan_mhz = st->second.chan_mhz;
        /* The PHY mode's width: the HT40 and VHT40 modes, VHT80. */
        const uint32_t mode = st->second.chan_info & 0x3Fu;
        // The low six bits of the channel word are the PHY mode: 0x4A gives mode 10, 80 MHz. Modes
        // not listed, the 20 MHz ones among them, give 20.
        b.width_mhz = mode == 10 ? 80 : (mode == 6 || mode == 7 || mode == 9) ? 40 : 20;
    }
    return b;
}

std::vector<uint8_t> session::mbssid_elements_of(uint32_t tx) const
{
    /* Each started non-transmitted vdev naming tx, indexed by its address
     * relative to tx's; the indicator the smallest that holds the largest
     * index. */
    const auto tc = created_.find(tx);
    if (tc == created_.end())
        return {};
    std::vector<host::wmi_mbssid_profile> profiles;
    uint32_t top = 1;
    for (const auto &[id, sp] : started_) {
        const auto cr = created_.find(id);
        // Bit 2 of the flags marks a non-transmitted vdev, and it must name tx as its transmitter.
        // vdev_beacon checks bit 1 for the transmitting side before it adds these elements.
        if (id == tx || !(sp.mbssid_flags & 4u) || sp.vdevid_trans != tx || cr == created_.end())
            continue;
        host::wmi_mbssid_profile pr;
        // The index is the distance of the last address bytes: with the transmitter at 30 and this
        // vdev at 32 it is 2. The addresses of a set must therefore differ in their last byte
        // alone.
        pr.index = (uint8_t)(cr->second.mac[5] - tc->second.mac[5]);
        pr.ssid = sp.ssid;
        pr.dtim_period = (uint8_t)sp.dtim_period;
        top = std::max<uint32_t>(top, pr.index);
        profiles.push_back(pr);
    }
    if (profiles.empty())
        return {};
    // The indicator n stands for a set of up to 2^n addresses, so 2^n must lie above the largest
    // index: index 1 gives n = 1, index 2 or 3 gives 2, index 4 gives 3. It stops at 8, which
    // covers every 8-bit index.
    uint8_t n = 1;
    while (n < 8 && (1u << n) <= top)
        n++;
    return host::wmi_mbssid_elements(n, profiles);
}

step_result session::vdev_beacon(uint32_t vdev, int64_t rnr, uint32_t rsn, uint32_t protect, uint32_t esp, uint32_t ml)
{
    // Builds the beacon and the probe response from what the start and the create gave, and sends
    // each as a template. A vdev that was not started has no SSID, interval or channel to put in
    // them.
    auto st = started_.find(vdev);
    if (st == started_.end())
        return step_result::fail("vdev beacon: vdev " + std::to_string(vdev) + " was not started");
    // The security choice is stored with the vdev, as the association response and a beacon given
    // again by vdev_wmm must announce the same. With rsn 0 the last cipher stays stored but is not
    // announced.
    host::wlan_bss &kept = bss_[vdev];
    kept.rsn = rsn != 0;
    if (rsn != 0)
        kept.cipher = (uint8_t)rsn;
    // Remembered even when there is no neighbour (-1): the entry itself tells vdev_wmm that this
    // vdev has a beacon template that must be renewed.
    beacon_rnr_[vdev] = rnr;
    host::wmi_bcn_frame_params f;
    f.bss = bss_of(vdev);
    auto cr = created_.find(vdev);
    if (cr != created_.end())
        memcpy(f.bssid.data(), cr->second.mac, 6);
    f.ssid = st->second.ssid;
    f.bcn_intval = static_cast<uint16_t>(st->second.bcn_intval);
    f.dtim_period = static_cast<uint8_t>(st->second.dtim_period);
    f.chan_mhz = st->second.chan_mhz;
    host::wmi_bcn_frame b = host::wmi_bcn_frame_build(f);
    // A negative number means no neighbour report. Otherwise the named vdev must have been created
    // and started in this session, since the report carries its address and channel.
    if (rnr >= 0) {
        auto nc = created_.find((uint32_t)rnr);
        auto ns = started_.find((uint32_t)rnr);
        if (nc == created_.end() || ns == started_.end())
            return step_result::fail("vdev beacon: rnr vdev " + std::to_string(rnr) + " was not started");
        host::wmi_bcn_frame_add_ie(b.bytes, 201, host::wmi_rnr_body(nc->second.mac, ns->second.chan_mhz));
    }
    // Only a transmitting vdev carries the profiles of its set. The list is made from the vdevs
    // started up to now, so the non-transmitted ones must be started before this beacon is built.
    if (st->second.mbssid_flags & 2u) {
        const std::vector<uint8_t> set = mbssid_elements_of(vdev);
        b.bytes.insert(b.bytes.end(), set.begin(), set.end());
    }
    /* Estimated Service Parameters (element 255, extension 11): one field
     * of best effort {ACI and BA window, air-time fraction, PPDU
     * duration target}. */
    if (esp != 0)
        host::wmi_bcn_frame_add_ie(b.bytes, 255, {11, 0x00, 0, 100});
    /* The AP MLD's Basic Multi-Link element, without per-STA profiles (the
     * probe response's too). */
    std::vector<uint8_t> ml_elem;
    if (ml != 0) {
        host::wlan_ml_ap a;
        // Called with a station that asks for no links, so that the result holds the AP MLD's
        // address and own link id and no per-station profile.
        if (!ap_mld_of(vdev, host::wlan_ml_sta(), a))
            return step_result::fail("vdev beacon: ml=1 needs a vdev created with mld=");
        ml_elem = host::wlan_ml_ap_element(f.bss, a);
        b.bytes.insert(b.bytes.end(), ml_elem.begin(), ml_elem.end());
    }
    host::wmi_bcn_tmpl_params t;
    t.vdev_id = vdev;
    // The builder says where it put the TIM, which the image fills in for each beacon. The
    // multiple-BSSID and multi-link elements were inserted at the frame's end, so they have not
    // moved it.
    t.tim_offset = b.tim_offset;
    t.frame = b.bytes;
    t.feature_flags = protect;
    step_result r = send_quiet(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(t), {host::wmi_bcn_tmpl_line(t)});
    if (!r.ok)
        return r;
    // The same parameters are built a second time as a probe response. Of the elements added to
    // the beacon it gets the multi-link one.
    f.probe_response = true;
    host::wmi_bcn_frame pr = host::wmi_bcn_frame_build(f);
    pr.bytes.insert(pr.bytes.end(), ml_elem.begin(), ml_elem.end());
    return send_quiet(host::WMI_HOST_CMD_PRB_TMPL,
                      host::wmi_prb_tmpl_tlvs(vdev, pr.bytes, static_cast<uint32_t>(pr.bytes.size())),
                      {host::wmi_prb_tmpl_line(vdev, pr.bytes)});
}

step_result session::vdev_up(const host::wmi_vdev_up_params &p)
{
    step_result r = send_quiet(host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(p), {host::wmi_vdev_up_line(p)});
    if (r.ok)
        con_.note("== vdev " + std::to_string(p.vdev_id) + ": up");
    return r;
}

step_result session::vdev_stop(uint32_t vdev)
{
    host::wmi_event e;
    step_result r = send_answered(
        host::WMI_HOST_CMD_VDEV_STOP, host::wmi_vdev_stop_tlvs(vdev), {}, host::WMI_HOST_EVT_VDEV_STOPPED, e);
    if (!r.ok)
        return r;
    host::wmi_vdev_stopped s;
    if (!host::wmi_vdev_stopped_decode(e.payload.data(), e.payload.size(), s))
        return step_result::fail("vdev stop: the stopped event does not decode");
    // The number printed is the one the event names, which shows on which vdev the image acted.
    con_.note("== vdev " + std::to_string(s.vdev_id) + ": stopped");
    return r;
}

step_result session::vdev_down(uint32_t vdev)
{
    // The command also makes the image flush its binary log. send_cmd notes that, and the next
    // "log wait" then waits for this flush and asks for none.
    step_result r = send_quiet(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(vdev), {});
    if (r.ok)
        con_.note("== vdev " + std::to_string(vdev) + ": down");
    return r;
}

step_result session::vdev_delete(uint32_t vdev)
{
    host::wmi_event e;
    step_result r = send_answered(
        host::WMI_HOST_CMD_VDEV_DELETE, host::wmi_vdev_delete_tlvs(vdev), {}, host::WMI_HOST_EVT_VDEV_DELETE_RESP, e);
    if (!r.ok)
        return r;
    host::wmi_vdev_delete_resp d;
    if (!host::wmi_vdev_delete_resp_decode(e.payload.data(), e.payload.size(), d))
        return step_result::fail("vdev delete: the delete response does not decode");
    con_.note("== vdev " + std::to_string(d.vdev_id) + ": deleted");
    return r;
}

/* ---- peers ------------------------------------------------------------------------------- */

step_result session::peer_create(uint32_t vdev, const uint8_t mac[6], uint32_t type, uint32_t want_status, bool ml)
{
    const std::string sta = host::wmi_mac_text(mac);
    /* A map seen before belongs to an earlier peer of this address. */
    peer_ids_.erase(sta);
    // The same holds for the link index: an address that comes back as an ordinary peer must not
    // send its frames with the old one. peer_assoc sets it again for a multi-link peer.
    ml_link_of_.erase(sta);
    host::wmi_event e;
    step_result r =
        send_answered(host::WMI_HOST_CMD_PEER_CREATE,
                      host::wmi_peer_create_tlvs(vdev, mac, type, ml, host::WMI_HOST_PEER_CREATE_ML_PEER),
                      {host::wmi_peer_create_line(vdev, mac, type) + (ml ? ", a multi-link peer's link" : "")},
                      host::WMI_HOST_EVT_PEER_CREATE_RESP,
                      e);
    if (!r.ok)
        return r;
    host::wmi_peer_resp p;
    if (!host::wmi_peer_create_resp_decode(e.payload.data(), e.payload.size(), p))
        return step_result::fail("peer create: the create response does not decode");
    con_.note(p.status == 0 ? "== peer " + sta + ": created"
                            : "== peer " + sta + ": create refused (status " + std::to_string(p.status) + ")");
    // want_status lets a scenario expect a refusal. A refused peer gets no HTT map, so the step
    // ends here and does not wait for one.
    if (p.status != want_status)
        return step_result::fail("peer create: the create response says status " + std::to_string(p.status) +
                                 ", expected " + std::to_string(want_status));
    if (p.status != 0)
        return r;
    /* As a host driver does, the step ends once the peer is mapped: the map
     * travels on HTT's own pipe, in no order the create response promises,
     * and data for the peer names it by the map's id. */
    return wait_peer_map(mac, "peer create");
}

step_result session::wait_ml_peer_map(uint32_t ml_peer_id, const char *what)
{
    // An image without HTT sends no peer maps, so there is nothing to wait for and the step goes
    // on.
    if (htc_ == nullptr || htc_->ep_of(host::HTT_HOST_SVC) < 0)
        return step_result::pass();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    for (;;) {
        take_queued();
        // print_htc fills the set while take_queued runs, so a map that came before this call is
        // seen in the first round, without a poll.
        if (ml_peers_known_.count(ml_peer_id) != 0)
            return step_result::pass();
        if (link_.closed())
            return link_lost(what);
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail(std::string(what) + ": no HTT multi-link peer map of multi-link peer " +
                                     std::to_string(ml_peer_id) + " within " + secs(step_ms_));
        htc_->poll(50);
    }
}

step_result session::wait_peer_map(const uint8_t mac[6], const char *what)
{
    // Same as for multi-link peers, by address. The caller must have removed an older entry of the
    // address first, as peer_create does, since any entry ends the wait.
    if (htc_ == nullptr || htc_->ep_of(host::HTT_HOST_SVC) < 0)
        return step_result::pass();
    const std::string sta = host::wmi_mac_text(mac);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    for (;;) {
        take_queued();
        // The entry is made by print_htc from the HTT peer map; the id itself is read by the data
        // steps later.
        if (peer_ids_.count(sta) != 0)
            return step_result::pass();
        if (link_.closed())
            return link_lost(what);
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail(std::string(what) + ": no HTT peer map of " + sta + " within " + secs(step_ms_));
        htc_->poll(50);
    }
}

step_result session::peer_assoc(const host::wmi_peer_assoc_params &a, uint32_t want_status)
{
    const std::string sta = host::wmi_mac_text(a.mac);
    host::wmi_event e;
    step_result r = send_answered(
        host::WMI_HOST_CMD_PEER_ASSOC,
        host::wmi_peer_assoc_tlvs(a),
        a.has_ml ? std::vector<std::string>{host::wmi_peer_assoc_line(a),
                                            host::wmi_peer_assoc_rates_line(a),
                                            host::wmi_peer_assoc_ml_line(a)}
                 : std::vector<std::string>{host::wmi_peer_assoc_line(a), host::wmi_peer_assoc_rates_line(a)},
        host::WMI_HOST_EVT_PEER_ASSOC_CONF,
        e);
    if (!r.ok)
        return r;
    host::wmi_peer_resp p;
    if (!host::wmi_peer_assoc_conf_decode(e.payload.data(), e.payload.size(), p))
        return step_result::fail("peer assoc: the confirmation does not decode");
    con_.note(p.status == 0 ? "== peer " + sta + ": associated (aid " + std::to_string(a.aid) + ")"
                            : "== peer " + sta + ": association refused (status " + std::to_string(p.status) + ")");
    // The status is checked before the link index is kept, so a refused association changes
    // nothing in how later frames to the address are sent.
    if (p.status != want_status)
        return step_result::fail("peer assoc: the confirmation says status " + std::to_string(p.status) +
                                 ", expected " + std::to_string(want_status));
    /* A multi-link peer's frames name its link index on this image. */
    if (p.status == 0 && a.has_ml)
        ml_link_of_[sta] = a.ml_words[3] & 3u;
    return r;
}

step_result session::peer_delete(uint32_t vdev, const uint8_t mac[6], bool ml)
{
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_PEER_DELETE,
                                  host::wmi_peer_delete_tlvs(vdev, mac, ml, 0, host::WMI_HOST_PEER_DELETE_ML),
                                  {host::wmi_peer_delete_line(vdev, mac) + (ml ? ", a multi-link peer's link" : "")},
                                  host::WMI_HOST_EVT_PEER_DELETE_RESP,
                                  e);
    if (r.ok)
        con_.note("== peer " + host::wmi_mac_text(mac) + ": deleted");
    return r;
}

step_result session::peer_query(uint32_t vdev, const uint8_t mac[6], uint32_t want_found)
{
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_PEER_QUERY,
                                  host::wmi_peer_query_tlvs(mac, true, vdev),
                                  {host::wmi_peer_query_line(mac, true, vdev)},
                                  host::WMI_HOST_EVT_PEER_QUERY_RESP,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_peer_query_resp q;
    if (!host::wmi_peer_query_resp_decode(e.payload.data(), e.payload.size(), q))
        return step_result::fail("peer query: the answer does not decode");
    con_.note("== peer " + host::wmi_mac_text(mac) +
              (q.found ? ": found on vdev " + std::to_string(q.vdev_id) : ": not found"));
    // The answer is compared with what the scenario expects, so the same step can show that a peer
    // is there and, after a delete, that it is gone.
    if (q.found != want_found)
        return step_result::fail("peer query: the answer says found " + std::to_string(q.found) + ", expected " +
                                 std::to_string(want_found));
    return r;
}

step_result session::peer_wds(uint32_t vdev, const uint8_t mac[6], const uint8_t addr[6])
{
    host::wmi_event e;
    step_result r = send_answered(0x6006,
                                  host::wmi_peer_wds_tlvs(false, addr, mac, 0, vdev),
                                  {host::wmi_peer_wds_line(vdev, mac, addr)},
                                  host::WMI_HOST_EVT_PEER_WDS_ADDR,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_peer_wds_addr_evt w;
    // An event of this kind passes only if it names both the address and the peer it lies behind;
    // a report about another address fails the step.
    if (!host::wmi_peer_wds_addr_evt_decode(e.payload.data(), e.payload.size(), w) || memcmp(w.next_hop, mac, 6) != 0 ||
        memcmp(w.sta, addr, 6) != 0)
        return step_result::fail("peer wds: the answer does not name the address and its next hop");
    con_.note("== wds " + host::wmi_mac_text(addr) + ": behind peer " + host::wmi_mac_text(mac));
    return r;
}

/* Airtime fairness's commands name the first pdev. */
constexpr uint32_t kAtfPdevId = 1;

step_result session::peer_atf(const std::vector<host::wmi_atf_peer_units> &peers)
{
    return send_quiet(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                      host::wmi_peer_atf_tlvs(kAtfPdevId, peers),
                      {host::wmi_peer_atf_line(peers)});
}

step_result session::peer_bwf(const host::wmi_bwf_peer &peer)
{
    return send_quiet(
        host::WMI_HOST_CMD_PEER_BWF_REQUEST, host::wmi_peer_bwf_tlvs({peer}), {host::wmi_peer_bwf_line(peer)});
}

step_result session::atf_group(const host::wmi_atf_group &g, const std::vector<std::array<uint8_t, 6>> &members)
{
    // The group is made by one command and its members are assigned by another that names the
    // group's id, so the group goes first. Without members the second command is left out.
    step_result r = send_quiet(host::WMI_HOST_CMD_ATF_SSID_GROUP,
                               host::wmi_atf_group_tlvs(kAtfPdevId, {g}, false),
                               {host::wmi_atf_group_line(g)});
    if (!r.ok || members.empty())
        return r;
    std::vector<host::wmi_atf_peer_group> peers;
    std::vector<std::string> lines;
    for (const auto &m : members) {
        host::wmi_atf_peer_group p;
        p.mac = m;
        p.group = g.id;
        peers.push_back(p);
        lines.push_back(host::wmi_peer_atf_group_line(p));
    }
    return send_quiet(host::WMI_HOST_CMD_PEER_ATF_EXT, host::wmi_peer_atf_group_tlvs(kAtfPdevId, peers), lines);
}

step_result session::latency(int vdev_id, const host::wmi_latency_elem &e)
{
    // One step serves two commands: a vdev number of 0 or more sets the latency of the vdev, a
    // negative one that of the peer named in the element.
    if (vdev_id >= 0)
        return send_quiet(host::WMI_HOST_CMD_VDEV_LATENCY,
                          host::wmi_vdev_latency_tlvs((uint32_t)vdev_id, {e}),
                          {host::wmi_latency_line(vdev_id, e)});
    return send_quiet(
        host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(kAtfPdevId, {e}), {host::wmi_latency_line(-1, e)});
}

step_result session::atf_group_ac(const host::wmi_atf_group_ac &g)
{
    return send_quiet(host::WMI_HOST_CMD_ATF_GROUP_WMM_AC,
                      host::wmi_atf_group_ac_tlvs(kAtfPdevId, {g}),
                      {host::wmi_atf_group_ac_line(g)});
}

step_result session::peer_set(uint32_t vdev, const uint8_t mac[6], uint32_t param, uint32_t value)
{
    return send_quiet(host::WMI_HOST_CMD_PEER_SET_PARAM,
                      host::wmi_peer_set_param_tlvs(vdev, mac, param, value),
                      {host::wmi_peer_set_param_line(vdev, mac, param, value)});
}

step_result session::peer_reorder(uint32_t vdev, const uint8_t mac[6], uint32_t tid, uint32_t window, uint32_t queue)
{
    host::wmi_reo_queue q;
    q.tid = tid;
    // The queue descriptor lies in the memory shared with the image, 256 bytes taken anew at each
    // call. Addresses in that memory have 32 bits, so the upper word is 0.
    q.addr_lo = fw_.memory().alloc(256);
    q.addr_hi = 0;
    q.queue_no = queue;
    q.ba_win = window;
    q.ba_win_valid = 1;
    return send_quiet(0x6013,
                      host::wmi_peer_reorder_queue_setup_tlvs(vdev, mac, q),
                      {host::wmi_peer_reorder_queue_line(vdev, mac, q)});
}

step_result session::peer_reorder_remove(uint32_t vdev, const uint8_t mac[6], uint32_t tid_mask)
{
    return send_quiet(0x6014,
                      host::wmi_peer_reorder_queue_remove_tlvs(vdev, mac, tid_mask),
                      {host::wmi_peer_reorder_remove_line(vdev, mac, tid_mask)});
}

step_result session::peer_drop_th(uint32_t vdev, const uint8_t mac[6], uint32_t tid, uint32_t qtypes,
                                  uint32_t threshold)
{
    const host::wmi_qdepth_entry e = {tid, qtypes, threshold};
    return send_quiet(
        0x6018, host::wmi_peer_qdepth_thresh_tlvs(vdev, mac, {e}), {host::wmi_peer_qdepth_line(vdev, mac, e)});
}

step_result session::peer_delete_all(uint32_t vdev, uint32_t types, uint32_t want_status)
{
    // The command takes a bitmap of two words. The peer types of the scenario fill the first, and
    // the second stays empty.
    const std::vector<uint32_t> bitmap = {types, 0};
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_VDEV_DELETE_ALL_PEER,
                                  host::wmi_vdev_delete_all_peer_tlvs(vdev, bitmap),
                                  {host::wmi_vdev_delete_all_line(vdev, bitmap)},
                                  host::WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_vdev_delete_all_resp d;
    if (!host::wmi_vdev_delete_all_resp_decode(e.payload.data(), e.payload.size(), d))
        return step_result::fail("peer delete-all: the response does not decode");
    con_.note("== vdev " + std::to_string(vdev) + ": peers deleted (status " + std::to_string(d.status) + ")");
    if (d.status != want_status)
        return step_result::fail("peer delete-all: the response says status " + std::to_string(d.status) +
                                 ", expected " + std::to_string(want_status));
    return r;
}

/* ---- device commands ------------------------------------------------------------------------ */

step_result session::vdev_param(uint32_t vdev, uint32_t id, uint32_t value)
{
    return send_quiet(host::WMI_HOST_CMD_VDEV_SET_PARAM,
                      host::wmi_vdev_set_param_tlvs(vdev, id, value),
                      {"vdev param: vdev " + std::to_string(vdev) + " parameter " + hex(id) + " value " + hex(value)});
}

step_result session::vdev_keepalive(const host::wmi_keepalive_cfg &k)
{
    return send_quiet(
        host::WMI_HOST_CMD_VDEV_KEEPALIVE_CFG, host::wmi_vdev_keepalive_cfg_tlvs(k), {host::wmi_keepalive_cfg_line(k)});
}

step_result session::pmf_sa_query(uint32_t vdev, uint32_t interval_ms, uint32_t retries)
{
    return send_quiet(host::WMI_HOST_CMD_PMF_SET_SA_QUERY,
                      host::wmi_pmf_sa_query_tlvs(vdev, interval_ms, retries),
                      {host::wmi_pmf_sa_query_line(vdev, interval_ms, retries)});
}

step_result session::vdev_ps_mode(uint32_t vdev, uint32_t mode)
{
    return send_quiet(host::WMI_HOST_CMD_STA_PS_MODE,
                      host::wmi_sta_ps_mode_tlvs(vdev, mode),
                      {host::wmi_sta_ps_mode_line(vdev, mode)});
}

step_result session::vdev_ps_param(uint32_t vdev, uint32_t param, uint32_t value)
{
    return send_quiet(host::WMI_HOST_CMD_STA_PS_PARAM,
                      host::wmi_sta_ps_param_tlvs(vdev, param, value),
                      {host::wmi_sta_ps_param_line(vdev, param, value)});
}

step_result session::peer_ap_ps_param(uint32_t vdev, const uint8_t mac[6], uint32_t param, uint32_t value)
{
    return send_quiet(host::WMI_HOST_CMD_AP_PS_PEER_PARAM,
                      host::wmi_ap_ps_peer_param_tlvs(vdev, mac, param, value),
                      {host::wmi_ap_ps_peer_param_line(vdev, mac, param, value)});
}

step_result session::vdev_uapsd(uint32_t vdev, uint32_t num_ac, const std::vector<host::wmi_uapsd_ac> &acs)
{
    return send_quiet(host::WMI_HOST_CMD_STA_UAPSD_AUTO_TRIG,
                      host::wmi_sta_uapsd_auto_trig_tlvs(vdev, num_ac, acs),
                      {host::wmi_sta_uapsd_line(vdev, num_ac, acs.size())});
}

step_result session::vdev_pause(uint32_t vdev, uint32_t type, uint32_t ms)
{
    return send_quiet(host::WMI_HOST_CMD_VDEV_PAUSE,
                      host::wmi_vdev_pause_tlvs(vdev, type, ms),
                      {host::wmi_vdev_pause_line(vdev, type, ms)});
}

step_result session::vdev_smps_force(uint32_t vdev, uint32_t mode)
{
    return send_quiet(host::WMI_HOST_CMD_SMPS_FORCE_MODE,
                      host::wmi_smps_force_mode_tlvs(vdev, mode),
                      {host::wmi_smps_force_mode_line(vdev, mode)});
}

step_result session::vdev_offload_test(uint32_t vdev, uint32_t group, uint32_t type, uint32_t a, uint32_t b)
{
    const std::vector<uint32_t> args = {host::wmi_offload_ut_word(group, type), vdev, a, b};
    return send_quiet(host::WMI_HOST_CMD_UNIT_TEST,
                      host::wmi_unit_test_tlvs(vdev, host::WMI_HOST_UT_MODULE_OFFLOAD, args),
                      {host::wmi_unit_test_line(vdev, host::WMI_HOST_UT_MODULE_OFFLOAD, args)});
}

step_result session::twt_cmd(uint32_t id, const std::vector<uint8_t> &tlvs)
{
    return send_quiet(id, tlvs, {host::wmi_twt_cmd_line(id, tlvs)});
}

step_result session::csa_enable(uint32_t vdev, uint32_t enable)
{
    return send_quiet(host::WMI_HOST_CMD_CSA_OFFLOAD,
                      host::wmi_csa_offload_tlvs(vdev, enable),
                      {host::wmi_csa_offload_line(vdev, enable)});
}

step_result session::csa_resp(uint32_t vdev, uint32_t status)
{
    return send_quiet(host::WMI_HOST_CMD_CSA_EVENT_STATUS,
                      host::wmi_csa_resp_tlvs(vdev, status),
                      {host::wmi_csa_resp_line(vdev, status)});
}

step_result session::colour_offload(uint32_t vdev, uint32_t enable)
{
    return send_quiet(host::WMI_HOST_CMD_BSS_COLOR_OFFLOAD,
                      host::wmi_color_offload_tlvs(vdev, enable),
                      {host::wmi_color_offload_line(vdev, enable)});
}

step_result session::colour_detect(uint32_t vdev, uint32_t type, uint32_t period_ms, uint32_t scan_ms,
                                   uint32_t expiry_ms)
{
    return send_quiet(host::WMI_HOST_CMD_COLOR_COLLISION_CFG,
                      host::wmi_color_detect_tlvs(vdev, type, period_ms, scan_ms, expiry_ms),
                      {host::wmi_color_detect_line(vdev, type, period_ms, scan_ms, expiry_ms)});
}

step_result session::pdev_disallow(const std::vector<host::wmi_disallow_entry> &e)
{
    std::string line = "bssid disallow list:";
    for (const host::wmi_disallow_entry &x : e)
        line += " " + host::air_mac_str(x.bssid) + " " + std::to_string(x.delay_ms) + " ms " + std::to_string(x.rssi) +
                " dBm;";
    // Each entry was written with a semicolon behind it; the last one is taken off again. With an
    // empty list the line ends in the colon, which must stay.
    if (!e.empty())
        line.pop_back();
    return send_quiet(host::WMI_HOST_CMD_PDEV_BSSID_DISALLOW, host::wmi_pdev_disallow_tlvs(1, e), {line});
}

step_result session::obss_enable(const host::wmi_obss_enable &e)
{
    return send_quiet(
        host::WMI_HOST_CMD_OBSS_SCAN_ENABLE, host::wmi_obss_enable_tlvs(e), {host::wmi_obss_enable_line(e)});
}

step_result session::obss_disable(uint32_t vdev)
{
    return send_quiet(
        host::WMI_HOST_CMD_OBSS_SCAN_DISABLE, host::wmi_obss_disable_tlvs(vdev), {host::wmi_obss_disable_line(vdev)});
}

step_result session::coex_config(const host::wmi_coex_rec &r)
{
    return send_quiet(host::WMI_HOST_CMD_COEX_CONFIG, host::wmi_coex_config_tlvs(r), {host::wmi_coex_config_line(r)});
}

step_result session::coex_multi_config(const std::vector<host::wmi_coex_rec> &recs, int64_t count)
{
    return send_quiet(host::WMI_HOST_CMD_COEX_MULTI_CONFIG,
                      host::wmi_coex_multi_config_tlvs(recs, count),
                      {host::wmi_coex_multi_config_line(recs)});
}

step_result session::vdev_smps_param(uint32_t vdev, uint32_t param, uint32_t value)
{
    return send_quiet(host::WMI_HOST_CMD_SMPS_PARAM,
                      host::wmi_smps_param_tlvs(vdev, param, value),
                      {host::wmi_smps_param_line(vdev, param, value)});
}

step_result session::vdev_sta_quiet(uint32_t vdev, uint32_t period_tu, uint32_t start_tu, uint32_t duration_tu,
                                    uint32_t on)
{
    return send_quiet(host::WMI_HOST_CMD_VDEV_STA_QUIET,
                      host::wmi_vdev_sta_quiet_tlvs(vdev, period_tu, start_tu, duration_tu, on),
                      {host::wmi_vdev_sta_quiet_line(vdev, period_tu, start_tu, duration_tu, on)});
}

step_result session::mlo_cmd(uint32_t id, const std::vector<uint8_t> &tlvs, uint32_t answer)
{
    const std::string d = host::wmi_mlo_cmd_detail(id, tlvs.data(), tlvs.size());
    // The caller says which event answers the command. Commands with none pass 0 and are confirmed
    // by the echo.
    if (answer == 0)
        return send_quiet(id, tlvs, {d});
    host::wmi_event e;
    return send_answered(id, tlvs, {d}, answer, e);
}

step_result session::mlo_migrate_hold(bool wait)
{
    // Used in two calls: the first arms the hold before the migration is started, the second waits
    // until an indication was held back. The count runs over the whole session, so an indication
    // that came between the two calls is not missed.
    if (!wait) {
        hold_migration_answer_ = true;
        return step_result::pass();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    for (;;) {
        take_queued();
        if (migration_answers_held_ != 0)
            return step_result::pass();
        if (htc_ == nullptr || link_.closed())
            return link_lost("mlo migrate-hold");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("mlo migrate-hold: no primary migration indication within " + secs(step_ms_));
        htc_->poll(50);
    }
}

step_result session::mlo_migrate(uint32_t vdev, uint32_t ml_peer_id, uint32_t new_hw_link, bool event_later)
{
    /* As a host driver does, the host moves only a multi-link peer it
     * knows: the image maps it once every link's association reached the
     * primary, and refuses the move before that. */
    const step_result known = wait_ml_peer_map(ml_peer_id, "mlo migrate");
    if (!known.ok)
        return known;
    host::wmi_mlo_mig_entry x;
    // The peer's id and the hardware link that is to become its primary, as one entry of a list
    // that could name more peers.
    x.ml_peer_id = (uint16_t)ml_peer_id;
    x.new_primary = (uint16_t)new_hw_link;
    const std::vector<uint8_t> tlvs = host::wmi_mlo_umac_mig_tlvs(vdev, {x});
    // For a scenario that does something between the request and its end, such as holding the
    // host's answer. The step passes once the command is sent, and "expect event" takes the
    // migration event later.
    if (event_later)
        return send_cmd(host::WMI_HOST_CMD_MLO_UMAC_MIGRATION,
                        tlvs,
                        {host::wmi_mlo_cmd_detail(host::WMI_HOST_CMD_MLO_UMAC_MIGRATION, tlvs.data(), tlvs.size())});
    host::wmi_event e;
    step_result r =
        send_answered(host::WMI_HOST_CMD_MLO_UMAC_MIGRATION,
                      tlvs,
                      {host::wmi_mlo_cmd_detail(host::WMI_HOST_CMD_MLO_UMAC_MIGRATION, tlvs.data(), tlvs.size())},
                      host::WMI_HOST_EVT_MLO_UMAC_MIG,
                      e);
    if (!r.ok)
        return r;
    host::wmi_mlo_umac_mig_evt m;
    std::string why;
    if (!host::wmi_mlo_umac_mig_evt_decode(e.payload.data(), e.payload.size(), m, &why))
        return step_result::fail("the migration event does not decode: " + why);
    // The event lists peers by id, and the entry of the peer asked for decides the step. Its
    // status is turned into text for the failure, as the number alone says little.
    for (const auto &x2 : m.entries)
        if (x2.ml_peer_id == ml_peer_id && x2.status != 0)
            return step_result::fail("the migration of multi-link peer " + std::to_string(ml_peer_id) +
                                     " ended with status " + std::to_string(x2.status) + " (" +
                                     host::wmi_mlo_umac_mig_status_text(x2.status) + ")");
    return step_result::pass();
}

step_result session::vdev_keepalive_report(uint32_t vdev, int64_t want_interval)
{
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_VDEV_GET_KEEPALIVE,
                                  host::wmi_vdev_get_keepalive_tlvs(vdev),
                                  {"keep-alive report request: vdev " + std::to_string(vdev)},
                                  host::WMI_HOST_EVT_VDEV_KEEPALIVE,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_keepalive_report k;
    std::string why;
    if (!host::wmi_keepalive_report_decode(e.payload.data(), e.payload.size(), k, &why))
        return step_result::fail("the keep-alive report does not decode: " + why);
    if (k.vdev_id != vdev)
        return step_result::fail("the keep-alive report names vdev " + std::to_string(k.vdev_id));
    // A negative want_interval means that the scenario asked for the report without naming an
    // interval.
    if (want_interval >= 0 && k.interval_s != (uint64_t)want_interval)
        return step_result::fail("the keep-alive report says " + std::to_string(k.interval_s) + " s, not " +
                                 std::to_string(want_interval));
    return r;
}

step_result session::vdev_key(const host::wmi_install_key &k, uint32_t want_status)
{
    host::wmi_event e;
    char line[160];
    snprintf(line,
             sizeof line,
             "install key: vdev %u %s key %u flags 0x%x cipher %u, %u bytes",
             k.vdev_id,
             host::wmi_mac_text(k.mac).c_str(),
             k.key_ix,
             k.key_flags,
             k.cipher,
             k.key_len);
    step_result r = send_answered(host::WMI_HOST_CMD_VDEV_INSTALL_KEY,
                                  host::wmi_vdev_install_key_tlvs(k),
                                  {line},
                                  host::WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_install_key_complete c;
    std::string why;
    if (!host::wmi_install_key_complete_decode(e.payload.data(), e.payload.size(), c, &why))
        return step_result::fail("the install-key completion does not decode: " + why);
    // The completion must be that of this key: the vdev and the peer address are compared before
    // the status, so a completion of another key is not taken for a success.
    if (c.vdev_id != k.vdev_id || memcmp(c.mac, k.mac, 6) != 0)
        return step_result::fail("the install-key completion names vdev " + std::to_string(c.vdev_id) + " peer " +
                                 host::wmi_mac_text(c.mac));
    if (c.status != want_status)
        return step_result::fail("the install-key completion says status " + std::to_string(c.status) + ", expected " +
                                 std::to_string(want_status));
    return r;
}

step_result session::vdev_wmm(uint32_t vdev, uint32_t type, uint32_t acm)
{
    host::wmi_wmm_ac ac[4];
    host::wmi_wmm_defaults(ac);
    std::vector<std::string> d = {"wmm parameters: vdev " + std::to_string(vdev) + " type " + std::to_string(type)};
    static const char *const names[4] = {"BE", "BK", "VI", "VO"};
    for (int i = 0; i < 4; i++) {
        // Bit i of acm belongs to the category at place i in BE, BK, VI, VO, so acm 4 makes
        // admission control mandatory for VI alone.
        ac[i].acm = (acm >> i) & 1u;
        d.push_back(std::string(names[i]) + " cw_min " + std::to_string(ac[i].cw_min) + " cw_max " +
                    std::to_string(ac[i].cw_max) + " aifs " + std::to_string(ac[i].aifs) + " txop " +
                    std::to_string(ac[i].txop) + (ac[i].acm ? " acm" : ""));
    }
    step_result r = send_quiet(host::WMI_HOST_CMD_VDEV_SET_WMM, host::wmi_vdev_set_wmm_tlvs(vdev, type, ac), d);
    // Type 0 sets the parameters that the beacon's WMM element announces; for other types the
    // templates stay as they are.
    if (!r.ok || type != 0)
        return r;
    /* The access point announces its EDCA parameters in its WMM Parameter
     * element, whose count moves on at each change: templates given
     * before are given again, as a daemon updates its beacon. */
    host::wlan_bss &b = bss_[vdev];
    // The first setting starts the count at 0 and each later one adds 1 within four bits, so 15 is
    // followed by 0. Stations compare the count with the one they know to notice a change.
    b.wmm_count = b.wmm ? (uint8_t)((b.wmm_count + 1) & 0x0F) : 0;
    b.wmm = true;
    for (int i = 0; i < 4; i++)
        b.wmm_ac[i] = ac[i];
    const auto given = beacon_rnr_.find(vdev);
    // A vdev whose beacon was not given yet needs no renewal: its first vdev_beacon will take the
    // new parameters from bss_.
    if (given == beacon_rnr_.end())
        return r;
    return vdev_beacon(vdev, given->second, b.rsn ? b.cipher : 0);
}

step_result session::vdev_ul_trigger(const host::wmi_ul_trig_cmd &t)
{
    std::string peers;
    for (const auto &m : t.peers)
        peers += " " + host::wmi_mac_text(m.data());
    const std::vector<std::string> d = {
        std::string(t.mu ? "ul mu trigger" : "ul su trigger") + ": vdev " + std::to_string(t.vdev_id) + " ac " +
        std::to_string(t.ac) + " count " + std::to_string(t.count) + " bw " + std::to_string(t.bw) + " ru " +
        std::to_string(t.ru_start) + "," + std::to_string(t.ru_size) + ", peers" + peers};
    return send_quiet(
        t.mu ? host::WMI_HOST_CMD_UL_TRIG_MU : host::WMI_HOST_CMD_UL_TRIG_SU, host::wmi_ul_trig_tlvs(t), d);
}

step_result session::vdev_ts(bool add, uint32_t vdev, uint32_t ac, uint32_t medium_us, uint32_t downgrade)
{
    std::vector<std::string> d = {std::string(add ? "traffic stream added" : "traffic stream deleted") + ": vdev " +
                                  std::to_string(vdev) + " ac " + std::to_string(ac)};
    if (add)
        d.push_back("medium time " + std::to_string(medium_us) + " us, downgrade " + std::to_string(downgrade));
    // Both directions use one layout. A delete has no medium time and no downgrade, so those words
    // are sent as 0 whatever the caller passed.
    return send_quiet(add ? host::WMI_HOST_CMD_VDEV_WMM_ADDTS : host::WMI_HOST_CMD_VDEV_WMM_DELTS,
                      host::wmi_vdev_ts_tlvs(add, vdev, ac, add ? medium_us : 0, add ? downgrade : 0),
                      d);
}

step_result session::vdev_tsf(uint32_t vdev, uint32_t action)
{
    const std::vector<std::string> d = {"tsf action: vdev " + std::to_string(vdev) + " action " +
                                        std::to_string(action)};
    // Action 3 is the one for which this step waits for a TSF report; the others are confirmed by
    // the echo.
    if (action != 3)
        return send_quiet(host::WMI_HOST_CMD_VDEV_TSF_ACTION, host::wmi_vdev_tsf_action_tlvs(vdev, action), d);
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_VDEV_TSF_ACTION,
                                  host::wmi_vdev_tsf_action_tlvs(vdev, action),
                                  d,
                                  host::WMI_HOST_EVT_VDEV_TSF_REPORT,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_tsf_report t;
    std::string why;
    if (!host::wmi_tsf_report_decode(e.payload.data(), e.payload.size(), t, &why))
        return step_result::fail("the TSF report does not decode: " + why);
    if (t.vdev_id != vdev)
        return step_result::fail("the TSF report names vdev " + std::to_string(t.vdev_id));
    return r;
}

step_result session::pdev_param(uint32_t pdev_id, uint32_t id, uint32_t value)
{
    return send_quiet(
        host::WMI_HOST_CMD_PDEV_SET_PARAM,
        host::wmi_pdev_set_param_tlvs(pdev_id, id, value),
        {"pdev param: pdev " + std::to_string(pdev_id) + " parameter " + std::to_string(id) + " value " + hex(value)});
}

step_result session::pdev_routing(const host::wmi_pkt_routing &r)
{
    return send_quiet(host::WMI_HOST_CMD_PDEV_UPDATE_PKT_ROUTING,
                      host::wmi_pdev_pkt_routing_tlvs(r),
                      {"pdev routing: pdev " + std::to_string(r.pdev_id) + (r.op == 1 ? " delete" : " install") +
                       " types " + hex(r.bitmap) + " ring " + std::to_string(r.ring) + " value " + hex(r.value)});
}

step_result session::pdev_dcs(uint32_t enable, uint32_t period_ms)
{
    return send_quiet(host::WMI_HOST_CMD_PDEV_DCS,
                      host::wmi_pdev_words_tlvs(host::WMI_HOST_CMD_PDEV_DCS, {enable, period_ms, 0}),
                      {"pdev dcs: enable " + std::to_string(enable) + " period " + std::to_string(period_ms) + " ms"});
}

step_result session::module_test(uint32_t module, uint32_t vdev_id, const std::vector<uint32_t> &args)
{
    return send_quiet(host::WMI_HOST_CMD_UNIT_TEST,
                      host::wmi_unit_test_tlvs(vdev_id, module, args),
                      {host::wmi_unit_test_line(vdev_id, module, args)});
}

step_result session::pdev_rx_test(const std::vector<uint32_t> &args)
{
    return send_quiet(host::WMI_HOST_CMD_UNIT_TEST,
                      host::wmi_unit_test_tlvs(0, host::WMI_HOST_UT_MODULE_RX, args),
                      {host::wmi_unit_test_line(0, host::WMI_HOST_UT_MODULE_RX, args)});
}

step_result session::pdev_qnull_peer(const uint8_t mac[6], bool on)
{
    const std::string sta = host::wmi_mac_text(mac);
    const auto id = peer_ids_.find(sta);
    // The command names the peer by the id of its HTT map, so the peer must have been mapped in
    // this session. Switching off sends 0 in its place, but looks the peer up all the same.
    if (id == peer_ids_.end())
        return step_result::fail("pdev qnull-peer: no HTT peer map of " + sta);
    const std::vector<uint32_t> args{host::WMI_HOST_UT_SCHED_QNULL_PEER, on ? (uint32_t)id->second : 0u};
    return send_quiet(host::WMI_HOST_CMD_UNIT_TEST,
                      host::wmi_unit_test_tlvs(0, host::WMI_HOST_UT_MODULE_SCHED, args),
                      {host::wmi_unit_test_line(0, host::WMI_HOST_UT_MODULE_SCHED, args)});
}

step_result session::pdev_twt_dbg(uint32_t value)
{
    const std::vector<uint32_t> args{host::WMI_HOST_UT_SCHED_TWT_DBG, value};
    return send_quiet(host::WMI_HOST_CMD_UNIT_TEST,
                      host::wmi_unit_test_tlvs(0, host::WMI_HOST_UT_MODULE_SCHED, args),
                      {host::wmi_unit_test_line(0, host::WMI_HOST_UT_MODULE_SCHED, args)});
}

step_result session::pdev_temperature(uint32_t pdev_id)
{
    host::wmi_event e;
    return send_answered(host::WMI_HOST_CMD_PDEV_GET_TEMPERATURE,
                         host::wmi_pdev_words_tlvs(host::WMI_HOST_CMD_PDEV_GET_TEMPERATURE, {pdev_id}),
                         {"pdev temperature: pdev " + std::to_string(pdev_id)},
                         host::WMI_HOST_EVT_PDEV_TEMPERATURE,
                         e);
}

step_result session::pdev_thermal(uint32_t pdev_id, uint32_t enable, uint32_t dc, int32_t per_event, uint32_t count,
                                  const std::vector<host::wmi_thermal_level> &levels)
{
    std::string line = "pdev thermal: pdev " + std::to_string(pdev_id) + (enable ? "" : ", off") + ", " +
                       std::to_string(dc) + " ms, statistics " +
                       (per_event < 0 ? std::string("never") : "every " + std::to_string(per_event) + " periods") +
                       ", " + std::to_string(count) + " levels:";
    for (const host::wmi_thermal_level &l : levels)
        line +=
            " " + std::to_string(l.lw) + ".." + std::to_string(l.hw) + " C " + std::to_string(l.dcoffpercent) + "% off";
    return send_quiet(host::WMI_HOST_CMD_THERM_THROT_SET_CONF,
                      host::wmi_thermal_conf_tlvs(pdev_id, enable, dc, per_event, count, levels),
                      {line});
}

step_result session::pdev_ctl_table(uint32_t pdev_id, const std::string &path, int64_t total, uint32_t max_frags)
{
    std::vector<uint8_t> block;
    // "built" makes a small block with one rule in the host, so that a scenario needs no file; any
    // other text is read as a path.
    if (path == "built") {
        host::ctl_block b;
        b.rule(0, 10, 1, 0, 0, 0).power_rule(0, 0, 255, 17, 0, 0);
        block = b.bytes();
    } else {
        std::ifstream f(path, std::ios::binary);
        if (!f)
            return step_result::fail("pdev ctl-table: cannot read " + path);
        block.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (block.empty())
        return step_result::fail("pdev ctl-table: " + path + " is empty");
    std::vector<std::vector<uint8_t>> frags = host::ctl_fragments(block);
    // The total that the fragments announce can be given by the scenario, to offer the image a
    // length that does not fit the data.
    const uint32_t declared = total >= 0 ? (uint32_t)total : (uint32_t)block.size();
    if (total >= 0)
        for (std::vector<uint8_t> &f : frags)
            for (int k = 0; k < 4; k++)
                f[12 + k] = (uint8_t)(declared >> (8 * k));
    // With fewer fragments than the block has, the push is left unfinished on purpose. The note at
    // the end tells which of the two cases it was.
    const size_t n = std::min<size_t>(frags.size(), max_frags);
    step_result r;
    size_t sent = 0;
    for (size_t i = 0; i < n; i++) {
        const std::string line = "pdev ctl-table: pdev " + std::to_string(pdev_id) + ", fragment " + std::to_string(i) +
                                 " of " + std::to_string(frags.size()) + ", " +
                                 std::to_string(frags[i].size() - host::kCtlFragHeader) + " of " +
                                 std::to_string(declared) + " bytes";
        r = send_quiet(host::WMI_HOST_CMD_PDEV_SET_CTL_TABLE, host::wmi_pdev_ctl_table_tlvs(pdev_id, frags[i]), {line});
        if (!r.ok)
            return r;
        // Counts the bytes of the block itself: each fragment starts with a header that is not
        // part of it.
        sent += frags[i].size() - host::kCtlFragHeader;
    }
    con_.note("== pdev ctl-table: " + std::to_string(n) + " of " + std::to_string(frags.size()) + " fragments, " +
              std::to_string(sent) + " bytes of " + std::to_string(block.size()) + " pushed, " +
              (n < frags.size() ? std::string("push left in progress") : std::string("end fragment sent")) +
              " (the image's log tells whether the block loaded)");
    return r;
}

step_result session::pdev_feature_set(uint32_t pdev_id, const std::vector<uint32_t> *bitmap)
{
    const std::vector<uint8_t> t = host::wmi_feature_set_tlvs(pdev_id, bitmap);
    const std::string line =
        "pdev feature-set: pdev " + std::to_string(pdev_id) +
        (bitmap != nullptr ? ", " + std::to_string(bitmap->size()) + "-word bitmap" : ", no bitmap");
    // Without a bitmap the image sends no feature event, so the echo confirms the command; with
    // one the OEM data event is the answer.
    if (bitmap == nullptr)
        return send_quiet(host::WMI_HOST_CMD_PDEV_GET_FEATURE_SET, t, {line});
    host::wmi_event e;
    return send_answered(host::WMI_HOST_CMD_PDEV_GET_FEATURE_SET, t, {line}, host::WMI_HOST_EVT_OEM_DATA, e);
}

step_result session::svc_class_cfg(const host::wmi_svc_class &c)
{
    auto v = [](uint32_t x) { return x == host::WMI_HOST_SVC_NOT_GIVEN ? std::string("-") : std::to_string(x); };
    return send_quiet(
        host::WMI_HOST_CMD_SVC_CLASS_CFG,
        host::wmi_svc_class_cfg_tlvs(c),
        {"svc class: id " + std::to_string(c.id) + ", tid " + v(c.tid) + ", delay " + v(c.delay_ms) + " ms"});
}

step_result session::svc_class_disable(uint32_t id)
{
    return send_quiet(host::WMI_HOST_CMD_SVC_CLASS_DISABLE,
                      host::wmi_svc_class_disable_tlvs(id),
                      {"svc class disable: id " + std::to_string(id)});
}

step_result session::vdev_fils(uint32_t vdev_id, uint32_t period_tu, uint32_t host_builds)
{
    return send_quiet(host::WMI_HOST_CMD_VDEV_FILS_PERIOD,
                      host::wmi_fils_period_tlvs(vdev_id, period_tu, host_builds),
                      {"vdev fils: vdev " + std::to_string(vdev_id) + ", period " + std::to_string(period_tu) + " TU" +
                       (host_builds != 0 ? ", the host builds the frames" : "")});
}

step_result session::vdev_fd_tmpl(uint32_t vdev_id, const std::vector<uint8_t> &tmpl)
{
    return send_quiet(
        host::WMI_HOST_CMD_FD_TMPL,
        host::wmi_fd_tmpl_tlvs(vdev_id, tmpl),
        {"vdev fd-tmpl: vdev " + std::to_string(vdev_id) + ", " + std::to_string(tmpl.size()) + " bytes"});
}

step_result session::vdev_sched_probe(const host::wmi_sched_probe &p, bool answer)
{
    const std::vector<uint8_t> t = host::wmi_sched_probe_tlvs(p);
    const std::string line = "vdev sched-probe: vdev " + std::to_string(p.vdev_id) + ", mode " +
                             std::to_string(p.mode) + ", cookie " + hex(p.cookie) + ", on " + std::to_string(p.on_ms) +
                             " ms, off " + std::to_string(p.off_ms) + " ms";
    if (!answer)
        return send_quiet(host::WMI_HOST_CMD_VDEV_SCHED_MODE_PROBE, t, {line});
    host::wmi_event e;
    return send_answered(
        host::WMI_HOST_CMD_VDEV_SCHED_MODE_PROBE, t, {line}, host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP, e);
}

step_result session::wmi_stats(uint32_t bitmap, uint32_t pdev_id, uint32_t vdev_id)
{
    host::wmi_stats_req q;
    q.bitmap = bitmap;
    q.pdev_id = pdev_id;
    q.vdev_id = vdev_id;
    step_result r = send_cmd(host::WMI_HOST_CMD_REQUEST_STATS,
                             host::wmi_stats_req_tlvs(q),
                             {"wmi stats: bitmap " + hex(bitmap) + ", pdev " + std::to_string(pdev_id)});
    // The image may spread the statistics over several events. The loop takes them until one is
    // marked last or does not decode; each gets the full step time, and the bound of 64 ends a
    // sequence that is not closed.
    for (int i = 0; r.ok && i < 64; i++) {
        host::wmi_event e;
        if (!(r = wait_event(host::WMI_HOST_EVT_STATS, e, step_ms_, "wmi stats")).ok)
            return r;
        show(e);
        host::wmi_stats_report rep;
        if (!host::wmi_stats_report_decode(e.payload.data(), e.payload.size(), rep) || rep.last())
            return r;
    }
    return r.ok ? step_result::fail("wmi stats: no last event") : r;
}

step_result session::wmi_cp_stats(uint32_t bitmap, uint32_t vdev_id)
{
    host::wmi_cp_stats_req q;
    q.bitmap = bitmap;
    q.req_id = 0x4350;
    q.vdev_ids = {vdev_id};
    step_result r =
        send_cmd(host::WMI_HOST_CMD_CP_STATS, host::wmi_cp_stats_tlvs(q), {"wmi cp-stats: bitmap " + hex(bitmap)});
    // As in wmi_stats, but here an event says that more follow, and the first without that mark is
    // the last. Sixteen events without an end fail the step.
    for (int i = 0; r.ok && i < 16; i++) {
        host::wmi_event e;
        if (!(r = wait_event(host::WMI_HOST_EVT_CP_STATS, e, step_ms_, "wmi cp-stats")).ok)
            return r;
        show(e);
        host::wmi_cp_stats c;
        if (!host::wmi_cp_stats_decode(e.payload.data(), e.payload.size(), c) || !c.more)
            return r;
    }
    return r.ok ? step_result::fail("wmi cp-stats: no last event") : r;
}

step_result session::wmi_bigdata(uint32_t vdev_id)
{
    host::wmi_event e;
    return send_answered(host::WMI_HOST_CMD_VDEV_BIGDATA,
                         host::wmi_bigdata_req_tlvs(vdev_id),
                         {"wmi bigdata: vdev " + std::to_string(vdev_id)},
                         host::WMI_HOST_EVT_BIGDATA,
                         e);
}

step_result session::pktlog_enable(uint32_t pdev_id, uint32_t events)
{
    /* An accepted enable is answered with the decode information. */
    host::wmi_event e;
    return send_answered(host::WMI_HOST_CMD_PKTLOG_ENABLE,
                         host::wmi_pktlog_enable_tlvs(pdev_id, events, 1),
                         {"pktlog enable: pdev " + std::to_string(pdev_id) + " event list " + hex(events)},
                         host::WMI_HOST_EVT_PKTLOG_DECODE_INFO,
                         e);
}

step_result session::pktlog_disable(uint32_t pdev_id)
{
    return send_quiet(host::WMI_HOST_CMD_PKTLOG_DISABLE,
                      host::wmi_pktlog_disable_tlvs(pdev_id),
                      {"pktlog disable: pdev " + std::to_string(pdev_id)});
}

step_result session::pktlog_wait(uint8_t type, int subtype, uint32_t count, int timeout_ms, int aid)
{
    // Packet-log records arrive through HTC alone, so the wait makes sense only after "wlan up".
    if (htc_ == nullptr)
        return step_result::fail("pktlog wait: HTC is not up (\"wlan up\" first)");
    /* Records come up pipe 5 or as HTT messages; both are taken as they
     * come.  The count is of every record received so far, so a wait for
     * a record that comes again names how many it needs in all.  With an
     * AID only the uplink power-control records of that user count. */
    auto counts = [&](const host::pktlog_record &r) {
        // A negative subtype stands for any. With an AID the record must also be an uplink
        // power-control record that decodes and names that user, whatever type the scenario gave.
        if (r.type != type || (subtype >= 0 && r.subtype != (uint8_t)subtype))
            return false;
        if (aid < 0)
            return true;
        host::pktlog_ul_tpc u;
        return r.type == host::PKTLOG_HOST_TYPE_SCHED && r.subtype == host::PKTLOG_HOST_SCHED_UL_TPC &&
               host::pktlog_ul_tpc_decode(r, u) && u.aid == (uint32_t)aid;
    };
    // Counts anew over all records of the session. It runs again after each poll, and the number
    // it gives cannot fall.
    auto seen = [&]() {
        uint32_t n = 0;
        for (const host::pktlog_record &r : pktlog_.records())
            n += counts(r) ? 1u : 0u;
        return n;
    };
    const std::string what = "type " + std::to_string(type) +
                             (subtype < 0 ? std::string() : " subtype " + std::to_string(subtype)) +
                             (aid < 0 ? std::string() : " aid " + std::to_string(aid));
    drain();
    const auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    uint32_t got = seen();
    // The records already here may be enough, in which case the step passes without waiting.
    while (got < count) {
        if (link_.closed())
            return link_lost("pktlog wait");
        if (clock_type::now() >= end)
            return step_result::fail("pktlog wait: only " + std::to_string(got) + " of the " + std::to_string(count) +
                                     " packet-log records of " + what + " asked for (count=" + std::to_string(count) +
                                     ") came within " +
                                     (timeout_ms % 1000 != 0 ? std::to_string(timeout_ms) + " ms" : secs(timeout_ms)) +
                                     " (" + std::to_string(pktlog_.records().size()) + " records of any type)");
        // A short poll and then a drain, as records can come by the raw pipe during the poll or
        // wait in HTT's queue until they are taken.
        htc_->poll(10);
        drain();
        got = seen();
    }
    con_.note("== pktlog wait: " + std::to_string(got) + " packet-log records of " + what + " came (" +
              std::to_string(count) + " asked for)");
    return step_result::pass();
}

step_result session::umac_recovery_setup(uint32_t size)
{
    if (htc_ == nullptr || htc_->ep_of(host::HTT_HOST_SVC) < 0)
        return step_result::fail("umac-recovery setup: HTT is not connected (\"wlan up\" first)");
    // The shared record is made once per session, and a repeated set-up announces the same one.
    // With an external chip the handshakes arrive as a PCIe interrupt, whose line must be known
    // before the first.
    if (umac_ == nullptr) {
        umac_ = std::make_unique<host::umac_recovery_host>(link_.memory(), fw_.memory());
        if (o_.ext != 0)
            umac_->set_line(hw_ext::HOST_INT_LINE_BASE + host::UMAC_REC_HOST_SPARE_INT);
        umac_lines_ = 0;
    }
    if (!umac_->ok())
        return step_result::fail("umac-recovery setup: no host memory for the shared record");
    // The message carries the bus address of the record and the size the scenario gives, which may
    // differ from the real one so that the image's check can be tried.
    return htt_send(host::htt_umac_recovery_setup_msg(umac_->bus(), size), "umac-recovery setup");
}

step_result session::umac_recovery_start(bool initiator, bool dbg_hang)
{
    if (umac_ == nullptr)
        return step_result::fail("umac-recovery start: no shared record (\"umac-recovery setup\" first)");
    // One recovery takes three handshakes, and the list of acknowledged ones grows over the
    // session: after one earlier recovery it holds 3, and this step waits for 6.
    const size_t want = umac_->acked().size() + 3;
    step_result sent = htt_send(host::htt_umac_recovery_start_msg(initiator, dbg_hang), "umac-recovery start");
    if (!sent.ok)
        return sent;
    const int ep = htc_->ep_of(host::HTT_HOST_SVC);
    host::htc_host::message m;
    auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    // The acknowledgements are made in on_other, while wait_msg reads the link. The HTT messages
    // that come meanwhile are printed, and the loop looks at the count after each.
    while (umac_->acked().size() < want && !link_.closed() && clock_type::now() < end) {
        if (htc_->wait_msg(static_cast<uint8_t>(ep), m, 100))
            print_htc(m);
    }
    if (umac_->acked().size() >= want) {
        con_.note("== umac recovery: the host acknowledged DO_PRE_RESET, DO_POST_RESET_START and "
                  "DO_POST_RESET_COMPLETE");
        return step_result::pass();
    }
    if (link_.closed())
        return link_lost("umac-recovery start");
    return step_result::fail("umac-recovery start: " + std::to_string(want - umac_->acked().size()) +
                             " of 3 handshakes not posted within " + secs(step_ms_));
}

step_result session::pdev_mac_config()
{
    host::wmi_event e;
    return send_answered(host::WMI_HOST_CMD_PDEV_SET_MAC_CONFIG,
                         host::wmi_pdev_words_tlvs(host::WMI_HOST_CMD_PDEV_SET_MAC_CONFIG, {1}),
                         {"pdev mac config: pdev 1"},
                         host::WMI_HOST_EVT_PDEV_SET_MAC_CONFIG_RESP,
                         e);
}

step_result session::pdev_ani_level(uint32_t pdev_id, bool cck)
{
    host::wmi_event e;
    const uint32_t cmd = cck ? host::WMI_HOST_CMD_PDEV_GET_ANI_CCK_LEVEL : host::WMI_HOST_CMD_PDEV_GET_ANI_OFDM_LEVEL;
    return send_answered(
        cmd,
        host::wmi_pdev_words_tlvs(cmd, {pdev_id}),
        {std::string("pdev ani level: ") + (cck ? "cck" : "ofdm") + " pdev " + std::to_string(pdev_id)},
        cck ? host::WMI_HOST_EVT_PDEV_ANI_CCK_LEVEL : host::WMI_HOST_EVT_PDEV_ANI_OFDM_LEVEL,
        e);
}

step_result session::pdev_chan_info(uint32_t pdev_id)
{
    host::wmi_event e;
    return send_answered(host::WMI_HOST_CMD_PDEV_BSS_CHAN_INFO,
                         host::wmi_pdev_words_tlvs(host::WMI_HOST_CMD_PDEV_BSS_CHAN_INFO, {pdev_id}),
                         {"pdev chan info: pdev " + std::to_string(pdev_id)},
                         host::WMI_HOST_EVT_PDEV_BSS_CHAN_INFO,
                         e);
}

step_result session::pdev_dpd_status(uint32_t pdev_id)
{
    host::wmi_event e;
    return send_answered(host::WMI_HOST_CMD_PDEV_GET_DPD_STATUS,
                         host::wmi_pdev_words_tlvs(host::WMI_HOST_CMD_PDEV_GET_DPD_STATUS, {pdev_id}),
                         {"pdev dpd status: pdev " + std::to_string(pdev_id)},
                         host::WMI_HOST_EVT_PDEV_DPD_STATUS,
                         e);
}

step_result session::pdev_fips(uint32_t pdev_id, uint32_t engine, const std::vector<uint8_t> &key,
                               const std::vector<uint8_t> &data, std::optional<uint32_t> len)
{
    host::wmi_fips_req q;
    q.pdev_id = pdev_id;
    q.engine = engine;
    q.key = key;
    q.data = data;
    // The length field can be set apart from the data, so that a scenario can name one that does
    // not fit. named below is the length the image will see, and it decides whether an answer is
    // expected.
    if (len)
        q.data_len = *len;
    const uint32_t named = len ? *len : (uint32_t)data.size();
    const std::vector<std::string> details = {"pdev fips: pdev " + std::to_string(pdev_id) + " engine " +
                                              std::to_string(engine) + ", " + std::to_string(key.size()) +
                                              "-byte key, " + std::to_string(named) + " bytes"};
    // A data length the image cannot take (not whole blocks, longer than
    // the test's limit or than the data sent) is dropped without an
    // answer: the echo behind the command shows that it was taken.
    if (named % 16 != 0 || named > data.size() || named > 4083) {
        // Examples: 24 bytes are not whole blocks of 16, and 4096 exceeds the limit. 4080, which
        // is 255 blocks, is the longest that is answered.
        step_result r = send_quiet(host::WMI_HOST_CMD_PDEV_FIPS, host::wmi_pdev_fips_tlvs(q), details);
        if (r.ok)
            con_.note("== pdev fips: no answer (the data length is refused)");
        return r;
    }
    host::wmi_event e;
    return send_answered(
        host::WMI_HOST_CMD_PDEV_FIPS, host::wmi_pdev_fips_tlvs(q), details, host::WMI_HOST_EVT_PDEV_FIPS, e);
}

step_result session::rtt_send(uint32_t client, const std::vector<uint8_t> &msg, const std::string &what, bool answered)
{
    // The two clients differ in the command's id and in how their answers come back. answered is
    // the caller's knowledge of whether this message has an answer at all.
    const uint32_t id = client == 1 ? host::WMI_HOST_CMD_RTT_OEM_REQ_CLIENT1 : host::WMI_HOST_CMD_RTT_OEM_REQ;
    const std::vector<std::string> details = {what + " (client " + std::to_string(client) + ", " +
                                              std::to_string(msg.size()) + "-byte ranging message)"};
    /* Client 1's answers carry bit 24 in their event value, which the
     * image's WMI does not hand to HTC: none comes to wait for. */
    if (!answered || client == 1)
        return send_quiet(id, host::rtt::cmd_tlvs(msg), details);
    host::wmi_event e;
    return send_answered(id, host::rtt::cmd_tlvs(msg), details, host::WMI_HOST_EVT_RTT_OEM, e);
}

step_result session::rtt_request(uint32_t client, uint32_t vdev_id, host::rtt::meas_req r)
{
    const auto cr = created_.find(vdev_id);
    // Each peer entry states the kind of vdev the ranging runs on: 2 for a station, 1 for anything
    // else, and also for a vdev this session did not create.
    const uint32_t vdev_type = cr != created_.end() && cr->second.type == host::WMI_HOST_VDEV_TYPE_STA ? 2u : 1u;
    const auto st = started_.find(vdev_id);
    // Without a channel in the request the vdev's own is used, and 2437 MHz when the vdev was not
    // started. The centre is set to the same frequency, which describes a 20 MHz channel.
    if (r.ch.mhz == 0) {
        r.ch.mhz = st != started_.end() ? st->second.chan_mhz : 2437u;
        r.ch.center_freq1 = r.ch.mhz;
    }
    for (host::rtt::peer &p : r.peers)
        p.vdev_type = vdev_type;
    const uint32_t id = client == 1 ? host::WMI_HOST_CMD_RTT_OEM_REQ_CLIENT1 : host::WMI_HOST_CMD_RTT_OEM_REQ;
    const std::vector<uint8_t> msg = host::rtt::message(host::rtt::meas_req_tlvs(r));
    // Sent without an echo behind it: the reports may come before the echo would, and the wait for
    // the echo would show them and so take them from rtt_wait_reports.
    step_result res = send_cmd(id,
                               host::rtt::cmd_tlvs(msg),
                               {"rtt request: request " + std::to_string(r.req_id) + ", " +
                                std::to_string(r.peers.size()) + " peer(s) on " + std::to_string(r.ch.mhz) + " MHz"});
    if (!res.ok)
        return res;
    /* Client 1's reports carry bit 24 in their event value, which the
     * image's WMI does not hand to HTC: none comes to wait for. */
    if (client == 1)
        return res;
    return rtt_wait_reports();
}

step_result session::rtt_ut(uint32_t vdev_id, const std::vector<uint32_t> &args)
{
    // The first argument tells what the test command does. Measurement requests and the cancel are
    // answered by ranging events, and anything else goes through the echo as module_test does it.
    const bool request =
        !args.empty() && (args[0] == host::WMI_HOST_UT_RTT_MEAS_REQ || args[0] == host::WMI_HOST_UT_RTT_AZ_MEAS_REQ);
    const bool cancel = !args.empty() && args[0] == host::WMI_HOST_UT_RTT_CANCEL;
    if (!request && !cancel)
        return module_test(host::WMI_HOST_UT_MODULE_RTT, vdev_id, args);
    /* A request's reports come until the one marked last, a cancel's
     * answer once: no echo is waited for, which they could come before. */
    host::wmi_event e;
    if (cancel)
        return send_answered(host::WMI_HOST_CMD_UNIT_TEST,
                             host::wmi_unit_test_tlvs(vdev_id, host::WMI_HOST_UT_MODULE_RTT, args),
                             {host::wmi_unit_test_line(vdev_id, host::WMI_HOST_UT_MODULE_RTT, args)},
                             host::WMI_HOST_EVT_RTT_OEM,
                             e);
    const step_result res = send_cmd(host::WMI_HOST_CMD_UNIT_TEST,
                                     host::wmi_unit_test_tlvs(vdev_id, host::WMI_HOST_UT_MODULE_RTT, args),
                                     {host::wmi_unit_test_line(vdev_id, host::WMI_HOST_UT_MODULE_RTT, args)});
    return res.ok ? rtt_wait_reports() : res;
}

step_result session::rtt_wait_reports()
{
    step_result res = step_result::pass();
    // Lives as long as the wait, since the fragments of one report arrive in separate events.
    host::rtt::frag_joiner joiner;
    for (;;) {
        host::wmi_event e;
        if (!(res = wait_event(host::WMI_HOST_EVT_RTT_OEM, e, step_ms_, "rtt request")).ok)
            return res;
        show(e);
        host::rtt::rsp m;
        std::string why;
        if (!host::rtt::event_decode(e.payload.data(), e.payload.size(), m, &why))
            return step_result::fail("rtt request: " + why);
        // A report is in fragments if more follow or if this is not the first. The first of
        // several has the mark "more" and index 0, the last has no mark but an index above 0; a
        // whole report has neither and is handled further down.
        if (m.head.sub_type == host::rtt::SUB_MEAS_REPORT && (m.head.more || m.head.frag_idx != 0)) {
            // add gives true once the payload is complete. False with an empty why means that
            // further fragments are needed, false with a text is an error. The four bytes skipped
            // are the header in front of the ranging message.
            if (joiner.add(m, e.payload.data() + 4, e.payload.size() - 4, &why)) {
                con_.note("== rtt report: " + std::to_string(joiner.payload.size()) + " bytes joined from " +
                          std::to_string(m.head.frag_idx + 1) + " fragment(s)");
                host::rtt::rsp whole;
                if (!host::rtt::joined_decode(m.head, joiner.payload, whole, &why))
                    return step_result::fail("rtt request: " + why);
                std::string recs;
                for (const host::rtt::frame_rec &f : host::rtt::frame_records(whole)) {
                    char one[128];
                    snprintf(one,
                             sizeof one,
                             " frame t1 %llu t2 %llu t3 %llu t4 %llu rtt %lld ps",
                             (unsigned long long)f.t1,
                             (unsigned long long)f.t2,
                             (unsigned long long)f.t3,
                             (unsigned long long)f.t4,
                             (long long)f.rtt_ps());
                    recs += one + host::rtt::frame_rssi_text(f);
                }
                con_.note("== rtt report: req " + std::to_string(m.head.req_id) + " token " +
                          std::to_string(m.head.token) + "," + recs);
            } else if (!why.empty())
                return step_result::fail("rtt request: " + why);
        }
        // An error report is printed and does not fail the step: a peer that does not answer is a
        // result of the ranging, and the scenario decides with its own expectations.
        if (m.head.sub_type == host::rtt::SUB_ERROR_REPORT)
            con_.note("== rtt error: request " + std::to_string(m.head.req_id) +
                      (m.has_peer ? ", peer " + host::wmi_mac_text(m.peer_mac.data()) : std::string()) + ": reason " +
                      std::to_string(m.head.status) + ", " + host::rtt::reason_text(m.head.status) +
                      (m.head.last ? " (the request's last event)" : ""));
        if (m.head.sub_type == host::rtt::SUB_MEAS_REPORT && !m.head.more && m.head.frag_idx == 0) {
            /* The distance of the report's round trips: half their mean
             * times c (0.0299792458 cm a picosecond). */
            /* One-sided records (no t2) hold the peer's acknowledgement
             * time too: they give no distance here. */
            const std::vector<host::rtt::frame_rec> recs = host::rtt::frame_records(m);
            const bool two_sided =
                std::all_of(recs.begin(), recs.end(), [](const host::rtt::frame_rec &f) { return f.t2 != 0; });
            if (!recs.empty() && two_sided) {
                double sum = 0;
                for (const host::rtt::frame_rec &f : recs)
                    sum += (double)f.rtt_ps();
                // Half the mean round trip times the speed of light. A mean of 66713 ps gives
                // 66713 * 0.0299792458 / 2, about 1000 cm.
                const double cm = sum / (double)recs.size() * 0.0299792458 / 2.0;
                char line[96];
                snprintf(line, sizeof line, "== rtt: distance %.0f cm from %zu FTMs", cm, recs.size());
                con_.note(line);
            }
        }
        // The end is the event marked last that has no further fragment: a last report may itself
        // be split, and its remaining pieces must still be joined.
        if (m.head.last && !m.head.more)
            return step_result::pass();
    }
}

/* The direct-DMA ring of a module: laid out in host memory once per
 * module slot, its buffers posted, then configured; the answer must come. */
step_result session::ddma_ring(uint32_t module, uint32_t pdev_id, uint32_t elems, uint32_t per_event,
                               uint32_t timeout_ms)
{
    // Module numbers past the known ones share one extra slot. Such a request can still be sent
    // with a ring laid out, but no buffers are posted for it and the module is not marked as
    // configured.
    const uint32_t slot = module < kDdmaModules ? module : kDdmaModules;
    host::ddma_host_ring &ring = ddma_[slot];
    // A ring is laid out at its first use and kept. A second call for the module configures the
    // same ring again, with the number of elements it was laid out with.
    if (ring.elems() == 0 && !ring.lay_out(fw_.memory(), link_.memory(), elems))
        return step_result::fail("ddma ring: no host memory for " + std::to_string(elems) + " elements");
    // The buffers are posted before the configuration is sent, so that the image finds them when
    // it starts to use the ring.
    if (module < kDdmaModules)
        ring.post_all();
    const host::wmi_host_ring_cfg cfg = ring.cfg(pdev_id, module, per_event, timeout_ms);
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_PDEV_HOST_RING,
                                  host::wmi_pdev_host_ring_tlvs(cfg),
                                  {host::wmi_pdev_host_ring_line(cfg)},
                                  host::WMI_HOST_EVT_DMA_RING_CFG_RSP,
                                  e);
    // Set after the image has answered. From then on releases of the module are accepted by
    // aux_drain and described by show.
    if (r.ok && module < kDdmaModules)
        ddma_module_[module] = true;
    return r;
}

/* Events of the auxiliary service (spectral channel information, buffer
 * releases) for ms of wall time: each printed, each release checked against the ring
 * of its module and its buffers posted again. */
step_result session::aux_drain(int ms)
{
    const int ep = htc_->ep_of(host::WMI_HOST_SVC_AUX);
    if (ep < 0)
        return step_result::pass();
    // The auxiliary service has an endpoint of its own, so its events are read through a WMI host
    // bound to it, made at the first use.
    if (!aux_)
        aux_ = std::make_unique<host::wmi_host>(*htc_, static_cast<uint8_t>(ep));
    host::wmi_event e;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // The time left is computed anew for each event, so ms bounds the whole drain and not the
        // gap between two events. Having none is no failure.
        if (left <= 0 || !aux_->next_event(e, static_cast<int>(left)))
            break;
        show(e);
        if (e.id != host::WMI_HOST_EVT_DMA_BUF_RELEASE)
            continue;
        host::wmi_ddma_release rel;
        std::string why;
        if (!host::wmi_ddma_release_decode(e.payload.data(), e.payload.size(), rel, &why))
            return step_result::fail("ddma release: " + why);
        // The module's number is checked before it indexes the rings. A release for a ring that
        // was not configured fails the step.
        if (rel.module_id >= kDdmaModules || !ddma_module_[rel.module_id])
            return step_result::fail("ddma release of module " + std::to_string(rel.module_id) + " without a ring");
        // take checks the released addresses against the ring and gives the buffers back to it;
        // any text it returns says what did not fit.
        const std::string bad = ddma_[rel.module_id].take(rel);
        if (!bad.empty())
            return step_result::fail("ddma release: " + bad);
    }
    return step_result::pass();
}

step_result session::vdev_spectral(uint32_t vdev_id, const std::string &action, uint32_t mode)
{
    // The command has two words, one for the trigger and one for the enable state, each with 1 for
    // on and 2 for off. An action sets one of them and leaves the other 0; "stop", for example,
    // sends trigger 2 and enable 0.
    uint32_t trigger = 0, enable = 0;
    if (action == "enable")
        enable = 1;
    else if (action == "disable")
        enable = 2;
    else if (action == "trigger")
        trigger = 1;
    else if (action == "stop")
        trigger = 2;
    else
        return step_result::fail("vdev spectral: " + action + " is not enable, trigger, stop or disable");
    step_result r =
        send_cmd(host::WMI_HOST_CMD_VDEV_SPECTRAL,
                 host::wmi_vdev_spectral_tlvs(vdev_id, trigger, enable, mode),
                 {"vdev spectral: vdev " + std::to_string(vdev_id) + " " + action + " mode " + std::to_string(mode)});
    if (!r.ok)
        return r;
    /* A trigger's channel information and the releases that follow, and
     * the flush a stop brings. */
    return aux_drain(trigger != 0 ? 500 : 50);
}

step_result session::ftm_tpc_sweep(const std::string &readings, const std::vector<host::tlv2_parm> &parms,
                                   uint32_t max_points)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    // The meter of the bench is replaced by a list of readings from the scenario. It is parsed
    // first, so that a bad list fails before the image is asked to transmit.
    host::tpc_scripted_meter meter;
    std::string why;
    if (!meter.parse(readings, &why))
        return step_result::fail("ftm tpc-sweep: " + why);
    host::tlv2_msg start;
    start.code = 1;
    start.parms = parms;
    const std::vector<std::string> details = {"ftm tpc-sweep"};
    host::ftm_link link;
    // Tells a send that failed from a sweep that went wrong. The sweep itself only reports that it
    // ended, and the two need different reasons.
    bool lost = false;
    link.send = [&](const std::vector<uint8_t> &t) {
        const step_result s = send_cmd(host::WMI_HOST_CMD_PDEV_UTF, t, details);
        lost = !s.ok;
        return s.ok;
    };
    link.next = [&](host::wmi_event &e) {
        return wait_event(host::WMI_HOST_EVT_PDEV_UTF, e, step_ms_, "ftm tpc-sweep").ok;
    };
    // The sweep calls this for each point. The scripted value depends on the gain alone, and the
    // note shows the point beside it. The pair asked for gets the same reading twice.
    const host::tpc_meter read = [&](const host::tpc_point &pt) {
        const int16_t p = meter.read(pt.gain);
        con_.note("== tpc meter: point " + std::to_string(meter.reads()) + " freq=" + std::to_string(pt.freq) +
                  " chainmask=" + std::to_string(pt.chainMask) + " gain=" + std::to_string(pt.gain) +
                  " dac=" + std::to_string(pt.dac) + " est=" + std::to_string(pt.est) + " reads " + std::to_string(p));
        return std::make_pair(p, p);
    };
    std::vector<host::tpc_point> points;
    uint32_t result = 0;
    if (!host::ftm_tpc_sweep(link, start, read, points, &result, &why, max_points))
        return lost ? link_lost("ftm tpc-sweep") : step_result::fail("ftm tpc-sweep: " + why);
    con_.note("== tpc sweep: " + std::to_string(points.size()) + " measurements, " +
              (result != 0 ? "result " + std::to_string(result) : std::string("no result")));
    return step_result::pass();
}

step_result session::ftm_raw(uint32_t code, const std::vector<host::tlv2_parm> &parms, std::optional<uint32_t> pdev_id,
                             uint8_t phy_sel, bool named)
{
    // Runs one factory-test command: the library splits it into segments and joins the replies,
    // and the two callbacks connect it to this session's WMI. Replies are printed by name or by
    // their parameters, as the caller wants.
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    host::tlv2_msg m;
    m.code = code;
    m.parms = parms;
    const std::vector<std::string> details = {"ftm " + host::tlv2_describe(m)};
    host::ftm_link link;
    link.pdev_id = pdev_id;
    link.phy_sel = phy_sel;
    bool lost = false;
    link.send = [&](const std::vector<uint8_t> &t) {
        const step_result s = send_cmd(host::WMI_HOST_CMD_PDEV_UTF, t, details);
        lost = !s.ok;
        return s.ok;
    };
    link.next = [&](host::wmi_event &e) {
        // The event is shown as soon as it comes, so that the raw segments stand on the console
        // before the joined reply.
        const step_result s = wait_event(host::WMI_HOST_EVT_PDEV_UTF, e, step_ms_, "ftm raw");
        if (s.ok)
            show(e);
        return s.ok;
    };
    std::vector<host::tlv2_rsp> rsps, acks;
    std::string why;
    const bool ok = host::ftm_run(link, m, rsps, &acks, &why);
    // Printed before ok is looked at, so that a command that failed half-way still shows what the
    // image had answered.
    for (const host::tlv2_rsp &a : acks)
        con_.note("== ftm ack " + host::tlv2_describe(a.msg));
    for (const host::tlv2_rsp &x : rsps)
        if (named)
            con_.note("== ftm reply " + host::ftm_describe_named(x.msg));
        else
            con_.note("== ftm response " + host::tlv2_describe(x.msg) + " (" + std::to_string(x.segs.size()) +
                      " segment" + (x.segs.size() == 1 ? "" : "s") + ", " + std::to_string(x.payload.size()) +
                      " bytes)");
    if (!ok)
        return lost ? link_lost("ftm raw") : step_result::fail("ftm raw " + std::to_string(code) + ": " + why);
    const auto has_reply = [&] {
        return std::any_of(rsps.begin(), rsps.end(), [&](const host::tlv2_rsp &x) {
            return x.msg.code == host::ftm_reply_code(code);
        });
    };
    /* A reply the image defers comes after the end marker's answer. */
    if (named && host::ftm_reply_code(code) != 0 && !has_reply()) {
        // Only the replies that the second wait adds are printed, as those before had was taken
        // are on the console already.
        const size_t had = rsps.size();
        if (host::ftm_await(link, host::ftm_reply_code(code), rsps, &why))
            for (size_t k = had; k < rsps.size(); k++)
                con_.note("== ftm reply " + host::ftm_describe_named(rsps[k].msg));
    }
    if (rsps.empty())
        con_.note("== ftm " + std::to_string(code) + ": no response");
    // A named command has a known reply code, and without that reply the step fails. Commands with
    // code 0 have none and pass; raw ones only note that there was no response.
    if (named && host::ftm_reply_code(code) != 0 &&
        std::none_of(rsps.begin(), rsps.end(), [&](const host::tlv2_rsp &x) {
            return x.msg.code == host::ftm_reply_code(code);
        }))
        return step_result::fail("ftm " + std::to_string(code) + ": no reply " +
                                 std::to_string(host::ftm_reply_code(code)));
    return step_result::pass();
}

step_result session::ftm_await(uint32_t code)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    host::ftm_link link;
    // Nothing is sent here: the step takes a reply to an earlier command. A link whose send
    // refuses makes sure of that.
    link.send = [](const std::vector<uint8_t> &) { return false; };
    link.next = [&](host::wmi_event &e) {
        const step_result s = wait_event(host::WMI_HOST_EVT_PDEV_UTF, e, step_ms_, "ftm await");
        if (s.ok)
            show(e);
        return s.ok;
    };
    std::vector<host::tlv2_rsp> rsps;
    std::string why;
    const bool ok = host::ftm_await(link, code, rsps, &why);
    for (const host::tlv2_rsp &x : rsps)
        con_.note("== ftm reply " + host::ftm_describe_named(x.msg));
    if (!ok)
        return link_.closed() ? link_lost("ftm await")
                              : step_result::fail("ftm await " + std::to_string(code) + ": " + why);
    return step_result::pass();
}

step_result session::ftm_bdf_image(const std::string &path, bool write, const std::string &save)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    const char *what = write ? "ftm bdf-write" : "ftm bdf-read";
    /* A read of FILE "-" compares with nothing (it saves the image). */
    const bool compare = write || path != "-";
    std::vector<uint8_t> file;
    if (compare) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return step_result::fail(std::string(what) + ": cannot read " + path);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Commands and their reply codes: 105 is answered by 106, 107 by 108 and 169 by 13. exchange
    // takes the reply code it wants, so each call names its pair. The board data moves in pieces
    // of 4096 bytes.
    constexpr uint32_t k_piece = 4096, k_size = 105, k_size_rsp = 106, k_read = 107, k_read_rsp = 108, k_write = 169,
                       k_status_rsp = 13;
    bool lost = false;
    /* One command and its reply of code want; false with why otherwise. */
    const auto exchange =
        [&](uint32_t code, std::vector<host::tlv2_parm> parms, uint32_t want, host::tlv2_msg &out, std::string &why) {
            host::tlv2_msg m;
            m.code = code;
            m.parms = std::move(parms);
            host::ftm_link link;
            link.send = [&](const std::vector<uint8_t> &t) {
                const step_result s = send_cmd(host::WMI_HOST_CMD_PDEV_UTF, t, {std::string(what)});
                lost = !s.ok;
                return s.ok;
            };
            link.next = [&](host::wmi_event &e) {
                return wait_event(host::WMI_HOST_EVT_PDEV_UTF, e, step_ms_, what).ok;
            };
            std::vector<host::tlv2_rsp> rsps;
            if (!host::ftm_run(link, m, rsps, nullptr, &why))
                return false;
            // Several replies may come for one command, and the one with the wanted code is the
            // result. If there is none the exchange fails, although the transport worked.
            for (const host::tlv2_rsp &x : rsps)
                if (x.msg.code == want) {
                    out = x.msg;
                    return true;
                }
            why = "no reply " + std::to_string(want) + " to " + std::to_string(code);
            return false;
        };
    const auto field = [](const host::tlv2_msg &m, uint32_t id) -> const host::tlv2_parm * {
        for (const host::tlv2_parm &p : m.parms)
            if (p.id == id)
                return &p;
        return nullptr;
    };
    const auto scalar = [&](const host::tlv2_msg &m, uint32_t id) {
        const host::tlv2_parm *p = field(m, id);
        // A missing parameter reads as 0xFFFFFFFF. For a status, where 0 is success, a reply
        // without it therefore counts as a failure.
        return p != nullptr && !p->values.empty() ? p->values[0] : 0xFFFFFFFFu;
    };
    const auto scalar_parm = [](uint32_t id, uint32_t v) {
        host::tlv2_parm p;
        p.id = id;
        p.values = {v};
        return p;
    };
    std::string why;
    host::tlv2_msg rsp;
    uint32_t pieces = 0;
    if (write) {
        // A file of 10000 bytes goes in three pieces, at 0, 4096 and 8192, the last of 1808 bytes.
        // Each names its offset (parameter 332) and length (161) beside the data (253).
        for (size_t off = 0; off < file.size(); off += k_piece) {
            const size_t n = std::min<size_t>(k_piece, file.size() - off);
            host::tlv2_parm data;
            data.id = 253;
            data.blob.assign(file.begin() + (ptrdiff_t)off, file.begin() + (ptrdiff_t)(off + n));
            if (!exchange(k_write,
                          {scalar_parm(332, (uint32_t)off), scalar_parm(161, (uint32_t)n), data},
                          k_status_rsp,
                          rsp,
                          why))
                return lost ? link_lost(what) : step_result::fail(std::string(what) + ": " + why);
            // Parameter 41 is the status, checked for each piece, so that the failure names the
            // offset at which the image stopped accepting.
            if (scalar(rsp, 41) != 0)
                return step_result::fail(std::string(what) + ": piece at " + std::to_string(off) + " answered " +
                                         host::ftm_describe_named(rsp));
            pieces++;
        }
    }
    /* The size command also commits the image's checksum. */
    if (!exchange(k_size, {}, k_size_rsp, rsp, why))
        return lost ? link_lost(what) : step_result::fail(std::string(what) + ": " + why);
    const uint32_t size = scalar(rsp, 338);
    std::vector<uint8_t> image;
    uint32_t reads = 0;
    // The next offset is the number of bytes received, so a piece shorter than asked for is
    // continued at the right place. An empty piece fails the step, as the loop would not get on
    // with it.
    while (image.size() < size) {
        if (!exchange(
                k_read, {scalar_parm(332, (uint32_t)image.size()), scalar_parm(161, k_piece)}, k_read_rsp, rsp, why))
            return lost ? link_lost(what) : step_result::fail(std::string(what) + ": " + why);
        const host::tlv2_parm *d = field(rsp, 253);
        if (scalar(rsp, 41) != 0 || d == nullptr || d->blob.empty())
            return step_result::fail(std::string(what) + ": read at " + std::to_string(image.size()) + " answered " +
                                     host::ftm_describe_named(rsp));
        image.insert(image.end(), d->blob.begin(), d->blob.end());
        reads++;
    }
    // The image is stored before the comparison, so that it is there to look at when the two
    // differ.
    if (!save.empty()) {
        std::ofstream out(save, std::ios::binary);
        out.write(reinterpret_cast<const char *>(image.data()), (std::streamsize)image.size());
        if (!out)
            return step_result::fail(std::string(what) + ": cannot write " + save);
    }
    std::string head = std::string("== ") + what + ": ";
    if (write)
        head += std::to_string(file.size()) + " bytes written in " + std::to_string(pieces) + " pieces, ";
    head += std::to_string(size) + " bytes read in " + std::to_string(reads) + " pieces";
    if (!compare) {
        con_.note(head + ", saved to " + save);
        return step_result::pass();
    }
    // Ends at the first byte that differs or at the end of the shorter one. Equal sizes and a walk
    // to the end together mean that the two are the same.
    size_t at = 0;
    while (at < image.size() && at < file.size() && image[at] == file[at])
        at++;
    if (image.size() != file.size() || at != image.size()) {
        con_.note(head + ", differs from the file at byte " + std::to_string(at) + " (file " +
                  std::to_string(file.size()) + " bytes)");
        return step_result::fail(std::string(what) + ": the image differs from " + path);
    }
    con_.note(head + ", equal to the file");
    return step_result::pass();
}

step_result session::pdev_tpc_stats(uint32_t pdev_id)
{
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_PDEV_GET_TPC_STATS,
                                  host::wmi_pdev_words_tlvs(host::WMI_HOST_CMD_PDEV_GET_TPC_STATS, {pdev_id}),
                                  {"pdev tpc stats: pdev " + std::to_string(pdev_id)},
                                  host::WMI_HOST_EVT_PDEV_TPC_STATS,
                                  e);
    // The statistics come as four events. send_answered took the first, and the other three are
    // awaited here, each with the full step time.
    for (int i = 1; r.ok && i < 4; i++)
        if ((r = wait_event(host::WMI_HOST_EVT_PDEV_TPC_STATS, e, step_ms_, "pdev tpc stats")).ok) {
            show(e);
            /* The rate power entries themselves, as runs by rate index. */
            host::wmi_tpc_stats t;
            if (host::wmi_tpc_stats_decode(e.payload.data(), e.payload.size(), t) && !t.rates.empty())
                con_.note("tpc rate powers pdev " + std::to_string(t.pdev_id) + ": " + host::wmi_tpc_rate_runs(t));
        }
    return r;
}

step_result session::pdev_restart(uint32_t vdev, uint32_t mhz, uint32_t phymode, uint32_t want_status)
{
    host::wmi_mvr_params p;
    p.vdev_ids = {vdev};
    p.flags = 1;
    p.mhz = mhz;
    p.cf1 = mhz;
    p.info = phymode;
    host::wmi_event e;
    step_result r = send_answered(host::WMI_HOST_CMD_PDEV_MULTIPLE_VDEV_RESTART,
                                  host::wmi_mvr_tlvs(p),
                                  {"pdev restart: vdev " + std::to_string(vdev) + " to " + std::to_string(mhz) +
                                   " MHz phy mode " + std::to_string(phymode)},
                                  host::WMI_HOST_EVT_PDEV_MULTIPLE_VDEV_RESTART_RESP,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_mvr_resp m;
    if (!host::wmi_mvr_resp_decode(e.payload.data(), e.payload.size(), m))
        return step_result::fail("pdev restart: the response does not decode");
    // The image's status is signed; both sides are compared as 32-bit values, so a negative status
    // can be expected by its bit pattern.
    if (static_cast<uint32_t>(m.status) != want_status)
        return step_result::fail("pdev restart: the response says status " + std::to_string(m.status) + ", expected " +
                                 std::to_string(want_status));
    return r;
}

/* ---- HTT, the binary log, expectations, waiting ------------------------------------------- */

step_result session::htt_version(uint16_t value, bool element)
{
    int ep = htc_ != nullptr ? htc_->ep_of(host::HTT_HOST_SVC) : -1;
    if (ep < 0)
        return step_result::fail("htt version: HTT is not connected (\"wlan up\" first)");
    std::vector<uint8_t> req = host::htt_version_req_msg(value);
    // The request's first word is complete in itself; cutting it to four bytes sends the request
    // without the element that follows.
    if (!element)
        req.resize(4);
    con_.message("-> " + host::htt_h2t_line(req.data(), req.size()),
                 {},
                 json_obj().str("dir", "to_image").str("channel", "htt").str("kind", "version request"));
    int rc = htc_->send_wait(static_cast<uint8_t>(ep), req.data(), req.size(), step_ms_);
    if (rc != 0)
        return link_.closed() ? link_lost("htt version")
                              : step_result::fail("htt version: not sent (" + std::to_string(rc) + ")");
    // The confirmation, then the mask-count message that follows it.
    bool conf = false;
    host::htc_host::message m;
    auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    while (clock_type::now() < end) {
        // The remaining time is rounded down to milliseconds, and the 1 keeps the last wait from
        // becoming 0 while time is still left.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now());
        if (!htc_->wait_msg(static_cast<uint8_t>(ep), m, static_cast<int>(left.count()) + 1))
            break;
        print_htc(m);
        // The PCIe-radio image is done with the confirmation. On the integrated one the mask-count
        // message must follow it, and one that came before the confirmation does not count.
        if (!m.payload.empty() && m.payload[0] == host::HTT_HOST_T2H_VERSION_CONF) {
            conf = true;
            if (pcie_ce_ != nullptr)
                return step_result::pass();
        }
        if (conf && !m.payload.empty() && m.payload[0] == host::HTT_HOST_T2H_MASK_COUNT)
            return step_result::pass();
    }
    if (link_.closed())
        return link_lost("htt version");
    return step_result::fail(conf ? "htt version: no mask-count message after the confirmation within " + secs(step_ms_)
                                  : "htt version: no confirmation within " + secs(step_ms_));
}

step_result session::htt_tx_monitor(uint8_t pdev_id, bool on, bool extra, uint32_t entries)
{
    const uint32_t bit = pdev_id < 32 ? 1u << pdev_id : 0u;
    // The rings are set up once per pdev, with one bit for each; wlan_down clears them all. For a
    // pdev number of 32 or more the bit is 0, so its rings are set up at each call.
    if (!(tx_mon_rings_ & bit)) {
        const std::vector<std::vector<uint8_t>> rings =
            host::htt_tx_mon_ring_setup_msgs(fw_.memory(), pdev_id, entries);
        if (rings.empty())
            return step_result::fail("htt tx-monitor: no host memory for the rings");
        for (const std::vector<uint8_t> &m : rings) {
            step_result r = htt_send(m, "htt tx-monitor ring");
            if (!r.ok)
                return r;
        }
        // Set after all of the messages went out, so a set-up that failed part-way is made again
        // by the next call.
        tx_mon_rings_ |= bit;
    }
    host::htt_tx_monitor_fields f;
    f.pdev_id = pdev_id;
    f.on = on;
    f.extra = extra;
    return htt_send(host::htt_tx_monitor_cfg_msg(f), "htt tx-monitor");
}

step_result session::htt_send(const std::vector<uint8_t> &msg, const char *what)
{
    int ep = htc_ != nullptr ? htc_->ep_of(host::HTT_HOST_SVC) : -1;
    if (ep < 0)
        return step_result::fail(std::string(what) + ": HTT is not connected (\"wlan up\" first)");
    con_.message("-> " + host::htt_h2t_line(msg.data(), msg.size()),
                 {},
                 json_obj().str("dir", "to_image").str("channel", "htt").num("msg_type", msg.empty() ? 0 : msg[0]));
    int rc = htc_->send_wait(static_cast<uint8_t>(ep), msg.data(), msg.size(), step_ms_);
    if (rc != 0)
        return link_.closed() ? link_lost(what)
                              : step_result::fail(std::string(what) + ": not sent (" + std::to_string(rc) + ")");
    // Takes in what the image has sent by now, so that peer maps and events are not left in the
    // queues between steps that only send.
    drain();
    return step_result::pass();
}

step_result session::htt_send_answer(const std::vector<uint8_t> &msg, const char *what, uint8_t want,
                                     const std::function<bool(const std::vector<uint8_t> &)> &match)
{
    int ep = htc_ != nullptr ? htc_->ep_of(host::HTT_HOST_SVC) : -1;
    if (ep < 0)
        return step_result::fail(std::string(what) + ": HTT is not connected (\"wlan up\" first)");
    con_.message("-> " + host::htt_h2t_line(msg.data(), msg.size()),
                 {},
                 json_obj().str("dir", "to_image").str("channel", "htt").num("msg_type", msg.empty() ? 0 : msg[0]));
    int rc = htc_->send_wait(static_cast<uint8_t>(ep), msg.data(), msg.size(), step_ms_);
    if (rc != 0)
        return link_.closed() ? link_lost(what)
                              : step_result::fail(std::string(what) + ": not sent (" + std::to_string(rc) + ")");
    // Messages that are not the awaited answer are printed on the way, with the same effects as
    // elsewhere. The answer must have the wanted type and pass match, which tells it from one to
    // an earlier request.
    host::htc_host::message m;
    auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    while (clock_type::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now());
        if (!htc_->wait_msg(static_cast<uint8_t>(ep), m, static_cast<int>(left.count()) + 1))
            break;
        print_htc(m);
        if (!m.payload.empty() && m.payload[0] == want && match(m.payload))
            return step_result::pass();
    }
    if (link_.closed())
        return link_lost(what);
    return step_result::fail(std::string(what) + ": no answer of type " + std::to_string(want) + " within " +
                             secs(step_ms_));
}

step_result session::htt_sring(uint8_t ring, uint8_t pdev, uint32_t entries, uint32_t msi_addr, uint32_t msi_data)
{
    constexpr uint32_t entry_words = 2;
    // The ring takes entries of two words: 64 entries need 512 bytes, aligned to 64. The second
    // block holds the head index in its first word and the tail index in its second.
    const uint32_t base = fw_.memory().alloc(entries * entry_words * 4, 64);
    const uint32_t ptrs = fw_.memory().alloc(8, 8);
    if (base == 0 || ptrs == 0)
        return step_result::fail("htt sring: no host memory for the ring");
    host::htt_sring_setup_fields f;
    f.pdev_id = pdev;
    f.ring_id = ring;
    f.base = base;
    // The size is given in words and not in entries: 64 entries make 128.
    f.ring_size = static_cast<uint16_t>(entries * entry_words);
    f.entry_size = entry_words;
    f.hp_addr = ptrs;
    f.tp_addr = ptrs + 4;
    f.msi_addr = msi_addr;
    f.msi_data = msi_data;
    char b[160];
    snprintf(b,
             sizeof b,
             "== htt sring %u: base 0x%x hp 0x%x tp 0x%x msi 0x%x data 0x%x",
             ring,
             base,
             ptrs,
             ptrs + 4,
             msi_addr,
             msi_data);
    con_.note(b);
    // The answer names the ring in its third byte. One for another ring is printed and passed
    // over.
    return htt_send_answer(host::htt_sring_setup_msg(f),
                           "htt sring",
                           host::HTT_HOST_T2H_SRING_SETUP_DONE,
                           [&](const std::vector<uint8_t> &p) { return p.size() >= 4 && p[2] == ring; });
}

step_result session::htt_fse(uint8_t pdev, uint32_t entries)
{
    host::htt_fse_setup_fields f;
    f.pdev_id = pdev;
    f.entries = entries;
    return htt_send_answer(
        host::htt_fse_setup_msg(f), "htt fse", host::HTT_HOST_T2H_FSE_TABLE, [](const std::vector<uint8_t> &p) {
            host::htt_fse_table t;
            return host::htt_fse_table_decode(p.data(), p.size(), t);
        });
}

step_result session::htt_stats(const host::htt_ext_stats_fields &f, int want_status)
{
    int ep = htc_ != nullptr ? htc_->ep_of(host::HTT_HOST_SVC) : -1;
    if (ep < 0)
        return step_result::fail("htt stats: HTT is not connected (\"wlan up\" first)");
    std::vector<uint8_t> req = host::htt_ext_stats_req_msg(f);
    con_.message("-> " + host::htt_h2t_line(req.data(), req.size()),
                 {},
                 json_obj().str("dir", "to_image").str("channel", "htt").str("kind", "stats request"));
    int rc = htc_->send_wait(static_cast<uint8_t>(ep), req.data(), req.size(), step_ms_);
    if (rc != 0)
        return link_.closed() ? link_lost("htt stats")
                              : step_result::fail("htt stats: not sent (" + std::to_string(rc) + ")");
    // A request of type 0 is not answered with statistics, so the step ends once it is sent.
    if (f.type == 0)
        return step_result::pass();
    host::htc_host::message m;
    auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    while (clock_type::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now());
        if (!htc_->wait_msg(static_cast<uint8_t>(ep), m, static_cast<int>(left.count()) + 1))
            break;
        print_htc(m);
        host::htt_stats_conf c;
        // The cookie ties a reply to its request. A late reply to an earlier request is printed by
        // print_htc but neither decoded line by line nor taken as the end.
        if (!host::htt_stats_conf_decode(m.payload.data(), m.payload.size(), c) || c.cookie != f.cookie)
            continue;
        for (const host::htt_stats_tlv &t : c.tlvs) {
            con_.message("   " + host::htt_stats_tlv_line(t),
                         {},
                         json_obj().str("dir", "from_image").str("channel", "htt").num("tag", t.tag).num("len", t.len));
            for (const std::string &l : host::htt_rx_phy_lines(t))
                con_.message("     " + l, {}, json_obj().str("dir", "from_image").str("channel", "htt").str("line", l));
            for (const std::string &l : host::htt_phy_debug_lines(t))
                con_.message("     " + l, {}, json_obj().str("dir", "from_image").str("channel", "htt").str("line", l));
            for (const std::string &l : host::htt_ml_peer_lines(t))
                con_.message("     " + l, {}, json_obj().str("dir", "from_image").str("channel", "htt").str("line", l));
        }
        // A long reply comes in several messages with the same cookie, and only the one marked
        // done carries the status that counts. A negative want_status accepts any.
        if (!c.done)
            continue;
        if (want_status >= 0 && c.status != want_status)
            return step_result::fail("htt stats: the reply ends with status " + std::to_string(c.status) +
                                     ", expected " + std::to_string(want_status));
        return step_result::pass();
    }
    if (link_.closed())
        return link_lost("htt stats");
    return step_result::fail("htt stats: no confirmation saying done within " + secs(step_ms_));
}

bool session::claim(uint32_t id)
{
    // Marks the oldest event of the id that nobody has used, so that one event satisfies one
    // expectation. Two flushes in the history serve two waits.
    for (seen_event &s : history_)
        if (!s.matched && s.id == id) {
            s.matched = true;
            return true;
        }
    return false;
}

step_result session::log_wait()
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    // The flush completes on its own time: it may have passed already,
    // while an earlier step waited for its own answer.  The log endpoint's
    // buffers stay queued here, to be shown below as the flush's content.
    int log_ep = htc_->ep_of(host::WMI_HOST_SVC_LOG);
    // The log endpoint is left out of this round: its buffers are printed at the end, behind the
    // flush that sent them.
    if (!link_.closed()) {
        htc_->poll(0);
        host::htc_host::message m;
        for (uint8_t ep = 0; ep < host::HTC_HOST_EPS; ep++)
            while (ep != log_ep && htc_->wait_msg(ep, m, 0))
                print_htc(m);
    }
    // Nothing asked the image for a flush since the last wait: the host asks
    // itself, and the image answers once everything logged before the
    // request is on its way here.
    const bool asked = flush_asked_;
    flush_asked_ = false;
    // A flush that completed earlier is used up first. Only if there is none is the event awaited,
    // and a new flush is requested only when no step has caused one since the last wait.
    if (!claim(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE)) {
        if (!asked && !(r = send_cmd(host::WMI_HOST_CMD_DEBUG_LOG_FLUSH, host::wmi_debug_log_flush_tlvs(), {})).ok)
            return r;
        flush_asked_ = false;
        host::wmi_event e;
        if (!(r = wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, step_ms_, "binary log")).ok)
            return r;
        show(e);
        // show has just put the event into the history; it is claimed at once, so that the next
        // "log wait" does not take this flush for its own.
        claim(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE);
    }
    // The image sends the buffers on the log service's endpoint before the
    // flush-complete event on the control endpoint, but the two endpoints
    // reach this side on their own rings: a buffer may still be on its way.
    // Those here are shown, then any that come within a short while (the
    // image goes on logging, so the endpoint need never fall quiet).
    host::htc_host::message q;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLogStragglerMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Once the time is over the wait is 0, which still returns buffers that are queued
        // already. The loop ends with the first look that finds nothing, so none of them is left
        // behind.
        if (log_ep < 0 || !htc_->wait_msg(static_cast<uint8_t>(log_ep), q, std::max<int>(0, left.count())))
            break;
        print_htc(q);
    }
    con_.note("== binary log: flushed, " + std::to_string(log_.records()) + " records so far");
    // Nothing answers a bandwidth change: its decoded record shows the old
    // and new widths.
    if (o_.bw_mhz != 0) {
        // The search starts at the first line not looked at by an earlier wait, so each change is
        // reported once.
        log_.scan_lines(bw_shown_, [&](const std::string &l) {
            if (l.find("wlan_vdev_start_bw_change: ") != std::string::npos)
                con_.note("== bandwidth change: " + l);
        });
        bw_shown_ = log_.line_count();
    }
    return r;
}

/* The alert decoded, with the count of alerts so far of each vdev it
 * names. */
step_result session::afc_write(const std::vector<uint8_t> &bytes)
{
    // The response is written straight into the memory the image was lent for it. The image is not
    // told here, and it learns of the new content by a separate command.
    if (fw_.afc_addr() == 0 || fw_.afc_size() < bytes.size())
        return step_result::fail("afc response: the image has no AFC memory of " + std::to_string(bytes.size()) +
                                 " bytes");
    uint8_t *p = fw_.memory().at(fw_.afc_addr(), (uint32_t)bytes.size());
    if (p == nullptr)
        return step_result::fail("afc response: the AFC memory is not in the shared host memory");
    std::copy(bytes.begin(), bytes.end(), p);
    return step_result::pass();
}

std::string session::swba_detail(const host::wmi_event &e)
{
    // Each call counts the alert for the vdevs it names, so it must run once per event. show calls
    // it last among the decoders and only for this event.
    host::wmi_swba a;
    std::string why;
    if (!host::wmi_swba_decode(e.payload.data(), e.payload.size(), a, &why))
        return "beacon alert: malformed: " + why;
    std::string line = "beacon alert: map " + hex(a.map0) + ",";
    for (const host::wmi_swba_rec &r : a.recs)
        line += " vdev " + std::to_string(r.vdev_id) + " #" + std::to_string(++swba_counts_[r.vdev_id]);
    return line;
}

/* One release the data path reaped, as the story shows it. */
void session::story_release(const host::wbm_release &r)
{
    con_.story("<- " + host::release_line(r),
               {},
               json_obj()
                   .str("dir", "from_image")
                   .str("channel", "wbm")
                   .num("buffer", r.buf)
                   .num("action", r.action)
                   .num("reason", r.reason));
}

step_result session::log_grep(const std::string &text, const std::string &also, size_t count)
{
    // A record is on its way for up to a flush period after it was
    // written (no flush need come to push it): wait until count lines in
    // all hold text (and also, when given), up to the step's time.  Each
    // look reads only the lines that came since the last one.
    host::dbglog_line_count found(text, also);
    // Takes in what is here first, so that lines already logged satisfy the step without a wait.
    drain();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (found.look(log_) < count && htc_ != nullptr && !link_.closed() && std::chrono::steady_clock::now() < until) {
        htc_->poll(100);
        drain();
    }
    // Prints every matching line from the start of the log, not only those that came during this
    // step, so the count asked for covers the whole session.
    log_.scan_lines(0, [&](const std::string &l) {
        if (found.holds(l))
            con_.note("== log: " + l);
    });
    const std::string what = "\"" + text + "\"" + (also.empty() ? "" : " and \"" + also + "\"");
    // Two failures are told apart: a text that did not appear at all, often a misspelt one, and
    // one that appeared too few times.
    if (found.count() == 0)
        return step_result::fail("no line of the binary log's " + std::to_string(log_.records()) + " records holds " +
                                 what);
    if (found.count() < count)
        return step_result::fail("only " + std::to_string(found.count()) + " of the " + std::to_string(count) +
                                 " lines asked for (count=" + std::to_string(count) + ") of the binary log's " +
                                 std::to_string(log_.records()) + " records hold " + what);
    return step_result::pass();
}

step_result session::log_write()
{
    drain();
    if (!log_.ok())
        con_.note("== binary log: no message texts (" + log_.table_error() + "): records keep their descriptor index");
    // The result is kept until the raw buffers have been saved as well, so that a log file that
    // cannot be written does not cost them too.
    const bool written = log_.write(o_.log);
    log_written_ = true;
    char b[200];
    snprintf(b,
             sizeof b,
             "%zu records in %zu buffers (%zu empty pushes), %zu refused, %llu dropped by the image",
             log_.records(),
             log_.buffers(),
             log_empty_,
             log_.refused(),
             (unsigned long long)log_.dropped());
    con_.note(std::string("== binary log: ") + b + (written ? " -> " : " not written to ") + o_.log);
    /* A frame that did not parse (a message whose length its bytes do not
     * match) is lost to every reader, a log buffer among them. */
    if (htc_ != nullptr && htc_->bad_frames() != 0)
        con_.note("== HTC: " + std::to_string(htc_->bad_frames()) + " frames that did not parse, dropped");
    bool raw_ok = true;
    if (!o_.log_raw.empty()) {
        // log_saved_ counts the buffers stored so far. A second "log write" goes on behind them,
        // and the names go on with it: the first is logbuf-0001.bin, the next logbuf-0002.bin.
        log_.scan_payloads(log_saved_, [&](const std::vector<uint8_t> &payload) {
            char name[32];
            snprintf(name, sizeof name, "/logbuf-%04zu.bin", log_saved_ + 1);
            std::ofstream f(o_.log_raw + name, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char *>(payload.data()), static_cast<std::streamsize>(payload.size()));
            raw_ok = raw_ok && static_cast<bool>(f);
            log_saved_++;
        });
        con_.note("== binary log: " + std::to_string(log_.payload_count()) + " buffers " +
                  (raw_ok ? "saved in " : "not all saved in ") + o_.log_raw);
    }
    if (!written)
        return step_result::fail("log write: cannot write " + o_.log);
    if (!raw_ok)
        return step_result::fail("log write: cannot write every buffer to " + o_.log_raw);
    return step_result::pass();
}

step_result session::expect_event(uint32_t id, const std::map<std::string, host::script_value> &want, int timeout_ms)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    std::string came;  // how the last event with this id differed
    // An event matches when it is unused, has the id and agrees in each field named. Addresses are
    // compared by their bytes and other fields by number. "timeout" belongs to the step and is no
    // field. came keeps the last difference for the failure text.
    auto matches = [&](const seen_event &s) {
        if (s.matched || s.id != id)
            return false;
        for (const auto &[key, v] : want) {
            if (key == "timeout")
                continue;
            const event_field *f = nullptr;
            for (const event_field &x : s.fields)
                if (x.key == key)
                    f = &x;
            if (f == nullptr) {
                came = "it has no field " + key;
                return false;
            }
            if (f->is_mac ? memcmp(f->mac, v.mac, 6) != 0 : f->num != v.num) {
                came = "it came with " + event_field_text(*f);
                return false;
            }
        }
        return true;
    };
    drain();
    // Events that came during earlier steps are looked at first, the oldest first, and the one
    // that fits is used up. The order of steps in a scenario thus need not match the order of
    // arrival.
    for (seen_event &s : history_)
        if (matches(s)) {
            s.matched = true;
            return r;
        }
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
        host::wmi_event e;
        if (left <= 0)
            break;
        // No event within the time left is not yet the end: the loop turns, finds the time used up
        // and leaves. A closed link ends the step at once.
        if (!wmi_->next_event(e, left)) {
            if (link_.closed())
                return link_lost("expect event " + hex(id));
            continue;
        }
        show(e);
        // show puts most events into the history but returns early for log buffers, so the last
        // entry is checked to be of this id before it is taken for the new event.
        if (!history_.empty() && history_.back().id == id && matches(history_.back())) {
            history_.back().matched = true;
            return r;
        }
    }
    std::string fields;
    for (const auto &[key, v] : want)
        if (key != "timeout") {
            // The value is printed the way its kind is written in a scenario: an address as text,
            // a signed number with its sign. A field without a known kind is printed as an
            // unsigned number.
            const host::event_kind_spec *k = host::event_kind_of(id);
            const host::event_field_spec *f = k != nullptr ? host::event_field_of(*k, key) : nullptr;
            const host::event_field_kind kind = f != nullptr ? f->kind : host::event_field_kind::NUM;
            fields += " " + key + "=" +
                      (kind == host::event_field_kind::MAC      ? host::wmi_mac_text(v.mac)
                       : kind == host::event_field_kind::SIGNED ? std::to_string(static_cast<int64_t>(v.num))
                                                                : std::to_string(v.num));
        }
    return step_result::fail("no event " + hex(id) + (fields.empty() ? "" : " with" + fields) + " within " +
                             std::to_string(timeout_ms) + " ms" + (came.empty() ? "" : " (" + came + ")"));
}

void session::umac_print(const char *channel)
{
    // umac_lines_ is the first line not printed yet, so a frame that adds several lines prints
    // them all and nothing is printed twice.
    for (; umac_lines_ < umac_->lines().size(); umac_lines_++)
        con_.message("<- " + umac_->lines()[umac_lines_],
                     {},
                     json_obj().str("dir", "from_image").str("channel", channel).str("kind", "umac recovery"));
}

void session::on_other(uint8_t ch, const std::vector<uint8_t> &p)
{
    // Everything that is not HTC traffic comes through here, from whichever wait happened to read
    // it. A step that asks the air or the clock sets a member, sends, and polls until this method
    // has changed it. The branches are tried in order and return once a message is taken.
    if (ch == hostlink::CH_CLOCK && p.size() == 8) {
        uint64_t now = 0;
        for (int i = 7; i >= 0; i--)
            now = now << 8 | p[i];
        clk_.answered(now);
        return;
    }
    if (ch == hostlink::CH_INTR && p.size() == 4 && o_.ext != 0) {
        // The line number is sent lowest byte first. The 32 lines from the base on are the host
        // interrupts: base + 5 is printed as interrupt 5. Lines outside the range go on to the
        // checks below.
        const uint32_t line = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        if (line >= hw_ext::HOST_INT_LINE_BASE && line < hw_ext::HOST_INT_LINE_BASE + 32) {
            const uint32_t i = line - hw_ext::HOST_INT_LINE_BASE;
            con_.message("<- host interrupt " + std::to_string(i) + " over PCIe",
                         {},
                         json_obj().str("dir", "from_image").str("channel", "pcie").str("kind", "host interrupt"));
            /* UMAC recovery's handshakes arrive as one of these. */
            if (umac_ != nullptr && umac_->on_frame(ch, p.data(), p.size()))
                umac_print("pcie");
            return;
        }
    }
    // Without an external chip the handshakes of UMAC recovery come as a signal from the image, so
    // the object is offered each frame and says whether it was one of its own.
    if (umac_ != nullptr && umac_->on_frame(ch, p.data(), p.size())) {
        umac_print("smp2p");
        return;
    }
    host::diag_ext_msg dm;
    if (ch == hostlink::CH_DIAG) {
        if (host::diag_ext_msg_decode(p.data(), p.size(), dm))
            con_.message(host::diag_ext_msg_line(dm),
                         {},
                         json_obj()
                             .str("dir", "from_image")
                             .str("channel", "diag")
                             .str("kind", "message")
                             .str("text", dm.text)
                             .str("file", dm.file));
        return;
    }
    host::bt_gpm_decoded bt;
    if (ch == hostlink::CH_BT && host::bt_sent_decode(p.data(), p.size(), bt)) {
        // The messages are kept for bt_expect, each with a mark that tells whether it was used.
        // The oldest goes when there are too many, and the count of dropped ones lets bt_expect
        // keep its place in the sequence.
        bt_sent_.emplace_back(bt, false);
        if (bt_sent_.size() > kBtSentKept) {
            bt_sent_.pop_front();
            bt_sent_dropped_++;
        }
        con_.message(
            host::bt_gpm_line(bt), {}, json_obj().str("dir", "from_image").str("channel", "bt").str("kind", bt.name));
        return;
    }
    uint16_t reaped_id = 0, posted = 0;
    if (ch == hostlink::CH_AIR && host::air_reaped_decode(p, &reaped_id)) {
        // Counts the receive reports the firmware has taken. air_answer and air_rx_pcap compare
        // the count with its value before they sent.
        air_rx_reaped_++;
        return;
    }
    if (ch == hostlink::CH_AIR && host::air_tb_resp_decode(p, &air_tb_ppdu_, &air_tb_users_)) {
        // The decode fills the PPDU's number and its count of users directly; the counter tells
        // air_answer that these are new.
        air_tb_resps_++;
        return;
    }
    host::air_twt_asleep sl;
    if (ch == hostlink::CH_AIR && host::air_twt_asleep_decode(p, &sl)) {
        con_.story("== " + host::air_twt_asleep_line(sl),
                   {},
                   json_obj()
                       .str("dir", "from_image")
                       .str("channel", "air")
                       .str("kind", "twt_asleep")
                       .str("station", host::air_mac_str(sl.sta))
                       .num("count", sl.count)
                       .num("tsf", sl.tsf));
        return;
    }
    host::air_ftm_range fr;
    if (ch == hostlink::CH_AIR && host::air_ftm_range_decode(p, &fr)) {
        // Kept for the whole session, so air_ftm_wait also finds a range that was measured before
        // it was called.
        air_ranges_.push_back(fr);
        con_.story("== " + host::air_ftm_range_line(fr),
                   {},
                   json_obj()
                       .str("dir", "from_image")
                       .str("channel", "air")
                       .str("kind", "ftm_range")
                       .str("station", host::air_mac_str(fr.sta))
                       .str("peer", host::air_mac_str(fr.peer))
                       .num("cm", fr.cm)
                       .num("ftms", fr.ftms));
        return;
    }
    if (ch == hostlink::CH_AIR && host::air_rx_posted_decode(p, &posted)) {
        air_rx_posted_ = posted;
        return;
    }
    if (bool taken = false; ch == hostlink::CH_AIR && host::air_phydbg_triggered_decode(p, &taken)) {
        // -1 means that the question is open, which is what the waiting step sets. The answer
        // makes it 0 or 1, and air_temperature_took_ below works the same way.
        air_phydbg_taken_ = taken ? 1 : 0;
        return;
    }
    if (uint32_t held = 0; ch == hostlink::CH_AIR && host::air_held_decode(p, &held)) {
        air_held_ = held;
        return;
    }
    if (bool took = false; ch == hostlink::CH_AIR && host::air_temperature_set_decode(p, &took)) {
        air_temperature_took_ = took ? 1 : 0;
        return;
    }
    if (ch == hostlink::CH_AIR && p.size() >= 2 && p[0] == hostlink::AIR_RX) {
        (p[1] == 0 ? air_rx_arrived_ : air_rx_missed_)++;
        // Misses are also counted by their reason, so that air_rx_pcap can say why frames were not
        // received.
        if (p[1] != 0)
            air_rx_fates_[p[1]]++;
        /* The air carried it, whatever the radio made of it; a program's
         * frame the radio did not take says why. */
        if (sock_ != nullptr && p.size() >= 8) {
            // The report holds the frequency in bytes 2 and 3, four signal values after it and the
            // frame from byte 8. The transmitter's address is at byte 10 of the frame, which is
            // why 8 + 16 bytes are needed to read it.
            const uint32_t mhz = (uint32_t)p[2] | (uint32_t)p[3] << 8;
            sock_->carry(
                host::air_dgram_rx(mhz, reinterpret_cast<const int8_t *>(p.data() + 4), p.data() + 8, p.size() - 8),
                mhz);
            if (p[1] != 0 && p.size() >= 8 + 16 && sock_->placed(p.data() + 8 + 10)) {
                char fc[8];
                snprintf(fc, sizeof fc, "0x%02x%02x", p[8], p[9]);
                con_.story("== air socket: the frame of " + host::air_mac_str(p.data() + 8 + 10) + " (fc " + fc +
                               ") did not reach the radio: " + air_fate_text(p[1]),
                           {},
                           json_obj()
                               .str("dir", "from_image")
                               .str("channel", "air_socket")
                               .str("kind", "missed")
                               .num("fate", p[1]));
            }
        }
        return;
    }
    host::air_capture_record cr;
    if (ch == hostlink::CH_AIR && host::air_capture_decode(p, cr)) {
        /* The image's frames and the air's reach the live link through
         * their transmit and receive reports; the control responses only
         * here. */
        if (sock_ != nullptr && cr.origin >= k_capture_origin_mac_response)
            sock_->carry(cr.bytes, cr.mhz);
        /* A data frame (type 2) with a payload (subtype bit 2 clear: no
         * Null), counted by its transmitter, after the radiotap header. */
        if (cr.bytes.size() >= 4) {
            // Bytes 2 and 3 of the radiotap header are its length, and the 802.11 frame begins
            // behind it. Sixteen bytes of the frame are needed to reach the end of the
            // transmitter's address.
            const size_t rt = (size_t)cr.bytes[2] | (size_t)cr.bytes[3] << 8;
            if (cr.bytes.size() >= rt + 16) {
                const uint8_t *f = cr.bytes.data() + rt;
                // Frame control 0x88, QoS data, has type 2 and bit 0x40 clear and is counted;
                // 0xC8, the QoS Null, has that bit set and is not. air_ul_wait reads these counts.
                if (((f[0] >> 2) & 3u) == 2u && (f[0] & 0x40u) == 0)
                    air_data_from_[host::air_mac_str(f + 10)]++;
            }
        }
        if (o_.air_pcap.empty())
            return;
        // For wall-clock times the distance between the host's clock and the air's TSF is fixed at
        // the first record and added to each one, so the spacing stays the air's. It is at least
        // 1, because 0 means that it is not set yet.
        if (o_.air_pcap_wall && air_pcap_wall_base_ == 0) {
            const uint64_t now = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
            air_pcap_wall_base_ = now > cr.tsf ? now - cr.tsf : 1u;
        }
        if (!host::air_pcap_append_bytes(o_.air_pcap, air_pcap_wall_base_ + cr.tsf, cr.bytes, false))
            con_.note("== --air-pcap: cannot write " + o_.air_pcap);
        return;
    }
    host::air_tx_report r;
    if (ch != hostlink::CH_AIR || !host::air_tx_decode(p, r))
        return;
    // The live link and the joined air get the report first, whatever kind of frame it is. The
    // lines printed below depend on the kind.
    if (sock_ != nullptr)
        sock_->carry(host::air_dgram_tx(r), r.mhz);
    if (relay_.sent)
        relay_.sent(r);
    host::air_beacon b;
    if (host::air_beacon_decode(r.frame, b))
        on_beacon(r, b);
    else
        con_.story("<- " + host::air_tx_line(r),
                   {},
                   json_obj()
                       .str("dir", "from_image")
                       .str("channel", "air")
                       .str("kind", "tx")
                       .num("mac", r.mac)
                       .num("mhz", r.mhz)
                       .num("status", r.status)
                       .num("bytes", r.frame.size()));
    /* The access point's TWT frames, decoded. */
    const std::string twt = host::air_twt_line(r.frame);
    if (!twt.empty())
        con_.story("<- " + twt, {}, json_obj().str("dir", "from_image").str("channel", "air").str("kind", "twt"));
    /* The capture gets each frame as it comes: it is whole whenever the run ends. */
    if (!o_.pcap.empty() && !host::air_pcap_append(o_.pcap, r, air_tx_.empty() && !pcap_started_))
        con_.note("== --pcap: cannot write " + o_.pcap);
    // Tells the next append that the file has its header, also when the first frame in it was a
    // station's, which is not in air_tx_.
    pcap_started_ = true;
    // The report is moved, so nothing may use r after this. The list keeps each frame of the
    // session, beacons among them, and air_wait and air_probe search it.
    air_tx_.push_back(std::move(r));
}

std::string session::beacon_key(const uint8_t bssid[6], int *vdev) const
{
    // Beacons are counted by vdev when the address is one of this session's, and otherwise by the
    // address itself. air_beacons and clock_step look up the same text, "vdev N", so the form must
    // stay equal in all of them.
    for (const auto &[id, c] : created_)
        if (memcmp(c.mac, bssid, 6) == 0) {
            *vdev = (int)id;
            return "vdev " + std::to_string(id);
        }
    *vdev = -1;
    return host::air_mac_str(bssid);
}

/* Each beacon counted; its line shown while its vdev's beacons are few,
 * then every BEACON_LINES_EVERY-th with its count (all with --trace). */
void session::on_beacon(const host::air_tx_report &r, const host::air_beacon &b)
{
    int vdev = -1;
    // Counted before anything is decided about printing, since the steps that wait for beacons
    // read the count.
    const uint64_t n = ++beacons_[beacon_key(b.bssid, &vdev)];
    /* A broadcast TWT element is shown in every beacon that carries one. */
    const std::string btwt = host::air_btwt_line(b, vdev);
    if (!btwt.empty())
        con_.story("<- " + btwt + " (#" + std::to_string(n) + ")",
                   {},
                   json_obj().str("dir", "from_image").str("channel", "air").str("kind", "btwt"));
    if (!o_.trace && n > BEACON_LINES_FIRST && n % BEACON_LINES_EVERY != 0)
        return;
    json_obj j;
    j.str("dir", "from_image").str("channel", "air").str("kind", "beacon").num("mac", r.mac).num("mhz", r.mhz);
    if (vdev >= 0)
        j.num("vdev", (uint32_t)vdev);
    j.str("bssid", host::air_mac_str(b.bssid)).num("seq", b.seq).num("count", n);
    // The traffic map is added only when the beacon has one. The stations it names are written as
    // a JSON list, as [1,3].
    if (b.tim) {
        std::string aids;
        for (uint16_t a : b.aids)
            aids += (aids.empty() ? "" : ",") + std::to_string(a);
        j.num("dtim_count", b.dtim_count).num("dtim_period", b.dtim_period).num("group", b.group ? 1 : 0);
        j.raw("aids", "[" + aids + "]");
    }
    con_.story("<- " + host::air_beacon_line(b, vdev) + " (#" + std::to_string(n) + ")", {}, std::move(j));
}

void session::beacon_summary()
{
    if (beacons_.empty())
        return;
    std::string line;
    for (const auto &[key, n] : beacons_)
        line += (line.empty() ? "" : ", ") + key + " " + std::to_string(n);
    con_.note("== beacons on the air: " + line);
}

step_result session::clock_stand(bool on)
{
    if (!clk_.on())
        return step_result::fail(std::string(on ? "clock stop" : "clock run") +
                                 ": the image is not on the virtual clock (--virtual-clock)");
    // The clock's thread is stopped before the open steps are awaited; otherwise it would go on
    // sending new ones and the count would not come to 0.
    clk_.stand(on);
    /* The steps the clock's thread sent before it stood may still be on
     * their way to the image: the clock stands once they are answered, so
     * that what comes next (a vdev's up, its beacon timer) starts where the
     * host's own steps will start. */
    if (on && htc_ != nullptr) {
        // settle hands over what the clock still has to send. The loop then reads answers, which
        // on_other passes on to the clock, until none is open.
        if (!clk_.settle())
            return link_lost("clock stop");
        const auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
        while (clk_.unanswered() != 0 && !link_.closed() && clock_type::now() < end) {
            htc_->poll(20, true);
            take_queued();
        }
        if (clk_.unanswered() != 0)
            return link_.closed()
                       ? link_lost("clock stop")
                       : step_result::fail("clock stop: the clock's steps are not answered within " + secs(step_ms_));
    }
    con_.note(on ? "== clock: stands" : "== clock: moves with real time");
    return step_result::pass();
}

step_result session::air_beacons(uint32_t vdev, uint32_t count, uint32_t slots)
{
    if (htc_ == nullptr)
        return step_result::fail("air beacons: WLAN is not up (\"wlan up\" first)");
    auto st = started_.find(vdev);
    auto cr = created_.find(vdev);
    if (st == started_.end() || cr == created_.end())
        return step_result::fail("air beacons: vdev " + std::to_string(vdev) + " was not started");
    const std::string key = "vdev " + std::to_string(vdev);
    // The beacon interval is given in units of 1024 us: 100 makes 102400 us. The steps of the
    // clock must equal it exactly, or the beacon times would drift out of the steps.
    const uint64_t interval_us = (uint64_t)st->second.bcn_intval * 1024u;
    /* Everything that comes within ms is taken in. */
    const auto take = [&](int ms, const std::function<bool()> &done) {
        const auto end = clock_type::now() + std::chrono::milliseconds(ms);
        while (!done() && !link_.closed() && clock_type::now() < end) {
            htc_->poll(20, true);
            take_queued();
        }
        return done();
    };
    const auto seen = [&] {
        const auto it = beacons_.find(key);
        return it == beacons_.end() ? 0 : it->second;
    };
    // Counts the beacons of all access points, because within a slot the beacon of any of them is
    // the sign that the slot's time was crossed.
    const auto seen_all = [&] {
        uint64_t n = 0;
        for (const auto &[k, v] : beacons_)
            n += v;
        return n;
    };
    /* One interval of the standing clock, in slots parts: each part crosses
     * the beacon time of one access point of the MAC, whose beacon is taken
     * in before the clock moves on (the counted vdev's may come in any of
     * them, as the clock stood where the host stopped it).  With one part
     * the step's own wait below takes the beacon in. */
    const auto advance_interval = [&] {
        // The interval is divided in whole microseconds, and the last part takes the rest: 102400
        // us in 3 slots are 34133, 34133 and 34134. The sum stays exact over any number of
        // intervals.
        const uint64_t part = interval_us / slots;
        for (uint32_t k = 1; k <= slots; k++) {
            const uint64_t before = seen_all();
            if (!clk_.advance_us(k < slots ? part : interval_us - part * (slots - 1)))
                return false;
            if (slots > 1)
                (void)take(kBeaconLeadMs, [&] { return seen_all() > before || clk_.unanswered() == 0; });
        }
        return true;
    };
    if (!clk_.standing()) {
        // While the clock runs by itself the step just counts. It is given the time the beacons
        // take plus the step time: 10 beacons at 102400 us are 1024 ms more than the usual bound.
        const uint64_t want = seen() + count;
        const int ms = (int)std::min<uint64_t>(interval_us * count / 1000u + (uint64_t)step_ms_, kForeverMs);
        if (!take(ms, [&] { return seen() >= want; }))
            return link_.closed() ? link_lost("air beacons")
                                  : step_result::fail("air beacons: " + std::to_string(want - seen()) + " of " +
                                                      std::to_string(count) + " beacons of " + key +
                                                      " not on the air within " + secs(ms));
        con_.note("== air: " + std::to_string(count) + " beacons of " + key);
        return step_result::pass();
    }
    /* The clock stands: the beacons of the time before the first step come
     * first.  The first beacon time may lie up to kBeaconLeadSteps
     * intervals ahead (the beacon timer starts on its own grid): until a
     * beacon comes, a step the image has answered without a beacon is a
     * lead-in step (the image answers a step once it has settled, after
     * the air's report of a beacon of the step).  From the first beacon on,
     * each step of one interval crosses one beacon time. */
    const auto answered = [&] { return clk_.unanswered() == 0; };
    if (!clk_.settle())
        return link_lost("air beacons");
    if (!take(step_ms_, answered))
        return link_.closed()
                   ? link_lost("air beacons")
                   : step_result::fail("air beacons: the clock's steps are not answered within " + secs(step_ms_));
    // Counted after the clock has come to rest, so that beacons of the time before are not
    // credited to the steps that follow.
    const uint64_t base = seen();
    uint32_t lead = 0;
    for (uint32_t i = 1; i <= count; i++) {
        if (!advance_interval())
            return link_lost("air beacons");
        if (!take(step_ms_, answered))
            return link_.closed() ? link_lost("air beacons")
                                  : step_result::fail("air beacons: step " + std::to_string(i + lead) +
                                                      " of the clock not answered within " + secs(step_ms_));
        // Applies only before the first beacon: the step is repeated without counting, by taking i
        // back from 1 to 0 before the loop adds 1 again. Once a beacon was seen, or after the
        // allowed lead-in steps, a step without a beacon is a failure.
        if (seen() == base && i == 1 && lead < kBeaconLeadSteps) {
            lead++;
            i--;
            continue;
        }
        if (!take(step_ms_, [&] { return seen() >= base + i; }))
            return link_.closed()
                       ? link_lost("air beacons")
                       : step_result::fail("air beacons: no beacon of " + key + " for step " +
                                           std::to_string(i + lead) + " of the clock within " + secs(step_ms_));
    }
    // More beacons than intervals is an error too: the loop shows that each step had its beacon,
    // and this check that none had two.
    if (seen() != base + count)
        return step_result::fail("air beacons: " + std::to_string(seen() - base) + " beacons of " + key + " for " +
                                 std::to_string(count) + " beacon intervals");
    con_.note("== air: " + std::to_string(count) + " beacons of " + key + " in " + std::to_string(count) +
              " beacon intervals of the clock" +
              (lead != 0 ? " (after " + std::to_string(lead) + " without a beacon time)" : ""));
    return step_result::pass();
}

step_result session::clock_step(uint32_t vdev, uint32_t count)
{
    if (htc_ == nullptr)
        return step_result::fail("clock step: WLAN is not up (\"wlan up\" first)");
    // The step moves the clock itself, so the clock's own thread must be standing; otherwise the
    // intervals counted here would not be the only ones.
    if (!clk_.on() || !clk_.standing())
        return step_result::fail("clock step: the clock does not stand (--virtual-clock and \"clock stop\" first)");
    auto st = started_.find(vdev);
    if (st == started_.end())
        return step_result::fail("clock step: vdev " + std::to_string(vdev) + " was not started");
    const std::string key = "vdev " + std::to_string(vdev);
    const auto seen = [&] {
        const auto it = beacons_.find(key);
        return it == beacons_.end() ? 0 : it->second;
    };
    /* Everything the clock's steps so far brought: the image answers a
     * step once it has settled, after what the step made it send. */
    const auto take_answered = [&] {
        const auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
        while (clk_.unanswered() != 0 && !link_.closed() && clock_type::now() < end) {
            htc_->poll(20, true);
            take_queued();
        }
        return clk_.unanswered() == 0;
    };
    if (!clk_.settle())
        return link_lost("clock step");
    if (!take_answered())
        return link_.closed()
                   ? link_lost("clock step")
                   : step_result::fail("clock step: the clock's steps are not answered within " + secs(step_ms_));
    const uint64_t base = seen();
    for (uint32_t i = 0; i < count; i++) {
        // Unlike air_beacons this makes no demand on beacons: it moves the time, waits until the
        // image has settled, and reports how many were seen. It suits a vdev whose beacons are
        // stopped or silent.
        if (!clk_.advance_us((uint64_t)st->second.bcn_intval * 1024u))
            return link_lost("clock step");
        if (!take_answered())
            return link_.closed() ? link_lost("clock step")
                                  : step_result::fail("clock step: step " + std::to_string(i + 1) +
                                                      " not answered within " + secs(step_ms_));
    }
    if (link_.closed())
        return link_lost("clock step");
    con_.note("== clock: " + std::to_string(count) + " beacon intervals of " + key + " moved, " +
              std::to_string(seen() - base) + " beacons of " + key + " reported by the air");
    return step_result::pass();
}

step_result session::data_arp(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                              bool check_reason, uint32_t want_reason, uint8_t target_ip)
{
    // The name's first word, "data ", is cut off for the JSON in data_send, so each step name
    // given here must begin with it.
    const data_frame d{"data arp", "ARP request", host::eth_arp_request(src, dst, target_ip)};
    return data_step(d, vdev, src, dst, want_action, check_reason, want_reason);
}

step_result session::data_arp_run(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                                  uint8_t target_ip, uint32_t count, uint32_t lost)
{
    // A run checks each release as it comes, and a frame that stays queued has none. The
    // single-frame step handles that case with its marker.
    if (want_action == ARP_QUEUED)
        return step_result::fail("data arp: count=N waits for each release, not for frames that stay queued");
    // Each frame asks for the next address: the last byte counts up from target_ip and wraps
    // within 8 bits, so from 250 the eleventh frame asks for 4. The firmware flag is set for these
    // frames.
    return data_run("data arp", "ARP request", vdev, src, dst, want_action, count, lost, true, [&](uint32_t i) {
        return host::eth_arp_request(src, dst, (uint8_t)(target_ip + i));
    });
}

step_result session::data_udp_run(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                                  uint32_t count, uint32_t lost, uint32_t tid)
{
    return data_run(
        "data udp",
        "UDP 5000 -> 5001",
        vdev,
        src,
        dst,
        want_action,
        count,
        lost,
        false,
        [&](uint32_t) { return host::eth_ipv4_udp(src, dst, 5000, 5001); },
        tid);
}

step_result session::data_run(const char *kStep, const char *label, uint32_t vdev, const uint8_t src[6],
                              const uint8_t dst[6], uint32_t want_action, uint32_t count, uint32_t lost, bool to_fw,
                              const std::function<std::vector<uint8_t>(uint32_t)> &frame_of, uint32_t tid)
{
    // Sends count frames as fast as the rings take them and accounts for each buffer that comes
    // back. Sending and reaping overlap: a full ring is emptied first and the same frame is then
    // tried again. The step ends when each frame was released as expected, or when the marker
    // shows that all stay queued.
    const std::string step = kStep;
    if (htc_ == nullptr)
        return step_result::fail(step + ": WLAN is not up (\"wlan up\" first)");
    // Peer maps that are still in the queue are read first, as the map decides below how the
    // frames are addressed.
    take_queued();
    if (data_ == nullptr) {
        // The data rings are opened at the first data step and serve all later ones. The firmware
        // service's memory must have been lent by then, as it holds the rings.
        data_ = std::make_unique<host::data_ring_host>(link_, fw_.memory());
        if (!data_->open())
            return link_.closed() ? link_lost(kStep) : step_result::fail(step + ": the data rings cannot open");
    }
    const auto id = peer_ids_.find(host::wmi_mac_text(dst));
    // A mapped destination is addressed as a peer by its id, and an unknown one, such as a group
    // address, through the vdev.
    const bool by_peer = id != peer_ids_.end();
    // "Completed" is the caller's word for a frame that was transmitted; in a release it shows as
    // the action REL_NONE. The other expectations are action codes already.
    const uint32_t want = want_action == ARP_COMPLETED ? (uint32_t)host::REL_NONE : want_action;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    /* The frames sent and not back yet, by buffer, oldest first: a buffer
     * whose entry the TCL read is the host's again, so one address may
     * stand for more than one frame on the hardware's queues, and the
     * releases of one queue come back in order. */
    std::map<uint64_t, std::deque<uint32_t>> out_of;
    uint32_t sent_n = 0, back = 0;
    /* Takes the release entries the image wrote; each must be one frame's
     * as expect says. */
    const auto reap = [&]() -> step_result {
        std::vector<host::wbm_release> out;
        data_->reap(out);
        for (const host::wbm_release &r : out) {
            story_release(r);
            const auto at = out_of.find(r.buf);
            // A release of a buffer that is not in this run belongs to an earlier step, for
            // example a frame that was left queued. It is printed and not counted.
            if (at == out_of.end())
                continue;
            // With two frames sent from one address the first release belongs to the first of
            // them. This matters for the frame that is expected to be lost, which is known by its
            // number.
            const uint32_t index = at->second.front();
            at->second.pop_front();
            if (at->second.empty())
                out_of.erase(at);
            // lost counts from 1: lost 3 is the frame with index 2. With 0 no index fits, and all
            // frames must come back as wanted.
            const bool is_lost = index + 1u == lost;
            if (is_lost && r.action != host::REL_DROP)
                return step_result::fail(step + ": the lost frame's buffer came back as " +
                                         host::release_action_name(r.action) + ", expected " +
                                         host::release_action_name(host::REL_DROP));
            if (!is_lost && r.action != want)
                return step_result::fail(step + ": the buffer came back as " + host::release_action_name(r.action) +
                                         ", expected " +
                                         (want_action == ARP_COMPLETED ? std::string("transmitted (status 0)")
                                                                       : host::release_action_name(want_action)));
            if (is_lost) {
                char what[96];
                snprintf(what,
                         sizeof what,
                         "== tx data: buffer 0x%llx (frame %u of the run) released, not transmitted",
                         (unsigned long long)r.buf,
                         lost);
                con_.note(what);
            } else if (want_action == ARP_COMPLETED) {
                char what[96];
                snprintf(what,
                         sizeof what,
                         "== tx data: buffer 0x%llx transmitted, completion status 0",
                         (unsigned long long)r.buf);
                con_.note(what);
            } else if (want_action == host::REL_DROP) {
                char what[96];
                snprintf(what,
                         sizeof what,
                         "== tx data: buffer 0x%llx released, not transmitted",
                         (unsigned long long)r.buf);
                con_.note(what);
            }
            // Counted for releases that passed the checks, so back equals count only when the
            // whole run went as expected.
            back++;
        }
        return step_result::pass();
    };
    /* Waits a little for the image: false once the link closed or the
     * step's time is up. */
    const auto wait = [&]() -> step_result {
        if (link_.closed())
            return link_lost(kStep);
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail(step + ": " + std::to_string(count - back) + " of " + std::to_string(count) +
                                     " buffers not released within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
        return step_result::pass();
    };
    while (sent_n < count) {
        // The frame is built for the number sent so far. After a full ring the same number is
        // built again, so no frame of the run is left out.
        const data_frame d{kStep, label, frame_of(sent_n), tid};
        uint64_t buf = 0;
        bool full = false;
        const step_result sent = data_send(d,
                                           src,
                                           dst,
                                           by_peer ? host::tcl_meta_v1_peer(id->second) : host::tcl_meta_v1_vdev(vdev),
                                           by_peer ? "peer" : "vdev",
                                           by_peer ? id->second : vdev,
                                           &buf,
                                           to_fw,
                                           &full);
        if (full) {
            /* No free entry or buffer: the host takes what came back and
             * waits for the TCL to read on. */
            const step_result r = reap();
            if (!r.ok)
                return r;
            const step_result w = wait();
            if (!w.ok)
                return w;
            continue;
        }
        if (!sent.ok)
            return sent;
        // The number goes to the end of its buffer's queue, the counterpart of taking the front in
        // reap. sent_n moves on only here, after a send that succeeded.
        out_of[buf].push_back(sent_n++);
    }
    if (want_action == ARP_QUEUED) {
        /* The frames stay on the hardware's queues: a frame to vdev 255,
         * which the firmware releases at once, follows them through the TCL
         * and must come back while none of theirs has. */
        const data_frame m{kStep, label, frame_of(0)};
        uint64_t marker = 0;
        const step_result ms =
            data_send(m, src, dst, host::tcl_meta_v1_vdev(ARP_MARKER_VDEV), "vdev", ARP_MARKER_VDEV, &marker);
        if (!ms.ok)
            return ms;
        /* With every free buffer one that a frame on the queues was sent
         * from, the marker shares one of theirs.  Frames the host did not
         * flag come back from the TQM, the marker from the firmware: the
         * release from the firmware naming that buffer is the marker's.
         * Flagged frames come back from the firmware too, and the step
         * cannot tell which it is. */
        const bool marker_shared = out_of.count(marker) != 0;
        if (marker_shared && to_fw)
            return step_result::fail(step + ": the marker shares buffer " + hex((uint32_t)marker) +
                                     " with a queued frame (no free buffer of its own): their releases cannot be "
                                     "told apart");
        for (;;) {
            std::vector<host::wbm_release> out;
            data_->reap(out);
            for (const host::wbm_release &r : out) {
                story_release(r);
                // The marker is known by its buffer, and when it shares that with a queued frame
                // also by the source of the release. Any other release of a buffer of this run
                // means that a frame did not stay queued.
                const bool is_marker = r.buf == marker && (!marker_shared || r.source == host::REL_SRC_FW);
                if (!is_marker && out_of.count(r.buf) != 0)
                    return step_result::fail(step + ": a buffer came back as " + host::release_action_name(r.action) +
                                             ", expected queued");
                if (is_marker) {
                    con_.note("== tx data: " + std::to_string(count) + " buffers stay queued in the hardware");
                    return step_result::pass();
                }
            }
            if (link_.closed())
                return link_lost(kStep);
            if (std::chrono::steady_clock::now() >= end)
                return step_result::fail(step + ": the marker's buffer did not come back within " + secs(step_ms_));
            htc_->poll(50);
            take_queued();
        }
    }
    // Everything is sent; what is missing is reaped. A run whose releases all came during the
    // sending does not enter the loop.
    while (back < count) {
        const step_result r = reap();
        if (!r.ok)
            return r;
        if (back == count)
            break;
        const step_result w = wait();
        if (!w.ok)
            return w;
    }
    return step_result::pass();
}

step_result session::data_dhcp(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                               bool check_reason, uint32_t want_reason, bool server)
{
    const data_frame d{"data dhcp",
                       server ? "DHCP 67 -> 68" : "DHCP 68 -> 67",
                       host::eth_ipv4_udp(src, dst, server ? 67 : 68, server ? 68 : 67)};
    return data_step(d, vdev, src, dst, want_action, check_reason, want_reason);
}

step_result session::data_step(const data_frame &d, uint32_t vdev, const uint8_t src[6], const uint8_t dst[6],
                               uint32_t want_action, bool check_reason, uint32_t want_reason)
{
    // The step for one frame. It sends the frame, and for "queued" a marker behind it, and then
    // reads releases until the one that decides. Unlike a run it can also check the reason of a
    // release.
    if (htc_ == nullptr)
        return step_result::fail(std::string(d.step) + ": WLAN is not up (\"wlan up\" first)");
    take_queued();
    if (data_ == nullptr) {
        data_ = std::make_unique<host::data_ring_host>(link_, fw_.memory());
        if (!data_->open())
            return link_.closed() ? link_lost(d.step)
                                  : step_result::fail(std::string(d.step) + ": the data rings cannot open");
    }
    const auto id = peer_ids_.find(host::wmi_mac_text(dst));
    const bool by_peer = id != peer_ids_.end();
    // buf names the frame through its release, so it is the address that data_send put into the
    // ring. marker stays 0 when the step sends none.
    uint64_t buf = 0, marker = 0;
    step_result sent = data_send(d,
                                 src,
                                 dst,
                                 by_peer ? host::tcl_meta_v1_peer(id->second) : host::tcl_meta_v1_vdev(vdev),
                                 by_peer ? "peer" : "vdev",
                                 by_peer ? id->second : vdev,
                                 &buf);
    const bool queued = want_action == ARP_QUEUED;
    if (sent.ok && queued)
        sent = data_send(d, src, dst, host::tcl_meta_v1_vdev(ARP_MARKER_VDEV), "vdev", ARP_MARKER_VDEV, &marker);
    if (!sent.ok)
        return sent;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    for (;;) {
        std::vector<host::wbm_release> out;
        data_->reap(out);
        for (const host::wbm_release &r : out) {
            story_release(r);
            if (r.buf == buf && r.action == host::REL_NONE && (queued || want_action == ARP_COMPLETED)) {
                char what[96];
                snprintf(what,
                         sizeof what,
                         "== tx data: buffer 0x%llx transmitted, completion status 0",
                         (unsigned long long)buf);
                con_.note(what);
                if (!queued)
                    return step_result::pass();
                continue;
            }
            // The marker's release has not come yet, but the frame's own did, so it was not left
            // queued.
            if (queued && r.buf == buf)
                return step_result::fail(std::string(d.step) + ": the buffer came back as " +
                                         host::release_action_name(r.action) + ", expected queued");
            // The marker was sent behind the frame through the same ring. When it is back and the
            // frame is not, the frame is being held.
            if (queued && r.buf == marker) {
                char what[96];
                snprintf(what,
                         sizeof what,
                         "== tx data: buffer 0x%llx stays queued in the firmware",
                         (unsigned long long)buf);
                con_.note(what);
                return step_result::pass();
            }
            // Releases of other buffers come from earlier steps and do not concern this one.
            if (queued || r.buf != buf)
                continue;
            if (want_action == ARP_COMPLETED)
                return step_result::fail(std::string(d.step) + ": the buffer came back as " +
                                         host::release_action_name(r.action) + ", expected transmitted (status 0)");
            if (r.action != want_action)
                return step_result::fail(std::string(d.step) + ": the buffer came back as " +
                                         host::release_action_name(r.action) + ", expected " +
                                         host::release_action_name(want_action));
            // The reason is compared only when the scenario gave one, as 0 could itself be the
            // value expected.
            if (check_reason && r.reason != want_reason)
                return step_result::fail(std::string(d.step) + ": the release says reason " + std::to_string(r.reason) +
                                         ", expected " + std::to_string(want_reason));
            return step_result::pass();
        }
        if (link_.closed())
            return link_lost(d.step);
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail(std::string(d.step) + ": no release of its buffer within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
}

step_result session::data_send(const data_frame &d, const uint8_t src[6], const uint8_t dst[6], uint32_t metadata,
                               const char *kind, uint32_t target, uint64_t *buf, bool to_fw, bool *full)
{
    // The entry carries what the hardware needs beside the frame: whom it is for, whether the
    // firmware is to see it, its TID, and for a multi-link peer the link index kept by peer_assoc.
    host::tcl_data_entry f;
    f.metadata = metadata;
    f.to_fw = to_fw;
    f.tid = d.tid;
    const auto ml = ml_link_of_.find(host::wmi_mac_text(dst));
    f.ml_link = ml != ml_link_of_.end() ? ml->second : 0u;
    const std::vector<uint8_t> &frame = d.frame;
    const int rc = data_->send(frame.data(), (uint32_t)frame.size(), f, buf);
    // Code 2 means no free entry or buffer. Only a run passes full, and for it this is a reason to
    // wait; for the others it is an ordinary failure.
    if (rc == 2 && full != nullptr) {
        *full = true;
        return step_result::fail(std::string(d.step) + ": no free entry");
    }
    if (rc != 0)
        return link_.closed() ? link_lost(d.step)
                              : step_result::fail(std::string(d.step) + ": not sent (" + std::to_string(rc) + ")");
    char what[96];
    snprintf(
        what, sizeof what, "buffer 0x%llx metadata 0x%x (%s %u)", (unsigned long long)*buf, f.metadata, kind, target);
    // The kind in the JSON is the step's name without its first five characters, so "data arp"
    // becomes "arp".
    con_.story(std::string("-> tx data ") + d.label + " " + host::air_mac_str(src) + " -> " + host::air_mac_str(dst) +
                   ": " + what,
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "tcl")
                   .str("kind", std::string(d.step).substr(5))
                   .num("buffer", *buf));
    return step_result::pass();
}

std::vector<uint8_t> session::station_send(const uint8_t mac[6], const std::vector<uint8_t> &frame)
{
    // Wraps a station's frame for the air; the caller sends the result. With the stations' frames
    // wanted in the capture it is recorded here, with the channel the station was placed on and
    // the time of the last frame the image sent, as the host has no clock of the air.
    if (!o_.pcap.empty() && o_.pcap_stations) {
        host::air_tx_report r;
        const auto at = air_mhz_.find(host::air_mac_str(mac));
        r.mhz = at != air_mhz_.end() ? at->second : 0;
        r.tsf = air_tx_.empty() ? 0 : air_tx_.back().tsf;
        r.frame = frame;
        if (!host::air_pcap_append(o_.pcap, r, air_tx_.empty() && !pcap_started_))
            con_.note("== --pcap: cannot write " + o_.pcap);
        pcap_started_ = true;
    }
    return host::air_send_from(mac, frame);
}

step_result session::bt_on(uint8_t major, uint8_t minor, const std::vector<uint8_t> &caps_given)
{
    /* Bluetooth's capability block: the bytes given, zeros after. */
    uint8_t caps[9] = {};
    for (size_t i = 0; i < caps_given.size() && i < sizeof caps; i++)
        caps[i] = caps_given[i];
    const std::vector<uint8_t> b = host::bt_on_frame(major, minor, true, caps);
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt on");
    con_.story("-> bt on " + std::to_string(major) + "." + std::to_string(minor),
               {},
               json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "on"));
    return step_result::pass();
}

step_result session::bt_off()
{
    const std::vector<uint8_t> b = host::bt_off_frame();
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt off");
    con_.story("-> bt off", {}, json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "off"));
    return step_result::pass();
}

step_result session::bt_link(uint8_t remote, uint8_t profile, uint8_t state, uint8_t role, uint16_t interval)
{
    const std::vector<uint8_t> b = host::bt_link_frame(remote, profile, state, role, interval);
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt link");
    con_.story("-> bt link " + std::to_string(remote) + " profile=" + std::to_string(profile) + " state=" +
                   std::to_string(state) + " role=" + std::to_string(role) + " interval=" + std::to_string(interval),
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "bt")
                   .str("kind", "link")
                   .num("remote", remote)
                   .num("profile", profile)
                   .num("state", state)
                   .num("interval", interval));
    return step_result::pass();
}

step_result session::bt_sched(uint8_t id, uint8_t prio, uint32_t start_us, uint32_t len_us, uint32_t period_us)
{
    const std::vector<uint8_t> b = host::bt_sched_frame(id, prio, start_us, len_us, period_us);
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt sched");
    con_.story("-> bt sched " + std::to_string(id) + " start=" + std::to_string(start_us) + " len=" +
                   std::to_string(len_us) + " period=" + std::to_string(period_us) + " prio=" + std::to_string(prio),
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "bt")
                   .str("kind", "sched")
                   .num("entry", id)
                   .num("start", start_us)
                   .num("len", len_us)
                   .num("period", period_us)
                   .num("prio", prio));
    return step_result::pass();
}

/* A GPM from Bluetooth through the controller, with its story line. */
static std::string bt_hex(const std::array<uint8_t, host::BT_GPM_BYTES> &m)
{
    std::string s;
    char b[4];
    // Prints a message from its seventh byte on; the first six are the same for each kind and say
    // nothing about the content.
    for (size_t i = 6; i < m.size(); i++) {
        snprintf(b, sizeof b, "%02x", m[i]);
        s += b;
    }
    return s;
}

step_result session::bt_le(uint8_t remote, uint8_t op, uint8_t role, uint8_t interval, uint16_t h1, uint16_t h2,
                           uint16_t h3)
{
    const auto m = host::bt_le_msg(op, remote, role, interval, h1, h2, h3);
    const std::vector<uint8_t> b = host::bt_gpm_frame(m.data());
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt le");
    con_.story(
        "-> bt le " + std::to_string(remote) + " op=" + std::to_string(op) + " role=" + std::to_string(role) +
            " interval=" + std::to_string(interval) + " h1=" + std::to_string(h1) + " h2=" + std::to_string(h2) +
            " h3=" + std::to_string(h3),
        {},
        json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "le").num("remote", remote).num("op", op));
    return step_result::pass();
}

step_result session::bt_activity(uint8_t id, bool on)
{
    const auto m = host::bt_activity_msg(id, on);
    const std::vector<uint8_t> b = host::bt_gpm_frame(m.data());
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt activity");
    con_.story("-> bt activity " + std::to_string(id) + (on ? " on" : " off"),
               {},
               json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "activity").num("id", id));
    return step_result::pass();
}

step_result session::bt_status(uint8_t remote, uint8_t op, uint8_t state, uint8_t kind)
{
    const auto m = host::bt_link_status_msg(op, remote, state, kind);
    const std::vector<uint8_t> b = host::bt_gpm_frame(m.data());
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt status");
    con_.story("-> bt status " + std::to_string(remote) + " op=" + std::to_string(op) +
                   " state=" + std::to_string(state) + " kind=" + std::to_string(kind),
               {},
               json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "status").num("remote", remote));
    return step_result::pass();
}

step_result session::bt_reset()
{
    const std::vector<uint8_t> b = host::bt_reset_frame();
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt reset");
    con_.story("-> bt reset", {}, json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "reset"));
    return step_result::pass();
}

step_result session::bt_overflow()
{
    const auto m = host::bt_overflow_msg();
    const std::vector<uint8_t> b = host::bt_gpm_frame(m.data());
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt overflow");
    con_.story("-> bt overflow", {}, json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "overflow"));
    return step_result::pass();
}

step_result session::bt_gpm(uint8_t type, uint8_t opcode, const std::vector<uint8_t> &payload)
{
    const auto m = host::bt_msg(type, opcode, payload);
    const std::vector<uint8_t> b = host::bt_gpm_frame(m.data());
    if (!link_.send(hostlink::CH_BT, b.data(), b.size()))
        return link_lost("bt gpm");
    char head[48];
    snprintf(head, sizeof head, "-> bt gpm 0x%02x/0x%02x ", type, opcode);
    con_.story(head + bt_hex(m),
               {},
               json_obj().str("dir", "to_image").str("channel", "bt").str("kind", "gpm").num("opcode", opcode));
    return step_result::pass();
}

step_result session::bt_expect(uint8_t opcode, const std::map<std::string, host::script_value> &want, int timeout_ms)
{
    std::string came; /* how the last GPM of the opcode differed */
    auto matches = [&](const host::bt_gpm_decoded &d) {
        // Only messages of type 0x0C are looked at, and among them those of the opcode asked for.
        if (d.type != 0x0C || d.opcode != opcode)
            return false;
        for (const auto &[key, v] : want) {
            if (key == "timeout")
                continue;
            const int64_t got = host::bt_gpm_field(d, key);
            // Compared at full width and again as 32 bits, so that a field decoded as -1 matches a
            // scenario that writes 0xFFFFFFFF.
            if (got != (int64_t)v.num && (uint32_t)got != (uint32_t)v.num) {
                came = "it came with " + key + "=" + std::to_string(got);
                return false;
            }
        }
        return true;
    };
    const auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    // seen is a position in the whole sequence, not in the list. If 10 messages were dropped, the
    // list's first has position 10, and a smaller seen is moved up to it. Messages that came
    // before this step count too, unless an earlier expectation used them.
    for (size_t seen = 0;;) { /* counted from the first GPM of the session */
        drain();
        seen = std::max(seen, bt_sent_dropped_);
        for (; seen < bt_sent_dropped_ + bt_sent_.size(); seen++) {
            auto &[d, matched] = bt_sent_[seen - bt_sent_dropped_];
            if (!matched && matches(d)) {
                matched = true;
                con_.note("== bt expect: " + host::bt_gpm_line(d));
                return step_result::pass();
            }
        }
        if (link_.closed())
            return link_lost("bt expect");
        const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
        if (left <= 0)
            break;
        // The wait is cut into pieces of at most 50 ms, so that new messages and a closed link are
        // noticed soon. Bluetooth works without the WLAN, so without HTC the time passes on the
        // link itself.
        const int slice = left < 50 ? left : 50;
        if (htc_ != nullptr)
            htc_->poll(slice);
        else
            link_.pass_ms(slice);
    }
    char what[48];
    snprintf(what, sizeof what, "no GPM 0x0c/0x%02x", opcode);
    return step_result::fail(std::string("bt expect: ") + what + " came with the fields asked for" +
                             (came.empty() ? "" : " (" + came + ")"));
}

step_result session::air_place(const uint8_t mac[6], uint32_t mhz, uint32_t bfee, uint32_t nss, uint32_t ftm,
                               uint32_t ranging, uint32_t dist_cm, int32_t rssi, int32_t headroom, uint32_t aid,
                               int32_t mcs_max, uint32_t ftm_status, uint32_t ftm_bursts, uint32_t ftm_stale)
{
    // The channel is remembered for the station's frames in the capture. The rest of the method
    // sends the placement and then one message for each property the scenario gave; properties
    // that were not given keep the air's defaults.
    air_mhz_[host::air_mac_str(mac)] = mhz;
    host::air_station s;
    memcpy(s.addr, mac, 6);
    s.mhz = mhz;
    // 0 leaves the air's own signal strength. Otherwise the second chain gets 2 dB less than the
    // first, -40 and -42 for example, as two antennas rarely hear the same.
    if (rssi != 0) {
        s.rssi[0] = (int8_t)rssi;
        s.rssi[1] = (int8_t)(rssi - 2);
    }
    const std::vector<uint8_t> b = host::air_place(s);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air place");
    con_.story("-> " + host::air_place_line(s),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "place").num("mhz", mhz));
    // Stored even when no message is sent, since air_ul_queue sends the uplink properties again
    // and must not change the headroom.
    air_headroom_[host::air_mac_str(mac)] = headroom;
    // The uplink message carries the headroom and the association id together. A negative headroom
    // says that there is none to report, and the message then goes out only for the id.
    if (headroom >= 0 || aid != 0) {
        const std::vector<uint8_t> u = host::air_uplink(mac, (int8_t)headroom, false, (uint16_t)aid);
        if (!link_.send(hostlink::CH_AIR, u.data(), u.size()))
            return link_lost("air place");
        con_.story("-> " + host::air_uplink_line(mac, (int8_t)headroom, false, (uint16_t)aid),
                   {},
                   json_obj()
                       .str("dir", "to_image")
                       .str("channel", "air")
                       .str("kind", "uplink")
                       .num("headroom", (uint32_t)(headroom < 0 ? 0 : headroom))
                       .num("aid", aid));
    }
    if (ranging != 0) {
        const std::vector<uint8_t> r = host::air_ranging(mac, (uint8_t)ranging, dist_cm);
        if (!link_.send(hostlink::CH_AIR, r.data(), r.size()))
            return link_lost("air place");
        con_.story("-> " + host::air_ranging_line(mac, (uint8_t)ranging, dist_cm),
                   {},
                   json_obj()
                       .str("dir", "to_image")
                       .str("channel", "air")
                       .str("kind", "ranging")
                       .num("role", ranging)
                       .num("dist_cm", dist_cm));
    }
    // 0 is a valid highest MCS, so a negative number stands for "not given".
    if (mcs_max >= 0) {
        const std::vector<uint8_t> m = host::air_mcs_max(mac, (uint8_t)mcs_max);
        if (!link_.send(hostlink::CH_AIR, m.data(), m.size()))
            return link_lost("air place");
        con_.story("-> " + host::air_mcs_max_line(mac, (uint8_t)mcs_max),
                   {},
                   json_obj()
                       .str("dir", "to_image")
                       .str("channel", "air")
                       .str("kind", "mcs_max")
                       .num("mcs", (uint32_t)mcs_max));
    }
    // Stored before the early return below, so that air_beamformee also answers 0 for a station
    // that is placed again without the role.
    air_bfee_[host::air_mac_str(mac)] = bfee;
    /* The 802.11az message carries the distance too. */
    if (ftm != 0 || (dist_cm != 0 && ranging == 0)) {
        const std::vector<uint8_t> r =
            host::air_range(mac, (uint8_t)ftm, dist_cm, (uint8_t)ftm_status, (uint8_t)ftm_bursts, (uint8_t)ftm_stale);
        if (!link_.send(hostlink::CH_AIR, r.data(), r.size()))
            return link_lost("air place");
        con_.story("-> " +
                       host::air_range_line(
                           mac, (uint8_t)ftm, dist_cm, (uint8_t)ftm_status, (uint8_t)ftm_bursts, (uint8_t)ftm_stale),
                   {},
                   json_obj()
                       .str("dir", "to_image")
                       .str("channel", "air")
                       .str("kind", "range")
                       .num("ftm", ftm)
                       .num("cm", dist_cm));
    }
    if (bfee == 0)
        return step_result::pass();
    const uint8_t sts = host::WMI_HOST_HE_BFEE_STS;
    const std::vector<uint8_t> f = host::air_bfee(mac, (uint8_t)bfee, (uint8_t)nss, sts);
    if (!link_.send(hostlink::CH_AIR, f.data(), f.size()))
        return link_lost("air place");
    con_.story("-> " + host::air_bfee_line(mac, (uint8_t)bfee, (uint8_t)nss, sts),
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "air")
                   .str("kind", "beamformee")
                   .num("role", bfee)
                   .num("nss", nss)
                   .num("sts", sts));
    return step_result::pass();
}

step_result session::air_ul_queue(const uint8_t mac[6], uint32_t tid, uint32_t bytes, bool bsr)
{
    // The uplink message is sent along with the queue because it switches the buffer status
    // reports. It repeats the headroom from the placement, as it carries both and would otherwise
    // replace it by none.
    const auto it = air_headroom_.find(host::air_mac_str(mac));
    const int8_t headroom = it != air_headroom_.end() ? (int8_t)it->second : (int8_t)-1;
    const std::vector<uint8_t> u = host::air_uplink(mac, headroom, bsr);
    const std::vector<uint8_t> q = host::air_ul_queue(mac, (uint8_t)tid, bytes);
    if (!link_.send(hostlink::CH_AIR, u.data(), u.size()) || !link_.send(hostlink::CH_AIR, q.data(), q.size()))
        return link_lost("air ul-queue");
    con_.story("-> " + host::air_ul_queue_line(mac, (uint8_t)tid, bytes) + (bsr ? ", BSR on" : ""),
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "air")
                   .str("kind", "ul_queue")
                   .num("tid", tid)
                   .num("bytes", bytes)
                   .num("bsr", bsr ? 1u : 0u));
    return step_result::pass();
}

uint32_t session::air_beamformee(const uint8_t mac[6]) const
{
    const auto it = air_bfee_.find(host::air_mac_str(mac));
    return it != air_bfee_.end() ? it->second : 0u;
}

step_result session::air_null(const uint8_t mac[6], const uint8_t to[6], bool pm, int tid, uint16_t seq, bool retry)
{
    // A TID of 0 or more makes it a QoS Null, with a sequence number and the retry bit. Negative
    // means a plain Null, which has neither. In both the power management bit tells the access
    // point whether the station sleeps.
    const std::vector<uint8_t> f =
        tid >= 0 ? host::air_qos_null_frame(mac, to, pm, (uint8_t)tid, seq, retry) : host::air_null_frame(mac, to, pm);
    const std::vector<uint8_t> b = station_send(mac, f);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air null");
    const std::string qos = tid >= 0 ? "air QoS null frame (TID " + std::to_string(tid) + ", sequence " +
                                           std::to_string(seq) + (retry ? ", retry" : "") + ") from "
                                     : "air null frame from ";
    con_.message("-> " + qos + host::air_mac_str(mac) + " to " + host::air_mac_str(to) +
                     (pm ? " (power management: asleep)" : " (power management: awake)"),
                 {},
                 json_obj().str("dir", "to_image").str("channel", "air").str("kind", "null"));
    return step_result::pass();
}

step_result session::air_pspoll(const uint8_t mac[6], const uint8_t to[6], uint16_t aid)
{
    const std::vector<uint8_t> f = host::air_pspoll_frame(mac, to, aid);
    const std::vector<uint8_t> b = station_send(mac, f);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air pspoll");
    con_.story("-> air PS-Poll from " + host::air_mac_str(mac) + " to " + host::air_mac_str(to) + " (AID " +
                   std::to_string(aid) + ")",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "pspoll").num("aid", aid));
    return step_result::pass();
}

step_result session::air_block_ack(const uint8_t mac[6], const uint8_t to[6], bool addba, uint32_t tid, uint32_t value)
{
    // value means two things: the number of buffers in an ADDBA request and the reason in a DELBA.
    const std::vector<uint8_t> f =
        addba ? host::air_addba_frame(mac, to, tid, value) : host::air_delba_frame(mac, to, tid, 1, value);
    const std::vector<uint8_t> b = station_send(mac, f);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost(addba ? "air addba" : "air delba");
    con_.story(
        "-> air " + std::string(addba ? "ADDBA Request" : "DELBA") + " from " + host::air_mac_str(mac) + " to " +
            host::air_mac_str(to) + " tid " + std::to_string(tid) + (addba ? " buffers " : " reason ") +
            std::to_string(value),
        {},
        json_obj().str("dir", "to_image").str("channel", "air").str("kind", addba ? "addba" : "delba").num("tid", tid));
    return step_result::pass();
}

step_result session::air_deauth(const uint8_t mac[6], const uint8_t to[6], uint16_t reason)
{
    const std::vector<uint8_t> b = station_send(mac, host::air_deauth_frame(mac, to, reason));
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air deauth");
    con_.story("-> air Deauthentication from " + host::air_mac_str(mac) + " to " + host::air_mac_str(to) + " reason " +
                   std::to_string(reason) + " (unprotected)",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "deauth").num("reason", reason));
    return step_result::pass();
}

step_result session::air_cbf(const uint8_t mac[6], const uint8_t to[6], uint32_t nc, uint32_t mu)
{
    const std::vector<uint8_t> b = station_send(mac, host::air_cbf_frame(mac, to, nc, mu));
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air cbf");
    con_.story("-> air HE compressed beamforming report from " + host::air_mac_str(mac) + " to " +
                   host::air_mac_str(to) + " Nc index " + std::to_string(nc) + (mu != 0 ? " MU" : " SU"),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "cbf").num("nc", nc).num("mu", mu));
    return step_result::pass();
}

/* The slots of 10 TU a placed station's trigger-based request offers. */
constexpr uint32_t kAirTbSlots = 10;

step_result session::air_ftm(const uint8_t mac[6], const uint8_t to[6], uint32_t stop, uint32_t asap, uint32_t ftms,
                             uint32_t bursts, uint16_t seq, uint32_t format, uint32_t az, uint32_t delta, bool lci,
                             bool civic)
{
    // az chooses the frame: 0 is a plain request, 2 the trigger-based kind with its slots, and any
    // other value the non-trigger-based one. In the plain request stop turns the trigger byte to
    // 0. bursts is an exponent, so 3 asks for 8 bursts.
    const std::vector<uint8_t> b = station_send(
        mac,
        az != 0 ? host::air_az_ftmr_frame(mac, to, seq, format, az == 2 ? kAirTbSlots : 0u)
                : host::air_ftmr_frame(mac, to, stop ? 0u : 1u, asap, ftms, bursts, seq, format, delta, lci, civic));
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air ftm");
    con_.story("-> air FTM request from " + host::air_mac_str(mac) + " to " + host::air_mac_str(to) +
                   (az == 2   ? " 802.11az TB of " + std::to_string(kAirTbSlots) + " slots"
                    : az != 0 ? std::string(" 802.11az NTB")
                    : stop    ? std::string(" stop")
                              : " asap " + std::to_string(asap) + " ftms " + std::to_string(ftms) + " bursts 2^" +
                                 std::to_string(bursts) + (format != 10 ? " format " + std::to_string(format) : "") +
                                 (delta != 0 ? " delta " + std::to_string(delta) : "") + (lci ? " lci" : "") +
                                 (civic ? " civic" : "")),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "ftmr"));
    return step_result::pass();
}

step_result session::air_twt(const uint8_t mac[6], const std::vector<uint8_t> &frame, const char *kind)
{
    const std::vector<uint8_t> b = station_send(mac, frame);
    /* The line goes first: the image's own lines about the frame may come
     * back before the send returns. */
    con_.story("-> " + host::air_twt_line(frame),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", kind));
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost(std::string("air ") + kind);
    return step_result::pass();
}

step_result session::air_wds(const uint8_t mac[6], const uint8_t to[6], const uint8_t sa[6])
{
    const std::vector<uint8_t> f = host::air_wds_frame(mac, to, sa);
    const std::vector<uint8_t> b = station_send(mac, f);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air wds");
    con_.story("-> air four-address frame from " + host::air_mac_str(mac) + " to " + host::air_mac_str(to) +
                   " source " + host::air_mac_str(sa),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "wds"));
    return step_result::pass();
}

step_result session::rx_rings(uint32_t buffers, uint32_t dest)
{
    if (htc_ == nullptr || htc_->ep_of(host::HTT_HOST_SVC) < 0)
        return step_result::fail("rx rings: WLAN is not up (\"wlan up\" first)");
    // "wmi init" lays out the refill ring and describes it in rx_refill_. Without it there is no
    // ring into which the host could post buffers.
    if (rx_refill_.base == 0)
        return step_result::fail("rx rings: no receive refill ring was announced (\"wmi init\" first)");
    // The rings may be set up once in a session. A set-up that failed for lack of memory resets
    // rx_, so that it can be tried again with smaller numbers.
    if (rx_ != nullptr)
        return step_result::fail("rx rings: the receive data path is set up already");
    rx_ = std::make_unique<host::rx_ring_host>(link_.memory(), fw_.memory());
    if (!rx_->open(rx_refill_, dest, buffers)) {
        rx_.reset();
        return step_result::fail("rx rings: host memory cannot hold the destination ring and the buffers");
    }
    // The image learns of the destination ring before buffers are posted, so that the first frame
    // has a place to be delivered to.
    step_result r = htt_send(rx_->dest_setup_msg(), "htt ring set-up");
    if (!r.ok)
        return r;
    const uint32_t n = rx_->post();
    con_.note("== rx rings: refill ring of " + std::to_string(rx_refill_.entries) + " entries, destination ring of " +
              std::to_string(dest) + ", " + std::to_string(buffers) + " buffers of 2048 bytes, " + std::to_string(n) +
              " posted");
    return r;
}

step_result session::air_data(const uint8_t mac[6], const uint8_t to[6], uint32_t count, uint32_t len)
{
    if (rx_ == nullptr)
        return step_result::fail("air data: no receive data path (\"rx rings\" first)");
    // Frames are numbered through the whole session, so that one left over from an earlier step is
    // recognised by its number. base is the number of this step's first frame.
    const uint32_t base = rx_sent_;
    uint32_t sent = 0, next = 0, lost = 0, stray = 0;
    // The distance kept between the buffers the image has taken and the frames sent: a whole
    // refill ring, but at most half of the buffers, since with few buffers a larger margin would
    // let no frame out.
    const uint32_t margin = std::min(rx_refill_.entries, rx_->buffers() / 2);
    const uint32_t unknown0 = rx_->unknown(), doubled0 = rx_->doubled();
    auto progress = std::chrono::steady_clock::now();
    while (next < count) {
        if (link_.closed())
            return link_lost("air data");
        std::vector<host::rx_data_frame> frames;
        rx_->reap(frames);
        for (const host::rx_data_frame &f : frames) {
            uint32_t idx = 0;
            // A frame counts if it carries a number that is not before the next one expected and
            // not past this step's last. Anything else is a stray, a number that came already
            // among them.
            if (!host::air_data_index(f.bytes.data(), (uint32_t)f.bytes.size(), &idx) || idx < base + next ||
                idx >= base + count) {
                stray++;
                continue;
            }
            // A jump in the numbers counts what was skipped: with base 0, frame 5 expected and
            // frame 7 received, two are lost and frame 8 is next. The step goes on to the end, so
            // that the note gives the whole count.
            lost += idx - (base + next);
            next = idx - base + 1;
            con_.story("<< rx data from " + host::air_mac_str(f.bytes.data() + 10) + " to " +
                           host::air_mac_str(f.bytes.data() + 4) + ": " + std::to_string(f.bytes.size()) +
                           " bytes, frame " + std::to_string(idx) + ", buffer " + std::to_string(f.cookie),
                       {},
                       json_obj().str("dir", "from_image").str("channel", "rx_ring").str("kind", "data"));
        }
        // The buffers just read are given back at once, before more frames are sent, since the
        // image needs them for those.
        rx_->post();
        bool moved = !frames.empty();
        /* A frame goes on the air only while the MAC holds buffers to
         * spare: the firmware moves the tail as it queues the copy of up to
         * a whole refill ring of entries and hands them to the MAC when the
         * copy completes, so a refill ring's worth of the buffers taken may
         * not be the MAC's yet. */
        const uint32_t taken = rx_->taken();
        // rx_sent_ counts over the session, as taken does, so the two can be compared. Sending
        // stops when the margin is reached and goes on as the image takes more buffers.
        while (sent < count && rx_sent_ + margin < taken) {
            const std::vector<uint8_t> b = station_send(mac, host::air_data_frame(mac, to, base + sent, len));
            if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
                return link_lost("air data");
            sent++;
            rx_sent_++;
            moved = true;
        }
        const auto now = std::chrono::steady_clock::now();
        // The time-out runs from the last frame sent or received and not from the start, so a long
        // run is bounded by its pauses and not by its length.
        if (moved)
            progress = now;
        else if (now - progress > std::chrono::milliseconds(step_ms_))
            return step_result::fail("air data: " + std::to_string(next) + " of " + std::to_string(count) +
                                     " frames reached the host (" + std::to_string(sent) + " sent), then nothing for " +
                                     secs(step_ms_));
        htc_->poll(1);
        take_queued();
    }
    const uint32_t unknown = rx_->unknown() - unknown0, doubled = rx_->doubled() - doubled0;
    con_.note("== air data: " + std::to_string(count) + " frames from " + host::air_mac_str(mac) +
              " reached the host through its buffers: " + std::to_string(lost) + " lost, " + std::to_string(doubled) +
              " doubled, " + std::to_string(stray + unknown) + " not ours");
    // Checked after the note, so that the counts are on the console in each case. Losses and
    // strays of this step alone count, as the totals of rx_ were taken at its start.
    if (lost != 0 || doubled != 0 || stray != 0 || unknown != 0)
        return step_result::fail("air data: frames lost, doubled or in buffers the host had not posted");
    return step_result::pass();
}

step_result session::air_pasn(const uint8_t sta[6], const uint8_t to[6])
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    int32_t vdev = -1;
    // The access point of the exchange is named by its address, and the frames to it need the vdev
    // that has it.
    for (const auto &cr : created_)
        if (memcmp(cr.second.mac, to, 6) == 0)
            vdev = (int32_t)cr.first;
    if (vdev < 0)
        return step_result::fail("air pasn: no vdev of address " + host::air_mac_str(to) + " was created");
    // Three messages in turn: the first and third go from the station over the air and must reach
    // the host, the second is the host's answer through the vdev. Each waits for the one before it
    // to arrive, and the sequence numbers count on with them.
    if (!(r = air_request(sta, host::wlan_frame_pasn_auth(to, sta, to, mgmt_seq_++, 1, 0), "PASN authentication 1"))
             .ok ||
        !(r = mgmt_tx(
              (uint32_t)vdev, host::wlan_frame_pasn_auth(sta, to, to, mgmt_seq_++, 2, 0), "PASN authentication 2"))
             .ok ||
        !(r = air_request(sta, host::wlan_frame_pasn_auth(to, sta, to, mgmt_seq_++, 3, 0), "PASN authentication 3")).ok)
        return r;
    con_.note("== station " + host::air_mac_str(sta) + ": PASN authentication with vdev " + std::to_string(vdev) +
              " done over the air");
    return r;
}

step_result session::air_request(const uint8_t sta[6], const std::vector<uint8_t> &frame, const std::string &what)
{
    // Puts a station's management frame on the air and waits until the image hands it to the host.
    // The step passes only if it arrives byte for byte.
    const std::vector<uint8_t> b = station_send(sta, frame);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air " + what);
    con_.story("-> air " + what + " from " + host::air_mac_str(sta),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", what));
    host::wmi_event e;
    step_result r = wait_event(host::WMI_HOST_EVT_MGMT_RX, e, step_ms_, ("the " + what).c_str());
    if (!r.ok)
        return r;
    show(e);
    host::wmi_mgmt_rx rx;
    if (!host::wmi_mgmt_rx_decode(e.payload.data(), e.payload.size(), rx) || rx.frame != frame)
        return step_result::fail("the " + what + " reached the host altered");
    // show has put the frame among those kept. It is searched from the newest and marked, so that
    // "mgmt send" does not answer a request that this exchange answers itself.
    for (auto it = mgmt_rx_.rbegin(); it != mgmt_rx_.rend(); ++it)
        if (!it->taken && it->frame == frame) {
            it->taken = true;
            break;
        }
    return r;
}

step_result session::mgmt_tx(uint32_t vdev, const std::vector<uint8_t> &frame, const std::string &what)
{
    host::wmi_mgmt_tx_params p;
    p.vdev_id = vdev;
    // Each frame gets a number of its own, and the completion must name it, so that a late
    // completion of another frame is not taken for this one's.
    p.desc_id = mgmt_desc_++;
    p.frame = frame;
    host::wmi_event e;
    // The frame must hold at least a complete receiver address, which begins at its fifth byte and
    // is printed here.
    step_result r = send_answered(host::WMI_HOST_CMD_MGMT_TX,
                                  host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_MGMT_TX, p),
                                  {"mgmt tx: vdev " + std::to_string(vdev) + " desc " + std::to_string(p.desc_id) +
                                   " " + what + " to " + host::air_mac_str(&frame[4])},
                                  host::WMI_HOST_EVT_MGMT_TX_COMPL,
                                  e);
    if (!r.ok)
        return r;
    host::wmi_mgmt_compl c;
    if (!host::wmi_mgmt_compl_decode(e.id, e.payload.data(), e.payload.size(), c))
        return step_result::fail("mgmt tx: the completion does not decode");
    if (c.desc_id != p.desc_id || c.status != 0)
        return step_result::fail("mgmt tx: the " + what + " completed with status " + std::to_string(c.status));
    return r;
}

step_result session::air_join(uint32_t vdev, const uint8_t sta[6], const uint8_t bssid[6], const host::wlan_ml_sta *ml)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    // The first numbers are drawn before any frame is built, as the association request is made in
    // advance: its multi-link element may not fit, and the step then fails with nothing sent.
    const uint16_t auth_seq = mgmt_seq_++;
    const uint16_t resp_seq = mgmt_seq_++;
    const uint16_t assoc_seq = mgmt_seq_++;
    const std::vector<uint8_t> req = ml != nullptr
                                         ? host::wlan_frame_assoc_req_ml(sta, bssid, assoc_seq, "wlanhost", *ml)
                                         : host::wlan_frame_assoc_req(sta, bssid, assoc_seq, "wlanhost");
    if (req.empty())
        return step_result::fail("air join: the multi-link element of " + host::wlan_ml_sta_text(*ml) +
                                 " does not fit in one element");
    if (ml != nullptr)
        con_.note("== station " + host::air_mac_str(sta) + ": a multi-link station, " + host::wlan_ml_sta_text(*ml));
    // The usual exchange: the station asks, the access point answers, the station asks to
    // associate. Requests take the way through the air and answers the way through the image's
    // management path.
    if (!(r = air_request(sta, host::wlan_frame_auth(bssid, sta, bssid, auth_seq, 1, 0), "auth request")).ok ||
        !(r = mgmt_tx(vdev, host::wlan_frame_auth(sta, bssid, bssid, resp_seq, 2, 0), "auth response")).ok ||
        !(r = air_request(sta, req, ml != nullptr ? "multi-link assoc request" : "assoc request")).ok)
        return r;
    const uint16_t seq = mgmt_seq_++;
    host::wlan_ml_ap ap;
    std::vector<uint8_t> resp;
    /* As a host does, the answer follows the request's element: the
     * request reached the host unaltered (air_request checked it); the
     * links' channels, which the element does not carry, are the ones the
     * command names. */
    host::wlan_ml_sta heard;
    std::string why;
    if (ml != nullptr && !host::wlan_ml_sta_of_frame(req, heard, &why))
        return step_result::fail("air join: the host cannot read the request's multi-link element: " + why);
    // Only the channel is copied, for links that both lists name. What the element itself carried
    // stays as the host read it.
    for (host::wlan_ml_link &h : heard.others)
        for (const host::wlan_ml_link &l : ml->others)
            if (l.link_id == h.link_id)
                h.mhz = l.mhz;
    // A multi-link station on a vdev that belongs to an MLD gets a multi-link answer; on any other
    // vdev it is answered as an ordinary station, although it asked for more.
    if (ml != nullptr && ap_mld_of(vdev, heard, ap)) {
        resp = host::wlan_assoc_resp_ml(bss_of(vdev), sta, bssid, seq, 0, 1, ap);
        if (resp.empty())
            return step_result::fail("air join: the AP MLD's multi-link element does not fit in one element");
        std::string links;
        for (const host::wlan_ml_ap_link &l : ap.others)
            links += " " + std::to_string(l.link_id) + " (" + host::air_mac_str(l.bssid) + ")";
        con_.note("== station " + host::air_mac_str(sta) + ": the AP MLD " + host::air_mac_str(ap.mld) +
                  " answers on link " + std::to_string(ap.link_id) +
                  (links.empty() ? std::string(" with no other link") : " with link" + links));
    } else {
        resp = host::wlan_assoc_resp_build(bss_of(vdev), sta, bssid, seq, 0, 1, false);
    }
    if (!(r = mgmt_tx(vdev, resp, ml != nullptr ? "multi-link assoc response" : "assoc response")).ok)
        return r;
    con_.note("== station " + host::air_mac_str(sta) + ": authenticated and associated over the air");
    return r;
}

bool session::ap_mld_of(uint32_t vdev, const host::wlan_ml_sta &ml, host::wlan_ml_ap &out) const
{
    static const uint8_t zero[6] = {};
    const auto cr = created_.find(vdev);
    // A vdev belongs to an MLD when it was created with the multi-link flag and an MLD address.
    // The caller then gets at least that address and the own link's id.
    if (cr == created_.end() || !cr->second.mlo || memcmp(cr->second.mld, zero, 6) == 0)
        return false;
    out = host::wlan_ml_ap();
    memcpy(out.mld, cr->second.mld, 6);
    /* Under --mlo the image's chip is its hardware link. */
    out.link_id = (uint8_t)(o_.mlo_chip >= 0 ? o_.mlo_chip : 0);
    const auto st = started_.find(vdev);
    // Without a start there are no partner links to describe, and the MLD's address and link stand
    // alone.
    if (st == started_.end())
        return true;
    for (const host::wlan_ml_link &l : ml.others)
        for (const host::wmi_vdev_partner_link &p : st->second.partners) {
            // A link is answered only if the station asked for it and the vdev was started with it
            // as a partner. Links that one side alone names are left out.
            if (p.hw_link_id != l.link_id)
                continue;
            host::wlan_ml_ap_link a;
            a.link_id = l.link_id;
            memcpy(a.bssid, p.mac, 6);
            /* The host started only its own link: the partner's channel is
             * the one the join names (else the own link's), its beacon
             * timing the own link's. */
            a.mhz = l.mhz != 0 ? l.mhz : bss_of(vdev).chan_mhz;
            a.bcn_intval = (uint16_t)st->second.bcn_intval;
            a.dtim_period = (uint8_t)st->second.dtim_period;
            out.others.push_back(a);
            break;
        }
    return true;
}

step_result session::mgmt_deauth(uint32_t vdev, const uint8_t sta[6], const uint8_t bssid[6], uint32_t reason)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    // The access point is both the sender and the BSSID of the frame. The step passes when the
    // image reports it as sent, which needs no reaction of the station.
    r = mgmt_tx(vdev, host::wlan_frame_deauth(sta, bssid, bssid, mgmt_seq_++, (uint16_t)reason), "deauth");
    if (r.ok)
        con_.note("== station " + host::wmi_mac_text(sta) + ": deauthenticated over the air (reason " +
                  std::to_string(reason) + ")");
    return r;
}

step_result session::mgmt_send(uint32_t vdev, const std::string &kind, const uint8_t *sta, int32_t status, uint16_t aid)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    const auto cr = created_.find(vdev);
    if (cr == created_.end())
        return step_result::fail("mgmt send: vdev " + std::to_string(vdev) + " was not created");
    const uint8_t *bssid = cr->second.mac;
    /* The request subtypes each kind answers. */
    const uint8_t want = kind == "auth" ? 11 : kind == "assoc" ? 0 : kind == "reassoc" ? 2 : 13;
    // The number chosen above is the management subtype a request has: 11 for authentication, 0
    // for association, 2 for reassociation and 13 for action frames, which also serves kinds not
    // named.
    const auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    for (;;) {
        for (mgmt_rx_frame &m : mgmt_rx_) {
            const std::vector<uint8_t> &q = m.frame;
            // The first byte holds the type in bits 2 and 3, 0 for management, and the subtype
            // above them: 0xB0 gives 11. The frame must be addressed to this vdev (byte 4) and, if
            // a station is named, come from it (byte 10).
            if (m.taken || q.size() < 24 || (q[0] & 0x0Cu) != 0 || (q[0] >> 4) != want ||
                memcmp(q.data() + 4, bssid, 6) != 0 || (sta != nullptr && memcmp(q.data() + 10, sta, 6) != 0))
                continue;
            // Marked before the answer is built, so a request for which there is no answer is not
            // met again by the next step.
            m.taken = true;
            std::string what, why;
            const std::vector<uint8_t> a =
                host::wlan_mgmt_answer(bss_of(vdev), q, bssid, mgmt_seq_++, status, aid, &what, &why);
            if (a.empty())
                return step_result::fail("mgmt send: the " + host::wmi_mgmt_frame_kind(q[0]) + " from " +
                                         host::air_mac_str(q.data() + 10) + " has no answer: " + why);
            /* Sending waits on events, which add to the frames kept: q
             * does not outlive it. */
            const std::string to = host::air_mac_str(q.data() + 10);
            if (!(r = mgmt_tx(vdev, a, what)).ok)
                return r;
            con_.note("== mgmt send: " + what + " to " + to + " (" + std::to_string(a.size()) + " bytes)");
            return r;
        }
        const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
        if (left <= 0)
            return step_result::fail("mgmt send: no " + kind + " request" +
                                     (sta != nullptr ? " from " + host::air_mac_str(sta) : std::string()) + " within " +
                                     secs(step_ms_));
        host::wmi_event e;
        // Only what is left of the step time is waited for, and each further frame is looked at by
        // the loop above. show adds it to the list the loop walks.
        if (!(r = wait_event(host::WMI_HOST_EVT_MGMT_RX, e, left, "mgmt send")).ok)
            return r;
        show(e);
    }
}

uint32_t session::rx_take(const uint8_t *sta)
{
    if (rx_ == nullptr)
        return 0;
    // Reads all frames delivered so far, prints them and gives their buffers back, and returns how
    // many came from sta, or from anyone when sta is null. Callers use it as well just to keep the
    // image supplied with buffers while time passes.
    std::vector<host::rx_data_frame> frames;
    rx_->reap(frames);
    uint32_t from = 0;
    for (const host::rx_data_frame &f : frames) {
        // Shorter than an 802.11 header, so there are no addresses to read.
        if (f.bytes.size() < 24)
            continue;
        const uint8_t *ta = f.bytes.data() + 10;
        if (sta == nullptr || memcmp(ta, sta, 6) == 0)
            from++;
        const std::string what = host::rx_data_describe(f.bytes.data(), f.bytes.size());
        con_.story("<< rx data from " + host::air_mac_str(ta) + " to " + host::air_mac_str(f.bytes.data() + 4) + ": " +
                       std::to_string(f.bytes.size()) + " bytes, buffer " + std::to_string(f.cookie) +
                       (what.empty() ? "" : ": " + what),
                   {},
                   json_obj()
                       .str("dir", "from_image")
                       .str("channel", "rx_ring")
                       .str("kind", "data")
                       .str("from", host::air_mac_str(ta))
                       .str("to", host::air_mac_str(f.bytes.data() + 4))
                       .num("bytes", f.bytes.size())
                       .num("buffer", f.cookie)
                       .str("payload", what));
    }
    rx_->post();
    return from;
}

step_result session::rx_wait(const uint8_t *sta, uint32_t count)
{
    if (rx_ == nullptr)
        return step_result::fail("rx wait: no receive data path (\"rx rings\" first)");
    const auto end = clock_type::now() + std::chrono::milliseconds(step_ms_);
    uint32_t got = 0;
    // Counts the frames read during this step. Those that an earlier sleep has already taken are
    // printed there and do not count here.
    while ((got += rx_take(sta)) < count) {
        if (link_.closed())
            return link_lost("rx wait");
        if (clock_type::now() > end)
            return step_result::fail("rx wait: " + std::to_string(got) + " of " + std::to_string(count) +
                                     " data frames" +
                                     (sta != nullptr ? " from " + host::air_mac_str(sta) : std::string()) +
                                     " reached the host within " + secs(step_ms_));
        htc_->poll(1);
        take_queued();
    }
    con_.note("== rx wait: " + std::to_string(got) + " data frames" +
              (sta != nullptr ? " from " + host::air_mac_str(sta) : std::string()) + " reached the host");
    return step_result::pass();
}

/* How many times its duration a sleep on the moving virtual clock waits,
 * on the host's clock, for an image that lags. */
constexpr int kSleepLagLimit = 16;

step_result session::sleep(int ms)
{
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    /* On the moving virtual clock the sleep lasts ms of the image's clock
     * (its answers say where it is: an image a loaded machine starves lags
     * the host's clock), at most sixteen times ms of the host's; a sleep that
     * limit ends says how far the image got. */
    uint64_t image_start = 0;
    const bool on_image = clk_.on() && !clk_.standing() && clk_.image_now(&image_start);
    // 100 ms are 1920000 ticks of the image's counter. The end is fixed from where the image is
    // now, so that a sleep is not shortened by a lag from before.
    const uint64_t image_end = image_start + (uint64_t)ms * kImageTicksPerMs;
    if (on_image && clk_.lockstep() && htc_ != nullptr) {
        /* In lock-step the sleep is the image's clock alone: each wait moves
         * it by what is left. */
        for (uint64_t image_now = image_start; image_now < image_end;) {
            if (link_.closed())
                return link_lost("sleep");
            // Rounded up, so that the last fraction of a millisecond is still a wait of 1: with
            // one tick left, (1 + 19199) / 19200 = 1. Rounded down it would be 0, and the clock
            // would not move.
            const int left = (int)((image_end - image_now + kImageTicksPerMs - 1) / kImageTicksPerMs);
            htc_->poll(left);
            take_queued();
            (void)rx_take(nullptr);
            (void)clk_.image_now(&image_now);
        }
        return step_result::pass();
    }
    const auto limit = clock_type::now() + std::chrono::milliseconds((int64_t)ms * kSleepLagLimit);
    for (;;) {
        if (link_.closed())
            return link_lost("sleep");
        uint64_t image_now = 0;
        // Off the virtual clock the image counts as there at once, and the host's time alone ends
        // the sleep.
        const bool image_there = !on_image || (clk_.image_now(&image_now) && image_now >= image_end);
        // While the image is behind, the end is pushed 20 ms ahead again and again, until it
        // arrives or the limit is reached. After that the end stays, and the loop runs out.
        if (on_image && !image_there && clock_type::now() < limit)
            end = std::max(end, clock_type::now() + std::chrono::milliseconds(20));
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
        if (left <= 0) {
            if (!image_there && image_now >= image_start)
                con_.note("== sleep: the image's clock moved " +
                          std::to_string((image_now - image_start) / kImageTicksPerMs) + " of " + std::to_string(ms) +
                          " ms in " + std::to_string(ms * kSleepLagLimit) + " ms of the host's");
            return step_result::pass();
        }
        // Pieces of at most 100 ms keep the console going and notice the end of the link. Each
        // takes in messages and received frames, so that the image is not held up by full queues
        // during a long sleep.
        int slice = left < 100 ? left : 100;
        if (htc_ != nullptr) {
            htc_->poll(slice);
            take_queued();
            (void)rx_take(nullptr);
        } else {
            link_.pass_ms(slice);
        }
    }
}

/* ---- scans ------------------------------------------------------------------------------ */

step_result session::scan_chanlist(const std::vector<uint32_t> &mhz)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    std::vector<host::wmi_scan_chan> chans;
    std::string list;
    for (uint32_t m : mhz) {
        // Preferred scanning channels of 6 GHz are marked by bit 18 of the channel's flags. The
        // list is also kept for scan_start, which scans the channels given here last.
        chans.push_back(host::wmi_scan_chan{m, m, 0, host::wmi_scan_is_psc(m) ? 1u << 18 : 0u, 0, 0});
        list += (list.empty() ? "" : ", ") + std::to_string(m);
    }
    scan_chans_ = mhz;
    return send_quiet(host::WMI_HOST_CMD_SCAN_CHAN_LIST,
                      host::wmi_scan_chan_list_tlvs(chans, 0),
                      {"scan channel list: " + list + " MHz"});
}

step_result session::air_ap(const uint8_t mac[6], uint32_t mhz, const std::string &ssid, uint32_t interval,
                            uint32_t tim, int32_t colour, uint32_t colour_off, uint32_t csa_chan, uint32_t csa_count,
                            uint32_t csa_mode, uint32_t mbssid, const std::string &profiles, uint32_t ht,
                            uint32_t intolerant, const std::string &rnr, const uint8_t *mld, uint32_t link,
                            const std::string &bigtk, uint32_t bip_keyid, uint64_t bip_ipn)
{
    std::vector<host::wlan_rnr_ap> neighbours;
    std::string why;
    // The report is parsed before anything is put together, so a mistake in it fails the step with
    // no access point placed.
    if (!rnr.empty() && !host::wlan_rnr_parse(rnr, neighbours, &why))
        return step_result::fail("air ap: rnr=" + rnr + ": " + why);
    host::air_station s;
    memcpy(s.addr, mac, 6);
    s.mhz = mhz;
    s.ap = true;
    s.ht = ht != 0;
    s.intolerant = intolerant != 0;
    s.ssid = ssid;
    s.bcn_intval = (uint16_t)interval;
    if (tim != 0)
        s.elements = host::tim_element(tim);
    if (colour >= 0) {
        const std::vector<uint8_t> he = host::he_op_element((uint32_t)colour, colour_off != 0);
        s.elements.insert(s.elements.end(), he.begin(), he.end());
    }
    if (csa_chan != 0) {
        // The Channel Switch Announcement element: number 37, length 3, then mode, new channel and
        // count.
        const std::vector<uint8_t> e = {37, 3, (uint8_t)csa_mode, (uint8_t)csa_chan, (uint8_t)csa_count};
        s.elements.insert(s.elements.end(), e.begin(), e.end());
    }
    std::string set;
    if (mbssid != 0) {
        /* The set's profiles, indexed from 1 in the order given. */
        std::vector<host::wmi_mbssid_profile> ps;
        // Splits the names at commas: "a,b" gives index 1 to a and 2 to b. A comma at the end adds
        // a profile with an empty name, while an empty text gives none.
        for (size_t at = 0; at <= profiles.size() && !profiles.empty();) {
            const size_t comma = std::min(profiles.find(',', at), profiles.size());
            host::wmi_mbssid_profile pr;
            pr.index = (uint8_t)(ps.size() + 1);
            pr.ssid = profiles.substr(at, comma - at);
            pr.dtim_count = 0;
            ps.push_back(pr);
            at = comma + 1;
        }
        const std::vector<uint8_t> e = host::wmi_mbssid_elements((uint8_t)mbssid, ps);
        s.elements.insert(s.elements.end(), e.begin(), e.end());
        set = " multiple BSSID set (max indicator " + std::to_string(mbssid) + ", " + std::to_string(ps.size()) +
              " profiles)";
    }
    std::string named;
    if (!neighbours.empty()) {
        const std::vector<uint8_t> e = host::wlan_rnr_element(neighbours);
        s.elements.insert(s.elements.end(), e.begin(), e.end());
        for (const host::wlan_rnr_ap &n : neighbours)
            named += (named.empty() ? " neighbour report: " : "; ") + host::wlan_rnr_text(n);
    }
    if (mld != nullptr) {
        /* The Basic Multi-Link element of a beacon: the AP MLD's address
         * and this link's id, no per-STA profile. */
        host::wlan_ml_ap a;
        memcpy(a.mld, mld, 6);
        a.link_id = (uint8_t)link;
        const std::vector<uint8_t> e = host::wlan_ml_ap_element(host::wlan_bss{}, a);
        s.elements.insert(s.elements.end(), e.begin(), e.end());
        named += " MLD " + host::air_mac_str(mld) + " link " + std::to_string(link);
    }
    if (!bigtk.empty()) {
        /* 16 key bytes as 32 hex digits. */
        if (bigtk.size() != 32 || bigtk.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return step_result::fail("air ap: bigtk=" + bigtk + ": give 16 bytes as 32 hex digits");
        // Two digits make one byte. The check above has made sure that there are 32 of them, so
        // the conversion cannot throw.
        for (size_t i = 0; i < 32; i += 2)
            s.bigtk.push_back((uint8_t)std::stoul(bigtk.substr(i, 2), nullptr, 16));
        s.bip_keyid = (uint16_t)bip_keyid;
        s.bip_ipn = bip_ipn;
        named +=
            " protected beacons (key id " + std::to_string(bip_keyid) + ", IPN from " + std::to_string(bip_ipn) + ")";
    }
    const std::vector<uint8_t> b = host::air_place(s);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air ap");
    // The line repeats the properties that were given and leaves out the others, the colour
    // included, for which a negative number means that none was set.
    con_.story("-> " + host::air_place_line(s) + " \"" + ssid + "\"" +
                   (tim != 0 ? " TIM for AID " + std::to_string(tim) : std::string()) +
                   (colour >= 0 ? " BSS colour " + std::to_string(colour) + (colour_off != 0 ? " (disabled)" : "")
                                : std::string()) +
                   set + named,
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "ap").num("mhz", mhz));
    return step_result::pass();
}

step_result session::air_csa(const uint8_t mac[6], uint32_t mhz, uint32_t count, uint32_t mode, uint32_t ecsa)
{
    // 0 is the value of a parameter that was left out, so the step asks for it here and sends no
    // switch to nowhere.
    if (mhz == 0)
        return step_result::fail("air csa: mhz=M is needed");
    const std::vector<uint8_t> b = host::air_csa(mac, mhz, count, mode, ecsa != 0);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air csa");
    con_.story("-> air: " + host::air_mac_str(mac) + " announces a switch to " + std::to_string(mhz) + " MHz in " +
                   std::to_string(count) + " beacon intervals, mode " + std::to_string(mode) +
                   (ecsa != 0 ? ", with ECSA" : ""),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "csa").num("mhz", mhz));
    return step_result::pass();
}

step_result session::air_color(const uint8_t mac[6], uint32_t colour, uint32_t count)
{
    if (colour == 0)
        return step_result::fail("air color: new=N is needed");
    const std::vector<uint8_t> b = host::air_color(mac, colour, count);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air color");
    con_.story("-> air: " + host::air_mac_str(mac) + " announces BSS colour " + std::to_string(colour) + " in " +
                   std::to_string(count) + " beacon intervals",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "color"));
    return step_result::pass();
}

step_result session::air_silence(const uint8_t mac[6], bool on)
{
    const std::vector<uint8_t> b = host::air_silence(mac, on);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air silence");
    con_.story(std::string("-> air ") + (on ? "silences " : "gives its voice back to ") + host::air_mac_str(mac),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", on ? "silence" : "voice"));
    return step_result::pass();
}

step_result session::air_twt_awake(const uint8_t mac[6], bool on)
{
    const std::vector<uint8_t> b = host::air_twt_awake(mac, on);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air twt-awake");
    con_.story(std::string("-> air ") + (on ? "keeps " : "lets ") + host::air_mac_str(mac) +
                   (on ? " acknowledging while it sleeps for TWT" : " lose what comes while it sleeps for TWT"),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "twt_awake"));
    return step_result::pass();
}

step_result session::air_sched_hold(bool on)
{
    const std::vector<uint8_t> b = host::air_sched_hold(on);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air sched-hold");
    con_.story(
        std::string("-> air: the hardware scheduler's completions ") + (on ? "wait" : "are given"),
        {},
        json_obj().str("dir", "to_image").str("channel", "air").str("kind", on ? "sched_hold" : "sched_release"));
    return step_result::pass();
}

step_result session::air_sched_release(uint32_t n)
{
    const std::vector<uint8_t> b = host::air_sched_release(n);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air sched-release");
    con_.story(std::string("-> air: the hardware scheduler gives ") + std::to_string(n) +
                   " of its waiting completions, the oldest first",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "sched_release").num("count", n));
    return step_result::pass();
}

step_result session::air_hold(bool on, uint32_t held)
{
    const std::vector<uint8_t> b = host::air_hold(on);
    const std::vector<uint8_t> r = host::air_release(0xFFFFFFFFu);
    // The release goes out only when the hold is lifted, and after the message that lifts it, so
    // that no completion is caught between the two. The count of all ones releases whatever is
    // held.
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()) || (!on && !link_.send(hostlink::CH_AIR, r.data(), r.size())))
        return link_lost("air hold");
    con_.story(std::string("-> air: the completions of the frames on the air ") +
                   (on ? "wait" : "are given, the held ones first"),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", on ? "hold" : "release"));
    // Without a number to wait for, the hold itself is all that was asked.
    if (!on || held == 0)
        return step_result::pass();
    /* The air answers each ask after the hold it took before it; the
     * image's clock moves on between asks, so its transmitters hand the
     * air more frames. */
    const std::vector<uint8_t> ask = host::air_held_ask();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    for (;;) {
        // -1 marks the question as open, and on_other writes the answer over it. It is set before
        // the question is sent, as the answer may be read during any wait.
        air_held_ = -1;
        if (!link_.send(hostlink::CH_AIR, ask.data(), ask.size()))
            return link_lost("air hold");
        while (air_held_ < 0) {
            if (link_.closed())
                return link_lost("air hold");
            if (std::chrono::steady_clock::now() >= end)
                return step_result::fail("air hold: the air did not answer within " + secs(step_ms_));
            /* The image's other messages (a factory-test reply among
             * them) stay queued for the steps after. */
            if (htc_ != nullptr)
                htc_->poll(20);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Too few are held as yet: the air is asked again, until the number is reached or the step
        // time is over.
        if (air_held_ >= (int64_t)held)
            break;
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air hold: the air holds " + std::to_string(air_held_) + " completions, not " +
                                     std::to_string(held) + ", after " + secs(step_ms_));
    }
    con_.story("== air: " + std::to_string(air_held_) + " completions wait",
               {},
               json_obj().str("dir", "from_image").str("channel", "air").str("kind", "held").num("count", air_held_));
    return step_result::pass();
}

step_result session::air_cw(uint16_t mhz, int8_t dbm)
{
    const std::vector<uint8_t> b = host::air_cw(mhz, dbm);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air cw");
    con_.story("-> air cw on " + std::to_string(mhz) + " MHz: " + std::to_string(dbm) + " dBm",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "cw").num("mhz", mhz));
    return step_result::pass();
}

step_result session::air_xtal_lock(bool locks)
{
    const std::vector<uint8_t> b = host::air_xtal_lock(locks);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air xtal-lock");
    con_.story(
        std::string("-> air: the crystal ") + (locks ? "locks" : "does not lock") + " on its trims",
        {},
        json_obj().str("dir", "to_image").str("channel", "air").str("kind", "xtal_lock").num("on", locks ? 1 : 0));
    return step_result::pass();
}

step_result session::air_radar(uint16_t mhz, int8_t offset, uint8_t chirp, uint8_t segment)
{
    const std::vector<uint8_t> b = host::air_radar(mhz, offset, chirp, segment);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air radar");
    con_.story("-> air radar on " + std::to_string(mhz) + " MHz: offset " + std::to_string(offset) + ", chirp " +
                   std::to_string(chirp) + ", segment " + std::to_string(segment),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "radar").num("mhz", mhz));
    return step_result::pass();
}

step_result session::air_pulses(uint16_t mhz, uint16_t dur, uint32_t pri, uint16_t count, uint8_t rssi, int16_t sidx,
                                uint8_t chirp)
{
    const std::vector<uint8_t> b = host::air_pulses(mhz, dur, pri, count, rssi, sidx, chirp);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air pulses");
    con_.story("-> air pulses on " + std::to_string(mhz) + " MHz: " + std::to_string(count) + " of " +
                   std::to_string(dur) + " us every " + std::to_string(pri) + " us",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "pulses").num("mhz", mhz));
    return step_result::pass();
}

step_result session::air_noise(uint8_t seg, uint8_t busy, uint8_t own)
{
    const std::vector<uint8_t> b = host::air_noise(seg, busy, own);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air noise");
    con_.story("-> air noise on segment " + std::to_string(seg) + ": busy " + std::to_string(busy) + " %, own " +
                   std::to_string(own) + " %",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "noise").num("segment", seg));
    return step_result::pass();
}

step_result session::air_phy_errors(uint8_t sel, uint32_t per_ms)
{
    const std::vector<uint8_t> b = host::air_phy_errors(sel, per_ms);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air phy-errors");
    con_.story("-> air phy errors of selector " + std::to_string(sel) + ": " + std::to_string(per_ms) + " per ms",
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "phy_errors").num("selector", sel));
    return step_result::pass();
}

step_result session::air_phydbg_trigger(uint32_t seed, int want)
{
    if (htc_ == nullptr)
        return step_result::fail("air phydbg-trigger: WLAN is not up (\"wlan up\" first)");
    // Set to open before the trigger is sent. on_other makes it 1 if a running capture took the
    // trigger and 0 if there was none.
    air_phydbg_taken_ = -1;
    const std::vector<uint8_t> b = host::air_phydbg_trigger(seed);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air phydbg-trigger");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (air_phydbg_taken_ < 0) {
        if (link_.closed())
            return link_lost("air phydbg-trigger");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air phydbg-trigger: the air did not answer within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    const bool taken = air_phydbg_taken_ == 1;
    con_.story("-> air phydbg trigger " + hex(seed) + ": " +
                   (taken ? "a running capture took it" : "no capture was running"),
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "air")
                   .str("kind", "phydbg_trigger")
                   .num("seed", seed)
                   .num("taken", taken ? 1 : 0));
    // A negative want accepts both outcomes. 0 lets a scenario require that no capture was
    // running.
    if (want >= 0 && (want == 1) != taken)
        return step_result::fail(std::string("air phydbg-trigger: ") +
                                 (taken ? "a running capture took the trigger" : "no capture was running"));
    return step_result::pass();
}

step_result session::air_temperature(int32_t deg, bool valid)
{
    if (htc_ == nullptr)
        return step_result::fail("air temperature: WLAN is not up (\"wlan up\" first)");
    air_temperature_took_ = -1;
    // The sensors take tenths of a degree, so 25 is sent as 250. valid tells them whether to give
    // a reading at all.
    const std::vector<uint8_t> b = host::air_temperature((int16_t)(deg * 10), valid);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air temperature");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (air_temperature_took_ < 0) {
        if (link_.closed())
            return link_lost("air temperature");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air temperature: the air did not answer within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    // The sensors may refuse a value, which is an answer as well and fails the step with the value
    // named.
    if (air_temperature_took_ == 0)
        return step_result::fail("air temperature: the sensors refused " + std::to_string(deg) + " C");
    con_.story("-> air temperature: the sensors read " + (valid ? std::to_string(deg) + " C" : "no reading"),
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "air")
                   .str("kind", "temperature")
                   .snum("deg_c", deg)
                   .num("valid", valid ? 1 : 0));
    return step_result::pass();
}

step_result session::air_answer(const uint8_t mac[6], uint32_t queue, uint32_t tid, bool bsrp, uint32_t sent, bool bsr)
{
    if (htc_ == nullptr)
        return step_result::fail("air answer: WLAN is not up (\"wlan up\" first)");
    host::air_trigger t;
    t.type = bsrp ? 4 : 0;
    t.desc_index = 0xFF; /* past every descriptor pool: the answer names none */
    host::air_tb_station st;
    memcpy(st.addr, mac, 6);
    // A station has eight queues, one for each TID, and the mask keeps the index within them.
    st.queue[tid & 7u] = queue;
    st.sent_bytes = sent;
    st.flags = bsr ? hostlink::AIR_TB_F_BSR : 0;
    // The counts before the answer is sent. The air and the firmware report through on_other, and
    // a change against these values is the sign that the report belongs to this step.
    const uint32_t resps0 = air_tb_resps_, reaped0 = air_rx_reaped_;
    const std::vector<uint8_t> b = host::air_tb_answer(t, {st});
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air answer");
    con_.story("-> air " + host::air_mac_str(mac) + " answers a " + (bsrp ? "BSRP" : "basic") +
                   " trigger: " + std::to_string(queue) + " bytes queued on TID " + std::to_string(tid) +
                   (sent != 0 ? ", " + std::to_string(sent) + " sent" : std::string()) + (bsr ? ", with a BSR" : ""),
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "air")
                   .str("kind", "trigger_answer")
                   .num("queue", queue)
                   .num("tid", tid));
    // Done when the air has said what it wrote and the firmware has taken it. If the air wrote for
    // no user there is nothing to take, and the step ends at once with the failure below.
    const auto done = [&] { return air_tb_resps_ != resps0 && (air_tb_users_ == 0 || air_rx_reaped_ != reaped0); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (!done()) {
        if (link_.closed())
            return link_lost("air answer");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air answer: the answer was not reaped within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    if (air_tb_users_ == 0)
        return step_result::fail("air answer: the air wrote no PPDU (no receive status buffer posted)");
    con_.note("== air: the answer is PPDU " + std::to_string(air_tb_ppdu_) + ", reaped by the firmware");
    return step_result::pass();
}

step_result session::air_pilot_evm(uint8_t streams, uint8_t pilots, uint16_t symbols, uint32_t db, uint32_t step)
{
    /* The values in report order: db, db + step, ..., at most 255 dB. */
    const size_t n = std::min<size_t>((size_t)streams * pilots, 256);
    std::vector<uint8_t> v;
    // From 10 dB in steps of 3 the values are 10, 13, 16 and so on. The sum is made in 64 bits and
    // held at 255, so a large step does not wrap around to a small value.
    for (size_t i = 0; i < n; i++)
        v.push_back((uint8_t)std::min<uint64_t>(db + (uint64_t)step * i, 255));
    const std::vector<uint8_t> b = host::air_pilot_evm(streams, pilots, symbols, v);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air pilot-evm");
    con_.story(streams == 0 && pilots == 0 ? std::string("-> air pilot EVM reports end")
                                           : "-> air pilot EVM report on each later PPDU: " + std::to_string(streams) +
                                                 " streams, " + std::to_string(pilots) + " pilots from " +
                                                 std::to_string(db) + " dB in steps of " + std::to_string(step) + " dB",
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "air")
                   .str("kind", "pilot_evm")
                   .num("streams", streams)
                   .num("pilots", pilots));
    return step_result::pass();
}

step_result session::air_wait(const uint8_t mac[6], uint32_t count, bool ftm_stop)
{
    if (htc_ == nullptr)
        return step_result::fail("air wait: WLAN is not up (\"wlan up\" first)");
    const char *what = ftm_stop ? "FTM stop request(s)" : "data frame(s)";
    /* A data frame (type 2) whose receiver address is mac; or an FTM
     * request of trigger 0 (an action frame, public action 32, whose
     * trigger byte is 0) to mac. */
    const auto counts = [&](const std::vector<uint8_t> &f) {
        // The receiver's address is at bytes 4 to 9, for which ten bytes are needed.
        if (f.size() < 10 || memcmp(f.data() + 4, mac, 6) != 0)
            return false;
        if (!ftm_stop)
            return ((f[0] >> 2) & 3u) == 2u;
        // 0xD0 is an action frame. Behind its 24-byte header come the category 4 for public
        // action, the action 32, and the trigger byte, which is 0 for a stop.
        return f[0] == 0xD0u && f.size() >= 27 && f[24] == 4u && f[25] == 32u && f[26] == 0u;
    };
    const auto seen = [&] {
        // Looks at all frames since the session began, so one that was on the air before this step
        // counts as well. count is therefore the total and not the number still to come.
        uint32_t n = 0;
        for (const host::air_tx_report &r : air_tx_)
            if (counts(r.frame))
                n++;
        return n >= count;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (!seen()) {
        if (link_.closed())
            return link_lost("air wait");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air wait: " + std::to_string(count) + " " + what + " to " +
                                     host::air_mac_str(mac) + " not on the air within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    con_.note(std::string("== air: ") + (ftm_stop ? "an FTM stop request" : "a data frame") + " to " +
              host::air_mac_str(mac) + " has been on the air");
    return step_result::pass();
}

step_result session::air_ftm_wait(const uint8_t mac[6], uint32_t ftms)
{
    if (htc_ == nullptr)
        return step_result::fail("air ftm-wait: WLAN is not up (\"wlan up\" first)");
    const auto seen = [&] {
        // Any range to the peer fits when ftms is 0, and otherwise one that was measured from just
        // that number of frames. Ranges from before the step count too.
        for (const host::air_ftm_range &r : air_ranges_)
            if (memcmp(r.peer, mac, 6) == 0 && (ftms == 0 || r.ftms == ftms))
                return true;
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (!seen()) {
        if (link_.closed())
            return link_lost("air ftm-wait");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air ftm-wait: no range to " + host::air_mac_str(mac) +
                                     (ftms != 0 ? " from " + std::to_string(ftms) + " FTMs" : std::string()) +
                                     " within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    return step_result::pass();
}

step_result session::air_ul_wait(const uint8_t mac[6], uint32_t count)
{
    if (htc_ == nullptr)
        return step_result::fail("air ul-wait: WLAN is not up (\"wlan up\" first)");
    // The stations' frames are known only from the capture records. If no capture runs yet it is
    // switched on here and stays on; frames from before that are not counted.
    if (!air_capture_on_) {
        const std::vector<uint8_t> on = host::air_capture_on(true);
        if (!link_.send(hostlink::CH_AIR, on.data(), on.size()))
            return link_lost("air ul-wait");
        air_capture_on_ = true;
    }
    const std::string who = host::air_mac_str(mac);
    const auto seen = [&] {
        const auto it = air_data_from_.find(who);
        return it != air_data_from_.end() && it->second >= count;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (!seen()) {
        if (link_.closed())
            return link_lost("air ul-wait");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air ul-wait: " + std::to_string(count) + " data frame(s) from " + who +
                                     " not on the air within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    con_.note("== air: a data frame from " + who + " has been on the air");
    return step_result::pass();
}

namespace {

/* "HE MCS 7 NSS 1 80 MHz GI 0.8 us" of a received PPDU's PHY. */
std::string rx_phy_line(const hostlink::air_rx_phy &p)
{
    static const char *const k_pre[6] = {"OFDM", "CCK", "HT", "VHT", "HE", "EHT"};
    // The index is the rate code of the report and not an ascending rate: code 3 is 6 Mbit/s and
    // code 4 is 54. CCK has a table of its own below.
    static const char *const k_ofdm[8] = {"48", "24", "12", "6", "54", "36", "18", "9"};
    static const char *const k_cck[4] = {"1", "2", "5.5", "11"};
    static const char *const k_gi[4] = {"0.8", "0.4", "1.6", "3.2"};
    static const uint32_t k_bw[5] = {20, 40, 80, 160, 320};
    // Each table is guarded where it is used: a preamble or bandwidth beyond it is printed by
    // number or as 0, and the guard interval and CCK rate are masked to their four entries.
    const std::string pre = p.preamble < 6 ? k_pre[p.preamble] : "preamble " + std::to_string(p.preamble);
    if (p.preamble == 0)
        return pre + " " + (p.mcs < 8 ? std::string(k_ofdm[p.mcs]) + " Mbit/s" : std::string("rate unknown"));
    if (p.preamble == 1)
        return pre + " " + k_cck[p.mcs & 3u] + " Mbit/s" + (p.short_preamble ? " short preamble" : "");
    std::string s = pre + " MCS " + std::to_string(p.mcs) + " NSS " + std::to_string(p.nss) + " " +
                    std::to_string(p.bw < 5 ? k_bw[p.bw] : 0) + " MHz GI " + k_gi[p.gi & 3u] + " us";
    if (p.stbc)
        s += " STBC";
    if (p.ldpc)
        s += " LDPC";
    if (p.dcm)
        s += " DCM";
    if (p.beamformed)
        s += " beamformed";
    return s;
}

}  // namespace

namespace {

/* A capture's per-antenna signals are the chains' RSSI; a combined signal
 * alone is given to the first two chains; without either the default
 * stays. */
void rx_pcap_chains(const host::air_rx_capture &c, int8_t chains[4])
{
    if (!c.has_signals)
        return;
    // -128 stands for "no value". A single antenna value is enough for the capture to be read as
    // one with values per antenna, and its missing chains then stay at -128.
    bool per_antenna = false;
    for (int8_t s : c.signals.chain)
        per_antenna = per_antenna || s != -128;
    for (int i = 0; i < 4; i++)
        chains[i] = per_antenna ? c.signals.chain[i] : i < 2 ? c.signals.combined : (int8_t)-128;
}

/* ", antenna signals -35 -52 dBm" for a capture that gives them. */
std::string rx_pcap_signal_text(const host::air_rx_capture &c, const int8_t chains[4])
{
    if (!c.has_signals)
        return "";
    std::string t = ", antenna signals";
    for (int i = 0; i < 4; i++)
        if (chains[i] != -128)
            t += " " + std::to_string(chains[i]);
    return t + " dBm";
}

}  // namespace

step_result session::air_rx_pcap(int8_t rssi, uint64_t at_tsf)
{
    if (htc_ == nullptr)
        return step_result::fail("air rx-pcap: WLAN is not up (\"wlan up\" first)");
    if (o_.rx_pcap.empty())
        return step_result::fail("air rx-pcap: no capture (--rx-pcap FILE)");
    std::vector<host::air_rx_capture> caps;
    std::string why;
    uint32_t skipped = 0;
    if (!host::air_pcap_read(o_.rx_pcap, caps, &why, &skipped))
        return step_result::fail("air rx-pcap: " + why);
    // Asked before and after the play. The two numbers show whether the image gives back the
    // status buffers that the frames used up.
    int32_t posted0 = -1;
    step_result asked = air_rx_posted_get(&posted0);
    if (!asked.ok)
        return asked;
    // All counts run over the session, so the step works with the differences from these.
    const uint32_t arrived0 = air_rx_arrived_, missed0 = air_rx_missed_, reaped0 = air_rx_reaped_;
    const std::map<uint8_t, uint32_t> fates0 = air_rx_fates_;
    /* The air paces the play on its own clock: each frame at its time
     * after the first, which goes at once or at the TSF asked for. */
    const std::vector<uint64_t> times = host::air_play_times(caps);
    uint32_t n = 0;
    for (const host::air_rx_capture &c : caps) {
        // A capture without a channel is played on 5180 MHz. The two signals from the command hold
        // for frames whose capture gives none.
        const uint32_t mhz = c.mhz != 0 ? c.mhz : 5180;
        int8_t chains[4] = {rssi, rssi, -128, -128};
        rx_pcap_chains(c, chains);
        // With a time given each frame carries its absolute TSF. Otherwise the first opens a play
        // and the last closes it, and a capture with one frame has both marks at once.
        uint8_t flags = hostlink::AIR_AT_TSF;
        if (at_tsf == 0)
            flags =
                (uint8_t)((n == 0 ? hostlink::AIR_AT_PLAY : 0u) | (n + 1 == caps.size() ? hostlink::AIR_AT_END : 0u));
        const std::vector<uint8_t> b = host::air_send_at(flags, at_tsf + times[n], mhz, chains, c.phy, c.frame);
        if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
            return link_lost("air rx-pcap");
        n++;
        con_.story("-> air rx PPDU " + std::to_string(n) + " on " + std::to_string(mhz) +
                       " MHz: " + rx_phy_line(c.phy) + ", " + std::to_string(c.frame.size()) + " bytes" +
                       rx_pcap_signal_text(c, chains),
                   {},
                   json_obj()
                       .str("dir", "to_image")
                       .str("channel", "air")
                       .str("kind", "rx_ppdu")
                       .num("mhz", mhz)
                       .num("preamble", c.phy.preamble)
                       .num("mcs", c.phy.mcs)
                       .num("nss", c.phy.nss)
                       .num("bw", c.phy.bw)
                       .num("gi", c.phy.gi));
    }
    // Each frame must be accounted for, as arrived or as missed, and those that arrived must have
    // been taken by the firmware. Frames the radio did not receive therefore do not hold up the
    // step.
    const auto done = [&] {
        const uint32_t arrived = air_rx_arrived_ - arrived0;
        return arrived + (air_rx_missed_ - missed0) >= n && air_rx_reaped_ - reaped0 >= arrived;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (!done()) {
        if (link_.closed())
            return link_lost("air rx-pcap");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air rx-pcap: " + std::to_string(air_rx_reaped_ - reaped0) + " of " +
                                     std::to_string(n) + " PPDUs reaped within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    std::string why_not;
    // The reasons of this play alone: the count of each fate less its count before, with those
    // that did not change left out.
    for (const auto &[fate, count] : air_rx_fates_) {
        const auto was = fates0.find(fate);
        const uint32_t k = count - (was != fates0.end() ? was->second : 0u);
        if (k != 0)
            why_not += std::string(why_not.empty() ? " (" : ", ") + std::to_string(k) + " " + air_fate_text(fate);
    }
    if (!why_not.empty())
        why_not += ")";
    con_.note("== air: " + std::to_string(n) + " PPDUs of " + o_.rx_pcap + " played, " +
              std::to_string(air_rx_arrived_ - arrived0) + " arrived and reaped, " +
              std::to_string(air_rx_missed_ - missed0) + " not received" + why_not);
    // Records that could not be parsed do not fail the step, but they are named, since the play is
    // then shorter than the file.
    if (skipped != 0)
        con_.note("== air: " + std::to_string(skipped) + (skipped == 1 ? " record" : " records") + " of " + o_.rx_pcap +
                  " not parsed, skipped");
    int32_t posted1 = -1;
    asked = air_rx_posted_get(&posted1);
    if (!asked.ok)
        return asked;
    con_.note("== air: status buffers posted to the receive DMA: " + std::to_string(posted0) + " before the capture, " +
              std::to_string(posted1) + " after");
    return step_result::pass();
}

step_result session::air_rx_posted_get(int32_t *out)
{
    // -1 stands for no answer yet, as 0 is a count that the air may well give.
    air_rx_posted_ = -1;
    const std::vector<uint8_t> b = host::air_rx_posted_ask();
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air rx-pcap");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (air_rx_posted_ < 0) {
        if (link_.closed())
            return link_lost("air rx-pcap");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air rx-pcap: the air did not answer how many status buffers are posted within " +
                                     secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    *out = air_rx_posted_;
    return step_result::pass();
}

step_result session::air_probe(const uint8_t mac[6], const std::string &ssid)
{
    if (htc_ == nullptr)
        return step_result::fail("air probe: WLAN is not up (\"wlan up\" first)");
    static const uint8_t kAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Only frames sent from here on are searched, so that the response to an earlier probe of the
    // same station does not pass this step.
    const size_t from = air_tx_.size();
    const std::vector<uint8_t> b = station_send(mac, host::air_probe_req_frame(mac, kAll, ssid, mgmt_seq_++));
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return link_lost("air probe");
    con_.story("-> air probe request from " + host::air_mac_str(mac) +
                   (ssid.empty() ? std::string(" (wildcard SSID)") : " (SSID \"" + ssid + "\")"),
               {},
               json_obj().str("dir", "to_image").str("channel", "air").str("kind", "probe request"));
    /* A probe response (frame control 0x50) whose receiver is mac. */
    const auto response = [&]() -> const host::air_tx_report * {
        // The list may grow while the step waits, so it is searched by index and the pointer is
        // asked for again after the loop.
        for (size_t i = from; i < air_tx_.size(); i++) {
            const std::vector<uint8_t> &f = air_tx_[i].frame;
            if (f.size() >= 24 && f[0] == 0x50 && memcmp(f.data() + 4, mac, 6) == 0)
                return &air_tx_[i];
        }
        return nullptr;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms_);
    while (response() == nullptr) {
        if (link_.closed())
            return link_lost("air probe");
        if (std::chrono::steady_clock::now() >= end)
            return step_result::fail("air probe: no probe response to " + host::air_mac_str(mac) +
                                     " on the air within " + secs(step_ms_));
        htc_->poll(50);
        take_queued();
    }
    const std::vector<uint8_t> &f = response()->frame;
    // The sequence number is the upper twelve bits of bytes 22 and 23: bytes 50 12 are 0x1250,
    // which gives 0x125, 293. The BSSID stands at byte 16.
    con_.note("== air: probe response to " + host::air_mac_str(mac) + " from " + host::air_mac_str(f.data() + 16) +
              " seq " + std::to_string((f[22] | f[23] << 8) >> 4));
    return step_result::pass();
}

step_result session::scan_start(uint32_t vdev, uint32_t dwell_ms, uint32_t rest_ms, uint32_t flags, uint32_t ext,
                                const std::vector<std::pair<uint32_t, std::string>> &hints,
                                const std::vector<uint32_t> &discover, uint32_t mlo_probe)
{
    step_result r = need_wmi();
    if (!r.ok)
        return r;
    host::wmi_scan_start_params p;
    // Each scan has a new number, by which its events are told from those of another scan.
    p.scan_id = scan_id_++;
    p.vdev_id = vdev;
    p.chans = scan_chans_;
    /* Bit 20 of a channel word: a 6 GHz channel scanned only once a hint
     * or a neighbour report names it. */
    std::string only;
    for (uint32_t &c : p.chans)
        if (std::find(discover.begin(), discover.end(), c) != discover.end()) {
            only += (only.empty() ? "" : ", ") + std::to_string(c);
            c |= 1u << 20;
        }
    p.flags = flags;
    p.flags_ext = ext;
    std::string extra;
    if (flags != 0 || ext != 0)
        extra += ", flags " + hex(flags) + " ext " + hex(ext);
    if (!only.empty())
        extra += ", " + only + " MHz only on discovery";
    p.mlo_probe = mlo_probe;
    if (mlo_probe != 0)
        extra += ", multi-link probes";
    for (const auto &h : hints) {
        // A hint names the network by the hash of its SSID, with the channel in the upper half of
        // the first word: 5955 MHz is sent as 5955 << 16.
        const uint32_t ss = host::wmi_short_ssid(h.second);
        p.short_ssid_hints.push_back({h.first << 16, ss});
        extra += ", short SSID " + hex(ss) + " (\"" + h.second + "\") on " + std::to_string(h.first) + " MHz";
    }
    // The shortest and longest rest are equal, as are the active and passive dwell times, so that
    // the scan takes the times the scenario gives.
    p.dwell_active = p.dwell_passive = dwell_ms;
    p.min_rest = p.max_rest = rest_ms;
    p.probe_delay = 5;
    /* The host's elements of each probe request: its Extended Capabilities
     * (BSS transition, interworking) and a vendor element. */
    p.ies = {127, 8, 0x00, 0x00, 0x08, 0x80, 0x00, 0x00, 0x00, 0x40, 221, 5, 0x00, 0x0A, 0xF5, 0x01, 0x00};
    if (!(r = send_cmd(host::WMI_HOST_CMD_SCAN_START,
                       host::wmi_scan_start_tlvs(p),
                       {"scan start: scan " + hex(p.scan_id) + " vdev " + std::to_string(vdev) + ", " +
                        std::to_string(dwell_ms) + " ms per channel, " + std::to_string(p.ies.size()) +
                        " bytes of probe-request elements" + extra}))
             .ok)
        return r;
    std::vector<host::wmi_scan_bss> heard;
    // Runs for each event that comes before the next scan event. A beacon or probe response among
    // them is noted, and a later one of the same access point replaces the earlier, so that the
    // summary lists each once with its latest values.
    auto pass = [this, &heard](const host::wmi_event &x) {
        show(x);
        host::wmi_scan_bss b;
        if (!host::wmi_scan_bss_of(x, b))
            return;
        con_.note(std::string("   heard ") + (b.beacon ? "beacon " : "probe response ") + host::wmi_scan_bss_line(b));
        for (auto &h : heard)
            if (h.bssid == b.bssid) {
                h = b;
                return;
            }
        heard.push_back(b);
    };
    for (;;) {
        host::wmi_event e;
        // Called directly because wait_event would only show the events in between, while this
        // scan also collects from them. The step time holds for the gap between two scan events
        // and not for the whole scan.
        if (!wmi_->wait_event(host::WMI_HOST_EVT_SCAN, e, step_ms_, pass))
            return link_.closed() ? link_lost("scan")
                                  : step_result::fail("scan: no scan event within " + secs(step_ms_));
        show(e);
        host::wmi_scan_event x;
        if (!host::wmi_scan_event_decode(e.payload.data(), e.payload.size(), x))
            return step_result::fail("scan: a scan event does not decode");
        // Events of other scans are printed and passed over.
        if (x.scan_id != p.scan_id)
            continue;
        // Type 0x40 says that the scan did not start and 0x2 that it is complete; the other types
        // mark its progress.
        if (x.type == 0x40)
            return step_result::fail("scan: start failed, reason " + std::to_string(x.reason));
        if (x.type != 0x2)
            continue;
        con_.note("== access points heard: " + std::to_string(heard.size()));
        for (const auto &b : heard)
            con_.note("==   " + host::wmi_scan_bss_line(b));
        // A scan can also end early, with a reason other than 0. What was heard until then has
        // been printed by this point, and the step fails.
        if (x.reason != 0)
            return step_result::fail("scan: completed with reason " + std::to_string(x.reason));
        return step_result::pass();
    }
}

}  // namespace wlanhost
