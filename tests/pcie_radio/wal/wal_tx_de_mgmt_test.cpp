// Transmit data-engine management of the PCIe-radio image: the eight TCL
// rules as the chip model's write log sees them (the special rate leaves
// rules 1, 4 and 5 as they were), the sequence number a restore writes
// (from the block-ack bitmap's leading zeros, the start sequence, or the
// last sequence number plus one; wrapping at 4096) and when it needs no
// TQM command, the sync completion's stops and its scheduler trigger, and
// the hook by thread.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "chips/pcie/tcl.h"
#include "hw/hw_model.h"
#include "pcie_radio/wal/wal_tqm_cmd.h"
#include "pcie_radio/wal/wal_tx_de_mgmt.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/pcie_log.h"

namespace {

constexpr uint32_t k_mac = 0x40000000u;

// One peer in slot 0, with software id 0x21 and only TID 3 set, is all a lookup can find. The peer
// table holds a bare pointer to the fixture's tid, so no callback may use it once the fixture is
// gone.
struct PcieTxDe : ::testing::Test {
    wal_tx_tid tid{};
    const uint8_t queue = 0;
    void SetUp() override
    {
        hw_model::reset();
        wal_tqm_reset();
        wal_tx_de_mgmt_reset();
        kora_mutex_init(&tid.lock);
        tid.tid_num = 3;
        wal_tx_peers[0].in_use = 1;
        wal_tx_peers[0].sw_id = 0x21;
        wal_tx_peers[0].tid[3] = &tid;
    }
    void TearDown() override
    {
        wal_tqm_reset();
        wal_tx_de_mgmt_reset();
        hw_model::reset();
    }
};

TEST_F(PcieTxDe, TclRulesAreWrittenInOrderAndTheSpecialRateSkipsThree)
{
    const uint32_t values[TCL_LCE_RULES] = {0x1888E, 0x10806, 0x188B4, 0x1890D, 0xE0043, 0xE0044, 0x200001, 0x400002};
    wal_tx_de_pdev pdev{0, k_mac};
    _wal_tx_tcl_lce_config(&pdev);
    std::vector<hw_model::hw_write> want;
    for (uint32_t i = 0; i < TCL_LCE_RULES; i++)
        want.push_back({k_mac + TCL_LCE_RULE_BASE + 4 * i, values[i]});
    // Comparing the whole log checks the order and also that nothing else was written: eight
    // writes, four bytes apart.
    EXPECT_EQ(hw_model::write_log(), want);

    // A different filler per rule shows which ones were left alone: after the special-rate run
    // rule 4 must still read 0xDEAD0004. The log is cleared after the pokes, so that only the
    // second run is counted.
    for (uint32_t i = 0; i < TCL_LCE_RULES; i++)
        hw_model::poke(k_mac + TCL_LCE_RULE(i), 0xDEAD0000u + i);
    hw_model::write_log_clear();
    const uint32_t from = pcie_log::mark();
    pdev.special_rate = 1;
    _wal_tx_tcl_lce_config(&pdev);
    std::vector<uint32_t> skipped;
    for (const auto &r :
         pcie_log::find(from, "_wal_tx_tcl_lce_config  TCL Special rate skip LCE programming for rule %d"))
        skipped.push_back(r.args[0]);
    EXPECT_EQ(skipped, (std::vector<uint32_t>{1, 4, 5}));
    for (uint32_t i = 0; i < TCL_LCE_RULES; i++) {
        const bool skip = i == 1 || i == 4 || i == 5;
        EXPECT_EQ(hw_model::peek(k_mac + TCL_LCE_RULE(i)), skip ? 0xDEAD0000u + i : values[i]) << i;
        // The value alone would not reveal a skipped rule being written back unchanged; the number
        // of writes does.
        EXPECT_EQ(hw_write_log::writes_to(k_mac + TCL_LCE_RULE(i)).size(), skip ? 0u : 1u) << i;
    }
}

TEST_F(PcieTxDe, RestoreWritesTheNumberBeforeTheNextOne)
{
    struct rcase {
        const char *what;
        bool record;
        uint64_t bitmap;
        uint32_t start, last, restored;
    };
    // The number written is the next one minus 1, modulo 4096. Bit 9 alone has 54 leading zeros,
    // so the next is 100 + 64 - 54 = 110 and 109 is written; the full bitmap gives 4090 + 64 - 1 =
    // 4153, which wraps to 57.
    const rcase cases[] = {
        {"bitmap: start + 64 - leading zeros", true, 0x1ull << 9, 100, 0, 100 + 64 - 54 - 1},
        {"full bitmap", true, ~0ull, 4090, 0, (4090 + 64 - 1) % 4096},
        {"empty bitmap: the start", true, 0, 200, 0, 199},
        {"empty bitmap at 0 wraps", true, 0, 0, 5, 4095},
        {"no record: last + 1", false, 0, 0, 77, 77},
        {"no record at 4095: 0 - 1 wraps", false, 0, 0, 4095, 4095},
    };
    for (const rcase &c : cases) {
        SCOPED_TRACE(c.what);
        wal_tqm_reset();
        wal_tx_last_mpdu last{c.bitmap, c.start};
        // Points into this pass of the loop, so each row must set it again. The final rows have no
        // record and leave it null for the call after the loop.
        tid.last_mpdu = c.record ? &last : nullptr;
        tid.mpdu_last_seq = c.last;
        // Needed for the trigger expected at the end of the row: a sync that finds neither queued
        // MSDUs nor a tickle triggers nothing.
        tid.queued_msdus = 1;
        wal_tx_de_pdev pdev{};
        wal_tx_de_restore_sn(&pdev, &tid, 0x21, &queue);
        // The number appears twice, low byte first, at bytes 6 and 14: 109 is 6D 00 and 4095 is FF
        // 0F.
        uint8_t want[16] = {1,
                            0,
                            0,
                            0,
                            0,
                            0,
                            static_cast<uint8_t>(c.restored),
                            static_cast<uint8_t>(c.restored >> 8),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            static_cast<uint8_t>(c.restored),
                            static_cast<uint8_t>(c.restored >> 8)};
        // Checked before the skip is considered, because the command bytes are built even when no
        // command is sent.
        EXPECT_EQ(memcmp(wal_tx_de_sn_cmd, want, 16), 0);
        // True just for the two rows without a record, where last + 1 - 1 gives back the last
        // number and TQM has nothing to change.
        const bool skip = c.last == c.restored;
        EXPECT_EQ(wal_tqm.cmds, skip ? 0u : 1u);
        EXPECT_EQ(wal_tqm.heads, skip ? 0u : 1u);
        if (!skip) {
            EXPECT_EQ(wal_tqm.cmd[0].kind, WAL_TQM_CMD_SSN);
            // Peer in the upper half and TID in the lower, 0x00210003 here; the sync callback
            // takes its peer and TID in the same layout.
            EXPECT_EQ(wal_tqm.cmd[0].id_word, 0x21u << 16 | 3u);
            EXPECT_EQ(memcmp(wal_tqm.head, want, 16), 0);
            // The scheduler must not be triggered while the command is outstanding; the sync runs
            // from its completion on the next line.
            EXPECT_EQ(wal_tqm.triggers, 0u);
            wal_tqm_cmd_complete(0);
        }
        // The sync ran (at once when skipped, at the completion otherwise).
        EXPECT_EQ(wal_tqm.triggers, 1u);
    }
    wal_tqm_reset();
    // Without a queue the restore does nothing at all: no command, no head and no trigger.
    wal_tx_de_restore_sn(nullptr, &tid, 0x21, nullptr);
    EXPECT_EQ(wal_tqm.cmds + wal_tqm.heads + wal_tqm.triggers, 0u);
}

TEST_F(PcieTxDe, SyncStopsForDeletedPausedOrMissingAndElseTriggers)
{
    struct scase {
        const char *what;
        uint32_t peer, tidn, deleting, pause, queued, tickle;
        bool trigger;
        uint32_t stats;
    };
    // A sync that reaches its TID triggers for queued MSDUs or a pending tickle. The statistics
    // update depends on the queue alone: it happens whenever nothing is queued, even if the tickle
    // then triggers.
    const scase cases[] = {
        {"queued MSDUs", 0x21, 3, 0, 0, 2, 0, true, 0},
        {"tickle pending", 0x21, 3, 0, 0, 0, 1, true, 1},
        {"nothing queued", 0x21, 3, 0, 0, 0, 0, false, 1},
        {"peer being deleted", 0x21, 3, 1, 0, 2, 0, false, 0},
        {"TID paused", 0x21, 3, 0, 0x8, 2, 0, false, 0},
        {"TID missing", 0x21, 4, 0, 0, 2, 0, false, 0},
        {"unknown peer", 0x22, 3, 0, 0, 2, 0, false, 0},
    };
    for (const scase &c : cases) {
        SCOPED_TRACE(c.what);
        wal_tqm_reset();
        wal_tx_peers[0].deleting = c.deleting;
        wal_tx_peers[0].pause_mask = c.pause;
        tid.queued_msdus = c.queued;
        // Set before each call so that the last check of the row can tell a sync that stopped
        // early, which leaves the flag, from one that ran.
        tid.flags1 = WAL_TID_F1_FLUSHING;
        tid.flags2 = c.tickle ? WAL_TID_F2_TICKLE : 0;
        tid.msdu_stats_updates = 0;
        int pending = 0;
        tid.pending_buf = &pending;
        const uint32_t from = pcie_log::mark();
        wal_tx_de_ssn_sync_cb(nullptr, 0, c.peer << 16 | c.tidn, nullptr);
        // A sync that reaches its TID returns the pending buffer once.
        const bool reached = !c.deleting && !c.pause && c.tidn == 3 && c.peer == 0x21;
        EXPECT_EQ(wal_tqm.bufs_freed, reached ? 1u : 0u);
        EXPECT_EQ(tid.pending_buf, reached ? nullptr : &pending);
        if (reached)
            EXPECT_EQ(wal_tqm.buf_freed, &pending);
        // Rows that stop early still hold the address of this row's local, which must not outlive
        // it.
        tid.pending_buf = nullptr;
        EXPECT_EQ(wal_tqm.triggers, c.trigger ? 1u : 0u);
        EXPECT_EQ(tid.msdu_stats_updates, c.stats);
        const auto logs = pcie_log::find(from, "TQM SSN sync cb tickle, peer=%u, tid=%u, tickle=%u");
        ASSERT_EQ(logs.size(), c.trigger ? 1u : 0u);
        if (c.trigger) {
            EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0x21, 3, c.tickle ? WAL_TID_F2_TICKLE : 0u}));
            EXPECT_EQ(wal_tqm.trigger[0], 0x21u);
            EXPECT_EQ(wal_tqm.trigger[1], 3u);
            // The tickle is used up by the trigger it causes, so one request cannot trigger twice.
            EXPECT_EQ(tid.flags2 & WAL_TID_F2_TICKLE, 0u);
        }
        const bool ran = !c.deleting && !c.pause && c.tidn == 3 && c.peer == 0x21;
        // A sync that ran replaces the flushing flag with the synced one, even when nothing was
        // queued and no trigger followed.
        EXPECT_EQ(tid.flags1, ran ? WAL_TID_F1_SYNCED : WAL_TID_F1_FLUSHING);
    }
}

