/*
 * The statistics processor, the control-path statistics and the thermal
 * commands driven as the device command handler drives them: commands are
 * parsed by the WMI parser and handed to the device table's handler on a
 * device of four vdevs; every event is caught and decoded by the host
 * peer's decoders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/wmi_host_stats.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/mac_chan_counters.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_thermal.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_stats_testing.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_thermal_mgr.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_wmi_ctrl_path_stats.h"
#include "wlan/wlan_wmi_ctrl_path_stats_testing.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

// Fixture for the device's statistics commands. A test sets values in the statistics source, the
// vdevs or the pdev, sends a request through run(), which parses it and hands it to the device
// handler, and then decodes the events the environment caught. Caught events pile up over a test
// until complete_all() empties them, so a test that sends several requests either calls it in
// between or expects the running total.
class Stats : public WlanDevTest<4> {
protected:
    // The parser writes its entries here while a test runs. The table is a member, so it dies with
    // the fixture, and TearDown has to take it back from the parser first.
    wmi_parsed_ent tbl_[WMI_TLV_PARSED_CAPACITY]{};
    uint32_t seq_ = 0;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        wmi_tlv_parsed_tbl_set(tbl_, WMI_TLV_PARSED_CAPACITY);
        wlan_stats_init(dev_);
        wlan_cp_stats_init(dev_);
        // The mark is taken last, after both inits, so that logged() does not count lines written
        // during set-up.
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        wlan_stats_reset();
        wlan_cp_stats_reset();
        wmi_tlv_parsed_tbl_set(nullptr, 0);
        WlanDevTest::TearDown();
    }
    // False means that the parser refused the command or left no entries. True says only that the
    // command reached the handler: a request the handler turns down still returns true, so tests
    // look at events, result codes or logs for the outcome.
    bool run(uint32_t cmd_id, std::vector<uint8_t> tlvs)
    {
        // The command's length has to be read before the resize, because the parser takes it apart
        // from the size of the buffer. The 2048 added bytes are zero and do not count as part of
        // the command. The vector is passed by value, so it can grow here without changing the
        // caller's copy, and it lives until the handler has returned.
        const uint32_t len = (uint32_t)tlvs.size();
        tlvs.resize(len + 2048);
        wmi_parsed_ent *out = nullptr;
        if (wmi_tlv_parse_cmd(tlvs.data(), len, (uint32_t)tlvs.size(), cmd_id, &out) != 0 || out == nullptr)
            return false;
        wlan_pdev_wmi_dispatch(nullptr, cmd_id, out, len);
        return true;
    }
    bool stats(const host::wmi_stats_req &r)
    {
        return run(host::WMI_HOST_CMD_REQUEST_STATS, host::wmi_stats_req_tlvs(r));
    }
    // Decodes the statistics events caught so far, in the order they were sent. A payload that
    // does not decode, or one longer than 372 bytes, fails the test here, so the size limit is
    // checked in every test that reads its reports this way.
    std::vector<host::wmi_stats_report> reports()
    {
        std::vector<host::wmi_stats_report> out;
        for (const sent_evt &e : events(host::WMI_HOST_EVT_STATS)) {
            host::wmi_stats_report r;
            std::string why;
            const bytes p = e.payload();
            EXPECT_TRUE(host::wmi_stats_report_decode(p.data(), p.size(), r, &why)) << why;
            EXPECT_LE(p.size(), 372u);
            out.push_back(r);
        }
        return out;
    }
    // Counts log records by their format text, not by their arguments, from the fixture's mark
    // onwards. The count never starts over within a test, which is why loops take a "before" value
    // and expect one more.
    uint32_t logged(const std::string &fmt) const { return (uint32_t)logs_since(seq_, fmt).size(); }
    /* A reader: the 0x16001 device record's first three words. */
    std::vector<uint32_t> read_device()
    {
        // Empties the events of earlier requests, so that exactly one report is expected below.
        // Without this a second call in the same test would find two reports and return an empty
        // vector.
        complete_all();
        host::wmi_stats_req r;
        r.bitmap = 1u << 2;
        EXPECT_TRUE(stats(r));
        const auto rs = reports();
        // An empty vector stands for a wrong number of reports or device records. It compares
        // unequal to any expected triple, so the caller fails without an index past the end.
        if (rs.size() != 1 || rs[0].devs.size() != 1)
            return {};
        const std::vector<uint32_t> &d = rs[0].devs[0];
        return {d[0], d[1], d[2]};
    }
    // The device's own totals in 64 bits, in the order busy, transmit, own-BSS receive. The report
    // carries just their low 32 bits, so a test for lost wraps has to look here.
    std::vector<uint64_t> counters() const
    {
        return {pdev_->cca.counters[WLAN_PDEV_CCA_BUSY],
                pdev_->cca.counters[WLAN_PDEV_CCA_TX],
                pdev_->cca.counters[WLAN_PDEV_CCA_RX_BSS]};
    }
    static std::vector<uint32_t> low_words(const std::vector<uint64_t> &c)
    {
        return {(uint32_t)c[0], (uint32_t)c[1], (uint32_t)c[2]};
    }
    // Creates an access-point vdev and marks it up by hand, without going through a start. Both
    // the state bit and is_up are set, so the vdev counts as active in the reports; one that is
    // merely created reports 255 for its signal values.
    wlan_vdev *up_vdev(uint32_t id)
    {
        wlan_vdev *v = created(id, WLAN_IC_OPMODE_AP);
        v->vdev_state |= WLAN_VDEV_STATE_UP;
        v->is_up = 1;
        return v;
    }
};

TEST_F(Stats, TwoFullVdevsSplitOverEventsAndTheLastIsMarked)
{
    up_vdev(0);
    // Created but never brought up, so its record is sent with the inactive values and takes the
    // same room as that of vdev 0.
    created(2, WLAN_IC_OPMODE_STA);
    host::wmi_stats_req r;
    r.bitmap = 1u << 3 | 1u << 2;
    ASSERT_TRUE(stats(r));
    const auto rs = reports();
    /* 240 + 164 bytes exceed the 268 the budget leaves: three events. */
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0].n_dev, 1u);
    EXPECT_EQ(rs[1].n_vdev, 1u);
    EXPECT_EQ(rs[2].n_vdev, 1u);
    for (size_t i = 0; i < rs.size(); i++) {
        // The top bit of the word is set in all three events, so it cannot be what marks the end;
        // last() is true for the final event alone.
        EXPECT_EQ(rs[i].last_word & 0x80000000u, 0x80000000u);
        EXPECT_EQ(rs[i].last(), i + 1 == rs.size());
    }
    /* Active with an unknown SNR reports -50; inactive 255. */
    EXPECT_EQ(rs[1].vdevs[0].vdev_id, 0u);
    EXPECT_EQ(rs[1].vdevs[0].bcn_snr, -50);
    EXPECT_EQ(rs[2].vdevs[0].vdev_id, 2u);
    EXPECT_EQ(rs[2].vdevs[0].bcn_snr, 255);
    EXPECT_EQ(rs[2].vdevs[0].data_snr, 255);
    EXPECT_EQ(wlan_stats_ctx_get()->result, WLAN_STATS_RES_LAST);
}

/* The device record's first words: the MAC's CCA busy, transmit and
 * own-BSS receive time, 320 units per microsecond, low 32 bits, brought up
 * to the MAC's counters for each report; then the noise floor.  A MAC that
 * is not active reports zeros. */
