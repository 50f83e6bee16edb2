/*
 * The firmware service's state machine and event history.
 *
 * Each row of the state table is a case {state, platform kind, message,
 * argument, flags before} -> {allowed, new state, flag set, refusal text
 * and its values}; the init-done row's flag conditions and the history
 * ring get tests of their own.  The tests call the check directly, as the
 * handlers and indication senders do.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_bdf_and_cal_testing.h"
#include "platform/platform_ctx.h"
#include "platform/service/zeph_platform.h"
#include "tests/platform/service/zeph_plat_test_util.h"

using zeph_test::log_line;
using zeph_test::log_mark;
using zeph_test::logs_since;

namespace {

constexpr uint32_t NONE = ZEPH_PLAT_STATE_ARG_NONE;
const std::string kPrefix = "zeph_plat_check_state";

const char *const T_FW_READY =
    "zeph_plat_check_state: error - Try to send FW Ready ind at wrong mode 0x%x and wrong state %d";
const char *const T_MODE = "zeph_plat_check_state: error - received MODE REQ w/ mode = 0x%x at wrong state %d";
const char *const T_CFG = "zeph_plat_check_state: error - received CFG REQ at wrong state %d";
const char *const T_CAP = "zeph_plat_check_state: error - received CAPABILITY REQ at wrong state %d";
const char *const T_BDF = "zeph_plat_check_state: error - received BDF DOWNLOAD REQ at wrong state %d";
const char *const T_REPORT = "zeph_plat_check_state: error - received CAL_REPORT REQ at wrong state %d";
const char *const T_MSA_IND = "zeph_plat_check_state: error - sending MSA READY IND at wrong state %d";
const char *const T_MSA_INFO = "zeph_plat_check_state: error - received MSA INFO REQ at wrong state %d";
const char *const T_MSA_READY = "zeph_plat_check_state: error - received MSA READY REQ at wrong state %d";
const char *const T_HOST_CAP = "zeph_plat_check_state: error - received HOST_CAP_REQ at wrong state %d";
const char *const T_MEM_REQ =
    "zeph_plat_check_state: WARNING: wrong state to send remote ddr mem cfg indication, state = %d";
const char *const T_MEM_SEQ = "zeph_plat_check_state: ERROR: wrong state %d to receive msg_id 0x%x";
const char *const T_INIT_DONE = "zeph_plat_check_state: error - send FW INIT Done at wrong state %d";
const char *const T_M3 = "zeph_plat_check_state: error - received M3_INFO REQ at wrong state %d";
const char *const T_CAL_DONE_0 = "zeph_plat_check_state: error - Try to send CAL Done Ind at wrong state %d";
const char *const T_CAL_DONE =
    "zeph_plat_check_state: error - Try to send Cal Done Ind at wrong mode 0x%x and wrong state %d";
const char *const T_SOC_WAKE = "zeph_plat_check_state: error - Try to send SOC WAKE at wrong state %d";
const char *const T_AUX = "zeph_plat_check_state: error - received AUX_UC_INFO REQ at wrong state %d";
const char *const T_TME = "zeph_plat_check_state: error - received TME_LITE_INFO_REQ at wrong state %d";

enum flag_id { F_NONE, F_BDF, F_M3, F_REPORT, F_HOST_CAP, F_TME };

uint32_t *flag_word(flag_id f)
{
    switch (f) {
    case F_BDF: return &plat_ctx.bdf_flag;
    case F_M3: return &plat_ctx.m3_flag;
    case F_REPORT: return &plat_ctx.report_flag;
    case F_HOST_CAP: return &plat_ctx.host_cap_flag;
    case F_TME: return &plat_ctx.tme_flag;
    default: return nullptr;
    }
}

void clear_flags()
{
    plat_ctx.bdf_flag = 0;
    plat_ctx.m3_flag = 0;
    plat_ctx.m3_received = 0;
    plat_ctx.report_flag = 0;
    plat_ctx.host_cap_flag = 0;
    plat_ctx.tme_flag = 0;
    plat_ctx.special_client = 0;
}

struct state_case {
    uint8_t state;
    uint8_t kind;
    uint32_t msg;
    uint32_t arg;
    bool allowed;
    uint8_t next;
    flag_id flag;       /* set by the check (F_NONE: no flag expected) */
    const char *text;   /* refusal text, or null for no refusal log */
    std::vector<uint32_t> args;
};

