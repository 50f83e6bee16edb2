/*
 * Driver stand-ins "/dev/smem", "/dev/smp2p", "/dev/prd" and "/dev/prng",
 * driven through KVI as the image's clients drive them: the bytes they read
 * and write through the caller's addresses, their refusals of malformed
 * input, and the failures tests can arm.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kora/kora.h"
#include "rootpd/prd.h"
#include "rootpd/prng.h"
#include "rootpd/smem.h"
#include "rootpd/smp2p.h"

namespace {

// A null pointer becomes word 0, which is how the tests below pass a missing address.
uint32_t addr(const void *p) { return (uint32_t)(uintptr_t)p; }

/* Little-endian request bytes as the image lays them out. */
std::vector<uint8_t> request(uint16_t host, uint16_t item, uint32_t size)
{
    // Layout: host at 0, item at 2, size at 4, address at 8, the rest zero. Host 0xFFFF with item
    // 469 (0x1D5) starts FF FF D5 01.
    std::vector<uint8_t> r(16, 0);
    r[0] = host & 0xFF;
    r[1] = host >> 8;
    r[2] = item & 0xFF;
    r[3] = item >> 8;
    for (int i = 0; i < 4; i++)
        r[4 + i] = (uint8_t)(size >> (8 * i));
    return r;
}

// Reads back what the driver wrote into the request: the size at offset 4 and the address at
// offset 8.
uint32_t word_at(const std::vector<uint8_t> &r, size_t off)
{
    return r[off] | r[off + 1] << 8 | r[off + 2] << 16 | (uint32_t)r[off + 3] << 24;
}

class SmemDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootpd_smem_reset();
        h = kora_kvi_open("/dev/smem", nullptr, 0);
        ASSERT_GE(h, 0);
    }
    void TearDown() override
    {
        kora_kvi_close(h);
        rootpd_smem_reset();
    }
    // There are two results: the return value says whether the invocation was well formed, and
    // api_ret carries the driver's answer. The request is written in place, so req must be a fresh
    // one if its earlier contents matter.
    int call(uint32_t method, std::vector<uint8_t> &req, int32_t *api_ret)
    {
        uint32_t args[2] = {addr(req.data()), addr(api_ret)};
        return kora_kvi_handle_invoke(h, method, args, 2);
    }
    int h = -1;
};

}  // namespace

TEST_F(SmemDriver, ImageVersionItemExistsFromTheStart)
{
    // A lookup sends size 0, so the 4096 read back below was filled in by the driver.
    auto req = request(0xFFFF, 469, 0);
    int32_t api_ret = -1;
    ASSERT_EQ(call(257, req, &api_ret), 0);
    EXPECT_EQ(api_ret, 0);
    EXPECT_EQ(word_at(req, 4), 4096u);
    EXPECT_EQ(word_at(req, 8), rootpd_smem_item_addr(469));
    EXPECT_EQ(rootpd_smem_item_bytes(469), std::vector<uint8_t>(4096, 0));
}

TEST_F(SmemDriver, AllocMakesOrReturnsTheItem)
{
    auto req = request(0xFFFF, 300, 64);
    int32_t api_ret = -1;
    ASSERT_EQ(call(256, req, &api_ret), 0);
    EXPECT_EQ(api_ret, 0);
    uint32_t a = word_at(req, 8);
    ASSERT_EQ(a, rootpd_smem_item_addr(300));
    // Written through the returned address and read back through the test hook, which shows that
    // the address is the item's own memory and not a copy.
    memset((void *)(uintptr_t)a, 0xA5, 64);
    EXPECT_EQ(rootpd_smem_item_bytes(300), std::vector<uint8_t>(64, 0xA5));

    // Asking again with the same size gives the same address, so a client need not know whether
    // the item was already made.
    auto again = request(0xFFFF, 300, 64);
    ASSERT_EQ(call(256, again, &api_ret), 0);
    EXPECT_EQ(api_ret, 0);
    EXPECT_EQ(word_at(again, 8), a);

    auto calls = rootpd_smem_calls();
    // Both requests are recorded, also the one that made nothing new.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].host, 0xFFFF);
    EXPECT_EQ(calls[0].item, 300);
    EXPECT_EQ(calls[0].size, 64u);
}

