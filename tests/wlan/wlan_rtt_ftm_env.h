/*
 * Fine timing measurement sessions on the WLAN layer with their frames on
 * the air model: the station vdev of the local-frame rig (kOwn, associated
 * to kAp on 5180 MHz), the WAL's ranging context on its pdev, the ranging
 * module attached, and the host's ranging events caught where they leave
 * for HTC.  The test thread is "WLAN RT0" with a virtual timer list, so
 * the session's timers run when the test moves time.
 *
 * The air model completes a local frame without the MAC's ranging time
 * stamps, so the tests play the WAL's side of a session: the FTM
 * request's transmit status and the FTMs of the responder are handed to
 * the initiator as the WAL hands them over.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostif/htc/htc_testing.h"
#include "tests/support/rtt_msgs.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_ftm_init.h"
#include "wlan/rtt/wlan_rtt_init.h"

namespace wlan_test {

/* What the host asks of one FTM peer. */
struct ftm_ask {
    uint32_t asap = 1;
    uint32_t bursts_exp = 0;
    uint32_t burst_duration = 11;
    uint32_t burst_period = 0;
    uint32_t ftms = 8;
    uint32_t lci = 0, civic = 0;
    uint32_t report_type = 1;
    /* the initiator's chain settings (peer word 13): transmit chain,
     * receive chain, iteration mode (frames per chain) */
    uint32_t tx_chain = 0, rx_chain = 0, chain_iter = 0;
    /* meas_params1 as the host packs it */
    uint32_t params1() const
    {
        return (asap & 1u) | (lci & 1u) << 1 | (civic & 1u) << 2 | (bursts_exp & 0xFu) << 4 |
               (burst_duration & 0xFu) << 8 | (burst_period & 0xFFFFu) << 12;
    }
};

/* The responder's answer in its first FTM. */
struct ftm_answer {
    uint8_t status = 1;
    uint8_t bursts_exp = 0;
    uint8_t burst_duration = 11;
    uint8_t min_delta = 10;
    uint16_t partial_tsf = 0;
    uint8_t asap = 1;
    uint8_t ftms = 8;
    uint8_t format = 10;
    uint16_t burst_period = 0;
    /* The element's 11 bytes, header included, as a responder writes
     * them. */
    std::vector<uint8_t> element() const
    {
        return {206,
                9,
                (uint8_t)(status & 3u),
                (uint8_t)((bursts_exp & 0xFu) | (burst_duration & 0xFu) << 4),
                min_delta,
                (uint8_t)partial_tsf,
                (uint8_t)(partial_tsf >> 8),
                (uint8_t)((asap & 1u) << 2 | (ftms & 0x1Fu) << 3),
                (uint8_t)((format & 0x3Fu) << 2),
                (uint8_t)burst_period,
                (uint8_t)(burst_period >> 8)};
    }
};

class FtmEnv : public MgmtLocalEnv {
protected:
    virtual_rt0::Thread rt0_;
    wlan_bss_info bss_info_{};
    wlan_rtt_ctxt *rtt_ = nullptr;
    uint32_t log0_ = 0;

    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        if (HasFatalFailure())
            return;
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        wmi_capture::g_sent.clear();
        wmi_svc_init(dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        ASSERT_TRUE(rt0_.enter());
        _wal_rtt_psoc_init(nullptr);
        (void)_wal_rtt_attach(&wal_);
        bss_info_.chan_mhz = 5180;
        bss_info_.band_center_freq1 = 5180;
        vdev_.bss_info = &bss_info_;
        vdev_.is_up = 1;
        rtt_ = static_cast<wlan_rtt_ctxt *>(wlan_rtt_init(dev_));
        ASSERT_NE(rtt_, nullptr);
        log0_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        /* Nothing of the session outlives the test: the air's completions
         * still owed (stamped, so a responder's FTM goes on to its burst)
         * are served on the session's thread, then the contexts go. */
        wal_tx_air_status_dsr(&wal_);
        wlan_rtt_exit_clean(rtt_);
        wlan_rtt_deinit();
        rt0_.leave();
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
        wmi_evt_ops_set(nullptr);
        wmi_svc_reset();
        vdev_.bss_info = nullptr;
        MgmtLocalEnv::TearDown();
    }

    /* The host asks for an FTM session with kAp; the session runs up to
     * its FTM request. */
    void ask(const ftm_ask &a, uint32_t req_id = 1)
    {
        host::rtt::peer p = rtt_msgs::peer(0, 2, 2, a.ftms, a.report_type);
        memcpy(p.mac.data(), kAp, 6);
        p.meas_params1 = a.params1();
        p.timeout_ms = 250;
        p.az[4] = (a.tx_chain & 0xFFu) | (a.rx_chain & 0xFFu) << 8 | (a.chain_iter & 0xFFu) << 16;
        const std::vector<uint8_t> m = rtt_msgs::meas_req(req_id, {p}, 5180);
        wlan_wmi_oem_req(0, m.data(), (uint32_t)m.size());
        rt0_.run();
    }
    init_ctxt *curr() const { return rtt_->curr_init; }
    /* The frames on the air since the last look, the completions left
     * unserved (the test plays them). */
    std::vector<hw_air::tx_frame> on_air()
    {
        std::vector<hw_air::tx_frame> all = hw_air::sent();
        std::vector<hw_air::tx_frame> out(all.begin() + (long)seen_, all.end());
        seen_ = all.size();
        return out;
    }
    /* The FTM request's transmit status as the WAL gives it. */
    void tx_status(uint32_t status, uint64_t ts = 1000) { wlan_rtt_tmr_tx_status(curr(), status, 0, ts, 0); }
    /* An FTM as the WAL hands it over: bits WAL_RTT_RXS_*, with the
     * answer's element for a first FTM. */
    void ftm(uint32_t bits, const ftm_answer *answer = nullptr, uint32_t tsf_sync = 0)
    {
        std::vector<uint8_t> e = answer != nullptr ? answer->element() : std::vector<uint8_t>{};
        wlan_rtt_tm_rx_hdl(rtt_,
                           ++token_,
                           bits | (answer != nullptr ? WAL_RTT_RXS_PARAMS : 0u),
                           answer != nullptr ? e.data() : nullptr,
                           tsf_sync,
                           token_ * 100u,
                           0);
    }
    std::vector<log_rec> logs(const std::string &prefix) { return logs_since(log0_, prefix); }
    /* {sub-type, status} of the ranging events caught. */
    std::vector<std::pair<uint32_t, uint32_t>> events()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const host::rtt::rsp &r : rtt_msgs::caught())
            out.push_back({r.head.sub_type, r.head.status});
        return out;
    }
    size_t seen_ = 0;
    uint32_t token_ = 0;
};

/* The body of a frame after its 24-byte header. */
inline std::vector<uint8_t> body_of(const hw_air::tx_frame &f)
{
    return f.bytes.size() > 24 ? std::vector<uint8_t>(f.bytes.begin() + 24, f.bytes.end()) : std::vector<uint8_t>{};
}

}  // namespace wlan_test
