/*
 * The cold-boot calibration and the cal DB regeneration: the calibration
 * channel list built from sixteen source lists (defaults of the image or
 * the board data's), the run that resets the PHY onto every listed
 * channel and records each channel in the cal DB's synopsis, the upload
 * request to the platform, and the cal DB size.
 *
 * Threads: the cold calibration is the handler of thread message 41 on
 * "WLAN RT0" (message 40 prepares it there); the regeneration runs on its
 * caller's thread.  The module's cells are plain bytes used on that
 * thread only.
 *
 * The PHY/RF layer cannot call the WAL: the WAL registers the reset, the
 * PHY power and the home-channel records it needs at its attach
 * (phyrf_cbc_wal_ops_register).
 */
#pragma once

#include <cstdint>

#include "types/wal_channel.h"

struct phyrf_phy_ctx;

/* ---- source channel lists ---------------------------------------------------------- */

#define PHYRF_CBC_MODE_LISTS 16u
#define PHYRF_CBC_LIST_END 0xFFFFu
/* A list's capacity and the entries the board data gives it. */
uint32_t phyrf_cbc_ListCapacity(uint32_t mode_idx);
uint32_t phyrf_cbc_ListBdfEntries(uint32_t mode_idx);
/* Fills out[mode index] with the address of each source list. */
void phyrf_cbc_GetCalChLists(uint16_t *out[PHYRF_CBC_MODE_LISTS]);
/* Puts the image's default lists back. */
void phyrf_cbc_DefaultCalChLists(void);
/* Reloads the lists from the board data when its list flag is 1 and sets
 * *repeat (1, or the board's repeat byte + 1 modulo 256, at most 2). */
void phyrf_cbc_LoadCalChListsFromBdf(phyrf_phy_ctx *phy, uint8_t *repeat, uint16_t *lists[PHYRF_CBC_MODE_LISTS]);

/* The board data's calibration list settings as the RF transceiver
 * answers them; the default reaches the transceiver. */
struct phyrf_cbc_bdf_ops {
    uint8_t (*list_flag)(phyrf_phy_ctx *phy);
    uint8_t (*repeat_byte)(phyrf_phy_ctx *phy);
    /* Reads n entries of list mode_idx into list. */
    void (*read_list)(phyrf_phy_ctx *phy, uint16_t *list, uint32_t mode_idx, uint32_t n);
    /* Non-zero when the radio has 6 GHz support. */
    uint32_t (*has_6g)(phyrf_phy_ctx *phy);
    /* A transceiver setting: kind 20 skip the regeneration (1), 22 6 GHz
     * support, 25 persistent cal DB (1), 26 calibration time-out in ms;
     * 0xFFFFFFFF when not set. */
    uint32_t (*setting)(uint32_t kind);
};
/* The setting kinds of the skipped regeneration, the persistent cal DB
 * and the calibration time-out. */
#define PHYRF_CBC_SETTING_SKIP_REGEN 20u
#define PHYRF_CBC_SETTING_PERSISTENT 25u
#define PHYRF_CBC_SETTING_CAL_TIMEOUT 26u
extern const phyrf_cbc_bdf_ops g_phyrf_cbc_bdf_ops_default;
extern phyrf_cbc_bdf_ops g_phyrf_cbc_bdf_ops;
/* 1 when the board keeps the cal DB across calibrations (the persistence
 * setting answers 1): a calibration over a downloaded cal DB then keeps
 * the area and recalibrates the listed channels into it. */
uint32_t phyrf_cbc_PersistentEnable(void);

/* ---- the calibration channel list -------------------------------------------------- */

#define PHYRF_CAL_CH_MAX 200u
/* An entry: channel, band centre 1 (the channel), band centre 2 (0), phy
 * mode, RF mode.  The entry after the last has all fields 0xFFFF. */
struct phyrf_cal_ch_entry {
    uint16_t freq;
    uint16_t cf1;
    uint16_t cf2;
    uint16_t phy_mode;
    uint16_t rf_mode;
};
/* PHY 0's list: its entries and the end entry. */
const phyrf_cal_ch_entry *phyrf_cbc_CalChList(void);
uint8_t phyrf_cbc_CalChCount(void);
/* Builds the list from the source lists and the calibration mode table;
 * *repeat gets the number of passes. */
void phyrf_cbc_BuildCalChList(phyrf_phy_ctx *phy, uint8_t *repeat);
/* Appends list[i] of mode index mode_idx with the row's RF mode; 0 when
 * the list has no room (refused, logged), else 1. */
