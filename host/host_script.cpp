// wlanhost's scenario language: the command table and the line parser
// (see host_script.h).
#include "host/host_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/bt_gpm.h"
#include "host/ftm_host.h"
#include "host/wmi_event_fields.h"

namespace host {

namespace {

/* HEX: bytes as hex pairs, min to max bytes (the word keeps the pairs).
 * SNUM: a number with an optional '-', its size at most max (min unused);
 * the value keeps it in two's complement.
 * PATH: a file path of 1 to 255 characters. */
enum class vk { NUM, MAC, DUR, WORD, TEXT, HEX, MACS, SNUM, PATH };

struct arg_spec {
    const char *name;
    vk kind;
    uint64_t min = 0, max = 0xFFFFFFFFu;
    const char *words = nullptr; /* WORD: the allowed words, '|' between */
    bool optional = false;
};

struct op_spec {
    script_op op;
    const char *name;
    std::vector<arg_spec> pos;
    std::vector<arg_spec> keys;
    const char *what;
};

constexpr uint64_t kU32 = 0xFFFFFFFFu;
constexpr uint64_t kU48 = 0xFFFFFFFFFFFFull;  // the largest number a script gives
/* Words of one unit-test command the firmware takes (its argument array). */
constexpr unsigned kUnitTestMaxWords = 64;
/* The words after a ranging unit test's sub-command (a request takes nine). */
constexpr unsigned kRttUtMaxWords = 13;
/* Argument words of the factory test's generic unit-test command. */
constexpr unsigned kFtmUtfWords = 32;
/* The thermal throttling levels the firmware takes. */
constexpr unsigned kThermalLevels = 5;

/* A unit-test command's positional words: its command word, then up to
 * five optional arguments A to E. */
std::vector<arg_spec> unit_test_words(const arg_spec &cmd)
{
    std::vector<arg_spec> w{cmd};
    for (const char *name : {"A", "B", "C", "D", "E"})
        w.push_back({name, vk::NUM, 0, kU32, nullptr, true});
    return w;
}

const std::vector<op_spec> &table()
{
    static const std::vector<op_spec> t = {
        {script_op::WLAN_UP,
         "wlan up",
         {},
         {{"mode", vk::NUM, 0, 7}, {"host-mac", vk::MAC}, {"error", vk::NUM, 1, 0xFFFF}},
         "firmware service bring-up in firmware mode N (mode=N, 0 mission by default, mode=ftm the factory "
         "test's mode 1, which adds the packet generator's thread; mode=cal the calibration mode 7, which runs the cold "
         "calibration, pulls the cal DB and prints its header, synopsis count and entries, and ends at FW ready), then HTC (pipes, WMI and HTT services, set-up complete); waits for the "
         "service-ready events; the host gives its address 02:0a:f5:10:20:30 over the firmware service, host-mac=MAC "
         "another one, host-mac=none none. After a calibration (FW ready, no \"wlan down\") the service stays up and "
         "the host sends the WLAN configuration and the mode request alone; error=N: the mode request must be refused "
         "with error code N (WLAN stays as it was)"},
        {script_op::WLAN_DOWN,
         "wlan down",
         {},
         {},
         "mode \"off\": takes WLAN down; the integrated-family images then withdraw their firmware service, which "
         "they publish once per start, and a later \"wlan up\" fails at once"},
        {script_op::WLAN_SHUTDOWN,
         "wlan shutdown",
         {},
         {},
         "the host's shutdown request (0x43 with its value TLV): the image records it in its platform state "
         "and answers; WLAN stays as it was, and a later \"wlan up\" starts it anew"},
        {script_op::FW_READ,
         "fw read",
         {{"OFFSET", vk::NUM, 0, kU32}},
         {{"type", vk::NUM, 0, kU32}, {"len", vk::NUM, 1, 6144}, {"value", vk::NUM, 0, kU32}, {"wait", vk::NUM, 0, 1}},
         "the host's register and memory read (firmware service 0x30) of len=4 bytes at OFFSET: memory type "
         "type=0 (0 to 63: a chip register offset, else a firmware address); prints the words read; value=N: "
         "the first word must be N; wait=1: a first word other than N is read again until it is N, within the "
         "step time (what a firmware thread writes after the step that started it)"},
        {script_op::FW_WRITE,
         "fw write",
         {{"OFFSET", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {{"type", vk::NUM, 0, kU32}},
         "the host's register and memory write (firmware service 0x31) of the word VALUE at OFFSET, memory type "
         "type=0 as for \"fw read\"; a refused request fails the step"},
        {script_op::WMI_ECHO,
         "wmi echo",
         {{"VALUE", vk::NUM, 0, kU32, nullptr, true}},
         {},
         "value echo: the echo event must bring the value back (default 0x12345678)"},
        {script_op::WMI_RAW,
         "wmi raw",
         {{"ID", vk::NUM, 0, 0xFFFFFF}, {"BYTES", vk::HEX, 0, 1024, nullptr, true}},
         {},
         "sends command ID with BYTES (hex pairs, none by default) as its data, as they are: nothing checks "
         "or answers them"},
        {script_op::WMI_INIT,
         "wmi init",
         {},
         {{"vdevs", vk::NUM, 1, 255},
          {"peers", vk::NUM, 1, 4096},
          {"peer_map", vk::NUM, 0, 15},
          {"peer_unmap", vk::NUM, 0, 15},
          {"soc_opt", vk::NUM, 0, 7},
          {"ml_peers", vk::NUM, 0, 4096},
          {"hw_mode", vk::NUM, 0, kU32},
          {"status", vk::NUM, 0, kU32},
          {"rings", vk::NUM, 0, 1}},
         "WMI init with this host's resource configuration (16 vdevs, 512 peers by default; peer_map and "
         "peer_unmap: the HTT peer map and unmap formats asked for, 0 by default; soc_opt: the soc's option "
         "bits, 2 for peers created without TIDs; ml_peers: the multi-link peers asked for, 0 by default; hw_mode: the hardware mode asked for, the "
         "first one announced by default); the ready "
         "event must say status 0 (or status=N); wN=VALUE (N 1 to 83) sets resource word N to VALUE after them; "
         "then the HTT receive ring set-up, which rings=0 holds back until \"htt rx-rings\""},
        {script_op::WMI_ASSERT,
         "wmi assert",
         {},
         {},
         "asks the image to assert (recovery test \"assert now\"): the image must stop on a fatal error"},
        {script_op::WMI_RECOVERY_MODE,
         "wmi recovery-mode",
         {{"MODE", vk::NUM, 1, 3}},
         {},
         "sets what a partner chip's crash does to the image (recovery test 200 + MODE): 1 the platform's crash "
         "path, 2 the multi-link recovery, 3 the recovery skipping only the crashed chips"},
        {script_op::FATAL_INJECT,
         "fatal inject",
         {},
         {},
         "injects a fatal error over the host link, as the root domain does: the image must stop on it, its "
         "exit record coming over the link"},
        {script_op::CHIP_UMAC_RAISE,
         "chip umac-raise",
         {{"SOURCE", vk::NUM, 0, 16}, {"BITS", vk::NUM, 1, kU32}},
         {},
         "the chip model raises status bits BITS of UMAC interrupt source SOURCE (as its hardware would, with the "
         "UMAC's interrupt): fatal bits must stop the image, its exit record coming over the link"},
        {script_op::IMAGE_RESTART,
         "image restart",
         {},
         {},
         "under --mlo, with @N: stops link N's image if it still runs (SIGKILL) and starts a new one in its slot (the "
         "same image file, chip, link, group and clock), connects to it and brings it up again with this image's "
         "earlier bring-up commands in their order (wlan up, wmi init, wmi recovery-mode, mlo setup, mlo ready, each "
         "as last given); the other images run on meanwhile"},
        {script_op::VDEV_CREATE,
         "vdev create",
         {{"ID", vk::NUM, 0, kU32}, {"TYPE", vk::WORD, 0, 0, "ap|sta|ibss|monitor", true}},
         {{"mac", vk::MAC},
          {"pdev", vk::NUM, 0, kU32},
          {"subtype", vk::NUM, 0, kU32},
          {"mld", vk::MAC},
          {"mbssid", vk::WORD, 0, 0, "tx|nontx"},
          {"trans", vk::NUM, 0, kU32}},
         "creates a vdev (no answer; an AP by default); mld=MAC makes it a link of that multi-link device; "
         "mbssid=tx|nontx puts its multi-BSSID role in the create flags (bit 1 transmitting, bit 2 "
         "non-transmitted, of the transmitting vdev trans=N)"},
        {script_op::VDEV_START,
         "vdev start",
         {{"ID", vk::NUM, 0, kU32}},
         {{"freq", vk::NUM, 1, kU32},
          {"centre", vk::NUM, 0, kU32},
          {"width", vk::WORD, 0, 0, "20|40|80"},
          {"streams", vk::NUM, 0, 16},
          {"ssid", vk::TEXT},
          {"status", vk::NUM, 0, kU32},
          {"mlo", vk::NUM, 0, kU32},
          {"partner", vk::MAC},
          {"partner_link", vk::NUM, 0, 255},
          {"partner_vdev", vk::NUM, 0, kU32},
          {"partner2", vk::MAC},
          {"partner2_link", vk::NUM, 0, 255},
          {"partner2_vdev", vk::NUM, 0, kU32},
          {"dtim", vk::NUM, 1, 255},
          {"mbssid", vk::WORD, 0, 0, "tx|nontx"},
          {"trans", vk::NUM, 0, kU32},
          {"dfs", vk::NUM, 0, 255},
          {"cac", vk::NUM, 0, kU32},
          {"interval", vk::NUM, 1, 65535},
          {"mode", vk::NUM, 0, 63}},
         "starts a vdev (5180 MHz, 80 MHz wide, two streams by default); mode=N sends PHY mode N in the "
         "channel's mode bits instead of the width's; dfs=N gives the command's DFS domain "
         "and marks the channel a DFS channel, cac=MS its channel availability check time; the start response must say status 0 "
         "(or status=N); mlo=FLAGS starts it as a multi-link link with those link flags, partner=MAC (with "
         "partner_link=N, partner_vdev=ID, both 0 by default) names its partner link on another chip, "
         "partner2=MAC (partner2_link=N, partner2_vdev=ID) a second one on a third chip; "
         "mbssid=tx starts it as the transmitting access point of a multiple-BSSID set, mbssid=nontx as a "
         "non-transmitted one of the set whose transmitting vdev is trans=ID; dtim=N sets its DTIM period; "
         "interval=N its beacon interval in TU (100 by default), the step of \"clock step\""},
        {script_op::VDEV_BEACON,
         "vdev beacon",
         {{"ID", vk::NUM, 0, kU32}},
         {{"rnr", vk::NUM, 0, kU32}, {"rsn", vk::NUM, 1, 255}, {"protect", vk::NUM, 0, 1}, {"esp", vk::NUM, 0, 1}, {"ml", vk::NUM, 0, 1}},
         "gives a started access point its beacon template (0x7003) and probe-response template (0x7007), built "
         "from what the vdev was created and started with (no answer): the HT, VHT and HE operation of its "
         "channel and width, the WMM Parameter element once \"vdev wmm\" set it; rnr=ID2 adds a Reduced "
         "Neighbor Report naming the access point ID2 (its BSSID and channel, TBTT offset 255 for the image to "
         "fill in); rsn=CIPHER makes the BSS protected: the Privacy bit and an RSN element with that pairwise and "
         "group cipher suite (4 CCMP-128, 8 GCMP-128, 9 GCMP-256, 10 CCMP-256) and PSK; protect=1 sets the "
         "template's feature flag bit 0: the beacons carry an MMIE once a BIGTK is installed (\"vdev key\" "
         "index 6 or 7, flags=1, len = the key's bytes + 8); the template of a transmitting access point "
         "(vdev start mbssid=tx) carries the set's Multiple BSSID element: a profile per started non-transmitted "
         "vdev naming it, indexed by its address, with its SSID, DTIM period and DTIM Count 0xFF; esp=1 adds an "
         "Estimated Service Parameters element (one field, best effort) that the image fills with the estimated "
         "air-time fraction of each access category once it measures them; ml=1 adds, for a vdev created with an "
         "MLD address, the AP MLD's Basic Multi-Link element (its MLD address, this image's link id, BSS "
         "parameters change count 0, MLD capabilities) to both templates, whose change count the image keeps "
         "current"},
        {script_op::VDEV_UP,
         "vdev up",
         {{"ID", vk::NUM, 0, kU32}},
         {{"aid", vk::NUM, 0, kU32},
          {"bssid", vk::MAC},
          {"profile", vk::NUM, 0, kU32},
          {"of", vk::NUM, 0, kU32},
          {"trans", vk::MAC}},
         "brings a started vdev up (no answer); a non-transmitted vdev of a multiple-BSSID set names its profile "
         "index (profile=I), the set's size (of=N) and the transmitting BSSID (trans=MAC)"},
        {script_op::VDEV_STOP,
         "vdev stop",
         {{"ID", vk::NUM, 0, kU32}},
         {},
         "stops a vdev; the stopped event must answer"},
        {script_op::VDEV_DOWN, "vdev down", {{"ID", vk::NUM, 0, kU32}}, {}, "takes a vdev down (no answer)"},
        {script_op::VDEV_PARAM,
         "vdev param",
         {{"ID", vk::NUM, 0, kU32}, {"PARAM", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {},
         "sets vdev parameter PARAM of vdev ID (0x5008; no answer)"},
        {script_op::VDEV_KEEPALIVE,
         "vdev keepalive",
         {{"ID", vk::NUM, 0, kU32}},
         {{"interval", vk::NUM, 0, kU32}, {"method", vk::NUM, 0, kU32}},
         "configures a station's keep-alive (0x1C005; every 10 s with null data frames, method 1, by default; "
         "interval=0 turns it off; no answer)"},
        {script_op::PMF_SA_QUERY,
         "pmf sa-query",
         {{"ID", vk::NUM, 0, kU32}},
         {{"interval", vk::NUM, 0, 0xFFFF}, {"retries", vk::NUM, 0, 255}},
         "sets a station's SA Query offload (0x35001: a request every interval ms, 100 by default, up to "
         "retries times, 3 by default; no answer)"},
        {script_op::VDEV_PS_MODE,
         "vdev ps-mode",
         {{"ID", vk::NUM, 0, kU32}, {"MODE", vk::NUM, 0, kU32}},
         {},
         "sets a station's power-save mode (0x9001: 0 active, 1 power save allowed; no answer)"},
        {script_op::VDEV_PS_PARAM,
         "vdev ps-param",
         {{"ID", vk::NUM, 0, kU32}, {"PARAM", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {},
         "sets station power-save parameter PARAM (0x9002; 3 the inactivity time in ms; no answer)"},
        {script_op::PEER_AP_PS_PARAM,
         "peer ap-ps-param",
         {{"ID", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"PARAM", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {},
         "sets access-point power-save parameter PARAM of peer MAC of vdev ID (0xE001; no answer)"},
        {script_op::VDEV_UAPSD,
         "vdev uapsd",
         {{"ID", vk::NUM, 0, kU32}, {"AC", vk::NUM, 0, kU32}},
         {{"service", vk::NUM, 0, kU32}, {"suspend", vk::NUM, 0, kU32}, {"delay", vk::NUM, 0, kU32}},
         "sets the U-APSD auto trigger of one access category (0x1C004; intervals in ms, 0 by default; no "
         "answer)"},
        {script_op::VDEV_PAUSE,
         "vdev pause",
         {{"ID", vk::NUM, 0, kU32}},
         {{"type", vk::NUM, 0, kU32}, {"ms", vk::NUM, 0, kU32}},
         "asks for a vdev pause (0x5035; the firmware only logs it; no answer)"},
        {script_op::VDEV_SMPS_FORCE,
         "vdev smps-force",
         {{"ID", vk::NUM, 0, kU32}, {"MODE", vk::NUM, 0, kU32}},
         {},
         "forces an SMPS mode (0x22001; the firmware accepts and ignores it; no answer)"},
        {script_op::VDEV_SMPS_PARAM,
         "vdev smps-param",
         {{"ID", vk::NUM, 0, kU32}, {"PARAM", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {},
         "sets SMPS parameter PARAM (0x22002; 3 and 4 the RSSI thresholds in dBm as 32-bit words, 5 the RSSI "
         "switching; no answer)"},
        {script_op::CSA_ENABLE,
         "csa enable",
         {{"VDEV", vk::NUM, 0, kU32}, {"ENABLE", vk::NUM, 0, kU32}},
         {},
         "switches the station channel-switch offload (0x1A001; 1 on, anything else off; no answer); a "
         "station then reports its access point's switch in 0x1A001"},
        {script_op::CSA_RESP,
         "csa resp",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"status", vk::NUM, 0, kU32}},
         "answers a reported channel switch (0x5036, status 0 by default; no answer)"},
        {script_op::TWT_ENABLE,
         "twt enable",
         {},
         {{"pdev", vk::NUM, 0, kU32},
          {"flags", vk::NUM, 0, kU32},
          {"cong", vk::NUM, 0, kU32},
          {"mbss", vk::NUM, 0, kU32},
          {"slot", vk::NUM, 0, kU32}},
         "enables TWT on MAC pdev-1 (0x3E001; pdev 0, the default, every MAC; flags the command's flag word, cong "
         "the station congestion timer in ms, mbss the multi-BSSID word, slot the default slot duration in TU, 0 "
         "keeping the MAC's scheduling parameters); answered by 0x3E001"},
        {script_op::TWT_DISABLE,
         "twt disable",
         {},
         {{"pdev", vk::NUM, 0, kU32}, {"flags", vk::NUM, 0, kU32}, {"reason", vk::NUM, 0, kU32}},
         "disables TWT (0x3E002; pdev 0 every MAC); answered by 0x3E002"},
        {script_op::TWT_ADD,
         "twt add",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"id", vk::NUM, 0, kU32},
          {"interval", vk::NUM, 0, kU32},
          {"mantissa", vk::NUM, 0, kU32},
          {"duration", vk::NUM, 0, kU32},
          {"offset", vk::NUM, 0, kU32},
          {"flags", vk::NUM, 0, kU32},
          {"persistence", vk::NUM, 0, kU32},
          {"rtwt-dl", vk::NUM, 0, kU32},
          {"rtwt-ul", vk::NUM, 0, kU32}},
         "asks for TWT agreement id with station MAC (0x3E003; interval 524288 us as mantissa 512, duration 8192 "
         "us and flags 4 (setup command 4) by default; flags bit 8 broadcast, 9 trigger, 10 unannounced); "
         "answered by 0x3E003 once the station acknowledged the TWT Setup, or at once when refused"},
        {script_op::TWT_DEL,
         "twt del",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"id", vk::NUM, 0, kU32}, {"persistence", vk::NUM, 0, kU32}},
         "ends TWT agreement id with MAC (0x3E004; ff:ff:ff:ff:ff:ff every peer) with a TWT Teardown; answered by "
         "0x3E004"},
        {script_op::TWT_PAUSE,
         "twt pause",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"id", vk::NUM, 0, kU32}},
         "suspends TWT agreement id (0x3E005); answered by 0x3E005"},
        {script_op::TWT_RESUME,
         "twt resume",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"id", vk::NUM, 0, kU32}, {"offset", vk::NUM, 0, kU32}, {"size", vk::NUM, 0, kU32}},
         "resumes TWT agreement id (0x3E006) at offset us after the next beacon, its next TWT sent in size (1-3, "
         "3 by default; other sizes are ignored); answered by 0x3E006"},
        {script_op::TWT_NUDGE,
         "twt nudge",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"id", vk::NUM, 0, kU32}, {"suspend", vk::NUM, 0, kU32}, {"size", vk::NUM, 0, kU32}},
         "nudges TWT agreement id (0x3E009; logged by the firmware; no answer)"},
        {script_op::TWT_INVITE,
         "twt invite",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"id", vk::NUM, 0, kU32}, {"dl", vk::NUM, 0, 255}, {"ul", vk::NUM, 0, 255}},
         "invites MAC to broadcast TWT schedule id (0x3E007); a missing peer is answered by 0x3E007 status 2"},
        {script_op::TWT_REMOVE,
         "twt remove",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"id", vk::NUM, 0, kU32}, {"dl", vk::NUM, 0, 255}, {"ul", vk::NUM, 0, 255}},
         "removes MAC from broadcast TWT schedule id (0x3E008); a missing peer is answered by 0x3E008 status 2"},
        {script_op::TWT_VDEV_CONFIG,
         "twt vdev-config",
         {{"PDEV", vk::NUM, 0, kU32}, {"VDEV", vk::NUM, 0, kU32}, {"SUPPORT", vk::NUM, 0, kU32}},
         {},
         "sets the TWT support of vdev VDEV (0x3E00C; 0 none, 1 individual, 2 broadcast too, 3 restricted; pdev "
         "1 is the only valid one; no answer)"},
        {script_op::COLOUR_OFFLOAD,
         "colour offload",
         {{"ID", vk::NUM, 0, kU32}, {"ENABLE", vk::NUM, 0, 1}},
         {},
         "switches the BSS colour offload of vdev ID (0x700C; logged by the firmware; no answer)"},
        {script_op::COLOUR_DETECT,
         "colour detect",
         {{"ID", vk::NUM, 0, kU32}},
         {{"type", vk::NUM, 0, kU32},
          {"period", vk::NUM, 0, kU32},
          {"scan", vk::NUM, 0, kU32},
          {"expiry", vk::NUM, 0, kU32}},
         "configures colour-collision detection (0x2A003; type 0 stops, 1 collisions with the own colour, 2 the "
         "colours in use; ms; an access point reports in 0x2A001)"},
        {script_op::OBSS_ENABLE,
         "obss enable",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"chans", vk::TEXT},
          {"freqs", vk::TEXT},
          {"class", vk::NUM, 0, 255},
          {"interval", vk::NUM, 0, 65535},
          {"intolerant", vk::NUM, 0, 1}},
         "enables the 20/40 MHz overlapping-BSS scan of vdev VDEV (0x2A001): chans=1,6,11 the 2.4 GHz channel "
         "numbers, or freqs=2412,2437 their MHz; class=N the vdev's operating class (81), interval=S the "
         "re-scan interval (300 s), intolerant=1 the vdev's own 40 MHz-intolerant bit; no answer: after each "
         "scan the vdev sends its access point a 20/40 BSS Coexistence Management frame when it heard a "
         "non-HT or an intolerant BSS"},
        {script_op::OBSS_DISABLE,
         "obss disable",
         {{"VDEV", vk::NUM, 0, kU32}},
         {},
         "disables the overlapping-BSS scan of vdev VDEV (0x2A002; no answer)"},
        {script_op::COEX_CONFIG,
         "coex config",
         {{"VDEV", vk::NUM, 0, kU32},
          {"TYPE", vk::NUM, 0, kU32},
          {"W1", vk::NUM, 0, kU32, nullptr, true},
          {"W2", vk::NUM, 0, kU32, nullptr, true},
          {"W3", vk::NUM, 0, kU32, nullptr, true},
          {"W4", vk::NUM, 0, kU32, nullptr, true},
          {"W5", vk::NUM, 0, kU32, nullptr, true},
          {"W6", vk::NUM, 0, kU32, nullptr, true}},
         {},
         "gives the firmware one coex configuration record of TYPE with up to six words for vdev VDEV (0x29003; "
         "applied only for a vdev on 2.4 GHz; no answer)"},
        {script_op::COEX_MULTI_CONFIG,
         "coex multi-config",
         {{"REC", vk::TEXT},
          {"REC2", vk::TEXT, 0, 0, nullptr, true},
          {"REC3", vk::TEXT, 0, 0, nullptr, true},
          {"REC4", vk::TEXT, 0, 0, nullptr, true}},
         {{"count", vk::NUM, 0, kU32}},
         "gives the firmware up to four coex configuration records, each TYPE:W1,W2,... (0x2900B; applied "
         "without the vdev check; count=N sends another record count; no answer)"},
        {script_op::VDEV_STA_QUIET,
         "vdev sta-quiet",
         {{"ID", vk::NUM, 0, kU32}},
         {{"period", vk::NUM, 0, kU32},
          {"start", vk::NUM, 0, kU32},
          {"duration", vk::NUM, 0, kU32},
          {"on", vk::NUM, 0, kU32}},
         "sets a station's quiet period (0x5018; TU; on=0 turns it off; answered by the quiet report 0x4A001)"},
        {script_op::VDEV_OFFLOAD_TEST,
         "vdev offload-test",
         {{"ID", vk::NUM, 0, kU32}, {"GROUP", vk::NUM, 0, 0xFFFF}, {"A", vk::NUM, 0, kU32}, {"B", vk::NUM, 0, kU32}},
         {{"type", vk::NUM, 0, 0xFFFF}},
         "runs offload unit test GROUP on vdev ID (0x1F003, module 0x24, arguments {GROUP << 16 | type, ID, A, B}): "
         "group 3 schedules an access-point quiet interval of A us after B beacons, group 4 a station quiet "
         "period of A us every B us, group 6 tells SMPS of the vdev's channel receive chain mask A (B the "
         "transmit chain mask, 0 the MAC's); no answer"},
        {script_op::MLO_SETUP,
         "mlo setup",
         {{"PDEV", vk::NUM, 0, kU32}},
         {{"max_peers", vk::NUM, 0, kU32}},
         "multi-link set-up of pdev PDEV (0x48002; max_peers 0 by default: the firmware's own); the set-up "
         "complete event answers in multi-link mode 3"},
        {script_op::MLO_READY, "mlo ready", {{"PDEV", vk::NUM, 0, kU32}}, {}, "multi-link ready (0x48003; no answer)"},
        {script_op::MLO_TEARDOWN,
         "mlo teardown",
         {{"PDEV", vk::NUM, 0, kU32}},
         {{"reason", vk::NUM, 0, kU32}, {"trigger", vk::NUM, 0, 1}, {"standby", vk::NUM, 0, 1}},
         "multi-link teardown (0x48004; reason 1 by default); the teardown complete event answers unless "
         "trigger=1 asks for a UMAC reset"},
        {script_op::MLO_LINK_ACTIVE,
         "mlo link-active",
         {{"MODE", vk::NUM, 0, kU32}},
         {{"mld", vk::MAC},
          {"vdevs", vk::NUM, 0, kU32},
          {"ieee", vk::NUM, 0, kU32},
          {"reason", vk::NUM, 0, kU32},
          {"ctrl", vk::NUM, 0, kU32},
          {"num", vk::NUM, 0, kU32}},
         "forces links active or inactive (0x48001; MODE 1-6, vdevs= a vdev bitmap or ieee= an IEEE link-id "
         "bitmap, num= a wanted link number); the response answers once the links settled"},
        {script_op::MLO_PEER_T2LM,
         "mlo peer-t2lm",
         {{"MAC", vk::MAC}, {"TID", vk::NUM, 0, 31}},
         {{"dir", vk::NUM, 0, 3},
          {"mask", vk::NUM, 0, 255},
          {"default", vk::NUM, 0, 1},
          {"link0", vk::NUM, 0, 255},
          {"link1", vk::NUM, 0, 255},
          {"link2", vk::NUM, 0, 255},
          {"tx", vk::NUM, 0, 7}},
         "maps one TID of a multi-link peer to links (0x48005; no answer); link0= to link2= rank the peer's "
         "hardware links for the firmware (the link-priority record, with only the ranking's entry of TID when "
         "mask= is given), and tx=BITS (bit I: the I-th ranked link) asks for those transmit links"},
        {script_op::MLO_AP_T2LM,
         "mlo ap-t2lm",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"count", vk::NUM, 0, 8},
          {"duration", vk::NUM, 0, kU32},
          {"disabled", vk::NUM, 0, kU32},
          {"switch", vk::NUM, 0, kU32},
          {"map", vk::NUM, 0, 0xFFFF},
          {"size1", vk::NUM, 0, 1},
          {"duration2", vk::NUM, 0, kU32}},
         "the broadcast TID-to-link map of an access point (0x48007; count elements, 1 by default; no answer): "
         "duration=TU its expected duration, switch=TU its switch time, map=LINKS every TID's link bitmap (all "
         "eight present), size1=1 one-byte link mappings, disabled=LINKS the links the map removes; with "
         "count=2, duration2=TU gives the second element its own expected duration and, with switch= and "
         "duration=, the switch time at the first one's expiry (switch + duration)"},
        {script_op::MLO_RECONFIG,
         "mlo reconfig",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"mld", vk::MAC}, {"timer", vk::NUM, 0, 0xFFFF}},
         "removes a link (0x48006: a reconfiguration element naming link MAC with a removal timer in TBTTs; no "
         "answer); the beacons of the link and its partners announce the removal until the timer runs out, then "
         "the link is removed (event 0x48004); a repeated command keeps the shorter timer"},
        {script_op::MLO_BSS_PARAMS,
         "mlo bss-params",
         {{"MAC", vk::MAC}, {"IEEE", vk::NUM, 0, kU32}},
         {{"mhz", vk::NUM, 0, 0xFFFF}, {"cfreq1", vk::NUM, 0, 0xFFFF}, {"phymode", vk::NUM, 0, 63}},
         "sets the BSS parameters of one link of the ML BSS of MLD address MAC (0x48009; no answer)"},
        {script_op::MLO_MIGRATE,
         "mlo migrate",
         {{"VDEV", vk::NUM, 0, kU32}, {"ML_PEER_ID", vk::NUM, 0, 0xFFFF}, {"NEW_HW_LINK", vk::NUM, 0, 0xFFFF}},
         {{"event", vk::WORD, 0, 0, "wait|later"}},
         "moves the primary link of multi-link peer ML_PEER_ID to hardware link NEW_HW_LINK (0x4800b, sent to "
         "the image of the current primary once that image mapped the peer: its HTT multi-link peer map, or a "
         "migration indication that named it, within the step's time); the host of the new primary's image answers the migration "
         "indication (HTT 0x37) with the response (HTT 36) and a ppe_src_info of its own; the migration event "
         "(0x48009) must answer on this image with status 0 (with event=later the step ends once the command is "
         "sent, and the event is left to a later \"expect event\")"},
        {script_op::MLO_MIGRATE_HOLD,
         "mlo migrate-hold",
         {},
         {{"wait", vk::WORD, 0, 0, "indication"}},
         "this image's host holds its answer to the next primary migration indication (HTT 0x37) it gets: it "
         "prints the indication and sends no response (HTT 36); with wait=indication the step waits (within the "
         "step's time) until such an indication came and was held"},
        {script_op::MLO_LINK_INFO,
         "mlo link-info",
         {{"MAC", vk::MAC}},
         {{"word", vk::NUM, 0, kU32}},
         "asks for the links of the multi-link vdev of MLD address MAC and its partners (0x48008); the link "
         "information event (0x48006) answers with a status and one record per link"},
        {script_op::VDEV_KEEPALIVE_REPORT,
         "vdev keepalive-report",
         {{"ID", vk::NUM, 0, kU32}},
         {{"interval", vk::NUM, 0, kU32}},
         "asks for a vdev's keep-alive interval (0x1D007); the keep-alive report (0x1D00B) must answer for the "
         "vdev (with interval=N: that interval)"},
        {script_op::VDEV_KEY,
         "vdev key",
         {{"ID", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"cipher", vk::NUM, 0, 15},
          {"index", vk::NUM, 0, 255},
          {"flags", vk::NUM, 0, kU32},
          {"len", vk::NUM, 0, 64},
          {"status", vk::NUM, 0, kU32}},
         "installs a key for peer MAC of vdev ID (0x5009; a 16-byte pairwise CCMP key at index 0 by default, "
         "len=N key bytes); the install-key completion (0x5003) must say status 0 (or status=N)"},
        {script_op::VDEV_WMM,
         "vdev wmm",
         {{"ID", vk::NUM, 0, kU32}},
         {{"type", vk::NUM, 0, kU32}, {"acm", vk::NUM, 0, 15}},
         "sets the WMM parameters of the four access categories (0x500D; an access point's defaults, type 0 the "
         "normal set, 1 MU-EDCA; acm=MASK requires admission for the categories of its bits, BE BK VI VO; no "
         "answer)"},
        {script_op::VDEV_UL_TRIGGER,
         "vdev ul-trigger",
         {{"ID", vk::NUM, 0, kU32}, {"KIND", vk::WORD, 0, 0, "su|mu"}, {"MAC", vk::MACS, 1, 4}},
         {{"ac", vk::NUM, 0, 3}, {"count", vk::NUM, 0, 255}, {"bw", vk::NUM, 0, kU32}, {"ru", vk::TEXT}},
         "triggers the stations MAC (MAC[,MAC...], one for su) of vdev ID on the air (0x4D001 single-user, "
         "0x4D002 multi-user; access category ac, count triggers; bw=MHZ and ru=START,SIZE give the Basic "
         "Triggers' UL bandwidth and the RUs, the first station's RU index and the RU size in tones, each "
         "next station on the next RU; without them the scheduler's); the trigger feedback (0x4D001) and the "
         "answering users (0x4D002) are printed when they come"},
        {script_op::VDEV_ADDTS,
         "vdev addts",
         {{"ID", vk::NUM, 0, kU32}, {"AC", vk::NUM, 0, 3}, {"USEC", vk::NUM, 0, kU32}},
         {{"downgrade", vk::NUM, 0, kU32}},
         "admits a traffic stream of USEC microseconds of medium time a second on access category AC of the "
         "station vdev ID (0x500B; downgrade=0 moves the category to a lower queue when it runs over, 1 blocks "
         "it; no answer)"},
        {script_op::VDEV_DELTS,
         "vdev delts",
         {{"ID", vk::NUM, 0, kU32}, {"AC", vk::NUM, 0, 3}},
         {},
         "deletes the traffic stream of access category AC of the station vdev ID (0x500C; no answer)"},
        {script_op::VDEV_TSF,
         "vdev tsf",
         {{"ID", vk::NUM, 0, kU32}},
         {{"action", vk::NUM, 0, kU32}},
         "a TSF action (0x5012; action 3 by default, whose TSF report 0x5005 must answer and prints decoded; "
         "other actions have no answer)"},
        {script_op::VDEV_DELETE,
         "vdev delete",
         {{"ID", vk::NUM, 0, kU32}},
         {},
         "deletes a vdev; the delete response must answer"},
        {script_op::PEER_CREATE,
         "peer create",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"type", vk::NUM, 0, kU32}, {"status", vk::NUM, 0, kU32}, {"ml", vk::NUM, 0, 1}},
         "creates a peer (ml=1: a link of a multi-link peer, the command's multi-link record); the create response "
         "must say status 0 (or status=N)"},
        {script_op::PEER_ASSOC,
         "peer assoc",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"aid", vk::NUM, 0, 2007},
          {"status", vk::NUM, 0, kU32},
          {"qos", vk::NUM, 0, 1},
          {"he", vk::NUM, 0, 1},
          {"nss", vk::NUM, 1, 2},
          {"he-mac", vk::NUM, 0, kU32},
          {"vht-caps", vk::NUM, 0, kU32},
          {"ht", vk::NUM, 0, 1},
          {"ext", vk::NUM, 0, kU32},
          {"mld", vk::MAC},
          {"ml_peer", vk::NUM, 0, 4095},
          {"link", vk::NUM, 0, 3},
          {"assoc", vk::NUM, 0, 1},
          {"primary", vk::NUM, 0, 1},
          {"partner_vdev", vk::NUM, 0, kU32},
          {"partner_link", vk::NUM, 0, 14},
          {"partner_mhz", vk::NUM, 2400, 7125}},
         "associates a peer as a two-stream HT/VHT station on 80 MHz (qos=1: a QoS station; he=1: an HE station, "
         "HE MCS 0-11; nss=1: a one-stream station; he-mac=N its HE MAC capability word, 0x2 a TWT requester; "
         "vht-caps=N its VHT capability word, bit 11 an SU beamformer, bit 19 an MU beamformer; ht=1: an HT-only station on 40 MHz; "
         "ext=N: its extended flags word, 0x200 the extended "
         "operating-mode indication); mld=MAC makes it a link of the multi-link peer of that MLD address "
         "(ml_peer=N its id, link=N its link index, assoc=1 the association link, primary=1 the primary link; "
         "partner_link=N, with partner_mhz=N, 5180 by default, and partner_vdev=ID, 0 by default, names the other "
         "link); the confirmation must say status 0 (or status=N)"},
        {script_op::PEER_DELETE,
         "peer delete",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"ml", vk::NUM, 0, 1}},
         "deletes a peer (ml=1: a link of a multi-link peer, the command's multi-link record); the delete response "
         "must answer"},
        {script_op::PEER_QUERY,
         "peer query",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"found", vk::NUM, 0, 1}},
         "asks whether the vdev has the peer; the answer must say found 1 (or found=N)"},
        {script_op::PEER_WDS,
         "peer wds",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"ADDR", vk::MAC}},
         {},
         "adds the WDS address ADDR behind the peer MAC (0x6006); the added-address event 0x6009 must answer"},
        {script_op::PEER_SET,
         "peer set",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"PARAM", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {},
         "sets a peer parameter (3 authorises the peer; no answer)"},
        {script_op::PEER_ATF,
         "peer atf",
         {{"VDEV", vk::NUM, 0, kU32},
          {"MAC", vk::MAC},
          {"UNITS", vk::NUM, 0, 0xFFFF},
          {"MAC", vk::MAC, 0, 0, nullptr, true},
          {"UNITS", vk::NUM, 0, 0xFFFF, nullptr, true},
          {"MAC", vk::MAC, 0, 0, nullptr, true},
          {"UNITS", vk::NUM, 0, 0xFFFF, nullptr, true},
          {"MAC", vk::MAC, 0, 0, nullptr, true},
          {"UNITS", vk::NUM, 0, 0xFFFF, nullptr, true}},
         {},
         "gives each peer MAC its airtime share UNITS in tenths of a percent (0x6011; 700 is 70 %, 0 for every "
         "peer turns airtime fairness off again; no answer)"},
        {script_op::PEER_BWF,
         "peer bwf",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"KBPS", vk::NUM, 0, 4000000}},
         {},
         "gives peer MAC the bandwidth-fairness throughput KBPS (0x6012; no answer)"},
        {script_op::ATF_GROUP,
         "atf group",
         {{"ID", vk::NUM, 0, 0xFF}, {"UNITS", vk::NUM, 0, 0xFFFF}},
         {{"type", vk::NUM, 0, 15}, {"members", vk::MACS, 1, 4}},
         "configures airtime-fairness group ID with UNITS tenths of a percent (0x45001; type=N its group type) "
         "and puts the peers members=MAC,... into it (0x45003); no answer"},
        {script_op::ATF_GROUP_AC,
         "atf group-ac",
         {{"ID", vk::NUM, 0, 0xFF},
          {"BE", vk::NUM, 0, 0xFFFF},
          {"BK", vk::NUM, 0, 0xFFFF},
          {"VI", vk::NUM, 0, 0xFFFF},
          {"VO", vk::NUM, 0, 0xFFFF}},
         {},
         "splits group ID's share among the access categories, tenths of a percent each (0x45002; no answer)"},
        {script_op::VDEV_LATENCY,
         "vdev latency",
         {{"VDEV", vk::NUM, 0, kU32}, {"TID", vk::NUM, 0, 0xFF}},
         {{"interval", vk::NUM, 0, kU32}, {"burst", vk::NUM, 0, kU32}, {"ul", vk::NUM, 0, 1}},
         "sets the latency row of TID for the vdev's new TID queues (0x47001; service interval in ms, burst "
         "size in bytes; ul=1 the row of the TID's access category for uplink; no answer)"},
        {script_op::PEER_LATENCY,
         "peer latency",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"TID", vk::NUM, 0, 0xFF}},
         {{"interval", vk::NUM, 0, kU32},
          {"burst", vk::NUM, 0, kU32},
          {"min", vk::NUM, 0, kU32},
          {"delay", vk::NUM, 0, kU32},
          {"ul", vk::NUM, 0, 1}},
         "sets the latency of peer MAC's TID (0x47002; service interval and delay bound in ms, burst size in "
         "bytes, minimum throughput in kbit/s; ul=1 configures the uplink triggering of the TID's access "
         "category instead; no answer)"},
        {script_op::PEER_DELETE_ALL,
         "peer delete-all",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"types", vk::NUM, 0, kU32}, {"status", vk::NUM, 0, 1}},
         "deletes every peer of a vdev but its own (types=BITMAP: those peer types only); the one response must "
         "say status 1 (or status=N)"},
        {script_op::PEER_REORDER,
         "peer reorder",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"TID", vk::NUM, 0, kU32}},
         {{"window", vk::NUM, 0, kU32}, {"queue", vk::NUM, 0, 0xFFFF}},
         "sets up the receive reorder queue of TID for peer MAC (0x6013): a queue descriptor in host memory, "
         "window=N (64 by default), queue=N (the TID by default); no answer"},
        {script_op::PEER_REORDER_REMOVE,
         "peer reorder-remove",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"MASK", vk::NUM, 0, kU32}},
         {},
         "removes the reorder queues of the TIDs of MASK (0x6014); no answer"},
        {script_op::PEER_DROP_TH,
         "peer drop-th",
         {{"VDEV", vk::NUM, 0, kU32},
          {"MAC", vk::MAC},
          {"TID", vk::NUM, 0, kU32},
          {"QTYPES", vk::NUM, 0, kU32},
          {"THRESHOLD", vk::NUM, 0, kU32}},
         {},
         "sets the host drop threshold of the queue types of the QTYPES mask of TID (0x6018); no answer"},
        {script_op::HTT_VERSION,
         "htt version",
         {},
         {{"value", vk::NUM, 0, 0xFFFF}, {"element", vk::NUM, 0, 1}},
         "HTT version request (its element's value=2 by default; element=0: a 4-byte request without one); the "
         "confirmation must answer"},
        {script_op::HTT_SRING,
         "htt sring",
         {{"RING", vk::NUM, 0, 255}},
         {{"pdev", vk::NUM, 0, 255},
          {"entries", vk::NUM, 2, 4096},
          {"msi", vk::NUM, 0, 0xFFFFFFFF},
          {"data", vk::NUM, 0, 0xFFFFFFFF}},
         "SRING_SETUP (HTT 11) of ring id RING (pdev=0: the first pdev) with entries=64 entries of two words in "
         "host memory, MSI address msi=0 and data=0; the ring's addresses are noted; the image's "
         "SRING_SETUP_DONE (26) for the ring must answer"},
        {script_op::HTT_RX_RINGS,
         "htt rx-rings",
         {},
         {},
         "sends the HTT receive ring set-up that \"wmi init rings=0\" held back; the image's receive runs "
         "after it"},
        {script_op::HTT_FSE,
         "htt fse",
         {},
         {{"pdev", vk::NUM, 0, 255}, {"entries", vk::NUM, 0, 0xFFFFF}},
         "receive flow-search set-up (HTT 18) of entries=128 entries with no table of the host's: the image's "
         "FSE_TABLE (39) with the entries and bus address of the table it provides must answer"},
        {script_op::HTT_STATS,
         "htt stats",
         {{"TYPE", vk::NUM, 0, 255}},
         {{"pdevs", vk::NUM, 0, 255},
          {"p0", vk::NUM, 0, kU32},
          {"p1", vk::NUM, 0, kU32},
          {"p2", vk::NUM, 0, kU32},
          {"p3", vk::NUM, 0, kU32},
          {"cookie", vk::NUM, 0, kU32},
          {"status", vk::NUM, 0, 7}},
         "HTT extended-statistics request of type TYPE (pdevs=0x2: the first pdev by default; p0 to p3 its "
         "parameters): prints each confirmation of the reply and each of its TLVs (tag, length, first words); "
         "the last must say done (and status=N when given).  Type 0 resets counters: nothing answers it"},
        {script_op::HTT_VDEV_STATS,
         "htt vdev-stats",
         {{"PERIOD", vk::NUM, 0, 2040}},
         {{"enable", vk::NUM, 0, 1}, {"mode", vk::NUM, 0, 3}, {"pdev", vk::NUM, 0, 255}},
         "periodic vdev statistics (HTT 26) every PERIOD ms (sent in units of 8 ms; enable=1 by default): the image "
         "then sends a vdev-statistics message (44) per pdev with up vdevs each period (no answer)"},
        {script_op::HTT_PPDU_STATS,
         "htt ppdu-stats",
         {{"TAGS", vk::NUM, 0, 0xFFFF}},
         {{"macs", vk::NUM, 0, 255}},
         "PPDU-statistics TLV selection (HTT 17) of every MAC (macs=BITMAP: bit n the MAC of id n - 1) (no answer)"},
        {script_op::HTT_STREAM,
         "htt stream",
         {{"TYPE", vk::NUM, 0, 255}},
         {{"enable", vk::NUM, 0, 1}},
         "stream statistics of type TYPE (43 or 44) enabled (enable=0: disabled) (HTT 32, no answer)"},
        {script_op::HTT_TX_LATENCY,
         "htt tx-latency",
         {{"VDEV", vk::NUM, 0, 7}},
         {{"enable", vk::NUM, 0, 1}, {"interval", vk::NUM, 0, 0xFFFF}, {"grain", vk::NUM, 0, 15}},
         "transmit-latency measurement of vdev VDEV (HTT 37; enabled by default) (no answer)"},
        {script_op::HTT_CLASS_APPLY,
         "htt class-apply",
         {{"CLASS", vk::NUM, 0, 255}, {"PEER", vk::NUM, 0, 0xFFFF}},
         {{"remove", vk::NUM, 0, 1}},
         "applies service class CLASS to sw_peer_id PEER's TID of the class (HTT 28; remove=1: removes it, HTT 29, "
         "PEER 255 every peer) (no answer)"},
        {script_op::HTT_CLASS_QUERY,
         "htt class-query",
         {{"TIDS", vk::NUM, 0, 255}, {"PEER", vk::NUM, 0, 0xFFFF}},
         {{"queues", vk::NUM, 0, 1}},
         "the classes of sw_peer_id PEER's TIDs of the bitmap TIDS (HTT 30; queues=1: the classes its queues follow); "
         "the answer prints as `<- htt t2h 45 SAWF_QUERY_ANSWER peer P tidT=C ...`"},
        {script_op::HTT_MSDUQ_RECFG,
         "htt msduq-recfg",
         {{"QNUM", vk::NUM, 0, 0xFFFFFF}, {"CLASS", vk::NUM, 0, 255}},
         {{"deactivate", vk::NUM, 0, 1}, {"cookie", vk::NUM, 0, 255}},
         "activates (deactivate=1: deactivates) MSDU queue QNUM for class CLASS (HTT 39); the answer prints as "
         "`<- htt t2h 60 SAWF_RECFG_RSP kind K peer P tid T class C error E qnum Q cookie N`"},
        {script_op::HTT_TX_MONITOR,
         "htt tx-monitor",
         {{"PDEV", vk::NUM, 1, 255}},
         {{"on", vk::NUM, 0, 1}, {"extra", vk::NUM, 0, 1}, {"entries", vk::NUM, 2, 2047}},
         "the transmit monitor of pdev PDEV: the first time its source and destination rings (HTT 11, ring ids 9 "
         "and 10, entries=64 each) in host memory, then the capture switched on (on=0: off; extra=1: the extra "
         "capture bits) (HTT 27, no answer); while on, the image fetches the rings' pointers from host memory "
         "every 2 ms"},
        {script_op::TRACE_CFG,
         "trace cfg",
         {{"FILE", vk::PATH}},
         {},
         "downloads the hardware tracer's configuration FILE in segments of 6,144 bytes (firmware service 0x44); "
         "a trace memory request (0x3F) the configuration makes is answered with blocks of the lent memory "
         "(0x40), and its memory-ready indication (0x52) waited for"},
        {script_op::TRACE_START, "trace start", {}, {}, "starts the hardware trace (firmware service 0x45, mode 1)"},
        {script_op::TRACE_STOP,
         "trace stop",
         {{"MASK", vk::NUM, 0, 0xFF, nullptr, true}},
         {},
         "stops the hardware trace and collects MASK (1 by default: the MAC event trace; bits 1-7 sinks 1-7) "
         "(0x45, mode 0): each file the image announces (0x41) is pulled segment by segment (0x42) and saved "
         "under its name beside the configuration file; the trace memory's return (0x46) is printed"},
        {script_op::LOG_WAIT,
         "log wait",
         {},
         {},
         "waits for the binary log's flush-complete event (a vdev going down flushes the log; with no flush "
         "asked since the last log wait, the host asks for one with 0x16008, answered once everything logged "
         "before it has come) and takes its buffers"},
        {script_op::LOG_WRITE,
         "log write",
         {},
         {},
         "writes the binary log received up to this command, decoded, to --log"},
        {script_op::LOG_GREP,
         "log grep",
         {{"TEXT", vk::TEXT}},
         {{"and", vk::TEXT}, {"count", vk::NUM, 1, 0xFFFF}},
         "prints every line of the decoded binary log received so far that holds TEXT (one word) and, with "
         "and=WORD, WORD as well, once count=N such lines (1 by default) have come in all; fails when fewer "
         "have within the step time"},
        {script_op::LOG_LEVEL,
         "log level",
         {{"MODULE", vk::NUM, 0, 0xFFFF}, {"LEVEL", vk::NUM, 0, 15}},
         {},
         "sets log module MODULE (0xFFFF: every module) to level LEVEL with the log-configuration command "
         "(0x1D003, parameter 1): from then on the image logs that module's records of level LEVEL and above "
         "(6 and above always); no answer"},
        {script_op::CALDB_AREA,
         "caldb area",
         {},
         {},
         "prints the cal DB as it lies now in the host memory lent to the image for it (the memory request's "
         "cal DB segment, where a downloaded cal DB goes and a regeneration writes): the segment's address and "
         "length, then the header words, start and end times, synopsis count and entries as \"wlan up mode=cal\" "
         "prints the pulled cal DB, and each entry's reset time in microseconds; fails when the image was lent "
         "no such segment"},
        {script_op::EXPECT_EVENT,
         "expect event",
         {{"ID", vk::NUM, 0, 0xFFFFFF}},
         {{"timeout", vk::DUR, 1, SCRIPT_MAX_MS}},
         "waits for a WMI event not yet matched by an earlier expect (one that came already counts) whose "
         "decoded fields equal the FIELD=VALUE words given after the ID (each a field of the event's kind: "
         "the kinds and their fields are listed below)"},
        {script_op::AIR_PLACE,
         "air place",
         {{"MAC", vk::MAC}},
         {{"mhz", vk::NUM, 2400, 7125},
          {"bfee", vk::WORD, 0, 0, "su|mu"},
          {"nss", vk::NUM, 1, 8},
          {"ftm", vk::WORD, 0, 0, "responder|initiator|none"},
          {"ranging", vk::WORD, 0, 0, "11az"},
          {"distance", vk::NUM, 0, 1000},
          {"rssi", vk::NUM, 1, 110},
          {"headroom", vk::NUM, 0, 31},
          {"aid", vk::NUM, 1, 2007},
          {"mcs", vk::NUM, 0, 15},
          {"ftm-status", vk::NUM, 1, 3},
          {"ftm-bursts", vk::NUM, 0, 14},
          {"ftm-follow", vk::NUM, 0, 254}},
         "places a station on the air beside the radio (5180 MHz by default): it acknowledges what the image "
         "sends to it and answers its ADDBA Requests; bfee=su or bfee=mu makes it an HE SU or MU beamformee of "
         "nss streams (2 by default) that answers the image's soundings, and a later peer assoc he=1 of it "
         "carries those capabilities; ftm=responder makes it an ASAP FTM responder to the image's FTM requests (ftm-status=N answers with status indication N, 2 incapable or 3 failed, in one FTM that ends the session; ftm-bursts=N with 2^N bursts whatever the request asks; ftm-follow=N makes its FTM of dialog token N follow up the FTM two before it, not the one before); ftm=initiator makes it measure the FTMs the image sends it after its air ftm request and print the distance at the session's end; "
         "ranging=11az makes it an 802.11az responder that answers a ranging NDP Announcement to it with a "
         "Location Measurement Report carrying its times of arrival and departure; distance=M places it M "
         "metres from the radio (0 by default), which delays each frame's time of arrival either way; rssi=N makes "
         "the radio hear it at -N dBm (chains 0 and 1, the second 2 dB lower; 40 by default) and headroom=N gives "
         "its trigger-based answers a UL power headroom of N dB; aid=N gives it association id N, as the image's "
         "Association Response would (a host's peer assoc sends none on the air); mcs=N makes it decode HT, VHT, "
         "HE and EHT rates up to MCS N only, as over a poorer channel: a frame sent to it at a higher MCS gets no "
         "acknowledgement"},
        {script_op::AIR_NULL,
         "air null",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"pm", vk::NUM, 0, 1}, {"tid", vk::NUM, 0, 7}, {"seq", vk::NUM, 0, 4095}, {"retry", vk::NUM, 0, 1}},
         "the placed station MAC sends a null data frame to TO (pm=1: with the Power Management bit, the station "
         "goes to sleep; tid=N: a QoS Null on TID N, a U-APSD station's trigger, with sequence number seq=N (1 by "
         "default) and retry=1 the Retry bit; no answer is waited for)"},
        {script_op::AIR_PSPOLL,
         "air pspoll",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"aid", vk::NUM, 0, 0x3FFF}},
         "the placed station MAC sends the access point TO a PS-Poll carrying its AID (aid=N, 1 by default; no "
         "answer is waited for: a frame it fetches shows with air wait)"},
        {script_op::AIR_ADDBA,
         "air addba",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"tid", vk::NUM, 0, 15}, {"win", vk::NUM, 1, 1024}},
         "the placed station MAC asks its access point TO for a block-ack session on tid (0 by default) with an "
         "ADDBA Request of win buffers (64 by default); the image answers on the air, and the host gets HTT's "
         "block-ack indication once the answer is sent"},
        {script_op::AIR_DELBA,
         "air delba",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"tid", vk::NUM, 0, 15}, {"reason", vk::NUM, 0, 0xFFFF}},
         "the placed station MAC ends its block-ack session on tid (0 by default) with a DELBA as the originator "
         "(reason 37 by default); the host gets HTT's delete indication"},
        {script_op::AIR_DEAUTH,
         "air deauth",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"reason", vk::NUM, 0, 0xFFFF}},
         "the placed access point MAC sends the station TO an unprotected Deauthentication (reason 7 by default)"},
        {script_op::AIR_PASN,
         "air pasn",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {},
         "the placed station MAC runs PASN authentication (algorithm 7) with the vdev of address TO: its first "
         "frame must reach the host (0x7001), the host answers with the second (0x7008, completed with status 0) "
         "and the station's third must reach the host; keys and the result stay the script's (vdev key, pasn status)"},
        {script_op::AIR_FTM,
         "air ftm",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"asap", vk::NUM, 0, 1},
          {"ftms", vk::NUM, 0, 31},
          {"bursts", vk::NUM, 0, 15},
          {"stop", vk::NUM, 0, 1},
          {"seq", vk::NUM, 0, 4095},
          {"format", vk::NUM, 0, 63},
          {"az", vk::NUM, 0, 2},
          {"delta", vk::NUM, 0, 255},
          {"lci", vk::NUM, 0, 1},
          {"civic", vk::NUM, 0, 1}},
         "the placed station MAC asks TO for fine timing measurement with an FTM request: ASAP with asap=1, "
         "ftms=N FTMs (5 by default) in each of 2^N bursts (bursts=N, 0 by default) of 128 ms, in the format and "
         "bandwidth format=N (10 VHT 20 MHz by default, 13 VHT 80 MHz, 19 HE 80 MHz, ...), at least delta=N "
         "x 100 us between FTMs (no preference by default), the responder's LCI with lci=1 and its civic location "
         "with civic=1; stop=1 sends the "
         "stop request instead; sequence number seq=N (1 by default); no answer is waited for; a station placed "
         "with ftm=initiator triggers the bursts that wait for one and prints the distance from the image's FTMs "
         "at the session's end; az=1 sends an 802.11az non-trigger-based request instead (a Ranging Parameters "
         "element of that format with an NTB subelement), after whose accepting answer a station placed with "
         "ftm=initiator runs three sequences (a ranging NDP Announcement every negotiated minimum time, "
         "measured from the image's LMRs), sends its stop and prints the distance; az=2 a trigger-based one (a TB subelement offering ten "
         "availability-window slots of 10 TU)"},
        {script_op::AIR_CBF,
         "air cbf",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"nc", vk::NUM, 0, 7}, {"mu", vk::NUM, 0, 1}},
         "the placed station MAC sends its access point TO an HE compressed beamforming report of Nc index nc "
         "(0 by default; mu=1: MU feedback) without being asked; the MAC hands it to the CBF ring, one CV buffer "
         "per column, and the image's drain logs it (cbf_mimo_ctrl in the binary log)"},
        {script_op::AIR_TWT_SETUP,
         "air twt-setup",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"token", vk::NUM, 0, 255},
          {"flow", vk::NUM, 0, 7},
          {"cmd", vk::WORD, 0, 0, "request|suggest|demand"},
          {"interval", vk::NUM, 1, kU32},
          {"mantissa", vk::NUM, 1, 0xFFFF},
          {"duration", vk::NUM, 256, 65280},
          {"twt", vk::NUM, 0, kU48},
          {"trigger", vk::NUM, 0, 1},
          {"announced", vk::NUM, 0, 1},
          {"broadcast", vk::NUM, 0, 31},
          {"recommend", vk::NUM, 0, 7},
          {"persist", vk::NUM, 0, 255}},
         "the placed station MAC asks its access point TO for an individual TWT agreement with a TWT Setup "
         "(token 1, flow 0, command request by default): a wake interval of interval us (524288 by default) as "
         "mantissa (512 by default) times a power of two, a wake duration of duration us (8192 by default, in "
         "256 us units) and a target wake time twt (0: none); with broadcast=ID it asks instead to join the "
         "broadcast TWT schedule ID (0: a new one) with one broadcast parameter set of recommendation recommend "
         "and persistence persist (0 by default); the image's answer shows on the air"},
        {script_op::AIR_TWT_TEARDOWN,
         "air twt-teardown",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"flow", vk::NUM, 0, 7}, {"all", vk::NUM, 0, 1}},
         "the placed station MAC ends its TWT agreement of flow (all=1: every agreement) with a TWT Teardown"},
        {script_op::AIR_TWT_INFO,
         "air twt-info",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"flow", vk::NUM, 0, 7}, {"size", vk::NUM, 0, 3}, {"next", vk::NUM, 0, kU48}, {"all", vk::NUM, 0, 1}},
         "the placed station MAC sends a TWT Information frame for flow: size 0 (the default) suspends it, "
         "sizes 1, 2 and 3 carry a next TWT of next us in 32, 48 or 64 bits; all=1 for every agreement"},
        {script_op::AIR_WDS,
         "air wds",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}, {"SA", vk::MAC}},
         {},
         "the placed station MAC sends TO a four-address data frame from source address SA (no answer is waited "
         "for; an address the image learns is mapped to MAC's peer over HTT)"},
        {script_op::AIR_DATA,
         "air data",
         {{"MAC", vk::MAC}, {"TO", vk::MAC}},
         {{"count", vk::NUM, 1, 100000}, {"len", vk::NUM, 38, 2048}},
         "the placed station MAC sends its access point TO count data frames (1 by default) of len bytes (100 by "
         "default), each only once the firmware has moved a buffer of \"rx rings\" to the MAC; every frame must "
         "reach the host through its buffers in order, none lost or doubled, while the host reaps and posts "
         "again (each printed)"},
        {script_op::RX_RINGS,
         "rx rings",
         {},
         {{"buffers", vk::NUM, 1, 1024}, {"dest", vk::NUM, 2, 2047}},
         "sets up the host's receive data path: the refill ring of the WMI init (HTT ring 0) gets buffers=N "
         "receive buffers of 2048 bytes (128 by default) and HTT ring 2 a destination ring of dest=N entries (256 "
         "by default)"},
        {script_op::AIR_JOIN,
         "air join",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"BSSID", vk::MAC}},
         {{"mld", vk::MAC},
          {"partner", vk::MAC},
          {"partner_link", vk::NUM, 0, 14},
          {"partner_mhz", vk::NUM, 2400, 7125}},
         "the placed station MAC joins the access point BSSID of vdev VDEV: its authentication and association "
         "requests must reach the host (0x7001), which answers each with a management frame (0x7008) and waits "
         "for its completion; mld=MAC makes it a multi-link station of that MLD address, whose request carries a "
         "Basic Multi-Link element (with partner=MAC, partner_link=N, 1 by default, and partner_mhz=N, 2437 by "
         "default: a per-STA profile of its station on that link)"},
        {script_op::MGMT_DEAUTH,
         "mgmt deauth",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"BSSID", vk::MAC}},
         {{"reason", vk::NUM, 0, 0xFFFF}},
         "the host deauthenticates station MAC from the access point BSSID of vdev VDEV (0x7008, reason 3 by default) "
         "and waits for the "
         "completion"},
        {script_op::MGMT_SEND,
         "mgmt send",
         {{"VDEV", vk::NUM, 0, kU32}, {"KIND", vk::WORD, 0, 0, "auth|assoc|reassoc|action"}},
         {{"mac", vk::MAC}, {"status", vk::NUM, 0, 0xFFFF}, {"aid", vk::NUM, 1, 2007}},
         "answers the first received management request of KIND to the access point of vdev VDEV (from mac=MAC "
         "when given) that no step took yet, or the next to come, through 0x7008, with the frame an access point "
         "daemon sends: an authentication of the next transaction (status 13 for an algorithm other than open "
         "system), an (re)association response with the BSS's capabilities, rates, HT, VHT and HE "
         "capabilities and operation and WMM parameters, association id aid=N (1 by default), an ADDBA or SA "
         "Query Response, or any other action frame returned refused; status=N sets the status; the completion "
         "must say status 0"},
        {script_op::RX_WAIT,
         "rx wait",
         {{"MAC", vk::MAC, 0, 0, nullptr, true}},
         {{"count", vk::NUM, 1, 100000}},
         "waits until count data frames (1 by default) from station MAC (any when left out) have reached the "
         "host through its receive buffers (\"rx rings\" first), printing each frame received with what it "
         "carries (`<< rx data from MAC to MAC: N bytes, buffer B: ARP reply ...`)"},
        {script_op::AIR_AP,
         "air ap",
         {{"MAC", vk::MAC}},
         {{"mhz", vk::NUM, 2400, 7125},
          {"ssid", vk::TEXT},
          {"interval", vk::NUM, 1, 1000},
          {"tim", vk::NUM, 1, 2007},
          {"color", vk::NUM, 0, 63},
          {"color-off", vk::NUM, 0, 1},
          {"csa-chan", vk::NUM, 1, 233},
          {"csa-count", vk::NUM, 0, 255},
          {"csa-mode", vk::NUM, 0, 1},
          {"mbssid", vk::NUM, 1, 8},
          {"profiles", vk::TEXT},
          {"ht", vk::NUM, 0, 1},
          {"intolerant", vk::NUM, 0, 1},
          {"rnr", vk::TEXT},
          {"mld", vk::MAC},
          {"link", vk::NUM, 0, 14},
          {"bigtk", vk::TEXT},
          {"keyid", vk::NUM, 0, 0xFFFF},
          {"ipn", vk::NUM, 0, kU32}},
         "places an access point on the air (2437 MHz, SSID \"air-ap\", 100 TU by default): it beacons while "
         "the radio is on its channel and answers probe requests; with tim=AID its beacons' TIM says it holds "
         "traffic for the station of association id AID; with color=N its beacons carry an HE Operation element "
         "of BSS colour N (color-off=1 sets its colour-disabled bit); with csa-chan=N each beacon announces a switch "
         "to "
         "channel N (csa-count=N beacon intervals away, 0 by default; csa-mode=1 asks the stations to stop "
         "transmitting); with mbssid=N it transmits a multiple-BSSID set of Max BSSID Indicator N whose "
         "non-transmitted BSSIDs are profiles=SSID1,SSID2,... (indexes 1, 2, ...; DTIM period 1, count 0); ht=0 "
         "makes it a non-HT access point (no HT Capabilities or HT Operation element), intolerant=1 sets the 40 "
         "MHz-intolerant bit of its HT Capabilities; rnr=MHZ/BSSID[/SSID[/LINK]],... gives its beacons and probe "
         "responses a Reduced Neighbor Report naming those access points (with an SSID its short SSID, with a "
         "link id their multi-link parameters); mld=MAC a Basic Multi-Link element of that MLD address and its "
         "link=N (0 by default); bigtk=HEX (16 bytes) protects its beacons: each ends with a BIP-CMAC-128 MMIE of "
         "keyid=N (6 by default) whose IPN rises by one per beacon from ipn=N (1 by default; placing it again "
         "with a lower one replays)"},
        {script_op::AIR_CSA,
         "air csa",
         {{"MAC", vk::MAC}},
         {{"count", vk::NUM, 0, 255}, {"mhz", vk::NUM, 2412, 7125}, {"mode", vk::NUM, 0, 1}, {"ecsa", vk::NUM, 0, 1}},
         "the placed access point MAC announces a switch to mhz=M in count=N beacon intervals (mode=1 asks its "
         "stations to stop transmitting): its beacons and probe responses carry a Channel Switch Announcement "
         "(with ecsa=1 also an Extended one, of the channel's operating class) whose count steps down at each "
         "TBTT; at the TBTT the count names it moves to M and beacons there without the announcement"},
        {script_op::AIR_COLOR,
         "air color",
         {{"MAC", vk::MAC}},
         {{"new", vk::NUM, 1, 63}, {"count", vk::NUM, 0, 255}},
         "the placed access point MAC, whose beacons carry a BSS colour (air ap color=N), announces its change "
         "to colour new=N in count=K beacon intervals: its beacons carry a BSS Color Change Announcement whose "
         "count steps down at each TBTT; at the TBTT the count names its HE Operation takes the new colour"},
        {script_op::AIR_SILENCE,
         "air silence",
         {{"MAC", vk::MAC}, {"STATE", vk::WORD, 0, 0, "on|off", true}},
         {},
         "a placed station or access point falls silent (on, the default: no beacons, probe responses or "
         "acknowledgements) or gets its voice back (off)"},
        {script_op::AIR_SCHED_HOLD,
         "air sched-hold",
         {{"STATE", vk::WORD, 0, 0, "on|off", true}},
         {},
         "the hardware scheduler's completions wait (on, the default: its PPDUs still go on the air, but the "
         "firmware sees none of them done, so its queues fill) or are all given, acknowledged, and come at once "
         "again (off)"},
        {script_op::AIR_SCHED_RELEASE,
         "air sched-release",
         {{"COUNT", vk::NUM, 1, 0xFFFFFFFFu}},
         {},
         "gives COUNT of the hardware scheduler's waiting completions, acknowledged, the oldest first (the others "
         "keep waiting, and so do later ones while air sched-hold is on)"},
        {script_op::AIR_HOLD,
         "air hold",
         {{"STATE", vk::WORD, 0, 0, "on|off", true}},
         {{"held", vk::NUM, 1, kU32}},
         "the completions of the frames the MACs hand to the air wait (on, the default: the frames still go on "
         "the air, but the firmware sees none of them done) or go as they come again, the held ones first, "
         "oldest first (off); held=N then waits until at least N completions wait (the MACs' and the packet "
         "generator's)"},
        {script_op::AIR_NOISE,
         "air noise",
         {{"SEG", vk::NUM, 0, 15}, {"BUSY", vk::NUM, 0, 100}},
         {{"own", vk::NUM, 0, 50}},
         "interference on 20 MHz segment SEG of MAC 0's channel: the MAC's busy counter of the segment counts BUSY "
         "percent of the time (0 ends it), and the radio's own transmit and receive own percent each (1 by "
         "default)"},
        {script_op::AIR_CW,
         "air cw",
         {{"MHZ", vk::NUM, 1, 7200}, {"LEVEL", vk::NUM, 0, 110}},
         {},
         "a CW (narrow-band) interferer of -LEVEL dBm on channel MHZ, which the PHY of a MAC on that channel "
         "reads (LEVEL 60: -60 dBm; 110 removes it)"},
        {script_op::AIR_RADAR,
         "air radar",
         {{"MHZ", vk::NUM, 1, 7200}},
         {{"offset", vk::SNUM, 0, 127}, {"chirp", vk::NUM, 0, 1}, {"segment", vk::NUM, 0, 255}},
         "a radar on channel MHZ: the radar detector of the PHY of a MAC tuned to MHZ reports it with the frequency "
         "offset, chirp and segment given (0 each by default) and raises the radar signal of the firmware's real-time "
         "thread"},
        {script_op::AIR_PULSES,
         "air pulses",
         {{"MHZ", vk::NUM, 1, 7200}},
         {{"dur", vk::NUM, 1, 1023},
          {"pri", vk::NUM, 1, 100000000},
          {"count", vk::NUM, 1, 1000},
          {"rssi", vk::NUM, 0, 255},
          {"sidx", vk::SNUM, 0, 1023},
          {"chirp", vk::NUM, 0, 1}},
         "a radar pulse train on channel MHZ: count pulses (18 by default) of dur us (1) every pri us (1428), at "
         "rssi (40), peak sub-carrier index sidx (0) and chirp (0), which the PCSS of the PHY of a MAC tuned to MHZ "
         "writes into the radar ring's PHY-error buffers, raising the ring's interrupt; the firmware's detector "
         "decides whether they are a radar"},
        {script_op::AIR_XTAL_LOCK,
         "air xtal-lock",
         {{"STATE", vk::WORD, 0, 0, "on|off", true}},
         {},
         "whether the radio's crystal locks on the capacitor trims the firmware writes (on, the default) or not "
         "(off: a crystal calibration's start answers that the crystal did not lock)"},
        {script_op::AIR_PHY_ERRORS,
         "air phy-errors",
         {{"PER_MS", vk::NUM, 0, 1000000}},
         {{"sel", vk::NUM, 0, 46}},
         "PHY 0's error counter of statistics selector sel (0, the OFDM errors, by default) counts PER_MS errors "
         "for every millisecond from now on (0 stops it), as a receiver does under noise"},
        {script_op::AIR_PHYDBG_TRIGGER,
         "air phydbg-trigger",
         {{"SEED", vk::NUM, 0, 0xFFFFFFFF}},
         {{"taken", vk::NUM, 0, 1}},
         "a capture trigger reaches PHY 0's debug block: a capture running there fills its four memory banks "
         "with the pattern of SEED, which the crash dump's PHYDBG entry then holds; the air answers whether a "
         "running capture took it (taken=1 or taken=0 fails the step on another answer)"},
        {script_op::AIR_TEMPERATURE,
         "air temperature",
         {{"C", vk::SNUM, 0, 204}},
         {{"valid", vk::NUM, 0, 1}},
         "every temperature sensor of the radio reads C degrees Celsius from now on (valid=0: the sensors hold "
         "no reading), which the transceiver's temperature, the RF front end's set-up and the factory test's "
         "temperature read (ftm utf 11) then follow; waits for the air's answer that the sensors took it"},
        {script_op::AIR_WAIT,
         "air wait",
         {{"MAC", vk::MAC}},
         {{"count", vk::NUM, 1, 1000}, {"frame", vk::WORD, 0, 0, "data|ftm-stop"}},
         "waits until a data frame to MAC has been on the air, or count of them (earlier frames of the run "
         "count): a frame the firmware queued reaches the radio across its threads in its own time; "
         "frame=ftm-stop waits for the image's FTM stop requests to MAC (public action 32, trigger 0) instead"},
        {script_op::AIR_FTM_WAIT,
         "air ftm-wait",
         {{"TO", vk::MAC}},
         {{"ftms", vk::NUM, 1, 1000}},
         "waits until a station placed with ftm=initiator has ranged to TO (its \"== air: ftm range\" line; "
         "earlier ranges of the run count), from ftms=N FTMs when given: a session's later bursts come a burst "
         "period apart on the image's clock, however slowly a loaded machine runs it"},
        {script_op::AIR_UL_WAIT,
         "air ul-wait",
         {{"MAC", vk::MAC}},
         {{"count", vk::NUM, 1, 1000}},
         "waits until a data frame from the placed station MAC (Data or QoS Data carrying a payload, not a "
         "Null) has been on the air, or count of them: the station's uplink data, which a BSRP of the image "
         "finds and a Basic Trigger fetches when the image's polls come; the air reports its frames from the "
         "run's start with --air-pcap, else from the first air ul-wait on"},
        {script_op::AIR_RX_PCAP,
         "air rx-pcap",
         {},
         {{"rssi", vk::NUM, 0, 100}, {"at", vk::NUM, 1, 0xFFFFFFFFFFFFFFFFull}},
         "the air sends each frame of the --rx-pcap capture to the radio as one received PPDU, on the "
         "capture's channel and with the PHY of its radiotap fields (preamble, rate or MCS, streams, width, "
         "guard interval, STBC, LDPC, DCM, beamforming, a bad FCS), at -rssi dBm (40 by default) or the "
         "capture's antenna signals, spaced as the capture's time stamps are (or each after the one before "
         "it on the air when the capture has none), the first at once or when the air's TSF reaches at (µs), "
         "and waits until the firmware reaped the receive status of every PPDU that arrived"},
        {script_op::AIR_PILOT_EVM,
         "air pilot-evm",
         {{"STREAMS", vk::NUM, 0, 255}, {"PILOTS", vk::NUM, 0, 255}},
         {{"db", vk::NUM, 0, 255}, {"step", vk::NUM, 0, 255}, {"symbols", vk::NUM, 0, 0xFFFF}},
         "the air's later received PPDUs with PHY signalling (air rx-pcap) carry a pilot EVM report of STREAMS "
         "streams and PILOTS pilots: in report order (the streams' values alternating) the first pilot's EVM is "
         "db dB (20 by default) and each later one step dB more (0 by default, at most 255), symbols the data "
         "symbols (0 by default); 0 0 ends the reports"},
        {script_op::AIR_ANSWER,
         "air answer",
         {{"MAC", vk::MAC}, {"QUEUE", vk::NUM, 0, 0x7FFFFFFFu}},
         {{"tid", vk::NUM, 0, 7},
          {"trigger", vk::WORD, 0, 0, "bsrp|basic"},
          {"sent", vk::NUM, 0, 0xFFFFFFFFu},
          {"bsr", vk::WORD, 0, 0, "on|off"}},
         "the station MAC answers a Trigger frame (a BSRP one by default, or basic) in a trigger-based PPDU "
         "that names no descriptor of the image: QUEUE bytes queued on TID tid (0 by default) in its QoS "
         "Control, sent bytes of data in a basic trigger's answer (0 by default), and with bsr=on a BSR "
         "A-Control of its whole queue; waits until the firmware reaped the PPDU's receive status"},
        {script_op::AIR_UL_QUEUE,
         "air ul-queue",
         {{"MAC", vk::MAC}, {"TID", vk::NUM, 0, 7}, {"BYTES", vk::NUM, 0, 0x7FFFFFFFu}},
         {{"bsr", vk::WORD, 0, 0, "on|off"}},
         "the placed station MAC holds BYTES for the uplink on TID: once it learned its AID it answers the "
         "image's Basic Triggers naming it with QoS Data of its busiest TID (at most 6000 bytes each, which leave "
         "its queue) and its BSRPs with a QoS Null carrying its Queue Sizes, SIFS after the Trigger; with bsr=on "
         "its answers carry a BSR A-Control of its whole queue"},
        {script_op::SCAN_CHANLIST,
         "scan chanlist",
         {},
         {{"mhz", vk::TEXT, 0, 200}},
         "sends the scan channel list (0x3003): 2412, 2437, 2462, 5180, 5200 and 5240 MHz, or mhz=M1,M2,... "
         "(2400 to 7125; a 6 GHz preferred scanning channel is marked so); the scans that follow ask for these "
         "channels"},
        {script_op::SCAN_START,
         "scan start",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"dwell", vk::NUM, 10, 1000},
          {"rest", vk::NUM, 0, 1000},
          {"flags", vk::NUM, 0, kU32},
          {"ext", vk::NUM, 0, kU32},
          {"hint", vk::TEXT, 0, 200},
          {"discover", vk::TEXT, 0, 200},
          {"mlo", vk::NUM, 0, 1}},
         "scans from vdev VDEV (0x3001, every event type asked for; 60 ms per channel, 20 ms at home by default) "
         "over the channels of the last \"scan chanlist\": prints each scan event, channel-information event and "
         "beacon or probe response heard, then the access points heard; the scan must complete with reason 0; "
         "flags=N and ext=N the scan's control flags and extended flags, hint=MHZ:SSID,... short-SSID hints "
         "(the CRC-32 of each SSID) for 6 GHz channels, discover=M1,... 6 GHz channels of the list scanned only "
         "where a hint or an access point's neighbour report names them, mlo=1 has it send a multi-link probe "
         "to a multi-link device heard again whose neighbour report names links it has not learned"},
        {script_op::PDEV_PARAM,
         "pdev param",
         {{"ID", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {{"pdev", vk::NUM, 0, kU32}},
         "sets device parameter ID (0x4003, pdev 1 by default; no answer)"},
        {script_op::PDEV_SCHED_POLICY,
         "pdev sched-policy",
         {{"POLICY", vk::WORD, 0, 0, "rr|qos"}},
         {{"pdev", vk::NUM, 0, kU32}},
         "chooses how the four access-category transmit queues schedule: round robin or QoS passes "
         "(device parameter 191 = 1 or 2, 0x4003, pdev 1 by default; no answer)"},
        {script_op::PDEV_TXQ_LIMIT,
         "pdev txq-limit",
         {{"AC", vk::NUM, 0, 3}, {"US", vk::NUM, 0, 0xFFFFFF}},
         {{"pdev", vk::NUM, 0, kU32}},
         "limits the transmit time of access category AC's hardware queue to US microseconds (device "
         "parameter 80 = AC << 24 | US, 0x4003, pdev 1 by default; 65535 or more takes the channel's own "
         "limit; no answer)"},
        {script_op::PDEV_ROUTING,
         "pdev routing",
         {{"BITMAP", vk::NUM, 0, kU32}},
         {{"pdev", vk::NUM, 0, kU32},
          {"op", vk::NUM, 0, kU32},
          {"ring", vk::NUM, 0, 31},
          {"meta", vk::NUM, 0, 3},
          {"value", vk::NUM, 0, 0xFFFF}},
         "steers the frames of the routing types in BITMAP (bit 0 ARP, 1 neighbour discovery, 4 DHCP, 8 DNS "
         "over UDP, ...) to host ring RING (0x4029, pdev 1, operation 0 (install) by default; op=1 deletes; "
         "no answer)"},
        {script_op::PDEV_RX_TEST,
         "pdev rx-test",
         unit_test_words({"CMD", vk::NUM, 3, 59}),
         {},
         "runs receive unit-test command CMD with the arguments given (0x1F003, module 0x49, vdev 0, arguments "
         "{CMD, A, ...}; A names the pdev by index): 7 PDEV 1|0 sets or clears the receive test flag, 13 PDEV "
         "1|0 receive filter flag 0x100, 21 PDEV 1|0 MAC filter bit 3, 25 PDEV 1|0 shrinks host ring 1 to one "
         "entry or restores it, 30 PDEV OP TYPE installs (OP 0) or deletes (OP 1) routing type TYPE (0-18) "
         "towards ring 0; no answer"},
        {script_op::PDEV_DISALLOW,
         "pdev disallow",
         [] {
             std::vector<arg_spec> w{{"ENTRY", vk::TEXT}};
             for (int i = 0; i < 7; i++)
                 w.push_back({"ENTRY", vk::TEXT, 0, 0, nullptr, true});
             return w;
         }(),
         {},
         "replaces the BSSID disallow list (0x4038, pdev 1) with up to eight entries BSSID:DELAY[:RSSI] (the "
         "access point's address, its retry delay in ms, an RSSI in dBm; type 5, no threshold); the firmware "
         "logs each entry; no answer"},
        {script_op::UNIT_TEST,
         "unit-test",
         [] {
             std::vector<arg_spec> w{{"MODULE", vk::NUM, 0, 0xFF}, {"VDEV", vk::NUM, 0, kU32}};
             for (const char *name : {"A", "B", "C", "D", "E", "F", "G", "H"})
                 w.push_back({name, vk::NUM, 0, kU32, nullptr, true});
             return w;
         }(),
         {},
         "runs the unit test of module MODULE on vdev VDEV with the arguments given (0x1F003 {VDEV, MODULE, "
         "count}, arguments A, B, ...; no answer): 2 access point power save (logged), 10 station power save "
         "(A 0: inactivity timeout B ms, speculative wake-up C ms; A 1: pattern B, 0-8), 22 nothing, 0x69 the "
         "scheduler's beamforming switches (A 1: option bit 20 from B; A 2: parameter B (0-4) = C; A 3: record "
         "expiry on or off by B), 0x68 and 0x6A-0x6F nothing"},
        {script_op::PDEV_DCS,
         "pdev dcs",
         {{"ENABLE", vk::NUM, 0, kU32}, {"PERIOD", vk::NUM, 0, kU32}},
         {},
         "the WLAN-interference statistics of DCS (0x4021 {ENABLE, PERIOD ms}): with a period, the first device "
         "sends the host a DCS event 0x1D006 of type WLAN (the MAC's counter differences) each period; ENABLE 0 "
         "ends it; no answer"},
        {script_op::DCS_TEST,
         "dcs test",
         {{"CMD", vk::NUM, 0, kU32}, {"A", vk::NUM, 0, kU32, nullptr, true}},
         {{"vdev", vk::NUM, 0, kU32}},
         "runs DCS unit test CMD (0x1F003, module 0x18, vdev 0 by default, arguments {CMD, A}): 1 sends an AWGN "
         "event of segments A, 2 A sets (1) or clears (0) the flag that skips AWGN events, 3 sends an OBSS "
         "event of segments A; no answer"},
        {script_op::SCAN_TEST,
         "scan test",
         unit_test_words({"CMD", vk::NUM, 0, kU32}),
         {{"vdev", vk::NUM, 0, kU32}},
         "runs scan unit test CMD (0x1F003, module 0x9, vdev 0 by default, arguments {CMD, A, ...}): 1 ENABLE "
         "[ID [CLASS]] scan suppression, 2 logs the device channel count, 6 the dwell overrides, 7 WHICH VALUE "
         "[VALUE2] the channel classes, 10 MODE MAX MHZ the host-scan monitor (mode 1 counts visits of MHZ that "
         "heard nothing, 2 visits that heard frames, one case per host scan, MAX cases); no answer"},
        {script_op::VDEV_TEST,
         "vdev test",
         unit_test_words({"CMD", vk::NUM, 0, kU32}),
         {{"vdev", vk::NUM, 0, kU32}},
         "runs the vdev manager's developer test CMD (0x1F003, module 0x4, vdev 0 by default, arguments {CMD, A, "
         "...}) and waits for the value echo: 0 BITMAP EN the null-to-AP bitmap, 1 AC TYPE TH a software retry "
         "threshold (vdev not up), 2 FRAMES AC an aggregation size, 3 4294967295 the per-peer per-TID QoS off, "
         "8 BITMAP [ANCHOR] the multi-link BSS's active links, 15 V the page-fault log switch, 17 US the minimum "
         "request duration, 18 US the channel-switch time, 19 QUOTA [MHZ] the vdev's home-channel quota (the rest "
         "to MHZ), 20 EN multi-channel low latency, 21 WIDTH the vdev's bandwidth; 4, 5, 6, 10, 13, 14, 16 and "
         "above 22 only log the entry"},
        {script_op::WAL_TEST,
         "wal test",
         unit_test_words({"CMD", vk::NUM, 0, kU32}),
         {{"vdev", vk::NUM, 0, kU32}},
         "runs WAL unit-test command CMD (0x1F003, module 0x22, vdev 0 by default, which must exist; arguments "
         "{CMD, A, ...}): 4 THREAD SIGNAL raises a thread signal, 39 ADDR LEN LO [HI] writes memory, 42 "
         "RESUME PDEV MODULE ARG suspends or resumes receive, 57 dumps the address search table, 61 ADDR VALUE "
         "takes an address slot, 63 LEVEL checks a log level, 249 SLOT VALUE sets a monitor slot; no answer"},
        {script_op::PHY_DEBUG,
         "phy debug",
         unit_test_words({"CMD", vk::NUM, 0, kU32}),
         {{"vdev", vk::NUM, 0, kU32}},
         "runs PHY debug command CMD (0x1F003, module 0x43, vdev 0 by default, arguments {CMD, A, ...}): 121 SUB "
         "A B [C] edits the settings sequences (SUB 0 A enables (1) or disables (0) the editor, 1 PROFILE ID "
         "deletes a setting, 2 PROFILE POS ID inserts one, 3 PROFILE ID and 4 PROFILE POS remove an entry); "
         "the others set the PHY's debug overrides or log their dumps (e.g. 13 PHY PPM, 20 [ROW [ADDR VAL]] the "
         "register override list, 45 [PHY [ON TX RX]] the chain-mask override), an unassigned one is logged as "
         "unsupported; no answer"},
        {script_op::PHYDBG,
         "phydbg",
         [] {
             /* The sub-command, then as many words as the firmware's unit-test command carries. */
             static std::vector<std::string> names;
             if (names.empty())
                 for (unsigned i = 1; i < kUnitTestMaxWords; i++)
                     names.push_back("A" + std::to_string(i));
             std::vector<arg_spec> w{{"SUB", vk::NUM, 0, kU32, nullptr, true}};
             for (const std::string &n : names)
                 w.push_back({n.c_str(), vk::NUM, 0, kU32, nullptr, true});
             return w;
         }(),
         {{"vdev", vk::NUM, 0, kU32}},
         "runs PHY debug sub-command SUB with arguments A1, A2, ... (0x1F003, module 0x43, vdev 0 by default, "
         "up to 64 words in all; without SUB the command carries no words); no answer, the decoded log shows "
         "the effect and the PRDD report's lines (SUB 24) come back through the diag channel"},
        {script_op::UT,
         "ut",
         [] {
             /* The module, then as many words as the firmware's unit-test command carries. */
             static std::vector<std::string> names;
             if (names.empty())
                 for (unsigned i = 1; i <= kUnitTestMaxWords; i++)
                     names.push_back("W" + std::to_string(i));
             std::vector<arg_spec> w{{"MODULE", vk::NUM, 0, kU32}};
             for (const std::string &n : names)
                 w.push_back({n.c_str(), vk::SNUM, 0, kU32, nullptr, true});
             return w;
         }(),
         {{"vdev", vk::NUM, 0, kU32}},
         "sends the words W1, W2, ... to unit-test module MODULE (0x1F003 {vdev, MODULE, count}, vdev 0 by default, "
         "up to 64 words; a word with '-' goes as its 32-bit two's complement), then waits "
         "for the value echo, so that the command has run when the next line starts; the decoded log shows its "
         "effect"},
        {script_op::PDEV_QNULL_PEER,
         "pdev qnull-peer",
         {{"MAC", vk::MAC}},
         {{"on", vk::NUM, 0, 1}},
         "makes the scheduler probe peer MAC (known from its HTT peer map) with QoS Nulls: every second "
         "single-user command of the peer on an access-category queue sends a QoS Null in place of its data "
         "(0x1F003, module 0x47, case 1 {1, sw_peer_id}; on=0 turns the probe off; no answer)"},
        {script_op::PDEV_TWT_DBG,
         "pdev twt-dbg",
         {{"VALUE", vk::NUM, 0, 0xFF}},
         {},
         "sets the scheduler's TWT debug switch to VALUE (0 off): the TWT scheduling writes its \"twt_dbg:\" "
         "lines to the log (0x1F003, module 0x47, case 0xB0 {0xB0, VALUE}; no answer)"},
        {script_op::PKTLOG_ENABLE,
         "pktlog enable",
         {},
         {{"pdev", vk::NUM, 0, kU32}, {"events", vk::NUM, 0, kU32}},
         "enables the packet log (0x4004, pdev 1, event list 0x2 by default: the event trace stream; no "
         "answer); the packet-log records that come on pipe 5 are printed"},
        {script_op::PKTLOG_DISABLE,
         "pktlog disable",
         {},
         {{"pdev", vk::NUM, 0, kU32}},
         "disables the packet log (0x4005, pdev 1 by default; no answer)"},
        {script_op::PKTLOG_WAIT,
         "pktlog wait",
         {{"TYPE", vk::NUM, 0, 0xFF}},
         {{"subtype", vk::NUM, 0, 0xFF},
          {"count", vk::NUM, 1, 0xFFFF},
          {"timeout", vk::DUR, 1, SCRIPT_MAX_MS},
          {"aid", vk::NUM, 0, 2007}},
         "waits until count=N packet-log records (1 by default) of type TYPE, and of subtype N with "
         "subtype=N, have come in all since the host started (the records an earlier wait saw count), up to "
         "the step time or timeout=DURATION; with aid=N only uplink power-control records (type 25 subtype 9) "
         "of the user of association id N count; fails saying how many came"},
        {script_op::UMAC_RECOVERY_SETUP,
         "umac-recovery setup",
         {},
         {{"size", vk::NUM, 0, kU32}},
         "places the UMAC recovery's 12-byte shared record in host memory (magic 0xDEADBEEF) and sends its "
         "bus address in the HTT set-up (type 33; size 12 by default); no answer"},
        {script_op::UMAC_RECOVERY_START,
         "umac-recovery start",
         {},
         {{"initiator", vk::NUM, 0, 1}, {"dbg_hang", vk::NUM, 0, 1}},
         "starts a UMAC recovery (HTT type 34, initiator 1 by default); the host acknowledges each handshake "
         "bit the image posts in the shared record (DO_PRE_RESET, DO_POST_RESET_START, "
         "DO_POST_RESET_COMPLETE) and prints it; all three must come"},
        {script_op::PDEV_TEMPERATURE,
         "pdev temperature",
         {},
         {{"pdev", vk::NUM, 0, kU32}},
         "asks for the device's temperature (0x4010); the temperature event (0x4008) must answer"},
        {script_op::PDEV_THERMAL,
         "pdev thermal",
         [] {
             /* The period, then up to five levels of three words each. */
             static std::vector<std::string> names;
             if (names.empty())
                 for (unsigned i = 1; i <= kThermalLevels; i++)
                     for (const char *w : {"LW", "HW", "OFF"})
                         names.push_back(w + std::to_string(i));
             std::vector<arg_spec> w{{"DC", vk::NUM, 0, kU32}};
             for (const std::string &n : names)
                 w.push_back({n.c_str(), n[0] == 'O' ? vk::NUM : vk::SNUM, 0, kU32, nullptr, true});
             return w;
         }(),
         {{"pdev", vk::NUM, 0, kU32},
          {"enable", vk::NUM, 0, 1},
          {"per-event", vk::SNUM, 0, kU32},
          {"levels", vk::NUM, 0, kU32}},
         "configures the thermal throttling of device pdev (1 by default; 0x1D017, no answer): a duty cycle of DC "
         "ms and the levels given, each a low and a high watermark in degrees Celsius and the percentage of "
         "each period transmit is off (LW1 HW1 OFF1, then LW2 HW2 OFF2, ... up to five); enable=0 stops it; "
         "per-event=N asks for the statistics event (0x1D01A) every N periods and whenever the temperature "
         "changes (20 by default, -1: never); levels=N sends N as the level count in place of the levels given. "
         "The level follows the chip's temperature (\"air temperature\"): \"expect event 0x1D01A level=N\" "
         "waits for a move"},
        {script_op::PDEV_CTL_TABLE,
         "pdev ctl-table",
         {{"FILE", vk::PATH}},
         {{"pdev", vk::NUM, 0, kU32}, {"total", vk::NUM, 0, kU32}, {"fragments", vk::NUM, 1, 255}},
         "pushes the CTL block of FILE (or, with FILE \"built\", a block of one 2.4 GHz rule of 17 dB for region "
         "group 0, built with its checksum) to pdev 1 (pdev=) in fragments of 1,524 bytes (0x4015, each with its "
         "header {PHY, sequence, end flag, total length}); total= puts another total length in every header, "
         "fragments=N sends only the first N fragments (the push stays in progress); no answer: the host prints "
         "what it pushed and the image's log tells whether the block loaded"},
        {script_op::PDEV_FEATURE_SET,
         "pdev feature-set",
         {{"BITMAP", vk::HEX, 0, 64, nullptr, true}},
         {{"pdev", vk::NUM, 0, kU32}},
         "asks for the supported feature set (0x404d, pdev 1 by default) with the feature bitmap BITMAP (hex "
         "bytes of its 32-bit words, each word low byte first; without it the command carries no bitmap and "
         "nothing answers); the feature-set event (0x27007) must answer, printed decoded"},
        {script_op::VDEV_SCHED_PROBE,
         "vdev sched-probe",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"mode", vk::NUM, 0, kU32},
          {"cookie", vk::NUM, 0, kU32},
          {"on", vk::NUM, 0, kU32},
          {"off", vk::NUM, 0, kU32},
          {"answer", vk::NUM, 0, 1}},
         "asks an access point vdev for a scheduling-mode probe (0x5037; mode 1, on and off 100 ms by "
         "default); the probe result (0x501C) must answer, printed decoded, unless answer=0 says the image "
         "refuses it"},
        {script_op::VDEV_FILS,
         "vdev fils",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"period", vk::NUM, 0, kU32}, {"host", vk::NUM, 0, 1}},
         "sets an access point vdev's FILS discovery period (0xB011; period in TU, 20 by default, 0 switches "
         "it off; host=1 has the image alert the host instead of sending its own frames); nothing answers"},
        {script_op::VDEV_FD_TMPL,
         "vdev fd-tmpl",
         {{"VDEV", vk::NUM, 0, kU32}, {"BYTES", vk::HEX, 0, 1024}},
         {},
         "gives a vdev the host's FILS discovery frame BYTES (hex pairs) as its template (0x700E), sent as it "
         "is in place of the image's own; nothing answers"},
        {script_op::SVC_CLASS_DISABLE,
         "svc-class disable",
         {{"ID", vk::NUM, 0, kU32}},
         {},
         "disables service class ID (0x49002); nothing answers"},
        {script_op::WMI_STATS,
         "wmi stats",
         {{"BITMAP", vk::NUM, 0, kU32}},
         {{"pdev", vk::NUM, 0, kU32}, {"vdev", vk::NUM, 0, kU32}},
         "asks for device, vdev and peer statistics (0x16001, sections by BITMAP, pdev 1 by default); the report "
         "(0x1d004 events) must end with its last event"},
        {script_op::WMI_CP_STATS,
         "wmi cp-stats",
         {{"BITMAP", vk::NUM, 0, kU32}},
         {{"vdev", vk::NUM, 0, kU32}},
         "asks for control-path statistics (0x1600f, action 1, pdev 1); the response (0x1600e events) must end "
         "with an event without more data"},
        {script_op::WMI_BIGDATA,
         "wmi bigdata",
         {{"VDEV", vk::NUM, 0, kU32}},
         {},
         "asks for the big-data summary of vdev VDEV (0x502a); the summary (0x5016) must answer"},
        {script_op::PDEV_MAC_CONFIG,
         "pdev mac-config",
         {},
         {},
         "sends the MAC configuration (0x401f); its answer (0x4012) must come"},
        {script_op::PDEV_ANI_LEVEL,
         "pdev ani-level",
         {},
         {{"pdev", vk::NUM, 0, kU32}, {"cck", vk::NUM, 0, 1}},
         "asks for the device's OFDM noise-immunity level (0x4018, pdev 1 by default; cck=1: the CCK level, "
         "0x4019, which the image refuses); the level event (0x400d, or 0x400c for CCK) must answer"},
        {script_op::PDEV_CHAN_INFO,
         "pdev chan-info",
         {},
         {{"pdev", vk::NUM, 0, kU32}},
         "asks for the device's BSS channel information (0x402d, pdev 1 by default); the event (0x4019) must "
         "answer, printed with the channel, the noise floor and the totals of the MAC's cycle, busy, transmit, "
         "receive and own-BSS receive time (us) since it started"},
        {script_op::PDEV_FIPS,
         "pdev fips",
         {{"KEY", vk::HEX, 1, 32}, {"DATA", vk::HEX, 1, 256, nullptr, true}},
         {{"pdev", vk::NUM, 0, kU32}, {"engine", vk::NUM, 0, kU32}, {"len", vk::NUM, 0, kU32}},
         "runs DATA (hex, 16 bytes a block; none by default) through the MAC's AES engine under KEY (hex, 16 or "
         "32 bytes) with a FIPS test (0x4017, pdev 1, engine 0 by default; len=N names another data length); the "
         "result (0x400a) must answer, printed decoded with its status and bytes"},
        {script_op::RTT_REQUEST,
         "rtt request",
         {{"VDEV", vk::NUM, 0, 255}, {"MAC", vk::MACS, 1, 10}},
         {{"frame", vk::WORD, 0, 0, "null|qos-null|ftm"},
          {"count", vk::NUM, 1, 255},
          {"report", vk::NUM, 0, 15},
          {"timeout", vk::NUM, 1, 255},
          {"bw", vk::NUM, 0, 3},
          {"preamble", vk::WORD, 0, 0, "legacy|ht|vht|he"},
          {"req", vk::NUM, 0, 0xFFFF},
          {"client", vk::NUM, 0, 1},
          {"freq", vk::NUM, 1, 7125},
          {"dfs", vk::NUM, 0, 1},
          {"asap", vk::NUM, 0, 1},
          {"lci", vk::NUM, 0, 1},
          {"civic", vk::NUM, 0, 1},
          {"bursts", vk::NUM, 0, 15},
          {"duration", vk::NUM, 0, 15},
          {"period", vk::NUM, 0, 0xFFFF},
          {"az", vk::WORD, 0, 0, "ntb|tb"},
          {"secure", vk::NUM, 0, 2},
          {"min", vk::NUM, 0, 0x7FFFFF},
          {"max", vk::NUM, 0, 0xFFFFF},
          {"tb-period", vk::NUM, 0, 96},
          {"tb-duration", vk::NUM, 0, kU32},
          {"chain", vk::NUM, 0, 255},
          {"chain-iter", vk::NUM, 0, 255}},
         "asks the image to range with the peers MAC (',' between, up to 10) from vdev VDEV (0x27001, or 0x27003 "
         "for client=1): QoS Null frames by default, 5 each (count=N), per-frame reports without channel captures (report=1; report=N), a 100 ms "
         "time-out, 20 MHz (bw=N: 0 20 MHz to 3 160 MHz) without HT (preamble=ht|vht|he), request 1 on the vdev's channel (a DFS channel with dfs=1: a beacon must be heard first); an FTM peer (frame=ftm) asks ASAP (asap=1), LCI and "
         "civic requests (lci=1, civic=1), 2^N bursts (bursts=N) of burst-duration code duration=N (11, 128 ms) "
         "every period=N x 100 ms, or 802.11az ranging (az=ntb or az=tb) with security mode secure=N (0 none, 1 "
         "PASN, 2 secure LTF), the times between measurements min=N (100 us, 100 by default) and max=N (10 ms, "
         "100), the TB period tb-period=N (10-TU slots, 10) and TB duration tb-duration=N (100 ms, 20); the "
         "initiator ranges on chain chain=N (0) and, with chain-iter=N, moves to the radio's next transmit chain "
         "after each N frames; every "
         "ranging event (0x27004) prints decoded until the one marked last; client 1's events (0x01027004) stay in "
         "the image, so nothing is waited for"},
        {script_op::RTT_CANCEL,
         "rtt cancel",
         {{"REQ", vk::NUM, 0, 0xFFFF}},
         {{"client", vk::NUM, 0, 1}},
         "cancels ranging request REQ; the cancel answer (0x27004, sub-type 21) must come"},
        {script_op::RTT_WAIT,
         "rtt wait",
         {},
         {},
         "waits for the next ranging report marked last, printing every ranging event (0x27004) decoded until "
         "it comes: the report of a session's later burst, which comes a burst period after the one before"},
        {script_op::RTT_UT,
         "rtt ut",
         [] {
             static std::vector<std::string> names;
             if (names.empty())
                 for (unsigned i = 1; i <= kRttUtMaxWords; i++)
                     names.push_back("W" + std::to_string(i));
             std::vector<arg_spec> w{{"VDEV", vk::NUM, 0, 255}, {"SUB", vk::NUM, 0, kU32}};
             for (const std::string &n : names)
                 w.push_back({n.c_str(), vk::SNUM, 0, kU32, nullptr, true});
             return w;
         }(),
         {},
         "sends the ranging unit test SUB W1 W2 ... for vdev VDEV (0x1F003, module 0x23): 0 {frames, format "
         "(preamble | bandwidth << 3), frame type, report type, burst duration, ASAP, burst exponent, legacy ack[, "
         "request]} ranges with the stored peer on the stored channel and prints its reports until the last; 1 "
         "{mhz, centre 1, centre 2, info, regulatory 1, regulatory 2} stores the channel; 3 {six bytes} the peer; 8 "
         "{request} cancels (its answer must come); 16 {clear, force} the masks every request's control_flag "
         "passes; 17 {six bytes, four key words} a protected ranging peer of that address holding that CCMP key; 18 "
         "{count, D0, D1, D2} the availability window of later TB requests; 20 {sub-type, format, frames, report "
         "type, security, minimum and maximum time, I2R feedback, priority, TB period, TB duration, session "
         "expiry[, request]} an 802.11az request of the stored peer on the stored channel, whose reports print "
         "until the last; 21-26 {value} the 802.11az maxima (transmit and receive STS up to 80 MHz, above 80 MHz, "
         "repetitions); 31 {four words} forces the secure-LTF key, 32 {on, low, high} the secure-LTF counter; 240 the WAL ranging test; the others wait for the echo behind them"},
        {script_op::RTT_CAPS,
         "rtt caps",
         {},
         {{"client", vk::NUM, 0, 1}},
         "asks for the ranging capabilities; the answer (0x27004, sub-type 2) must come"},
        {script_op::RTT_LCI,
         "rtt lci",
         {{"LAT", vk::NUM, 0, kU32}, {"LON", vk::NUM, 0, kU32}, {"ALT", vk::NUM, 0, kU32}},
         {{"client", vk::NUM, 0, 1}},
         "gives the responder its location (latitude, longitude, altitude words); no answer"},
        {script_op::RTT_CIVIC,
         "rtt civic",
         {{"TEXT", vk::TEXT}},
         {{"client", vk::NUM, 0, 1}},
         "gives the responder its civic location TEXT; no answer"},
        {script_op::RTT_RESPONDER,
         "rtt responder",
         {{"VDEV", vk::NUM, 0, 255}, {"STATE", vk::WORD, 0, 0, "on|off"}},
         {{"seconds", vk::NUM, 0, kU32}, {"client", vk::NUM, 0, 1}},
         "enables (for seconds=N, 60 by default) or disables the station responder; the enable's answer "
         "(0x27004, sub-type 19) must come"},
        {script_op::RTT_CONFIG,
         "rtt config",
         {{"PARAM", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {{"bits", vk::NUM, 0, 64}, {"client", vk::NUM, 0, 1}},
         "sets ranging configuration parameter PARAM to VALUE (3: the access point ends its next 802.11az session "
         "right behind the LMR of sequence VALUE, 0 off); no answer"},
        {script_op::RTT_DDMA,
         "rtt ddma",
         {{"MODE", vk::NUM, 0, 15}, {"STATE", vk::WORD, 0, 0, "on|off"}},
         {{"client", vk::NUM, 0, 1}},
         "enables or disables the direct-DMA report configuration of mode MODE; the answer (0x27004, sub-type "
         "23) must come"},
        {script_op::PASN_STATUS,
         "pasn status",
         {{"VDEV", vk::NUM, 0, 255}, {"MAC", vk::MAC}},
         {{"status", vk::NUM, 0, kU32}, {"self", vk::MAC}},
         "tells the image the PASN result of peer MAC (0x14003): status=N (0, success, by default), the own "
         "address self=MAC (the vdev's by default); no answer"},
        {script_op::PASN_DEAUTH,
         "pasn deauth",
         {{"VDEV", vk::NUM, 0, 255}, {"MAC", vk::MAC}},
         {},
         "asks the image to deauthenticate PASN peer MAC (0x14004); no answer"},
        {script_op::DFS_PHYERR_OFFLOAD,
         "dfs phyerr-offload",
         {},
         {{"pdev", vk::NUM, 0, kU32}},
         "switches the DFS PHY-error offload on (0xA005) for pdev=N (1-based; 0, every pdev, by default): the "
         "image reports radar (0xA001) and the end of the channel availability check (0xA002); no answer"},
        {script_op::BA_NEG,
         "ba",
         {{"KIND", vk::WORD, 0, 0, "manual|addba|delba|resp|req"}, {"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}},
         {{"tid", vk::NUM, 0, kU32}, {"reason", vk::NUM, 0, kU32}, {"status", vk::NUM, 0, kU32},
          {"initiator", vk::NUM, 0, 1}},
         "asks the image for a block-ack exchange with peer MAC of vdev VDEV: manual (0x8001) makes its "
         "negotiation manual, addba (0x8002) hands it back to the image, whose next data on tid=N (data udp "
         "tid=N) then first brings the ADDBA Request for that TID, delba (0x8004) a DELBA for tid=N "
         "with reason=N (initiator=1, the default, as originator), resp (0x8005) sets status=N of its next "
         "ADDBA Response, req (0x8006) sends a Block Ack Request for tid=N with the TID's next sequence number "
         "(a TID that carried data); no answer"},
        {script_op::TXBF_CONFIG,
         "txbf config",
         {{"ID", vk::NUM, 0, kU32}, {"VALUE", vk::NUM, 0, kU32}},
         {},
         "sets beamformee configuration parameter ID to VALUE (0x1E003); no answer"},
        {script_op::REGDB_COUNTRY,
         "regdb country",
         {{"COUNTRY", vk::TEXT, 0, 0, nullptr, true}},
         {{"domain", vk::NUM, 0, kU32}, {"pdev", vk::NUM, 0, kU32}, {"type", vk::NUM, 0, kU32}},
         "asks for the regulatory rules of COUNTRY (0x3A004): two letters (US) or a country number, or "
         "domain=N a regulatory domain code (type=N overrides the selector type); pdev=N (1-based, 0 every "
         "pdev by default); answered by the channel list 0x3A001 per pdev"},
        {script_op::AFC_RESPONSE,
         "afc response",
         {},
         {{"request", vk::NUM, 0, kU32},
          {"status", vk::NUM, 0, kU32},
          {"ttl", vk::NUM, 0, kU32},
          {"ranges", vk::TEXT},
          {"channels", vk::TEXT},
          {"pdev", vk::NUM, 0, kU32}},
         "writes an AFC response into the image's AFC memory and sends the AFC command 0x3A005 (server response "
         "ready): request=ID its response id (the request id of the last AFC event by default), status=N the "
         "server response code (0), ttl=S its time to live (86400), ranges=START-END:PSD,... frequency ranges "
         "(MHz, dBm/MHz), channels=CLASS:CFI:EIRP,... channels by operating class (dBm); pdev=N (1); answered "
         "by the AFC power event 0x3A004"},
        {script_op::AFC_RESET,
         "afc reset",
         {},
         {{"pdev", vk::NUM, 0, kU32}},
         "sends the AFC command 0x3A005 reset for pdev=N (1); answered by an AFC request (0x3A004) unless a "
         "query runs"},
        {script_op::AFC_CLEAR,
         "afc clear",
         {},
         {{"pdev", vk::NUM, 0, kU32}},
         "sends the AFC command 0x3A005 clear payload for pdev=N (1); answered by the AFC expiry (0x3A004)"},
        {script_op::DFS_FILTER,
         "dfs filter",
         {{"N", vk::NUM, 1, 4}},
         {},
         "sends DFS filter command N (0xA000 + N: 1 DFS receive on, 2 off, 3 PHY-error filter on, 4 off) for "
         "every pdev; no answer"},
        {script_op::PDEV_DFS_TEST,
         "pdev dfs-test",
         {{"INDEX", vk::NUM, 0, kU32}, {"CMD", vk::NUM, 0, kU32}},
         {},
         "sends the PHY of MAC INDEX the DFS dump word CMD (0x1F003, module 0x2B, case 0): bits 8-15 0x80 with "
         "bits 0-7 a sub-command 0-8 switch the PHY's DFS debug flags (0x8008 toggles the raw-FFT dump); any "
         "other word simulates a radar on the channel of the DFS instance of bits 11-12: bits 3-10 the signed "
         "offset (MHz), bit 2 a chirp; the image's radar event (0xA001) follows when the offload is on"},
        {script_op::TDMA_ADD,
         "tdma add",
         {{"PDEV", vk::NUM, 0, kU32}, {"ID", vk::NUM, 0, 254}},
         {{"start", vk::NUM, 0, kU32},
          {"repeat", vk::NUM, 0, kU32},
          {"duration", vk::NUM, 0, kU32},
          {"interval", vk::NUM, 0, kU32},
          {"mode", vk::NUM, 0, 1},
          {"slots", vk::TEXT}},
         "adds TDMA schedule ID to pdev PDEV (0x4C001): start=S seconds after the MAC's TSF (1), repeat=N times "
         "(0 without end), duration=MS of interval=MS (100 and 1000 by default), mode=1 with the EDCA set-up, "
         "slots=B:H:H,... the four slot entries (a byte and two half-words each); no answer"},
        {script_op::TDMA_REMOVE,
         "tdma remove",
         {{"PDEV", vk::NUM, 0, kU32}},
         {},
         "removes every TDMA schedule of pdev PDEV (0x4C001, schedule word 255); no answer"},
        {script_op::DDMA_RING,
         "ddma ring",
         {{"MODULE", vk::NUM, 0, kU32}},
         {{"pdev", vk::NUM, 0, kU32},
          {"elems", vk::NUM, 0, 1024},
          {"per-event", vk::NUM, 0, kU32},
          {"timeout", vk::NUM, 0, kU32}},
         "lays out a direct-DMA ring of buffers in host memory (64 elements, 1 buffer per event, a 10 ms time-out "
         "and pdev 1 by default), posts its buffers and configures module MODULE with it (0x4034); the answer "
         "(0x401b) must come, printed with its status; the host then checks and reposts every buffer each "
         "release (0x401c) reports"},
        {script_op::VDEV_SPECTRAL,
         "vdev spectral",
         {{"VDEV", vk::NUM, 0, kU32}, {"ACTION", vk::WORD, 0, 0, "enable|trigger|stop|disable"}},
         {{"mode", vk::NUM, 0, kU32}},
         "sends the spectral scan command (0x15002, scan mode 0 by default) of vdev VDEV; the channel information "
         "(0x3002) a trigger sends and the releases (0x401c) that follow are printed decoded"},
        {script_op::FTM_RAW,
         "ftm raw",
         {{"CODE", vk::NUM, 0, kU32}},
         {{"pdev", vk::NUM, 0, kU32}, {"phy", vk::NUM, 0, 15}},
         "sends factory-test TLV2 command CODE with parameters ID=VALUE (a scalar 7, an array 1,2,3 or 0*2122, a "
         "blob as hex pairs) over 0x1D002, in as many test messages as it needs, each but the last acknowledged "
         "(pdev=N adds the pdev structure, phy=N the PHY selector); prints each response decoded, fetching the "
         "further segments of a large one"},
        {script_op::FTM_AWAIT,
         "ftm await",
         {{"NAME", vk::TEXT, 0, kU32}},
         {},
         "waits for the factory-test reply of command NAME (a name or a code) that the image sends later, as a "
         "deferred transmit status, and prints it decoded by name, with any response before it"},
        {script_op::FTM_BDF_READ,
         "ftm bdf-read",
         {{"FILE", vk::PATH}},
         {{"save", vk::PATH}},
         "reads the whole board-data image in 4096-byte pieces (its size from command 105, which also commits its "
         "checksum, the pieces with command 107) and compares it with FILE (\"-\": with nothing); save=PATH also "
         "writes the image read to PATH"},
        {script_op::FTM_BDF_WRITE,
         "ftm bdf-write",
         {{"FILE", vk::PATH}},
         {},
         "writes FILE into the board-data image in 4096-byte pieces (command 169), commits it (105), reads the "
         "image back in pieces (107) and compares it with FILE"},
        {script_op::FTM_TPC_SWEEP,
         "ftm tpc-sweep",
         {{"READINGS", vk::TEXT, 0, 1024}},
         {{"scheme", vk::NUM, 0, 255},
          {"chains", vk::NUM, 0, 0xFFFF},
          {"band", vk::NUM, 0, 255},
          {"phy", vk::NUM, 0, 255},
          {"max", vk::NUM, 1, 100000}},
         "runs a transmit power calibration with the host's power meter: command 1 (tpcCALScheme scheme=0, "
         "ChainMask(User) chains=1, band=0), then answers each point the image asks to measure (response 2) with "
         "command 3 carrying the meter's reading at the point's gain index; READINGS is GAIN:POWER[/POWER...],... "
         "(a gain index's n-th reading is its n-th power, the last one again after; a gain index without one reads "
         "-999); prints each point and ends at response 4 with its value, or when the image asks nothing more, or "
         "after max=N points (200 by default)"},
        {script_op::FTM_CMD,
         "ftm",
         [] {
             /* NAME, then for utf only: the sub-command and the argument words
              * of the generic unit-test command. */
             static std::vector<std::string> names;
             if (names.empty())
                 for (unsigned i = 1; i <= kFtmUtfWords; i++)
                     names.push_back("A" + std::to_string(i));
             std::vector<arg_spec> w{{"NAME", vk::TEXT, 0, kU32}, {"SUB", vk::NUM, 0, 0xFFFF, nullptr, true}};
             for (const std::string &n : names)
                 w.push_back({n.c_str(), vk::NUM, 0, kU32, nullptr, true});
             return w;
         }(),
         {{"pdev", vk::NUM, 0, kU32}, {"phy-sel", vk::NUM, 0, 15}},
         "sends factory-test command NAME (reg-read, reg-write, mem-read, mem-write, tx, dpd-reset, status, "
         "status2, status3, seg-ack, or a code) with its fields by short name or parameter id (addr=0x100, "
         "freq=2437, 54=2437), and prints the decoded reply by name (cmd-status 13: cmd=14 phy=0 status=0), "
         "waiting for it when the command has one; \"ftm utf SUB A1 ...\" is \"ftm utf cmd=SUB args=A1,...\" "
         "(the generic unit-test command: sub-command 9 hands A1 words of A2 ... to the PHY debug dispatcher)"},
        {script_op::PDEV_TPC_STATS,
         "pdev tpc-stats",
         {},
         {{"pdev", vk::NUM, 0, 1}},
         "asks for the transmit-power-control statistics of the device (0x4041, pdev 1 by default); four "
         "statistics events (0x4024) must answer, each printed decoded; the rate powers of events 1 and 2 follow "
         "as runs of equal entries by rate index (\"tpc rate powers pdev 1: 0-3=0x1e1e 4=0x1414 ...\")"},
        {script_op::PDEV_RESTART,
         "pdev restart",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"freq", vk::NUM, 2400, 7125}, {"phymode", vk::NUM, 0, 32}, {"status", vk::NUM, 0, kU32}},
         "moves vdev VDEV to another channel with a multiple vdev restart (0x4028, 5200 MHz and phy mode 12 by "
         "default); the multiple-restart response (0x4023) must say status 0 (or status=N)"},
        {script_op::DATA_ARP,
         "data arp",
         {{"VDEV", vk::NUM, 0, 255}, {"SRC", vk::MAC}, {"DST", vk::MAC}},
         {{"expect", vk::WORD, 0, 0, "drop|exception|reinject|queued|completed"},
          {"reason", vk::NUM, 0, kU32},
          {"target", vk::NUM, 1, 254},
          {"count", vk::NUM, 1, 32},
          {"lost", vk::NUM, 1, 32}},
         "sends an ARP request (for 192.168.1.N with target=N, 20 by default) from SRC to DST through the TCL data "
         "ring (naming DST's peer when HTT mapped it, "
         "else vdev VDEV); its buffer must come back on the release ring as expect says (drop by default; "
         "reason=N also checks the reason code), or with expect=queued stay with the firmware: a frame to vdev "
         "255 follows it and must come back first; count=N sends N requests back to back (targets N, N+1, ...) "
         "before waiting, and each buffer must come back as expect says (not with expect=queued), except the "
         "lost=I-th of the run, which must come back released (the model failing it)"},
        {script_op::DATA_UDP,
         "data udp",
         {{"VDEV", vk::NUM, 0, 255}, {"SRC", vk::MAC}, {"DST", vk::MAC}},
         {{"expect", vk::WORD, 0, 0, "drop|exception|reinject|queued|completed"},
          {"count", vk::NUM, 1, 4096},
          {"lost", vk::NUM, 1, 4096},
          {"tid", vk::NUM, 0, 7}},
         "sends count=N UDP datagrams (5000 -> 5001, 1 by default, up to 4096; with the data ring full it waits "
         "for the TCL to read on) from SRC to DST through the TCL data ring "
         "without the firmware flag (naming DST's peer when HTT mapped it, else vdev VDEV): no TCL rule picks "
         "them, so they wait on the hardware's MSDU queue of DST's peer and TID until the MAC sends them; each "
         "buffer must come back as expect says (completed by default), except the lost=I-th, which must come "
         "back released; tid=N puts them on TID N (0 by default) in the TCL entry; with expect=queued they must stay "
         "on the hardware's queue: a frame to vdev 255 follows them and must come back while none of theirs has"},
        {script_op::DATA_DHCP,
         "data dhcp",
         {{"VDEV", vk::NUM, 0, 255}, {"SRC", vk::MAC}, {"DST", vk::MAC}},
         {{"expect", vk::WORD, 0, 0, "drop|exception|reinject|queued|completed"},
          {"reason", vk::NUM, 0, kU32},
          {"server", vk::NUM, 0, 1}},
         "sends a DHCP datagram (UDP 68 -> 67, or 67 -> 68 with server=1) from SRC to DST through the TCL data "
         "ring, naming DST's peer or vdev VDEV as data arp does; its buffer must come back as expect says (drop "
         "by default; an access point whose vdev parameter 0x26 is 1 returns it as exception reason 4, DHCP "
         "inspection)"},
        {script_op::AIR_BEACONS,
         "air beacons",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"count", vk::NUM, 1, 1000}, {"slots", vk::NUM, 1, 16}},
         "waits for count beacons of access point VDEV on the air (5 by default); with --virtual-clock and the "
         "clock standing (\"clock stop\"), moves the clock one beacon interval at a time: up to 3 steps may come "
         "before the first beacon time, then each step must bring exactly one beacon; slots=N moves each interval "
         "in N equal parts, so that N access points of the MAC beaconing in turn each get their own alert"},
        {script_op::AIR_PROBE,
         "air probe",
         {{"MAC", vk::MAC}},
         {{"ssid", vk::TEXT}},
         "the placed station MAC sends a probe request to everyone (the wildcard SSID, or ssid=TEXT) and waits "
         "for the probe response to it on the air"},
        {script_op::BT_ON,
         "bt on",
         {},
         {{"major", vk::NUM, 0, 255},
          {"minor", vk::NUM, 0, 255},
          {"version", vk::WORD, 0, 0, "MAJ.MIN"},
          {"caps", vk::HEX, 1, 9}},
         "switches the model's Bluetooth controller on as Bluetooth major.minor (9.1 by default; version=MAJ.MIN "
         "gives both, version=MAJ minor 0), asking for WLAN's capabilities and answering with its capability block (caps=HEX, up to "
         "nine bytes, 21 by default: capabilities 0 and 5): from now on it answers the firmware's coex messages, "
         "and every message the firmware sends Bluetooth prints as a \"<- bt gpm\" line"},
        {script_op::BT_OFF, "bt off", {}, {}, "the Bluetooth controller falls silent and Bluetooth sleeps"},
        {script_op::BT_LINK,
         "bt link",
         {{"REMOTE", vk::NUM, 0, 255}},
         {{"profile", vk::WORD, 0, 0, "acl|a2dp|hid|acl_b|hfp|sco|aptx_ll|rvp|le|le_audio"},
          {"type", vk::NUM, 0, 255},
          {"interval", vk::NUM, 0, 0xFFFF},
          {"state", vk::WORD, 0, 0, "up|down"},
          {"role", vk::NUM, 0, 255}},
         "Bluetooth reports its link REMOTE (a link update): the profile (a2dp by default; the names are types "
         "acl 1, a2dp 2, hid 3, acl_b 4, hfp 5, sco 7, aptx_ll 8, rvp 9, le 16, le_audio 18; type=N gives the "
         "profile type as a number), the interval in slots, state up (active, the default) or down and the role"},
        {script_op::BT_LE,
         "bt le",
         {{"REMOTE", vk::NUM, 0, 255}},
         {{"op", vk::NUM, 0, 255},
          {"role", vk::NUM, 0, 255},
          {"interval", vk::NUM, 0, 255},
          {"h1", vk::NUM, 0, 0xFFFF},
          {"h2", vk::NUM, 0, 0xFFFF},
          {"h3", vk::NUM, 0, 0xFFFF}},
         "Bluetooth sends an LE link operation (opcode 0x17) on REMOTE: op (16 create, 22 create with a long "
         "interval, 17/23 update, 18/24 end; 16 by default), the role bits, the interval byte and the three "
         "halfwords h1 to h3"},
        {script_op::BT_STATUS,
         "bt status",
         {{"REMOTE", vk::NUM, 0, 255}},
         {{"op", vk::NUM, 0, 255}, {"state", vk::NUM, 0, 255}, {"kind", vk::NUM, 0, 255}},
         "Bluetooth sends the link status (opcode 0x06) of REMOTE: op (1 a state change of a known link, any "
         "other an activity of link kind kind; 0 by default), the state (1 by default, 0 ends it)"},
        {script_op::BT_ACTIVITY,
         "bt activity",
         {{"ID", vk::NUM, 0, 255}, {"STATE", vk::WORD, 0, 0, "on|off"}},
         {},
         "Bluetooth reports its activity ID on or off (opcode 0x0b)"},
        {script_op::BT_RESET,
         "bt reset",
         {},
         {},
         "Bluetooth restarts: the controller forgets its links and sends its BT reset (opcode 0x19)"},
        {script_op::BT_OVERFLOW,
         "bt overflow",
         {},
         {},
         "Bluetooth reports that its GPM queue overflowed (opcode 0x1a)"},
        {script_op::BT_CAL,
         "bt cal",
         {},
         {},
         "Bluetooth asks WLAN for its calibration (calibration request, GPM type 0); the firmware's grant prints as "
         "a \"<- bt gpm 0x04\" line"},
        {script_op::BT_ASD,
         "bt asd",
         {{"STATUS", vk::NUM, 0, 255}},
         {},
         "Bluetooth sends its antenna-sharing status byte STATUS (opcode 0x41)"},
        {script_op::BT_LEVEL,
         "bt level",
         {{"REMOTE", vk::NUM, 0, 255}, {"LEVEL", vk::NUM, 0, 255}},
         {},
         "Bluetooth reports the RSSI level LEVEL of its link REMOTE (opcode 0x33)"},
        {script_op::BT_GPM,
         "bt gpm",
         {{"TYPE", vk::NUM, 0, 255}, {"OPCODE", vk::NUM, 0, 255}, {"HEX", vk::HEX, 0, 10, nullptr, true}},
         {},
         "Bluetooth sends any GPM: its type, opcode and up to ten payload bytes as hex pairs (zeros after)"},
        {script_op::BT_EXPECT,
         "bt expect",
         {{"OPCODE", vk::NUM, 0, 255}},
         {{"timeout", vk::DUR, 1, SCRIPT_MAX_MS}},
         "waits for a coex GPM (type 0x0c) of OPCODE the firmware sent Bluetooth, not matched by an earlier "
         "expect (one that came already counts), whose decoded fields equal the FIELD=VALUE words given after "
         "the opcode (the names of its \"<- bt gpm\" line)"},
        {script_op::BT_SCHED,
         "bt sched",
         {{"ENTRY", vk::NUM, 0, 16}},
         {{"start", vk::NUM, 0, 0xFFFFFF},
          {"len", vk::NUM, 0, 0xFFFF},
          {"period", vk::NUM, 0, 0xFFFFFF},
          {"prio", vk::NUM, 0, 255}},
         "Bluetooth schedules activity ENTRY: its scheduled-activity message (opcode 8, on with a length, off "
         "without) and the scheduling entries the coex block's scheduling interrupt hands the firmware, start "
         "microseconds from now on the MAC's TSF, len long, every period microseconds over the next 40 ms, at "
         "priority prio (100 by default)"},
        {script_op::CLOCK_STOP,
         "clock stop",
         {},
         {},
         "with --virtual-clock: the image's clock stands until \"clock run\" (\"air beacons\" moves it)"},
        {script_op::CLOCK_RUN,
         "clock run",
         {},
         {},
         "with --virtual-clock: the image's clock moves with real time again"},
        {script_op::CLOCK_STEP,
         "clock step",
         {{"VDEV", vk::NUM, 0, kU32}},
         {{"count", vk::NUM, 1, 1000}},
         "with --virtual-clock and the clock standing: moves it count beacon intervals of access point VDEV (1 "
         "by default), one at a time, whatever comes on the air, and tells how many beacons of VDEV the air "
         "reported (it reports each with its completion)"},
        {script_op::SLEEP,
         "sleep",
         {{"DURATION", vk::DUR, 0, SCRIPT_MAX_MS, nullptr, true}},
         {},
         "waits, printing what arrives (without a duration: --seconds; on the moving virtual clock, the "
         "duration on the image's clock, at most four times as long on the host's)"},
        {script_op::PDEV_DPD_STATUS,
         "pdev dpd-status",
         {},
         {{"pdev", vk::NUM, 0, kU32}},
         "asks for the device's DPD status (0x4043, pdev 1 by default); the DPD status event (0x4025) must "
         "answer: valid once the PHY's DPD tables are trained"},
        {script_op::CFR_FILTER,
         "cfr filter",
         {},
         {{"pdev", vk::NUM, 0, kU32},
          {"type", vk::NUM, 0, kU32},
          {"interval", vk::NUM, 0, kU32},
          {"duration", vk::NUM, 0, kU32},
          {"bitmap", vk::NUM, 0, kU32},
          {"group", vk::NUM, 0, kU32},
          {"mask", vk::NUM, 0, kU32},
          {"ta", vk::MAC},
          {"ra", vk::MAC},
          {"bwnss", vk::NUM, 0, kU32},
          {"mgmt", vk::NUM, 0, kU32},
          {"ctrl", vk::NUM, 0, kU32},
          {"data", vk::NUM, 0, kU32}},
         "sets the CFR capture filter (0x44001) of pdev=N (1-based; 0, the active MAC, by default): type=N "
         "(0 withdraws the filter), interval=N, duration=N, bitmap=N of filter groups and, with group=ID, one "
         "filter group with valid mask=N, ta=MAC, ra=MAC (masks all ones), bwnss=N and the mgmt, ctrl and "
         "data subtype filters; no answer"},
        {script_op::PEER_CFR,
         "peer cfr",
         {{"VDEV", vk::NUM, 0, kU32}, {"MAC", vk::MAC}, {"REQUEST", vk::WORD, 0, 0, "on|off"}},
         {{"period", vk::NUM, 0, kU32}, {"bw", vk::NUM, 0, kU32}, {"method", vk::NUM, 0, kU32}},
         "starts (on) or stops (off) CFR captures of peer MAC of vdev VDEV (0x601A): every period=MS (0, one "
         "capture, by default) with capture method=N and bandwidth bw=N; the image logs the request's status; "
         "no answer"},
        {script_op::AIR_TWT_AWAKE,
         "air twt-awake",
         {{"MAC", vk::MAC}, {"STATE", vk::WORD, 0, 0, "on|off", true}},
         {},
         "a placed station with TWT agreements keeps acknowledging what is sent to it while it sleeps outside "
         "their service periods (on, the default; each such frame is still counted and printed as a \"sent to "
         "a sleeping station\" line), or loses it again (off)"},
    };
    return t;
}

