/*
 * Chip-information client, clock driver client and clock proxy, against
 * the "ChipInfo" and "ClockDriver" stand-ins.
 *
 * The chip-information handle and the clock proxy are process-wide; tests
 * that need them fresh run in a child (the open failure), the others leave
 * the proxy detached when they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/chipinfo/ChipInfoKVIClient.h"
#include "core/clock/ClockDriverKVIClient.h"
#include "core/clock/ClockProxy.h"
#include "core/err/err_kvi_client.h"
#include "core/startup/init_fns.h"
#include "kora/kora_sim.h"
#include "rootpd/chipinfo.h"
#include "rootpd/clock.h"
#include "tests/core/heap_test_util.h"

namespace {

using W = std::vector<uint32_t>;

/* ---- chip information --------------------------------------------------------- */

TEST(ChipInfoClient, OpensOnceAndPassesTwoWordsOnlyToTheirMethods)
{
    rootpd_chipinfo_reset();
    rootpd_chipinfo_set_result(257, 0x1234);
    rootpd_chipinfo_set_result(272, 0x55AA0201);
    uint32_t opens_before = ChipInfo_KviHandle == 0 ? 0 : 1;
    for (uint32_t m = 256; m <= 272; m++)
        ChipInfo_Invoke(m, 0x11, 0x22);
    EXPECT_EQ(ChipInfo_Invoke(257, 0, 0), 0x1234);
    EXPECT_EQ(ChipInfo_Invoke(272, 0, 0) & 0xFFFF, 0x0201);
    auto s = rootpd_chipinfo_state_get();
    EXPECT_EQ(s.opens + opens_before, 1u) << "one open for every call";
    ASSERT_EQ(s.calls.size(), 19u);
    for (uint32_t i = 0; i < 17; i++) {
        uint32_t m = 256 + i;
        bool two = m == 258 || m == 260 || m == 261 || m == 263;
        EXPECT_EQ(s.calls[i].method, m);
        EXPECT_EQ(s.calls[i].args, two ? W({0x11, 0x22}) : W{}) << "method " << m;
    }
}

TEST(ChipInfoClient, MethodOutsideTheRangeIsRefusedWithoutACall)
{
    ChipInfo_Invoke(257, 0, 0); /* opened */
    rootpd_chipinfo_reset();
    EXPECT_EQ(ChipInfo_Invoke(255, 0, 0), -1);
    EXPECT_EQ(ChipInfo_Invoke(273, 0, 0), -1);
    EXPECT_TRUE(rootpd_chipinfo_state_get().calls.empty());
}

TEST(ChipInfoClient, InitEntryOpensNothing)
{
    rootpd_chipinfo_reset();
    chipinfo_init();
    EXPECT_EQ(rootpd_chipinfo_state_get().opens, 0u);
    EXPECT_TRUE(rootpd_chipinfo_state_get().calls.empty());
}

/* An open that fails, and one that answers handle 0 (no driver to use
 * either way), stop the domain with the client's descriptor. */
TEST(ChipInfoClientDeath, FailedOpenStopsTheDomainWithTheClientsDescriptor)
{
    for (const int open_result : {(int)KORA_ENOTFOUND, ROOTPD_OPEN_HANDLE_ZERO}) {
        SCOPED_TRACE(open_result);
        std::string rec = test_support::arm_exit_record();
        std::string note = test_support::run_path("note");
        EXPECT_EXIT(
            {
                errPdInit();
                heap_test::note_child(note);
                rootpd_chipinfo_set_open_result(open_result);
                ChipInfo_Invoke(257, 0, 0);
            },
            ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
            "");
        heap_test::fatal_stop s = heap_test::read_stop(rec, note);
        EXPECT_EQ(s.status, heap_test::fatal_status());
        EXPECT_EQ(s.flags, 0x0Bu);
        EXPECT_EQ(s.file, "ChipInfoKVIClient");
        EXPECT_EQ(s.line, 43u);
        EXPECT_EQ(s.msg, "");
        EXPECT_EQ(s.aux, "");
    }
}

/* ---- clock driver client ------------------------------------------------------- */

