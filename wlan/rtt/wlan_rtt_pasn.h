/*
 * Ranging (RTT): secured 802.11az ranging's secure-LTF keys.
 *
 * From a peer's LTF key seed (kept by the host in the vdev's key-seed
 * table) and a 48-bit secure-LTF counter the firmware derives 34 bytes
 * with the 802.11 key derivation function over HMAC-SHA-256: a 16-bit
 * SAC (bytes 0-1, little-endian) and two 16-byte LTF keys (bytes 2-17,
 * 18-33).  The derived bytes exist only in the caller's buffers and are
 * never logged.  Runs on "WLAN BE"; no lock.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;

#define RTT_SEC_LTF_KEY_BUF 34u
#define RTT_SEC_LTF_KEY_LEN 16u
#define RTT_SEC_LTF_REC_BYTES 32u
#define RTT_SEC_LTF_COUNTER_MASK 0xFFFFFFFFFFFFull
/* The most counters the next-counter derivation tries before it gives up. */
#define RTT_SEC_LTF_NEXT_TRIES 16u

/* The 34 bytes of seed and the 48-bit counter into out: the SAC, or 0
 * with out zeroed for a missing seed. */
uint32_t rtt_11az_sec_ltf_derive(const uint8_t *seed, uint32_t seed_len, uint64_t counter,
                                 uint8_t out[RTT_SEC_LTF_KEY_BUF]);
/* The same from the vdev's key-seed table for the peer (a missing seed is
 * logged as "sec_ltf_key_seed_len is 0" and derives from an empty key);
 * returns the SAC. */
uint32_t wlan_rtt_11az_get_ista_rsta_tlf_keys(wlan_vdev *vdev, wlan_peer *peer, uint32_t ctr_lo, uint32_t ctr_hi16,
                                              uint8_t out[RTT_SEC_LTF_KEY_BUF]);
/* From *counter on: the counter is incremented and the keys derived again
 * until the SAC is nonzero; *counter, *sac and out are the result.  0, or
 * -1 when RTT_SEC_LTF_NEXT_TRIES counters in a row give SAC 0. */
int32_t wlan_rtt_11az_next_sec_ltf_counter(wlan_vdev *vdev, wlan_peer *peer, uint64_t *counter, uint16_t *sac,
                                           uint8_t out[RTT_SEC_LTF_KEY_BUF]);
/* The two 32-byte key records: {key, station address, counter (6 bytes,
 * big-endian), 4 zero bytes}, key bytes 2-17 with the ISTA address in
 * rec1 and 18-33 with the RSTA address in rec2, each 16-byte half stored
 * in reverse byte order. */
void wlan_rtt_11az_build_sec_ltf_records(uint8_t rec1[RTT_SEC_LTF_REC_BYTES], const uint8_t ista[6],
                                         uint8_t rec2[RTT_SEC_LTF_REC_BYTES], const uint8_t rsta[6],
                                         const uint8_t counter_be[6], const uint8_t keys[RTT_SEC_LTF_KEY_BUF]);