bool parse_num(const std::string &s, uint64_t &v)
{
    if (s.empty() || s.size() > 20)
        return false;
    size_t i = 0;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    v = 0;
    for (; i < s.size(); i++) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        if (v > (0xFFFFFFFFFFFFull - (uint64_t)d) / (uint64_t)base)
            return false;  // larger than any value a command takes
        v = v * (uint64_t)base + (uint64_t)d;
    }
    return true;
}

bool parse_mac(const std::string &s, uint8_t mac[6])
{
    if (s.size() != 17)
        return false;
    for (int i = 0; i < 6; i++) {
        uint64_t v;
        if ((i < 5 && s[i * 3 + 2] != ':') || !parse_num("0x" + s.substr((size_t)i * 3, 2), v))
            return false;
        mac[i] = (uint8_t)v;
    }
    return true;
}

bool parse_dur(const std::string &s, uint64_t &ms, std::string &why)
{
    size_t unit = s.find_first_not_of("0123456789");
    if (unit == 0 || unit == std::string::npos) {
        why = unit == std::string::npos ? "a duration needs a unit (ms or s)" : "not a duration";
        return false;
    }
    uint64_t v;
    if (!parse_num(s.substr(0, unit), v)) {
        why = "not a duration";
        return false;
    }
    std::string u = s.substr(unit);
    if (u == "ms")
        ms = v;
    else if (u == "s" && v <= SCRIPT_MAX_MS)
        ms = v * 1000;
    else if (u == "s")
        ms = SCRIPT_MAX_MS + 1;
    else {
        why = "unknown unit \"" + u + "\" (ms or s)";
        return false;
    }
    return true;
}

