/*
 * The host interface's handlers on the "WLAN_HIF" thread: the signal rows
 * and message ids the thread table binds to HTC, HTT and WMI work.
 *
 * The "WLAN_HIF" init asks for them by bit and id during start-up, on its
 * own thread; they run on that thread from its loop and return the loop's
 * result codes.  A lookup never returns null.
 *
 * HTC's control and credit-only sends (97, 99), WMI's event sends (58)
 * and command-buffer returns (20), HTT's indications (62, 63, 70, 149,
 * 185), the stream statistics' buffers (155), the target-to-host ring
 * channels (bits 14, 15, 16, 18), the trace ring's chunk (bit 19) and the
 * packet log's block send (100) are bound here; ids without work here
 * answer with an idle handler.  The thread's start sets up the packet
 * log's pipe.
 */
#include "hostif/hif/hif_thread.h"

#include "hostif/hif/wal_hif_prio_mgr.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "hostif/pktlog/pktlog.h"
#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/hostdata/platform_ce.h"

#define HIF_POOL_CTX_BYTES 64u
/* The event trace ring asks for a chunk to be sent. */
#define HIF_SIG_TRACE_CHUNK 19u
/* HTT's messages to "WLAN_HIF". */
#define HIF_MSG_HTT_SRING_DONE 62u
#define HIF_MSG_HTT_PEER_EVENT 63u
#define HIF_MSG_HTT_BA_EVENT 70u
#define HIF_MSG_HTT_PREBUILT 149u
#define HIF_MSG_HTT_PEER_MIGRATE 185u

namespace {

/* Lives as long as the image: the pool manager keeps its pools in it. */
void *g_hif_pool_ctx;

uint32_t hif_thread_sig_idle(void *arg)
{
    (void)arg;
    return CMNOS_SIG_RES_CONTINUE;
}

void hif_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

}  // namespace

cmnos_sig_handler_t hif_thread_sig_handler_get(uint32_t bit)
{
    if (bit == HIF_SIG_TRACE_CHUNK)
        return wlan_dbg_trace_send_chunk;
    /* bits 14, 15, 16 and 18: the target-to-host ring channels */
    cmnos_sig_handler_t chan = htt_tgt_chan_hif_sig_handler_get(bit);
    return chan != nullptr ? chan : hif_thread_sig_idle;
}

cmnos_msg_fn_t hif_thread_msg_handler_get(uint32_t msg_id)
{
    switch (msg_id) {
    case WMI_MSG_RETURN_BUF: return cmnos_msg_fn_call(wmi_return_buf_msg);
    case WMI_MSG_EVT_SEND: return cmnos_msg_fn_call(wmi_evt_send_msg);
    case HTC_MSG_CREDIT_ONLY: return cmnos_msg_fn_call(htc_credit_only_msg);
    case HTC_MSG_CTRL_SEND: return cmnos_msg_fn_call(htc_ctrl_send_msg);
    /* HTT's data messages: the framework calls them with the record */
    case HIF_MSG_HTT_SRING_DONE: return cmnos_msg_fn_data(htt_tgt_sring_setup_done_msg);
    case HIF_MSG_HTT_PEER_EVENT: return cmnos_msg_fn_data(htt_tgt_peer_event_msg);
    case HIF_MSG_HTT_BA_EVENT: return cmnos_msg_fn_data(htt_tgt_ba_event_msg);
    case HIF_MSG_HTT_PREBUILT: return cmnos_msg_fn_data(htt_tgt_fwd_prebuilt_msg);
    case HIF_MSG_HTT_PEER_MIGRATE: return cmnos_msg_fn_data(htt_tgt_tx_pri_peer_migrate_msg_handler);
    case HIF_MSG_HTT_STRM_STATS: return cmnos_msg_fn_call(htt_tgt_strm_stats_send_msg);
    case PKTLOG_HIF_MSG: return cmnos_msg_fn_call(pktlog_hif_msg_handler);
    default: return cmnos_msg_fn_call(hif_thread_msg_idle);
    }
}

void hif_thread_start(void)
{
    g_hif_pool_ctx = cmnos_allocram_soc_arena(HIF_POOL_CTX_BYTES);
    htt_tgt_chan_init();
    wal_hif_prio_mgr_init();
    pktlog_init();
}
