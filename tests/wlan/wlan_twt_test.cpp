/*
 * The WLAN layer's TWT frame handler with frames of every kind a station
 * may send, whole, cut short, with lengths that disagree and of other
 * categories: which are taken as TWT frames, and which reach the
 * scheduler thread (a stand-in queue) as event kind 12.  Lengths below
 * are of the body from the category on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sched/twt_ap.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/twt_ap_rig.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_twt.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_twt_ap_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes frame(const bytes &body, uint8_t fc1 = 0)
{
    bytes f = {0xD0, fc1, 0, 0};
    f.resize(24, 0x02);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

struct rx_case {
    const char *name;
    bytes frame;
    bool ap;
    uint32_t handled;
    int type; /* the event's frame type, -1: nothing posted */
    bool twt_vdev = true; /* the vdev has its TWT context */
};

/* An information frame of next-TWT size (bits 5-6 of its field) with n
 * octets of next TWT. */
bytes info(uint32_t size, uint32_t n)
{
    bytes b = {22, 11, (uint8_t)(0x02 | size << 5)};
    for (uint32_t i = 0; i < n; i++)
        b.push_back((uint8_t)(i + 1));
    return b;
}

/* A broadcast setup of n sets, the last one marked last (an element holds
 * 28 at most). */
bytes bsetup(uint32_t n)
{
    twt_rig::breq r;
    r.last = false;
    const bytes mid = twt_rig::bsetup_body(r);
    r.last = true;
    const bytes end = twt_rig::bsetup_body(r);
    bytes b(mid.begin(), mid.begin() + 6);
    b[4] = (uint8_t)(1 + 9 * n);
    for (uint32_t i = 0; i < n; i++) {
        const bytes &src = i + 1 == n ? end : mid;
        b.insert(b.end(), src.begin() + 6, src.end());
    }
    return b;
}

