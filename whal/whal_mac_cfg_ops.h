/*
 * Small MAC configuration and debug operations of the WHAL that the WAL
 * calls directly: self-generated response chain masks, the BSSID and
 * association id of a vdev, the vdev configuration call, the pdev command,
 * the counters and the toggled control, and the unit-test timers and
 * periodic debug actions.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_SELFGEN_RESP_SLOTS 6u

/* Programs every self-generated response slot with mask; flag 1 forces it. */
void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, uint32_t mask, uint32_t flag);
/* Programs slot i with slots[i]. */
void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, const uint32_t slots[WHAL_SELFGEN_RESP_SLOTS], uint32_t flag);
/* The mask a slot holds (tests, dumps); 0 for a slot outside the set. */
uint32_t whal_selfgen_resp_chainmask(whal_dev *whal, uint32_t slot);

void whalWriteBssidAssocid(whal_dev *whal, uint32_t hw_slot, const uint8_t *bssid, uint32_t assoc_id);
void whal_vdev_cfg(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                   uint32_t g, uint32_t h);
uint32_t whal_pdev_cmd(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/* A MAC counter; 0 for an index outside the counter set. */
#define WHAL_COUNTERS 4u
uint32_t whal_counter_read(whal_dev *whal, uint32_t idx);
/* The two controls a toggle alternates between. */
void whal_toggle_on(whal_dev *whal);
void whal_toggle_off(whal_dev *whal);

/* Unit-test timers: group (0 host, 1 firmware, 2 hardware, 3 further,
 * 4 last group) and index.  Start returns the output level the timer
 * starts with. */
uint32_t whal_ut_timer_start(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t period_ms);
void whal_ut_timer_stop(whal_dev *whal, uint32_t group, uint32_t idx);
void whal_ut_timer_output(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t level);
/* Periodic debug action 0 to 3 of the unit-test tick. */
void whal_ut_action(whal_dev *whal, uint32_t action);

/* Every call above, oldest first, in a ring of WHAL_OPS_LOG_LEN. */
enum whal_op_kind : uint32_t {
    WHAL_OP_SELFGEN = 1,
    WHAL_OP_BSSID_AID,
    WHAL_OP_VDEV_CFG,
    WHAL_OP_PDEV_CMD,
    WHAL_OP_COUNTER,
    WHAL_OP_TOGGLE_ON,
    WHAL_OP_TOGGLE_OFF,
    WHAL_OP_UT_START,
    WHAL_OP_UT_STOP,
    WHAL_OP_UT_OUTPUT,
    WHAL_OP_UT_ACTION,
    WHAL_OP_PROXY_STA,
};
struct whal_op_rec {
    uint32_t kind;
    whal_dev *whal;
    uint32_t arg[8];
};
#define WHAL_OPS_LOG_LEN 128u
/* Copies up to max records, oldest first; returns the count copied. */
uint32_t whal_ops_log(whal_op_rec *out, uint32_t max);
void whal_ops_log_clear(void);

/* Proxy-station enable and flag bits of BSS id 0, 1, 4 or 5 (recorded as
 * WHAL_OP_PROXY_STA: bss_id, enable, flag). */
void whalConfigProxyStaParams(whal_dev *whal, uint32_t bss_id, uint32_t enable, uint32_t flag);
