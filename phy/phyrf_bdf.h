/*
 * Board-data driven pdev parameters of the PHY/RF layer: the control
 * layer hands a parameter record, the PHY/RF layer applies it to the MAC.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define PHYRF_PDEV_PARAM_CHAIN_NUM 1u      /* receive and transmit chain numbers */
#define PHYRF_PDEV_PARAM_RESP_CHAINMASK 2u /* the MAC's response chain mask: tx the mask, rx a second word */
/* The WAL pdev parameters' power kinds 0 to 3: rx the value (kind 1 the
 * flags word, kind 3 the byte), tx 1 on a 2.4 GHz channel (the extension
 * flag).  Kind 0 sets the transmit power limit at the transceiver and in
 * the band's limit, kind 2 only the reset state's limit, kind 1 keeps bit
 * 28 of the flags word, kind 3 the band's power field. */
#define PHYRF_PDEV_PARAM_WAL_KIND0 0x100u
#define PHYRF_PDEV_PARAM_WAL_KIND1 0x101u
#define PHYRF_PDEV_PARAM_WAL_KIND2 0x102u
#define PHYRF_PDEV_PARAM_WAL_KIND3 0x103u

struct phyrf_phy_ctx;

/* The board-data attach, the WHAL attach's last step: bdf the board-data
 * image (the buffer of one of the platform's board-data slots, whose
 * received bytes bound what is read), mac_out where the radio's MAC
 * address goes (6 bytes; written only when the transceiver gives one).
 * A null image returns at once.  The calls are also kept in the record
 * below (crash dumps, tests). */
void phyrf_bdf_attach(const void *bdf, uint8_t *mac_out);
struct phyrf_bdf_attach_rec {
    uint32_t count;
    const void *bdf;
    uint8_t *mac_out;
};
const phyrf_bdf_attach_rec *phyrf_bdf_attach_last(void);

struct phyrf_pdev_param {
    wal_pdev *pdev;
    uint32_t param_id; /* PHYRF_PDEV_PARAM_* */
    uint32_t rx;
    uint32_t tx;
    phyrf_phy_ctx *phy; /* the PHY of the response chain mask, else null */
};

/* Applies the parameter; 0, or -1 without a record.  The power kinds
 * (PHYRF_PDEV_PARAM_WAL_KIND0..3) act on the record's PHY, the default PHY
 * when it names none, and end by re-running the channel's power set-up. */
int32_t phyrf_bdf_ApplyPdevParam(const phyrf_pdev_param *param);
/* The PHY state's power fields of kind 3 (four times the byte), 2.4 GHz
 * [0] and 5 GHz [1]; null for a PHY this image does not have. */
const uint16_t *phyrf_bdf_pdev_power_fields(const phyrf_phy_ctx *phy);
/* The last record applied and the number of calls (tests, dumps). */
const phyrf_pdev_param *phyrf_bdf_last_pdev_param(uint32_t *count);

/* ---- per-rate target powers ---------------------------------------------------------- */

/* Board-data rate indexes the target-power table covers, per chain. */
#define PHYRF_BDF_TPC_RATES 640u
#define PHYRF_BDF_TPC_CHAINS 2u

/* The TPC information of board-data rate index rix for chains 0 to n - 1
 * (n at most 2) in pair: one transceiver command (0x11617) per entry,
 * whose answer replaces the entry (an entry the transceiver does not
 * answer keeps its value).  rate_tbl names the rate table the index
 * belongs to and goes with each command.  Returns 0, or -1 for an index
 * outside the table, a PHY this image does not have or a null pair (pair
 * left as it is). */
/* Sends the transceiver board data's transmit-power set-up (0x1160B) for
 * the current channel with the reset state and its maximum transmit
 * power: power, kind, board-data argument, reset cause flags, home flag. */
void phyrf_bdf_SetTransmitPower(phyrf_phy_ctx *phy, uint32_t power, uint32_t kind, uint32_t arg, uint32_t flags,
                                uint32_t home);
int32_t phyrf_bdf_GetTpcInfo(phyrf_phy_ctx *phy, const void *rate_tbl, uint32_t rix, int16_t *pair, uint32_t n);
/* Sets the target power (half dB) of one rate index (0-480) and chain
 * (0-1) in the board-data context's rate power tables: the chip class's
 * fill at each transmit-power set-up writes every rate and chain through
 * it.  Out-of-range arguments are ignored. */
void phyrf_bdf_SetTpcTarget(phyrf_phy_ctx *phy, uint32_t rix, uint32_t chain, int16_t power);

