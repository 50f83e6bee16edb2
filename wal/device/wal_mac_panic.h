/*
 * MAC panic and error handling in the WAL: the handlers that run once the
 * interrupt collectors have recorded a block's panic or error bits.  They
 * log each block with its running count, count it per pdev, acknowledge
 * the record and choose between nothing, a pdev reset, a global reset, a
 * UMAC recovery and stopping the image.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct whal_dev;

/* Pdev interrupt bits the pdev attach binds. */
#define WAL_PDEV_INTR_MAC_ERROR 9u
#define WAL_PDEV_INTR_MAC_PANIC 31u

/* Per-pdev panic counters, by block. */
enum wal_panic_cnt_idx : uint32_t {
    WAL_PANIC_CNT_RXPCU = 0, /* blocks 5 and 6 */
    WAL_PANIC_CNT_TXPCU,
    WAL_PANIC_CNT_TXDMA,
    WAL_PANIC_CNT_B17,
    WAL_PANIC_CNT_B0,
    WAL_PANIC_CNT_B2,
    WAL_PANIC_CNT_B7,
    WAL_PANIC_CNT_HWSCH,
    WAL_PANIC_CNT_MXI,
    WAL_PANIC_CNT_B12_16,
    WAL_PANIC_CNT_CCA_WDOG,
    WAL_PANIC_CNTS
};
struct wal_pdev_panic_stats {
    uint32_t cnt[WAL_PANIC_CNTS];
};
/* The counters of the pdev's MAC (null for a MAC outside the soc). */
wal_pdev_panic_stats *wal_pdev_panic_stats_get(const wal_pdev *pdev);

/* Policy and debug words. */
extern uint32_t wal_panic_cnt_disable; /* non-zero: no pdev panic counter moves */
extern uint32_t wal_panic_policy;      /* bits 0-3: blocks 5/6, 2, 17, 0 stop the image */
extern uint32_t wal_hwsch_cca_policy;  /* 0 no reset, 1 kind 3, 2 stop, other kind 5 */
extern uint8_t wal_umac_panic_check;   /* non-zero: fatal UMAC bits stop the image */
extern uint8_t wal_umac_recovery_opt;  /* bit 1: TQM1 fatal bits start a UMAC recovery */
extern uint8_t wal_txdma_dbg_opt;      /* non-zero: TXDMA bit 7 asks for the recovery verdict */
extern uint8_t wal_crypto_global_opt;  /* non-zero: CRYPTO fatal error bits reset globally */
extern uint8_t wal_tqm_dbg_opt;        /* non-zero: TQM1 bit 4 records a TQM debug event */
/* Per MAC: non-zero makes the HWSCH block request no reset. */
extern uint8_t wal_hwsch_recovery_byte[];

/* Marks of a HWSCH-requested reset on the pdev's transmit side. */
struct wal_hwsch_reset_mark {
    uint32_t flag;
    uint32_t time_ms;
    uint32_t kind3_count; /* MAC 0's statistics of kind-3 requests */
};
wal_hwsch_reset_mark *wal_hwsch_reset_mark_get(const wal_pdev *pdev);

/* The pdev handlers (WAL interrupt bits 31 and 9, on the MAC's interrupt
 * thread): 14 for a null pdev, else 0. */
uint32_t wal_pdev_mac_panic_hdlr(wal_pdev *pdev, uint32_t first);
uint32_t wal_pdev_mac_error_hdlr(wal_pdev *pdev, uint32_t first);
/* Registers wal_pdev_mac_panic_hdlr on the pdev's interrupt 31. */
void wal_pdev_mac_panic_bind(wal_pdev *pdev);

/* The DMAC-common handler (signal 31 of "WLAN RT0"). */
uint32_t wal_dmcmn_error_hdlr(void *arg);
/* The build's own DMAC-common interrupt pass, run by the handler in place
 * of the integrated one (null, the default: the integrated pass). */
extern uint32_t (*wal_dmcmn_error_build)(void);
/* The UMAC handlers (signals 6, 7 and 8 of "WLAN_TX_DE"). */
uint32_t wal_umac_tcl_panic_hdlr(void *arg);
uint32_t wal_umac_tqm_panic_hdlr(void *arg);
uint32_t wal_umac_misc_panic_hdlr(void *arg);

/* Reads UMAC block id's pending bits into *out, logs them with the
 * block's count and stops the image when the panic check is on and the
 * bits hold fatal ones. */
void wal_umac_panic_report(uint32_t id, uint32_t *out);
[[noreturn]] void wal_panic_check_fail(void);
/* fn(whal, 0), then counter + 1 unless counting is disabled. */
uint32_t wal_counted_call(whal_dev *whal, uint32_t (*fn)(whal_dev *, uint32_t), uint32_t *counter);

/* Handlers of the DMAC-common blocks, by block, that the error and panic
 * passes call (block 12's panic bits are handled by the WAL itself). */
typedef uint32_t (*wal_dmcmn_blk_fn_t)(uint32_t id);
extern wal_dmcmn_blk_fn_t wal_dmcmn_blk_hdlrs[16];

/* Message to "WLAN BE" for receive source-ring bits 0 (1) and 3 (2). */
#define WAL_DMCMN_RXDMA_RING_MSG_ID 151u
/* UMAC recovery step of TQM1's fatal bits. */
#define WAL_UMAC_RECOVERY_STEP_TQM 2u

/* Counts kept for tests and dumps. */
struct wal_mac_panic_counts {
    uint32_t error_calls;   /* wal_pdev_mac_error_hdlr runs */
    uint32_t global_resets; /* global resets these handlers started */
    uint32_t txdma_bit7;
    uint32_t tcl1_bit0;
    uint32_t tcl_debug_hi; /* TCL debug register's upper half */
    uint32_t tqm1_bit4;
    uint32_t tqm_debug_events;
    uint32_t umac_recoveries;
    uint32_t umac_recovery_ms;
    uint32_t txpcu_phy_err_repeat;
    uint32_t hwsch_rearm;
    uint32_t umac_count[17]; /* UMAC panic count per block */
};
wal_mac_panic_counts *wal_mac_panic_counts_get(void);
