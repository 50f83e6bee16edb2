/*
 * The board-data object's transmit-power data: the per-rate power offsets
 * the board adds to a rate's power, the TPC calibration piers the factory
 * test writes, the one-point calibration offsets per calibration channel
 * and chain, the calibration-done mask, the chain gain and the TPC flag;
 * and the per-band ANI setting bytes.
 *
 * Every read and write goes through the bounded board-data view
 * (phyrf_bdf_view.h): a band section the image does not hold answers 0 or
 * leaves the value unchanged.  Indexes from the factory test or the host
 * (pier index, calibration type, chain count, TPC flag value) are checked
 * against their tables before use.  Runs on the PHY/RF layer's thread or
 * the factory-test thread; no lock.
 */
#pragma once

#include <cstdint>

struct wal_channel;

/* The highest power a rate's adjustment gives. */
#define PHYRF_TPC_POWER_CAP 126
/* Pier capacities per band index (5, 2.4, 6 GHz). */
#define PHYRF_TPC_PIERS_5G 24u
#define PHYRF_TPC_PIERS_2G 14u
#define PHYRF_TPC_PIERS_6G 40u
/* Calibration types the calibration-done mask keeps (type 5 is bit 31). */
#define PHYRF_TPC_CAL_TYPES 6u
/* Chain counts of the chain gain table. */
#define PHYRF_TPC_CHAIN_GAINS 9u
/* TPC flag values, and the value that reads the flag back. */
#define PHYRF_TPC_FLAG_MAX 5u
#define PHYRF_TPC_FLAG_READ 255u

/* power += the board's offsets of rate index rix (rate word rate: MCS in
 * the low 4 bits) on the current channel's band, limited to 126; a rate
 * word whose bits 8-10 are 1 is left alone. */
void phyrf_tpc_GetRateTPCWithHWAdjustment(uint32_t rate, uint32_t rix, int32_t *power);
/* Writes pier index of the 2.4 GHz (g2 non-zero), 5 or 6 GHz list (by
 * value): 1 done, 0 refused (scheme not 0, index past the list). */
uint32_t phyrf_tpc_SetTpcCalFreq(uint32_t g2, uint32_t index, uint32_t value, uint32_t scheme);
/* The one-point TPC offset of chain (0-1) for the calibration channel
 * nearest to mhz (ties to the lower) of band index band; 0 when the
 * section is absent or the value is below the threshold. */
int8_t phyrf_tpc_GetOnePointTpcOffset(uint32_t mhz, uint32_t chain, uint32_t band);
/* ORs calibration type t's bit into the calibration-done mask; types above
 * 5 are refused. */
void phyrf_tpc_UpdateCalDone(uint32_t t);
/* *out = in + the chain gain of chains (0-8); other counts leave *out. */
void phyrf_tpc_AddChainGain(int32_t in, uint32_t chains, int32_t *out);
/* The TPC flag of PHY phy: 0-5 stores it, 255 logs it, others refused. */
void phyrf_tpc_SetTpcFlag(uint32_t phy, uint32_t v);
uint32_t phyrf_tpc_GetTpcFlag(uint32_t phy);
/* The current band's ANI setting byte of kind (0 and kinds above 7 read
 * the default byte); 0 without the section. */
int8_t phyrf_bdf_GetAniSettingByte(uint32_t kind);
/* Writes the kind-1 ANI setting byte of the current band and updates the
 * image's checksum (nothing without the band's section). */
void phyrf_bdf_SetAniSettingByte(int8_t value);

/* ---- the channel's power set-up -------------------------------------------------------------- */

struct phyrf_phy_ctx;

/* Entries of the rate power tables (rate indexes 0-480). */
#define PHYRF_TPC_RATE_ENTRIES 481u
/* Set-up flags: bit 0 forces every rate to the maximum power, bit 3 skips
 * the CTL computation, bit 4 marks a set-up that ends with the channel
 * parameters read; reset-cause bit 20 a scan-time reset. */
