// The trace subsystem's diagnostic commands (subsystem 90) over an open
// diag channel: the error responses by cause, the read held to 960 bytes,
// the flush and status answers, and the source settings (an item above 12
// changes nothing).
#include <gtest/gtest.h>

#include <vector>

#include "chips/pcie/qdss.h"
#include "core/diag/diagpkt.h"
#include "pcie_radio/platform/trace/trace_sink.h"
#include "tests/core/diag_msg_test_util.h"
#include "tests/support/pcie_trace.h"

namespace {

struct TraceDiag : diag_test::DiagChannel {
    void SetUp() override
    {
        diag_test::DiagChannel::SetUp();
        pcie_test::reset_chip();
        pcie_test::map_windows(0);
        hw_chip::qdss_chip_reset();
        vdss_trace_reset();
        rootpd_diag_take_packets();
    }
    // The payload of every packet sent since the last call.
    static std::vector<std::vector<uint8_t>> sent()
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto &p : rootpd_diag_take_packets()) {
            const uint32_t n = diag_test::u32_at(p, 16);
            out.emplace_back(p.begin() + 32, p.begin() + 32 + n);
        }
        return out;
    }
    // A request {0x4B, 90, code, sub, pad..., words} of len bytes.
    static std::vector<uint8_t> request(uint16_t code, uint16_t sub, size_t len)
    {
        std::vector<uint8_t> r(len, 0);
        r[0] = 0x4B;
        r[1] = TRACE_DIAG_SUBSYS;
        r[2] = (uint8_t)code;
        r[4] = (uint8_t)sub;
        return r;
    }
    // Runs a handler and commits its response.
    static void run(void *(*fn)(void *, uint16_t, uint32_t, uint16_t, uint16_t), std::vector<uint8_t> &r)
    {
        void *rsp = fn(r.data(), (uint16_t)r.size(), 0, TRACE_DIAG_SUBSYS, r[2]);
        if (rsp != nullptr)
            diagpkt_commit(rsp);
    }
    static uint16_t u16(const std::vector<uint8_t> &b, size_t o) { return (uint16_t)(b[o] | b[o + 1] << 8); }
};

TEST_F(TraceDiag, ErrorsAnswerByCause)
{
    struct row {
        const char *what;
        bool init;
        bool window;
        bool cfg;
        uint16_t sub;
        size_t len;
        uint8_t code;
    };
    const row rows[] = {
        {"trace device not enabled", false, true, false, 1, 9, 2},
        {"a sub-command not listed", true, true, false, 4, 9, 1},
        {"a read request too short", true, true, false, 2, 15, 21},
        {"a configuration too short", true, true, true, 1, 14, 21},
        {"the attach fails without the main window", true, false, false, 1, 9, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        vdss_trace_reset();
        if (r.init)
            pcie_trace_test::trace_init();
        if (!r.window)
            pcie_axi_base = 0;
        auto q = request(0, r.sub, r.len);
        run(r.cfg ? trace_diag_cfg_cmd : trace_diag_ctrl_cmd, q);
        auto p = sent();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0][0], r.code);
        pcie_test::map_windows(0);
    }
}

TEST_F(TraceDiag, AReadOf4000BytesReturnsAtMost960)
{
    pcie_trace_test::trace_init();
    ASSERT_EQ(vdss_sink_set(VDSS_SINK_ETB), VDSS_OK);
    std::vector<uint32_t> words(2000);
    for (uint32_t i = 0; i < words.size(); i++)
        words[i] = 0xA0000000u | i;
    ASSERT_TRUE(hw_chip::qdss_chip_tmc_ram_load(QDSS_TMC_ETB_CX, words.data(), (uint32_t)words.size()));
    auto q = request(0, 2, 16);
    q[12] = 4000 & 0xFF;
    q[13] = 4000 >> 8;
    run(trace_diag_ctrl_cmd, q);
    auto p = sent();
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].size(), 980u);
    EXPECT_EQ(u16(p[0], 4), 2u);
    EXPECT_EQ(u16(p[0], 6), 0u);
    EXPECT_EQ(diag_test::u32_at(p[0], 12), 960u);
    EXPECT_EQ(diag_test::u32_at(p[0], 20 + 956), 0xA0000000u | 239);
}

