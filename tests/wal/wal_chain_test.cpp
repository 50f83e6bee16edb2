/*
 * Chain masks of a pdev on a soc attached from a configuration, with real
 * WLAN threads for the event delivery: change records (refused ones touch
 * nothing; applied ones run a masks-only channel change, feed rate control
 * and publish event 0x2000 with the read-back masks), the read and mapping
 * logs, rate control's stream count, and the concurrency event ring.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_chain_mgmt.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_channel_change_testing.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_concurrency_testing.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_pdev_testing.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace {

using namespace wal_test;

constexpr uint32_t kBeId = 2, kOwnerId = 1;

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

const char kGetFmt[] = "WAL_DBGID_GET_HW_CHAINMASK  Tx:0x%x Rx:0x%x";
const char kShiftTxFmt[] = "WAL_DBGID_GET_HW_CHAINMASK SHIFTED_RF_CM: Tx:0x%x ";
const char kShiftRxFmt[] = "WAL_DBGID_GET_HW_CHAINMASK SHIFTED_RF_CM: Rx:0x%x ";
const char kSetFmt[] = "WAL_DBGID_SET_HW_CHAINMASK 0x%x 0x%x 0x%x";
const char kRcFmt[] = "SET tx_chain_mask[%d]: new=%d old=%d, pdev=%u";

/* The soc attached with the common counts, and real "WLAN BE" and
 * "WLAN RT0" threads that deliver the pdev events. */
class WalChain : public thr_test::Threads, protected soc_env {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        soc_prepare();
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        ASSERT_NE(pdev->whal, nullptr);

        deliveries_reset();
        cmnos_thread_msg_data_handler_set(WAL_PDEV_EVT_MSG_ID, wal_pdev_event_msg_handler, nullptr);
        def(kBeId, "WLAN BE").main_msgs = 64;
        def(kOwnerId, "WLAN RT0").main_msgs = 64;
        start();
        pdev->owner = cmnos_thread_get_by_id(kOwnerId);

        wal_channel_change_trace_reset();
        wal_rc_pdev_reset();
        wal_concurrency_event_log_reset();
        whal_reset_phy_cmd(pdev->whal, 0x1, 0x1);
    }
    void TearDown() override
    {
        Threads::TearDown();
        soc_restore();
    }
    /* Everything posted to "WLAN BE" before the marker has been handled
     * once the marker arrives, so nothing else came. */
    void expect_no_more_events()
    {
        ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)0xEEu, WAL_PDEV_EVT_ON_BE | 0x10u), 0u);
        wal_pdev_event e = {};
        wal_pdev_notify_event(pdev, &e, 0x10u);
        delivery d = next_delivery();
        EXPECT_EQ(d.arg, 0xEEu) << "unexpected event 0x" << std::hex << d.rec.event_id;
    }
};

wal_channel chan_at(uint16_t mhz)
{
    wal_channel c = {};
    c.mhz = mhz;
    c.band_center_freq1 = mhz;
    return c;
}

/* ---- change records ----------------------------------------------------------------- */

