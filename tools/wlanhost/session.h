/*
 * The host driver's side of the conversation with an image, one step at a
 * time: what each scenario command does on the wire, and whether the image
 * answered as it should.
 *
 * A step sends its request or command, prints it, waits for its answer
 * (what arrives first prints as it passes) and checks it: the firmware
 * service's result word, the WMI event's status, the field a command must
 * find.  It returns a step_result: passed, or failed with why (no answer
 * within the step time, an error status, a link that ended).  Nothing here
 * decides what happens next; the runner does.
 *
 * Every WMI event the host receives prints once as it arrives ("<- wmi
 * event ...", then its decoded lines) and joins the event history that
 * "expect event" searches; the binary log's events go to the log collector
 * instead of the screen (a buffer prints as one line with its record count,
 * an empty push is only counted).
 *
 * Runs on one thread (the conversation's); the main thread may end the link
 * at any time (link shutdown), after which every wait returns at once and
 * the step fails.
 */
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/bt_gpm.h"
#include "host/ce_host.h"
#include "host/data_ring_host.h"
#include "host/dbglog_sink.h"
#include "host/ftm_host.h"
#include "host/host_script.h"
#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/pktlog_host.h"
#include "host/rx_ring_host.h"
#include "host/svc_link.h"
#include "host/umac_recovery_host.h"
#include "host/wlan_bss_ies.h"
#include "host/wlan_ml_ie.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_atf.h"
#include "host/wmi_host_coex.h"
#include "host/wmi_host_ddma.h"
#include "host/wmi_host_keepalive.h"
#include "host/wmi_host_obss.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_powersave.h"
#include "host/wmi_host_rtt.h"
#include "host/wmi_host_svc_class.h"
#include "host/wmi_host_thermal.h"
#include "host/wmi_host_ul_trig.h"
#include "host/wmi_host_vdev.h"
#include "host/wmi_host_vdev_misc.h"
#include "hostlink/hostlink.h"
#include "tools/wlanhost/air_join.h"
#include "tools/wlanhost/air_socket.h"
#include "tools/wlanhost/console.h"
#include "tools/wlanhost/event_fields.h"
#include "tools/wlanhost/options.h"
#include "tools/wlanhost/vclock.h"

namespace wlanhost {

struct step_result {
    bool ok = true;
    std::string why;
    static step_result pass() { return {}; }
    static step_result fail(std::string w) { return {false, std::move(w)}; }
};

class session {
public:
    session(hostlink::peer &link, const options &o, console &con, vclock &clk);
    ~session();

    /* How long a step waits for an answer: --timeout, or for ever (a day)
     * under --gdb. */
    int step_ms() const { return step_ms_; }

