/*
 * TQM sequences of a multi-link peer: the sync command that tells the TQM
 * of each link which peer the link's queues belong to.
 */
#pragma once

#include <cstdint>

struct wal_ml_peer;
struct wal_pdev;
struct wal_tqm_cmdq;

/* The sync sub-operation and first parameter word of a link's command. */
#define WAL_TQM_MLO_PEER_SYNC_SUBOP 14u
#define WAL_TQM_MLO_PEER_SYNC_PARAM 2u

/* The second parameter word of a link's command: the multi-link peer id
 * (bits 0-11), the link's sw_peer_id (bits 12-25) and the link's valid,
 * active and primary bits (26-28). */
uint32_t wal_tqm_mlo_peer_sync_word(uint32_t ml_peer_id, uint32_t link_sw_peer_id, uint32_t link_word);
/* One sync command per valid link of ml on cmdq (the calling thread's);
 * the number issued, 0 for a peer without a valid primary link.  A command
 * that cannot be issued stops the image. */
uint32_t wal_tqm_mlo_peer_sync(wal_tqm_cmdq *cmdq, const wal_ml_peer *ml, wal_pdev *pdev);