bool word_allowed(const char *words, const std::string &w)
{
    std::string list = words;
    size_t at = 0;
    while (at <= list.size()) {
        size_t bar = list.find('|', at);
        if (list.substr(at, bar == std::string::npos ? std::string::npos : bar - at) == w)
            return true;
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    return false;
}

bool parse_value(const arg_spec &a, const std::string &s, script_value &v, std::string &why)
{
    const std::string what = std::string(a.name);
    switch (a.kind) {
    case vk::NUM:
        if (!parse_num(s, v.num)) {
            why = what + ": not a number: \"" + s + "\"";
            return false;
        }
        break;
    case vk::SNUM: {
        const bool neg = !s.empty() && s[0] == '-';
        uint64_t mag = 0;
        if (!parse_num(neg ? s.substr(1) : s, mag)) {
            why = what + ": not a number: \"" + s + "\"";
            return false;
        }
        if (mag > a.max) {
            why = what + ": " + s + " is outside -" + std::to_string(a.max) + ".." + std::to_string(a.max);
            return false;
        }
        v.num = neg ? (uint64_t)(-(int64_t)mag) : mag;
        return true;
    }
    case vk::DUR:
        if (!parse_dur(s, v.num, why)) {
            why = what + ": " + why + ": \"" + s + "\"";
            return false;
        }
        break;
    case vk::MAC:
        if (!parse_mac(s, v.mac)) {
            why = what + ": not a MAC address (aa:bb:cc:dd:ee:ff): \"" + s + "\"";
            return false;
        }
        return true;
    case vk::WORD:
        if (!word_allowed(a.words, s)) {
            why = what + ": \"" + s + "\" is not one of " + a.words;
            return false;
        }
        v.word = s;
        return true;
    case vk::HEX: {
        const bool digits =
            std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit((unsigned char)c) != 0; });
        if (!digits || s.size() % 2 != 0 || s.size() / 2 < a.min || s.size() / 2 > a.max) {
            why = what + ": not " + std::to_string(a.min) + " to " + std::to_string(a.max) + " bytes of hex pairs: \"" +
                  s + "\"";
            return false;
        }
        v.word = s;
        return true;
    }
    case vk::MACS: {
        /* One to four addresses, ',' between; a..b in max. */
        size_t at = 0;
        v.macs.clear();
        while (true) {
            const size_t comma = s.find(',', at);
            const std::string one = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            std::array<uint8_t, 6> m{};
            if (!parse_mac(one, m.data())) {
                why = what + ": not a MAC address (aa:bb:cc:dd:ee:ff): \"" + one + "\"";
                return false;
            }
            v.macs.push_back(m);
            if (v.macs.size() > a.max) {
                why = what + ": at most " + std::to_string(a.max) + " addresses";
                return false;
            }
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        return true;
    }
    case vk::PATH:
        if (s.empty() || s.size() > 255) {
            why = what + ": a path of 1 to 255 characters";
            return false;
        }
        v.word = s;
        return true;
    case vk::TEXT: {
        /* 32 characters unless the argument names a longer limit. */
        const size_t limit = a.max > 32 && a.max < 0xFFFFFFFFu ? (size_t)a.max : 32;
        if (s.empty() || s.size() > limit) {
            why = what + ": 1 to " + std::to_string(limit) + " characters";
            return false;
        }
        v.word = s;
        return true;
    }
    }
    if (v.num < a.min || v.num > a.max) {
        why = what + ": " + s + " is outside " + std::to_string(a.min) + ".." + std::to_string(a.max) +
              (a.kind == vk::DUR ? " ms" : "");
        return false;
    }
    return true;
}

