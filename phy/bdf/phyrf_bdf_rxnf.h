/*
 * The board's receive-side calibration data as the board-data object
 * keeps it: the receive gain-calibration record and the noise floors it
 * carries, the forced noise-floor record the factory noise-floor
 * calibration writes, the receive start-of-packet sensitivity and the
 * crystal's temperature look-up table.
 *
 * Every read is bounded by the section the record lies in; every write
 * into the image ends with the image checksum update.  The operations run
 * on the PHY/RF layer's thread and the factory-test thread and take no
 * lock; the previous crystal temperature and the sensitivity flags are
 * plain globals.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponentTrx_bdf.h"

struct phyrf_phy_ctx;

/* The command ids of these operations. */
enum phyrf_bdf_rxnf_cmd : uint32_t {
    HCA_BDF_GET_NF_DBR_DBM = HCA_BDF_BASE + 0x01Au,
    HCA_BDF_GET_NF_DBR_DBM_ALL = HCA_BDF_BASE + 0x01Bu,
    HCA_BDF_GET_RXCAL_CHAN_INDEX = HCA_BDF_BASE + 0x01Cu,
    HCA_BDF_GET_RXGAIN_DATA_4CHAN = HCA_BDF_BASE + 0x029u,
    HCA_BDF_GET_RXGAIN_CFG_BY_BAND = HCA_BDF_BASE + 0x035u,
    HCA_BDF_GEN_RXGAIN_DATA_BY_BAND = HCA_BDF_BASE + 0x036u,
    HCA_BDF_SET_SENSITIVITY_LEVEL = HCA_BDF_BASE + 0x03Bu,
    HCA_BDF_NF_CAL_FTM = HCA_BDF_BASE + 0x10Du,
    HCA_BDF_GET_XTAL_DELTA_FROM_LUT = HCA_BDF_BASE + 0x175u,
    HCA_BDF_SET_TPC_CAL_FREQ = HCA_BDF_BASE + 0x05Cu,
    HCA_BDF_GET_RSSI_TEMP_OFFSET = HCA_BDF_BASE + 0x158u,
    HCA_BDF_GET_FORCED_NF_4CHAN = HCA_BDF_BASE + 0x03Au,
    HCA_BDF_GET_20MHZ_NF_PER_CHAIN = HCA_BDF_BASE + 0x18Fu,
    HCA_BDF_GET_NF_SEGMENT_MASK = HCA_BDF_BASE + 0x190u,
    /* (0x116A2 to 0x116A4 hand out the TPC calibration tables.) */
    HCA_BDF_PRECAL_BLOCK32 = HCA_BDF_BASE + 0x0A5u,
    HCA_BDF_PRECAL_BLOCK128 = HCA_BDF_BASE + 0x0A6u,
    HCA_BDF_PRECAL_BLOCK160 = HCA_BDF_BASE + 0x0A7u,
    HCA_BDF_PRECAL_BYTE187_ID = HCA_BDF_BASE + 0x0A8u,
    HCA_BDF_PRECAL_BYTE189_ID = HCA_BDF_BASE + 0x0A9u,
    /* Byte 16 (signed) of the PHY's RF capability record. */
    HCA_BDF_GET_RF_CAP_BYTE16 = HCA_BDF_BASE + 0x0B8u,
};
/* The rate flag that asks GetRssiTempOffset for the offset. */
#define PHYRF_BDF_RSSI_TEMP_FLAG (1u << 17)

/* The receive gain-calibration record: frequencies and per-frequency
 * data (12 bytes; for chain c bytes c and 2 + c are its two noise
 * floors), and the upper-chain half at +68. */
#define PHYRF_BDF_RXGAIN_FREQS 4u
#define PHYRF_BDF_RXGAIN_DATA_BYTES 12u
#define PHYRF_BDF_RXGAIN_UPPER_AT 68u
/* Answer of GetRxCALChanIndex for no index. */
#define PHYRF_BDF_RXCAL_NO_INDEX 3u

/* The forced noise-floor record (values in half-dB). */
#define PHYRF_BDF_FNF_REF 0xFF42u
#define PHYRF_BDF_FNF_FREQS_2G 3u
#define PHYRF_BDF_FNF_FREQS_5G 18u
/* Bandwidth kinds of an NfCalFtm entry. */
#define PHYRF_BDF_NF_BW20 0u
#define PHYRF_BDF_NF_BW320 4u
#define PHYRF_BDF_NF_BW_END 15u