    /* Firmware service bring-up, then HTC: pipes, the WMI services and
     * HTT, set-up complete; then the service-ready events. */
    /* caldata, when not empty, is downloaded after the board data as the
     * calibration data (type 1). */
    /* host_mac: the address the host gives over the firmware service
     * before the mode step (none: the host gives none). */
    /* refused_with, when not 0: the mode request must be refused with that
     * error code, and the step ends there. */
    step_result wlan_up(const std::vector<uint8_t> &bdf, uint32_t mode = 0, const std::vector<uint8_t> &caldata = {},
                        const std::optional<std::array<uint8_t, 6>> &host_mac = default_host_mac(),
                        uint32_t refused_with = 0);
    /* The address the host gives unless told otherwise (02:0a:f5:10:20:30). */
    static std::array<uint8_t, 6> default_host_mac();
    step_result wlan_down();
    /* The shutdown request (0x43); WLAN stays as it was. */
    step_result wlan_shutdown();
    /* With wait, a first word other than want is read again until it is
     * want, for at most the step time. */
    step_result fw_read(uint32_t offset, uint32_t type, uint32_t len, std::optional<uint32_t> want, bool wait = false);
    step_result fw_write(uint32_t offset, uint32_t type, uint32_t value);
    /* --caldb's file as calibration file 1 (0x27). */
    step_result caldb_download();
    step_result caldb_area_download();
    /* The hardware trace over the firmware service (session_trace.cpp). */
    step_result trace_cfg(const std::string &path);
    step_result trace_start();
    step_result trace_stop(uint64_t mask);
    step_result wmi_echo(uint32_t value);
    /* Command id with data as given (no TLV of this host's). */
    step_result wmi_raw(uint32_t id, const std::vector<uint8_t> &data);
    /* peer_fmt: the HTT peer map format in bits 4-7, the unmap format in
     * bits 0-3; soc_opt: bits 0-2 of the resource word WMI_RES_FLAGS2. */
    step_result wmi_init(uint32_t vdevs, uint32_t peers, uint32_t peer_fmt, uint32_t want_status, uint32_t soc_opt = 0,
                         uint32_t ml_peers = 0, const std::map<uint32_t, uint32_t> &words = {});
    /* The hardware mode the next wmi_init asks for in place of the first
     * one the extended service-ready event announced (hw_mode=N). */
    void wmi_init_hw_mode(uint32_t mode) { init_hw_mode_ = mode; }
    /* Whether the next wmi_init holds its HTT receive ring set-up back
     * (rings=0) for htt_rx_rings to send. */
    void wmi_init_rings_later(bool later) { rings_later_ = later; }
    /* Sends the receive ring set-up a wmi_init held back. */
    step_result htt_rx_rings();
    /* Sends the recovery test "assert now"; the caller waits for the stop. */
    step_result wmi_assert();
    /* The multi-link recovery mode (1-3) of the recovery test. */
    step_result wmi_recovery_mode(uint32_t mode);
    step_result vdev_create(const host::wmi_vdev_create_params &p);
    step_result vdev_start(const host::wmi_vdev_start_params &p, uint32_t want_status);
    /* The beacon and probe-response templates of a started access point,
     * from its create and start parameters; each printed decoded. */
    /* rnr: the vdev the template's Reduced Neighbor Report names, -1 none. */
    /* rsn: the cipher suite type of a protected BSS (0: open). */
    step_result pmf_sa_query(uint32_t vdev, uint32_t interval_ms, uint32_t retries);
    step_result vdev_beacon(uint32_t vdev, int64_t rnr = -1, uint32_t rsn = 0, uint32_t protect = 0, uint32_t esp = 0,
                            uint32_t ml = 0);
    /* The Multiple BSSID elements of the set whose transmitting vdev is tx
     * (none when no started vdev names it). */
    std::vector<uint8_t> mbssid_elements_of(uint32_t tx) const;
    step_result vdev_up(const host::wmi_vdev_up_params &p);
    step_result vdev_stop(uint32_t vdev);
    step_result vdev_param(uint32_t vdev, uint32_t id, uint32_t value);
    step_result vdev_down(uint32_t vdev);
    step_result vdev_delete(uint32_t vdev);
    /* Keep-alive configuration (0x1C005); nothing answers it. */
    step_result vdev_keepalive(const host::wmi_keepalive_cfg &k);
    step_result vdev_ps_mode(uint32_t vdev, uint32_t mode);
    step_result vdev_ps_param(uint32_t vdev, uint32_t param, uint32_t value);
    step_result peer_ap_ps_param(uint32_t vdev, const uint8_t mac[6], uint32_t param, uint32_t value);
    step_result vdev_uapsd(uint32_t vdev, uint32_t num_ac, const std::vector<host::wmi_uapsd_ac> &acs);
    step_result vdev_pause(uint32_t vdev, uint32_t type, uint32_t ms);
    step_result vdev_smps_force(uint32_t vdev, uint32_t mode);
    step_result vdev_offload_test(uint32_t vdev, uint32_t group, uint32_t type, uint32_t a, uint32_t b);
    step_result vdev_smps_param(uint32_t vdev, uint32_t param, uint32_t value);
    step_result colour_offload(uint32_t vdev, uint32_t enable);
    step_result csa_enable(uint32_t vdev, uint32_t enable);
    step_result csa_resp(uint32_t vdev, uint32_t status);
    /* A TWT command, printed readably; its completions show as they come. */
    step_result twt_cmd(uint32_t id, const std::vector<uint8_t> &tlvs);
    step_result colour_detect(uint32_t vdev, uint32_t type, uint32_t period_ms, uint32_t scan_ms, uint32_t expiry_ms);
    /* The 20/40 MHz overlapping-BSS scan of a vdev (0x2A001, 0x2A002). */
    step_result obss_enable(const host::wmi_obss_enable &e);
    step_result obss_disable(uint32_t vdev);
    step_result coex_config(const host::wmi_coex_rec &r);
    step_result coex_multi_config(const std::vector<host::wmi_coex_rec> &recs, int64_t count);
    step_result vdev_sta_quiet(uint32_t vdev, uint32_t period_tu, uint32_t start_tu, uint32_t duration_tu, uint32_t on);
    /* A multi-link command, printed readably; answer (0: none) must follow. */
    step_result mlo_cmd(uint32_t id, const std::vector<uint8_t> &tlvs, uint32_t answer);
    /* The primary UMAC migration (0x4800b): the migration event (0x48009)
     * must answer with status 0 for the station. */
    /* event_later: the step ends once the command is sent, the event is
     * left to a later expect. */
    step_result mlo_migrate(uint32_t vdev, uint32_t ml_peer_id, uint32_t new_hw_link, bool event_later = false);
    /* The host holds its answer to the next migration indication; with
     * wait, the step waits until one came and was held. */
    step_result mlo_migrate_hold(bool wait);
    /* Keep-alive report request (0x1D007): the report (0x1D00B) must name
     * the vdev and, when want_interval >= 0, that interval. */
    step_result vdev_keepalive_report(uint32_t vdev, int64_t want_interval);
    /* Install key (0x5009): the completion (0x5003) must name the vdev and
     * the peer and say want_status. */
    step_result vdev_key(const host::wmi_install_key &k, uint32_t want_status);
    /* WMM parameters (0x500D) with an access point's defaults; no answer. */
    step_result vdev_wmm(uint32_t vdev, uint32_t type, uint32_t acm = 0);
    /* A manual uplink trigger (0x4D001 or 0x4D002); its events are
     * printed when they come. */
    step_result vdev_ul_trigger(const host::wmi_ul_trig_cmd &t);
    step_result vdev_ts(bool add, uint32_t vdev, uint32_t ac, uint32_t medium_us, uint32_t downgrade);
    /* TSF action (0x5012): action 3 must be answered by the vdev's TSF
     * report (0x5005). */
    step_result vdev_tsf(uint32_t vdev, uint32_t action);
    /* ml: the peer is a link of a multi-link peer (the commands' records). */
    step_result peer_create(uint32_t vdev, const uint8_t mac[6], uint32_t type, uint32_t want_status, bool ml = false);
    step_result peer_assoc(const host::wmi_peer_assoc_params &a, uint32_t want_status);
    step_result peer_delete(uint32_t vdev, const uint8_t mac[6], bool ml = false);
    /* Peer query (0x600a): the answer must say found want_found. */
    step_result peer_query(uint32_t vdev, const uint8_t mac[6], uint32_t want_found);
    /* 0x6006 for addr behind the peer mac, answered by 0x6009. */
    step_result peer_wds(uint32_t vdev, const uint8_t mac[6], const uint8_t addr[6]);
    /* Peer parameter (0x6004); nothing answers it. */
    step_result peer_set(uint32_t vdev, const uint8_t mac[6], uint32_t param, uint32_t value);
    /* Airtime and bandwidth fairness (host/wmi_host_atf.h); none answered. */
    step_result peer_atf(const std::vector<host::wmi_atf_peer_units> &peers);
    step_result peer_bwf(const host::wmi_bwf_peer &peer);
    step_result atf_group(const host::wmi_atf_group &g, const std::vector<std::array<uint8_t, 6>> &members);
    step_result atf_group_ac(const host::wmi_atf_group_ac &g);
    /* Latency configuration of a vdev's TID or of a peer's (0x47001, 0x47002). */
    step_result latency(int vdev_id, const host::wmi_latency_elem &e);
    /* 0x6013 with a 256-byte queue descriptor taken from host memory. */
    step_result peer_reorder(uint32_t vdev, const uint8_t mac[6], uint32_t tid, uint32_t window, uint32_t queue);
    step_result peer_reorder_remove(uint32_t vdev, const uint8_t mac[6], uint32_t tid_mask);
    step_result peer_drop_th(uint32_t vdev, const uint8_t mac[6], uint32_t tid, uint32_t qtypes, uint32_t threshold);
    /* Delete-all (0x5024, types 0: all); the response must say want_status. */
    step_result peer_delete_all(uint32_t vdev, uint32_t types, uint32_t want_status);
    /* Device parameter (0x4003); nothing answers it. */
    step_result pdev_param(uint32_t pdev_id, uint32_t id, uint32_t value);
    step_result pdev_routing(const host::wmi_pkt_routing &r);
    step_result pdev_rx_test(const std::vector<uint32_t> &args);
    step_result pdev_qnull_peer(const uint8_t mac[6], bool on);
    step_result pdev_twt_dbg(uint32_t value);
    /* Temperature (0x4010) and MAC configuration (0x401f), each answered. */
    step_result pdev_temperature(uint32_t pdev_id);
    /* The thermal throttling configuration (0x1D017) with count as its level
     * count; no answer. */
    step_result pdev_thermal(uint32_t pdev_id, uint32_t enable, uint32_t dc, int32_t per_event, uint32_t count,
                             const std::vector<host::wmi_thermal_level> &levels);
    /* Pushes the CTL block of path ("built": the host's built block) in
     * fragments. */
    /* total: the total length of the headers (-1: the block's size);
     * sends at most max_frags fragments. */
    step_result pdev_ctl_table(uint32_t pdev_id, const std::string &path, int64_t total, uint32_t max_frags);
    /* With a null bitmap the command carries none and only its echo comes. */
    step_result pdev_feature_set(uint32_t pdev_id, const std::vector<uint32_t> *bitmap);
    /* Service class configure (0x49001) and disable (0x49002); nothing
     * answers either. */
    step_result svc_class_cfg(const host::wmi_svc_class &c);
    step_result svc_class_disable(uint32_t id);
    step_result vdev_fils(uint32_t vdev_id, uint32_t period_tu, uint32_t host_builds);
    step_result vdev_fd_tmpl(uint32_t vdev_id, const std::vector<uint8_t> &tmpl);
    /* Scheduling-mode probe (0x5037): with answer the probe result
     * (0x501C) must come and is printed decoded; without, nothing answers. */
    step_result vdev_sched_probe(const host::wmi_sched_probe &p, bool answer);
    step_result pktlog_enable(uint32_t pdev_id, uint32_t events);
    step_result air_pilot_evm(uint8_t streams, uint8_t pilots, uint16_t symbols, uint32_t db, uint32_t step);
    step_result pktlog_disable(uint32_t pdev_id);
    /* Waits until count packet-log records of type (and of subtype, when
     * not negative; with an AID not negative, uplink power-control
     * records of that user only) have come in all, up to timeout_ms. */
    step_result pktlog_wait(uint8_t type, int subtype, uint32_t count, int timeout_ms, int aid = -1);
    step_result umac_recovery_setup(uint32_t size);
    step_result umac_recovery_start(bool initiator, bool dbg_hang);
    step_result pdev_mac_config();
    /* The device's OFDM (or CCK) noise-immunity level. */
    step_result pdev_ani_level(uint32_t pdev_id, bool cck);
    step_result pdev_tpc_stats(uint32_t pdev_id);
    /* The device's BSS channel information (its channel counters' totals). */
    step_result pdev_chan_info(uint32_t pdev_id);
    /* The device's DPD status. */
    step_result pdev_dpd_status(uint32_t pdev_id);
    /* A factory-test TLV2 command over 0x1D002 and each response, decoded. */
    /* Waits for factory-test reply code that the image sends later (a
     * deferred one) and prints it by name, with any response before it. */
    step_result ftm_await(uint32_t code);
    step_result ftm_raw(uint32_t code, const std::vector<host::tlv2_parm> &parms, std::optional<uint32_t> pdev_id,
                        uint8_t phy_sel, bool named = false);
    /* The whole board-data image read in 4096-byte pieces (commands 105
     * and 107) and compared with the file at path; with write, the file
     * written first in pieces (169) and committed (105). */
    step_result ftm_bdf_image(const std::string &path, bool write, const std::string &save = "");
    /* A transmit power calibration with the host's power meter: the
     * start command (code 1 with parms), then each point the image asks
     * to measure answered with the meter's reading at its gain index
     * (readings: "GAIN:P[/P...],..."), until the result or silence. */
    step_result ftm_tpc_sweep(const std::string &readings, const std::vector<host::tlv2_parm> &parms,
                              uint32_t max_points);
    /* A FIPS test of the MAC's AES engine (0x4017) and its result (0x400a),
     * or, for a data length the image refuses, the echo behind it. */
    step_result ddma_ring(uint32_t module, uint32_t pdev_id, uint32_t elems, uint32_t per_event, uint32_t timeout_ms);
    step_result vdev_spectral(uint32_t vdev_id, const std::string &action, uint32_t mode);
    step_result pdev_fips(uint32_t pdev_id, uint32_t engine, const std::vector<uint8_t> &key,
                          const std::vector<uint8_t> &data, std::optional<uint32_t> len);
    /* Ranging: a message of client 0 or 1 (0x27001, 0x27003).  answered:
     * one ranging event (0x27004) must answer; else an echo behind it. */
    step_result rtt_send(uint32_t client, const std::vector<uint8_t> &msg, const std::string &what, bool answered);
    /* Writes an AFC response into the image's AFC memory segment. */
    step_result afc_write(const std::vector<uint8_t> &bytes);
    /* The request id of the last AFC expiry or request event. */
    uint32_t afc_request_id() const { return afc_request_id_; }
    /* A command with no answer (the PASN and TDMA commands). */
    step_result plain_cmd(uint32_t id, const std::vector<uint8_t> &t, const std::string &what)
    {
        return send_cmd(id, t, {what});
    }
    /* A measurement request from vdev vdev_id (the vdev type and channel
     * of its create and start): every ranging event prints decoded until
     * the one marked last; an aggregated report's fragments are joined. */
    step_result rtt_request(uint32_t client, uint32_t vdev_id, host::rtt::meas_req r);
    /* The ranging unit test {sub-command, words} for vdev_id: a request
     * (sub-command 0) waits for its reports as rtt_request does, a cancel
     * (8) for its answer, the others for the echo behind them. */
    step_result rtt_ut(uint32_t vdev_id, const std::vector<uint32_t> &args);
    /* The ranging events, shown decoded, until the one marked last. */
    step_result rtt_wait_reports();
    /* 0x16001 and 0x1600f: every event of the answer is shown decoded. */
    step_result wmi_stats(uint32_t bitmap, uint32_t pdev_id, uint32_t vdev_id);
    step_result wmi_cp_stats(uint32_t bitmap, uint32_t vdev_id);
    step_result wmi_bigdata(uint32_t vdev_id);
    /* Multiple vdev restart of one vdev (0x4028); the response must say
     * want_status. */
    step_result pdev_restart(uint32_t vdev, uint32_t mhz, uint32_t phymode, uint32_t want_status);
    /* The version request (element value, or none: a 4-byte request);
     * the PCIe-radio image ends its answer with the confirmation, the
     * integrated image with the mask-count message after it. */
    step_result htt_version(uint16_t value = 2, bool element = true);
    /* SRING_SETUP (HTT 11) of ring id ring of pdev byte pdev: entries of
     * two words in host memory; the set-up done message (26) naming the
     * ring must answer. */
    step_result htt_sring(uint8_t ring, uint8_t pdev, uint32_t entries, uint32_t msi_addr, uint32_t msi_data);
    /* Flow-search set-up (HTT 18) with base 0: the image's table message
     * (39) must answer. */
    step_result htt_fse(uint8_t pdev, uint32_t entries);
    /* Extended-statistics request (HTT 16): every confirmation up to the
     * one that says done; want_status < 0: any status. */
    step_result htt_stats(const host::htt_ext_stats_fields &f, int want_status);
    /* An HTT message nothing answers; what names it in a failure. */
    step_result htt_send(const std::vector<uint8_t> &msg, const char *what);
    /* Sends msg and waits for a T2H message of type want that match
     * accepts, printing what comes. */
    step_result htt_send_answer(const std::vector<uint8_t> &msg, const char *what, uint8_t want,
                                const std::function<bool(const std::vector<uint8_t> &)> &match);
    /* The transmit monitor of a pdev: its rings once, then its capture. */
    step_result htt_tx_monitor(uint8_t pdev_id, bool on, bool extra, uint32_t entries);
    /* The binary log's flush-complete event (one that came during an
     * earlier step counts), then the buffers queued before it. */
    step_result log_wait();
    /* Writes the decoded binary log to --log (and --log-raw's buffers). */
    step_result log_write();
    /* Prints the cal DB segment of the host memory lent to the image as it
     * lies now. */
    step_result caldb_area();
    /* Waits until count decoded log lines in all hold text (and also, when
     * not empty), then prints every such line received so far; fails when
     * fewer have come within the step time. */
    step_result log_grep(const std::string &text, const std::string &also = std::string(), size_t count = 1);
    /* An event not matched before whose fields equal want's. */
    step_result expect_event(uint32_t id, const std::map<std::string, host::script_value> &want, int timeout_ms);
    step_result sleep(int ms);
    /* The model's Bluetooth controller (CH_BT). */
    step_result bt_on(uint8_t major, uint8_t minor, const std::vector<uint8_t> &caps);
    step_result bt_off();
    step_result bt_link(uint8_t remote, uint8_t profile, uint8_t state, uint8_t role, uint16_t interval);
    step_result bt_sched(uint8_t id, uint8_t prio, uint32_t start_us, uint32_t len_us, uint32_t period_us);
    step_result bt_le(uint8_t remote, uint8_t op, uint8_t role, uint8_t interval, uint16_t h1, uint16_t h2,
                      uint16_t h3);
    step_result bt_activity(uint8_t id, bool on);
    step_result bt_status(uint8_t remote, uint8_t op, uint8_t state, uint8_t kind);
    step_result bt_reset();
    step_result bt_overflow();
    step_result bt_gpm(uint8_t type, uint8_t opcode, const std::vector<uint8_t> &payload);
    /* Waits for a coex GPM of the opcode the firmware sent Bluetooth, not
     * matched before, whose fields equal want's. */
    step_result bt_expect(uint8_t opcode, const std::map<std::string, host::script_value> &want, int timeout_ms);

