/*
 * Adaptive noise immunity (ANI) of a PHY.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* Enables (on != 0) or disables ANI on the PHY.  An enable is refused
 * while the host has ANI off, and in the factory test's mode nothing
 * changes until the factory test turned ANI on. */
void phyrf_ani_Enable(phyrf_phy_ctx *phy, uint32_t on);
/* The host's switch (pdev parameter 10, the factory test's ANI command):
 * records the setting and enables or disables ANI on the PHY. */
void phyrf_ani_EnableAni(phyrf_phy_ctx *phy, uint32_t on);
/* 1 while ANI is enabled on the PHY (0 for a PHY this image does not have). */
uint32_t phyrf_ani_enabled(const phyrf_phy_ctx *phy);
/* The host's ANI settings: the listen and poll periods (the control
 * loop's from its next poll on) and the setting byte.  They are kept per
 * PHY of this image; a PHY the image does not have is ignored. */
void phyrf_ani_set_listen_period(phyrf_phy_ctx *phy, uint32_t period);
void phyrf_ani_set_poll_period(phyrf_phy_ctx *phy, uint32_t period);
void phyrf_ani_set_cfg(phyrf_phy_ctx *phy, uint8_t cfg);
struct phyrf_ani_settings {
    uint32_t listen_period;
    uint32_t poll_period;
    uint8_t cfg;
};
/* The settings of phy (null for a PHY this image does not have). */
const phyrf_ani_settings *phyrf_ani_settings_get(phyrf_phy_ctx *phy);
/* The PHY's OFDM noise-immunity level: the control loop's current level
 * (dl_ofdm, two's complement; the lowest level at start), 0 for a PHY this
 * image does not have.  The set replaces the loop's level. */
uint32_t phyrf_ani_GetOfdmLevel(phyrf_phy_ctx *phy);
void phyrf_ani_SetOfdmLevel(phyrf_phy_ctx *phy, uint32_t level);

/* The hardware side of a PHY's ANI state, which the baseband's ani
 * sub-component programs from: the EDCCA base words (four threshold bytes
 * each) and upper bytes saved from the hardware, the OFDM threshold floors,
 * the eight bytes restored when the ANI hardware goes off, the byte handed
 * with an OFDM level, the strong-detect work-around's counters and gain
 * limits, the ANI mode (3: static) and the level last programmed. */
#define PHYRF_ANI_MODE_STATIC 3u
struct phyrf_ani_hw {
    uint32_t edA, edB, edC;
    uint8_t edAU, edBU, edCU;
    uint8_t edccaOn;  /* the board enables the EDCCA offsets */
    uint8_t maxEdCca; /* the EDCCA ceiling */
    int8_t ofdmFloor[4];
    uint8_t offRestore[8];
    uint8_t ofdmExtra;
    /* Strong-detect work-around. */
    uint32_t sdThreshold, sdQuiet, sdQuietTotal, sdSaturation, sdHoldoff, sdHoldoffStart, sdHoldoffMax;
    uint32_t sdFailures, sdTimeMs;
    uint32_t gainLimit, gainCeil, gainFloor;
    uint8_t sdLastUp;
    uint8_t mode;
    uint32_t dlOfdm;
    /* The channel and time (ms) the level was last recorded for. */
    uint32_t recMhz;
    uint64_t recMs;
};
/* The record of PHY id (null for an id this image does not have). */
phyrf_ani_hw *phyrf_ani_hw_get(uint32_t phy_id);
/* Restores the records' start values: the strong-detect limits from a
 * largest gain of maxGain (limit maxGain - 1, within [maxGain - 10,
 * maxGain]), threshold 20, saturation 2, hold-off 2 up to 10. */
void phyrf_ani_hw_reset(uint32_t maxGain);
/* The ANI option word (ani commands 0x115 and 0x116). */
extern uint32_t phyrf_ani_option_word;

/* ---- the ANI control loop -------------------------------------------------------------- */

/* The MAC's cycle, transmit and receive counters (microseconds). */
struct phyrf_ani_mac_counters {
    uint32_t cycle, tx, rx;
};
/* The error-register deltas of one poll, in the order the loop reads
 * them: OFDM, CCK, CCK1, CCK2, CCK7, LSIG, sizing 1, strong-detect. */
#define PHYRF_ANI_ERR_REGS 8u
#define PHYRF_ANI_STATES 10u
#define PHYRF_ANI_MODE_NORMAL 1u
#define PHYRF_ANI_LEVEL_NORMAL 128u
struct phyrf_ani_chan_state {
    int32_t level;
    uint16_t spare;
    uint16_t prevMhz; /* 0: free */
    uint32_t lastMs;
};
/* The factory test's ANI statistics: while its timer runs (ftmRunning),
 * each poll that reaches a decision is counted with its listen time, its
 * OFDM, L-SIG and CCK PHY errors, its weighted error rate and the OFDM
 * level it ends with (sums), and the lowest and highest level seen. */