/* Without a pending buffer a sync returns none. */
TEST_F(PcieTxDe, SyncWithoutAPendingBufferReturnsNone)
{
    wal_tqm_reset();
    tid.pending_buf = nullptr;
    // Gives the sync a reason to trigger, which shows that a missing buffer does not end it early.
    tid.queued_msdus = 1;
    wal_tx_de_ssn_sync_cb(nullptr, 0, 0x21u << 16 | 3, nullptr);
    EXPECT_EQ(wal_tqm.bufs_freed, 0u);
    EXPECT_EQ(wal_tqm.triggers, 1u);
    tid.queued_msdus = 0;
}

TEST_F(PcieTxDe, HookRunsByThread)
{
    struct hcase {
        uint32_t thread;
        uint64_t value;
        uint32_t mon_clears, mon_cmds, de_values;
    };
    const uint32_t outside = CMNOS_THREAD_ID_NONE; /* not on a cmnos thread */
    // Thread 6 clears the monitor state for any value but sends a command only for a non-zero one;
    // thread 4 passes the value to the data engine. Elsewhere only the common status step runs.
    const hcase cases[] = {{6, 5, 1, 1, 0}, {6, 0, 1, 0, 0}, {4, 5, 0, 0, 1}, {2, 5, 0, 0, 0}, {outside, 5, 0, 0, 0}};
    for (const hcase &c : cases) {
        SCOPED_TRACE(c.thread * 10 + c.value);
        wal_tqm_reset();
        // Holds the borrowed thread identity for one row only; the last row relies on it being
        // gone, as it expects no cmnos thread.
        std::optional<htc_rig::thread_as> t;
        if (c.thread != outside)
            t.emplace(c.thread);
        ASSERT_EQ(cmnos_thread_get_current_id(), c.thread);
        wal_tx_frame f{9, 1};
        wal_tx_de_thread_hook(nullptr, c.value, &f);
        EXPECT_EQ(wal_tqm.status_common, 1u);
        EXPECT_EQ(wal_tqm.status_value, c.value);
        EXPECT_EQ(wal_tqm.mon_clears, c.mon_clears);
        EXPECT_EQ(wal_tqm.cmds, c.mon_cmds);
        if (c.mon_cmds) {
            EXPECT_EQ(wal_tqm.cmd[0].kind, WAL_TQM_CMD_MON);
            EXPECT_EQ(wal_tqm.cmd[0].id_word, 9u);
            // The command carries the frame's address, not a copy, so the frame has to live until
            // the completion below has run.
            EXPECT_EQ(wal_tqm.cmd[0].ctx, &f);
            // The command's completion runs the kind-5 completion for the frame.
            EXPECT_EQ(wal_tqm.mon_done, 0u);
            wal_tqm_cmd_complete(3);
            EXPECT_EQ(wal_tqm.mon_done, 1u);
            EXPECT_EQ(wal_tqm.mon_done_frame, &f);
            EXPECT_EQ(wal_tqm.mon_done_status, 3u);
        }
        EXPECT_EQ(wal_tqm.de_values, c.de_values);
    }
}

}  // namespace
