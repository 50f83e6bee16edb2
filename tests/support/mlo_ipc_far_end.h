// The far end of a multi-link channel, for tests of code that sends
// inter-chip messages: a producer channel of a kind towards a link, with
// its ring in arena 14, laid in the pdev's producer table as the soc's
// set-up would lay it; take() reads what was sent, as the consumer would.
// The arena must lie in a memory region (the descriptor keeps the ring's
// bus address).  No consumer is woken: the ring's consumer signal is none.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_pdev.h"

namespace mlo_ipc_test {

class far_end {
public:
    ~far_end() { close(); }

    /* The pdev's channel of kind towards dest_link. */
    void open(wal_pdev *pdev, uint32_t kind, uint32_t dest_link)
    {
        pdev_ = pdev;
        kind_ = kind;
        dest_ = dest_link;
        memset(&desc_, 0, sizeof(desc_));
        desc_.kind = kind;
        desc_.transport = WAL_MLO_IPC_XPORT_LOCAL;
        desc_.routing = WAL_MLO_IPC_ROUTING(pdev->mac_id, dest_link, wal_mlo_ipc_kind_doorbell_bit(kind));
        ring_if_params p = {};
        p.entry_size = wal_mlo_ipc_slot_bytes(kind);
        p.entries = WAL_MLO_IPC_RING_SLOTS - 1u;
        p.arena = 14;
        ring_ = ring_if_init(&p);
        uint64_t pa = 0;
        platform_virt_to_phys_ok((uint32_t)(uintptr_t)ring_, &pa);
        desc_.ring_pa = pa;
        wal_mlo_producer_ipc_init(&desc_);
        ring_if_set_ptr_attr(ring_, RING_IF_CONSUMER, 0, RING_IF_NO_SIG);
        pdev->ipc_prod[kind][dest_link] = &desc_;
    }
    /* Every message sent since the last take, oldest first (whole slots). */
    std::vector<std::vector<uint8_t>> take()
    {
        std::vector<std::vector<uint8_t>> out;
        uint32_t n = 0;
        while (void *e = ring_if_get_next(ring_)) {
            const auto *b = static_cast<const uint8_t *>(e);
            out.emplace_back(b, b + ring_->entry_size);
            n++;
        }
        if (n != 0)
            ring_if_advance(ring_, n, 0);
        return out;
    }
    void close()
    {
        if (pdev_ != nullptr && pdev_->ipc_prod[kind_][dest_] == &desc_)
            pdev_->ipc_prod[kind_][dest_] = nullptr;
        pdev_ = nullptr;
    }
    wal_mlo_ipc_desc *chan() { return &desc_; }
    ring_if *ring() { return ring_; }

private:
    wal_pdev *pdev_ = nullptr;
    uint32_t kind_ = 0, dest_ = 0;
    wal_mlo_ipc_desc desc_{};
    ring_if *ring_ = nullptr;
};

}  // namespace mlo_ipc_test
