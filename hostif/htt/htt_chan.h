/*
 * HTT ring channels: four single-producer rings through which threads other
 * than "WLAN_HIF" hand already built target-to-host messages to it.
 *
 * A producer thread reserves an entry, points it at its message and commits
 * it; "WLAN_HIF" takes entries while the HTT pipe has room and sends them;
 * the message's send completion releases the entry, and the producer reaps
 * released entries and frees their messages.  A producer sees back-pressure
 * as "channel full".
 *
 * Threads: reserve, commit, reap and the full test run on the channel's
 * producer thread; the HIF signal handler and the release run on
 * "WLAN_HIF".  Nothing here may stop the image: a bad entry is dropped and
 * counted, never dereferenced past its message.
 *
 * Locking rule: none.  Each ring has one writer and one reader; the only
 * state both sides write is inside the ring (its indexes).  The channel's
 * release index, full flag and counters belong to the producer side, except
 * the direct release of channel 3 (no producer signal), which runs on
 * "WLAN_HIF".
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/hif/hif.h"
#include "platform/cmnos/cmnos_thread.h"

struct ring_if;

#define HTT_CHAN_COUNT 4u
#define HTT_CHAN_ENTRY_BYTES 32u
#define HTT_CHAN_ENTRIES 16u
#define HTT_CHAN_NO_SIG 0xFFu
#define HTT_CHAN_HIF_THREAD 0u

/* Entry flags (word 0). */
#define HTT_CHAN_ENTRY_PKTLOG 0x08u      /* owned by the packet log */
/* Taken by "WLAN_HIF" but not sent (an HTT message on a packet-log-only
 * channel, or an entry without a usable message): it is released as soon
 * as every entry in front of it has been released. */
#define HTT_CHAN_ENTRY_UNSENT 0x80000000u

/* Results of the HIF signal handler (the thread framework's codes). */
#define HTT_CHAN_SIG_DONE 0u
#define HTT_CHAN_SIG_AGAIN 2u

/* The 32-byte entry.  Word 1 is the message buffer (its 28-byte prefix
 * first); len counts the prefix too. */
struct htt_chan_entry {
    uint32_t flags;
    hif_nbuf *buf;
    uint16_t len;
    uint8_t rsvd[HTT_CHAN_ENTRY_BYTES - 10];
};
static_assert(sizeof(void *) != 4 || (sizeof(htt_chan_entry) == HTT_CHAN_ENTRY_BYTES &&
                                      offsetof(htt_chan_entry, buf) == 4 && offsetof(htt_chan_entry, len) == 8),
              "channel entry layout");

/* One channel: its fixed configuration, then the producer side's state. */
struct htt_chan {
    uint32_t ring_id;
    uint16_t producer_tid;
    uint32_t pktlog_only;       /* 1: other entries are not sent */
    uint32_t cls;               /* HTT message class of its messages */
    uint16_t entry_size;
    uint16_t entries;
    uint8_t producer_sig;       /* HTT_CHAN_NO_SIG: none */
    uint16_t hif_sig;
    uint32_t full;
    uint32_t full_cnt;
    uint32_t recovered_cnt;
    uint32_t release_idx;       /* next entry whose message is not yet freed */
    ring_if *ring;              /* null before htt_tgt_chan_init */
    /* diagnosis */
    uint32_t sent_cnt;
    uint32_t unsent_cnt;        /* taken by "WLAN_HIF" and not sent */
    uint32_t freed_cnt;         /* messages freed by the reap */
    uint32_t bad_entry_cnt;     /* entries without a usable message */
};

void htt_tgt_chan_init(void);
/* The channel record (null for a channel above 3). */
htt_chan *htt_tgt_chan_get(uint32_t channel);

/* ---- producer thread ------------------------------------------------------------ */

/* The next free entry, zeroed, or null when the channel has none. */
htt_chan_entry *htt_tgt_chan_entry_reserve(uint32_t channel);
/* Publishes one reserved entry and wakes "WLAN_HIF". */
void htt_tgt_chan_entry_commit(uint32_t channel);
/* The full flag, after reclaiming what can be reclaimed. */
uint32_t htt_tgt_chan_is_full(uint32_t channel);
/* Frees the messages of released entries. */
void htt_tgt_chan_reap(uint32_t channel);
/* Producer signal handler (signals 5, 22 and 21): arg is the channel. */
uint32_t htt_tgt_chan_reap_signal(void *arg);

/* ---- "WLAN_HIF" ----------------------------------------------------------------- */

/* HIF signal handler (signals 16, 18, 14 and 15): arg is the channel.
 * HTT_CHAN_SIG_AGAIN while entries wait, HTT_CHAN_SIG_DONE otherwise. */
uint32_t htt_tgt_chan_hif_signal(void *arg);
/* From the completion of a channel message: releases one entry. */
void htt_tgt_chan_release(uint32_t channel);
/* Sends an entry's message on the class of the channel in its queue word;
 * 0 when handed to the send path, -1 for an entry without a usable
 * message (nothing sent). */
int htt_tgt_chan_entry_send(htt_chan_entry *entry);

/* ---- wiring --------------------------------------------------------------------- */

/* Handlers bound to one channel each, for thread tables that register a
 * handler per signal bit without an argument: the "WLAN_HIF" handler of
 * bit 14, 15, 16 or 18, and the producer handler of (thread 4, bit 5),
 * (thread 6, bit 22) or (thread 6, bit 21).  Null for any other pair. */
cmnos_sig_handler_t htt_tgt_chan_hif_sig_handler_get(uint32_t bit);
cmnos_sig_handler_t htt_tgt_chan_reap_sig_handler_get(uint32_t thread_id, uint32_t bit);
