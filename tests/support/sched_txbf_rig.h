// An access point's pdev with its beamforming pools and CBF ring, and its
// station as an HE SU beamformee of the access point (a Txbfer peer), on
// the scheduler test fixture; the baseband's delivery of a report into
// the ring and the scheduler's drain of it.
#pragma once

#include <gtest/gtest.h>

#include "kora/kora_sim.h"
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

class SchedTxbf : public TxSchedTest {
protected:
    timer_thread timers{9};
    sched_txbf_pdev *bf = nullptr;

    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        kora_sim::set_virtual_clock(true);
        sched_txbf_cfg_reset();
        wal_txbf_cv_marker_check_set(1);
        phyrf_pcss_reset();
        ASSERT_EQ(sched_txbf_pdev_attach(pdev, 0), 0u);
        ASSERT_EQ(sched_txbf_ring_prime(pdev), phyrf_pcss_lent(PHYRF_PCSS_RING_CBF));
        ASSERT_GT(phyrf_pcss_lent(PHYRF_PCSS_RING_CBF), 0u);
        bf = sched_txbf_pdev_get(pdev);
        ASSERT_NE(bf, nullptr);
        /* An HE SU beamformer access point and an HE SU beamformee station. */
        ap->txbf.he_caps = WAL_TXBF_X_SU_BFER;
        wal_peer_txbf_of(peer)->he_word = WAL_PEER_TXBF_HE_SU_BFEE;
        timers.run([&] { txbf_peer_setup(peer); });
        ASSERT_TRUE(wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_BFER);
    }
    void TearDown() override
    {
        timers.run([&] {
            wal_txbf_vdev_teardown(ap);
            wal_txbf_vdev_timers_deinit(ap);
        });
        sched_txbf_cfg_reset();
        TxSchedTest::TearDown();
    }
    cbf_report report_of(wal_peer *p) const
    {
        cbf_report r;
        r.sw_peer_id = p->sw_peer_id;
        return r;
    }
    /* The baseband fills the oldest lent buffer with r and completes it;
     * then the scheduler drains the ring. */
    void deliver(const cbf_report &r)
    {
        const uint64_t bus = phyrf_pcss_complete(PHYRF_PCSS_RING_CBF);
        ASSERT_NE(bus, 0u);
        r.write(virt_of(bus));
        cbf_mimo_ctrl(pdev);
    }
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