std::ostream &operator<<(std::ostream &os, const state_case &c)
{
    return os << "state " << (int)c.state << " kind " << (int)c.kind << " msg 0x" << std::hex << c.msg
              << " arg 0x" << c.arg << std::dec;
}

class StateTable : public ::testing::TestWithParam<state_case> {
protected:
    zeph_test::plat_ctx_guard guard_;
};

TEST_P(StateTable, Row)
{
    const state_case &c = GetParam();
    clear_flags();
    plat_ctx.kind = c.kind;
    plat_ctx.svc_state = c.state;
    uint32_t mark = log_mark();

    int rc = zeph_plat_check_state(c.msg, c.arg);

    EXPECT_EQ(rc, c.allowed ? 0 : -1);
    EXPECT_EQ(plat_ctx.svc_state, c.next);
    for (flag_id f : {F_BDF, F_M3, F_REPORT, F_HOST_CAP, F_TME}) {
        /* 0x25 of kind 0 also sets the M3 flag; its own cases check that. */
        if (c.msg == ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01 && f == F_M3)
            continue;
        EXPECT_EQ(*flag_word(f), f == c.flag ? 1u : 0u) << "flag " << f;
    }
    auto logs = logs_since(mark, kPrefix);
    if (c.text == nullptr) {
        EXPECT_TRUE(logs.empty()) << logs.front().fmt;
        return;
    }
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fmt, c.text);
    EXPECT_EQ(logs[0].args, c.args);
}

