/*
 * Service-class configuration: the host peer's commands 0x49001 and
 * 0x49002 through the image's WMI parser to their handlers, the class
 * record read back from the transmit path's table: the TID a class gets
 * (host TID, or derived from its delay, interval and time to live) and
 * keeps across reconfiguration, the fields copied, refused ids, and
 * disable keeping the fields.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/wmi_host_svc_class.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/sawf.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wlan/sawf_cfg.h"

namespace {

using namespace wlan_test;
using host::wmi_svc_class;

constexpr uint32_t kNo = host::WMI_HOST_SVC_NOT_GIVEN;
constexpr const char *kInvalid = "invalid svc class ID %d";

class SvcClass : public WlanDevTest<1> {
protected:
    uint32_t seq_ = 0, trace_ = 0;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        sawf_init();
        /* The soc's configured class count, as its attach sets it. */
        if (wal_soc *soc = wal_soc_get())
            soc->svc_class_max = WAL_SVC_CLASS_MAX;
        /* The table lives for the image; every test starts from blank records. */
        for (uint32_t id = 0; id < sawf_svc_class_max(); id++) {
            wal_sawf_svc_class *c = sawf_svc_class_get(id);
            memset(c, 0, sizeof(*c));
            c->svc_class_id = (uint16_t)id;
        }
        seq_ = wlan_log_mem_written();
        trace_ = trace_idx();
    }
    static bool cfg(const wmi_svc_class &c)
    {
        return test_support::wmi_parse_and_run(
            host::WMI_HOST_CMD_SVC_CLASS_CFG, host::wmi_svc_class_cfg_tlvs(c), sawf_svc_class_cfg_hdlr);
    }
    static bool disable(uint32_t id)
    {
        return test_support::wmi_parse_and_run(
            host::WMI_HOST_CMD_SVC_CLASS_DISABLE, host::wmi_svc_class_disable_tlvs(id), sawf_svc_class_disable_hdlr);
    }
    static wmi_svc_class targets(uint32_t id, uint32_t tid, uint32_t delay, uint32_t interval, uint32_t ttl)
    {
        wmi_svc_class c;
        c.id = id;
        c.tid = tid;
        c.delay_ms = delay;
        c.interval_ms = interval;
        c.ttl_ms = ttl;
        return c;
    }
};

TEST_F(SvcClass, ANewClassTakesTheHostTidOrOneDerivedFromItsTargets)
{
    const struct {
        uint32_t tid, delay, interval, ttl, want;
    } cases[] = {
        {9, 5, kNo, kNo, 7},   /* TID above 7: derived */
        {3, 5, kNo, kNo, 3},   /* a host TID is taken as it is */
        {0, 400, kNo, kNo, 0}, /* TID 0 is a host TID */
        {kNo, 9, kNo, kNo, 7},   {kNo, 10, kNo, kNo, 6},  {kNo, 24, kNo, kNo, 6},
        {kNo, 100, kNo, 249, 5}, {kNo, 100, kNo, 250, 4}, {kNo, 100, kNo, kNo, 4}, /* no time to live */
        {kNo, 199, 5, 1, 5},     {kNo, 200, kNo, kNo, 4}, {kNo, 250, 19, kNo, 7},
        {kNo, 250, 20, kNo, 6},  {kNo, 299, 49, kNo, 6},  {kNo, 250, 50, kNo, 4},
        {kNo, 300, 5, 5, 0},     {kNo, kNo, 19, 5, 7},                             /* no delay: the interval decides */
        {kNo, kNo, 20, 5, 6},    {kNo, kNo, 50, 5, 0},    {kNo, kNo, kNo, kNo, 0}, /* nothing given */
        {kNo, kNo, kNo, 19, 7},                                                    /* only a time to live */
        {kNo, kNo, kNo, 20, 6},  {kNo, kNo, kNo, 199, 6}, {kNo, kNo, kNo, 200, 0},
    };
    uint32_t id = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "tid " << k.tid << " delay " << k.delay << " interval " << k.interval
                                        << " ttl " << k.ttl);
        ASSERT_TRUE(cfg(targets(id, k.tid, k.delay, k.interval, k.ttl)));
        const wal_sawf_svc_class *c = sawf_svc_class_get(id);
        EXPECT_EQ(c->tid, k.want);
        EXPECT_EQ(c->configured, 1u);
        id++;
    }
    EXPECT_TRUE(logs_since(seq_, kInvalid).empty());
}

