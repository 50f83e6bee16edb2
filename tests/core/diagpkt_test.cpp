/*
 * Diag command packets (dispatch, responses, version-2 and delayed
 * responses, table registration) and the diag-service commands of a WLAN
 * protection domain, driven through the dispatcher as the receive thread
 * drives them.
 */
#include <unistd.h>

#include "core/diag/diag_svc.h"
#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "tests/core/diag_msg_test_util.h"
#include "tests/core/kvi_client_test_util.h"

using namespace diag_test;

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> l)
{
    std::vector<uint8_t> v;
    for (int b : l)
        v.push_back((uint8_t)b);
    return v;
}

void put_u32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(x >> (8 * i)));
}

void dispatch(std::vector<uint8_t> req) { diagpkt_dispatch(req.data(), (uint32_t)req.size()); }

/* ---- dispatch and responses ---------------------------------------------------------- */

struct seen_call {
    uint32_t index;
    uint16_t subsys;
    uint16_t cmd;
    uint16_t len;
    int handler;
};
std::vector<seen_call> seen;

template <int H>
void *recorder(void *req, uint16_t len, uint32_t index, uint16_t subsys, uint16_t cmd)
{
    seen.push_back({index, subsys, cmd, len, H});
    uint8_t *rsp = (uint8_t *)diagpkt_alloc_code(((uint8_t *)req)[0], 2);
    if (rsp != nullptr)
        rsp[1] = (uint8_t)H;
    return rsp;
}

const diagpkt_user_table_entry_type plain_entries[] = {{5, 7, recorder<1>}};
const diagpkt_user_table_entry_type v2_entries[] = {{5, 5, recorder<2>}};
const diagpkt_user_table_entry_type legacy_entries[] = {{0xFFFF, 0xFFFF, recorder<3>}};
const diagpkt_user_table_entry_type delay_entries[] = {{10, 10, recorder<4>}};
const diagpkt_user_table_type plain_tbl = {0, 255, 99, 1, 0xFF, 0, 0xFFFFFFFFu, plain_entries};
const diagpkt_user_table_type v2_tbl = {0, 128, 99, 1, 0xFF, 0, 0xFFFFFFFFu, v2_entries};
const diagpkt_user_table_type legacy_tbl = {0, 255, 255, 1, 0xFF, 0, 0xFFFFFFFFu, legacy_entries};
const diagpkt_user_table_type delay_tbl = {1, 128, 77, 1, 0xFF, 0, 0xFFFFFFFFu, delay_entries};

class DiagPkt : public DiagChannel {
protected:
    void SetUp() override
    {
        DiagChannel::SetUp();
        base_ = diagpkt_tbl_count();
        for (auto *t : {&plain_tbl, &v2_tbl, &legacy_tbl, &delay_tbl})
            diagpkt_tbl_reg(t);
        seen.clear();
        rootpd_diag_take_calls();
    }
    void TearDown() override
    {
        for (auto *t : {&plain_tbl, &v2_tbl, &legacy_tbl, &delay_tbl})
            diagpkt_tbl_dereg(t);
        EXPECT_EQ(diagpkt_tbl_count(), base_);
        DiagChannel::TearDown();
    }
    static uint32_t calls_of(uint32_t method)
    {
        uint32_t n = 0;
        for (auto &c : rootpd_diag_take_calls())
            n += c.method == method;
        return n;
    }
    uint32_t base_ = 0;
};

TEST_F(DiagPkt, RequestsReachTheirTableOrNothing)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> req;
        int handler; /* 0: no handler, no response */
        uint16_t cmd;
    } cases[] = {
        {"subsystem command", {0x4B, 99, 6, 0, 0xEE}, 1, 6},
        {"last of the range", {0x4B, 99, 7, 0}, 1, 7},
        {"unregistered command", {0x4B, 99, 8, 0}, 0, 0},
        {"unregistered subsystem", {0x4B, 98, 5, 0}, 0, 0},
        {"version 2 finds its own table", {0x80, 99, 5, 0}, 2, 5},
        {"short subsystem header", {0x4B, 99, 5}, 0, 0},
        {"legacy command", {0x1D, 1, 2}, 3, 0xFFFF},
    };
    for (const auto &c : cases) {
        seen.clear();
        dispatch(c.req);
        auto rsps = responses();
        if (c.handler == 0) {
            EXPECT_TRUE(seen.empty()) << c.name;
            EXPECT_TRUE(rsps.empty()) << c.name;
            EXPECT_EQ(calls_of(DIAG_KVI_REQ_DONE), 0u) << c.name;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].handler, c.handler) << c.name;
        EXPECT_EQ(seen[0].cmd, c.cmd) << c.name;
        EXPECT_EQ(seen[0].len, c.req.size()) << c.name;
        ASSERT_EQ(rsps.size(), 1u) << c.name;
        EXPECT_EQ(hex(rsps[0]), hex({c.req[0], (uint8_t)c.handler})) << c.name;
        EXPECT_EQ(calls_of(DIAG_KVI_REQ_DONE), 1u) << c.name;
    }
}

