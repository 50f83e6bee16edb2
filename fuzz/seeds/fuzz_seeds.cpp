// fuzz_seeds DIR: writes seed inputs of fuzz targets into DIR/<target>/,
// each a valid message the host peer's encoders build (WMI commands and
// their TLV streams) or a valid sequence of the operations a target's
// input names, laid out as that target reads its input.  The files under
// fuzz/corpus/ come from it, but for what the image sends or leaves
// (scripts/fuzz_seeds_run.sh takes those from a wlanhost run) and the ULog
// records, wlanhost's default scenario and the hardware tracer's
// configuration texts and the inputs of earlier findings, which are kept
// there as files.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "chips/int/phy.h"
#include "core/zeph/zeph_idl.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "fuzz/ftm_handlers_codes.h"
#include "host/air_client.h"
#include "host/bdf_image.h"
#include "host/crash_dump.h"
#include "host/ftm_host.h"
#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/wlan_ml_ie.h"
#include "host/wmi_host.h"
#include "host/wmi_host_afc.h"
#include "host/wmi_host_ba.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_coex.h"
#include "host/wmi_host_dfs.h"
#include "host/wmi_host_fips.h"
#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_obss.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_powersave.h"
#include "host/wmi_host_regdb.h"
#include "host/wmi_host_resmgr.h"
#include "host/wmi_host_rtt.h"
#include "host/wmi_host_scan.h"
#include "host/wmi_host_smps.h"
#include "host/wmi_host_svc_class.h"
#include "host/wmi_host_twt.h"
#include "host/wmi_host_unit_test.h"
#include "host/wmi_host_vdev.h"
#include "host/wmi_host_vdev_misc.h"
#include "host/zeph_client.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_pcss.h"
#include "hw/hw_phy_radar.h"
#include "hw/hw_rx_status.h"
#include "platform/service/wlfw_service_v01.h"
#include "tests/core/zeph_idl_test.h"
#include "tests/support/ba_frames.h"
#include "tests/support/bip_frames.h"
#include "tests/support/mbssid_frames.h"
#include "tests/support/ml_frames.h"
#include "tests/support/wal_ml_cfg.h"
#include "types/wlan_res_cfg.h"
#include "wal/wal_tx_enque.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_desc.h"

namespace {

using namespace host;
using bytes = std::vector<uint8_t>;

std::string g_dir;
int g_failed = 0;

void put32(bytes &b, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(w >> (8 * i)));
}

bytes cat(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void seed(const char *target, const char *name, const bytes &b)
{
    std::string d = g_dir + "/" + target;
    mkdir(d.c_str(), 0755);
    std::string p = d + "/" + name;
    FILE *f = fopen(p.c_str(), "wb");
    if (f == nullptr || fwrite(b.data(), 1, b.size(), f) != b.size()) {
        fprintf(stderr, "fuzz_seeds: cannot write %s\n", p.c_str());
        g_failed = 1;
    }
    if (f != nullptr)
        fclose(f);
}

const uint8_t k_peer_mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

/* The TLV streams of a few commands, with their ids. */
struct command {
    const char *name;
    uint32_t id;
    bytes tlvs;
};

std::vector<command> commands()
{
    wmi_vdev_create_params create;
    wmi_vdev_create_params create_ml;
    create_ml.vdev_id = 1;
    create_ml.mlo = true;
    create_ml.mld[0] = 0x06;
    wmi_vdev_start_params start;
    wmi_vdev_start_params start_24;
    start_24.chan_mhz = start_24.band_center_freq1 = 2412;
    start_24.chan_info = 3;
    wmi_vdev_up_params up;
    up.aid = 1;
    wmi_peer_assoc_params assoc;
    assoc.legacy_rates = {2, 4, 11, 22, 12, 18, 24, 36};
    assoc.ht_rates = {0, 1, 2, 3, 4, 5, 6, 7};
    wmi_init_params init;
    return {
        {"vdev-create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(create)},
        {"vdev-create-multi-link", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(create_ml)},
        {"vdev-start-5180", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start)},
        {"vdev-restart-2412", WMI_HOST_CMD_VDEV_RESTART, wmi_vdev_start_tlvs(start_24)},
        {"vdev-up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up)},
        {"vdev-set-param", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(0, 1, 100)},
        {"vdev-stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0)},
        {"vdev-delete", WMI_HOST_CMD_VDEV_DELETE, wmi_vdev_delete_tlvs(0)},
        {"peer-create", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, k_peer_mac, 0)},
        {"peer-assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(assoc)},
        {"peer-delete", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, k_peer_mac)},
        {"resmgr-dyn-sch-enable", WMI_HOST_CMD_RESMGR_DYN_SCH_ENABLE, wmi_resmgr_dyn_sch_enable_tlvs(1, 0)},
        {"resmgr-chan-time-quota",
         WMI_HOST_CMD_RESMGR_SET_CHAN_TIME_QUOTA,
         wmi_resmgr_chan_time_quota_tlvs({{2412, 30}, {5180, 70}})},
        {"resmgr-chan-latency",
         WMI_HOST_CMD_RESMGR_SET_CHAN_LATENCY,
         wmi_resmgr_chan_latency_tlvs({{2412, 20}, {5180, 40}})},
        {"init", WMI_HOST_CMD_INIT, wmi_init_tlvs(init)},
        {"smps-param-rssi", WMI_HOST_CMD_SMPS_PARAM, wmi_smps_param_tlvs(0, 4, (uint32_t)-70)},
        {"unit-test-quiet-ap",
         WMI_HOST_CMD_UNIT_TEST,
         wmi_unit_test_tlvs(0, WMI_HOST_UT_MODULE_OFFLOAD, {wmi_offload_ut_word(3, 0), 0, 20000, 1})},
    };
}

const command &find(const std::vector<command> &cs, const char *name)
{
    for (const command &c : cs)
        if (std::string(c.name) == name)
            return c;
    fprintf(stderr, "fuzz_seeds: no command %s\n", name);
    exit(1);
}

/* The first TLV's value: a command's fixed part. */
bytes fixed_part(const bytes &tlvs)
{
    size_t len = tlvs[0] | tlvs[1] << 8;
    return bytes(tlvs.begin() + 4, tlvs.begin() + 4 + len);
}

void wmi_seeds()
{
    std::vector<command> cs = commands();
    for (const command &c : cs) {
        /* {command id (3 bytes), the parser's room} and the stream. */
        seed("wmi_tlv_parse_fuzz",
             c.name,
             cat({(uint8_t)c.id, (uint8_t)(c.id >> 8), (uint8_t)(c.id >> 16), 16}, c.tlvs));
        /* The whole command as HTC hands it to the dispatcher. */
        seed("wmi_dispatch_fuzz", c.name, wmi_cmd_build(c.id, c.tlvs));
    }
    seed("wmi_dispatch_fuzz",
         "echo",
         wmi_cmd_build(WMI_HOST_ECHO, wmi_tlv_builder().add_u32(WMI_HOST_TAG_ECHO, {0x12345678}).bytes()));
    /* {vdev modes, scene flags} and the stream; restart is bit 0. */
    seed("wlan_vdev_start_fuzz", "start-ap", cat({0x55, 0x02}, find(cs, "vdev-start-5180").tlvs));
    seed("wlan_vdev_start_fuzz", "start-sta", cat({0xAA, 0x02}, find(cs, "vdev-start-5180").tlvs));
    seed("wlan_vdev_start_fuzz", "restart", cat({0x55, 0x03}, find(cs, "vdev-restart-2412").tlvs));
    /* {message: 0 feedback, 1 user information} and its payload: two
     * peers (a count past the four addresses too), two answering users. */
    {
        bytes fb(33, 0);
        fb[1] = 2, fb[2] = 1, fb[3] = 2;
        for (uint32_t i = 0; i < 12; i++)
            fb[4 + i] = (uint8_t)(0x10 + i);
        seed("sched_manual_ul_evt_fuzz", "feedback", fb);
        fb[3] = 200;
        seed("sched_manual_ul_evt_fuzz", "feedback-count-past", fb);
        bytes ui(173, 0);
        ui[0] = 1;
        for (uint32_t k = 0; k < 6; k++)
            ui[1 + 32 + 4 * k] = (uint8_t)(0x50 + k), ui[1 + 32 + 4 * k + 2] = (uint8_t)(0x70 + k);
        ui[1 + 168] = 2;
        seed("sched_manual_ul_evt_fuzz", "userinfo", ui);
    }
    /* {0x03} and a single record's stream, {0x02} and a multiple
     * configuration's; {0x01}/{0x00} the same bytes as parsed entries. */
    {
        host::wmi_coex_rec one;
        one.vdev_id = 0;
        one.type = 5;
        one.words = {1, 3};
        host::wmi_coex_rec two;
        two.vdev_id = 1;
        two.type = 23;
        two.words = {4, 5};
        seed("wlan_coex_wmi_fuzz", "config", cat({0x03}, host::wmi_coex_config_tlvs(one)));
        seed("wlan_coex_wmi_fuzz", "config-5g", cat({0x03}, host::wmi_coex_config_tlvs(two)));
        seed("wlan_coex_wmi_fuzz", "multi", cat({0x02}, host::wmi_coex_multi_config_tlvs({one, two})));
        seed("wlan_coex_wmi_fuzz", "multi-count", cat({0x02}, host::wmi_coex_multi_config_tlvs({one, two}, 40)));
        seed("wlan_coex_wmi_fuzz", "config-raw", cat({0x01}, host::wmi_coex_config_tlvs(one)));
        const bytes m = host::wmi_coex_multi_config_tlvs({one, two}, 9);
        bytes raw(m.begin(), m.begin() + 8);
        raw.insert(raw.end(), m.begin() + 12, m.end());
        seed("wlan_coex_wmi_fuzz", "multi-raw", cat({0x00}, raw));
    }
    /* {0x10 | command index} and the stream; {0x20} and a completion
     * message; {0x40} and an action frame. */
    {
        const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
        host::wmi_twt_add a;
        memcpy(a.mac, sta, 6);
        a.dialog = 1;
        seed("twt_wmi_fuzz", "enable", cat({0x10}, host::wmi_twt_enable_tlvs(0, 0x78)));
        seed("twt_wmi_fuzz", "disable", cat({0x11}, host::wmi_twt_disable_tlvs(1, 0, 3)));
        seed("twt_wmi_fuzz", "add", cat({0x12}, host::wmi_twt_add_tlvs(a)));
        a.flags = 0x104;
        a.interval_us = 102400;
        a.mantissa = 100;
        seed("twt_wmi_fuzz", "add-broadcast", cat({0x12}, host::wmi_twt_add_tlvs(a)));
        seed("twt_wmi_fuzz",
             "resume",
             cat({0x15}, host::wmi_twt_dialog_tlvs(host::WMI_HOST_CMD_TWT_RESUME, 0, sta, 1, {0, 3})));
        seed("twt_wmi_fuzz",
             "invite",
             cat({0x16}, host::wmi_twt_dialog_tlvs(host::WMI_HOST_CMD_TWT_INVITE, 0, sta, 1, {0x0102})));
        seed("twt_wmi_fuzz", "vdev-config", cat({0x19}, host::wmi_twt_vdev_config_tlvs(1, 0, 3)));
        seed("twt_wmi_fuzz", "enable-complete", {0x20, 0, 0, 0, 0, 0, 0, 0, 0});
        bytes sess = {0x20, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40, 0, 0, 0, 0};
        sess.resize(sess.size() + 64, 0);
        sess[25 + 5] = 1; /* one set */
        seed("twt_wmi_fuzz", "add-complete", sess);
        bytes hdr(24, 0x02);
        hdr[0] = 0xD0;
        hdr[1] = 0;
        seed("twt_wmi_fuzz", "info-frame", cat(cat({0x40}, hdr), {22, 11, 0x61, 1, 2, 3, 4, 5, 6, 7, 8}));
        seed("twt_wmi_fuzz", "teardown-frame", cat(cat({0x40}, hdr), {22, 7, 0x81}));
    }
    /* {command (0-2)} and the stream. */
    seed("resmgr_wmi_fuzz", "dyn-sch-enable", cat({0}, find(cs, "resmgr-dyn-sch-enable").tlvs));
    seed("resmgr_wmi_fuzz", "chan-time-quota", cat({1}, find(cs, "resmgr-chan-time-quota").tlvs));
    seed("resmgr_wmi_fuzz", "chan-latency", cat({2}, find(cs, "resmgr-chan-latency").tlvs));
    /* {command index} and the stream, or {0x80} and a partner's message. */
    {
        const uint8_t mld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x31};
        const uint8_t link[6] = {0x02, 0, 0, 0, 0, 0};
        wmi_mlo_link_set_active a;
        a.force_mode = 2;
        memcpy(a.mld, mld, 6);
        a.vdev_bitmap = {1};
        seed("mlo_mgr_cmd_fuzz", "link-set-active", cat({0}, wmi_mlo_link_set_active_tlvs(a)));
        a.force_mode = 3;
        a.link_num = {2};
        seed("mlo_mgr_cmd_fuzz", "link-set-active-number", cat({0}, wmi_mlo_link_set_active_tlvs(a)));
        seed("mlo_mgr_cmd_fuzz", "setup", cat({1}, wmi_mlo_setup_tlvs(0, 4)));
        seed("mlo_mgr_cmd_fuzz", "teardown", cat({3}, wmi_mlo_teardown_tlvs(0, 1, 0, 0)));
        seed("mlo_mgr_cmd_fuzz",
             "peer-t2lm",
             cat({4}, wmi_mlo_peer_t2lm_tlvs(link, 0, {wmi_mlo_t2l_entry(0, 2, false, 1)})));
        seed("mlo_mgr_cmd_fuzz",
             "reconfig",
             cat({5}, wmi_mlo_reconfig_tlvs(0, wmi_mlo_reconfig_element(mld, 0, link, 10))));
        seed("mlo_mgr_cmd_fuzz", "ap-t2lm", cat({6}, wmi_mlo_ap_t2lm_tlvs(0, 0, {wmi_mlo_t2lm_elem{}})));
        seed("mlo_mgr_cmd_fuzz", "bss-params", cat({8}, wmi_mlo_bss_params_tlvs(mld, {{0, 5180, 5180, 0, 10}})));
        seed("mlo_mgr_cmd_fuzz", "umac-mig", cat({9}, wmi_mlo_umac_mig_tlvs(0, {{1, 1}})));
        /* Partner message 31 of link 1 and 45 of its vdev. */
        bytes m31(68, 0), m45(16, 0);
        m31[0] = 31, m31[1] = 1, m31[2] = 1, m31[4] = 3, m31[5] = 2, m31[6] = 1;
        memcpy(&m31[8], mld, 6);
        m31[14] = 2, m31[19] = 1, m31[30] = 100;
        m45[0] = 45, m45[1] = 1, m45[2] = 1, m45[4] = 3, m45[5] = 0x22, m45[6] = 5, m45[10] = 100;
        seed("mlo_mgr_cmd_fuzz", "partner-vdev-start", cat({0x80}, m31));
        seed("mlo_mgr_cmd_fuzz", "partner-cu", cat({0x80}, m45));
        /* Partner message 32: link 1's delete. */
        bytes m32(16, 0);
        m32[0] = 32, m32[1] = 1, m32[2] = 1, m32[4] = 1, m32[5] = 1;
        memcpy(&m32[8], mld, 6);
        seed("mlo_mgr_cmd_fuzz", "partner-link-delete", cat({0x80}, m32));
    }
    /* {role} and the fixed part. */
    for (uint8_t role : {0x01, 0x02})
        seed("wlan_vdev_up_fuzz", role == 1 ? "up-ap" : "up-sta", cat({role}, fixed_part(find(cs, "vdev-up").tlvs)));
    /* {low byte of the command id, raw-id flag} and the fixed part. */
    for (const char *name : {"vdev-set-param", "vdev-stop", "vdev-up"}) {
        const command &c = find(cs, name);
        seed("wlan_vdev_cmd_fuzz", name, cat({(uint8_t)c.id, 0x80}, fixed_part(c.tlvs)));
    }
    {
        host::wmi_sched_probe p;
        p.vdev_id = 2;
        seed("wlan_vdev_cmd_fuzz",
             "sched-mode-probe",
             cat({(uint8_t)WMI_HOST_CMD_VDEV_SCHED_MODE_PROBE, 0x80}, fixed_part(host::wmi_sched_probe_tlvs(p))));
        host::wmi_svc_class c;
        c.id = 3;
        c.delay_ms = 100;
        c.ttl_ms = 249;
        seed("sawf_cfg_fuzz", "configure", cat({0}, host::wmi_svc_class_cfg_tlvs(c)));
        seed("sawf_cfg_fuzz", "disable", cat({1}, host::wmi_svc_class_disable_tlvs(3)));
        seed("wmi_dispatch_fuzz",
             "svc-class-cfg",
             wmi_cmd_build(WMI_HOST_CMD_SVC_CLASS_CFG, host::wmi_svc_class_cfg_tlvs(c)));
    }
    seed("wlan_vdev_cmd_fuzz",
         "vdev-down",
         cat({(uint8_t)WMI_HOST_CMD_VDEV_DOWN, 0x81}, fixed_part(wmi_vdev_down_tlvs(1))));
    /* {fixed-part words, fixed part, no multi-link record}, then actions:
     * create again, deliver the thread messages, delete vdev 0, complete. */
    bytes create = fixed_part(find(cs, "vdev-create").tlvs);
    bytes mgr = cat({(uint8_t)(create.size() / 4)}, create);
    seed("wlan_vdev_mgr_fuzz", "create-delete", cat(mgr, {0x00, 0x00, 0x02, 0x01, 0x02, 0x03, 0x02}));
    /* Records {op (0 create, 1 delete), fixed-part words, fixed part, no
     * multi-link array}; vdev 2 is the access point. */
    auto peer = [](uint8_t op, const bytes &fixed) { return cat(cat({op, (uint8_t)(fixed.size() / 4)}, fixed), {0}); };
    bytes pc = fixed_part(wmi_peer_create_tlvs(2, k_peer_mac, 0));
    bytes pd = fixed_part(wmi_peer_delete_tlvs(2, k_peer_mac));
    seed("wlan_peer_cmd_fuzz", "create-delete", cat(peer(0, pc), peer(1, pd)));
    seed("wlan_peer_cmd_fuzz", "create-twice", cat(peer(0, pc), peer(0, pc)));

    /* {set-up, the eight TLVs' counts}, then their bytes in order: the
     * fixed TLV and the VHT record whole, the arrays' values (byte arrays
     * counted in bytes, record arrays in records). */
    const bytes &assoc = find(cs, "peer-assoc").tlvs;
    const uint32_t rec_len[8] = {0, 1, 1, 0, 16, 16, 32, 20};
    bytes counts, body;
    for (size_t i = 0, at = 0; i < 8 && at + 4 <= assoc.size(); i++) {
        size_t n = assoc[at] | assoc[at + 1] << 8;
        bytes whole(assoc.begin() + at, assoc.begin() + at + 4 + n);
        if (i == 0 || i == 3) {
            counts.push_back(i == 0 ? (uint8_t)n : 1);
            body = cat(body, whole);
        } else {
            counts.push_back((uint8_t)(n / rec_len[i]));
            body = cat(body, bytes(whole.begin() + 4, whole.end()));
        }
        at += 4 + n;
    }
    seed("wlan_peer_assoc_fuzz", "assoc-ap", cat(cat({0x02}, counts), body));
    seed("wlan_peer_assoc_fuzz", "assoc-sta-2g", cat(cat({0x21}, counts), body));

    /* The init command's resource TLV (after its fixed TLV), followed by
     * {MAC count, peer limit (2 bytes), platform capability word, local
     * AFC} and MSDU-queue entries; and the record the image derives from it,
     * as the WLAN layer hands it to the peer pools. */
    const bytes &init = find(cs, "init").tlvs;
    size_t at = 4 + (init[0] | init[1] << 8);
    size_t len = 4 + (init[at] | init[at + 1] << 8);
    bytes res(init.begin() + at, init.begin() + at + len);
    wlan_res_cfg_env e{};
    e.num_macs = 1;
    wlan_res_cfg cfg{};
    wlan_res_cfg_dev dev{};
    if (wlan_res_cfg_derive(res.data(), &e, &cfg, &dev) != 0) {
        fprintf(stderr, "fuzz_seeds: the host's resource configuration is refused\n");
        g_failed = 1;
    }
    const uint8_t *c = reinterpret_cast<const uint8_t *>(&cfg);
    seed("wal_peer_pools_fuzz", "init-defaults", bytes(c, c + sizeof cfg));
    bytes env = {1, 0, 2, 0, 0, 0, 0, 0};
    bytes msduq = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0, 0, 0};
    seed("wlan_res_cfg_fuzz", "init-defaults", cat(res, env));
    seed("wlan_res_cfg_fuzz", "init-defaults-msduq", cat(cat(res, {2, 0, 1, 0, 0, 0, 0, 1}), msduq));
}

/* {length (2 bytes), bytes}. */
bytes with_len16(const bytes &m)
{
    bytes b = {(uint8_t)m.size(), (uint8_t)(m.size() >> 8)};
    return cat(b, m);
}

/* HTC frames as the host sends them, and HTT messages as HTC hands them
 * over. */
void htc_htt_seeds()
{
    std::vector<command> cs = commands();
    /* {state: WMI connected, set-up complete}, then {pipe selector,
     * frame}: control messages on the control pipe, WMI commands on the
     * WMI endpoint's pipe. */
    bytes conn = htc_connect_msg(WMI_HOST_SVC_CONTROL, htc_host_recv_alloc(4));
    bytes setup = htc_setup_complete_msg(0);
    bytes ctrl = cat(cat({0}, with_len16(htc_frame_build(0, 0, conn.data(), conn.size()))),
                     cat({0}, with_len16(htc_frame_build(0, 0, setup.data(), setup.size()))));
    seed("htc_recv_fuzz", "connect-and-setup", cat({0x00}, ctrl));
    bytes wmi;
    for (const char *name : {"vdev-create", "vdev-start-5180", "peer-create"}) {
        bytes cmd = wmi_cmd_build(find(cs, name).id, find(cs, name).tlvs);
        wmi = cat(wmi, cat({1}, with_len16(htc_frame_build(1, HTC_HOST_F_NEED_CREDIT, cmd.data(), cmd.size()))));
    }
    seed("htc_recv_fuzz", "wmi-commands", cat({0x03}, wmi));
    seed("htc_recv_fuzz", "wmi-commands-bundled", cat({0x0B}, wmi));

    /* {state: connected}, then {buffers - 1, {length, message}...}. */
    htt_sring_setup_fields ring;
    ring.ring_id = 1;
    ring.ring_type = 2;
    ring.base = 0x10000000;
    ring.ring_size = 256;
    ring.entry_size = 32;
    ring.hp_addr = 0x10001000;
    ring.tp_addr = 0x10001004;
    htt_ring_sel_fields sel;
    sel.ring_id = 1;
    sel.buf_size = 2048;
    sel.filter[0] = 0xFFFF;
    bytes one = cat(cat({0}, with_len16(htt_version_req_msg(0x0302))), cat({0}, with_len16(htt_sync_msg(1))));
    seed("htt_h2t_fuzz", "version-and-sync", cat({0x01}, one));
    bytes rings = cat({1}, cat(with_len16(htt_sring_setup_msg(ring)), with_len16(htt_ring_selection_msg(sel))));
    seed("htt_h2t_fuzz", "ring-setup-and-selection", cat({0x01}, rings));
    seed("htt_h2t_fuzz", "ring-setup-mode-3", cat({0x03}, rings));
    /* The receive rings of the pdev: the host's ring 0 (source ring 2),
     * ring 4 (destination ring 1) and a monitor ring (11). */
    bytes rx_rings;
    for (uint8_t id : {0, 4, 11}) {
        htt_sring_setup_fields r = ring;
        r.ring_id = id;
        r.ring_size = 40 * 8;
        r.entry_size = 8;
        rx_rings = cat(rx_rings, cat({0}, with_len16(htt_sring_setup_msg(r))));
    }
    seed("htt_h2t_fuzz", "receive-rings", cat({0x01}, rx_rings));
    /* Flow search set-up (type 18) and operation (type 19), 3-tuple hash
     * (22), soc flags (25), MSI (31), each for pdev 1. */
    bytes fse_setup(56, 0), fse_op(45, 0), hash(5, 0), soc_flags(3, 0), msi(16, 0);
    fse_setup[0] = 18, fse_setup[1] = 1, fse_setup[4] = 0x00, fse_setup[5] = 0x10, fse_setup[8] = 0x00,
    fse_setup[9] = 0x20;
    fse_op[0] = 19, fse_op[1] = 1, fse_op[4] = 1u << 1, fse_op[8] = 10, fse_op[40] = 0x35, fse_op[44] = 17;
    hash[0] = 22, hash[1] = 1, hash[4] = 7;
    soc_flags[0] = 25, soc_flags[1] = 0xFF, soc_flags[2] = 7;
    msi[0] = 31, msi[1] = 1, msi[2] = 1;
    bytes flows;
    for (const bytes *m : {&fse_setup, &fse_op, &hash, &soc_flags, &msi})
        flows = cat(flows, cat({0}, with_len16(*m)));
    seed("htt_h2t_fuzz", "flow-search-and-flags", cat({0x01}, flows));

    /* {state}, then {length (1 byte), message}: extended-statistics
     * requests of the types with parameters, a reset pass, ring
     * information in small buffers. */
    auto stats = [](uint8_t type, std::vector<uint32_t> p, uint8_t pdevs = 0x02) {
        htt_ext_stats_fields f;
        f.type = type;
        f.pdev_bitmap = pdevs;
        for (size_t i = 0; i < p.size() && i < 4; i++)
            f.param[i] = p[i];
        f.cookie = 0x1122334455667788ull;
        bytes m = htt_ext_stats_req_msg(f);
        return cat({static_cast<uint8_t>(m.size())}, m);
    };
    seed("htt_stats_req_fuzz",
         "queues-and-vdevs",
         cat({0x0C}, cat(cat(stats(3, {0x3}), stats(4, {1u << 17})), cat(stats(17, {1 + 2 * 2, 0}), stats(22, {0})))));
    seed("htt_stats_req_fuzz",
         "reset-then-report",
         cat({0x00}, cat(stats(0, {1, 0xFFFFFFFFu, 0xF}), stats(29, {1, 0x44332211u, 0x6655u}))));
    seed("htt_stats_req_fuzz", "ring-information-small", cat({0x01}, cat(stats(15, {}), stats(16, {}))));
    seed("htt_stats_req_fuzz", "busy-and-resetting", cat({0x22}, cat(stats(30, {}), stats(7, {}, 0x01))));
    /* A peer by id, by address and past the ids; the PHY, pdev and
     * latency-profile types; their resets; the same in small buffers. */
    seed("htt_stats_req_fuzz",
         "peer-pdev-latency",
         cat({0x1C},
             cat(cat(cat(stats(11, {2, 0x39D}), stats(11, {1, 0x200, 0x44F50A02u, 0x6655u})),
                     cat(stats(11, {0x1FFFE, 1}), stats(37, {}))),
                 cat(cat(stats(38, {}), stats(25, {})), cat(stats(67, {}), stats(0, {11, 1}))))));
    /* A peer's reset from the host: by id, on the peer's thread, by an
     * address no peer has. */
    seed("htt_stats_req_fuzz",
         "peer-resets",
         cat({0x1C},
             cat(cat(stats(11, {0x20002, 0x204}), stats(11, {0x60002, 0x8})),
                 stats(11, {0x60001, 0x8, 0x44F50A02u, 0x6655u}))));
    seed("htt_stats_req_fuzz",
         "pdev-statistics-small-buffers",
         cat({0x1D}, cat(cat(stats(37, {}), stats(38, {})), cat(stats(67, {}), stats(0, {25, 0x1FFF})))));
    /* The configuration requests keep their type (byte 0's top bit set);
     * a step of length 0 ticks the timers. */
    auto keep = [](bytes m) {
        m[0] |= 0x80u;
        return cat({static_cast<uint8_t>(m.size())}, m);
    };
    seed("htt_stats_req_fuzz",
         "vdev-periodic-and-latency",
         cat({0x1C},
             cat(cat(keep(htt_vdev_stats_cfg_msg(1, true, 125, 0, 0, 0)),
                     keep(htt_vdev_stats_cfg_msg(1, true, 0, 0, 0, 0))),
                 cat(cat(keep(htt_vdev_stats_cfg_msg(1, true, 3, 1, 7, 9)), bytes{0}),
                     keep(htt_tx_latency_cfg_msg(5, true, 1000, 3))))));
    seed("htt_stats_req_fuzz",
         "ppdu-selection-and-streams",
         cat({0x00},
             cat(cat(keep(htt_ppdu_stats_cfg_msg(1, 1u << 9)), keep(htt_ppdu_stats_cfg_msg(0xFF, 0x8000))),
                 cat(cat(keep(htt_strm_stats_req_msg(43, true)), keep(htt_strm_stats_req_msg(44, true))),
                     cat(bytes{0},
                         cat(keep(htt_strm_stats_req_msg(45, true)), keep(htt_strm_stats_req_msg(43, false))))))));
}