const state_case k_cases[] = {
    /* 0x21 FW ready */
    {5, 2, 0x21, NONE, false, 5, F_NONE, T_FW_READY, {NONE, 5}},
    {14, 2, 0x21, NONE, true, 12, F_NONE, nullptr, {}},
    {3, 0, 0x21, NONE, true, 12, F_NONE, nullptr, {}},
    {3, 3, 0x21, NONE, true, 12, F_NONE, nullptr, {}},
    {12, 1, 0x21, NONE, false, 12, F_NONE, T_FW_READY, {NONE, 12}},
    /* 0x22 mode request, by mode */
    {0, 2, 0x22, 0, false, 0, F_NONE, T_MODE, {0, 0}},
    {13, 2, 0x22, 0, true, 14, F_NONE, nullptr, {}},
    {13, 2, 0x22, 1, true, 14, F_NONE, nullptr, {}},
    {12, 2, 0x22, 2, false, 12, F_NONE, T_MODE, {2, 12}},
    {0, 2, 0x22, 3, true, 14, F_NONE, nullptr, {}},
    {9, 2, 0x22, 5, true, 14, F_NONE, nullptr, {}},
    {1, 2, 0x22, 6, true, 14, F_NONE, nullptr, {}},
    {12, 2, 0x22, 4, true, 15, F_NONE, nullptr, {}},
    {14, 2, 0x22, 4, true, 15, F_NONE, nullptr, {}},
    {13, 2, 0x22, 4, false, 13, F_NONE, T_MODE, {4, 13}},
    {11, 2, 0x22, 7, true, 14, F_NONE, nullptr, {}},
    {13, 2, 0x22, 7, false, 13, F_NONE, T_MODE, {7, 13}},
    {5, 2, 0x22, 8, true, 5, F_NONE, nullptr, {}},
    {5, 2, 0x22, NONE, true, 5, F_NONE, nullptr, {}},
    /* 0x23 configuration */
    {11, 2, 0x23, NONE, true, 13, F_NONE, nullptr, {}},
    {12, 2, 0x23, NONE, true, 13, F_NONE, nullptr, {}},
    {13, 2, 0x23, NONE, false, 13, F_NONE, T_CFG, {13}},
    /* 0x24 capability: by kind */
    {1, 0, 0x24, NONE, false, 1, F_NONE, T_CAP, {1}},
    {2, 0, 0x24, NONE, true, 7, F_NONE, nullptr, {}},
    {6, 0, 0x24, NONE, true, 7, F_NONE, nullptr, {}},
    {9, 0, 0x24, NONE, true, 9, F_NONE, nullptr, {}},
    {2, 3, 0x24, NONE, false, 2, F_NONE, nullptr, {}},   /* kind 3: diag message only */
    {3, 3, 0x24, NONE, true, 7, F_NONE, nullptr, {}},
    {12, 3, 0x24, NONE, true, 7, F_NONE, nullptr, {}},
    {5, 2, 0x24, NONE, false, 5, F_NONE, T_CAP, {5}},
    {6, 2, 0x24, NONE, true, 7, F_NONE, nullptr, {}},
    {9, 2, 0x24, NONE, true, 9, F_NONE, nullptr, {}},
    {6, 1, 0x24, NONE, true, 7, F_NONE, nullptr, {}},
    /* 0x25 board data */
    {7, 2, 0x25, NONE, true, 9, F_BDF, nullptr, {}},
    {8, 2, 0x25, NONE, true, 9, F_BDF, nullptr, {}},
    {9, 2, 0x25, NONE, true, 9, F_BDF, nullptr, {}},
    {18, 2, 0x25, NONE, true, 9, F_BDF, nullptr, {}},
    {10, 2, 0x25, NONE, false, 10, F_NONE, T_BDF, {10}},
    {6, 0, 0x25, NONE, false, 6, F_NONE, T_BDF, {6}},
    /* 0x26 calibration report */
    {7, 2, 0x26, NONE, true, 9, F_REPORT, nullptr, {}},
    {9, 2, 0x26, NONE, true, 9, F_REPORT, nullptr, {}},
    {6, 2, 0x26, NONE, false, 6, F_NONE, T_REPORT, {6}},
    {10, 2, 0x26, NONE, false, 10, F_NONE, T_REPORT, {10}},
    /* MSA rows, asked for by no handler of this image */
    {2, 2, 0x2B, NONE, true, 6, F_NONE, nullptr, {}},
    {3, 2, 0x2B, NONE, false, 3, F_NONE, T_MSA_IND, {3}},
    {0, 2, 0x2D, NONE, true, 1, F_NONE, nullptr, {}},
    {3, 2, 0x2D, NONE, true, 1, F_NONE, nullptr, {}},
    {4, 2, 0x2D, NONE, true, 1, F_NONE, nullptr, {}},
    {2, 2, 0x2D, NONE, false, 2, F_NONE, T_MSA_INFO, {2}},
    {1, 2, 0x2E, NONE, true, 2, F_NONE, nullptr, {}},
    {0, 2, 0x2E, NONE, false, 0, F_NONE, T_MSA_READY, {0}},
    /* 0x34 host capability */
    {0, 2, 0x34, NONE, true, 3, F_HOST_CAP, nullptr, {}},
    {3, 2, 0x34, NONE, false, 3, F_NONE, T_HOST_CAP, {3}},
    /* the memory sequence */
    {3, 2, 0x35, NONE, true, 4, F_NONE, nullptr, {}},
    {4, 2, 0x35, NONE, true, 4, F_NONE, nullptr, {}},
    {5, 2, 0x35, NONE, false, 5, F_NONE, T_MEM_REQ, {5}},
    {4, 2, 0x36, NONE, true, 5, F_NONE, nullptr, {}},
    {5, 2, 0x36, NONE, false, 5, F_NONE, T_MEM_SEQ, {5, 0x36}},
    {5, 2, 0x37, NONE, true, 6, F_NONE, nullptr, {}},
    {4, 2, 0x37, NONE, false, 4, F_NONE, T_MEM_SEQ, {4, 0x37}},
    /* 0x3C M3 information */
    {7, 2, 0x3C, NONE, true, 9, F_M3, nullptr, {}},
    {9, 2, 0x3C, NONE, true, 9, F_M3, nullptr, {}},
    {10, 2, 0x3C, NONE, false, 10, F_NONE, T_M3, {10}},
    /* 0x3E calibration done: never moves the state */
    {12, 0, 0x3E, NONE, true, 12, F_NONE, nullptr, {}},
    {14, 0, 0x3E, NONE, false, 14, F_NONE, T_CAL_DONE_0, {14}},
    {14, 2, 0x3E, NONE, true, 14, F_NONE, nullptr, {}},
    {12, 2, 0x3E, NONE, false, 12, F_NONE, T_CAL_DONE, {NONE, 12}},
    /* 0x4C device information: the refusal is a diag message */
    {7, 2, 0x4C, NONE, true, 8, F_NONE, nullptr, {}},
    {6, 2, 0x4C, NONE, false, 6, F_NONE, nullptr, {}},
    /* 0x4F, 0x50 */
    {14, 3, 0x4F, NONE, true, 14, F_NONE, nullptr, {}},
    {13, 3, 0x50, NONE, false, 13, F_NONE, T_SOC_WAKE, {13}},
    {14, 2, 0x4F, NONE, false, 14, F_NONE, nullptr, {}},
    /* 0x5A, 0x5B */
    {9, 2, 0x5A, NONE, true, 9, F_NONE, nullptr, {}},
    {8, 2, 0x5A, NONE, false, 8, F_NONE, T_AUX, {8}},
    {7, 2, 0x5B, NONE, true, 18, F_TME, nullptr, {}},
    {8, 2, 0x5B, NONE, false, 8, F_NONE, T_TME, {8}},
    /* rows not in the table: allowed, state untouched */
    {0, 2, 0x20, NONE, true, 0, F_NONE, nullptr, {}},
    {13, 2, 0x20, NONE, true, 13, F_NONE, nullptr, {}},
    {5, 2, 0x42, NONE, true, 5, F_NONE, nullptr, {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, StateTable, ::testing::ValuesIn(k_cases));

class ZephPlatState : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_flags();
        plat_ctx.kind = PLAT_KIND_2;
        plat_ctx.svc_state = 0;
    }
    void TearDown() override
    {
        platform_bdf_cal_reset();
        zeph_plat_host_num_clients_set(0);
        wlfw_sent_clear();
    }

    /* A board-data download of n bytes, so that the platform's board-data
     * size is n. */
    void bdf_of_size(uint32_t n)
    {
        platform_bdf_slot_region_set(platform_bdf_type_to_slot(0), (uint32_t)(uintptr_t)buf_, sizeof(buf_));
        auto r = std::make_unique<wlfw_bdf_download_req_msg>();
        memset(r.get(), 0, sizeof(*r));
        r->file_id = 1;
        r->bdf_type_valid = 1;
        r->seg_id_valid = 1;
        r->data_valid = 1;
        r->data_len = n;
        r->end_valid = 1;
        r->end = 1;
        uint8_t saved = plat_ctx.svc_state;
        platform_proc_bdf_download_req(1, r.get());
        plat_ctx.svc_state = saved;   /* the download tries init done itself */
        ASSERT_EQ(platform_bdf_size_get(), n);
    }
    /* Everything init done waits for. */
    void ready_for_init_done()
    {
        bdf_of_size(16);
        plat_ctx.svc_state = 9;
        plat_ctx.bdf_flag = 1;
        plat_ctx.m3_flag = 1;
        plat_ctx.m3_received = 1;
        zeph_plat_host_num_clients_set(1);
    }

    zeph_test::plat_ctx_guard guard_;
    alignas(32) uint8_t buf_[256] = {};
};

