// The WAL tests' hooks of the MAC interrupt DSR (see
// tests/support/whal_intr_hooks_double.h).
#include "tests/support/whal_intr_hooks_double.h"

#include <gtest/gtest.h>

#include "whal/whal_intr.h"

namespace {

whal_intr_hooks_rec g_rec;

/* Each test starts with nothing asked, whatever the test before it ran. */
class rec_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_rec = {}; }
};

const bool g_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rec_reset);
    return true;
}();

}  // namespace

void whal_umac_intr_handler(uint32_t sel, uint32_t bits)
{
    g_rec.umac_calls++;
    g_rec.umac_last[0] = sel;
    g_rec.umac_last[1] = bits;
}

uint32_t whal_intr_sub_block_handler(uint32_t mac, uint32_t top_bit)
{
    (void)mac;
    g_rec.sub_calls++;
    g_rec.sub_last_bit = top_bit;
    return 0;
}

void whal_intr_recovery_hook(uint32_t mac, uint32_t arg)
{
    (void)mac;
    g_rec.recovery_calls++;
    g_rec.recovery_arg = arg;
}

const whal_intr_hooks_rec *whal_intr_hooks_rec_get(void) { return &g_rec; }
