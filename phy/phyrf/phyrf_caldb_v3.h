/*
 * The calibration database's area: its layout (the group-0 records, the
 * DPD regions, the channel summary table and the group A and B sub-band
 * records), its 16-bit XOR checksum, the acceptance of an area the host
 * lent (long enough for the layout of its row counts, checksum valid),
 * the frequency lookup that maps a channel to a sub-band record and the
 * per-chain restore-or-calibrate decision of a fast channel switch.
 *
 * Everything here reads the area and the frequency table through bounds
 * it checks itself: the area and the table come from the host.
 */
#pragma once

#include <cstdint>

/* ---- layout ---- */
#define CALDB_PHY_HEADER_BYTES 84u
#define CALDB_GROUP0_OFF 84u
#define CALDB_GROUP0_REC_BYTES 5416u
#define CALDB_GROUP0_SUBBANDS 3u
#define CALDB_REGION1_OFF 16332u  /* DPD memoryless, group B */
#define CALDB_REGION2_OFF 408972u /* DPD memoryless, group A */
#define CALDB_REGION3_OFF 801612u /* DPD memory, group B */
#define CALDB_REGION4_OFF 1323852u
#define CALDB_SYNOPSIS_OFF 1861092u
#define CALDB_SYNOPSIS_BYTES 140u
#define CALDB_SYNOPSIS_RECS 200u
#define CALDB_GROUPB_OFF 1889348u
#define CALDB_GROUPB_REC_BYTES 12728u
#define CALDB_GROUPA_REC_BYTES 12888u
#define CALDB_CHECKSUM_OFF 8u
#define CALDB_CHECKSUM_WORDS 944674u
#define CALDB_DPD_ML_SUBBAND 39264u
#define CALDB_DPD_ML_TBL 3272u
#define CALDB_DPD_ML_CHAIN 1636u
#define CALDB_DPD_M_SUBBAND 52224u
#define CALDB_DPD_M_TBL 4352u
#define CALDB_DPD_M_CHAIN 2176u
#define CALDB_CHAINS 2u
#define CALDB_NO_TABLE 0xFFFFFFFFu

/* Groups of the lookup. */
#define CALDB_GROUP0 0u
#define CALDB_GROUP_A 1u
#define CALDB_GROUP_B 2u

/* The tables of the sub-band records and regions. */
enum caldb_table : uint32_t {
    CALDB_T_RXDCO,
    CALDB_T_COMBIQ0,
    CALDB_T_COMBIQ1,
    CALDB_T_COMBIQ2,
    CALDB_T_COMBIQ3,
    CALDB_T_COMBIQ4,
    CALDB_T_ADC,
    CALDB_T_PADROOP,
    CALDB_T_DAC,            /* group-0 records */
    CALDB_T_DPD_MEMORYLESS, /* regions 1 and 2 */
    CALDB_T_DPD_MEMORY,     /* regions 3 and 4 */
};

/* Start of the group A records for nB group B rows (a multiple of 4). */
uint32_t phyrf_caldb_GroupAOff(uint32_t nB);
/* Bytes the layout of nB group B and nA group A rows covers. */
uint32_t phyrf_caldb_LayoutBytes(uint32_t nB, uint32_t nA);
/* Offset of chain's table of a sub-band (table index tblIdx for the DPD
 * regions), or CALDB_NO_TABLE for a table the group has not, a chain past
 * the second, a sub-band past the group's rows or a table index past 11. */
uint32_t phyrf_caldb_TableOff(caldb_table t, uint32_t group, uint32_t subband, uint32_t chain, uint32_t tblIdx,
                              uint32_t nB, uint32_t nA);

/* ---- checksum ---- */
/* 1 when the XOR of the covered 16-bit words is 0xFFFF; 0 (logged under
 * caldb debug logging) otherwise or for an area shorter than the covered
 * part. */
