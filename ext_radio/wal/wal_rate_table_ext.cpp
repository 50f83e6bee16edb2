/*
 * The attached radio's rate table: 604 rows, 23 modes.
 *
 * Rows 0 to 251 are the integrated table's rows below EHT
 * (phy/wal_rate_rows.h).  Then come eleven EHT modes, one per bandwidth
 * class in class order (mode 12 + class), 32 rows each, laid out as the
 * integrated EHT modes: by streams, then MCS, each stream block opening
 * with MCS 14 and MCS 15.  An unpunctured class's mode is the integrated
 * EHT mode of its bandwidth row for row.  A punctured class's row takes
 * the mask word, rate-class bits, capability word and rate code of the
 * same row of its bandwidth's EHT mode, and its rates from the data
 * subcarriers of the (multi-)RU that is left after the puncture: n_dbps =
 * subcarriers x bits per subcarrier x coding rate x streams, truncated
 * (MCS 15 half and MCS 14 a quarter of the MCS 0 bits), and kbit/s =
 * n_dbps over the symbol time (13.6, 14.4, 16 µs at GI 0.8, 1.6, 3.2 µs;
 * EHT has no 0.4 µs GI), rounded to a multiple of 100.
 *
 * Built at compile time; read only, by the lookups of wal_rate_ext.cpp;
 * any thread.
 */
#include <cstdint>

#include "ext_radio/wal/wal_rate_ext.h"
#include "phy/wal_rate_rows.h"

namespace {

/* Data subcarriers of each class's (multi-)RU: 242, 484, 484+242, 996,
 * 996+484, 996+484+242, 2x996, 2x996+484, 3x996, 3x996+484, 4x996 tones. */
constexpr uint32_t k_class_nsd[BW_CLASS_CNT] = {234, 468, 702, 980, 1448, 1682, 1960, 2428, 2940, 3408, 3920};
constexpr uint32_t k_class_bw[BW_CLASS_CNT] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
constexpr uint32_t k_class_punct[BW_CLASS_CNT] = {0, 0, 1, 0, 2, 1, 0, 4, 3, 2, 0};

/* Bits per subcarrier and coding rate in twelfths, EHT MCS 0 to 13. */
constexpr uint32_t k_bits[14] = {1, 2, 2, 4, 4, 6, 6, 6, 8, 8, 10, 10, 12, 12};
constexpr uint32_t k_code12[14] = {6, 6, 9, 6, 9, 8, 9, 10, 9, 10, 9, 10, 9, 10};
/* Symbol time in ns by GI index; 0: the GI is not used. */
constexpr uint32_t k_sym_ns[WAL_RATE_GI_CNT] = {13600, 0, 14400, 16000};

constexpr uint32_t n_dbps_of(uint32_t nsd, uint32_t mcs, uint32_t nss)
{
    if (mcs < 14)
        return nsd * k_bits[mcs] * k_code12[mcs] * nss / 12u;
    const uint32_t mcs0 = nsd * k_bits[0] * k_code12[0] * nss / 12u;
    return mcs == WAL_RATE_EHT_MCS_DCM ? mcs0 / 2u : mcs0 / 4u;
}

constexpr uint32_t kbps_of(uint32_t n_dbps, uint32_t sym_ns)
{
    if (sym_ns == 0)
        return 0;
    const uint64_t num = static_cast<uint64_t>(n_dbps) * 1000000u;
    return static_cast<uint32_t>((num + 50u * sym_ns) / (100u * uint64_t{sym_ns}) * 100u);
}

constexpr wal_rate_row punctured_row(const wal_rate_row &tmpl, uint32_t bw_class)
{
    wal_rate_row r = tmpl;
    r.table_class = WAL_RATE_MODE_EHT_FIRST + bw_class;
    r.n_dbps = n_dbps_of(k_class_nsd[bw_class], wal_rc_mcs(tmpl.rate_code), wal_rc_nss(tmpl.rate_code) + 1u);
    for (uint32_t gi = 0; gi < WAL_RATE_GI_CNT; gi++)
        r.kbps[gi] = kbps_of(r.n_dbps, k_sym_ns[gi]);
    return r;
}

constexpr wal_rate_ext_tbl build_table()
{
    wal_rate_ext_tbl t{WAL_RATE_EXT_TABLE_SIZE, 0, {}};
    for (uint32_t i = 0; i < EHT_20_RATE_TABLE_INDEX; i++)
        t.rows[i] = k_wal_rate_base_rows[i];
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        for (uint32_t k = 0; k < WAL_RATE_EXT_EHT_ROWS; k++) {
            const wal_rate_row &tmpl = k_wal_rate_eht_rows[k_class_bw[c] * WAL_RATE_EXT_EHT_ROWS + k];
            wal_rate_row &out = t.rows[EHT_20_RATE_TABLE_INDEX + c * WAL_RATE_EXT_EHT_ROWS + k];
            if (k_class_punct[c] == WAL_PUNCT_NONE) {
                out = tmpl;
                out.table_class = WAL_RATE_MODE_EHT_FIRST + c;
            } else {
                out = punctured_row(tmpl, c);
            }
        }
    }
    return t;
}

}  // namespace

constinit const wal_rate_ext_tbl wal_rate_table_ext = build_table();