TEST(WlanTwtFrames, TakenAndPostedFrames)
{
    const bytes setup = twt_rig::setup_body(twt_rig::req{});
    bytes setup_long = setup;
    setup_long.push_back(0);
    bytes setup_badlen = setup;
    setup_badlen[4] = 16; /* the element claims an octet the frame lacks */
    const bytes info3 = {22, 11, 0x61, 1, 2, 3, 4, 5, 6, 7, 8};
    const bytes info3_cut(info3.begin(), info3.end() - 1);
    const std::vector<rx_case> cases = {
        {"setup", frame(setup), true, 1, TWT_AP_FRAME_SETUP},
        {"setup with a spare octet", frame(setup_long), true, 1, -1},
        {"setup whose element runs past the frame", frame(setup_badlen), true, 1, -1},
        {"setup cut after its token", frame({22, 6, 7}), true, 1, -1},
        {"teardown", frame({22, 7, 0x81}), true, 1, TWT_AP_FRAME_TEARDOWN},
        {"teardown with a spare octet", frame({22, 7, 0x81, 0}), true, 1, -1},
        {"information with a 64-bit next TWT", frame(info3), true, 1, TWT_AP_FRAME_INFO},
        {"information cut one octet short", frame(info3_cut), true, 1, -1},
        {"information without its field", frame({22, 11}), true, 1, -1},
        {"another S1G action", frame({22, 9, 0}), true, 0, -1},
        {"another category", frame({3, 0, 1, 2, 3}), true, 0, -1},
        {"protected", frame(setup, 0x40), true, 0, -1},
        {"header only", frame({}), true, 0, -1},
        {"a station vdev's", frame(setup), false, 1, -1},
        {"information without a next TWT (3 octets)", frame(info(0, 0)), true, 1, TWT_AP_FRAME_INFO},
        {"information with 32 bits (7 octets)", frame(info(1, 4)), true, 1, TWT_AP_FRAME_INFO},
        {"information with 48 bits (9 octets)", frame(info(2, 6)), true, 1, TWT_AP_FRAME_INFO},
        {"information with 64 bits (11 octets)", frame(info(3, 8)), true, 1, TWT_AP_FRAME_INFO},
        {"information of 8 octets", frame(info(1, 5)), true, 1, -1},
        {"information of size 0 with a next TWT", frame(info(0, 4)), true, 1, -1},
        {"a vdev without its TWT context", frame(setup), true, 1, -1, false},
        {"broadcast setup of one set", frame(bsetup(1)), true, 1, TWT_AP_FRAME_SETUP},
        {"broadcast setup of 28 sets", frame(bsetup(28)), true, 1, TWT_AP_FRAME_SETUP},
    };
    for (const rx_case &c : cases) {
        SCOPED_TRACE(c.name);
        stand_in::fifo_thread sched(WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0", 4096);
        wal_vdev wv{};
        wal_peer wp{};
        wlan_vdev v{};
        wlan_peer p{};
        v.ic_opmode = c.ap ? WLAN_IC_OPMODE_AP : WLAN_IC_OPMODE_STA;
        v.wal_vdev_ptr = &wv;
        p.vdev = &v;
        p.wal_peer_ptr = &wp;
        wlan_twt_ap_vdev_mark(v.vdev_id, c.twt_vdev ? 1u : 0u);
        /* Each frame in a block of exactly its length. */
        const std::unique_ptr<uint8_t[]> f(new uint8_t[c.frame.size()]);
        memcpy(f.get(), c.frame.data(), c.frame.size());
        EXPECT_EQ(wlan_twt_action_frame_handler(&v, &p, f.get(), (uint32_t)c.frame.size()), c.handled);
        const std::vector<stand_in::msg> m = sched.take();
        if (c.type < 0) {
            EXPECT_TRUE(m.empty());
            continue;
        }
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, (uint32_t)TWT_AP_EVT_MSG_ID);
        ASSERT_GE(m[0].payload.size(), TWT_AP_EVT_FRAME_BYTES);
        twt_ap_event e{};
        memcpy(&e, m[0].payload.data(), m[0].payload.size());
        EXPECT_EQ(e.kind, (uint32_t)TWT_AP_EVT_FRAME_RX);
        EXPECT_EQ(e.a, &wv);
        EXPECT_EQ(e.b, &wp);
        EXPECT_EQ(e.u.frame.type, (uint32_t)c.type);
        if (c.type == TWT_AP_FRAME_SETUP && c.frame[24 + 5] == (3u << 2)) {
            /* 16 + 48 bytes per set, as many sets as the element holds. */
            const uint32_t n = (c.frame[24 + 4] - 1u) / 9u;
            EXPECT_EQ(e.u.frame.setup.twt_ie.num_sets, n);
            EXPECT_EQ(m[0].payload.size(), TWT_AP_EVT_FRAME_BYTES + TWT_SETUP_DETAILS_BYTES(n));
            EXPECT_EQ(e.u.frame.setup.sets[n - 1].wake_intvl_us, 102400u);
        } else if (c.type == TWT_AP_FRAME_SETUP) {
            EXPECT_EQ(m[0].payload.size(), TWT_AP_EVT_FRAME_BYTES + TWT_SETUP_DETAILS_BYTES(1));
            EXPECT_EQ(e.u.frame.setup.sets[0].wake_intvl_us, 524288u);
        } else if (c.type == TWT_AP_FRAME_TEARDOWN) {
            EXPECT_EQ(e.u.frame.teardown.flow_id, 1u);
            EXPECT_EQ(e.u.frame.teardown.all, 1u);
        } else {
            EXPECT_EQ(m[0].payload.size(), TWT_AP_EVT_FRAME_BYTES + sizeof(twt_info));
            const uint32_t size = (c.frame[26] >> 5) & 3u;
            EXPECT_EQ(e.u.frame.info.size, size);
            EXPECT_EQ(e.u.frame.info.flow_id, c.frame[26] & 7u);
            const uint64_t full = 0x0807060504030201ull;
            const uint32_t octets[4] = {0, 4, 6, 8};
            EXPECT_EQ(e.u.frame.info.next_twt, octets[size] == 8 ? full : full & ((1ull << (8 * octets[size])) - 1));
        }
    }
    wlan_twt_ap_vdev_mark(0, 0);
}

}  // namespace
