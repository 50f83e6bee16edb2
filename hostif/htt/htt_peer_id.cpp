/*
 * Peer-id word layouts: installs the getters, setters and limits of the
 * layout the host chose.
 *
 * Called once, on the thread that processes the host's initialisation
 * command, before the data paths use the word; the data paths then call
 * the operations from any thread.  Installation takes no lock: it happens
 * before any user runs.
 *
 * Never corrupts a neighbouring field: a setter ORs its value masked to the
 * field's width, and a field the layout lacks reads as 0 and ignores
 * writes (never an operation left over from an earlier layout).
 */
#include "hostif/htt/htt_peer_id.h"

namespace {

template <unsigned Shift, unsigned Width>
uint32_t field_get(uint32_t word)
{
    return (word >> Shift) & ((1u << Width) - 1u);
}

template <unsigned Shift, unsigned Width>
void field_set(uint32_t *word, uint32_t value)
{
    *word |= (value & ((1u << Width) - 1u)) << Shift;
}

uint32_t absent_get(uint32_t)
{
    return 0;
}

void absent_set(uint32_t *, uint32_t) {}

const htt_peer_id_ops layout_ops[HTT_PEER_ID_LAYOUTS] = {
    /* 0: peer 0-15, vdev 16-23 */
    {field_get<0, 16>, field_set<0, 16>, field_get<16, 8>, field_set<16, 8>, absent_get, absent_set, absent_get,
     absent_set, absent_get, absent_set, absent_get, absent_set, absent_get, absent_set},
    /* 1: peer 0-12, flag 13, link 14-15, vdev 16-23, two-bit 24-25, chip 26-28 */
    {field_get<0, 13>, field_set<0, 13>, field_get<16, 8>, field_set<16, 8>, field_get<13, 1>, field_set<13, 1>,
     field_get<14, 2>, field_set<14, 2>, field_get<24, 2>, field_set<24, 2>, absent_get, absent_set,
     field_get<26, 3>, field_set<26, 3>},
    /* 2: peer 0-12, flag 13, vdev 14-21, link 22-25, chip 26-28 */
    {field_get<0, 13>, field_set<0, 13>, field_get<14, 8>, field_set<14, 8>, field_get<13, 1>, field_set<13, 1>,
     field_get<22, 4>, field_set<22, 4>, absent_get, absent_set, absent_get, absent_set, field_get<26, 3>,
     field_set<26, 3>},
    /* 3: peer 0-12, flag 13, vdev 14-21, hardware link 22-25, chip 26-28 */
    {field_get<0, 13>, field_set<0, 13>, field_get<14, 8>, field_set<14, 8>, field_get<13, 1>, field_set<13, 1>,
     absent_get, absent_set, absent_get, absent_set, field_get<22, 4>, field_set<22, 4>, field_get<26, 3>,
     field_set<26, 3>},
};

uint32_t current_layout;

} // namespace

htt_peer_id_ops g_htt_peer_id_ops = layout_ops[0];
uint32_t g_htt_peer_id_max_peer = 0xFFFF;
uint32_t g_htt_peer_id_ml_bit;
uint32_t g_htt_peer_id_ml_mask;
uint32_t g_htt_peer_id_extra;

void htt_tgt_peer_id_layout_set(uint32_t layout)
{
    if (layout >= HTT_PEER_ID_LAYOUTS)
        return;
    g_htt_peer_id_max_peer = layout == 0 ? 0xFFFFu : 0x1FFFu;
    g_htt_peer_id_ml_bit = layout == 0 ? 0 : 13;
    g_htt_peer_id_ml_mask = layout == 0 ? 0 : 0x2000u;
    g_htt_peer_id_extra = 0;
    g_htt_peer_id_ops = layout_ops[layout];
    current_layout = layout;
}

uint32_t htt_tgt_peer_id_layout(void)
{
    return current_layout;
}