#define PHYRF_TPC_SETUP_FORCED (1u << 0)
#define PHYRF_TPC_SETUP_NO_CTL (1u << 3)
#define PHYRF_TPC_SETUP_READ_PARAMS (1u << 4)
#define PHYRF_TPC_CAUSE_SCAN (1u << 20)
/* Table states: 2 computed per rate, 3 forced to the maximum power. */
#define PHYRF_TPC_TABLES_COMPUTED 2u
#define PHYRF_TPC_TABLES_FORCED 3u

/* The transmit-power set-up's context. */
struct phyrf_tpc_setup_ctx {
    uint16_t rate_power[2][PHYRF_TPC_RATE_ENTRIES]; /* two 8-bit powers per entry */
    uint16_t max_power[4];
    uint16_t chan_max_power_x2;
    uint16_t rate_count;
    uint8_t table_state;
    uint32_t setups; /* set-ups run (tests, dumps) */
    /* The user maximum power x2 (half dB) of 2.4 GHz [0] and of 5/6 GHz
     * [1]; 160 until the host sets one. */
    uint16_t user_max_x2[2];
    /* The last maximum transmit power update: its inputs and result (half
     * dB), and the updates run. */
    int32_t last_power_limit, last_largest, last_max_x2;
    uint32_t max_updates;
};
phyrf_tpc_setup_ctx *phyrf_tpc_setup_get(void);
void phyrf_tpc_setup_forget(void);

/* The chip class's per-rate-group fill of the rate power tables: {channel
 * record, set-up flags, twice the maximum power (half dB)}. */
#define PHYRF_TPC_CMD_RATE_POWER_FILL 0x117CFu
/* Rate indexes 460-475 read the full-bandwidth rates of their bandwidth,
 * and indexes past the tables the last entry. */
#define PHYRF_TPC_RATE_SHIFTED_FIRST 460u
#define PHYRF_TPC_RATE_SHIFTED_LAST 475u
/* The target power (half dB) of rate index rix in the rate power tables
 * for output k of a packet with rate flags rc_flags: output 0 reads the
 * first table, the others the second; a packet on one to three chains
 * (bits 0-7 of rc_flags) reads the entry's high byte (unsigned; a power
 * below 0 stored by phyrf_tpc_SetRateTarget reads the low byte), any
 * other the low byte (signed).  Rates 460-475 are moved to the full-
 * bandwidth rates of bandwidth code rc_flags bits 21-23 (1 -176, 2 -144,
 * 3 -112, 4 -80, other -208); indexes past 480 read 480. */
int32_t phyrf_tpc_RateTarget(uint32_t rix, uint32_t rc_flags, uint32_t k);
/* Stores power (half dB) as chain's (0 first table, 1 second) target of
 * rate index rix (0-480): the high byte 0-255, the low byte -128-127. */
void phyrf_tpc_SetRateTarget(uint32_t rix, uint32_t chain, int32_t power);

/* The maximum power (dBm) the rate power tables of channel chan are filled
 * under: on 6 GHz the 5/6 GHz user limit, else the lower of the channel's
 * regulatory power and the user limit of its mode's class; at most the
 * channel transmit power the host set (the reset state's forced power,
 * when not 0); 0 to PHYRF_TPC_CHANNEL_POWER_MAX. */
#define PHYRF_TPC_CHANNEL_POWER_MAX 127
int32_t phyrf_tpc_ChannelMaxPower(const wal_channel *chan);
/* The set-up of channel chan: the channel's maximum power P
 * (phyrf_tpc_ChannelMaxPower) gives the context's 2P; the forced path
 * (flags bit 0 or 3) fills both rate power tables and the maximum-power
 * entries with 2P (bit 0) and lifts every CTL limit; otherwise the CTL
 * limits of the channel are computed and the transceiver's chip class
 * fills the rate power tables from the board's target powers and the
 * regulatory limit under 2P (PHYRF_TPC_CMD_RATE_POWER_FILL). */
