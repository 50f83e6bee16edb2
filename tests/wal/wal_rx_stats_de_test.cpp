// A frame the duplicate check drops is counted per owner, by bits 14-15
// of its status's halfword at 14, and stamped; a missing status is only
// counted.
#include <gtest/gtest.h>

#include <cstring>

#include "wal/data_rx_reorder.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_testing.h"

namespace {

TEST(WalRxStatsFromDe, CountsEachDroppedFrameByItsOwner)
{
    wal_rx_note_rec_reset();
    data_rx_status st;
    memset(&st, 0, sizeof(st));
    const uint16_t owners[] = {0x0000, 0x4000, 0xC123, 0x4FFF};
    for (uint16_t o : owners) {
        st.thread_hw = o;
        wal_rx_stats_from_de(&st);
    }
    wal_rx_stats_from_de(nullptr);
    const wal_rx_note_rec *r = wal_rx_note_rec_get();
    EXPECT_EQ(r->stats_drops, 5u);
    EXPECT_EQ(r->de_returned[0], 1u);
    EXPECT_EQ(r->de_returned[1], 2u);
    EXPECT_EQ(r->de_returned[2], 0u);
    EXPECT_EQ(r->de_returned[3], 1u);
    wal_rx_note_rec_reset();
}

}  // namespace
