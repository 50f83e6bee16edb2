/*
 * The CTL engine of the board-data object: it turns the board's
 * conformance test limits (the CTL data block) into the per-chain power
 * limits of the channel the radio is about to use, keeps the CTL data (the
 * block inside the board image, or a complete block the host pushes in
 * fragments) and edits its exception list.
 *
 * Powers are signed quarter dB.  126 means no limit in the limit table and
 * as a returned limit, 127 marks an invalid value in the block's data.
 *
 * Every index the engine takes from a block (rule, power-rule and
 * array-gain indices, exception ranges, heavy-clip indices) is checked
 * against its table before it is read: a block from the host or a board
 * image never makes the engine read outside the block or its own tables.
 * Everything runs on the PHY/RF layer's thread; nothing is locked.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_util.h"

struct wal_channel;

/* The CTL data block and where the board image holds it (common section). */
#define PHYRF_CTL_BLOCK_BYTES 24880u
#define PHYRF_CTL_BLOCK_AT 1036u
/* A pushed fragment: a header of four words {PHY, sequence, end flag,
 * total length}, then at most one fragment's data. */
#define PHYRF_CTL_FRAG_HEADER 16u
#define PHYRF_CTL_FRAG_DATA 1524u

/* Layout of the block (offsets; multi-byte fields little-endian). */
enum phyrf_ctl_layout : uint32_t {
    PHYRF_CTL_CHECKSUM_AT = 0,
    PHYRF_CTL_VERSION_AT = 4,
    PHYRF_CTL_CHECKED_FROM = 8, /* the checksum covers the words from here to the end */
    PHYRF_CTL_ANT_GAIN_AT = 20,
    PHYRF_CTL_FCC_CAP_AT = 29,
    PHYRF_CTL_ETSI_CAP_AT = 38,
    PHYRF_CTL_MARGIN_AT = 56,
    PHYRF_CTL_HC_EXC_ADJ_AT = 62,
    PHYRF_CTL_REG_RULES_AT = 92,
    PHYRF_CTL_POWER_RULES_AT = 892,
    PHYRF_CTL_AG_RULES_AT = 1596,
    PHYRF_CTL_EXCEPTIONS_AT = 1620,
    PHYRF_CTL_EXC_INDEX_2G_AT = 12620,
    PHYRF_CTL_EXC_INDEX_5G_AT = 13060,
    PHYRF_CTL_EXC_INDEX_6G_AT = 13860,
    PHYRF_CTL_EXT_CAPS_AT = 15174,
};
#define PHYRF_CTL_REG_RULES 200u
#define PHYRF_CTL_REG_RULE_BYTES 4u
#define PHYRF_CTL_POWER_RULES 64u
#define PHYRF_CTL_POWER_RULE_BYTES 11u
#define PHYRF_CTL_AG_RULES 8u
#define PHYRF_CTL_AG_RULE_BYTES 3u
#define PHYRF_CTL_EXCEPTIONS 2200u
#define PHYRF_CTL_EXCEPTION_BYTES 5u
#define PHYRF_CTL_REGION_GROUPS 10u
#define PHYRF_CTL_EXC_GROUPS_2G 11u
#define PHYRF_CTL_EXC_GROUPS_5G 20u
#define PHYRF_CTL_SUB_BANDS 17u
#define PHYRF_CTL_BLOCK_SUB_BANDS 9u

/* Limits. */
#define PHYRF_CTL_NO_LIMIT 126
#define PHYRF_CTL_INVALID 127
#define PHYRF_CTL_ABSENT_LIMIT 10000

/* OCB ids, and the dimensions of the CTL limit table
 * [home][6 GHz power type][chains - 1][beamforming][OCB id][streams - 1]. */
#define PHYRF_CTL_OCB_IDS 28u
#define PHYRF_CTL_POWER_TYPES 4u
#define PHYRF_CTL_CHAINS 2u
#define PHYRF_CTL_STREAMS 2u
#define PHYRF_CTL_TABLE_BYTES 1792u

/* AFC limits by bandwidth class, and their absent values. */
#define PHYRF_CTL_AFC_CLASSES 5u
#define PHYRF_CTL_AFC_NO_PSD 0x7FFF
#define PHYRF_CTL_AFC_NO_EIRP 127
/* The highest EIRP (dBm) of the AFC limits of the reduced-width ids. */
#define PHYRF_CTL_AFC_EIRP_CAP 36

