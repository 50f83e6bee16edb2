// The WHAL tests' radar blocks (see tests/support/phyrf_hca_bb_alloc_double.h).
#include "tests/support/phyrf_hca_bb_alloc_double.h"

#include <gtest/gtest.h>

#include "phy/hca_HwComponentBb.h"

namespace {

uint32_t g_refuse_size;
uint32_t g_refused;

/* Each test starts with nothing refused, whatever the test before it set. */
class bb_alloc_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_refuse_size = g_refused = 0; }
};

const bool g_bb_alloc_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new bb_alloc_reset);
    return true;
}();

}  // namespace

uint32_t hcaBbDfsAlloc(uint32_t size)
{
    if (size != 0 && size == g_refuse_size) {
        g_refused++;
        return 0;
    }
    return hcaBbDfsAlloc_run(size);
}

void phyrf_hca_bb_refuse_size(uint32_t size) { g_refuse_size = size; }
uint32_t phyrf_hca_bb_refused(void) { return g_refused; }