TEST_F(ZephPlatState, ModeZeroInStateZeroIsRefusedWithTheModeAndState)
{
    uint32_t mark = log_mark();
    EXPECT_EQ(zeph_plat_check_state(ZEPH_WLFW_WLAN_MODE_V01, 0), -1);
    EXPECT_EQ(plat_ctx.svc_state, 0);
    auto logs = logs_since(mark, kPrefix);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fmt, "zeph_plat_check_state: error - received MODE REQ w/ mode = 0x%x at wrong state %d");
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 0}));
}

TEST_F(ZephPlatState, BoardDataOfKindZeroSetsTheM3FlagAllowedOrNot)
{
    for (uint8_t st : {6, 7}) {
        plat_ctx.kind = PLAT_KIND_0;
        plat_ctx.svc_state = st;
        plat_ctx.m3_flag = 0;
        zeph_plat_check_state_msg(ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01);
        EXPECT_EQ(plat_ctx.m3_flag, 1u) << "state " << (int)st;
    }
    for (uint8_t kind : {1, 2, 3}) {
        plat_ctx.kind = kind;
        plat_ctx.svc_state = 7;
        plat_ctx.m3_flag = 0;
        EXPECT_EQ(zeph_plat_check_state_msg(ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01), 0);
        EXPECT_EQ(plat_ctx.m3_flag, 0u) << "kind " << (int)kind;
    }
}

