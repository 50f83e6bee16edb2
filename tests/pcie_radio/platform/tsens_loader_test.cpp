// The temperature-sensor loader against the chip model: the conversion the
// fused calibration words give each sensor, the controller as the loader
// leaves it, and the records it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/dal/dalprop.h"
#include "core/dal/dalsys.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/tsens/tsens_bsp.h"
#include "pcie_radio/platform/tsens/tsens_loader_testing.h"
#include "tests/support/tsens_chip.h"

using tsens_test::calib0;
using tsens_test::field12;
using tsens_test::set_fuses;
using tsens_test::srot_reg;
using tsens_test::tm_reg;

namespace tsens_loader_cases {

// The fields of a conversion word as plain numbers. Neither field is sign-extended, so a negative
// slope appears as its 13-bit two's complement: -3071 reads back as 8192 - 3071 = 5121.
struct conv {
    int32_t offset;
    int32_t slope;
};
conv conversion(uint32_t ch)
{
    uint32_t w = srot_reg(TSENS_SROT_CONV(ch));
    return {static_cast<int32_t>((w & TSENS_SROT_CONV_OFFSET_MASK) >> TSENS_SROT_CONV_OFFSET_SHIFT),
            static_cast<int32_t>((w & TSENS_SROT_CONV_SLOPE_MASK) >> TSENS_SROT_CONV_SLOPE_SHIFT)};
}

// Several tests point tsens_loader_bsp_get at a record of their own. They do it with a lambda that
// captures nothing, since only that converts to a plain function pointer, so the record it hands
// out has to be static.
struct TsensLoader : tsens_test::fixture {
    void TearDown() override
    {
        // The hook is global and outlives the test, so without this the next test would load the
        // record left here.
        tsens_loader_bsp_get = tsens_bsp_get;
        tsens_test::fixture::TearDown();
    }
};

}  // namespace tsens_loader_cases
using namespace tsens_loader_cases;

/* Points 300 and 1200 deci-degC, shift 10: D = 921600.  Default codes 440
 * and 716 give offset 348, slope 3339.  Bases 500/800 give slope 3072 and
 * 500 - 100 plus the scaled offset. */
TEST_F(TsensLoader, FusedModesGiveTheirMethodsConversions)
{
    // The slope is D divided by the span of the two codes, and the offset is the first code less a
    // third of the span (300/900). Defaults: 921600 / 276 = 3339 and 440 - 92 = 348. Mode 2 keeps
    // the default span but starts from base 1 plus the sensor's fused offset: 500 + 3 - 92 = 411
    // for sensor 0 and 500 + 5 - 92 = 413 for sensor 1. Reversed bases 800/500 have a span of
    // -300, which gives 800 + 100 = 900 and a negative slope.
    struct fuse_case {
        const char *what;
        // The last argument of calib0 is sensor 0's offset, and the low bits of w1 hold sensor
        // 1's. The two differ, 3 and 5, in the cases with usable bases that rise, so a sensor
        // given its neighbour's offset shows up: x8 gives 400 + 24 and 400 + 40.
        uint32_t w0, w1;
        conv sensor0, sensor1;
    } cases[] = {
        {"mode 0: defaults", calib0(0, 500, 800, 3), 5, {348, 3339}, {348, 3339}},
        {"mode 7: defaults", calib0(7, 500, 800, 3), 5, {348, 3339}, {348, 3339}},
        {"mode 5: defaults", calib0(5, 500, 800, 3), 5, {348, 3339}, {348, 3339}},
        {"mode 3: bases, offset x1", calib0(3, 500, 800, 3), 5, {403, 3072}, {405, 3072}},
        {"mode 4: bases, offset x1", calib0(4, 500, 800, 3), 5, {403, 3072}, {405, 3072}},
        {"mode 1: bases, offset x8", calib0(1, 500, 800, 3), 5, {424, 3072}, {440, 3072}},
        {"mode 6: bases, offset x2", calib0(6, 500, 800, 3), 5, {406, 3072}, {410, 3072}},
        {"mode 2: base 1 with the default codes", calib0(2, 500, 800, 3), 5, {411, 3339}, {413, 3339}},
        {"mode 3: equal bases are unfused", calib0(3, 600, 600, 3), 5, {348, 3339}, {348, 3339}},
        {"mode 6: zero bases are unfused", calib0(6, 0, 0, 31), 31, {348, 3339}, {348, 3339}},
        {"mode 3: base 2 below base 1",
         calib0(3, 800, 500, 0),
         0,
         {900, static_cast<int32_t>(-3071 & 0x1FFF)},
         {900, static_cast<int32_t>(-3071 & 0x1FFF)}},
    };
    for (const fuse_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset model, so a conversion left by the case before cannot
        // satisfy this one.
        hw_chip::tsens_reset();
        set_fuses(c.w0, c.w1);
        tsens_loader_init();
        conv s0 = conversion(0), s1 = conversion(1);
        EXPECT_EQ(s0.offset, c.sensor0.offset);
        EXPECT_EQ(s0.slope, c.sensor0.slope);
        EXPECT_EQ(s1.offset, c.sensor1.offset);
        EXPECT_EQ(s1.slope, c.sensor1.slope);
        // The shift field is the same for every method; only offset and slope depend on the fuses.
        EXPECT_EQ((srot_reg(TSENS_SROT_CONV(0)) & TSENS_SROT_CONV_SHIFT_MASK) >> TSENS_SROT_CONV_SHIFT_SHIFT, 3u);
    }
}