/* Heavy-clip offset tables. */
#define PHYRF_CTL_HC_BANDS 3u
#define PHYRF_CTL_HC_CLASSES 5u
#define PHYRF_CTL_HC_MCS 16u

/* Push states. */
#define PHYRF_CTL_PUSH_IDLE 0u
#define PHYRF_CTL_PUSH_IN_PROGRESS 1u
#define PHYRF_CTL_PUSH_DONE 2u

/* The engine's state (one for the image). */
struct phyrf_ctl_engine {
    uint8_t push_state;
    uint32_t push_active; /* 1: the pushed block is the CTL data */
    uint8_t *push_buf;    /* allocated on the first push, kept for good */
    uint8_t push_allocs;
    int8_t table[2][PHYRF_CTL_POWER_TYPES][PHYRF_CTL_CHAINS][2][PHYRF_CTL_OCB_IDS][PHYRF_CTL_STREAMS];
    uint8_t exact[2][PHYRF_CTL_OCB_IDS];
    uint8_t afc_override[2][PHYRF_CTL_OCB_IDS];
    uint16_t cached_mhz[2], cached_center[2];
    uint8_t cached_region;
    uint8_t calc_power_type; /* the 6 GHz power type of the computation (0 outside 6 GHz) */
    int8_t cap[9][9];      /* array-gain cap per antennas and streams, 127 when none */
    uint8_t ext_cap_set;   /* the extended-cap set of the last limit (255: none) */
    uint8_t ftm_direct;    /* factory test: 1 once the engine's own computation ran, 0 for a request's */
    uint8_t ext_cap_sub_band;
    uint32_t computations; /* computations run (tests, dumps) */
    /* A factory-test request's stream byte and OCB override (1/8 MHz),
     * and what the last computation in factory-test mode found. */
    uint8_t ftm_nss;
    uint16_t ftm_ocb_override;
    /* The 6 GHz power type the factory test's PHY option sets; it replaces
     * a limit's power type while the debug flags' CTL power-mode bit is
     * set. */
    uint8_t ftm_power_mode;
    struct ftm_results {
        int32_t ant_gain, margin, array_gain, psd_limit, power_limit;
    } ftm;
    /* Heavy-clip offsets per band index, bandwidth class and MCS index
     * (4-bit values; 2.4 GHz uses classes 0-1). */
    uint8_t hc[PHYRF_CTL_HC_BANDS][PHYRF_CTL_HC_CLASSES][PHYRF_CTL_HC_MCS];
    /* The AFC limits of 6 GHz standard power per home flag: whole dBm per
     * bandwidth class (20, 40, 80, 160, 320 MHz), PHYRF_CTL_AFC_NO_PSD and
     * PHYRF_CTL_AFC_NO_EIRP when absent; used while valid is 1 and the
     * AFC payload is valid. */
    struct afc_limits {
        uint8_t valid;
        int16_t psd[PHYRF_CTL_AFC_CLASSES];
        int16_t eirp[PHYRF_CTL_AFC_CLASSES];
    } afc[2];
};
static_assert(sizeof(((phyrf_ctl_engine *)nullptr)->table) == PHYRF_CTL_TABLE_BYTES, "CTL limit table size");

phyrf_ctl_engine *phyrf_ctl_engine_get(void);
/* Forgets the engine's state and its push buffer (tests lay the arenas
 * afresh). */
void phyrf_ctl_forget(void);

/* Stores the AFC limits of 6 GHz standard power for the home flag home
 * (whole dBm per bandwidth class; null lists store absent values) and
 * whether they are valid. */
void phyrf_ctl_SetAfcLimits(uint32_t home, uint32_t valid, const int16_t *psd, const int16_t *eirp);

/* The block checksum of blk: the complement of the XOR of the 16-bit words
 * from offset 8 to the end. */
uint16_t phyrf_ctl_BlockChecksum(const uint8_t *blk);

/* The CTL data in use: the pushed block while it is active, else the
 * board image's block (null when the image does not hold one). */
uint8_t *phyrf_ctl_GetCtlData(void);

/* One fragment of a pushed block, len bytes with its header.  A length
 * outside header .. header + one fragment's data, a fragment past the
 * total, or a total other than the block's size stops the push (state 0);
 * the end fragment makes the pushed block the CTL data when its checksum
 * holds (state 2), else the image's block stays in use (state 0). */
