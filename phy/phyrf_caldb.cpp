/*
 * PHY/RF layer: the calibration database queries that the platform's
 * transfer calls on the platform thread (the board-data merge is
 * phyrf_bdf_v2's).
 *
 * This module answers the database queries from values its tests set.
 */
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"

namespace {
uint32_t g_caldb_size;
uint32_t g_result_word;
uint32_t g_need_download;
uint32_t g_download_file;
}  // namespace

uint32_t phyrf_caldb_GetCalDbSize(void)
{
    return g_caldb_size;
}

uint32_t phyrf_caldb_result_word(void)
{
    return g_result_word;
}

uint32_t phyrf_caldb_CheckCalDbDownload(uint32_t *file_id)
{
    if (file_id != nullptr)
        *file_id = g_download_file;
    return g_need_download;
}

void phyrf_caldb_test_set(uint32_t caldb_size, uint32_t result_word, uint32_t need_download,
                          uint32_t file_id)
{
    g_caldb_size = caldb_size;
    g_result_word = result_word;
    g_need_download = need_download;
    g_download_file = file_id;
}

void phyrf_caldb_test_reset(void)
{
    phyrf_bdf_merge_calls_forget();
    phyrf_caldb_test_set(0, 0, 0, 0);
}

/* Counts the releases; no calibration-table bookkeeping of home channels
 * is kept. */
static uint32_t g_release_alt_calls;

void phyrf_cal_ReleaseAltTblIdx(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flag)
{
    (void)phy;
    (void)chan;
    (void)flag;
    g_release_alt_calls++;
}

uint32_t phyrf_cal_release_alt_calls(void)
{
    return g_release_alt_calls;
}