TEST_F(Stats, TheDeviceRecordCarriesTheMacsChannelCountersScaled)
{
    // The expected words are the MAC's microseconds times 320, cut to 32 bits. Busy starts at
    // 0x01000000, which gives 0x140000000 and so 0x40000000; transmit is 1000, giving 320000 or
    // 0x4E200; own-BSS receive is 0xF00000, giving 0x12C000000 and so 0x2C000000.
    const uint32_t win = hw_mac_cca::MAC_WINDOW;
    whal_dev whal{};
    whal.regs = win;
    wal_pdev wp{};
    wp.whal = &whal;
    wp.mac_active = 1;
    wal_pdev *const saved = pdev_->wal_dev;
    pdev_->wal_dev = &wp;
    mac_chan_counters::set(win, {0x01000000u, 0x02000000u, 1000u, 0x00F00000u, 0x00F00000u});
    struct step {
        const char *what;
        uint32_t tx, rx_bss, rx_other;
        uint32_t active;
        uint32_t busy_w, tx_w, rx_bss_w;
    };
    // Rows run in order on the same counters, so each builds on the one before. In the second row
    // busy grows by 10 + 5 + 7 = 22 µs, which is 7040 or 0x1B80, while transmit gains 3200 (0xC80)
    // and own-BSS receive 1600 (0x640).
    const step steps[] = {
        {"the counters since the MAC started, wrapped to 32 bits", 0, 0, 0, 1, 0x40000000u, 0x0004E200u, 0x2C000000u},
        {"a stay adds its microseconds times 320", 10, 5, 7, 1, 0x40001B80u, 0x0004EE80u, 0x2C000640u},
        {"a MAC that is not active", 10, 5, 0, 0, 0, 0, 0},
    };
    for (const step &st : steps) {
        SCOPED_TRACE(st.what);
        mac_chan_counters::stay(win, 100, st.tx, st.rx_bss, st.rx_other);
        wp.mac_active = st.active;
        complete_all();
        host::wmi_stats_req r;
        r.bitmap = 1u << 2;
        ASSERT_TRUE(stats(r));
        const auto rs = reports();
        ASSERT_EQ(rs.size(), 1u);
        ASSERT_EQ(rs[0].devs.size(), 1u);
        const std::vector<uint32_t> &d = rs[0].devs[0];
        EXPECT_EQ(d[0], st.busy_w);
        EXPECT_EQ(d[1], st.tx_w);
        EXPECT_EQ(d[2], st.rx_bss_w);
        EXPECT_EQ(d[3], 0xFFFFFFA0u) << "the noise floor, -96 dBm";
    }
    pdev_->wal_dev = saved;
    mac_chan_counters::clear(win);
}

/* Between readers the WAL pdev's periodic pass has the update posted to
 * "WLAN RT0", whose handler brings the device's counters up there: a MAC
 * counter that wraps more than once between two readers loses nothing. */
class StatsChanPost : public Stats {
protected:
    static constexpr uint32_t kWin = hw_mac_cca::MAC_WINDOW;
    whal_dev whal_{};
    wal_pdev wp_{};
    wal_pdev *saved_ = nullptr;
    // Stands in for "WLAN RT0" but runs nothing by itself: a posted message stays queued until
    // deliver() is called. This lets a test place a reader between the post and its handler.
    std::unique_ptr<stand_in::fifo_thread> rt0_;
    void SetUp() override
    {
        Stats::SetUp();
        whal_.regs = kWin;
        wp_.whal = &whal_;
        wp_.mac_active = 1;
        saved_ = pdev_->wal_dev;
        pdev_->wal_dev = &wp_;
        mac_chan_counters::clear(kWin);
        rt0_.reset(new stand_in::fifo_thread(1, "WLAN RT0", 64));
    }
    void TearDown() override
    {
        rt0_.reset();
        pdev_->wal_dev = saved_;
        pdev_->cca_post_pending = 0;
        mac_chan_counters::clear(kWin);
        Stats::TearDown();
    }
    /* Runs the messages queued on "WLAN RT0" through the handler table, as
     * its loop does; returns how many ran. */
    size_t deliver()
    {
        // Taking the messages empties the queue, so a second call without a new post returns 0.
        const auto ms = rt0_->take();
        for (const stand_in::msg &m : ms) {
            EXPECT_EQ(m.id, WLAN_PDEV_CHAN_STATS_MSG);
            // The payload is a plain byte buffer, so the handler's first argument is copied out of
            // its first eight bytes instead of being read through a cast pointer. The other two
            // arguments are passed as zero.
            uint64_t p1 = 0;
            memcpy(&p1, m.payload.data(), sizeof(p1));
            const cmnos_comm_fn &fn = cmnos_comm_fn_tbl[m.id];
            EXPECT_NE(fn.handler, nullptr);
            if (fn.handler != nullptr)
                ((cmnos_msg_call_fn_t)fn.handler)(fn.arg, p1, 0, 0);
        }
        return ms.size();
    }
};

TEST_F(StatsChanPost, ThePostKeepsEveryWrapOfTheMacsCountersBetweenReaders)
{
    /* The pdev's statistics registered the hook and the handler. */
    const wal_pdev_chan_stats_hook_t hook = wal_pdev_chan_stats_hook_set(nullptr);
    // Setting a hook hands back the one it replaces, so the test reads the registered hook by
    // briefly clearing it. The next line puts it back.
    EXPECT_EQ(hook, wlan_pdev_chan_stats_tick);
    (void)wal_pdev_chan_stats_hook_set(hook);

    // This first reader fixes the starting point at zero; all that the counters show later comes
    // from the stays below.
    ASSERT_EQ(read_device(), (std::vector<uint32_t>{0, 0, 0}));
    /* Five stays of 2^31 µs busy each: the busy counter wraps twice and a
     * half between the two readers, transmit and own-BSS receive more than
     * once.  The pass's post follows each stay. */
    const uint32_t tx = 0x50000000u, rx_bss = 0x20000000u, rx_other = 0x10000000u;
    // One stay adds 0x50000000 + 0x20000000 + 0x10000000 = 2^31 µs to the 32-bit busy counter.
    // That is less than a full wrap, so the difference taken after each stay is unambiguous; over
    // all five stays it would not be.
    const uint64_t stays = 5;
    for (uint64_t i = 0; i < stays; i++) {
        mac_chan_counters::stay(kWin, 0xF0000000u, tx, rx_bss, rx_other);
        EXPECT_EQ(wlan_pdev_chan_stats_post(pdev_, rt0_->blk()), 1u);
        EXPECT_EQ(deliver(), 1u);
    }
    // The 32-bit sum in the brackets is 0x80000000 and still fits; stays is 64 bits wide, so the
    // products after it do not wrap. Busy comes to 0x280000000 µs, or 0x32000000000 after scaling.
    const std::vector<uint64_t> want = {stays * (tx + rx_bss + rx_other) * WLAN_PDEV_CCA_SCALE,
                                        stays * tx * WLAN_PDEV_CCA_SCALE,
                                        stays * rx_bss * WLAN_PDEV_CCA_SCALE};
    // The full totals are what shows that no wrap was lost. With these numbers the low 32 bits of
    // all three scaled totals are zero, so the report on the next line shows the truncated words
    // and not the wraps.
    EXPECT_EQ(counters(), want);
    EXPECT_EQ(read_device(), low_words(want));
    EXPECT_EQ(counters(), want) << "the reader adds nothing the posts took in";
}

/* A reader and the post back to back, in either order, take a stay in once;
 * a device that does not run, or one with a post still on its way, sends
 * none. */