void phyrf_ctl_SetCtlTable(uint32_t len, const uint8_t *frag);

/* The band index (phyrf_bdf_view.h) of f, and the BDF CTL group of OCB id
 * ocb in it (255: none). */
uint32_t phyrf_ctl_GetCtlGroupIndex(uint32_t band, uint32_t ocb);

/* ---- exceptions ---------------------------------------------------------------------------- */
uint16_t phyrf_ctl_GetCtlExceptionTableSize(void);
/* Entry index (below 2200) into the outputs; all 0 otherwise. */
void phyrf_ctl_GetCtlExceptionParm(uint32_t index, uint8_t *region, uint8_t *group, uint16_t *freq, int8_t *value);
/* (255, 255, 255, 127) empties the list.  Else the entry of the same
 * region, group and frequency field is overwritten (value 0 frees it), or
 * the first free entry filled: 0 done, 1 the list is full. */
uint32_t phyrf_ctl_SetCtlExceptionParm(uint32_t region, uint32_t group, uint32_t freq, int32_t value);
/* The exception value of frequency f (MHz) and OCB id ocb in CTL region
 * region, for the home flag home (an exact-frequency entry marks
 * [home][ocb]).  Mission mode scans the index's range of the region group
 * and BDF CTL group; factory-test mode scans the whole list (a request of
 * its own passes the BDF CTL group and region group as ocb and region,
 * matched against the whole group byte); other firmware modes examine
 * entry 0 only. */
int8_t phyrf_ctl_GetCtlExceptionValue(uint32_t f, uint32_t ocb, uint32_t region, uint32_t home);

/* The factory test's exception request by frequency or sub-band. */
enum : uint8_t {
    PHYRF_CTL_EXQ_KEY_IS_SUB_BAND = 1u << 0, /* key is a sub-band index, not a frequency */
    PHYRF_CTL_EXQ_GROUP_GIVEN = 1u << 1,     /* mode is the BDF CTL group, not an OCB id */
    PHYRF_CTL_EXQ_REGION_IS_GROUP = 1u << 2, /* region is a region group, not a region code */
    PHYRF_CTL_EXQ_USE_INDEX = 1u << 3,       /* scan the index's range, not the whole list */
};
/* Match kinds: an exact frequency and sub-bands, an exact frequency only,
 * sub-bands only. */
enum : uint8_t { PHYRF_CTL_EXQ_MATCH_ANY = 0, PHYRF_CTL_EXQ_MATCH_EXACT = 1, PHYRF_CTL_EXQ_MATCH_SUB_BAND = 2 };
/* The sub-band indices by band: 0 is 2.4 GHz, up to 4 is 5 GHz, above is
 * 6 GHz. */
#define PHYRF_CTL_EXQ_LAST_5G_SUB_BAND 4u
/* A 6 GHz entry's group byte holds the power type + 1 in bits 5-6 above the
 * CTL group in bits 0-4; power type 3 is stored as power type 1. */
#define PHYRF_CTL_GROUP_BITS 0x1Fu
#define PHYRF_CTL_GROUP_PT_SHIFT 5u
struct phyrf_ctl_exq {
    int16_t key;        /* frequency (MHz) or sub-band index */
    uint8_t region;     /* region code or region group */
    uint8_t mode;       /* OCB id or BDF CTL group */
    uint8_t flags;      /* PHYRF_CTL_EXQ_* */
    uint8_t power_type; /* the 6 GHz power type, 0-3 */
    uint8_t match;      /* PHYRF_CTL_EXQ_MATCH_* */
};
/* status[0]: 0 answered, 1 refused (no request, no CTL data, a sub-band key
 * with an exact match kind, an unknown match kind or power type, a mode
 * without a CTL group); status[1]: 1 when the scan ended on an exact
 * frequency.  Returns the exception value (0 when none). */
int8_t phyrf_ctl_GetCtlExceptionValueBySubband(const phyrf_ctl_exq *q, uint8_t *status);