    /* WMI events received (log pushes included). */
    size_t events() const { return events_; }
    size_t log_records() const { return log_.records(); }
    bool log_written() const { return log_written_; }
    /* The air: places a station, makes it send a null data frame. */
    /* bfee: 0 none, 1 HE SU, 2 HE MU beamformee of nss streams; ftm: 1 an
     * FTM responder; ranging: 1 an 802.11az responder; dist_cm: its
     * distance from the radio. */
    /* rssi: the dBm the radio hears it at (0 the air's default); headroom:
     * its uplink power headroom in dB (-1 none); aid: its association id
     * (0 none given). */
    step_result air_place(const uint8_t mac[6], uint32_t mhz, uint32_t bfee = 0, uint32_t nss = 2, uint32_t ftm = 0,
                          uint32_t ranging = 0, uint32_t dist_cm = 0, int32_t rssi = 0, int32_t headroom = -1,
                          uint32_t aid = 0, int32_t mcs_max = -1, uint32_t ftm_status = 0, uint32_t ftm_bursts = 0,
                          uint32_t ftm_stale = 0);
    /* A placed station's uplink queue of a TID, and its BSR switch. */
    step_result air_ul_queue(const uint8_t mac[6], uint32_t tid, uint32_t bytes, bool bsr);
    step_result air_cbf(const uint8_t mac[6], const uint8_t to[6], uint32_t nc, uint32_t mu);
    /* az: an 802.11az NTB request instead (stop, asap, ftms, bursts unused). */
    step_result air_ftm(const uint8_t mac[6], const uint8_t to[6], uint32_t stop, uint32_t asap, uint32_t ftms,
                        uint32_t bursts, uint16_t seq, uint32_t format, uint32_t az = 0, uint32_t delta = 0,
                        bool lci = false, bool civic = false);
    /* The beamformee role a placed station was given (0 none). */
    uint32_t air_beamformee(const uint8_t mac[6]) const;
    /* tid >= 0: a QoS Null on that TID with sequence number seq. */
    step_result air_null(const uint8_t mac[6], const uint8_t to[6], bool pm = false, int tid = -1, uint16_t seq = 1,
                         bool retry = false);
    step_result air_pspoll(const uint8_t mac[6], const uint8_t to[6], uint16_t aid);
    /* An ADDBA Request (value: buffers) or a DELBA as initiator (value:
     * reason) for tid from the placed station mac to to. */
    step_result air_deauth(const uint8_t mac[6], const uint8_t to[6], uint16_t reason);
    /* PASN authentication of the placed station mac with the vdev of
     * address to: its frames 1 and 3 reach the host, the host sends 2. */
    step_result air_pasn(const uint8_t mac[6], const uint8_t to[6]);
    step_result air_block_ack(const uint8_t mac[6], const uint8_t to[6], bool addba, uint32_t tid, uint32_t value);
    /* A four-address data frame from the placed station mac to `to` with
     * source address sa. */
    step_result air_wds(const uint8_t mac[6], const uint8_t to[6], const uint8_t sa[6]);
    /* A TWT frame the placed station mac sends (built by the caller). */
    step_result air_twt(const uint8_t mac[6], const std::vector<uint8_t> &frame, const char *kind);
    /* count data frames from the placed station mac to its access point
     * `to`, each sent once the firmware has a host buffer in the MAC; all
     * must come back through the host's receive rings (rx_rings). */
    step_result air_data(const uint8_t mac[6], const uint8_t to[6], uint32_t count, uint32_t len);
    /* The host's receive data path: buffers on the refill ring of the WMI
     * init, a destination ring of dest entries (HTT ring 2). */
    step_result rx_rings(uint32_t buffers, uint32_t dest);
    /* The station joins the access point of vdev: it sends an
     * authentication and then an association request; the host takes
     * each as 0x7001 and answers it with 0x7008, whose completion (0x7006)
     * must say status 0. */
    /* ml: a multi-link station, whose association request carries its
     * Basic Multi-Link element. */
    step_result air_join(uint32_t vdev, const uint8_t sta[6], const uint8_t bssid[6],
                         const host::wlan_ml_sta *ml = nullptr);
    /* The answer to a received management request of kind ("auth",
     * "assoc", "reassoc", "action"; from sta when not null) to the access
     * point of vdev: the first such request the host got and no step took
     * (or the next to come), answered through 0x7008 with the frame an
     * access point daemon sends (wlan_mgmt_answer; status < 0 its
     * default), whose completion must say status 0. */
    step_result mgmt_send(uint32_t vdev, const std::string &kind, const uint8_t *sta, int32_t status, uint16_t aid);
    /* Waits until count data frames from sta (any station when null)
     * reached the host through its receive buffers (rx_rings), printing
     * each frame received. */
    step_result rx_wait(const uint8_t *sta, uint32_t count);
    /* The live link the air's frames are carried to (null: none). */
    void set_air_socket(air_socket *sock) { sock_ = sock; }
    /* What the session tells the joined air of --pair (air_join.h). */
    void set_air_relay(const air_relay &fn) { relay_ = fn; }
    /* The host sends a deauthentication to the station through 0x7008 and
     * waits for its completion. */
    step_result mgmt_deauth(uint32_t vdev, const uint8_t sta[6], const uint8_t bssid[6], uint32_t reason);
    /* Scans: the channel list, an access point of the air, a scan that
     * prints its events and then the access points heard. */
    step_result scan_chanlist(const std::vector<uint32_t> &mhz);
    /* tim: the association id whose bit the beacons' TIM sets (0: no TIM). */
    step_result air_ap(const uint8_t mac[6], uint32_t mhz, const std::string &ssid, uint32_t interval, uint32_t tim,
                       int32_t colour = -1, uint32_t colour_off = 0, uint32_t csa_chan = 0, uint32_t csa_count = 0,
                       uint32_t csa_mode = 0, uint32_t mbssid = 0, const std::string &profiles = "", uint32_t ht = 1,
                       uint32_t intolerant = 0, const std::string &rnr = "", const uint8_t *mld = nullptr,
                       uint32_t link = 0, const std::string &bigtk = "", uint32_t bip_keyid = 6, uint64_t bip_ipn = 1);
    /* A placed access point announces a channel switch or a colour change. */
    step_result air_csa(const uint8_t mac[6], uint32_t mhz, uint32_t count, uint32_t mode, uint32_t ecsa);
    step_result air_color(const uint8_t mac[6], uint32_t colour, uint32_t count);
    /* A placed station or access point falls silent (on) or speaks again. */
    step_result air_silence(const uint8_t mac[6], bool on);
    /* Keeps a station acknowledging while it sleeps for TWT, or not. */
    step_result air_twt_awake(const uint8_t mac[6], bool on);
    step_result air_sched_hold(bool on);
    step_result air_sched_release(uint32_t n);
    /* The completions of the frames handed to the air wait (true) or go
     * as they come, the held ones released first (false).  With held
     * non-zero a hold then waits until the air holds back at least that
     * many completions. */
    step_result air_hold(bool on, uint32_t held = 0);
    step_result air_noise(uint8_t seg, uint8_t busy, uint8_t own);
    step_result air_phy_errors(uint8_t sel, uint32_t per_ms);
    /* A capture trigger for PHY 0's debug block; waits for the air's answer
     * whether a running capture took it (want 1 or 0: fails on another
     * answer; -1: either). */
    step_result air_phydbg_trigger(uint32_t seed, int want);
    /* Every temperature sensor of the radio reads deg degrees Celsius
     * (valid) or no reading; waits for the air's answer that it took it. */
    step_result air_temperature(int32_t deg, bool valid);
    step_result air_cw(uint16_t mhz, int8_t dbm);
    step_result air_xtal_lock(bool locks);
    step_result air_radar(uint16_t mhz, int8_t offset, uint8_t chirp, uint8_t segment);
    step_result air_pulses(uint16_t mhz, uint16_t dur, uint32_t pri, uint16_t count, uint8_t rssi, int16_t sidx,
                           uint8_t chirp);
    step_result pdev_dcs(uint32_t enable, uint32_t period_ms);
    /* The BSSID disallow list (0x4038). */
    step_result pdev_disallow(const std::vector<host::wmi_disallow_entry> &e);
    step_result module_test(uint32_t module, uint32_t vdev_id, const std::vector<uint32_t> &args);
    /* A station answers a trigger naming no descriptor of the image (BSRP
     * or basic) with queue bytes on tid, sent bytes and a BSR; waits for
     * its PPDU to be reaped. */
    step_result air_answer(const uint8_t mac[6], uint32_t queue, uint32_t tid, bool bsrp, uint32_t sent, bool bsr);
    step_result air_wait(const uint8_t mac[6], uint32_t count = 1, bool ftm_stop = false);
    /* Waits until an FTM initiator of the air ranged to mac, from ftms
     * FTMs when not 0. */
    step_result air_ftm_wait(const uint8_t mac[6], uint32_t ftms);
    /* Waits until count data frames from the placed station mac have
     * been on the air (the air's frame reports, turned on if they are
     * not). */
    step_result air_ul_wait(const uint8_t mac[6], uint32_t count);
    /* Plays the --rx-pcap capture into the air as received PPDUs at rssi
     * dBm and waits until the firmware reaped each one that arrived. */
    step_result air_rx_pcap(int8_t rssi, uint64_t at_tsf);
    /* Asks the air how many status buffers MAC 0's receive DMA holds
     * posted and waits for the answer. */
    step_result air_rx_posted_get(int32_t *out);
    /* The placed station mac sends a probe request to everyone for ssid
     * (empty: the wildcard SSID) and the step waits for the probe response
     * to it on the air. */
    step_result air_probe(const uint8_t mac[6], const std::string &ssid);
    /* Waits for count beacons of access point vdev on the air.  With a
     * standing virtual clock, moves it one beacon interval of the vdev at
     * a time, waiting for the beacon of each step (up to three steps may
     * come before the first beacon time); the step fails unless exactly
     * count beacons came in count steps after those (once the beacons of
     * the time before the first step have come). */
    step_result air_beacons(uint32_t vdev, uint32_t count, uint32_t slots);
    /* The virtual clock stands (true) or moves with real time (false). */
    step_result clock_stand(bool on);
    /* With the clock standing, moves it count beacon intervals of access
     * point vdev, one at a time, taking in whatever comes after each
     * (beacons or none), and notes how many beacons of vdev the air
     * reported. */
    step_result clock_step(uint32_t vdev, uint32_t count);
    /* The note of the beacons the air carried, per vdev ("== beacons on
     * the air: vdev 0 42"); nothing when none came. */
    void beacon_summary();
    /* A scan over the channels of the last scan_chanlist; hints: {MHz,
     * SSID} short-SSID hints; discover: 6 GHz channels of the list
     * scanned only once discovered; mlo_probe: multi-link probes asked
     * for. */
    step_result scan_start(uint32_t vdev, uint32_t dwell_ms, uint32_t rest_ms, uint32_t flags = 0, uint32_t ext = 0,
                           const std::vector<std::pair<uint32_t, std::string>> &hints = {},
                           const std::vector<uint32_t> &discover = {}, uint32_t mlo_probe = 0);
    /* An ARP request from src to dst through the TCL data ring, naming
     * dst's peer when HTT's peer map gave it (else vdev); the buffer's
     * release entry must come back with want_action (and want_reason when
     * check_reason).  With ARP_QUEUED the buffer must stay with the
     * firmware: a frame to vdev 255 (released at once) follows it, and its
     * release must come while the ARP's has not (or has come back as
     * transmitted, status 0).  With ARP_COMPLETED the buffer must come
     * back transmitted: its completion with status 0. */
    static constexpr uint32_t ARP_QUEUED = 0x100;
    static constexpr uint32_t ARP_COMPLETED = 0x200;
    static constexpr uint32_t ARP_MARKER_VDEV = 255;
    /* target_ip: the last byte of the request's target address
     * 192.168.1.N. */
    step_result data_arp(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                         bool check_reason, uint32_t want_reason, uint8_t target_ip = 20);
    /* count ARP requests (targets target_ip, target_ip + 1, ...) sent one
     * right after the other, then each buffer's release waited for: every
     * one must come back with want_action (ARP_COMPLETED: transmitted,
     * status 0), in any order, except the lost-th of the run (from 1; 0
     * none), which must come back released. */
    step_result data_arp_run(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                             uint8_t target_ip, uint32_t count, uint32_t lost = 0);
    /* The same run of count UDP datagrams (5000 -> 5001) sent without the
     * firmware flag on TID tid: the TCL hands them to the hardware's queues.
     * With ARP_QUEUED they must stay there: a frame to vdev 255 follows
     * them and must come back while none of theirs has. */
    step_result data_udp_run(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                             uint32_t count, uint32_t lost = 0, uint32_t tid = 0);
    /* The same for a DHCP datagram, UDP 68 -> 67 (67 -> 68 from the
     * server side). */
    step_result data_dhcp(uint32_t vdev, const uint8_t src[6], const uint8_t dst[6], uint32_t want_action,
                          bool check_reason, uint32_t want_reason, bool server);
    /* Takes what is queued (and the link holds) without waiting: the log's
     * last buffers before the log is written at the end of a run. */
    void drain();
    /* Waits, up to a step's time, until every record the image logged
     * before the call is in the log here (nothing shown on the console). */
    void log_catch_up();
    /* Between commands, while the other image of a pair runs one: only
     * the HTT messages are taken (and answered where the image asks). */
    void idle();
    /* Answers a primary peer migration indication with the response. */
    void answer_migration(const host::htt_pri_peer_migrate_ind &m);

private:
    /* What a data step sends: an ARP request, or a DHCP datagram.
     * data_send sends it with this metadata and prints it (*buf is its
     * buffer); data_step sends it and waits for its release as data_arp
     * says. */
    struct data_frame {
        const char *step;  /* "data arp" */
        const char *label; /* "ARP request" */
        std::vector<uint8_t> frame;
        uint32_t tid = 0; /* the TCL entry's TID */
    };
    void story_release(const host::wbm_release &r);
    step_result data_send(const data_frame &d, const uint8_t src[6], const uint8_t dst[6], uint32_t metadata,
                          const char *kind, uint32_t target, uint64_t *buf, bool to_fw = true, bool *full = nullptr);
    /* The run of data_arp_run and data_udp_run: count frames made by
     * frame_of(i), each flagged for the firmware when to_fw. */
    step_result data_run(const char *step, const char *label, uint32_t vdev, const uint8_t src[6], const uint8_t dst[6],
                         uint32_t want_action, uint32_t count, uint32_t lost, bool to_fw,
                         const std::function<std::vector<uint8_t>(uint32_t)> &frame_of, uint32_t tid = 0);
    step_result data_step(const data_frame &d, uint32_t vdev, const uint8_t src[6], const uint8_t dst[6],
                          uint32_t want_action, bool check_reason, uint32_t want_reason);
    struct seen_event {
        uint32_t id;
        std::vector<event_field> fields;
        bool matched = false;
    };

