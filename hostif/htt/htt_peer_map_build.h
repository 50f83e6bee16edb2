/*
 * The byte layouts of the HTT peer map and unmap messages that every radio
 * image builds the same way (the common layer's part of the peer
 * indications): each writer fills a zeroed message of its size from plain
 * values; the images choose the form by the host's negotiated format and
 * send it.
 *
 *  - map (T2H 3, 12 bytes): word 0 type | vdev << 8 | peer id << 16, bytes
 *    4-9 the MAC address, 10-11 the hardware peer id;
 *  - map v2 (T2H 30, 32 bytes): word 0 and bytes 4-11 as the map; word 3
 *    the AST hash | next hop (bit 16) | AST count (bits 17-23); with a
 *    non-zero count, word 4 the first extra AST index and its flow masks
 *    (four 4-bit fields from bit 16), word 5 the second index with two
 *    bytes (bits 16-23, 24-31), word 6 the third index;
 *  - unmap (T2H 4, 4 bytes): type | vdev << 8 | peer id << 16;
 *  - unmap v2 (T2H 31, 28 bytes): word 0 as the unmap, bytes 4-9 the MAC
 *    address, bit 0 of byte 10 the WDS flag, word 3 a peer word, bytes
 *    16-17 a 16-bit value.
 */
#pragma once

#include <cstdint>

#define HTT_T2H_PEER_MAP_V1 3u
#define HTT_T2H_PEER_UNMAP_V1 4u
#define HTT_T2H_PEER_MAP_V2_FORM 30u
#define HTT_T2H_PEER_UNMAP_V2_FORM 31u
#define HTT_PEER_MAP_BYTES 12u
#define HTT_PEER_MAP_V2_BYTES 32u
#define HTT_PEER_UNMAP_BYTES 4u
#define HTT_PEER_UNMAP_V2_BYTES 28u

struct htt_peer_map_vals {
    uint16_t peer_id;
    uint8_t vdev_id;
    uint8_t mac[6];
    uint16_t hw_peer_id;
    /* the second form only */
    uint16_t ast_hash;
    uint8_t next_hop;  /* bit 0 */
    uint8_t ast_count; /* 0: no extra AST words */
    uint16_t ast_idx[3];
    uint8_t ast_flow[4]; /* 4 bits each */
    uint8_t w5_b2, w5_b3;
};
struct htt_peer_unmap_vals {
    uint16_t peer_id;
    uint8_t vdev_id;
    uint8_t mac[6]; /* the second form only, as are the others */
    uint8_t wds;    /* bit 0 */
    uint32_t word3;
    uint16_t half16;
};

void htt_peer_map_write(uint8_t *m, const htt_peer_map_vals &v);
void htt_peer_map_v2_write(uint8_t *m, const htt_peer_map_vals &v);
void htt_peer_unmap_write(uint8_t *m, const htt_peer_unmap_vals &v);
void htt_peer_unmap_v2_write(uint8_t *m, const htt_peer_unmap_vals &v);