/* ---- limits -------------------------------------------------------------------------------- */
/* What the per-chain regulatory limit takes. */
struct phyrf_ctl_req {
    uint32_t freq; /* MHz */
    uint32_t bf;   /* beamforming 0/1 */
    uint32_t nant; /* antennas (chains) */
    uint32_t nss;  /* streams */
    uint32_t ocb;  /* OCB id */
    uint32_t region;
    uint32_t power_type;
    uint32_t home; /* the home flag whose AFC limits apply */
    uint32_t flag; /* factory-test request: 1 makes a packed power type 1 type 3 */
};
/* The per-chain limit of the block's rules: 126 when no rule or more
 * than one matches ("CTL_ENGINE: Rule NOT FOUND!\n"). */
int32_t phyrf_ctl_GetCtlRegulatoryPower(const phyrf_ctl_req &r);
/* One table cell: 126 for region 8 and with the CTL-ignore debug bit; else
 * min(limit - exception, 126). */
int8_t phyrf_ctl_GetCtlCellPower(uint32_t chains, const wal_channel &chan, uint32_t region, uint32_t ocb, uint32_t nss,
                                 uint32_t bf, uint32_t power_type, uint32_t home);
/* The channel's limits into the table (skipped, logged, while a push is in
 * progress or without a CTL region; outside 6 GHz also when the channel,
 * region and push are unchanged). */
void phyrf_ctl_ComputeCtlPowerTable(const wal_channel *chan);
/* Fills the whole table with 126. */
void phyrf_ctl_FillNoLimit(void);
/* The cell (chains and streams clamped to 1..2). */
int8_t phyrf_ctl_Cell(uint32_t home, uint32_t power_type, uint32_t chains, uint32_t bf, uint32_t ocb, uint32_t nss);
/* Whether the visit of ComputeCtlPowerTable computes OCB id ocb (tests). */
uint32_t phyrf_ctl_lookup_freq(const wal_channel &chan, uint32_t ocb);

/* The OCB id of a rate index and bandwidth code b (rate flags bits
 * 21-23) on a 5/6 GHz (g56 1) or 2.4 GHz mode; -1 for none. */
int32_t phyrf_ctl_RateOcbId(uint32_t rate_index, uint32_t b, uint32_t g56);
/* 1 when the board's heavy-clipping configuration of chan's band (per-MCS
 * mask, packet-type mask and stream threshold) is complete. */
uint32_t phyrf_ctl_GetHeavyClipConfig(const wal_channel &chan);
/* The heavy-clip offsets of chan's band for region group rg from the
 * block: per MCS of the block's MCS maps and per bandwidth up to the
 * channel's, the offset the block gives the channel index of that
 * bandwidth's centre in its heavy-clip region (none: all 0).  6 GHz only
 * for the standard-power types. */
void phyrf_ctl_SetHeavyClipOffset(const wal_channel &chan, uint32_t rg, uint32_t power_mode);
/* The board's heavy-clipping switch (1 on). */
uint32_t phyrf_ctl_HeavyClipOn(void);
/* The heavy-clip MCS index of an MCS code and rate index. */
uint32_t phyrf_ctl_GetHcOffsetIndex(uint32_t mcs_code, uint32_t rate_index);
/* The board's heavy-clipping offset switch: bit 0 of a common-section
 * byte of the board data (the other bits are the board's). */
#define PHYRF_CTL_HC_ENABLE_AT 25929u
/* The per-packet CTL power of a rate: the cell of the current channel's
 * home flag for the rate's OCB id, chain count (set bits of the rate
 * flags' low byte) and stream count (1 + rate code >> 5), both clamped to
 * 2, lowered by the block's legacy-duplicate offset (heavy clipping on)
 * and, after an exact-frequency exception, by the adjustment of its
 * heavy-clip MCS index (heavy clipping off); less scale; each of the n
 * targets lowered to it. */
int32_t phyrf_ctl_GetCtlPwrPerChain(uint32_t rate_code, uint32_t rate_index, uint32_t rate_flags, int16_t *targets,
                                    uint32_t n, int32_t scale, uint32_t kind = 0, uint32_t ebw = 0);
/* With kind 4 and an effective bandwidth ebw (1/8 MHz) the lookup takes
 * the id of the reduced width (for bandwidth codes 2-4) and, after an
 * exact-frequency exception, the exception adjustment of the bandwidth in
 * use; the rate family's modulation limit (less scale) bounds the result
 * (legacy duplicates excepted). */
/* The exception adjustment of a bandwidth use of p percent: the block's
 * byte of band and bandwidth index w (0 for 89 % and above, or w above 2
 * outside 2.4 GHz). */
