/*
 * Firmware service "wlfw": the service state machine and its event history.
 *
 * This first form allows everything and keeps no history; the service's
 * state handling completes it.
 */
#include "platform/zeph_platform.h"

namespace {
zeph_event_hist_ent g_hist[ZEPH_EVENT_HISTORY_LEN];
uint8_t g_hist_idx;
}

int zeph_plat_check_state(uint32_t msg_id, uint32_t arg)
{
    (void)msg_id, (void)arg;
    return 0;
}

int zeph_plat_check_state_msg(uint32_t msg_id)
{
    return zeph_plat_check_state(msg_id, ZEPH_PLAT_STATE_ARG_NONE);
}

void zeph_event_history_log(uint32_t msg_id, uint32_t event, uint32_t result)
{
    (void)msg_id, (void)event, (void)result;
}

const zeph_event_hist_ent *zeph_event_history(uint8_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_hist_idx;
    return g_hist;
}
