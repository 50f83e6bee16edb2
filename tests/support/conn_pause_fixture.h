/*
 * The connection pause's tests share this soc: an access-point vdev and a
 * station vdev attached, one QoS peer of the access point made by peer
 * creation and set active, and stand-in blocks for the pdev's owner
 * ("WLAN_SCHED0"), "WLAN RT0", "WLAN BE" and the other requesters, whose
 * pause messages run when the test pumps them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/util/plat_module_idx.h"
#include "sched/sched_algo.h"
#include "sched/twt_ap.h"
#include "tests/support/wal_ml_cfg.h"
#include "tests/support/wal_vdev_tx_pause_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

namespace conn_pause_test {

using namespace wal_test;

constexpr uint32_t kFifo = 1025;
constexpr uint32_t kRt0 = 1, kBe = 2, kTxDe = 3;
inline const uint8_t kApMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
inline const uint8_t kStaMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
inline const uint8_t kMonMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x03};
inline const uint8_t kPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

/* Two modules whose bits the platform assigns on first use, and two it
 * has preassigned. */
constexpr uint32_t kModA = 37, kModB = 82, kModKey = 19, kMod42 = 42;

/* What the test's completions received, and on which thread. */
struct cb_call {
    uint32_t thread;
    wal_tx_pause_rsp rsp;
};
inline std::vector<cb_call> g_cbs;
inline void rec_cb(const wal_tx_pause_rsp *rsp) { g_cbs.push_back({cmnos_thread_get_current_id(), *rsp}); }

class ConnPause : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    wal_vdev *sta = nullptr;
    wal_peer *peer = nullptr;
    std::vector<wal_peer *> made;

    void configure() override
    {
        peer_create_configure(*this);
        res.put(WAL_RES_OFF_ML_PEERS, 4);
        wal_vdev_tx_pause_asked_forget();
        g_cbs.clear();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{0, "fake", kFifo},
                {kRt0, "fake", kFifo},
                {kBe, "fake", kFifo},
                {kTxDe, "fake", kFifo},
                {6, "fake", kFifo},
                {7, "fake", kFifo},
                {kPauseOwner, "fake", kFifo}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &sta, kStaMac, WAL_VDEV_TYPE_STA, 2, 0, 1), 0u);
        peer = create(ap, kPeerMac);
        ASSERT_NE(peer, nullptr);
        qp(peer)->type_flags |= QPEER_T_QOS;
        /* The peer is set active: the association hold goes. */
        EXPECT_EQ(wal_peer_assoc_tx_block(peer, 0), WAL_TX_PAUSE_POSTED);
        pump();
        g_cbs.clear();
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            destroy(*it);
        made.clear();
        for (wal_vdev *v : {sta, ap}) {
            if (v != nullptr) {
                v->peer_head = v->peer_tail = nullptr;
                wal_vdev_detach(v);
            }
        }
        sta = ap = nullptr;
        peer = nullptr;
        kora_sim::set_virtual_clock(false);
        WalSocTest::TearDown();
        peer_create_restore();
    }
    wal_peer *create(wal_vdev *v, const uint8_t *mac)
    {
        wal_peer *p = nullptr;
        if (wal_peer_alloc(v, &p, mac, nullptr, this, 0, pdev) != 0 || p == nullptr)
            return nullptr;
        made.push_back(p);
        return p;
    }
    static void destroy(wal_peer *p)
    {
        wal_peer_unregister_all_events(p);
        wal_peer_free_ast_entries(p);
        while (p->tid_head != nullptr)
            wal_peer_tid_free_mem(p, p->tid_head);
        wal_peer_free_resources(p);
        wal_peer_free_records(p);
    }
    static qcache_peer *qp(wal_peer *p) { return _wal_get_qcache_peer(p->sw_peer_id); }
    uint32_t pump() { return pause_pump(threads, {kRt0, kBe, kTxDe, 7}); }
    /* TID n of the peer, its pause state set up. */
    wal_tid *tid(wal_peer *p, uint32_t n)
    {
        wal_tid *t = nullptr;
        EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(p, n, &t, 0), WAL_TID_ALLOC_OK);
        pump();
        return t;
    }
    static uint8_t state(const wal_tid *t) { return wal_tid_tx_pause_state(t); }
    static const wal_tid_pause &tp(const wal_tid *t) { return t->tx->pause; }
    static uint32_t bit(uint32_t module) { return wal_tx_pause_module_bit(module); }
    static bool registered(const wal_tid *t) { return (t->sched_state & WAL_TID_SS_REGISTERED) != 0; }
    /* Runs fn on the owner thread, where requests run in place. */
    void owner(const std::function<void()> &fn) { on_thread(kPauseOwner, fn); }
    void pause(wal_peer *p, uint32_t module, uint32_t tids, wal_tx_pause_cb_t cb = nullptr, uint32_t filter = 0)
    {
        owner([&] { EXPECT_EQ(wal_peer_tx_pause_tids(p, module, tids, filter, cb, 0), WAL_TX_PAUSE_POSTED); });
    }
    void unpause(wal_peer *p, uint32_t module, uint32_t tids, wal_tx_pause_cb_t cb = nullptr)
    {
        owner([&] { EXPECT_EQ(wal_peer_tx_unpause_tids(p, module, tids, cb, 0), WAL_TX_PAUSE_POSTED); });
    }
    void block(wal_peer *p, uint32_t module, uint32_t tids, wal_tx_pause_cb_t cb = nullptr)
    {
        owner([&] { EXPECT_EQ(wal_peer_tx_block_tids(p, module, tids, 0, cb, 0), WAL_TX_PAUSE_POSTED); });
    }
    void unblock(wal_peer *p, uint32_t module, uint32_t tids, wal_tx_pause_cb_t cb = nullptr)
    {
        owner([&] { EXPECT_EQ(wal_peer_tx_unblock_tids(p, module, tids, cb, 0), WAL_TX_PAUSE_POSTED); });
    }
    static int8_t trace_index() { return cmnos_error_trace_get()->index; }
    /* A module from 120 up whose index does not fit the 32-bit maps, or 0. */
    static uint32_t module_without_bit()
    {
        for (uint32_t m = 120; m < PLAT_MODULE_IDX_MODULES; m++)
            if (plat_module_bit_idx_get(m) >= 32)
                return m;
        return 0;
    }
    /* Multi-link peer ml_id of the peer: link 0 the access point's
     * (hardware link 1, primary), link 1 on partner chip 1 (hardware link
     * 4), and a third link when given.  With who and own: that peer joins
     * as the link of index own instead. */
    void ml_links(uint32_t ml_id, const ml_link *third = nullptr, wal_peer *who = nullptr, uint32_t own = 0)
    {
        ml_cfg c(third != nullptr ? 3 : 2, ml_id, own);
        ml_link l0;
        l0.hw = 1, l0.vdev = ap->vdev_id, l0.primary = true, l0.assoc = true, l0.master = true;
        ml_link l1;
        l1.chip = 1, l1.hw = 4, l1.vdev = 2;
        c.link(0, l0).link(1, l1);
        if (third != nullptr)
            c.link(2, *third);
        ASSERT_EQ(wal_peer_init_ml_peer(who != nullptr ? who : peer, c.get(), 0), WAL_ML_OK);
    }
};