TEST_F(TsensLoader, ModeMapsToMethod)
{
    // Indexed by fuse mode. Read with the cases above, 0 is the default codes, 1 is base 1 with
    // the default span, and 2, 3 and 4 are both bases with the offset scaled by 1, 8 and 2. Modes
    // 0, 5 and 7 all fall back to the defaults.
    const uint32_t methods[8] = {0, 3, 1, 2, 2, 0, 4, 0};
    for (uint32_t mode = 0; mode < 8; mode++)
        EXPECT_EQ(tsens_fuse_method(mode), methods[mode]) << mode;
}

/* Fused sensors 5 to 7 are in word 2; an index above 7 reads 0. */
TEST_F(TsensLoader, FusedOffsetsOfEveryIndex)
{
    // Nine sensors, one more than the fuses have offsets for, so that the last one exercises the
    // index above 7.
    static tsens_sensor_cfg sensors[9];
    for (uint8_t n = 0; n < 9; n++)
        sensors[n] = {0,
                      440,
                      716,
                      TSENS_THRESH_UNSET,
                      TSENS_THRESH_UNSET,
                      TSENS_THRESH_UNSET,
                      TSENS_THRESH_UNSET,
                      1200,
                      0,
                      n,
                      n,
                      n};
    const tsens_bsp *image;
    ASSERT_EQ(tsens_bsp_get(&image), 0);
    static tsens_bsp bsp;
    // Only the sensor table and its count are replaced; everything else the loader needs stays as
    // the image has it.
    bsp = *image;
    bsp.sensors = sensors;
    bsp.num_sensors = 9;
    tsens_loader_bsp_get = [](const tsens_bsp **b) -> int32_t {
        *b = &bsp;
        return 0;
    };
    // Offsets are five bits each. Sensor 0 gets 1 from the first word, sensors 1 to 4 get 2 to 5
    // from the second, and sensors 5 to 7 get 6 to 8 from the third. With mode 3 and bases 500/800
    // each is added once to 400, so sensor n reads 401 + n.
    set_fuses(calib0(3, 500, 800, 1), 2 | 3u << 5 | 4u << 10 | 5u << 15, 6 | 7u << 5 | 8u << 10);
    tsens_loader_init();
    for (uint32_t n = 0; n < 8; n++)
        EXPECT_EQ(conversion(n).offset, 401 + static_cast<int32_t>(n)) << n;
    // No fused offset is added here, which leaves the bare 500 - 100.
    EXPECT_EQ(conversion(8).offset, 400);
}

/* The controller after the loader, with this image's record and unfused
 * chips: every register the loader sets. */
