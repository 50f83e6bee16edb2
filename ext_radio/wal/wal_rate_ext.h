/*
 * Bandwidth classes and the attached radio's rate table.
 *
 * The attached radio transmits and receives punctured EHT PPDUs: at 80,
 * 160 and 320 MHz one or more 20 MHz subchannels are left out.  A rate is
 * then described by a bandwidth index (0 to 4: 20 to 320 MHz) together
 * with a punctured mode (0 none, 1 one 20 MHz subchannel, 2 40 MHz, 3
 * 80 MHz, 4 120 MHz), folded into one bandwidth class (0 to 10):
 *
 *   class  0  1  2  3  4  5  6  7  8  9 10
 *   bw     0  1  2  2  3  3  3  4  4  4  4
 *   punct  0  0  1  0  2  1  0  4  3  2  0
 *
 * A combination without a class maps to the unpunctured class of its
 * bandwidth.  The rate table has one EHT rate mode per class (modes 12 +
 * class), 23 modes and 604 rows: the rows below the EHT rows are those of
 * the integrated table, and each EHT mode holds 32 rows (two streams of
 * 16 MCS, MCS 14 and 15 first), computed for the data subcarriers of its
 * class's (multi-)RU.
 *
 * The rate flags word carries the punctured mode in bits 24-26 beside the
 * bandwidth in bits 21-23; a writer clears bits 21-26 and writes both.
 *
 * Pure functions of their arguments and the constant table: any thread, no
 * state.  Values from the host or the air are bounded: a class of 11 or
 * more, a punctured mode above 4 or a mode of 23 or more gives the
 * no-class, no-mode or no-rate answer and never a read past a table.  The
 * rate lookup asserts "width < BW_CNT" (source "wal_rate_ext") on a
 * bandwidth index above 4; callers that take the bandwidth from a received
 * SIG or from the host check it first (wal_rate_lookup_checked).
 */
#pragma once

#include <cstdint>

#include "phy/wal_rate.h"

#define BW_CLASS_CNT 11u
#define WAL_BW_CLASS_NONE BW_CLASS_CNT
#define WAL_BW_CLASS_LAST_160 6u /* classes 0-6 are the bandwidths up to 160 MHz */

enum wal_punctured_mode : uint32_t {
    WAL_PUNCT_NONE = 0,
    WAL_PUNCT_20 = 1,
    WAL_PUNCT_40 = 2,
    WAL_PUNCT_80 = 3,
    WAL_PUNCT_120 = 4,
    WAL_PUNCT_MODE_CNT = 5,
};

/* Rate modes: 0 CCK, 1 OFDM, 2 HT20, 3 HT40, 4-7 VHT20-160, 8-11 HE20-160,
 * 12-22 EHT of classes 0-10.  23 is no mode. */
#define WAL_RATE_MODE_EHT_FIRST 12u
#define RATE_MODE_CNT 23u
#define WAL_RATE_MODE_NONE RATE_MODE_CNT

#define WAL_RATE_EXT_TABLE_SIZE 604u
#define WAL_RATE_EXT_LAST_RIX (WAL_RATE_EXT_TABLE_SIZE - 1u)
#define WAL_RATE_EXT_EHT_ROWS 32u

#define WAL_RC_FLAG_PUNCT_SHIFT 24u
#define WAL_RC_FLAG_PUNCT_MASK 0x7u
#define WAL_RC_FLAG_BW_PUNCT_BITS (0x3Fu << WAL_RC_FLAG_BW_SHIFT)

inline constexpr uint32_t wal_rc_flags_punct(uint32_t rc_flags)
{
    return (rc_flags >> WAL_RC_FLAG_PUNCT_SHIFT) & WAL_RC_FLAG_PUNCT_MASK;
}
/* rc_flags with bits 21-26 replaced by bandwidth index bw and punctured
 * mode punct. */
inline constexpr uint32_t wal_rc_flags_set_bw_punct(uint32_t rc_flags, uint32_t bw, uint32_t punct)
{
    return (rc_flags & ~WAL_RC_FLAG_BW_PUNCT_BITS) | (bw & WAL_RC_FLAG_BW_MASK) << WAL_RC_FLAG_BW_SHIFT |
           (punct & WAL_RC_FLAG_PUNCT_MASK) << WAL_RC_FLAG_PUNCT_SHIFT;
}

/* The attached table: the row count, a reserved word, 604 rows. */
struct wal_rate_ext_tbl {
    uint32_t n_rows;
    uint32_t reserved;
    wal_rate_row rows[WAL_RATE_EXT_TABLE_SIZE];
};
extern const wal_rate_ext_tbl wal_rate_table_ext;

/* ---- classes ------------------------------------------------------------------------------------ */

/* The bandwidth index of a class (classes 7 and above: 4). */
uint32_t wal_rate_bw_class_to_bw(uint32_t bw_class);
/* The punctured mode of a class; 0 for a class of 11 or more. */
uint32_t wal_rate_bw_class_to_punct(uint32_t bw_class);
void wal_rate_bw_class_split(uint32_t bw_class, uint32_t *bw, uint32_t *punct);
/* The class of (bw, punct); the unpunctured class of bw where the table
 * lacks the pair; WAL_BW_CLASS_NONE for a bandwidth index above 4. */
uint32_t wal_rate_bw_class_get(uint32_t bw, uint32_t punct);
uint32_t wal_rate_bw_class_full(uint32_t bw);

/* ---- modes and rows -------------------------------------------------------------------------- */

/* The EHT mode of (bw, punct); WAL_RATE_MODE_NONE above 320 MHz. */
uint32_t wal_rate_eht_mode_get(uint32_t bw, uint32_t punct);
/* The rate mode of rate_code at (bw, punct); WAL_RATE_MODE_NONE where the
 * preamble has no mode there (VHT and HE above 160 MHz). */
uint32_t wal_rate_mode_get(uint32_t rate_code, uint32_t bw, uint32_t punct);
/* The first row of a mode; the table size for a mode of 23 or more. */
uint32_t wal_rate_mode_first_rix(uint32_t mode);

/* The rix of rate_code at (width, punct), or WAL_RATE_NONE: no mode, a
 * preamble above 5, or streams and MCS outside the mode's rows.  Asserts
 * "width < BW_CNT". */
uint16_t wal_rate_lookup_by_bw(uint32_t rate_code, uint32_t width, uint32_t punct);
uint16_t wal_rate_lookup_unpunctured(uint32_t rate_code, uint32_t width);
/* The lookup for a bandwidth taken from outside (a SIG, a host command):
 * WAL_RATE_NONE for an index above 4 instead of the assertion. */
uint16_t wal_rate_lookup_checked(uint32_t rate_code, uint32_t width, uint32_t punct);

/* OFDM symbol time in ns of a mode at the GI of rc_flags bits 15-16. */
uint32_t wal_rate_mode_symbol_ns(uint32_t mode, uint32_t rc_flags);

/* The flags bits of a row's mode: the bandwidth in bits 21-23 (modes 3 to
 * 22) ORed with the punctured mode in bits 24-26 (modes 14 to 21, from
 * wal_rate_preamble_tbl_punct); 0 for a rix past the table. */
uint32_t wal_rate_preamble_tbl(const wal_rate_ext_tbl *table, uint32_t rix);
extern const uint32_t wal_rate_preamble_tbl_punct[RATE_MODE_CNT];
