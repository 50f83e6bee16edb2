/*
 * Packet log: the sending of records handed over through the HTT ring
 * channels.
 *
 * Called on "WLAN_HIF" only (the PPDU buffers and the state on "WLAN
 * TAC0", which counts without a lock: it is the only writer).  Until the record senders exist an entry is
 * counted and its channel entry released at once: no completion would
 * ever come for it, and a channel whose entries are never released stops
 * its producer for good.
 *
 * Locking rule: none; one thread.
 */
#include "hostif/pktlog/pktlog.h"

#include "hostif/htt/htt_chan.h"

namespace {
uint32_t g_pktlog_ring_dropped;
pktlog_state g_pktlog_state;
}

void pktlog_htt_ring_entry_send(htt_chan_entry *entry, uint32_t channel)
{
    if (entry == nullptr)
        return;
    g_pktlog_ring_dropped++;
    htt_tgt_chan_release(channel);
}

uint32_t pktlog_ring_entries_dropped(void)
{
    return g_pktlog_ring_dropped;
}

pktlog_state *pktlog_state_get(void) { return &g_pktlog_state; }

bool pktlog_pdev_enabled(uint32_t mac_id)
{
    return mac_id < 32 && (g_pktlog_state.pdev_mask & (1u << mac_id)) != 0 && g_pktlog_state.ready != 0;
}

void pktlog_ppdu_buffer_post(const void *buf, uint32_t id, uint32_t pdev_id, uint32_t type)
{
    pktlog_state &s = g_pktlog_state;
    s.ppdu_posts++;
    s.last_buf = buf;
    s.last_id = id;
    s.last_pdev = pdev_id;
    s.last_type = type;
}
