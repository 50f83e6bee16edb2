/*
 * Packet log: the sending of records handed over through the HTT ring
 * channels.
 *
 * Called on "WLAN_HIF" only.  Until the record senders exist an entry is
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