// One malformed or unmet request and the api_ret it should get. Method 256 allocates, 257 looks
// up.
struct RefusalCase {
    const char *label;
    uint32_t method;
    uint16_t host;
    uint16_t item;
    uint32_t size;
    int32_t api_ret;
};

class SmemDriverRefusal : public SmemDriver, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SmemDriverRefusal, AnswersInApiRetAndLeavesTheAddress)
{
    const auto &c = GetParam();
    auto req = request(c.host, c.item, c.size);
    // A value no case expects, so a driver that left api_ret unwritten would fail.
    int32_t api_ret = 0x7777;
    ASSERT_EQ(call(c.method, req, &api_ret), 0);
    EXPECT_EQ(api_ret, c.api_ret);
    // The request went in with address 0, and a refusal must not put one there.
    EXPECT_EQ(word_at(req, 8), 0u);
}

// Item 469 exists with 4096 bytes, so allocating it with 100 is a size error, while item 12 was
// never made. The last case looks up the existing item 469 under host 1: the host is refused even
// though the item is there.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmemDriverRefusal,
    ::testing::Values(RefusalCase{"unknown_item", 257, 0xFFFF, 12, 0, ROOTPD_SMEM_ERR_NOT_FOUND},
                      RefusalCase{"other_size", 256, 0xFFFF, 469, 100, ROOTPD_SMEM_ERR_SIZE},
                      RefusalCase{"zero_size", 256, 0xFFFF, 5, 0, ROOTPD_SMEM_ERR_INVALID},
                      RefusalCase{"huge_size", 256, 0xFFFF, 5, 0x80000000u, ROOTPD_SMEM_ERR_INVALID},
                      RefusalCase{"bad_host", 256, 1, 5, 16, ROOTPD_SMEM_ERR_INVALID},
                      RefusalCase{"bad_host_lookup", 257, 1, 469, 0, ROOTPD_SMEM_ERR_INVALID}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(SmemDriver, MalformedInvocationsFailTheCall)
{
    int32_t api_ret = 0;
    auto req = request(0xFFFF, 469, 0);
    // Word 0 is the request's address and word 1 that of api_ret. With either missing the driver
    // has nowhere to answer, so the call itself fails.
    uint32_t no_req[2] = {0, addr(&api_ret)};
    uint32_t no_ret[2] = {addr(req.data()), 0};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 257, no_req, 2), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 257, no_ret, 2), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 257, no_ret, 1), KORA_EINVAL);
    // The null api_ret address is still in place, yet the result is ENOTSUP: an unknown method is
    // reported ahead of bad arguments.
    EXPECT_EQ(kora_kvi_handle_invoke(h, 300, no_ret, 2), KORA_ENOTSUP);
}

TEST_F(SmemDriver, ArmedFailuresHitOnce)
{
    // An armed failure replaces the whole call: api_ret keeps its 0x1234, and the same request
    // succeeds the next time.
    rootpd_smem_fail_invoke(-9);
    auto req = request(0xFFFF, 469, 0);
    int32_t api_ret = 0x1234;
    EXPECT_EQ(call(257, req, &api_ret), -9);
    EXPECT_EQ(api_ret, 0x1234);
    EXPECT_EQ(call(257, req, &api_ret), 0);

    rootpd_smem_fail_open(KORA_EBUSY);
    EXPECT_EQ(kora_kvi_open("/dev/smem", nullptr, 0), KORA_EBUSY);
    // Zero clears the armed error. The open that follows succeeds while the fixture's handle is
    // still open, so the driver takes more than one client.
    rootpd_smem_fail_open(0);
    int h2 = kora_kvi_open("/dev/smem", nullptr, 0);
    EXPECT_GE(h2, 0);
    kora_kvi_close(h2);
}