TEST_F(ZephPlatState, InitDoneWithEverythingThereMovesToEleven)
{
    ready_for_init_done();
    uint32_t mark = log_mark();
    EXPECT_EQ(zeph_plat_check_state_msg(ZEPH_WLFW_FW_INIT_DONE_IND_V01), 0);
    EXPECT_EQ(plat_ctx.svc_state, 11);
    EXPECT_TRUE(logs_since(mark, kPrefix).empty());
}

TEST_F(ZephPlatState, InitDoneMissingAnyFlagIsRefusedSilently)
{
    struct missing {
        const char *what;
        void (*clear)();
    };
    const missing cases[] = {
        {"board-data flag", [] { plat_ctx.bdf_flag = 0; }},
        {"M3 flag", [] { plat_ctx.m3_flag = 0; }},
        {"M3 received", [] { plat_ctx.m3_received = 0; }},
        {"board-data size", [] { platform_bdf_cal_reset(); }},
    };
    for (const auto &m : cases) {
        ready_for_init_done();
        m.clear();
        uint32_t mark = log_mark();
        EXPECT_EQ(zeph_plat_check_state_msg(ZEPH_WLFW_FW_INIT_DONE_IND_V01), -1) << m.what;
        EXPECT_EQ(plat_ctx.svc_state, 9) << m.what;
        EXPECT_TRUE(logs_since(mark, kPrefix).empty()) << m.what;
    }
}

TEST_F(ZephPlatState, InitDoneWaitsForTheReportOnlyWithTheSpecialClientOrTwoClients)
{
    struct row {
        uint32_t special, num_clients, report;
        int expect;
    };
    const row rows[] = {
        {0, 1, 0, 0}, {1, 1, 0, -1}, {1, 1, 1, 0}, {0, 2, 0, -1}, {0, 2, 1, 0}, {0, 3, 0, 0},
    };
    for (const auto &r : rows) {
        ready_for_init_done();
        plat_ctx.special_client = r.special;
        zeph_plat_host_num_clients_set(r.num_clients);
        plat_ctx.report_flag = r.report;
        EXPECT_EQ(zeph_plat_check_state_msg(ZEPH_WLFW_FW_INIT_DONE_IND_V01), r.expect)
            << "special " << r.special << " clients " << r.num_clients << " report " << r.report;
        EXPECT_EQ(plat_ctx.svc_state, r.expect == 0 ? 11 : 9);
    }
}

