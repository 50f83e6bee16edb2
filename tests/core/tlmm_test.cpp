/*
 * TLMM driver over the "/drv/gpio" stand-in: word conversions, pin and
 * GPIO-id operations, and callers of another domain (their buffers copied
 * through a domain handle, with the kernel's copies made to fail).
 *
 * The driver's initialisation is process-wide: the fixture attaches and
 * runs Init (a no-op after the first), and resets the stand-in's pins.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memheap/malloc.h"
#include "core/tlmm/DALTLMM.h"
#include "core/tlmm/gpio_kvi_client.h"
#include "kora/kora_sim.h"
#include "rootpd/gpio.h"

namespace {

using W = std::vector<uint32_t>;

/* GPIO n, function f, direction d, pull p, drive code c. */
constexpr uint32_t word(uint32_t n, uint32_t f = 0, uint32_t d = 0, uint32_t p = 0, uint32_t c = 0)
{
    // The arguments are not masked, so an oversized one spills into the next field: the number has
    // bits 4 to 13, the direction bit 14, the pull bits 15 and 16, the drive code bit 17 upwards.
    // word(5) is 0x50, the literal many tests use.
    return f | n << 4 | d << 14 | p << 15 | c << 17;
}

class Tlmm : public ::testing::Test {
protected:
    DalDeviceHandle *h = nullptr;
    // The tests call through the table directly, so the first argument of each entry decides
    // whether the caller counts as local or as another domain.
    const TLMMVtbl *t = &TLMM_Vtbl;
    int dom = -1;

    void SetUp() override
    {
        ASSERT_EQ(TLMM_DalTlmm_Attach(nullptr, TLMM_DEVICE_ID, &h, 0), DAL_SUCCESS);
        ASSERT_EQ(DalDevice_Init(h), DAL_SUCCESS);
        ASSERT_GE(gpio_kvi_client.kvi_handle, 0) << "Init opened and registered";
        // The reset comes after Init, so the recorded calls start empty and a test can check exact
        // call counts and positions.
        rootpd_gpio_reset();
        dom = kora_sim::kvi_domain_handle();
        ASSERT_GE(dom, 0);
    }
    void TearDown() override
    {
        // Clearing the forced copy failure here keeps it from leaking into the next test when an
        // assertion has ended this one early.
        kora_sim::set_kvi_copy_fail(0);
        kora_kvi_close(dom);
        t->std.Detach(DAL_CALLER_LOCAL, h);
    }
    uint32_t calls_of(uint32_t method)
    {
        uint32_t n = 0;
        for (const auto &c : rootpd_gpio_state_get().calls)
            n += c.method == method;
        return n;
    }
};

/* ---- conversions ------------------------------------------------------------------- */

TEST(TlmmWords, Gpio5InputBecomesDriverWord6400)
{
    // 0x50 is GPIO 5 with the other fields zero. Drive code 0 stands for the value 200, and 200 <<
    // 7 is 0x6400; the GPIO number has no place in the driver's word.
    EXPECT_EQ(TLMM_ToDriverWord(0x50), 0x6400u);
}

struct drive_case {
    uint32_t value, code;
};
class TlmmDriveCode : public ::testing::TestWithParam<drive_case> {};
// A value is rounded up to the next step of 200 and the code is that step less one, held between 0
// and 7. So 200 gives 0, 201 gives 1, 1400 gives 6 and 1401 gives 7; 0 stays at code 0 and 4095 at
// code 7.
TEST_P(TlmmDriveCode, FromDriverValue) { EXPECT_EQ(TLMM_DriveCode(GetParam().value), GetParam().code); }
INSTANTIATE_TEST_SUITE_P(Table, TlmmDriveCode,
                         ::testing::Values(drive_case{0, 0}, drive_case{200, 0}, drive_case{201, 1},
                                           drive_case{400, 1}, drive_case{600, 2}, drive_case{800, 3},
                                           drive_case{1000, 4}, drive_case{1200, 5},
                                           drive_case{1201, 6}, drive_case{1400, 6},
                                           drive_case{1401, 7}, drive_case{1500, 7},
                                           drive_case{1600, 7}, drive_case{4095, 7}));