TEST_F(SvcClass, ReconfigurationCopiesEveryTargetAndKeepsTheFirstTid)
{
    ASSERT_TRUE(cfg(targets(4, 9, 5, kNo, kNo)));
    ASSERT_EQ(sawf_svc_class_get(4)->tid, 7u);
    wmi_svc_class c = targets(4, 2, 400, 30, 60);
    c.min_kbps = 1000;
    c.max_kbps = 20000;
    c.burst = 1500;
    c.priority = 3;
    c.loss_ppm = 77;
    c.disabled_modes = 0x35; /* only the low four bits are kept */
    c.codel_enable = 1;
    c.codel_target_ms = 12;
    c.codel_interval_ms = 100;
    ASSERT_TRUE(cfg(c));
    const wal_sawf_svc_class *r = sawf_svc_class_get(4);
    EXPECT_EQ(r->tid, 7u) << "a configured class keeps its TID";
    EXPECT_EQ(r->delay_bound_ms, 400u);
    EXPECT_EQ(r->svc_interval_ms, 30u);
    EXPECT_EQ(r->time_to_live_ms, 60u);
    EXPECT_EQ(r->min_thruput_kbps, 1000u);
    EXPECT_EQ(r->max_thruput_kbps, 20000u);
    EXPECT_EQ(r->burst_size_bytes, 1500u);
    EXPECT_EQ(r->priority, 3u);
    EXPECT_EQ(r->msdu_loss_rate_ppm, 77u);
    EXPECT_EQ(r->disabled_sched_modes, 0x5u);
    EXPECT_EQ(r->codel, 1u | 12u << 2);
    EXPECT_EQ(r->codel_interval_ms, 100u);
    EXPECT_EQ(r->svc_class_id, 4u);
}

TEST_F(SvcClass, DisableClearsTheMarkKeepsTheFieldsAndANewConfigurationDerivesAgain)
{
    ASSERT_TRUE(cfg(targets(6, kNo, 5, kNo, kNo)));
    ASSERT_TRUE(disable(6));
    const wal_sawf_svc_class *r = sawf_svc_class_get(6);
    EXPECT_EQ(r->configured, 0u);
    EXPECT_EQ(r->tid, 7u);
    EXPECT_EQ(r->delay_bound_ms, 5u);
    ASSERT_TRUE(cfg(targets(6, kNo, 400, kNo, kNo)));
    EXPECT_EQ(r->tid, 0u) << "a disabled class is configured afresh";
    EXPECT_EQ(r->configured, 1u);
}

TEST_F(SvcClass, IdsPastTheTableAreRefusedAndChangeNothing)
{
    const uint32_t max = sawf_svc_class_max();
    const uint32_t ids[] = {max, max + 1, 0xFFFFu, 0xFFFFFFFFu};
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        const uint32_t seq = wlan_log_mem_written(), trace = trace_idx();
        ASSERT_TRUE(cfg(targets(id, 1, 5, kNo, kNo)));
        ASSERT_TRUE(disable(id));
        const auto l = logs_since(seq, kInvalid);
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[0].args[0], id);
        EXPECT_EQ(traces_since(trace), 2u);
    }
    for (uint32_t id = 0; id < max; id++)
        ASSERT_EQ(sawf_svc_class_get(id)->configured, 0u) << id;
}

TEST_F(SvcClass, TheHostsTextNamesAClassItsTidAndItsDelay)
{
    wmi_svc_class c;
    std::string why;
    ASSERT_TRUE(host::wmi_svc_class_parse("3,9,5", c, &why)) << why;
    EXPECT_EQ(c.id, 3u);
    EXPECT_EQ(c.tid, 9u);
    EXPECT_EQ(c.delay_ms, 5u);
    ASSERT_TRUE(host::wmi_svc_class_parse("3,-,-", c, &why)) << why;
    EXPECT_EQ(c.tid, kNo);
    EXPECT_EQ(c.delay_ms, kNo);
    for (const char *t : {"", "3", "3,4", "3,4,5,6", "x,1,2", "1,-1,2", "1,2,99999999999", "-,1,2"})
        EXPECT_FALSE(host::wmi_svc_class_parse(t, c, &why)) << t;
}

}  // namespace
