/*
 * The sounding the scheduler sends (wal_txbf_sounding_send) over the
 * local-frame rig, whose frames reach the air model: an SU sounding is one
 * HE NDP Announcement to its beamformee naming it by AID11 with SU
 * feedback; an SU sounding of two beamformees and an MU sounding announce
 * to all, naming each beamformee (with SU or MU feedback), and poll them
 * with a BFRP Trigger naming them by AID12; the air's parsers read both.
 * Bad requests send nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_air_sound.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"

using namespace wal_test;

namespace {

constexpr uint32_t kMgmt = WLAN_THREAD_ID_BE;
constexpr uint32_t kAir = WLAN_THREAD_ID_RT0;
constexpr uint32_t kSched = WLAN_THREAD_ID_SCHED0;
constexpr uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};
constexpr uint16_t kPeerId = 3;

/* A vdev's peer whose management TIDs are held, so its local frames go
 * to the MAC's hand-off port and on the air; the scheduler's thread asks
 * for the soundings, the management thread sends them. */
class WalTxbfSound : public WalSocTest {
protected:
    wal_lframe::rig rig_;
    wal_vdev vdev_{};
    wal_peer *peer_ = nullptr;
    uint32_t free_before = 0;

    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        wal_tx_air_reset();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kAir, "WLAN RT0"}, {kMgmt, "WLAN BE"}, {kSched, "WLAN_SCHED0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        hw_air::station sta;
        memcpy(sta.addr, kSta, 6);
        sta.mhz = 5180;
        hw_air::place(sta);
        vdev_.vdev_id = 2;
        vdev_.pdev = pdev;
        memcpy(vdev_.mac_addr, kOwn, 6);
        rig_.use(pdev);
        peer_ = rig_.add_peer(kPeerId, &vdev_, {17, 18, 19, 20, 31});
        rig_.hold(peer_);
        free_before = wlan_mgmt_buf_free_count(1);
    }
    void TearDown() override
    {
        on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
        for (uint32_t t : {kMgmt, kSched})
            run_messages(t);
        EXPECT_EQ(wlan_mgmt_buf_free_count(1), free_before) << "a management buffer leaked";
        rig_.restore();
        wal_tx_air_reset();
        hw_air::reset();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    void run_messages(uint32_t tid)
    {
        for (const msg &m : take(tid))
            on_thread(tid, [&] {
                if (m.id == WAL_LOCAL_SEND_MSG_ID)
                    local_frame_send_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
                else if (m.id == WAL_LOCAL_CMPL_MSG_ID)
                    local_frame_completion_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
            });
    }
    /* Sounds from the scheduler's thread and returns the frames the air
     * carried. */
    std::vector<std::vector<uint8_t>> sound(wal_peer *const *peers, uint32_t n, uint32_t mu, uint32_t bw, size_t frames,
                                            uint32_t *status)
    {
        const size_t before = hw_air::sent().size();
        on_thread(kSched, [&] { *status = wal_txbf_sounding_send(pdev, peers, n, mu, bw); });
        run_messages(kMgmt);
        (void)hw_air::wait_sent(before + frames, 2000);
        on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
        run_messages(kSched);
        std::vector<std::vector<uint8_t>> out;
        const auto all = hw_air::sent();
        for (size_t i = before; i < all.size(); i++)
            out.push_back(all[i].bytes);
        return out;
    }
};

TEST_F(WalTxbfSound, AnSuSoundingAnnouncesTheBeamformeeAndAnMuOneAlsoPollsThem)
{
    struct sound_case {
        const char *name;
        uint32_t mu, n, bw;
        uint8_t fb_ng;  /* the STA Infos' feedback type and Ng */
        uint8_t ru_end; /* their RU end index */
        bool broadcast; /* the announcement's RA */
        bool polled;    /* a BFRP Trigger follows */
    };
    const sound_case cases[] = {
        {"SU, 20 MHz", 0, 1, 0, 0, 8, false, false},
        {"SU, two beamformees, 40 MHz", 0, 2, 1, 0, 17, true, true},
        {"MU, two beamformees, 80 MHz", 1, 2, 2, 3, 36, true, true},
    };
    wal_peer *const peers[2] = {peer_, peer_};
    for (const sound_case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t st = 1;
        const auto frames = sound(peers, c.n, c.mu, c.bw, c.polled ? 2u : 1u, &st);
        ASSERT_EQ(st, 0u);
        ASSERT_EQ(frames.size(), c.polled ? 2u : 1u);
        hw_air_sound::ndpa n;
        ASSERT_TRUE(hw_air_sound::ndpa_parse(frames[0], &n));
        /* The TA is the vdev's, with the bandwidth-signalling bit (the
         * group bit) on a sounding wider than 20 MHz. */
        EXPECT_EQ(n.ta[0] & 1u, c.bw != 0 ? 1u : 0u);
        n.ta[0] &= 0xFEu;
        EXPECT_EQ(memcmp(n.ta, kOwn, 6), 0);
        EXPECT_EQ(n.ra[0] == 0xFF && n.ra[5] == 0xFF, c.broadcast);
        ASSERT_EQ(n.sta.size(), c.n);
        for (const hw_air_sound::ndpa_sta &s : n.sta) {
            EXPECT_EQ(s.aid11, wal_rx_ul_peer_aid(kPeerId));
            EXPECT_EQ(s.fb_ng, c.fb_ng);
            EXPECT_EQ(s.ru_end, c.ru_end);
        }
        if (!c.polled)
            continue;
        std::vector<uint16_t> aids;
        ASSERT_TRUE(hw_air_sound::bfrp_parse(frames[1], &aids));
        EXPECT_EQ(aids, std::vector<uint16_t>(c.n, wal_rx_ul_peer_aid(kPeerId)));
    }
}

TEST_F(WalTxbfSound, ABadRequestSendsNothing)
{
    wal_peer *const peers[3] = {peer_, peer_, peer_};
    wal_peer *const none[1] = {nullptr};
    const size_t before = hw_air::sent().size();
    on_thread(kSched, [&] {
        EXPECT_NE(wal_txbf_sounding_send(pdev, peers, 0, 0, 0), 0u);
        EXPECT_NE(wal_txbf_sounding_send(pdev, peers, 3, 1, 0), 0u);
        EXPECT_NE(wal_txbf_sounding_send(pdev, none, 1, 0, 0), 0u);
        EXPECT_NE(wal_txbf_sounding_send(nullptr, peers, 1, 0, 0), 0u);
        peer_->vdev = nullptr;
        EXPECT_NE(wal_txbf_sounding_send(pdev, peers, 1, 0, 0), 0u);
        peer_->vdev = &vdev_;
    });
    run_messages(kMgmt);
    EXPECT_EQ(hw_air::sent().size(), before);
}

}  // namespace