/* Per-packet TPC of rate index rix for the chains of cm_bw bits 0-15 at the
 * bandwidth index in bits 21-23: the per-packet powers (GetRateTPCPerChain)
 * of chains 0 and 1 (those the mask selects; the others 0) into pair, and
 * the combined
 * power as the result: the lowest selected chain's target plus 6 half dB
 * per further chain (two chains carry 3 dB more).  -1 (pair untouched)
 * for an index outside the table, no chain, a PHY this image does not
 * have or a null pair.  a is the transmit mode and b the WHAL's
 * configuration flags; rate_tbl is not read. */
int32_t phyrf_bdf_PerPktTpcLog(phyrf_phy_ctx *phy, const void *rate_tbl, uint32_t rix, uint32_t cm_bw, uint32_t a,
                               int16_t *pair, uint32_t n, uint32_t b);

/* ---- transmit power-save reduction and chain temperatures ------------------------ */

/* The transmit power reduction of value (0.25 dB steps) for application
 * 0 or 1: stored with enable = (value != 0); a larger application index is
 * logged and changes nothing. */
#define PHYRF_BDF_PWR_RED_APPS 2u
void phyrf_bdf_EnablePwrSaveReduction(uint32_t value, uint32_t application);
struct phyrf_bdf_pwr_red_rec {
    uint32_t calls;
    uint32_t value;       /* of the last call */
    uint32_t application; /* of the last call */
    uint8_t enabled[PHYRF_BDF_PWR_RED_APPS];
    uint32_t values[PHYRF_BDF_PWR_RED_APPS];
};
const phyrf_bdf_pwr_red_rec *phyrf_bdf_pwr_red_get(void);
/* Reads the per-chain temperatures of the PHY into temps[0..n-1] (degrees
 * Celsius as 16-bit entries) through the transceiver's temperature request
 * and records the first two with their time in the reset state's history.
 * The transceiver puts 255 in the first two entries and its temperature
 * in one entry per chain of the transmit chain mask; entries beyond those
 * keep what the caller put there (at most 8 are read).  0, or -1 for a PHY
 * this image does not have. */
#define PHYRF_BDF_TRX_CHAINS 8u
int32_t phyrf_bdf_ReadTrxArray(phyrf_phy_ctx *phy, uint32_t *temps, uint32_t n);

/* ---- the rate-limit block ------------------------------------------------------------- */

/* The board's rate-limit block that rate control reads (76 bytes): byte 0
 * valid (non-zero), bytes 1-3 the non-data rate bytes, bytes 4-11 two
 * per-band rate-mask words, bytes 12-17 the green-TX parameters {PER
 * threshold, PER margin, TPC step, TPC minimum, CCK TPC minimum, bandwidth
 * mask}, bytes 20-23 the per-user green-TX mask, bytes 24-29 the
 * per-class transmit-power limits (24 and 25: the chain modes up to 20 of
 * the class set {8, 9, 10, 14-20} and the others), bytes 32-39 two words
 * of the non-data rate mask.  The board data the image loads carries no
 * such block: the query answers an invalid block unless one was set. */
#define PHYRF_BDF_RATE_LIMIT_BYTES 76u
/* Copies the block of pdev mac_id to out; its valid byte. */
uint32_t phyrf_bdf_rate_limit_query(uint32_t mac_id, uint8_t *out);
/* Sets the block of every pdev (null: none). */
void phyrf_bdf_rate_limit_set(const uint8_t *block);

/* ---- board-data accessors and the transceiver wrappers ----------------------------- */

#define PHYRF_BDF_MACS 6u
/* Whether the attached board data has feature index (0 to 9) set: the
 * feature word at byte 900 AND the index's mask (0 for an index above 9
 * or without an image). */
uint32_t phyrf_bdf_TestFeature(uint32_t index);
/* Fields of the attached board data (0 without an image or when the
 * image is shorter than its band mask lays out): the band mask (byte
 * 402), the project id (bytes 64-65), the word at 25972 and the bytes at
 * 25992 and 25993. */
uint32_t phyrf_bdf_GetBandMask(void);
uint32_t phyrf_bdf_GetProjectId(void);
uint32_t phyrf_bdf_GetWord25972(void);
void phyrf_bdf_GetPair25992(uint8_t *a, uint8_t *b);
/* The band byte of channel mhz: up to 5920 MHz the byte at 5506 of the
 * 2.4 GHz section (below 4801 MHz) or at 12862 of the 5 GHz section,
 * above it the byte at 19796 of the 6 GHz section; 0 when the section is
 * absent. */
uint32_t phyrf_bdf_GetBandByte(uint32_t mhz);
/* Sets bits 6 and 7 of the word at 68 when both are clear and the
 * transceiver's option check answers 0, then recomputes the checksum;
 * the word (0 without an image). */
