/*
 * The EML Operating Mode Notification and the connection pause: a peer's
 * module-2 block of TID 17 stays while the notification keeps EMLSR on
 * and is released when it turns EMLSR off, on the connection pause's soc
 * (the notification itself finds no frame buffer here; its bytes are
 * shown in wlan_emlsr_omn_test.cpp).
 */
#include <gtest/gtest.h>

#include "tests/support/conn_pause_fixture.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"
#include "wlan/powersave/wlan_powersave_emlsr_protocol.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace conn_pause_test;

TEST_F(ConnPause, EmlOmnWithEmlsrOffReleasesThePeersModuleTwoBlock)
{
    wal_tid *t = tid(peer, 17);
    ASSERT_NE(t, nullptr);
    block(peer, WLAN_EMLSR_BLOCK_MODULE, WLAN_EMLSR_BLOCK_TIDS);
    pump();
    ASSERT_EQ(wal_peer_tids_blocked_mask(peer->tid_head, WLAN_EMLSR_BLOCK_TIDS), WLAN_EMLSR_BLOCK_TIDS);
    wlan_vdev v{};
    v.vdev_id = 1;
    wlan_peer p{};
    p.vdev = &v;
    p.wal_peer_ptr = peer;
    owner([&] { (void)wlan_elmsr_send_elmsr_omn_frame(&v, &p, 3, 1, 0, 1, 0, 0, 0); });
    pump();
    EXPECT_EQ(wal_peer_tids_blocked_mask(peer->tid_head, WLAN_EMLSR_BLOCK_TIDS), WLAN_EMLSR_BLOCK_TIDS)
        << "EMLSR on keeps the block";
    owner([&] { (void)wlan_elmsr_send_elmsr_omn_frame(&v, &p, 3, 0, 0, 2, 1, 1, 1); });
    pump();
    EXPECT_EQ(wal_peer_tids_blocked_mask(peer->tid_head, WLAN_EMLSR_BLOCK_TIDS), 0u);
    EXPECT_EQ(tp(t).block_module_id_map, 0u);
}

}  // namespace
