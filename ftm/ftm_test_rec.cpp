/*
 * The per-rate test records (see ftm_test_rec.h).
 */
#include "ftm/ftm_test_rec.h"

#include <cstring>

#include "ftm/ftm_testing.h"
#include "ftm/tcmd.h"
#include "ftm/wmi_ftm_attach.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_allocram.h"

ftm_test_stats ftmTestStats;
ftm_rx_rate_sel ftmRxRateSel;
ftm_rx_capture ftmRxCapture;
uint8_t ftmRxReport[FTM_RX_REPORT_BYTES];
uint8_t ftmChainIdxList[FTM_CHAIN_IDX_LIST];

namespace {

#define FTM_REC_BLOCK_BYTES (4u + FTM_REC_BYTES)

struct pool_entry {
    uint8_t *block;
    uint8_t free;
};
pool_entry g_pool[FTM_REC_POOL];
bool g_pool_built;

/* The slot of each bit of the nine rate masks. */
const uint8_t k_rate_bit_map[FTM_RATE_MASKS][32] = {
    {0, 1, 1, 2, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 36, 37, 38, 39, 40, 41, 42, 43},
    {20, 21, 22, 23, 24, 25, 26, 27, 44, 45, 46, 47, 48, 49, 50, 51,
     28, 29, 30, 31, 32, 33, 34, 35, 52, 53, 54, 55, 56, 57, 58, 59},
    {60, 61, 62, 63, 64, 65, 66, 67, 68,  69,  69,  69,  90,  91,  92,  93,
     94, 95, 96, 97, 98, 99, 99, 99, 120, 121, 122, 123, 124, 125, 126, 127},
    {128, 129, 129, 129, 70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  79,  79,
     100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 109, 109, 130, 131, 132, 133},
    {134, 135, 136, 137, 138, 139, 139, 139, 80,  81,  82,  83,  84,  85,  86,  87,
     88,  89,  89,  89,  110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 119, 119},
    {140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 149, 149, 80, 80, 80, 80,
     80,  80,  80,  80,  80,  80,  80,  80,  80,  80,  80,  80,  80, 80, 80, 80},
    {153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168,
     169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 182, 182},
    {183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198,
     199, 200, 201, 202, 199, 200, 201, 202, 201, 202, 193, 194, 195, 196, 197, 198},
    {203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218,
     203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218},
};

/* Gives the slot a record unless it holds one already (a rate of several
 * bits keeps the first record, which the release finds again). */
uint8_t *slot_take(uint8_t **slot)
{
    if (*slot == nullptr)
        *slot = ftm_TestRecGet();
    return *slot;
}

void put_le32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

void ftm_TestRecPoolAlloc(void)
{
    for (uint32_t i = 0; i < FTM_REC_POOL; i++) {
        uint8_t *b = (uint8_t *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, FTM_REC_BLOCK_BYTES, 0);
        g_pool[i].block = b;
        g_pool[i].free = b != nullptr ? 1 : 0;
        if (b != nullptr)
            put_le32(b, i);
    }
}

void ftm_TestRecPoolInit(void)
{
    if (g_pool_built)
        return;
    g_pool_built = true;
    memset(&ftmTestStats, 0, sizeof ftmTestStats);
    ftm_TestRecPoolAlloc();
}

uint8_t *ftm_TestRecGet(void)
{
    for (uint32_t i = 0; i < FTM_REC_POOL; i++) {
        if (g_pool[i].free == 0 || g_pool[i].block == nullptr)
            continue;
        g_pool[i].free = 0;
        uint8_t *rec = g_pool[i].block + 4;
        memset(rec, 0, FTM_REC_BYTES);
        return rec;
    }
    return nullptr;
}

void ftm_TestRecRelease(uint8_t **slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    const uint8_t *w = *slot - 4;
    const uint32_t idx = (uint32_t)w[0] | (uint32_t)w[1] << 8 | (uint32_t)w[2] << 16 | (uint32_t)w[3] << 24;
    if (idx < FTM_REC_POOL)
        g_pool[idx].free = 1;
    *slot = nullptr;
}

uint32_t ftm_TestRecTaken(void)
{
    uint32_t n = 0;
    for (const pool_entry &e : g_pool)
        n += e.block != nullptr && e.free == 0 ? 1u : 0u;
    return n;
}

void ftm_RxRecReleaseAll(void)
{
    for (uint32_t s = 0; s < FTM_RATE_SLOTS; s++)
        ftm_TestRecRelease(&ftmTestStats.rxSlot[s]);
    memset(ftmTestStats.rxCount, 0, sizeof ftmTestStats.rxCount);
    memset(ftmTestStats.rxFailCount, 0, sizeof ftmTestStats.rxFailCount);
}

uint32_t ftm_RateBitCode(uint32_t g, uint32_t j)
{
    return g < FTM_RATE_MASKS && j < 32 ? k_rate_bit_map[g][j] : FTM_RATE_SLOTS;
}

uint32_t ftm_RateBitSlot(uint32_t g, uint32_t j)
{
    if (g >= FTM_RATE_MASKS || j >= 32)
        return FTM_RATE_SLOTS;
    const uint32_t v = k_rate_bit_map[g][j];
    /* The long-preamble forms of the first rates sit at 150-152. */
    return (v >= 1 && v <= 3 && (j & 1u) == 0) ? v + 149u : v;
}

void ftm_RxRecAssign(void)
{
    ftm_TestRecPoolInit();
    ftm_RxRecReleaseAll();
    if ((ftmRxRateSel.flags & FTM_RX_SEL_SINGLE) != 0) {
        /* The slot number comes from the host: one past the table is
         * refused. */
        const uint32_t s = ftmRxRateSel.masks[0];
        if (s < FTM_RATE_SLOTS)
            (void)slot_take(&ftmTestStats.rxSlot[s]);
        return;
    }
    for (uint32_t g = 0; g < FTM_RATE_MASKS; g++)
        for (uint32_t j = 0; j < 32; j++) {
            if ((ftmRxRateSel.masks[g] >> j & 1u) == 0)
                continue;
            uint8_t *rec = slot_take(&ftmTestStats.rxSlot[ftm_RateBitSlot(g, j)]);
            if (rec != nullptr)
                put_le32(rec + FTM_REC_RATE_BIT_AT, g * 32u + j);
        }
}

void ftm_RxReportFill(void)
{
    uint16_t tx = 0, chains = 0;
    phyrf_phy_ctx *phy = (phyrf_phy_ctx *)tcmdCtx.phys[0].phy_handle;
    if (phy != nullptr)
        phyrf_reset_GetCurChanParams(phy, &tx, &chains);
    if (ftmRxCapture.valid != 0) {
        const uint32_t n = ftmRxCapture.n < FTM_RX_CAP_VALUES ? ftmRxCapture.n : FTM_RX_CAP_VALUES;
        const uint32_t at[2] = {FTM_RX_REPORT_CHAIN0_AT, FTM_RX_REPORT_CHAIN1_AT};
        if (chains >= 1 && chains <= 3)
            for (uint32_t c = 0; c < 2; c++) {
                if ((chains >> c & 1u) == 0)
                    continue;
                for (uint32_t k = 0; k < n; k++) {
                    const uint16_t v = (uint16_t)(-(int32_t)ftmRxCapture.chain[c][k]);
                    ftmRxReport[at[c] + 2 * k] = (uint8_t)v;
                    ftmRxReport[at[c] + 2 * k + 1] = (uint8_t)(v >> 8);
                }
            }
        ftmRxReport[FTM_RX_REPORT_FILLED_AT] = 1;
    }
    memcpy(ftm_unified_cmd_buf(), ftmRxReport, FTM_RX_REPORT_BYTES);
}

int32_t ftm_IsInByteList4(const uint8_t *list, int32_t value)
{
    if (list == nullptr)
        return -1;
    for (uint32_t i = 0; i < 4; i++)
        if ((int8_t)list[i] == (int8_t)value)
            return 1;
    return -1;
}

void ftm_ChainMaskToIdxList(uint32_t mask)
{
    uint32_t n = 0;
    for (uint32_t b = 0; b < 32 && n < FTM_CHAIN_IDX_LIST; b++)
        if ((mask >> b & 1u) != 0)
            ftmChainIdxList[n++] = (uint8_t)b;
}

void ftm_test_rec_testing_reset(void)
{
    memset(g_pool, 0, sizeof g_pool);
    g_pool_built = false;
    memset(&ftmTestStats, 0, sizeof ftmTestStats);
    memset(&ftmRxRateSel, 0, sizeof ftmRxRateSel);
    memset(&ftmRxCapture, 0, sizeof ftmRxCapture);
    memset(ftmRxReport, 0, sizeof ftmRxReport);
    memset(ftmChainIdxList, 0, sizeof ftmChainIdxList);
}
