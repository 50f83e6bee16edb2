/*
 * Transmit control: the MAC's transmit side outside the descriptors.  This
 * file holds the per-MAC transmit state that the descriptor fillers read
 * and the two small lookups they call: the descriptor type of a transmit
 * queue entry and the class number of a rate.
 *
 * The state lives in static storage, one record per MAC, zero-initialised
 * except for the second forced-type value (none); the transmit path and the
 * transmit reset write it on their threads, the fillers read it without a
 * lock.  The queue records, EDCA parameters, response entries and the
 * transmit reset of this block are not part of this file.
 */
#pragma once

#include <cstdint>

#define WHAL_XMIT_ID_ENTRIES 32u   /* per value of descriptor id bits 8-12 */
#define WHAL_XMIT_STATE_WORDS 32u  /* words the PHY TLV set-up reads by index */
#define WHAL_XMIT_FORCED_NONE 0xFFu

struct whal_xmit_state {
    uint16_t time_base;                         /* subtracted from a record time (mode code A) */
    uint32_t mode_word;                         /* 1: 0x09D payload word 5 may be 0 */
    uint16_t id_entry[WHAL_XMIT_ID_ENTRIES];    /* 0: 0x09D payload word 2 bit 7 */
    uint32_t word[WHAL_XMIT_STATE_WORDS];       /* read by index through the entries record */
    uint8_t forced_type;                        /* above 3: type in entry bits 19-20; 1-3: forced; 0: by bits 15-16 */
    uint8_t forced_type2;                       /* 0-3: used in place of entry bits 15-16 */
    uint32_t switch_word;                       /* bits 4-11, 20, 21: register-write switches */
    uint16_t setting16;                         /* the 0x08D TLV's source value */
};

/* The state of mac_id, or null for a MAC this image does not drive. */
whal_xmit_state *whal_xmit_state_get(uint32_t mac_id);
/* Back to the start values (transmit detach; tests). */
void whal_xmit_state_reset(uint32_t mac_id);

/* Descriptor type 1 to 3 of a transmit queue entry word; anything else
 * asserts. */
uint32_t whal_xmit_get_desc_type(uint32_t word, uint32_t mac);

struct wal_rate_row;
/* Class number of a rate (packet type, MCS): 0 to 3, 0x103, 0x400, 0x500. */
uint32_t whal_xmit_rate_class(uint32_t pkt_type, uint32_t rate, const wal_rate_row *entry, uint32_t bw);
