/*
 * The WLAN layer's side of TWT on the access point: the received TWT
 * action frames, parsed and handed to the TWT module, and the TWT frame
 * send operation that module sends its frames through.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;
struct wal_vdev;
struct wal_peer;
struct twt_ap_tx_content;
struct twt_ap_tx_compl;

/* The offload manager's non-data name of the TWT frame filter and its
 * frame-class mask (action frames). */
#define WLAN_TWT_OFLD_NAME_ID 28u
#define WLAN_TWT_OFLD_MASK 0x4000u

/* Module init (on "WLAN RT0"): registers the frame filter with the
 * offload manager, installs the send operation in the TWT module and the
 * completion message on the scheduler thread. */
void wlan_twt_init(void);

/* A received action frame of len octets (802.11 header first) from peer
 * on vdev: 1 when it was a TWT frame handed to the TWT module, else 0.
 * The frame is the air's: every field is checked before it is read. */
uint32_t wlan_twt_action_frame_handler(wlan_vdev *vdev, wlan_peer *peer, const uint8_t *frame, uint32_t len);

/* The TWT frame send operation: builds the frame of kind, sends it as a
 * local management frame of the peer and, once its transmission ended,
 * calls the completion back on the scheduler thread.  0 when handed over. */
uint32_t wlan_twt_build_frame(wal_vdev *vdev, wal_peer *peer, uint32_t kind, const twt_ap_tx_content *c,
                              const twt_ap_tx_compl *compl_rec);

/* Frames handed over and not yet completed, and the completions that
 * found no room in the scheduler thread's queue. */
struct wlan_twt_stats {
    uint32_t rx_frames;
    uint32_t rx_dropped;
    uint32_t tx_frames;
    uint32_t tx_refused;
    uint32_t compl_lost;
};
const wlan_twt_stats *wlan_twt_stats_get(void);
