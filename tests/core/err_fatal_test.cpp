/*
 * Error-fatal path and crash record.
 *
 * Each fatal case runs in a child that stops for real; the parent reads the
 * exit record (status word, kind, copy of the coredump) and checks it byte
 * by byte at the offsets the root domain reads.  The record carries the
 * coredump only once the error driver has it, so children call errPdInit
 * first, or name the record to the stand-in themselves where the test is
 * about the state before errPdInit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/err/coredump.h"
#include "core/err/err.h"
#include "core/err/err_kvi_client.h"
#include "core/tms/image_version.h"
#include "kora/kora_sim.h"
#include "tests/core/err_test_util.h"

using namespace err_test;

namespace {

const err_fatal_desc kDesc = {123, "fatal under test", "err_fatal_test"};
const err_fatal_desc kNestedDesc = {456, "fatal inside the exit", "err_fatal_test"};
const char kNestedText[] = "ERR_FATAL reentrancy violation, remove cb until resolved";

/* Removes this run's folder when the process that made it ends the run. */
class TempDirEnv : public ::testing::Environment {
public:
    void SetUp() override { owner_ = getenv("ERR_TEST_DIR") == nullptr; }
    void TearDown() override
    {
        const char *dir = getenv("ERR_TEST_DIR");
        if (owner_ && dir != nullptr) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

private:
    bool owner_ = false;
};
[[maybe_unused]] auto *const g_env = ::testing::AddGlobalTestEnvironment(new TempDirEnv);

void expect_registers_saved(const host::exit_record &r)
{
    uint32_t lr = r.u32(ERR_REGS + 4 * 31);
    uint32_t fp = r.u32(ERR_REGS + 4 * 30);
    EXPECT_NE(lr, 0u);
    EXPECT_EQ(r.u32(ERR_PC), lr);
    EXPECT_NE(fp, 0u);
    EXPECT_EQ(r.u32(ERR_REGS + 4 * 29), fp);
    for (int n = 0; n < 29; n++)
        EXPECT_EQ(r.u32(ERR_REGS + 4 * n), 0u) << "R" << n;
}

}  // namespace

/* ---- err_coredump_init, in this process ------------------------------------ */

TEST(ErrCoredumpInit, WritesHeaderAndIdentificationStrings)
{
    err_coredump_init();
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&coredump);
    auto w = [&](size_t off) { return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24; };
    EXPECT_EQ(w(0x000), 2u);
    EXPECT_EQ(b[0x004], 2u);
    EXPECT_EQ(w(0x008), 2u);
    EXPECT_EQ(b[0x108], 4u);
    EXPECT_EQ(w(0x10C), 1u);
    EXPECT_EQ(w(0x118), 7u);
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 0xA70), image_version_string);
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 0xAF0), image_variant_string);
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 0xB70), oem_image_version_string);
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 0xBF0), image_build_uuid_string);
    EXPECT_EQ(w(ERR_LOCK_READY), 1u);
    EXPECT_EQ(err_reg_save_area, reinterpret_cast<const uint32_t *>(b + ERR_REGS));
}

TEST(ErrCoredumpInit, SecondCallKeepsTheErrorLock)
{
    err_coredump_init();
    ASSERT_EQ(kora_mutex_lock(&coredump.err.lock), KORA_EOK);
    err_coredump_init();
    /* A re-initialised lock would have forgotten its holder. */
    EXPECT_NE(coredump.err.lock.owner, 0);
    EXPECT_EQ(kora_mutex_unlock(&coredump.err.lock), KORA_EOK);
}

TEST(ErrCoredumpInit, IdentificationRecordsHaveKeyAndValue)
{
    for (const char *s : {image_version_string, image_variant_string, oem_image_version_string,
                          image_build_uuid_string}) {
        std::string rec(s);
        size_t eq = rec.find('=');
        ASSERT_NE(eq, std::string::npos) << rec;
        EXPECT_GT(eq, 0u) << rec;
        EXPECT_LT(eq + 1, rec.size()) << rec;
        EXPECT_LT(rec.size(), 128u) << rec;
    }
}

/* ---- fatal stops ------------------------------------------------------------ */

struct PidCase {
    int pid;
    uint32_t status;
};

class ErrFatalPid : public ::testing::TestWithParam<PidCase> {};

