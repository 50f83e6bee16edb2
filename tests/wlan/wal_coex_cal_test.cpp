// Calibration coordination with BT through the PHY's calibration hook and
// BT's calibration messages: 5 GHz needs no BT, a 2.4 GHz calibration
// sends its request and, at its end, its done; BT's request during a WLAN
// calibration is granted at the end with the TSF; BT's done releases the
// coex MAC and tells a granted calibration from one without grant; in the
// factory test a calibration without BT's grant within the poll count is
// refused.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "chips/int/coex.h"
#include "hw/hwio.h"
#include "tests/support/wal_coex_engine_fixture.h"
#include "wlan/coex/wal_coex_cal.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"

namespace {

using wal_coex_test::bt_gpm;
using wal_coex_test::CoexEngineFixture;

constexpr uint32_t kHoldBit = 1u << 10;

class CoexCal : public CoexEngineFixture {
protected:
    void SetUp() override
    {
        CoexEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        coex_on();
        cal = wal_coex_cal_get();
        ASSERT_NE(cal, nullptr);
    }
    void TearDown() override
    {
        if (dev != nullptr)
            dev->ftm_mode = 0;
        CoexEngineFixture::TearDown();
    }
    /* Messages of a calibration type sent to BT. */
    std::vector<hw_coex::gpm> sent_of(uint8_t type) const
    {
        std::vector<hw_coex::gpm> v;
        for (const auto &m : sent())
            if (m[4] == type)
                v.push_back(m);
        return v;
    }
    static hw_coex::gpm cal_msg(uint8_t type) { return bt_gpm(0, {}, type); }
    uint32_t holds() const { return wal_coex_vote_get(0)->reason_bm & kHoldBit; }
    wal_coex_cal_ctx *cal = nullptr;
};

TEST_F(CoexCal, TheBandDecidesWhetherBtIsAskedAndTheEndSendsDone)
{
    struct row {
        uint32_t cal_id, mhz;
        uint32_t want_ret;
        uint8_t want_state;
        size_t reqs, dones;
    };
    const row rows[] = {
        {1, 5500, 1, WAL_COEX_WLANCAL_NOT_NEEDED, 0, 0},
        {1, 6135, 1, WAL_COEX_WLANCAL_NOT_NEEDED, 0, 0},
        {7, 5500, 1, WAL_COEX_WLANCAL_NOT_NEEDED, 0, 0},
        {1, 2437, 1, WAL_COEX_WLANCAL_RUNNING, 1, 1},
        {3, 2412, 1, WAL_COEX_WLANCAL_RUNNING, 1, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mhz * 100 + r.cal_id);
        mark();
        cal->wlan_state = WAL_COEX_WLANCAL_IDLE;
        EXPECT_EQ(wal_coex_cal_hook(r.cal_id, r.mhz, 1), r.want_ret);
        EXPECT_EQ(cal->wlan_state, r.want_state);
        EXPECT_EQ(sent_of(MCI_GPM_TYPE_CAL_REQ).size(), r.reqs);
        EXPECT_EQ(cal->band_flags, r.mhz < 4900 ? 3u : 12u);
        EXPECT_EQ(wal_coex_cal_hook(r.cal_id, r.mhz, 2), 1u);
        EXPECT_EQ(sent_of(MCI_GPM_TYPE_CAL_DONE).size(), r.dones);
        EXPECT_EQ(cal->cal_active, 0u);
        if (r.reqs != 0)
            EXPECT_EQ(cal->wlan_state, WAL_COEX_WLANCAL_DONE);
    }
}

TEST_F(CoexCal, ABtRequestDuringAWlanCalibrationIsGrantedAtItsEndWithTheTsf)
{
    ASSERT_EQ(wal_coex_cal_hook(1, 2437, 1), 1u);
    mark();
    from_bt(cal_msg(0));
    EXPECT_EQ(cal->bt_state, WAL_COEX_BTCAL_PENDING);
    EXPECT_TRUE(sent_of(MCI_GPM_TYPE_CAL_GRANT).empty());
    const uint32_t before = hwio_read(CXC_TSF);
    EXPECT_EQ(wal_coex_cal_hook(1, 2437, 0), 1u);
    const uint32_t after = hwio_read(CXC_TSF);
    const auto grants = sent_of(MCI_GPM_TYPE_CAL_GRANT);
    ASSERT_EQ(grants.size(), 1u);
    const uint32_t t = grants[0][8] | grants[0][9] << 8 | grants[0][10] << 16 | (uint32_t)grants[0][11] << 24;
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    EXPECT_EQ(cal->bt_state, WAL_COEX_BTCAL_GRANTED);
    /* The done after the grant. */
    from_bt(cal_msg(2));
    EXPECT_EQ(cal->bt_state, WAL_COEX_BTCAL_DONE);
}

TEST_F(CoexCal, ABtRequestHoldsTheCoexMacAwakeUntilItsDoneAndADoneWithoutGrantIs4)
{
    /* A done with no grant before it. */
    from_bt(cal_msg(2));
    EXPECT_EQ(cal->bt_state, WAL_COEX_BTCAL_DONE_NO_GRANT);
    /* A request while WLAN is idle: the MAC is held, the grant follows
     * from the calibration timer. */
    mark();
    from_bt(cal_msg(7));
    EXPECT_NE(holds(), 0u);
    EXPECT_EQ(cal->held, 1u);
    EXPECT_EQ(cal->timer_pending, 1u);
    wal_coex_cal_timer();
    EXPECT_EQ(sent_of(MCI_GPM_TYPE_CAL_GRANT).size(), 1u);
    EXPECT_EQ(cal->bt_state, WAL_COEX_BTCAL_GRANTED);
    EXPECT_EQ(cal->timer_pending, 0u);
    /* While BT calibrates the MAC stays held; a second request grants at
     * once (already held). */
    from_bt(cal_msg(0));
    EXPECT_EQ(sent_of(MCI_GPM_TYPE_CAL_GRANT).size(), 2u);
    EXPECT_NE(holds(), 0u);
    /* BT's done lets the MAC go. */
    from_bt(cal_msg(2));
    EXPECT_EQ(cal->bt_state, WAL_COEX_BTCAL_DONE);
    EXPECT_EQ(cal->held, 0u);
    EXPECT_EQ(holds(), 0u);
}

TEST_F(CoexCal, InTheFactoryTestTheGrantStartsTheCalibrationAndItsAbsenceRefusesIt)
{
    dev->ftm_mode = 1;
    cal->poll_count = 6;
    /* No grant within the polls: refused with state 5. */
    mark();
    EXPECT_EQ(wal_coex_cal_hook(1, 2437, 1), 0u);
    EXPECT_EQ(cal->wlan_state, WAL_COEX_WLANCAL_REFUSED);
    EXPECT_EQ(sent_of(MCI_GPM_TYPE_CAL_REQ).size(), 1u);
    EXPECT_EQ(cal->cal_active, 0u);
    /* BT's grant while the hook polls on the calibration thread. */
    cal->poll_count = 2000;
    std::atomic<uint32_t> ret{99};
    std::thread calib([&] { ret = wal_coex_cal_hook(1, 2437, 1); });
    while (cal->wlan_state != WAL_COEX_WLANCAL_REQUESTED)
        std::this_thread::yield();
    COEX_RX_MCI_GPM_BT_CAL_MSG(1);
    calib.join();
    EXPECT_EQ(ret.load(), 1u);
    EXPECT_EQ(cal->wlan_state, WAL_COEX_WLANCAL_RUNNING);
    EXPECT_EQ(cal->cal_active, 1u);
    EXPECT_EQ(wal_coex_cal_hook(1, 2437, 0), 1u);
    EXPECT_EQ(cal->wlan_state, WAL_COEX_WLANCAL_DONE);
    /* A BT request in the factory test is granted at once. */
    mark();
    from_bt(cal_msg(0));
    EXPECT_EQ(sent_of(MCI_GPM_TYPE_CAL_GRANT).size(), 1u);
    EXPECT_EQ(cal->held, 0u);
}

TEST_F(CoexCal, InTheFactoryTestTheBtModelsGrantOrSilenceDecidesTheCalibration)
{
    dev->ftm_mode = 1;
    struct row {
        bool grant;
        uint32_t want_ret;
        uint8_t want_state;
    };
    const row rows[] = {{true, 1, WAL_COEX_WLANCAL_RUNNING}, {false, 0, WAL_COEX_WLANCAL_REFUSED}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.grant);
        hw_coex::bt_ctrl c;
        c.on = true;
        c.cal_grant = r.grant;
        hw_coex::bt_controller(c);
        /* The grant row's budget only bounds a wait that ends at the grant,
         * so it is wide enough for a loaded machine. */
        cal->poll_count = r.grant ? 60000 : 20;
        cal->wlan_state = WAL_COEX_WLANCAL_IDLE;
        mark();
        /* The calibration thread polls while the owner takes BT's messages. */
        std::atomic<bool> done{false};
        std::atomic<uint32_t> ret{99};
        std::thread calib([&] {
            ret = wal_coex_cal_hook(1, 2437, 1);
            done = true;
        });
        while (!done)
            pump();
        calib.join();
        EXPECT_EQ(ret.load(), r.want_ret);
        EXPECT_EQ(cal->wlan_state, r.want_state);
        EXPECT_EQ(sent_of(MCI_GPM_TYPE_CAL_REQ).size(), 1u);
        EXPECT_EQ(wal_coex_cal_hook(1, 2437, 0), 1u);
    }
}

}  // namespace
