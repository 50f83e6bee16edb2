// The attached radio's test channel command with a static puncture
// pattern, sent as the host sends it: the pattern on the channel's
// bandwidth code becomes the record rate control reads and the channel's
// allowed mask, and on MAC 0 the pdev's receive chain byte holds the
// puncture flag, which the MAC keeps in its device configuration word and
// flag byte; a pdev of another MAC keeps its byte.
#include <gtest/gtest.h>

#include <cstdint>

#include "ext_radio/ftm/ftm_regmem_ext.h"
#include "ext_radio/ftm/tcmd_static_punct_ext.h"
#include "ext_radio/wal/wal_rate_ext.h"
#include "ftm/ftm_util.h"
#include "ftm/tcmd_tx.h"
#include "tests/support/ftm_rig.h"
#include "wal/wal_rx.h"
#include "whal/whal_dev.h"

namespace ext_static_punct_chan {

using ftm_rig::cmd;
using ftm_rig::parm;

class StaticPunctChan : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        saved_hook_ = tcmd_static_punct_hook;
        tcmd_static_punct_forget();
        ftm_ext_install();
        pdev_.mac_active = 1;
        whal_.mac_id = 0;
        pdev_.whal = &whal_;
        if (whal_mac_param_rec *p = whal_mac_param_get(0)) {
            saved_params_ = *p;
            params_ = p;
        }
        init();
    }
    void TearDown() override
    {
        if (params_ != nullptr)
            *params_ = saved_params_;
        tcmd_static_punct_forget();
        tcmd_static_punct_hook = saved_hook_;
        FtmRig::TearDown();
    }
    /* The test channel command on 5180 MHz. */
    void config(uint32_t bw_code, uint32_t pattern)
    {
        push_msg(ftm_rig::message_of(ftm_rig::stream_of(
            cmd(FTM_CMD_CONFIG,
                {parm(166, {0}), parm(56, {8}), parm(54, {5180}), parm(45, {bw_code}), parm(734, {pattern})}))));
    }
    uint32_t dev_cfg() const { return params_ != nullptr ? params_->dev_cfg : 0xFFFFFFFFu; }

    whal_dev whal_{};
    whal_mac_param_rec *params_ = nullptr;
    whal_mac_param_rec saved_params_{};
    uint32_t (*saved_hook_)(uint16_t, uint32_t) = nullptr;
};

TEST_F(StaticPunctChan, PatternOfTheChannelCommandReachesRateControlAndThePdev)
{
    ASSERT_NE(params_, nullptr);
    struct row {
        const char *name;
        uint32_t code, pattern;
        uint32_t active, allowed, bw, punct;
    };
    const row rows[] = {
        {"two of 160 MHz", 0x21, 0x0003, 1, 0xFC, WAL_RATE_BW_160, WAL_PUNCT_40},
        {"three: no punctured mode", 0x21, 0x0007, 1, 0xF8, WAL_RATE_BW_160, WAL_PUNCT_NONE},
        {"code without puncturing", 0x23, 0x0007, 0, 0, 0, 0},
        {"six of 320 MHz", 0x27, 0x0FC0, 1, 0xF03F, WAL_RATE_BW_320, WAL_PUNCT_120},
        {"no pattern", 0x21, 0, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        /* The byte and the MAC's bits start from the other state, so each
         * row shows the change. */
        const uint32_t before = r.active != 0 ? 0u : 1u;
        wal_pdev_set_rx_chainmask(&pdev_, before);
        ASSERT_EQ(pdev_.rx_chainmask, before);
        config(r.code, r.pattern);
        EXPECT_EQ(static_punct_active, r.active);
        EXPECT_EQ(static_punct_cfg.count, r.active);
        EXPECT_EQ(static_punct_cfg.allowed_mask[0], r.allowed);
        EXPECT_EQ(static_punct_cfg.mode[0], r.bw);
        EXPECT_EQ(static_punct_cfg.bw_class[0], r.active != 0 ? wal_rate_bw_class_get(r.bw, r.punct) : 0u);
        EXPECT_EQ(tcmd_state[0].chan.punct_allowed, r.allowed);
        const uint32_t flag = r.allowed != 0 ? 1u : 0u;
        EXPECT_EQ(pdev_.rx_chainmask, flag);
        EXPECT_EQ(dev_cfg() & WHAL_DEV_CFG_RX_CHAIN_BITS, flag != 0 ? WHAL_DEV_CFG_RX_CHAIN_BITS : 0u);
        EXPECT_EQ(whal_.flags >> WHAL_FLAG_RX_CHAIN_BIT & 1u, flag);
    }
    /* Every answer is the command's success. */
    std::string why;
    const auto rsp = responses(&why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(rsp.size(), sizeof rows / sizeof rows[0]);
}

TEST_F(StaticPunctChan, OnlyMacZeroTakesThePunctureFlagAndAnUnchangedValueTouchesNothing)
{
    ASSERT_NE(params_, nullptr);
    /* Another MAC's pdev keeps its byte; the record still follows. */
    pdev_.mac_id = 1;
    wal_pdev_set_rx_chainmask(&pdev_, 0);
    config(0x21, 0x0003);
    EXPECT_EQ(static_punct_active, 1u);
    EXPECT_EQ(pdev_.rx_chainmask, 0u);
    pdev_.mac_id = 0;
    /* The same value again leaves the MAC's bits as they are. */
    wal_pdev_set_rx_chainmask(&pdev_, 1);
    params_->dev_cfg = 0;
    whal_.flags = 0;
    wal_pdev_set_rx_chainmask(&pdev_, 1);
    EXPECT_EQ(params_->dev_cfg, 0u);
    EXPECT_EQ(whal_.flags, 0u);
    /* A value whose bit 0 is clear sets the configuration bits only; the
     * other bits of both words stay. */
    params_->dev_cfg = 0x80000001u;
    whal_.flags = 0xF7u;
    wal_pdev_set_rx_chainmask(&pdev_, 2);
    EXPECT_EQ(params_->dev_cfg, 0x80000001u | WHAL_DEV_CFG_RX_CHAIN_BITS);
    EXPECT_EQ(whal_.flags, 0xF7u);
    wal_pdev_set_rx_chainmask(&pdev_, 0);
    EXPECT_EQ(params_->dev_cfg, 0x80000001u);
    wal_pdev_set_rx_chainmask(nullptr, 1);
}

}  // namespace ext_static_punct_chan