TEST_P(ErrFatalPid, RecordsDescriptorFlagsAndExitStatus)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::set_process_id(GetParam().pid);
            errPdInit();
            err_fatal(&kDesc);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_PROCESS);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.u32(ERR_PARAM1), 0u);
    EXPECT_EQ(r.u32(ERR_PARAM2), 0u);
    EXPECT_EQ(r.u32(ERR_PARAM3), 0u);
    EXPECT_NE(r.u32(ERR_DESC), 0u);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Bu);
    EXPECT_EQ(r.text(ERR_AUX, 512), "");
    expect_registers_saved(r);
    /* The error lock stays held by the thread that stopped. */
    EXPECT_EQ(r.u32(ERR_LOCK_READY), 1u);
    EXPECT_EQ(r.u8(ERR_IN_PROGRESS), 1u);
    EXPECT_NE(r.u32(ERR_LOCK), 0u);
    EXPECT_NE(r.u32(ERR_LOCK + 4), 0u);
    EXPECT_EQ(r.u32(CD_PROGRESS), 0u);
    EXPECT_EQ(r.text(CD_NESTED_TEXT, 57), "");
}

INSTANTIATE_TEST_SUITE_P(Pids, ErrFatalPid,
                         ::testing::Values(PidCase{2, 0x20200u}, PidCase{0x1FF, 0x2FF00u},
                                           PidCase{0x100, 0x20000u}),
                         [](const auto &info) { return "pid_" + std::to_string(info.param.pid); });

/* The child stores its own &desc as param1, so the parent can check the
 * descriptor address without knowing where the child's binary was loaded. */
struct RecordCase {
    const char *name;
    void (*stop)(const err_fatal_desc *);
    uint32_t p2, p3;
};

class ErrFatalRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ErrFatalRecord, StoresParametersAndDescriptor)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            GetParam().stop(&kDesc);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_NE(r.u32(ERR_PARAM1), 0u);
    EXPECT_EQ(r.u32(ERR_DESC), r.u32(ERR_PARAM1));
    EXPECT_EQ(r.u32(ERR_PARAM2), GetParam().p2);
    EXPECT_EQ(r.u32(ERR_PARAM3), GetParam().p3);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Bu);
    EXPECT_EQ(r.status, 0x20200u);
    expect_registers_saved(r);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ErrFatalRecord,
    ::testing::Values(
        RecordCase{"record1", [](const err_fatal_desc *d) { err_fatal_record1(d, (uint32_t)(uintptr_t)d); },
                   0, 0},
        RecordCase{"record2",
                   [](const err_fatal_desc *d) { err_fatal_record2(d, (uint32_t)(uintptr_t)d, 0xBEEF); },
                   0xBEEF, 0},
        RecordCase{"record", [](const err_fatal_desc *d) {
                       err_fatal_record(d, (uint32_t)(uintptr_t)d, 0xBEEF, 0xFFFFFFFF);
                   },
                   0xBEEF, 0xFFFFFFFF}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ErrFatal, RecordKeepsHeaderAndIdentificationStrings)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            err_fatal(&kDesc);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.u32(0x000), 2u);
    EXPECT_EQ(r.u8(0x004), 2u);
    EXPECT_EQ(r.u32(0x008), 2u);
    EXPECT_EQ(r.u8(0x108), 4u);
    EXPECT_EQ(r.u32(0x10C), 1u);
    EXPECT_EQ(r.u32(0x118), 7u);
    EXPECT_EQ(r.text(0xA70, 128), image_version_string);
    EXPECT_EQ(r.text(0xAF0, 128), image_variant_string);
    EXPECT_EQ(r.text(0xB70, 128), oem_image_version_string);
    EXPECT_EQ(r.text(0xBF0, 128), image_build_uuid_string);
    EXPECT_NE(r.u32(0xC70), 0u);
    EXPECT_NE(r.u32(0xC74), 0u);
    EXPECT_NE(r.u32(0xC70), r.u32(0xC74));
}

TEST(ErrFatal, BeforeErrPdInitTakesNoLock)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            /* The driver is not open yet: name the record ourselves. */
            kora_sim::set_exit_dump(&coredump, sizeof(coredump));
            err_fatal_record1(&kDesc, 7);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.u32(ERR_PARAM1), 7u);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Bu);
    EXPECT_EQ(r.u32(ERR_LOCK_READY), 0u);
    EXPECT_EQ(r.u8(ERR_IN_PROGRESS), 0u);
    for (size_t off = ERR_LOCK; off < ERR_LOCK + 16; off++)
        EXPECT_EQ(r.u8(off), 0u) << "lock byte " << off - ERR_LOCK;
    EXPECT_EQ(r.u32(0x000), 0u) << "header written without err_coredump_init";
}

/* ---- text in aux_msg ----------------------------------------------------------- */

