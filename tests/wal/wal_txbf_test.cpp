// Beamforming roles of peers and vdevs: which peers become Txbfer and
// Txbfee, the vdev's counts and its two periodic timers, the CBF response
// rates and MAC writes of the first Txbfee peer, the beamformee receive
// filter, and the scheduler's suspend and resume events.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_model.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wal_tx_de_fixture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_txbf.h"
#include "whal/whal_recv.h"
#include "whal/whal_xmit.h"

namespace wal_txbf_test {

using namespace wal_tx_de_test;
using timer_thread_support::timer_thread;

constexpr uint8_t kSecondMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
/* The receive filter's beamformee and MU beamformee reception bits. */
constexpr uint32_t kBfeeRx = 1u << 21, kMuRx = 1u << 22;

/* A timer is on its thread's list while it runs. */
bool listed(const cmnos_timer &t) { return t.next != CMNOS_TIMER_NOT_LISTED; }

/* A peer's capabilities as the association leaves them. */
struct peer_caps {
    uint32_t vht0, vht1, he, eht;
};

class WalTxbf : public TxDeTest {
protected:
    timer_thread timers{9};

    void TearDown() override
    {
        timers.run([&] {
            for (wal_vdev *v : {ap, sta})
                if (v != nullptr) {
                    wal_txbf_vdev_teardown(v);
                    wal_txbf_vdev_timers_deinit(v);
                }
        });
        TxDeTest::TearDown();
    }
    static void caps(wal_peer *p, const peer_caps &c)
    {
        wal_peer_txbf *t = wal_peer_txbf_of(p);
        t->vht_caps[0] = c.vht0;
        t->vht_caps[1] = c.vht1;
        t->he_word = c.he;
        t->eht_word = c.eht;
    }
    void setup(wal_peer *p)
    {
        timers.run([&] { txbf_peer_setup(p); });
    }
    void teardown(wal_peer *p)
    {
        timers.run([&] { txbf_peer_teardown(p); });
    }
    static uint32_t state(wal_peer *p) { return wal_peer_txbf_of(p)->state; }
    uint32_t rx_filter() const { return whal_recv_get_rx_filter(pdev->whal); }
};

struct role_case {
    const char *name;
    uint8_t vdev_vht;
    uint16_t vdev_he, vdev_eht;
    peer_caps peer;
    bool bfer, bfee;
};

TEST_F(WalTxbf, RolesFollowTheCapabilitiesOfBothSides)
{
    const role_case cases[] = {
        {"HE SU beamformee towards an HE SU beamformer",
         0,
         WAL_TXBF_X_SU_BFER,
         0,
         {0, 0, WAL_PEER_TXBF_HE_SU_BFEE, 0},
         true,
         false},
        {"HE SU beamformer towards an HE SU beamformee",
         0,
         WAL_TXBF_X_SU_BFEE,
         0,
         {0, 0, WAL_PEER_TXBF_HE_SU_BFER, 0},
         false,
         true},
        {"HE MU beamformee towards an HE SU-only beamformer",
         0,
         WAL_TXBF_X_SU_BFER,
         0,
         {0, 0, WAL_PEER_TXBF_HE_MU_BFEE, 0},
         false,
         false},
        {"HE MU beamformee towards an HE MU beamformer",
         0,
         WAL_TXBF_X_MU_BFER,
         0,
         {0, 0, WAL_PEER_TXBF_HE_MU_BFEE, 0},
         true,
         false},
        {"VHT SU beamformee towards a VHT SU beamformer",
         WAL_TXBF_VHT_SU_BFER,
         0,
         0,
         {WAL_PEER_TXBF_VHT0_SU_BFEE, 0, 0, 0},
         true,
         false},
        {"VHT MU beamformer towards a VHT MU beamformee",
         WAL_TXBF_VHT_MU_BFEE,
         0,
         0,
         {0, WAL_PEER_TXBF_VHT1_MU_BFER, 0, 0},
         false,
         true},
        {"EHT both ways",
         0,
         0,
         WAL_TXBF_X_SU_BFER | WAL_TXBF_X_SU_BFEE,
         {0, 0, 0, WAL_PEER_TXBF_EHT_SU_BFEE | WAL_PEER_TXBF_EHT_SU_BFER},
         true,
         true},
        {"HE peer on a VHT-only vdev",
         WAL_TXBF_VHT_SU_BFER | WAL_TXBF_VHT_SU_BFEE,
         0,
         0,
         {0, 0, WAL_PEER_TXBF_HE_SU_BFEE | WAL_PEER_TXBF_HE_SU_BFER, 0},
         false,
         false},
    };
    for (const role_case &c : cases) {
        SCOPED_TRACE(c.name);
        ap->txbf.vht_caps = c.vdev_vht;
        ap->txbf.he_caps = c.vdev_he;
        ap->txbf.eht_caps = c.vdev_eht;
        caps(peer, c.peer);
        setup(peer);
        EXPECT_EQ((state(peer) & WAL_PEER_TXBF_ST_BFER) != 0, c.bfer);
        EXPECT_EQ((state(peer) & WAL_PEER_TXBF_ST_BFEE) != 0, c.bfee);
        EXPECT_EQ(ap->txbf.n_txbfer, c.bfer ? 1u : 0u);
        EXPECT_EQ(ap->txbf.n_txbfee, c.bfee ? 1u : 0u);
        EXPECT_EQ(ap->txbf.cv_timer_running, c.bfer ? 1u : 0u);
        EXPECT_EQ(ap->txbf.cbf_timer_running, c.bfee ? 1u : 0u);
        teardown(peer);
        EXPECT_EQ(state(peer) & (WAL_PEER_TXBF_ST_BFER | WAL_PEER_TXBF_ST_BFEE), 0u);
        EXPECT_EQ(ap->txbf.n_txbfer, 0u);
        EXPECT_EQ(ap->txbf.n_txbfee, 0u);
        EXPECT_EQ(ap->txbf.cv_timer_running, 0u);
        EXPECT_EQ(ap->txbf.cbf_timer_running, 0u);
    }
}

TEST_F(WalTxbf, TheFirstTxbferPeerArmsTheCvExpiryTimerAndTheLastStopsIt)
{
    wal_peer *second = create(ap, kSecondMac);
    ASSERT_NE(second, nullptr);
    ap->txbf.he_caps = WAL_TXBF_X_SU_BFER;
    for (wal_peer *p : {peer, second})
        caps(p, {0, 0, WAL_PEER_TXBF_HE_SU_BFEE, 0});
    setup(peer);
    ASSERT_TRUE(listed(ap->txbf.cv_timer));
    EXPECT_EQ(ap->txbf.cv_timer.period, kora_us_to_ticks(WAL_TXBF_CV_EXPIRY_PERIOD_US));
    const uint64_t expiry = ap->txbf.cv_timer.expiry;
    timers.advance(1000);
    setup(second);
    EXPECT_EQ(ap->txbf.n_txbfer, 2u);
    /* The second peer only counts: the timer keeps its expiry. */
    EXPECT_EQ(ap->txbf.cv_timer.expiry, expiry);
    /* A setup whose capabilities did not change changes nothing. */
    setup(second);
    EXPECT_EQ(ap->txbf.n_txbfer, 2u);
    EXPECT_EQ(ap->txbf.cv_timer.expiry, expiry);
    teardown(peer);
    EXPECT_EQ(ap->txbf.n_txbfer, 1u);
    EXPECT_TRUE(listed(ap->txbf.cv_timer));
    /* The last one goes with its peer's deletion. */
    timers.run([&] { destroy(second); });
    made.erase(std::remove(made.begin(), made.end(), second), made.end());
    EXPECT_EQ(ap->txbf.n_txbfer, 0u);
    EXPECT_FALSE(listed(ap->txbf.cv_timer));
    EXPECT_EQ(ap->txbf.cv_timer.handler, nullptr);
}

/* The association arms the timer on one thread and the deletion comes on
 * another, which cannot touch the first one's list: the stop only clears
 * the running byte, the timer's next expiry on its own thread takes it off
 * that list, and a start in between, on the other thread, keeps it. */
TEST_F(WalTxbf, ATimerArmedOnOneThreadIsStoppedFromAnotherAtItsNextExpiry)
{
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    timer_thread other{10};
    ap->txbf.he_caps = WAL_TXBF_X_SU_BFER;
    caps(peer, {0, 0, WAL_PEER_TXBF_HE_SU_BFEE, 0});
    setup(peer);
    ASSERT_TRUE(listed(ap->txbf.cv_timer));
    ASSERT_EQ(timers.blk.timers.head, &ap->txbf.cv_timer);

    other.run([&] { txbf_peer_teardown(peer); });
    EXPECT_EQ(ap->txbf.n_txbfer, 0u);
    EXPECT_EQ(ap->txbf.cv_timer_running, 0u);
    EXPECT_EQ(other.blk.timers.head, nullptr) << "never put on the other thread's list";
    EXPECT_TRUE(listed(ap->txbf.cv_timer)) << "still on its own thread's list";
    timers.advance(WAL_TXBF_CV_EXPIRY_PERIOD_US);
    EXPECT_FALSE(listed(ap->txbf.cv_timer));
    EXPECT_EQ(timers.blk.timers.head, nullptr);

    /* Armed again on its thread, stopped and started again elsewhere: it
     * keeps running where it is. */
    setup(peer);
    ASSERT_TRUE(listed(ap->txbf.cv_timer));
    other.run([&] { txbf_peer_teardown(peer); });
    other.run([&] { txbf_peer_setup(peer); });
    EXPECT_EQ(ap->txbf.cv_timer_running, 1u);
    EXPECT_EQ(other.blk.timers.head, nullptr);
    timers.advance(WAL_TXBF_CV_EXPIRY_PERIOD_US);
    EXPECT_TRUE(listed(ap->txbf.cv_timer));
    EXPECT_EQ(timers.blk.timers.head, &ap->txbf.cv_timer);
    kora_sim::set_virtual_clock(was_virtual);
}

struct rate_case {
    const char *name;
    uint8_t type_value;
    uint32_t peer_he;
    std::vector<std::pair<uint32_t, uint32_t>> rates;
    bool he_regs;
};

TEST_F(WalTxbf, TheFirstTxbfeePeerProgramsTheCbfResponse)
{
    const rate_case cases[] = {
        {"access point", 0, WAL_PEER_TXBF_HE_SU_BFER, {{0x500, 0x18000}, {0x400, 0x18000}, {0x300, 0}}, false},
        {"station with an HE beamformer", 1, WAL_PEER_TXBF_HE_SU_BFER, {{0x400, 0x18000}}, true},
        {"station with a VHT beamformer", 1, 0, {{0x300, 0}}, false},
    };
    for (const rate_case &c : cases) {
        SCOPED_TRACE(c.name);
        ap->txbf.type_value = c.type_value;
        ap->txbf.vht_caps = WAL_TXBF_VHT_SU_BFEE;
        ap->txbf.he_caps = WAL_TXBF_X_SU_BFEE;
        caps(peer, {WAL_PEER_TXBF_VHT0_SU_BFER, 0, c.peer_he, 0});
        hw_model::write_log_clear();
        const uint32_t seq = wlan_log_mem_written();
        setup(peer);
        const std::vector<wlan_log_mem_rec> logs = logs_since(seq, "whalSetupCbfRateParams: rate code %x, flags %x");
        ASSERT_EQ(logs.size(), c.rates.size());
        for (size_t i = 0; i < logs.size(); i++) {
            EXPECT_EQ(logs[i].args[0], c.rates[i].first) << i;
            EXPECT_EQ(logs[i].args[1], c.rates[i].second) << i;
        }
        const uint32_t regs = static_cast<uint32_t>(pdev->whal->regs);
        const std::vector<uint32_t> ctrl = hw_write_log::writes_to(regs + WHAL_XMIT_TXBF_CBF_CTRL_REG);
        const std::vector<uint32_t> mask = hw_write_log::writes_to(regs + WHAL_XMIT_TXBF_CBF_MASK_REG);
        if (c.he_regs) {
            EXPECT_EQ(ctrl, std::vector<uint32_t>{2u});
            EXPECT_EQ(mask, std::vector<uint32_t>{0xFFFFCFFFu});
        } else {
            EXPECT_TRUE(ctrl.empty());
            EXPECT_TRUE(mask.empty());
        }
        EXPECT_TRUE(rx_filter() & kBfeeRx);
        EXPECT_TRUE(listed(ap->txbf.cbf_timer));
        EXPECT_EQ(ap->txbf.cbf_timer.period, kora_us_to_ticks(WAL_TXBF_CBF_RATE_PERIOD_US));
        teardown(peer);
        EXPECT_FALSE(rx_filter() & kBfeeRx);
        EXPECT_FALSE(listed(ap->txbf.cbf_timer));
    }
}

TEST_F(WalTxbf, AVhtMuBeamformerPeerTurnsMuReceptionOnAndOff)
{
    ap->txbf.vht_caps = WAL_TXBF_VHT_MU_BFEE;
    caps(peer, {0, WAL_PEER_TXBF_VHT1_MU_BFER, 0, 0});
    setup(peer);
    EXPECT_TRUE(rx_filter() & kMuRx);
    timers.run([&] { destroy(peer); });
    made.erase(std::remove(made.begin(), made.end(), peer), made.end());
    peer = nullptr;
    EXPECT_FALSE(rx_filter() & kMuRx);
    EXPECT_FALSE(rx_filter() & kBfeeRx);
    EXPECT_EQ(ap->txbf.n_txbfee, 0u);
}

TEST_F(WalTxbf, TwoFilterDisablesNeedOneEnable)
{
    ap->txbf.vht_caps = WAL_TXBF_VHT_SU_BFEE;
    wal_txbf_update_txbfee_filter(ap, 1);
    ASSERT_TRUE(rx_filter() & kBfeeRx);
    wal_txbf_update_txbfee_filter(ap, 0);
    EXPECT_FALSE(rx_filter() & kBfeeRx);
    /* A second disable while disabled leaves the filter alone. */
    whal_recv_update_rx_filter(pdev->whal, rx_filter() | kBfeeRx);
    wal_txbf_update_txbfee_filter(ap, 0);
    EXPECT_TRUE(rx_filter() & kBfeeRx);
    whal_recv_update_rx_filter(pdev->whal, rx_filter() & ~kBfeeRx);
    wal_txbf_update_txbfee_filter(ap, 1);
    EXPECT_TRUE(rx_filter() & kBfeeRx);
    EXPECT_EQ(ap->txbf.bfee_dis_bitmap, 0u);
    /* A vdev that is no beamformee ignores the request. */
    ap->txbf.vht_caps = WAL_TXBF_VHT_SU_BFER;
    wal_txbf_update_txbfee_filter(ap, 0);
    EXPECT_TRUE(rx_filter() & kBfeeRx);
}

TEST_F(WalTxbf, SchedulerEventsSuspendAndResumeTheTimersAndRequestTwelveRestartsThem)
{
    ap->txbf.he_caps = WAL_TXBF_X_SU_BFER | WAL_TXBF_X_SU_BFEE;
    caps(peer, {0, 0, WAL_PEER_TXBF_HE_SU_BFEE | WAL_PEER_TXBF_HE_SU_BFER, 0});
    setup(peer);
    ASSERT_TRUE(listed(ap->txbf.cv_timer));
    ASSERT_TRUE(listed(ap->txbf.cbf_timer));
    struct evt {
        uint32_t event, state;
        bool armed;
    };
    const evt evts[] = {{WAL_TXBF_EVT_SUSPEND, 2, true},
                        {WAL_TXBF_EVT_SUSPEND, 1, false},
                        {WAL_TXBF_EVT_RESUME, 1, false},
                        {WAL_TXBF_EVT_RESUME, 2, true},
                        {WAL_TXBF_EVT_SUSPEND, 3, false},
                        {7, 2, false}};
    for (const evt &e : evts) {
        SCOPED_TRACE(testing::Message() << e.event << "/" << e.state);
        timers.run([&] { wal_txbf_sched_event_cb(pdev, e.event, e.state); });
        EXPECT_EQ(listed(ap->txbf.cv_timer), e.armed);
        EXPECT_EQ(listed(ap->txbf.cbf_timer), e.armed);
    }
    /* The counts stayed through the suspension. */
    EXPECT_EQ(ap->txbf.n_txbfer, 1u);
    timers.run([&] { wal_txbf_vdev_timers_restart(ap); });
    EXPECT_TRUE(listed(ap->txbf.cv_timer));
    EXPECT_TRUE(listed(ap->txbf.cbf_timer));
}

TEST(WalTxbfCv, TheMarkerIsCheckedAtItsOffsetUnlessTheCheckIsOff)
{
    uint8_t buf[64] = {};
    const uint8_t marker[4] = {0xBF, 0x0C, 0x0D, 0x00};
    memcpy(buf + 20, marker, 4);
    EXPECT_EQ(wal_txbf_cv_buf_valid(buf), 1u);
    buf[23] = 1;
    EXPECT_EQ(wal_txbf_cv_buf_valid(buf), 0u);
    EXPECT_EQ(wal_txbf_cv_buf_valid(nullptr), 0u);
    wal_txbf_cv_marker_check_set(0);
    EXPECT_EQ(wal_txbf_cv_buf_valid(buf), 1u);
    wal_txbf_cv_marker_check_set(1);
}

}  // namespace wal_txbf_test
