/*
 * The WMI command admission hook: the classifier over every 24-bit id
 * against the list of control commands, the hook's refusal and admission,
 * and the completion from other threads.
 *
 * Each test starts from a reset flow control (no hold, counters 0, no
 * refusals) and leaves it reset.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/wmi/wmi_cmd_admit.h"
#include "hostif/wmi/wmi_flow_ctrl.h"
#include "hostif/wmi/wmi_flow_ctrl_testing.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/test_support.h"

namespace {

/* The control commands, as the host interface lists them. */
const std::set<uint32_t> kClass1 = {
    0x0001,  0x0002,  0x0004,  0x3001,  0x3002,  0x4001,  0x4003,  0x4004,  0x4006,  0x4008,
    0x4009,  0x400A,  0x400C,  0x400D,  0x400E,  0x400F,  0x4010,  0x4012,  0x4016,  0x4017,
    0x4018,  0x401B,  0x401C,  0x401D,  0x401F,  0x4020,  0x4021,  0x4022,  0x4023,  0x4025,
    0x5001,  0x5002,  0x5003,  0x5005,  0x5006,  0x5007,  0x5008,  0x5009,  0x500C,  0x500D,
    0x500E,  0x500F,  0x5010,  0x5012,  0x5018,  0x6001,  0x6004,  0x6006,  0x6007,  0x6008,
    0x6009,  0x6017,  0x6018,  0x6019,  0x601A,  0x7002,  0x7003,  0x7005,  0x7006,  0x7008,
    0x7009,  0x700A,  0x700C,  0xA001,  0xA002,  0xA003,  0x11001, 0x1D00A, 0x1D00B, 0x1D00D,
    0x1D00E, 0x1D014, 0x1D015, 0x1D01C, 0x1D01D, 0x1D020, 0x1E004, 0x2F001, 0x3A001, 0x3A002,
    0x3A003, 0x3E001, 0x3E002, 0x3E003, 0x3E004, 0x3E005, 0x3E006, 0x3E007, 0x3E00B, 0x48001,
};

class WmiAdmit : public ::testing::Test {
protected:
    void SetUp() override { wmi_flow_ctrl_reset(); }
    void TearDown() override { wmi_flow_ctrl_reset(); }
};

struct cls_case {
    uint32_t id;
    uint32_t cls;
};

TEST_F(WmiAdmit, EdgesOfTheGroupTables)
{
    const cls_case cases[] = {
        {0x4001, 1}, {0x4025, 1}, {0x700C, 1}, {0x601A, 1}, {0x4002, 0}, {0x4026, 0},
        {0x7001, 0}, {0x700D, 0}, {0x6000, 0}, {0x601B, 0}, {0x0000, 0}, {0x0005, 0},
        {0x4000, 0}, {0x40FF, 0}, {0x5019, 0}, {0x7000, 0}, {0x1D009, 0}, {0x1D000, 0},
        {0x1D021, 0}, {0x1D0FF, 0}, {0x3E00C, 0}, {0x3E000, 0}, {0x1E004, 1}, {0x1E003, 0},
        {0x48002, 0}, {0x3A004, 0}, {0x3003, 0},
    };
    for (const cls_case &c : cases)
        EXPECT_EQ(wmi_cmd_classify(c.id), c.cls) << std::hex << c.id;
}

TEST_F(WmiAdmit, EveryTwentyFourBitIdIsClassifiedAsTheListSays)
{
    uint32_t wrong = 0, first_wrong = 0, ones = 0;
    for (uint32_t id = 0; id < (1u << 24); id++) {
        uint32_t c = wmi_cmd_classify(id);
        /* Every listed id lies below 2^20; the rest of the space is class 0. */
        uint32_t want = (id >> 20 == 0 && kClass1.count(id)) ? 1u : 0u;
        if (c != want && wrong++ == 0)
            first_wrong = id;
        ones += c;
    }
    EXPECT_EQ(wrong, 0u) << "first at 0x" << std::hex << first_wrong;
    EXPECT_EQ(ones, kClass1.size());
}

TEST_F(WmiAdmit, IdsBeyondTwentyFourBitsAreClassZero)
{
    for (uint32_t hi : {0x01000000u, 0x80000000u, 0xFF000000u})
        for (uint32_t id : kClass1)
            EXPECT_EQ(wmi_cmd_classify(hi | id), 0u) << std::hex << (hi | id);
    EXPECT_EQ(wmi_cmd_classify(0xFFFFFFFFu), 0u);
}

TEST_F(WmiAdmit, AdmissionCountsTheClassAndLeavesTheCompletion)
{
    wmi_cmd_ctx ctx{nullptr, 0xEEu};
    EXPECT_EQ(wmi_cmd_admit(0x4001, &ctx), 0);
    EXPECT_EQ(ctx.completion, &wmi_cmd_admit_done);
    EXPECT_EQ(ctx.cmd_class, 1u);
    EXPECT_EQ(wmi_cmd_inflight[1], 1u);
    EXPECT_EQ(wmi_cmd_inflight[0], 0u);

    wmi_cmd_ctx ctx0{nullptr, 0xEEu};
    EXPECT_EQ(wmi_cmd_admit(0x4002, &ctx0), 0);
    EXPECT_EQ(ctx0.cmd_class, 0u);
    EXPECT_EQ(wmi_cmd_inflight[0], 1u);
    ctx0.completion(ctx0.cmd_class);
    ctx.completion(ctx.cmd_class);
    EXPECT_EQ(wmi_cmd_inflight[0], 0u);
    EXPECT_EQ(wmi_cmd_inflight[1], 0u);
}

