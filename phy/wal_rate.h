/*
 * Rate codes, rate flags and the constant rate table.
 *
 * Every transmit or receive rate of the firmware is named by two small
 * values: the 16-bit rate_code (MCS, spatial streams, preamble) and the
 * 32-bit rc_flags word (chainmask, coding, guard interval, LTF,
 * bandwidth).  The rate table (RATE_TABLE_SIZE rows) turns a rate_code at
 * a bandwidth into a row index, rix, and gives for each row its data rate
 * at each guard interval, its data bits per symbol and the PHY modes it may
 * be used in.  Rate control, the scheduler, the RU allocator, the transmit
 * descriptor fillers, the receive decode and the factory test all read this
 * one table.
 *
 * The lookups are pure functions of their arguments and the constant
 * tables: no state, no locks, no allocation; any thread.  An index lookup
 * answers WAL_RATE_NONE (0xFFFF) when a code has no row; callers compare
 * with WAL_RATE_LAST_RIX.  The rate and byte lookups answer 0 for a rix
 * past the table.  Assertions (source "wal_rate"): a bandwidth index of
 * BW_CNT or more in rt_code_to_index, a mask index of WHAL_RC_MASK_IDX_MAX
 * or more, a bit position of A_RATEMASK_NUM_BITS or more and a rix past
 * the table in the mask lookups.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* ---- rate_code -------------------------------------------------------------------------------- */

/* Bits 0-4 MCS, 5-7 spatial streams minus one, 8-10 preamble. */
#define WAL_RC_MCS_MASK 0x1Fu
#define WAL_RC_NSS_SHIFT 5u
#define WAL_RC_NSS_MASK 0x7u
#define WAL_RC_PREAMBLE_SHIFT 8u
#define WAL_RC_PREAMBLE_MASK 0x7u
/* Bits 1-4 of a rate code are WAL_RC_MCS_PAIR_CODE for MCS 14 and 15;
 * bits 9-10 are the preamble's upper two bits. */
#define WAL_RC_MCS_PAIR_SHIFT 1u
#define WAL_RC_MCS_PAIR_WIDTH 4u
#define WAL_RC_MCS_PAIR_CODE 0x7u
#define WAL_RC_PREAMBLE_HI_SHIFT 9u
#define WAL_RC_PREAMBLE_HI_WIDTH 2u

enum wal_rate_preamble : uint32_t {
    WAL_RATE_PREAMBLE_OFDM = 0, /* legacy 11a/g */
    WAL_RATE_PREAMBLE_CCK = 1,  /* 11b */
    WAL_RATE_PREAMBLE_HT = 2,
    WAL_RATE_PREAMBLE_VHT = 3,
    WAL_RATE_PREAMBLE_HE = 4,
    WAL_RATE_PREAMBLE_EHT = 5, /* 6 and 7 are not used */
};

inline constexpr uint32_t wal_rc_mcs(uint32_t rate_code) { return rate_code & WAL_RC_MCS_MASK; }
inline constexpr uint32_t wal_rc_nss(uint32_t rate_code) { return (rate_code >> WAL_RC_NSS_SHIFT) & WAL_RC_NSS_MASK; }
inline constexpr uint32_t wal_rc_preamble(uint32_t rate_code)
{
    return (rate_code >> WAL_RC_PREAMBLE_SHIFT) & WAL_RC_PREAMBLE_MASK;
}
inline constexpr uint16_t wal_rc_make(uint32_t preamble, uint32_t nss_minus_1, uint32_t mcs)
{
    return static_cast<uint16_t>((preamble & WAL_RC_PREAMBLE_MASK) << WAL_RC_PREAMBLE_SHIFT |
                                 (nss_minus_1 & WAL_RC_NSS_MASK) << WAL_RC_NSS_SHIFT | (mcs & WAL_RC_MCS_MASK));
}

/* The MCS of the OFDM rates, in code order.  The 4-bit L-SIG RATE field of
 * 802.11 (R1 in bit 0) is this MCS with bit 3 set. */