TEST_F(StatsChanPost, AReaderAndThePostBackToBackCountAStayOnce)
{
    // Both orders must give the same totals. Whichever side comes first takes in the difference
    // since the last update, and the other then finds nothing new.
    struct order {
        const char *what;
        bool post_first;
    };
    const order orders[] = {{"the post queued, the reader, then the post runs", false},
                            {"the post runs, then the reader", true}};
    std::vector<uint64_t> want = {0, 0, 0};
    for (const order &o : orders) {
        SCOPED_TRACE(o.what);
        mac_chan_counters::stay(kWin, 10000, 2000, 1000, 500);
        // Busy is the sum of 2000, 1000 and 500 µs, not the 10000 µs length of the stay. The
        // expected totals carry over from one order to the next, so a stay counted twice would
        // also show in the following round.
        want[0] += 3500ull * WLAN_PDEV_CCA_SCALE;
        want[1] += 2000ull * WLAN_PDEV_CCA_SCALE;
        want[2] += 1000ull * WLAN_PDEV_CCA_SCALE;
        ASSERT_EQ(wlan_pdev_chan_stats_post(pdev_, rt0_->blk()), 1u);
        // The first message has not been delivered yet, so this post is refused. Once deliver()
        // has run the handler, the next round can post again.
        EXPECT_EQ(wlan_pdev_chan_stats_post(pdev_, rt0_->blk()), 0u) << "one post on its way at a time";
        if (o.post_first)
            EXPECT_EQ(deliver(), 1u);
        EXPECT_EQ(read_device(), low_words(want));
        if (!o.post_first)
            EXPECT_EQ(deliver(), 1u);
        EXPECT_EQ(counters(), want);
    }

    struct idle {
        const char *what;
        uint32_t mac_active;
        bool wal_dev;
    };
    // No post is waiting when these cases run, so a return of 0 comes from the state of the device
    // and not from the limit of one post at a time.
    const idle idles[] = {{"a MAC that is not active", 0, true}, {"no WAL device", 1, false}};
    for (const idle &c : idles) {
        SCOPED_TRACE(c.what);
        wp_.mac_active = c.mac_active;
        pdev_->wal_dev = c.wal_dev ? &wp_ : nullptr;
        EXPECT_EQ(wlan_pdev_chan_stats_post(pdev_, rt0_->blk()), 0u);
        EXPECT_EQ(deliver(), 0u);
    }
    // The WAL device is put back so that the two calls below are refused for their null pdev and
    // null thread block alone.
    pdev_->wal_dev = &wp_;
    EXPECT_EQ(wlan_pdev_chan_stats_post(nullptr, rt0_->blk()), 0u);
    EXPECT_EQ(wlan_pdev_chan_stats_post(pdev_, nullptr), 0u);
    EXPECT_EQ(deliver(), 0u);
    EXPECT_EQ(counters(), want);
}

/* The snapshot at the first vdev up on a MAC: the device's counters count
 * from it, and the MAC's CCA timer, armed once for a second on the virtual
 * clock, brings them up to the MAC's counters without a reader. */
class StatsCcaSnapshot : public Stats {
protected:
    static constexpr uint32_t kWin = hw_mac_cca::MAC_WINDOW;
    whal_dev whal_{};
    wal_pdev wp_{};
    wal_pdev *saved_ = nullptr;
    virtual_rt0::Thread rt_;
    void SetUp() override
    {
        Stats::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it is checked here
        // before the rest goes on with a device that may not be set up.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        // Starting the clock at zero lets the tests give expiry times as plain multiples of the
        // timer's period.
        virtual_rt0::now_us() = 0;
        whal_.regs = kWin;
        wp_.whal = &whal_;
        wp_.mac_active = 1;
        saved_ = pdev_->wal_dev;
        pdev_->wal_dev = &wp_;
        mac_chan_counters::clear(kWin);
    }
    void TearDown() override
    {
        (void)cmnos_timer_disarm(&pdev_->cca_timer);
        rt_.leave();
        pdev_->wal_dev = saved_;
        mac_chan_counters::clear(kWin);
        Stats::TearDown();
    }
    // Turns microseconds into the device's units in 64 bits, so the result can be compared with
    // counters() directly and with a report through low_words().
    static std::vector<uint64_t> scaled(uint64_t busy, uint64_t tx, uint64_t rx_bss)
    {
        return {busy * WLAN_PDEV_CCA_SCALE, tx * WLAN_PDEV_CCA_SCALE, rx_bss * WLAN_PDEV_CCA_SCALE};
    }
};

TEST_F(StatsCcaSnapshot, TheDeviceCountersCountFromTheSnapshotAndItsTimerBringsThemUpAfterASecond)
{
    struct start {
        const char *what;
        bool read_before; /* a reader took the history in before the snapshot */
        uint32_t active;  /* the MAC at the snapshot */
    };
    const start starts[] = {
        {"a running device reads the counters at the snapshot", false, 1},
        {"a device that does not run starts from what the WAL took in", true, 0},
    };
    for (const start &st : starts) {
        SCOPED_TRACE(st.what);
        /* What the MAC counted before the snapshot. */
        mac_chan_counters::stay(kWin, 0x00800000u, 0x00300000u, 0x00100000u, 0x00080000u);
        if (st.read_before)
            EXPECT_NE(read_device(), (std::vector<uint32_t>{0, 0, 0}));
        // An inactive MAC is not read at the snapshot, so in the second case the starting point is
        // what the earlier reader took in. Nothing was counted between the two, so both cases
        // start from the same MAC values. The MAC is made active again straight after, so that the
        // timer's update counts.
        wp_.mac_active = st.active;
        wlan_pdev_cca_snapshot(pdev_);
        wp_.mac_active = 1;
        EXPECT_EQ(counters(), scaled(0, 0, 0));
        // The clock runs on from one case to the next, so the expiry is measured from the time of
        // this snapshot.
        const uint64_t t0 = virtual_rt0::now_us();

        /* A stay after the snapshot, with no reader: the timer takes it in
         * at one second and not before. */
        mac_chan_counters::stay(kWin, 20000, 6000, 3000, 1500);
        // One microsecond before the period ends nothing may have been taken in; the next step
        // reaches the expiry exactly. Busy is then 6000 + 3000 + 1500 = 10500 µs.
        rt_.run_to(t0 + WLAN_PDEV_CCA_TIMER_US - 1);
        EXPECT_EQ(counters(), scaled(0, 0, 0));
        rt_.run_to(t0 + WLAN_PDEV_CCA_TIMER_US);
        EXPECT_EQ(counters(), scaled(10500, 6000, 3000));
        EXPECT_EQ(rt_.next_expiry(), UINT64_MAX) << "armed once";
        // No stay lies between the timer and this reader, so the report must show the timer's
        // totals with nothing added.
        EXPECT_EQ(read_device(), low_words(scaled(10500, 6000, 3000)));
    }
}

/* A second snapshot before the timer ran starts the second afresh, and a
 * device without its WAL device, or none, takes nothing in. */
TEST_F(StatsCcaSnapshot, ASecondSnapshotRestartsTheSecondAndNoWalDeviceCountsNothing)
{
    wlan_pdev_cca_snapshot(pdev_);
    // Half the period has gone when the second snapshot comes. That snapshot absorbs the stay of
    // 400, 200 and 100 µs, so this stay must not appear in the later totals.
    rt_.run_to(WLAN_PDEV_CCA_TIMER_US / 2);
    mac_chan_counters::stay(kWin, 1000, 400, 200, 100);
    wlan_pdev_cca_snapshot(pdev_);
    mac_chan_counters::stay(kWin, 1000, 40, 20, 10);
    rt_.run_to(WLAN_PDEV_CCA_TIMER_US);
    EXPECT_EQ(counters(), scaled(0, 0, 0)) << "the first arming was taken back";
    // The second arming expires at one and a half periods. Only the stay after the second snapshot
    // is left to count: 40 + 20 + 10 = 70 µs busy.
    rt_.run_to(WLAN_PDEV_CCA_TIMER_US / 2 + WLAN_PDEV_CCA_TIMER_US);
    EXPECT_EQ(counters(), scaled(70, 40, 20));

    // Without a WAL device the snapshot still brings the totals back to zero. The stay that
    // follows is not counted even after a whole period has passed.
    pdev_->wal_dev = nullptr;
    wlan_pdev_cca_snapshot(pdev_);
    EXPECT_EQ(counters(), scaled(0, 0, 0));
    mac_chan_counters::stay(kWin, 1000, 40, 20, 10);
    rt_.advance(WLAN_PDEV_CCA_TIMER_US);
    EXPECT_EQ(counters(), scaled(0, 0, 0));
    wlan_pdev_cca_snapshot(nullptr);
    EXPECT_EQ(rt_.next_expiry(), UINT64_MAX);
}