uint32_t phyrf_ctl_GetCtlExcpValueAdj(uint32_t p, uint32_t band, uint32_t w);
/* The eight modulation-limit words (the board-data set-up writes
 * PHYRF_CTL_MOD_LIMIT_NONE to all). */
#define PHYRF_CTL_MOD_LIMIT_NONE 0x7E7Eu
void phyrf_ctl_SetModulationLimits(uint16_t word);
/* The board data has arrived: every modulation limit becomes
 * PHYRF_CTL_MOD_LIMIT_NONE. */
void phyrf_ctl_OnBoardData(void);
/* The most per-chain targets one lookup lowers. */
#define PHYRF_CTL_MAX_TARGETS 8u

/* The CTL power (quarter dB) of a packet of rate index rate_index and rate
 * code rate_code at the channel's bandwidth, on as many chains as it has
 * streams: the cell of the current channel; PHYRF_CTL_NO_LIMIT for a rate
 * without an OCB id. */
int32_t phyrf_ctl_PacketLimit(uint32_t rate_code, uint32_t rate_index);

/* ---- the factory test's CTL requests ----------------------------------------------------- */

/* The index of the CTL sub-band of f (MHz), or PHYRF_CTL_BLOCK_SUB_BANDS
 * when f lies in none. */
uint32_t phyrf_ctl_FindSubBand(uint32_t f);

struct phyrf_phy_ctx;
/* The exception value of the list entry of region and group whose
 * frequency field is key (a frequency, selector 1, or a sub-band index,
 * selector 2); 0 when no entry matches or without CTL data. */
int8_t phyrf_ctl_TrxCmd117B5(phyrf_phy_ctx *phy, uint32_t key, uint32_t group, uint32_t region, uint32_t sel);
/* The first exception value of region and group in the list (0: none). */
int8_t phyrf_ctl_TrxCmd11646_k1(phyrf_phy_ctx *phy, uint32_t group, uint32_t region, uint32_t unused);

/* One transmit configuration's CTL computation. */
struct phyrf_ctl_compute_req {
    uint32_t region, group, freq, bw_mhz, rate, chains, bf, nss, power_type;
};
struct phyrf_ctl_compute_out {
    int32_t limit;     /* the regulatory per-chain limit, 126 for none */
    int32_t ocb;       /* the OCB id of the rate and bandwidth, -1 for none */
    int32_t group_adj; /* the heavy-clip adjustment of the rate */
    int32_t offset[2]; /* further offsets the per-chain power takes (the
                        * limit already holds margin and antenna gain) */
    uint32_t sub_band;
};
/* Runs the engine's rule search for req into out; 0, or 1 without a
 * request or an output (out untouched). */
uint32_t phyrf_ctl_Compute(phyrf_phy_ctx *phy, const phyrf_ctl_compute_req *req, phyrf_ctl_compute_out *out);

/* The hardware-mode record's fields after its flags word: the option word
 * (bit 0: the mode's band is 5/6 GHz), the 2.4 GHz transmit and receive
 * chain masks (16 bits each), the other bands' masks, and the channel-width
 * class (32 bits: 0 20 MHz, 1 40, 2 80, 3 160, above 320). */
#define PHYRF_CTL_HWM_OPTION_AT PHYRF_HWM_OPTION_AT
#define PHYRF_CTL_HWM_MASKS_2G_AT PHYRF_HWM_MASKS_2G_AT
#define PHYRF_CTL_HWM_MASKS_5G_AT PHYRF_HWM_MASKS_5G_AT
#define PHYRF_CTL_HWM_WIDTH_AT PHYRF_HWM_WIDTH_AT
/* The largest maximum bandwidth (MHz) of the present PHYs' hardware modes
 * into *max_bw, and the transmit chain mask of the selected PHY RF mode in
 * its band into *chains; 0, or 1 (outputs untouched) when no mode is
 * present.  region only names the request in the log. */
uint32_t phyrf_ctl_GetCtlSupportedInfo(uint32_t region, uint16_t *max_bw, uint16_t *chains);