enum wal_ofdm_rate : uint32_t {
    WIFIOFDM_48_MBPS_E = 0,
    WIFIOFDM_24_MBPS_E = 1,
    WIFIOFDM_12_MBPS_E = 2,
    WIFIOFDM_6_MBPS_E = 3,
    WIFIOFDM_54_MBPS_E = 4,
    WIFIOFDM_36_MBPS_E = 5,
    WIFIOFDM_18_MBPS_E = 6,
    WIFIOFDM_9_MBPS_E = 7,
};
#define WAL_RATE_LSIG_OFDM_BIT 8u

/* CCK MCS: 0 11, 1 5.5, 2 2, 3 1 Mbit/s; bit 2 marks the short-preamble
 * variant, which the lookup maps to the same row.  EHT MCS 14 is the
 * duplicated BPSK-DCM rate, MCS 15 BPSK-DCM. */
#define WAL_RATE_CCK_SHORT_PREAMBLE 0x4u
#define WAL_RATE_EHT_MCS_DUP_DCM 14u
#define WAL_RATE_EHT_MCS_DCM 15u

/* ---- bandwidth and guard interval -------------------------------------------------------------- */

enum wal_rate_bw : uint32_t {
    WAL_RATE_BW_20 = 0,
    WAL_RATE_BW_40 = 1,
    WAL_RATE_BW_80 = 2,
    WAL_RATE_BW_160 = 3,
    WAL_RATE_BW_320 = 4,
    BW_CNT = 5,
};

enum wal_rate_gi : uint32_t {
    WAL_RATE_GI_0_8 = 0,
    WAL_RATE_GI_0_4 = 1, /* HT/VHT short GI */
    WAL_RATE_GI_1_6 = 2,
    WAL_RATE_GI_3_2 = 3,
    WAL_RATE_GI_CNT = 4,
};

/* ---- rc_flags ---------------------------------------------------------------------------------- */

#define WAL_RC_FLAG_CHAINMASK_MASK 0xFFu
#define WAL_RC_FLAG_STBC (1u << 8)
#define WAL_RC_FLAG_LDPC (1u << 14)
#define WAL_RC_FLAG_GI_SHIFT 15u
#define WAL_RC_FLAG_GI_MASK 0x3u
#define WAL_RC_FLAG_DCM (1u << 17)      /* dual-carrier modulation: half the data subcarriers */
#define WAL_RC_FLAG_HE_ER_SU (1u << 18) /* HE extended-range SU, HE preamble at 20 MHz only */
#define WAL_RC_FLAG_LTF_SHIFT 19u       /* HE-LTF: 0 default, 1 1x, 2 2x, 3 4x */
#define WAL_RC_FLAG_LTF_MASK 0x3u
#define WAL_RC_FLAG_BW_SHIFT 21u
#define WAL_RC_FLAG_BW_MASK 0x7u

inline constexpr uint32_t wal_rc_flags_gi(uint32_t rc_flags)
{
    return (rc_flags >> WAL_RC_FLAG_GI_SHIFT) & WAL_RC_FLAG_GI_MASK;
}
inline constexpr uint32_t wal_rc_flags_bw(uint32_t rc_flags)
{
    return (rc_flags >> WAL_RC_FLAG_BW_SHIFT) & WAL_RC_FLAG_BW_MASK;
}
inline constexpr uint32_t wal_rc_flags_ltf(uint32_t rc_flags)
{
    return (rc_flags >> WAL_RC_FLAG_LTF_SHIFT) & WAL_RC_FLAG_LTF_MASK;
}

/* ---- the table --------------------------------------------------------------------------------- */

#define RATE_TABLE_SIZE 412u
#define WAL_RATE_LAST_RIX (RATE_TABLE_SIZE - 1u)
#define WAL_RATE_NONE 0xFFFFu
#define EHT_20_RATE_TABLE_INDEX 252u

/* Table classes: the rate family of a row, one run of rows each. */
enum wal_rate_class : uint32_t {
    WAL_RATE_CLASS_CCK = 0,
    WAL_RATE_CLASS_OFDM = 1,
    WAL_RATE_CLASS_HT20 = 2,
    WAL_RATE_CLASS_HT40 = 3,
    WAL_RATE_CLASS_VHT20 = 4,  /* to VHT160 = 7 */
    WAL_RATE_CLASS_HE20 = 8,   /* to HE160 = 11 */
    WAL_RATE_CLASS_EHT20 = 12, /* to EHT320 = 16 */
    WAL_RATE_CLASS_CNT = 17,
    WAL_RATE_CLASS_NONE = 17, /* no class: the preamble has no rows at that bandwidth */
};

