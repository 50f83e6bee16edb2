/*
 * The firmware service's request dispatch and its handlers.
 *
 * The tests play the ZEPH framework: they connect a client through the
 * service's connect callback and call wlfw_process_req_cb with decoded
 * request structures.  The service is not registered, so responses reach
 * only the service's debug record of sends, which the tests read back
 * (wlfw_last_resp, wlfw_sent_*), together with the event history and the
 * platform context.  platform_init / platform_deinit are replaced through
 * the mode request's ops table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tms/image_version.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_thread.h"
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_plat_handlers_testing.h"
#include "platform/service/zeph_platform.h"
#include "tests/platform/service/zeph_plat_test_util.h"

namespace {

constexpr zeph_csi_client_handle kClient = 0xE0000001u;
constexpr zeph_csi_txn_handle kTxn = 0xE0001234u;

struct mode_calls {
    int init = 0;
    int deinit = 0;
    uint8_t init_arg = 0xFF;
    std::vector<uint32_t> sigs;
};
mode_calls g_calls;

void fake_init(uint8_t dbg)
{
    g_calls.init++;
    g_calls.init_arg = dbg;
}
void fake_deinit(void) { g_calls.deinit++; }
void fake_raise(uint32_t bit) { g_calls.sigs.push_back(bit); }

class ZephPlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        saved_svc_ = g_zeph_plat_svc;
        g_zeph_plat_svc.handle = 0;
        g_zeph_plat_svc.mac_addr_valid = 0;
        memset(g_zeph_plat_svc.mac_addr, 0, sizeof(g_zeph_plat_svc.mac_addr));
        wlfw_file_xfer_reset();
        saved_fw_mode_ = platform_get_fw_mode();
        platform_set_fw_mode(PLAT_FW_MODE_COLD_CAL);
        plat_ctx.kind = PLAT_KIND_2;
        plat_ctx.svc_state = 0;
        saved_ops_ = g_wlfw_mode_ops;
        g_wlfw_mode_ops = {fake_init, fake_deinit, fake_raise};
        g_calls = mode_calls{};
        ASSERT_EQ(zeph_plat_connect_cb(kClient, &g_zeph_plat_svc, &conn_), 0);
        wlfw_sent_clear();
    }
    void TearDown() override
    {
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        g_wlfw_mode_ops = saved_ops_;
        platform_set_fw_mode(saved_fw_mode_);
        wlfw_file_xfer_reset();
        g_zeph_plat_svc = saved_svc_;
        wlfw_sent_clear();
    }

    int req(uint32_t id, const void *r, uint32_t len)
    {
        return wlfw_process_req_cb(conn_, kTxn, id, const_cast<void *>(r), len, &g_zeph_plat_svc);
    }
    template <typename T> int req(uint32_t id, const T &r) { return req(id, &r, sizeof(r)); }

    /* The result TLV of the last response. */
    static wlfw_resp_result last_result()
    {
        uint32_t len = 0;
        const uint8_t *p = wlfw_last_resp(&len);
        wlfw_resp_result r = {0xEEEE, 0xEEEE};
        if (len >= sizeof(r))
            memcpy(&r, p, sizeof(r));
        return r;
    }
    static std::vector<uint8_t> last_resp_bytes()
    {
        uint32_t len = 0;
        const uint8_t *p = wlfw_last_resp(&len);
        return std::vector<uint8_t>(p, p + len);
    }
    /* The n-th newest history entry (0 = newest). */
    static zeph_event_hist_ent hist(uint32_t n = 0)
    {
        uint8_t next = 0;
        const zeph_event_hist_ent *h = zeph_event_history(&next);
        return h[(next + ZEPH_EVENT_HISTORY_LEN - 1 - n) % ZEPH_EVENT_HISTORY_LEN];
    }
    /* Responses recorded since the last clear. */
    static uint32_t resp_count()
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < wlfw_sent_count(); i++)
            n += wlfw_sent_get(i)->is_resp;
        return n;
    }

    zeph_test::plat_ctx_guard guard_;
    void *conn_ = nullptr;
    zeph_plat_svc_ctx saved_svc_;
    uint8_t saved_fw_mode_ = 0;
    wlfw_mode_ops saved_ops_;
};

void expect_ok(const wlfw_resp_result &r)
{
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0u);
}