/* ---- "/dev/smp2p" ---------------------------------------------------------------- */

class Smp2pDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootpd_smp2p_reset();
        h = kora_kvi_open("/dev/smp2p", nullptr, 0);
        ASSERT_GE(h, 0);
    }
    void TearDown() override
    {
        kora_kvi_close(h);
        rootpd_smp2p_reset();
    }
    // The length counts the terminator, so "abc" goes with 4. The entry's id is written through
    // the first argument.
    int create(uint32_t *entry, uint32_t remote, const char *name, uint32_t len)
    {
        uint32_t args[4] = {addr(entry), remote, addr(name), len};
        return kora_kvi_handle_invoke(h, 256, args, 4);
    }
    int h = -1;
};

TEST_F(Smp2pDriver, CreateModifyRead)
{
    uint32_t e = 0;
    ASSERT_EQ(create(&e, 1, "abc", 4), 0);
    ASSERT_NE(e, 0u);
    // Word 1 is the mask of bits to clear and word 2 the bits to set, applied in that order.
    // Clearing everything and setting 0xF0 gives 0xF0; then clearing 0x30 leaves 0xC0 and setting
    // 0x01 gives 0xC1.
    uint32_t m[4] = {e, 0xFFFFFFFFu, 0xF0, 0};
    ASSERT_EQ(kora_kvi_handle_invoke(h, 259, m, 4), 0);
    uint32_t m2[4] = {e, 0x30, 0x01, 0};
    ASSERT_EQ(kora_kvi_handle_invoke(h, 259, m2, 4), 0);
    uint32_t v = 0;
    uint32_t r[2] = {e, addr(&v)};
    ASSERT_EQ(kora_kvi_handle_invoke(h, 261, r, 2), 0);
    EXPECT_EQ(v, 0xC1u);
    uint32_t got = 0;
    // The same value is looked up by remote and name, without going through the entry's id.
    ASSERT_TRUE(rootpd_smp2p_value(1, "abc", &got));
    EXPECT_EQ(got, 0xC1u);
    // Creating the same name for the same remote again returns the existing entry.
    uint32_t e2 = 0;
    ASSERT_EQ(create(&e2, 1, "abc", 4), 0);
    EXPECT_EQ(e2, e);
}

TEST_F(Smp2pDriver, MalformedNamesAndIdsAreRefused)
{
    uint32_t e = 0;
    // Four characters and no terminator within the stated length, so the driver must not read on
    // to look for one.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(create(&e, 1, unterminated, 4), KORA_EINVAL);
    EXPECT_EQ(create(&e, 1, "ab\0cd", 6), KORA_EINVAL);       /* embedded terminator */
    // 19 characters and the terminator make 20, so the stated length is right and the name is
    // simply too long.
    EXPECT_EQ(create(&e, 1, "a_name_too_long_for", 20), KORA_EINVAL);
    EXPECT_EQ(create(&e, 1, "", 1), KORA_EINVAL);
    EXPECT_EQ(create(&e, 1, nullptr, 4), KORA_EINVAL);
    EXPECT_EQ(create(nullptr, 1, "abc", 4), KORA_EINVAL);
    // No refused create wrote an id.
    EXPECT_EQ(e, 0u);
    uint32_t v = 0;
    // An id that no create handed out.
    uint32_t r[2] = {12345, addr(&v)};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 261, r, 2), KORA_EINVAL);
    uint32_t spare = 32;
    EXPECT_EQ(kora_kvi_handle_invoke(h, 265, &spare, 1), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 999, nullptr, 0), KORA_ENOTSUP);
    // The refused request for 32 must not be recorded.
    EXPECT_TRUE(rootpd_smp2p_spare_ints().empty());
}