/* One row (40 bytes). */
struct wal_rate_row {
    uint32_t phy_mode_mask;         /* bit n: usable in rate control's PHY mode n */
    uint32_t rate_class;            /* rate-class bits read by rate control (0-3); in VHT rows bit 1
                                     * marks a combination 802.11ac lacks (MCS 9 at 20 MHz, MCS 10-11) */
    uint32_t table_class;           /* wal_rate_class */
    uint32_t caps;                  /* byte 0 streams (0 legacy), byte 1 bit 0 LDPC, bit 1 STBC, bits 2-4 */
    uint32_t kbps[WAL_RATE_GI_CNT]; /* data rate by GI index, 0 where the PHY type lacks the GI */
    uint16_t rate_code;
    uint32_t n_dbps; /* data bits per symbol */
};
static_assert(sizeof(wal_rate_row) == 40, "rate table rows are 40 bytes");
static_assert(offsetof(wal_rate_row, rate_code) == 32 && offsetof(wal_rate_row, n_dbps) == 36,
              "rate code at byte 32, bits per symbol at byte 36");

/* The table: the row count and a reserved word, then the rows. */
struct wal_rate_tbl {
    uint32_t n_rows;
    uint32_t reserved;
    wal_rate_row rows[RATE_TABLE_SIZE];
};

extern const wal_rate_tbl wal_rate_table;

/* ---- rate masks -------------------------------------------------------------------------------- */

/* Rate control keeps one 64-bit mask per mask index; bit b of mask m is
 * rix first(m) + b.  Mask 0 holds the legacy rows (CCK and OFDM), masks 1
 * to 15 the table classes 2 to 16. */
#define WHAL_RC_MASK_IDX_MAX 16u
#define WHAL_RC_MASK_IDX_HE_20 7u
#define A_RATEMASK_NUM_BITS 64u

/* ---- RU sizes ------------------------------------------------------------------------------------ */

/* RU-size index 0 to 15: 26, 52, 52+26, 106, 106+26, 242, 484, 484+242,
 * 996, 996+484, 996+484+242, 2x996, 2x996+484, 3x996, 3x996+484, 4x996
 * tones; the full band of 20, 40, 80, 160 and 320 MHz is 5, 6, 8, 11, 15. */
#define WAL_RATE_RU_SIZE_CNT 16u

/* ---- legacy codes -------------------------------------------------------------------------------- */

#define WAL_RATE_LEGACY_CNT 12u          /* legacy index 0-3 CCK 1, 2, 5.5, 11; 4-11 OFDM 6 to 54 Mbit/s */
#define WAL_RATE_LEGACY_BAD_INDEX 0x7FFu /* legacy index above 11 */
#define WAL_RATE_LEGACY_INVALID 0xFFFu   /* no code of that preamble */

/* ---- lookups --------------------------------------------------------------------------------------- */

/* The rix of rate_code at bandwidth index width (0 to 4), or WAL_RATE_NONE
 * when the preamble has no class at that bandwidth or the code's streams
 * or MCS lie outside its class's rows (NSS field above 1 for HT, VHT, HE
 * and EHT; MCS above 3 for CCK after bit 2 is cleared, above 7 for OFDM
 * and HT, 11 for VHT, 13 for HE, 15 for EHT).  The NSS field of OFDM and
 * CCK codes is not read; preambles 6 and 7 give the OFDM class's first
 * row.  A width of BW_CNT or more asserts "width < BW_CNT". */
uint16_t rt_code_to_index(uint32_t rate_code, uint32_t width);
/* The same lookup under the name the transmit path calls. */
uint16_t wal_rate_lookup_by_bw(uint32_t rate_code, uint32_t width);

/* The table class of rate_code at bandwidth index bw, or
 * WAL_RATE_CLASS_NONE (VHT and HE at 320 MHz, HT, VHT, HE and EHT at an
 * index of BW_CNT or more).  HT above 20 MHz uses the HT40 rows. */
