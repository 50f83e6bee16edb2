/*
 * The root-domain stand-ins of the chip-information, clock, GPIO and
 * process-information drivers, through KVI as their clients reach them:
 * each records what it is given and answers with what tests set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kora/kora.h"
#include "rootpd/chipinfo.h"
#include "rootpd/clock.h"
#include "rootpd/gpio.h"
#include "rootpd/procinfo.h"

namespace {

using W = std::vector<uint32_t>;
uint32_t word_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(RootpdChipInfo, RecordsCallsAndAnswersWhatWasSet)
{
    rootpd_chipinfo_reset();
    int h = kora_kvi_open("ChipInfo", nullptr, 0);
    ASSERT_GT(h, 0);
    rootpd_chipinfo_set_result(257, 0x77);
    const uint32_t w[] = {1, 2};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 257, nullptr, 0), 0x77);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 258, w, 2), 0);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 273, nullptr, 0), KORA_ENOTSUP);
    auto s = rootpd_chipinfo_state_get();
    EXPECT_EQ(s.opens, 1u);
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[1].args, (W{1, 2}));
    kora_kvi_close(h);
    EXPECT_EQ(rootpd_chipinfo_state_get().closes, 1u);
    rootpd_chipinfo_set_open_result(KORA_EFAILED);
    EXPECT_EQ(kora_kvi_open("ChipInfo", nullptr, 0), KORA_EFAILED);
    rootpd_chipinfo_reset();
}

TEST(RootpdClock, KeepsTheClientNameAndFillsTheStateRecord)
{
    rootpd_clock_reset();
    const char name[] = "ClockDAL";
    const uint32_t ow[] = {word_of(name), 8};
    int h = kora_kvi_open("ClockDriver", ow, 2);
    ASSERT_GT(h, 0);
    rootpd_clock_set_result(256, 0xF6);
    rootpd_clock_set_record_byte(0x42);
    uint8_t rec[132];
    std::memset(rec, 0xFF, sizeof rec);
    const uint32_t w[] = {3, 6, 0, word_of(rec), 132};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 264, w, 5), 0);
    EXPECT_EQ(rec[4], 0x42);
    EXPECT_EQ(rec[0], 0);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 256, w, 2), 0xF6);
    auto s = rootpd_clock_state_get();
    EXPECT_EQ(s.client_names, std::vector<std::string>{"ClockDAL"});
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0].args, (W{3, 6, 0, word_of(rec), 132}));
    kora_kvi_close(h);
    rootpd_clock_reset();
}

TEST(RootpdGpio, PinsNamesAndFailures)
{
    rootpd_gpio_reset();
    int h = kora_kvi_open("/drv/gpio", nullptr, 0);
    ASSERT_GT(h, 0);
    uint32_t rec[2] = {0, 0};
    const uint32_t reg[] = {word_of(rec)};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_REGISTER, reg, 1), 0);
    EXPECT_NE(rec[0], 0u);

    uint32_t id = 0;
    const char nm[] = "gpio17";
    const uint32_t byname[] = {word_of(nm), 6, word_of(&id)};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_ID_BY_NAME, byname, 3), 0);
    EXPECT_EQ(id, 17u << 6);
    const char bad[] = "gpio17x";
    const uint32_t badname[] = {word_of(bad), 7, word_of(&id)};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_ID_BY_NAME, badname, 3), -1);
    rootpd_gpio_add_name("LED", 9);
    const char led[] = "LED";
    const uint32_t ledname[] = {word_of(led), 3, word_of(&id)};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_ID_BY_NAME, ledname, 3), 0);
    EXPECT_EQ(id, 9u << 6);

    uint32_t pin = 0;
    const uint32_t ph[] = {17, word_of(&pin)};
    ASSERT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_PIN_HANDLE, ph, 2), 0);
    EXPECT_EQ(pin, rootpd_gpio_pin_handle(17));
    const uint32_t set[] = {pin, 0x6400};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_SET_CONFIG, set, 2), 0);
    uint32_t cfg = 0;
    const uint32_t rd[] = {pin, word_of(&cfg)};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_READ_CONFIG, rd, 2), 0);
    EXPECT_EQ(cfg, 0x6400u);
    const uint32_t stale[] = {17, 0};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_SET_CONFIG, stale, 2), -1) << "a GPIO number is no pin handle";

    rootpd_gpio_pin p = rootpd_gpio_pin_get(17);
    p.input = 1;
    rootpd_gpio_pin_set(17, p);
    const uint32_t in[] = {pin};
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_READ_INPUT, in, 1), 1);
    rootpd_gpio_set_result(GPIO_KVI_READ_INPUT, -3);
    EXPECT_EQ(kora_kvi_handle_invoke(h, GPIO_KVI_READ_INPUT, in, 1), -3);
    EXPECT_EQ(rootpd_gpio_state_get().calls.back().method, (uint32_t)GPIO_KVI_READ_INPUT);
    kora_kvi_close(h);
    rootpd_gpio_reset();
}

TEST(RootpdProcinfo, ReadsWritesAndFillsNames)
{
    rootpd_procinfo_reset();
    int h = kora_kvi_open("/dev/procinfo", nullptr, 0);
    ASSERT_GT(h, 0);
    const char v[] = "wlan";
    const uint32_t wr[] = {1, 0, word_of(v), 4};
    EXPECT_EQ(kora_kvi_handle_invoke(h, ROOTPD_PROCINFO_METHOD, wr, 4), 0);
    char out[3] = {};
    const uint32_t rd[] = {0, 0, word_of(out), sizeof out};
    EXPECT_EQ(kora_kvi_handle_invoke(h, ROOTPD_PROCINFO_METHOD, rd, 4), 0);
    EXPECT_STREQ(out, "wl") << "bounded and terminated";
    const uint32_t bad[] = {3, 0, word_of(v), 4};
    EXPECT_EQ(kora_kvi_handle_invoke(h, ROOTPD_PROCINFO_METHOD, bad, 4), KORA_EINVAL);
    rootpd_procinfo_set_result(-9);
    EXPECT_EQ(kora_kvi_handle_invoke(h, ROOTPD_PROCINFO_METHOD, wr, 4), -9);
    auto s = rootpd_procinfo_state_get();
    EXPECT_EQ(s.names[0], "wlan");
    ASSERT_EQ(s.calls.size(), 3u);
    EXPECT_EQ(s.calls[0].text, "wlan");
    kora_kvi_close(h);
    rootpd_procinfo_reset();
}

}  // namespace
