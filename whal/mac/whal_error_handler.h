/*
 * MAC error and panic handling: the per-source handlers that the WAL
 * interrupt layer calls for the sources whose bits the collectors of
 * whal_intr.cpp recorded, the settings that choose between stopping the
 * image and asking for a reset, and the MAC's error statistics.
 */
#pragma once

#include <cstdint>

#include "whal/whal_intr.h"

/* Results of a panic handler. */
#define WHAL_PANIC_NONE 0u
#define WHAL_PANIC_RESET_MAC 1u
#define WHAL_PANIC_RESET_ALL 4u

/* Settings (the WAL debug command writes them). */
extern uint32_t panic_tolerate;      /* 1 */
extern uint8_t dmac_panic_recover;   /* 1 */
extern uint32_t dmcmn_panic_recover; /* 0 */
extern uint32_t dmcmn_panic_assert;  /* 0 */
extern uint32_t crypto_recover;      /* 0 */
#define WHAL_CFG_FLAGS_DEFAULT 0x28Cu
extern uint32_t whal_cfg_flags;
/* The second WHAL settings word; bit 7 makes the TQM command and status
 * rings type 10; while bit 15 is clear TXDMA bit 4 is tolerated. */
#define WHAL_CFG_FLAGS2_DEFAULT 0x5432u
extern uint32_t whal_cfg_flags2;

/* Counters. */
extern uint32_t rxole_aggr_err_count;
extern uint32_t whal_dmac_idle_count;

/* The MAC's error statistics (one record per MAC). */
struct whal_mac_err_stats {
    uint32_t flush_fail; /* transmit flushes that timed out */
    uint32_t crypto_wdog;
    uint32_t txpcu_short_mpdu;
    uint32_t txpcu_long_mpdu;
    uint32_t mcmn_panic;
    uint32_t pdg_wdog;
    uint32_t txdma_bit0;
    uint32_t txdma_dump;
    uint32_t pdg_fes_status;
    uint32_t pdg_cmd_status;
    uint32_t pdg_testbus_recover;
    uint32_t txdma_bit4;
    uint32_t sfm_ready_timeout;
    uint32_t sfm_bit0;
    uint32_t txpcu_state_recover;
    uint32_t hwmlo_recover;
    uint32_t sfm_state;
    uint32_t rxpcu1_pmi_err;
    uint32_t rxpcu_war[2];
    /* Kept by the WSI code (whal_mlo_link.h). */
    uint32_t wsi_freeze_timeout;        /* register freezes that timed out */
    uint32_t wsi_cnt[6];                /* copies of WSI counters 1 to 6 */
    alignas(8) uint64_t wsi_corruption; /* doorbell data outside the valid bits */
};
/* The record of mac_id, or null for a MAC this image does not drive. */
whal_mac_err_stats *whal_mac_err_stats_get(uint32_t mac_id);

/* Stops the image with expression, file and line when panic_mask AND fatal
 * is non-zero and no MAC reset is in progress; otherwise returns. */
void whal_error_check_panic(uint32_t panic_mask, uint32_t fatal, const char *expression, const char *file,
                            uint32_t line);
/* Counts a CRYPTO watchdog of the MAC; 1 when crypto_recover is set. */
uint32_t whal_error_crypto_recover_check(uint32_t mac_id);
/* 1 when the DMAC engines are idle. */
uint32_t whal_dmac_is_idle(void);

/* Per-MAC panic handlers: each takes the source's pending panic bits, logs
 * them, handles them and clears what it kept; returns the result code. */
uint32_t whal_error_txdma_panic(whal_dev *whal);
uint32_t whal_error_rxdma_panic(whal_dev *whal, uint32_t id);
uint32_t whal_error_txpcu0_panic(whal_dev *whal);
uint32_t whal_error_rxpcu_apb_panic(whal_dev *whal, uint32_t id);
uint32_t whal_error_rxpcu1_panic(whal_dev *whal);
uint32_t whal_error_pdg_panic(whal_dev *whal);
uint32_t whal_error_hwsch_panic(whal_dev *whal);
uint32_t whal_error_mxi_ampi_panic(whal_dev *whal, uint32_t id);
uint32_t whal_error_txole_panic(whal_dev *whal);
uint32_t whal_error_rxole_panic(whal_dev *whal);
uint32_t whal_error_sfm_panic(whal_dev *whal);
uint32_t whal_error_mcmn_panic(whal_dev *whal);
uint32_t whal_error_hwmlo_panic(whal_dev *whal);

/* DMAC-common panic handlers. */
uint32_t whal_dmcmn_misc_intr(uint32_t id);
uint32_t whal_dmcmn_dmxi_panic(void);
uint32_t whal_dmcmn_panic(uint32_t id);
uint32_t whal_dmcmn_aggr_wdog_panic(void);
uint32_t whal_dmcmn_rxmon_panic(void);

/* Error (warning) handlers: log; return 0. */
uint32_t whal_error_wdog_log(whal_dev *whal, uint32_t id);
uint32_t whal_error_rxpcu1_wdog_log(whal_dev *whal);
uint32_t whal_error_mac_log(whal_dev *whal, uint32_t id);
uint32_t whal_dmcmn_error_log(uint32_t id);
uint32_t whalRxpcuWdogInterruptWar(whal_dev *whal);
