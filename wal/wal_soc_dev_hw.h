/*
 * Hardware set-up of the soc and its pdevs: debug and trace registers,
 * time bases, the per-MAC hardware configuration and the MAC's hardware
 * reset.
 */
#pragma once

#include <cstdint>

struct wal_soc;
struct wal_pdev;
struct whal_dev;
struct wal_channel;

/* Debug registers written by the soc's hardware debug set-up. */
#define WAL_SOC_HW_DBG_REG0 0xE5B682C8u
#define WAL_SOC_HW_DBG_REG1 0xE5B682CCu
#define WAL_SOC_HW_DBG_REG0_VAL 127u
#define WAL_SOC_HW_DBG_REG1_VAL 2u

/* The WHAL debug records of the soc. */
void wal_soc_whal_debug_init(wal_soc *soc);
/* Debug and trace set-up, the debug transmit peer and the debug registers. */
void wal_soc_hw_dbg_init(wal_soc *soc);
/* Raises signal 60 on every thread bound to the soc. */
void wal_soc_signal60_raise_all(wal_soc *soc);
/* The soc's time base. */
void wal_soc_time_init(wal_soc *soc);
/* Allocates and fills the pdev's hardware configuration (hw_cfg). */
void wal_pdev_hw_cfg_init(wal_pdev *pdev);
/* The pdev's time base. */
void wal_pdev_time_init(wal_pdev *pdev);
/* Binds the MAC's debug-protection interrupt. */
void wal_pdev_debug_prot_intr_bind(wal_pdev *pdev);
/* Runs the MAC's hardware reset onto chan (null: no channel change);
 * 0 on success. */
uint32_t wal_dev_reset_hw(whal_dev *whal, const wal_channel *chan, uint32_t kind, uint32_t a,
                          uint32_t b, uint32_t reason);

/* What the hardware reset was last asked (tests, dumps). */
struct wal_dev_reset_hw_rec {
    uint32_t count;
    whal_dev *whal;
    uint32_t mhz;            /* 0 without a channel */
    uint32_t kind;
    uint32_t a;
    uint32_t b;
    uint32_t reason;
};
const wal_dev_reset_hw_rec *wal_dev_reset_hw_last(void);
