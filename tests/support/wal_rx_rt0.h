// The receive control's "WLAN RT0" handlers by thread message id, as the
// owner thread's table would call them: for tests and fuzz targets that
// hand the HTT layer's requests over at once instead of through a queue.
#pragma once

#include <cstdint>

#include "hostif/htt/htt_h2t.h"
#include "wal/wal_rx_control.h"

namespace wal_rx_rt0 {

/* Runs the handler of msg_id on body; false for an id it has none for. */
inline bool deliver(uint32_t msg_id, void *body, uint16_t len)
{
    switch (msg_id) {
    case HTT_MSG_SRING_SETUP: wal_rx_ring_sel_cfg_hdlr(nullptr, body, len); return true;
    case HTT_MSG_FSE: wal_rx_fse_msg_hdlr(nullptr, body, len); return true;
    case HTT_MSG_3TUPLE_HASH: wal_rx_3tuple_msg_hdlr(nullptr, body, len); return true;
    case HTT_MSG_PDEV_FLAGS: wal_rx_pdev_flags_msg_hdlr(nullptr, body, len); return true;
    case HTT_MSG_SOC_FLAGS: wal_rx_soc_flags_msg_hdlr(nullptr, body, len); return true;
    case HTT_MSG_MSI_SETUP: wal_rx_msi_msg_hdlr(nullptr, body, len); return true;
    default: return false;
    }
}

}  // namespace wal_rx_rt0
