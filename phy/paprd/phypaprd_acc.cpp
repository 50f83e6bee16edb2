/*
 * The eDPD accelerator of the memory DPD training: its programming (base
 * delays, kernel factor taps and codes, DC removal, the capture buffer's
 * bus address), the start and the bounded wait for its done bit, and the
 * read of its 560 result entries into the least-squares workspace.
 *
 * A capture buffer without a bus address is not handed over: the training
 * fails instead.  Result entries are 55-bit values masked and sign-extended.
 */
#include "chips/int/edpd.h"
#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/mem/platform_allocram.h"

namespace {

// Thirty waits of 500 us bound the poll to about 15 ms.
constexpr uint32_t POLLS = 30;
constexpr uint32_t POLL_US = 500;

int64_t sext55(uint64_t v)
{
    // Bit 54 is the sign: all 55 bits set is 2^55 - 1, which less 2^55 gives -1, while bit 54
    // alone gives -2^54.
    v &= (1ull << 55) - 1u;
    return v >= (1ull << 54) ? (int64_t)v - (int64_t)(1ull << 55) : (int64_t)v;
}

uint64_t rd64(uint32_t a) { return (uint64_t)cal_rd(a) | ((uint64_t)cal_rd(a + 4u) << 32); }

}  // namespace

// Returns 1 once the results can be read, and 0 on a refused buffer, a timeout or a slow-read
// flag. p is read without a null check.
uint32_t phy_dev_MemDpdAccRun(const paprdAccProgram *p, const void *capture)
{
    uint64_t bus = 0;
    // Tested ahead of the first register write, so a refusal leaves the accelerator's registers
    // untouched.
    if (capture == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)capture, &bus)) {
        PHYDEV_LOG("PAPRD: eDPD capture buffer has no bus address");
        return 0;
    }
    uint32_t lo = 0;
    // Each delay is a 6-bit two's complement field, so -1 goes out as 0x3F. Delays -1, 1, 2, 3, 4
    // give 0x040C207F; the sixth has no room in these 32 bits and goes to the upper word.
    for (uint32_t t = 0; t < 5; t++)
        lo |= ((uint32_t)p->baseDelay[t] & 0x3Fu) << (6u * t);
    cal_wr(EDPD_CAL_ACC_BASE_DLY_CTRL_L, lo);
    cal_wr(EDPD_CAL_ACC_BASE_DLY_CTRL_U, (uint32_t)p->baseDelay[5] & 0x3Fu);
    PHYDEV_LOG("EDPD_CAL_ACC_BASE_DLY_CTRL_L = 0x%lx ", lo);
    for (uint32_t w = 0; w < 8; w++) {
        uint32_t half[2] = {0, 0};
        for (uint32_t h = 0; h < 2; h++)
            for (uint32_t f = 0; f < 10; f++) {
                // Each half word holds two kernels of five 3-bit taps. With w = 1, h = 1, f = 7
                // this is kernel 7, factor 2, at bits 21 to 23.
                const uint32_t k = 4u * w + 2u * h + f / 5u;
                half[h] |= ((uint32_t)p->factorTap[k][f % 5u] & 7u) << (3u * f);
            }
        cal_wr(EDPD_CAL_ACC_KERNEL_IDX(w), half[0]);
        cal_wr(EDPD_CAL_ACC_KERNEL_IDX(w) + 4u, half[1]);
    }
    // Five words take six kernels each, the last one kernels 30 and 31. Six kernels need 6 x 5 x 2
    // = 60 bits, hence the 64-bit accumulator; a code of -1 becomes 3.
    for (uint32_t w = 0; w < 6; w++) {
        uint64_t bits = 0;
        const uint32_t kernels = w < 5 ? 6u : 2u;
        for (uint32_t n = 0; n < kernels * 5u; n++)
            bits |= (uint64_t)((uint32_t)p->factorCode[6u * w + n / 5u][n % 5u] & 3u) << (2u * n);
        if (w < 5) {
            cal_wr(EDPD_CAL_ACC_KERNEL_ACT(w), (uint32_t)bits);
            cal_wr(EDPD_CAL_ACC_KERNEL_ACT(w) + 4u, (uint32_t)(bits >> 32));
        } else {
            cal_wr(EDPD_CAL_ACC_KERNEL3031_ACT_L, (uint32_t)bits & 0xFFFFFu);
        }
    }
    cal_wr(EDPD_CAL_ACC_DC_CTRL_L,
           p->dcOn ? (1u << 24) | (((uint32_t)p->dcoQ & 0xFFFu) << 12) | ((uint32_t)p->dcoI & 0xFFFu) : 0u);
    const auto cw = [](int32_t re, int32_t im) { return ((uint32_t)re & 0xFFFFu) | (((uint32_t)im & 0xFFFFu) << 16); };
    cal_wr(EDPD_CAL_ACC_RXIQ_CTRL0_L, cw(p->rxiq[0].re, p->rxiq[0].im));
    cal_wr(EDPD_CAL_ACC_RXIQ_CTRL0_U, cw(p->rxiq[1].re, p->rxiq[1].im));
    cal_wr(EDPD_CAL_ACC_RXIQ_CTRL1_L, cw(-p->rxiq[2].re, -p->rxiq[2].im));
    cal_wr(EDPD_CAL_ACC_RXIQ_CTRL1_U, p->rxiqOn ? 1u : 0u);
    // The poll below tests this same bit, so a done left over from an earlier run would end it at
    // the first read.
    cal_wr(EDPD_CAL_ACC_STATUS_L, EDPD_CAL_ACC_DONE);
    busy_wait_us(10);
    cal_wr(EDPD_CAL_ACC_CTRL_0_L, (uint32_t)bus);
    PHYDEV_LOG("EDPD_CAL_ACC_TXRX_SAMPLE_MEM_START_ADDR_val physical address=0x%x", (uint32_t)bus);
    cal_wr(EDPD_CAL_ACC_CTRL_0_U, EDPD_CAL_ACC_CTRL_0_U_VALUE);
    cal_wr(EDPD_CAL_ACC_CTRL_1_L, 0);
    // The active bit is set last, when the whole program and the buffer address are in place.
    cal_set(EDPD_CAL_ACC_CTRL_1_L, EDPD_CAL_ACC_ACTIVE);
    uint32_t st = 0;
    for (uint32_t i = 0; i < POLLS && !(st & EDPD_CAL_ACC_DONE); i++) {
        busy_wait_us(POLL_US);
        st = cal_rd(EDPD_CAL_ACC_STATUS_L);
        PHYDEV_LOG("EDPD_CAL_ACC_DONE_INTERRUPT_val: %d", (st >> 8) & 1u);
    }
    // A done bit alone is not enough: with the slow-read flag set the run counts as failed too.
    if (!(st & EDPD_CAL_ACC_DONE) || (st & EDPD_CAL_ACC_SLOW_READ)) {
        PHYDEV_LOG("HW ACCELERATOR TIME OUT! TRY pure SW post processing");
        PHYDEV_LOG("status_ goes to WAIT_FOR_SETTLE");
        return 0;
    }
    PHYDEV_LOG("HW ACCELERATOR complete! perform LDL to get mem_coef:");
    return 1;
}