TEST(TlmmWords, DriveValuesAndRoundTrip)
{
    for (uint32_t c = 0; c <= 7; c++)
        EXPECT_EQ(TLMM_DriveValue(c), 200 * (c + 1));
    // Codes above 7 are held at the value of code 7, so a wider code in the word cannot produce a
    // drive above 1600.
    EXPECT_EQ(TLMM_DriveValue(8), 1600u);
    EXPECT_EQ(TLMM_DriveValue(15), 1600u);
    uint32_t w = word(77, 0xA, 1, 3, 5);
    EXPECT_EQ(TLMM_ToDriverWord(w), 0xAu | 1u << 4 | 3u << 5 | 1200u << 7);
    // The number 77 is passed separately because the driver's word does not carry it. The round
    // trip is exact here because 1200 is a whole step and maps back to code 5.
    EXPECT_EQ(TLMM_FromDriverWord(77, TLMM_ToDriverWord(w)), w);
}

/* ---- pins ---------------------------------------------------------------------------- */

TEST_F(Tlmm, ConfigurePinSendsDriverWordOrReleases)
{
    ASSERT_EQ(t->ConfigPin(DAL_CALLER_LOCAL, h, 0x50, 1), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(5).config, 0x6400u);
    // This is a copy of the recorded state, so the release further down does not add to the two
    // calls checked here.
    auto s = rootpd_gpio_state_get();
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0].method, (uint32_t)GPIO_KVI_PIN_HANDLE);
    EXPECT_EQ(s.calls[0].args[0], 5u);
    EXPECT_EQ(s.calls[1].method, (uint32_t)GPIO_KVI_SET_CONFIG);
    // The configuration is addressed by the handle that the first call obtained, not by the pin
    // number, which is why the lookup has to come first.
    EXPECT_EQ(s.calls[1].args, (W{rootpd_gpio_pin_handle(5), 0x6400}));

    ASSERT_EQ(t->ConfigPin(DAL_CALLER_LOCAL, h, 0x50, 2), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(5).releases, 1u) << "enable other than 1 releases";
}

TEST_F(Tlmm, DriverFailureIsMinusOne)
{
    // The driver's own code, -5 here, does not reach the caller: failures of the driver come back
    // as -1.
    rootpd_gpio_set_result(GPIO_KVI_SET_CONFIG, -5);
    EXPECT_EQ(t->ConfigPin(DAL_CALLER_LOCAL, h, 0x50, 1), -1);
    EXPECT_EQ(calls_of(GPIO_KVI_SET_CONFIG), 1u);
    // The configuration call is made to succeed again, so that the second -1 can come from the pin
    // lookup alone.
    rootpd_gpio_set_result(GPIO_KVI_SET_CONFIG, 0);
    rootpd_gpio_set_result(GPIO_KVI_PIN_HANDLE, -1);
    EXPECT_EQ(t->ConfigPin(DAL_CALLER_LOCAL, h, 0x50, 1), -1);
    EXPECT_EQ(calls_of(GPIO_KVI_SET_CONFIG), 1u) << "no pin, no configuration";
}

TEST_F(Tlmm, CurrentConfigurationReadsDriveBack)
{
    rootpd_gpio_pin p;
    // The drive value 1500 is not a whole step, so it cannot survive a round trip: it is rounded
    // up to 1600, which is code 7.
    p.config = 0x3 | 1u << 4 | 2u << 5 | 1500u << 7;
    rootpd_gpio_pin_set(9, p);
    uint32_t w = 0;
    ASSERT_EQ(t->CurrentConfig(DAL_CALLER_LOCAL, h, 9, &w), 0);
    // The number in the result comes from the argument 9, since the driver's word holds none.
    EXPECT_EQ(w, word(9, 3, 1, 2, 7)) << "1500 reads back as code 7";
    p.config = 1400u << 7;
    rootpd_gpio_pin_set(9, p);
    ASSERT_EQ(t->CurrentConfig(DAL_CALLER_LOCAL, h, 9, &w), 0);
    EXPECT_EQ(w, word(9, 0, 0, 0, 6)) << "1400 reads back as code 6";
}

TEST_F(Tlmm, InputOutputAndStatus)
{
    rootpd_gpio_pin p;
    p.input = 1;
    p.status_b = 1;
    rootpd_gpio_pin_set(12, p);
    // The starting value 7 is neither of the possible answers, so a call that stored nothing would
    // be noticed. Pin 13, which was never set, then has to turn the 1 left by pin 12 into 0.
    uint32_t v = 7;
    ASSERT_EQ(t->GpioIn(DAL_CALLER_LOCAL, h, word(12), &v), 0);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(t->GpioIn(DAL_CALLER_LOCAL, h, word(13), &v), 0);
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(t->GpioOut(DAL_CALLER_LOCAL, h, word(12), 1), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(12).output, 1u);
    // The two status calls take a bare pin number, while GpioIn and GpioOut take a configuration
    // word. With status_b alone set, the first must read 0 and the second 1, which shows that they
    // read different fields.
    ASSERT_EQ(t->PinStatus(DAL_CALLER_LOCAL, h, 12, &v), 0);
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(t->PinStatus2(DAL_CALLER_LOCAL, h, 12, &v), 0);
    EXPECT_EQ(v, 1u);
    // The largest ten-bit number with all function bits set shows that the low four bits are
    // dropped and that no bit of the number is lost.
    ASSERT_EQ(t->GpioNumber(DAL_CALLER_LOCAL, h, word(0x3FF, 0xF), &v), 0);
    EXPECT_EQ(v, 0x3FFu);
}

