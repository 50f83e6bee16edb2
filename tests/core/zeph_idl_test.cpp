// The ZEPH codec against a hand-written test service: golden TLV bytes,
// round trips, and every way a TLV buffer from outside can be wrong.
#include "tests/core/zeph_idl_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zeph_test;

namespace {

std::vector<uint8_t> encode(const zeph_idl_service_object &svc, uint32_t type, uint16_t id,
                            const void *msg, uint32_t len, int32_t *rc, uint32_t cap = 256)
{
    std::vector<uint8_t> out(cap, 0xEE);
    uint32_t n = 0xFFFF;
    *rc = zeph_idl_encode(&svc, type, id, msg, len, out.data(), cap, &n);
    out.resize(*rc == 0 ? n : cap);
    return out;
}

req20 full_request()
{
    req20 r;
    memset(&r, 0, sizeof r);
    r.a = 0x11223344;
    r.b_valid = 1;
    r.b = 0xFF;
    r.c_valid = 1;
    r.c_len = 2;
    r.c[0] = 0x0102;
    r.c[1] = 0x0304;
    r.s_valid = 1;
    strcpy(r.s, "hi");
    r.st_valid = 1;
    r.st_len = 1;
    r.st[0].x = 5;
    r.st[0].y = 0x0607;
    return r;
}

const std::vector<uint8_t> k_full_request_tlvs = {
    0x01, 0x04, 0x00, 0x44, 0x33, 0x22, 0x11, // a
    0x10, 0x01, 0x00, 0xFF,                   // b: its low byte
    0x11, 0x05, 0x00, 0x02, 0x02, 0x01, 0x04, 0x03, // c: count, then two u16
    0x12, 0x02, 0x00, 'h', 'i',               // s: no count, no terminator
    0x14, 0x04, 0x00, 0x01, 0x05, 0x07, 0x06, // st: count, x, y
};

TEST(ZephIdl, EncodesEveryElementKindToGoldenBytesAndSkipsAbsentOptionals)
{
    auto svc = make_service();
    req20 r = full_request();
    int32_t rc;
    auto out = encode(svc, ZEPH_IDL_REQUEST, 0x20, &r, sizeof r, &rc);
    ASSERT_EQ(rc, 0);
    // u_valid is 0: TLV 0x13 is not there at all, not even as an empty TLV.
    EXPECT_EQ(out, k_full_request_tlvs);
}

TEST(ZephIdl, DecodesWhatItEncoded)
{
    auto svc = make_service();
    req20 r = full_request();
    req20 back;
    memset(&back, 0x5A, sizeof back);
    ASSERT_EQ(zeph_idl_decode(&svc, ZEPH_IDL_REQUEST, 0x20, k_full_request_tlvs.data(),
                              (uint32_t)k_full_request_tlvs.size(), &back, sizeof back),
              0);
    r.b = 0xFFFFFFFF; // the 1-byte enum comes back sign-extended
    EXPECT_EQ(memcmp(&r, &back, sizeof r), 0);
}

TEST(ZephIdl, OneByteEnumWidensSignedOrUnsigned)
{
    auto svc = make_service();
    const std::vector<uint8_t> tlvs = {0x01, 0x04, 0x00, 0, 0, 0, 0, 0x10, 0x01, 0x00, 0xFF,
                                       0x13, 0x01, 0x00, 0xFF};
    req20 r;
    ASSERT_EQ(zeph_idl_decode(&svc, 0, 0x20, tlvs.data(), (uint32_t)tlvs.size(), &r, sizeof r), 0);
    EXPECT_EQ(r.b, 0xFFFFFFFFu);
    EXPECT_EQ(r.u, 0xFFu);
    EXPECT_EQ(r.b_valid, 1);
    EXPECT_EQ(r.u_valid, 1);
    EXPECT_EQ(r.c_valid, 0);
}

struct bad_tlvs {
    const char *what;
    std::vector<uint8_t> bytes;
    int32_t rc;
};

TEST(ZephIdl, RefusesBadTlvBuffers)
{
    auto svc = make_service();
    const std::vector<uint8_t> a = {0x01, 0x04, 0x00, 1, 2, 3, 4};
    auto with = [&](std::vector<uint8_t> more) {
        std::vector<uint8_t> v = a;
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    const bad_tlvs cases[] = {
        {"length past the buffer", {0x01, 0x05, 0x00, 1, 2, 3, 4}, -45},
        {"two bytes of a header", with({0x10, 0x01}), -45},
        {"the same TLV twice", with({0x01, 0x04, 0x00, 1, 2, 3, 4}), -44},
        {"undefined type 0x05", with({0x05, 0x00, 0x00}), -49},
        {"mandatory TLV missing", {0x10, 0x01, 0x00, 0x01}, -46},
        {"array count above its maximum", with({0x11, 0x0B, 0x00, 5, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}), -42},
        {"array count with too few elements", with({0x11, 0x03, 0x00, 2, 1, 0}), -45},
        {"bytes left over after an element", with({0x10, 0x02, 0x00, 1, 2}), -45},
        {"a u32 cut short", {0x01, 0x03, 0x00, 1, 2, 3}, -45},
        {"string above its maximum", with({0x12, 0x09, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}), -42},
        {"struct array count above its maximum", with({0x14, 0x01, 0x00, 3}), -42},
        {"struct array cut inside an element", with({0x14, 0x03, 0x00, 1, 5, 7}), -45},
    };
    for (const auto &c : cases) {
        req20 r;
        EXPECT_EQ(zeph_idl_decode(&svc, 0, 0x20, c.bytes.data(), (uint32_t)c.bytes.size(), &r, sizeof r), c.rc)
            << c.what;
    }
}

TEST(ZephIdl, SkipsUnknownTypesAboveFifteenAndTakesWholeStrings)
{
    auto svc = make_service();
    const std::vector<uint8_t> tlvs = {0x20, 0x02, 0x00, 0xAA, 0xBB, 0x01, 0x04, 0x00, 9, 0, 0, 0,
                                       0x12, 0x08, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    req20 r;
    ASSERT_EQ(zeph_idl_decode(&svc, 0, 0x20, tlvs.data(), (uint32_t)tlvs.size(), &r, sizeof r), 0);
    EXPECT_EQ(r.a, 9u);
    EXPECT_STREQ(r.s, "abcdefgh");
}

TEST(ZephIdl, EncodeChecksCountsAndSpace)
{
    auto svc = make_service();
    req20 r = full_request();
    int32_t rc;
    r.c_len = 5;
    encode(svc, 0, 0x20, &r, sizeof r, &rc);
    EXPECT_EQ(rc, -42);

    // Two bytes of output: refused before a single byte is written.
    r = full_request();
    auto out = encode(svc, 0, 0x20, &r, sizeof r, &rc, 2);
    EXPECT_EQ(rc, -41);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEE, 0xEE}));