uint32_t phyrf_caldb_VerifyChecksum(const uint8_t *area, uint32_t len);
/* Clears the header's checksum word and stores the complement of the XOR. */
void phyrf_caldb_UpdateChecksum(uint8_t *area, uint32_t len);

/* ---- the area ---- */
/* 1 when the host's area can serve as the database for the row counts:
 * long enough for the layout and its checksum valid. */
uint32_t phyrf_caldb_AreaUsable(const uint8_t *area, uint32_t len, uint32_t nB, uint32_t nA);

/* ---- frequency lookup ---- */
#define CALDB_FREQ_ROWS 100u
#define CALDB_FREQ_WORDS 10u
#define CALDB_BW_INDEXES 6u
struct caldb_freq_table {
    uint32_t row[CALDB_FREQ_ROWS][CALDB_FREQ_WORDS];
    uint8_t firstA; /* the first group A row */
    uint8_t nA, nB;
    uint8_t range[3][CALDB_BW_INDEXES][2]; /* per group and bandwidth index: first and last row */
};
struct caldb_lookup {
    uint32_t group;
    uint32_t remap;
    uint32_t is2G;
    uint32_t inRange;
    uint32_t seq;
};
/* The frequency table filled at attach (the lookup's source). */
caldb_freq_table *phyrf_caldb_freq_table(void);
/* Debug logging of the database (the checksum and lookup errors). */
extern uint8_t phyrf_caldb_dbgLog;
/* 1 on success; on failure (invalid band, no row, a bandwidth index or
 * row range outside the group's rows) group B, remap 0, the first group A
 * row as sequential index and 0. */
uint32_t phyrf_caldb_MapFrequency(const caldb_freq_table *t, uint32_t group, uint32_t bw, uint32_t freq,
                                  uint32_t calType, caldb_lookup *out);

/* ---- restore-or-calibrate ---- */
/* A kind's table-pointer record at one table index: per chain the
 * current and previous table address and their valid flags. */
struct caldb_ptr_rec {
    uint32_t cur[CALDB_CHAINS];
    uint32_t prev[CALDB_CHAINS];
    uint32_t curValid[CALDB_CHAINS];
    uint32_t prevValid[CALDB_CHAINS];
};
#define CALDB_FCS_NOTHING 0u
#define CALDB_FCS_CALIBRATE 1u
#define CALDB_FCS_RESTORE 3u
/* The decision over the chains of chainMask. */
uint32_t phyrf_caldb_FcsDecide(const caldb_ptr_rec *r, uint32_t chainMask);
/* The RxDCO decision; the debug override forces calibration (logged). */
uint32_t phyrf_caldb_FcsRxdco(const caldb_ptr_rec *r, uint32_t chainMask, uint32_t override);

/* ---- the database in use ---- */
struct phyrf_phy_ctx;
/* The area the host lent (the firmware service's calibration download of
 * kind 7), taken on first use and again after a new download: null while
 * there is none, and also when it is shorter than the layout of the
 * frequency table's row counts or its checksum fails (logged once per
 * download). */
uint8_t *phyrf_caldb(void);
/* Bytes of the area phyrf_caldb answered. */
uint32_t phyrf_caldb_Len(void);
/* Forgets the area taken (the next use takes it again) and clears the
 * table-pointer records and the update mask. */
void phyrf_caldb_Forget(void);
/* The buffer of the memory-DPD training capture (153600 bytes, 32-byte
 * aligned, from arena 1), allocated on first use and kept. */
void *phyrf_caldb_GetEdpdBuffer(void);
#define CALDB_EDPD_BUFFER_BYTES 153600u

/* ---- table-pointer records ---- */
#define CALDB_TBL_INDEXES 12u
#define CALDB_COMB_TABLES 5u
/* The record of a calibration type at a table index (the combined IQ type
 * has CALDB_COMB_TABLES, table k at [k]); null for a type without tables
 * or an index past 11. */
