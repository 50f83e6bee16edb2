// fuzz_seeds DIR: writes seed inputs of fuzz targets into DIR/<target>/,
// each a valid message the host peer's encoders build (WMI commands and
// their TLV streams) or a valid sequence of the operations a target's
// input names, laid out as that target reads its input.  The files under
// fuzz/corpus/ come from it, but for the ULog records, wlanhost's default
// scenario and the hardware tracer's configuration texts, which are kept
// there as files.  Targets not named here have no seeds.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/zeph/zeph_idl.h"
#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_resmgr.h"
#include "host/wmi_host_vdev.h"
#include "host/zeph_client.h"
#include "platform/service/wlfw_service_v01.h"
#include "tests/core/zeph_idl_test.h"
#include "wlan/wlan_res_cfg.h"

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
    /* {command (0-2)} and the stream. */
    seed("resmgr_wmi_fuzz", "dyn-sch-enable", cat({0}, find(cs, "resmgr-dyn-sch-enable").tlvs));
    seed("resmgr_wmi_fuzz", "chan-time-quota", cat({1}, find(cs, "resmgr-chan-time-quota").tlvs));
    seed("resmgr_wmi_fuzz", "chan-latency", cat({2}, find(cs, "resmgr-chan-latency").tlvs));
    /* {role} and the fixed part. */
    for (uint8_t role : {0x01, 0x02})
        seed("wlan_vdev_up_fuzz", role == 1 ? "up-ap" : "up-sta", cat({role}, fixed_part(find(cs, "vdev-up").tlvs)));
    /* {low byte of the command id, raw-id flag} and the fixed part. */
    for (const char *name : {"vdev-set-param", "vdev-stop", "vdev-up"}) {
        const command &c = find(cs, name);
        seed("wlan_vdev_cmd_fuzz", name, cat({(uint8_t)c.id, 0x80}, fixed_part(c.tlvs)));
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
}

/* Requests to the firmware service, encoded by the service's own message
 * descriptions from requests whose fields are all zero (the host's
 * smallest well-formed request): {message id, service state}, the TLVs.
 * Ids the descriptions do not know as requests are left out. */
void wlfw_seeds()
{
    const zeph_idl_service_object *svc = wlfw_get_service_object_v01();
    for (uint16_t id = ZEPH_WLFW_IND_REGISTER_V01; id <= ZEPH_WLFW_FW_MEM_READY_IND_V01; id++) {
        uint32_t struct_len = 0, max_len = 0, n = 0;
        if (zeph_idl_get_msg_struct_len(svc, ZEPH_IDL_REQUEST, id, &struct_len) != 0 ||
            zeph_idl_get_max_msg_len(svc, ZEPH_IDL_REQUEST, id, &max_len) != 0)
            continue;
        bytes req(struct_len + 1, 0), out(max_len + 1, 0);
        if (zeph_idl_encode(svc, ZEPH_IDL_REQUEST, id, req.data(), struct_len, out.data(), max_len, &n) != 0)
            continue;
        out.resize(n);
        char name[32];
        snprintf(name, sizeof name, "request-0x%02x", (unsigned)id);
        seed("wlfw_service_fuzz", name, cat({(uint8_t)id, 0}, out));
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

/* The image's vdev delete response as it reaches the host: one TLV (tag
 * 0x1C2, 4 bytes) holding the vdev id. */
void host_decoder_seeds()
{
    bytes resp;
    put32(resp, 0x1C2u << 16 | 4);
    put32(resp, 0);
    seed("wmi_host_vdev_fuzz", "vdev-delete-resp", resp);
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

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    g_dir = argv[1];
    mkdir(g_dir.c_str(), 0755);
    wmi_seeds();
    htc_htt_seeds();
    wlfw_seeds();
    zeph_seeds();
    host_access_seeds();
    nondata_seeds();
    peer_key_seeds();
    host_decoder_seeds();
    hw_seeds();
    return g_failed;
}