TEST(ClockDriverClient, OpenChecksItsArgumentsAndPassesTheName)
{
    rootpd_clock_reset();
    int32_t h = -5;
    EXPECT_EQ(ClockDriver_Open(nullptr, "x"), -2);
    EXPECT_EQ(ClockDriver_Open(&h, nullptr), -2);
    rootpd_clock_set_open_result(KORA_EFAILED);
    EXPECT_EQ(ClockDriver_Open(&h, "ce"), -1);
    EXPECT_EQ(h, -5);
    rootpd_clock_set_open_result(0);
    ASSERT_EQ(ClockDriver_Open(&h, "ce"), 0);
    EXPECT_GE(h, 0);
    EXPECT_EQ(rootpd_clock_state_get().client_names, std::vector<std::string>{"ce"});
    EXPECT_EQ(ClockDriver_Close(h), 0);
    EXPECT_EQ(ClockDriver_Close(h), -1) << "a closed handle";
}

struct clock_call_case {
    uint32_t n;
    W words;
    W sent; /* what reaches the driver; empty: refused */
};

/* The record "clock 8" hands the driver, which fills it. */
uint8_t g_state_rec[CLOCK_STATE_RECORD_SIZE];
uint32_t rec_word() { return (uint32_t)(uintptr_t)g_state_rec; }

class ClockDriverCall : public ::testing::TestWithParam<clock_call_case> {};

TEST_P(ClockDriverCall, PassesItsOwnWordCountOnly)
{
    const auto &c = GetParam();
    rootpd_clock_reset();
    int32_t h = -1;
    ASSERT_EQ(ClockDriver_Open(&h, "t"), 0);
    rootpd_clock_set_result(256 + c.n, 3);
    int8_t r = ClockDriver_Call(h, c.n, c.words.data(), (uint32_t)c.words.size());
    auto s = rootpd_clock_state_get();
    if (c.sent.empty()) {
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(s.calls.empty());
    } else {
        EXPECT_EQ(r, 3);
        ASSERT_EQ(s.calls.size(), 1u);
        EXPECT_EQ(s.calls[0].method, 256 + c.n);
        EXPECT_EQ(s.calls[0].args, c.sent);
    }
    ClockDriver_Close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ClockDriverCall,
    ::testing::Values(clock_call_case{0, {1, 2}, {1, 2}}, clock_call_case{5, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
                      clock_call_case{7, {1, 2, 3}, {1, 2, 3}}, clock_call_case{8, {1, 2, 3, rec_word()}, {1, 2, 3, rec_word(), 132}},
                      clock_call_case{11, {1, 2, 3}, {1, 2, 3}},
                      clock_call_case{11, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      clock_call_case{16, {1, 2}, {1, 2}},
                      /* refused: wrong counts, no such call */
                      clock_call_case{0, {1, 2, 3}, {}}, clock_call_case{11, {1, 2}, {}},
                      clock_call_case{11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
                      clock_call_case{17, {1, 2}, {}}));

TEST(ClockDriverClient, ResultIsTheDriversSignedByte)
{
    rootpd_clock_reset();
    int32_t h = -1;
    ASSERT_EQ(ClockDriver_Open(&h, "t"), 0);
    const uint32_t w[2] = {1, 2};
    rootpd_clock_set_result(256, 0xF6);
    EXPECT_EQ(ClockDriver_Call(h, 0, w, 2), -10);
    ClockDriver_Close(h);
}

/* ---- error translation ----------------------------------------------------------- */

struct xlat_case {
    int32_t drv;
    DALResult dal;
};
class ClockProxyTranslate : public ::testing::TestWithParam<xlat_case> {};

TEST_P(ClockProxyTranslate, MapsTheDriversByte)
{
    EXPECT_EQ(ClockProxy_TranslateError(GetParam().drv), GetParam().dal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockProxyTranslate,
    ::testing::Values(xlat_case{0, 0}, xlat_case{-1, -1}, xlat_case{-2, -24}, xlat_case{-3, -60},
                      xlat_case{-4, -41}, xlat_case{-5, -3}, xlat_case{-6, -43}, xlat_case{-7, -42},
                      xlat_case{-8, -40}, xlat_case{-9, -100}, xlat_case{-10, -22},
                      xlat_case{0xF6, -22}, xlat_case{5, -1}, xlat_case{-11, -1}, xlat_case{0x100, 0},
                      xlat_case{1, -1}));

/* ---- clock proxy ------------------------------------------------------------------ */

class ClockProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ClockProxy_Handle, nullptr);
        rootpd_clock_reset();
    }
    void TearDown() override
    {
        while (ClockProxy_Handle != nullptr)
            if (ClockProxy_Detach(&ClockProxy_Handle->h) < 0)
                break;
    }
    DalDeviceHandle *attach()
    {
        DalDeviceHandle *h = nullptr;
        EXPECT_EQ(ClockProxy_Attach(nullptr, CLOCK_PROXY_DEVICE_ID, &h, 3), DAL_SUCCESS);
        return h;
    }
};

TEST_F(ClockProxy, TwoAttachesShareOneHandleAndDetachCountsDown)
{
    DalDeviceHandle *a = attach(), *b = attach();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->dwDalHandleId, DALDEVICE_PROXY_HANDLE_ID);
    EXPECT_EQ(a->pClientCtxt, a);
    EXPECT_EQ(a->dwVtblLen, 0u);
    EXPECT_EQ(ClockProxy_Handle->refs, 2u);
    auto s = rootpd_clock_state_get();
    EXPECT_EQ(s.opens, 1u);
    EXPECT_EQ(s.client_names, std::vector<std::string>{CLOCK_PROXY_CLIENT_NAME});

    EXPECT_EQ(ClockProxy_Detach(a), 1);
    EXPECT_EQ(rootpd_clock_state_get().closes, 0u);
    EXPECT_EQ(ClockProxy_Detach(a), 0);
    EXPECT_EQ(rootpd_clock_state_get().closes, 1u) << "the last detach closes the driver";
    EXPECT_EQ(ClockProxy_Handle, nullptr);
}

