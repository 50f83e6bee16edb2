/*
 * The firmware service "wlfw" end to end in one process: the real service
 * (its object, callbacks, dispatcher and handlers) registered with the ZEPH
 * framework over the IPC-router transport, served by a kora thread that
 * plays the platform thread (it runs zeph_csi_handle_event on signal bit 0,
 * as the platform thread's row 0 does), and driven by the host peer's
 * host::zeph_client over the host link with the same service object.
 *
 * Covers the bring-up exchange up to the capabilities (indication register,
 * host capability and the memory request, memory segments and memory
 * ready, capabilities), an unsupported request answered by the framework,
 * and the bound of five clients.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/ipc_router/ipc_router_client.h"
#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_xport.h"
#include "core/zeph/zeph_csi_xport_ipc.h"
#include "host/zeph_client.h"
#include "hostlink/hostlink.h"
#include "kora/kora.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "platform/service/wlfw_service_v01.h"
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_platform.h"
#include "rootpd/ipc_router.h"
#include "tests/host/svc_link_rig.h"
#include "tests/support/test_support.h"

namespace {

using test_support::real_sleep_ms;

constexpr uint32_t kSvcBit = 0x1;          /* the service's bit on the platform thread */
constexpr uint32_t kStop = 0x80000000u;    /* the test's own bit: end the loop */
constexpr int T_MS = 20000;                /* bound for waits that must succeed */
constexpr uint32_t kInstanceWord = WLFW_SERVICE_VERS_V01 | (PLAT_KIND_2 << 8);
constexpr uint64_t kHost = 0xB0000000u;    /* host memory: bus address = virtual */

using test_support::poll_until;

void no_module_init(void) {}

class WlfwServiceHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "wlfw-svc-" + std::to_string(getpid());
        svc_link::up(name_, peer_);
        if (HasFatalFailure())
            return;

        service_reset();
        kora_signal_init(&sig_);
        g_zeph_plat_svc.os_params = {0, &sig_, kSvcBit};
        zeph_csi_options opts = {};
        opts.flags = ZEPH_CSI_OPT_INSTANCE_ID;
        opts.instance_id = PLAT_KIND_2;
        ASSERT_EQ(zeph_csi_register_with_options(wlfw_get_service_object_v01(), zeph_plat_connect_cb,
                                                 zeph_plat_disconnect_cb, wlfw_process_req_cb,
                                                 &g_zeph_plat_svc, &g_zeph_plat_svc.os_params, &opts,
                                                 &g_zeph_plat_svc.handle),
                  0);
        ASSERT_NE(g_zeph_plat_svc.handle, 0u);
        thread_.start([this] { platform_loop(); }, "wlan_platform");
        running_ = true;
        ASSERT_TRUE(client_.find_service(kInstanceWord, T_MS));
    }

    void TearDown() override
    {
        if (running_) {
            kora_signal_set(&sig_, kStop);
            thread_.join();
        }
        if (g_zeph_plat_svc.handle != 0) {
            EXPECT_EQ(zeph_csi_unregister(g_zeph_plat_svc.handle), 0);
            EXPECT_TRUE(poll_until([] { return zeph_csi_live_services() == 0; }));
        }
        svc_link::down(peer_);
        kora_signal_destroy(&sig_);
        service_reset();
        platform_mem_regions_setup_done[0] = saved_done_[0];
        platform_mem_regions_setup_done[1] = saved_done_[1];
    }

    /* The service's state as a fresh image has it, with the region set-up's
     * module inits left out (they belong to the image's start). */
    void service_reset()
    {
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        memset(&g_zeph_plat_svc, 0, sizeof(g_zeph_plat_svc));
        plat_ctx.kind = PLAT_KIND_2;
        plat_ctx.svc_state = 0;
        plat_ctx.mem_req_ind_sent = 0;
        plat_ctx.special_client = 0;
        memset(&plat_ctx.host_cap, 0, sizeof(plat_ctx.host_cap));
        platform_mem_region_reset();
        g_platform_mlo_cfg_buf = platform_mlo_cfg{};
        if (saved_done_[0] == nullptr && saved_done_[1] == nullptr) {
            saved_done_[0] = platform_mem_regions_setup_done[0];
            saved_done_[1] = platform_mem_regions_setup_done[1];
        }
        platform_mem_regions_setup_done[0] = no_module_init;
        platform_mem_regions_setup_done[1] = no_module_init;
    }

    /* The platform thread's row 0. */
    void platform_loop()
    {
        for (;;) {
            uint32_t bits = kora_signal_wait(&sig_, kSvcBit | kStop);
            if (bits & kStop)
                return;
            kora_signal_clear(&sig_, kSvcBit);
            zeph_csi_handle_event(g_zeph_plat_svc.handle, &g_zeph_plat_svc.os_params);
        }
    }

    /* Sends a request and waits for its response. */
    template <typename T>
    host::zeph_message ask(host::zeph_client &c, uint16_t msg_id, const T &req)
    {
        uint16_t txn = 0;
        host::zeph_message m;
        EXPECT_EQ(c.send_request(msg_id, &req, sizeof(req), &txn), 0);
        EXPECT_TRUE(c.wait_response(txn, m, T_MS)) << "no response to 0x" << std::hex << msg_id;
        return m;
    }

    static void expect_result(const host::zeph_message &m, uint16_t result, uint16_t error)
    {
        uint16_t r = 0xFFFF, e = 0xFFFF;
        ASSERT_TRUE(host::zeph_client::result_of(m, r, e));
        EXPECT_EQ(r, result);
        EXPECT_EQ(e, error);
    }

    /* The next indication of msg_id for c (others are skipped). */
    static bool wait_ind(host::zeph_client &c, uint16_t msg_id, host::zeph_message &out)
    {
        for (int i = 0; i < 8; i++) {
            if (!c.recv(out, T_MS))
                return false;
            if (out.ctrl == ZEPH_CTRL_INDICATION && out.msg_id == msg_id)
                return true;
        }
        return false;
    }

    std::string name_;
    hostlink::peer peer_;
    host::svc_link link_{peer_};
    host::zeph_client client_{link_, wlfw_get_service_object_v01()};
    kora_signal_t sig_;
    test_support::task thread_;
    bool running_ = false;
    void (*saved_done_[2])(void) = {nullptr, nullptr};
};