/* Request id encoded from an all-zero structure into out; false for an id
 * the descriptions do not know as a request. */
bool wlfw_zero_request(uint16_t id, bytes &out)
{
    const zeph_idl_service_object *svc = wlfw_get_service_object_v01();
    uint32_t struct_len = 0, max_len = 0, n = 0;
    if (zeph_idl_get_msg_struct_len(svc, ZEPH_IDL_REQUEST, id, &struct_len) != 0 ||
        zeph_idl_get_max_msg_len(svc, ZEPH_IDL_REQUEST, id, &max_len) != 0)
        return false;
    bytes req(struct_len + 1, 0);
    out.assign(max_len + 1, 0);
    if (zeph_idl_encode(svc, ZEPH_IDL_REQUEST, id, req.data(), struct_len, out.data(), max_len, &n) != 0)
        return false;
    out.resize(n);
    return true;
}

/* Requests to the firmware service, encoded by the service's own message
 * descriptions from requests whose fields are all zero (the host's
 * smallest well-formed request): {message id, service state}, the TLVs.
 * Ids the descriptions do not know as requests are left out. */
void wlfw_seeds()
{
    bytes out;
    for (uint16_t id = ZEPH_WLFW_IND_REGISTER_V01; id <= ZEPH_WLFW_FW_MEM_READY_IND_V01; id++) {
        if (!wlfw_zero_request(id, out))
            continue;
        char name[32];
        snprintf(name, sizeof name, "request-0x%02x", (unsigned)id);
        seed("wlfw_service_fuzz", name, cat({(uint8_t)id, 0}, out));
    }
    /* The PCIe-radio image's service, each request in the state where its
     * handler runs whole. */
    for (uint16_t id = ZEPH_WLFW_IND_REGISTER_V01; id <= ZEPH_WLFW_TME_LITE_INFO_V01; id++) {
        if (!wlfw_zero_request(id, out))
            continue;
        uint8_t state = 0;
        switch (id) {
        case ZEPH_WLFW_RESPOND_MEM_V01: state = 4; break;
        case ZEPH_WLFW_CAP_V01: state = 3; break;
        case ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01:
        case ZEPH_WLFW_CAL_REPORT_REQ_V01:
        case ZEPH_WLFW_M3_INFO_V01:
        case ZEPH_WLFW_DEVICE_INFO_V01: state = 7; break;
        case ZEPH_WLFW_WLAN_CFG_V01: state = 12; break;
        default: break;
        }
        char name[32];
        snprintf(name, sizeof name, "request-0x%02x", (unsigned)id);
        seed("wlfw_pcie_service_fuzz", name, cat({(uint8_t)id, state}, out));
    }
}

/* The test service's messages, encoded from all-zero structures: for the
 * codec {message (0-3)} and the TLVs; for the framework {transport and
 * client choice} and the whole message as the host peer packs it. */
void zeph_seeds()
{
    static const zeph_idl_service_object svc = zeph_test::make_service();
    struct target {
        uint32_t type;
        uint16_t id;
    };
    static const target targets[] = {
        {ZEPH_IDL_REQUEST, 0x20}, {ZEPH_IDL_REQUEST, 0x21}, {ZEPH_IDL_RESPONSE, 0x20}, {ZEPH_IDL_INDICATION, 0x30}};
    for (uint8_t i = 0; i < 4; i++) {
        uint32_t struct_len = 0, max_len = 0, n = 0;
        if (zeph_idl_get_msg_struct_len(&svc, targets[i].type, targets[i].id, &struct_len) != 0 ||
            zeph_idl_get_max_msg_len(&svc, targets[i].type, targets[i].id, &max_len) != 0)
            continue;
        bytes msg(struct_len + 1, 0), out(max_len + 1, 0);
        if (zeph_idl_encode(&svc, targets[i].type, targets[i].id, msg.data(), struct_len, out.data(), max_len, &n) != 0)
            continue;
        out.resize(n);
        char name[32];
        snprintf(name, sizeof name, "type%u-0x%02x", (unsigned)targets[i].type, (unsigned)targets[i].id);
        seed("zeph_decode_fuzz", name, cat({i}, out));
        if (targets[i].type == ZEPH_IDL_REQUEST)
            for (uint8_t mode : {0, 3}) {
                snprintf(name, sizeof name, "request-0x%02x-mode%u", (unsigned)targets[i].id, (unsigned)mode);
                seed("zeph_csi_fuzz", name, cat({mode}, zeph_pack(ZEPH_IDL_REQUEST, 1, targets[i].id, out)));
            }
    }
}

/* The host's register and memory access requests: {write?}, memory
 * type, offset, length, data.  The region count and table, a register
 * read and write, and a read and write of the page the target maps at
 * 0xA0058000. */
/* {V, P, board-data address, host address, host length}. */
void ext_reg_addr_seeds()
{
    auto row = [](uint32_t v, uint32_t p, uint32_t x, uint32_t addr, uint32_t len) {
        bytes b;
        for (uint32_t w : {v, p, x, addr, len})
            put32(b, w);
        return b;
    };
    seed("ext_reg_addr_fuzz", "bus-address", row(0x68000000u, 0x48000000u, 0x48000040u, 0x40, 4));
    seed("ext_reg_addr_fuzz", "bus-above-base", row(0x50000000u, 0x70000000u, 0x70000040u, 0xE5000040u, 0x1800));
    seed("ext_reg_addr_fuzz", "past-the-space", row(0x68000000u, 0x48000000u, 0x69FA0000u, 0x1F9FFFCu, 8));
}

/* EHT receive rates: rate-info word, subchannel bitmap, bandwidth, MCS,
 * streams less one, pdev. */
void ext_rx_punct_seeds()
{
    auto rec = [](uint16_t info, uint16_t bitmap, uint8_t bw, uint8_t mcs, uint8_t nss, uint8_t pdev) {
        return bytes{(uint8_t)info, (uint8_t)(info >> 8), (uint8_t)bitmap, (uint8_t)(bitmap >> 8), bw, mcs, nss, pdev};
    };
    seed("ext_rx_punct_fuzz", "160-one-punctured", rec(0x4000, 0x00FE, 3, 9, 1, 0));
    seed("ext_rx_punct_fuzz", "320-count-3", rec(0x4000, 0x1FFF, 4, 3, 0, 1));
    seed("ext_rx_punct_fuzz", "80-full-gi3", rec(0x4180, 0x000F, 2, 13, 0, 2));
    seed("ext_rx_punct_fuzz", "bw-past-320", rec(0x4000, 0x00FE, 5, 0, 0, 0));
}

/* RU allocation requests: codes per subchannel, byte 220 the log2
 * subchannel count, the format, centre words, selection and positions. */
void ext_ru_alloc_seeds()
{
    auto req = [](uint8_t log2n,
                  std::initializer_list<uint32_t>
                      codes,
                  uint32_t format,
                  uint32_t centre,
                  std::initializer_list<uint32_t>
                      wanted) {
        bytes b(244, 0);
        uint32_t i = 0;
        for (uint32_t c : codes) {
            for (int k = 0; k < 4; k++)
                b[4 * i + k] = (uint8_t)(c >> (8 * k));
            i++;
        }
        b[220] = log2n;
        b[224] = (uint8_t)format;
        b[228] = (uint8_t)centre;
        uint32_t k = 0;
        for (uint32_t p : wanted)
            b[72 + 4 * k++] = (uint8_t)p;
        if (k != 0)
            b[236] = 1;
        b[240] = (uint8_t)k;
        return b;
    };
    seed("ext_ru_alloc_fuzz", "he-80-mixed", req(2, {0, 15, 96, 192}, 0, 1, {}));
    seed("ext_ru_alloc_fuzz",
         "eht-320-large",
         req(4, {80, 0, 0, 0, 104, 0, 0, 0, 64, 72, 200, 0, 0, 0, 0, 0}, 6, 1, {}));
    seed("ext_ru_alloc_fuzz", "format4-996", req(2, {208, 0, 0, 0}, 4, 0, {}));
    seed("ext_ru_alloc_fuzz", "selected", req(1, {0, 0}, 0, 0, {9, 0, 12}));
}

void host_access_seeds()
{
    auto req = [](uint8_t write, uint32_t type, uint32_t off, uint32_t len, const bytes &data) {
        bytes b = {write};
        put32(b, type);
        put32(b, off);
        put32(b, len);
        return cat(b, data);
    };
    seed("platform_host_access_fuzz", "region-count", req(0, 0x44, 0, 4, {}));
    seed("platform_host_access_fuzz", "region-table", req(0, 0x41, 0, 64, {}));
    seed("platform_host_access_fuzz", "register-read", req(0, 0, 0x100, 4, {}));
    seed("platform_host_access_fuzz", "register-write", req(1, 0, 0x100, 4, {1, 2, 3, 4}));
    seed("platform_host_access_fuzz", "memory-read", req(0, 0x40, 0xA0058000u, 16, {}));
    seed("platform_host_access_fuzz", "memory-write", req(1, 0x40, 0xA0058010u, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
}

/* Received management frames as the offload manager gets them: {descriptor
 * error, status, flags (2 bytes), handler result, peer choice, host-forward
 * bitmap (2 bytes)}, then the frame (header and body). */
void nondata_seeds()
{
    const bytes hdr = {0, 0, 0, 0, 0, 1, 0xFF, 0xFF};
    const bytes a1 = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31}, a2 = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto mgmt = [&](uint8_t subtype, const bytes &body) {
        bytes f = {(uint8_t)(subtype << 4), 0, 0x3A, 0x01};
        f = cat(cat(cat(f, a1), a2), a1);
        f = cat(f, {0x10, 0x00});
        return cat(f, body);
    };
    /* Probe request: SSID "wlanhost", supported rates. */
    bytes probe = {0, 8, 'w', 'l', 'a', 'n', 'h', 'o', 's', 't', 1, 4, 0x02, 0x04, 0x0B, 0x16};
    seed("offldmgr_nondata_fuzz", "probe-request", cat(hdr, mgmt(4, probe)));
    /* Action frame: block-ack request (category 3, action 0). */
    bytes addba = {3, 0, 1, 0x02, 0x10, 0x00, 0x00, 0x10, 0x00};
    seed("offldmgr_nondata_fuzz", "action-addba", cat(hdr, mgmt(13, addba)));
    /* Deauthentication, reason 3, from the access point's peer. */
    seed("offldmgr_nondata_fuzz", "deauth", cat({0, 0, 0, 0, 0, 2, 0xFF, 0xFF}, mgmt(12, {3, 0})));
}

/* The overlapping-BSS scan: {0, channel} and a beacon (non-HT with its DS
 * and operating-class elements, intolerant HT), {1} and an enable stream
 * (channel numbers, frequencies), {2} and a disable. */
void obss_scan_seeds()
{
    bytes bcn = {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 9, 2, 0, 0, 0, 0, 9, 0, 0};
    bcn.insert(bcn.end(), 12, 0);
    seed("wlan_obss_scan_fuzz", "non-ht-beacon", cat(cat({0, 0}, bcn), {3, 1, 1, 59, 2, 81, 83}));
    seed("wlan_obss_scan_fuzz", "intolerant-beacon", cat(cat({0, 0}, bcn), {45, 2, 0x00, 0x40}));
    wmi_obss_enable e;
    e.chans = {1, 6, 11, 15};
    seed("wlan_obss_scan_fuzz", "enable-chans", cat({1}, wmi_obss_enable_tlvs(e)));
    e.freqs = {2412, 5180};
    seed("wlan_obss_scan_fuzz", "enable-freqs", cat({1}, wmi_obss_enable_tlvs(e)));
    seed("wlan_obss_scan_fuzz", "disable", cat({2}, wmi_obss_disable_tlvs(0)));
}

/* Words as the command carries them, little-endian. */
bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    return b;
}

/* The unit-test command: {module pick, vdev, claimed count} and the
 * argument words (module picks 0 AP power save, 1 TWT, 2 station power
 * save, 3 coex, 5 the vdev manager's developer tests). */
void unit_test_seeds()
{
    seed("wlan_unit_test_fuzz", "coex-enable", cat({3, 1, 255}, words({48, 1, 1, 0})));
    seed("wlan_unit_test_fuzz", "coex-pta-timer", cat({3, 1, 255}, words({38, 1, 0, 77})));
    seed("wlan_unit_test_fuzz", "coex-below-table", cat({3, 1, 255}, words({5, 1})));
    seed("wlan_unit_test_fuzz", "twt-enable", cat({1, 0, 255}, words({0, 1, 100, 1})));
    seed(
        "wlan_unit_test_fuzz", "twt-add", cat({1, 0, 255}, words({2, 1, 102400, 1, 0x1000, 0, 0, 0x10f50a02, 0x3420})));
    seed("wlan_unit_test_fuzz", "sta-ps-pattern", cat({2, 1, 255}, words({1, 5})));
    seed("wlan_unit_test_fuzz", "count-above-array", cat({0, 1, 9}, words({7})));
    seed("wlan_unit_test_fuzz", "vdev-retry", cat({5, 0, 255}, words({1, 2, 0, 5})));
    seed("wlan_unit_test_fuzz", "vdev-aggr-bad-ac", cat({5, 0, 255}, words({2, 32, 9})));
    seed("wlan_unit_test_fuzz", "vdev-quota", cat({5, 0, 255}, words({19, 60, 2412})));
    seed("wlan_unit_test_fuzz", "vdev-switch-time", cat({5, 1, 255}, words({18, 0xFFFFFFFF})));
    seed("wlan_unit_test_fuzz", "vdev-width", cat({5, 0, 255}, words({21, 0xFFFFFFFF, 1, 2})));
}

/* The WAL's unit-test commands (module 0x22): {vdev, claimed count (255:
 * the words sent)} and the argument words, the test command first. */
void wal_unit_test_seeds()
{
    seed("wal_unit_test_fuzz", "addr-slot", cat({0, 255}, words({61, 0x1B001000, 7})));
    seed("wal_unit_test_fuzz", "ast-dump", cat({0, 255}, words({57})));
    seed("wal_unit_test_fuzz", "awgn", cat({0, 255}, words({53, 1, 1, 100})));
    seed("wal_unit_test_fuzz", "beacon-start", cat({0, 255}, words({15, 1})));
    seed("wal_unit_test_fuzz", "beacon-stop", cat({0, 255}, words({15, 5})));
    seed("wal_unit_test_fuzz", "cache-clean", cat({0, 255}, words({5, 4096, 64})));
    seed("wal_unit_test_fuzz", "carrier", cat({0, 255}, words({54, 1})));
    seed("wal_unit_test_fuzz", "cc-limits", cat({0, 255}, words({11, 300, 400, 0})));
    seed("wal_unit_test_fuzz", "count-past-words", cat({0, 9}, words({39, 0})));
    seed("wal_unit_test_fuzz", "crash-refused", cat({0, 255}, words({47, 0, 4000})));
    seed("wal_unit_test_fuzz", "crash-wait", cat({0, 255}, words({47, 0, 2})));
    seed("wal_unit_test_fuzz", "hw-trace", cat({0, 255}, words({16, 33, 1, 2, 3, 4})));
    seed("wal_unit_test_fuzz", "incorrect-args", cat({0, 255}, words({63})));
    seed("wal_unit_test_fuzz", "intr-trace", cat({0, 255}, words({30, 1, 2})));
    seed("wal_unit_test_fuzz", "log-level", cat({0, 255}, words({63, 7})));
    seed("wal_unit_test_fuzz", "mac-rec", cat({0, 255}, words({240, 1, 2, 3, 4, 5})));
    seed("wal_unit_test_fuzz", "mem-write", cat({0, 255}, words({39, 4096, 4, 5})));
    seed("wal_unit_test_fuzz", "mem-write-8", cat({0, 255}, words({39, 4096, 8, 5, 6})));
    seed("wal_unit_test_fuzz", "mlo-halt", cat({0, 255}, words({60, 0, 1})));
    seed("wal_unit_test_fuzz", "mon-slot", cat({0, 255}, words({249, 3, 9})));
    seed("wal_unit_test_fuzz", "no-vdev", cat({7, 255}, words({63, 7})));
    /* The user-triggered logger: the BLC module, one sample of 1 ms. */
    seed("wal_unit_test_fuzz", "pmon-logger", cat({0, 255}, words({242, 1u << 2, 0, 1, 1, 2, 0})));
    seed("wal_unit_test_fuzz", "pool-blocks", cat({0, 255}, words({241, 0, 3})));
    seed("wal_unit_test_fuzz", "pool-blocks-soc", cat({0, 255}, words({241, 35, 20})));
    seed("wal_unit_test_fuzz", "profiling", cat({0, 255}, words({50, 5, 1, 2})));
    seed("wal_unit_test_fuzz", "pulse", cat({0, 255}, words({18})));
    seed("wal_unit_test_fuzz", "reorder", cat({0, 255}, words({19, 4, 7})));
    seed("wal_unit_test_fuzz", "rx-suspend", cat({0, 255}, words({42, 0, 0, 1, 0})));
    seed("wal_unit_test_fuzz", "sampler", cat({0, 255}, words({243})));
    seed("wal_unit_test_fuzz", "signal", cat({0, 255}, words({4, 3, 5})));
    seed("wal_unit_test_fuzz", "stats-clear", cat({0, 255}, words({52, 1, 2})));
    seed("wal_unit_test_fuzz", "stats-req", cat({0, 255}, words({14, 25, 1, 2, 3})));
    seed("wal_unit_test_fuzz", "time-offsets", cat({0, 255}, words({60, 1, 0})));
    seed("wal_unit_test_fuzz", "tqm-cmd", cat({0, 255}, words({9, 0, 6})));
    seed("wal_unit_test_fuzz", "tqm-flow-query", cat({0, 255}, words({10})));
    seed("wal_unit_test_fuzz", "trace-knobs", cat({0, 255}, words({58, 0, 1, 2, 3})));
    seed("wal_unit_test_fuzz", "trace-service", cat({0, 255}, words({58, 1, 1, 2, 3})));
    seed("wal_unit_test_fuzz", "tx-seq-filter", cat({0, 255}, words({65, 1, 0x33221100, 21828})));
    seed("wal_unit_test_fuzz", "vow", cat({0, 255}, words({25, 1, 10, 20, 30})));
}

/* Probe requests of a station to everyone: {vdev setup, completion
 * status}, then the frame (host::air_probe_req_frame). */
void prb_req_seeds()
{
    const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
    const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    seed("wlan_prb_req_fuzz", "wildcard", cat({0, 0}, host::air_probe_req_frame(sta, all, "")));
    seed("wlan_prb_req_fuzz", "hidden-exact", cat({0x01, 0}, host::air_probe_req_frame(sta, all, "alpha")));
    /* Short SSID List naming "wlanhost" (CRC-32 0x8468B843). */
    seed("wlan_prb_req_fuzz",
         "short-ssid",
         cat({0, 1}, host::air_probe_req_frame(sta, all, "x", 1, {255, 5, 58, 0x43, 0xB8, 0x68, 0x84})));
    /* WPS and P2P vendor elements with the probe-response mode word. */
    seed("wlan_prb_req_fuzz",
         "wps-p2p",
         cat({0x08, 0},
             host::air_probe_req_frame(
                 sta, all, "beta", 2, {221, 4, 0x00, 0x50, 0xF2, 0x04, 221, 4, 0x50, 0x6F, 0x9A, 0x09})));
    seed("wlan_prb_req_fuzz", "six-ghz", cat({0x10, 2}, host::air_probe_req_frame(sta, all, "beta")));
}

/* Received frames as the duplicate check reads them: {use index (bits
 * 0-1), checked twice (bit 2)}, then the frame: a retried
 * deauthentication, a retried action of category 0x16 action 6 with the
 * order bit, a QoS Null of TID 5 with four addresses. */
void dup_chk_seeds()
{
    const bytes a1 = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01}, a2 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto hdr = [&](uint8_t fc0, uint8_t fc1) {
        bytes f = {fc0, fc1, 0x3A, 0x01};
        f = cat(cat(cat(f, a1), a2), a1);
        return cat(f, {0x30, 0x12});
    };
    seed("wal_rx_dup_chk_fuzz", "deauth-retry", cat({4}, cat(hdr(0xC0, 0x08), {7, 0})));
    seed("wal_rx_dup_chk_fuzz", "action-order", cat({5}, cat(hdr(0xD0, 0x88), {0, 0, 0, 0, 0x16, 0x06, 1})));
    seed("wal_rx_dup_chk_fuzz", "qos-null-4addr", cat({6}, cat(hdr(0xC8, 0x0B), cat(a2, {0x05, 0x00}))));
}

/* Frames of the air as the receive frame hook reads them: {cipher and key
 * id, window size}, then records {length, known transmitter, frame}: CCMP
 * QoS data with a replayed and a repeated frame, TKIP with a replay, a
 * four-address frame, frames cut inside their header and security header,
 * and an unknown transmitter. */
void wal_ps_ap_rx_seeds()
{
    const bytes sta = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
    const bytes ap = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    auto frame = [&](uint8_t fc0, uint8_t fc1, const bytes &ta, size_t len) {
        bytes f = cat(cat(cat(bytes{fc0, fc1, 0, 0}, ap), ta), ap);
        f = cat(f, bytes{0x30, 0x12, 6, 0});
        f.resize(len);
        return f;
    };
    auto rec = [](const bytes &f) { return cat(bytes{(uint8_t)f.size()}, f); };
    bytes a = {0};
    for (const bytes &f : {frame(0xC8, 0x11, sta, 26),
                           frame(0x48, 0x11, sta, 24),
                           frame(0x80, 0x10, ap, 24),
                           frame(0xA4, 0x10, sta, 16),
                           frame(0xE0, 0x10, sta, 24),
                           frame(0xC8, 0x19, sta, 25),
                           frame(0x00, 0x10, sta, 60)})
        a = cat(a, rec(f));
    seed("wal_ps_ap_rx_fuzz", "station-frames", a);
    seed("wal_ps_ap_rx_fuzz", "ppdu-records", bytes{1, 12, 0x88, 0x11, 6, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0x48, 0x10});
    /* The station's side: a QoS data frame of its access point and a
     * PS-Poll, then a record claiming more bytes than it holds. */
    bytes st = {0};
    const bytes qos_data = {0x88, 0x02, 0,    0,    0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40, 0x02, 0x0A, 0xF5,
                            0x10, 0x20, 0x31, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x10, 0,    5,    0};
    st.push_back((uint8_t)qos_data.size());
    st.insert(st.end(), qos_data.begin(), qos_data.end());
    st.insert(st.end(),
              {16, 0xA4, 0x10, 1, 0xC0, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40});
    seed("wal_ps_sta_rx_fuzz", "ap-frames", st);
    seed("wal_ps_sta_rx_fuzz",
         "claimed-length",
         bytes{2, 12, 0x08, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0});
    seed(
        "wal_ps_sta_rx_fuzz", "ppdu-records", bytes{1, 16, 0xC8, 0x11, 6, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB, 0, 0});
}

void wal_rx_frame_hook_seeds()
{
    auto qos = [](uint16_t seq, uint8_t fc1) {
        bytes f = {0x88,
                   fc1,
                   0,
                   0,
                   0x02,
                   0x0A,
                   0xF5,
                   0x10,
                   0x20,
                   0x31,
                   0x02,
                   0x0A,
                   0xF5,
                   0x10,
                   0x20,
                   0x40,
                   0x02,
                   0x0A,
                   0xF5,
                   0x10,
                   0x20,
                   0x31,
                   (uint8_t)(seq << 4),
                   (uint8_t)(seq >> 4),
                   0,
                   0};
        return f;
    };
    auto ccmp = [&](uint16_t seq, uint16_t pn) {
        return cat(cat(qos(seq, 0x41), bytes{(uint8_t)pn, (uint8_t)(pn >> 8), 0, 0x20, 0, 0, 0, 0}), bytes(16, 0xAB));
    };
    auto tkip = [&](uint16_t seq, uint16_t pn) {
        const uint8_t t1 = (uint8_t)(pn >> 8);
        return cat(cat(qos(seq, 0x41), bytes{t1, (uint8_t)((t1 | 0x20) & 0x7F), (uint8_t)pn, 0x20, 0, 0, 0, 0}),
                   bytes(16, 0xAB));
    };
    auto rec = [](const bytes &f, uint8_t known) { return cat(bytes{(uint8_t)f.size(), known}, f); };
    bytes c = {6, 1};
    for (const bytes &f : {ccmp(1, 5), ccmp(2, 5), ccmp(3, 6), ccmp(3, 7), ccmp(4, 0x2000)})
        c = cat(c, rec(f, 1));
    seed("wal_rx_frame_hook_fuzz", "ccmp-replay", c);
    bytes t = {4, 1};
    for (const bytes &f : {tkip(1, 0x102), tkip(2, 0x102), tkip(3, 0x103)})
        t = cat(t, rec(f, 1));
    seed("wal_rx_frame_hook_fuzz", "tkip-replay", t);
    bytes w = {9, 64};
    bytes four = qos(7, 0x43);
    four.insert(four.begin() + 24, 6, 0x22);
    w = cat(w, rec(four, 1));
    const bytes cut_sec = ccmp(8, 9), cut_qos = qos(9, 0x01);
    w = cat(w, rec(bytes(cut_sec.begin(), cut_sec.begin() + 30), 1));
    w = cat(w, rec(bytes(cut_qos.begin(), cut_qos.begin() + 25), 1));
    w = cat(w, rec(ccmp(10, 11), 0));
    seed("wal_rx_frame_hook_fuzz", "short-and-unknown", w);
}

/* Received data frames as the reorder check reads them: {cipher, window
 * size, vdev type}, then 14-byte frames {peer, MPDU bits, TID, sequence
 * number (2), PN (6), key id, header length, timer list}, then a header:
 * an in-order run, a hole filled late with a repeat, a stale and a
 * jumping frame, CCMP PNs with a replay, and an unknown transmitter. */
void data_rx_dup_check_seeds()
{
    auto fr = [](uint8_t peer, uint8_t bits, uint8_t tid, uint16_t seq, uint8_t pn, uint8_t key, uint8_t hlen) {
        return bytes{peer, bits, tid, (uint8_t)seq, (uint8_t)(seq >> 8), pn, 0, 0, 0, 0, 0, key, hlen, 7};
    };
    const bytes hdr = {0x88, 0x02, 0,    0,    0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01, 0x02, 0x11,
                       0x22, 0x33, 0x44, 0x55, 0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01, 0x10, 0x00};
    bytes run = {6, 64, 1};
    for (uint16_t s = 0; s < 4; s++)
        run = cat(run, fr(0, 0, 0, (uint16_t)(100 + s), 0, 0, 0));
    seed("data_rx_dup_check_fuzz", "in-order", run);
    bytes hole = cat(
        cat(cat(cat(bytes{6, 64, 1}, fr(0, 0, 1, 10, 0, 0, 0)), fr(0, 0, 1, 12, 0, 0, 0)), fr(0, 0, 1, 12, 0, 0, 0)),
        fr(0, 0, 1, 11, 0, 0, 0));
    seed("data_rx_dup_check_fuzz", "hole-repeat", hole);
    bytes jump = cat(cat(cat(bytes{6, 64, 1}, fr(0, 0, 2, 1000, 0, 0, 0)), fr(0, 0, 2, 901, 0, 0, 0)),
                     fr(0, 0, 2, 2097, 0, 0, 0));
    seed("data_rx_dup_check_fuzz", "stale-jump", jump);
    bytes pn =
        cat(cat(cat(bytes{6, 64, 1}, fr(0, 1, 3, 5, 1, 0, 0)), fr(0, 1, 3, 6, 2, 0, 0)), fr(0, 1, 3, 7, 2, 0, 0));
    seed("data_rx_dup_check_fuzz", "ccmp-replay", pn);
    seed("data_rx_dup_check_fuzz", "unknown-ta", cat(cat(bytes{6, 64, 1}, fr(2, 0, 0, 1, 0, 0, 24)), hdr));
}

