/*
 * One inter-chip message on the calling thread, for the instruction-count
 * benchmarks of the integrated build (fw_bench) and the attached build
 * (fw_bench_ext): the same WAL code compiled into each image's libraries.
 *
 * The rig plays link 0 of chip 0 receiving from link 1 of chip 1: the
 * partner's kind-0 channel between chips, laid in memory of a memory
 * region as the partner's producer set-up lays it (its ring record
 * reached by bus address and checked before use), in link 0's consumer
 * table.  send_and_drain sends one type-0 message on it (a slot of the
 * kind copied and committed, the doorbell rung towards link 0) and drains
 * the channel as the doorbell's consumer thread does (the record checked,
 * the slot dispatched to the kind's handler, released).  direct hands the
 * same bytes to the kind's dispatcher with no ring: the plain
 * alternative.  ran_path says whether the last runs took the named path:
 * count messages dispatched with the sent bytes, and (through the ring)
 * as many doorbells towards link 0 on the kind's bit.  The soc arena
 * is the rig's own while it lives: hold a bench::state_guard around it.
 */
#pragma once

#include <cstdint>
#include <cstring>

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

class rig {
public:
    rig()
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
        chan_ = mlo_ipc_test::partner_channel(bump_, kKind, kOwn, 1, 0, WAL_MLO_IPC_RING_SLOTS - 1u);
        pdev_.ipc_cons[kKind][kPartner] = chan_;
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
        wal_mlo_ipc_dispatch(&pdev_, chan_, msg_.bytes, wal_mlo_ipc_slot_bytes(kKind));
        return true;
    }
    /* n messages dispatched with the sent bytes since the rig was made,
     * and, when rung, n doorbells towards link 0 on the kind's bit. */
    bool ran_path(uint64_t n, bool rung) const
    {
        const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(kKind);
        if (count() - base_count_ != n || memcmp(rx->last, msg_.bytes, sizeof(msg_.hdr) + 4) != 0)
            return false;
        wal_mlo_doorbell_stats db;
        wal_mlo_doorbell_stats_get(&db);
        if (!rung)
            return db.rings == db0_.rings;
        return db.rings - db0_.rings == n && db.last_consumer == kOwn &&
               db.last_signal == wal_mlo_ipc_kind_doorbell_bit(kKind);
    }

private:
    static uint32_t count() { return __atomic_load_n(&wal_mlo_ipc_rx_get(kKind)->count, __ATOMIC_ACQUIRE); }

    alignas(64) uint8_t soc_arena_[1u << 20];
    alignas(4096) uint8_t mem_[256u << 10];
    mlo_ipc_test::bus_bump bump_;
    wal_soc saved_{};
    wal_pdev pdev_{};
    wal_mlo_ipc_desc *chan_ = nullptr;
    wal_mlo_ipc_msg msg_{};
    uint32_t base_count_ = 0;
    wal_mlo_doorbell_stats db0_{};
};

}  // namespace mlo_msg_rig