struct phyrf_ani_ftm_stats {
    uint32_t polls;
    uint32_t listenMs, ofdm, lsig, cck, rate;
    int32_t dlSum, dlMinSeen, dlMaxSeen;
    uint8_t ftmRunning;
};
struct phyrf_ani_loop {
    phyrf_ani_chan_state chan[PHYRF_ANI_STATES];
    uint16_t lastReplaced;
    uint16_t mode;
    uint8_t restoreGate;
    int32_t dlOfdm, dlMin, dlMax, errorThreshold;
    uint32_t rampDown; /* the host's ramp-down setting */
    uint32_t listenMs, cycleMs, txMs, rxMs;
    uint32_t errCount[PHYRF_ANI_ERR_REGS];
    uint32_t errCache[PHYRF_ANI_ERR_REGS];
    uint32_t quiet, quietTotal, quietSat, holdoff, holdoffMax, holdoffStart;
    uint8_t lastDown;
    phyrf_ani_mac_counters prev;
    uint16_t pollPeriod, listenPeriod;
    uint8_t rate;
    phyrf_ani_ftm_stats ftm;
};
/* The loop state of PHY id (null for an id this image does not have). */
phyrf_ani_loop *phyrf_ani_loop_get(uint32_t phy_id);
/* Restores every PHY's loop to its start: levels -5 to 15, threshold 5,
 * hold-off 1 up to 10, polls of 100 ms listening 99 ms, normal mode; the
 * host's and the factory test's settings are forgotten (the switches stay). */
void phyrf_ani_loop_reset(void);
/* The MAC counter read the loop polls (installed by the MAC layer);
 * answers 0 when it filled *out. */
typedef uint32_t (*phyrf_ani_mac_read_fn)(phyrf_phy_ctx *phy, phyrf_ani_mac_counters *out);
void phyrf_ani_set_mac_reader(phyrf_ani_mac_read_fn fn);
/* One poll of phy: counters, error registers, rate and step.  Answers
 * the poll's weighted error rate, or -1 when the poll took no decision
 * (no listen time, a counter read backwards, listen time not yet
 * reached, no ANI). */
int32_t phyrf_ani_Poll(phyrf_phy_ctx *phy);
/* The poll timer's period in microseconds for a poll period of ms: 1 ms
 * at least. */
uint64_t phyrf_ani_poll_us(uint32_t ms);
/* The level-memory entry of the current channel of phy. */
phyrf_ani_chan_state *phyrf_ani_SearchAniState(phyrf_phy_ctx *phy, uint32_t mhz);
/* Applies the level the channel mhz is remembered with (the current
 * level when it was last used more than 300000 ms ago). */
void phyrf_ani_RestoreLevel(phyrf_phy_ctx *phy, uint32_t mhz);
/* Programs the loop for the current channel: clears the accumulated
 * times and counts, takes fresh MAC counter and error register bases,
 * resets the step-down and strong-detect states; in static mode the
 * bounds and the level come from the shared configuration. */
void phyrf_ani_Configure(phyrf_phy_ctx *phy);
/* The ANI hardware on (ani command 0x10D) and off (0x10E). */
void phyrf_ani_HwOn(phyrf_phy_ctx *phy);
void phyrf_ani_HwOff(phyrf_phy_ctx *phy);
/* Arms the poll timer with the poll period (1 ms at least) or disarms it. */
void phyrf_ani_StartTimer(phyrf_phy_ctx *phy);
void phyrf_ani_StopTimer(phyrf_phy_ctx *phy);
/* A channel change with its reset cause: ANI keeps its state and is
 * enabled (or not) as it was. */
void phyrf_ani_ChannelChange(phyrf_phy_ctx *phy, uint32_t resetCause);
/* 128 returns to normal mode; any other level holds the PHY at it. */
void phyrf_ani_SetStaticLevel(phyrf_phy_ctx *phy, uint32_t level);
/* Factory-test polls of pollMs: listen period 90 % of it (64-bit
 * arithmetic).  Enabling clears the factory statistics, marks the factory
 * timer running and arms the poll timer with pollMs (when called on a
 * thread with timers); disabling disarms it, ends the statistics and puts
 * the OFDM level back to its lowest.  Answers 2 enabled, 3 disabled, 1 not
 * run (ANI off or a PHY this image does not have). */
uint32_t phyrf_ani_FtmTimer(phyrf_phy_ctx *phy, uint32_t pollMs, uint32_t enable);
/* The factory statistics of phy (null for a PHY this image does not have). */
const phyrf_ani_ftm_stats *phyrf_ani_ftm_stats_get(const phyrf_phy_ctx *phy);
/* Starts the factory statistics afresh after a report (the timer keeps
 * running). */
void phyrf_ani_ftm_stats_restart(phyrf_phy_ctx *phy);
/* The highest level in an ETSI domain for the largest chain noise floor
 * maxNf (dBm). */
int32_t phyrf_ani_EtsiDlMax(int32_t maxNf);
