/*
 * The WLAN layer's side of the deterministic-scheduling probe: message
 * 195, which the scheduler posts to the pdev's real-time thread when a
 * probe ends, carrying the vdev id and the two measured rates.
 */
#pragma once

#include <cstdint>

#define WLAN_DET_PROBE_RESULT_MSG_ID 195u

/* One probe result as message 195 carries it (12 bytes, little-endian:
 * vdev id u8 and three pad bytes, first rate u32, second rate u32). */
struct wlan_det_probe_result {
    uint32_t count; /* results received */
    uint32_t vdev_id;
    uint32_t first_rate;
    uint32_t second_rate;
};

/* Message 195 on the pdev's real-time thread: records the result; it is
 * reported to nobody.  A short message is an error trace. */
void wlan_det_probe_result_hdlr(void *arg, void *payload, uint16_t length);
/* The last result recorded (tests, dumps). */
const wlan_det_probe_result *wlan_det_probe_result_get(void);
