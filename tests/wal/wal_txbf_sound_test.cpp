/*
 * The sounding the scheduler sends (wal_txbf_sounding_send) over the
 * local-frame rig, whose frames reach the air model: an SU sounding is one
 * HE NDP Announcement to its beamformee naming it by AID11 with SU
 * feedback; an MU sounding announces to all, naming each beamformee with
 * MU feedback, and polls them with a BFRP Trigger naming them by AID12;
 * the air's parsers read both.  Bad requests send nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_air_sound.h"
#include "tests/support/wlan_mgmt_local_rig.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"

namespace {

class WalTxbfSound : public ::testing::Test {
protected:
    wlan_test::mgmt_local_rig rig_;
    wal_vdev vdev_{};
    void SetUp() override
    {
        ASSERT_TRUE(rig_.up());
        memcpy(vdev_.mac_addr, wlan_test::kOwn, 6);
        rig_.wal_bss_->vdev = &vdev_;
    }
    void TearDown() override
    {
        rig_.wal_bss_->vdev = nullptr;
        rig_.down();
    }
    /* The frames of the air since before, announcements and Triggers. */
    std::vector<std::vector<uint8_t>> sent(size_t before)
    {
        const std::vector<hw_air::tx_frame> all = rig_.air();
        std::vector<std::vector<uint8_t>> out;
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
        uint8_t fb_ng;   /* the STA Infos' feedback type and Ng */
        uint8_t ru_end;  /* their RU end index */
        bool broadcast;  /* the announcement's RA */
    };
    const sound_case cases[] = {
        {"SU, 20 MHz", 0, 1, 0, 0, 8, false},
        {"MU, two beamformees, 80 MHz", 1, 2, 2, 3, 36, true},
    };
    wal_peer *const peers[2] = {rig_.wal_bss_, rig_.wal_bss_};
    wal_rx_ul_peer_aid_set(rig_.wal_bss_, 5);
    for (const sound_case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = rig_.air().size();
        ASSERT_EQ(wal_txbf_sounding_send(&rig_.wal_, peers, c.n, c.mu, c.bw), 0u);
        const auto frames = sent(before);
        ASSERT_EQ(frames.size(), c.mu ? 2u : 1u);
        hw_air_sound::ndpa n;
        ASSERT_TRUE(hw_air_sound::ndpa_parse(frames[0], &n));
        /* The TA is the vdev's, with the bandwidth-signalling bit (the
         * group bit) on a sounding wider than 20 MHz. */
        EXPECT_EQ(n.ta[0] & 1u, c.bw != 0 ? 1u : 0u);
        n.ta[0] &= 0xFEu;
        EXPECT_EQ(memcmp(n.ta, wlan_test::kOwn, 6), 0);
        EXPECT_EQ(n.ra[0] == 0xFF && n.ra[5] == 0xFF, c.broadcast);
        ASSERT_EQ(n.sta.size(), c.n);
        for (const hw_air_sound::ndpa_sta &s : n.sta) {
            EXPECT_EQ(s.aid11, wal_rx_ul_peer_aid(rig_.wal_bss_->sw_peer_id));
            EXPECT_EQ(s.fb_ng, c.fb_ng);
            EXPECT_EQ(s.ru_end, c.ru_end);
        }
        if (!c.mu)
            continue;
        std::vector<uint16_t> aids;
        ASSERT_TRUE(hw_air_sound::bfrp_parse(frames[1], &aids));
        EXPECT_EQ(aids, std::vector<uint16_t>(c.n, wal_rx_ul_peer_aid(rig_.wal_bss_->sw_peer_id)));
    }
}

TEST_F(WalTxbfSound, ABadRequestSendsNothing)
{
    wal_peer *const peers[3] = {rig_.wal_bss_, rig_.wal_bss_, rig_.wal_bss_};
    wal_peer *const none[1] = {nullptr};
    const size_t before = rig_.air().size();
    EXPECT_NE(wal_txbf_sounding_send(&rig_.wal_, peers, 0, 0, 0), 0u);
    EXPECT_NE(wal_txbf_sounding_send(&rig_.wal_, peers, 3, 1, 0), 0u);
    EXPECT_NE(wal_txbf_sounding_send(&rig_.wal_, none, 1, 0, 0), 0u);
    EXPECT_NE(wal_txbf_sounding_send(nullptr, peers, 1, 0, 0), 0u);
    rig_.wal_bss_->vdev = nullptr;
    EXPECT_NE(wal_txbf_sounding_send(&rig_.wal_, peers, 1, 0, 0), 0u);
    EXPECT_EQ(rig_.air().size(), before);
}

}  // namespace
