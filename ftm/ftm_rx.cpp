/*
 * The factory test's receive handler.  See ftm_rx.h.
 */
#include "ftm/ftm_rx.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "wal/wal_rx_frames.h"

namespace {

ftm_rx_rec g_rec;

}  // namespace

void ftm_rx_frame_msg(wal_rx_frame_msg *msg, uint32_t len)
{
    if (msg == nullptr)
        return;
    if ((len != WAL_RX_FRAME_MSG_BYTES && len != WAL_RX_FRAME_MSG_RTT_BYTES) || msg->frame == nullptr) {
        g_rec.bad++;
        cmnos_error_trace_record();
        wal_rx_frame_msg_release(msg);
        return;
    }
    g_rec.frames++;
    g_rec.last_msg_len = len;
    g_rec.last_len = msg->len;
    memset(g_rec.last_frame, 0, sizeof(g_rec.last_frame));
    memcpy(g_rec.last_frame, msg->frame, msg->len < FTM_RX_FRAME_BYTES ? msg->len : FTM_RX_FRAME_BYTES);
    g_rec.last_rssi = msg->rssi;
    g_rec.last_sw_peer_id = msg->sw_peer_id;
    g_rec.last_err_code = msg->err_code;
    g_rec.last_count = (uint8_t)msg->count;
    memset(g_rec.last_rtt, 0, sizeof(g_rec.last_rtt));
    if (len == WAL_RX_FRAME_MSG_RTT_BYTES) {
        g_rec.ranging++;
        if (msg->rtt_buf != nullptr)
            memcpy(g_rec.last_rtt, msg->rtt_buf, FTM_RX_RTT_BYTES);
        else
            g_rec.no_rtt_buf++;
    }
    wal_rx_frame_msg_release(msg);
}

ftm_rx_rec *ftm_rx_rec_get(void) { return &g_rec; }

void ftm_rx_rec_reset(void) { memset(&g_rec, 0, sizeof(g_rec)); }