/* An "expect event" field: a field of the event kind, its value a MAC
 * address or a (signed, for a signed field) 32-bit number. */
bool event_field_value(uint64_t id, const std::string &key, const std::string &s, script_value &v, std::string &why)
{
    char idt[16];
    snprintf(idt, sizeof idt, "0x%llx", static_cast<unsigned long long>(id));
    const event_kind_spec *k = event_kind_of(static_cast<uint32_t>(id));
    if (k == nullptr) {
        why = std::string("event ") + idt + " has no decoded fields (no field \"" + key + "\" to compare)";
        return false;
    }
    const event_field_spec *f = event_field_of(*k, key);
    if (f == nullptr) {
        why = std::string("event ") + idt + " (" + k->what + ") has no field \"" + key +
              "\" (its fields: " + event_field_names(*k) + ")";
        return false;
    }
    if (f->kind == event_field_kind::MAC) {
        if (!parse_mac(s, v.mac)) {
            why = key + ": not a MAC address (aa:bb:cc:dd:ee:ff): \"" + s + "\"";
            return false;
        }
        return true;
    }
    const bool neg = f->kind == event_field_kind::SIGNED && !s.empty() && s[0] == '-';
    uint64_t n = 0;
    if (!parse_num(neg ? s.substr(1) : s, n)) {
        why = key + ": not a number: \"" + s + "\"";
        return false;
    }
    if (n > (neg ? 0x80000000u : kU32)) {
        why = key + ": " + s + " is outside the field's 32 bits";
        return false;
    }
    v.num = neg ? static_cast<uint64_t>(-static_cast<int64_t>(n)) : n;
    return true;
}