TEST_F(Stats, RetriesAreBumpedByTheConfiguredPercentage)
{
    up_vdev(1);
    // The retry count is raised by the given percentage on its way into the report: 10 with 50
    // percent becomes 15. The frame count of the same index stays at 7, which shows that the
    // parameter touches the retries alone.
    wlan_stats_src_get()->vdev[1].retries[2] = 10;
    wlan_stats_src_get()->vdev[1].tx_frames[2] = 7;
    wlan_stats_pdev_param(dev_, WLAN_STATS_PARAM_RETRY_BUMP, 1, 50);
    host::wmi_stats_req r;
    r.bitmap = 1u << 3;
    ASSERT_TRUE(stats(r));
    const auto rs = reports();
    ASSERT_EQ(rs.size(), 1u);
    ASSERT_EQ(rs[0].vdevs.size(), 1u);
    EXPECT_EQ(rs[0].vdevs[0].retries[2], 15u);
    EXPECT_EQ(rs[0].vdevs[0].tx[2], 7u);
    // The line is logged once for each of the four values of ac, and just one vdev is reported,
    // hence four.
    EXPECT_EQ(logged("wlan_stats_processor: vdev=%d ac=%d good=%d xretry=%d"), 4u);
}

TEST_F(Stats, PerChainRecordsReportTwoChainsAndZeroTheirReservedWords)
{
    up_vdev(0);
    created(1, WLAN_IC_OPMODE_STA);
    // Signal values are reported relative to the noise floor of -96 dBm: -60 becomes 36 and -70
    // becomes 26. The entries not set here, and chains 2 and 3, come out as 255.
    wlan_stats_src_get()->vdev[0].chain_bcn_rssi[0] = -60;
    wlan_stats_src_get()->vdev[0].chain_data_rssi[1] = -70;
    host::wmi_stats_req r;
    r.bitmap = 1u << 8;
    ASSERT_TRUE(stats(r));
    const auto rs = reports();
    ASSERT_EQ(rs.size(), 1u);
    ASSERT_EQ(rs[0].chains.size(), 2u);
    const host::wmi_stats_chain &a = rs[0].chains[0], &b = rs[0].chains[1];
    EXPECT_EQ(a.bcn[0], 36);
    EXPECT_EQ(a.bcn[1], 255);
    EXPECT_EQ(a.data[1], 26);
    EXPECT_EQ(a.bcn[2], 255);
    EXPECT_EQ(a.bcn[3], 255);
    EXPECT_EQ(a.data[3], 255);
    EXPECT_EQ(a.reserved_or, 0u);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(b.bcn[k], 255) << k; /* inactive */
}

// Refusals are told apart by the result code: 'e' for a device id that does not exist, 'f' for a
// vdev that was not created or whose id is out of range. The later requests also ask for the
// device section, yet nothing is sent, so a missing vdev ends the whole request.
TEST_F(Stats, BadDeviceIndexAndMissingVdevEndWithoutAnEvent)
{
    host::wmi_stats_req r;
    r.bitmap = 1u << 2;
    r.pdev_id = 3;
    ASSERT_TRUE(stats(r));
    EXPECT_EQ(wlan_stats_ctx_get()->result, (uint8_t)'e');
    r.pdev_id = 1;
    r.bitmap = 1u << 12 | 1u << 2;
    r.vdev_id = 3;
    ASSERT_TRUE(stats(r));
    EXPECT_EQ(wlan_stats_ctx_get()->result, (uint8_t)'f');
    r.vdev_id = 200;
    ASSERT_TRUE(stats(r));
    EXPECT_EQ(wlan_stats_ctx_get()->result, (uint8_t)'f');
    EXPECT_TRUE(events(host::WMI_HOST_EVT_STATS).empty());
}

TEST_F(Stats, ParametersAddTheDeviceRecordsAndTheFollowingEvents)
{
    up_vdev(0);
    // Each parameter switches on one addition. The request itself does not ask for the device
    // section (bit 2), so the device record in the first report comes from the first parameter;
    // the other two bring the events that follow the reports.
    wlan_stats_pdev_param(dev_, WLAN_STATS_PARAM_DEV, 1, 1);
    wlan_stats_pdev_param(dev_, WLAN_STATS_PARAM_EXT_EVT, 1, 1);
    wlan_stats_pdev_param(dev_, WLAN_STATS_PARAM_CONGESTION, 1, 1);
    host::wmi_stats_req r;
    r.bitmap = 1u << 15; /* any section */
    r.vdev_id = 0;
    ASSERT_TRUE(stats(r));
    const auto rs = reports();
    ASSERT_FALSE(rs.empty());
    EXPECT_EQ(rs[0].n_dev, 1u);
    EXPECT_EQ(rs.back().n_b18, 1u);
    ASSERT_EQ(events(host::WMI_HOST_EVT_CONGESTION).size(), 1u);
    ASSERT_EQ(events(host::WMI_HOST_EVT_STATS_EXT).size(), 1u);
    EXPECT_EQ(events(host::WMI_HOST_EVT_STATS_EXT)[0].payload().size(), 24u);
    /* The congestion event: one record per vdev in use. */
    const bytes c = events(host::WMI_HOST_EVT_CONGESTION)[0].payload();
    // 12 bytes ahead of the records and 24 for the single vdev in use.
    EXPECT_EQ(c.size(), 12u + 24u);
}

TEST_F(Stats, TheBigDataRequestAnswersWithTheVdevsSummary)
{
    created(1, WLAN_IC_OPMODE_STA);
    wlan_stats_src_vdev &v = wlan_stats_src_get()->vdev[1];
    v.tsf_out_of_sync = 3;
    v.ani_level = 5;
    v.tx_pwr_data = 17;
    v.tx_pwr_dss = -2;
    v.tx_pwr_ofdm = 14;
    v.bd_counter = 9;
    v.kbps = 86700;
    // This command belongs to the vdev handler, so run(), which dispatches to the device handler,
    // cannot be used. The lambda returns nothing because ASSERT_EQ needs a void function to leave.
    auto bigdata = [&](uint32_t vdev_id) {
        std::vector<uint8_t> t = host::wmi_bigdata_req_tlvs(vdev_id);
        const uint32_t len = (uint32_t)t.size();
        t.resize(len + 256);
        wmi_parsed_ent *out = nullptr;
        ASSERT_EQ(wmi_tlv_parse_cmd(t.data(), len, (uint32_t)t.size(), host::WMI_HOST_CMD_VDEV_BIGDATA, &out), 0);
        wlan_vdev_wmi_dispatch(nullptr, host::WMI_HOST_CMD_VDEV_BIGDATA, out, len);
    };
    bigdata(1);
    const auto ev = events(host::WMI_HOST_EVT_BIGDATA);
    ASSERT_EQ(ev.size(), 1u);
    const bytes p = ev[0].payload();
    // Each TLV header holds its tag in the upper and its length in the lower 16 bits. 0x0374000C
    // covers the three words 1, 3 and 5; 0x00100000 is an empty array; 0x00120018 wraps 24 bytes,
    // which are the header 0x03C10014 and its five words. The DSS power of -2 travels as
    // 0xFFFFFFFE.
    EXPECT_EQ(p, le_words({0x0374000C, 1, 3, 5, 0x00100000, 0x00120018, 0x03C10014, 17, 0xFFFFFFFE, 14, 9, 86700}));
    host::wmi_bigdata b;
    std::string why;
    ASSERT_TRUE(host::wmi_bigdata_decode(p.data(), p.size(), b, &why)) << why;
    EXPECT_EQ(b.vdev_id, 1u);
    EXPECT_EQ(b.tx_pwr_dss, -2);
    EXPECT_EQ(b.kbps, 86700u);
    // Each prefix that ends on a word boundary, the empty one included, has to be refused by the
    // decoder.
    for (size_t n = 0; n < p.size(); n += 4)
        EXPECT_FALSE(host::wmi_bigdata_decode(p.data(), n, b)) << "cut at " << n;
    EXPECT_EQ(
        logged("BIGDATA STATS: vdev_id=%d tsf_out_of_sync=%d ani=%d data_tx_pwr=%d tx_pwr[dss,ofdm]=%d,%d kbps=%d"),
        1u);
    /* A vdev that was not created is refused without an event. */
    bigdata(2);
    // Id 200 is beyond the device's four vdevs, whereas id 2 is in range but not created. Both are
    // refused with the same log line, hence two below.
    bigdata(200);
    EXPECT_EQ(events(host::WMI_HOST_EVT_BIGDATA).size(), 1u);
    EXPECT_EQ(logged("BIGDATA ERR: vdev NULL or FREE"), 2u);
}