TEST_F(Smp2pDriver, RemoteWriteSetsTheWaitHandle)
{
    uint32_t e = 0;
    ASSERT_EQ(create(&e, 2, "in", 3), 0);
    int32_t sig = -1;
    uint32_t w[2] = {e, addr(&sig)};
    ASSERT_EQ(kora_kvi_handle_invoke(h, 263, w, 2), 0);
    ASSERT_GE(sig, 0);
    // Not set before the remote side has written; afterwards the poll returns the wait bit itself,
    // not just a positive number.
    EXPECT_EQ(kora_kvi_handle_invoke(sig, KORA_KVI_SIG_POLL, nullptr, 0), 0);
    rootpd_smp2p_remote_write(2, "in", 9);
    EXPECT_EQ(kora_kvi_handle_invoke(sig, KORA_KVI_SIG_POLL, nullptr, 0), (int)ROOTPD_SMP2P_WAIT_BIT);
    int32_t sig2 = -1;
    uint32_t w2[2] = {e, addr(&sig2)};
    ASSERT_EQ(kora_kvi_handle_invoke(h, 263, w2, 2), 0);
    EXPECT_EQ(sig2, sig) << "one handle per entry";
}

TEST_F(Smp2pDriver, FailedOpen)
{
    rootpd_smp2p_fail_open(KORA_ENOMEM);
    EXPECT_EQ(kora_kvi_open("/dev/smp2p", nullptr, 0), KORA_ENOMEM);
    rootpd_smp2p_fail_open(0);
}

/* ---- "/dev/prd" -------------------------------------------------------------------- */

class PrdDriver : public ::testing::Test {
protected:
    // No open here, unlike the other fixtures: the arguments of the open are what the tests vary.
    void SetUp() override { rootpd_prd_reset(); }
    void TearDown() override { rootpd_prd_reset(); }
};

// result_ok picks the branch in the test: nonzero expects a handle and the stored name, zero
// expects KORA_EINVAL.
struct PrdOpenCase {
    const char *label;
    const char *name;
    uint32_t len;
    int result_ok;
};

class PrdDriverOpen : public PrdDriver, public ::testing::WithParamInterface<PrdOpenCase> {};

TEST_P(PrdDriverOpen, ChecksTheNameAndItsLength)
{
    const auto &c = GetParam();
    // The null case arrives here as address 0 with a plausible length of 8.
    uint32_t args[2] = {addr(c.name), c.len};
    int h = kora_kvi_open("/dev/prd", args, 2);
    if (c.result_ok) {
        ASSERT_GE(h, 0);
        EXPECT_EQ(rootpd_prd_open_name(), c.name);
        kora_kvi_close(h);
    } else {
        EXPECT_EQ(h, KORA_EINVAL);
        // A refused open is not counted.
        EXPECT_EQ(rootpd_prd_opens(), 0u);
    }
}

