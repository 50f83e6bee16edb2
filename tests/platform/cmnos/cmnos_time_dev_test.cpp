/*
 * The time base's device: the tick rate and the microseconds-to-ticks
 * conversion are asked of the "SystemTimer" device, not computed locally.
 *
 * No local driver list is registered, so the attach goes to the root
 * domain's DAL dispatcher stand-in, which records every invocation on the
 * device's handle: the test sees the words each conversion sent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/dal/dal_remote.h"
#include "core/dal/dal_timetick.h"
#include "platform/cmnos/cmnos_timer.h"
#include "rootpd/kvi_dal_dispatcher.h"

namespace {

class CmnosTimeDev : public ::testing::Test {
protected:
    const DALREG_DriverInfoList *saved_[DALSYSCMN_MAX_MOD_LISTS];
    void SetUp() override
    {
        std::memcpy(saved_, DALSYSCMN_ModDriverLists, sizeof saved_);
        std::memset(DALSYSCMN_ModDriverLists, 0, sizeof DALSYSCMN_ModDriverLists);
        ASSERT_EQ(DALRemoteInit(), DAL_SUCCESS);
        rootpd_dal_reset();
    }
    void TearDown() override { std::memcpy(DALSYSCMN_ModDriverLists, saved_, sizeof saved_); }

    /* Invocations on the "SystemTimer" device's handle for interface slot. */
    static std::vector<rootpd_dal_invocation> device_calls(uint32_t slot)
    {
        std::vector<rootpd_dal_invocation> out;
        for (const auto &c : rootpd_dal_state_get().log)
            if (!c.on_dispatcher && c.device == DAL_TIMETICK_DEVICE_NAME && c.method == 128 + slot)
                out.push_back(c);
        return out;
    }
};

struct dev_ticks_row {
    uint64_t us;
    uint64_t ticks;
};

TEST_F(CmnosTimeDev, MicrosecondsToTicksIsTheDevicesConversionInUnitOne)
{
    /* The three interrupt-duration thresholds and a value above 32 bits. */
    const dev_ticks_row rows[] = {
        {20, 384}, {50, 960}, {100, 1920}, {10000, 192000}, {0x100000000ULL, 82463372083ULL},
    };
    for (const dev_ticks_row &r : rows) {
        rootpd_dal_reset();
        EXPECT_EQ(cmnos_time_dev_ticks(r.us), r.ticks) << r.us << " us";
        auto c = device_calls(DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64);
        ASSERT_EQ(c.size(), 1u) << r.us << " us: one conversion asked of the device";
        ASSERT_GE(c[0].args.size(), 3u);
        EXPECT_EQ(c[0].args[0], (uint32_t)r.us);
        EXPECT_EQ(c[0].args[1], (uint32_t)(r.us >> 32));
        EXPECT_EQ(c[0].args[2], (uint32_t)DAL_TIMETICK_UNIT_USEC);
        EXPECT_EQ(c[0].result, 0);
    }
}

TEST_F(CmnosTimeDev, FactorReadsTheRateFromTheDeviceOnEveryCall)
{
    for (uint32_t unit : {CMNOS_TIME_UNIT_US, CMNOS_TIME_UNIT_MS}) {
        rootpd_dal_reset();
        uint64_t f = cmnos_time_factor_get(unit);
        EXPECT_EQ(f, cmnos_time_factor_for_rate(unit, 19200000)) << "unit " << unit;
        EXPECT_EQ(device_calls(DAL_TIMETICK_SLOT_GET_FREQ).size(), 1u) << "unit " << unit;
    }
}

TEST_F(CmnosTimeDev, DeviceIsAttachedOnceAndKept)
{
    (void)cmnos_time_dev_ticks(1);
    rootpd_dal_reset();
    for (int i = 0; i < 3; i++)
        (void)cmnos_time_dev_ticks(1000);
    for (const auto &c : rootpd_dal_state_get().log)
        EXPECT_FALSE(c.on_dispatcher) << "attach " << c.method << " again after the first";
    EXPECT_EQ(device_calls(DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64).size(), 3u);
}

}  // namespace