TEST_F(Stats, AReportPeriodRepeatsTheReport)
{
    virtual_rt0::Thread rt0;
    ASSERT_TRUE(rt0.enter());
    up_vdev(0);
    host::wmi_stats_req r;
    r.bitmap = 1u << 3;
    r.period_ms = 100;
    ASSERT_TRUE(stats(r));
    EXPECT_EQ(events(host::WMI_HOST_EVT_STATS).size(), 1u);
    /* Each expiry reports again and rearms with the period. */
    for (int i = 0; i < 2; i++) {
        // The first report went out at once; the timer covers the repeats. The test moves the
        // clock to the expiry itself and lets the thread run, and the check in the next round
        // shows that the expiry armed the timer again.
        ASSERT_EQ(rt0.next_expiry(), virtual_rt0::now_us() + 100u * 1000u);
        virtual_rt0::now_us() += 100u * 1000u;
        rt0.run();
    }
    EXPECT_EQ(events(host::WMI_HOST_EVT_STATS).size(), 3u);
    (void)cmnos_timer_disarm(&wlan_stats_ctx_get()->req[0].timer);
    // The request would rearm its timer at each expiry, so it was disarmed just above, before the
    // virtual thread is left.
    rt0.leave();
}

/* The scheduler's per-AC air-time estimate (message 172): its second word
 * names the pdev; the device's report carries it after the sections. */
TEST_F(Stats, AnAirTimeEstimateGoesOutInItsDevicesReport)
{
    virtual_rt0::Thread rt0;
    ASSERT_TRUE(rt0.enter());
    std::vector<uint8_t> est(WLAN_STATS_PMLO_BYTES);
    // Since 7 is odd, the 112 bytes all differ, so a field read from the wrong offset shows up.
    // Bytes 4 to 7 are then overwritten with the pdev index in little-endian order.
    for (size_t i = 0; i < est.size(); i++)
        est[i] = (uint8_t)(i * 7u + 3u);
    const uint32_t pdev = 0;
    est[4] = (uint8_t)pdev, est[5] = est[6] = est[7] = 0;
    wlan_stats_pmlo_estimate_msg(nullptr, est.data(), (uint16_t)est.size());
    const auto evs = events(host::WMI_HOST_EVT_STATS);
    ASSERT_EQ(evs.size(), 1u);
    const bytes p = evs[0].payload();
    host::wmi_stats_report r;
    std::string why;
    ASSERT_TRUE(host::wmi_stats_report_decode(p.data(), p.size(), r, &why)) << why;
    // Reports number the devices from 1, while the estimate holds the index from 0.
    EXPECT_EQ(r.pdev_id, pdev + 1u);
    EXPECT_EQ(r.n_dev, 1u);
    EXPECT_TRUE(r.last());
    ASSERT_TRUE(r.has_pmlo);
    /* The estimate's 112 bytes follow the report unchanged. */
    ASSERT_GE(p.size(), est.size());
    // The size check just before keeps this step back from the end inside the payload.
    EXPECT_TRUE(std::equal(est.begin(), est.end(), p.end() - (long)est.size()));
    EXPECT_EQ(wmi_tlv_check_event(p.data(), (uint32_t)p.size(), WLAN_STATS_EVENTID), 0)
        << "the report with its estimate follows the event's table";
    EXPECT_EQ(r.pmlo.pdev_id, pdev);
    EXPECT_EQ(r.pmlo.est[0], est[16]);
    EXPECT_EQ(r.pmlo.free_channel, est[37]);
    EXPECT_EQ(r.pmlo.condition[3], (uint32_t)est[52] | est[53] << 8 | est[54] << 16 | (uint32_t)est[55] << 24);
    EXPECT_EQ(wlan_stats_ctx_get()->pmlo_sent, 1u);
    EXPECT_EQ(wlan_stats_ctx_get()->pmlo_est[pdev], nullptr) << "the device points at the estimate only while it sends";
    rt0.leave();
}

TEST_F(Stats, AnEstimateTooShortOrOfNoDeviceSendsNothing)
{
    virtual_rt0::Thread rt0;
    ASSERT_TRUE(rt0.enter());
    struct bad {
        uint32_t pdev;
        uint16_t len;
    };
    // One byte too short, a pdev index past the last device, an index of all ones in a longer
    // message, and no message at all. None of them may reach the send, and each raises the refused
    // count by one.
    const bad cases[] = {{0, WLAN_STATS_PMLO_BYTES - 1}, {4, WLAN_STATS_PMLO_BYTES}, {0xFFFFFFFFu, 200}, {0, 0}};
    uint32_t n = 0;
    for (const bad &c : cases) {
        // The buffer has at least 8 bytes, so the pdev word at offset 4 can be written even when
        // the case's length is 0; that case then passes a null pointer.
        std::vector<uint8_t> est(c.len < 8 ? 8 : c.len);
        for (int b = 0; b < 4; b++)
            est[4 + b] = (uint8_t)(c.pdev >> (8 * b));
        wlan_stats_pmlo_estimate_msg(nullptr, c.len != 0 ? est.data() : nullptr, c.len);
        EXPECT_EQ(wlan_stats_ctx_get()->pmlo_refused, ++n) << c.pdev << " " << c.len;
    }
    EXPECT_TRUE(events(host::WMI_HOST_EVT_STATS).empty());
    EXPECT_EQ(wlan_stats_ctx_get()->pmlo_sent, 0u);
    rt0.leave();
}

/* ---- link statistics ---- */

TEST_F(Stats, LinkStatisticsEventsHaveTheirSizes)
{
    up_vdev(1);
    ASSERT_TRUE(run(host::WMI_HOST_CMD_LINK_STATS, host::wmi_link_stats_tlvs(7, 0xF, 1)));
    ASSERT_EQ(events(host::WMI_HOST_EVT_RADIO_LINK_STATS).size(), 1u);
    EXPECT_EQ(events(host::WMI_HOST_EVT_RADIO_LINK_STATS)[0].payload().size(), 380u);
    ASSERT_EQ(events(host::WMI_HOST_EVT_IFACE_LINK_STATS).size(), 1u);
    EXPECT_EQ(events(host::WMI_HOST_EVT_IFACE_LINK_STATS)[0].payload().size(), 592u);
    /* No listed peers: one 24-byte event. */
    ASSERT_EQ(events(host::WMI_HOST_EVT_PEER_LINK_STATS).size(), 1u);
    const bytes p = events(host::WMI_HOST_EVT_PEER_LINK_STATS)[0].payload();
    EXPECT_EQ(p.size(), 24u);
    host::wmi_link_stats l;
    ASSERT_TRUE(host::wmi_link_stats_decode(host::WMI_HOST_EVT_PEER_LINK_STATS, p.data(), p.size(), l));
    EXPECT_EQ(l.req_id, 7u);
    EXPECT_EQ(l.a, 0u);
    const bytes radio = events(host::WMI_HOST_EVT_RADIO_LINK_STATS)[0].payload();
    ASSERT_TRUE(host::wmi_link_stats_decode(host::WMI_HOST_EVT_RADIO_LINK_STATS, radio.data(), radio.size(), l));
    EXPECT_EQ(l.a, 1u);
    /* Unfilled parts are zero: the radio record's word at byte 44 is 1,
     * everything else after the radio id zero. */
    for (size_t off = 28 + 8; off < 28 + 312; off += 4)
        EXPECT_EQ(rd32(&radio[off]), off == 28 + 44 ? 1u : 0u) << off;
}