TEST_F(TsensLoader, ProgramsTheController)
{
    tsens_loader_init();
    uint32_t ctrl = srot_reg(TSENS_SROT_CTRL);
    EXPECT_EQ(ctrl & TSENS_SROT_CTRL_EN, TSENS_SROT_CTRL_EN);
    EXPECT_EQ(ctrl & TSENS_SROT_CTRL_SW_RST, 0u);
    // One enable bit for each of the seven sensors.
    EXPECT_EQ((ctrl & TSENS_SROT_CTRL_SENSOR_EN_MASK) >> TSENS_SROT_CTRL_SENSOR_EN_SHIFT, 0x7Fu);
    EXPECT_EQ(ctrl & (TSENS_SROT_CTRL_B21 | TSENS_SROT_CTRL_B22 | TSENS_SROT_CTRL_B24),
              TSENS_SROT_CTRL_B21 | TSENS_SROT_CTRL_B22 | TSENS_SROT_CTRL_B24);
    EXPECT_EQ(ctrl & (TSENS_SROT_CTRL_B2 | TSENS_SROT_CTRL_B29), 0u);
    EXPECT_EQ(srot_reg(TSENS_SROT_CFG) & 0xFFFFu, 2u | 64u << 8);
    EXPECT_EQ(srot_reg(TSENS_SROT_MISC) & TSENS_SROT_MISC_B11, TSENS_SROT_MISC_B11);
    EXPECT_EQ(srot_reg(TSENS_SROT_WORD_E0), 0x01803020u);
    EXPECT_EQ(srot_reg(TSENS_SROT_WORD_E4), 75u);
    EXPECT_EQ(srot_reg(TSENS_SROT_CHANNEL_MASK), 0u);
    uint32_t w1d0 = srot_reg(TSENS_SROT_1D0);
    EXPECT_EQ((w1d0 & TSENS_SROT_1D0_VALUE_MASK) >> TSENS_SROT_1D0_VALUE_SHIFT, 9850u);
    EXPECT_EQ(w1d0 & (TSENS_SROT_1D0_EN | TSENS_SROT_1D0_FLAG), TSENS_SROT_1D0_EN | TSENS_SROT_1D0_FLAG);
    for (uint32_t ch = 0; ch < 7; ch++) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(srot_reg(TSENS_SROT_SENSOR_FIELD(ch)), ch);
        EXPECT_EQ(conversion(ch).offset, 348);
        EXPECT_EQ(conversion(ch).slope, 3339);
        uint32_t mm = srot_reg(TSENS_SROT_MIN_MAX(ch));
        EXPECT_EQ(field12(mm, TSENS_SROT_MIN_SHIFT), -2048);
        EXPECT_EQ(field12(mm, TSENS_SROT_MAX_SHIFT), 1200);
        // Of the two limits only the minimum is switched off; the maximum of 1200 is in force.
        EXPECT_EQ(mm & (TSENS_SROT_MIN_OFF | TSENS_SROT_MAX_OFF), TSENS_SROT_MIN_OFF);
        uint32_t lu = tm_reg(TSENS_TM_LOW_UP_THR(ch));
        // An unset threshold is programmed to the end of the signed 12-bit range, -2048 for lower
        // and 2047 for upper and critical.
        EXPECT_EQ(field12(lu, TSENS_TM_LOWER_THR_SHIFT), -2048);
        EXPECT_EQ(field12(lu, TSENS_TM_UPPER_THR_SHIFT), 2047);
        EXPECT_EQ(field12(tm_reg(TSENS_TM_CRIT_THR(ch)), 0), 2047);
    }
    // The channel after the last sensor must stay unwritten.
    EXPECT_EQ(srot_reg(TSENS_SROT_CONV(7)), 0u);
    /* No threshold set: every channel masked, the interrupts off. */
    EXPECT_EQ(tm_reg(TSENS_TM_UL_MASK), 0xFFFFFFFFu);
    EXPECT_EQ(tm_reg(TSENS_TM_CRIT_MASK), 0xC000FFFFu);
    EXPECT_EQ(tm_reg(TSENS_TM_INT_EN), 0u);
}

TEST_F(TsensLoader, ProtectionDomainTwoTouchesNothing)
{
    kora_sim::set_process_id(2);
    // The fuses hold a usable calibration, so a loader that went ahead would leave a nonzero
    // conversion for sensor 0.
    set_fuses(calib0(3, 500, 800, 3));
    tsens_loader_init();
    EXPECT_EQ(srot_reg(TSENS_SROT_CTRL), 0u);
    EXPECT_EQ(srot_reg(TSENS_SROT_CONV(0)), 0u);
}