TEST_F(ClockProxy, DetachOfAStaleOrForeignHandleIsRefused)
{
    DalDeviceHandle *a = attach();
    ASSERT_EQ(ClockProxy_Detach(a), 0);
    DalDeviceHandle *b = attach(); /* may reuse the freed block */
    DalDeviceHandle other = *b;
    EXPECT_EQ(ClockProxy_Detach(&other), -1);
    EXPECT_EQ(ClockProxy_Handle->refs, 1u);
}

TEST_F(ClockProxy, FailedOpenGivesMinusOneAndNoProxy)
{
    rootpd_clock_set_open_result(KORA_EFAILED);
    DalDeviceHandle *h = nullptr;
    EXPECT_EQ(ClockProxy_Attach(nullptr, CLOCK_PROXY_DEVICE_ID, &h, 3), DAL_ERROR);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ClockProxy_Handle, nullptr);
}

TEST_F(ClockProxy, StandardSlotsAnswerZeroAndInfoGivesTheVersion)
{
    DalDeviceHandle *h = attach();
    const auto *t = reinterpret_cast<const ClockProxyVtbl *>(h->pVtbl);
    EXPECT_EQ(t->Init(DAL_CALLER_LOCAL, h), 0);
    EXPECT_EQ(t->Open(DAL_CALLER_LOCAL, h, 0), 0);
    DalDeviceInfo info = {};
    EXPECT_EQ(t->Info(DAL_CALLER_LOCAL, h, &info, sizeof info), 0);
    EXPECT_EQ(info.Version, CLOCK_PROXY_VERSION);
    EXPECT_EQ(t->Info(DAL_CALLER_LOCAL, h, nullptr, 0), 0);
    EXPECT_TRUE(rootpd_clock_state_get().calls.empty());
}

struct slot_case {
    uint32_t slot;
    uint32_t method; /* 0: no driver call */
    W sent;
    DALResult fixed; /* the result when there is no call */
};
class ClockProxySlot : public ::testing::TestWithParam<slot_case> {};

TEST_P(ClockProxySlot, ForwardsItsWordsAndTranslates)
{
    const auto &c = GetParam();
    rootpd_clock_reset();
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(ClockProxy_Attach(nullptr, CLOCK_PROXY_DEVICE_ID, &h, 3), 0);
    if (c.method != 0)
        rootpd_clock_set_result(c.method, 0xF6);
    DALResult r = ClockProxy_Call(h, c.slot, 0xA1, 0xA2, 0xA3, 0xA4, 5, 6, 7, 8, 9);
    auto s = rootpd_clock_state_get();
    if (c.method == 0) {
        EXPECT_EQ(r, c.fixed);
        EXPECT_TRUE(s.calls.empty());
    } else {
        EXPECT_EQ(r, -22) << "0xF6 is -10, translated to -22";
        ASSERT_EQ(s.calls.size(), 1u);
        EXPECT_EQ(s.calls[0].method, c.method);
        EXPECT_EQ(s.calls[0].args, c.sent);
    }
    EXPECT_EQ(ClockProxy_Detach(h), 0);
}