TEST_F(ZephPlatState, InitDoneInAnotherStateLogsTheState)
{
    ready_for_init_done();
    plat_ctx.svc_state = 8;
    uint32_t mark = log_mark();
    EXPECT_EQ(zeph_plat_check_state_msg(ZEPH_WLFW_FW_INIT_DONE_IND_V01), -1);
    auto logs = logs_since(mark, kPrefix);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fmt, T_INIT_DONE);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{8}));
}

TEST_F(ZephPlatState, TheBringUpConversationWalksTheStates)
{
    plat_ctx.kind = PLAT_KIND_2;
    const struct {
        uint32_t msg, arg;
        uint8_t after;
    } steps[] = {
        {0x34, NONE, 3}, {0x35, NONE, 4}, {0x36, NONE, 5}, {0x37, NONE, 6}, {0x24, NONE, 7},
        {0x25, NONE, 9}, {0x3C, NONE, 9},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(zeph_plat_check_state(s.msg, s.arg), 0) << std::hex << s.msg;
        EXPECT_EQ(plat_ctx.svc_state, s.after) << std::hex << s.msg;
    }
    bdf_of_size(8);
    plat_ctx.m3_received = 1;
    zeph_plat_host_num_clients_set(1);
    EXPECT_EQ(zeph_plat_check_state_msg(0x38), 0);
    EXPECT_EQ(zeph_plat_check_state_msg(0x23), 0);
    EXPECT_EQ(zeph_plat_check_state(0x22, 0), 0);
    EXPECT_EQ(plat_ctx.svc_state, 14);
    EXPECT_EQ(zeph_plat_check_state_msg(0x21), 0);
    EXPECT_EQ(plat_ctx.svc_state, 12);
    EXPECT_EQ(zeph_plat_check_state(0x22, 4), 0);
    EXPECT_EQ(plat_ctx.svc_state, 15);
}

/* ---- event history ------------------------------------------------------------------ */

TEST_F(ZephPlatState, HistoryKeepsMessageEventStateResultAndTimeAndLogsEach)
{
    plat_ctx.system_timer = nullptr;
    plat_ctx.svc_state = 7;
    uint8_t idx = 0;
    const zeph_event_hist_ent *h = zeph_event_history(&idx);
    uint32_t mark = log_mark();

    zeph_event_history_log(0x25, ZEPH_HIST_REQ_DONE, 46);

    const zeph_event_hist_ent &e = h[idx];
    EXPECT_EQ(e.msg_id, 0x25);
    EXPECT_EQ(e.event, ZEPH_HIST_REQ_DONE);
    EXPECT_EQ(e.state, 7);
    EXPECT_EQ(e.result, 46);
    EXPECT_EQ(e.time, 0u) << "no system timer: time 0";
    auto logs = logs_since(mark, "zeph_event_history_log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fmt, "zeph_event_history_log: msg_id = 0x%x, event = 0x%x, tick = 0x%x");
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0x25, ZEPH_HIST_REQ_DONE, 0}));
}

TEST_F(ZephPlatState, HistoryWrapsAfterThirtyTwoEntries)
{
    uint8_t start = 0;
    const zeph_event_hist_ent *h = zeph_event_history(&start);
    for (uint32_t i = 0; i < 40; i++)
        zeph_event_history_log(0x100 + i, ZEPH_HIST_IND_SENT, i);
    uint8_t next = 0xFF;
    zeph_event_history(&next);
    EXPECT_EQ(next, (start + 40) % 32);
    /* The ring holds the last 32: entry i sits at (start + i) % 32. */
    for (uint32_t i = 8; i < 40; i++) {
        const zeph_event_hist_ent &e = h[(start + i) % 32];
        EXPECT_EQ(e.msg_id, 0x100 + i);
        EXPECT_EQ(e.result, i);
    }
    for (uint32_t i = 0; i < 32; i++)
        EXPECT_LT(h[i].msg_id, 0x100 + 40) << "nothing written outside the ring";
}

}  // namespace