    /* The firmware service. */
    step_result fw_step(const char *what, const host::wlfw_reply &r);
    step_result fw_ind(const char *what, uint16_t id, host::zeph_message &m);
    step_result fw_find();
    /* The PCIe-radio image's bring-up (wlan_up when the service is found
     * under its instance): no HTC, WLAN up at mode 0. */
    step_result pcie_up(const std::vector<uint8_t> &bdf);
    /* Opens the host half of every pipe of the map the configuration sent. */
    step_result pcie_pipes_open();
    step_result pcie_htc_up();
    /* Registration (with the calibration upload enabled or not), host
     * capability, the memory request and answer, and the capabilities. */
    step_result fw_memory_and_cap(bool cal_update);
    /* Calibration mode 7 after init done: the cold calibration's cal DB
     * upload (0x2A, then 0x29 pulls), status 0x2C, calibration done 0x3E
     * and FW ready 0x21; the cal DB is kept and described. */
    step_result cal_up(uint32_t refused_with);
    /* WLAN up again after a calibration ended at FW ready: the service's
     * bring-up (host capability, memory, board data, M3) is answered once
     * per image start, so only the WLAN configuration, the address and
     * the mode request go. */
    step_result up_after_cal(uint32_t mode, const std::optional<std::array<uint8_t, 6>> &host_mac,
                             uint32_t refused_with);
    /* The WLAN configuration, the address (when given), the mode request
     * and its status indication, then HTC. */
    step_result mode_up(uint32_t mode, const std::optional<std::array<uint8_t, 6>> &host_mac, uint32_t refused_with);
    /* The mode request's answer: success, or with refused_with the refusal
     * with that error code (a pass that ends the bring-up). */
    step_result fw_mode_step(uint32_t mode, uint32_t refused_with, bool &refused);
    /* After mode 4: waits until the image's firmware service leaves the
     * router, which the integrated-family images do at once. */
    void wait_service_withdrawn();
    /* The cal DB's header, times and synopsis from its bytes d; with
     * times, each synopsis entry's reset time too. */
    void print_caldb(const uint8_t *d, size_t n, bool times);
    uint32_t fw_instance_ = 0;
    /* Where pulled trace files go: the configuration file's folder. */
    std::string trace_dir_ = ".";
    bool trace_cfg_sent_ = false;
    step_result trace_file_pull(const host::zeph_message &save);
    void print_cap(const wlfw_cap_resp_msg &c, bool decoded);
    /* HTC. */
    step_result htc_up();
    /* A frame of another channel met while waiting on the engines: the
     * air's transmit reports print decoded and go to --pcap. */
    void on_other(uint8_t ch, const std::vector<uint8_t> &p);
    /* The UMAC recovery host's lines not yet printed (channel: how the
     * interrupt came). */
    void umac_print(const char *channel);
    int htc_connect(uint16_t svc, uint16_t flags, std::string &why);
    /* WMI. */
    bool wmi_ready() const { return wmi_ != nullptr; }
    step_result need_wmi() const;
    step_result send_cmd(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details);
    /* Sends and waits for answer, which shows decoded. */
    step_result send_answered(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details,
                              uint32_t answer, host::wmi_event &e);
    step_result wait_event(uint32_t id, host::wmi_event &e, int ms, const char *what);
    /* Sends a command that has no answer, with an echo behind it: the echo
     * coming back says the image took it. */
    step_result send_quiet(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details);
    void show(const host::wmi_event &e);
    /* A packet-log fragment: its record printed once whole. */
    void feed_pktlog(host::pktlog_way way, const uint8_t *p, size_t n);
    void print_htc(const host::htc_host::message &m);
    void take_queued();
    /* Reads the link until the HTT peer map of mac has come (a created
     * peer is named by the id its map gives). */
    step_result wait_ml_peer_map(uint32_t ml_peer_id, const char *what);
    step_result wait_peer_map(const uint8_t mac[6], const char *what);
    /* Marks the first event id of the history that no step or expect took
     * as taken; false when there is none. */
    bool claim(uint32_t id);
    step_result link_lost(const std::string &what) const;
    void command_line(uint32_t id, const std::vector<uint8_t> &t, const std::vector<std::string> &details);
    /* Sends frame through 0x7008 and waits for its completion, which must
     * say status 0. */
    step_result mgmt_tx(uint32_t vdev, const std::vector<uint8_t> &frame, const std::string &what);
    /* The station sends frame; the host waits for it as 0x7001. */
    step_result air_request(const uint8_t sta[6], const std::vector<uint8_t> &frame, const std::string &what);
    /* The management frames the host received (0x7001), oldest first,
     * each taken by at most one step; the last RX_MGMT_KEPT. */
    struct mgmt_rx_frame {
        std::vector<uint8_t> frame;
        bool taken = false;
    };
    static constexpr size_t RX_MGMT_KEPT = 256;
    std::vector<mgmt_rx_frame> mgmt_rx_;
    /* The BSS vdev's frames describe: its start's channel and width, the
     * WMM parameters set for it, its protection. */
    host::wlan_bss bss_of(uint32_t vdev) const;
    /* The multi-link peer map or unmap the image sent, as one readable
     * line: the station's ml_peer_id, MLD address, links and its MLD
     * address's search entry. */
    void show_mlo_peer_map(const host::htt_mlo_peer_map &m);
    /* The AP MLD of a multi-link vdev as its association response names it:
     * its MLD address, its own link and, of the links station ml asks for,
     * those its start named as partners; false for a vdev without an MLD
     * address. */
    bool ap_mld_of(uint32_t vdev, const host::wlan_ml_sta &ml, host::wlan_ml_ap &out) const;
    /* Reaps the host's receive ring, prints each data frame and posts
     * buffers again; returns how many frames came from sta (any when
     * null). */
    uint32_t rx_take(const uint8_t *sta);
    std::map<uint32_t, host::wlan_bss> bss_; /* WMM and RSN set, by vdev id */
    std::map<uint32_t, int64_t> beacon_rnr_; /* vdevs given templates, with their rnr */
    air_socket *sock_ = nullptr;
    air_relay relay_;
    uint32_t mgmt_desc_ = 1;
    uint16_t mgmt_seq_ = 1;
    uint32_t scan_id_ = 0xA001;
    std::vector<uint32_t> scan_chans_; /* the last scan channel list sent */