// "WLSX_PD" is 7 characters, so 8 with the terminator is the one length that fits. 7 leaves the
// terminator out and 9 takes in a second one. 0x7FFFFFFF has to be refused without a read that
// long, which would run far past the string.
INSTANTIATE_TEST_SUITE_P(
    Names, PrdDriverOpen,
    ::testing::Values(PrdOpenCase{"wlsx_pd", "WLSX_PD", 8, 1}, PrdOpenCase{"short_len", "WLSX_PD", 7, 0},
                      PrdOpenCase{"long_len", "WLSX_PD\0", 9, 0}, PrdOpenCase{"null", nullptr, 8, 0},
                      PrdOpenCase{"huge_len", "WLSX_PD", 0x7FFFFFFF, 0}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(PrdDriver, GetInfoGoldenBytes)
{
    static const char name[] = "WLSX_PD";
    uint32_t oa[2] = {addr(name), 8};
    int h = kora_kvi_open("/dev/prd", oa, 2);
    ASSERT_GE(h, 0);
    // The record is little-endian: the 64-bit 0x112345678 becomes 78 56 34 12 01 00 00 00, then
    // 0x54000 becomes 00 40 05 00 and 0xA1B2 becomes B2 A1 00 00, 16 bytes in all.
    rootpd_prd_set_info({0x0000000112345678ull, 0x54000, 0xA1B2});
    uint8_t rec[20];
    // The buffer is four bytes longer than the record and filled with 0xEE, so a write past byte
    // 15 shows at rec[16].
    memset(rec, 0xEE, sizeof(rec));
    uint32_t args[2] = {2, addr(rec)};
    ASSERT_EQ(kora_kvi_handle_invoke(h, 256, args, 2), 0);
    const uint8_t golden[16] = {0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00,
                                0x00, 0x40, 0x05, 0x00, 0xB2, 0xA1, 0x00, 0x00};
    EXPECT_EQ(memcmp(rec, golden, 16), 0);
    EXPECT_EQ(rec[16], 0xEE);
    // Method 259 wants exactly these four words to answer 1; the same array with a count of 3 is
    // refused.
    uint32_t four[4] = {1, 2, 3, 4};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 259, four, 4), 1);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 259, four, 3), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 261, nullptr, 0), 0);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 258, nullptr, 0), KORA_ENOTSUP);
    uint32_t null_rec[2] = {2, 0};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 256, null_rec, 2), KORA_EINVAL);
    kora_kvi_close(h);
}

TEST_F(PrdDriver, FailedOpen)
{
    static const char name[] = "WLSX_PD";
    // A name and length that would open, so the error can come from the armed failure alone.
    uint32_t oa[2] = {addr(name), 8};
    rootpd_prd_fail_open(KORA_ENOTFOUND);
    EXPECT_EQ(kora_kvi_open("/dev/prd", oa, 2), KORA_ENOTFOUND);
}

/* ---- "/dev/prng" -------------------------------------------------------------------- */

TEST(PrngDriver, FillsRefusesAndFailsOnRequest)
{
    rootpd_prng_reset();
    int h = kora_kvi_open("/dev/prng", nullptr, 0);
    ASSERT_GE(h, 0);
    // The spare bytes keep a small overrun inside the vector, where the check after the count can
    // see it.
    std::vector<uint8_t> buf(ROOTPD_PRNG_MAX_BYTES + 4, 0);
    uint32_t args[2] = {addr(buf.data()), ROOTPD_PRNG_MAX_BYTES};
    ASSERT_EQ(kora_kvi_handle_invoke(h, 256, args, 2), 0);
    // Random bytes are zero about once in 256, so well over half should be nonzero. Counting
    // instead of comparing keeps the test steady while still catching a buffer left unfilled.
    size_t nonzero = 0;
    for (size_t i = 0; i < ROOTPD_PRNG_MAX_BYTES; i++)
        nonzero += buf[i] != 0;
    EXPECT_GT(nonzero, ROOTPD_PRNG_MAX_BYTES / 2);
    EXPECT_EQ(buf[ROOTPD_PRNG_MAX_BYTES], 0) << "wrote past the length";

    // The buffer has room for this length, so the refusal comes from the driver's own maximum.
    uint32_t too_long[2] = {addr(buf.data()), ROOTPD_PRNG_MAX_BYTES + 1};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 256, too_long, 2), KORA_EINVAL);
    uint32_t null_buf[2] = {0, 4};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 256, null_buf, 2), KORA_EINVAL);
    rootpd_prng_fail_invoke(-3);
    // These are the arguments that succeeded above, so -3 is the armed failure and not a complaint
    // about them.
    EXPECT_EQ(kora_kvi_handle_invoke(h, 256, args, 2), -3);
    kora_kvi_close(h);
    rootpd_prng_fail_open(-4);
    EXPECT_EQ(kora_kvi_open("/dev/prng", nullptr, 0), -4);
    rootpd_prng_reset();
}
