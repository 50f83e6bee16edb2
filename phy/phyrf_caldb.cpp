/*
 * PHY/RF layer: the calibration database queries that the platform's
 * transfer calls on the platform thread (the board-data merge is
 * phyrf_bdf_v2's).
 *
 * The cal DB's size follows from its sub-band counts; the result word and
 * the download decision are values its tests set.  The synopsis entries
 * are written into the cal data area the cold calibration fetched, within
 * its length.
 */
#include <cstring>

#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"

#define PHYRF_CALDB_LOG_MODULE 3
#define PHYRF_CALDB_LOG_LEVEL 4
#define PHYRF_CALDB_FW_MODE_COLD_CAL 5

uint8_t *caldb_tempBinFile;
uint32_t caldb_tempBinLen;

namespace {
uint16_t g_adc_entry[2][16];
uint8_t g_dac_entry[2][64];
/* Combined-calibration entries by chain and table index, headers first. */
struct comb_entry {
    uint8_t rxiq_hdr[PHYRF_CALDB_COMB_HDR_BYTES];
    uint32_t rxiq[PHYRF_CALDB_RXIQ_WORDS];
    uint8_t txlo_hdr[PHYRF_CALDB_COMB_HDR_BYTES];
    uint32_t txlo[PHYRF_CALDB_TXLO_WORDS];
    uint8_t txiq_hdr[PHYRF_CALDB_COMB_HDR_BYTES];
    uint32_t txiq[PHYRF_CALDB_TXIQ_WORDS];
};
comb_entry g_comb_entry[2][PHYRF_CALDB_COMB_TBL_IDXS];
uint16_t g_rxdco_entry[2][PHYRF_CALDB_COMB_TBL_IDXS][PHYRF_CALDB_RXDCO_WORDS];
uint32_t g_group_a;
uint32_t g_group_b;
uint32_t g_debug_off;
}  // namespace

uint32_t phyrf_caldb_GetCalDbSize(void)
{
    const uint64_t want = (uint64_t)PHYRF_CALDB_FIXED_BYTES + (uint64_t)PHYRF_CALDB_GROUPA_BYTES * g_group_a +
                          (uint64_t)PHYRF_CALDB_GROUPB_BYTES * g_group_b;
    const uint32_t limit = platform_get_max_caldb_size();
    const uint32_t size = want < limit ? (uint32_t)want : limit;
    WLAN_LOG(PHYRF_CALDB_LOG_MODULE, PHYRF_CALDB_LOG_LEVEL, "phyrf_caldb_GetCalDbSize: calDbSizeByteTotal=%lu\n", size);
    return size;
}

void phyrf_caldb_SetSubbandCounts(uint32_t group_a, uint32_t group_b)
{
    g_group_a = group_a;
    g_group_b = group_b;
}

void phyrf_caldb_GetSubbandCounts(uint32_t *group_a, uint32_t *group_b)
{
    if (group_a != nullptr)
        *group_a = g_group_a;
    if (group_b != nullptr)
        *group_b = g_group_b;
}

/* The final case, the entries' look-up and the fast-channel-switch
 * validity sit in phyrf_caldb_lookup.cpp. */

uint16_t *phyrf_caldb_adc_entry(uint32_t chain) { return chain < 2 ? g_adc_entry[chain] : nullptr; }

uint8_t *phyrf_caldb_dac_entry(uint32_t chain) { return chain < 2 ? g_dac_entry[chain] : nullptr; }

uint16_t *phyrf_caldb_rxdco_entry(uint32_t chain, uint32_t tbl_idx)
{
    return chain < 2 && tbl_idx < PHYRF_CALDB_COMB_TBL_IDXS ? g_rxdco_entry[chain][tbl_idx] : nullptr;
}

