/*
 * The kernel settings of memory DPD: the stored sets of table indices 0 to
 * 7 and the memoryless set of any other index, and the set the current
 * training uses.  The stored sets are product tuning data; every stored
 * index carries the same set here.
 */
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"

namespace {

constexpr uint8_t NONE = 255;

/* The kernel setting of the stored sets: taps 1-6 at -1..5 samples from
 * tap 0, 22 trained kernels. */
constexpr memDpdKernelSet make_stored_set()
{
    memDpdKernelSet k{};
    const int8_t d[6] = {-1, 1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < 6; i++)
        k.baseDelay[i] = d[i];
    k.tapCount = 7;
    for (uint32_t n = 0; n < MEMDPD_KERNELS; n++)
        for (uint32_t f = 0; f < 5; f++) {
            k.factorCode[n][f] = -1;
            k.factorTap[n][f] = NONE;
        }
    /* kernel: sample tap, then (tap, power) of |x| factors */
    struct kdef {
        uint8_t tap, absTap, power, absTap2;
    };
    const kdef defs[22] = {{0, 0, 0, NONE}, {0, 0, 1, NONE}, {0, 0, 2, NONE}, {0, 0, 3, NONE}, {0, 0, 4, NONE},
                           {0, 1, 3, NONE}, {0, 3, 4, NONE}, {0, 4, 4, NONE}, {1, 0, 0, NONE}, {1, 0, 1, NONE},
                           {1, 1, 2, NONE}, {2, 0, 0, NONE}, {2, 2, 1, NONE}, {2, 2, 3, NONE}, {3, 0, 0, NONE},
                           {3, 5, 3, NONE}, {4, 0, 0, NONE}, {4, 3, 1, NONE}, {4, 3, 3, NONE}, {4, 5, 4, NONE},
                           {6, 0, 0, NONE}, {1, 3, 1, 5}};
    for (uint32_t n = 0; n < 22; n++) {
        k.factorCode[n][0] = 0;
        k.factorTap[n][0] = defs[n].tap;
        for (uint32_t p = 0; p < defs[n].power; p++) {
            k.factorCode[n][1 + p] = 2;
            k.factorTap[n][1 + p] = defs[n].absTap;
        }
        if (defs[n].absTap2 != NONE) {
            k.factorCode[n][2] = 2;
            k.factorTap[n][2] = defs[n].absTap2;
        }
    }
    for (uint32_t r = 0; r < 11; r++)
        for (uint32_t p = 0; p < 5; p++)
            k.tableRow[r][p] = NONE;
    for (uint32_t p = 0; p < 5; p++)
        k.tableRow[0][p] = (uint8_t)p;
    k.tableRow[1][3] = 5;                         /* x0_abs_x1 */
    k.tableRow[3][4] = 6;                         /* x0_abs_x3 */
    k.tableRow[4][4] = 7;                         /* x0_abs_x4 */
    k.tableRow[5][0] = 8, k.tableRow[5][2] = 10;  /* x1_abs_x1 */
    k.tableRow[6][0] = 11, k.tableRow[6][1] = 12; /* x2_abs_x2 */
    k.tableRow[6][3] = 13;                        /* */
    k.tableRow[7][0] = 16, k.tableRow[7][4] = 19; /* xq0_abs_xq1 */
    k.tableRow[8][1] = 17, k.tableRow[8][3] = 18; /* xq2_abs_xq3 */
    k.tableRow[9][0] = 14, k.tableRow[9][3] = 15; /* xq4_abs_xq5 */
    k.tableRow[10][1] = 9;                        /* xq6_abs_xq7 */
    for (uint32_t i = 0; i < 6; i++)
        k.standalone[i] = NONE;
    k.standalone[0] = 20;
    k.standalone[5] = 21;
    const uint8_t sel[18] = {4, 5, 4, 3, 3, 5, 1, 0, 6, 0, 0, 0, 0, 0, 0, 1, 3, 5};
    for (uint32_t i = 0; i < 18; i++)
        k.tapSel[i] = sel[i];
    return k;
}

/* The memoryless set: x0 |x0|^k for k = 0..4 and nothing else. */
constexpr memDpdKernelSet make_memless_set()
{
    memDpdKernelSet k = make_stored_set();
    for (uint32_t n = 5; n < MEMDPD_KERNELS; n++)
        for (uint32_t f = 0; f < 5; f++) {
            k.factorCode[n][f] = -1;
            k.factorTap[n][f] = NONE;
        }
    for (uint32_t r = 1; r < 11; r++)
        for (uint32_t p = 0; p < 5; p++)
            k.tableRow[r][p] = NONE;
    for (uint32_t i = 0; i < 6; i++)
        k.standalone[i] = NONE;
    for (uint32_t i = 0; i < 18; i++)
        k.tapSel[i] = 0;
    return k;
}

constexpr memDpdKernelSet kStored = make_stored_set();
constexpr memDpdKernelSet kMemless = make_memless_set();

const memDpdKernelSet *g_set = &kMemless;

}  // namespace

const memDpdKernelSet *phy_dev_MemDpdKernelSet(uint32_t table_idx) { return table_idx <= 7 ? &kStored : &kMemless; }

void phy_dev_LoadKernelSetting(uint32_t table_idx)
{
    if (table_idx > 7)
        PHYDEV_LOG("can't find the kernel setting for the Band/Ch/CBW mode, use memless setting \n");
    g_set = phy_dev_MemDpdKernelSet(table_idx);
    PHYDEV_LOG("kernel setting of table_idx %d", table_idx);
}

const memDpdKernelSet *phy_dev_MemDpdCurrentSet(void) { return g_set; }

/* Back to the memoryless set, without a log. */
void phy_dev_MemDpdKernelsForget(void) { g_set = &kMemless; }