caldb_ptr_rec *phyrf_caldb_PtrRec(uint32_t calType, uint32_t tblIdx, uint32_t combTable = 0);
/* The group of a calibration type's tables: 0 for types 1, 2, 15, 16,
 * else 1 (A), and 1 for a null context.  The PHY/RF mode index is read
 * first, which sets an index above 7 back to 0. */
uint32_t phyrf_caldb_GetCalGroup(const phyrf_phy_ctx *ctx, uint32_t calType);
/* 1 when a context is given and the PHY/RF mode index is the split
 * band-and-band mode (5); an index above 7 is set back to 0 and gives 0. */
#define CALDB_SBS_MODE_IDX 5u
uint32_t phyrf_cal_IsSbs(const phyrf_phy_ctx *ctx);
/* Points the current records of calType at cur_tbl_idx at the tables of
 * the current channel's sub-band for the chains of the receive chain mask
 * (cleared first); a type without tables runs only the lookup. */
void phyrf_caldb_GetTablePtrs(phyrf_phy_ctx *chanCtx, uint32_t calType);
/* The restore-or-calibrate decision of calType for the chains of
 * chainMask into *result (0 for a type without tables); 1 when decided. */
uint32_t phyrf_caldb_FcsCheck(phyrf_phy_ctx *chanCtx, uint32_t chainMask, uint32_t calType, uint32_t *result);
/* Debug override: bit (1 << type) forces calibration of that type. */
extern uint32_t phyrf_caldb_fcsOverride;
/* Stores valid into the current record of calType (chain) at cur_tbl_idx,
 * into the table's valid word, and ORs the type's bit into the update
 * mask. */
void phyrf_caldb_SetValid(uint32_t calType, uint32_t chain, uint32_t valid);
/* After a restore or calibration: previous := current for the chains of
 * chainMask. */
void phyrf_caldb_Commit(uint32_t calType, uint32_t chainMask);
/* The kinds that received a new valid table (bit 3 ADC, 9 DPD_MEMORYLESS,
 * 10 DPD_MEMORY, 17 DAC, 18 PADROOP). */
uint32_t phyrf_caldb_GetUpdateMask(void);

/* ---- channel summary ---- */
#define CALDB_SYN_UNUSED 0xFFFFu
/* Writes summary record idx (0 to 199) of the database in use: the
 * channel, its phy mode, PHY 0, the full reset's time stamps and, per
 * chain, the addresses and valid flags of the current RxDCO, combined IQ
 * (tables 0 to 2), DAC, ADC and PADROOP tables; 0 when refused (no
 * database, an index past 199: logged). */
uint32_t phyrf_caldb_UpdateSynopsis(uint32_t idx, uint32_t freq, uint32_t f1, uint32_t f2, uint32_t phyMode,
                                    uint32_t resetStart, uint32_t resetEnd);
/* Marks record idx unused. */
void phyrf_caldb_InvalidateEntry(uint32_t idx);
/* The first record (from 0, at most 100) whose TPC frequency is freq and
 * whose phy mode's bandwidth class is the given one; 0 when none. */
uint32_t phyrf_caldb_FindEntry(uint32_t freq, uint32_t bwClass);
/* calTemperature of record idx (255 without one), and its store. */
uint32_t phyrf_caldb_CalTemperature(uint32_t idx);
void phyrf_caldb_SetCalTemperature(uint32_t idx, uint32_t t);
/* The bandwidth class of a phy mode. */
uint32_t phyrf_caldb_ModeClass(uint32_t phyMode);
/* The TPC frequency of a channel (mhz, phy mode) and its bandwidth class:
 * the group A row's mapped frequency, or the channel's own frequency when
 * the row gives none, the lookup fails or there is no database. */
void phyrf_caldb_GetTpcFreq(uint32_t mhz, uint32_t phyMode, uint32_t *freq, uint32_t *bwClass);