/* A calibration type of 2, and default codes that are equal, stop the
 * image before the controller is touched. */
TEST_F(TsensLoader, UnusableRecordStops)
{
    // Equal codes of 440 leave a span of 0, and the slope is a division by that span.
    struct bad_case {
        const char *what;
        uint8_t cal_type;
        int16_t p2;
    } cases[] = {{"calibration type 2", 2, 716}, {"equal default codes", 1, 440}};
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = pcie_test::fatal_child([&] {
            // Initialised when the child first gets here, so each case's child builds the sensor
            // from its own values; the parent never runs this body.
            static tsens_sensor_cfg sensor = {c.cal_type,
                                              440,
                                              c.p2,
                                              TSENS_THRESH_UNSET,
                                              TSENS_THRESH_UNSET,
                                              TSENS_THRESH_UNSET,
                                              TSENS_THRESH_UNSET,
                                              1200,
                                              0,
                                              0,
                                              0,
                                              0};
            static tsens_bsp bsp;
            const tsens_bsp *image;
            tsens_bsp_get(&image);
            bsp = *image;
            bsp.sensors = &sensor;
            bsp.num_sensors = 1;
            tsens_loader_bsp_get = [](const tsens_bsp **b) -> int32_t {
                *b = &bsp;
                return 0;
            };
            tsens_loader_init();
            // Reached only if the loader accepts the record. The child then ends without the stop
            // message and the comparison below fails.
            _exit(0);
        });
        EXPECT_EQ(s.msg, "TSENS init failed");
        EXPECT_EQ(srot_reg(TSENS_SROT_CTRL), 0u);
    }
}

namespace tsens_loader_cases {

/* A property set holding "TSENS_BSP" of the sensors' device as a record of
 * the given size. */
struct bsp_set {
    // The directory is 14 words, hence the leading 56 bytes. The name starts at word 8, byte 32,
    // and its zero-padded 12 bytes fill three words, so the property list starts at byte 44.
    std::vector<uint32_t> dir;
    DALPROP_StructPtrType structs[2];
    DALPROP_PropsInfo info;
    bsp_set(const void *record, uint32_t size)
    {
        const char name[12] = "TSENS_BSP";
        dir = {56, 32, 44, 44, 44, 1, TSENS_DEVICE_ID, 44, 0, 0, 0};
        memcpy(&dir[8], name, sizeof name);
        dir.insert(dir.end(),
                   {uint32_t{DALPROP_ATTR_TYPE_STRUCT_PTR} << 24 | DALPROP_NAMED_BIT, 0, DALPROP_END_OF_LIST});
        structs[0] = {size, record};
        structs[1] = {0, nullptr};
        // Taken after the insert, which may move the vector's storage. info points into this
        // object, so a set must stay in place, uncopied, for as long as the list holds it.
        info = {reinterpret_cast<const uint8_t *>(dir.data()), structs, 0, nullptr};
    }
};

/* Tests that add property sets leave the framework's list as its start
 * made it. */
struct TsensLoaderDevcfg : TsensLoader {
    void TearDown() override
    {
        // Making the list anew drops the sets a test prepended, and the image's own properties
        // then have to be registered again.
        devcfg_list_create();
        devcfg_register_image_props();
        TsensLoader::TearDown();
    }
};

}  // namespace tsens_loader_cases

/* The record is the property "TSENS_BSP" of device 0x020000AD: found by
 * the device's id, a struct of the record's size, and there again after
 * the device configuration's list is made anew. */
TEST_F(TsensLoaderDevcfg, TheRecordIsTheSensorDevicesProperty)
{
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const tsens_bsp *bsp = nullptr;
        ASSERT_EQ(tsens_bsp_get(&bsp), 0);
        dalprop_handle h = {};
        ASSERT_EQ(dalprop_get_value_by_id(TSENS_DEVICE_ID, &h), 0);
        dalprop_var v = {};
        ASSERT_EQ(dalprop_get_value(&h, "TSENS_BSP", 0, &v), 0);
        EXPECT_EQ(v.dwType, uint32_t{DALPROP_VAL_TYPE_WORDS});
        EXPECT_EQ(v.dwLen, sizeof(tsens_bsp));
        // The getter hands out the property's own struct, not a copy.
        EXPECT_EQ(v.Val.pStruct, bsp);
        // A name that differs only in its last letter must not match.
        EXPECT_NE(dalprop_get_value(&h, "TSENS_BSQ", 0, &v), 0);
        devcfg_list_create();
        devcfg_register_image_props();
    }
}