TEST_F(Tlmm, InactiveConfigurationCarriesLevelAndMark)
{
    // Bit 21 of the word carries the inactive level; the driver receives it as a separate value
    // beside the converted configuration.
    uint32_t w = word(20, 1, 1, 1, 2) | 1u << 21;
    ASSERT_EQ(t->SetInactive(DAL_CALLER_LOCAL, h, 20, w), 0);
    auto p = rootpd_gpio_pin_get(20);
    EXPECT_EQ(p.inactive_config, TLMM_ToDriverWord(w));
    EXPECT_EQ(p.inactive_level, 1u);
    uint32_t back = 0;
    ASSERT_EQ(t->Inactive(DAL_CALLER_LOCAL, h, 20, &back), 0);
    // Reading back restores the level in bit 21 and adds bit 22, so the result is not equal to the
    // word that was set.
    EXPECT_EQ(back, w | 1u << 22);
}

TEST_F(Tlmm, GroupStopsAtTheFirstFailingPin)
{
    const uint32_t words[] = {word(1), word(300), word(3)}; /* the driver has no pin 300 */
    EXPECT_EQ(t->ConfigPins(DAL_CALLER_LOCAL, h, 1, words, 3), -1);
    EXPECT_EQ(calls_of(GPIO_KVI_SET_CONFIG), 1u);
    // Two lookups against one configuration: pin 1 was looked up and configured, the lookup of pin
    // 300 failed, and pin 3 was not tried. Pins before the failing one keep their new
    // configuration.
    EXPECT_EQ(calls_of(GPIO_KVI_PIN_HANDLE), 2u);
    const uint32_t good[] = {word(1), word(2)};
    // The argument order differs from ConfigPins: here the words and their count come first and
    // the level last.
    EXPECT_EQ(t->GpioOutGroup(DAL_CALLER_LOCAL, h, good, 2, 1), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(2).output, 1u);
}

TEST_F(Tlmm, PortControlRefusesPortsItHasNot)
{
    EXPECT_EQ(t->Port(DAL_CALLER_LOCAL, h, 1, 1), -1);
    EXPECT_EQ(t->Port(DAL_CALLER_LOCAL, h, 0, 1), -1) << "the image's property names no port";
}

TEST_F(Tlmm, InfoGivesTheVersion)
{
    DalDeviceInfo info = {};
    ASSERT_EQ(t->std.Info(DAL_CALLER_LOCAL, h, &info, sizeof info), 0);
    EXPECT_EQ(info.Version, TLMM_VERSION);
}

/* ---- GPIO ids ------------------------------------------------------------------------- */

TEST_F(Tlmm, IdByNameThenConfigureReconfigureAndRelease)
{
    uint32_t id = 0;
    ASSERT_EQ(t->GpioId(DAL_CALLER_LOCAL, h, "gpio33", 6, &id), 0);
    // The length 6 leaves out the terminator. The id is the pin number shifted left by 6, so
    // gpio33 gives 2112.
    EXPECT_EQ(id, 33u << 6);
    // The order is direction, pull, drive code. Code 3 becomes 800 in the driver's word.
    TLMMGpioIdSettings s = {1, 2, 3};
    ASSERT_EQ(t->ConfigId(DAL_CALLER_LOCAL, h, id, &s), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(33).config, 1u << 4 | 2u << 5 | 800u << 7);

    // Direction and pull differ from the first settings on purpose: the mask names the drive
    // alone, so they must be ignored and only code 6, which is 1400, takes effect.
    TLMMGpioIdSettings s2 = {0, 1, 6};
    ASSERT_EQ(t->ReconfigId(DAL_CALLER_LOCAL, h, id, TLMM_RECONFIG_DRIVE, &s2), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(33).config, 1u << 4 | 2u << 5 | 1400u << 7) << "only the drive changes";

    TLMMGpioIdInfo info = {};
    ASSERT_EQ(t->IdSettings(DAL_CALLER_LOCAL, h, id, &info), 0);
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(info.direction, 1u);
    EXPECT_EQ(info.pull, 2u);
    EXPECT_EQ(info.drive, 6u);

    ASSERT_EQ(t->IdOut(DAL_CALLER_LOCAL, h, id, 1), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(33).output, 1u);
    ASSERT_EQ(t->ReleaseId(DAL_CALLER_LOCAL, h, id), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(33).releases, 1u);
    EXPECT_EQ(t->ConfigId(DAL_CALLER_LOCAL, h, id, &s), -1) << "a released id is not known";
}

