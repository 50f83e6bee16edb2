/*
 * Anchor-link frame-queue migration of a multi-link peer.
 *
 * The multi-link peer control calls tx_send_anchor_link_migrate for the
 * peer of the old anchor link when the anchor moves, on the thread that
 * owns the multi-link peer control.  For every TID of the peer the
 * firmware-owned frames either go back through the completion path (data
 * TIDs of a multi-link frame queue, requeued the normal way) or move to
 * the same TID of the other active link's peer (TID 17: block-ack
 * requests only; TID 31: every frame), control frames with their
 * addresses rewritten for the new link; the scheduler is then triggered
 * for the new TID.
 *
 * Locking: the old peer's TID-list lock is held for the whole walk, each
 * new TID's mutex during its move.  The old TID's main list is protected
 * by its hold count, which sends frames enqueued meanwhile to its held
 * list; the peers' and TIDs' queued counters change by atomic adds.
 */
#pragma once

#include <cstdint>

struct wal_peer;

/* The soc-wide multi-link switch: non-zero makes every TID with a frame
 * queue a multi-link frame queue. */
extern uint32_t g_tx_send_mlo_frameq_all;

/* byte_flags bit of a TID whose frame queue is a multi-link one. */
#define WAL_TID_BF_ML_FRAMEQ 0x20u

void tx_send_anchor_link_migrate(wal_peer *old_peer);