/* Status buffers as the receive walk reads them, each {length (2), bytes}:
 * one PPDU of the air in one buffer, a PPDU of two users, a PHY error, and
 * one PPDU continued over two buffers (a filler ends the first). */
void rx_status_seeds()
{
    auto piece = [](const bytes &b) { return cat({(uint8_t)b.size(), (uint8_t)(b.size() >> 8)}, b); };
    hw_rx_status::air_rx rx;
    rx.frame = bytes(40, 0);
    rx.frame[0] = 0x88;
    rx.tsf = 4000;
    const auto one = hw_rx_status::air_tlvs(rx, 7, {});
    seed("wal_rx_status_fuzz", "one-ppdu", piece(hw_rx_status::layout(one)));
    seed("wal_rx_status_fuzz", "two-users", piece(hw_rx_status::layout(hw_rx_status::air_tlvs(rx, 8, {0xFF, 2}))));
    seed("wal_rx_status_fuzz", "phy-error", piece(hw_rx_status::layout(hw_rx_status::air_tlvs(rx, 9, {5, 1}))));
    /* The first two TLVs and a filler to the buffer's end, then the rest. */
    bytes head = hw_rx_status::layout({one[0], one[1]});
    head.resize(head.size() - 8); /* the end header */
    const uint32_t pos = (uint32_t)head.size();
    const uint64_t h = hw_rx_status::header(hw_rx_status::TAG_FILLER, 2048 - pos - 8, 0);
    put32(head, (uint32_t)h);
    put32(head, (uint32_t)(h >> 32));
    head.resize(2048, 0);
    const bytes rest = hw_rx_status::layout(std::vector<hw_rx_status::tlv>(one.begin() + 2, one.end()));
    seed("wal_rx_status_fuzz", "continued", cat(piece(head), piece(rest)));
}

/* Received frames as the element finders and the neighbour-report parser
 * read them: {fc0, element id, extension id, OUI and type (4 bytes), first
 * and end row, the peer key's cipher code, callback bits}, then the frame:
 * a beacon with a Channel Switch Wrapper, a vendor and an extension
 * element; a Reduced Neighbor Report body; a protected action frame. */
void framegen_ie_seeds()
{
    const bytes a = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    bytes beacon = cat(cat(cat({0x80, 0, 0, 0}, bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), a), a);
    beacon = cat(beacon, bytes(2 + 12, 0));
    beacon = cat(beacon, {0,  3, 'l', 'a', 'b', 1,  1, 0x8C, 3,    1,   36, 5,  4, 0,   1, 0,    0,    196,  5,
                          37, 3, 1,   40,  3,   45, 2, 0xEF, 0x01, 255, 2,  35, 0, 221, 4, 0x00, 0x50, 0xF2, 0x04});
    seed("wlan_framegen_ie_fuzz", "beacon", cat({0x80, 37, 35, 0x00, 0x50, 0xF2, 0x04, 0, 80, 0x86, 0xFF}, beacon));
    const bytes rnr = {0x00, 0x10, 131,  5,   9,  1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x0F, 0xE0, 1, 2,
                       3,    0x10, 0x07, 115, 36, 1, 1, 2, 3, 4, 5, 6, 2, 0, 0,  0,    0,    0, 0};
    seed("wlan_framegen_ie_fuzz", "rnr", cat({0x40, 201, 0, 0, 0, 0, 0, 0, 0, 0, 0x55}, rnr));
    bytes prot = cat(cat(cat({0xD0, 0x40, 0, 0}, a), a), a);
    prot = cat(prot, {0x10, 0});
    prot = cat(prot, bytes(8, 0x11));
    prot = cat(prot, {3, 0, 1, 0x02, 0x10, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0});
    seed("wlan_framegen_ie_fuzz", "protected-addba", cat({0xD0, 45, 35, 0, 0, 0, 0, 0, 0, 0x86, 0}, prot));
}

/* Probe requests of wlan_framegen_probe_fuzz: {flags, band, sub-mode,
 * channel-time offset, channel time, application-element length, SSID
 * length}, then the SSID, the application elements and the host's
 * elements (Extended Capabilities, an HE Capabilities element that is
 * left out, a WPS vendor element): a 2.4 GHz probe with the SSID and both
 * rate elements, and a 6 GHz one with every element the firmware writes. */
void framegen_probe_seeds()
{
    const bytes host = {127, 3, 0, 0, 0x08, 255, 2, 35, 0, 221, 4, 0x00, 0x50, 0xF2, 0x04};
    const bytes app = {221, 3, 0x00, 0x0A, 0xF5};
    const auto probe = [&](uint32_t flags, uint8_t band, uint8_t time_off) {
        bytes b;
        put32(b, flags);
        b = cat(b, {band, 0, time_off, 40, (uint8_t)app.size(), 0, 3});
        return cat(cat(cat(b, {'l', 'a', 'b'}), app), host);
    };
    seed("wlan_framegen_probe_fuzz", "2g-ssid-rates", probe(0x203, 0, 255));
    seed("wlan_framegen_probe_fuzz", "6g-every-element", probe(0xFDEBF, 3 | 4 << 2, 4));
}

/* Key installations as the host's key command carries them: kind, length,
 * id, receive and transmit MIC lengths (4 bytes each), multicast, cipher,
 * flags, vdev and peer bits (authorized, BSS peer), 16 bytes of key
 * material: a pairwise CCMP key and a TKIP group key. */
void peer_key_seeds()
{
    auto key = [](uint32_t kind, uint32_t len, uint32_t id, uint32_t mic, uint8_t mcast, uint8_t cipher) {
        bytes b;
        for (uint32_t w : {kind, len, id, mic, mic})
            put32(b, w);
        b = cat(b, {mcast, cipher, 0, 0x0A});
        for (uint8_t i = 0; i < 16; i++)
            b.push_back((uint8_t)(0x10 + i));
        return b;
    };
    seed("wal_peer_key_fuzz", "ccmp-pairwise", key(4, 16, 0, 0, 0, 4));
    seed("wal_peer_key_fuzz", "tkip-group-then-ccmp", cat(key(2, 32, 1, 8, 1, 2), key(4, 16, 0, 0, 0, 4)));
}

/* Peer parameters as the host's association sends them: id, world bits
 * (station vdev, QoS vdev, transmit control, own-address entry, QoS
 * entry), value: an association's state, QoS and M4 mark, and a key
 * pending on a QoS vdev and a QoS station's option word, each of which
 * starts the transmit-header update. */
void peer_param_seeds()
{
    auto param = [](uint8_t id, uint8_t bits, uint32_t value) {
        bytes b = {id, bits};
        put32(b, value);
        return b;
    };
    seed("wal_peer_param_fuzz",
         "assoc-state-qos-m4",
         cat(cat(param(0x07, 0x02, 2), param(0x00, 0x12, 1)), param(0x4F, 0x02, 1)));
    seed("wal_peer_param_fuzz",
         "header-updates",
         cat(cat(param(0x19, 0x13, 1), param(0x41, 0x1F, 1)), param(0x30, 0x02, 1)));
}

/* The image's vdev delete response as it reaches the host: one TLV (tag
 * 0x1C2, 4 bytes) holding the vdev id. */
/* A multi-link station's association request and its Basic Multi-Link
 * element from its control on, as the host reads them from the air. */
void ml_ie_seeds()
{
    const uint8_t sta[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x10}, ap[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x31};
    host::wlan_ml_sta s;
    const uint8_t mld[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x07};
    memcpy(s.mld, mld, 6);
    host::wlan_ml_link l;
    l.link_id = 1;
    memcpy(l.addr, sta, 6);
    l.addr[5] = 0x11;
    l.mhz = 2437;
    s.others.push_back(l);
    const bytes e = host::wlan_ml_basic_element(s);
    seed("wlan_ml_ie_fuzz", "element", bytes(e.begin() + 3, e.end()));
    seed("wlan_ml_ie_fuzz", "assoc-req", host::wlan_frame_assoc_req_ml(sta, ap, 3, "wlanhost", s));
}

/* Beacons of a multiple-BSSID set for the Multiple BSSID readers: two
 * profiles in one element, and a profile split over two elements. */
void mbssid_seeds()
{
    using namespace test_mbssid;
    const mac ta{{0x02, 0x11, 0x22, 0x33, 0x44, 0x05}};
    seed("wlan_mbssid_fuzz",
         "two-profiles",
         beacon(ta,
                "tx",
                {mbssid_element(3, {profile(profile_elements(1, "one")), profile(profile_elements(2, "two"))})}));
    seed("wlan_mbssid_fuzz",
         "split-profile",
         beacon(ta,
                "tx",
                {mbssid_element(3, {profile(profile_elements(1, "one")), profile(bytes{83, 2, 1, 4})}),
                 mbssid_element(3, {profile(bytes{85, 3, 2, 1, 0, 0, 3, 't', 'w', 'o'})})}));
}

/* Beacons with a Basic Multi-Link element: a per-STA profile of 300 bytes
 * in fragments, and one with a Non-Inheritance element. */
void multilink_rx_seeds()
{
    const test_mbssid::mac ap{{0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01}};
    test_ml::sta s;
    s.control = 1 | 0x10 | 0x20;
    s.profile = {0x01, 0x04};
    const bytes filler = test_ml::filler_elements(289, 0xA5);
    s.profile.insert(s.profile.end(), filler.begin(), filler.end());
    seed("wlan_multilink_rx_fuzz",
         "fragmented-profile",
         test_mbssid::frame(
             ap, ap, {test_mbssid::ssid_element("ap"), test_ml::basic_element({}, {test_ml::sta_profile(s)})}));
    s.profile = {0x01, 0x04, 255, 4, 56, 1, 0, 0};
    seed("wlan_multilink_rx_fuzz",
         "non-inheritance",
         test_mbssid::frame(
             ap, ap, {test_mbssid::ssid_element("ap"), test_ml::basic_element({}, {test_ml::sta_profile(s)})}));
}

/* Protected beacons for the MMIE check: BIP-CMAC-128 and BIP-GMAC-256
 * under the target's keys (bytes 0x30 on), IPN 1; the head byte names the
 * cipher, the beacon flag and the key length. */
void pmf_rx_seeds()
{
    const test_mbssid::mac ap{{0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01}};
    const bytes b = test_mbssid::frame(ap, ap, {test_mbssid::ssid_element("ap")});
    bytes k16, k32;
    for (uint8_t i = 0; i < 32; i++)
        (i < 16 ? k16 : k32).push_back((uint8_t)(0x30 + i));
    k32.insert(k32.begin(), k16.begin(), k16.end());
    bytes cmac{0x08};
    const bytes sc = test_bip::signed_frame(b, k16, false, true, 6, 1);
    cmac.insert(cmac.end(), sc.begin(), sc.end());
    seed("wlan_pmf_rx_fuzz", "beacon-cmac", cmac);
    bytes gmac{0x08 | 0x10 | 5};
    const bytes sg = test_bip::signed_frame(b, k32, true, true, 6, 1);
    gmac.insert(gmac.end(), sg.begin(), sg.end());
    seed("wlan_pmf_rx_fuzz", "beacon-gmac256", gmac);
}

void host_decoder_seeds()
{
    bytes resp;
    put32(resp, 0x1C2u << 16 | 4);
    put32(resp, 0);
    seed("wmi_host_vdev_fuzz", "vdev-delete-resp", resp);

    /* The release HP, then release entries: a drop and a DHCP exception
     * naming the host's first two buffers, and a multi-link exception. */
    bytes rel;
    put32(rel, 3);
    const uint32_t entries[3][8] = {{0xB0002000u, 0, 0x2002u, 0, 0, 0, 0, 0},
                                    {0xB0002100u, 0, 0x6002u, 4, 0, 0, 0, 0},
                                    {0xB0002200u, 0xF0000000u, 0x6002u, 7, 0xCAFEu, 0x50012u, 2, 0}};
    for (const auto &e : entries)
        for (uint32_t w : e)
            put32(rel, w);
    seed("data_ring_host_fuzz", "releases", rel);

    /* host_data_fuzz: a set applied over the scratch area (data ring at 0,
     * release ring at 0x800, shadow at 0xA00, offsets marked by the top
     * bit), a flagged entry and an unflagged one, the doorbell, then a
     * release and the host's TP. */
    bytes ops;
    auto bell = [&ops](uint8_t reg, uint32_t v) {
        ops.push_back(0);
        ops.push_back(reg);
        put32(ops, v);
    };
    bell(0x80 | 0, 0);     /* data ring base */
    bell(1, 8);            /* data entries */
    bell(0x80 | 3, 0x800); /* release ring base */
    bell(4, 8);            /* release entries */
    bell(0x80 | 6, 0xA00); /* shadow */
    bell(7, 1);            /* apply */
    for (uint8_t slot : {0, 1}) {
        ops.push_back(1);
        ops.push_back(slot);
        bytes e;
        put32(e, 0xB0101000u);
        put32(e, 0);
        put32(e, slot == 0 ? 0x80020000u : 0x00020000u);
        put32(e, 60);
        e.resize(32, 0);
        ops = cat(ops, e);
    }
    bell(2, 2); /* data HP */
    ops.push_back(2);
    for (uint32_t w : {0xB0101000u, 0u, 0x2002u, 0u, 0u, 0u, 0u, 0u})
        put32(ops, w);
    bell(5, 1); /* release TP */
    seed("host_data_fuzz", "apply-send-release", ops);
}

/* wlan_vdev_misc_fuzz: records {op, arg, ...}; a command record {1, index
 * into the target's command list, 16-bit length, TLV stream}; a peer
 * record {op (bit 2: associated, bit 6: the fourth EAPOL message pending),
 * vdev + 4 x the MAC's last byte}.  wmi_host_vdev_misc_fuzz: the answers'
 * payloads. */
void vdev_misc_seeds()
{
    auto cmd = [](uint8_t idx, const bytes &tlvs) {
        bytes r = {1, idx, (uint8_t)tlvs.size(), (uint8_t)(tlvs.size() >> 8)};
        return cat(r, tlvs);
    };
    const uint8_t sta_ap[6] = {0x02, 0, 0, 0, 0, 0x10};
    const bytes ap_peer = {0x04, (uint8_t)(0x10 << 2 | 2)};
    const bytes sta_peer = {0x44, (uint8_t)(0x10 << 2 | 1)};
    wmi_install_key k;
    memcpy(k.mac, sta_ap, 6);
    k.vdev_id = 2;
    k.key_flags = 2;
    k.key.assign(16, 0x5A);
    seed("wlan_vdev_misc_fuzz", "install-key", cat(ap_peer, cmd(0, wmi_vdev_install_key_tlvs(k))));
    k.vdev_id = 1;
    seed("wlan_vdev_misc_fuzz",
         "install-key-deferred",
         cat(cat(sta_peer, cmd(0, wmi_vdev_install_key_tlvs(k))), {0x06, 0x00}));
    wmi_install_key g = k;
    g.key_flags = 1;
    g.cipher = 7;
    g.key_ix = 4;
    g.key_len = 24;
    g.key.assign(24, 0x11);
    seed("wlan_vdev_misc_fuzz", "pmf-igtk", cat(sta_peer, cmd(0, wmi_vdev_install_key_tlvs(g))));
    wmi_wmm_ac ac[4];
    wmi_wmm_defaults(ac);
    seed("wlan_vdev_misc_fuzz", "wmm", cmd(4, wmi_vdev_set_wmm_tlvs(2, 1, ac)));
    seed(
        "wlan_vdev_misc_fuzz",
        "addts-delts",
        cat(cat(sta_peer, cmd(2, wmi_vdev_ts_tlvs(true, 1, 2, 5000, 1))), cmd(3, wmi_vdev_ts_tlvs(false, 1, 2, 0, 0))));
    const bytes ies = {33, 2, 1, 2, 59, 1, 3, 127, 3, 0, 0, 0, 221, 2, 0, 0, 70, 1, 5};
    seed("wlan_vdev_misc_fuzz", "scan-ies", cmd(6, wmi_vdev_set_ie_tlvs(2, 0, 256, 0, ies, (uint32_t)ies.size())));
    bytes he = {255, 4, 35, 1, 2, 3};
    seed("wlan_vdev_misc_fuzz", "he-cap", cmd(6, wmi_vdev_set_ie_tlvs(2, 255, 0, 3, he, (uint32_t)he.size())));
    seed("wlan_vdev_misc_fuzz", "tsf", cmd(5, wmi_vdev_tsf_action_tlvs(2, 3)));
    seed("wlan_vdev_misc_fuzz", "aggr", cmd(9, wmi_vdev_aggr_size_tlvs(2, 0, 3, 0x24)));
    const uint8_t rnd[6] = {0x06, 1, 2, 3, 4, 5};
    seed("wlan_vdev_misc_fuzz", "mac-addr", cmd(10, wmi_vdev_set_mac_addr_tlvs(2, rnd, 1, 5180)));
    seed("wlan_vdev_misc_fuzz", "arp-stats", cmd(12, wmi_vdev_get_arp_stat_tlvs(2)));
    seed("wlan_vdev_misc_fuzz", "offchan", cmd(13, wmi_vdev_offchan_limit_tlvs(2, 1, 20, 100)));
    seed("wlan_vdev_misc_fuzz", "retry", cmd(14, wmi_vdev_sw_retry_tlvs(2, 1, 1, 100)));
    seed("wlan_vdev_misc_fuzz", "tpc", cmd(16, wmi_vdev_tpc_tlvs(2, {{5955, 70}}, {{5955, -9}}, {{5975, 12}})));
    seed("wlan_vdev_misc_fuzz", "suppress", cmd(22, wmi_vdev_scan_suppress_tlvs(2, 1)));
    bytes wfa;
    for (uint32_t w : {0x71u << 16 | 4u,
                       2u,
                       0x12u << 16 | 8u,
                       0x00710004u,
                       2u,
                       0x12u << 16 | 0u,
                       0x12u << 16 | 8u,
                       0x00710004u,
                       1u,
                       0x12u << 16 | 12u,
                       0x00710008u,
                       0x10u,
                       36u})
        put32(wfa, w);
    seed("wlan_vdev_misc_fuzz", "wfa", cat(ap_peer, cmd(23, wfa)));
    bytes mu;
    for (uint32_t w :
         {0x74u << 16 | 24u, 2u, 2u, 1u, 2u, 0u, 3u, 0x13u << 16 | 16u, 0x00000002u, 0x1000u, 0x00000002u, 0x1000u})
        put32(mu, w);
    seed("wlan_vdev_misc_fuzz", "ul-ofdma-mu", cat(ap_peer, cmd(25, mu)));
    seed("wlan_vdev_misc_fuzz",
         "air-hooks",
         cat(ap_peer, {0x03, 0x00, 0x13, 0x03, 0x23, 0x06, 0, 4, 'a', 'b', 'c', 'd'}));

    bytes done;
    for (uint32_t w : {0x002A0018u, 0u, 0x10F50A02u, 0x4020u, 0u, 2u, 0u})
        put32(done, w);
    seed("wmi_host_vdev_misc_fuzz", "install-key-complete", done);
    bytes tsf;
    put32(tsf, 0x018B0038u);
    for (uint32_t i = 0; i < 14; i++)
        put32(tsf, i == 13 ? 1u : i);
    seed("wmi_host_vdev_misc_fuzz", "tsf-report", tsf);
    bytes arp;
    for (uint32_t w : {0x027A0024u, 0u, 0u, 0u, 0u, 5u, 0u, 6u, 1u, 0u, 0x0012000Cu, 0x02CB0008u, 1u, 2u})
        put32(arp, w);
    seed("wmi_host_vdev_misc_fuzz", "arp-stats-conn", arp);
    bytes omi;
    for (uint32_t w : {0x026E001Cu, 1u, 0x10F50A02u, 0x4020u, 2u, 1u, 1u, 0u})
        put32(omi, w);
    seed("wmi_host_vdev_misc_fuzz", "omi", omi);
}

/* Op sequences of the hardware-state targets, as their inputs name them. */
void hw_seeds()
{
    /* {handler slots}, then {op, word}: raise block statuses, force the
     * top status, the watchdog, the UMAC words, the handlers' answer. */
    struct step {
        uint8_t op;
        uint32_t w;
    };
    auto dsr = [](uint8_t slots, std::initializer_list<step> steps) {
        bytes b = {slots};
        for (const step &s : steps) {
            b.push_back(s.op);
            put32(b, s.w);
        }
        return b;
    };
    seed("wal_intr_dsr_fuzz", "blocks", dsr(32, {{0, 1}, {1, 0x80000000u}, {5, 0x30}, {31, 0xFFFF}}));
    seed("wal_intr_dsr_fuzz", "top-and-umac", dsr(16, {{32, 0x3}, {34, 0x11}, {33, 0x1}, {35, 0x100}, {2, 4}}));
    /* {entry words, entries}, then {op, word}: set head and tail, read,
     * write, ask both sides. */
    auto ring = [](uint8_t e, uint8_t n, std::initializer_list<step> steps) {
        bytes b = {e, n};
        for (const step &s : steps) {
            b.push_back(s.op);
            put32(b, s.w);
        }
        return b;
    };
    seed("whal_sring_fuzz", "produce-consume", ring(7, 14, {{0, 4}, {2, 1}, {3, 0}, {1, 2}, {4, 0}, {2, 0x102}}));
    seed("whal_sring_fuzz", "wrap", ring(3, 6, {{0, 15}, {1, 3}, {2, 3}, {3, 1}, {3, 2}, {4, 0}}));
}

/* The host's management-frame commands as wlan_mgmt_cmd_fuzz reads them:
 * {index into its command list, stream length, stream}. */
void mgmt_seeds()
{
    const bytes probe_resp = {0x50, 0x00, 0x00, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02, 0x0A, 0xF5, 0x10,
                              0x20, 0x31, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x10, 0x00, 0,    0,    0,    0,
                              0,    0,    0,    0,    0x64, 0x00, 0x01, 0x00, 0x00, 0x04, 'w',  'l',  'a',  'n'};
    auto rec = [](uint8_t index, const bytes &tlvs) {
        bytes b = {index, (uint8_t)tlvs.size()};
        return cat(b, tlvs);
    };
    wmi_mgmt_tx_params tx;
    tx.desc_id = 7;
    tx.mhz = 5180;
    tx.frame = probe_resp;
    wmi_mgmt_tx_params tx_rate = tx;
    tx_rate.params_valid = true;
    tx_rate.rate_word = 0x0003;
    tx_rate.power_word = 20;
    wmi_mgmt_tx_params null_tx;
    null_tx.vdev_id = 1;
    null_tx.desc_id = 9;
    null_tx.frame = {0xC8, 0x01, 0x00, 0x00, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x02, 0x11, 0x22,
                     0x33, 0x44, 0x55, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x00, 0x00, 0x00, 0x00};
    seed("wlan_mgmt_cmd_fuzz", "mgmt-tx", rec(4, wmi_mgmt_tx_tlvs(WMI_HOST_CMD_MGMT_TX, tx)));
    seed("wlan_mgmt_cmd_fuzz",
         "mgmt-tx-rate-offchan",
         cat(rec(4, wmi_mgmt_tx_tlvs(WMI_HOST_CMD_MGMT_TX, tx_rate)),
             rec(5, wmi_mgmt_tx_tlvs(WMI_HOST_CMD_OFFCHAN_TX, tx))));
    seed("wlan_mgmt_cmd_fuzz", "qos-null", rec(8, wmi_mgmt_tx_tlvs(WMI_HOST_CMD_QOS_NULL_TX, null_tx)));
    seed("wlan_mgmt_cmd_fuzz",
         "legacy-beacon-fd",
         cat(cat(rec(3, wmi_mgmt_tx_legacy_tlvs(0, k_peer_mac, 3, probe_resp)),
                 rec(0, wmi_mgmt_bcn_tlvs(0, probe_resp))),
             rec(7, wmi_fd_tmpl_tlvs(0, bytes(24, 0xDD)))));
    seed("wlan_mgmt_cmd_fuzz",
         "vdev-and-pdev-settings",
         cat(cat(rec(1, wmi_mgmt_words_tlvs(WMI_HOST_CMD_MGMT_VDEV_FRAME_A, {0, 1, 2, 3})),
                 rec(6, wmi_mgmt_words_tlvs(WMI_HOST_CMD_MGMT_VDEV_FRAME_B, {1, 1, 0}))),
             cat(rec(2, wmi_mgmt_words_tlvs(WMI_HOST_CMD_MGMT_7004, {2})),
                 rec(9, wmi_mgmt_words_tlvs(WMI_HOST_CMD_MGMT_PDEV_SETTING, {0, 1, 1})))));
}

/* Diag requests of the services diagpkt_fuzz registers (subsystem 18):
 * the test family's echo, the echo tables, the drain parameters and a
 * delayed response. */
