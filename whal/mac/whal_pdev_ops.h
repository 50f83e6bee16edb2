/*
 * What the MAC abstraction asks of the WAL's pdev, whose record it does
 * not read: the pdev's WHAL handle and PHY, and the full reset of a MAC
 * and its PHY (the WAL's wal_dev_reset_hw) that the channel switch falls
 * back to.  The WAL registers the table at the pdev attach on "WLAN BE",
 * before any channel change or factory-test relink runs.
 */
#pragma once

#include <cstdint>

#include "types/wal_channel.h"

struct wal_pdev;
struct whal_dev;
struct phyrf_phy_ctx;

struct whal_pdev_ops {
    whal_dev *(*pdev_whal)(const wal_pdev *pdev);
    phyrf_phy_ctx *(*pdev_phy)(const wal_pdev *pdev);
    /* The MAC of whal and its PHY onto chan (null: keep the channel) with
     * the channel-change flag word, the reset flags, the cause and the
     * reason. */
    uint32_t (*reset_hw)(whal_dev *whal, const wal_channel *chan, uint32_t chan_change_flag, uint32_t flags,
                         uint32_t cause, uint32_t reason);
};

/* Registers the WAL's table (null: none); the table outlives its use. */
void whal_pdev_ops_register(const whal_pdev_ops *ops);
/* The registered table, or null. */
const whal_pdev_ops *whal_pdev_ops_get(void);
/* The pdev's WHAL handle by the table: whal_pdev_whal (whal_dev.h). */
