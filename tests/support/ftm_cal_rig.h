/*
 * The factory calibrations in process, as the host drives them: the
 * factory-test rig with a recording transceiver whose answers a test
 * chooses (rates, packet counts, reference levels, chain counts,
 * channels, OTP words, lock results), and a receive engine that stands
 * in for the test set on the air: each stop reports the good packets and
 * the RSSI the test chose for the burst, and every request is kept.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ftm/ftm_rxgain_cal.h"
#include "ftm/ftm_testing.h"
#include "ftm/ftm_xtal_cal.h"
#include "ftm/tcmd_cont_rx.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_stats.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/trx_rec_rig.h"

namespace ftm_cal_rig {

/* What the test set delivers per burst and what the engine was asked. */
struct air {
    uint32_t good = 100;
    int8_t rssi = -60;
    std::vector<TCMD_CONT_RX> reqs;
};
inline air g_air;

inline int32_t air_engine(ftm_phy_rec *, TCMD_CONT_RX *r)
{
    g_air.reqs.push_back(*r);
    if (r->act == TCMD_RX_ACT_STOP) {
        r->count1 = g_air.good;
        r->rssi = (uint8_t)g_air.rssi;
    }
    return 0;
}

/* The transceiver's command ids the calibrations answer by. */
constexpr uint32_t k_rate = PHYRF_TRX_CMD_SEL_196XX + PHYRF_196XX_RATE;
constexpr uint32_t k_chains = PHYRF_TRX_CMD_SEL_196XX + PHYRF_196XX_CHAINS;
constexpr uint32_t k_nchans = PHYRF_TRX_CMD_SEL_196XX + PHYRF_196XX_CHANS;
constexpr uint32_t k_maps = PHYRF_TRX_CMD_SEL_195XX + PHYRF_195XX_MAPS_CHAINS;
constexpr uint32_t k_pkts = 0x11735u;
constexpr uint32_t k_refiss = 0x116C2u; /* the reference level (kind 0) */
constexpr uint32_t k_fbin = 0x11681u;
constexpr uint32_t k_store_dbm = 0x116B4u, k_store_dbr = 0x116B5u, k_store_cca = 0x116B6u, k_store_therm = 0x116B7u;
constexpr uint32_t k_freq_of = 0x116B1u, k_result = 0x116ACu, k_cca_of = 0x11730u;
constexpr uint32_t k_otp_supported = 0x10A05u, k_otp_parse = 0x10406u, k_otp_burn = 0x10407u;
constexpr uint32_t k_lock = 0x10A00u, k_range_override = 0x10A07u;

class FtmCalRig : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        init();
        trx_rec_rig::install();
        g_air = {};
        ftm_rx_testing_engine(air_engine);
        bb_ = new hca_rig::scripted_answer(HCA_COMP_BB);
        nf_word(1024 - 180);
        answer(k_chains, 2);
    }
    void TearDown() override
    {
        ftm_rx_testing_engine(nullptr);
        trx_rec_rig::uninstall();
        delete bb_;
        bb_ = nullptr;
        FtmRig::TearDown();
    }
    /* The baseband's noise-floor word (its 0x518 answer) a test chooses. */
    hca_rig::scripted_answer *bb_ = nullptr;
    void nf_word(int32_t w) { bb_->override_answer(0x518, (uint32_t)w); }
    static void answer(uint32_t cmd, uint32_t v) { trx_rec_rig::answer_set(cmd, v); }
    /* The board data's calibration channels of a band. */
    static void chans(uint32_t band, std::vector<uint16_t> f)
    {
        trx_rec_rig::g_script.rx_nchans[band] = (uint32_t)f.size();
        for (size_t i = 0; i < f.size() && i < 8; i++)
            trx_rec_rig::g_script.rx_chans[band][i] = f[i];
    }
    /* Times the transceiver was handed cmd, and the frames of cmd. */
    static uint32_t sent(uint32_t cmd)
    {
        uint32_t n = 0;
        for (uint32_t c : trx_rec_rig::cmds())
            n += c == cmd ? 1u : 0u;
        return n;
    }
    static std::vector<trx_rec_rig::sent> frames_of(uint32_t cmd)
    {
        std::vector<trx_rec_rig::sent> v;
        const trx_rec_rig::script &s = trx_rec_rig::log();
        for (uint32_t i = 0; i < s.n_sent && i < trx_rec_rig::k_log_cmds; i++)
            if (s.c[i].cmd == cmd)
                v.push_back(s.c[i]);
        return v;
    }

    using parms = std::map<uint32_t, host::tlv2_parm>;
    /* The responses of a command by code, each its parameters. */
    std::vector<std::pair<uint32_t, parms>> run(const host::tlv2_msg &m)
    {
        host::ftm_link l = link();
        std::vector<host::tlv2_rsp> rsps;
        std::string why;
        (void)host::ftm_run(l, m, rsps, nullptr, &why);
        std::vector<std::pair<uint32_t, parms>> out;
        for (const host::tlv2_rsp &r : rsps) {
            parms p;
            for (const host::tlv2_parm &x : r.msg.parms)
                p[x.id] = x;
            out.push_back({r.msg.code, p});
        }
        return out;
    }
    /* Every response the image sent so far, by code with its
     * parameters. */
    std::vector<std::pair<uint32_t, parms>> sent_rsps()
    {
        std::vector<std::pair<uint32_t, parms>> out;
        for (const host::tlv2_rsp &r : responses()) {
            parms p;
            for (const host::tlv2_parm &x : r.msg.parms)
                p[x.id] = x;
            out.push_back({r.msg.code, p});
        }
        return out;
    }
    static host::tlv2_msg start(uint32_t chain, uint32_t band, uint32_t phy = 0)
    {
        return ftm_rig::cmd(FTM_CMD_RXGAIN_START,
                            {ftm_rig::parm(166, {phy}), ftm_rig::parm(47, {chain}), ftm_rig::parm(42, {band})});
    }
    static host::tlv2_msg report(uint32_t status = 0)
    {
        return ftm_rig::cmd(FTM_CMD_RXGAIN_REPORT, {ftm_rig::parm(166, {0}), ftm_rig::parm(41, {status})});
    }
    static host::tlv2_msg xtal(uint32_t ctrl, uint32_t in = 0, uint32_t out = 0, uint32_t hs = 0, uint32_t sts = 0,
                               uint32_t phy = 0)
    {
        return ftm_rig::cmd(FTM_CMD_XTAL,
                            {ftm_rig::parm(370, {in}),
                             ftm_rig::parm(371, {out}),
                             ftm_rig::parm(146, {ctrl}),
                             ftm_rig::parm(166, {phy}),
                             ftm_rig::parm(641, {hs}),
                             ftm_rig::parm(640, {sts})});
    }
    static int32_t sval(const parms &p, uint32_t id, size_t i = 0)
    {
        auto it = p.find(id);
        return it == p.end() || it->second.values.size() <= i ? INT32_MIN : (int32_t)it->second.values[i];
    }
};

}  // namespace ftm_cal_rig