    /* The host's data rings, opened by the first data command, and the
     * sw_peer_ids HTT's peer maps gave (key: the MAC as text). */
    std::unique_ptr<host::data_ring_host> data_;
    /* The receive refill ring the WMI init announced, and the receive
     * data path over it; frames sent by air data so far. */
    host::htt_host_ring rx_refill_;
    /* Pdevs whose transmit-monitor rings are set up (bit n: pdev id n). */
    uint32_t tx_mon_rings_ = 0;
    std::unique_ptr<host::rx_ring_host> rx_;
    uint32_t rx_sent_ = 0;
    std::map<std::string, uint32_t> peer_ids_;
    /* The multi-link peers this image's host knows: mapped by the HTT
     * multi-link peer map (or handed over by a primary migration
     * indication), until their unmap. */
    std::set<uint32_t> ml_peers_known_;
    /* The next migration indication goes unanswered; how many were held. */
    bool hold_migration_answer_ = false;
    uint32_t migration_answers_held_ = 0;
    /* The link index of each multi-link peer the host associated, by address. */
    std::map<std::string, uint32_t> ml_link_of_;
    std::map<uint32_t, host::wmi_vdev_create_params> created_; /* by vdev id */
    std::map<uint32_t, host::wmi_vdev_start_params> started_;  /* by vdev id */