TEST_F(DiagPkt, RequestAbove4096IsIgnored)
{
    std::vector<uint8_t> req(4097, 0);
    req[0] = 0x4B;
    req[1] = 99;
    req[2] = 5;
    dispatch(req);
    EXPECT_TRUE(seen.empty());
    req.resize(4096);
    dispatch(req);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].len, 4096);
    responses();
}

TEST_F(DiagPkt, ErrorResponseGoldenBytes)
{
    std::vector<uint8_t> req;
    for (int i = 0; i < 20; i++)
        req.push_back((uint8_t)i);
    diagpkt_err_rsp(DIAG_BAD_LEN_F, req.data(), (uint16_t)req.size());
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    std::string want = "03000000" "0000000000000000" "0dd0adde" "11000000" "11000000"
                       "0000000000000000" "15000102030405060708090a0b0c0d0e0f" "dead";
    EXPECT_EQ(hex(pkts[0]), want);

    struct Case {
        uint8_t code;
        const uint8_t *req;
        uint16_t len;
        std::string payload;
    } cases[] = {
        {DIAG_BAD_PARM_F, req.data(), 3, "14000102"},
        {DIAG_BAD_CMD_F, nullptr, 9, "13"},
        {DIAG_BAD_CMD_F, req.data(), 0, "13"},
    };
    for (const auto &c : cases) {
        diagpkt_err_rsp(c.code, c.req, c.len);
        auto rsps = responses();
        ASSERT_EQ(rsps.size(), 1u);
        EXPECT_EQ(hex(rsps[0]), c.payload);
    }
}

TEST_F(DiagPkt, ShortenLowersOnlyAndMovesTheGuard)
{
    uint8_t *rsp = (uint8_t *)diagpkt_subsys_alloc(99, 5, 10);
    ASSERT_NE(rsp, nullptr);
    diagpkt_shorten(rsp, 20);
    diagpkt_shorten(rsp, 6);
    rsp[4] = 0xA4;
    rsp[5] = 0xA5;
    diagpkt_commit(rsp);
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 1u);
    EXPECT_EQ(hex(rsps[0]), "4b630500a4a5");
}

/* A delayed command's version-2 response carries the driver's id, and is
 * not made without one. */
TEST_F(DiagPkt, Version2ResponsesAndDelayedResponses)
{
    rootpd_diag_set_control_answer(DIAG_CTRL_DELAYED_RSP_ID, 1, {0x34, 0x12});
    uint8_t *rsp = (uint8_t *)diagpkt_subsys_alloc_v2(77, 10, 12);
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(diagpkt_subsys_get_delayed_rsp_id(rsp), 0x1234);
    diagpkt_commit(rsp);
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 1u);
    EXPECT_EQ(hex(rsps[0]), "804d0a00000000003412" "0000");

    /* Not a delayed command: id 0, no question to the driver. */
    rootpd_diag_take_controls();
    rsp = (uint8_t *)diagpkt_subsys_alloc_v2(99, 5, 12);
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(diagpkt_subsys_get_delayed_rsp_id(rsp), 0);
    EXPECT_TRUE(rootpd_diag_take_controls().empty());
    diagpkt_free(rsp);
    EXPECT_EQ(diagpkt_subsys_alloc_v2(99, 5, 11), nullptr);

    for (auto answer : {std::vector<uint8_t>{0x34}, std::vector<uint8_t>{}}) {
        rootpd_diag_set_control_answer(DIAG_CTRL_DELAYED_RSP_ID, 1, answer);
        EXPECT_EQ(diagpkt_subsys_alloc_v2(77, 10, 12), nullptr) << answer.size();
    }
    rootpd_diag_set_control_answer(DIAG_CTRL_DELAYED_RSP_ID, 0, {0x34, 0x12});
    EXPECT_EQ(diagpkt_subsys_alloc_v2(77, 10, 12), nullptr);

    void *later = diagpkt_subsys_alloc_v2_delay(77, 10, 0x1234, 13);
    ASSERT_NE(later, nullptr);
    diagpkt_subsys_set_status(later, 7);
    ((uint8_t *)later)[12] = 0x99;
    diagpkt_delay_commit(later);
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    EXPECT_EQ(hex(pkts[0]), "04000000" "804d0a00070000003412010099");
}

