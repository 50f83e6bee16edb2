/*
 * The image's half of the service link, run in the test's own process: the
 * ZEPH framework and its IPC transport fresh, the IPC router client up on a
 * host link of its own name, and the host peer connected to it.  The tests
 * of the host's service clients against the image's services share it.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/ipc_router/ipc_router_client.h"
#include "core/ipc_router/ipc_router_client_testing.h"
#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_xport_ipc.h"
#include "hostlink/hostlink.h"
#include "kora/kora.h"
#include "rootpd/ipc_router.h"
#include "tests/support/test_support.h"

namespace svc_link {

/* Brings the link up on the host link called name and connects peer. */
inline void up(const std::string &name, hostlink::peer &peer)
{
    zeph_csi_reset_for_test();
    zeph_csi_xport_ipc_reset_for_test();
    ipc_router_client_deinit();
    rootpd_ipc_router_reset();
    ASSERT_TRUE(hostlink::image_start(name));
    ASSERT_EQ(ipc_router_client_start(), KORA_EOK);
    zeph_csi_xport_ipc_init();
    ASSERT_TRUE(peer.connect(name, 10000));
    ASSERT_TRUE(test_support::poll_until([] { return hostlink::image_connected(); }));
}

/* Takes it down again (after the test's services are unregistered). */
inline void down(hostlink::peer &peer)
{
    ipc_router_client_deinit();
    peer.disconnect();
    hostlink::image_stop();
    rootpd_ipc_router_reset();
    zeph_csi_reset_for_test();
    zeph_csi_xport_ipc_reset_for_test();
}

}  // namespace svc_link
