/*
 * Message 195, the deterministic-scheduling probe's result (see
 * wlan_det_probe.h).  It runs on the pdev's real-time thread, which owns
 * the record it writes.
 */
#include "wlan/wlan_det_probe.h"

#include "platform/cmnos/cmnos_assert.h"

static wlan_det_probe_result g_det_probe_result;

static uint32_t get32(const uint8_t *m, uint32_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}

void wlan_det_probe_result_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < 12) {
        cmnos_error_trace_record();
        return;
    }
    const auto *m = static_cast<const uint8_t *>(payload);
    g_det_probe_result.count++;
    g_det_probe_result.vdev_id = m[0];
    g_det_probe_result.first_rate = get32(m, 4);
    g_det_probe_result.second_rate = get32(m, 8);
}

const wlan_det_probe_result *wlan_det_probe_result_get(void) { return &g_det_probe_result; }
