/*
 * The device the beacon offload tests start from: WlanDevTest's device
 * with four vdev records, "WLAN RT0" played by the test on the virtual
 * clock, the beacon offload, its template commands, the access-point
 * quiet state and the management buffers fresh, and MAC 0 keeping four
 * beacon buffers back.  ap() makes a vdev an active access point over its
 * WAL vdev on the fixture's WAL pdev; cmd() hands a command as the host
 * peer builds it to the template commands' handler through the image's
 * parser.  TearDown frees every beacon context left.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/bcn_offload_cmds.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace wlan_test {

class BcnEnv : public WlanDevTest<4> {
protected:
    using bytes = std::vector<uint8_t>;
    virtual_rt0::Thread rt_;
    wal_pdev wp_{};
    wlan_bss_info bss_[4]{};
    uint32_t mark_ = 0;
    uint32_t trace_ = 0;

    void SetUp() override
    {
        WlanDevTest<4>::SetUp();
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 1000000;
        wlan_vdev_up_reset();
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_quiet_ie_ap_reset();
        wlan_buf_forget();
        /* The beacon buffers come from MAC 0's beacon reserve. */
        wlan_mgmt_buf_bcn_reserve_set(0, 4);
        memset(wp_.pdev_tsf_id_map, 0xFF, sizeof(wp_.pdev_tsf_id_map));
        memset(wp_.pdev_bss_id_map, 0xFF, sizeof(wp_.pdev_bss_id_map));
        mark_ = wlan_log_mem_written();
        trace_ = trace_idx();
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < kVdevs; i++)
            if (vdev(i)->bcn_ctxt != nullptr) {
                if (bcn_ctxt *c = wlan_bcn_ctxt(vdev(i)))
                    c->bcn_pending_count = 0;
                wlan_bcn_ctxt_free(vdev(i));
            }
        wlan_bcn_offload_reset();
        wlan_vdev_up_reset();
        wlan_mgmt_buf_bcn_reserve_set(0, 0);
        /* The quiet timers are on this thread's list. */
        wlan_quiet_ie_ap_reset();
        rt_.leave();
        WlanDevTest<4>::TearDown();
    }
    /* The pools, sized from the device options as they are now. */
    void pools() { (void)wlan_beacon_offload_init(dev_, kVdevs); }
    wlan_vdev *ap(uint32_t id, uint32_t vdev_flags = 0, uint8_t sub = 0, uint32_t mhz = 5180)
    {
        wlan_vdev *v = created(id, WLAN_IC_OPMODE_AP, sub);
        v->vdev_flags = vdev_flags;
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        v->mac_id = 0;
        v->dev = dev_;
        bss_[id].chan_mhz = (uint16_t)mhz;
        bss_[id].bcn_intval = 100;
        v->bss_info = &bss_[id];
        wal_vdevs_[id].vdev_id = id;
        wal_vdevs_[id].pdev = &wp_;
        wal_vdevs_[id].vdev_type = WAL_VDEV_TYPE_AP;
        wal_vdevs_[id].tsf_id = WAL_VDEV_SLOT_NONE;
        for (uint32_t &b : wal_vdevs_[id].bss_id)
            b = WAL_VDEV_SLOT_NONE;
        v->wal_vdev_ptr = &wal_vdevs_[id];
        return v;
    }
    /* A command as the host peer builds it, parsed by the image's parser
     * and handed to the table's handler; false when the parser refuses. */
    static bool cmd(uint32_t id, bytes msg) { return bcn_offload_cmd(id, std::move(msg)); }
    /* The beacon template f of vdev_id (EMA word, switch-count offsets and
     * stated length as given). */
    static bool bcn(uint32_t vdev_id, const host::wmi_bcn_frame &f, uint32_t ema = 0, uint32_t csa = 0,
                    uint32_t ecsa = 0, uint32_t len = 0)
    {
        host::wmi_bcn_tmpl_params p;
        p.vdev_id = vdev_id;
        p.tim_offset = f.tim_offset;
        p.frame = f.bytes;
        p.len = len;
        p.ema = ema;
        p.csa_offset = csa;
        p.ecsa_offset = ecsa;
        return cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(p));
    }
    std::vector<log_rec> logs(const std::string &prefix) const { return logs_since(mark_, prefix); }
};

}  // namespace wlan_test