/* Fills the owner's queue with vdev unpauses of the station vdev without
 * a callback (they release nothing): the number queued. */
inline uint32_t fill_owner_queue(wal_vdev *sta)
{
    uint32_t posted = 0;
    for (; posted <= kFifo; posted++) {
        wal_tx_pause_req f = {};
        f.req_id = WAL_VDEV_TX_UNPAUSE_REQ;
        f.thread_id = kRt0;
        f.u.devu.obj = sta;
        f.u.devu.module_id = WAL_TX_PAUSE_MOD_VDEV_MGR;
        if (wal_tx_pause_msg_post(kPauseOwner, WAL_TX_PAUSE_REQ_MSG_ID, &f, WAL_TX_PAUSE_MSG_DEV_UNPAUSE_BYTES) !=
            WAL_TX_PAUSE_POSTED)
            break;
    }
    return posted;
}

/* Fills the pdev's held list behind a full owner's queue with TID
 * creations of t from "WLAN BE" until room places are left. */
inline void fill_held_list(wal_pdev *pdev, wal_tid *t, uint32_t room)
{
    for (uint32_t i = 0; i < WAL_TX_PAUSE_HELD_MAX && wal_tx_pause_held_count(pdev) + room < WAL_TX_PAUSE_HELD_MAX; i++)
        on_thread(kBe, [&] { wal_tx_pause_tid_create_req(t); });
}

/* The first record written with this format since seq: its index, or
 * UINT32_MAX. */
inline uint32_t first_log_at(uint32_t seq, const char *fmt)
{
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            return i;
    }
    return UINT32_MAX;
}

}  // namespace conn_pause_test