TEST(ErrFatalAuxMsg, LongTextKeeps511CharactersAndTerminator)
{
    std::string text;
    for (int i = 0; i < 600; i++)
        text.push_back((char)('a' + i % 26));
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            /* Exactly 600 bytes, no terminator: the copy must stop by itself. */
            std::vector<char> exact(text.begin(), text.end());
            err_fatal_aux_msg(&kDesc, exact.data(), (uint32_t)exact.size());
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.text(ERR_AUX, 512), text.substr(0, 511));
    EXPECT_EQ(r.u8(ERR_AUX + 511), 0u);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Fu);
    EXPECT_EQ(r.u32(ERR_PARAM1), 0u);
    EXPECT_EQ(r.u32(ERR_PARAM2), 0u);
    EXPECT_EQ(r.u32(ERR_PARAM3), 0u);
    EXPECT_NE(r.u32(ERR_DESC), 0u);
    EXPECT_EQ(r.status, 0x20200u);
    expect_registers_saved(r);
}

/* A copy of text that ends right before an inaccessible page: a read past
 * its terminator faults, and the fault ends the child with another kind. */
const char *text_before_guard_page(const char *text)
{
    long page = sysconf(_SC_PAGESIZE);
    size_t n = strlen(text) + 1;
    auto *base = static_cast<char *>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base == MAP_FAILED || mprotect(base + page, page, PROT_NONE) != 0)
        _exit(20);
    char *copy = base + page - n;
    memcpy(copy, text, n);
    return copy;
}

struct AuxCase {
    const char *name;
    const char *text;
    uint32_t length;
    const char *kept;
};

class ErrFatalAuxMsgCut : public ::testing::TestWithParam<AuxCase> {};

TEST_P(ErrFatalAuxMsgCut, KeepsTheTextUpToLengthOrTerminator)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            err_fatal_aux_msg(&kDesc, text_before_guard_page(GetParam().text), GetParam().length);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_PROCESS) << "the copy read past the text and faulted";
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.text(ERR_AUX, 512), GetParam().kept);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Fu);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ErrFatalAuxMsgCut,
    ::testing::Values(AuxCase{"short_text_large_length", "dog starved", 512, "dog starved"},
                      AuxCase{"length_cuts_text", "Task starvation: x", 4, "Task"},
                      AuxCase{"zero_length", "ignored", 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

/* ---- nested entry -------------------------------------------------------------- */

/*
 * A second entry on the thread that is already in the fatal path.  The
 * stand-in ends the process on the first kora_process_exit, so the child
 * puts itself where the first entry leaves a thread just before that exit:
 * error lock held, fatal-in-progress set, coredump.err filled.  Then it
 * fails again, as an error callback that fails itself would.
 */
void enter_as_first_fatal(void)
{
    errPdInit();
    kora_mutex_lock(&coredump.err.lock);
    coredump.err.in_progress = 1;
    coredump.err.param1 = 0x11;
    coredump.err.param2 = 0x22;
    coredump.err.param3 = 0x33;
    coredump.err.desc = &kDesc;
    for (uint32_t n = 0; n < ERR_REG_COUNT; n++)
        err_reg_save_area[n] = 0x01010101u * (n + 1);
    coredump.err.flags = 0x0B;
}

TEST(ErrFatalNested, SecondEntryMarksTheRecordAndStops)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            enter_as_first_fatal();
            err_fatal_record(&kNestedDesc, 0xAA, 0xBB, 0xCC);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_FATAL_STOP);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(CD_NESTED_TEXT, 57), kNestedText);
    EXPECT_EQ(r.u8(CD_NESTED_TEXT + 56), 0u);
    EXPECT_EQ(r.u32(CD_PROGRESS), 0x100000u | 0x80000u);
    EXPECT_NE(u64(r, CD_NESTED_TIME), 0u);
    /* Parameters, registers and flags are still the first entry's. */
    EXPECT_EQ(r.u32(ERR_PARAM1), 0x11u);
    EXPECT_EQ(r.u32(ERR_PARAM2), 0x22u);
    EXPECT_EQ(r.u32(ERR_PARAM3), 0x33u);
    EXPECT_NE(r.u32(ERR_DESC), 0u);
    for (uint32_t n = 0; n < 33; n++)
        EXPECT_EQ(r.u32(ERR_REGS + 4 * n), 0x01010101u * (n + 1)) << "register " << n;
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Bu);
}

TEST(ErrFatalNested, AuxMsgEntryLeavesTheTextAlone)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            enter_as_first_fatal();
            err_fatal_aux_msg(&kNestedDesc, "second text", 11);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_FATAL_STOP);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(ERR_AUX, 512), "");
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Bu);
    EXPECT_EQ(r.u32(ERR_PARAM1), 0x11u);
    EXPECT_EQ(r.u32(CD_PROGRESS), 0x180000u);
}