/* The forced noise-floor record of band b (null when absent). */
uint8_t *phyrf_bdf_ForcedNfRecord(uint32_t band);
/* The index of the listed frequency closest to f in the n-entry u16 list
 * (a zero entry ends it; between two, the lower only when strictly
 * nearer). */
uint32_t phyrf_bdf_ClosestFreqIndex(const uint8_t *list, uint32_t n, uint32_t f);

/* The 12 bytes of the listed frequency closest to f (its band's record;
 * zeros without one). */
void phyrf_bdf_GetRxGainCalData4Chan(uint32_t f, uint8_t out[PHYRF_BDF_RXGAIN_DATA_BYTES]);
/* The calibration index of primary frequency f: 0-2, 3 for none. */
uint32_t phyrf_bdf_GetRxCALChanIndex(uint32_t f);
/* The noise floors of the current channel's receive chains: byte 2 + c
 * into dbr, byte c into dbm, at most cap each.  Answers the count. */
uint32_t phyrf_bdf_GetNFInDBrInDbm(phyrf_phy_ctx *phy, int8_t *dbr, int8_t *dbm, uint32_t cap);
/* All listed frequencies of the current band: two 8-byte outputs and 4
 * frequency words.  Answers the record's address (0 without one). */
uint32_t phyrf_bdf_GetNFInDBrInDbmAllChannels(phyrf_phy_ctx *phy, int8_t first[8], int8_t second[8],
                                              uint32_t freqs[PHYRF_BDF_RXGAIN_FREQS]);
/* 20 bytes from the record's base and its 48 data bytes; the write of
 * the 48 data bytes ends with the checksum update. */
void phyrf_bdf_GetRxGainCalCfgByBand(phyrf_phy_ctx *phy, uint8_t *rec20, uint8_t *data48, uint32_t band);
void phyrf_bdf_GenRxGainCalData4BrdDataByBand(phyrf_phy_ctx *phy, const uint8_t *data48, uint32_t band);

/* The factory noise-floor calibration's write of the forced NF record.
 * freqs and kinds hold cap entries, values nvalues measured values. */
struct phyrf_bdf_nfcal_req {
    uint32_t band_2g;
    const uint16_t *freqs;
    const uint32_t *values;
    uint32_t nvalues;
    uint32_t count;
    uint32_t chain_mask;
    const uint8_t *kinds;
    uint32_t cap;
};
void phyrf_bdf_NfCalFtm(const phyrf_bdf_nfcal_req &r);

/* The receive start-of-packet sensitivity of PHY 0's RF settings record
 * (level 0 keeps the stored one) and the ANI limit it sets. */
void phyrf_bdf_SetSensitivityLevel(phyrf_phy_ctx *phy, int32_t level);
struct phyrf_bdf_rxsop_state {
    uint8_t limitActive;
    uint8_t aniEnabledHere;
    int32_t aniLevel;
};
phyrf_bdf_rxsop_state phyrf_bdf_rxsop_get(void);

/* The crystal look-up table's values for temperature t (the table's
 * first entries of the image): 1 found (and t kept as the previous
 * temperature), 0 not. */
uint32_t phyrf_bdf_GetTargetXtalCalDeltaFromLUT(int32_t t, uint16_t *a, uint16_t *b, uint32_t entries);
int16_t phyrf_bdf_xtal_prev_temp(void);

/* The 20 MHz segments of a channel's noise floor: count n, the
 * segment-table bandwidth code, the lowest 20 MHz centre, the primary's
 * index and the CCA order (position -> frequency index of the segment,
 * primary first). */
