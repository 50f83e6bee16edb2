/*
 * The host's 6 GHz TPC power command: its power levels checked against
 * the regulatory database's (and the AFC response's) limits of the current
 * channel and power mode, a power mode the board does not support replaced
 * by the best one it does, and the resulting regulatory power stored as
 * the per-packet power's 6 GHz limit.
 *
 * The command is the host's: its level count is refused above the
 * per-channel copy's levels before any level is read or written.  Powers
 * of the command are whole dB (PSD levels dB/MHz).
 */
#pragma once

#include <cstdint>

#include "types/wal_channel.h"

struct phyrf_phy_ctx;

#define PHYRF_AFC_TPC_LEVELS 16u
#define PHYRF_AFC_MODE_LPI 0u
#define PHYRF_AFC_MODE_SP 1u
#define PHYRF_AFC_MODE_VLP 2u
#define PHYRF_AFC_NO_PSD 32767
#define PHYRF_AFC_NO_LEVEL 127

struct wlanTpcLevel {
    uint16_t cfreq;
    int16_t power;
};

/* The payload as the WLAN layer hands it over. */
struct wlanTpcPowerCmd {
    uint8_t power_mode;
    uint8_t is_psd;
    uint8_t num_pwr_levels;
    uint8_t is_home;
    uint16_t puncture_bitmap; /* bit n set: 20 MHz sub-channel n punctured */
    int16_t eirp;             /* the host's EIRP for the full bandwidth */
    wlanTpcLevel levels[PHYRF_AFC_TPC_LEVELS];
};

/* PSD plus 10 log10 of the width (codes 0 20 MHz, 1 40, 2 80, 3 160,
 * 5 320; any other code as 20 MHz). */
int16_t phyrf_afc_PsdToEirpOffset(uint32_t width, int16_t psd);
/* The database EIRP, or the converted PSD when it is lower. */
int16_t phyrf_afc_PsdToEirp(uint32_t width, int16_t eirp, int16_t psd);
/* 20 MHz sub-channels of a width code (1 for an unknown code). */
uint32_t phyrf_afc_NumSubChannels(uint32_t width);
/* The width code of a phy mode. */
uint32_t phyrf_afc_WidthOf(uint32_t phy_mode);
/* Clear bits among the 16 of the bitmap. */
uint32_t phyrf_afc_PunctureCount(uint16_t bitmap);
/* Smallest level among those whose frequency lies strictly inside
 * (lo, hi); PHYRF_AFC_NO_PSD when none. */
int16_t phyrf_afc_MinPsdInRange(const wlanTpcPowerCmd *cmd, uint32_t lo, uint32_t hi);
/* Smallest level over the first n sub-channels not punctured;
 * PHYRF_AFC_NO_LEVEL when none. */
int16_t phyrf_afc_MinLevel(const wlanTpcPowerCmd *cmd, uint32_t n);
/* Writes value into every level; -1 (nothing written) for a count above
 * the levels a command holds. */
int32_t phyrf_afc_FillLevels(wlanTpcPowerCmd *cmd, int16_t value);

/* The checks on a command for the channel; each answers 0, or -1 for a
 * command refused. */
int32_t phyrf_afc_PowerCompliance(wlanTpcPowerCmd *cmd, const wal_channel *chan);
int32_t phyrf_afc_BestPowerMode(wlanTpcPowerCmd *cmd, const wal_channel *chan);
int32_t phyrf_afc_StartCompliance(wlanTpcPowerCmd *cmd, const wal_channel *chan);
/* The 6 GHz regulatory power of a command, quarter dB. */
int16_t phyrf_afc_Compute6GRegPwr(const wlanTpcPowerCmd *cmd, const wal_channel *chan);
/* Applies the host's command on the PHY's current channel: 0, or -1 for a
 * missing or refused command (nothing changes). */