uint32_t phyrf_bdf_SetOptionBits(void);
/* The TPC information of the attached board data: the bytes at 35653,
 * 35654, 35655 and 35660, and the current channel's band byte (2.4 GHz
 * section 12978, 5 GHz 41096, 6 GHz 52226).  1 with an image, else 0 and
 * a cleared record; a field of an absent section reads 0. */
struct phyrf_bdf_tpc_info_rec {
    uint8_t common[4];
    uint8_t band;
};
uint32_t phyrf_bdf_GetTpcInfoRecord(phyrf_bdf_tpc_info_rec *out);

/* The angle-of-arrival calibration of the board data: per PHY (up to
 * PHYRF_BDF_AOA_PHYS) and index 0/1 a phase and a gain series of count
 * 16-bit values (at most PHYRF_BDF_AOA_VALUES).  DisplayAoaEvt logs the
 * current frequency and gives an index's series and 1: the stored one,
 * else the transceiver's (command 0x11792 with the PHY, the current MHz,
 * the index and three out-locations: phase, count, gain; a count above
 * the maximum is taken as the maximum); 0 (outputs null and 0) when
 * neither has one or for a PHY or index out of range.  set stores one
 * (count 0 removes it, a count above the maximum is refused).
 * GetAoaGain: both outputs four times the low byte of the transceiver's
 * first gain value of index 0 (0 when it has none). */
#define PHYRF_BDF_AOA_PHYS 2u
#define PHYRF_BDF_AOA_VALUES 64u
uint32_t phyrf_bdf_DisplayAoaEvt(const phyrf_phy_ctx *phy, uint32_t index, const uint16_t **phase, uint32_t *count,
                                 const uint16_t **gain);
void phyrf_bdf_GetAoaGain(const phyrf_phy_ctx *phy, uint32_t *a, uint32_t *b);
uint32_t phyrf_bdf_aoa_set(uint32_t phy_id, uint32_t index, const uint16_t *phase, const uint16_t *gain,
                           uint32_t count);
/* The board data image in the firmware service's first slot and its
 * stored length, or null. */
uint8_t *phyrf_bdf_GetDownloadedImage(uint32_t *len);
/* The radio's MAC address: cached address 0 (see the module's note). */
void phyrf_bdf_GetMacAddress(uint8_t out[6]);
/* The host's six MAC addresses into image (len stored bytes): each
 * non-zero entry replaces the stored one, byte 66 becomes 1 and the
 * checksum is set again.  0 when image does not hold its band mask's
 * length. */
uint32_t phyrf_bdf_SetMacAddresses(uint8_t *image, uint32_t len, const uint8_t addrs[PHYRF_BDF_MACS][6]);
/* Forgets the MAC address cache (a fresh image's state). */
void phyrf_bdf_mac_cache_forget(void);
/* The one-selector transceiver command family: kind 18 is 0x11605, kinds
 * 2 to 23 their commands in order, kind 24 a word argument, any other
 * kind 0x11603; the transceiver's answer unchanged. */
uint32_t phyrf_TrxCmd195xx_k(phyrf_phy_ctx *ctx, void *buf, uint32_t kind);
uint32_t phyrf_TrxCmd195xx_k18(phyrf_phy_ctx *ctx, void *buf);
uint32_t phyrf_TrxCmd195xx_k2(phyrf_phy_ctx *ctx, void *buf);
uint32_t phyrf_TrxCmd195xx_k24(phyrf_phy_ctx *ctx, void *state);

/* The other members of the wrapper family: each sends its selector's
 * command of the kind it fixes with the caller's arguments (ctx as a
 * pointer word, null allowed) and returns the answer unchanged, narrowed
 * where its type is narrower (HCA_CMD_UNKNOWN, or its low bits, with no
 * transceiver).  The command of each:
 *   10E_k1 0x10E18; 1161F_k0 0x1161F, _k1 0x11620 (value as its byte);
 *   11646 0x11646, 11710 0x11710 (ctx, MHz, two bytes); 1176F 0x1176F;
 *   117B4 0x117B4; 117B5 0x117B5 with 6 and the value's low 16 bits when
 *   width16 is 1, else 7 and its low 8 bits, the answer as a signed byte;
 *   1168F_k10/k7/k4/k3 the ANI selector's kinds 10, 7, 4, 3;
 *   19622_k69 the two-byte selector's kind 3 with first argument 69 and
 *   out; 19622_k10 its kind 10 with a record of the twenty arguments (0,
 *   nothing sent, for null); 196xx_k8 the calibration query of kind 8;
 *   11607_k5 0x11641; 116xx_k6 the board-data field of kind 6 for flag
 *   (k6_0: flag 0); WriteCalSave kind 6 (0x11745) of the one-selector
 *   family, then the image's checksum is set again. */