#define PHYRF_BDF_NF_SEGMENTS 16u
#define PHYRF_BDF_FNF_CHAINS 2u
enum phyrf_bdf_nfseg_code : uint32_t {
    PHYRF_BDF_NFSEG_20 = 0,
    PHYRF_BDF_NFSEG_40 = 1,
    PHYRF_BDF_NFSEG_80 = 2,
    PHYRF_BDF_NFSEG_160 = 3,
    PHYRF_BDF_NFSEG_320 = 5,
    PHYRF_BDF_NFSEG_80_80 = 6,
};
struct phyrf_bdf_nf_seg {
    uint32_t n, code, lowest, pri;
    uint8_t order[PHYRF_BDF_NF_SEGMENTS];
};
phyrf_bdf_nf_seg phyrf_bdf_NfSegments(const struct wal_channel *chan);
/* The CCA order of n segments (1, 2, 4, 8, 16) around primary index pri:
 * the primary, its pair partner, the other pair of its 4, the other 4 of
 * its 8, the other 8 of its 16. */
void phyrf_bdf_GetCca2FreqOrderMap(uint32_t pri, uint32_t n, uint8_t order[PHYRF_BDF_NF_SEGMENTS]);
/* Clears size bytes of mask; with size 16 each segment-table entry of the
 * channel's code inside its span marks 1 at its segment's CCA position. */
void phyrf_bdf_GetNfSegmentMask(phyrf_phy_ctx *phy, const struct wal_channel *chan, uint8_t *mask, uint32_t size);
/* The forced noise floors of the channel per chain, 16-bit biased by
 * 0x400, in CCA order: the closest frequency's reference and 20 MHz
 * offset, the bandwidth's adjustment and each segment's roll-off.  A
 * chain's row is 32 bytes (16 values) or 64 (the same, then 32 clear
 * bytes). */
#define PHYRF_BDF_FNF_ROW_SHORT 32u
#define PHYRF_BDF_FNF_ROW_LONG 64u
void phyrf_bdf_GetForcedNfCal4Chan(phyrf_phy_ctx *phy, const struct wal_channel *chan, uint8_t *rows,
                                   uint32_t chain_bytes);
/* Corrects the caller's per-chain, per-position values (biased words,
 * half-dB) of receive chains 0 and 1: less the forced record's
 * correction of the segment at each position, plus twice the gain-cal
 * data's dBm offset.  chain_map names each chain's RF chain (null: the
 * chain itself); a chain mapped above 1 is left alone. */
void phyrf_bdf_Get20MhzNfPerChain(phyrf_phy_ctx *phy, const struct wal_channel *chan, const uint8_t *chain_map,
                                  uint32_t values[PHYRF_BDF_FNF_CHAINS][PHYRF_BDF_NF_SEGMENTS]);

/* Programs the crystal trims the board keeps (capIn, capOut) through the
 * transceiver's crystal command for the channel's band; trims both 0 or
 * both 0xFFFF are not programmed.  Answers 1 when programmed.  Called
 * directly: the id's existing sender hands the reset state's record, not
 * a channel. */
uint32_t phyrf_bdf_ProgramXtalCap(phyrf_phy_ctx *phy, const struct wal_channel *chan);

/* The RSSI offset of the current band for the PHY's latest thermal
 * value: the offset of the first pier at or above it, else of the last
 * pier; 0 without the rate flag or piers. */
int8_t phyrf_bdf_GetRssiTempOffset(phyrf_phy_ctx *phy, uint32_t rate_flags);

/* The band's pre-calibration record (band 0 5 GHz, 1 2.4, 2 6 GHz); a
 * missing record, one whose valid byte is 0, or another band gives 0.
 * Block: the address of block 0, 1 or 2 (bytes 32, 128, 160).  Byte:
 * byte 187, or byte 189 while the common board flags have bit 3 (else
 * 0). */
#define PHYRF_BDF_PRECAL_BYTE187 0u
#define PHYRF_BDF_PRECAL_BYTE189 1u
uint32_t phyrf_bdf_PreCalBlock(HcaHwComponentRf_bdf_v2 &o, uint32_t band, uint32_t which);
uint32_t phyrf_bdf_PreCalByte(HcaHwComponentRf_bdf_v2 &o, uint32_t band, uint32_t which);

/* Routes the operations above by id (*handled false for another id). */
uint32_t phyrf_bdf_RxNfOp(HcaHwComponentRf_bdf_v2 &o, uint32_t id, const uint32_t *a, bool *handled);

/* Forgets the globals (tests lay the PHY/RF layer afresh). */
void phyrf_bdf_rxnf_testing_reset(void);
