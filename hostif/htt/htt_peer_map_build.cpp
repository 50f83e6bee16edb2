/*
 * The HTT peer map and unmap layouts of the common layer (see
 * htt_peer_map_build.h).  The writers run on the thread that sends the
 * indication and touch only the message they are given.
 */
#include "hostif/htt/htt_peer_map_build.h"

#include <cstring>

#include "types/le_bytes.h"

using le::wr32;

namespace {

uint32_t word0(uint32_t type, uint32_t vdev, uint32_t peer) { return type | vdev << 8 | peer << 16; }

void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

}  // namespace

void htt_peer_map_write(uint8_t *m, const htt_peer_map_vals &v)
{
    memset(m, 0, HTT_PEER_MAP_BYTES);
    wr32(m, word0(HTT_T2H_PEER_MAP_V1, v.vdev_id, v.peer_id));
    memcpy(m + 4, v.mac, 6);
    put16(m + 10, v.hw_peer_id);
}

void htt_peer_map_v2_write(uint8_t *m, const htt_peer_map_vals &v)
{
    memset(m, 0, HTT_PEER_MAP_V2_BYTES);
    wr32(m, word0(HTT_T2H_PEER_MAP_V2_FORM, v.vdev_id, v.peer_id));
    memcpy(m + 4, v.mac, 6);
    put16(m + 10, v.hw_peer_id);
    wr32(m + 12, v.ast_hash | (uint32_t)(v.next_hop & 1u) << 16 | (uint32_t)v.ast_count << 17);
    if (v.ast_count == 0)
        return;
    wr32(m + 16,
         v.ast_idx[0] | (uint32_t)(v.ast_flow[0] & 0xFu) << 16 | (uint32_t)(v.ast_flow[1] & 0xFu) << 20 |
             (uint32_t)(v.ast_flow[2] & 0xFu) << 24 | (uint32_t)(v.ast_flow[3] & 0xFu) << 28);
    wr32(m + 20, v.ast_idx[1] | (uint32_t)v.w5_b2 << 16 | (uint32_t)v.w5_b3 << 24);
    wr32(m + 24, v.ast_idx[2]);
}

void htt_peer_unmap_write(uint8_t *m, const htt_peer_unmap_vals &v)
{
    memset(m, 0, HTT_PEER_UNMAP_BYTES);
    wr32(m, word0(HTT_T2H_PEER_UNMAP_V1, v.vdev_id, v.peer_id));
}

void htt_peer_unmap_v2_write(uint8_t *m, const htt_peer_unmap_vals &v)
{
    memset(m, 0, HTT_PEER_UNMAP_V2_BYTES);
    wr32(m, word0(HTT_T2H_PEER_UNMAP_V2_FORM, v.vdev_id, v.peer_id));
    memcpy(m + 4, v.mac, 6);
    m[10] = (uint8_t)(v.wds & 1u);
    wr32(m + 12, v.word3);
    put16(m + 16, v.half16);
}
