/*
 * The constant rate table: RATE_TABLE_SIZE rows, one run of rows per table
 * class (CCK, OFDM, HT20, HT40, VHT20 to VHT160, HE20 to HE160, EHT20 to
 * EHT320), within a class by streams, then MCS; each EHT stream block opens
 * with MCS 14 and MCS 15.
 *
 * Row values follow the 802.11 rate formula: n_dbps = data subcarriers x
 * bits per subcarrier x coding rate x streams, truncated (1 for CCK); the
 * rate columns are n_dbps over the symbol time (4 µs legacy and HT/VHT long
 * GI, 3.6 µs HT/VHT short GI; 13.6, 13.2, 14.4, 16 µs for HE/EHT at GI 0.8,
 * 0.4, 1.6, 3.2 µs) in kbit/s, rounded to a multiple of 100; rows 27 and
 * 53 at 0.4 µs and row 411 at 0.8 µs hold 144000, 96000 and 5764800
 * instead.  EHT MCS 15 carries half and MCS 14 a quarter of the MCS 0 bits.
 * A column that the PHY type lacks is 0; legacy rows repeat their rate at
 * 0.4 µs.
 *
 * The rows below the EHT rows are shared with the attached radio's table
 * (phy/wal_rate_rows.h); this table holds them and the five EHT modes.
 *
 * Read only, by the lookups of wal_rate.cpp and by the transmit descriptor
 * fillers; any thread.
 */
#include "phy/wal_rate.h"

#include "phy/wal_rate_rows.h"

namespace {

constexpr wal_rate_tbl build_table()
{
    wal_rate_tbl t{RATE_TABLE_SIZE, 0, {}};
    for (uint32_t i = 0; i < EHT_20_RATE_TABLE_INDEX; i++)
        t.rows[i] = k_wal_rate_base_rows[i];
    for (uint32_t i = EHT_20_RATE_TABLE_INDEX; i < RATE_TABLE_SIZE; i++)
        t.rows[i] = k_wal_rate_eht_rows[i - EHT_20_RATE_TABLE_INDEX];
    return t;
}

}  // namespace

constinit const wal_rate_tbl wal_rate_table = build_table();
