/*
 * The 32-bit peer-id word of the HTT and ring formats: a peer number packed
 * with the vdev and, for multi-link operation, link and chip fields.  The
 * host picks one of four layouts at initialisation; the transmit and
 * receive paths then read and write the word only through the operations
 * installed here, without knowing the layout.
 */
#pragma once

#include <cstdint>

typedef uint32_t (*htt_peer_id_get_fn)(uint32_t word);
typedef void (*htt_peer_id_set_fn)(uint32_t *word, uint32_t value);

/* The installed operations, one getter and one setter per field.  A field
 * the layout lacks reads 0 and ignores writes. */
struct htt_peer_id_ops {
    htt_peer_id_get_fn peer_get;
    htt_peer_id_set_fn peer_set;
    htt_peer_id_get_fn vdev_get;
    htt_peer_id_set_fn vdev_set;
    htt_peer_id_get_fn ml_get;
    htt_peer_id_set_fn ml_set;
    htt_peer_id_get_fn link_get;
    htt_peer_id_set_fn link_set;
    htt_peer_id_get_fn two_bit_get;
    htt_peer_id_set_fn two_bit_set;
    htt_peer_id_get_fn hw_link_get;
    htt_peer_id_set_fn hw_link_set;
    htt_peer_id_get_fn chip_get;
    htt_peer_id_set_fn chip_set;
};

/* The fixed global slots. */
extern htt_peer_id_ops g_htt_peer_id_ops;
/* Limits set with the layout. */
extern uint32_t g_htt_peer_id_max_peer;   /* 0xFFFF or 0x1FFF */
extern uint32_t g_htt_peer_id_ml_bit;     /* 13 in layouts 1-3, else 0 */
extern uint32_t g_htt_peer_id_ml_mask;    /* 0x2000 in layouts 1-3, else 0 */
extern uint32_t g_htt_peer_id_extra;      /* set to 0 with every layout */

#define HTT_PEER_ID_LAYOUTS 4u

/* Installs layout 0 to 3; any other value changes nothing. */
void htt_tgt_peer_id_layout_set(uint32_t layout);
/* The layout in force (0 until a layout is set). */
uint32_t htt_tgt_peer_id_layout(void);