void diag_seeds()
{
    seed("diagpkt_fuzz", "test-echo", {0x4B, 18, 107, 0, 2, 0, 0xAB, 0xCD});
    seed("diagpkt_fuzz", "echo-table", {0x4B, 18, 146, 0, 1, 2, 3, 4});
    seed("diagpkt_fuzz", "test-table", {0x4B, 18, 144, 0, 0, 0});
    seed("diagpkt_fuzz", "drain-params", {0x4B, 18, 151, 0, 0, 0});
    seed("diagpkt_fuzz", "delayed", {0x80, 18, 108, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

/* Live-dump commands and latency-profiling structures as debugsvc_cmd_fuzz
 * reads them: {selector, read capacity / 16, words}. */
void debugsvc_seeds()
{
    auto words = [](uint8_t sel, uint8_t cap, std::initializer_list<uint32_t> ws) {
        bytes b = {sel, cap};
        for (uint32_t w : ws)
            put32(b, w);
        return b;
    };
    /* Live dump: word 1's low byte is the sub-command. */
    seed("debugsvc_cmd_fuzz", "livedump-region", words(0x80, 16, {0, 1, 0xA0058000u, 64}));
    seed("debugsvc_cmd_fuzz", "livedump-start", words(0x80, 64, {0, 0, 4}));
    /* Latency profiling 0x10001-0x10004: {TLV header, fields}. */
    seed("debugsvc_cmd_fuzz", "latency-start", words(0x00, 0, {0, 1}));
    seed("debugsvc_cmd_fuzz", "latency-threshold", words(0x01, 0, {0, 5, 200}));
    seed("debugsvc_cmd_fuzz", "latency-report", words(0x02, 0, {0}));
    seed("debugsvc_cmd_fuzz", "latency-enable", words(0x03, 0, {0, 5, 1}));
}

/* The PHY debug block's records: an event capture with the RXTD module and
 * two banks to clear, an ADC capture of one chain, a tone playback, and a
 * bank dump into a destination of one bank. */
void phydbg_seeds()
{
    auto at = [](bytes &b, size_t off, uint32_t v) {
        if (b.size() < off + 4)
            b.resize(off + 4, 0);
        for (int i = 0; i < 4; i++)
            b[off + i] = (uint8_t)(v >> (8 * i));
    };
    bytes ev = {0, 0};
    at(ev, 2 + 0, 1u << 9); /* module 10 */
    at(ev, 2 + 4, 0x5);     /* banks 0 and 2 */
    at(ev, 2 + 68, 0x100);  /* length */
    at(ev, 2 + 88 + 9 * 9 * 4, 0x0305);
    seed("phydbg_record_fuzz", "event-rxtd", ev);
    bytes adc = {1, 1};
    at(adc, 2 + 8 + 16, 0x6); /* bank select */
    at(adc, 2 + 84, 4);       /* chain 2 */
    seed("phydbg_record_fuzz", "adc-chain2", adc);
    bytes tone = {2, 1};
    at(tone, 2 + 4104, 1);
    at(tone, 2 + 4108, 0xF);
    at(tone, 2 + 4124, 8192);
    at(tone, 2 + 4140, 5);
    at(tone, 2 + 4232, (uint32_t)-10);
    seed("phydbg_record_fuzz", "tone-both-phys", tone);
    bytes dump = {3, 0, 128, 0};
    at(dump, 2 + 4, 2);
    seed("phydbg_record_fuzz", "dump-bank2", dump);
}

/* A downloaded INI file's body; the target checks it as a file and with its
 * trailer recomputed. */
/* The PHY chip layer's outside input: a debug command installing the
 * print, an unhandled one, a set parameter and a print past the ring's end. */
void phydev_seeds()
{
    bytes install = {0};
    put32(install, 1);
    put32(install, 0);
    seed("phydev_cmd_fuzz", "dbg-install", install);
    bytes unhandled = {0};
    put32(unhandled, 2);
    put32(unhandled, 3);
    put32(unhandled, 9);
    seed("phydev_cmd_fuzz", "dbg-unhandled", unhandled);
    seed("phydev_cmd_fuzz", "set-env", bytes{1, 3, 3, 0, 0, 0});
    seed("phydev_cmd_fuzz", "set-param8", bytes{1, 2, 1, 2, 3, 4, 5, 6, 7, 8});
    bytes wrap = {2};
    put32(wrap, (1u << 28) | (0x3FBF0u << 8));
    for (int i = 0; i < 40; i++)
        wrap.push_back((uint8_t)('a' + i % 26));
    seed("phydev_cmd_fuzz", "print-wrap", wrap);
}

/* The calibrations' hardware results: a DFT at the edge of 24 bits, RxDCO
 * words of a passing gain and TI-ADC words with a zero odd power. */
void phycal_seeds()
{
    bytes dft = {0, 0};
    for (int i = 0; i < 13 * 4 * 3; i++)
        put32(dft, i % 3 == 0 ? 0xFF7FFFFFu : (uint32_t)(i * 0x10101u));
    seed("phycal_result_fuzz", "fdmt-wide", dft);
    bytes dco = {1, 0};
    for (int g = 0; g < 6; g++) {
        put32(dco, 1u | (200u << 1) | (300u << 11));
        put32(dco, 0);
        put32(dco, 0);
        put32(dco, 0);
    }
    seed("phycal_result_fuzz", "rxdco-pass", dco);
    bytes ti = {2, 2};
    for (int i = 0; i < 16; i++)
        put32(ti, i % 4 == 2 ? 0u : 0x03FF0200u);
    seed("phycal_result_fuzz", "tiadc-odd-zero", ti);
}

/* PAPRD: bins of a training and a flow of frames (static settings, GLUT
 * offset, DAC gain, status, completion, post-processing, tables). */
void phypaprd_seeds()
{
    bytes b;
    for (uint32_t i = 0; i < 256; i++)
        put32(b, i < 63 ? 300u : (i < 128 ? 1200u : (i < 192 ? (uint32_t)(i * 997) : 300u * (8u * (i - 192u) + 4u))));
    for (const uint8_t cmd : {5, 10, 11, 6, 7, 14, 17, 9, 15, 13, 16, 12, 4, 8, 2, 3}) {
        bytes f(368, 0);
        f[0] = cmd;
        f[3] = 1;
        f[8] = 0;
        f[9] = 1;
        f[12] = 0xFB;
        f[0x21] = 2;
        f[367] = 8;
        b.insert(b.end(), f.begin(), f.end());
    }
    seed("phypaprd_cmd_fuzz", "training-flow", b);
    /* A memory training at 20 MHz on the accelerator with a receive-IQ mask
     * past its terms, then one through the self-equaliser. */
    bytes m(b.begin(), b.begin() + 1024);
    for (const uint8_t cmd : {5, 17, 14, 9, 17}) {
        bytes f(368, 0);
        f[0] = cmd;
        f[3] = 1;
        f[361] = 1;
        f[360] = 0x0F;
        f[358] = cmd == 17 && m.size() > 1024 + 3 * 368 ? 1 : 0;
        m.insert(m.end(), f.begin(), f.end());
    }
    seed("phypaprd_cmd_fuzz", "memory-dpd", m);
}

/* The RF front end's requests: an eFuse read at the window's end, a write
 * of two words and a whole receive INI record of the known version. */
void rfa_seeds()
{
    bytes rd = {0};
    put32(rd, 1821);
    rd.push_back(4), rd.push_back(0);
    seed("rfa_request_fuzz", "efuse-read-end", rd);
    bytes wr = {1};
    put32(wr, 0x100);
    wr.push_back(8), wr.push_back(0);
    put32(wr, 0);
    put32(wr, 0x04030201u);
    put32(wr, 0x08070605u);
    seed("rfa_request_fuzz", "efuse-write-two", wr);
    bytes ini = {2, 1, 0, 1, 0};
    for (int i = 0; i < 3144; i++)
        ini.push_back((uint8_t)i);
    seed("rfa_request_fuzz", "rx-ini-whole", ini);
}

/* The board's spur tables: an old-format board under validation on a
 * 2452 MHz 20 MHz channel, and a new-format board on 5180 MHz. */
void spur_board_seeds()
{
    auto channel = [](uint8_t flags, uint16_t mhz, uint8_t mode, uint8_t width) {
        bytes b = {flags, (uint8_t)mhz, (uint8_t)(mhz >> 8), (uint8_t)mhz, (uint8_t)(mhz >> 8), 0, 0, mode, 0, width};
        for (int i = 0; i < 1024; i++)
            b.push_back((uint8_t)(i * 7));
        return b;
    };
    seed("spur_board_fuzz", "old-validated-2452", channel(2, 2452, 1, 0));
    seed("spur_board_fuzz", "new-5180", channel(1, 5180, 10, 1));
}

/* The calibration, noise-floor and transmit-power debug commands: one of
 * each with its usual count (word 0 the command's index in the target's
 * list), the board data and a cal DB area in place. */
void phy_debug_cal_seeds()
{
    bytes b = {3};
    auto cmd = [&](std::initializer_list<uint32_t> w) {
        b.push_back((uint8_t)w.size());
        for (uint32_t x : w) {
            b.push_back((uint8_t)x);
            b.push_back((uint8_t)(x >> 8));
        }
    };
    cmd({0, 0, 7, 16});
    cmd({1, 0, 5, 1});
    cmd({2, 0, 0, 0, 5, 1, 8, 3});
    cmd({3, 0, 10, 1, 2, 0});
    cmd({4, 0, 0x210, 40, 1});
    cmd({5, 0, 0, 1});
    cmd({6, 3, 2, 250, 220, 190, 160, 130, 100, 80, 60, 40, 20, 60, 50, 40, 30, 20});
    cmd({7, 0, 2});
    cmd({8, 0, 3, 1, 9});
    cmd({9, 0, 0, 1, 0, 2, 1, 0, 2, 2, 1, 6115, 6135, 3, 3, 6115, 6135, 20, 20});
    seed("phy_debug_cal_fuzz", "each-command", b);
}

/* The settings engine and the board-data merge: the editor enabled, an
 * insertion and a deletion, then an all-band pair whose calibration image
 * checks. */
void phyrf_hds_bdf_seeds()
{
    bytes b = {3};
    auto cmd = [&](std::initializer_list<uint32_t> w, uint8_t profile) {
        b.push_back((uint8_t)(0x80u | w.size()));
        for (uint32_t x : w) {
            b.push_back((uint8_t)x);
            b.push_back((uint8_t)(x >> 8));
        }
        b.push_back(profile);
    };
    cmd({121, 0, 1}, 5);
    cmd({121, 2, 5, 3, 7}, 5);
    cmd({121, 1, 5, 2}, 5);
    put32(b, 191488);
    put32(b, 191488);
    b.push_back(7);
    b.push_back(0x87);
    for (int i = 0; i < 64; i++)
        b.push_back((uint8_t)(i * 37));
    seed("phyrf_hds_bdf_fuzz", "edit-and-merge", b);
    seed("phyrf_hds_bdf_fuzz", "short-pair", bytes{1, 0x83, 121, 0, 5, 0, 9, 0, 1, 0, 0, 0, 0, 16, 0, 0, 7, 0x87});
}

/* The PHY debug command words: PHY 0 up or down, then commands as count,
 * sub-command byte and 32-bit words. */
void phyrf_debug_seeds()
{
    auto cmds = [](bool up, std::initializer_list<std::initializer_list<uint32_t>> list) {
        bytes b = {(uint8_t)((up ? 1u : 0u) | (uint32_t)list.size() << 1)};
        for (const auto &w : list) {
            b.push_back((uint8_t)w.size());
            bool first = true;
            for (uint32_t x : w) {
                if (first)
                    b.push_back((uint8_t)x);
                else
                    put32(b, x);
                first = false;
            }
        }
        return b;
    };
    seed("phyrf_debug_fuzz", "settings-and-list", cmds(true, {{13, 0, 25}, {20, 3, 0xA000, 0x55}, {20, 3}, {20}}));
    seed("phyrf_debug_fuzz", "inactive-phy", cmds(false, {{33, 0, 2}, {45, 0, 1, 3, 3}, {109, 2, 1, 2, 3, 4}}));
    seed("phyrf_debug_fuzz", "no-words", cmds(true, {{}, {139, 0}}));
    seed("phyrf_debug_fuzz",
         "board-dpd-regdb",
         cmds(true, {{77, 0, 1, 0xF}, {77, 0, 2, 0}, {78, 0, 1}, {91, 0, 1, 1, 0x10}, {91, 0, 2}, {70, 0}, {22}}));
}

/* The board-data object: an all-band image whose table holds one entry
 * per phase (a 2.4 GHz/5 GHz pair and an always-entry), and a short one. */
void phyrf_bdf_fields_seeds()
{
    bytes b = {7, 3, 1, 0x6C, 0x09, 0x92, 0x09};
    for (uint32_t w : {0x00301230u, 0xFu, 0x80000006u, 1u, 2u, 0x0C301234u, 0u, 0x00000001u, 5u, 0u})
        put32(b, w);
    seed("phyrf_bdf_fields_fuzz", "table-pair", b);
    bytes s = {6, 6, 9, 0x43, 0x17, 0x3C, 0x14};
    for (uint32_t w : {0x00301230u, 0u, 0x81FFFFFFu, 1u})
        put32(s, w);
    seed("phyrf_bdf_fields_fuzz", "short-past-table", s);
}

/* The TPC table loads: two piers around the search frequency on both
 * chains, and 80+80 with no piers. */
void phyrf_bdf_tpc_seeds()
{
    bytes b = {2, 3, 3, 0x5A, 0x14, 0x3C, 0x14, 0x78, 0x14};
    for (int i = 0; i < 96; i++)
        b.push_back((uint8_t)(200 - i));
    seed("phyrf_bdf_tpc_fuzz", "two-piers", b);
    seed("phyrf_bdf_tpc_fuzz", "no-piers-8080", bytes{4, 0x0B, 2, 0x5A, 0x14, 0xFF, 0x00});
}

void regulatory_seeds()
{
    const std::string ini = "# board overrides\ngChannelBondingMode5GHz=1\ngEnableDFSChnlScan=1\ncountry_code=US\n";
    seed("regulatory_auth_fuzz", "ini", bytes(ini.begin(), ini.end()));
}

/* A saved crash dump with the image's entry names, small entries, and the
 * same index lying in memory at the bus address the target derives from
 * its first bytes, with entries pointing behind it. */
void crash_dump_seeds()
{
    const char *names[] = {"UMAC_REG", "WCSS_DBG", "WLAN_HEAP", "STACKS"};
    const uint64_t base = (uint64_t)'U' << 56 | (uint64_t)'M' << 8;
    crash_dump d;
    uint64_t at = base + 4 * CRASH_DUMP_ENTRY_SIZE;
    for (uint32_t i = 0; i < 4; i++) {
        crash_dump_entry e;
        e.name = names[i];
        e.paddr = at;
        e.size = 16 * (i + 1);
        e.t_start = 1000 * i;
        e.t_end = 1000 * i + 50;
        at += e.size;
        uint8_t packed[CRASH_DUMP_ENTRY_SIZE];
        crash_dump_pack_entry(e, packed);
        d.index.insert(d.index.end(), packed, packed + sizeof packed);
        d.entries.push_back(e);
        d.data.push_back(bytes(e.size, (uint8_t)(0x10 * (i + 1))));
        d.readable.push_back(true);
    }
    seed("crash_dump_fuzz", "saved-file", crash_dump_file_bytes(d));
}

/* Resource-manager link actions of resmgr_vc_fuzz: {op (link index x 4 +
 * action)}, a channel {MHz pick, PHY mode, flags} and attributes {options,
 * valid, switch-out, latency, chains}; an update adds a kind and a mask. */
void resmgr_vc_seeds()
{
    const bytes create0 = {0x00, 2, 10, 0x00, 0x00, 1, 2, 5, 2};
    const bytes create1 = {0x04, 0, 1, 0x00, 0x10, 1, 0, 0, 1};
    const bytes create2_160 = {0x08, 4, 24, 0x65, 0x00, 1, 1, 10, 4};
    const bytes update0 = {0x01, 1, 3, 11, 0x01, 0x00, 1, 0, 0, 2, 0xFF};
    const bytes delete1 = {0x06};
    seed("resmgr_vc_fuzz", "two-channels", cat(cat(create0, create1), cat(update0, delete1)));
    seed("resmgr_vc_fuzz", "wide-and-dfs", cat(create0, create2_160));
}

/* Address-table operations of wal_ast_fuzz: {size shift, depth}, then 12
 * bytes each {op, index, MAC, flags}: place two addresses, find them, look
 * one up by index, free it and look again. */
/* wal_peer_svc_fuzz: records {op, ...} (see the target): the four peer
 * control commands as the host encodes them for the access point's peer,
 * an operating-mode A-Control word that disables UL MU, and a protected
 * migration action frame and an ordered frame with its A-Control field. */
void peer_svc_seeds()
{
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto cmd = [](uint8_t op, const bytes &tlvs) {
        bytes b = {op, (uint8_t)tlvs.size(), (uint8_t)(tlvs.size() >> 8)};
        return cat(b, tlvs);
    };
    wmi_reo_queue q0;
    q0.addr_lo = 0xB0000000u;
    q0.ba_win = 64;
    q0.ba_win_valid = 1;
    wmi_reo_queue q1 = q0, q2 = q0;
    q1.tid = 1;
    q2.tid = 2;
    seed("wal_peer_svc_fuzz",
         "reorder-setup-remove",
         cat(cmd(0, wmi_peer_reorder_queue_setup_tlvs(1, mac, q0)),
             cmd(1, wmi_peer_reorder_queue_remove_tlvs(1, mac, 7))));
    seed("wal_peer_svc_fuzz",
         "reorder-list",
         cat(cmd(2, wmi_peer_reorder_queue_list_tlvs(1, mac, 56, {q1, q2})),
             cmd(2, wmi_peer_reorder_queue_list_tlvs(0, mac, 27, {q1}))));
    seed("wal_peer_svc_fuzz",
         "drop-thresholds",
         cmd(3, wmi_peer_qdepth_thresh_tlvs(1, mac, {{2, 0x1F, 700}, {3, 1, 9}})));
    /* HE variant, id 1, OM information with bit 5 (UL MU disable). */
    bytes om = {4};
    put32(om, 3u | 1u << 2 | (1u << 5) << 6);
    seed("wal_peer_svc_fuzz", "omi-ul-mu-disable", om);
    /* Cipher code 4 protected, then an action frame: header, 8 bytes of
     * security header, category 31 action 1 and its byte. */
    bytes act = {6, 0x14, 5, 0, 35, 0xD0, 0x40};
    act.resize(act.size() + 22 + 8, 0);
    act.insert(act.end(), {31, 1, 5});
    bytes ordered = {5, 0, 28, 0xD0, 0x80};
    ordered.resize(ordered.size() + 22, 0);
    put32(ordered, 3u | 1u << 2 | (1u << 5) << 6);
    seed("wal_peer_svc_fuzz", "frames", cat(act, ordered));
}

void wal_ast_seeds()
{
    auto op = [](uint8_t code, uint32_t index, const uint8_t mac[6], uint16_t flags) {
        bytes b = {code};
        put32(b, index);
        b.insert(b.end(), mac, mac + 6);
        b.push_back((uint8_t)(flags >> 8));
        b.push_back((uint8_t)flags);
        return b;
    };
    const uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
    bytes b = {6, 4};
    for (const bytes &o : {op(2, 0, k_peer_mac, 0),
                           op(2, 0, other, 0),
                           op(4, 0, k_peer_mac, 0),
                           op(0, 1, k_peer_mac, 0),
                           op(1, 1, k_peer_mac, 0),
                           op(3, 1, k_peer_mac, 0),
                           op(4, 0, k_peer_mac, 0),
                           op(0x82, 0, other, 0)})
        b = cat(b, o);
    seed("wal_ast_fuzz", "place-find-free", b);
}

/* Steps of wal_ast_wds_fuzz: 40 bytes each {op, 39 bytes}: a host WDS
 * add, a learned address from the ring, a partner's entry add and event,
 * a MEC request, an ageing pass and the MEC expiry. */
void wal_ast_wds_seeds()
{
    auto step = [](uint8_t op, const bytes &arg) {
        bytes b(40, 0);
        b[0] = op;
        for (size_t i = 0; i < arg.size() && i < 39; i++)
            b[1 + i] = arg[i];
        return b;
    };
    const bytes sta = {0x00, 0x77, 0x88, 0x99, 0xAA, 0x01};
    bytes add = {0};
    add.insert(add.end(), sta.begin(), sta.end());
    add.push_back(1);
    /* kind 0 from peer 10: MAC 00:77:88:99:aa:02 */
    const bytes ev = {0, 0, 0, 0, 10, 0, 0, 0, 0x99, 0x88, 0x77, 0x00, 0x02, 0xAA, 0, 0};
    bytes entry = {28, 44, 0x01, 1, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0x21, 0};
    entry.insert(entry.end(), {0x00, 0x77, 0x88, 0x99, 0xAA, 0x03, 0, 0, 9, 2, 0, 0});
    bytes event = {24,   38,   0x01, 1,    0,    1,    0, 0, 0,    0, 0, 10, 0,
                   0x99, 0x88, 0x77, 0x00, 0x01, 0xAA, 0, 0, 0x21, 0, 0, 0};
    bytes mec = {1, 0xFF, 0xFF, 0x01, 0xAA, 0x99, 0x88, 0x77, 0x00, 0, 0, 0};
    bytes b;
    for (const bytes &s : {step(4, add),
                           step(3, ev),
                           step(0, entry),
                           step(1, event),
                           step(7, mec),
                           step(9, {}),
                           step(9, {}),
                           step(10, {}),
                           step(6, bytes{0, 0x00, 0x77, 0x88, 0x99, 0xAA, 0x01})})
        b = cat(b, s);
    seed("wal_ast_wds_fuzz", "host-ring-partner-mec", b);
}

/* Multi-link association blocks of wal_ml_peer_cfg_fuzz: {selector, block}
 * steps: two links of one station joining, a partner's parameters, a
 * detach. */
void wal_ml_peer_seeds()
{
    using wal_test::ml_cfg;
    using wal_test::ml_link;
    const uint8_t own[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    ml_link a;
    a.primary = a.assoc = a.anchor = true;
    ml_link b;
    b.hw = 1;
    b.vdev = 1;
    auto step = [](uint8_t sel, const ml_cfg &c) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(c.get());
        bytes s = {sel};
        s.insert(s.end(), p, p + sizeof(wal_ml_peer_cfg));
        return s;
    };
    ml_cfg first(2, 5, 0);
    first.link(0, a).link(1, b).mld(k_peer_mac, own);
    ml_cfg second(2, 5, 1);
    second.link(0, a).link(1, b).mld(k_peer_mac, own).partner(0, 0);
    seed("wal_ml_peer_cfg_fuzz", "two-links", cat(step(0, first), step(1, second)));
    seed("wal_ml_peer_cfg_fuzz", "join-detach-rejoin", cat(cat(step(0, first), step(0x80, first)), step(2, second)));
}

/* Transmit-enqueue messages of wal_tx_enq_ipc_fuzz: a local frame for the
 * multi-link peer 5's link 0 in a descriptor the enqueue takes, one whose
 * descriptor does not exist, and ids and links out of range. */
void tx_enq_ipc_seeds()
{
    auto msg = [](uint16_t ml_id, uint8_t link_idx, uint32_t buf_word, uint32_t buf_id, uint32_t flags) {
        wal_tx_enq_ipc_msg m{};
        m.type = WAL_ENQ_IPC_MSG_TYPE;
        m.link_bit = 1;
        m.src_link = 2;
        m.link_idx = link_idx;
        m.ml_peer_id = ml_id;
        m.frame[2] = 0xD0;
        m.buf_word = buf_word;
        m.buf_id = buf_id;
        m.paddr_lo = 0x80001000u;
        m.len = 60;
        m.msdu_flags = flags;
        bytes b(WAL_ENQ_IPC_MSG_BYTES);
        wal_tx_enq_ipc_msg_pack(&m, b.data());
        return b;
    };
    const uint32_t tid31 = 31u << 4 | 1u << 12;
    seed("wal_tx_enq_ipc_fuzz", "queued", msg(5, 0, tid31 | WAL_ENQ_POOL_RAW << 15, 0xFFF, WAL_MSDU_F_LOCAL | 1u));
    seed("wal_tx_enq_ipc_fuzz",
         "no-descriptor",
         cat(msg(5, 0, tid31 | 3u << 15, 9, WAL_MSDU_F_LOCAL), msg(5, 1, tid31, 0, WAL_MSDU_F_LOCAL)));
    seed("wal_tx_enq_ipc_fuzz",
         "out-of-range",
         cat(cat(msg(0xFFF, 0, tid31, 0, WAL_MSDU_F_LOCAL), msg(5, 7, tid31, 0, WAL_MSDU_F_LOCAL)),
             msg(5, 0, tid31, 0, 0)));
}

/* Steps of wal_mlo_ipc_rx_fuzz: the partner sends one message of each
 * kind (types 11, 47, 65 and 61) from link 1 to link 0; a dispatch of a
 * type and of a source link out of range; a descriptor address that
 * translates to nothing; a partner's hardware descriptor; a broadcast
 * doorbell and a factory-test ping. */
void mlo_ipc_rx_seeds()
{
    auto step = [](uint8_t sel, const bytes &arg) {
        bytes b(72, 0);
        b[0] = sel;
        for (size_t i = 0; i < arg.size() && i < 71; i++)
            b[1 + i] = arg[i];
        return b;
    };
    const uint8_t types[4] = {11, 47, 65, 61};
    bytes each;
    for (uint8_t k = 0; k < 4; k++) {
        bytes m(68);
        m[0] = types[k];
        m[1] = 1;
        m[2] = 1;
        for (size_t i = 4; i < m.size(); i++)
            m[i] = (uint8_t)(0x10 * k + i);
        each = cat(each, step((uint8_t)(4 | k << 3), m));
    }
    seed("wal_mlo_ipc_rx_fuzz", "one-of-each-kind", each);
    seed("wal_mlo_ipc_rx_fuzz", "out-of-range", cat(step(0, {8, 67, 1, 1, 0}), step(1 << 3, {8, 47, 1, 6, 0})));
    /* The multi-link device's area as a partner may leave it: chip state
     * words of every value, a master record with a zero period, then a
     * ping request and reply and a time record naming links 6 and 7. */
    seed("wal_mlo_ipc_rx_fuzz",
         "device-area",
         cat(cat(step(6 | 0x40, {4, 0, 16, 2, 0x3, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 1, 0, 0, 0x10, 0, 0, 0}),
                 step(6 | 0x40, {48, 0, 8, 3, 0x2, 0x00, 0x0A, 0, 0, 0, 0, 0, 0})),
             cat(cat(step(0, {44, 11, 1, 6, 0, 1}), step(0, {44, 12, 1, 7, 0, 9})), step(1 << 3, {68, 47, 1, 7, 1}))));
    seed("wal_mlo_ipc_rx_fuzz",
         "untranslated-descriptor",
         cat(step(1 | 2 << 3 | 0x40, {0xD1, 0xC0, 0xAD, 0xDE, 0, 0, 0, 0}), step(4 | 2 << 3, {65, 1, 1, 0})));
    /* A hardware descriptor address that translates to nothing, one that
     * names the partner's kind-0 descriptor, and that descriptor rewritten
     * as kind 4 over transport 3 (its 44-byte ring fits the kind). */
    seed("wal_mlo_ipc_rx_fuzz",
         "hardware-descriptor",
         cat(cat(step(7 | 0x40, {0xD1, 0xC0, 0xAD, 0xDE, 0, 0, 0, 0}), step(7, {0x00, 0x20, 0, 0})),
             cat(step(2, {0, 0, 8, 4, 0, 0, 0, 3, 0, 0, 0}), step(7, {0x00, 0x20, 0, 0}))));
    /* The TID-to-link messages of the rig's two stations (sw_peer_ids 1
     * and 2): a block and a status to the station whose master is the
     * partner's, a confirmation and a trigger to the one whose master is
     * this link, then the same with a station, link index and hardware
     * link of nobody; a link delete of each. */
    auto kind0 = [&](uint8_t type, uint32_t w1, uint32_t w2) {
        bytes m = {12, type, 1, 1, 0};
        for (uint32_t i = 0; i < 4; i++)
            m.push_back((uint8_t)(w1 >> (8 * i)));
        for (uint32_t i = 0; i < 4; i++)
            m.push_back((uint8_t)(w2 >> (8 * i)));
        return step(0, m);
    };
    seed("wal_mlo_ipc_rx_fuzz",
         "tid-to-link",
         cat(cat(cat(kind0(17, 0u | 1u << 2 | 3u << 4 | 2u << 9, 0),
                     kind0(16, 0u | 3u << 2 | 2u << 7 | 3u << 23, 1u | 0u << 3)),
                 cat(kind0(18, 1u | 0u << 2 | 31u << 4 | 1u << 9, 0), kind0(20, 1u | 0u << 2 | 1u << 4, 0))),
             cat(cat(kind0(17, 3u | 2u << 2 | 30u << 4 | 0xFFFEu << 9, 0),
                     kind0(16, 2u | 9u << 2 | 2u << 7 | 7u << 23, 6u | 6u << 3)),
                 cat(step(1 << 3, {8, 36, 1, 1, 0, 1, 0, 1u << 0, 0}),
                     step(1 << 3, {8, 36, 1, 1, 0, 2, 0, 1u << 2, 0})))));
    /* The primary UMAC migration's messages from the partner: a run it
     * starts for multi-link peer 2 (its link 0 the primary, the new
     * primary this link) step by step to the abort, then every type for
     * multi-link peer 3, whose primary is this link, and for nobody. */
    auto mig = [&](uint8_t type, uint32_t ml_id, uint32_t src_idx, uint32_t dst_idx, uint32_t high, uint32_t w2) {
        bytes m(69, 0);
        m[0] = 68;
        m[1] = type;
        m[2] = 1u << 0;
        m[3] = 1;
        const uint32_t w1 = ml_id | src_idx << 16 | dst_idx << 20 | high;
        for (uint32_t i = 0; i < 4; i++) {
            m[5 + i] = (uint8_t)(w1 >> (8 * i));
            m[9 + i] = (uint8_t)(w2 >> (8 * i));
        }
        return step(1 << 3, m);
    };
    const uint32_t to_me = 1u << 24 | 0u << 28;
    bytes run = cat(cat(mig(54, 2, 0, 1, to_me, 0), mig(49, 2, 0, 1, 0, 0)),
                    cat(mig(52, 2, 0, 1, 0, 0), mig(50, 2, 0, 1, to_me, 0)));
    run = cat(run, mig(56, 2, 0, 1, 0, 0));
    bytes others;
    for (uint8_t t : {54, 55, 29, 53, 51, 49, 56})
        others = cat(others, cat(mig(t, 3, 1, 0, 1u << 24 | 1u << 28, 0xFFFFFFFFu), mig(t, 77, 1, 0, 0, 0)));
    seed("wal_mlo_ipc_rx_fuzz", "primary-migration", cat(run, others));
    seed("wal_mlo_ipc_rx_fuzz",
         "broadcast-and-ping",
         cat(cat(step(3, {1, 0x10, 0, 0, 0, 0}), step(5, {1, 0x01, 0x01, 0, 0})), step(6, {})));
}

/* The block-ack parser's steps of 8 bytes (see wal_blockack_rx_fuzz.cpp):
 * a station's ADDBA Request answered and completed, then its DELBA; this
 * image's request answered, retried and refused; a host DELBA and time. */
void blockack_seeds()
{
    const uint8_t ap[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
    const uint8_t sta[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto step = [](uint8_t op, std::initializer_list<uint8_t> rest) {
        bytes s = {op};
        s.insert(s.end(), rest.begin(), rest.end());
        s.resize(8, 0);
        return s;
    };
    auto frame = [&](const bytes &f) { return cat(step(0, {(uint8_t)f.size(), 0}), f); };
    using namespace ba_frames;
    const bytes req = addba_req(ap, sta, {5}, 3, addba_param(2, 64), 100, 0x20);
    const uint32_t rsp_ps = addba_param(2, 64);
    seed("wal_blockack_rx_fuzz",
         "recipient-session",
         cat(cat(frame(req), step(1, {1, (uint8_t)rsp_ps, (uint8_t)(rsp_ps >> 8), 0})),
             frame(delba(ap, sta, {6}, 2, 1, 37))));
    const uint32_t req_ps = addba_param(0, 64, 1);
    seed("wal_blockack_rx_fuzz",
         "originator-session",
         cat(cat(cat(step(3, {0}), step(1, {0, (uint8_t)req_ps, (uint8_t)(req_ps >> 8), 0})),
                 frame(addba_rsp(ap, sta, {7}, 1, 0, addba_param(0, 32, 1)))),
             cat(step(2, {2, 0, 39, 1, 0, 0, 0}), step(1, {2, 0x00, 0x08, 0}))));
    seed("wal_blockack_rx_fuzz",
         "timeouts-and-refusal",
         cat(cat(step(3, {1}), step(1, {0, 0x06, 0x10, 0})),
             cat(step(4, {200}), cat(step(3, {1}), frame(addba_rsp(ap, sta, {8, true}, 1, 37, addba_param(1, 0)))))));
    seed("wal_blockack_rx_fuzz",
         "send-refused",
         cat(cat(step(5, {0}), step(3, {4})), cat(step(4, {250}), step(4, {250}))));
}

/* The ranging target's steps (see wlan_rtt_msg_fuzz.cpp): a request of
 * three QoS null peers served to its end; a request on a DFS channel whose
 * dwell runs out, after a capability request; a request cancelled by the
 * host; the station responder enabled and disabled; a short peer padded by
 * the check alone; the ranging unit test's requests and its settings. */
/* The 802.11az element target's inputs (see wlan_rtt_11az_fuzz.cpp): an
 * FTM request with a Ranging Parameters element of NTB, TB (RSTA windows)
 * and secure LTF subelements, an FTM with an FTM Parameters element, and
 * an LMR with its Secure LTF Parameters element. */
void rtt_11az_seeds()
{
    const bytes rp = {255, 30, 101, 1, 0, 0, 0,   0,  0,  0, 0,    6, 1, 2, 3,    4, 5, 6,
                      1,   16, 5,   1, 0, 0, 255, 10, 99, 2, 0x10, 0, 5, 1, 0x20, 0, 6, 2};
    seed("wlan_rtt_11az_fuzz", "ftmr-ranging-params", cat(bytes{0, 2, 4, 19, 4, 32, 1}, cat(rp, bytes{2, 1, 8})));
    bytes ftm = {1, 4, 4, 20, 4, 33};
    ftm.resize(4 + 20, 0);
    seed("wlan_rtt_11az_fuzz", "ftm-params", cat(ftm, bytes{206, 9, 1, 0xB0, 10, 0, 0, 0x44, 0x20, 0, 0}));
    bytes lmr = {3, 0, 4, 0};
    lmr.resize(4 + 24, 0);
    lmr = cat(lmr, bytes{4, 47, 3, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 9, 0x40, 0, 0, 0xF6, 0xC0});
    /* The FTM target: an ASAP request of 5 FTMs, its completions, a
     * stop; a first FTM for the initiator with the answer. */
    bytes req = {0xD0, 0, 0, 0, 0, 3, 0x7F, 0, 0, 0x11, 2, 0x44, 0, 0, 0, 1, 0, 3, 0x7F, 0, 0, 0x11, 0x10, 0, 4, 32, 1};
    req = cat(req, bytes{206, 9, 1, 0xB0, 0, 0, 0, 0x2C, 0, 0, 0});
    bytes steps = cat(bytes{0, 2, (uint8_t)req.size(), 0}, req);
    for (int i = 0; i < 6; i++)
        steps = cat(steps, bytes{3, 0, 0, 0});
    bytes stop(req.begin(), req.begin() + 27);
    stop[26] = 0;
    steps = cat(steps, cat(bytes{0, 2, (uint8_t)stop.size(), 0}, stop));
    seed("wlan_rtt_ftm_fuzz", "responder-asap", steps);
    seed("wlan_rtt_ftm_fuzz",
         "initiator-first-ftm",
         cat(bytes{2, 1, 0x61, 1}, bytes{206, 9, 1, 0xB0, 10, 0, 0, 0x24, 0, 0, 0}));
    seed("wlan_rtt_11az_fuzz", "lmr-sec-ltf", cat(lmr, bytes{255, 12, 94, 1, 0, 0, 0, 0, 0, 7, 0, 8, 0, 3}));
    /* The ranging core's receive dispatch (see wlan_rtt_11az_rx_fuzz.cpp):
     * an FTM request with Ranging Parameters from the ranging peer, an
     * FTM from the associated station's NTB initiator, a ranging NDPA and
     * a ranging trigger. */
    {
        bytes hdr24(24, 0);
        hdr24[0] = 0xD0;
        const bytes ftmr = cat(hdr24, cat(bytes{4, 32, 1}, cat(rp, bytes{2, 1, 8})));
        const bytes ftm0 = cat(hdr24, cat(bytes{4, 33, 0}, bytes(20, 0)));
        bytes ndpa = {0x54, 0, 0, 0};
        ndpa.resize(16);
        ndpa = cat(ndpa, bytes{0x1D, 0, 0, 0, 0});
        bytes trig = {0x24, 0, 0, 0};
        trig.resize(16);
        trig = cat(trig, bytes{8, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 3, 9, 0x44});
        seed("wlan_rtt_11az_rx_fuzz",
             "ftmr-ftm-ndpa-trigger",
             cat(cat(bytes{0, 1, 1, (uint8_t)ftmr.size()}, ftmr),
                 cat(cat(bytes{0, 0x26, 0, (uint8_t)ftm0.size()}, ftm0),
                     cat(cat(bytes{3, 0x06, 0, (uint8_t)ndpa.size()}, ndpa),
                         cat(bytes{3, 0x26, 0, (uint8_t)trig.size()}, trig)))));
    }
    /* The 802.11az role handlers (see wlan_rtt_11az_roles_fuzz.cpp): an
     * NTB answer with its Ranging Parameters to the initiator waiting in
     * state 17, an LMR while it waits for one (state 22), and an NTB FTM
     * request to the responder with both roles allowed. */
    {
        bytes hdr24(24, 0);
        hdr24[0] = 0xD0;
        const bytes ntb = {0, 6, 0xC8, 0, 0, 0x0A, 0, 0};
        const bytes rp_ntb = cat(bytes{255, 16, 101, 1, 0, 0, 0, 0, 0, 0}, ntb);
        const bytes ftm = cat(hdr24, cat(cat(bytes{4, 33, 1}, bytes(17, 0)), cat(rp_ntb, bytes(4, 0))));
        const bytes lmr = cat(hdr24, cat(bytes{4, 47, 1}, bytes(22, 0)));
        const bytes rp_req = cat(bytes{255, 16, 101, 0, 0, 0, 0, 0, 0, 0}, ntb);
        const bytes ftmr = cat(hdr24, cat(bytes{4, 32, 1}, cat(rp_req, bytes(4, 0))));
        seed("wlan_rtt_11az_roles_fuzz",
             "ftm-lmr-ftmr",
             cat(cat(bytes{0, 6, 0, (uint8_t)ftm.size()}, ftm),
                 cat(cat(bytes{1, 11, 0, (uint8_t)lmr.size()}, lmr), cat(bytes{2, 0, 4, (uint8_t)ftmr.size()}, ftmr))));
    }
    /* PASN (see wlan_rtt_pasn_fuzz.cpp): the ranging peer's session, the
     * host's success for it, its unprotected deauthentication, 120 ms of
     * silence, the host's deauthentication. */
    {
        bytes status = {0, 0, 0x22, 0x04, 0x02, 0x44, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        status = cat(status, bytes(8, 0));
        bytes deauth(26, 0);
        bytes cmd = {0, 0, 0x23, 0x04, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x44, 0, 0, 0, 1, 0, 0};
        seed("wlan_rtt_pasn_fuzz",
             "session-status-deauth-silence",
             cat(cat(bytes{4, 0, 0, 0}, cat(bytes{0, 0, 0, (uint8_t)status.size()}, status)),
                 cat(cat(bytes{2, 0, 0, (uint8_t)deauth.size()}, deauth),
                     cat(bytes{5, 120, 0, 0}, cat(bytes{1, 0, 0, (uint8_t)cmd.size()}, cmd)))));
    }
}

void rtt_seeds()
{
    namespace rtt = host::rtt;
    auto msg = [](uint8_t client, const bytes &m) {
        bytes s = {0, client, (uint8_t)m.size(), (uint8_t)(m.size() >> 8)};
        return cat(s, m);
    };
    auto wait = [](uint8_t ms) { return bytes{1, ms, 0, 0}; };
    auto req = [](uint32_t id, uint32_t peers, uint32_t info) {
        rtt::meas_req r;
        r.req_id = id;
        r.ch.info = info;
        for (uint32_t i = 0; i < peers; i++) {
            rtt::peer p;
            p.mac = {0x02, 0, 0, 0, 0, (uint8_t)(i + 1)};
            r.peers.push_back(p);
        }
        return rtt::message(rtt::meas_req_tlvs(r));
    };
    seed("wlan_rtt_msg_fuzz", "three-peers", cat(msg(0, req(1, 3, 0)), wait(1)));
    seed("wlan_rtt_msg_fuzz",
         "dfs-dwell",
         cat(cat(msg(0, rtt::message({rtt::head(1, 2), {rtt::TAG_CAP_REQ, {0x00010001, 3}}})),
                 msg(0, req(2, 2, 1u << 10))),
             wait(120)));
    seed("wlan_rtt_msg_fuzz",
         "cancel",
         cat(msg(1, req(3, 2, 1u << 10)), msg(1, rtt::message({rtt::head(20, 4), {rtt::TAG_CANCEL, {3}}}))));
    seed("wlan_rtt_msg_fuzz",
         "station-responder",
         cat(msg(0, rtt::message({rtt::head(18, 5), {rtt::TAG_STA_RESP, {0, 0, 0, 2, 0, 5180, 5180, 0, 10, 0, 0}}})),
             cat(wait(10),
                 msg(0, rtt::message({rtt::head(18, 6), {rtt::TAG_STA_RESP, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}})))));
    rtt::meas_req shortp;
    rtt::peer p;
    p.len_override = 60;
    shortp.peers = {p};
    seed("wlan_rtt_msg_fuzz", "padded-peer", cat(bytes{2, 8, 0, 0}, rtt::message(rtt::meas_req_tlvs(shortp))));
    /* The ranging unit test for the station vdev: a step of its word
     * count, then the words. */
    auto ut = [](std::initializer_list<uint32_t> words) {
        bytes b = {3, (uint8_t)words.size(), 4, 0};
        for (uint32_t w : words)
            put32(b, w);
        return b;
    };
    const bytes peer_chan = cat(ut({3, 2, 0, 0, 0, 0, 1}), ut({1, 2437, 2437, 0, 0, 0, 0}));
    /* A one-sided request of the stored peer and channel served and
     * cancelled, then an 802.11az NTB request. */
    seed("wlan_rtt_msg_fuzz",
         "unit-test-requests",
         cat(cat(peer_chan, cat(ut({0, 3, 0, 1, 1, 0, 0, 0, 0, 7}), wait(5))),
             cat(cat(ut({8, 7}), ut({20, 1, 3, 3, 2, 0, 7, 9, 0, 2, 10, 20, 5, 4})), wait(5))));
    /* The masks, a forced availability window and a TB request offering
     * it, the forced protected peer with its key, the 802.11az maxima, the
     * forced secure-LTF key and counter set and ended, the WAL's test. */
    seed("wlan_rtt_msg_fuzz",
         "unit-test-settings",
         cat(cat(cat(peer_chan, cat(ut({16, 7, 1}), ut({18, 12, 0x0A55, 0, 0}))),
                 cat(ut({20, 2, 3, 3, 2, 0, 0, 0, 0, 1, 10, 5, 5, 6}), wait(5))),
             cat(cat(cat(ut({17, 2, 0, 0, 0, 0, 1, 0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C}), ut({21, 5})),
                     cat(ut({26, 3}), ut({31, 1, 2, 3, 4}))),
                 cat(cat(ut({32, 1, 9, 0x1234}), ut({31, 0, 0, 0, 0})),
                     cat(ut({32, 0, 0, 0}), cat(ut({16, 0, 0}), ut({240, 0, 1})))))));
}

/* The TWT frame target's steps of 4 bytes (see twt_ap_frame_fuzz.cpp): a
 * station's request (flow 5, mantissa 512, exponent 10, duration 32)
 * answered and acknowledged, then its information frame with a 64-bit
 * next TWT and its teardown; a host add left unacknowledged; a request
 * refused while the send operation refuses. */
void twt_seeds()
{
    auto step = [](uint8_t op, std::initializer_list<uint8_t> rest) {
        bytes s = {op};
        s.insert(s.end(), rest.begin(), rest.end());
        s.resize(4, 0);
        return s;
    };
    auto frame = [&](const bytes &f) { return cat(step(0, {(uint8_t)f.size()}), f); };
    auto request = [](uint8_t token) {
        /* Request Type: TWT Request, Request command, Implicit, flow 5, exponent 10 */
        const uint16_t rt = 0x01 | 0x20 | (5u << 7) | (10u << 10);
        return bytes{22, 6, token, 216,  15,   0x00, (uint8_t)rt, (uint8_t)(rt >> 8), 0, 0, 0, 0, 0, 0,
                     0,  0, 32,    0x00, 0x02, 0};
    };
    const bytes info = {22, 11, 0x01 | (3u << 5), 0x00, 0x10, 0x0F, 0, 0, 0, 0, 0};
    const bytes teardown = {22, 7, 0x01};
    seed("twt_ap_frame_fuzz",
         "request-info-teardown",
         cat(cat(cat(frame(request(7)), step(1, {0, 0})), cat(frame(info), step(3, {50}))),
             cat(frame(teardown), step(3, {200}))));
    seed("twt_ap_frame_fuzz",
         "host-add-unacknowledged",
         cat(cat(step(2, {10, 3, 0x4A}), step(1, {0, 1})), cat(step(2, {11, 3, 0}), step(3, {255}))));
    seed("twt_ap_frame_fuzz",
         "refused-send",
         cat(cat(step(4, {1}), frame(request(9))), cat(step(4, {0}), frame(request(9)))));
    /* Broadcast TWT: the vdev in mode 2, a station that may join schedules,
     * the host's schedule 3 (byte 3 bit 7 marks it broadcast), a station's
     * request for id 0, its answer acknowledged, beacons passing, a
     * teardown of 3 without a peer announced for 130 beacons. */
    auto bcast_request = [](uint8_t token, uint8_t id) {
        const uint32_t rt = 1u | 1u << 5 | 10u << 10;
        const uint32_t info = (uint32_t)id << 3;
        return bytes{22,
                     6,
                     token,
                     216,
                     10,
                     3u << 2,
                     (uint8_t)rt,
                     (uint8_t)(rt >> 8),
                     0,
                     0,
                     32,
                     100,
                     0,
                     (uint8_t)info,
                     (uint8_t)(info >> 8)};
    };
    seed("twt_ap_frame_fuzz",
         "broadcast_join",
         cat(cat(cat(step(5, {0x04}), step(2, {2, 2, 0})), cat(step(2, {10, 3, 0x8F}), frame(bcast_request(9, 0)))),
             cat(cat(step(1, {0, 0}), step(3, {255})), cat(step(2, {11, 3, 0x82}), step(3, {255})))));
}

/* The multi-link connection pause's steps of 48 bytes (see
 * wal_ml_conn_pause_fuzz.cpp): this chip's requests, the partners'
 * answers, a partner's request, an early response, a TID creation and a
 * crashed partner. */
void ml_conn_pause_seeds()
{
    auto local = [](uint8_t how, uint8_t module, uint8_t filter, uint32_t tids) {
        bytes b = {1, how, module, filter};
        put32(b, tids);
        b.resize(48, 0);
        return b;
    };
    bytes answer(48, 0);
    answer[0] = 2;
    /* A partner message: type selector, length, then its 44 bytes (byte 0
     * the type, written by the target). */
    auto partner = [](uint8_t type_sel, uint8_t len, const bytes &words) {
        bytes b = {0, type_sel, len, 0, 0};
        b = cat(b, words);
        b.resize(48, 0);
        return b;
    };
    auto head = [](uint8_t dest_bmp, uint8_t src_hw, uint32_t id_and_ml) {
        bytes b = {dest_bmp, src_hw, 0};
        put32(b, id_and_ml);
        return b;
    };
    const uint32_t kKey = 19;
    seed("wal_ml_conn_pause_fuzz", "block-answered", cat(local(2, kKey, 0, 0x21), answer));
    seed("wal_ml_conn_pause_fuzz",
         "pause-then-unblock",
         cat(cat(local(6, kKey, 0, 0x21), answer), cat(local(3, kKey, 0, 0x21), answer)));
    /* Link 1 (hardware link 4) asks link 0 to block TID 5, wanting an answer. */
    bytes req = head(1u << 1, 4, 0x2345u | 3u << 16);
    for (uint32_t w : {1u, kKey, 0x20u, 1u, 0u, 1u, 0x77777777u})
        put32(req, w);
    req = cat(req, {1, 0});
    seed("wal_ml_conn_pause_fuzz", "partner-request", partner(0, 40, req));
    /* Partner 1 answers request 0x1000 before it is asked to. */
    bytes rsp = head(1u << 1, 4, 0x1000u | 3u << 16);
    for (uint32_t w : {1u, kKey, 0x21u, 0u, 0x1000u})
        put32(rsp, w);
    rsp = cat(rsp, {1, 0});
    seed("wal_ml_conn_pause_fuzz", "early-response", cat(cat(local(2, kKey, 0, 0x21), partner(1, 44, rsp)), answer));
    /* TID 5 of multi-link peer 3 on link 0, its queue 4 KiB into the mapped region. */
    bytes tid = {0, 0, 0};
    for (uint32_t w : {3u | 5u << 16 | 1u << 24, 0x40001000u, 0x12u, 1u})
        put32(tid, w);
    seed("wal_ml_conn_pause_fuzz", "tid-create", cat(partner(2, 20, tid), local(2, kKey, 0, 0x20)));
    bytes crash(48, 0);
    crash[0] = 3;
    seed("wal_ml_conn_pause_fuzz", "partner-crash", cat(cat(local(2, kKey, 0, 0x21), crash), answer));
}

/* What the MAC writes back after a PPDU, as whal_xmit_status_fuzz reads it:
 * a retry state and the previous transmission's entries and list TLV, and
 * a user's status with every record present. */
void xmit_status_seeds()
{
    auto wr = [](bytes &b, size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[off + i] = (uint8_t)(v >> (8 * i));
    };
    const uint32_t start = 100;
    const uint32_t positions[] = {0, 2, 4, 6, 40, 41};
    const uint32_t n = sizeof positions / sizeof positions[0];
    bytes st(4 * WHAL_XMIT_RETRY_STATE_WORDS, 0);
    wr(st, 0, start | n << 12);
    bytes prev(32 * 64 + 160, 0);
    for (uint32_t i = 0; i < n; i++) {
        wr(prev, 32 * i, whal_tlv_hdr(0x0A9, 24, 1, 0));
        wr(prev, 32 * i + 8, 0xB0000000u + i);
        wr(prev, 32 * i + 16, ((start + positions[i]) & 0xFFFu) << 18 | 5u << 4);
    }
    wr(prev, 32 * n, whal_tlv_hdr(0x1B9, 136, 1, 0));
    wr(prev, 32 * n + 8, start);
    uint32_t bitmap[2] = {};
    for (uint32_t q : positions)
        bitmap[q / 32] |= 1u << (q % 32);
    wr(prev, 32 * n + 12, bitmap[0]);
    wr(prev, 32 * n + 16, bitmap[1]);
    seed("whal_xmit_status_fuzz", "retry-six-positions", cat(cat({1}, st), prev));
    /* {bitmap words, shift, count, start, skip, present records}. */
    bytes us = {0, 1, 0, 8, 40, 0, 0, 0, 0x0F};
    us.resize(us.size() + 256, 0);
    for (size_t i = 9; i < us.size(); i += 4)
        us[i] = (uint8_t)(i * 7);
    seed("whal_xmit_status_fuzz", "user-status-all-records", us);
}

/* What the Bluetooth side leaves for whal_coex_gpm_fuzz: {path, write
 * index, read index, ring size, flags}, then the ring's entries (or the
 * SMH bits, or a scheduling count and its entries). */
void coex_gpm_seeds()
{
    auto ring = [](std::initializer_list<uint32_t> full) {
        bytes r(40 * 16, 0xFE);
        for (uint32_t k : full)
            for (uint32_t i = 0; i < 16; i++)
                r[16 * k + i] = (uint8_t)(0x10 + k + i);
        return r;
    };
    seed("whal_coex_gpm_fuzz", "read-38-write-2", cat({0, 2, 38, 40, 2}, ring({38, 39, 0, 1})));
    seed("whal_coex_gpm_fuzz", "overflow-full-ring", cat({1, 5, 5, 40, 2}, ring({0, 1, 2, 3, 4, 5, 6, 39})));
    seed("whal_coex_gpm_fuzz", "recovery-drop", cat({0, 3, 0, 40, 3}, ring({0, 1, 2})));
    bytes smh = cat({2, 4, 1, 40, 6}, ring({1, 2, 3}));
    smh.push_back(0x0D); /* bits 0, 2, 3 */
    smh.push_back(0x02); /* bit 9 */
    seed("whal_coex_gpm_fuzz", "smh-overflow-and-gpm", smh);
    bytes sched = {3, 0, 0, 40, 6, 20};
    for (uint32_t i = 0; i < 20; i++) {
        put32(sched, 100 * i);
        put32(sched, 100 * i + 50);
        put32(sched, i % 3 == 0 ? 0u : (i << 3) | (7u << 11) | (1u << 27));
        put32(sched, i);
    }
    seed("whal_coex_gpm_fuzz", "sched-20-entries", sched);
}

/* What the Bluetooth radio sends wal_coex_proc_gpm_fuzz: a flag byte (bit 0
 * coex on, bit 1 forced link, bit 2 LE handling), then 16-byte GPMs. */
void coex_proc_gpm_seeds()
{
    auto gpm = [](uint8_t op, std::initializer_list<uint8_t> payload) {
        bytes m(16, 0);
        m[4] = 0x0C;
        m[5] = op;
        size_t i = 6;
        for (uint8_t b : payload)
            if (i < 16)
                m[i++] = b;
        return m;
    };
    seed("wal_coex_proc_gpm_fuzz",
         "version-links-reset",
         cat(cat(cat({1}, gpm(0x00, {9, 1, 0x80})), cat(gpm(0x05, {2, 1, 2, 0, 0, 0, 40, 0}), gpm(0x05, {1, 2, 2}))),
             gpm(0x19, {})));
    seed("wal_coex_proc_gpm_fuzz",
         "le-ops",
         cat(cat({5}, gpm(0x17, {22, 6, 0x20, 4, 0, 0, 100, 0, 0, 0})),
             cat(gpm(0x17, {23, 6, 0, 0, 10, 0, 100, 0, 62, 0}), gpm(0x17, {24, 6}))));
    seed("wal_coex_proc_gpm_fuzz",
         "bad-remotes-and-types",
         cat(cat({1}, gpm(0x05, {200, 250, 2})), cat(gpm(0x3A, {255, 0, 0, 9}), gpm(0x1F, {99, 1}))));
    /* BT activity ids, the activity bitmap and scheduled activity, valid
     * and refused (ids past 16, no length, the off form of ids 6 and 15). */
    seed("wal_coex_proc_gpm_fuzz",
         "activity-and-scheduled-activity",
         cat(cat(cat({1}, gpm(0x0B, {14, 1})), cat(gpm(0x0B, {6, 1}), gpm(0x18, {0xFF, 0xFF, 0xFF, 0xFF}))),
             cat(cat(gpm(0x08, {0, 15, 0x30, 0x75, 0, 0, 1, 0}), gpm(0x08, {0, 6, 0x30, 0x75, 0xE8, 0x03, 2, 1})),
                 cat(gpm(0x08, {0, 10, 0, 0, 0xE2, 0x04, 3, 1}), gpm(0x08, {0, 200, 1, 1, 1, 1, 255, 9})))));
    /* Antenna-sharing statuses: none asked, receive and transmit asked. */
    seed("wal_coex_proc_gpm_fuzz",
         "asd-statuses",
         cat(cat({1}, gpm(0x41, {0x01, 1, 2, 3})), cat(gpm(0x41, {0x08}), gpm(0x41, {0x0A, 0xFF, 0xFF, 0xFF}))));
}

/* What wal_coex_sched_fuzz reads: now (4 bytes), class, min gap (2
 * bytes), the AFH frequency, second centre (2 bytes each), width and
 * extension, the entry count, then 16-byte BT schedule entries {start,
 * end, info, spare}. */
void coex_sched_seeds()
{
    auto le32 = [](uint32_t v) { return bytes{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; };
    auto entry = [&](uint32_t start, uint32_t end, uint32_t prio) {
        return cat(cat(le32(start), le32(end)), cat(le32(prio << 11), le32(0)));
    };
    const bytes head = cat(le32(100000), bytes{0, 0x71, 0x02, 0x6C, 0x09, 0x76, 0x09, 1, 0});
    seed("wal_coex_sched_fuzz",
         "two-entries-600-apart",
         cat(cat(head, {2}), cat(entry(101000, 102250, 100), entry(102850, 104100, 100))));
    seed("wal_coex_sched_fuzz",
         "wrap-and-far",
         cat(cat(cat(le32(0xFFFFFF00u), bytes{3, 0, 0, 0xB4, 0x09, 0xBE, 0x09, 1, 0xFF}), {3}),
             cat(cat(entry(0x100, 0x900, 200), entry(0x20000, 0x30000, 200)), entry(0x900, 0x100, 200))));
}

/* Operations of ce_host_fuzz: the host programs engine 0's rings in its
 * memory, posts a receive buffer and a send, and the firmware half posts,
 * sends and reaps. */
void ce_host_seeds()
{
    using namespace hw_ce;
    auto reg = [](uint8_t r, uint32_t v) {
        bytes b = {0, 0, r};
        put32(b, v);
        return b;
    };
    auto at = [](uint8_t r, uint32_t off) { /* top bit: an offset into host memory */
                                            bytes b = {0, 0, (uint8_t)(0x80 | r)};
                                            put32(b, off);
                                            return b;
    };
    bytes src(16, 0), dst(8, 0);
    pack_src(src.data(), src_entry{hostlink::HOST_MEM_BUS_BASE + 0x5000, 0, 32, 1, 0});
    pack_dst(dst.data(), dst_entry{hostlink::HOST_MEM_BUS_BASE + 0x6000, 0});
    bytes b;
    for (const bytes &o : {at(H_SRC_BASE / 4, 0x1000),
                           reg(H_SRC_ENTRIES / 4, 8),
                           at(H_DST_BASE / 4, 0x2000),
                           reg(H_DST_ENTRIES / 4, 8),
                           at(H_STS_BASE / 4, 0x3000),
                           at(H_SHADOW / 4, 0x4000),
                           reg(H_MAX_LEN / 4, 256),
                           reg(H_CTRL / 4, 1)})
        b = cat(b, o);
    b = cat(b, cat({1, 0}, src));
    b = cat(b, cat({2, 0}, dst));
    b = cat(b, {3});
    b = cat(b, reg(H_SRC_HP / 4, 4));
    b = cat(b, reg(H_DST_HP / 4, 2));
    b = cat(b, {3, 4, 0, 48, 0, 3});
    b = cat(b, reg(H_STS_TP / 4, 4));
    seed("ce_host_fuzz", "host-rings-send-receive", b);
}

/* The host's scan commands as wlan_scan_cmd_fuzz reads them: {index into
 * its command list, stream length (two bytes), stream}. */
void scan_seeds()
{
    auto rec = [](uint8_t index, const bytes &tlvs) {
        bytes b = {index, (uint8_t)tlvs.size(), (uint8_t)(tlvs.size() >> 8)};
        return cat(b, tlvs);
    };
    wmi_scan_start_params start;
    start.chans = {2412, 2437, 5180, 5200};
    start.ssids = {"wlanhost"};
    start.bssids = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    start.ies = {0xDD, 0x05, 0x00, 0x50, 0xF2, 0x04, 0x01};
    start.n_probes = 2;
    wmi_scan_start_params burst = start;
    burst.scan_id = WMI_HOST_SCAN_ID_BASE | 2;
    burst.vdev_id = 1;
    burst.burst = 100;
    burst.priority = 3;
    std::vector<wmi_scan_chan> chans;
    for (uint32_t mhz : {2412u, 2437u, 2462u, 5180u, 5260u}) {
        wmi_scan_chan c;
        c.mhz = c.cf1 = mhz;
        c.info = mhz == 5260 ? (1u << 7 | 1u << 10) : 0;
        chans.push_back(c);
    }
    seed("wlan_scan_cmd_fuzz",
         "chanlist-start-stop",
         cat(cat(rec(2, wmi_scan_chan_list_tlvs(chans, 0)), rec(0, wmi_scan_start_tlvs(start))),
             rec(1, wmi_scan_stop_tlvs(start.scan_id, 0, 0))));
    seed("wlan_scan_cmd_fuzz",
         "prio-probe-cfg-burst",
         cat(cat(rec(3, wmi_scan_prio_table_tlvs(0, 2, {{{1, 2, 3, 4, 5}}, {{2, 1, 1, 1, 1}}})),
                 rec(4, wmi_scan_probe_cfg_tlvs(0, 0, 1, {{{0x0050F2, 4}}}))),
             cat(rec(0, wmi_scan_start_tlvs(burst)), rec(1, wmi_scan_stop_tlvs(0, 4, 0)))));
}

/* Frames of the air as wlan_scan_bcn_fuzz reads them: {index of the
 * reception frequency, its odd-MHz bit, the frame}: a beacon of channel 6
 * heard on 2437 MHz and a probe response whose HT operation names channel
 * 40 heard on 5200 MHz. */
void scan_bcn_seeds()
{
    auto frame = [](uint8_t fc, const bytes &ies) {
        bytes f(36, 0);
        f[0] = fc;
        return cat(f, ies);
    };
    const bytes ssid = {0, 9, 'a', 'i', 'r', '-', 'a', 'p', '-', '1', '0'};
    seed("wlan_scan_bcn_fuzz", "beacon-ds-2437", cat(bytes{1, 0}, frame(0x80, cat(ssid, bytes{3, 1, 6}))));
    bytes ht = {61, 22, 40};
    ht.resize(24, 0);
    seed("wlan_scan_bcn_fuzz", "probe-resp-ht-5200", cat(bytes{4, 0}, frame(0x50, cat(ssid, ht))));
    /* A reduced-neighbour report of two 6 GHz access points on channel 9
     * (5995 MHz, operating class 131), TBTT Information of 16 bytes
     * {offset, BSSID, short SSID, BSS parameters, PSD, MLD ID 0, link 1},
     * and a Basic Multi-Link element {control: link id present, common
     * length 8, MLD address, link 0} with link 1's complete profile. */
    bytes tbtt = {0xFF, 0x02, 0x66, 0, 0, 0, 0xA1, 0x44, 0x33, 0x22, 0x11, 0x02, 0x00, 0x00, 0x01, 0x00};
    bytes rnr = {201, (uint8_t)(4 + 2 * tbtt.size()), 0x10, 16, 131, 9};
    rnr = cat(cat(rnr, tbtt), tbtt);
    const bytes ml = {255, 15, 107, 0x10, 0x00, 8, 0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01, 0x00, 0x00, 0x02, 0x11, 0x00};
    seed("wlan_scan_bcn_fuzz",
         "beacon-rnr-ml-2437",
         cat(bytes{1, 0}, frame(0x80, cat(cat(ssid, bytes{3, 1, 6}), cat(rnr, ml)))));
}

/* The device commands as wlan_pdev_wmi_fuzz reads them: {index into its
 * command list, stream length (two bytes), stream}. */
void fips_seeds()
{
    /* The command's TLV stream: two blocks under a 128-bit key, one under
     * a 256-bit key, a length past the array and a 24-byte key. */
    wmi_fips_req two;
    two.key = bytes(16, 0x2B);
    two.data = bytes(32, 0x6B);
    wmi_fips_req wide = two;
    wide.engine = 1;
    wide.key = bytes(32, 0x60);
    wide.data = bytes(16, 0xAE);
    wmi_fips_req past = two;
    past.data_len = 48;
    wmi_fips_req odd = two;
    odd.key = bytes(24, 0x8E);
    seed("wlan_fips_cmd_fuzz", "aes128-two-blocks", wmi_pdev_fips_tlvs(two));
    seed("wlan_fips_cmd_fuzz", "aes256-engine1", wmi_pdev_fips_tlvs(wide));
    seed("wlan_fips_cmd_fuzz", "length-past-array", wmi_pdev_fips_tlvs(past));
    seed("wlan_fips_cmd_fuzz", "key-24", wmi_pdev_fips_tlvs(odd));
    /* The result the image sends: {pdev id, status, length}, the bytes. */
    wmi_tlv_builder res;
    res.add_u32(0x1E0, {1, 0, 16});
    const bytes out(16, 0x69);
    res.add(0x11, out.data(), out.size());
    seed("wmi_host_fips_fuzz", "result", res.bytes());
    seed("wmi_host_fips_fuzz", "refusal", wmi_tlv_builder().add_u32(0x1E0, {1, 2, 0}).add(0x11, nullptr, 0).bytes());
}

/* The factory test's handler records as ftm_handlers_fuzz reads them:
 * {command selector, the packed record}, fields at their layout offsets. */
void ftm_handler_seeds()
{
    namespace v = ftm_vocab;
    auto record = [](uint32_t code, std::vector<std::pair<uint32_t, uint32_t>> fields) {
        bytes r(v::layout_bytes(*v::layout_find(code)), 0);
        for (const auto &[id, value] : fields) {
            const uint32_t at = v::field_offset(code, id), w = v::type_width(v::parm_find(id)->type);
            for (uint32_t i = 0; i < w; i++)
                r[at + i] = (uint8_t)(value >> (8 * i));
        }
        return r;
    };
    /* The input of a code's record: the byte that picks the code, the
     * flags byte, the record. */
    auto with = [](uint32_t code, const bytes &r, uint8_t flags = 0) {
        return cat(bytes{ftm_handlers_fuzz::index_of(code), flags}, r);
    };
    const std::vector<std::pair<uint32_t, uint32_t>> tx = {
        {53, 2}, {54, 2412}, {55, 3}, {56, 1}, {229, 15}, {230, 28}, {82, 0x8000}};
    seed("ftm_handlers_fuzz", "tx-defaults", with(14, record(14, tx)));
    auto list = tx;
    list.insert(list.end(), {{576, 2}, {70, 1}, {66, 0x8}});
    seed("ftm_handlers_fuzz", "tx-list-two-steps", with(14, record(14, list)));
    seed("ftm_handlers_fuzz", "tx-stop", with(14, record(14, {{53, 0}, {55, 3}})));
    seed("ftm_handlers_fuzz", "reg-read-alias", with(9, record(9, {{50, 0x0C000100}})));
    seed("ftm_handlers_fuzz", "mem-read-300", with(42, record(42, {{162, 0x1000}, {163, 300}, {165, 4}})));
    seed("ftm_handlers_fuzz", "mem-write-2", with(40, record(40, {{162, 0x1000}, {163, 2}, {165, 1}, {164, 0xAA}})));
    seed("ftm_handlers_fuzz", "rx-2437-ofdma", with(17, record(17, {{112, 1}, {54, 2437}, {55, 3}, {350, 3}})));
    seed("ftm_handlers_fuzz", "rx-status-release", with(18, record(18, {{134, 1}, {350, 3}, {396, 1}})));
    seed("ftm_handlers_fuzz", "reset-list", with(20, record(20, {{135, 0}, {136, 2}, {168, 2}})));
    seed("ftm_handlers_fuzz", "pattern-zeros", with(10003, record(10003, {})));
    seed("ftm_handlers_fuzz", "tx-status-report", with(15, record(15, {{132, 1}, {133, 1}})));
    seed("ftm_handlers_fuzz", "lm-load-101", with(70, record(70, {{231, 1}, {232, 101}, {183, 2412}})));
    seed("ftm_handlers_fuzz", "lm-load-later", with(70, record(70, {{231, 0}, {232, 100}})));
    seed("ftm_handlers_fuzz", "lm-tx-base", with(72, record(72, {{53, 2}, {66, 0x40000000}, {72, 200}})));
    seed("ftm_handlers_fuzz", "lm-start-rx", with(74, record(74, {{239, 2}, {240, 10}})));
    seed("ftm_handlers_fuzz", "lm-query-rx", with(76, record(76, {{239, 3}})));
    seed("ftm_handlers_fuzz", "lm-rx-base", with(80, record(80, {{112, 2}, {121, 0x55}})));
    seed("ftm_handlers_fuzz", "lm-results-wrap", with(116, record(116, {{332, 0xFFFFFFF0u}, {232, 20}})));
    seed("ftm_handlers_fuzz", "lm-results-all", with(116, record(116, {{332, 0}, {232, 100}})));
    seed("ftm_handlers_fuzz", "tone-plan-he", with(129, record(129, {{166, 0}, {394, 0}})));
    seed("ftm_handlers_fuzz", "ani-start", with(233, record(233, {{668, 2}, {669, 100}})));
    seed("ftm_handlers_fuzz", "ani-stop", with(233, record(233, {{668, 3}, {669, 100}})));
    seed("ftm_handlers_fuzz", "aux-rx-status", with(231, record(231, {{166, 0}})));
    seed("ftm_handlers_fuzz", "phy-param-45", with(45, record(45, {{173, 7}, {175, 3}})));
    seed("ftm_handlers_fuzz", "phy-param-47", with(47, record(47, {{174, 5}, {175, 2}})));
    seed("ftm_handlers_fuzz", "xfem-lv", with(243, record(243, {{686, 1}})));
    seed("ftm_handlers_fuzz", "rx-stop-rate-report", with(17, record(17, {{112, 2}, {54, 2437}, {55, 1}})));
    seed("ftm_handlers_fuzz", "delay-ack", with(49, record(49, {})));
    seed("ftm_handlers_fuzz", "rxgain-start-chain0", with(5, record(5, {{47, 0}, {42, 1}, {112, 1}})));
    seed("ftm_handlers_fuzz", "rxgain-start-chain40", with(5, record(5, {{47, 40}, {42, 2}})));
    seed("ftm_handlers_fuzz", "rxgain-report-status", with(7, record(7, {{41, 3}})));
    seed("ftm_handlers_fuzz", "rxgain-results-chain9", with(223, record(223, {{42, 1}, {47, 9}})));
    seed("ftm_handlers_fuzz", "rxgain-dbg-save", with(205, record(205, {{596, 2}, {54, 5180}})));
    seed("ftm_handlers_fuzz", "xtal-start", with(121, record(121, {{370, 600}, {371, 200}, {146, 0}})));
    seed("ftm_handlers_fuzz", "xtal-otp-write", with(121, record(121, {{146, 3}, {641, 1}, {640, 1}})));
    seed("ftm_handlers_fuzz", "dfs-capture", with(137, record(137, {{54, 5500}, {400, 100}})));
    seed("ftm_handlers_fuzz", "dfs-read-past-count", with(145, record(145, {{332, 19}, {232, 20}})));
    seed("ftm_handlers_fuzz", "dfs-read-wrap", with(145, record(145, {{332, 0xFFFFFFFFu}, {232, 2}})));
    seed("ftm_handlers_fuzz", "spectral-capture", with(141, record(141, {{54, 5180}, {55, 1}})));
    seed("ftm_handlers_fuzz",
         "spectral-read-end",
         with(143, record(143, {{444, 0xFFFFFFFFu}, {332, 16380}, {161, 4096}})));
    seed("ftm_handlers_fuzz", "wsi-info-past", with(248, record(248, {{703, 0}, {696, 2}, {697, 200}, {700, 9}})));
    seed("ftm_handlers_fuzz", "doorbell-far", with(249, record(249, {{704, 255}})));
    /* The unit-test, PHY debug and PHY/RF mode commands. */
    seed("ftm_handlers_fuzz", "ack", with(63, record(63, {{200, 1}})));
    seed("ftm_handlers_fuzz", "phy-rf-mode-negative", with(69, record(69, {{228, 0x80}})));
    seed("ftm_handlers_fuzz", "phy-rf-mode-7", with(69, record(69, {{228, 7}})));
    seed("ftm_handlers_fuzz", "utf-phy-debug-40", with(78, record(78, {{244, 9}, {243, 40}})));
    seed("ftm_handlers_fuzz", "utf-phy-debug-negative", with(78, record(78, {{244, 9}, {243, 0x80000000u}})));
    seed("ftm_handlers_fuzz", "dump2-bank", with(184, record(184, {{547, 3}, {548, 1}})));
    seed("ftm_handlers_fuzz", "dump-option", with(82, record(82, {{252, 2}})));
    seed("ftm_handlers_fuzz", "loopback", with(10005, record(10005, {{10019, 5}, {10029, 7}})));
    seed("ftm_handlers_fuzz", "phydbg-read", with(92, record(92, {{326, 9}})));
    seed("ftm_handlers_fuzz", "capture-trig-long", with(183, record(183, {{538, 513}})));
    seed("ftm_handlers_fuzz", "bit-width-refused", with(59, record(59, {{250, 1}, {55, 3}})));
    seed("ftm_handlers_fuzz", "bit-width-12", with(59, record(59, {{250, 0}, {55, 1}, {645, 12}})));
    seed("ftm_handlers_fuzz", "phydbg-write-600", with(84, record(84, {{258, 600}})));
    seed("ftm_handlers_fuzz", "phydbg-write-16", with(84, record(84, {{258, 16}, {253, 0x5A}})));
    seed("ftm_handlers_fuzz", "cal-run", with(86, record(86, {{289, 7}})));
    seed("ftm_handlers_fuzz", "comb-cal", with(88, record(88, {{290, 3}, {316, 5}})));
    seed("ftm_handlers_fuzz", "phydbg-kind8", with(94, record(94, {{328, 1}, {74, 15}})));
    seed("ftm_handlers_fuzz", "capture-cfg-lists", with(181, record(181, {{501, 7}, {514, 9}, {689, 3}})));
    seed("ftm_handlers_fuzz", "capture-cfg2", with(182, record(182, {{529, 5}, {528, 2}})));
    seed("ftm_handlers_fuzz", "phydbg-mode-3", with(10007, record(10007, {{10030, 3}, {10031, 44}})));
    /* Board data, eFuse, versions and the CTL engine, over a board-data
     * image. */
    auto bdf = [&](uint32_t code, const bytes &r) { return with(code, r, ftm_handlers_fuzz::k_flag_bdf_image); };
    seed("ftm_handlers_fuzz", "efuse-read-257", bdf(96, record(96, {{332, 0}, {163, 257}})));
    seed("ftm_handlers_fuzz", "efuse-write-long", bdf(98, record(98, {{332, 0x10}, {163, 0xFFFF}})));
    seed("ftm_handlers_fuzz", "bd-read-wrap", bdf(107, record(107, {{332, 40952}, {161, 0xFFFFFFFCu}})));
    seed("ftm_handlers_fuzz", "bd-read-tail", bdf(107, record(107, {{332, 40950}, {161, 100}})));
    seed("ftm_handlers_fuzz", "bd-write-end", bdf(169, record(169, {{332, 40944}, {161, 16}})));
    seed("ftm_handlers_fuzz", "bd-write-past", bdf(169, record(169, {{332, 0xFFFFFFF0u}, {161, 4096}})));
    seed("ftm_handlers_fuzz", "bdf-ver-meta", bdf(189, record(189, {{557, 3}})));
    seed("ftm_handlers_fuzz", "ctl-exc-get-far", bdf(209, record(209, {{602, 0xFFFF}})));
    seed("ftm_handlers_fuzz",
         "ctl-exc-set-5500",
         bdf(211, record(211, {{467, 1}, {603, 3}, {54, 0x8000 | 5500}, {604, 8}})));
    seed("ftm_handlers_fuzz", "ctl-screen-4-chains", bdf(219, record(219, {{54, 6100}, {603, 0x60}, {614, 3}})));
    seed("ftm_handlers_fuzz", "ctl-tpc-set-far", bdf(221, record(221, {{618, 600}, {619, 1}})));
    seed("ftm_handlers_fuzz", "ctl-tpc-chains-255", bdf(221, record(221, {{619, 0}, {6, 255}})));
    seed("ftm_handlers_fuzz", "ctl-alone-5500", bdf(229, record(229, {{467, 1}, {603, 3}, {54, 5500}, {6, 2}})));
    /* The transmit power calibration. */
    seed("ftm_handlers_fuzz", "tpc-start-one-chain", with(1, record(1, {{384, 0}, {388, 1}})));
    seed("ftm_handlers_fuzz", "tpc-start-all-chains", with(1, record(1, {{384, 0}, {388, 0xFF}})));
    seed("ftm_handlers_fuzz", "tpc-start-one-point", with(1, record(1, {{384, 1}, {388, 0xFFFF}})));
    seed("ftm_handlers_fuzz", "tpc-meas-unasked", with(3, record(3, {{8, 0x8001}, {1, 7}})));
    seed("ftm_handlers_fuzz", "opc-dbg-target-chain9", with(203, record(203, {{592, 1}, {47, 9}})));
    seed("ftm_handlers_fuzz", "opc-dbg-bad-freq", with(203, record(203, {{592, 2}, {54, 100}})));
    /* The calibration handlers. */
    seed("ftm_handlers_fuzz", "nf-cal-320", with(102, record(102, {{54, 5985}, {55, 3}, {44, 34}})));
    seed("ftm_handlers_fuzz",
         "nf-cal-save-count-past",
         with(127, record(127, {{391, 5500}, {392, 0xFFFFFF4Cu}, {393, 255}, {588, 25}})));
    seed("ftm_handlers_fuzz", "pwr-offset-mixed", with(159, record(159, {{473, 2412}, {475, 1}})));
    seed("ftm_handlers_fuzz", "cal-freq-index-past", with(196, record(196, {{46, 255}, {54, 5500}})));
    seed("ftm_handlers_fuzz", "skip-regen", with(225, record(225, {{646, 1}})));
    seed("ftm_handlers_fuzz", "regen", with(227, record(227, {})));
    seed("ftm_handlers_fuzz", "cal-chan-5g", with(163, record(163, {{42, 1}, {473, 5180}, {476, 1}})));
    seed("ftm_handlers_fuzz", "ctl-channs-5g", bdf(217, record(217, {{615, 1}, {613, 5180}})));
    seed("ftm_handlers_fuzz", "dpd-loopback-chain1", with(149, record(149, {{175, 3}, {55, 2}})));
    seed("ftm_handlers_fuzz",
         "tgt-pwr-list-5g",
         with(165, record(165, {{42, 1}, {475, 1}, {477, 5180}, {478, 3}, {479, 7}})));
    seed("ftm_handlers_fuzz", "tgt-pwr-he", with(32, record(32, {{54, 5180}, {102, 25}, {44, 8}})));
    seed("ftm_handlers_fuzz", "tgt-pwr-phy-80", with(32, record(32, {{166, 80}, {54, 2412}, {102, 3}})));
    seed("ftm_handlers_fuzz",
         "pwr-offset-indices",
         with(159, record(159, {{473, 5500}, {474, 0x80}, {47, 1}, {475, 1}})));
    seed("ftm_handlers_fuzz", "cal-bytes-slot-past", with(111, record(111, {{52, 1}, {210, 255}, {339, 7}})));
    seed("ftm_handlers_fuzz", "cal-bytes-read", with(111, record(111, {{52, 0}})));
    seed("ftm_handlers_fuzz", "phy-query-past", with(30, record(30, {{166, 200}})));
    seed("ftm_handlers_fuzz", "phy-option-country", with(38, record(38, {{120, 0x8000u | 840u}, {587, 1}})));
    seed("ftm_handlers_fuzz", "opc-cal-point", with(186, record(186, {{54, 5500}, {75, 0x80}, {166, 0}})));
    seed("ftm_handlers_fuzz", "chain-pwr", with(155, record(155, {{55, 3}, {471, 0x80}})));
    seed("ftm_handlers_fuzz", "tx-gain-dac-negative", with(113, record(113, {{55, 3}, {75, 0x80}, {343, 1}})));
    seed("ftm_handlers_fuzz", "cal-param", with(167, record(167, {{480, 0xFFFF}, {484, 0xFFFFFFFFu}})));
    seed("ftm_handlers_fuzz", "cal-bytes-option", with(111, record(111, {{52, 2}, {339, 1}, {341, 2}})));
    /* The calibration's measured input: a byte pattern repeated over it. */
    seed("ftm_tpc_cal_fuzz", "small-counts", bytes{1, 1, 1, 0, 12, 0, 20, 0, 40, 0});
    seed("ftm_tpc_cal_fuzz", "large-counts", bytes{0xFF, 0x7F, 0x80, 0x03, 0xFF, 0xFF, 0x0F, 0xF0});
}

/* The transmit power sweep as tpc_cal_sweep_fuzz reads it: the board (the
 * frequency-bin flag; per band the channel count and channels, the point
 * count, the first gain index, the GLUT-0 target, the estimate count, the
 * relax value, the power-save mode and switch; two chain masks; per band
 * flag the green-TX flag, four gain groups {mask, shift, GLUT mask} and
 * the GLUT entries; 24 one-point flags and offsets; the PDADC mode and
 * readings), the user chain mask, then the measurements. */
void tpc_sweep_seeds()
{
    auto board = [](uint8_t chainMask1, uint8_t ps) {
        bytes b = {0, /* 5 GHz */ 2, 0, 8, 3, 10, 0x90, 0x01, 2, 0xFF, ps, 12};
        for (int band = 0; band < 2; band++)
            b = cat(b, bytes{0, 0, 0, 0, 0, 0, 0xFF, 0, 0});
        b = cat(b, bytes{1, chainMask1});
        for (int f = 0; f < 2; f++)
            b = cat(b, cat(bytes{0}, cat(bytes(20, 0), bytes{0})));
        b = cat(b, cat(bytes{1, 20}, bytes(23, 0)));
        return cat(b, bytes{0, 100, 100});
    };
    auto meas = [](std::initializer_list<int16_t> v) {
        bytes out;
        for (int16_t m : v)
            out = cat(out, bytes{(uint8_t)m, (uint8_t)((uint16_t)m >> 8), (uint8_t)m, (uint8_t)((uint16_t)m >> 8)});
        return out;
    };
    seed("tpc_cal_sweep_fuzz",
         "one-chain-two-channels",
         cat(board(0, 0), cat(bytes{0, 1, 0}, meas({50, 60, 70, 50, 60, 70, 80}))));
    seed("tpc_cal_sweep_fuzz",
         "all-chains-repeats",
         cat(board(2, 1), cat(bytes{0xFF}, meas({50, 45, 50, 50, -500, 50, 60, 70}))));
}

/* The factory test's commands as ftm_unified_fuzz reads them: {length
 * (two bytes), a 0x1D002 command's TLV stream}, one after the other. */
void ftm_seeds()
{
    auto commands = [](const host::tlv2_msg &m, std::optional<uint32_t> pdev) {
        bytes stream, out;
        host::tlv2_stream_encode(m, stream);
        for (const bytes &msg : host::tcmd_host_messages(stream))
            for (const bytes &t : host::utf_host_cmds(msg, pdev)) {
                out.push_back((uint8_t)t.size());
                out.push_back((uint8_t)(t.size() >> 8));
                out.insert(out.end(), t.begin(), t.end());
            }
        return out;
    };
    host::tlv2_msg ack;
    ack.code = 56;
    ack.parms.push_back({52, 0, {7}, {}});
    host::tlv2_msg tones;
    tones.code = 129;
    tones.parms.push_back({166, 0, {0}, {}});
    tones.parms.push_back({394, 0, std::vector<uint32_t>(2122, 0x5A), {}});
    host::tlv2_msg blobs;
    blobs.code = 10003;
    for (uint32_t k = 0; k < 4; k++)
        blobs.parms.push_back({10014 + k, 0, {}, bytes(1024, (uint8_t)k)});
    host::tlv2_msg two;
    two.code = 2;
    two.parms.push_back({495, 2, {1, 2, 3}, {}});
    seed("ftm_unified_fuzz", "ack-56", commands(ack, std::nullopt));
    seed("ftm_unified_fuzz", "ack-56-pdev-1", commands(ack, 1u));
    seed("ftm_unified_fuzz", "cmd-129-segmented", commands(tones, std::nullopt));
    seed("ftm_unified_fuzz", "cmd-10003-blobs", commands(blobs, std::nullopt));
    seed("ftm_unified_fuzz", "cmd-2-array-start", commands(two, 2u));
    ftm_handler_seeds();
    tpc_sweep_seeds();
}

void pdev_seeds()
{
    auto rec = [](uint8_t index, const bytes &tlvs) {
        bytes b = {index, (uint8_t)tlvs.size(), (uint8_t)(tlvs.size() >> 8)};
        return cat(b, tlvs);
    };
    constexpr uint8_t kSetParam = 0, kSuspend = 3, kResume = 4, kBaseMac = 6, kTimer = 7, kHwMode = 11, kRestart = 14,
                      kChanAni = 17, kMulti = 28;
    seed("wlan_pdev_wmi_fuzz",
         "params-and-multi",
         cat(cat(rec(kSetParam, wmi_pdev_set_param_tlvs(1, 3, 9)), rec(kSetParam, wmi_pdev_set_param_tlvs(0, 1, 3))),
             cat(rec(kMulti, wmi_multi_param_tlvs(0, 1, {{83, 1}, {3, 2}})),
                 rec(kMulti, wmi_multi_param_tlvs(1, 0, {{0x28, 5}})))));
    wmi_mvr_params ok;
    ok.vdev_ids = {0, 1};
    ok.flags = 3;
    ok.phymodes = {5, 12};
    wmi_mvr_params far = ok;
    far.vdev_ids = {0, 33};
    wmi_mvr_params counted = ok;
    counted.count = 3;
    counted.tx_streams = {1, 2};
    counted.rx_streams = {1, 2};
    constexpr uint8_t kRouting = 21;
    seed("wlan_pdev_wmi_fuzz",
         "packet-routing",
         cat(cat(rec(kRouting, wmi_pdev_pkt_routing_tlvs({1, 0, 0xFFFFF, 3, 1, 0x1234})),
                 rec(kRouting, wmi_pdev_pkt_routing_tlvs({1, 1, 1u << 1, 0, 0, 0}))),
             rec(kRouting, wmi_pdev_pkt_routing_tlvs({0, 0, 1, 0, 0, 0}))));
    seed("wlan_pdev_wmi_fuzz",
         "restarts",
         cat(cat(rec(kRestart, wmi_mvr_tlvs(ok)), rec(kRestart, wmi_mvr_tlvs(far))),
             rec(kRestart, wmi_mvr_tlvs(counted))));
    std::vector<uint32_t> freqs = {2412, 5955, 5180};
    while (freqs.size() < 32)
        freqs.push_back(2437);
    seed("wlan_pdev_wmi_fuzz",
         "answers",
         cat(cat(cat(rec(kChanAni, wmi_pdev_chan_ani_tlvs(1, freqs)),
                     rec(kHwMode, wmi_pdev_words_tlvs(0x401E, {1, 12}))),
                 cat(rec(kSuspend, wmi_pdev_words_tlvs(0x11001, {1, 1})),
                     rec(kResume, wmi_pdev_words_tlvs(0x11002, {1})))),
             cat(rec(kBaseMac, wmi_pdev_words_tlvs(0x400D, {0, 0x33221100, 0x5544})),
                 rec(kTimer, wmi_pdev_words_tlvs(0x1D00B, {70000})))));
    constexpr uint8_t kPcl = 34;
    seed("wlan_pdev_wmi_fuzz",
         "preferred-channels",
         cat(cat(rec(kPcl, wmi_pdev_set_pcl_tlvs(1, {2, 0, 4, 0, 2})), rec(kPcl, wmi_pdev_set_pcl_tlvs(1, {1, 1}))),
             rec(kPcl, wmi_pdev_set_pcl_tlvs(0, {0, 0, 0, 0, 7}))));
}

/* Ring-1 statuses of wal_tqm_status_fuzz: {waiting user, its id}, then 80
 * bytes each: one that answers the waiting entry, one generated-MPDU list
 * status (word 6 zero). */
void tqm_status_seeds()
{
    bytes b = {3, 5};
    bytes sync(80, 0);
    const uint32_t w6 = 3u << 10 | 5u << 17 | 1u;
    for (int i = 0; i < 4; i++)
        sync[24 + i] = (uint8_t)(w6 >> (8 * i));
    b = cat(cat(b, sync), bytes(80, 0));
    seed("wal_tqm_status_fuzz", "sync-and-list", b);
}

}  // namespace

/* The PCIe-radio image's host-memory answers: variant, flags, then answers
 * of a count and 24-byte rows {address (64-bit), size, type, flag, 3 bytes}
 * (pcie_host_mem_fuzz.cpp). */
void pcie_host_mem_seeds()
{
    struct row {
        uint64_t addr;
        uint32_t size, type;
        uint8_t flag;
    };
    auto answer = [](std::initializer_list<row> rows) {
        bytes b;
        put32(b, static_cast<uint32_t>(rows.size()));
        for (const row &r : rows) {
            put32(b, static_cast<uint32_t>(r.addr));
            put32(b, static_cast<uint32_t>(r.addr >> 32));
            put32(b, r.size);
            put32(b, r.type);
            b.insert(b.end(), {r.flag, 0, 0, 0});
        }
        return b;
    };
    const bytes full = answer({{0x4D000000, 0x40000, 2, 0},
                               {0x4D100000, 0x100000, 3, 0},
                               {0x4D200000, 0x31C000, 4, 1},
                               {0x4D800000, 0x2000, 10, 0},
                               {0, 0xD40000, 1, 0}});
    seed("pcie_host_mem_fuzz", "full", cat({0, 2}, full));
    seed("pcie_host_mem_fuzz", "twice", cat(cat({0, 2}, full), full));
    seed("pcie_host_mem_fuzz", "variant2_bdf_only", cat({2, 0}, answer({{0x4D000000, 0x40000, 2, 0}})));
    seed("pcie_host_mem_fuzz",
         "modem",
         cat({0, 1}, answer({{0x4D000000, 0x40000, 2, 0}, {0x4D200000, 0x500000, 4, 0}})));
    seed("pcie_host_mem_fuzz", "no_bdf", cat({1, 0}, answer({{0x4D200000, 0x31C000, 4, 0}})));
    seed("pcie_host_mem_fuzz",
         "bdf_on_kept_caldb",
         cat(cat({2, 0}, answer({{0x4D000000, 0x40000, 4, 0}})), answer({{0x4D000000, 0x40000, 2, 0}})));
}

/* wlan_ps_ap_cmd_fuzz: records {op, arg, ...}; {0, -, 16-bit length, TLV
 * stream} is a 0xE001 command, {1, n} creates peer 02:00:00:00:00:n/2 on
 * vdev n % 2, {10, word} a beacon sent with that DTIM word, {11, tid} the
 * multicast peer's event 16, {4, code} a vdev event, {5, q17 << 4 | q16}
 * the multicast queues, {6, -} runs the MAC thread, {7, ms} the clock. */
void ps_ap_seeds()
{
    auto cmd = [](const bytes &tlvs) {
        bytes r = {0, 0, (uint8_t)tlvs.size(), (uint8_t)(tlvs.size() >> 8)};
        return cat(r, tlvs);
    };
    const uint8_t sta[6] = {0x02, 0, 0, 0, 0, 0x01};
    const bytes peer = {1, 2};
    seed("wlan_ps_ap_cmd_fuzz",
         "params",
         cat(cat(cat(peer, cmd(wmi_ap_ps_peer_param_tlvs(0, sta, 2, 5))), cmd(wmi_ap_ps_peer_param_tlvs(0, sta, 1, 0))),
             cat(cmd(wmi_ap_ps_peer_param_tlvs(0, sta, 3, 1)), bytes{6, 0})));
    seed("wlan_ps_ap_cmd_fuzz", "unknown-peer", cat(cmd(wmi_ap_ps_peer_param_tlvs(9, sta, 0, 0)), bytes{6, 0}));
    seed("wlan_ps_ap_cmd_fuzz", "cab-two-queues", bytes{5, 0x23, 10, 3, 5, 0x03, 11, 17, 11, 16, 6, 0});
    seed("wlan_ps_ap_cmd_fuzz", "cab-guard", bytes{5, 0x11, 10, 3, 7, 60, 6, 0});
    seed("wlan_ps_ap_cmd_fuzz", "cab-vdev-down", bytes{5, 0x10, 10, 3, 4, 2, 10, 1, 4, 5, 6, 0});
}

/* wlan_ps_sta_cmd_fuzz: records {op, arg, ...}; a command record {0, index
 * (0x9001, 0x9002, 0x1C004, 0x5035), 16-bit length, TLV stream}; {1,
 * status} completes the last null frame, {2, buffered} a TIM, {3, code} a
 * vdev event, {4, ms} moves the clock, {5, arg} pauses (arg even) or
 * unpauses.  wmi_host_powersave_fuzz: the event's payload. */
void ps_sta_seeds()
{
    auto cmd = [](uint8_t idx, const bytes &tlvs) {
        bytes r = {0, idx, (uint8_t)tlvs.size(), (uint8_t)(tlvs.size() >> 8)};
        return cat(r, tlvs);
    };
    const bytes up_auth = {3, 0x80 | 1};
    const bytes sleep =
        cat(cat(cat(up_auth, cmd(1, wmi_sta_ps_param_tlvs(1, 3, 0))), cmd(0, wmi_sta_ps_mode_tlvs(1, 1))), bytes{1, 0});
    seed("wlan_ps_sta_cmd_fuzz", "sleep-and-wake", cat(sleep, cat(cmd(0, wmi_sta_ps_mode_tlvs(1, 0)), bytes{1, 0})));
    seed("wlan_ps_sta_cmd_fuzz",
         "tim-poll",
         cat(cat(sleep, cmd(1, wmi_sta_ps_param_tlvs(1, 0, 1))), bytes{2, 1, 4, 5, 2, 0, 4, 5}));
    seed("wlan_ps_sta_cmd_fuzz",
         "null-retries",
         cat(cat(up_auth, cmd(0, wmi_sta_ps_mode_tlvs(1, 1))), bytes{4, 250, 1, 2, 1, 2, 1, 2, 1, 2, 4, 10}));
    seed("wlan_ps_sta_cmd_fuzz",
         "uapsd",
         cat(sleep, cmd(2, wmi_sta_uapsd_auto_trig_tlvs(1, 2, {{1, 2, 20, 30, 40}, {3, 6, 0, 0, 0}}))));
    seed("wlan_ps_sta_cmd_fuzz", "pause-unpause", cat(sleep, bytes{5, 100, 1, 0, 5, 1, 4, 20, 3, 2}));
    seed("wlan_ps_sta_cmd_fuzz", "vdev-pause-cmd", cat(up_auth, cmd(3, wmi_vdev_pause_tlvs(1, 1, 30))));
    bytes ev;
    for (uint32_t w : {0x34Fu << 16 | 8u, 16u, 2u, 0x11u << 16 | 16u, 0x00040001u, 0x00000020u, 0x0004003Fu, 2u})
        put32(ev, w);
    seed("wmi_host_powersave_fuzz", "sched-pm-status-2", ev);
}

/* wmi_host_smps_fuzz: the station quiet report's payload (0x4A001). */
void smps_seeds()
{
    bytes ev;
    for (uint32_t w : {(uint32_t)WMI_HOST_TAG_QUIET_STA << 16 | 28u, 1u, 1u, 10240u, 102400u, 20480u, 10u, 1u})
        put32(ev, w);
    seed("wmi_host_smps_fuzz", "quiet-sta-report", ev);
}

/* aon_mhi_host_fuzz: 9-byte operations {kind, a, b} (see the target). */
void aon_op(bytes &b, uint8_t kind, uint32_t a, uint32_t v)
{
    b.push_back(kind);
    put32(b, a);
    put32(b, v);
}

void aon_mhi_seeds()
{
    const uint32_t ctrl = 0x138, chdb0 = 0x400, crdb = 0x170, dw = 0x7F8;
    bytes boot;
    aon_op(boot, 0, ctrl, 2);      /* reset */
    aon_op(boot, 0, ctrl, 2 << 8); /* M0 */
    seed("aon_mhi_host_fuzz", "boot_m0", boot);
    bytes b = boot;
    aon_op(b, 0, chdb0, 12); /* channel 0's doorbell */
    aon_op(b, 0, chdb0 + 8 * 40, 1);
    aon_op(b, 0, dw, 1); /* device_wake */
    aon_op(b, 3, 0, 0);  /* link inactivity */
    aon_op(b, 0, dw, 0);
    aon_op(b, 3, 0, 0);
    seed("aon_mhi_host_fuzz", "doorbells_m1", b);
    b = boot;
    aon_op(b, 1, (0x4000 + 12) / 4, 16u << 16); /* a command element */
    aon_op(b, 0, crdb + 4, 0);
    aon_op(b, 0, crdb, 0x4FF00000u + 0x4000 + 16);
    aon_op(b, 4, 0, 6000); /* the moderation timer */
    seed("aon_mhi_host_fuzz", "command_ring", b);
    b = boot;
    aon_op(b, 0, ctrl, 5 << 8); /* M3 */
    aon_op(b, 2, 0, 3);         /* D3hot */
    aon_op(b, 2, 0, 4);         /* D3cold */
    aon_op(b, 3, 1, 0);         /* accelerator wake-up */
    seed("aon_mhi_host_fuzz", "m3_d3cold_wake", b);
    b = boot;
    aon_op(b, 3, 0, 0);
    aon_op(b, 0, ctrl, 4 << 8); /* M2 */
    aon_op(b, 3, 0, 0);
    aon_op(b, 3, 4, 0); /* CLKREQ# */
    seed("aon_mhi_host_fuzz", "m2_sleep", b);
    b = boot;
    aon_op(b, 0, ctrl, 0xFF << 8);
    seed("aon_mhi_host_fuzz", "host_syserr", b);
}

/* A command record of the beacon offload's fuzz targets: {0, index, 16-bit
 * length, TLV stream}. */
bytes bcn_cmd_record(uint8_t idx, const bytes &tlvs)
{
    bytes r = {0, idx, (uint8_t)tlvs.size(), (uint8_t)(tlvs.size() >> 8)};
    return cat(r, tlvs);
}

/* wlan_bcn_tmpl_fuzz: records {op, arg, ...}; a command record {0, index
 * into 0x7003, 0x7007, 0xD003, 0x700B, 0x700D, 16-bit length, TLV stream};
 * a down record {1, vdev (bit 7: a beacon in flight)}; a clock record {2,
 * milliseconds}. */
void bcn_tmpl_seeds()
{
    const auto cmd = bcn_cmd_record;
    wmi_bcn_frame_params fp;
    const wmi_bcn_frame b = wmi_bcn_frame_build(fp);
    wmi_bcn_tmpl_params t;
    t.tim_offset = b.tim_offset;
    t.frame = b.bytes;
    seed("wlan_bcn_tmpl_fuzz", "beacon", cmd(0, wmi_bcn_tmpl_tlvs(t)));
    wmi_bcn_tmpl_params csa = t;
    csa.vdev_id = 2;
    const uint32_t at = (uint32_t)csa.frame.size();
    wmi_bcn_frame_add_ie(csa.frame, 37, {0, 44, 3});
    csa.csa_offset = at + 4;
    seed("wlan_bcn_tmpl_fuzz", "mesh-csa", cat(cmd(0, wmi_bcn_tmpl_tlvs(csa)), bytes{2, 10, 1, 2}));
    bytes ema;
    for (uint32_t i = 0; i < 3; i++) {
        wmi_bcn_tmpl_params e = t;
        e.vdev_id = 3;
        e.ema = wmi_bcn_ema_word(3, i, i == 0, i == 2);
        e.maps = {{0x6, 0x0}};
        ema = cat(ema, cmd(0, wmi_bcn_tmpl_tlvs(e)));
    }
    seed("wlan_bcn_tmpl_fuzz", "ema", ema);
    fp.probe_response = true;
    const wmi_bcn_frame pr = wmi_bcn_frame_build(fp);
    seed("wlan_bcn_tmpl_fuzz",
         "probe-response",
         cmd(1, wmi_prb_tmpl_tlvs(0, pr.bytes, (uint32_t)pr.bytes.size(), {{1, 2}})));
    seed("wlan_bcn_tmpl_fuzz", "fils", cmd(2, wmi_fils_tmpl_tlvs(0, bytes(40, 0x5A), 40)));
    seed("wlan_bcn_tmpl_fuzz",
         "offload-ctrl",
         cat(cmd(0, wmi_bcn_tmpl_tlvs(t)), cmd(3, wmi_bcn_offload_ctrl_tlvs(0, 3))));
    seed("wlan_bcn_tmpl_fuzz", "quiet", cat(cmd(0, wmi_bcn_tmpl_tlvs(t)), cmd(4, wmi_quiet_ap_tlvs(0, 4, 20, 0, 5))));
    seed("wlan_bcn_tmpl_fuzz", "down-in-flight", cat(cmd(0, wmi_bcn_tmpl_tlvs(t)), bytes{1, 0x80, 1, 0}));
}

/* wlan_bcn_build_fuzz: the head {settings, test element id, its length,
 * BSSID count, template length (16 bits), TIM offset (16 bits)}, the
 * template, then records {op, arg}: kind op & 7 (0 an AID bit
 * arg << 3 | op >> 5, 1 a multicast queue, 2 DTIM period and count, 3 a
 * build, 4 the clock in ms, 5 a quiet interval, 6 a multi-link build with
 * arg's change-count and link-removal bits), vdev (op >> 3) & 3. */
void bcn_build_seeds()
{
    auto input =
        [](uint8_t settings, uint8_t id, uint8_t len, uint8_t count, const wmi_bcn_frame &f, const bytes &records) {
            const uint32_t n = (uint32_t)f.bytes.size();
            bytes head = {settings,
                          id,
                          len,
                          count,
                          (uint8_t)n,
                          (uint8_t)(n >> 8),
                          (uint8_t)f.tim_offset,
                          (uint8_t)(f.tim_offset >> 8)};
            return cat(cat(head, f.bytes), records);
        };
    wmi_bcn_frame_params fp;
    fp.dtim_period = 3;
    const wmi_bcn_frame b = wmi_bcn_frame_build(fp);
    /* AIDs 1 and 20 asleep, group traffic, two beacons. */
    seed("wlan_bcn_build_fuzz", "beacon", input(0, 0, 0, 0, b, {0x20, 0, 0x80, 2, 1, 0, 2, 0x03, 3, 0, 3, 0}));
    /* A set of 16 BSSIDs: member 2's group traffic and a station of member 1. */
    seed("wlan_bcn_build_fuzz", "mbssid", input(0x02, 0, 0, 16, b, {0x11, 0, 0x08, 5, 3, 0, 3, 0}));
    /* Every rewritten element: ESP of one byte, HE Operation, MU EDCA,
     * a CSA test element, a quiet interval. */
    wmi_bcn_frame e = b;
    wmi_bcn_frame_add_ie(e.bytes, 255, {11});
    wmi_bcn_frame_add_ie(e.bytes, 255, {38, 0x05, 0x08, 0xA4, 3, 0x29, 0xA4, 4, 0x52, 0x43, 5, 0x62, 0x32, 6});
    wmi_bcn_frame_add_ie(e.bytes, 37, {0, 149, 9});
    seed("wlan_bcn_build_fuzz", "elements", input(0x1C, 37, 3, 0, e, {5, 20, 3, 0, 4, 100, 3, 0, 4, 100, 3, 0}));
    /* A full bitmap, AIDs up to 2047, in a small room. */
    bytes full;
    for (uint32_t aid = 1; aid < 2048; aid += 7) {
        full.push_back((uint8_t)((aid & 7u) << 5));
        full.push_back((uint8_t)(aid >> 3));
    }
    full.insert(full.end(), {3, 0});
    seed("wlan_bcn_build_fuzz", "full-tim", input(0x80, 0, 0, 0, b, full));
    /* The longest template and a growing TIM. */
    wmi_bcn_frame l = b;
    while (l.bytes.size() + 257 <= 3452)
        wmi_bcn_frame_add_ie(l.bytes, 221, bytes(255, 0x33));
    wmi_bcn_frame_add_ie(l.bytes, 255, {11});
    seed("wlan_bcn_build_fuzz", "long", input(0x20, 0, 0, 0, l, {0, 250, 0, 1, 3, 0}));
    /* A Basic Multi-Link element {control: link id and change count
     * present, common info {length, MLD address, link id, change count}}:
     * a change, a removal counting down from 3, the link removed. */
    wmi_bcn_frame m = b;
    wmi_bcn_frame_add_ie(m.bytes, 255, {107, 0x30, 0x00, 9, 0x02, 0x4D, 0x4C, 0x44, 0x00, 0x07, 0, 0});
    seed("wlan_bcn_build_fuzz", "multi-link", input(0, 0, 0, 0, m, {6, 0x01, 6, 0x0E, 6, 0x0A, 6, 0x80}));
}

/* wlan_bcn_swba_fuzz: records {op, arg, ...}; a command record {0, 0
 * (0x7003) or 1 (0x700B), 16-bit length, TLV stream}; a down record {1,
 * vdev}; a clock record {2, milliseconds}; an alert record {3, vdev bits
 * 0-3 | 0x10 late | 0x20 off channel | 0x40 refused}; a completion record
 * {4, vdev | status << 2}. */
void bcn_swba_seeds()
{
    const auto cmd = bcn_cmd_record;
    wmi_bcn_frame_params fp;
    const wmi_bcn_frame b = wmi_bcn_frame_build(fp);
    wmi_bcn_tmpl_params t;
    t.tim_offset = b.tim_offset;
    t.frame = b.bytes;
    const bytes beacons = {3, 0x1, 4, 0x00, 3, 0x1, 4, 0x0C, 3, 0x1, 2, 100, 3, 0x1, 4, 0x00};
    seed("wlan_bcn_swba_fuzz", "beacons", cat(cmd(0, wmi_bcn_tmpl_tlvs(t)), beacons));
    wmi_bcn_tmpl_params csa = t;
    const uint32_t at = (uint32_t)csa.frame.size();
    wmi_bcn_frame_add_ie(csa.frame, 37, {0, 44, 3});
    csa.csa_offset = at + 4;
    csa.csa_event_bitmap = 0xC;
    seed("wlan_bcn_swba_fuzz",
         "countdown",
         cat(cmd(0, wmi_bcn_tmpl_tlvs(csa)), bytes{3, 0x1, 4, 0, 3, 0x11, 3, 0x1, 4, 0, 3, 0x1, 3, 0x1, 3, 0x1}));
    bytes ema;
    for (uint32_t i = 0; i < 3; i++) {
        wmi_bcn_tmpl_params e = t;
        e.vdev_id = 3;
        e.ema = wmi_bcn_ema_word(3, i, i == 0, i == 2);
        ema = cat(ema, cmd(0, wmi_bcn_tmpl_tlvs(e)));
    }
    seed("wlan_bcn_swba_fuzz", "ema", cat(ema, bytes{3, 0x8, 4, 3, 3, 0x8, 4, 3, 3, 0x8, 4, 3, 3, 0x8, 4, 3}));
    seed("wlan_bcn_swba_fuzz",
         "stuck-refused-down",
         cat(cmd(0, wmi_bcn_tmpl_tlvs(t)), bytes{3, 0x1, 2, 100, 3, 0x1,  2, 200,  3, 0x1, 2, 250, 3, 0x1,
                                                 3, 0x1, 4, 0,   3, 0x41, 3, 0x21, 3, 0x1, 1, 0,   4, 0x8}));
    seed("wlan_bcn_swba_fuzz",
         "offload-ctrl",
         cat(cat(cmd(0, wmi_bcn_tmpl_tlvs(t)), cmd(1, wmi_bcn_offload_ctrl_tlvs(0, 0))), bytes{3, 0x1, 4, 0}));
}

/* The 11az ranging target's records (see wal_rtt_11az_frames_fuzz.cpp):
 * {kind, length, bytes}. */
void wal_rtt_11az_frames_seeds()
{
    auto rec = [](uint8_t kind, const bytes &body) {
        bytes b = {kind, (uint8_t)body.size()};
        return cat(b, body);
    };
    auto lmr = [](uint8_t sta, uint8_t token, uint8_t err1) {
        bytes b(17, 0);
        b[0] = sta;
        b[1] = 1;
        b[2] = token;
        b[3] = 0x40;
        b[9] = 0x10;
        b[16] = err1;
        return b;
    };
    bytes ndpa(21, 0);
    ndpa[0] = 0x04;
    ndpa[16] = (uint8_t)(5u << 2 | 1u);
    seed("wal_rtt_11az_frames_fuzz", "ndpa-then-immediate-lmr", cat(rec(2, ndpa), rec(0, lmr(4, 5, 0))));
    seed("wal_rtt_11az_frames_fuzz",
         "delayed-feedback",
         cat(cat(rec(5, {3, 5, 4, 3}), rec(1, lmr(3, 4, 0))), cat(rec(1, lmr(3, 5, 0x40)), rec(4, {3}))));
    seed("wal_rtt_11az_frames_fuzz",
         "statuses",
         cat(cat(rec(3, {0, 11, 1, 0}), rec(3, {1, 12, 0, 7, 0, 2, 0, 0})), rec(3, {2, 33, 0, 0})));
    seed("wal_rtt_11az_frames_fuzz", "short-frames", cat(rec(0, bytes(16, 1)), rec(2, bytes(16, 2))));
    bytes answered = {0x80, 0x25, 0, 0, 0x80, 0x25, 1, 0};
    answered.insert(answered.end(), ndpa.begin(), ndpa.end());
    bytes cut_answer(answered.begin(), answered.begin() + 8 + 16);
    seed("wal_rtt_11az_frames_fuzz",
         "answered-announcement-then-lmr",
         cat(cat(rec(6, answered), rec(6, cut_answer)), rec(0, lmr(4, 5, 0))));
    /* generated responses: a time-stamped one, then a ranging result of a
     * station with an entry, with location information and integrity */
    bytes stamped = {1u << 3, 7, 0, 0, 0, 0x18, 0, 0, 4, 1};
    bytes result = {6, 0, 0x90, 0, 0, 0x18, 0x5A, 1, 4, 7};
    result.resize(10 + 112 + 24, 0x3C);
    seed("wal_rtt_11az_frames_fuzz", "generated-responses", cat(cat(rec(2, ndpa), rec(7, stamped)), rec(7, result)));
}

/* wal_ul_fdrssi_fuzz: the head (chain mask, users, bandwidth, option,
 * per-user NSS words), then the report the hardware model writes. */
void ul_fdrssi_seeds()
{
    struct one {
        const char *name;
        uint8_t users, bw, nss, sig_su;
        uint32_t evm_words;
    };
    const one seeds[] = {
        {"two-users-fdrssi", 2, 0, 0, 0, 0},
        {"mu-evm-80mhz", 2, 2, 1 << 4, 1, 64},
        {"four-users-eight-streams", 4, 3, 7 << 4, 1, 148},
    };
    for (const one &o : seeds) {
        hw_pcss::ul_report r;
        r.desc_index = 3;
        r.check = 0x5A;
        r.num_ul_user = o.users;
        r.pwr_ref = 0x40;
        r.sig_pwr = o.sig_su ? 2000 : 0;
        for (uint32_t u = 0; u < o.users && u < 4; u++)
            r.fdrssi[u][0] = r.fdrssi[u][1] = (uint8_t)(0x20 + u);
        r.fdrssi[o.users > 1 ? 1 : 0][0] = r.fdrssi[o.users > 1 ? 1 : 0][1] = 0;
        r.evm.assign(o.evm_words, 0x100);
        bytes b = {0x3, o.users, o.bw, 0, o.nss, o.nss, o.nss, o.nss};
        const std::vector<uint8_t> rep = hw_pcss::ul_report_bytes(r);
        b.insert(b.end(), rep.begin(), rep.end());
        seed("wal_ul_fdrssi_fuzz", o.name, b);
    }
}

/* wmi_pcie_init_fuzz: commands {16-bit length, TLVs}. */
void wmi_pcie_init_seeds()
{
    auto tlv = [](bytes &b, uint16_t tag, const bytes &v) {
        const bytes h = {static_cast<uint8_t>(v.size()),
                         static_cast<uint8_t>(v.size() >> 8),
                         static_cast<uint8_t>(tag),
                         static_cast<uint8_t>(tag >> 8)};
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), v.begin(), v.end());
    };
    auto cmd = [](bytes &in, const bytes &c) {
        in.push_back(static_cast<uint8_t>(c.size()));
        in.push_back(static_cast<uint8_t>(c.size() >> 8));
        in.insert(in.end(), c.begin(), c.end());
    };
    bytes res(332, 0);
    res[0] = 4;  /* w1: vdevs */
    res[4] = 32; /* w2: peers */
    bytes full;
    tlv(full, 74, bytes(28, 0));
    tlv(full, 75, res);
    tlv(full, 0x12, {});
    tlv(full, 515, bytes(12, 0));
    tlv(full, 0x12, {});
    bytes map;
    tlv(map, 0x3A8, {0x01, 0x03, 0, 0});
    tlv(map, 0x3A8, {0x08, 0x01, 0, 0});
    tlv(full, 0x12, map);
    bytes one;
    cmd(one, full);
    seed("wmi_pcie_init_fuzz", "mission-init", one);
    bytes twice = one;
    cmd(twice, full);
    seed("wmi_pcie_init_fuzz", "second-init", twice);
    bytes shortres;
    tlv(shortres, 75, {4, 0, 0, 0});
    bytes s;
    cmd(s, shortres);
    seed("wmi_pcie_init_fuzz", "short-resource", s);
}

/* wmi_pcie_cmd_fuzz: commands {16-bit length, WMI header, data}: one of
 * each kind of table (ids that follow on, ids of another group, a gap),
 * id 0 with its id in the data, and a command shorter than its header. */
void wmi_pcie_cmd_seeds()
{
    auto cmd = [](bytes &in, uint32_t id, const bytes &data) {
        const uint32_t n = 4 + static_cast<uint32_t>(data.size());
        in.push_back(static_cast<uint8_t>(n));
        in.push_back(static_cast<uint8_t>(n >> 8));
        for (int i = 0; i < 3; i++)
            in.push_back(static_cast<uint8_t>(id >> (8 * i)));
        in.push_back(0);
        in.insert(in.end(), data.begin(), data.end());
    };
    bytes tables;
    for (uint32_t id : {0x5001u, 0x48008u, 0x6011u, 0x3005u, 0x1D01Fu, 0x4004u, 0x44001u, 0xFFFFFFu})
        cmd(tables, id, {1, 2, 3, 4});
    seed("wmi_pcie_cmd_fuzz", "tables", tables);
    bytes id0;
    cmd(id0, 0, {0x01, 0x30, 0, 0, 9});
    cmd(id0, 0, {0x01});
    id0.insert(id0.end(), {2, 0, 0x01, 0x30});
    seed("wmi_pcie_cmd_fuzz", "id0-and-short", id0);
    /* The log configuration: one module, every module, a bitmap, a bitmap
     * cut short, a fixed TLV that claims more than the command holds. */
    bytes log_cfg;
    cmd(log_cfg, host::WMI_HOST_LOG_CFG, host::wmi_log_cfg(1, 0x00030004u));
    cmd(log_cfg, host::WMI_HOST_LOG_CFG, host::wmi_log_cfg(1, 0xFFFF0002u));
    cmd(log_cfg, host::WMI_HOST_LOG_CFG, host::wmi_log_cfg(5, 4, {0x80000004u, 0, 0, 0, 1u << 22}));
    bytes cut = host::wmi_log_cfg(5, 4, {1, 2, 3});
    cut.resize(cut.size() - 6);
    cmd(log_cfg, host::WMI_HOST_LOG_CFG, cut);
    bytes longer = host::wmi_log_cfg(1, 0x00030004u);
    longer[0] = 0x40;
    cmd(log_cfg, host::WMI_HOST_LOG_CFG, longer);
    seed("wmi_pcie_cmd_fuzz", "log-config", log_cfg);
}

/* pcie_coex_peer_fuzz: messages across the ring's wrap, an index above
 * the ring, a storm of status and a modem frame without its end byte. */
void pcie_coex_peer_seeds()
{
    auto le = [](bytes &b, uint32_t w) {
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    bytes wrap = {1, 38, 38};
    for (uint32_t n = 0; n < 5; n++) {
        wrap.push_back(0);
        for (uint32_t w = 0; w < 4; w++)
            le(wrap, 0xA0000000u + 16 * n + w);
    }
    seed("pcie_coex_peer_fuzz", "wrap", wrap);
    bytes bad = {1, 200, 3, 2, 5};
    le(bad, 0xFFFFFFFFu);
    seed("pcie_coex_peer_fuzz", "bad-index-storm", bad);
    bytes modem = {3, 4, 0x10, 0x7D, 0x5E, 0x20, 4, 9, 5};
    le(modem, 12345);
    seed("pcie_coex_peer_fuzz", "modem-clock", modem);
}

/* pcie_fes_ring_fuzz: a ring of three TLVs with its heads, and the stale
 * shadow head. */
void pcie_fes_ring_seeds()
{
    auto le = [](bytes &b, uint32_t w) {
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    bytes ring;
    le(ring, 9); /* shadow head */
    le(ring, 9); /* hardware head */
    for (uint32_t i = 0; i < 9; i += 3) {
        le(ring, 7u << 26 | 8u << 10);
        le(ring, i);
        le(ring, i + 1);
    }
    seed("pcie_fes_ring_fuzz", "three-tlvs", ring);
    bytes stale;
    le(stale, 0x20DA);
    le(stale, 0);
    le(stale, 1u << 26);
    seed("pcie_fes_ring_fuzz", "stale-shadow", stale);
}

/* pcie_trace_cfg_fuzz: configuration texts of every section kind. */
void pcie_trace_cfg_seeds()
{
    auto text = [](const std::string &t) { return bytes(t.begin(), t.end()); };
    seed("pcie_trace_cfg_fuzz",
         "mem-req-and-noc",
         text("// router memory\nSEQ_START ;\nseq_type:mem_req;\nsink:etr_ddr,4,40;\nseq_end;\n"
              "seq_type:umac_noc_trace;\nsub_seq_start:prb_axi;\nctrl:1;\naddr_lo:1000;\nsub_seq_end;\nseq_end;\n"));
    seed("pcie_trace_cfg_fuzz",
         "mac-sections",
         text("seq_start;seq_type:mac_event_trace;swap:1;memw:a30000,1;trigger_start;wfi:1,2,3,4;trigger_end;"
              "subsys_cfg_start:mac0;txpcu:ab,1,2,3,4;subsys_cfg_end;subsys_cfg_start:umac;tqm:1,2,3,4,5;"
              "subsys_cfg_end;seq_end;seq_type:mac_tlv_trace;subsys_cfg_start:mac0;pdg:1,2;"
              "tlv_port:hwsch_pdg_tlv;subsys_cfg_end;seq_end;seq_type:mac_obo_trace;subsys_cfg_start:mac1;"
              "rri:5,6;subsys_cfg_end;seq_end;"));
    seed("pcie_trace_cfg_fuzz",
         "phy-etm-dyn-snoc",
         text("seq_start;seq_type:phy_event_trace;subsys_cfg_start:phya;fft:1,2,3;eos:4,5,6;subsys_cfg_end;seq_end;"
              "seq_type:t6_etm_trace;f0:code,100,200;f3:data,1,2;testbus:3,4;seq_end;"
              "seq_type:dyn_mac_event_trace;module_id:wifi_rx;int_bitmap:f;min_time_in_ms:10;priority:1;"
              "subsys_cfg_start:mac2;sw:1,2,3,4,5;subsys_cfg_end;seq_end;seq_type:snoc_trace;"
              "sub_seq_start:qxs_pcie_TraceProbe;lut:7;sub_seq_end;seq_end;seq_type:pcnoc_trace;"
              "sub_seq_start:qhm_cpuss_TenureProbe;win_size:8;sub_seq_end;seq_end;"));
}

/* dfs_phyerr_fuzz: domain, channel and scaling bytes, then records
 * {u16 length, PHY-error buffer} as the hardware model writes them. */
/* wlan_offload_cmd_fuzz: byte 0 the command's place in the target's list
 * (DFS 0-7, country 8, block ack 9-14) with bit 5 (through the WMI
 * parser), then the host peer's TLV stream; one bare value too. */
void wlan_offload_cmd_seeds()
{
    const char *t = "wlan_offload_cmd_fuzz";
    const std::array<uint8_t, 6> sta = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
    seed(t, "dfs-enable", cat({0x20}, host::wmi_dfs_filter_tlvs(1)));
    seed(t, "phyerr-filter-off", cat({0x23}, host::wmi_dfs_filter_tlvs(2)));
    seed(t, "offload-all", cat({0x24}, host::wmi_dfs_phyerr_offload_tlvs(0)));
    seed(t, "offload-pdev2", cat({0x24}, host::wmi_dfs_phyerr_offload_tlvs(2)));
    seed(t, "offload-disable", cat({0x25}, host::wmi_dfs_phyerr_offload_tlvs(1)));
    seed(t, "country-us", cat({0x28}, host::wmi_set_init_country_tlvs(0, 0, ('U' << 8) | 'S')));
    seed(t, "country-number", cat({0x28}, host::wmi_set_init_country_tlvs(1, 1, 840)));
    seed(t, "country-bad-type", cat({0x28}, host::wmi_set_init_country_tlvs(0, 3, 0)));
    seed(t, "ba-manual", cat({0x29}, host::wmi_ba_neg_tlvs(0, sta, 0, 0, 0)));
    seed(t, "ba-addba", cat({0x2A}, host::wmi_ba_neg_tlvs(0, sta, 3, 0, 0)));
    seed(t, "ba-delba", cat({0x2C}, host::wmi_ba_neg_tlvs(0, sta, 3, 37, 1)));
    seed(t, "ba-resp", cat({0x2D}, host::wmi_ba_neg_tlvs(1, sta, 0, 37, 0)));
    seed(t, "ba-req", cat({0x2E}, host::wmi_ba_neg_tlvs(0, sta, 5, 0, 0)));
    seed(t, "bare-offload", {0x04, 2, 0, 0, 0});
}

void dfs_phyerr_seeds()
{
    struct one {
        const char *name;
        uint8_t domain, chan;
        hw_phy_radar::pulse_train t;
        uint32_t bytes;
    };
    const one seeds[] = {
        {"fcc-type0-burst", 1, 1, {1, 1428, 18, 40, 0, false}, 44},
        {"fcc-long-pulses", 1, 1, {60, 700000, 6, 40, 0, false}, 44},
        {"etsi-wide-5250", 2, 3, {1, 1000, 10, 40, -4, false}, 44},
        {"full-buffers-ftm", 1, 5, {3, 200, 4, 40, 7, true}, 2096},
    };
    for (const one &o : seeds) {
        bytes b = {o.domain, o.chan, 100};
        for (uint32_t i = 0; i < o.t.count; i++) {
            const std::vector<uint8_t> buf = hw_phy_radar::phyerr_buffer(1000000 + i * o.t.pri, o.t, o.bytes);
            b.push_back((uint8_t)buf.size());
            b.push_back((uint8_t)(buf.size() >> 8));
            b.insert(b.end(), buf.begin(), buf.end());
        }
        seed("dfs_phyerr_fuzz", o.name, b);
    }
}

/* pcss_ring_fuzz: the headers of rings 0 and 2, then operations {op,
 * ring, count}. */
void pcss_ring_seeds()
{
    auto hdr = [](bytes &b, uint32_t array, uint32_t count, uint32_t prod, uint32_t cons, uint32_t state) {
        const uint32_t w[10] = {array, 8, count, prod, 0, cons, 0, 0, PHY0_BASE, state};
        for (uint32_t v : w)
            for (uint32_t i = 0; i < 4; i++)
                b.push_back((uint8_t)(v >> (8 * i)));
    };
    struct one {
        const char *name;
        uint32_t count0, count2, prod2;
        bytes ops;
    };
    const one seeds[] = {
        {"as-set-up", 2, 25, 0, {6, 2, 9, 0, 0, 4, 7, 0, 0, 7, 0, 0, 1, 2, 24, 3, 2, 3}},
        {"count-zero", 0, 0, 0, {0, 0, 1, 6, 2, 1, 7, 0, 0, 5, 2, 0}},
        {"index-past-count", 2, 25, 40, {1, 2, 8, 7, 0, 0, 3, 2, 5, 4, 2, 25}},
    };
    for (const one &o : seeds) {
        bytes b;
        hdr(b, 0x4D8, o.count0, 0, 0, 1);
        hdr(b, 0x510, o.count2, o.prod2, 0, 1);
        b.insert(b.end(), o.ops.begin(), o.ops.end());
        seed("pcss_ring_fuzz", o.name, b);
    }
}

/* htc_pipe_fuzz: records {pipe selector, 16-bit length, frame}. */
void htc_pipe_seeds()
{
    auto rec = [](bytes &b, uint8_t sel, const bytes &frame) {
        b.push_back(sel);
        b.push_back(static_cast<uint8_t>(frame.size()));
        b.push_back(static_cast<uint8_t>(frame.size() >> 8));
        b.insert(b.end(), frame.begin(), frame.end());
    };
    auto frame = [](uint8_t ep, const bytes &payload) {
        bytes f = {ep, 0, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8), 0, 0, 0, 0};
        f.insert(f.end(), payload.begin(), payload.end());
        return f;
    };
    bytes cmds;
    rec(cmds, 1, frame(1, {0x01, 0x30, 0x00, 0x00, 1, 2, 3, 4}));
    rec(cmds, 1, frame(1, {0, 0, 0, 0, 0x02, 0xD0, 0x01, 0, 9, 9, 9, 9, 7}));
    rec(cmds, 1, frame(1, {0x02, 0xD0, 0x01, 0x00, 1}));
    rec(cmds, 1, frame(1, {0x01}));
    seed("htc_pipe_fuzz", "wmi-commands", cmds);
    bytes ctrl;
    rec(ctrl, 0, frame(0, {2, 0, 0x01, 0x01, 0, 0}));
    rec(ctrl, 0, frame(0, {5, 0, 0, 0, 2, 0, 0, 0}));
    rec(ctrl, 0, frame(0, {9, 0}));
    rec(ctrl, 2, frame(2, {0x10, 0, 0, 0}));
    seed("htc_pipe_fuzz", "control-and-htt", ctrl);
    bytes susp;
    susp.insert(susp.end(), {3, 0, 0, 5});
    rec(susp, 0, frame(0, {2, 0, 0x00, 0x01, 0, 0}));
    rec(susp, 1, frame(1, {0x01, 0x30, 0x00, 0x00}));
    susp.insert(susp.end(), {3, 0, 0, 0});
    seed("htc_pipe_fuzz", "suspended", susp);
}

/* The calibration database's host data: a frequency table of 4040 bytes
 * (100 rows of ten words, first group A row, group A and B row counts,
 * the row ranges per group and bandwidth), the lookup arguments, a
 * table-pointer record and an area. */
/* The regulatory tables: one country on one pair whose domains hold a
 * rule each, a superdomain with one 6 GHz domain, and the request. */
void regdb_tables_seeds()
{
    auto input = [](uint8_t cc_type, uint8_t ext, uint8_t rule_count) {
        bytes counts = {2, 2, 1, 1, 1, 1, 1, 1, 2, 1};
        bytes req = {cc_type, 0, 40, 'U', 'S', 0x48, 0x03, 1, ext};
        bytes c(40, 0);
        c[0] = 0x48, c[1] = 0x03, c[2] = 231, c[4] = 1, c[5] = c[8] = 'U', c[6] = c[9] = 'S', c[11] = 40, c[12] = 3;
        bytes pr(16, 0);
        pr[0] = 231;
        bytes r2(16, 0);
        r2[0] = 0x62, r2[1] = 0x09, r2[2] = 0xA8, r2[3] = 0x09, r2[4] = 40, r2[8] = 30;
        bytes d2(20, 0);
        d2[4] = rule_count;
        bytes r5(16, 0);
        r5[0] = 0x82, r5[1] = 0x14, r5[2] = 0xD2, r5[3] = 0x14, r5[4] = 80, r5[6] = 8, r5[8] = 24;
        bytes d5 = d2;
        bytes r6(20, 0);
        r6[0] = 0x39, r6[1] = 0x17, r6[2] = 0x19, r6[3] = 0x19, r6[8] = 1, r6[9] = 30, r6[10] = 5;
        bytes d6(24, 0);
        d6[3] = rule_count;
        bytes sd(40, 0);
        sd[20] = 1;
        bytes map(8, 0);
        return cat(cat(cat(cat(cat(cat(cat(cat(cat(cat(cat(counts, req), c), pr), r2), d2), r5), d5), r6), d6), sd),
                   map);
    };
    seed("regdb_tables_fuzz", "by-code", input(0, 0, 1));
    seed("regdb_tables_fuzz", "by-code-extended", input(0, 1, 1));
    seed("regdb_tables_fuzz", "by-id-count-past-entry", input(1, 1, 30));
    seed("regdb_tables_fuzz", "by-domain-code", input(2, 1, 1));
}

/* The TPC power command: a PSD command of two levels on 6105 MHz over the
 * one-country tables, one with a count past the command's levels, and an
 * image that reaches the LPI flags. */
void afc_tpc_compliance_seeds()
{
    auto input = [](uint8_t count, uint8_t psd, size_t image) {
        bytes counts = {1, 1, 0, 1, 0, 1, 1, 1, 0, 0};
        bytes cmd(8 + 64, 0);
        cmd[1] = psd, cmd[2] = count, cmd[3] = 1, cmd[6] = 30;
        for (size_t i = 0; i < 16; i++)
            cmd[8 + 4 * i] = (uint8_t)(0xD9 + 20 * i), cmd[9 + 4 * i] = 0x17, cmd[10 + 4 * i] = 9;
        bytes tail = {0xD9, 0x17, 0, 7, 0x48, 0x83, 2, 0x32, 0x14, 0x82, 0x14, 0, 0, 0, 0, 0, 0x81};
        bytes c(20, 0);
        c[0] = 0x48, c[1] = 0x03, c[2] = 231, c[5] = 'U', c[6] = 'S';
        bytes pr(8, 0);
        pr[0] = 231;
        bytes d2(20, 0), d5(20, 0);
        d2[0] = 0x30, d2[4] = 1, d5[0] = 0x10, d5[4] = 1;
        bytes r6(20, 0);
        r6[0] = 0x70, r6[1] = 0x17, r6[2] = 0x38, r6[3] = 0x18, r6[8] = 1, r6[9] = 20, r6[10] = 2;
        bytes d6(24, 0);
        d6[3] = 1;
        bytes img(image, 0);
        if (image > 23575)
            img[23570] = 1, img[23574] = 1;
        return cat(cat(cat(cat(cat(cat(cat(cat(cat(counts, cmd), tail), c), pr), d2), d5), r6), d6), img);
    };
    seed("afc_tpc_compliance_fuzz", "psd-two-levels", input(2, 1, 0));
    seed("afc_tpc_compliance_fuzz", "eirp-sixteen-levels", input(16, 0, 0));
    seed("afc_tpc_compliance_fuzz", "count-past-levels", input(17, 1, 0));
    seed("afc_tpc_compliance_fuzz", "image-with-lpi-flags", input(2, 1, 23576));
}

void ctl_table_seeds()
{
    /* A board block with one rule for 5150-5250 MHz of region group 0 and a
     * 5 GHz exception index; a home channel at 5180 MHz of region 1. */
    host::ctl_block board;
    board.rule(0, 0, 1, 0, 0, 0).power_rule(0, 0, 255, 20, 0, 0).exception(0, 0, 0, 1, 4);
    board.exception_index(host::bdf_band::b5g, 0, 0, 0, 0);
    auto input = [](const std::vector<bytes> &frags, const bytes &blk) {
        bytes in = {0x3C, 0x14, 16, 0x18, (uint8_t)frags.size()};
        for (const bytes &f : frags) {
            in.push_back((uint8_t)f.size());
            in.push_back((uint8_t)(f.size() >> 8));
            in = cat(in, f);
        }
        return cat(in, blk);
    };
    const bytes blk = board.bytes();
    const auto all = host::ctl_fragments(blk);
    seed("ctl_table_fuzz", "board-block", input({}, blk));
    seed("ctl_table_fuzz", "first-two-fragments", input({all[0], all[1]}, blk));
    seed("ctl_table_fuzz", "last-fragment", input({all.back()}, blk));
    seed("ctl_table_fuzz", "short-fragment", input({bytes(8, 0)}, blk));
    seed("ctl_table_fuzz",
         "wrapping-sequence",
         input({host::ctl_fragment(0, 0xFFFFFFFFu, 1, 24880, bytes(64, 1))}, blk));
}

/* The AFC response: one within the built-in standard-power rules, one
 * above them, and counts past the payload. */
void afc_response_seeds()
{
    auto resp = [](const char *ranges, const char *channels, int64_t n_ranges, int64_t n_groups) {
        host::afc_response r;
        (void)host::afc_response_parse_lists(ranges, channels, r);
        r.num_ranges = n_ranges, r.num_groups = n_groups;
        return host::afc_response_bytes(r);
    };
    seed("afc_response_fuzz", "within-the-rules", resp("6105-6425:4,5945-6105:5", "131:33:30,132:35:30", -1, -1));
    seed("afc_response_fuzz", "psd-above", resp("5945-6105:5.01", "", -1, -1));
    seed("afc_response_fuzz", "range-count-past", resp("5945-6105:5", "", 1000, -1));
    seed("afc_response_fuzz", "group-count-past", resp("", "131:33:30", -1, 7));
}

void caldb_area_seeds()
{
    auto input = [](uint32_t freq, uint32_t area_bytes) {
        bytes t(4040, 0);
        auto word = [&](uint32_t row, uint32_t w, uint32_t v) {
            for (uint32_t i = 0; i < 4; i++)
                t[row * 40 + w * 4 + i] = (uint8_t)(v >> (8 * i));
        };
        word(0, 0, 2400), word(0, 1, 2484), word(0, 3, 0);
        word(1, 0, 5170), word(1, 1, 5330), word(1, 3, 1);
        word(2, 0, 2400), word(2, 1, 2484), word(2, 3, 0);
        t[4000] = 2, t[4001] = 1, t[4002] = 2; /* first A row, nA, nB */
        for (uint32_t b = 0; b < 6; b++) {
            t[4003 + (1 * 6 + b) * 2] = 2, t[4003 + (1 * 6 + b) * 2 + 1] = 2;
            t[4003 + (2 * 6 + b) * 2] = 0, t[4003 + (2 * 6 + b) * 2 + 1] = 1;
        }
        bytes q = {2, 0, (uint8_t)freq, (uint8_t)(freq >> 8), 3};
        bytes rec(32, 0);
        rec[0] = 1, rec[8] = 1, rec[16] = 1;
        return cat(cat(cat(t, q), rec), bytes(area_bytes, 0x5A));
    };
    seed("caldb_area_fuzz", "lookup-2412", input(2412, 16));
    seed("caldb_area_fuzz", "lookup-5300", input(5300, 0));
    seed("caldb_area_fuzz", "invalid-band", input(4000, 100));
}

void prdd_cmd_seeds()
{
    auto w32 = [](uint32_t v) { return bytes{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; };
    auto cmd = [&](std::initializer_list<uint32_t> a) {
        bytes b = {0, (uint8_t)a.size()};
        for (uint32_t v : a)
            b = cat(b, w32(v));
        return b;
    };
    auto update = [](uint16_t f, uint8_t flags, uint8_t full) {
        return bytes{1, full, (uint8_t)f, (uint8_t)(f >> 8), flags};
    };
    auto reset_time = [&](uint16_t f, uint32_t us) { return cat(bytes{2, 3, (uint8_t)f, (uint8_t)(f >> 8)}, w32(us)); };
    seed("prdd_cmd_fuzz", "enable-update-show", cat(cat(cmd({24, 0}), update(5180, 8, 1)), cmd({24, 1})));
    seed("prdd_cmd_fuzz",
         "five-channels-reset-time",
         cat(cat(cat(cat(cat(cat(cmd({24, 0}), update(5180, 8, 1)), update(5200, 0, 1)), update(5220, 8, 1)),
                     update(5240, 8, 1)),
                 update(5260, 8, 1)),
             reset_time(5260, 2499)));
    seed("prdd_cmd_fuzz",
         "capture-replace-clear",
         cat(cat(cat(cmd({24, 2, 0, 5500}), cmd({24, 4, 0, 5500, 5745})), update(5745, 8, 1)), cmd({24, 3, 0})));
    seed("prdd_cmd_fuzz", "short-and-long-commands", cat(cmd({24}), cmd({24, 5, 0, 0, 0, 0, 0, 0})));
}

void cal_ch_list_seeds()
{
    /* flag, repeat, 6 GHz, group A and B counts, the lists' 287 entries, the area */
    auto input = [](uint8_t flag, uint8_t repeat, uint8_t six, uint16_t freq, uint32_t area_bytes) {
        bytes b = {flag, repeat, six, 10, 0, 5, 0};
        for (uint32_t i = 0; i < 287; i++)
            b.push_back((uint8_t)freq), b.push_back((uint8_t)(freq >> 8));
        return cat(b, bytes(area_bytes, 0x5A));
    };
    seed("cal_ch_list_fuzz", "defaults", input(0, 0, 0, 0xFFFF, 0));
    seed("cal_ch_list_fuzz", "board-lists-full", input(1, 255, 0, 5180, 100));
    seed("cal_ch_list_fuzz", "board-six-gigahertz", input(1, 1, 1, 5955, 20000));
}

/* Component commands: {object, id, block} with the stubs' block shapes. */
void hca_process_cmd_seeds()
{
    auto cmd = [](uint8_t obj, uint32_t id, const bytes &blk) {
        bytes b{obj};
        put32(b, id);
        return cat(b, blk);
    };
    seed("hca_process_cmd_fuzz", "bb-debug-d07", cmd(0, 0xD07, {0x44, 0x33, 0x22, 0x11, 1, 2, 3, 4, 5, 0, 0, 0}));
    seed("hca_process_cmd_fuzz", "bb-ani-one-byte", cmd(0, 0x115, {7}));
    seed("hca_process_cmd_fuzz", "bb-reset-table", cmd(0, 0x500, {}));
    seed("hca_process_cmd_fuzz", "bb-phy-909", cmd(0, 0x909, bytes(16, 1)));
    seed("hca_process_cmd_fuzz", "trx-config-ext", cmd(1, 0x10100, {}));
    seed("hca_process_cmd_fuzz", "trx-xtal-10a00", cmd(1, 0x10A00, bytes(16, 2)));
    seed("hca_process_cmd_fuzz", "trx-calsms-hole", cmd(1, 0x1101A, bytes(8, 3)));
    seed("hca_process_cmd_fuzz", "trx-bdf-range", cmd(1, 0x11634, {0, 0, 0, 0, 0x60, 0x14, 0x80, 0x14}));
    seed("hca_process_cmd_fuzz", "trx-bdf-last", cmd(1, 0x117D2, bytes(4, 4)));
    seed("hca_process_cmd_fuzz", "trx-below", cmd(1, 0xFFFF, {}));
}

/* htt_pcie_h2t_fuzz: records {control byte, length byte, H2T message}. */
void htt_pcie_h2t_seeds()
{
    auto rec = [](bytes &b, uint8_t ctl, const bytes &m) {
        b.push_back(ctl);
        b.push_back(static_cast<uint8_t>(m.size()));
        b.insert(b.end(), m.begin(), m.end());
    };
    host::htt_sring_setup_fields ring;
    ring.ring_id = 5;
    ring.base = 0x10000;
    ring.ring_size = 64;
    ring.entry_size = 8;
    ring.intr_batch = 4;
    bytes rings;
    rec(rings, 0, host::htt_sring_setup_msg(ring));
    ring.ring_id = 0;
    rec(rings, 0, host::htt_sring_setup_msg(ring));
    ring.entry_size = 0;
    rec(rings, 1, host::htt_sring_setup_msg(ring));
    host::htt_ring_sel_fields sel;
    sel.flags = 0xF;
    sel.cfg_word = 0x85;
    rec(rings, 0, host::htt_ring_selection_msg(sel));
    seed("htt_pcie_h2t_fuzz", "rings", rings);
    bytes flows;
    host::htt_fse_setup_fields fse;
    fse.entries = 200;
    rec(flows, 0, host::htt_fse_setup_msg(fse));
    bytes op(45, 0);
    op[0] = 19;
    op[4] = 1;
    rec(flows, 0, op);
    rec(flows, 1, {21, 0, 0, 0, 0x7D, 0, 0, 0, 1, 2, 3, 4});
    rec(flows, 0, {22, 0, 0, 0, 7});
    rec(flows, 2, {22, 1, 0, 0, 7});
    seed("htt_pcie_h2t_fuzz", "flows", flows);
    bytes misc;
    rec(misc, 0, host::htt_version_req_msg(7));
    rec(misc, 0, {0, 0, 0, 0});
    host::htt_ext_stats_fields st;
    st.type = 4;
    rec(misc, 0, host::htt_ext_stats_req_msg(st));
    st.type = 7;
    rec(misc, 0, host::htt_ext_stats_req_msg(st));
    rec(misc, 0, host::htt_tx_latency_cfg_msg(3, true, 100, 2));
    rec(misc, 0, {24});
    rec(misc, 0, {63, 1, 2});
    seed("htt_pcie_h2t_fuzz", "version-stats-latency", misc);
}

int main(int argc, char **argv)
{
    // A directory starting with '-' is an option given by mistake (a test
    // runner's flags); it would leave a tree of seeds named after it.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    g_dir = argv[1];
    mkdir(g_dir.c_str(), 0755);
    wmi_seeds();
    phydbg_seeds();
    ext_reg_addr_seeds();
    ext_ru_alloc_seeds();
    ext_rx_punct_seeds();
    aon_mhi_seeds();
    pdev_seeds();
    fips_seeds();
    ftm_seeds();
    vdev_misc_seeds();
    bcn_tmpl_seeds();
    bcn_build_seeds();
    bcn_swba_seeds();
    htc_htt_seeds();
    htc_pipe_seeds();
    wmi_pcie_init_seeds();
    wmi_pcie_cmd_seeds();
    pcie_trace_cfg_seeds();
    pcie_fes_ring_seeds();
    pcie_coex_peer_seeds();
    htt_pcie_h2t_seeds();
    wlfw_seeds();
    zeph_seeds();
    host_access_seeds();
    nondata_seeds();
    obss_scan_seeds();
    unit_test_seeds();
    prb_req_seeds();
    dup_chk_seeds();
    data_rx_dup_check_seeds();
    wal_rx_frame_hook_seeds();
    wal_ps_ap_rx_seeds();
    rx_status_seeds();
    framegen_ie_seeds();
    framegen_probe_seeds();
    peer_key_seeds();
    peer_param_seeds();
    host_decoder_seeds();
    ml_ie_seeds();
    mbssid_seeds();
    multilink_rx_seeds();
    pmf_rx_seeds();
    hw_seeds();
    mgmt_seeds();
    diag_seeds();
    debugsvc_seeds();
    regulatory_seeds();
    phyrf_hds_bdf_seeds();
    phyrf_debug_seeds();
    phy_debug_cal_seeds();
    phyrf_bdf_fields_seeds();
    phyrf_bdf_tpc_seeds();
    phydev_seeds();
    phycal_seeds();
    phypaprd_seeds();
    rfa_seeds();
    spur_board_seeds();
    crash_dump_seeds();
    resmgr_vc_seeds();
    wal_ast_seeds();
    wal_ast_wds_seeds();
    peer_svc_seeds();
    wal_ml_peer_seeds();
    tx_enq_ipc_seeds();
    mlo_ipc_rx_seeds();
    ml_conn_pause_seeds();
    blockack_seeds();
    twt_seeds();
    rtt_seeds();
    rtt_11az_seeds();
    xmit_status_seeds();
    coex_gpm_seeds();
    coex_proc_gpm_seeds();
    coex_sched_seeds();
    ce_host_seeds();
    scan_seeds();
    scan_bcn_seeds();
    tqm_status_seeds();
    pcie_host_mem_seeds();
    ps_sta_seeds();
    smps_seeds();
    ps_ap_seeds();
    ul_fdrssi_seeds();
    dfs_phyerr_seeds();
    wlan_offload_cmd_seeds();
    pcss_ring_seeds();
    wal_rtt_11az_frames_seeds();
    hca_process_cmd_seeds();
    caldb_area_seeds();
    ctl_table_seeds();
    cal_ch_list_seeds();
    prdd_cmd_seeds();
    regdb_tables_seeds();
    afc_tpc_compliance_seeds();
    afc_response_seeds();
    wal_unit_test_seeds();
    return g_failed;
}
