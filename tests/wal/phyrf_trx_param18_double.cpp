// The WAL tests' transceiver parameter 18 (see
// tests/support/phyrf_trx_param18_double.h).
#include "tests/support/phyrf_trx_param18_double.h"

#include <gtest/gtest.h>

#include "phy/phyrf_trx.h"

namespace {

phyrf_trx_param18_rec g_param18;

/* Each test starts with nothing asked, whatever the test before it ran. */
class param18_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_param18 = {}; }
};

const bool g_param18_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new param18_reset);
    return true;
}();

}  // namespace

uint32_t phyrf_GetTrxParam18(phyrf_phy_ctx *phy, uint8_t *io, uint32_t no_rate, uint32_t rate)
{
    g_param18.count++;
    g_param18.phy = phy;
    g_param18.io = io != nullptr ? *io : 0;
    g_param18.no_rate = no_rate;
    g_param18.rate = rate;
    return io != nullptr ? *io : 0;
}

const phyrf_trx_param18_rec *phyrf_trx_param18_get(void) { return &g_param18; }