void expect_err(const wlfw_resp_result &r, uint32_t error)
{
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.error, error);
}

/* ---- dispatch ------------------------------------------------------------------------ */

TEST_F(ZephPlatform, UnsupportedRequestsReturn4WithoutAnswering)
{
    for (uint32_t id : {0x2Du, 0x2Eu, 0x32u, 0x3Au, 0x3Bu, 0x47u, 0x4Au, 0x58u, 0x59u, 0x5Du, 0x60u, 0x21u}) {
        SCOPED_TRACE(id);
        wlfw_sent_clear();
        wlfw_msa_info_req_msg r = {};
        uint32_t mark = zeph_test::log_mark();
        EXPECT_EQ(req(id, r), ZEPH_CSI_CB_UNSUPPORTED_ERR);
        auto lines = zeph_test::logs_since(mark, "zeph_id 0x%x response value 0x%x");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].args, (std::vector<uint32_t>{id, 9}));
        EXPECT_EQ(wlfw_sent_count(), 0u) << "the framework answers 94, not the service";
        zeph_event_hist_ent in = hist(1), done = hist(0);
        EXPECT_EQ(in.msg_id, id);
        EXPECT_EQ(in.event, ZEPH_HIST_REQ_IN);
        EXPECT_EQ(in.result, 0u);
        EXPECT_EQ(done.msg_id, id);
        EXPECT_EQ(done.event, ZEPH_HIST_REQ_DONE);
        EXPECT_EQ(done.result, 9u);
    }
}

TEST_F(ZephPlatform, UnknownConnectionGets3AndHistory8)
{
    wlfw_u8_opt_req_msg r = {1, 1};
    EXPECT_EQ(wlfw_process_req_cb(nullptr, kTxn, ZEPH_WLFW_SHUTDOWN_V01, &r, sizeof(r), nullptr),
              ZEPH_CSI_CB_INTERNAL_ERR);
    EXPECT_EQ(hist().event, ZEPH_HIST_REQ_IN);
    EXPECT_EQ(hist().result, 8u);

    /* A record whose handle the table does not hold (a client that left). */
    zeph_plat_client_rec stranger = {};
    stranger.handle = 0xE0009999u;
    EXPECT_EQ(wlfw_process_req_cb(&stranger, kTxn, ZEPH_WLFW_SHUTDOWN_V01, &r, sizeof(r), nullptr),
              ZEPH_CSI_CB_INTERNAL_ERR);
    EXPECT_EQ(hist().msg_id, ZEPH_WLFW_SHUTDOWN_V01);
    EXPECT_EQ(hist().result, 8u);
    EXPECT_EQ(wlfw_sent_count(), 0u);
    EXPECT_NE(plat_ctx.plat_state, PLAT_STATE_SHUTDOWN) << "nothing of the request ran";
}

TEST_F(ZephPlatform, HandledRequestWritesBothHistoryEntries)
{
    wlfw_u8_opt_req_msg r = {1, 3};
    uint32_t mark = zeph_test::log_mark();
    EXPECT_EQ(req(ZEPH_WLFW_RESTART_LEVEL_V01, r), 0);
    auto lines = zeph_test::logs_since(mark, "zeph_id 0x%x response value 0x%x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, (std::vector<uint32_t>{ZEPH_WLFW_RESTART_LEVEL_V01, 0}));
    EXPECT_EQ(hist(1).event, ZEPH_HIST_REQ_IN);
    EXPECT_EQ(hist(0).event, ZEPH_HIST_REQ_DONE);
    EXPECT_EQ(hist(0).msg_id, ZEPH_WLFW_RESTART_LEVEL_V01);
    EXPECT_EQ(hist(0).result, 0u);
    EXPECT_EQ(resp_count(), 1u);
}

TEST_F(ZephPlatform, MissingOrShortStructuresAnswer48)
{
    const uint32_t ids[] = {0x22, 0x23, 0x24, 0x2F, 0x33, 0x43, 0x4E, 0x55, 0x57, 0x5A, 0x5B, 0x45};
    plat_ctx.svc_state = 11;   /* 0x23 passes its state check */
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        plat_ctx.svc_state = id == 0x24 ? 7 : 11;
        wlfw_sent_clear();
        EXPECT_EQ(req(id, nullptr, 0), 0);
        expect_err(last_result(), 48);
    }
    /* A structure shorter than the message's is missing too, never read. */
    uint8_t one = 7;
    for (uint32_t id : {0x22u, 0x33u, 0x4Eu}) {
        SCOPED_TRACE(id);
        wlfw_sent_clear();
        EXPECT_EQ(req(id, &one, 1), 0);
        expect_err(last_result(), 48);
    }
}

