/*
 * The WAL device's operations that the WLAN device context uses: chain
 * masks and phy mode, device parameters, the MAC's TSF and the hardware
 * capability block of each MAC.
 *
 * Called on "WLAN RT0" (commands, GreenAP) and at device attach.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct whal_dev;
struct cmnos_timer;

/* Band bits of wal_mac_hw_caps.supported_bands. */
#define WAL_MAC_BAND_2G 0x1u
#define WAL_MAC_BAND_5G 0x2u
#define WAL_MAC_BAND_6G 0x4u

/* A MAC's hardware capability block, as the target describes it. */
struct wal_mac_hw_caps {
    uint32_t hw_flags;                /* capability flags (bits 4, 5, 6 announce services) */
    uint32_t cfg_flags;               /* configuration flags (bit 20) */
    uint32_t supported_bands;
    uint32_t ampdu_density;
    uint32_t max_bw_code;
    uint32_t tx_chainmask[3];         /* per band: 2.4, 5, 6 GHz */
    uint32_t rx_chainmask[3];
    uint32_t cap_words[3];            /* reported to the host as the device's OR */
};

/* The capability block of MAC mac_id (null above the last MAC). */
wal_mac_hw_caps *wal_mac_hw_caps_get(uint32_t mac_id);
/* Fills what the WAL knows of MAC mac_id when it attaches it: max_bw_code
 * is the widest channel (0 = 20 MHz ... 3 = 160 MHz) for which the chip
 * has a phy mode on any band.  A MAC above the last is ignored. */
void wal_mac_hw_caps_attach(uint32_t mac_id);

/* The device's current hardware chain masks (0 without a device): the
 * MAC's, read through WHAL and logged (wal_chain_mgmt.cpp); a device
 * without a MAC handle reports the pair last programmed here. */
void wal_get_hw_chainmask(wal_pdev *wp, uint32_t *tx, uint32_t *rx);
/* The pair last programmed by wal_set_hw_chainmask (five-argument form). */
void wal_dev_chainmask_kept(const wal_pdev *wp, uint32_t *tx, uint32_t *rx);
/* Programs transmit and receive chain masks and, when phymode is not 0,
 * the phy mode; flags say what the change restores or saves. */
void wal_set_hw_chainmask(wal_pdev *wp, uint32_t tx, uint32_t rx, uint32_t phymode, uint32_t flags);
/* The phy mode and flags of the last programming (tests, dumps). */
uint32_t wal_hw_chainmask_last_phymode(const wal_pdev *wp);
uint32_t wal_hw_chainmask_last_flags(const wal_pdev *wp);
uint32_t wal_hw_chainmask_prog_count(const wal_pdev *wp);

/* Pdev parameters by WAL id (0-158).  The get answers 0 for ids it does
 * not serve; id 27 (the RSSI temperature offset) and id 52 (the uplink-MU
 * setting) are also kept and read back for the WLAN layer. */
void wal_pdev_set_param(wal_pdev *wp, uint32_t id, uint32_t value);
uint32_t wal_pdev_get_param_by_id(wal_pdev *wp, uint32_t id);
/* The get of this image's own chip: id 123 (the chip's user capability)
 * from the MAC's two-bit variant field, 37, 16, 8 or 4. */
uint32_t wal_pdev_get_param_by_id_base(wal_pdev *wp, uint32_t id);
/* A build whose chip reports some parameters otherwise sets its own get
 * here at init (nullptr: wal_pdev_get_param_by_id_base); the get then
 * answers every id through it. */
extern uint32_t (*wal_pdev_get_param_build)(wal_pdev *wp, uint32_t id);
#define WAL_PDEV_PARAM_USER_CAP 123u
#define WAL_PARAM_RSSI_TEMP_OFFSET 27u
/* The dynamic-bandwidth channel: taken when chan's flags have
 * WAL_CHAN_FLAG_DBW, logged. */
struct wal_channel;
#define WAL_CHAN_FLAG_DBW 0x8u
void wal_pdev_set_dbw_chan(wal_pdev *wp, const wal_channel *chan);
/* Global words of parameters 43, 44, 95 and the configuration word whose
 * bits 23 and 25 parameters 154 and 155 set. */
extern uint32_t g_wal_pdev_param43;
extern uint32_t g_wal_pdev_param44;
extern uint16_t g_wal_pdev_param95;
extern uint32_t g_wal_pdev_cfg_word;
/* Debug option: non-zero lets parameter 126 report a fatal error of the
 * protection domain.  0 at start. */
extern uint32_t g_wal_pdev_param_fatal_notify_enable;
/* Parameters accepted whose subordinate layer this image lacks. */
extern uint32_t g_wal_pdev_param_unserved;
/* The data-stall monitor's configuration from parameter 58. */
void wal_dstall_config(wal_pdev *wp, uint32_t value);

/* Low 32 bits of the MAC's global TSF (TSF 0). */
uint32_t wal_pdev_get_global_tsf32(whal_dev *h);

/* The MAC's global TSF (TSF 0) of the pdev; 0 without a MAC handle. */
uint64_t wal_pdev_get_global_tsf64(wal_pdev *wp);
/* TSF id of the pdev's MAC: 0 and 1 the two TSFs, 2 the global TSF; 0
 * for another id or without a MAC handle. */
uint64_t wal_pdev_get_tsf64_by_id(wal_pdev *wp, uint32_t id);

/* Closes the observation window of the pdev's uplink traffic load of AC
 * 0-3 (wal_pdev_reports.h), called by the uplink load tick. */
void wal_pdev_ul_traffic_load_update(wal_pdev *wp, uint32_t ac);

/* ---- receive mode control (pdev parameters 98 and 99) ------------------------- */

/* Bits of the pdev's receive-mode control byte. */
#define WAL_PDEV_RXM_HOLD (1u << 0) /* the timer applies nothing */
#define WAL_PDEV_RXM_ARMED (1u << 1)
#define WAL_PDEV_RXM_CREATED (1u << 2)
#define WAL_PDEV_RXM_M1 (1u << 3)
#define WAL_PDEV_RXM_M2 (1u << 4)
#define WAL_PDEV_RXM_M3 (1u << 5)
#define WAL_PDEV_RXM_PEND1 (1u << 6)
#define WAL_PDEV_RXM_PEND2 (1u << 7)
/* Bits of a negative parameter-90 value and of a parameter-130 value: 29
 * programs the thresholds, 30 takes the second one from bits 8-15. */
#define WAL_PDEV_RXS_PROGRAM (1u << 29)
#define WAL_PDEV_RXS_SECOND (1u << 30)
/* Stores M1, M2 and M3 in the control byte and programs them into the
 * MAC's receive block (set, then commit). */
void wal_pdev_rx_mode_apply(wal_pdev *wp, uint32_t m1, uint32_t m2, uint32_t m3);
/* The control timer (arg: the pdev's MAC id): nothing while the hold bit
 * is set; else clears the armed bit and applies the pending marks with M3,
 * keeping bits 0-5 only. */
void wal_pdev_rx_mode_timer(cmnos_timer *timer, uint32_t arg);
