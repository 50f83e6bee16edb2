/*
 * The device unit-test command: a host tool pokes single device operations
 * (chain masks, dumps, a delay, DFS state) by sub-command number.
 *
 * Runs on "WLAN RT0".  The sub-command number and the argument words come
 * from the host: the number is checked against the table and each row
 * states how many arguments it reads, so a short command is refused
 * before any handler looks at its arguments.
 */
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_local.h"

#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"

/* Sub-commands built so far (numbers of the device's unit-test table). */
#define WLAN_DEV_UT_SLEEP 7u
#define WLAN_DEV_UT_PDEV_CONFIGS 10u
#define WLAN_DEV_UT_DFS_DUMP 30u

/* The longest delay a test may ask of the command thread. */
#define WLAN_DEV_UT_SLEEP_MAX_MS 1000u

typedef int (*wlan_dev_ut_fn)(wlan_ctx *dev, wlan_pdev *pdev, const uint32_t *args);

struct wlan_dev_ut_row {
    uint8_t cmd;
    uint8_t nargs;                    /* argument words the handler reads */
    wlan_dev_ut_fn fn;
};

static int ut_sleep(wlan_ctx *dev, wlan_pdev *pdev, const uint32_t *args)
{
    (void)dev;
    (void)pdev;
    const uint32_t ms = args[0] < WLAN_DEV_UT_SLEEP_MAX_MS ? args[0] : WLAN_DEV_UT_SLEEP_MAX_MS;
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "unit_test: sleep for %d ms", ms);
    cmnos_delay_us((int32_t)(ms * 1000u));
    return 0;
}

static int ut_pdev_configs(wlan_ctx *dev, wlan_pdev *pdev, const uint32_t *args)
{
    (void)args;
    uint32_t tx, rx;
    wal_get_hw_chainmask(pdev->wal_dev, &tx, &rx);
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO,
             "PDEV_configs atf_config 0x%x, tx_chain_mask 0x%x, rx_chain_mask 0x%x, num_peers 0x%x", 0, tx, rx, 0);
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO,
             "PDEV_configs cur_channel_mhz 0x%x, home_channel_mhz 0x%x vdev_active_count 0x%x, vow_config 0x%x",
             pdev->cur_chan.mhz, pdev->home_chan.mhz, wlan_pdev_up_vdev_count(dev, pdev->mac_id), 0);
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "PDEV_configs rx_decap_count 0x%x, max_nss 0x%x dynamic_bw 0x%x",
             0, dev->max_streams, 0);
    return 0;
}

static int ut_dfs_dump(wlan_ctx *dev, wlan_pdev *pdev, const uint32_t *args)
{
    (void)dev;
    (void)args;
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "PROG_DFS: pdev:%p", (uint32_t)(uintptr_t)pdev);
    const wlan_chan_rec *h = &pdev->home_chan;
    const wlan_chan_rec *c = &pdev->cur_chan;
    const wlan_chan_rec *d = &pdev->dfs_dbw_chan;
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "PROG_DFS: pdev home   ch:%d phy_mode:%d cf1:%d cf2:%d", h->mhz,
             h->phy_mode, h->band_center_freq1, h->band_center_freq2);
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "PROG_DFS: pdev cur   ch:%d phy_mode:%d cf1:%d cf2:%d", c->mhz,
             c->phy_mode, c->band_center_freq1, c->band_center_freq2);
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "PROG_DFS: pdev halphy   ch:%d phy_mode:%d cf1:%d cf2:%d", d->mhz,
             d->phy_mode, d->band_center_freq1, d->band_center_freq2);
    return 0;
}

/* The sub-commands of 0..51 that this image carries; the others are
 * refused. */
static const wlan_dev_ut_row wlan_dev_ut_tbl[] = {
    {WLAN_DEV_UT_SLEEP, 1, ut_sleep},
    {WLAN_DEV_UT_PDEV_CONFIGS, 0, ut_pdev_configs},
    {WLAN_DEV_UT_DFS_DUMP, 0, ut_dfs_dump},
};

static const wlan_dev_ut_row *ut_row_of(uint32_t cmd)
{
    for (const wlan_dev_ut_row &r : wlan_dev_ut_tbl)
        if (r.cmd == cmd)
            return &r;
    return nullptr;
}

int wlan_dev_unit_test(wlan_ctx *dev, uint32_t pdev_id, uint32_t cmd, uint32_t nargs, const uint32_t *args)
{
    if (cmd >= WLAN_DEV_UT_CMDS || dev == nullptr)
        return 14;
    const wlan_dev_ut_row *row = ut_row_of(cmd);
    if (row == nullptr || nargs < row->nargs || (row->nargs != 0 && args == nullptr))
        return 14;
    /* The host names a MAC as its id + 1; 0 means the first MAC. */
    wlan_pdev *pdev = wlan_get_pdev(dev, pdev_id == 0 ? 0 : pdev_id - 1);
    if (pdev == nullptr)
        return 3;
    return row->fn(dev, pdev, args);
}