TEST_F(Tlmm, UnknownNameAndLongNameFail)
{
    uint32_t id = 5;
    EXPECT_EQ(t->GpioId(DAL_CALLER_LOCAL, h, "nope", 4, &id), -1);
    std::string longname(51, 'g');
    EXPECT_EQ(t->GpioId(DAL_CALLER_LOCAL, h, longname.c_str(), 51, &id), -1);
    // The one recorded lookup is that of "nope"; the name of 51 characters was refused before the
    // driver was asked.
    EXPECT_EQ(calls_of(GPIO_KVI_ID_BY_NAME), 1u);
}

/* ---- callers of another domain ----------------------------------------------------- */

TEST_F(Tlmm, OtherDomainGroupIsCopiedIn)
{
    // The buffer belongs to the other domain as far as the driver is concerned, so it has to be
    // fetched with a kernel copy through the handle dom.
    const uint32_t words[] = {0x50, word(6)};
    ASSERT_EQ(t->ConfigPins((uint32_t)dom, h, 1, words, 2), 0);
    EXPECT_EQ(rootpd_gpio_pin_get(5).config, 0x6400u);
    EXPECT_EQ(rootpd_gpio_pin_get(6).config, 0x6400u);
    uint32_t out = 0;
    ASSERT_EQ(t->GpioNumber((uint32_t)dom, h, 0x50, &out), 0);
    EXPECT_EQ(out, 5u);
}

TEST_F(Tlmm, OtherDomainGroupOf201WordsFailsBeforeAnyCopy)
{
    std::vector<uint32_t> words(201, 0x50);
    // With the copy made to fail, the two errors tell the order of the checks: -1 proves that the
    // count was refused first. A count of 200 still gets past this check, as the test without
    // memory shows.
    kora_sim::set_kvi_copy_fail(KORA_KVI_COPY_FROM_CALLER); /* a copy would give -22 */
    EXPECT_EQ(t->ConfigPins((uint32_t)dom, h, 1, words.data(), 201), -1);
    EXPECT_EQ(t->GpioOutGroup((uint32_t)dom, h, words.data(), 201, 1), -1);
    EXPECT_TRUE(rootpd_gpio_state_get().calls.empty());
}

struct bad_input_case {
    const char *name;
    uint32_t fail_method; /* 82, 83 or 0 */
    DALResult expected;
    // A plain function pointer, so the lambdas in the table cannot capture anything; what they
    // need comes as arguments, from globals or from their own locals.
    DALResult (*call)(const TLMMVtbl *t, uint32_t dom, DalDeviceHandle *h);
};

// WithParamInterface supplies the parameter without a second Test base, since the fixture already
// derives from Test.
class TlmmBadInput : public Tlmm, public ::testing::WithParamInterface<bad_input_case> {};

TEST_P(TlmmBadInput, GetsItsErrorAndNoDriverWork)
{
    kora_sim::set_kvi_copy_fail(GetParam().fail_method);
    EXPECT_EQ(GetParam().call(t, (uint32_t)dom, h), GetParam().expected);
    kora_sim::set_kvi_copy_fail(0);
    // A failed copy to the caller comes after the driver has done its part, so the check for no
    // driver work is limited to failed copies in and to refused arguments.
    if (GetParam().fail_method == KORA_KVI_COPY_FROM_CALLER || GetParam().expected == -1) {
        EXPECT_EQ(calls_of(GPIO_KVI_SET_CONFIG) + calls_of(GPIO_KVI_ID_BY_NAME), 0u);
    }
}

// These live outside the fixture because the lambdas of the table have no access to its members.
uint32_t g_words[3] = {0x50, 0x60, 0x70};
TLMMGpioIdSettings g_settings = {1, 1, 1};

