/*
 * One inter-chip message on the calling thread, for the instruction-count
 * benchmarks of the integrated build (fw_bench) and the attached build
 * (fw_bench_ext): the same WAL code compiled into each image's libraries.
 *
 * The rig plays link 0 of chip 0 receiving from link 1 of chip 1: the
 * partner's channel between chips of the rig's kind (kind 0 unless named),
 * laid in memory of a memory
 * region mapped as the group's multi-link region, as the partner's
 * producer set-up lays it (its ring record
 * reached by bus address; each side keeps a checked copy of it, made on
 * the side's first use and compared with the record on every use), in
 * link 0's consumer table.  send_and_drain sends one type-0 message on it
 * (a slot of the kind copied and committed, the doorbell rung towards
 * link 0) and drains the channel as the doorbell's consumer thread does
 * (the record compared with the kept copy, the slot dispatched to the
 * kind's handler, released).  direct hands the
 * same bytes to the kind's dispatcher with no ring: the plain
 * alternative.  ran_path says whether the last runs took the named path:
 * count messages dispatched with the sent bytes, and (through the ring)
 * as many doorbells towards link 0 on the kind's bit.
 *
 * The doorbell's whole way runs on a rig made for a kind whose doorbell
 * group a thread that is none of the WLAN threads serves (kind 1, group
 * 0): send puts one message on the channel (its commit writes the
 * doorbell-out register towards link 0), wire carries that doorbell into
 * link 0's doorbell-in from link 1 as the wire between two images does
 * (model code), and receive runs the multi-link doorbell handler as the
 * kind's consumer thread runs it on the interrupt (the summary and
 * doorbell status read, the pending bits taken and cleared under the
 * group's mask, the channel drained).  ran_doorbell_path adds to ran_path
 * the doorbells the handler took, the last one rung out to link 0 on the
 * kind's bit, and none left pending.  The soc arena is the rig's own while it
 * lives: hold a bench::state_guard around it.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/hw_mlo.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/util/ring_if.h"
#include "tests/support/mlo_ipc_partner.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace mlo_msg_rig {

constexpr uint32_t kOwn = 0, kPartner = 1, kKind = 0;
/* The kind whose doorbell group 0 serves, and that group. */
constexpr uint32_t kDoorbellKind = 1, kDoorbellGroup = 0;