TEST_F(Stats, InterfaceStatisticsOfAMissingVdevSendNothing)
{
    // Vdev 9 does not exist on a device of four. The command still parses and is dispatched, so
    // run() returns true and the refusal shows only in the log and the absent event.
    ASSERT_TRUE(run(host::WMI_HOST_CMD_LINK_STATS, host::wmi_link_stats_tlvs(7, 0x2, 9)));
    EXPECT_TRUE(events(host::WMI_HOST_EVT_IFACE_LINK_STATS).empty());
    EXPECT_EQ(logged("_wlan_iface_link_stats_process: vdev is NULL"), 1u);
}

/* ---- control-path statistics ---- */

struct cp_result {
    std::vector<host::wmi_cp_stats> evts;
};

// Adds the control-path request to the statistics fixture. A response stays in progress until its
// sends complete, and a further request in that time is dropped, so tests call complete_all()
// before they expect another answer.
class CpStats : public Stats {
protected:
    cp_result cp(const host::wmi_cp_stats_req &q)
    {
        cp_result out;
        EXPECT_TRUE(run(host::WMI_HOST_CMD_CP_STATS, host::wmi_cp_stats_tlvs(q)));
        // Decodes all events caught so far, not just those of this request; after a dropped
        // request the earlier response is returned again.
        for (const sent_evt &e : events(host::WMI_HOST_EVT_CP_STATS)) {
            host::wmi_cp_stats c;
            std::string why;
            const bytes p = e.payload();
            EXPECT_TRUE(host::wmi_cp_stats_decode(p.data(), p.size(), c, &why)) << why;
            EXPECT_LE(p.size(), WLAN_CP_STATS_LIMIT);
            out.evts.push_back(c);
        }
        return out;
    }
};

TEST_F(CpStats, OnlyBitZeroGivesNoRecords)
{
    host::wmi_cp_stats_req q;
    // Bit 0 selects no records here, but the host still gets one closing event that carries its
    // request id.
    q.bitmap = 1;
    q.req_id = 5;
    const cp_result r = cp(q);
    ASSERT_EQ(r.evts.size(), 1u);
    EXPECT_EQ(r.evts[0].req_id, 5u);
    EXPECT_EQ(r.evts[0].more, 0u);
    EXPECT_TRUE(r.evts[0].recs.empty());
}

TEST_F(CpStats, ArenaRecordsNameTheirArenas)
{
    host::wmi_cp_stats_req q;
    q.bitmap = 1u << 3;
    const cp_result r = cp(q);
    ASSERT_EQ(r.evts.size(), 1u);
    ASSERT_EQ(r.evts[0].recs.size(), 17u);
    for (const auto &rec : r.evts[0].recs) {
        EXPECT_EQ(rec.first, 0x3ABu);
        EXPECT_EQ(rec.second.size(), 3u);
    }
    /* Arena 0 and arena 3 are set up by the fixture: their sizes are
     * reported; an arena that is not set up leaves its record zero. */
    EXPECT_EQ(r.evts[0].recs[3].second[1], 2u << 20);
    EXPECT_EQ(r.evts[0].recs[0].second[1], 1u << 20);
    bool unset = false;
    for (uint32_t i = 0; i < 17; i++) {
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(i);
        if (a->size != 0) {
            // A record's last two words are the arena's size and its use. The use is compared with
            // the arena's current value, so nothing may be allocated or freed between the response
            // and this check.
            EXPECT_EQ(r.evts[0].recs[i].second[2], a->used) << i;
            continue;
        }
        unset = true;
        EXPECT_EQ(r.evts[0].recs[i].second, (std::vector<uint32_t>{0, 0, 0})) << i;
    }
    // Makes sure that the loop met at least one arena that is not set up; otherwise the check for
    // zero records would never have run.
    EXPECT_TRUE(unset);
    EXPECT_EQ(wlan_cp_stats_arena_id("CMEM"), 8u);
    EXPECT_EQ(wlan_cp_stats_arena_id("SRAM_CLADE"), 24u);
    EXPECT_EQ(wlan_cp_stats_arena_id("eDPD"), WLAN_CP_STATS_ARENA_UNKNOWN);
}

TEST_F(CpStats, BeaconMissRecordsComeFromTheSavedBlockAndOverFourThousandBytesSplit)
{
    created(1, WLAN_IC_OPMODE_STA);
    host::wmi_cp_stats_req q;
    q.bitmap = 1u << 9;
    // Repeated ids are not merged: 32 times the same vdev gives 32 records. The second pdev id
    // does not double them, since these records go by vdev.
    q.pdev_ids = {1, 1};
    for (uint32_t i = 0; i < 32; i++)
        q.vdev_ids.push_back(1);
    const cp_result r = cp(q);
    /* 32 records of 128 bytes do not fit in 4000: two events. */
    ASSERT_EQ(r.evts.size(), 2u);
    EXPECT_EQ(r.evts[0].more, 1u);
    EXPECT_EQ(r.evts[1].more, 0u);
    EXPECT_EQ(r.evts[0].recs.size() + r.evts[1].recs.size(), 32u);
    EXPECT_EQ(r.evts[0].recs[0].first, 0x40Fu);
    // 31 words and a 4-byte header make 128 bytes, so 32 records need 4096 bytes and pass the
    // limit.
    EXPECT_EQ(r.evts[0].recs[0].second.size(), 31u);
    /* The first event's completion keeps the response in progress; the
     * last one ends it. */
    EXPECT_EQ(wlan_cp_stats_ctx_get(0)->in_progress, 1u);
    complete_all();
    EXPECT_EQ(wlan_cp_stats_ctx_get(0)->in_progress, 0u);
}

TEST_F(CpStats, DeviceAwgnAndScanBlankingRecordsPerPdevSplitPastFourThousandBytes)
{
    wlan_stats_src *src = wlan_stats_src_get();
    for (uint32_t k = 0; k < 32; k++)
        src->dev_words[0][k] = 0x100 + k;
    src->awgn_words[0][0] = 0xA0;
    src->awgn_words[0][28] = 0xAF;
    for (uint32_t k = 0; k < 7; k++)
        src->scan_blank[0][k] = 0xB0 + k;
    host::wmi_cp_stats_req q;
    q.bitmap = 1u << 1 | 1u << 7 | 1u << 15;
    // Nine times the same device. A device record is 112 words and a header, 452 bytes: eight take
    // 3616 bytes, and a ninth would make 4068, past the 4000.
    q.pdev_ids = std::vector<uint32_t>(9, 1);
    const cp_result r = cp(q);
    /* Nine device records of 452 bytes pass the 4000-byte limit: the
     * first event has eight and more data, the second the ninth and the
     * AWGN and scan-blanking records. */
    ASSERT_EQ(r.evts.size(), 2u);
    EXPECT_EQ(r.evts[0].more, 1u);
    EXPECT_EQ(r.evts[1].more, 0u);
    std::vector<std::pair<uint32_t, size_t>> kinds;
    for (const auto &e : r.evts)
        for (const auto &rec : e.recs)
            kinds.emplace_back(rec.first, rec.second.size());
    ASSERT_EQ(kinds.size(), 27u);
    // Records are grouped by kind and not by pdev: nine device records come first, then nine for
    // AWGN, then nine for scan blanking.
    for (size_t i = 0; i < 27; i++) {
        const uint32_t tag = i < 9 ? 0x38Au : i < 18 ? 0x3F9u : 0x493u;
        const size_t words = i < 9 ? 112u : i < 18 ? 29u : 7u;
        EXPECT_EQ(kinds[i], std::make_pair(tag, words)) << i;
    }
    EXPECT_EQ(r.evts[0].recs.size(), 8u);
    const std::vector<uint32_t> &dev = r.evts[0].recs[0].second;
    EXPECT_EQ(dev[0], 0u) << "MAC index";
    EXPECT_EQ(dev[1], 0x100u);
    EXPECT_EQ(dev[32], 0x11Fu);
    // The source fills words 1 to 32 after the MAC index; the rest of the record has no source and
    // must be sent as zero.
    for (size_t k = 33; k < dev.size(); k++)
        EXPECT_EQ(dev[k], 0u) << k;
    const std::vector<uint32_t> &awgn = r.evts[1].recs[1].second;
    EXPECT_EQ(awgn.front(), 0xA0u);
    EXPECT_EQ(awgn.back(), 0xAFu);
    EXPECT_EQ(r.evts[1].recs.back().second, (std::vector<uint32_t>{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}));
    EXPECT_EQ(logged("cp_stats print stats for pdev_id =0x%X"), 9u);
    EXPECT_EQ(logged("cp_stats print stats for awgn_detected"), 9u);
    EXPECT_EQ(logged("cp_stats print stats for scan blanking"), 9u);
    /* The reset clears the scan-blanking counters. */
    complete_all();
    // The first response has been completed just above; without that this reset would be dropped
    // as a request during a response.
    q.action = 2;
    q.pdev_ids = {1};
    cp(q);
    EXPECT_EQ(src->scan_blank[0][6], 0u);
    EXPECT_EQ(logged("cp_stats print stats reset scan blanking stats"), 1u);
}

