// libFuzzer target: arbitrary bytes as a request to the firmware service
// "wlfw", the way the host's messages reach it.
//
// Input: byte 0 the message id, byte 1 the service state to start from
// (modulo the states the state machine knows), the rest the request's
// TLVs.  The firmware service is registered with the ZEPH framework over a
// transport of this file's own, exactly as the platform thread registers
// it, so the framework decodes the request with the wlfw service object and
// calls wlfw_process_req_cb with a real transaction.  Before each
// request the client registers for every indication (0x20), so that the
// handlers find a client record and their indications go out; after it the
// client goes away.  The transport checks every message the service sends:
// a well-formed header whose payload length adds up, and a response only
// for the transaction that asked.
//
// Built twice: wlfw_service_fuzz against the integrated image's service,
// wlfw_pcie_service_fuzz (WLFW_FUZZ_PCIE) against the PCIe-radio image's,
// registered under its instance with its own callbacks; there each input
// also starts from an empty region table, arena and interrupt layer, so
// that the host-memory answer, board data and calibration requests run
// whole, and an assertion of the image is a finding.
//
// Mode requests that would start or stop the WLAN threads are left out:
// they bring up the whole WLAN layer, which is the end-to-end tests'
// business, not a parser's.  Any crash, assertion, sanitizer report or
// malformed answer is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_xport.h"
#if WLFW_FUZZ_PCIE
#include <cstdio>

#include "core/dal/dalsys.h"
#include "fuzz/pcie_mem_rig.h"
#include "hw/hw_chip.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_bdf_cal_testing.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_gpio.h"
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/service/zeph_platform_testing.h"
#else
#include "platform/platform_ctx.h"
#include "platform/service/zeph_platform.h"
#endif