    // Room for a header but not for the value.
    encode(svc, 0, 0x20, &r, sizeof r, &rc, 5);
    EXPECT_EQ(rc, -45);

    // A structure shorter than the message's.
    encode(svc, 0, 0x20, &r, sizeof r - 1, &rc);
    EXPECT_EQ(rc, -41);

    // A string with no terminator inside the structure never reads past it.
    r = full_request();
    memset(r.s, 'x', sizeof r - offsetof(req20, s));
    encode(svc, 0, 0x20, &r, sizeof r, &rc);
    EXPECT_EQ(rc, -45);
}

TEST(ZephIdl, FailedResponseDecodesWithoutItsMandatoryTlvs)
{
    auto svc = make_service();
    resp20 r;
    const std::vector<uint8_t> failed = {0x02, 0x04, 0x00, 0x01, 0x00, 0x31, 0x00};
    EXPECT_EQ(zeph_idl_decode(&svc, 1, 0x20, failed.data(), 7, &r, sizeof r), 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.error, 0x31);
    const std::vector<uint8_t> ok = {0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(zeph_idl_decode(&svc, 1, 0x20, ok.data(), 7, &r, sizeof r), -46);
    uint8_t rt[7];
    ASSERT_EQ(zeph_idl_encode_resp_result(1, 0x31, rt, sizeof rt), 0);
    EXPECT_EQ(std::vector<uint8_t>(rt, rt + 7), failed);
    EXPECT_EQ(zeph_idl_encode_resp_result(1, 0, rt, 6), -47);
    EXPECT_EQ(zeph_idl_resp_result_len(), 7u);
}

TEST(ZephIdl, RangeChecks)
{
    auto svc = make_service();
    struct rc_case {
        std::vector<uint8_t> bytes;
        int32_t rc;
        uint32_t m, o;
        uint8_t o_valid;
    };
    const rc_case cases[] = {
        {{0x01, 0x04, 0x00, 1, 0, 0, 0}, 0, 1, 0, 0},
        // -1 writes the checked value back.
        {{0x01, 0x04, 0x00, 3, 0, 0, 0}, 0, 4, 0, 0},
        // A positive result is the error.
        {{0x01, 0x04, 0x00, 9, 0, 0, 0}, 5, 0, 0, 0},
        // -2 drops an optional TLV...
        {{0x01, 0x04, 0x00, 1, 0, 0, 0, 0x10, 0x04, 0x00, 7, 0, 0, 0}, 0, 1, 7, 0},
        // ... but a mandatory one cannot be dropped: the request is refused.
        {{0x01, 0x04, 0x00, 7, 0, 0, 0}, -51, 0, 0, 0},
    };
    for (const auto &c : cases) {
        req21 r;
        int32_t rc = zeph_idl_decode(&svc, 0, 0x21, c.bytes.data(), (uint32_t)c.bytes.size(), &r, sizeof r);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(r.m, c.m);
            EXPECT_EQ(r.o_valid, c.o_valid);
        }
    }
    // Encoding: any refusal is -51.
    req21 r = {9, 0, 0};
    int32_t rc;
    encode(svc, 0, 0x21, &r, sizeof r, &rc);
    EXPECT_EQ(rc, -51);
}

