/*
 * Tests of the watchdog driver stand-in "/dev/dog": what it records of the
 * open and of each method, what it refuses, and how it serves requests: a
 * ping goes out only after the previous ping's report, other request words
 * at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "rootpd/dog.h"
#include "rootpd/rootpd.h"

namespace {

uint32_t word_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

const char k_pd_name[] = "tarn/modem/wlan_pd";

class DogPd : public ::testing::Test {
protected:
    void SetUp() override { rootpd_dog_reset(); }
    void TearDown() override
    {
        if (h_ >= 0)
            kora_kvi_close(h_);
        rootpd_dog_reset();
    }
    int open(const char *name = k_pd_name, uint32_t len = sizeof(k_pd_name))
    {
        const uint32_t args[3] = {word_of(name), len, word_of(&state_)};
        h_ = kora_kvi_open("/dev/dog", args, 3);
        return h_;
    }
    int call(uint32_t method, std::initializer_list<uint32_t> words = {})
    {
        std::vector<uint32_t> w(words);
        return kora_kvi_handle_invoke(h_, method, w.empty() ? nullptr : w.data(),
                                      static_cast<uint32_t>(w.size()));
    }
    int wait(uint32_t *word) { return call(DOG_KVI_WAIT, {word_of(word)}); }

    int h_ = -1;
    uint8_t state_ = 0xEE;
};

TEST(DogPdRegistry, DevDogIsListed)
{
    const rootpd_driver *d = rootpd_find("/dev/dog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, &rootpd_dog);
    EXPECT_STREQ(d->name, "/dev/dog");
}

TEST_F(DogPd, OpenRecordsTheDomainNameAndAnswersTheDisableState)
{
    rootpd_dog_set_disable_state(0x24);
    ASSERT_GE(open(), 0);
    EXPECT_EQ(state_, 0x24);
    rootpd_dog_state s = rootpd_dog_state_get();
    EXPECT_EQ(s.opens, 1u);
    EXPECT_EQ(s.name, "tarn/modem/wlan_pd");
    EXPECT_EQ(s.name_len, 19u);
}

TEST_F(DogPd, NameIsReadNoFurtherThanItsLengthOrTerminator)
{
    ASSERT_GE(open(k_pd_name, 5), 0);
    EXPECT_EQ(rootpd_dog_state_get().name, "tarn/");
    kora_kvi_close(h_);
    /* A length far past the text stops at the terminator. */
    ASSERT_GE(open("ab", 0xFFFFFFFFu), 0);
    EXPECT_EQ(rootpd_dog_state_get().name, "ab");
    kora_kvi_close(h_);
    /* An unterminated name is cut at the driver's limit. */
    std::string longer(DOG_KVI_NAME_MAX + 20, 'x');
    ASSERT_GE(open(longer.c_str(), 1000), 0);
    EXPECT_EQ(rootpd_dog_state_get().name, std::string(DOG_KVI_NAME_MAX, 'x'));
}

TEST_F(DogPd, RefusedOpensLeaveTheStateByteAlone)
{
    struct bad {
        const char *what;
        uint32_t words[3];
        uint32_t nargs;
        int want;
    };
    const bad cases[] = {
        {"null name", {0, 19, word_of(&state_)}, 3, KORA_EINVAL},
        {"null state byte", {word_of(k_pd_name), 19, 0}, 3, KORA_EINVAL},
        {"two words", {word_of(k_pd_name), 19, word_of(&state_)}, 2, KORA_EINVAL},
    };
    for (const bad &c : cases) {
        EXPECT_EQ(kora_kvi_open("/dev/dog", c.words, c.nargs), c.want) << c.what;
        EXPECT_EQ(state_, 0xEE) << c.what;
    }
    rootpd_dog_set_open_result(KORA_EFAILED);
    EXPECT_EQ(open(), KORA_EFAILED);
    EXPECT_EQ(state_, 0xEE);
    rootpd_dog_state s = rootpd_dog_state_get();
    EXPECT_EQ(s.opens, 0u);
    EXPECT_EQ(s.failed_opens, 4u);
    /* Told to succeed again, it does. */
    rootpd_dog_set_open_result(KORA_EOK);
    EXPECT_GE(open(), 0);
}