namespace {

zeph_csi_xport *g_xp;
int g_handle;
uint16_t g_txn;         /* the transaction in flight */
uint32_t g_responses;   /* responses to it */

void *f_open(void *, zeph_csi_xport *xp, uint32_t, const zeph_csi_os_params *,
             const zeph_csi_ind_block *)
{
    g_xp = xp;
    return &g_handle;
}

uint32_t f_reg(void *, uint32_t, uint32_t) { return 0; }

uint32_t f_send(void *, const void *, const uint8_t *buf, uint32_t len, uint32_t, void *)
{
    if (len < 7 || static_cast<uint32_t>(buf[5] | buf[6] << 8) != len - 7)
        abort();
    if (buf[0] == ZEPH_CTRL_RESPONSE) {
        if (static_cast<uint16_t>(buf[1] | buf[2] << 8) != g_txn)
            abort();
        g_responses++;
    } else if (buf[0] != ZEPH_CTRL_INDICATION) {
        abort();
    }
    return 0;
}

uint32_t f_addr_len(void) { return 8; }

const zeph_csi_xport_ops k_ops = {nullptr, f_reg,   nullptr,    nullptr, nullptr,
                                  nullptr, f_addr_len, f_open, f_send,  nullptr};

const uint8_t k_client[8] = {1, 0, 0, 0, 1, 0, 0, 0};

#if WLFW_FUZZ_PCIE
/* An assertion is a finding: abort, so that libFuzzer keeps the input. */
uint32_t finding(uint32_t)
{
    fprintf(stderr, "wlfw_pcie_service_fuzz: %s\n", cmnos_assert_record.msg);
    abort();
}

void setup()
{
    cmnos_assert_hook_register(finding);
    if (!hw_chip::install())
        abort();
    kora_sim::set_process_id(3);
    /* The platform thread attaches the pin controller before the service
     * takes any message. */
    DALSYS_InitMod();
    platform_init_gpio_ctrl();
    kora_mutex_init(&wlfw_state.send_lock);
    zeph_csi_xport_start(&k_ops, nullptr);
    zeph_csi_options opts = {};
    opts.flags = ZEPH_CSI_OPT_INSTANCE_ID;
    opts.instance_id = 0x51;
    if (zeph_csi_register_with_options(wlfw_service_obj(),
                                       wlfw_client_connect_cb,
                                       wlfw_client_disconnect_cb,
                                       wlfw_process_req_cb,
                                       &wlfw_state,
                                       &wlfw_state.os_params,
                                       &opts,
                                       &wlfw_state.handle) != 0)
        abort();
}

/* The image as the platform thread leaves it, before the host's first
 * message. */
void fresh_input(uint8_t state)
{
    wlfw_state_reset();
    pcie_mem_rig::fresh();
    plat_bdf_cal_reset();
    plat_ctx.host_cap = {};
    plat_ctx.bdf_flag = plat_ctx.cal_report_flag = plat_ctx.m3_info_flag = 0;
    plat_ctx.m3_download_flag = plat_ctx.type4_flag = 0;
    plat_ctx.fw_mode = 5;
    plat_ctx.wlan_started = 0;
    plat_ctx.svc_state = state;
    for (plat_gpio_entry &e : plat_ctx.gpio)
        e.in_use = 0;
    plat_ctx.gpio_used = 0;
}

void input_done() { GSLI_Deregister("IE"); }
#else
void setup()
{
    plat_ctx.kind = PLAT_KIND_2;
    g_zeph_plat_svc.instance_id = plat_ctx.kind;
    zeph_csi_xport_start(&k_ops, nullptr);
    zeph_csi_options opts = {};
    opts.flags = ZEPH_CSI_OPT_INSTANCE_ID;
    opts.instance_id = g_zeph_plat_svc.instance_id;
    if (zeph_csi_register_with_options(wlfw_get_service_object_v01(), zeph_plat_connect_cb,
                                       zeph_plat_disconnect_cb, wlfw_process_req_cb,
                                       &g_zeph_plat_svc, &g_zeph_plat_svc.os_params, &opts,
                                       &g_zeph_plat_svc.handle) != 0)
        abort();
}

void fresh_input(uint8_t state)
{
    memset(g_zeph_plat_clients, 0, sizeof g_zeph_plat_clients);
    g_zeph_plat_client_count = 0;
    plat_ctx.svc_state = state;
}

void input_done() {}
#endif

void deliver(uint16_t txn, uint16_t msg_id, const uint8_t *tlv, size_t n)
{
    if (n > 65535)
        n = 65535;
    /* In a block of exactly its length: a read past it is caught. */
    std::vector<uint8_t> buf(7 + n);
    uint8_t *msg = buf.data();
    msg[0] = ZEPH_CTRL_REQUEST;
    msg[1] = static_cast<uint8_t>(txn);
    msg[2] = static_cast<uint8_t>(txn >> 8);
    msg[3] = static_cast<uint8_t>(msg_id);
    msg[4] = static_cast<uint8_t>(msg_id >> 8);
    msg[5] = static_cast<uint8_t>(n);
    msg[6] = static_cast<uint8_t>(n >> 8);
    if (n != 0)
        memcpy(msg + 7, tlv, n);
    g_txn = txn;
    zeph_csi_xport_recv(g_xp, k_client, msg, static_cast<uint32_t>(7 + n));
}

/* The register request of a client that wants every indication. */
void register_client()
{
    static uint8_t tlv[128];
    static size_t n;
    if (n == 0) {
        for (uint8_t t = 0x10; t <= 0x24; t++) {
            bool word = t == 0x15 || t == 0x19;
            if (t == 0x15)
                continue;  /* no unique id: a fresh record each time */
            tlv[n++] = t;
            tlv[n++] = word ? 4 : 1;
            tlv[n++] = 0;
            tlv[n++] = 1;
            if (word)
                for (int i = 0; i < 3; i++)
                    tlv[n++] = 0;
        }
    }
    deliver(1, ZEPH_WLFW_IND_REGISTER_V01, tlv, n);
}

/* Mode requests that would run platform_init or platform_deinit. */
bool starts_or_stops_wlan(uint16_t msg_id, const uint8_t *tlv, size_t n)
{
    if (msg_id != ZEPH_WLFW_WLAN_MODE_V01)
        return false;
    wlfw_wlan_mode_req_msg req = {};
    if (zeph_idl_decode(wlfw_get_service_object_v01(), ZEPH_IDL_REQUEST, msg_id, tlv,
                        static_cast<uint32_t>(n), &req, sizeof req) != 0)
        return false;  /* the framework refuses it before the service sees it */
    return req.mode == 10 || (req.mode <= 7 && req.mode != 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setup(), true);
    (void)ready;
    if (size < 2 || g_xp == nullptr)
        return 0;
    uint16_t msg_id = data[0];
    const uint8_t *tlv = data + 2;
    size_t n = size - 2;
    if (starts_or_stops_wlan(msg_id, tlv, n))
        return 0;

    /* Every input starts from a free client table and the given state. */
    fresh_input(static_cast<uint8_t>(data[1] % 19));
    register_client();
    if (g_responses != 1)
        abort();
    g_responses = 0;
    deliver(2, msg_id, tlv, n);
    /* Requests left open on purpose (0x4C, 0x50, 0x53) go with the client. */
    if (g_responses > 1)
        abort();
    g_responses = 0;
    zeph_csi_xport_disconnect(g_xp, k_client);
    input_done();
    return 0;
}
