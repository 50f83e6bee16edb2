// The auxiliary receive status through the host: command 231 answers
// reply 232 with the auxiliary record of the receive path's captured
// per-chain values (each chain of the current chain mask in its array,
// negated, the record's filled byte set), the chain mask and the
// bandwidth index; the reply is longer than a segment and the host
// fetches the rest.  An inactive PHY 0 gets no report, another PHY no
// reply.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ftm/ftm_rx_test.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/tcmd_tx.h"
#include "tests/support/ftm_rec_rig.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using values = std::map<uint32_t, std::vector<int32_t>>;

class FtmAuxRxStatus : public ftm_rec_rig::FtmRecRig {
protected:
    void SetUp() override
    {
        FtmRecRig::SetUp();
        pdev_.mac_active = 1;
    }
    /* Reply 232's parameters as the host joined them (empty: no reply). */
    values ask_aux(uint32_t phy)
    {
        clear_events();
        next_evt_ = 0;
        (void)ask(cmd(FTM_CMD_AUX_RX_STATUS, {parm(166, {phy})}));
        values v;
        for (const host::tlv2_rsp &r : responses())
            if (r.msg.code == FTM_RSP_AUX_RX_STATUS)
                for (const host::tlv2_parm &p : r.msg.parms)
                    for (uint32_t e : p.values)
                        v[p.id].push_back((int32_t)e);
        return v;
    }
};

TEST_F(FtmAuxRxStatus, TheReportCarriesTheCapturedChainsOfTheChainMask)
{
    struct row {
        uint16_t mask;
        uint32_t phy_mode;
        uint8_t n;
    };
    const row rows[] = {{1, 0, 5}, {3, 13, 64}, {2, 6, 2}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.mask);
        memset(ftmRxReport, 0, sizeof ftmRxReport);
        chains(w.mask);
        tcmd_state[0].chan.phy_mode = w.phy_mode;
        tcmd_state[0].chan.flags = 0;
        ftmRxCapture = {};
        ftmRxCapture.valid = 1;
        ftmRxCapture.n = w.n;
        for (uint32_t k = 0; k < FTM_RX_CAP_VALUES; k++) {
            ftmRxCapture.chain[0][k] = (uint8_t)(10 + k);
            ftmRxCapture.chain[1][k] = (uint8_t)(100 + k);
        }
        values v = ask_aux(0);
        EXPECT_EQ(v[166], std::vector<int32_t>({0}));
        EXPECT_EQ(v[93], std::vector<int32_t>({1}));
        EXPECT_EQ(v[97], std::vector<int32_t>({0}));
        EXPECT_EQ(v[98], std::vector<int32_t>({0}));
        EXPECT_EQ(v[55], std::vector<int32_t>({w.mask}));
        EXPECT_EQ(v[45], std::vector<int32_t>({(int32_t)ftm_bw_index(w.phy_mode, 0)}));
        EXPECT_EQ(v[666], std::vector<int32_t>({1}));
        for (uint32_t a = 0; a < FTM_AUX_ARRAYS; a++) {
            const std::vector<int32_t> &got = v[658 + a];
            ASSERT_EQ(got.size(), FTM_AUX_VALUES) << a;
            for (uint32_t k = 0; k < FTM_AUX_VALUES; k++) {
                /* Arrays 0 and 1 hold chains 0 and 1 of the mask. */
                const bool filled = a < 2 && (w.mask >> a & 1u) != 0 && k < w.n;
                const int32_t want = filled ? -(int32_t)ftmRxCapture.chain[a][k] : 0;
                EXPECT_EQ(got[k], want) << a << " " << k;
            }
        }
    }
}

TEST_F(FtmAuxRxStatus, AnInactiveOrAbsentPhyGetsNoReport)
{
    pdev_.mac_active = 0;
    values v = ask_aux(0);
    EXPECT_EQ(v[93], std::vector<int32_t>({0}));
    EXPECT_EQ(v.count(658), 0u);
    pdev_.mac_active = 1;
    EXPECT_TRUE(ask_aux(1).empty());
}

}  // namespace
