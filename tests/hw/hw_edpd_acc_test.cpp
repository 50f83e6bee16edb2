// The eDPD accelerator model's computation: from the capture it reads by
// the bus address of CTRL_0_L and the kernels of its index and activation
// words, the right-hand side and the lower triangle of the kernel
// correlation in its result memory (55-bit parts, low 8 bits dropped),
// with DC removal when programmed.
#include <gtest/gtest.h>

#include <cstring>

#include "chips/int/edpd.h"
#include "hw/hw_edpd_acc.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

alignas(32) uint64_t g_cap[EDPD_CAL_ACC_SAMPLES];

uint64_t sample(int32_t txI, int32_t txQ, int32_t rxI, int32_t rxQ)
{
    return ((uint64_t)((uint32_t)rxQ & 0xFFFu)) | ((uint64_t)((uint32_t)rxI & 0xFFFu) << 12) |
           ((uint64_t)((uint32_t)txQ & 0xFFFu) << 24) | ((uint64_t)((uint32_t)txI & 0xFFFu) << 36);
}

int64_t part(uint32_t e, uint32_t im)
{
    const uint32_t a = EDPD_CAL_ACC_RESULT(e) + 8u * im;
    uint64_t v = (uint64_t)hw_model::peek(a) | ((uint64_t)hw_model::peek(a + 4u) << 32);
    return v >= (1ull << 54) ? (int64_t)v - (int64_t)(1ull << 55) : (int64_t)v;
}

class HwEdpdAcc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hw_edpd_acc::install());
        ASSERT_EQ(kora_bus_map_set(0, 0x7C000000ull, (uint32_t)(uintptr_t)g_cap, sizeof(g_cap)), KORA_EOK);
        for (uint64_t &s : g_cap)
            s = sample(50, 25, 100, 0);
        /* All delays 0 (every tap at the reference position); kernel 0 = x,
         * kernel 1 = x |x|, both of tap 0; every other factor unused. */
        hwio_write(EDPD_CAL_ACC_BASE_DLY_CTRL_L, 0);
        hwio_write(EDPD_CAL_ACC_BASE_DLY_CTRL_U, 0);
        for (uint32_t w = 0; w < 8; w++) {
            hwio_write(EDPD_CAL_ACC_KERNEL_IDX(w), w == 0 ? 0x3FFFFFFFu & ~7u & ~(0x3Fu << 15) : 0x3FFFFFFFu);
            hwio_write(EDPD_CAL_ACC_KERNEL_IDX(w) + 4u, 0x3FFFFFFFu);
        }
        for (uint32_t w = 0; w < 5; w++) {
            /* codes of kernel 0: 0, then unused; kernel 1: 0, 2, unused */
            hwio_write(EDPD_CAL_ACC_KERNEL_ACT(w), w == 0 ? 0xFFFFFFFFu & ~((3u << 0) | (3u << 10) | (1u << 12)) : ~0u);
            hwio_write(EDPD_CAL_ACC_KERNEL_ACT(w) + 4u, ~0u);
        }
        hwio_write(EDPD_CAL_ACC_KERNEL3031_ACT_L, 0xFFFFFu);
        hwio_write(EDPD_CAL_ACC_RXIQ_CTRL1_U, 0);
    }
    void TearDown() override
    {
        kora_sim::bus_map_reset();
        hw_edpd_acc::uninstall();
    }
    void start()
    {
        hwio_write(EDPD_CAL_ACC_CTRL_0_L, 0x7C000000u);
        hwio_write(EDPD_CAL_ACC_CTRL_1_L, 0);
        hwio_write(EDPD_CAL_ACC_CTRL_1_L, EDPD_CAL_ACC_ACTIVE);
    }
};

TEST_F(HwEdpdAcc, CorrelationOfTheProgrammedKernelsOverTheCapture)
{
    struct row {
        uint32_t dc; /* DC_CTRL_L */
        int64_t rxI; /* loop-back I after DC removal */
    };
    for (const row r : {row{0, 100}, row{(1u << 24) | 10u, 90}}) {
        hwio_write(EDPD_CAL_ACC_DC_CTRL_L, r.dc);
        start();
        /* Window positions per chunk: from the largest delay (6) to 3072 - 6. */
        const int64_t N = 4 * (3066 - 6 + 1);
        const int64_t phi0 = r.rxI << 13;                                /* x: sample x 2^20 >> 7 */
        const int64_t phi1 = ((r.rxI << 20) * (r.rxI << 20) >> 31) >> 7; /* x |x| */
        /* right-hand side: sum conj(phi) x target (tx x 8192), / 256 */
        EXPECT_EQ(part(0, 0), N * phi0 * 50 * 8192 / 256);
        EXPECT_EQ(part(0, 1), N * phi0 * 25 * 8192 / 256);
        EXPECT_EQ(part(1, 0), N * phi1 * 50 * 8192 / 256);
        /* column 0 of the triangle: (0,0), (1,0), then unused kernels */
        EXPECT_EQ(part(32, 0), N * phi0 * phi0 / 256);
        EXPECT_EQ(part(33, 0), N * phi1 * phi0 / 256);
        EXPECT_EQ(part(34, 0), 0);
        /* column 1 starts at its diagonal: (1,1) */
        EXPECT_EQ(part(32 + 32, 0), N * phi1 * phi1 / 256);
        EXPECT_EQ(part(2, 0), 0);
    }
    EXPECT_EQ(hw_edpd_acc::capture_bus(), 0x7C000000u);
}

}  // namespace
