// The board-data accessors and the transceiver wrapper family: the command
// each selector kind sends, the feature flags of the attached image, the
// radio's MAC address (generated where the host programmed none, the same
// on every read) and the host's MAC address write.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/bdf_pair.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

using bdf_pair::image;

/* The attach context pointing at img for the life of the object. */
class attached {
public:
    explicit attached(image &img) : saved_(g_phyrf_attach_ctx)
    {
        ctx_.bdf = img.b.data();
        ctx_.bdf_len = (uint32_t)img.b.size();
        g_phyrf_attach_ctx = &ctx_;
        phyrf_bdf_mac_cache_forget();
    }
    ~attached()
    {
        g_phyrf_attach_ctx = saved_;
        phyrf_bdf_mac_cache_forget();
    }

private:
    phyrf_attach_ctx ctx_{};
    phyrf_attach_ctx *saved_;
};

TEST(BdfAccess, EachSelectorKindSendsItsTransceiverCommand)
{
    hca_rig::components_lay();
    const struct {
        uint32_t kind, cmd;
    } cases[] = {{18, 0x11605},
                 {2, 0x11793},
                 {3, 0x11787},
                 {23, 0x11705},
                 {1, 0x11603},
                 {0, 0x11603},
                 {25, 0x11603},
                 {0xFFFFFFFFu, 0x11603}};
    /* Room for the largest record a kind's command fills (the regulatory
     * capability record of kind 18). */
    alignas(4) uint8_t buf[64] = {};
    for (const auto &c : cases) {
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        (void)phyrf_TrxCmd195xx_k(phyrf_GetPhyCtx(0), buf, c.kind);
        const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
        ASSERT_EQ(j->n, 1u) << c.kind;
        EXPECT_EQ(j->f[0].cmdId, c.cmd) << c.kind;
        EXPECT_EQ(j->f[0].w[0], hcaPtrWord(phyrf_GetPhyCtx(0)));
        EXPECT_EQ(j->f[0].w[1], hcaPtrWord(buf));
    }
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
    (void)phyrf_TrxCmd195xx_k18(phyrf_GetPhyCtx(0), buf);
    EXPECT_EQ(hcaJournalGet(HCA_COMP_TRX)->f[0].cmdId, 0x11605u);
    hca_rig::components_lay();
}

TEST(BdfAccess, FeatureFlagsAreTheFeatureWordUnderEachIndexsMask)
{
    image img(1, 3);
    img.u32(900, 0xFFFFFFFFu);
    {
        attached a(img);
        EXPECT_EQ(phyrf_bdf_TestFeature(10), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(2), 0x400u);
        EXPECT_EQ(phyrf_bdf_TestFeature(5), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(9), 0x2000u);
    }
    img.u32(900, 0x400);
    {
        attached a(img);
        EXPECT_NE(phyrf_bdf_TestFeature(2), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(0), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(1), 0u);
    }
    EXPECT_EQ(phyrf_bdf_TestFeature(2), 0u) << "no attached image";
}

