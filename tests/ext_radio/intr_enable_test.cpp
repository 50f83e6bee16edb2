// whal_intr_enable with the error-enable request (bit 31) under the
// integrated chip's enables and under the attached chip's selection: the
// PMAC word-1 status and enable gain the build's bits, the MAC window's
// error words 14 and 15 and their enables gain the attached bits (the
// integrated build writes them back unchanged), in the same order, and the
// two summary enables still come last.
#include <gtest/gtest.h>

#include "ext_radio/whal/whal_ext_hooks.h"
#include "tests/support/whal_intr_fixture.h"

namespace ext_intr_enable {

namespace {

using namespace whal_intr_test;

struct IntrEnable : IntrFixture {
    void TearDown() override
    {
        whal_intr_err_enables_select(nullptr);
        IntrFixture::TearDown();
    }
};

}  // namespace

TEST_F(IntrEnable, TheSelectedErrorEnablesAreWrittenInOrder)
{
    const uint32_t W = WHAL_PMAC0_REGS;
    constexpr uint32_t k_before = 0x1u;
    struct row {
        const char *name;
        const whal_intr_err_enables *sel;
        uint32_t word1, err14, err15;
    };
    const row rows[] = {
        {"integrated", nullptr, 0x2FFFDu, 0, 0},
        {"attached", &ext_intr_err_enables, 0x21FFDu, 0x3FFFFE00u, 0x7FC0u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        whal_intr_err_enables_select(r.sel);
        /* The enables hold a bit already; the status words read as the
         * model raised them (nothing). */
        for (uint32_t off : {0x9138u, 0x913Cu})
            hwio_write(W + off, k_before);
        hwio_write(kD0 + 0x24 + WHAL_DMAC_INTR_ENABLE_DIST, k_before);
        hw_model::write_log_clear();
        whal_intr_enable(dev, 1u << 31);
        std::vector<hw_model::hw_write> err_words, word1;
        const std::vector<hw_model::hw_write> log = hw_model::write_log();
        for (const hw_model::hw_write &w : log) {
            if (w.addr == W + 0x9038 || w.addr == W + 0x9138 || w.addr == W + 0x903C || w.addr == W + 0x913C)
                err_words.push_back(w);
            if (w.addr == kD0 + 0x24 || w.addr == kD0 + 0x24 + WHAL_DMAC_INTR_ENABLE_DIST)
                word1.push_back(w);
        }
        const std::vector<hw_model::hw_write> want_err = {{W + 0x9038, r.err14},
                                                          {W + 0x9138, k_before | r.err14},
                                                          {W + 0x903C, r.err15},
                                                          {W + 0x913C, k_before | r.err15}};
        EXPECT_EQ(err_words, want_err);
        const std::vector<hw_model::hw_write> want_word1 = {
            {kD0 + 0x24, r.word1}, {kD0 + 0x24 + WHAL_DMAC_INTR_ENABLE_DIST, k_before | r.word1}};
        EXPECT_EQ(word1, want_word1);
        /* The MAC window's summary enable, then the PMAC's, close it. */
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2].addr, W + WHAL_PMCMN_SUMMARY_ENABLE);
        EXPECT_EQ(log[log.size() - 1].addr, kD0 + WHAL_DMAC_INTR_SUMMARY_ENABLE);
        /* 0x9050 gains 0x182 in both builds. */
        bool s20 = false;
        for (const hw_model::hw_write &w : log)
            s20 = s20 || (w.addr == W + 0x9050 && (w.value & 0x182u) == 0x182u);
        EXPECT_TRUE(s20);
    }
}

}  // namespace ext_intr_enable