/* The CTL information record the host writes and reads. */
#define PHYRF_CTL_INFO_A 10u
#define PHYRF_CTL_INFO_B 3u
struct phyrf_ctl_info {
    uint16_t version; /* 1 until the host writes one */
    uint8_t flag0, flags4_6, flag2, flag3;
    int8_t a[PHYRF_CTL_INFO_A];
    int8_t b[PHYRF_CTL_INFO_B];
    uint8_t c[PHYRF_CTL_INFO_A];
    uint8_t d[PHYRF_CTL_INFO_A];
};
void phyrf_ctl_SetInfo(phyrf_phy_ctx *phy, const phyrf_ctl_info *info);
const phyrf_ctl_info *phyrf_ctl_GetInfo(phyrf_phy_ctx *phy);
/* Back to the record of start of day (tests). */
void phyrf_ctl_info_forget(void);

/* The OCB id of a factory-test mode m with stream byte s in a band
 * (0 for a mode without one). */
uint32_t phyrf_ctl_GetFtmOcbId(uint32_t band, uint32_t s, uint32_t m);

/* A factory-test CTL power request: frequency (bits 0-14), effective
 * bandwidth (1/8 MHz, 0 none), rate index, antennas, streams, the stream
 * byte of the OCB choice, beamforming, packed mode (bits 0-4 mode, bits
 * 5-6 6 GHz power type plus 1, bit 7 power type 3 for 1), region group and
 * flag; then its outputs (null ones are left out). */
struct phyrf_ctl_power_req {
    uint16_t freq, ebw, rate_index, nant, nss;
    uint8_t non_ofdma_type, bf, packed_mode, region_group, flag;
    uint8_t *limit_pair; /* PSD limit, lower of total and EIRP limit */
    uint8_t *limit;
    uint8_t *ant_gain, *margin, *array_gain;
    int8_t *excp_adj;
    uint8_t *hc_offset, *he_offset;
};
/* The regulatory limit of the request (at most 126) and the values that
 * made it, the exception adjustment of its bandwidth use and the heavy-clip
 * (or, with heavy clipping off, exception) offset of its rate.  0, or 1
 * without a request. */
uint32_t phyrf_ctl_GetCtlPowerPerRate(const phyrf_ctl_power_req *r);

/* The CTL block's general fields: supported regions, product category,
 * supported 6 GHz cases, the CTL flags byte (bit 0 uplink, bit 1 downlink
 * OFDMA) and the three bytes after it. */
#define PHYRF_CTL_REGIONS_AT 8u
#define PHYRF_CTL_FLAGS_AT 12u
#define PHYRF_CTL_FLAGS_PAD 3u
#define PHYRF_CTL_CATEGORY_AT 16u
#define PHYRF_CTL_CASES_6G_AT 17u
#define PHYRF_CTL_MARGINS 3u
/* The frequency of a record that names every sub-band. */
#define PHYRF_CTL_INFO_ALL_FREQ (-1)

/* The record the CTL information requests read and write: a frequency
 * (PHYRF_CTL_INFO_ALL_FREQ: every sub-band and margin), the block's
 * general fields, the margins of 2.4, 5 and 6 GHz (quarter dB for every
 * sub-band, whole dB for one frequency) and the per-sub-band antenna gains
 * and antenna-gain caps. */
struct phyrf_ctl_info_rec {
    int16_t freq;
    uint8_t category, cases_6g;
    uint32_t regions;
    uint8_t ul_ofdma, dl_ofdma;
    int8_t margin[PHYRF_CTL_MARGINS];
    int8_t ant_gain[PHYRF_CTL_BLOCK_SUB_BANDS];
    uint8_t fcc_cap[PHYRF_CTL_BLOCK_SUB_BANDS];
    uint8_t etsi_cap[PHYRF_CTL_BLOCK_SUB_BANDS];
};
/* Fills rec from the CTL data in use: every sub-band for the frequency
 * PHYRF_CTL_INFO_ALL_FREQ, else the sub-band of rec->freq (sub-band 0 for
 * a frequency in none) and the margin of its band.  Turns the TPC dump
 * flags to 1.  0, or 1 without a record or CTL data. */
uint32_t phyrf_ctl_GetCtlInfo2(phyrf_ctl_info_rec *rec);
/* Writes rec into the CTL data in use (the block checksum is left as it
 * is): the general fields, then every sub-band and margin, or the
 * sub-band and band margin of rec->freq.  0, or 1 without a record or CTL
 * data. */
uint32_t phyrf_ctl_SetCtlInfo3(const phyrf_ctl_info_rec *rec);