TEST_F(DiagPkt, DeregisterKeepsTheOthersAndTellsTheDriver)
{
    rootpd_diag_take_controls();
    diagpkt_tbl_dereg(&plain_tbl);
    auto ctrls = rootpd_diag_take_controls();
    ASSERT_EQ(ctrls.size(), 1u);
    EXPECT_EQ(ctrls[0].code, (uint32_t)DIAG_CTRL_DEREG_TABLE);
    EXPECT_EQ(hex(ctrls[0].input), "00000000ff006300050007000000000000000000000000000000000000000000");
    dispatch({0x4B, 99, 5, 0});
    EXPECT_TRUE(seen.empty());
    for (auto req : {bytes({0x80, 99, 5, 0}), bytes({0x1D}), bytes({0x80, 77, 10, 0})})
        dispatch(req);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].handler, 2);
    EXPECT_EQ(seen[1].handler, 3);
    EXPECT_EQ(seen[2].handler, 4);
    responses();
    diagpkt_tbl_reg(&plain_tbl);
}

/* ---- diag-service commands ---------------------------------------------------------- */

class DiagSvc : public DiagChannel {
protected:
    void SetUp() override
    {
        DiagChannel::SetUp();
        saved_pd_ = diag_pd_id;
        diag_pd_id = 2;
        diagdiag_buffering_mode = 0;
        cb()->threshold = 8192;
        rootpd_diag_take_registrations();
        diagdiag_tbl_reg_instance(2);
        regs_ = rootpd_diag_take_registrations();
    }
    void TearDown() override
    {
        for (auto *t : {&svc_tbl, &svc_v2_tbl, &echo_tbl[0], &echo_tbl[1], &echo_tbl[2]})
            for (int i = 0; i < 4 && diagpkt_tbl_find(18, t->user_table[0].cmd_code_lo) != nullptr; i++)
                diagpkt_tbl_dereg(t);
        diag_pd_id = saved_pd_;
        diagdiag_buffering_mode = 1;
        DiagChannel::TearDown();
    }

    /* Tables equal to the instance's, for deregistration. */
    static inline const diagpkt_user_table_entry_type svc_e[] = {{107, 107, nullptr}};
    static inline const diagpkt_user_table_entry_type svc_v2_e[] = {{108, 108, nullptr}};
    static inline const diagpkt_user_table_entry_type echo_e[3][1] = {{{146, 147, nullptr}},
                                                                       {{148, 148, nullptr}},
                                                                       {{149, 149, nullptr}}};
    static inline const diagpkt_user_table_type svc_tbl = {0, 255, 18, 1, 0xFF, 0, 0, svc_e};
    static inline const diagpkt_user_table_type svc_v2_tbl = {1, 128, 18, 1, 0xFF, 0, 0, svc_v2_e};
    static inline const diagpkt_user_table_type echo_tbl[3] = {
        {0, 255, 18, 1, 0xFF, 0, 0, echo_e[0]},
        {0, 255, 18, 1, 0xFF, 0, 0, echo_e[1]},
        {0, 255, 18, 1, 0xFF, 0, 0, echo_e[2]},
    };

    std::vector<std::vector<uint8_t>> regs_;
    uint8_t saved_pd_ = 0;
};

/* {0x4B, 18, command, sub-command, rest}. */
std::vector<uint8_t> svc(uint8_t cmd, uint16_t sub, std::initializer_list<int> rest)
{
    std::vector<uint8_t> v = {0x4B, 18, cmd, 0, (uint8_t)sub, (uint8_t)(sub >> 8)};
    for (int b : rest)
        v.push_back((uint8_t)b);
    return v;
}