TEST_F(WmiAdmit, RefusalReturns28AndTouchesNeitherCountersNorContext)
{
    wmi_cmd_ctx held{nullptr, 0};
    ASSERT_EQ(wmi_cmd_admit(0x601A, &held), 0);
    ASSERT_EQ(wmi_cmd_admit(0x6000, &held), 0);
    wmi_flow_ctrl_hold(1, 1);

    wmi_cmd_ctx ctx{nullptr, 0xEEu};
    EXPECT_EQ(wmi_cmd_admit(0x700C, &ctx), WMI_CMD_ADMIT_REFUSED);
    EXPECT_EQ(ctx.completion, nullptr);
    EXPECT_EQ(ctx.cmd_class, 0xEEu);
    EXPECT_EQ(wmi_cmd_inflight[0], 1u);
    EXPECT_EQ(wmi_cmd_inflight[1], 1u);

    /* The held class only: class 0 still passes. */
    EXPECT_EQ(wmi_cmd_admit(0x700D, &ctx), 0);
    EXPECT_EQ(wmi_cmd_inflight[0], 2u);

    wmi_flow_ctrl_state st;
    wmi_flow_ctrl_state_get(&st);
    EXPECT_EQ(st.refused_total, 1u);
    EXPECT_EQ(st.ring[0].cmd_id, 0x700Cu);
    EXPECT_EQ(st.ring[0].repeat, 1u);

    wmi_flow_ctrl_hold(1, 0);
    EXPECT_EQ(wmi_cmd_admit(0x700C, &ctx), 0);
    EXPECT_EQ(wmi_cmd_inflight[1], 2u);
}

TEST_F(WmiAdmit, TwoClassOneCommandsAndTheirCompletionsRestoreTheCounter)
{
    wmi_cmd_ctx base{nullptr, 0};
    ASSERT_EQ(wmi_cmd_admit(0x1D020, &base), 0);
    const uint32_t before = wmi_cmd_inflight[1];
    wmi_cmd_ctx a{}, b{};
    ASSERT_EQ(wmi_cmd_admit(0x3E00B, &a), 0);
    ASSERT_EQ(wmi_cmd_admit(0x0004, &b), 0);
    EXPECT_EQ(wmi_cmd_inflight[1], before + 2);
    a.completion(a.cmd_class);
    b.completion(b.cmd_class);
    EXPECT_EQ(wmi_cmd_inflight[1], before);
}

TEST_F(WmiAdmit, CompletionNeverTakesACounterBelowZeroNorOutsideTwoClasses)
{
    wmi_cmd_admit_done(0);
    wmi_cmd_admit_done(1);
    wmi_cmd_admit_done(2);
    wmi_cmd_admit_done(0xFFFFFFFFu);
    EXPECT_EQ(wmi_cmd_inflight[0], 0u);
    EXPECT_EQ(wmi_cmd_inflight[1], 0u);
}

TEST_F(WmiAdmit, RefusalRingKeepsTheLastThirtyWithSaturatingRepeats)
{
    wmi_flow_ctrl_hold(0, 1);
    wmi_cmd_ctx ctx{};
    for (uint32_t i = 0; i < 300; i++)
        EXPECT_EQ(wmi_cmd_admit(0x9001, &ctx), WMI_CMD_ADMIT_REFUSED);
    for (uint32_t i = 0; i < 31; i++)
        wmi_cmd_admit(0x9100 + i, &ctx);
    wmi_flow_ctrl_state st;
    wmi_flow_ctrl_state_get(&st);
    EXPECT_EQ(st.refused_total, 331u);
    /* 32 distinct runs into 30 slots: the 0x9001 run and 0x9100 are gone. */
    std::set<uint32_t> ids;
    for (const auto &e : st.ring)
        ids.insert(e.cmd_id);
    EXPECT_EQ(ids.count(0x9001), 0u);
    EXPECT_EQ(ids.count(0x9100), 0u);
    EXPECT_EQ(ids.count(0x9101), 1u);
    EXPECT_EQ(ids.count(0x911E), 1u);

    wmi_flow_ctrl_reset();
    wmi_flow_ctrl_hold(0, 1);
    for (uint32_t i = 0; i < 300; i++)
        wmi_cmd_admit(0x9001, &ctx);
    wmi_flow_ctrl_state_get(&st);
    EXPECT_EQ(st.ring[0].cmd_id, 0x9001u);
    EXPECT_EQ(st.ring[0].repeat, 255u);
    EXPECT_EQ(st.ring_idx, 1u);
}

TEST_F(WmiAdmit, AdmissionWithoutAContextStopsTheImage)
{
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            wmi_cmd_admit(0x4001, nullptr);
        },
        ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion ctx != nullptr failed> file=<wmi_cmd_admit>");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
    EXPECT_EQ(wmi_cmd_inflight[1], 0u);
}

TEST_F(WmiAdmit, AdmissionsAndCompletionsOnTwoThreadsBalance)
{
    constexpr uint32_t kEach = 5000;
    test_support::task t1, t2;
    auto admit_and_done = [](uint32_t id) {
        for (uint32_t i = 0; i < kEach; i++) {
            wmi_cmd_ctx c{};
            if (wmi_cmd_admit(id, &c) == 0)
                c.completion(c.cmd_class);
        }
    };
    t1.start([&] { admit_and_done(0x4001); }, "wmi_a");
    t2.start([&] { admit_and_done(0x4001); }, "wmi_b");
    std::vector<wmi_cmd_ctx> held(kEach);
    for (auto &c : held)
        ASSERT_EQ(wmi_cmd_admit(0x5001, &c), 0);
    t1.join();
    t2.join();
    EXPECT_EQ(wmi_cmd_inflight[1], kEach);
    for (auto &c : held)
        c.completion(c.cmd_class);
    EXPECT_EQ(wmi_cmd_inflight[1], 0u);
}

}  // namespace
