// The device the beacon offload's fuzz targets start each input from: the
// allocator's arenas over the rig's memory, the fuzzing thread playing
// "WLAN RT0" (its timer list on a virtual clock), the WMI parser's table,
// the beacon offload and its pools fresh with EMA options set (maximum
// periodicity 3, one EMA vdev, maximum beacon size 2000), and four vdevs
// on MAC 0 over zeroed WAL vdevs of the rig's WAL pdev: 0, 2 and 3 access
// points, 1 a station, 3 an EMA transmitting access point, each with a BSS
// record at 5180 MHz and 100 TU.  A target changes what it needs after
// start(); finish() frees every context (none left in flight) and forgets
// the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace bcn_fuzz {

constexpr uint32_t kVdevs = 4;

struct rig {
    alignas(64) uint8_t soc_mem[2u << 20];
    alignas(64) uint8_t arena0[1u << 20];
    virtual_rt0::Thread rt;
    wlan_ctx dev;
    wlan_pdev pdev;
    wal_pdev wal_pdev_rec;
    wal_vdev wal[kVdevs];
    wlan_bss_info bss[kVdevs];

    wlan_vdev *vdev(uint32_t i) { return dev.vdev_tbl[i % kVdevs]; }

    void start()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
        if (!rt.enter())
            abort();
        static bool parsed_tbl = [] {
            wmi_tlv_parsed_tbl_setup();
            return true;
        }();
        (void)parsed_tbl;
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_vdev_up_reset();
        wlan_buf_forget();
        wlan_mgmt_buf_bcn_reserve_set(0, kVdevs);
        wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
        cfg->bcn_maxpp = 3;
        cfg->ema_max_vap_cnt = 1;
        cfg->max_bcn_size = 2000;
        wal_pdev_rec = wal_pdev{};
        fuzz_rig::wlan_dev_fresh(dev, pdev, &wal_pdev_rec, kVdevs);
        if (wlan_vdev_tbl_init(&dev, kVdevs) != 0)
            abort();
        fuzz_rig::wlan_vdevs_bind(dev, wal, nullptr, kVdevs);
        (void)wlan_beacon_offload_init(&dev, kVdevs);
        memset(wal_pdev_rec.pdev_tsf_id_map, 0xFF, sizeof(wal_pdev_rec.pdev_tsf_id_map));
        memset(wal_pdev_rec.pdev_bss_id_map, 0xFF, sizeof(wal_pdev_rec.pdev_bss_id_map));
        const uint8_t opmode[kVdevs] = {WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_STA, WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_AP};
        for (uint32_t i = 0; i < kVdevs; i++) {
            wlan_vdev *v = dev.vdev_tbl[i];
            wal[i].pdev = &wal_pdev_rec;
            wal[i].vdev_type = opmode[i] == WLAN_IC_OPMODE_STA ? WAL_VDEV_TYPE_STA : WAL_VDEV_TYPE_AP;
            wal[i].tsf_id = WAL_VDEV_SLOT_NONE;
            for (uint32_t &b : wal[i].bss_id)
                b = WAL_VDEV_SLOT_NONE;
            bss[i] = wlan_bss_info{};
            bss[i].chan_mhz = 5180;
            bss[i].bcn_intval = 100;
            v->bss_info = &bss[i];
            v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
            v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
            v->ic_opmode = opmode[i];
            v->vdev_flags = i == 3 ? 0xAu : 0u;
        }
    }

    void finish()
    {
        for (uint32_t i = 0; i < kVdevs; i++) {
            wlan_vdev *v = dev.vdev_tbl[i];
            if (bcn_ctxt *c = wlan_bcn_ctxt(v))
                c->bcn_pending_count = 0;
            wlan_bcn_ctxt_free(v);
        }
    }
    /* After the target's own resets: the device is gone. */
    void forget()
    {
        wlan_bcn_offload_reset();
        g_pdev_p = nullptr;
    }
};

/* A command's TLV stream parsed by the image's parser in a heap block of
 * exactly its length, then handed to the beacon offload's handler. */
inline void cmd(uint32_t id, const uint8_t *p, size_t len)
{
    std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
    memcpy(buf.get(), p, len);
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(buf.get(), (uint32_t)len, (uint32_t)len, id, &tlvs) != 0 || tlvs == nullptr)
        return;
    wlan_beacon_tx_offload_wmi_handler(nullptr, id, tlvs, (uint32_t)len);
}

/* A command record {.., index, u16 length, stream} at data[at] (the op and
 * index already read): the command of ids[index % n]; at moves past it. */
inline void cmd_record(const uint8_t *data, size_t size, size_t &at, uint8_t index, const uint32_t *ids, uint32_t n)
{
    if (at + 2 > size)
        return;
    size_t len = data[at] | data[at + 1] << 8;
    at += 2;
    len = len < size - at ? len : size - at;
    cmd(ids[index % n], data + at, len);
    at += len;
}

}  // namespace bcn_fuzz
