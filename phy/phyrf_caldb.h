/*
 * PHY/RF layer: the board-data merge and the calibration database as the
 * platform's board-data and calibration transfer sees them.
 */
#pragma once

#include <cstdint>

/* Merges the host's calibration data (ext, ext_len bytes stored) into its
 * board data (bdf, bdf_len bytes stored): 0 when merged or when the
 * calibration data carries no calibration, -1 when refused (logged; the
 * board data stays as downloaded). */
int MergeBDF(uint8_t *bdf, uint32_t bdf_len, const uint8_t *ext, uint32_t ext_len);
/* Size in bytes of the calibration database. */
uint32_t phyrf_caldb_GetCalDbSize(void);
/* Calibration result word over all PHYs (indication 0x2C TLV 0x12). */
uint32_t phyrf_caldb_result_word(void);
/* Nonzero when calibration data must first come from the host; *file_id
 * gets the file to ask for. */
uint32_t phyrf_caldb_CheckCalDbDownload(uint32_t *file_id);

/* The board information of the attached board data: bdf version,
 * reference design id, customer id, project id and board data revision,
 * in that order (all 0 without an attached image). */
void phyrf_bdf_GetBoardInfo(uint32_t ids[5]);
/* The image length a board-data band mask lays out (0 for mask 0). */
uint32_t phyrf_bdf_LengthFromBandMask(uint32_t mask);
/* Stores the checksum of the first len bytes of image in bytes 12-13. */
void phyrf_bdf_SetChecksum(uint8_t *image, uint32_t len);
/* The board calibration version the board data carried before its last
 * merge. */
extern uint32_t phyrf_bdf_preMergeCalVersion;

/* ---- what the module keeps, for its tests ---------------------------------------- */
uint32_t phyrf_bdf_merge_calls(void);
void phyrf_bdf_merge_calls_forget(void);
void phyrf_caldb_test_set(uint32_t caldb_size, uint32_t result_word, uint32_t need_download, uint32_t file_id);

struct phyrf_phy_ctx;
struct wal_channel;
/* Releases the alternate calibration-table index of a home channel the
 * pdev records (flag 1: the channel becomes a home channel). */
void phyrf_cal_ReleaseAltTblIdx(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flag);