/* The loader programs what the device configuration holds: a set found
 * before the image's with a two-sensor record enables two channels; a
 * record of another size is no record and stops the loader. */
TEST_F(TsensLoaderDevcfg, LoaderFollowsTheDeviceConfiguration)
{
    const tsens_bsp *image = nullptr;
    ASSERT_EQ(tsens_bsp_get(&image), 0);
    static tsens_bsp two;
    two = *image;
    two.num_sensors = 2;
    // Static because the framework's list still refers to the set and its record until TearDown
    // rebuilds it.
    static bsp_set set(&two, sizeof two);
    devcfg_list_prepend(&set.info, 0);
    tsens_loader_init();
    uint32_t ctrl = srot_reg(TSENS_SROT_CTRL);
    EXPECT_EQ((ctrl & TSENS_SROT_CTRL_SENSOR_EN_MASK) >> TSENS_SROT_CTRL_SENSOR_EN_SHIFT, 0x3u);
    EXPECT_NE(srot_reg(TSENS_SROT_CONV(1)), 0u);
    EXPECT_EQ(srot_reg(TSENS_SROT_CONV(2)), 0u);

    hw_chip::tsens_reset();
    auto s = pcie_test::fatal_child([&] {
        // Four bytes short, and placed ahead of the sets already listed. The loader has to stop on
        // it rather than go on to a later set of the right size.
        static bsp_set short_set(image, sizeof(tsens_bsp) - 4);
        devcfg_list_prepend(&short_set.info, 0);
        tsens_loader_init();
        _exit(0);
    });
    EXPECT_EQ(s.msg, "TSENS init failed");
    EXPECT_EQ(srot_reg(TSENS_SROT_CTRL), 0u);
}

/* After the enable the loader waits one conversion of every sensor on the
 * busiest controller: the device framework's busy wait of conversion_us
 * times that count, for the image's seven sensors and a record of two. */
TEST_F(TsensLoader, WaitsOneConversionPerSensor)
{
    for (uint32_t sensors : {7u, 2u}) {
        SCOPED_TRACE(sensors);
        // Runs in the death test's child, so the virtual clock and the replaced hook do not reach
        // the other tests. Exit code 2 means the setup failed, 1 that the wait was wrong.
        auto run = [sensors] {
            kora_sim::set_virtual_clock(true);
            static tsens_bsp bsp;
            const tsens_bsp *image = nullptr;
            // The copied record keeps the image's sensor table, so the count may be lowered but
            // not raised past it.
            if (tsens_bsp_get(&image) != 0 || sensors > image->num_sensors)
                _exit(2);
            bsp = *image;
            bsp.num_sensors = sensors;
            tsens_loader_bsp_get = [](const tsens_bsp **b) -> int32_t {
                *b = &bsp;
                return 0;
            };
            // The expected time is measured on the same clock with the same busy wait, so no tick
            // rate or rounding is assumed here. The match must be exact: any other wait in the
            // loader that moves the clock fails the run.
            uint64_t t0 = kora_timer_get_ticks();
            DALSYS_BusyWait(bsp.conversion_us * sensors);
            uint64_t want = kora_timer_get_ticks() - t0;
            t0 = kora_timer_get_ticks();
            tsens_loader_init();
            uint64_t took = kora_timer_get_ticks() - t0;
            bool enabled = (srot_reg(TSENS_SROT_CTRL) & TSENS_SROT_CTRL_EN) != 0;
            if (!enabled || took != want) {
                fprintf(stderr,
                        "enabled %d took %llu want %llu\n",
                        enabled,
                        static_cast<unsigned long long>(took),
                        static_cast<unsigned long long>(want));
                _exit(1);
            }
            _exit(0);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    }
}
