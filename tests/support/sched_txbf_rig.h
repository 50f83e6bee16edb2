// An access point's pdev with its beamforming pools and CBF ring (ring 8
// of the PHY model's PCSS engine, the pool's CV buffers in the bus map),
// and its station as an HE SU beamformee of the access point (a Txbfer
// peer), on the scheduler test fixture; the MAC model's hand-over of a
// report to the ring and the scheduler's drain of it.
#pragma once

#include <gtest/gtest.h>

#include "chips/int/phy.h"
#include "hw/hw_pcss.h"
#include "kora/kora_sim.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_pcss.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_txbf.h"
#include "tests/support/cbf_report.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_txbf.h"

namespace sched_txbf_rig {

using cbf_report_test::cbf_report;
using namespace sched_trigger_test;

inline uint8_t *virt_of(uint64_t bus)
{
    const uint32_t v = platform_phys_to_virt(bus);
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(v != PLAT_PHYS_TO_VIRT_NONE ? v : (uint32_t)bus));
}

/* The pool's CV buffers as the bus map's row of slot 8, so that the MAC
 * model's writes reach them; the row it replaces is returned. */
inline mem_region cv_pool_map(const sched_txbf_pdev *bf)
{
    const mem_region saved = mem_region_tbl[MEM_REGION_SLOT8];
    platform_mem_region_set(
        MEM_REGION_SLOT8, (uint32_t)(uintptr_t)bf->cv_pool->first, WAL_TXBF_POOL_ELEMS * SCHED_TXBF_CV_BUF_BYTES);
    return saved;
}

/* Slots of the CBF ring posted and not yet completed. */
inline uint32_t ring_posted() { return hw_pcss::state(0, PHY_PCSS_RING_CBF).posted; }

class SchedTxbf : public TxSchedTest {
protected:
    timer_thread timers{9};
    sched_txbf_pdev *bf = nullptr;
    mem_region saved_row{};
    phyrf_phy_ctx *saved_phy = nullptr;

    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        before_pools();
        kora_sim::set_virtual_clock(true);
        sched_txbf_cfg_reset();
        wal_txbf_cv_marker_check_set(1);
        ASSERT_TRUE(hw_pcss::install());
        saved_phy = pdev->phy;
        pdev->phy = phyrf_GetPhyCtx(0);
        ASSERT_EQ(sched_txbf_pdev_attach(pdev, 0), 0u);
        bf = sched_txbf_pdev_get(pdev);
        ASSERT_NE(bf, nullptr);
        saved_row = cv_pool_map(bf);
        ASSERT_EQ(sched_txbf_ring_prime(pdev), ring_posted());
        ASSERT_GT(ring_posted(), 0u);
        /* An HE SU beamformer access point and an HE SU beamformee station. */
        ap->txbf.he_caps = WAL_TXBF_X_SU_BFER;
        wal_peer_txbf_of(peer)->he_word = WAL_PEER_TXBF_HE_SU_BFEE;
        timers.run([&] { txbf_peer_setup(peer); });
        ASSERT_TRUE(wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_BFER);
    }
    /* What a test needs of the arena before the beamforming pools take
     * their part of it. */
    virtual void before_pools() {}
    void TearDown() override
    {
        timers.run([&] {
            wal_txbf_vdev_teardown(ap);
            wal_txbf_vdev_timers_deinit(ap);
        });
        sched_txbf_cfg_reset();
        /* The pdev's beamforming pools lie in the arena the next test lays
         * afresh: its record goes, or the next scheduler round on this pdev
         * drains the ring through pools that are gone. */
        sched_txbf_pdev_detach(pdev);
        hw_pcss::uninstall();
        mem_region_tbl[MEM_REGION_SLOT8] = saved_row;
        pdev->phy = saved_phy;
        TxSchedTest::TearDown();
    }
    cbf_report report_of(wal_peer *p) const
    {
        cbf_report r;
        r.sw_peer_id = p->sw_peer_id;
        return r;
    }
    /* The MAC hands bytes to the ring's next posted buffer; then the
     * scheduler drains the ring.  The buffer's address. */
    uint64_t deliver_bytes(const std::vector<uint8_t> &bytes)
    {
        const uint64_t before = hw_pcss::state(0, PHY_PCSS_RING_CBF).captures;
        const uint64_t bus = hw_pcss::cbf_deliver(0, bytes);
        EXPECT_NE(bus, 0u);
        EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_CBF).captures, before + 1);
        cbf_mimo_ctrl(pdev);
        return bus;
    }
    uint64_t deliver(const cbf_report &r) { return deliver_bytes(r.bytes()); }
    sched_txbf_rec *slot(uint32_t i) const { return wal_peer_txbf_of(peer)->slot[i]; }
    uint32_t stored_records() const
    {
        uint32_t n = 0;
        for (const sched_txbf_rec *r = bf->head; r != nullptr; r = r->next)
            n++;
        return n;
    }
};

}  // namespace sched_txbf_rig
