/*
 * PHY/RF layer: the board-data merge and the calibration database as the
 * platform's board-data and calibration transfer sees them.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* Merges the host's calibration data (ext, ext_len bytes stored) into its
 * board data (bdf, bdf_len bytes stored): 0 when merged or when the
 * calibration data carries no calibration, -1 when refused (logged; the
 * board data stays as downloaded). */
int MergeBDF(uint8_t *bdf, uint32_t bdf_len, const uint8_t *ext, uint32_t ext_len);
/* Size in bytes of the calibration database: its fixed part and the
 * group A and B sub-band records, at most the platform's limit (logged). */
uint32_t phyrf_caldb_GetCalDbSize(void);
#define PHYRF_CALDB_FIXED_BYTES 2042956u
#define PHYRF_CALDB_GROUPA_BYTES 12888u
#define PHYRF_CALDB_GROUPB_BYTES 12728u
/* The cal DB's numbers of group A and group B sub-bands (0 at start). */
void phyrf_caldb_SetSubbandCounts(uint32_t group_a, uint32_t group_b);
void phyrf_caldb_GetSubbandCounts(uint32_t *group_a, uint32_t *group_b);

/* The cal data area that holds the cal DB (0: none) and its length. */
extern uint8_t *caldb_tempBinFile;
extern uint32_t caldb_tempBinLen;
/* Header fields of the cal DB. */
#define PHYRF_CALDB_HDR_KEPT0 4u       /* bytes 4-7: 1, 0, 1, 0 after a cold calibration */
#define PHYRF_CALDB_HDR_TRX_TABLES 12u /* u32: 1 once the transceiver tables are in */
#define PHYRF_CALDB_HDR_START_US 28u
#define PHYRF_CALDB_HDR_END_US 32u
#define PHYRF_CALDB_CLEAR0_OFF 0x1C2B4Cu
#define PHYRF_CALDB_CLEAR0_BYTES 2305u
#define PHYRF_CALDB_CLEAR1_OFF 0x1C3450u
#define PHYRF_CALDB_CLEAR1_BYTES 1153u
#define PHYRF_CALDB_TRX_TABLES_OFF 0x1C38D4u
/* The synopsis: one 140-byte entry per calibrated channel, at most 200;
 * an entry holds the channel, band centres 1 and 2 and phy mode (u16
 * each) and the reset time in microseconds (u32); the entry after the
 * last has channel 0xFFFF. */
#define PHYRF_CALDB_SYNOPSIS_OFF 0x1C65E4u
#define PHYRF_CALDB_SYNOPSIS_ENTRY 140u
#define PHYRF_CALDB_SYNOPSIS_MAX 200u
/* 1 when the cal DB is in use: a cal data area is known and the debug
 * override does not turn it off. */
uint32_t masterCalDbExist(void);
/* Outside the cold calibration's mode, puts the cal DB the host
 * downloaded (the platform's file 1) in use when no cal DB is and its
 * length is the cal DB size; a download of another length is logged and
 * left unused.  1 when a downloaded cal DB is in use. */
uint32_t phyrf_caldb_AttachDownloaded(void);
void phyrf_caldb_debug_override_set(uint32_t off);
/* Stores synopsis entry i (nothing beyond the area or the 200th). */
void updateColdBootCalSynopsis(uint32_t i, uint32_t freq, uint32_t cf1, uint32_t cf2, uint32_t phy_mode, uint32_t t0,
                               uint32_t t1);
/* Ends the synopsis after n entries. */
void phyrf_caldb_EndSynopsis(uint32_t n);

/* What the cal DB says a calibration needs on the current channel (the
 * final case: 0 or 3 restore, 5 disable, others measure); 1 (measure)
 * while the cal DB keeps no per-channel record (phyrf_caldb_lookup.cpp). */
uint32_t phyrf_caldb_GetFinalCase(phyrf_phy_ctx *phy, uint32_t rx_mask, uint32_t *result, uint32_t cal_type);
/* A chain's ADC (16 values of 16 bits) and DAC (64 bytes) cal DB entries;
 * null for a chain above 1 (phyrf_caldb_lookup.cpp, over the entries
 * below). */
uint16_t *getTablePtrAdc(phyrf_phy_ctx *phy, uint32_t chain);
uint8_t *getTablePtrDac(phyrf_phy_ctx *phy, uint32_t chain);
uint16_t *phyrf_caldb_adc_entry(uint32_t chain);
uint8_t *phyrf_caldb_dac_entry(uint32_t chain);
/* A chain's combined-calibration entries of a table index, each past its
 * 24-byte header: RX IQ (192 interleaved I/Q words, 64 interleaved IQ-DPD
 * words, the 64-word gain map at byte 1024), TX LO (32 + 16 words) and
 * TX IQ (96 interleaved words).  Any may be null. */
#define PHYRF_CALDB_COMB_HDR_BYTES 24u
#define PHYRF_CALDB_RXIQ_WORDS 320u
#define PHYRF_CALDB_TXLO_WORDS 48u
#define PHYRF_CALDB_TXIQ_WORDS 96u
#define PHYRF_CALDB_COMB_TBL_IDXS 3u
struct phyrf_caldb_comb_ptrs {
    uint32_t *rxiq;
    uint32_t *txlo;
    uint32_t *txiq;
};
void phyrf_caldb_GetCombTablePtrs(phyrf_phy_ctx *phy, uint32_t chain, uint32_t tbl_idx, phyrf_caldb_comb_ptrs *out);
/* The entries themselves (null outside the chains and table indexes). */
phyrf_caldb_comb_ptrs phyrf_caldb_comb_entries(uint32_t chain, uint32_t tbl_idx);
/* A chain's RX DC offset entry of a table index: 320 words of packed
 * 10-bit fields; null when missing. */
#define PHYRF_CALDB_RXDCO_WORDS 320u
uint16_t *getTablePtrRxdco(phyrf_phy_ctx *phy, uint32_t chain, uint32_t tbl_idx);
uint16_t *phyrf_caldb_rxdco_entry(uint32_t chain, uint32_t tbl_idx);
/* The fast-channel-switch validity of the current channel's calibration;
 * no fast channel switch keeps it yet. */
void ValidateRxdcoCurChSwForFCS(phyrf_phy_ctx *phy, uint32_t rx_mask, uint8_t valid);
/* Calibration result word over all PHYs (indication 0x2C TLV 0x12); 0
 * while no PHY reports one. */
uint32_t phyrf_caldb_result_word(void);
/* Nonzero when calibration data must first come from the host; *file_id
 * gets the file to ask for.  0 (file 0): the cal DB needs nothing from the
 * host. */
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

/* ---- home channels ----------------------------------------------------------------- */

struct wal_channel;
/* Releases the alternate calibration-table index of a home channel the
 * pdev records (flag 1: the channel becomes a home channel).  No
 * calibration-table bookkeeping of home channels is kept yet
 * (phyrf_cal_alt_tbl.cpp). */
void phyrf_cal_ReleaseAltTblIdx(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flag);