int32_t phyrf_afc_TpcWmiCompliance(phyrf_phy_ctx *phy, const wlanTpcPowerCmd *cmd);
/* The host's SET_TPC power record as the transmit-power layer keeps it
 * (202 bytes, words little-endian and unaligned): the PSD-power and
 * EIRP-power flags, the power mode and the number of per-channel levels;
 * the both-PSD-and-EIRP flag and the PSD and EIRP level counts; three
 * bytes kept 0; then six lists of eight 32-bit words: the per-channel
 * frequencies and powers, the PSD frequencies and powers and the EIRP
 * frequencies and powers (whole dB). */
#define PHYRF_TPC_REC_BYTES 202u
#define PHYRF_TPC_REC_LIST_MAX 8u
enum phyrf_tpc_rec_field : uint32_t {
    PHYRF_TPC_REC_PSD_POWER = 0,
    PHYRF_TPC_REC_EIRP_POWER = 1,
    PHYRF_TPC_REC_POWER_MODE = 2,
    PHYRF_TPC_REC_NUM_LEVELS = 3,
    PHYRF_TPC_REC_BOTH_PSD_EIRP = 4,
    PHYRF_TPC_REC_PSD_NUM = 5,
    PHYRF_TPC_REC_EIRP_NUM = 6,
    PHYRF_TPC_REC_CHAN_CFREQ = 10,
    PHYRF_TPC_REC_CHAN_POWER = PHYRF_TPC_REC_CHAN_CFREQ + 4 * PHYRF_TPC_REC_LIST_MAX,
    PHYRF_TPC_REC_PSD_CFREQ = PHYRF_TPC_REC_CHAN_POWER + 4 * PHYRF_TPC_REC_LIST_MAX,
    PHYRF_TPC_REC_PSD_POWER_LIST = PHYRF_TPC_REC_PSD_CFREQ + 4 * PHYRF_TPC_REC_LIST_MAX,
    PHYRF_TPC_REC_EIRP_CFREQ = PHYRF_TPC_REC_PSD_POWER_LIST + 4 * PHYRF_TPC_REC_LIST_MAX,
    PHYRF_TPC_REC_EIRP_POWER_LIST = PHYRF_TPC_REC_EIRP_CFREQ + 4 * PHYRF_TPC_REC_LIST_MAX,
};
static_assert(PHYRF_TPC_REC_EIRP_POWER_LIST + 4 * PHYRF_TPC_REC_LIST_MAX == PHYRF_TPC_REC_BYTES, "SET_TPC record size");
/* Applies a SET_TPC record on the PHY's current channel as the host's
 * power command: the PSD levels when the record has both forms, else the
 * per-channel levels; the EIRP is the last EIRP level's (or the first
 * per-channel power).  -1 for a missing record or a level count above
 * the lists (nothing changes), else the compliance's answer. */
int32_t phyrf_afc_TpcRecordCompliance(phyrf_phy_ctx *phy, const uint8_t rec[PHYRF_TPC_REC_BYTES]);

/* Back on the home channel after a scan: both chain indices' regulatory
 * limits (maxRegAllowedPower and maxRegAllowedPower6GEIRP) take the home
 * channel's stored limits again and the maximum regulatory power the
 * home channel's.  1 when restored; 0 (nothing changes) before a home
 * channel's command stored any.  A null phy is PHY 0's. */
uint32_t phyrf_afc_RestoreHomePower(phyrf_phy_ctx *phy);

/* The command as the compliance left it (tests, dumps). */
const wlanTpcPowerCmd *phyrf_afc_tpc_copy(void);
/* The 6 GHz regulatory power stored as both chain indices' limits. */
void phyrf_bdf_reg_tpc_log(int16_t power, uint32_t flags);

extern int16_t g_home_max_reg_power_6G;
extern int16_t g_max_reg_power_6G;
extern int16_t g_6G_chan_txpower[2];
void phyrf_afc_tpc_reset(void);
