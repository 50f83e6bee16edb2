/*
 * A station vdev on a pdev whose local frames reach the air model, for the
 * tests of the frames the firmware sends for itself.
 *
 * Vdev 2 (kOwn) is a station associated to kAp (AID 5), its BSS peer's WAL
 * peer (sw_peer_id 4, a QoS peer) has the TIDs of the local frames; the
 * test thread plays "WLAN RT0".  The buffer pools are laid out anew for
 * each test and the teardown checks that every management buffer came
 * back.  air() serves the completions and returns what the air carried.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/support/wlan_mgmt_local_rig.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace wlan_test {

using bytes = std::vector<uint8_t>;

/* A header: frame control, Duration 0, the addresses, sequence number seq. */
inline bytes hdr80211(uint8_t fc0, uint8_t fc1, const uint8_t *a1, const uint8_t *a2, const uint8_t *a3, uint32_t seq)
{
    bytes h = {fc0, fc1, 0, 0};
    h.insert(h.end(), a1, a1 + 6);
    h.insert(h.end(), a2, a2 + 6);
    h.insert(h.end(), a3, a3 + 6);
    h.push_back((uint8_t)(seq << 4));
    h.push_back((uint8_t)(seq >> 4));
    return h;
}

class MgmtLocalEnv : public ::testing::Test, protected mgmt_local_rig {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(up());
        mgmt_free_ = wlan_mgmt_buf_free_count(0);
        smgmt_free_ = wlan_mgmt_buf_free_count(1);
    }
    void TearDown() override
    {
        wal_tx_air_status_dsr(&wal_);
        EXPECT_EQ(wlan_mgmt_buf_free_count(0), mgmt_free_) << "a management buffer leaked";
        EXPECT_EQ(wlan_mgmt_buf_free_count(1), smgmt_free_) << "a small management buffer leaked";
        down();
    }
    uint32_t mgmt_free_ = 0, smgmt_free_ = 0;
};

}  // namespace wlan_test
