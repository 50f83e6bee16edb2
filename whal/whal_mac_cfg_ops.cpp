/*
 * Small MAC configuration and debug operations, called by the WAL on the
 * pdev's thread (the unit-test timers from the pdev's unit-test tick).
 *
 * The self-generated chain masks are kept per handle, and every operation
 * is recorded in a ring (the crash dump and the tests read it); no
 * register is written.
 */
#include "whal/whal_mac_cfg_ops.h"
#include "platform/util/last_calls.h"

#define WHAL_SELFGEN_HANDLES 2u

static struct {
    whal_dev *whal;
    uint32_t mask[WHAL_SELFGEN_RESP_SLOTS];
} whal_selfgen_tbl[WHAL_SELFGEN_HANDLES];

static whal_op_rec whal_ops_ring[WHAL_OPS_LOG_LEN];
static uint32_t whal_ops_count;

static void whal_op(uint32_t kind, whal_dev *whal, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0,
                    uint32_t e = 0, uint32_t f = 0, uint32_t g = 0, uint32_t h = 0)
{
    whal_op_rec *r = &whal_ops_ring[whal_ops_count % WHAL_OPS_LOG_LEN];
    *r = whal_op_rec{kind, whal, {a, b, c, d, e, f, g, h}};
    whal_ops_count++;
}

uint32_t whal_ops_log(whal_op_rec *out, uint32_t max)
{
    return last_calls_copy(whal_ops_ring, whal_ops_count, out, max);
}

void whal_ops_log_clear(void)
{
    whal_ops_count = 0;
    for (auto &r : whal_selfgen_tbl)
        r = {};
}

static uint32_t *whal_selfgen_row(whal_dev *whal, bool create)
{
    if (whal == nullptr)
        return nullptr;
    for (auto &r : whal_selfgen_tbl)
        if (r.whal == whal)
            return r.mask;
    if (!create)
        return nullptr;
    for (auto &r : whal_selfgen_tbl)
        if (r.whal == nullptr) {
            r.whal = whal;
            return r.mask;
        }
    return nullptr;
}

void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, uint32_t mask, uint32_t flag)
{
    whal_op(WHAL_OP_SELFGEN, whal, mask, flag);
    uint32_t *row = whal_selfgen_row(whal, true);
    if (row == nullptr)
        return;
    for (uint32_t i = 0; i < WHAL_SELFGEN_RESP_SLOTS; i++)
        row[i] = mask;
}

void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, const uint32_t slots[WHAL_SELFGEN_RESP_SLOTS], uint32_t flag)
{
    if (slots == nullptr)
        return;
    whal_op(WHAL_OP_SELFGEN, whal, slots[0], flag);
    uint32_t *row = whal_selfgen_row(whal, true);
    if (row == nullptr)
        return;
    for (uint32_t i = 0; i < WHAL_SELFGEN_RESP_SLOTS; i++)
        row[i] = slots[i];
}

uint32_t whal_selfgen_resp_chainmask(whal_dev *whal, uint32_t slot)
{
    const uint32_t *row = whal_selfgen_row(whal, false);
    if (row == nullptr || slot >= WHAL_SELFGEN_RESP_SLOTS)
        return 0;
    return row[slot];
}

void whalWriteBssidAssocid(whal_dev *whal, uint32_t hw_slot, const uint8_t *bssid, uint32_t assoc_id)
{
    uint32_t lo = 0, hi = 0;
    if (bssid != nullptr) {
        lo = (uint32_t)bssid[0] | (uint32_t)bssid[1] << 8 | (uint32_t)bssid[2] << 16 | (uint32_t)bssid[3] << 24;
        hi = (uint32_t)bssid[4] | (uint32_t)bssid[5] << 8;
    }
    whal_op(WHAL_OP_BSSID_AID, whal, hw_slot, lo, hi, assoc_id);
}

void whal_vdev_cfg(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                   uint32_t g, uint32_t h)
{
    whal_op(WHAL_OP_VDEV_CFG, whal, a, b, c, d, e, f, g, h);
}

uint32_t whal_pdev_cmd(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    whal_op(WHAL_OP_PDEV_CMD, whal, a, b, c, d);
    return 0;
}

uint32_t whal_counter_read(whal_dev *whal, uint32_t idx)
{
    whal_op(WHAL_OP_COUNTER, whal, idx);
    return 0;
}

void whal_toggle_on(whal_dev *whal)
{
    whal_op(WHAL_OP_TOGGLE_ON, whal);
}

void whal_toggle_off(whal_dev *whal)
{
    whal_op(WHAL_OP_TOGGLE_OFF, whal);
}

uint32_t whal_ut_timer_start(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t period_ms)
{
    whal_op(WHAL_OP_UT_START, whal, group, idx, period_ms);
    return 0;
}

void whal_ut_timer_stop(whal_dev *whal, uint32_t group, uint32_t idx)
{
    whal_op(WHAL_OP_UT_STOP, whal, group, idx);
}

void whal_ut_timer_output(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t level)
{
    whal_op(WHAL_OP_UT_OUTPUT, whal, group, idx, level);
}

void whal_ut_action(whal_dev *whal, uint32_t action)
{
    whal_op(WHAL_OP_UT_ACTION, whal, action);
}

/* The call is recorded; no register is written. */
void whalConfigProxyStaParams(whal_dev *whal, uint32_t bss_id, uint32_t enable, uint32_t flag)
{
    whal_op(WHAL_OP_PROXY_STA, whal, bss_id, enable, flag);
}