TEST_F(TraceDiag, FlushStatusAndSourceSettings)
{
    pcie_trace_test::trace_init();
    auto flush = request(0, 1, 9);
    run(trace_diag_ctrl_cmd, flush);
    auto status = request(0, 3, 9);
    run(trace_diag_ctrl_cmd, status);
    auto p = sent();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].size(), 9u);
    EXPECT_EQ(u16(p[0], 4), 1u);
    EXPECT_EQ(u16(p[0], 6), 0u);
    EXPECT_EQ(u16(p[1], 4), 3u);
    EXPECT_EQ(u16(p[1], 6), (uint16_t)(vdss_status_word(0) | vdss_status_word(1)));
    // Item 6 takes the whole value, item 2 its low byte, item 13 nothing.
    struct row {
        uint8_t item;
        uint32_t value, kept;
    };
    for (const row &r : {row{6, 0x12345678u, 0x12345678u}, row{2, 0x1FFu, 0xFFu}, row{13, 7, 0}}) {
        auto q = request(1, 1, 15);
        q[8] = r.item;
        for (int i = 0; i < 4; i++)
            q[11 + i] = (uint8_t)(r.value >> (8 * i));
        run(trace_diag_cfg_cmd, q);
        auto a = sent();
        ASSERT_EQ(a.size(), 1u) << (int)r.item;
        EXPECT_EQ(u16(a[0], 6), 0u) << (int)r.item;
        EXPECT_EQ(trace_src_setting(r.item), r.kept) << (int)r.item;
    }
}

/* The host's requests for subsystem 90 reach both commands through the
 * table the group-1 start registers: the driver is told the subsystem
 * and each command's range, a request runs its command and is answered
 * once even after a second start, and another command code of the
 * subsystem gets no answer. */
TEST_F(TraceDiag, TheHostsRequestsReachBothCommandsThroughTheRegisteredTable)
{
    rootpd_diag_take_registrations();
    pcie_trace_test::trace_init();
    pcie_trace_test::trace_init();
    const auto regs = rootpd_diag_take_registrations();
    ASSERT_EQ(regs.size(), 2u) << "one registration per start";
    ASSERT_GE(regs.back().size(), 2 * 28u);
    struct reg_row {
        uint16_t lo, hi;
    };
    const reg_row want[] = {{TRACE_DIAG_CMD_CTRL, TRACE_DIAG_CMD_CTRL}, {TRACE_DIAG_CMD_CFG, TRACE_DIAG_CMD_CFG}};
    const size_t rec = regs.back().size() / 2;
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u16(regs.back(), i * rec + 4), 255u);
        EXPECT_EQ(u16(regs.back(), i * rec + 6), TRACE_DIAG_SUBSYS);
        EXPECT_EQ(u16(regs.back(), i * rec + 8), want[i].lo);
        EXPECT_EQ(u16(regs.back(), i * rec + 10), want[i].hi);
    }

    struct req_row {
        const char *what;
        uint16_t code, sub;
        size_t len;
        size_t answers;
        uint16_t sub_echo;
    };
    const req_row rows[] = {
        {"the control command's status", TRACE_DIAG_CMD_CTRL, 3, 15, 1, 3},
        {"the configuration command", TRACE_DIAG_CMD_CFG, 1, 15, 1, 1},
        {"a command code the subsystem does not have", 7, 1, 15, 0, 0},
    };
    for (const req_row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> q = request(r.code, r.sub, r.len);
        q[8] = 6; /* configuration item 6 */
        q[11] = 0x5A;
        diagpkt_dispatch(q.data(), (uint32_t)q.size());
        const auto p = sent();
        ASSERT_EQ(p.size(), r.answers);
        if (r.answers == 0)
            continue;
        EXPECT_EQ(p[0][0], 0x4Bu);
        EXPECT_EQ(p[0][1], TRACE_DIAG_SUBSYS);
        EXPECT_EQ(u16(p[0], 2), r.code);
        EXPECT_EQ(u16(p[0], 4), r.sub_echo);
        const uint16_t result =
            r.code == TRACE_DIAG_CMD_CFG ? 0 : (uint16_t)(vdss_status_word(0) | vdss_status_word(1));
        EXPECT_EQ(u16(p[0], 6), result);
    }
    EXPECT_EQ(trace_src_setting(6), 0x5Au);
}

}  // namespace