std::string usage_of(const op_spec &o)
{
    std::string u = o.name;
    for (const arg_spec &a : o.pos) {
        std::string n = a.kind == vk::WORD ? a.words : a.name;
        u += a.optional ? " [" + n + "]" : " " + n;
    }
    for (const arg_spec &k : o.keys) {
        std::string v = k.kind == vk::NUM || k.kind == vk::SNUM   ? "N"
                        : k.kind == vk::MAC || k.kind == vk::MACS ? "MAC"
                        : k.kind == vk::DUR                       ? "DURATION"
                        : k.kind == vk::HEX                       ? "HEX"
                        : k.kind == vk::WORD                      ? k.words
                                                                  : "TEXT";
        u += " [" + std::string(k.name) + "=" + v + "]";
    }
    return u;
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> w;
    size_t at = 0;
    while (at < line.size()) {
        size_t s = line.find_first_not_of(" \t", at);
        if (s == std::string::npos)
            break;
        if (line[s] == '#')
            break;
        size_t e = line.find_first_of(" \t", s);
        w.push_back(line.substr(s, e == std::string::npos ? std::string::npos : e - s));
        at = e == std::string::npos ? line.size() : e;
    }
    return w;
}

}  // namespace

uint64_t script_cmd::num(const std::string &key, uint64_t def) const
{
    auto it = opts.find(key);
    return it == opts.end() ? def : it->second.num;
}