    uint32_t afc_request_id_ = 0;
    hostlink::peer &link_;
    const options &o_;
    console &con_;
    int step_ms_;
    host::svc_link svc_;
    host::wlfw_host fw_;
    std::unique_ptr<host::ce_host> ce_;
    /* The PCIe-radio image's pipes: the host's rings in the link's own
     * memory (the lent pool is the image's). */
    std::unique_ptr<host::host_mem_alloc> pipe_mem_;
    std::unique_ptr<host::ce_host> pcie_ce_;
    std::vector<uint8_t> caldb_; /* the cal DB the last calibration mode uploaded */
    bool pcie_booted_ = false; /* the PCIe image's firmware service brought up once */
    std::vector<host::air_tx_report> air_tx_;
    std::vector<host::air_ftm_range> air_ranges_; /* the air's FTM ranges, in order */
    /* The channel of each station placed on the air (by address), for the
     * capture of what the stations send (--pcap-stations). */
    std::map<std::string, uint32_t> air_mhz_;
    std::map<std::string, uint32_t> air_bfee_; /* placed stations' beamformee roles */
    std::map<std::string, int32_t> air_headroom_; /* placed stations' power headroom (-1 none) */
    bool pcap_started_ = false; /* the capture's header is written */
    /* The air message that has station mac send frame; with --pcap and
     * --pcap-stations the frame also goes into the capture, stamped with
     * the last TSF the image's own frames carried. */
    std::vector<uint8_t> station_send(const uint8_t mac[6], const std::vector<uint8_t> &frame);
    /* The air's reports of the frames it sent to the radio: arrived,
     * not received, and PPDUs whose status the firmware reaped. */
    uint32_t air_rx_arrived_ = 0, air_rx_missed_ = 0, air_rx_reaped_ = 0;
    /* The frames that did not arrive, per fate (AIR_RX's byte). */
    std::map<uint8_t, uint32_t> air_rx_fates_;
    /* The whole air's capture (--air-pcap): started, and the wall clock
     * at TSF 0 (--air-pcap-wall). */
    bool air_pcap_started_ = false;
    uint64_t air_pcap_wall_base_ = 0;
    /* The air reports every frame it carries (AIR_CAPTURE_ON sent), and
     * the data frames with a payload each station sent (by address). */
    bool air_capture_on_ = false;
    std::map<std::string, uint32_t> air_data_from_;
    /* Trigger answers the air wrote (AIR_TB_RESP): how many, and the last one's PPDU id and users. */
    uint32_t air_tb_resps_ = 0, air_tb_users_ = 0;
    uint16_t air_tb_ppdu_ = 0;
    /* The status buffers the air last answered posted (-1: no answer
     * since the question). */
    int32_t air_rx_posted_ = -1;
    /* The air's last answer to a capture trigger (1 taken, 0 not, -1 no
     * answer since the trigger). */
    int32_t air_phydbg_taken_ = -1;
    /* The air's last answer to a temperature (1 taken, 0 refused, -1 no
     * answer since it was sent). */
    int32_t air_temperature_took_ = -1;
    /* The air's last count of waiting completions (AIR_HELD), -1: none
     * since the ask. */
    int64_t air_held_ = -1;
    /* The image's beacons seen on the air, by vdev ("vdev 0") or, for a
     * BSSID no vdev has, by BSSID; each shown as its own line while few
     * (BEACON_LINES_FIRST of each, then every BEACON_LINES_EVERY-th; every
     * one with --trace). */
    static constexpr uint64_t BEACON_LINES_FIRST = 3, BEACON_LINES_EVERY = 10;
    std::map<std::string, uint64_t> beacons_;
    std::string beacon_key(const uint8_t bssid[6], int *vdev) const;
    void on_beacon(const host::air_tx_report &r, const host::air_beacon &b);
    vclock &clk_;
    std::unique_ptr<host::htc_host> htc_;
    host::pktlog_receiver pktlog_;                   /* pipe 5 (0x600) and HTT, printed record by record */
    std::unique_ptr<host::umac_recovery_host> umac_; /* the shared record, once set up */
    size_t umac_lines_ = 0;                          /* its lines already printed */
    std::unique_ptr<host::wmi_host> wmi_;
    /* The auxiliary service's events (spectral, direct DMA) and the host's
     * direct-DMA rings by module id (0 to 3; one more for the rest). */
    step_result aux_drain(int ms);
    static constexpr uint32_t kDdmaModules = 4;
    std::unique_ptr<host::wmi_host> aux_;
    host::ddma_host_ring ddma_[kDdmaModules + 1];
    bool ddma_module_[kDdmaModules] = {};
    host::dbglog_sink log_;
    size_t log_empty_ = 0;
    size_t stalls_seen_ = 0; /* data-stall reports already shown */
    bool flush_asked_ = false; /* a flush of the binary log asked since the last "log wait" */
    size_t log_saved_ = 0; /* --log-raw files written */
    uint32_t log_marks_ = 0;    /* log_catch_up's echoes sent */
    bool wlan_stopped_ = false; /* mode 4 done: the image's WLAN threads are gone */
    bool fw_withdrawn_ = false; /* the image withdrew its firmware service after mode 4 */
    bool cal_done_ = false;     /* a calibration ended at FW ready, the service still up */
    size_t bw_shown_ = 0;  /* decoded log lines looked at for --bw */
    bool log_written_ = false;
    size_t events_ = 0;
    std::vector<seen_event> history_;
    /* Coex GPMs the firmware sent Bluetooth, each with its matched flag:
     * the latest kBtSentKept, bt_sent_dropped_ older ones forgotten. */
    static constexpr size_t kBtSentKept = 4096;
    std::deque<std::pair<host::bt_gpm_decoded, bool>> bt_sent_;
    size_t bt_sent_dropped_ = 0;
    std::map<uint32_t, uint64_t> swba_counts_; /* beacon alerts (0x7002) per vdev id */
    std::string swba_detail(const host::wmi_event &e);
    host::wmi_svc_available avail_;
    host::wmi_svc_ready ready_;
    host::wmi_svc_ready_ext ext_;
    bool have_avail_ = false, have_ready_ = false, have_ext_ = false, have_ext2_ = false;
    /* wmi_init_hw_mode; unset: the announced mode. */
    std::optional<uint32_t> init_hw_mode_;
    bool rings_later_ = false;
    /* The receive ring set-up messages a wmi_init held back. */
    std::vector<std::vector<uint8_t>> held_rings_;
};

}  // namespace wlanhost