TEST_F(WalChain, ChangeRecordsAreRefusedUntouchedOrAppliedWithReadBackMasks)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)7, WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_CHAINMASK),
              0u);
    const struct {
        const char *name;
        uint8_t change, chan_valid;
        uint16_t mhz;
        uint16_t tx[2], rx[2];
        uint32_t status;
        bool applied;
        uint16_t want_tx, want_rx;
        uint8_t streams;
    } cases[] = {
        {"change without a channel", 1, 0, 5180, {0x3, 0x3}, {0x3, 0x3}, 3, false, 0, 0, 0},
        {"channel without a change", 0, 1, 5180, {0x3, 0x3}, {0x3, 0x3}, 3, false, 0, 0, 0},
        {"nothing asked", 0, 0, 5180, {0x3, 0x3}, {0x3, 0x3}, 0, false, 0, 0, 0},
        {"zero transmit mask for the band", 1, 1, 5180, {0x3, 0x0}, {0x3, 0x3}, 3, false, 0, 0, 0},
        {"zero receive mask for the band", 1, 1, 2412, {0x3, 0x3}, {0x0, 0x3}, 3, false, 0, 0, 0},
        {"5 GHz takes the second band's masks", 1, 1, 5180, {0x1, 0x3}, {0x1, 0x7}, 0, true, 0x3, 0x7, 2},
        {"2.4 GHz takes the first band's masks", 1, 1, 2412, {0x1, 0x3}, {0x5, 0x7}, 0, true, 0x1, 0x5, 1},
        {"wide masks keep 16 bits", 1, 1, 2472, {0x10F, 0x3}, {0x201, 0x7}, 0, true, 0x10F, 0x201, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t changes = wal_channel_change_trace()->count;
        const uint32_t phy_cmds = whal_reset_phy_cmd_count(pdev->whal);
        const uint8_t rc0 = wal_rc_tx_chain_mask(pdev, 0), rc1 = wal_rc_tx_chain_mask(pdev, 1);
        uint16_t hw_tx0 = 0, hw_rx0 = 0;
        whal_get_chainmask(pdev->whal, &hw_tx0, &hw_rx0);

        wal_chainmask_change_rec rec = {};
        rec.change = c.change;
        rec.chan_valid = c.chan_valid;
        rec.chan = chan_at(c.mhz);
        memcpy(rec.tx_chainmask, c.tx, sizeof(rec.tx_chainmask));
        memcpy(rec.rx_chainmask, c.rx, sizeof(rec.rx_chainmask));
        EXPECT_EQ(wal_chainmask_change(pdev, &rec), c.status);

        uint16_t hw_tx = 0, hw_rx = 0;
        whal_get_chainmask(pdev->whal, &hw_tx, &hw_rx);
        if (!c.applied) {
            EXPECT_EQ(wal_channel_change_trace()->count, changes);
            EXPECT_EQ(whal_reset_phy_cmd_count(pdev->whal), phy_cmds);
            EXPECT_EQ(hw_tx, hw_tx0);
            EXPECT_EQ(hw_rx, hw_rx0);
            EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 0), rc0);
            EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 1), rc1);
            continue;
        }
        const wal_chan_change_trace *t = wal_channel_change_trace();
        EXPECT_EQ(t->count, changes + 1);
        EXPECT_EQ(t->last_flags, WAL_CHAN_CHANGE_F_NO_RETUNE);
        EXPECT_EQ(t->last_mac_id, pdev->mac_id);
        EXPECT_EQ(t->last_chan.mhz, c.mhz);
        EXPECT_NE(t->last_req.chainmask_valid, 0u);
        EXPECT_EQ(t->last_req.tx_chainmask, c.want_tx);
        EXPECT_EQ(t->last_req.rx_chainmask, c.want_rx);
        EXPECT_EQ(hw_tx, c.want_tx);
        EXPECT_EQ(hw_rx, c.want_rx);
        /* Rate control's entries 0 and 1 both take the read-back transmit mask. */
        EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 0), (uint8_t)c.want_tx);
        EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 1), (uint8_t)c.want_tx);
        EXPECT_EQ(wal_rc_tx_num_streams(pdev), c.streams);

        delivery d = next_delivery();
        EXPECT_EQ(d.pdev, pdev);
        EXPECT_EQ(d.arg, 7u);
        EXPECT_EQ(d.thread_id, kBeId);
        EXPECT_EQ(d.rec.event_id, WAL_PDEV_EVT_CHAINMASK);
        const uint8_t golden[4] = {(uint8_t)c.want_tx, (uint8_t)(c.want_tx >> 8), (uint8_t)c.want_rx,
                                   (uint8_t)(c.want_rx >> 8)};
        EXPECT_EQ(memcmp(d.rec.payload, golden, sizeof(golden)), 0);
        /* The message carries four payload bytes; the rest of the copy is clear. */
        for (uint32_t i = WAL_CM_EVT_PAYLOAD_BYTES; i < 16; i++)
            EXPECT_EQ(d.rec.payload[i], 0u) << i;
    }
    expect_no_more_events();
}

TEST_F(WalChain, ChangeGoldenEventBytes)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_CHAINMASK),
              0u);
    pdev->cur_chan = chan_at(5500);
    ASSERT_EQ(wal_set_hw_chainmask(pdev, 0x0F0F, 0x0302), 0u);
    delivery d = next_delivery();
    const uint8_t golden[4] = {0x0F, 0x0F, 0x02, 0x03};
    EXPECT_EQ(memcmp(d.rec.payload, golden, 4), 0);
}

TEST_F(WalChain, NoPdevOrRecordIsRefused)
{
    wal_chainmask_change_rec rec = {};
    rec.change = rec.chan_valid = 1;
    rec.tx_chainmask[1] = rec.rx_chainmask[1] = 1;
    EXPECT_EQ(wal_chainmask_change(nullptr, &rec), 3u);
    EXPECT_EQ(wal_chainmask_change(pdev, nullptr), 3u);
    EXPECT_EQ(wal_set_hw_chainmask(nullptr, 1, 1), 3u);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);
}

