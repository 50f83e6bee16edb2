/*
 * The WAL's MAC power management (see wal_wmac_pm.h).  The hook does
 * nothing: the MAC stays awake around the platform's accesses.
 * The switches run on the pdev's interrupt thread; the contexts are one
 * per pdev, by MAC id.
 */
#include "wal/wal_wmac_pm.h"

#include <cstring>

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"

#define WAL_WMAC_PM_PDEVS WAL_SOC_MAX_PDEVS
#define WAL_WMAC_PM_RUN_MIN 3u

// Zeroed static storage is already a valid start: state 0 is WAL_WMAC_PM_IDLE and shift 0 is the
// lowest threshold.
static wal_wmac_pm_ctx g_wmac_pm[WAL_WMAC_PM_PDEVS];

int wal_wmac_pm_hook(void) { return 0; }

uint32_t wal_wmac_pm_vdev_is_awake(const wal_vdev *vdev)
{
    (void)vdev;
    return 1;
}

wal_wmac_pm_ctx *wal_wmac_pm_ctx_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_WMAC_PM_PDEVS)
        return nullptr;
    return &g_wmac_pm[pdev->mac_id];
}

// Puts every context back to idle with shift 0 and no recorded read. It leaves the interrupt
// source enables as they are.
void wal_wmac_pm_reset(void) { memset(g_wmac_pm, 0, sizeof g_wmac_pm); }

uint32_t wal_wmac_pm_read(const whal_dev *whal, wal_wmac_pm_rec *rec)
{
    if (whal == nullptr || whal->regs == 0 || rec == nullptr)
        return 3;
    const uint32_t w = (uint32_t)whal->regs;
    // The capability bit is tested before the other registers are read, so a return of 3 leaves
    // *rec untouched.
    if ((hwio_read(w + MAC_PM_CAP_OFF) & MAC_PM_CAP_PRESENT) == 0)
        return 3;
    const uint32_t status = hwio_read(w + MAC_PM_STATUS_OFF);
    // The cast keeps the low eight bits after the shift: a status of 0xC8003200 gives state_a 200
    // and state_b 50.
    rec->state_a = (uint8_t)(status >> MAC_PM_STATE_A_SHIFT);
    rec->state_b = (uint8_t)(status >> MAC_PM_STATE_B_SHIFT);
    for (uint32_t i = 0; i < WAL_WMAC_PM_ACT_WORDS; i++)
        rec->act[i] = hwio_read(w + MAC_PM_ACT0_OFF + 4 * i);
    return 0;
}

void wal_wmac_pm_notify(wal_pdev *pdev, const wal_wmac_pm_rec *rec)
{
    if (pdev == nullptr || rec == nullptr || pdev->vdev_table == nullptr)
        return;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || v->vdev_type != WAL_VDEV_TYPE_STA || !(v->flags & WAL_VDEV_FLAG_STARTED))
            continue;
        wal_vdev_event evt{};
        evt.event = WAL_VDEV_EVT_2BYTE;
        evt.data[0] = rec->state_a;
        evt.data[1] = rec->state_b;
        wal_vdev_deliver_event(v, &evt, WAL_VDEV_EVT_2BYTE);
        return;
    }
}

// Works on the words stored by the last read, not on the hardware.
uint32_t wal_wmac_pm_count_runs(const wal_pdev *pdev, uint32_t *count, uint32_t bits)
{
    const wal_wmac_pm_ctx *c = wal_wmac_pm_ctx_get(pdev);
    if (count != nullptr)
        *count = 0;
    if (c == nullptr || count == nullptr)
        return 0;
    // The clamp to 256 keeps b / 32 inside act[].
    const uint32_t n = bits < WAL_WMAC_PM_ACT_WORDS * 32 ? bits : WAL_WMAC_PM_ACT_WORDS * 32;
    uint32_t run = 0, last = 0;
    for (uint32_t b = 0; b < n; b++) {
        last = (c->last.act[b / 32] >> (b % 32)) & 1u;
        if (last) {
            run++;
            continue;
        }
        // A run is counted when a clear bit ends it. With bits 0-1 and 3-5 set and bits = 7, only
        // the second run counts, and the return is 0.
        if (run >= WAL_WMAC_PM_RUN_MIN)
            (*count)++;
        run = 0;
    }
    // A run that reaches the last bit has no clear bit to end it, so it is counted here; with bits
    // = 6 above, the return is 1.
    if (run >= WAL_WMAC_PM_RUN_MIN)
        (*count)++;
    return last;
}

/* Whether the second state byte is still at least the threshold share of
 * the first.  A first byte of 0 (no activity counted) gives share 0. */
static bool still_active(const wal_wmac_pm_ctx *c)
{
    const uint32_t a = c->last.state_a, b = c->last.state_b;
    const uint32_t r = a != 0 ? (100u * b / a) % 256u : 0u;
    const uint32_t shift = c->shift < WAL_WMAC_PM_SHIFT_MAX ? c->shift : WAL_WMAC_PM_SHIFT_MAX;
    // Shifts 0 to 4 give thresholds 6, 12, 25, 50 and 100 percent. Bytes 200 and 50 make a share
    // of 25: still active at shift 2, idle at shift 3.
    return (100u >> (WAL_WMAC_PM_SHIFT_MAX - shift)) <= r;
}

uint32_t wal_wmac_pm_get_state(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    wal_wmac_pm_ctx *c = wal_wmac_pm_ctx_get(pdev);
    // The state is tested before the read, so an interrupt in the other state does not overwrite
    // c->last. A failed read changes neither state nor sources.
    if (c == nullptr || c->state != WAL_WMAC_PM_IDLE || wal_wmac_pm_read(pdev->whal, &c->last) != 0)
        return 0;
    wal_wmac_pm_notify(pdev, &c->last);
    c->state = WAL_WMAC_PM_ACTIVE;
    whal_intr_disable(pdev->whal, WAL_WMAC_PM_INTR_IDLE);
    whal_intr_enable(pdev->whal, WAL_WMAC_PM_INTR_ACTIVE);
    return 0;
}

uint32_t wal_wmac_pm_get_state_active(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    wal_wmac_pm_ctx *c = wal_wmac_pm_ctx_get(pdev);
    if (c == nullptr || c->state != WAL_WMAC_PM_ACTIVE || wal_wmac_pm_read(pdev->whal, &c->last) != 0)
        return 0;
    wal_wmac_pm_notify(pdev, &c->last);
    // The station has been told by now, even when the state stays active.
    if (still_active(c))
        return 0;
    c->state = WAL_WMAC_PM_IDLE;
    whal_intr_disable(pdev->whal, WAL_WMAC_PM_INTR_ACTIVE);
    whal_intr_enable(pdev->whal, WAL_WMAC_PM_INTR_IDLE);
    return 0;
}
