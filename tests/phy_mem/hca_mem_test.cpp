/*
 * The component allocator of the hardware component objects, in an image
 * whose allocator is its own (no test double): both forms serve a request
 * the soc arena or its fallback has room for, and a request no arena can
 * serve stops the image with the component allocator's assertion record.
 * Every case runs in a child image, which lays its own soc arena.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/err/err_kvi_client.h"
#include "phy/hca_MemUtils.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/platform/plat_test_util.h"

namespace {

constexpr uint32_t k_arena_bytes = 512;
constexpr uint32_t k_fallback_arena = 5;

struct form {
    const char *name;
    void *(*alloc)(size_t);
    int line;
};

const form k_forms[] = {
    {"plain", hcaMemAlloc, 42},
    {"flagged", hcaMemAllocEx, 49},
};

alignas(64) uint8_t g_soc[k_arena_bytes];
alignas(64) uint8_t g_fallback[k_arena_bytes];

bool inside(const void *p, const uint8_t *area, size_t n, size_t bytes)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return b >= area && b + bytes <= area + n;
}

TEST(HcaMem, ARequestWithRoomComesFromTheSocArenaThenFromItsFallback)
{
    for (const form &f : k_forms) {
        SCOPED_TRACE(f.name);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                cmnos_allocram_arena_set(k_fallback_arena, g_fallback, sizeof g_fallback, 8, k_fallback_arena);
                cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof g_soc, 8, k_fallback_arena);
                void *first = f.alloc(300);
                void *second = f.alloc(300);
                const bool ok =
                    inside(first, g_soc, sizeof g_soc, 300) && inside(second, g_fallback, sizeof g_fallback, 300);
                fprintf(stderr, ok ? "soc then fallback\n" : "elsewhere\n");
                exit(0);
            },
            testing::ExitedWithCode(0),
            "soc then fallback\n");
    }
}

TEST(HcaMem, ARequestNoArenaCanServeStopsTheImageInTheComponentAllocator)
{
    for (const form &f : k_forms) {
        SCOPED_TRACE(f.name);
        const std::string rec = plat_test::arm_exit_record();
        const std::string want =
            "desc line=" + std::to_string(f.line) + " msg=<Assertion ptr failed> file=<hca_MemUtils>\n";
        EXPECT_EXIT(
            {
                errPdInit();
                plat_test::print_desc_on_exit();
                cmnos_allocram_arena_set(k_fallback_arena, g_fallback, sizeof g_fallback, 8, k_fallback_arena);
                cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof g_soc, 8, k_fallback_arena);
                (void)f.alloc(300);
                (void)f.alloc(300);
                (void)f.alloc(300);
                fprintf(stderr, "still running\n");
                exit(0);
            },
            testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
            want);
        plat_test::expect_fatal_record(plat_test::read_record(rec));
    }
}

TEST(HcaMem, TheTryFormAnswersNullWhereTheOthersStopAndTakesAnExactFit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof g_soc, 8, CMNOS_ALLOCRAM_SOC_ARENA);
            void *fits = hcaMemTryAlloc(400);
            void *none = hcaMemTryAlloc(400);
            /* 109 bytes round up to the 112 left: an exact fit. */
            void *last = hcaMemTryAlloc(109);
            void *full = hcaMemTryAlloc(1);
            const bool ok = inside(fits, g_soc, sizeof g_soc, 400) && none == nullptr &&
                            inside(last, g_soc, sizeof g_soc, 109) && full == nullptr;
            fprintf(stderr, ok ? "one, then none\n" : "wrong\n");
            exit(0);
        },
        testing::ExitedWithCode(0),
        "one, then none\n");
}

}  // namespace