TEST_F(DogPd, MethodsAnswerAndAreRecordedWithTheirWords)
{
    ASSERT_GE(open(), 0);
    uint32_t word = 0;
    EXPECT_EQ(call(DOG_KVI_REGISTER), KORA_EOK);
    EXPECT_EQ(call(DOG_KVI_READY, {2}), KORA_EOK);
    EXPECT_EQ(call(DOG_KVI_REPORT), KORA_EOK);
    EXPECT_EQ(call(DOG_KVI_READY), KORA_EINVAL);
    EXPECT_EQ(call(DOG_KVI_WAIT), KORA_EINVAL);
    EXPECT_EQ(call(DOG_KVI_WAIT, {0}), KORA_EINVAL);
    EXPECT_EQ(call(0x104, {7}), KORA_ENOTSUP);
    rootpd_dog_set_ready_result(-1);
    EXPECT_EQ(call(DOG_KVI_READY, {2}), -1);
    EXPECT_EQ(word, 0u);

    rootpd_dog_state s = rootpd_dog_state_get();
    ASSERT_EQ(s.calls.size(), 8u);
    const uint32_t methods[] = {0x100, 0x103, 0x102, 0x103, 0x101, 0x101, 0x104, 0x103};
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(s.calls[i].method, methods[i]) << i;
    EXPECT_EQ(s.calls[1].words, std::vector<uint32_t>{2});
    EXPECT_EQ(s.calls[6].words, std::vector<uint32_t>{7});
    EXPECT_EQ(s.reports, 1u);
    EXPECT_EQ(s.requests_served, 0u);
}

TEST_F(DogPd, NextPingWaitsForTheReportOfThePrevious)
{
    ASSERT_GE(open(), 0);
    rootpd_dog_ping(2);
    uint32_t first = 0;
    ASSERT_EQ(wait(&first), KORA_EOK);
    EXPECT_EQ(first, DOG_KVI_REQ_PING);

    uint32_t second = 0;
    std::thread t([&] { EXPECT_EQ(wait(&second), KORA_EOK); });
    ASSERT_TRUE(rootpd_dog_wait_waiters(2, 20000));
    /* The second ping is queued, but the first is not reported yet. */
    EXPECT_EQ(rootpd_dog_state_get().requests_served, 1u);
    EXPECT_EQ(call(DOG_KVI_REPORT), KORA_EOK);
    t.join();
    EXPECT_EQ(second, DOG_KVI_REQ_PING);
    EXPECT_EQ(rootpd_dog_state_get().requests_served, 2u);
    EXPECT_TRUE(rootpd_dog_wait_reports(1, 0));
    EXPECT_FALSE(rootpd_dog_wait_reports(2, 0));
}

TEST_F(DogPd, OtherRequestWordsGoOutAtOnceAndUnchanged)
{
    ASSERT_GE(open(), 0);
    rootpd_dog_ping(1);
    uint32_t word = 0;
    ASSERT_EQ(wait(&word), KORA_EOK);
    /* A ping is outstanding; words without the ping bit do not wait for it. */
    for (uint32_t w : {0x0u, 0x2u, 0x80000000u, 0xFFFFFFFEu}) {
        rootpd_dog_notify(w);
        word = 0xA5A5A5A5u;
        ASSERT_EQ(wait(&word), KORA_EOK);
        EXPECT_EQ(word, w);
    }
    EXPECT_EQ(rootpd_dog_state_get().requests_served, 5u);
}

TEST_F(DogPd, ResetForgetsPendingRequestsAndSettings)
{
    rootpd_dog_set_disable_state(0x04);
    rootpd_dog_set_ready_result(-1);
    rootpd_dog_ping(3);
    rootpd_dog_reset();
    ASSERT_GE(open(), 0);
    EXPECT_EQ(state_, 0);
    EXPECT_EQ(call(DOG_KVI_READY, {2}), KORA_EOK);
    rootpd_dog_notify(0x10);
    uint32_t word = 0;
    ASSERT_EQ(wait(&word), KORA_EOK);
    EXPECT_EQ(word, 0x10u) << "the pings queued before the reset are gone";
}

}  // namespace
