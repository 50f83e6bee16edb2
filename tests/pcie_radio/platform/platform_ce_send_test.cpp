// The platform copy: platform_ce_send through the registered copier, and
// WLAN_HIF's message 44, which runs a copy for another thread and raises
// bit 1 of the platform context's signal object; a failed copy asserts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"

namespace platform_ce_send_cases {

struct copy {
    uint64_t dst, src;
    uint32_t len, mode;
};
std::vector<copy> g_copies;
int g_rc;
int copier(uint64_t dst, uint64_t src, uint32_t len, uint32_t mode)
{
    g_copies.push_back({dst, src, len, mode});
    return g_rc;
}

struct PlatformCopy : ::testing::Test {
    void SetUp() override
    {
        g_copies.clear();
        g_rc = 0;
        plat_ce_copier = nullptr;
        kora_signal_init(&plat_ctx.sig);
    }
    void TearDown() override { plat_ce_copier = nullptr; }
};

TEST_F(PlatformCopy, SendGoesThroughTheCopier)
{
    // Preloaded with a nonzero value, so the checks can tell an untouched output from the 0 that a
    // successful send stores.
    uint32_t out = 0xFFFF;
    EXPECT_EQ(platform_ce_send(0x1000, 0x2000, 64, 16, &out), -1) << "no copy path without a copier";
    EXPECT_EQ(out, 0xFFFFu);
    plat_ce_copier = copier;
    EXPECT_EQ(platform_ce_send(0x12345678900ull, 0x4E440000ull, 65532, 16, &out), 0);
    ASSERT_EQ(g_copies.size(), 1u);
    EXPECT_EQ(g_copies[0].dst, 0x12345678900ull);
    EXPECT_EQ(g_copies[0].src, 0x4E440000ull);
    EXPECT_EQ(g_copies[0].len, 65532u);
    EXPECT_EQ(g_copies[0].mode, PLAT_CE_COPY_MODE);
    EXPECT_EQ(out, 0u);
    // A nonzero copier result comes back unchanged, here 7, and a null output pointer is accepted.
    g_rc = 7;
    EXPECT_EQ(platform_ce_send(1, 2, 3, 16, nullptr), 7);
}

/* Message 44 as WLAN_HIF's table holds it. */
TEST_F(PlatformCopy, MessageFortyFourCopiesAndSignals)
{
    wlan_hif_msgs_register();
    auto fn = reinterpret_cast<cmnos_msg_call_fn_t>(cmnos_comm_fn_tbl[PLAT_CE_MSG_HIF_MEMCPY].handler);
    ASSERT_NE(fn, nullptr);
    plat_ce_copier = copier;
    // Clearing all bits first lets the final equality show that the handler raised bit 1 and no
    // other.
    kora_signal_clear(&plat_ctx.sig, ~0u);
    fn(nullptr, 0xA000, 0xB000, 4096);
    ASSERT_EQ(g_copies.size(), 1u);
    EXPECT_EQ(g_copies[0].dst, 0xA000u);
    EXPECT_EQ(g_copies[0].src, 0xB000u);
    EXPECT_EQ(g_copies[0].len, 4096u);
    EXPECT_EQ(plat_hif_memcpy_result, 0);
    EXPECT_EQ(kora_signal_get(&plat_ctx.sig), 1u << 1);
}

TEST_F(PlatformCopy, FailedCopyAsserts)
{
    auto s = pcie_test::fatal_child(
        [] {
            // The assert text goes to stderr, where the parent matches it.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            plat_ce_copier = copier;
            g_rc = -1;
            plat_hif_memcpy_msg_handler(nullptr, 1, 2, 3);
            // Reached only if the handler returns, so a missing assert ends in a normal exit that
            // fails the expectations.
            _exit(0);
        },
        pcie_assert::asserted("platform_ce", "plat_hif_memcpy_msg_handler", 137));
    pcie_assert::expect_assert_stop(s, 137);
}

}  // namespace platform_ce_send_cases