TEST_F(WalChain, SetHwChainmaskLogsAndAppliesOnTheCurrentChannel)
{
    const struct {
        uint32_t tx, rx, status;
    } cases[] = {
        {0x3, 0x7, 0}, {0x0, 0x7, 3}, {0x3, 0x0, 3}, {0x10003, 0x7, 3}, {0x3, 0x10007, 3},
    };
    pdev->cur_chan = chan_at(2437);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tx);
        SCOPED_TRACE(c.rx);
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t changes = wal_channel_change_trace()->count;
        EXPECT_EQ(wal_set_hw_chainmask(pdev, c.tx, c.rx), c.status);
        auto logs = logs_since(seq, kSetFmt);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], pdev->mac_id);
        EXPECT_EQ(logs[0].args[1], c.tx);
        EXPECT_EQ(logs[0].args[2], c.rx);
        EXPECT_EQ(wal_channel_change_trace()->count, changes + (c.status == 0 ? 1u : 0u));
        if (c.status == 0) {
            EXPECT_EQ(wal_channel_change_trace()->last_chan.mhz, 2437u);
            uint32_t tx = 0, rx = 0;
            wal_get_hw_chainmask(pdev, &tx, &rx);
            EXPECT_EQ(tx, c.tx);
            EXPECT_EQ(rx, c.rx);
        }
    }
}

/* ---- reading and mapping ----------------------------------------------------------------- */

TEST_F(WalChain, GetReadsTheMacAndLogsBothMasks)
{
    whal_reset_phy_cmd(pdev->whal, 0x0B, 0x06);
    const uint32_t seq = wlan_log_mem_written();
    uint32_t tx = 0, rx = 0;
    wal_get_hw_chainmask(pdev, &tx, &rx);
    EXPECT_EQ(tx, 0x0Bu);
    EXPECT_EQ(rx, 0x06u);
    wal_get_hw_chainmask(pdev, &tx, nullptr);   /* the receive output may be omitted */
    auto logs = logs_since(seq, kGetFmt);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].nargs, 2u);
    EXPECT_EQ(logs[0].args[0], 0x0Bu);
    EXPECT_EQ(logs[0].args[1], 0x06u);

    wal_get_hw_chainmask(nullptr, &tx, &rx);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(rx, 0u);
}

TEST_F(WalChain, ShiftedMaskLogsItsDirection)
{
    const struct {
        uint32_t mask, rx;
        const char *fmt;
        const char *other;
    } cases[] = {
        {0x5, 0, kShiftTxFmt, kShiftRxFmt},
        {0x3, 1, kShiftRxFmt, kShiftTxFmt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rx);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_get_shifted_rf_chainmask(pdev, c.mask, c.rx), c.mask);
        auto logs = logs_since(seq, c.fmt);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], c.mask);
        EXPECT_TRUE(logs_since(seq, c.other).empty());
    }
}

/* ---- rate control's masks -------------------------------------------------------------- */

TEST_F(WalChain, RateControlStreamCountFollowsTheSetEntries)
{
    const struct {
        uint32_t bits;
        uint8_t masks[2];
        uint8_t want0, want1, streams;
        uint32_t logs;
    } cases[] = {
        {1, {0x1, 0x0}, 0x1, 0x0, 1, 1},
        {2, {0x0, 0x1}, 0x1, 0x1, 1, 1},   /* two streams asked, one chain */
        {3, {0x3, 0x3}, 0x3, 0x3, 2, 2},
        {3, {0x3, 0x3}, 0x3, 0x3, 2, 0},   /* unchanged: no log */
        {0, {0x7, 0x7}, 0x3, 0x3, 2, 0},   /* no entry selected */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        const uint32_t seq = wlan_log_mem_written();
        wal_rc_set_tx_chainmask(pdev, c.bits, c.masks);
        EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 0), c.want0);
        EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 1), c.want1);
        EXPECT_EQ(wal_rc_tx_num_streams(pdev), c.streams);
        EXPECT_EQ(logs_since(seq, kRcFmt).size(), c.logs);
    }
}

/* ---- concurrency event ring --------------------------------------------------------- */