phyrf_caldb_comb_ptrs phyrf_caldb_comb_entries(uint32_t chain, uint32_t tbl_idx)
{
    if (chain >= 2 || tbl_idx >= PHYRF_CALDB_COMB_TBL_IDXS)
        return {nullptr, nullptr, nullptr};
    comb_entry &e = g_comb_entry[chain][tbl_idx];
    return {e.rxiq, e.txlo, e.txiq};
}

uint32_t masterCalDbExist(void)
{
    return caldb_tempBinFile != nullptr && caldb_tempBinLen != 0 && g_debug_off == 0 ? 1u : 0u;
}

void phyrf_caldb_debug_override_set(uint32_t off) { g_debug_off = off; }

uint32_t phyrf_caldb_AttachDownloaded(void)
{
    if (platform_get_fw_mode() == PHYRF_CALDB_FW_MODE_COLD_CAL || caldb_tempBinFile != nullptr)
        return 0;
    uint32_t len = 0;
    const uint32_t area = plat_caldb_download_get(&len);
    if (area == 0)
        return 0;
    const uint32_t size = phyrf_caldb_GetCalDbSize();
    if (len != size) {
        WLAN_LOG(PHYRF_CALDB_LOG_MODULE,
                 PHYRF_CALDB_LOG_LEVEL,
                 "CALDB: downloaded cal DB of %u bytes is not the cal DB size %u: not used\n",
                 len,
                 size);
        return 0;
    }
    caldb_tempBinFile = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(area));
    caldb_tempBinLen = len;
    WLAN_LOG(PHYRF_CALDB_LOG_MODULE, PHYRF_CALDB_LOG_LEVEL, "CALDB: downloaded cal DB of %u bytes in use\n", len);
    return 1;
}

namespace {
/* The synopsis entry i inside the area, or null. */
uint8_t *synopsis_entry(uint32_t i)
{
    if (caldb_tempBinFile == nullptr || i >= PHYRF_CALDB_SYNOPSIS_MAX)
        return nullptr;
    const uint32_t at = PHYRF_CALDB_SYNOPSIS_OFF + i * PHYRF_CALDB_SYNOPSIS_ENTRY;
    if (at > caldb_tempBinLen || caldb_tempBinLen - at < PHYRF_CALDB_SYNOPSIS_ENTRY)
        return nullptr;
    return caldb_tempBinFile + at;
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
}  // namespace

void updateColdBootCalSynopsis(uint32_t i, uint32_t freq, uint32_t cf1, uint32_t cf2, uint32_t phy_mode, uint32_t t0,
                               uint32_t t1)
{
    uint8_t *e = synopsis_entry(i);
    if (e == nullptr)
        return;
    memset(e, 0, PHYRF_CALDB_SYNOPSIS_ENTRY);
    put16(e, freq);
    put16(e + 2, cf1);
    put16(e + 4, cf2);
    put16(e + 6, phy_mode);
    const uint32_t us = t1 - t0;
    put16(e + 8, us);
    put16(e + 10, us >> 16);
}

void phyrf_caldb_EndSynopsis(uint32_t n)
{
    uint8_t *e = synopsis_entry(n);
    if (e == nullptr)
        return;
    memset(e, 0xFF, 8);
}

/* No PHY reports a calibration result yet. */
uint32_t phyrf_caldb_result_word(void) { return 0; }

/* The cal DB holds what the cold calibration needs: nothing is asked of
 * the host first. */
uint32_t phyrf_caldb_CheckCalDbDownload(uint32_t *file_id)
{
    if (file_id != nullptr)
        *file_id = 0;
    return 0;
}

void phyrf_caldb_test_reset(void)
{
    phyrf_caldb_SetSubbandCounts(0, 0);
    g_debug_off = 0;
    memset(g_adc_entry, 0, sizeof(g_adc_entry));
    memset(g_dac_entry, 0, sizeof(g_dac_entry));
    memset(g_comb_entry, 0, sizeof(g_comb_entry));
    memset(g_rxdco_entry, 0, sizeof(g_rxdco_entry));
    caldb_tempBinFile = nullptr;
    caldb_tempBinLen = 0;
}