const uint8_t *script_cmd::mac(const std::string &key, const uint8_t *def) const
{
    auto it = opts.find(key);
    return it == opts.end() ? def : it->second.mac;
}

std::string script_cmd::word(const std::string &key, const std::string &def) const
{
    auto it = opts.find(key);
    return it == opts.end() ? def : it->second.word;
}

bool script_parse_line(const std::string &line, unsigned number, std::optional<script_cmd> &out, std::string &why)
{
    out.reset();
    std::string l = line;
    if (!l.empty() && l.back() == '\r')
        l.pop_back();
    if (l.size() > SCRIPT_MAX_LINE) {
        why = "line longer than " + std::to_string(SCRIPT_MAX_LINE) + " characters";
        return false;
    }
    for (unsigned char c : l)
        if ((c < 0x20 && c != '\t') || c >= 0x7F) {
            why = "a character that is not printable";
            return false;
        }
    std::vector<std::string> w = split(l);
    if (w.empty())
        return true;
    int image = -1;
    if (w[0][0] == '@') {
        const std::string n = w[0].substr(1);
        if (n.size() != 1 || n[0] < '0' || n[0] >= '0' + SCRIPT_MAX_IMAGES) {
            why = "\"" + w[0] + "\": an image is @0 to @" + std::to_string(SCRIPT_MAX_IMAGES - 1);
            return false;
        }
        image = n[0] - '0';
        w.erase(w.begin());
        if (w.empty()) {
            why = "\"@" + n + "\" without a command";
            return false;
        }
    }
    const op_spec *op = nullptr;
    size_t used = 0;
    std::string firsts;
    for (const op_spec &o : table()) {
        std::vector<std::string> name = split(o.name);
        if (name[0] != w[0]) {
            if (firsts.find(name[0]) == std::string::npos)
                firsts += (firsts.empty() ? "" : ", ") + name[0];
            continue;
        }
        if (name.size() == 1 || (w.size() > 1 && w[1] == name[1])) {
            op = &o;
            used = name.size();
            break;
        }
    }
    if (op == nullptr) {
        std::string same;
        for (const op_spec &o : table())
            if (split(o.name)[0] == w[0])
                same += std::string(same.empty() ? "" : ", ") + o.name;
        if (!same.empty())
            why = "unknown " + w[0] + " command" + (w.size() > 1 ? " \"" + w[1] + "\"" : "") + " (" + same + ")";
        else
            why = "unknown command \"" + w[0] + "\" (commands: " + firsts + ")";
        return false;
    }
    script_cmd c;
    c.line = number;
    c.image = image;
    c.op = op->op;
    c.name = op->name;
    for (const std::string &t : w)
        c.text += (c.text.empty() ? "" : " ") + t;
    size_t npos = 0;
    for (size_t i = used; i < w.size(); i++) {
        const std::string &t = w[i];
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            if (!c.opts.empty()) {
                why = "argument \"" + t + "\" after an option (usage: " + usage_of(*op) + ")";
                return false;
            }
            if (npos >= op->pos.size()) {
                why = "too many arguments from \"" + t + "\" (usage: " + usage_of(*op) + ")";
                return false;
            }
            script_value v;
            if (!parse_value(op->pos[npos], t, v, why))
                return false;
            c.args.push_back(v);
            npos++;
            continue;
        }
        std::string key = t.substr(0, eq), val = t.substr(eq + 1);
        const arg_spec *spec = nullptr;
        for (const arg_spec &k : op->keys)
            if (key == k.name)
                spec = &k;
        if (spec == nullptr && op->op == script_op::EXPECT_EVENT) {
            if (c.opts.count(key)) {
                why = "option \"" + key + "\" given twice";
                return false;
            }
            if (c.args.empty()) {
                why = "ID missing before \"" + key + "\" (usage: " + usage_of(*op) + ")";
                return false;
            }
            script_value v;
            if (!event_field_value(c.args[0].num, key, val, v, why))
                return false;
            c.opts[key] = v;
            continue;
        }
        if (spec == nullptr && op->op == script_op::BT_EXPECT) {
            if (c.args.empty()) {
                why = "OPCODE missing before \"" + key + "\" (usage: " + usage_of(*op) + ")";
                return false;
            }
            if (!host::bt_gpm_has_field((uint8_t)c.args[0].num, key)) {
                why = "the GPM of opcode " + std::to_string(c.args[0].num) + " has no field \"" + key + "\"";
                return false;
            }
            if (c.opts.count(key)) {
                why = "field \"" + key + "\" given twice";
                return false;
            }
            static const arg_spec field_value = {"FIELD", vk::SNUM, 0, kU32};
            script_value v;
            if (!parse_value(field_value, val, v, why))
                return false;
            c.opts[key] = v;
            continue;
        }
        if (op->op == script_op::BT_ON && key == "version") {
            /* MAJ.MIN, or MAJ alone with minor 0. */
            const size_t dot = val.find('.');
            uint64_t major = 0, minor = 0;
            if (!parse_num(val.substr(0, dot), major) ||
                (dot != std::string::npos && !parse_num(val.substr(dot + 1), minor)) || major > 255 || minor > 255) {
                why = "version: not MAJ.MIN with each 0 to 255: \"" + val + "\"";
                return false;
            }
            if (c.opts.count(key)) {
                why = "option \"" + key + "\" given twice";
                return false;
            }
            script_value v;
            v.num = major << 8 | minor;
            c.opts[key] = v;
            continue;
        }
        if (spec == nullptr && op->op == script_op::FTM_CMD) {
            uint32_t code = 0, id = 0;
            host::tlv2_parm parm;
            if (c.args.empty()) {
                why = "NAME missing before \"" + key + "\" (usage: " + usage_of(*op) + ")";
                return false;
            }
            if (!host::ftm_cmd_code(c.args[0].word, code, &why) || !host::ftm_field_id(code, key, id, &why))
                return false;
            if (c.opts.count(key)) {
                why = "field \"" + key + "\" given twice";
                return false;
            }
            if (!host::tlv2_parm_parse(id, val, parm, &why))
                return false;
            script_value v;
            v.word = val;
            c.opts[key] = v;
            continue;
        }
        if (op->op == script_op::WLAN_UP && key == "host-mac" && val == "none") {
            if (c.opts.count(key)) {
                why = "option \"" + key + "\" given twice";
                return false;
            }
            script_value v;
            v.word = val;
            c.opts[key] = v;
            continue;
        }
        if (op->op == script_op::WLAN_UP && key == "mode" && (val == "ftm" || val == "mission" || val == "cal")) {
            script_value v;
            v.num = val == "ftm" ? 1u : val == "cal" ? 7u : 0u;
            c.opts[key] = v;
            continue;
        }
        if (spec == nullptr && op->op == script_op::FTM_RAW && !key.empty() && key.size() <= 5 &&
            std::all_of(key.begin(), key.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            host::tlv2_parm parm;
            if (c.opts.count(key)) {
                why = "parameter \"" + key + "\" given twice";
                return false;
            }
            if (!host::tlv2_parm_parse((uint32_t)std::stoul(key), val, parm, &why))
                return false;
            script_value v;
            v.word = val;
            c.opts[key] = v;
            continue;
        }
        /* wmi init: wN=VALUE sets resource word N (1 to 83) as it is. */
        static const arg_spec res_word = {"wN", vk::NUM, 0, kU32};
        if (spec == nullptr && op->op == script_op::WMI_INIT && key.size() >= 2 && key.size() <= 3 && key[0] == 'w' &&
            std::all_of(key.begin() + 1, key.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            const unsigned long n = std::stoul(key.substr(1));
            if (n < 1 || n > 83 || key[1] == '0') {
                why = "resource word \"" + key + "\": words w1 to w83 are the host's";
                return false;
            }
            spec = &res_word;
        }
        if (spec == nullptr) {
            why = "unknown option \"" + key + "\" (usage: " + usage_of(*op) + ")";
            return false;
        }
        if (c.opts.count(key)) {
            why = "option \"" + key + "\" given twice";
            return false;
        }
        script_value v;
        if (!parse_value(*spec, val, v, why))
            return false;
        c.opts[key] = v;
    }
    for (size_t i = npos; i < op->pos.size(); i++)
        if (!op->pos[i].optional) {
            why = std::string(op->pos[i].name) + " missing (usage: " + usage_of(*op) + ")";
            return false;
        }
    out = std::move(c);
    return true;
}

bool script_parse(const std::string &text, std::vector<script_cmd> &out, script_error &err)
{
    out.clear();
    unsigned number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        number++;
        std::optional<script_cmd> c;
        std::string why;
        if (!script_parse_line(line, number, c, why)) {
            err = {number, line.substr(0, SCRIPT_MAX_LINE), why};
            return false;
        }
        if (c)
            out.push_back(std::move(*c));
    }
    return true;
}

std::string script_help()
{
    std::string h;
    for (const op_spec &o : table())
        h += "  " + usage_of(o) + "\n      " + o.what + "\n";
    h += "\nThe fields of the events (\"expect event ID FIELD=VALUE\", and --json's \"fields\"):\n";
    for (const event_kind_spec &k : event_kinds()) {
        char idt[16];
        snprintf(idt, sizeof idt, "0x%x", k.id);
        h += "    " + std::string(idt) + " " + k.what + ": " + event_field_names(k) + "\n";
    }
    return h;
}

}  // namespace host