TEST_F(WalChain, EventLogRecordGoldenBytes)
{
    const uint64_t before = cmnos_time_ms();
    wal_concurrency_event_log(pdev, (const void *)0x11223344u, 0x0102, 0x0304, 0xA5A6A7A8u);
    const uint64_t after = cmnos_time_ms();
    const uint8_t *r = wal_concurrency_event_log_rec(pdev->mac_id, 0);
    ASSERT_NE(r, nullptr);
    const uint8_t golden[16] = {0x00, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11,
                                0x02, 0x01, 0x04, 0x03, 0xA8, 0xA7, 0xA6, 0xA5};
    EXPECT_EQ(memcmp(r, golden, sizeof(golden)), 0);
    EXPECT_GE(get32(r + 16), (uint32_t)before);
    EXPECT_LE(get32(r + 16), (uint32_t)after);
    EXPECT_NE(get32(r + 20), 0u);               /* the caller's return address */
    for (uint32_t i = 24; i < WAL_CONC_EVT_REC_BYTES; i++)
        EXPECT_EQ(r[i], 0u) << i;
    EXPECT_EQ(wal_concurrency_event_log_next(pdev->mac_id), 1u);
    EXPECT_EQ(wal_concurrency_event_log_written(pdev->mac_id), 1u);
}

TEST_F(WalChain, EventLogRingWrapsAndKeepsTheNewest)
{
    wal_vdev vdev = {};
    vdev.pdev = pdev;
    const uint32_t n = WAL_CONC_EVT_LOG_ENTRIES + 3;
    for (uint32_t i = 0; i < n; i++)
        wal_concurrency_event_log_vdev(&vdev, 7, i, 0);
    EXPECT_EQ(wal_concurrency_event_log_next(pdev->mac_id), 3u);
    EXPECT_EQ(wal_concurrency_event_log_written(pdev->mac_id), n);
    /* Slots 0-2 hold the three newest, slot 3 the oldest still kept. */
    for (uint32_t slot = 0; slot < 4; slot++) {
        const uint8_t *r = wal_concurrency_event_log_rec(pdev->mac_id, slot);
        const uint32_t seq = slot < 3 ? WAL_CONC_EVT_LOG_ENTRIES + slot : slot;
        EXPECT_EQ(get32(r), seq) << slot;
        EXPECT_EQ(get32(r + 4), (uint32_t)(uintptr_t)&vdev);
        EXPECT_EQ(r[10] | r[11] << 8, (int)seq) << slot;
    }
    /* Bad inputs are ignored. */
    wal_concurrency_event_log(nullptr, nullptr, 1, 1, 1);
    wal_concurrency_event_log_vdev(nullptr, 1, 1, 1);
    EXPECT_EQ(wal_concurrency_event_log_written(pdev->mac_id), n);
    EXPECT_EQ(wal_concurrency_event_log_rec(WAL_SOC_MAX_PDEVS, 0), nullptr);
    EXPECT_EQ(wal_concurrency_event_log_rec(0, WAL_CONC_EVT_LOG_ENTRIES), nullptr);
}

}  // namespace

/* ---- rate control's masks from the hardware ---------------------------------------- */

TEST_F(WalChain, UpdateFromTheHardwareSetsBothEntriesAndTheStreamCount)
{
    whal_reset_phy_cmd(pdev->whal, 0x3, 0x3);
    wal_pdev_update_chainmask(pdev);
    EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 0), 0x3u);
    EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 1), 0x3u);
    EXPECT_EQ(wal_rc_tx_num_streams(pdev), 2u);
    EXPECT_EQ(wal_pdev_get_tx_chainmask_for_nss(pdev, 0x227), 0x3u); /* HT, two streams */
    EXPECT_EQ(wal_pdev_get_num_chains(pdev), 2u);
}

TEST_F(WalChain, FactoryTestFixedRateReportsBothMasks)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)5, WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_CHAINMASK),
              0u);
    const uint32_t cmds = whal_reset_phy_cmd_count(pdev->whal);
    wal_rc_set_ftm_fixed_rate(pdev, 0x3, 0x7);
    EXPECT_EQ(whal_reset_phy_cmd_count(pdev->whal), cmds + 1);
    EXPECT_EQ(wal_rc_tx_num_streams(pdev), 2u);
    delivery d = next_delivery();
    EXPECT_EQ(d.arg, 5u);
    EXPECT_EQ(d.rec.event_id, WAL_PDEV_EVT_CHAINMASK);
    const uint8_t golden[4] = {0x3, 0, 0x7, 0};
    EXPECT_EQ(memcmp(d.rec.payload, golden, sizeof(golden)), 0);
    expect_no_more_events();
}
