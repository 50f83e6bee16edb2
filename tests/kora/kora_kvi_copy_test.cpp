/*
 * KVI copies across the domain boundary (methods 82 and 83): on the
 * caller's own handle 3, the generic handle 4 and a domain handle standing
 * for a caller of another domain, and the test hook that makes them fail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

uint32_t word_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class KoraKviCopy : public ::testing::TestWithParam<uint32_t> {
protected:
    void TearDown() override { kora_sim::set_kvi_copy_fail(0); }
};

TEST(KoraKviDomainHandle, CopiesBothWaysAndRefusesOtherMethods)
{
    int h = kora_sim::kvi_domain_handle();
    ASSERT_GE(h, 0);
    char src[6] = "hello", dst[6] = {};
    const uint32_t w[] = {word_of(dst), word_of(src), 6};
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_COPY_FROM_CALLER, w, 3), KORA_EOK);
    EXPECT_STREQ(dst, "hello");
    char back[6] = {};
    const uint32_t w2[] = {word_of(back), word_of(dst), 6};
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_COPY_TO_CALLER, w2, 3), KORA_EOK);
    EXPECT_STREQ(back, "hello");
    EXPECT_EQ(kora_kvi_handle_invoke(h, 256, w, 3), KORA_ENOTSUP);
    const uint32_t wrap[] = {0xFFFFFFF0u, word_of(src), 0x20};
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_COPY_TO_CALLER, wrap, 3), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_close(h), KORA_EOK);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_COPY_FROM_CALLER, w, 3), KORA_EINVAL) << "closed";
}

TEST_P(KoraKviCopy, FailHookFailsOnlyItsMethodAndCopiesNothing)
{
    int dom = kora_sim::kvi_domain_handle();
    const int handles[] = {KORA_KVI_CALLER_HANDLE, KORA_KVI_GENERIC_HANDLE, dom};
    uint32_t failing = GetParam();
    uint32_t other = failing == KORA_KVI_COPY_FROM_CALLER ? KORA_KVI_COPY_TO_CALLER
                                                          : KORA_KVI_COPY_FROM_CALLER;
    kora_sim::set_kvi_copy_fail(failing);
    for (int h : handles) {
        char src[4] = "abc", dst[4] = "xyz";
        const uint32_t w[] = {word_of(dst), word_of(src), 4};
        EXPECT_EQ(kora_kvi_handle_invoke(h, failing, w, 3), KORA_EFAILED) << "handle " << h;
        EXPECT_STREQ(dst, "xyz");
        EXPECT_EQ(kora_kvi_handle_invoke(h, other, w, 3), KORA_EOK) << "handle " << h;
        EXPECT_STREQ(dst, "abc");
    }
    kora_sim::set_kvi_copy_fail(0);
    char src[2] = "q", dst[2] = "z";
    const uint32_t w[] = {word_of(dst), word_of(src), 2};
    EXPECT_EQ(kora_kvi_handle_invoke(dom, failing, w, 3), KORA_EOK) << "hook off";
    EXPECT_STREQ(dst, "q");
    kora_kvi_close(dom);
}

INSTANTIATE_TEST_SUITE_P(Methods, KoraKviCopy,
                         ::testing::Values((uint32_t)KORA_KVI_COPY_FROM_CALLER,
                                           (uint32_t)KORA_KVI_COPY_TO_CALLER));

}  // namespace
