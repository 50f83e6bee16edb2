// A WBM release entry through the chip's named fields: a firmware buffer
// that asks to be returned comes back on ring 13 from the WBM model with
// its words less the return bit, matched against the entry's bytes written
// out by hand (the buffer address, then word 1: address bits 32-39 in bits
// 0-7, the return buffer manager in 8-11 with the return bit 10, the cookie
// in 12-24, the link in 25-27 and the kind in 28-31), and the firmware's
// accessors read the same fields back.  A host frame's release from WBM,
// every word 2-7 filled, goes to the host as the bytes written out by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hw_srng.h"
#include "hw/hw_wbm.h"
#include "tests/support/wal_tx_de_fixture.h"
#include "wal/wal_tx_de.h"
#include "whal/whal_sring.h"

using namespace wal_tx_de_test;

namespace {

class TxDeWbmFields : public TxDeTest {};

TEST_F(TxDeWbmFields, AReturnedBufferComesBackWithItsWordsLessTheReturnBit)
{
    hw_wbm::hold_fw_returns(false);
    /* Kind 15 (a probe), link 5, cookie 0xABC, manager 0x5 (bit 10 set),
     * address bits 32-39 0x3F. */
    const uint32_t queued[2] = {0x12345678u, 0xFAABC53Fu};
    ASSERT_TRUE(hw_wbm::fw_buffer_queued(queued));
    const auto *e = static_cast<const uint32_t *>(whal_sring_reap_next(WAL_TX_DE_RING_WBM2FW));
    ASSERT_NE(e, nullptr);
    const uint8_t want[32] = {0x78, 0x56, 0x34, 0x12, 0x3F, 0xC1, 0xAB, 0xFA};
    EXPECT_EQ(memcmp(e, want, sizeof(want)), 0);
    EXPECT_EQ(WAL_TX_DE_WBM_KIND(e), 15u);
    EXPECT_EQ(WAL_TX_DE_WBM_LINK(e), 5u);
    EXPECT_EQ(WAL_TX_DE_WBM_COOKIE(e), 0xABCu);
    EXPECT_EQ(WAL_TX_DE_WBM_RBM(e), 0x1u);
    whal_sring_access_end(WAL_TX_DE_RING_WBM2FW, 1);

    /* A buffer without the return bit, or of a kind that does not come
     * back, is not the model's to return. */
    const uint32_t kept[2] = {0x12345678u, 0xFAABC13Fu};
    EXPECT_FALSE(hw_wbm::fw_buffer_queued(kept));
    const uint32_t host[2] = {0x12345678u, 0x1AABC53Fu};
    EXPECT_FALSE(hw_wbm::fw_buffer_queued(host));
}

TEST_F(TxDeWbmFields, AHostFramesReleaseReachesTheHostAsItsBytes)
{
    hw_srng::hold(WBM_FW_GROUP, false);
    releases();
    /* Kind 1 (a host frame), cookie 0x55; word 2: source 5, bits 6-8 and
     * 20 set, reason 6; word 3 all ones; word 4 and 5 are not passed on;
     * word 6 the link 3; word 7: peer 0x4321, TID 5 and bits above. */
    const uint32_t from_wbm[8] = {
        0x00009200u, 0x10055000u, 0x0010C1C5u, 0xFFFFFFFFu, 0xDEADBEEFu, 0xFFFFFFFFu, 0x00000003u, 0xFFF54321u};
    ASSERT_EQ(hw_wbm::release_to_fw(from_wbm, 1), 1u);
    EXPECT_EQ(wal_tx_de_wbm2fw_handler(nullptr), WAL_TX_DE_OK);
    const std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    uint8_t got[32];
    memcpy(got, rs[0].data(), sizeof(got));
    /* Word 2: source 2 (the firmware), bits 6-8 clear, bit 20 kept, the
     * reason a drop (action 1 in bits 13-15); word 3 WBM's bits 19-25 and
     * code 0x19; word 5 the peer and TID with bit 28; word 6 as given. */
    const uint8_t want[32] = {0x00, 0x92, 0x00, 0x00, 0x00, 0x50, 0x05, 0x10, 0x02, 0x20, 0x10,
                              0x00, 0x19, 0x00, 0xF8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x21, 0x43,
                              0x05, 0x10, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(got, want, sizeof(want)), 0);
}

}  // namespace