TEST_F(DiagSvc, InstanceTwoRegistersItsCommands)
{
    ASSERT_EQ(regs_.size(), 2u);
    ASSERT_EQ(regs_[0].size(), 3u * 32);
    std::vector<std::string> ranges;
    for (size_t r = 0; r < 3; r++)
        ranges.push_back(hex({regs_[0].begin() + 32 * r + 4, regs_[0].begin() + 32 * r + 12}));
    EXPECT_EQ(ranges, (std::vector<std::string>{"ff0012006b006b00", "ff00120090009100",
                                                  "ff00120097009700"}));
    ASSERT_EQ(regs_[1].size(), 32u);
    EXPECT_EQ(hex({regs_[1].begin() + 4, regs_[1].begin() + 12}), "800012006c006c00");
}

TEST_F(DiagSvc, DrainThresholdIsClampedToTheModesLimits)
{
    struct Case {
        uint8_t mode;
        uint32_t asked;
        uint32_t set;
    } cases[] = {{0, 100, 8192},  {0, 30000, 24576}, {0, 24576, 24576}, {0, 24575, 24575},
                 {0, 8192, 8192}, {1, 100, 1024},    {1, 5000, 4096},   {1, 2000, 2000}};
    for (const auto &c : cases) {
        diagdiag_buffering_mode = c.mode;
        auto req = svc(151, 0, {0, 0, 1, 0, 0, 0});
        put_u32(req, c.asked);
        dispatch(req);
        auto rsps = responses();
        ASSERT_EQ(rsps.size(), 1u) << c.asked;
        std::vector<uint8_t> want = bytes({0x4B, 18, 151, 0, 0, 0, 1, 1, 1, 0, 0, 0});
        put_u32(want, c.set);
        EXPECT_EQ(hex(rsps[0]), hex(want)) << c.asked;
        EXPECT_EQ(cb()->threshold, c.set) << c.asked;
    }
}

TEST_F(DiagSvc, DrainPeriodFollowsTheThresholdAndModeZeroHasNone)
{
    cb()->drain_period = 77;
    auto req = svc(151, 0, {0, 0, 3, 0, 0, 0});
    put_u32(req, 9000);
    put_u32(req, 200);
    dispatch(req);
    EXPECT_EQ(cb()->threshold, 9000u);
    EXPECT_EQ(cb()->drain_period, 0u);
    diagdiag_buffering_mode = 1;
    req = svc(151, 0, {0, 0, 2, 0, 0, 0});
    put_u32(req, 5);
    dispatch(req);
    EXPECT_EQ(cb()->drain_period, 50u);
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 2u);
    EXPECT_EQ(hex({rsps[1].begin() + 8, rsps[1].end()}), "0200000032000000");
}

TEST_F(DiagSvc, DrainQueriesGoldenBytes)
{
    cb()->threshold = 0x3000;
    cb()->drain_period = 0x20;
    cb()->iSize = 0x7F80;
    dispatch(svc(151, 2, {0, 0}));
    dispatch(svc(151, 1, {0, 0}));
    dispatch(svc(151, 3, {0, 0, 0}));
    dispatch(svc(151, 3, {0, 0, 2}));
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 4u);
    EXPECT_EQ(hex(rsps[0]), "4b1297000200010100");
    EXPECT_EQ(hex(rsps[1]), "4b12970001000101" "00300000" "20000000" "e8030000" "00020000"
                            "32000000" "80000000");
    EXPECT_EQ(hex(rsps[2]), "4b12970003000101" "807f0000" "00200000" "00600000" "00000000"
                            "00000000" "00000000" "00000000" "00080000" "00100000" "00040000"
                            "00080000" "f4010000" "d0070000");
    EXPECT_EQ(rsps[3].size(), 60u);
    EXPECT_EQ(hex({rsps[3].begin() + 4, rsps[3].begin() + 12}), "0000000000000000");
}

