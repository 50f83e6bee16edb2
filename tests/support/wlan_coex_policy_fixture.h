// Shared builders of the WLAN coex policy tests: the coex engine attached
// (CoexEngineFixture) with the policy's module init run over a WLAN
// context whose MAC 0 has its power-management arbiter, so that the
// policy's arbiter client exists and its votes resolve.
#pragma once

#include "tests/support/wal_coex_engine_fixture.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_dev.h"

namespace wlan_coex_policy_rig {

class WlanCoexPolicyFixture : public wal_coex_test::CoexEngineFixture {
protected:
    void SetUp() override
    {
        wal_coex_test::CoexEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        wlan_pm_arb_pool_init(16);
        wlan_pm_arb_init(&arb_, 0, nullptr);
        pdev_.pm_arb = &arb_;
        dev_.pdevs[0] = &pdev_;
        wlan_coex_module_init(&dev_);
        ctx = wlan_coex_ctx_get();
        ASSERT_NE(ctx, nullptr);
        mark();
    }
    void TearDown() override
    {
        wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
        wal_coex_test::CoexEngineFixture::TearDown();
    }
    /* The coex client is on the arbiter's wake list. */
    bool coex_awake() const
    {
        for (const wlan_pm_arb_client *c = arb_.w_list; c != nullptr; c = c->next)
            if (c == wlan_coex_pm_client(0))
                return true;
        return false;
    }

    wlan_pm_arbiter arb_{};
    wlan_pdev pdev_{};
    wlan_ctx dev_{};
    wlan_coex_ctx *ctx = nullptr;
};

}  // namespace wlan_coex_policy_rig