#define PHYRF_TRX_19622_K10_ARGS 20u
phyrf_phy_ctx *phyrf_GetDefaultPhyCtx(void);
uint32_t phyrf_TrxCmd10E_k1(phyrf_phy_ctx *ctx, uint32_t reset_flags, uint32_t home);
uint32_t phyrf_TrxCmd1161F_k0(uint32_t value);
uint32_t phyrf_TrxCmd1161F_k1(uint32_t value);
int8_t phyrf_TrxCmd11646(phyrf_phy_ctx *ctx, uint32_t mhz, uint32_t a, uint32_t b);
int8_t phyrf_TrxCmd11710(phyrf_phy_ctx *ctx, uint32_t mhz, uint32_t a, uint32_t b);
uint32_t phyrf_TrxCmd1176F(phyrf_phy_ctx *ctx, uint32_t a, uint32_t b, uint32_t c);
uint32_t phyrf_TrxCmd117B4(phyrf_phy_ctx *ctx, uint32_t arg);
int8_t phyrf_TrxCmd117B5(phyrf_phy_ctx *ctx, uint32_t width16, uint32_t value);
int8_t phyrf_TrxCmd1168F_k10(phyrf_phy_ctx *ctx);
int8_t phyrf_TrxCmd1168F_k7(phyrf_phy_ctx *ctx);
int8_t phyrf_TrxCmd1168F_k4(phyrf_phy_ctx *ctx);
int8_t phyrf_TrxCmd1168F_k3(phyrf_phy_ctx *ctx);
uint32_t phyrf_TrxCmd19622_k69(uint8_t *out);
uint32_t phyrf_TrxCmd19622_k10(const uint32_t args[PHYRF_TRX_19622_K10_ARGS]);
uint32_t phyrf_TrxCmd196xx_k8(phyrf_phy_ctx *ctx);
uint32_t phyrf_TrxCmd11607_k5(phyrf_phy_ctx *ctx, uint32_t a, uint32_t b);
uint32_t phyrf_bdf_TrxCmd116xx_k6(uint32_t flag);
uint32_t phyrf_bdf_TrxCmd116xx_k6_0(void);
uint32_t phyrf_bdf_WriteCalSave(phyrf_phy_ctx *ctx, void *buf);
/* The board-record selector's kinds 20 (temperature), 17 (channel
 * change), 18 (calibration database regeneration) and 25 (calibration
 * persistence): command 0x19500 + kind with {ctx, buf}.  Kind 25 sends
 * nothing and answers 0 without a context. */
uint32_t phyrf_TrxCmd195xx_k20(phyrf_phy_ctx *ctx, void *buf);
uint32_t phyrf_TrxCmd195xx_k17(phyrf_phy_ctx *ctx, void *buf);
uint32_t phyrf_TrxCmd195xx_k18b(phyrf_phy_ctx *ctx, void *buf);
uint32_t phyrf_TrxCmd195xx_k25(phyrf_phy_ctx *ctx, void *buf);
/* The 16-bit value at 15152 and the byte at 14676 of the transceiver's
 * record of kind 1 (0x117BF) of ctx (the default PHY when null); 0 when
 * the transceiver names no record. */
uint32_t phyrf_bdf_GetRecord1Word(phyrf_phy_ctx *ctx);
uint32_t phyrf_bdf_GetRecord1Byte(phyrf_phy_ctx *ctx);

/* 1 when the firmware service holds a regulatory database of non-zero
 * length. */
uint32_t phyrf_regulatory_DbPresent(void);
/* The current channel's band bytes of the attached board data: the
 * calibration-enable byte (2.4 GHz section byte 78, 5 and 6 GHz byte 118)
 * and the temperature hysteresis in degrees (79, 119); 0 when the band's
 * section is absent or no image is attached. */
uint32_t phyrf_bdf_GetCalEnable(void);
uint32_t phyrf_bdf_GetHysteresis(phyrf_phy_ctx *ctx);
/* Logs the calibration-done mask of the attached board data (0 without
 * one) for ctx's PHY: the current band's bits when the transceiver's
 * detailed-dump setting (board-data field kind 13) is 0, else the crystal
 * bit and the per-band lines. */
void phyrf_bdf_DumpCalDoneMask(phyrf_phy_ctx *ctx);
/* The calibration-done mask of the attached board data (common bytes 393
 * to 396, little-endian): bit band index + 6 x calibration type, bit 31
 * the crystal; 0 without an image. */