// Valid only after phy_dev_MemDpdAccRun returned 1, which is not checked here. The right-hand side
// comes first, then the triangle: 32 + 32 x 33 / 2 = 560 entries.
void phy_dev_MemDpdReadAccResults(void)
{
    paprdLsWork *w = phy_paprd_ls();
    phy_paprd_LsClear(PAPRD_LS_MAX);
    for (uint32_t i = 0; i < PAPRD_LS_MAX; i++) {
        w->b[i][0] = sext55(rd64(EDPD_CAL_ACC_RESULT(i)));
        w->b[i][1] = sext55(rd64(EDPD_CAL_ACC_RESULT(i) + 8u));
    }
    /* The lower triangle in column order: column j from its diagonal down. */
    uint32_t e = PAPRD_LS_MAX;
    for (uint32_t j = 0; j < PAPRD_LS_MAX; j++)
        for (uint32_t i = j; i < PAPRD_LS_MAX; i++, e++) {
            // The hardware counts down columns while the workspace is packed by rows: the second
            // triangle entry (1, 0) lands at index 1, the third (2, 0) at index 3.
            int64_t *a = w->A[i * (i + 1) / 2 + j];
            a[0] = sext55(rd64(EDPD_CAL_ACC_RESULT(e)));
            // The solver expects conj(phi_i) phi_j below the diagonal; without the minus it would
            // get the conjugate matrix.
            a[1] = -sext55(rd64(EDPD_CAL_ACC_RESULT(e) + 8u));
        }
}
