// The PHY parameter commands and the front end's low-voltage mode through
// the host: 45 and 47 hand their selector and bytes to the transceiver's
// parameter command and answer after 200 us of the clock; 243 answers
// with its PHY; a PHY the image does not have is answered 73 and reaches
// no transceiver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ftm/ftm_phy_param.h"
#include "kora/kora_sim.h"
#include "phy/hca_HwComponent.h"
#include "phy/testing/hca_testing.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

// Sends commands as the host does and checks both ends: send() gives the reply as a string, and
// trx_params() reads what the transceiver's journal took in. The clock is virtual, so the wait
// shows up as a difference of cmnos_time_us().
class FtmPhyParam : public ftm_rig::FtmRig {
protected:
    bool was_virtual_ = false;
    void SetUp() override
    {
        FtmRig::SetUp();
        hca_rig::components_lay();
        // The previous setting is read before it is overwritten, because TearDown puts it back for
        // tests that run later in the same process.
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        pdev_.mac_active = 1;
        init();
    }
    void TearDown() override
    {
        kora_sim::set_virtual_clock(was_virtual_);
        hca_rig::components_lay();
        FtmRig::TearDown();
    }
    strings send(uint32_t code, std::vector<host::tlv2_parm> parms)
    {
        // The events and the read position are reset together, so the result holds this command's
        // replies only. Events that begin with "57:" are dropped below.
        clear_events();
        next_evt_ = 0;
        strings out;
        for (const std::string &s : ask(cmd(code, std::move(parms))))
            if (s.rfind("57:", 0) != 0)
                out.push_back(s);
        return out;
    }
    /* The transceiver's parameter commands since the journal was cleared:
     * {selector, value, last byte}. */
    static std::vector<std::vector<uint32_t>> trx_params()
    {
        std::vector<std::vector<uint32_t>> out;
        const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
        // Both bounds are needed: n is the journal's count, while f has room for
        // HCA_JOURNAL_FRAMES entries only.
        for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++) {
            if (j->f[i].cmdId != 0x1122Au)
                continue;
            // The words are viewed as bytes: the selector fills bytes 4 to 7, the value is byte 8
            // and the last byte is byte 9.
            uint8_t b[4 * HCA_JOURNAL_WORDS];
            memcpy(b, j->f[i].w, sizeof b);
            uint32_t sel;
            memcpy(&sel, b + 4, 4);
            out.push_back({sel, b[8], b[9]});
        }
        return out;
    }
};

TEST_F(FtmPhyParam, TheParametersReachTheTransceiverAndAnswerAfter200us)
{
    struct row {
        uint32_t code;
        std::vector<host::tlv2_parm> parms;
        std::vector<uint32_t> seen;
        const char *reply;
    };
    // Command 45 sends selector 1 with parameters 173 and 175, so the 9 given as 174 must not show
    // up. Command 47 sends selector 0 and takes 174 as its value.
    const row rows[] = {
        {FTM_CMD_PHY_PARAM, {parm(166, {0}), parm(173, {7}), parm(174, {9}), parm(175, {3})}, {1, 7, 3}, "46: 41=0"},
        {FTM_CMD_PHY_PARAM2, {parm(166, {0}), parm(174, {5}), parm(175, {200})}, {0, 5, 200}, "48: 41=0"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.code);
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        const uint64_t t0 = cmnos_time_us();
        EXPECT_EQ(send(w.code, w.parms), strings({w.reply}));
        EXPECT_GE(cmnos_time_us() - t0, FTM_PHY_PARAM_WAIT_US);
        EXPECT_EQ(trx_params(), std::vector<std::vector<uint32_t>>({w.seen}));
    }
}

TEST_F(FtmPhyParam, TheFrontEndModeAnswersAndAnAbsentPhyIsRefused)
{
    EXPECT_EQ(send(FTM_CMD_XFEM_LV, {parm(166, {0}), parm(686, {1})}), strings({"244: 166=0 41=0"}));
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
    EXPECT_EQ(send(FTM_CMD_XFEM_LV, {parm(166, {1}), parm(686, {1})}), strings({"13: 52=243 166=1 41=73"}));
    EXPECT_EQ(send(FTM_CMD_PHY_PARAM, {parm(166, {1}), parm(173, {7})}), strings({"13: 52=45 166=1 41=73"}));
    EXPECT_EQ(send(FTM_CMD_PHY_PARAM2, {parm(166, {2})}), strings({"13: 52=47 166=2 41=73"}));
    // The journal was cleared after the accepted 243, so one parameter frame from the three
    // refused commands would show here.
    EXPECT_TRUE(trx_params().empty());
}

}  // namespace