uint32_t phyrf_bdf_GetCalDoneMask(void);
/* The noise offset of value for channel mode: the transceiver's offset
 * byte (kind 0 of the two-byte selector; 0 when it fills none) + value +
 * the mode's bandwidth term - 96. */
int32_t phyrf_bdf_GetNoiseOffset(int32_t value, uint32_t mode);
/* count 8-bit frequency bins of band index band (0 5 GHz, 1 2.4 GHz, 2
 * 6 GHz) into out as MHz; count, or 0 (nothing written) for a null
 * buffer or a band above 2. */
/* Bit bit_num % 32 of the transceiver's custom board flag word bit_num /
 * 32 (the board data's words 0 to 3; a later word and no transceiver read
 * as 0), logged with the bit number. */
uint32_t phyrf_bdf_CustBoardFlag(uint32_t bit_num);
/* The transceiver's target rate-to-power table command (0x11780) with
 * ctx; its answer, logged. */
uint32_t phyrf_bdf_SetTgtR2PTable(phyrf_phy_ctx *ctx);
uint32_t phyrf_bdf_CopyFreqBins(const uint8_t *bins, uint16_t *out, uint32_t band, uint32_t count);

/* ---- signal levels ---------------------------------------------------------------------- */

/* RSSI in dBm of SNR values in dB: per chain of chain_mask (chains 0 and
 * 1) and 20 MHz sub-band, index group * 64 + chain * 8 + sub-band (eight
 * sub-bands a group, two groups for 320 MHz), or one combined value at
 * index 0 (comb 1).  A sub-band's value is its SNR plus the chain's noise
 * floor; the combined one adds the lower noise floor (never above 0) and
 * 3 dB per doubling of the width.  The width is bw_bit's (1 << code,
 * codes 0 20 MHz to 4 320 MHz) when a mask or width is given, which must
 * lie within the current receive chains; else the current channel's.
 * Answers 0, or 12 for a missing PHY or buffer, or a mask or width the
 * PHY cannot take (nothing written). */
#define PHYRF_SIGNAL_EINVAL 12u
#define PHYRF_SIGNAL_VALUES 128u
uint32_t phyrf_bdf_GetSignalLevel(phyrf_phy_ctx *phy, const uint8_t *snr_db, uint32_t chain_mask, uint32_t bw_bit,
                                  int32_t *out_dbm, uint32_t comb);
/* ---- the board-data image as the factory test reads, writes and commits it ---------- */

/* The board-data image the board-data object reads (the attached one, or
 * the one a test put in its place) and its size in bytes: the common
 * section and the band sections its band mask lays out.  Null and 0
 * without an image. */
uint8_t *phyrf_bdf_GetImage(uint32_t *size);
uint32_t phyrf_bdf_GetSize(void);
/* 1 when the image's 16-bit words XOR to 0xFFFF over its size (the
 * stored checksum agrees with the bytes), else 0 (also without an
 * image). */
uint32_t phyrf_bdf_ChecksumGood(void);
/* Clears bytes 12-13 of the image, stores there the complement of the
 * XOR of all its 16-bit words and answers the size (0 without an
 * image). */
uint32_t phyrf_bdf_UpdateChecksum(void);
/* Commits a calibration kind's results: the transceiver's board data
 * records the kind done, then the image's checksum is refreshed.
 * Answers the image size (0 without an image). */
uint32_t phyrf_bdf_CommitKind(struct phyrf_phy_ctx *phy, uint32_t kind);

/* Board-data versions by type: 3 the two meta bytes, 2 the template's
 * major and minor bytes; type 1 has no stored version. */
#define PHYRF_BDF_VER_META 3u
#define PHYRF_BDF_VER_TEMPLATE 2u
#define PHYRF_BDF_VER_TPL_NAME 1u
#define PHYRF_BDF_VER_BYTES 2u
/* The block phyrf_Get_BDFVersion fills; a first byte of 255 means the
 * type has no version. */
#define PHYRF_BDF_VER_BLOCK 1024u
#define PHYRF_BDF_VER_NONE 0xFFu
/* Stores the two version bytes of type kind into the image (types 2 and
 * 3; the others are only logged).  No checksum update follows. */
void phyrf_Set_BDFVersion(const uint8_t *bytes, uint32_t kind);
/* Reads the version of type kind into block (PHYRF_BDF_VER_BLOCK bytes):
 * its two bytes, or a first byte of 255 for a type without a version or
 * without an image. */
void phyrf_Get_BDFVersion(uint32_t kind, uint8_t *block);
