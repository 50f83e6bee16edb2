/*
 * The frame builders' world: the station vdev of wlan_mgmt_local_env.h
 * (vdev 2, kOwn, associated to kAp) and an access point vdev 1 (kApOwn)
 * with two stations: kSta, a QoS peer whose management frames are
 * protected, and kSta2, neither QoS nor protected.  A peer's pairwise key
 * is laid into its WAL peer as the key installation leaves it (the
 * pairwise-key flag and the cipher code of its key entry).  Helpers build
 * the golden header, read a built buffer back and decode the air's
 * capture with tshark.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_peer_key.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/frames/wlan_framegen_testing.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"

namespace wlan_test {

inline const uint8_t kApOwn[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
inline const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
inline const uint8_t kSta2[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
inline const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline bytes cat(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* A built buffer read back: its frame, flags, TID or queue and peer. */
struct built {
    bool ok = false;
    bytes frame;
    uint32_t flags = 0;
    uint32_t tid = 0;
    const wlan_peer *peer = nullptr;
};

inline built read_back(kbf *b)
{
    built r;
    if (b == nullptr)
        return r;
    r.ok = true;
    r.frame.assign(kbf_frame(b), kbf_frame(b) + kbf_len(b));
    r.flags = kbf_cb_get(b)->cb_flags;
    r.tid = wlan_frmgen_buf_tid(b);
    r.peer = wlan_frmgen_buf_peer(b);
    return r;
}

class FrmgenEnv : public MgmtLocalEnv {
protected:
    wlan_vdev ap_{};
    wlan_peer sta_{};  /* QoS, protected management frames */
    wlan_peer sta2_{}; /* neither */
    wal_peer *wal_sta_ = nullptr;
    wal_peer *wal_sta2_ = nullptr;
    alignas(8) uint8_t key_entry_[2][512] = {};

    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        if (HasFatalFailure())
            return;
        wlan_frmgen_app_ie_reset();
        wlan_frmgen_band_ie_reset();
        wlan_frmgen_qos_hdr_align_set(0, 0);
        ap_.vdev_id = 1;
        ap_.dev = dev_;
        ap_.ic_opmode = WLAN_IC_OPMODE_AP;
        ap_.vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        memcpy(ap_.mac_addr, kApOwn, 6);
        dev_->vdev_tbl[1] = &ap_;
        wal_sta_ = rig_.add_peer(5, nullptr, {0, 16, 17, 23}, WLAN_THREAD_ID_RT0, QPEER_T_QOS | QPEER_T_MFP);
        wal_sta2_ = rig_.add_peer(6, nullptr, {16, 17, 23}, WLAN_THREAD_ID_RT0, 0);
        for (wal_peer *w : {wal_sta_, wal_sta2_})
            __atomic_or_fetch(&rig_.qpeer(w)->qpeer_flags, QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST);
        peer_set(&sta_, kSta, &ap_, wal_sta_);
        peer_set(&sta2_, kSta2, &ap_, wal_sta2_);
        for (const uint8_t *a : {kSta, kSta2}) {
            hw_air::station s;
            memcpy(s.addr, a, 6);
            s.mhz = 5180;
            hw_air::place(s);
        }
    }
    void TearDown() override
    {
        wlan_frmgen_app_ie_reset();
        wlan_frmgen_qos_hdr_align_set(0, 0);
        MgmtLocalEnv::TearDown();
    }
    static void peer_set(wlan_peer *p, const uint8_t mac[6], wlan_vdev *v, wal_peer *w)
    {
        memcpy(p->mac, mac, 6);
        p->vdev = v;
        p->wal_peer_ptr = w;
    }
    /* The pairwise key of a hardware cipher code, as its installation
     * leaves the WAL peer. */
    void key_set(wal_peer *w, uint32_t cipher_code)
    {
        uint8_t *e = key_entry_[w == wal_sta_ ? 0 : 1];
        e[0] = (uint8_t)((e[0] & 0xF0u) | (cipher_code & 0xFu));
        w->sw_peer_key = e;
        __atomic_or_fetch(&w->peer_flgs, WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
    }
};

/* The pcap of everything the air carried, decoded by tshark with args. */
inline std::string tshark_of_air(const std::string &name, const std::string &args)
{
    const std::string path = test_support::run_path(name + ".pcap");
    if (!hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP))
        return "cannot write " + path;
    return test_support::shell_output("tshark -r " + path + " " + args + " 2>/dev/null");
}

/* The frame numbers of the capture that tshark finds malformed or marks
 * with an expert error. */
inline std::string tshark_errors(const std::string &name)
{
    return tshark_of_air(name, "-Y '_ws.malformed || _ws.expert.severity >= 0x00800000' -T fields -e frame.number");
}

}  // namespace wlan_test