uint32_t phyrf_cbc_AddCalChEntry(phyrf_phy_ctx *phy, const uint16_t *list, uint32_t mode_idx, uint32_t i,
                                 uint32_t rf_mode);
/* 1 when calFreq is to be skipped on a radio without 6 GHz support. */
uint32_t determineSkip6Gchannel(phyrf_phy_ctx *phy, uint32_t calFreq);
uint32_t phyrf_caldb_IsWarmUpFreq(uint32_t freq);

/* ---- calibration profile, chain mask, time budget ---------------------------------- */

enum {
    PHYRF_CAL_PROFILE_COLD_BOOT = 0,
    PHYRF_CAL_PROFILE_FULL_CHAN_SWITCH = 1,
    PHYRF_CAL_PROFILE_NONE = 11,
};
/* The profile the PHY reset runs its calibrations by. */
extern uint8_t calProfile;
void phyrf_cbc_ClearCalProfile(phyrf_phy_ctx *phy);
uint32_t phyrf_cbc_GetChainMaskForPhy(uint32_t phy_id);
uint32_t phyrf_cbc_GetCalChainMask(void);
/* The calibration chain mask of PHY 0's state. */
uint16_t phyrf_cbc_CalChainMask(void);
void phyrf_cbc_SetCalChainMask(uint16_t mask);
/* The time budget of a calibration run in µs: the board's calibration
 * time-out setting in ms × 1000, 20,000 ms when the board gives none or
 * 0; 0 without a PHY. */
uint32_t phyrf_cbc_GetCalTimeout(phyrf_phy_ctx *phy);
uint32_t phyrf_cbc_IsCalTimeExceeded(phyrf_phy_ctx *phy, uint32_t start, uint32_t timeout);
void phyrf_cbc_ResetPhyRfMode(uint8_t *out);

/* ---- state cells -------------------------------------------------------------------- */

#define PHYRF_UPLOAD_PENDING 1u
#define PHYRF_UPLOAD_ENABLED 2u
uint8_t SetGetphyCallIdx(uint32_t setGetCmd, uint8_t *statusID);
uint8_t SetGetdownLoadDone(uint32_t setGetCmd, uint8_t *statusID);

/* ---- the runs ----------------------------------------------------------------------- */

/* Handler of thread message 40: the preparation of the cold calibration;
 * reports that it is done to the platform. */
void phyrf_caldb_ColdCalInit(void);
/* Handler of thread message 41. */
void phyrf_caldb_ColdCalibration(void);
/* Recalibrates every listed channel while the radio is up. */
void phyrf_caldb_RegenCalDb(uint32_t phy_id, void *pdev);
/* The factory test's skip flag of the regeneration, which the board-data
 * setting of the skip answers (0 off at start). */
void phyrf_caldb_SetSkipRegen(uint32_t skip);
uint32_t phyrf_caldb_SkipRegen(void);
uint32_t phyrf_caldb_ClearCalTables(void);
uint32_t phyrf_caldb_ClearSynopsis(void);
/* 1 while a regeneration of the PHY runs. */
uint8_t phyrf_caldb_RegenInProgress(uint32_t phy_id);

/* The WAL's operations the runs call. */
struct phyrf_cbc_wal_ops {
    /* Resets the MAC of the PHY's MAC handle and the PHY onto chan (the
     * WAL's hardware reset); needs no pdev. */
    uint32_t (*reset_hw)(void *mac_handle, const wal_channel *chan, uint32_t switch_type, uint32_t flags,
                         uint32_t cause, uint32_t reason);
    void (*phy_off)(uint32_t phy_id);
    void (*phy_on)(uint32_t phy_id);
    /* The WAL pdev of the PHY, or null. */
    void *(*pdev_of)(uint32_t phy_id);
    /* Records chan as the pdev's home channel (flag 1: the pdev is on it). */
    void (*set_home_channel)(void *pdev, const wal_channel *chan, uint32_t flag);
    /* The pdev's current channel. */
    void (*cur_chan)(void *pdev, wal_channel *out);
};
void phyrf_cbc_wal_ops_register(const phyrf_cbc_wal_ops *ops);
/* The operations registered (null before the WAL's attach). */
const phyrf_cbc_wal_ops *phyrf_cbc_wal_ops_get(void);

/* The reset arguments of every calibration reset. */
#define PHYRF_CBC_SWITCH_HOME 1u
#define PHYRF_CBC_RESET_FLAGS 2u
#define PHYRF_CBC_RESET_CAUSE 8u
#define PHYRF_CBC_RESET_REASON 0x56u

/* Puts the module's state back as an image start leaves it (tests). */
void phyrf_cbc_reset(void);