class rig {
public:
    explicit rig(uint32_t kind = kKind) : kind_(kind)
    {
        saved_ = *wal_soc_get();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_arena_, sizeof(soc_arena_), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        mlo_ipc_test::mac0_mlo_install(kOwn);
        wal_mlo_ipc_reset();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)mem_, sizeof(mem_));
        bump_.reset(mem_, sizeof(mem_));
        wal_soc *soc = wal_soc_get();
        soc->mlo_flags = WAL_MLO_F_SUPPORTED | WAL_MLO_F_RX_READY;
        memset(soc->mlo_link_chip, WAL_MLO_CHIP_NONE, sizeof(soc->mlo_link_chip));
        memset(soc->mlo_link_state, 0, sizeof(soc->mlo_link_state));
        soc->mlo_link_chip[kOwn] = 0;
        soc->mlo_link_chip[kPartner] = 1;
        pdev_.mac_id = 0;
        pdev_.whal = &whal_get_soc_ctx()[0];
        pdev_.soc = soc;
        soc->pdevs[0] = &pdev_;
        soc->num_pdevs = 1;
        ring_if_doorbell_set(wal_mlo_doorbell_notify);
        chan_ = mlo_ipc_test::partner_channel(bump_, kind_, kOwn, 1, 0, WAL_MLO_IPC_RING_SLOTS - 1u);
        pdev_.ipc_cons[kind_][kPartner] = chan_;
        if (kind_ == kDoorbellKind)
            wal_mlo_doorbell_enable(&pdev_, kDoorbellGroup);
        memset(&msg_, 0, sizeof(msg_));
        msg_.hdr = {0, 1u << kOwn, kPartner, 0};
        for (uint32_t i = sizeof(msg_.hdr); i < sizeof(msg_.bytes); i++)
            msg_.bytes[i] = (uint8_t)i;
        base_count_ = count();
        wal_mlo_doorbell_stats_get(&db0_);
    }
    ~rig()
    {
        wal_mlo_ipc_reset();
        mlo_ipc_test::mac0_mlo_uninstall();
        platform_mem_region_reset();
        *wal_soc_get() = saved_;
    }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    bool ready() const { return chan_ != nullptr; }
    /* Through the channel between chips: true when sent and dispatched. */
    bool send_and_drain()
    {
        if (wal_mlo_ipc_send(chan_, &msg_) != WAL_MLO_IPC_OK)
            return false;
        (void)wal_mlo_consumer_drain(chan_);
        return true;
    }
    /* A pass of n messages sent, then drained at once. */
    uint32_t send_n_and_drain(uint32_t n)
    {
        uint32_t sent = 0;
        for (uint32_t i = 0; i < n; i++)
            sent += wal_mlo_ipc_send(chan_, &msg_) == WAL_MLO_IPC_OK ? 1u : 0u;
        (void)wal_mlo_consumer_drain(chan_);
        return sent;
    }
    /* The plain alternative: the same bytes straight to the dispatcher. */
    bool direct()
    {
        wal_mlo_ipc_dispatch(&pdev_, chan_, msg_.bytes, wal_mlo_ipc_slot_bytes(kind_));
        return true;
    }
    /* One message onto the channel between chips, its doorbell rung. */
    bool send() { return wal_mlo_ipc_send(chan_, &msg_) == WAL_MLO_IPC_OK; }
    /* The wire: the kind's doorbell from link 1 into link 0's doorbell-in. */
    void wire() const { hw_mlo::ring(kPartner, 1u << wal_mlo_ipc_kind_doorbell_bit(kind_)); }
    /* The doorbell handler of the kind's consumer thread. */
    void receive() { wal_mlo_doorbell_process(&pdev_); }
    /* n messages dispatched with the sent bytes since the rig was made,
     * and, when rung, n doorbells towards link 0 on the kind's bit. */
    bool ran_path(uint64_t n, bool rung) const
    {
        const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(kind_);
        if (count() - base_count_ != n || memcmp(rx->last, msg_.bytes, sizeof(msg_.hdr) + 4) != 0)
            return false;
        wal_mlo_doorbell_stats db;
        wal_mlo_doorbell_stats_get(&db);
        if (!rung)
            return db.rings == db0_.rings;
        return db.rings - db0_.rings == n && db.last_consumer == kOwn &&
               db.last_signal == wal_mlo_ipc_kind_doorbell_bit(kind_);
    }
    /* ran_path of n messages through the ring, and the handler took
     * `taken` doorbells, the last out to link 0 on the kind's bit, and
     * left none pending. */
    bool ran_doorbell_path(uint64_t n, uint64_t taken) const
    {
        const std::vector<hw_mlo::doorbell> out = hw_mlo::doorbells_out();
        const hw_mlo::doorbell want = {kOwn, 1u << wal_mlo_ipc_kind_doorbell_bit(kind_)};
        return ran_path(n, true) && pdev_.mlo_ipc_stats.doorbells == taken && !out.empty() && out.back() == want &&
               hwio_read(WHAL_PMAC0_REGS + hw_mlo::DB_STATUS) == 0;
    }

private:
    uint32_t count() const { return __atomic_load_n(&wal_mlo_ipc_rx_get(kind_)->count, __ATOMIC_ACQUIRE); }

    alignas(64) uint8_t soc_arena_[1u << 20];
    alignas(4096) uint8_t mem_[256u << 10];
    mlo_ipc_test::mlo_region region_{mem_, sizeof(mem_)};
    uint32_t kind_;
    mlo_ipc_test::bus_bump bump_;
    wal_soc saved_{};
    wal_pdev pdev_{};
    wal_mlo_ipc_desc *chan_ = nullptr;
    wal_mlo_ipc_msg msg_{};
    uint32_t base_count_ = 0;
    wal_mlo_doorbell_stats db0_{};
};

}  // namespace mlo_msg_rig