TEST_F(WlfwServiceHost, BringUpToTheCapabilities)
{
    /* Indication register with a unique id. */
    wlfw_ind_register_req_msg reg = {};
    reg.client_id_valid = 1;
    reg.client_id = 0x1234;
    reg.fw_ready_enable_valid = reg.fw_ready_enable = 1;
    reg.request_mem_enable_valid = reg.request_mem_enable = 1;
    reg.fw_mem_ready_enable_valid = reg.fw_mem_ready_enable = 1;
    reg.fw_init_done_enable_valid = reg.fw_init_done_enable = 1;
    host::zeph_message m = ask(client_, ZEPH_WLFW_IND_REGISTER_V01, reg);
    expect_result(m, 0, 0);
    auto reg_resp = std::make_unique<wlfw_ind_register_resp_msg>();
    ASSERT_EQ(client_.decode(m, reg_resp.get(), sizeof(*reg_resp)), 0);
    EXPECT_TRUE(reg_resp->fw_status_valid) << "TLV 0x10 carries the status mask";
    EXPECT_EQ(g_zeph_plat_client_count, 1);

    /* Host capability: one client, so the memory request follows at once. */
    auto cap = std::make_unique<wlfw_host_cap_req_msg>();
    cap->num_clients_valid = 1;
    cap->num_clients = 1;
    m = ask(client_, ZEPH_WLFW_HOST_CAP_V01, *cap);
    expect_result(m, 0, 0);
    ASSERT_TRUE(wait_ind(client_, ZEPH_WLFW_REQUEST_MEM_IND_V01, m));
    auto memreq = std::make_unique<wlfw_request_mem_ind_msg>();
    ASSERT_EQ(client_.decode(m, memreq.get(), sizeof(*memreq)), 0);
    ASSERT_GE(memreq->mem_seg_len, 2u);
    EXPECT_EQ(memreq->mem_seg[0].size, 4u * 1024 * 1024);
    EXPECT_EQ(memreq->mem_seg[0].type, (uint32_t)PLAT_MEM_SEG_CALDB);
    bool m3_asked = false;
    for (uint32_t i = 0; i < memreq->mem_seg_len; i++)
        m3_asked = m3_asked || (memreq->mem_seg[i].type == PLAT_MEM_SEG_M3 && memreq->mem_seg[i].size == 0x100000);
    EXPECT_TRUE(m3_asked);

    /* The host's segments, in host memory; memory ready follows. */
    int pid = kora_process_get_id();
    uint32_t bdf_size = (pid == 3 || pid == 4) ? 0x5A000u : 0x40000u;
    auto segs = std::make_unique<wlfw_respond_mem_req_msg>();
    segs->mem_seg_len = 3;
    segs->mem_seg[0] = {kHost + 0x2400000, 0x400000, PLAT_MEM_SEG_CALDB, 0};
    segs->mem_seg[1] = {kHost + 0x2000000, bdf_size, PLAT_MEM_SEG_BDF, 0};
    segs->mem_seg[2] = {kHost + 0x2100000, 0x100000, PLAT_MEM_SEG_M3, 0};
    m = ask(client_, ZEPH_WLFW_RESPOND_MEM_V01, *segs);
    expect_result(m, 0, 0);
    ASSERT_TRUE(wait_ind(client_, ZEPH_WLFW_FW_MEM_READY_IND_V01, m));
    EXPECT_TRUE(m.payload.empty()) << "memory ready has no TLVs";
    EXPECT_EQ(plat_ctx.svc_state, 6);

    /* Capabilities, twice: the same bytes each time. */
    wlfw_empty_msg e = {};
    m = ask(client_, ZEPH_WLFW_CAP_V01, e);
    expect_result(m, 0, 0);
    auto caps = std::make_unique<wlfw_cap_resp_msg>();
    ASSERT_EQ(client_.decode(m, caps.get(), sizeof(*caps)), 0);
    EXPECT_TRUE(caps->fw_version_info_valid) << "TLV 0x13";
    EXPECT_EQ(caps->fw_version_info.fw_version, 0x140C864Bu);
    EXPECT_EQ(caps->chip_info.chip_family, 11u);
    host::zeph_message again = ask(client_, ZEPH_WLFW_CAP_V01, e);
    EXPECT_EQ(again.payload, m.payload);
    EXPECT_EQ(plat_ctx.svc_state, 7);
}

