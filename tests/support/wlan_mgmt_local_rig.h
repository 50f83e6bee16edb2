/*
 * A station vdev on a pdev whose local frames reach the air model, for the
 * tests and benchmarks of the frames the firmware sends for itself.
 *
 * up() lays the soc arena and arena 0 anew (one region row, so that frames
 * of every pool reach the air), makes the device context with MAC 0 on
 * 5180 MHz, and vdev 2 (kOwn), a station associated to kAp (AID 5), whose
 * BSS peer's WAL peer (sw_peer_id 4, a QoS peer) has the TIDs of the local
 * frames; kAp is placed on the air.  The calling thread plays "WLAN RT0".
 * air() serves the completions and returns what the air carried; down()
 * takes it all away again.  up() returns false on the first step that
 * fails.
 */
#pragma once

#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/support/wal_lframe_rig.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace wlan_test {

constexpr uint32_t kMgmtSocBytes = 1u << 20;
constexpr uint32_t kMgmtArena0Bytes = 256u << 10;
alignas(64) inline uint8_t g_mgmt_mem[kMgmtSocBytes + kMgmtArena0Bytes];

inline const uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
inline const uint8_t kAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};

struct mgmt_local_rig {
    wlan_ctx *dev_ = nullptr;
    wal_pdev wal_{};
    wlan_vdev vdev_{};
    wlan_peer bss_{};
    wal_lframe::rig rig_;
    wal_peer *wal_bss_ = nullptr;

    bool up()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mgmt_mem, kMgmtSocBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mgmt_mem + kMgmtSocBytes, kMgmtArena0Bytes, 8, 0);
        /* The module index map lived in the arena laid over. */
        plat_module_idx_reset();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_mgmt_mem, sizeof(g_mgmt_mem));
        cmnos_thread_register_foreign(WLAN_THREAD_ID_RT0, "WLAN RT0");
        if (!hw_air::install())
            return false;
        hw_air::reset();
        wal_tx_air_reset();
        wlan_dev_ctx_reset();
        dev_ = wlan_dev_ctx_create();
        if (dev_ == nullptr)
            return false;
        dev_->dev_count = 1;
        dev_->res_cfg.num_vdevs = 4;
        wal_.mac_id = 0;
        wal_.cur_chan.mhz = 5180;
        dev_->pdevs[0]->wal_dev = &wal_;
        wlan_buf_forget();
        wal_peer_state_reset();
        rig_.attach(&wal_, 0); /* the local frames' pools */
        if (wal_.tx_ctx == nullptr)
            return false;
        wal_tx_air_attach(&wal_);
        /* The BSS peer's WAL peer has the TIDs the builders use; the
         * calling thread plays "WLAN RT0", which sends them here. */
        wal_bss_ = rig_.add_peer(4, nullptr, {16, 17, 18, 19, 20, 23, 24, 31}, WLAN_THREAD_ID_RT0);
        __atomic_or_fetch(&rig_.qpeer(wal_bss_)->qpeer_flags, QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST);
        if (hw_air::mac_mhz(0) != 5180u)
            return false;

        vdev_.vdev_id = 2;
        vdev_.dev = dev_;
        vdev_.mac_id = 0;
        vdev_.ic_opmode = WLAN_IC_OPMODE_STA;
        vdev_.vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        memcpy(vdev_.mac_addr, kOwn, 6);
        memcpy(bss_.mac, kAp, 6);
        bss_.aid = 5;
        bss_.vdev = &vdev_;
        bss_.peer_type = WLAN_PEER_TYPE_BSS;
        bss_.wal_peer_ptr = wal_bss_;
        vdev_.bss_peer = &bss_;
        dev_->vdev_tbl[2] = &vdev_;

        hw_air::station ap;
        memcpy(ap.addr, kAp, 6);
        ap.mhz = 5180;
        ap.ap = true;
        hw_air::place(ap);
        return true;
    }
    void down()
    {
        wal_tx_air_reset();
        hw_air::reset();
        rig_.restore();
        wlan_dev_ctx_reset();
        platform_mem_region_reset();
    }
    /* Serves the completions and returns what the air carried. */
    std::vector<hw_air::tx_frame> air()
    {
        wal_tx_air_status_dsr(&wal_);
        return hw_air::sent();
    }
};

}  // namespace wlan_test