/* ---- WLAN mode ---------------------------------------------------------------------- */

wlfw_wlan_mode_req_msg mode_req(uint32_t mode)
{
    wlfw_wlan_mode_req_msg r = {};
    r.mode = mode;
    return r;
}

TEST_F(ZephPlatform, Mode10IsMode7WithCalibrationVariant1)
{
    plat_ctx.svc_state = 11;   /* mode 7 is allowed from state 11 */
    plat_ctx.cal_variant = 0;
    wlfw_wlan_mode_req_msg r = mode_req(10);
    r.host_option_valid = 1;
    r.host_option = 0xABC;
    EXPECT_EQ(req(ZEPH_WLFW_WLAN_MODE_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.cal_variant, 1u);
    EXPECT_EQ(plat_ctx.host_option, 0xABCu);
    EXPECT_EQ(platform_get_fw_mode(), 5) << "mode 7 maps to firmware mode 5";
    EXPECT_EQ(plat_ctx.svc_state, 14);
    EXPECT_EQ(g_calls.init, 1);
    EXPECT_EQ(g_calls.init_arg, 0);
    EXPECT_EQ(plat_ctx.progress.mode_word, 8u);
    /* The 0x2C indication was tried; no client asked for it. */
    bool ind_tried = false;
    for (uint32_t i = 0; i < wlfw_sent_count(); i++)
        ind_tried = ind_tried || (wlfw_sent_get(i)->msg_id == ZEPH_WLFW_FW_STATUS_IND_V01 && !wlfw_sent_get(i)->is_resp);
    EXPECT_TRUE(ind_tried);
    EXPECT_EQ(hist().result, 9u) << "the handler's status is the indication's";

    plat_ctx.svc_state = 11;
    EXPECT_EQ(req(ZEPH_WLFW_WLAN_MODE_V01, mode_req(7)), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.cal_variant, 0u);
    EXPECT_EQ(plat_ctx.host_option, 0u) << "no TLV 0x12: the host option is 0";
}

struct mode_case {
    const char *name;
    uint8_t fw_mode;      /* firmware mode before */
    uint8_t state;        /* service state before */
    uint32_t mode;
    int hw_debug;         /* -1: no TLV 0x10 */
    uint32_t error;       /* 0: success */
    uint8_t fw_after;
    uint8_t state_after;
    int inits;
};

TEST_F(ZephPlatform, ModeRequestTable)
{
    const mode_case cases[] = {
        {"equal mode refused", 0, 13, 0, -1, 48, 0, 13, 0},
        {"equal mode fine in fw mode 5", 5, 11, 7, -1, 0, 5, 14, 1},
        {"mission from state 13", 5, 13, 0, 1, 0, 0, 14, 1},
        {"ftm from state 13", 5, 13, 1, -1, 0, 1, 14, 1},
        {"hw_debug 2 refused", 5, 13, 0, 2, 48, 5, 13, 0},
        {"mode 0 in a wrong state", 5, 0, 0, -1, 90, 5, 0, 0},
        {"mode 6 always", 5, 0, 6, -1, 0, 7, 14, 1},
        {"mode 5 starts nothing", 0, 0, 5, -1, 0, 6, 14, 0},
        {"mode 9 refused", 0, 13, 9, -1, 48, 0, 13, 0},
        {"mode 200 refused", 5, 13, 200, -1, 48, 5, 13, 0},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(c.name);
        platform_set_fw_mode(c.fw_mode);
        plat_ctx.svc_state = c.state;
        plat_ctx.host_option = 0x77;
        plat_ctx.cal_variant = 0x66;
        g_calls = mode_calls{};
        wlfw_wlan_mode_req_msg r = mode_req(c.mode);
        r.host_option_valid = 1;
        r.host_option = 0x11;
        if (c.hw_debug >= 0) {
            r.hw_debug_valid = 1;
            r.hw_debug = (uint8_t)c.hw_debug;
        }
        EXPECT_EQ(req(ZEPH_WLFW_WLAN_MODE_V01, r), 0);
        if (c.error == 0) {
            expect_ok(last_result());
            EXPECT_EQ(plat_ctx.host_option, 0x11u);
        } else {
            expect_err(last_result(), c.error);
            EXPECT_EQ(plat_ctx.host_option, 0x77u) << "a refused request changes nothing";
            EXPECT_EQ(plat_ctx.cal_variant, 0x66u);
            EXPECT_TRUE(g_calls.sigs.empty());
        }
        EXPECT_EQ(platform_get_fw_mode(), c.fw_after);
        EXPECT_EQ(plat_ctx.svc_state, c.state_after);
        EXPECT_EQ(g_calls.init, c.inits);
        EXPECT_EQ(g_calls.deinit, 0);
        if (c.inits != 0) {
            EXPECT_EQ(g_calls.init_arg, c.hw_debug > 0 ? c.hw_debug : 0);
        }
    }
}

TEST_F(ZephPlatform, ModeOffDeinitsAndStopsTheService)
{
    EXPECT_EQ(saved_ops_.raise_sig, &cmnos_thread_signal_raise32) << "the image raises the platform thread's bit";
    platform_set_fw_mode(0);
    plat_ctx.svc_state = 14;
    EXPECT_EQ(req(ZEPH_WLFW_WLAN_MODE_V01, mode_req(4)), 0);
    expect_ok(last_result());
    EXPECT_EQ(g_calls.deinit, 1);
    EXPECT_EQ(g_calls.init, 0);
    EXPECT_EQ(platform_get_fw_mode(), 4);
    EXPECT_EQ(plat_ctx.svc_state, 16);
    ASSERT_EQ(g_calls.sigs.size(), 1u);
    EXPECT_EQ(g_calls.sigs[0], PLAT_SIG_SVC_STOP);
    for (uint32_t i = 0; i < wlfw_sent_count(); i++)
        EXPECT_NE(wlfw_sent_get(i)->msg_id, (uint32_t)ZEPH_WLFW_FW_STATUS_IND_V01) << "mode off sends no status";

    /* Off again: the mode is the current one. */
    g_calls = mode_calls{};
    plat_ctx.svc_state = 14;
    EXPECT_EQ(req(ZEPH_WLFW_WLAN_MODE_V01, mode_req(4)), 0);
    expect_err(last_result(), 48);
    EXPECT_EQ(g_calls.deinit, 0);
}

TEST_F(ZephPlatform, KindsZeroAndThreeSendNoSignalNorStatus)
{
    plat_ctx.kind = PLAT_KIND_0;
    platform_set_fw_mode(0);
    plat_ctx.svc_state = 12;
    EXPECT_EQ(req(ZEPH_WLFW_WLAN_MODE_V01, mode_req(4)), 0);
    EXPECT_EQ(plat_ctx.svc_state, 12);
    EXPECT_TRUE(g_calls.sigs.empty());
}

/* ---- capability -------------------------------------------------------------------- */

TEST_F(ZephPlatform, CapabilityIsBuiltOnceAndRepeatedByteForByte)
{
    wlfw_empty_msg e = {};
    plat_ctx.svc_state = 6;
    memset(plat_ctx.phyrf_enable, 0, sizeof(plat_ctx.phyrf_enable));
    ASSERT_EQ(req(ZEPH_WLFW_CAP_V01, e), 0);
    std::vector<uint8_t> first = last_resp_bytes();
    ASSERT_EQ(first.size(), sizeof(wlfw_cap_resp_msg));
    EXPECT_EQ(plat_ctx.svc_state, 7);

    wlfw_cap_resp_msg c;
    memcpy(&c, first.data(), sizeof(c));
    expect_ok(c.resp);
    EXPECT_TRUE(c.chip_info_valid);
    EXPECT_EQ(c.chip_info.chip_id, 0u);
    EXPECT_EQ(c.chip_info.chip_family, 11u);
    EXPECT_EQ(c.board_info.board_id, 0xFFFFFFFFu);
    EXPECT_TRUE(c.soc_info_valid);
    EXPECT_EQ(c.fw_version_info.fw_version, 0x140C864Bu);
    std::string stamp = c.fw_version_info.fw_build_timestamp;   /* "Mmm dd yyyy hh:mm:ss" */
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_EQ(stamp[11], ' ');
    EXPECT_EQ(stamp[14], ':');
    EXPECT_EQ(stamp[17], ':');
    EXPECT_EQ(std::string(c.fw_build_id), std::string(image_version_string).substr(0, 127));
    EXPECT_TRUE(c.num_macs_valid);
    EXPECT_EQ(c.num_macs, 1);
    EXPECT_TRUE(c.dev_mem_info_valid);
    EXPECT_EQ(c.dev_mem_info[0].start, 0x10A000u);
    EXPECT_EQ(c.dev_mem_info[0].size, 0x2000u);
    EXPECT_EQ(c.dev_mem_info[1].start, 0u);
    EXPECT_EQ(c.bdf_dnld_method, 1u);
    EXPECT_TRUE(c.ol_cpr_cfg_valid && c.regdb_mandatory_valid && c.regdb_support_valid);
    EXPECT_FALSE(c.voltage_mv_valid || c.fw_caps_valid || c.pmu_cfg_valid || c.chain_cap_valid ||
                 c.hwid_bitmap_valid || c.foundry_name_valid);

    /* A refusal in between leaves the stored answer alone. */
    plat_ctx.svc_state = 0;
    ASSERT_EQ(req(ZEPH_WLFW_CAP_V01, e), 0);
    expect_err(last_result(), 90);
    ASSERT_EQ(req(ZEPH_WLFW_CAP_V01, nullptr, 0), 0);
    expect_err(last_result(), 90); /* the state is checked first */

    plat_ctx.svc_state = 9;
    ASSERT_EQ(req(ZEPH_WLFW_CAP_V01, e), 0);
    EXPECT_EQ(last_resp_bytes(), first);
    EXPECT_EQ(plat_ctx.svc_state, 9) << "only state 6 moves to 7";
}

TEST_F(ZephPlatform, PhyCapAnswersAndSetsTheEnableFlags)
{
    memset(plat_ctx.phyrf_enable, 0, sizeof(plat_ctx.phyrf_enable));
    plat_ctx.phyrf_enable[1] = 5;
    wlfw_empty_msg e = {};
    ASSERT_EQ(req(ZEPH_WLFW_PHY_CAP_V01, e), 0);
    wlfw_phy_cap_resp_msg p;
    std::vector<uint8_t> b = last_resp_bytes();
    ASSERT_EQ(b.size(), sizeof(p));
    memcpy(&p, b.data(), sizeof(p));
    expect_ok(p.resp);
    EXPECT_TRUE(p.num_phy_valid);
    EXPECT_EQ(p.num_phy, 1);
    EXPECT_TRUE(p.opt_13_valid);
    EXPECT_EQ(p.opt_13, 1);
    EXPECT_FALSE(p.board_id_valid);
    EXPECT_EQ(plat_ctx.phyrf_enable[0], 1);
    EXPECT_EQ(plat_ctx.phyrf_enable[1], 5) << "a flag already set stays";
    EXPECT_EQ(plat_ctx.phyrf_enable[2], 1);
}

/* ---- WLAN configuration -------------------------------------------------------------- */

class ZephPlatformCfg : public ZephPlatform {
protected:
    void TearDown() override
    {
        plat_ce_defaults_set();
        ZephPlatform::TearDown();
    }
    static wlfw_wlan_cfg_req_msg *cfg()
    {
        static wlfw_wlan_cfg_req_msg r;
        memset(&r, 0, sizeof(r));
        r.tgt_cfg_valid = 1;
        r.svc_cfg_valid = 1;
        return &r;
    }
};

TEST_F(ZephPlatformCfg, RefusedPipeKeepsThePreviousConfiguration)
{
    plat_ctx.svc_state = 11;
    wlfw_wlan_cfg_req_msg *r = cfg();
    r->tgt_cfg_len = 3;
    r->tgt_cfg[0] = {0, 2, 32, 2048, 0};
    r->tgt_cfg[1] = {1, 1, 32, 2048, 0};
    r->tgt_cfg[2] = {2, 1, 64, 2048, 4};
    r->svc_cfg_len = 2;
    r->svc_cfg[0] = {3, 2, 0};
    r->svc_cfg[1] = {3, 1, 1};
    ASSERT_EQ(req(ZEPH_WLFW_WLAN_CFG_V01, r, sizeof(*r)), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.svc_state, 13);
    EXPECT_EQ(plat_ctx.progress.cfg_word, 14u);
    EXPECT_EQ(plat_ce_pipe_cfg_get(2)->nentries, 64u);
    EXPECT_EQ(plat_ce_pipe_cfg_get(2)->flags & 4u, 4u);
    EXPECT_EQ(plat_ce_pipe_cfg_get(3)->dir, 0u) << "pipe 3 was not in the request";
    EXPECT_EQ(plat_ce_svc_map_get(1)->service_id, 3u);
    plat_ce_pipe_cfg before[PLAT_CE_PIPES];
    for (uint32_t p = 0; p < PLAT_CE_PIPES; p++)
        before[p] = *plat_ce_pipe_cfg_get(p);

    plat_ctx.svc_state = 12;
    r = cfg();
    r->tgt_cfg_len = 2;
    r->tgt_cfg[0] = {3, 2, 16, 512, 0};
    r->tgt_cfg[1] = {12, 2, 16, 512, 0};
    r->svc_cfg_len = 1;
    r->svc_cfg[0] = {0x100, 2, 3};
    ASSERT_EQ(req(ZEPH_WLFW_WLAN_CFG_V01, r, sizeof(*r)), 0);
    expect_err(last_result(), 48);
    EXPECT_EQ(plat_ctx.progress.cfg_word, 11u);
    for (uint32_t p = 0; p < PLAT_CE_PIPES; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(memcmp(plat_ce_pipe_cfg_get(p), &before[p], sizeof(before[p])), 0);
    }
    EXPECT_EQ(plat_ce_svc_map_get(0)->service_id, 3u) << "the earlier service map stays";

    /* A bad service-map pipe is refused the same way. */
    plat_ctx.svc_state = 11;
    r = cfg();
    r->svc_cfg_len = 1;
    r->svc_cfg[0] = {0x100, 2, 12};
    ASSERT_EQ(req(ZEPH_WLFW_WLAN_CFG_V01, r, sizeof(*r)), 0);
    expect_err(last_result(), 48);
    EXPECT_EQ(plat_ctx.progress.cfg_word, 9u);
}

TEST_F(ZephPlatformCfg, StateAndMissingListsAreRefused)
{
    plat_ctx.svc_state = 0;
    wlfw_wlan_cfg_req_msg *r = cfg();
    ASSERT_EQ(req(ZEPH_WLFW_WLAN_CFG_V01, r, sizeof(*r)), 0);
    expect_err(last_result(), 90);
    EXPECT_EQ(plat_ctx.progress.cfg_word, 2u);

    plat_ctx.svc_state = 11;
    r = cfg();
    r->svc_cfg_valid = 0;
    ASSERT_EQ(req(ZEPH_WLFW_WLAN_CFG_V01, r, sizeof(*r)), 0);
    expect_err(last_result(), 48);
    EXPECT_EQ(plat_ctx.progress.cfg_word, 4u);
    EXPECT_EQ(plat_ctx.svc_state, 13) << "the state check had already passed";
}

/* ---- file transfer ------------------------------------------------------------------ */

uint32_t g_reader_calls;
uint32_t chunk_reader(uint8_t *buf, uint32_t *out_len, uint32_t cap)
{
    g_reader_calls++;
    uint32_t n = cap < 5000 ? cap : 5000;
    memset(buf, (int)(0x40 + g_reader_calls), n);
    *out_len = n;
    return 1;
}

wlfw_file_data_resp_msg *file_resp()
{
    static wlfw_file_data_resp_msg r;
    uint32_t len = 0;
    const uint8_t *p = wlfw_last_resp(&len);
    memset(&r, 0, sizeof(r));
    memcpy(&r, p, len < sizeof(r) ? len : sizeof(r));
    return &r;
}

TEST_F(ZephPlatform, FileSaveAnnouncesTheFileAndRefusesASecond)
{
    /* A client that asked for file-save indications; the framework does not
     * know it here, so the indication fails and the transfer ends. */
    EXPECT_NE(wlfw_file_save("etb_soc0_with_a_long_name.bin", chunk_reader, 100), 0);
    bool seen = false;
    for (uint32_t i = 0; i < wlfw_sent_count(); i++) {
        const wlfw_sent_rec *s = wlfw_sent_get(i);
        if (s->msg_id != ZEPH_WLFW_FILE_SAVE_IND_V01)
            continue;
        seen = true;
        wlfw_file_save_ind_msg ind;
        memcpy(&ind, s->head, sizeof(ind.source) + sizeof(ind.total_size));
        EXPECT_EQ(ind.source, 1u);
        EXPECT_EQ(ind.total_size, 100u);
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(g_zeph_plat_svc.file.active, 0u) << "nobody heard of the file";

    /* While a transfer runs a second one is refused. */
    g_zeph_plat_svc.file = {1, chunk_reader, 0, 100, 100};
    EXPECT_EQ(wlfw_file_save("x", chunk_reader, 10), 2);
    EXPECT_EQ(g_zeph_plat_svc.file.total_size, 100u);
}

TEST_F(ZephPlatform, FileDataFollowsTheSegmentIds)
{
    g_reader_calls = 0;
    g_zeph_plat_svc.file = {1, chunk_reader, 0, 12000, 12000};
    wlfw_file_data_req_msg r = {0};
    ASSERT_EQ(req(ZEPH_WLFW_FILE_DATA_V01, r), 0);
    wlfw_file_data_resp_msg *d = file_resp();
    expect_ok(d->resp);
    EXPECT_EQ(d->total_size, 12000u);
    EXPECT_EQ(d->seg_id, 0u);
    EXPECT_EQ(d->data_len, 5000u);
    EXPECT_EQ(d->data[4999], 0x41);
    EXPECT_TRUE(d->end_valid);
    EXPECT_EQ(d->end, 0);

    r.seg_id = 1;
    ASSERT_EQ(req(ZEPH_WLFW_FILE_DATA_V01, r), 0);
    EXPECT_EQ(file_resp()->end, 0);
    r.seg_id = 2;
    ASSERT_EQ(req(ZEPH_WLFW_FILE_DATA_V01, r), 0);
    d = file_resp();
    EXPECT_EQ(d->data_len, 2000u) << "never more than the file holds";
    EXPECT_EQ(d->end, 1);
    EXPECT_EQ(g_zeph_plat_svc.file.active, 0u);

    /* After the end every request is refused. */
    r.seg_id = 3;
    ASSERT_EQ(req(ZEPH_WLFW_FILE_DATA_V01, r), 0);
    expect_err(last_result(), 48);
}

TEST_F(ZephPlatform, WrongSegmentIdAbortsTheTransfer)
{
    g_reader_calls = 0;
    g_zeph_plat_svc.file = {1, chunk_reader, 0, 12000, 12000};
    wlfw_file_data_req_msg r = {0};
    ASSERT_EQ(req(ZEPH_WLFW_FILE_DATA_V01, r), 0);
    r.seg_id = 5;
    ASSERT_EQ(req(ZEPH_WLFW_FILE_DATA_V01, r), 0);
    expect_err(last_result(), 48);
    EXPECT_EQ(g_zeph_plat_svc.file.active, 0u);
    r.seg_id = 1;
    ASSERT_EQ(req(ZEPH_WLFW_FILE_DATA_V01, r), 0);
    expect_err(last_result(), 48); /* the aborted transfer does not resume */
    EXPECT_EQ(g_reader_calls, 1u);
}

/* ---- small requests ----------------------------------------------------------------- */

TEST_F(ZephPlatform, MacAddressCases)
{
    wlfw_mac_addr_req_msg r = {};
    /* An enquiry before any address: result 0 with error 53. */
    ASSERT_EQ(req(ZEPH_WLFW_MAC_ADDR_V01, r), 0);
    EXPECT_EQ(last_result().result, 0u);
    EXPECT_EQ(last_result().error, 53u);

    /* Bytes without the valid flag are not taken, but answered. */
    r.mac_addr[5] = 9;
    ASSERT_EQ(req(ZEPH_WLFW_MAC_ADDR_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(g_zeph_plat_svc.mac_addr_valid, 0);

    const uint8_t mac[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
    r.mac_addr_valid = 1;
    memcpy(r.mac_addr, mac, 6);
    ASSERT_EQ(req(ZEPH_WLFW_MAC_ADDR_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(memcmp(g_zeph_plat_svc.mac_addr, mac, 6), 0);

    wlfw_mac_addr_req_msg enq = {};
    ASSERT_EQ(req(ZEPH_WLFW_MAC_ADDR_V01, enq), 0);
    expect_ok(last_result()); /* an address is known now */
}

TEST_F(ZephPlatform, ShutdownSetsThePlatformStateOnlyWithItsTlv)
{
    plat_ctx.plat_state = PLAT_STATE_UP;
    wlfw_shutdown_req_msg r = {0, 1};
    ASSERT_EQ(req(ZEPH_WLFW_SHUTDOWN_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.plat_state, PLAT_STATE_UP);
    r.value_valid = 1;
    ASSERT_EQ(req(ZEPH_WLFW_SHUTDOWN_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.plat_state, PLAT_STATE_SHUTDOWN);
}

TEST_F(ZephPlatform, RestartLevelIsStored)
{
    plat_ctx.restart_level = 0;
    wlfw_restart_level_req_msg r = {0, 3};
    ASSERT_EQ(req(ZEPH_WLFW_RESTART_LEVEL_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.restart_level, 0u) << "without TLV 0x10 nothing is stored";
    r.value_valid = 1;
    ASSERT_EQ(req(ZEPH_WLFW_RESTART_LEVEL_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.restart_level, 3u);
}

TEST_F(ZephPlatform, SocWakeIs94AndPowerSaveIsNotAnswered)
{
    wlfw_u32_opt_req_msg r = {1, 1};
    ASSERT_EQ(req(ZEPH_WLFW_SOC_WAKE_V01, r), 0);
    expect_err(last_result(), 94);
    wlfw_sent_clear();
    ASSERT_EQ(req(ZEPH_WLFW_POWER_SAVE_V01, r), 0);
    wlfw_u32_req_msg t = {2};
    ASSERT_EQ(req(ZEPH_WLFW_THERMAL_MITIGATION_V01, t), 0);
    EXPECT_EQ(wlfw_sent_count(), 0u);
    EXPECT_EQ(hist().result, 0u);
}

TEST_F(ZephPlatform, IniRequestSetsTheLogSwitchOnOtherKinds)
{
    wlfw_ini_req_msg r = {1, 1};
    plat_ctx.fwlog_disable = 7;
    ASSERT_EQ(req(ZEPH_WLFW_INI_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(plat_ctx.fwlog_disable, 7) << "kind 2 only logs";
    plat_ctx.kind = PLAT_KIND_1;
    ASSERT_EQ(req(ZEPH_WLFW_INI_V01, r), 0);
    EXPECT_EQ(plat_ctx.fwlog_disable, 0);
    r.value = 0;
    ASSERT_EQ(req(ZEPH_WLFW_INI_V01, r), 0);
    EXPECT_EQ(plat_ctx.fwlog_disable, 1);
}

TEST_F(ZephPlatform, CallStatusWithoutWlanThreadsIsRefused)
{
    wlfw_wfc_call_status_req_msg r = {};
    r.status_valid = 1;
    r.status = 1;
    ASSERT_EQ(req(ZEPH_WLFW_WFC_CALL_STATUS_V01, r), 0);
    expect_err(last_result(), 90);
}

TEST_F(ZephPlatform, M3InfoIsStoredInItsStates)
{
    wlfw_m3_info_req_msg r = {0x12345000, 0x40000};
    plat_ctx.svc_state = 0;
    g_zeph_plat_svc.m3_addr = 0;
    ASSERT_EQ(req(ZEPH_WLFW_M3_INFO_V01, r), 0);
    expect_err(last_result(), 90);
    EXPECT_EQ(g_zeph_plat_svc.m3_addr, 0u);
    plat_ctx.svc_state = 8;
    plat_ctx.m3_received = 0;
    ASSERT_EQ(req(ZEPH_WLFW_M3_INFO_V01, r), 0);
    expect_ok(last_result());
    EXPECT_EQ(g_zeph_plat_svc.m3_addr, 0x12345000u);
    EXPECT_EQ(g_zeph_plat_svc.m3_size, 0x40000u);
    EXPECT_EQ(plat_ctx.m3_received, 1u);
    EXPECT_EQ(plat_ctx.svc_state, 9);
}

}  // namespace