const W k_a1a3 = {0xA1, 0xA3}, k_a1z = {0xA1, 0}, k_a1a2 = {0xA1, 0xA2};
INSTANTIATE_TEST_SUITE_P(
    Table, ClockProxySlot,
    ::testing::Values(
        slot_case{8, 256, k_a1a3, 0}, slot_case{9, 257, k_a1z, 0}, slot_case{10, 258, k_a1z, 0},
        slot_case{11, 261, {0xA1, 0xA2, 0xA3, 0xA4, 0}, 0}, slot_case{12, 269, k_a1a2, 0},
        slot_case{13, 270, {0xA1, 1}, 0}, slot_case{14, 265, k_a1a2, 0}, slot_case{15, 0, {}, -42},
        slot_case{16, 259, k_a1a2, 0}, slot_case{17, 260, k_a1a2, 0}, slot_case{18, 262, k_a1a2, 0},
        slot_case{19, 267, {0xA1, 0xA2, 0xA3, 0xA4, 5, 6, 7, 8, 9}, 0}, slot_case{20, 256, k_a1a3, 0},
        slot_case{21, 257, k_a1z, 0}, slot_case{22, 258, k_a1z, 0}, slot_case{23, 0, {}, 0},
        slot_case{24, 0, {}, 0}, slot_case{25, 272, k_a1a2, 0}, slot_case{26, 271, k_a1a2, 0},
        slot_case{27, 263, {0xA1, 0, 0}, 0}, slot_case{28, 256, k_a1a3, 0},
        slot_case{29, 263, {0xA1, 0xA2, 0xA3}, 0}, slot_case{30, 268, k_a1a2, 0},
        slot_case{31, 0, {}, -42}, slot_case{32, 0, {}, 0}, slot_case{33, 256, k_a1a3, 0},
        slot_case{34, 257, k_a1z, 0}, slot_case{35, 258, k_a1z, 0},
        slot_case{36, 261, {0xA1, 0xA2, 0xA3, 0xA4, 0}, 0}, slot_case{37, 262, k_a1a2, 0},
        slot_case{38, 0, {}, 0}, slot_case{39, 266, k_a1a2, 0}, slot_case{40, 256, k_a1a3, 0},
        slot_case{41, 269, k_a1a2, 0}, slot_case{42, 0, {}, -42}, slot_case{43, 268, {0xA1, 8}, 0},
        slot_case{45, 0, {}, -42}),
    [](const auto &i) { return "Slot" + std::to_string(i.param.slot); });

TEST_F(ClockProxy, BooleanSlotSendsZeroForZero)
{
    DalDeviceHandle *h = attach();
    EXPECT_EQ(ClockProxy_Call(h, 13, 7, 0), 0);
    EXPECT_EQ(ClockProxy_Call(h, 13, 7, 0x80000000u), 0);
    auto s = rootpd_clock_state_get();
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0].args, (W{7, 0}));
    EXPECT_EQ(s.calls[1].args, (W{7, 1}));
}

TEST_F(ClockProxy, ResultFiveIsMinusOne)
{
    DalDeviceHandle *h = attach();
    rootpd_clock_set_result(256, 5);
    EXPECT_EQ(ClockProxy_Call(h, 8, 1, 2, 3), -1);
}

TEST_F(ClockProxy, StateSlotStoresTheRecordsFifthByteOnSuccessOnly)
{
    DalDeviceHandle *h = attach();
    rootpd_clock_set_record_byte(0x5C);
    uint8_t out[2] = {0xEE, 0xEE};
    EXPECT_EQ(ClockProxy_Call(h, 44, 0x31, (uint32_t)(uintptr_t)out), 0);
    EXPECT_EQ(out[0], 0x5C);
    EXPECT_EQ(out[1], 0xEE) << "one byte only";
    auto s = rootpd_clock_state_get();
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].method, 264u);
    ASSERT_EQ(s.calls[0].args.size(), 5u);
    EXPECT_EQ(s.calls[0].args[0], 0x31u);
    EXPECT_EQ(s.calls[0].args[1], 6u);
    EXPECT_EQ(s.calls[0].args[2], 0u);
    EXPECT_EQ(s.calls[0].args[4], 132u);

    out[0] = 0xEE;
    rootpd_clock_set_result(264, -3);
    EXPECT_EQ(ClockProxy_Call(h, 44, 0x31, (uint32_t)(uintptr_t)out), -60);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(ClockProxy_Call(h, 44, 0x31, 0), -1) << "no place for the byte";
}

TEST(ClockProxyList, IsFirstInTheImagesModuleList)
{
    ASSERT_GE(gDALModDriverInfoList.dwLen, 2u);
    const DALREG_DriverInfo *first = gDALModDriverInfoList.pDriverInfoArr[0];
    EXPECT_EQ(first, &ClockProxy_DriverInfo);
    EXPECT_EQ(first->pDeviceId[0], CLOCK_PROXY_DEVICE_ID);
}

}  // namespace