uint32_t wal_rate_get_table_class(uint32_t rate_code, uint32_t bw);

/* The first rix of mask idx; writes its last and first rix where the
 * pointers are given.  Asserts "idx < WHAL_RC_MASK_IDX_MAX". */
uint32_t rt_get_rix_limits_from_mask_idx(uint32_t *last_rix, uint32_t *first_rix, uint32_t idx);

/* The row of rix; writes (when bit is given) the position of rix in its
 * class's mask.  Asserts a rix past the table and a position of
 * A_RATEMASK_NUM_BITS or more. */
const wal_rate_row *rt_get_rc_mask_bit_idx_from_rix(const wal_rate_tbl *table, uint32_t rix, uint32_t *bit);

/* Writes the mask index of rix's class and its position in that mask,
 * each where its pointer is given. */
void wal_rate_get_tbl_entry(const wal_rate_tbl *table, uint32_t rix, uint32_t *mask_idx, uint32_t *bit);

/* The row's bandwidth placed at rc_flags bits 21-23 (legacy and HT20 rows
 * 20 MHz); 0 for a rix past the table. */
uint32_t wal_rate_get_bw_flags(const wal_rate_tbl *table, uint32_t rix);

/* kbit/s of rix at the GI of rc_flags; with DCM at a GI other than 0.4 µs,
 * half the 0.8 µs rate.  0 for a rix past the table. */
uint32_t wal_rate_get_kbps_by_gi(uint32_t rix, uint32_t rc_flags);

/* kbit/s of rix's MCS and streams on an RU of size ru_size_idx at the GI
 * of rc_flags (DCM halves the subcarriers).  EHT MCS 14 and 15 give a
 * quarter and half of the MCS 0 rate.  0 for a rix past the table or an
 * RU-size index above 15. */
uint32_t wal_rate_code_to_kbps(uint32_t rix, uint32_t rc_flags, uint32_t ru_size_idx);

/* The RU-size index of an RU allocation (its 7-bit index in bits 1-7), or
 * -1 for index 107 and above.  Indexes 76, 81, 87, 88 and 107 and above
 * record an error trace. */
int32_t wal_rate_ru_alloc_to_ru_size(uint32_t ru_alloc);
/* The 26-tone units of RU size ru_size_idx (0-15) and of bandwidth index
 * bw_idx (0-4: 20 to 320 MHz): 0 when out of range. */
uint32_t wal_ru_units_get(uint32_t ru_size_idx);
uint32_t wal_bw_ru_units_get(uint32_t bw_idx);

/* kbit/s at GI 0.8 µs of an HE/EHT RU; 0 for an invalid RU, an MCS above
 * 15 or nss_minus_1 above 7 (the last two with an error trace).  MCS 14
 * and 15 give a quarter and half of the MCS 0 rate. */
uint32_t wal_rate_ru_kbps(uint32_t mcs, uint32_t nss_minus_1, uint32_t ru_alloc);

/* Symbol time in ns of a table class at the GI of rc_flags. */
uint32_t wal_rate_get_symbol_ns(uint32_t table_class, uint32_t rc_flags);

/* Bytes rix carries in duration_us, capped by its class's largest PPDU
 * times scale; CCK rows give the cap whatever the duration.  0 for a rix
 * past the table; the result saturates at 0xFFFFFFFF. */
uint32_t wal_rate_bytes_in_duration(const wal_rate_tbl *table, uint32_t rix, uint32_t rc_flags, uint32_t duration_us,
                                    uint32_t scale);

/* The rate_code of legacy index legacy (0 to 11) with preamble 0 (OFDM) or
 * 1 (CCK); WAL_RATE_LEGACY_BAD_INDEX with an error trace for an index
 * above 11, WAL_RATE_LEGACY_INVALID for another preamble or an index that
 * the preamble lacks. */
uint16_t wal_rate_legacy_rix_to_code(uint32_t legacy, uint32_t preamble);

/* The rix of the fastest legacy rate not faster (at GI 0.8 µs) than rix,
 * or WAL_RATE_NONE (rix past the table, or slower than 1 Mbit/s). */
uint16_t wal_rate_get_legacy_rix_below(const wal_rate_tbl *table, uint32_t rix);
