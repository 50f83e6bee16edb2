/*
 * The TWT state the transmit path keeps of a peer in its queue-cache
 * entry: the TWT pause bit and the in-SP mark, set and cleared in any
 * order, each without touching the other or the entry's other bits; a
 * peer without an entry changes nothing.
 */
#include <gtest/gtest.h>

#include "tests/support/conn_pause_fixture.h"
#include "wal/wal_peer.h"

namespace {

using WalPeerTwt = conn_pause_test::ConnPause;

TEST_F(WalPeerTwt, PauseBitAndInSpMark)
{
    qcache_peer *q = qp(peer);
    ASSERT_NE(q, nullptr);
    const uint32_t flags0 = q->qpeer_flags, word0 = q->twt_word;
    struct row {
        const char *name;
        bool pause_op; /* wal_peer_twt_pause_set, else wal_peer_twt_sp_set */
        uint32_t arg;  /* resume / out-of-SP */
        bool paused, in_sp;
    };
    const row rows[] = {
        {"outside the SP: paused", true, 0, true, false},
        {"paused twice stays paused", true, 0, true, false},
        {"SP start: marked in", false, 0, true, true},
        {"SP start: released", true, 1, false, true},
        {"SP end: marked out", false, 1, false, false},
        {"SP end: paused", true, 0, true, false},
        {"released", true, 1, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.pause_op)
            wal_peer_twt_pause_set(peer, r.arg);
        else
            wal_peer_twt_sp_set(pdev, peer, r.arg);
        EXPECT_EQ((q->twt_word & QPEER_TWT_PAUSED) != 0, r.paused);
        EXPECT_EQ((q->qpeer_flags & QPEER_F_TWT_IN_SP) != 0, r.in_sp);
        EXPECT_EQ(q->qpeer_flags & ~QPEER_F_TWT_IN_SP, flags0 & ~QPEER_F_TWT_IN_SP) << "other flags untouched";
        EXPECT_EQ(q->twt_word & ~QPEER_TWT_PAUSED, word0 & ~QPEER_TWT_PAUSED);
    }
    wal_peer none{};
    none.sw_peer_id = 0xFFFF;
    wal_peer_twt_pause_set(&none, 0);
    wal_peer_twt_sp_set(pdev, &none, 0);
    wal_peer_twt_pause_set(nullptr, 0);
    wal_peer_twt_sp_set(pdev, nullptr, 0);
}

}  // namespace