TEST_F(DiagSvc, BadRequestsAnswerTheirErrors)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> req;
        uint8_t code;
    } cases[] = {
        {"test command too short", {0x4B, 18, 107, 0, 0}, DIAG_BAD_LEN_F},
        {"unknown sub-command", svc(107, 9, {}), DIAG_BAD_PARM_F},
        {"statistics of wrong length", svc(107, 1, {52}), DIAG_BAD_LEN_F},
        {"stress without its count", svc(107, 0, {0, 0}), DIAG_BAD_LEN_F},
        {"stress length off", svc(107, 0, {1, 0, 0, 0}), DIAG_BAD_LEN_F},
        {"stress above the thread limit", svc(107, 0, {31, 0, 0, 0}), DIAG_BAD_PARM_F},
        {"stress count that would wrap", svc(107, 0, {0, 0, 0, 0x10}), DIAG_BAD_PARM_F},
        {"table command of wrong length", svc(144, 0, {0, 0}), DIAG_BAD_LEN_F},
        {"drain command too short", svc(151, 0, {0}), DIAG_BAD_LEN_F},
        {"drain sub-command unknown", svc(151, 4, {0, 0}), DIAG_BAD_PARM_F},
        {"drain byte 6 above 1", svc(151, 1, {2, 0}), DIAG_BAD_PARM_F},
        {"drain query of wrong length", svc(151, 1, {0, 0, 0}), DIAG_BAD_LEN_F},
        {"drain set of wrong length", svc(151, 0, {0, 0, 1, 0, 0, 0}), DIAG_BAD_LEN_F},
    };
    for (const auto &c : cases) {
        dispatch(c.req);
        auto rsps = responses();
        ASSERT_EQ(rsps.size(), 1u) << c.name;
        size_t n = std::min<size_t>(c.req.size(), 16);
        std::vector<uint8_t> want = {c.code};
        want.insert(want.end(), c.req.begin(), c.req.begin() + n);
        EXPECT_EQ(hex(rsps[0]), hex(want)) << c.name;
    }
    EXPECT_EQ(diag_stress_task_count(), 0u);
}

TEST_F(DiagSvc, UnknownProtectionDomainAnswersBadCommand)
{
    diag_pd_id = 0;
    for (auto req : {svc(107, 2, {1}), bytes({0x80, 18, 108, 0, 0, 0, 0, 0, 0, 0, 0, 0})}) {
        dispatch(req);
        auto rsps = responses();
        ASSERT_EQ(rsps.size(), 1u);
        EXPECT_EQ(rsps[0][0], DIAG_BAD_CMD_F);
    }
}

TEST_F(DiagSvc, StressOfNoTasksIsEchoedAndStartsNothing)
{
    auto req = svc(107, 0, {0, 0, 0, 0});
    ASSERT_EQ(req.size(), 10u);
    dispatch(req);
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 1u);
    EXPECT_EQ(hex(rsps[0]), hex(req));
    EXPECT_EQ(diag_stress_task_count(), 0u);
}

/* One task of three rounds of event 486: the events, the closing event
 * 1752, the driver told, and the task collected. */
TEST_F(DiagSvc, StressTaskRunsItsRoundsAndIsCollected)
{
    for (uint32_t id : {486u, 1752u})
        diag_event_mask[0][id / 8] |= (uint8_t)(1u << (id % 8));
    auto req = svc(107, 0, {1, 0, 0, 0, 17, 0, 0, 0});
    put_u32(req, 3); /* rounds */
    put_u32(req, 0); /* sleep */
    put_u32(req, 0); /* rounds between sleeps */
    ASSERT_EQ(req.size(), 26u);
    dispatch(req);
    std::vector<std::vector<uint8_t>> events;
    bool done = false;
    for (int i = 0; i < 6000 && !done; i++) {
        for (auto &p : rootpd_diag_take_packets()) {
            if (u32_at(p, 0) == 0)
                events.push_back(p);
            else
                EXPECT_EQ(hex(std::vector<uint8_t>(p.begin() + 32, p.end() - 2)), hex(req));
        }
        diag_stress_collect();
        done = diag_stress_task_count() == 0;
        if (!done)
            kora_sleep_ticks(kora_us_to_ticks(5000));
    }
    ASSERT_TRUE(done);
    ASSERT_EQ(events.size(), 4u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(u32_at(events[i], 20), 486u);
    EXPECT_EQ(u32_at(events[3], 20), 1752u);
    EXPECT_EQ(hex({events[3].begin() + 32, events[3].end()}), "0400000000");
    uint32_t done_calls = 0;
    for (auto &c : rootpd_diag_take_calls())
        done_calls += c.method == ROOTPD_DIAG_STRESS_DONE;
    EXPECT_EQ(done_calls, 1u);
}

/* Test type 15 stops the protection domain from the stress thread. */
TEST_F(DiagSvc, PanicTypeStopsTheDomain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(kvi_client_test::print_fatal_desc);
            auto req = svc(107, 0, {1, 0, 0, 0, 15, 0, 0, 0});
            put_u32(req, 1);
            put_u32(req, 0);
            put_u32(req, 0);
            dispatch(req);
            for (int i = 0; i < 6000; i++)
                kora_sleep_ticks(kora_us_to_ticks(5000));
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "fatal msg=<Panic mode test %d uid %d> file=<diag_svc_stress>");
}