TEST(BdfAccess, UnprogrammedMacAddressesAreGeneratedOnceAndProgrammedOnesKept)
{
    image img(1, 3);
    const uint8_t stored[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    for (uint32_t i = 0; i < 6; i++)
        img.u8(22 + i, stored[i]);
    img.u8(66, 0);
    {
        attached a(img);
        uint8_t m1[6], m2[6];
        phyrf_bdf_GetMacAddress(m1);
        phyrf_bdf_GetMacAddress(m2);
        EXPECT_EQ(m1[0], 0u);
        EXPECT_EQ(memcmp(m1 + 1, stored + 1, 3), 0);
        EXPECT_EQ(memcmp(m1, m2, 6), 0) << "the same on every read";
    }
    img.u8(66, 1);
    {
        attached a(img);
        uint8_t m[6];
        phyrf_bdf_GetMacAddress(m);
        EXPECT_EQ(memcmp(m, stored, 6), 0);
    }
}

TEST(BdfAccess, AMacAddressReadBeforeBoardDataIsAttachedKeepsNothing)
{
    image img(1, 3);
    const uint8_t stored[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    for (uint32_t i = 0; i < 6; i++)
        img.u8(22 + i, stored[i]);
    img.u8(66, 1);
    phyrf_attach_ctx *const saved = g_phyrf_attach_ctx;
    phyrf_bdf_mac_cache_forget();
    g_phyrf_attach_ctx = nullptr;
    uint8_t early[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    phyrf_bdf_GetMacAddress(early);
    phyrf_attach_ctx ctx{};
    ctx.bdf = img.b.data();
    ctx.bdf_len = (uint32_t)img.b.size();
    g_phyrf_attach_ctx = &ctx;
    uint8_t later[6] = {};
    phyrf_bdf_GetMacAddress(later);
    g_phyrf_attach_ctx = saved;
    phyrf_bdf_mac_cache_forget();
    EXPECT_EQ(std::vector<uint8_t>(early, early + 6), std::vector<uint8_t>(6, 0)) << "no board data, no address";
    EXPECT_EQ(std::vector<uint8_t>(later, later + 6), std::vector<uint8_t>(stored, stored + 6))
        << "the board data's address once it is attached";
}

TEST(BdfAccess, TheHostsMacAddressesReplaceTheNonZeroEntriesAndKeepTheChecksum)
{
    image img(1, 3);
    img.u8(66, 0);
    std::vector<uint8_t> before = img.b;
    uint8_t addrs[PHYRF_BDF_MACS][6] = {};
    const uint8_t a0[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, a3[6] = {0x06, 1, 2, 3, 4, 5};
    memcpy(addrs[0], a0, 6);
    memcpy(addrs[3], a3, 6);
    ASSERT_EQ(phyrf_bdf_SetMacAddresses(img.b.data(), (uint32_t)img.b.size(), addrs), 1u);
    EXPECT_EQ(memcmp(&img.b[22], a0, 6), 0);
    EXPECT_EQ(memcmp(&img.b[22 + 18], a3, 6), 0);
    EXPECT_EQ(memcmp(&img.b[28], &before[28], 12), 0) << "zero entries keep the stored ones";
    EXPECT_EQ(img.b[66], 1u);
    EXPECT_EQ(phyrf_bdf_VerifyChecksum(img.b.data(), (uint32_t)img.b.size(), nullptr), (uint32_t)PHYRF_BDF_OK);
    image shorter(1, 3, 4096);
    EXPECT_EQ(phyrf_bdf_SetMacAddresses(shorter.b.data(), 4096, addrs), 0u);
    EXPECT_EQ(phyrf_bdf_SetMacAddresses(nullptr, 0, addrs), 0u);
}

TEST(BdfAccess, PowerSaveReductionsArePerApplicationAndALargerIndexIsRefused)
{
    const phyrf_bdf_pwr_red_rec *r = phyrf_bdf_pwr_red_get();
    phyrf_bdf_EnablePwrSaveReduction(12, 1);
    phyrf_bdf_EnablePwrSaveReduction(0, 0);
    EXPECT_EQ(r->enabled[1], 1u);
    EXPECT_EQ(r->values[1], 12u);
    EXPECT_EQ(r->enabled[0], 0u);
    const uint32_t m = log_records::mark();
    phyrf_bdf_EnablePwrSaveReduction(30, 2);
    EXPECT_EQ(log_records::of(m,
                              "phyrf_bdf_EnablePwrSaveReduction: Invalid Value =%d, (Max supported is "
                              "MAX_TPC_POWER_REDUCTION_APPS=%d)"),
              (std::vector<std::vector<uint32_t>>{{2, 2}}));
    EXPECT_EQ(r->values[1], 12u);
    phyrf_bdf_EnablePwrSaveReduction(0, 1);
    EXPECT_EQ(r->enabled[1], 0u);
}

}  // namespace