INSTANTIATE_TEST_SUITE_P(
    Table, TlmmBadInput,
    ::testing::Values(
        bad_input_case{"GroupCopyInFails", KORA_KVI_COPY_FROM_CALLER, -22,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           return t->ConfigPins(d, h, 1, g_words, 3);
                       }},
        bad_input_case{"OutGroupCopyInFails", KORA_KVI_COPY_FROM_CALLER, -22,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           return t->GpioOutGroup(d, h, g_words, 3, 1);
                       }},
        bad_input_case{"NameCopyInFails", KORA_KVI_COPY_FROM_CALLER, -22,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           uint32_t id;
                           return t->GpioId(d, h, "gpio4", 5, &id);
                       }},
        bad_input_case{"NameOf51Bytes", KORA_KVI_COPY_FROM_CALLER, -1,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           // The copy is made to fail in this case too, yet the expected result is
                           // -1: the length is checked before the name is copied.
                           static const std::string n(51, 'a');
                           uint32_t id;
                           return t->GpioId(d, h, n.c_str(), 51, &id);
                       }},
        bad_input_case{"SettingsCopyInFails", KORA_KVI_COPY_FROM_CALLER, -22,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           // No test has obtained this id, so -1 would be the answer if the id
                           // were looked up first; -22 shows that the settings are copied before
                           // that.
                           return t->ConfigId(d, h, 4u << 6, &g_settings);
                       }},
        bad_input_case{"NumberCopyOutFails", KORA_KVI_COPY_TO_CALLER, -22,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           uint32_t n;
                           return t->GpioNumber(d, h, 0x50, &n);
                       }},
        bad_input_case{"ConfigCopyOutFails", KORA_KVI_COPY_TO_CALLER, -22,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           uint32_t w;
                           return t->CurrentConfig(d, h, 5, &w);
                       }},
        bad_input_case{"InfoCopyOutFails", KORA_KVI_COPY_TO_CALLER, -22,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           DalDeviceInfo info;
                           return t->std.Info(d, h, &info, sizeof info);
                       }},
        bad_input_case{"NullGroup", 0, -1,
                       [](const TLMMVtbl *t, uint32_t d, DalDeviceHandle *h) {
                           // No copy failure is armed here, so the -1 comes from the null pointer
                           // with a nonzero count.
                           return t->ConfigPins(d, h, 1, nullptr, 2);
                       }}),
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(Tlmm, IsTheLastDriverOfTheImagesModuleList)
{
    // Without this check an empty list would make dwLen - 1 wrap round and index far outside the
    // array.
    ASSERT_GE(gDALModDriverInfoList.dwLen, 1u);
    const DALREG_DriverInfo *last = gDALModDriverInfoList.pDriverInfoArr[gDALModDriverInfoList.dwLen - 1];
    EXPECT_EQ(last, &TLMM_DriverInfo);
    EXPECT_EQ(last->pDeviceId[0], TLMM_DEVICE_ID);
}

/* ---- no memory for another domain's buffer (child: the heap is exhausted) --------- */

[[noreturn]] void no_memory_child(void)
{
    DalDeviceHandle *h = nullptr;
    // Attach and Init run before the heap is used up, so a failure of theirs is not mistaken for
    // the result under test; status 10 tells it apart.
    if (TLMM_DalTlmm_Attach(nullptr, TLMM_DEVICE_ID, &h, 0) != 0 || DalDevice_Init(h) != 0)
        _exit(10);
    int dom = kora_sim::kvi_domain_handle();
    // Blocks are taken from 16 MiB down to 8 bytes, halving the size each time the heap refuses.
    // Large blocks go first to be quick, and the small ones fill the gaps that remain.
    for (size_t sz = 1u << 24; sz >= 8; sz /= 2)
        while (fw_malloc(sz) != nullptr) {
        }
    // Static storage needs no heap. The count of 200 passes the length check, so the call gets as
    // far as the allocation; the array also receives the id of the second call.
    static uint32_t words[200];
    DALResult r = TLMM_Vtbl.ConfigPins((uint32_t)dom, h, 1, words, 200);
    DALResult r2 = TLMM_Vtbl.GpioId((uint32_t)dom, h, "gpio1", 5, words);
    // EXPECT_EXIT compares its pattern with the child's stderr, so the results have to be printed
    // there.
    fprintf(stderr, "results %d %d\n", r, r2);
    _exit(0);
}

TEST(TlmmNoMemory, OtherDomainBufferThatCannotBeAllocatedGivesMinus60)
{
    // In this style the child runs the test program afresh instead of continuing from a fork,
    // which matters once the process has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(no_memory_child(), ::testing::ExitedWithCode(0), "results -60 -60");
}

}  // namespace
