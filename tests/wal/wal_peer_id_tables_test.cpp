// The tables the firmware keeps by sw_peer_id beside the TQM's, at the
// edges of the id space: a peer on any id the soc can hand out (up to the
// largest maximum id a host's resource configuration may ask for) has its
// own WMM admission record and its own service-class flags, kept apart
// from its neighbours', not a refusal that leaves it without them.
#include <gtest/gtest.h>

#include <cstdint>

#include "wal/sawf.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev_ctrl.h"

namespace wal_peer_id_tables {

TEST(WalPeerIdTables, APeerOnAnIdPastFiveHundredAndElevenKeepsItsAdmissionAndServiceClassFlags)
{
    const uint32_t ids[] = {511, 512, 1023, WAL_PEER_MAX_SW_PEER_ID - 1};
    static wal_peer peer, next;
    for (const uint32_t id : ids) {
        SCOPED_TRACE(id);
        peer.sw_peer_id = (uint16_t)id;
        next.sw_peer_id = (uint16_t)(id - 1);
        wal_wmmac_ctx *ctx = wal_wmmac_ctx_of(&peer);
        ASSERT_NE(ctx, nullptr) << "an admission record for the id";
        ASSERT_NE(ctx, wal_wmmac_ctx_of(&next));
        wal_wmmac_ctx_clear(&peer);
        wal_wmmac_ctx_clear(&next);
        EXPECT_EQ(wal_wmmac_addts(ctx, 2, 1500, 0, 0), 0u);
        EXPECT_EQ(wal_wmmac_ctx_of(&peer)->medium_time[2], 1500u);
        EXPECT_EQ(wal_wmmac_ctx_of(&next)->medium_time[2], 0u);
        wal_wmmac_ctx_clear(&peer);
        EXPECT_EQ(wal_wmmac_ctx_of(&peer)->medium_time[2], 0u);

        sawf_tid_flags_set(id - 1, 3, 0);
        sawf_tid_flags_set(id, 3, 0x15);
        EXPECT_EQ(sawf_tid_flags(id, 3), 0x15u);
        EXPECT_EQ(sawf_tid_flags(id - 1, 3), 0u);
        sawf_tid_flags_set(id, 3, 0);
    }
    /* Past the largest id nothing is kept. */
    peer.sw_peer_id = (uint16_t)WAL_PEER_MAX_SW_PEER_ID;
    EXPECT_EQ(wal_wmmac_ctx_of(&peer), nullptr);
    sawf_tid_flags_set(WAL_PEER_MAX_SW_PEER_ID, 3, 0x15);
    EXPECT_EQ(sawf_tid_flags(WAL_PEER_MAX_SW_PEER_ID, 3), 0u);
}

}  // namespace wal_peer_id_tables