TEST(ZephIdl, LookupVersionsAndParents)
{
    auto svc = make_service();
    uint32_t v = 0;
    EXPECT_EQ(zeph_idl_get_max_msg_len(&svc, 0, 0x21, &v), 0);
    EXPECT_EQ(v, 20u);
    EXPECT_EQ(zeph_idl_get_msg_struct_len(&svc, 1, 0x20, &v), 0);
    EXPECT_EQ(v, sizeof(resp20));
    EXPECT_EQ(zeph_idl_get_max_struct_len(&svc, &v), 0);
    EXPECT_EQ(v, sizeof(req20));
    EXPECT_EQ(zeph_idl_get_max_msg_len(&svc, 2, 0x20, &v), -43);
    EXPECT_EQ(zeph_idl_get_max_msg_len(&svc, 3, 0x20, &v), -47);
    EXPECT_EQ(zeph_idl_get_word10(&svc, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(zeph_idl_get_service_id(&svc, &v), 0);
    EXPECT_EQ(v, 0x99u);
    EXPECT_EQ(zeph_idl_get_idl_version(nullptr, &v), -47);

    for (uint32_t bad : {0u, 7u}) {
        auto o = make_service(bad);
        EXPECT_EQ(zeph_idl_get_service_id(&o, &v), -48);
    }
    auto old = make_service(4);
    EXPECT_EQ(zeph_idl_get_word10(&old, &v), -50);

    // A child with no messages of its own finds its parent's.
    zeph_idl_service_object child = {6, 1, 0x98, 50, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
    EXPECT_EQ(zeph_idl_get_max_msg_len(&child, 2, 0x30, &v), -43);
    EXPECT_EQ(zeph_idl_inherit(&child, &svc), 0);
    EXPECT_EQ(zeph_idl_get_max_msg_len(&child, 2, 0x30, &v), 0);
    EXPECT_EQ(v, 6u);
    ind30 ind = {{1, 2, 3}};
    uint8_t out[16];
    uint32_t n = 0;
    ASSERT_EQ(zeph_idl_encode(&child, 2, 0x30, &ind, sizeof ind, out, sizeof out, &n), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{0x01, 0x03, 0x00, 1, 2, 3}));
    // Inheritance needs versions 5 and 6 and a parent without a parent.
    zeph_idl_service_object grandchild = child;
    grandchild.parent = nullptr;
    EXPECT_EQ(zeph_idl_inherit(&grandchild, &child), -47);
    EXPECT_EQ(zeph_idl_inherit(&old, &svc), -50);
    auto future = make_service(7);
    EXPECT_EQ(zeph_idl_inherit(&grandchild, &future), -48);
}

TEST(ZephIdl, BadArguments)
{
    auto svc = make_service();
    req20 r;
    uint8_t out[8];
    uint32_t n;
    EXPECT_EQ(zeph_idl_decode(&svc, 0, 0x20, nullptr, 3, &r, sizeof r), -47);
    EXPECT_EQ(zeph_idl_decode(&svc, 0, 0x20, out, 0, nullptr, sizeof r), -47);
    EXPECT_EQ(zeph_idl_decode(&svc, 0, 0x20, out, 0, &r, sizeof r - 1), -41);
    EXPECT_EQ(zeph_idl_decode(&svc, 0, 0x99, out, 0, &r, sizeof r), -43);
    EXPECT_EQ(zeph_idl_encode(&svc, 0, 0x20, &r, sizeof r, nullptr, 4, &n), -47);
    // An empty buffer only runs the mandatory check.
    EXPECT_EQ(zeph_idl_decode(&svc, 0, 0x20, nullptr, 0, &r, sizeof r), -46);
    // Capacity 0: nothing to encode into, and no error.
    EXPECT_EQ(zeph_idl_encode(&svc, 0, 0x20, &r, sizeof r, out, 0, &n), 0);
    EXPECT_EQ(n, 0u);
}

}  // namespace