TEST_F(CpStats, AResponseThatRunsOutOfEventsEndsWithItsLastEventMarkedLast)
{
    /* Many more-data events whose sends do not complete use the event
     * pool up: the buffer that finds no event for the one after it goes
     * out as the last. */
    created(1, WLAN_IC_OPMODE_STA);
    host::wmi_cp_stats_req q;
    q.bitmap = WLAN_CP_STATS_MASK;
    // The largest request: all sections with full id lists, and peers whose addresses differ in
    // the last byte. The sends are held until complete_all(), so no event returns to the pool
    // while the response is being built.
    q.pdev_ids.assign(WLAN_CP_MAX_IDS, 1);
    q.vdev_ids.assign(WLAN_CP_MAX_IDS, 1);
    for (uint32_t i = 0; i < WLAN_CP_MAX_IDS; i++)
        q.peers.push_back({0x02, 0x0a, 0xf5, 0, 1, (uint8_t)i});
    const cp_result r = cp(q);
    ASSERT_GE(r.evts.size(), 2u);
    EXPECT_EQ(wlan_cp_stats_ctx_get(0)->buf_fails, 1u);
    EXPECT_EQ(r.evts.back().more, 0u);
    for (size_t i = 0; i + 1 < r.evts.size(); i++)
        EXPECT_EQ(r.evts[i].more, 1u) << i;
    // Even a response cut short has to end on completion, or the context would stay busy and drop
    // later requests.
    complete_all();
    EXPECT_EQ(wlan_cp_stats_ctx_get(0)->in_progress, 0u);
}

TEST_F(CpStats, ARequestDuringAResponseIsCountedAndDropped)
{
    host::wmi_cp_stats_req q;
    q.bitmap = 1u << 3;
    cp(q);
    ASSERT_EQ(events(host::WMI_HOST_EVT_CP_STATS).size(), 1u);
    cp(q);
    // The one event is still that of the first request; the drop shows in the counter on the next
    // line.
    EXPECT_EQ(events(host::WMI_HOST_EVT_CP_STATS).size(), 1u);
    EXPECT_EQ(wlan_cp_stats_ctx_get(0)->dropped_busy, 1u);
    complete_all();
    cp(q);
    // complete_all() has emptied the caught events, so this one belongs to the third request and
    // shows that the context accepts requests again.
    EXPECT_EQ(events(host::WMI_HOST_EVT_CP_STATS).size(), 1u);
}