TEST_F(DiagSvc, EchoAndStatistics)
{
    cb()->drop_count_p1 = 5;
    cb()->alloc_count_p1 = 9;
    cb()->alloc_count_p2 = 11;
    dispatch(svc(107, 2, {0xAB}));
    dispatch(svc(107, 1, {53, 0}));
    dispatch(svc(107, 1, {52, 0}));
    dispatch(svc(107, 1, {58, 0}));
    dispatch(svc(107, 1, {60, 0}));
    dispatch(svc(107, 1, {99, 0}));
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 6u);
    EXPECT_EQ(hex(rsps[0]), "4b126b000200ab");
    EXPECT_EQ(hex(rsps[1]), "4b126b0001003500" "05000000");
    EXPECT_EQ(hex(rsps[2]), "4b126b0001003400" "05000000");
    EXPECT_EQ(hex(rsps[3]), "4b126b0001003a00" "00000000") << "52 cleared the priority-1 counters";
    EXPECT_EQ(hex(rsps[4]), "4b126b0001003c00" "0b000000");
    EXPECT_EQ(hex(rsps[5]), "4b126b0001006300" "00000000");
}

TEST_F(DiagSvc, StreamQueryAsksTheDriver)
{
    rootpd_diag_set_control_answer(DIAG_CTRL_STREAM_QUERY, 1, {7});
    rootpd_diag_take_controls();
    dispatch(svc(107, 3, {1}));
    dispatch(svc(107, 3, {3}));
    auto ctrls = rootpd_diag_take_controls();
    ASSERT_EQ(ctrls.size(), 1u);
    EXPECT_EQ(hex(ctrls[0].input), "000102");
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 2u);
    EXPECT_EQ(hex(rsps[0]), "4b126b00030007");
    EXPECT_EQ(hex(rsps[1]), "4b126b000300ff");
}

TEST_F(DiagSvc, TableCommandRegistersOnlyValidSelectors)
{
    auto req = svc(144, 0, {2});
    req[4] = 0;
    req[5] = 5;
    dispatch(req);
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 1u);
    EXPECT_EQ(hex(rsps[0]), hex(req));
    struct Case {
        uint8_t cmd;
        bool answered;
    } cases[] = {{146, true}, {147, true}, {148, false}, {149, true}};
    for (const auto &c : cases) {
        dispatch({0x4B, 18, c.cmd, 0, 1});
        EXPECT_EQ(responses().size(), c.answered ? 1u : 0u) << (int)c.cmd;
    }
    req[2] = 145;
    dispatch(req);
    responses();
    for (uint8_t cmd : {146, 149}) {
        dispatch({0x4B, 18, cmd, 0, 1});
        EXPECT_TRUE(responses().empty()) << (int)cmd;
    }
    dispatch({0x4B, 18, 107, 0, 2, 0});
    EXPECT_EQ(responses().size(), 1u) << "the instance's tables stay";
}

TEST_F(DiagSvc, DelayTestSendsOnlyTheDelayedResponse)
{
    rootpd_diag_set_control_answer(DIAG_CTRL_DELAYED_RSP_ID, 1, {0x05, 0x00});
    dispatch({0x80, 18, 108, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    EXPECT_EQ(hex(pkts[0]), "04000000" "80126c00010000000500" "0100");
    rootpd_diag_set_control_answer(DIAG_CTRL_DELAYED_RSP_ID, 1, {});
    dispatch({0x80, 18, 108, 0});
    EXPECT_TRUE(rootpd_diag_take_packets().empty());
}

}  // namespace
