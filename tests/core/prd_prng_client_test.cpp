/*
 * Protection-domain restart client and random-number client against their
 * driver stand-ins: the open under "WLSX_PD", the words each wrapper
 * passes, the fatal stop when the driver is missing, and the random-number
 * client's single failure result and its retried open.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "core/err/err_kvi_client.h"
#include "tests/core/kvi_client_test_util.h"

using namespace kvi_client_test;
using err_test::arm_exit_record;
using err_test::read_record;

class WlsxPdUser : public KviClient {};

TEST_F(WlsxPdUser, OpensUnderTheDomainName)
{
    wlsx_pd_user_init();
    EXPECT_GE(wlsx_pd_handle, 0);
    EXPECT_EQ(rootpd_prd_opens(), 1u);
    EXPECT_EQ(rootpd_prd_open_name(), "WLSX_PD");
}

TEST_F(WlsxPdUser, WrappersPassTheirWords)
{
    wlsx_pd_user_init();
    rootpd_prd_set_info({0x1122334455667788ull, 0x54000, 0x0102});
    wlsx_pd_info info;
    memset(&info, 0xEE, sizeof(info));
    EXPECT_EQ(wlsx_pd_user_get_info(&info), 0);
    EXPECT_EQ(info.m3_addr_lo, 0x55667788u);
    EXPECT_EQ(info.m3_addr_hi, 0x11223344u);
    EXPECT_EQ(info.m3_size, 0x54000u);
    EXPECT_EQ(info.flags, 0x0102);
    EXPECT_EQ(info.reserved, 0);

    EXPECT_EQ(wlsx_pd_user_region_req(0x700000001000ull, 0x54000, 0xE5300000u, 1), 1);
    EXPECT_EQ(wlsx_pd_user_dump_req(0x2000, 3, 4, 5), 0);
    EXPECT_EQ(wlsx_pd_user_notify(), 0);
    EXPECT_EQ(wlsx_pd_user_set_word(9), 0);
    EXPECT_EQ(wlsx_pd_user_restart_req(), 0);
    EXPECT_EQ(wlsx_pd_user_word_req(10), 0);
    EXPECT_EQ(wlsx_pd_user_word_ack(11), 0);
    EXPECT_EQ(wlsx_pd_user_done(), 0);

    auto c = rootpd_prd_calls();
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].method, 256u);
    EXPECT_EQ(c[0].args, (std::vector<uint32_t>{2, (uint32_t)(uintptr_t)&info}));
    EXPECT_EQ(c[1].method, 259u);
    EXPECT_EQ(c[1].args, (std::vector<uint32_t>{0x00001000, 0x54000, 0xE5300000u, 1}));
    EXPECT_EQ(c[2].method, 260u);
    EXPECT_EQ(c[2].args, (std::vector<uint32_t>{0x2000, 3, 4, 5}));
    EXPECT_EQ(c[3].method, 261u);
    EXPECT_TRUE(c[3].args.empty());
    EXPECT_EQ(c[4].method, 257u);
    EXPECT_EQ(c[4].args, (std::vector<uint32_t>{2, 9}));
    EXPECT_EQ(c[5].method, 262u);
    EXPECT_EQ(c[6].method, 263u);
    EXPECT_EQ(c[6].args, (std::vector<uint32_t>{10}));
    EXPECT_EQ(c[7].method, 264u);
    EXPECT_EQ(c[8].method, 265u);
}

TEST_F(WlsxPdUser, DriverResultsComeBackUnchanged)
{
    wlsx_pd_user_init();
    rootpd_prd_set_result(256, -5);
    rootpd_prd_set_result(259, 0);
    rootpd_prd_set_result(261, 7);
    wlsx_pd_info info;
    EXPECT_EQ(wlsx_pd_user_get_info(&info), -5);
    EXPECT_EQ(wlsx_pd_user_region_req(0, 0, 0, 0), 0);
    EXPECT_EQ(wlsx_pd_user_notify(), 7);
}

TEST_F(WlsxPdUser, MissingDriverStopsTheDomain)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(print_fatal_desc);
            rootpd_prd_fail_open(KORA_ENOTFOUND);
            wlsx_pd_user_init();
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "fatal msg=<user-pd product kvi init failed> file=<wlsx_pd_user>");
    host::exit_record r = read_record(p);
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM1), (uint32_t)KORA_ENOTFOUND);
}

/* ---- random numbers ------------------------------------------------------------ */

class PrngClient : public KviClient {};

TEST_F(PrngClient, OpensOnFirstUseAndFillsTheBuffer)
{
    EXPECT_EQ(rootpd_prng_opens(), 0u);
    uint8_t buf[64] = {};
    ASSERT_EQ(prng_get_data(buf, sizeof(buf)), 0);
    EXPECT_EQ(rootpd_prng_opens(), 1u);
    int nonzero = 0;
    for (uint8_t b : buf)
        nonzero += b != 0;
    EXPECT_GT(nonzero, 32);  /* 64 random bytes with more than half zero: p < 1e-60 */
    ASSERT_EQ(prng_get_data(buf, 8), 0);
    EXPECT_EQ(rootpd_prng_opens(), 1u);
    EXPECT_EQ(rootpd_prng_requests(), 2u);
}

TEST_F(PrngClient, FailedOpenGivesFourAndIsRetried)
{
    rootpd_prng_fail_open(KORA_ENOTFOUND);
    uint8_t buf[4];
    EXPECT_EQ(prng_get_data(buf, 4), PRNG_ERR_FAILED);
    EXPECT_EQ(prng_handle, -1);
    EXPECT_EQ(rootpd_prng_requests(), 0u);
    rootpd_prng_fail_open(0);
    EXPECT_EQ(prng_get_data(buf, 4), 0);
    EXPECT_EQ(rootpd_prng_opens(), 1u);
}

struct PrngFailCase {
    const char *label;
    int driver_rc;
    bool null_buf;
    uint32_t len;
    uint8_t result;
};

class PrngClientResults : public KviClient, public ::testing::WithParamInterface<PrngFailCase> {};

TEST_P(PrngClientResults, DriverResultInEightBitsOrFour)
{
    const auto &c = GetParam();
    rootpd_prng_fail_invoke(c.driver_rc);
    uint8_t buf[8];
    EXPECT_EQ(prng_get_data(c.null_buf ? nullptr : buf, c.len), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrngClientResults,
    ::testing::Values(PrngFailCase{"negative", KORA_EFAILED, false, 8, 4},
                      PrngFailCase{"very_negative", -300, false, 8, 4},
                      PrngFailCase{"positive_cut_to_8_bits", 0x105, false, 8, 5},
                      PrngFailCase{"null_buffer", 0, true, 8, 4},
                      PrngFailCase{"too_long", 0, false, ROOTPD_PRNG_MAX_BYTES + 1, 4}),
    [](const auto &info) { return std::string(info.param.label); });