void phyrf_tpc_HdsSetTransmitPower(const wal_channel *chan, uint32_t flags);
/* The channel set-up's entry: a non-home channel of a scan-time reset only
 * loads the power calibration table; otherwise the table is loaded and the
 * set-up above runs (with bit 4 added for a scan-time reset). */
void phyrf_tpc_SetTransmitPower(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flags, uint32_t tpscale,
                                uint32_t cause, uint32_t home);

/* ---- the displayed maximum transmit power ---------------------------------------------------- */

/* User maximum power x2 at start, and the class indexes of user_max_x2. */
#define PHYRF_TPC_USER_MAX_X2_DEFAULT 160u
#define PHYRF_TPC_CLASS_2G 0u
#define PHYRF_TPC_CLASS_5G6G 1u
/* The floor of the largest per-packet power the update keeps (half dB). */
#define PHYRF_TPC_MAX_FLOOR (-40)

/* The class (PHYRF_TPC_CLASS_*) of channel chan's mode. */
uint32_t phyrf_tpc_ModeClass(const wal_channel *chan);
/* Stores value as the user maximum power x2 of 2.4 GHz (g2 non-zero) or of
 * 5/6 GHz. */
void phyrf_tpc_SetUserMaxPower(uint32_t g2, uint32_t value);
/* The maximum transmit power of channel chan on PHY phy: the per-packet
 * power of one representative rate per bandwidth up to the channel's
 * (320 MHz rate 380, 160 MHz 224, 80 MHz 196, 40 MHz 28, 20 MHz 12) on the
 * transmit chains (the board's chain masks on a 6 GHz channel in mission
 * mode; one chain where the LPI chain limit holds for the rate), the
 * largest of them (at least -40), bounded by twice the channel's
 * regulatory power and the user limit of the mode's class and by the
 * class's user maximum x2.  The reset state's maximum transmit power
 * becomes half of it (toward zero), on a home channel its home copy too.
 * Answers the bounded power in half dB. */
int32_t phyrf_tpc_UpdateMaxTxPower(phyrf_phy_ctx *phy, const wal_channel *chan);
/* The maximum power (half dB) of bandwidth class request (0 20, 1 40,
 * 2 80, 3 160 MHz) on PHY phy's current channel: the per-packet power of
 * the class's representative rate (44, 68, 92, 116; on 6 GHz 140, 168,
 * 196, 224; rate 7 at 20 MHz for any other request) on one chain (chain 1
 * when the channel transmits on chain 1 alone, else chain 0), bounded by
 * twice the lower of the channel's regulatory power and the mode class's
 * user limit, and by the class's user maximum x2.  0 without a PHY. */
int32_t phyrf_tpc_GetRateClassMaxPower(phyrf_phy_ctx *phy, uint32_t request);

/* The user power limit's options (phyrf_reset_struct powerFlags). */
#define PHYRF_TPC_USER_AS_GIVEN (1u << 4)
#define PHYRF_TPC_USER_PER_PACKET (1u << 6)
/* The highest user power the as-given option takes. */
#define PHYRF_TPC_USER_AS_GIVEN_MAX 125
/* The user power limit p (half dB) of the 5/6 GHz band (band 0) or of
 * 2.4 GHz (other band values) on PHY phy: per chain (p less the combining
 * gain of the channel's transmit chains) unless an option says otherwise,
 * with the last maximum power as its floor (the floor plus the combining
 * gain per chain); the band's user maximum x2 becomes twice the result,
 * the band's user limit and the channel's regulatory power the result
 * (above 127 as it is, else at most 126; the regulatory power at most
 * 127; a result below 0 is 0), and the channel's power set-up runs again.
 * Answers the result. */
int32_t phyrf_tpc_SetUserPowerLimit(phyrf_phy_ctx *phy, int32_t p, uint32_t band);