/* The host link maps 64 MiB of host memory at the start of a larger
 * window: a segment inside the window but past the mapping is refused with
 * the invalid-argument error, and nothing of the request is taken. */
TEST_F(WlfwServiceHost, SegmentPastTheHostMemoryIsRefused)
{
    wlfw_ind_register_req_msg reg = {};
    reg.client_id_valid = 1;
    reg.client_id = 0x1234;
    reg.fw_ready_enable_valid = reg.fw_ready_enable = 1;
    reg.request_mem_enable_valid = reg.request_mem_enable = 1;
    reg.fw_mem_ready_enable_valid = reg.fw_mem_ready_enable = 1;
    reg.fw_init_done_enable_valid = reg.fw_init_done_enable = 1;
    host::zeph_message m = ask(client_, ZEPH_WLFW_IND_REGISTER_V01, reg);
    expect_result(m, 0, 0);
    auto cap = std::make_unique<wlfw_host_cap_req_msg>();
    cap->num_clients_valid = 1;
    cap->num_clients = 1;
    m = ask(client_, ZEPH_WLFW_HOST_CAP_V01, *cap);
    expect_result(m, 0, 0);
    ASSERT_TRUE(wait_ind(client_, ZEPH_WLFW_REQUEST_MEM_IND_V01, m));

    int pid = kora_process_get_id();
    uint32_t bdf_size = (pid == 3 || pid == 4) ? 0x5A000u : 0x40000u;
    auto segs = std::make_unique<wlfw_respond_mem_req_msg>();
    segs->mem_seg_len = 3;
    segs->mem_seg[0] = {kHost + hostlink::HOST_MEM_SIZE, 0x400000, PLAT_MEM_SEG_CALDB, 0};
    segs->mem_seg[1] = {kHost + 0x2000000, bdf_size, PLAT_MEM_SEG_BDF, 0};
    segs->mem_seg[2] = {kHost + 0x2100000, 0x100000, PLAT_MEM_SEG_M3, 0};
    m = ask(client_, ZEPH_WLFW_RESPOND_MEM_V01, *segs);
    expect_result(m, 1, WLFW_ERR_INVALID);
    EXPECT_EQ(plat_caldb_loc.addr, 0u);
    EXPECT_EQ(plat_host_mem.bdf_addr, 0u);
}

TEST_F(WlfwServiceHost, UnsupportedRequestIsAnsweredByTheFrameworkWith94)
{
    wlfw_msa_info_req_msg msa = {0x1000, 0x2000};
    host::zeph_message m = ask(client_, ZEPH_WLFW_MSA_INFO_V01, msa);
    EXPECT_EQ(m.msg_id, ZEPH_WLFW_MSA_INFO_V01);
    expect_result(m, 1, 94);

    /* The service goes on serving. */
    wlfw_u8_opt_req_msg lvl = {1, 2};
    m = ask(client_, ZEPH_WLFW_RESTART_LEVEL_V01, lvl);
    expect_result(m, 0, 0);
    EXPECT_EQ(plat_ctx.restart_level, 2u);
}

TEST_F(WlfwServiceHost, ASixthClientIsRefusedWith2)
{
    std::vector<std::unique_ptr<host::zeph_client>> clients;
    wlfw_ind_register_req_msg reg = {};
    reg.fw_ready_enable_valid = reg.fw_ready_enable = 1;
    for (int i = 0; i < 5; i++) {
        clients.push_back(std::make_unique<host::zeph_client>(link_, wlfw_get_service_object_v01()));
        ASSERT_TRUE(clients.back()->find_service(kInstanceWord, T_MS));
        host::zeph_message m = ask(*clients.back(), ZEPH_WLFW_IND_REGISTER_V01, reg);
        expect_result(m, 0, 0);
    }
    host::zeph_client sixth(link_, wlfw_get_service_object_v01());
    ASSERT_TRUE(sixth.find_service(kInstanceWord, T_MS));
    host::zeph_message m = ask(sixth, ZEPH_WLFW_IND_REGISTER_V01, reg);
    expect_result(m, 1, 2);
    EXPECT_EQ(g_zeph_plat_client_count, 5);
}

}  // namespace
