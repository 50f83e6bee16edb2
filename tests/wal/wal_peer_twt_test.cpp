/*
 * The TWT state the transmit path keeps of a peer in its queue-cache
 * entry: the TWT pause bit and the in-SP mark, set and cleared in any
 * order, each without touching the other or the entry's other bits (the
 * data-admission bit among them); a peer without an entry changes
 * nothing.  With the pdev's MAC option on, the MAC's command register
 * gets the peer commands as the register log shows them: a pause 5, the
 * in-SP mark 3, the resume of a paused peer 3; without it, nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_model.h"
#include "tests/support/conn_pause_fixture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "whal/whal_hwsch.h"

namespace {

using WalPeerTwt = conn_pause_test::ConnPause;

TEST_F(WalPeerTwt, PauseBitAndInSpMark)
{
    qcache_peer *q = qp(peer);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(pdev->whal, nullptr);
    const uint32_t cmd_reg = (uint32_t)(pdev->whal->regs + WHAL_HWSCH_R_CMD);
    const uint32_t id = peer->sw_peer_id;
    /* The words the MAC's command register receives: code in the high
     * half, the peer id in the low. */
    const uint32_t pause_word = 0x00050000u | id, sp_word = 0x00030000u | id;
    struct row {
        const char *name;
        bool pause_op; /* wal_peer_twt_pause_set, else wal_peer_twt_sp_set */
        uint32_t arg;  /* resume / out-of-SP */
        bool paused, in_sp;
        std::vector<uint32_t> mac_words; /* with the MAC option */
    };
    const std::vector<row> rows = {
        {"outside the SP: paused", true, 0, true, false, {pause_word}},
        {"paused twice stays paused", true, 0, true, false, {pause_word}},
        {"SP start: released", true, 1, false, false, {sp_word}},
        {"SP start: marked in", false, 0, false, true, {sp_word}},
        {"a resume of a peer not paused", true, 1, false, true, {}},
        {"SP end: marked out", false, 1, false, false, {}},
        {"SP end: paused", true, 0, true, false, {pause_word}},
        {"marked in while paused", false, 0, true, true, {sp_word}},
        {"marked out", false, 1, true, false, {}},
        {"released", true, 1, false, false, {sp_word}},
    };
    const uint32_t flags0 = q->qpeer_flags, word0 = q->twt_word;
    const uint32_t mine = QPEER_TWT_PAUSED | QPEER_TWT_IN_SP;
    for (const bool option : {false, true}) {
        wal_pdev_twt_mac_option_set(pdev, option ? 1u : 0u);
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(r.name) + (option ? " (MAC option)" : ""));
            hw_model::write_log_clear();
            if (r.pause_op)
                wal_peer_twt_pause_set(peer, r.arg);
            else
                wal_peer_twt_sp_set(pdev, peer, r.arg);
            EXPECT_EQ((q->twt_word & QPEER_TWT_PAUSED) != 0, r.paused);
            EXPECT_EQ((q->twt_word & QPEER_TWT_IN_SP) != 0, r.in_sp);
            EXPECT_EQ(q->qpeer_flags, flags0) << "the entry's flags, its data admission among them, untouched";
            EXPECT_EQ(q->twt_word & ~mine, word0 & ~mine);
            std::vector<uint32_t> words;
            for (const hw_model::hw_write &w : hw_model::write_log())
                if (w.addr == cmd_reg)
                    words.push_back(w.value);
            EXPECT_EQ(words, option ? r.mac_words : std::vector<uint32_t>{});
            EXPECT_EQ(wal_peer_twt_mac_holds(peer), option && r.paused ? 1u : 0u) << "the MAC holds the peer";
        }
    }
    /* No entry: nothing changes, the MAC hears nothing. */
    hw_model::write_log_clear();
    wal_peer none{};
    none.sw_peer_id = 0xFFFF;
    none.pdev = pdev;
    wal_peer_twt_pause_set(&none, 0);
    EXPECT_EQ(wal_peer_twt_mac_holds(&none), 0u);
    EXPECT_EQ(wal_peer_twt_mac_holds(nullptr), 0u);
    wal_peer_twt_sp_set(pdev, &none, 0);
    wal_peer_twt_pause_set(nullptr, 0);
    wal_peer_twt_sp_set(pdev, nullptr, 0);
    wal_pdev_twt_mac_option_set(nullptr, 1);
    EXPECT_TRUE(hw_model::write_log().empty());
    wal_pdev_twt_mac_option_set(pdev, 0);
}

}  // namespace