TEST_F(CpStats, PdevIdsOtherThanOneDropTheRequest)
{
    for (uint32_t id : {0u, 2u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        host::wmi_cp_stats_req q;
        q.bitmap = 1u << 3;
        q.pdev_ids = {id};
        const uint32_t before = logged("wlan_get_pdev_id_from_param_tlv - Received Invalid pdev_id = %d");
        cp(q);
        EXPECT_TRUE(events(host::WMI_HOST_EVT_CP_STATS).empty());
        EXPECT_EQ(logged("wlan_get_pdev_id_from_param_tlv - Received Invalid pdev_id = %d"), before + 1);
    }
}

TEST_F(CpStats, VdevCountersAndThePeerSnapshot)
{
    created(2, WLAN_IC_OPMODE_AP);
    for (uint32_t k = 0; k < 8; k++)
        wlan_stats_src_get()->vdev[2].cp_counters[k] = 10 + k;
    host::wmi_cp_stats_req q;
    q.bitmap = 1u << 18;
    q.vdev_ids = {2};
    const cp_result r = cp(q);
    ASSERT_EQ(r.evts.size(), 1u);
    ASSERT_EQ(r.evts[0].recs.size(), 1u);
    EXPECT_EQ(r.evts[0].recs[0].first, 0x4B0u);
    EXPECT_EQ(r.evts[0].recs[0].second, (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(logged("NEW_LOG GroupTX = %d GroupRX = %d"), 1u);
}

TEST_F(CpStats, ResetClearsTheSavedBeaconMissBlocks)
{
    wlan_stats_src_get()->vdev[0].cp_counters[0] = 3;
    host::wmi_cp_stats_req q;
    q.bitmap = 1u << 9;
    // A reset is not answered with an event. No vdev is named, yet the counters of vdev 0 are
    // cleared, so the reset does not depend on the id list.
    q.action = WLAN_CP_ACTION_RESET;
    cp(q);
    EXPECT_TRUE(events(host::WMI_HOST_EVT_CP_STATS).empty());
    EXPECT_EQ(wlan_cp_stats_ctx_get(0)->resets, 1u);
    EXPECT_EQ(wlan_stats_src_get()->vdev[0].cp_counters[0], 0u);
    EXPECT_EQ(logged("AFC_STATS: WMI AFC stats reset handler"), 1u);
}

/* ---- thermal ---- */

TEST_F(Stats, ThermalTableLogsEachCommand)
{
    wmi_dispatch_tbl *t = wlan_thermal_wmi_tbl_get();
    ASSERT_EQ(t->count, 3u);
    for (uint32_t i = 0; i < t->count; i++) {
        // The handlers get entries that carry no parameters. Each still has to log its command id,
        // and the log order below follows the order of the table.
        wmi_parsed_ent none[2] = {};
        t->entries[i].handler(nullptr, t->entries[i].cmd_id, none, 0);
    }
    const auto l = logs_since(seq_, "dispatch_wlan_thermal_cmds case : 0x%x");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].args[0], 0x1D017u);
    EXPECT_EQ(l[1].args[0], 0x1D00Au);
    EXPECT_EQ(l[2].args[0], 0x16011u);
}

TEST_F(Stats, ThermalUnitTestChecksItsArgumentCount)
{
    wlan_vdev *v = created(0, WLAN_IC_OPMODE_AP);
    // The first argument picks the test and is included in the count: 13 needs three arguments and
    // 14 needs two. A wrong count returns 14 and logs the expected number. Selector 15 is not
    // known: it returns 14 as well, but after the general log line.
    const struct {
        std::vector<uint32_t> args;
        int rc;
        const char *log;
    } cases[] = {
        {{13, 1, 70}, 0, "TT_DBG tt_temp_enabled: %d temp: %d"},
        {{13, 1}, 14, "TT_DBG num_args invalid exp:3 obs: %d"},
        {{14, 1}, 0, "wlan_thermal_unit_test %d %d"},
        {{14, 1, 2}, 14, "TT_DBG num_args invalid exp:2 obs: %d"},
        {{15, 1}, 14, "wlan_thermal_unit_test %d %d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.size());
        const uint32_t before = logged(c.log);
        EXPECT_EQ(wlan_thermal_unit_test(v, (uint32_t)c.args.size(), c.args.data()), c.rc);
        EXPECT_EQ(logged(c.log), before + 1);
    }
    // With a count of zero there is no selector to read, so the null pointer must not be followed.
    EXPECT_EQ(wlan_thermal_unit_test(v, 0, nullptr), 14);
}

}  // namespace

namespace {

/* ---- input from the host ---- */

TEST_F(Stats, AnyBitmapPdevAndVdevGivesBoundedEventsOrNone)
{
    up_vdev(0);
    created(3, WLAN_IC_OPMODE_STA);
    // The rows mix unknown bits, device ids and vdev ids that do not exist. 0xFFFFEFFF leaves out
    // bit 12, which makes the request look up the vdev it names, so the other sections are also
    // tried with a vdev id that is out of range.
    const struct {
        uint32_t bitmap, pdev_id, vdev_id;
    } cases[] = {
        {0xFFFFFFFFu, 0, 0},
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu},
        {0xFFFFEFFFu, 1, 77},
        {0xFFFFEFFFu, 0, 3},
        {0, 1, 0},
        {1u << 6, 1, 0},
        {0x80000000u, 2, 0},
        {1u << 2, 0xFFFFFFFFu, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bitmap);
        complete_all();
        host::wmi_stats_req r;
        r.bitmap = c.bitmap;
        r.pdev_id = c.pdev_id;
        r.vdev_id = c.vdev_id;
        r.peer[0] = 0xFF;
        ASSERT_TRUE(stats(r));
        const auto rs = reports();
        // A refused request may send nothing. If reports were sent, the final one must be marked
        // last, or the host would wait for more.
        if (!rs.empty()) {
            EXPECT_TRUE(rs.back().last());
        }
        for (const sent_evt &e : g_sent)
            EXPECT_LE(e.payload().size(), 372u);
        // A timer left armed by one case would carry over into the next.
        for (auto &q : wlan_stats_ctx_get()->req)
            (void)cmnos_timer_disarm(&q.timer);
    }
}

TEST_F(CpStats, LongArraysUnknownActionsAndPeriodsAreBounded)
{
    created(1, WLAN_IC_OPMODE_STA);
    // All bits and lists far longer than a device could need. Of the vdev ids only the first, 0,
    // is in range; the next is already 0x01010101. The answer may leave ids out but has to end
    // with a closing event.
    host::wmi_cp_stats_req q;
    q.bitmap = 0xFFFFFFFFu;
    q.pdev_ids.assign(100, 1);
    for (uint32_t i = 0; i < 100; i++)
        q.vdev_ids.push_back(i * 0x01010101u);
    for (uint32_t i = 0; i < 50; i++)
        q.peers.push_back({0x02, 0x0a, 0xf5, 0, 1, (uint8_t)i});
    const cp_result r = cp(q);
    ASSERT_GE(r.evts.size(), 1u);
    EXPECT_EQ(r.evts.back().more, 0u);
    complete_all();
    /* No pdev ids at all: served, the capture history logs it. */
    q.pdev_ids.clear();
    q.bitmap = 1u << 13;
    EXPECT_EQ(cp(q).evts.size(), 1u);
    EXPECT_EQ(logged("no cfr peer found"), 1u);
    complete_all();
    // None of these action values gets an event, though the same request was answered just before.
    for (uint32_t action : {0u, 3u, 4u, 6u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(action);
        q.action = action;
        EXPECT_TRUE(cp(q).evts.empty());
    }
    q.action = WLAN_CP_ACTION_PERIOD;
    q.bitmap = 1u << 12;
    // Periods of 499 and 5001 ms are refused, as are zero and the largest value, and the stored
    // period stays 0. The 1000 ms tried afterwards is taken.
    for (uint32_t period : {0u, 499u, 5001u, 0xFFFFFFFFu}) {
        q.period = period;
        cp(q);
        EXPECT_EQ(wlan_cp_stats_ctx_get(0)->period_ms, 0u) << period;
    }
    q.period = 1000;
    cp(q);
    EXPECT_EQ(wlan_cp_stats_ctx_get(0)->period_ms, 1000u);
}

TEST_F(CpStats, PhyStatisticsAnswerOnlyAGetOfBitZeroForPdevOne)
{
    const struct {
        uint32_t bitmap, action;
        std::vector<uint32_t> pdevs;
        size_t events;
    } cases[] = {
        {1, 1, {1}, 4},
        {1, 2, {1}, 0},
        {2, 1, {1}, 0},
        {1, 1, {2}, 0},
        {1, 1, {0}, 0},
        {0xFFFFFFFEu, 1, {1}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bitmap);
        complete_all();
        ASSERT_TRUE(run(host::WMI_HOST_CMD_HALPHY_STATS, host::wmi_halphy_stats_tlvs(c.bitmap, 9, c.action, c.pdevs)));
        EXPECT_EQ(events(host::WMI_HOST_EVT_TPC_STATS_EXT).size(), c.events);
        /* The PHY's four report events, each under the request id. */
        for (const sent_evt &e : events(host::WMI_HOST_EVT_TPC_STATS_EXT)) {
            const bytes p = e.payload();
            EXPECT_EQ(rd32(p.data()), 0x04430010u);
            EXPECT_EQ(rd32(p.data() + 4), 9u);
        }
    }
    // The mark for a request in progress must be clear after the answered and the refused requests
    // alike.
    EXPECT_EQ(g_halphy_stats_in_req, 0u);
}

}  // namespace

namespace {

/* ---- the RSSI refresh ---- */

std::vector<wmi_capture::bytes> g_null_to;
std::vector<wlan_mgmt_txrx_cmpl> g_null_cmpl;
// Takes the place of the null-frame send. It keeps a copy of the peer's address and of the
// completion and returns 0, but it sends nothing and does not call the completion, so a test
// decides itself if and when that happens.
int32_t fake_send_null(wlan_vdev *, wlan_peer *peer, const wlan_mgmt_txrx_cmpl *cmpl)
{
    g_null_to.push_back(wmi_capture::bytes(peer->mac, peer->mac + 6));
    g_null_cmpl.push_back(*cmpl);
    return 0;
}
// Has static lifetime because the statistics code is handed its address and uses it until the
// fixture sets the operations back.
const wlan_stats_ops k_fake_ops = {fake_send_null};

class RssiRefresh : public Stats {
protected:
    wlan_peer peer_{};
    void SetUp() override
    {
        Stats::SetUp();
        g_null_to.clear();
        g_null_cmpl.clear();
        wlan_stats_ops_set(&k_fake_ops);
    }
    void TearDown() override
    {
        wlan_stats_ops_set(nullptr);
        Stats::TearDown();
    }
    // Expects exactly one RSSI event of 20 bytes. With none caught it returns a default answer
    // after the failed check, so the caller does not index an empty list.
    host::wmi_peer_rssi answer()
    {
        host::wmi_peer_rssi r;
        const auto ev = events(host::WMI_HOST_EVT_PEER_RSSI);
        EXPECT_EQ(ev.size(), 1u);
        if (ev.empty())
            return r;
        const bytes p = ev[0].payload();
        EXPECT_EQ(p.size(), 20u);
        EXPECT_TRUE(host::wmi_peer_rssi_decode(p.data(), p.size(), r));
        return r;
    }
};

TEST_F(RssiRefresh, APeerThatIsNotThereIsAnsweredWithRssiZero)
{
    host::wmi_stats_req r;
    // Bit 6 asks for a fresh RSSI of one peer. As no such peer exists, no null frame goes out and
    // the answer comes at once, with RSSI 0 and the requested address, so the host can match it to
    // its request.
    r.bitmap = 1u << 6;
    r.peer[0] = 0x02;
    r.peer[5] = 0x44;
    r.retry_limit = 3;
    ASSERT_TRUE(stats(r));
    EXPECT_TRUE(g_null_to.empty());
    const host::wmi_peer_rssi a = answer();
    EXPECT_EQ(a.rssi, 0);
    EXPECT_EQ(a.mac[5], 0x44);
    EXPECT_TRUE(events(host::WMI_HOST_EVT_STATS).empty()); /* bit 6 alone: no report */
}

}  // namespace
