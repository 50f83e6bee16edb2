/*
 * The TWT element and action-frame codecs against octets written by hand
 * from the IEEE 802.11ax layouts: a table of element cases (lengths,
 * exponent and mantissa, target wake times, broadcast set lists,
 * restricted sets), the interval conversions, teardown and information
 * fields with every next-TWT size and truncations, and the golden bytes
 * of the element the AP builds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "sched/twt_ap_codec.h"
#include "tests/support/twt_ap_rig.h"

namespace {

using twt_rig::log_args;
using twt_rig::log_count;
using bytes = std::vector<uint8_t>;

const char *const kILen = "twt_i_ie_2_d_param_set: twt_ie->len(%u) != GET_I_TWT_IE_SIZE(%u) - IEEE80211_IE_HDR_LEN(2)";
const char *const kBShort = "twt_b_param_set_2_d_param_set: param_set_len(%u) < GET_B_TWT_PARAM_SET_SIZE(%u)";
const char *const kBLeft = "twt_b_param_set_2_d_param_set: param_set_len(%u) != 0";
const char *const kBRestr = "twt_b_param_set_2_d_param_set: !is_restricted:%d";
const char *const kOverflow = "twt_power_2_mantissa wrong parameters ";

/* An individual element: Control, then Request Type rt, TWT, duration,
 * mantissa, channel; len the length octet as written. */
bytes i_ie(uint8_t ctrl, uint16_t rt, uint64_t twt, uint8_t dur, uint16_t mant, uint8_t len = 15)
{
    bytes b = {216, len, ctrl, (uint8_t)rt, (uint8_t)(rt >> 8)};
    for (int i = 0; i < 8; i++)
        b.push_back((uint8_t)(twt >> (8 * i)));
    b.insert(b.end(), {dur, (uint8_t)mant, (uint8_t)(mant >> 8), 0});
    b.resize(2u + (len > 15 ? len : 15u)); /* a longer element carries its octets */
    return b;
}

/* A broadcast set: Request Type, TWT (16 bits), duration, mantissa, info. */
bytes b_set(uint16_t rt, uint16_t twt, uint8_t dur, uint16_t mant, uint16_t info)
{
    return {(uint8_t)rt,
            (uint8_t)(rt >> 8),
            (uint8_t)twt,
            (uint8_t)(twt >> 8),
            dur,
            (uint8_t)mant,
            (uint8_t)(mant >> 8),
            (uint8_t)info,
            (uint8_t)(info >> 8)};
}

bytes b_ie(const std::vector<bytes> &sets, size_t spare = 0)
{
    bytes body = {0x08}; /* Control: Negotiation Type 2 (broadcast) */
    for (const bytes &s : sets)
        body.insert(body.end(), s.begin(), s.end());
    body.insert(body.end(), spare, 0);
    bytes e = {216, (uint8_t)body.size()};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

/* Request Type words: request bit, command, flow, exponent. */
constexpr uint16_t rt(uint32_t cmd, uint32_t flow, uint32_t exp, bool request = false, bool implicit = false)
{
    return (uint16_t)((request ? 1u : 0u) | (cmd << 1) | (implicit ? 0x20u : 0u) | (flow << 7) | (exp << 10));
}

class TwtCodec : public twt_rig::Rig {};

struct ie_case {
    const char *name;
    bytes ie;
    bool ok;
    uint32_t sets;
    uint32_t intvl; /* first set */
    uint32_t dura;
    uint64_t twt;
    uint32_t offset;
    const char *log; /* logged on failure, or null */
    std::vector<uint32_t> log_args;
};

TEST_F(TwtCodec, ElementTable)
{
    const uint64_t kTwt = 0x1122334455667788ull;
    const std::vector<ie_case> cases = {
        {"request with a time: the AP chooses",
         i_ie(0, rt(0, 5, 10, true), kTwt, 32, 512),
         true,
         1,
         524288,
         8192,
         TWT_TWT_NOT_GIVEN,
         0x8000,
         nullptr,
         {}},
        {"suggest with a time keeps it",
         i_ie(0, rt(1, 5, 10, true), kTwt, 32, 512),
         true,
         1,
         524288,
         8192,
         kTwt,
         0xFFFFFFFFu,
         nullptr,
         {}},
        {"suggest with time 0: not given",
         i_ie(0, rt(1, 5, 10, true), 0, 32, 512),
         true,
         1,
         524288,
         8192,
         TWT_TWT_NOT_GIVEN,
         0x8000,
         nullptr,
         {}},
        {"length 16 names 17", i_ie(0, rt(0, 5, 10), 0, 32, 512, 16), false, 0, 0, 0, 0, 0, kILen, {16, 17}},
        {"link bitmap flag wants 17: names 19",
         i_ie(0x40, rt(0, 5, 10), 0, 32, 512),
         false,
         0,
         0,
         0,
         0,
         0,
         kILen,
         {15, 19}},
        {"duration 0", i_ie(0, rt(0, 5, 10), 0, 0, 512), false, 0, 0, 0, 0, 0, nullptr, {}},
        {"mantissa 0", i_ie(0, rt(0, 5, 10), 0, 32, 0), false, 0, 0, 0, 0, 0, nullptr, {}},
        {"interval of 2^32 us overflows", i_ie(0, rt(4, 5, 17), kTwt, 32, 0x8000), false, 0, 0, 0, 0, 0, kOverflow, {}},
        {"largest mantissa and exponent", i_ie(0, rt(4, 5, 31), kTwt, 32, 65535), false, 0, 0, 0, 0, 0, kOverflow, {}},
        {"interval just below 2^32",
         i_ie(0, rt(4, 5, 16), kTwt, 255, 0xFFFF),
         true,
         1,
         0xFFFF0000u,
         65280,
         kTwt,
         0xFFFFFFFFu,
         nullptr,
         {}},
        {"broadcast: a set without Last and octets left keeps parsing",
         b_ie({b_set(rt(0, 0, 10), 0, 32, 512, 1u << 3), b_set(rt(0, 0, 10, false, true), 0, 16, 512, 2u << 3)}),
         true,
         2,
         524288,
         8192,
         TWT_TWT_NOT_GIVEN,
         0x8000,
         nullptr,
         {}},
        {"broadcast: 2 spare octets after the last set",
         b_ie({b_set(rt(0, 0, 10, false, true), 0, 32, 512, 0)}, 2),
         false,
         0,
         0,
         0,
         0,
         0,
         kBLeft,
         {2}},
        {"broadcast: a set cut short",
         b_ie({b_set(rt(0, 0, 10), 0, 32, 512, 0)}, 4),
         false,
         0,
         0,
         0,
         0,
         0,
         kBShort,
         {4, 9}},
        {"broadcast: restricted with recommendation 3",
         b_ie({b_set(rt(0, 3, 10, false, true), 0, 32, 512, 1), bytes{3, 0xFF, 0xFF}}),
         false,
         0,
         0,
         0,
         0,
         0,
         kBRestr,
         {3}},
        {"broadcast: restricted without its 3 octets",
         b_ie({b_set(rt(0, 4, 10, false, true), 0, 32, 512, 1)}),
         false,
         0,
         0,
         0,
         0,
         0,
         kBShort,
         {9, 12}},
    };
    for (const ie_case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t seq = wlan_log_mem_written();
        twt_setup_details d{};
        uint32_t rc = 1;
        run([&] { rc = twt_parse_ie(&d, c.ie.data(), (uint32_t)c.ie.size(), 0, &vdev); });
        EXPECT_EQ(rc == 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(d.twt_ie.num_sets, c.sets);
            EXPECT_EQ(d.sets[0].wake_intvl_us, c.intvl);
            EXPECT_EQ(d.sets[0].wake_dura_us, c.dura);
            EXPECT_EQ(d.sets[0].target_wake_time, c.twt);
            EXPECT_EQ(d.sets[0].twt_offset_us, c.offset);
        }
        if (c.log != nullptr) {
            EXPECT_EQ(log_count(seq, c.log), 1u);
            if (!c.log_args.empty())
                EXPECT_EQ(log_args(seq, c.log), c.log_args);
        }
    }
}

TEST_F(TwtCodec, IntervalConversions)
{
    EXPECT_EQ(twt_power_2_mantissa(512, 10), 524288u);
    struct {
        uint32_t value, mantissa;
        bool ok;
        uint32_t exp;
    } cases[] = {
        {1000000, 15625, true, 6},
        {1000000, 3000, false, 0},
        {524288, 512, true, 10},
        {512, 512, true, 0},
        {511, 512, false, 0},
        {0, 512, false, 0},
        {1000, 0, false, 0},
        {3 * 512, 512, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.mantissa));
        uint32_t e = 99;
        EXPECT_EQ(twt_intvl_2_exponent(c.value, c.mantissa, &e), c.ok);
        if (c.ok)
            EXPECT_EQ(e, c.exp);
    }
}

TEST_F(TwtCodec, TeardownField)
{
    struct {
        uint8_t field;
        uint8_t broadcast, all, flow, id;
        bool nego2_log;
    } cases[] = {
        {0x03, 0, 0, 3, 0, false},
        {0x85, 0, 1, 5, 0, false},
        {0x40 | 0x11, 1, 0, 0, 0x11, true}, /* Negotiation Type 2: logged, accepted */
        {0x60 | 0x80 | 0x07, 1, 1, 0, 7, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.field));
        const uint32_t seq = wlan_log_mem_written();
        const bytes body = {22, 7, c.field};
        twt_teardown t{};
        EXPECT_EQ(twt_parse_teardown_frame(&t, body.data(), (uint32_t)body.size()), 0u);
        EXPECT_EQ(t.broadcast, c.broadcast);
        EXPECT_EQ(t.all, c.all);
        EXPECT_EQ(t.flow_id, c.flow);
        EXPECT_EQ(t.btwt_id, c.id);
        EXPECT_EQ(log_count(seq, "twt_parse_teardown_frame(!wake_tbtt_nego): twt_flow=%u"), c.nego2_log ? 1u : 0u);
    }
    const bytes cut = {22, 7};
    twt_teardown t{};
    EXPECT_NE(twt_parse_teardown_frame(&t, cut.data(), (uint32_t)cut.size()), 0u);
}

/* Every next-TWT size with exactly its octets, and one octet short. */
TEST_F(TwtCodec, InformationFieldSizes)
{
    const bytes next = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const struct {
        uint32_t size, octets;
        uint64_t value;
    } sizes[] = {{0, 0, 0}, {1, 4, 0x44332211ull}, {2, 6, 0x665544332211ull}, {3, 8, 0x8877665544332211ull}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(s.size);
        bytes f = {(uint8_t)(0x80 | (s.size << 5) | 3)};
        f.insert(f.end(), next.begin(), next.begin() + s.octets);
        twt_info inf{};
        EXPECT_EQ(twt_parse_info_field(&inf, f.data(), (uint32_t)f.size()), 0u);
        EXPECT_EQ(inf.flow_id, 3u);
        EXPECT_EQ(inf.all, 1u);
        EXPECT_EQ(inf.size, s.size);
        EXPECT_EQ(inf.next_twt, s.value);
        /* The builder writes the same octets back. */
        uint8_t out[9] = {};
        EXPECT_EQ(twt_build_info_field(&inf, out), f.size());
        EXPECT_EQ(bytes(out, out + f.size()), f);
        if (s.octets != 0) {
            twt_info cut{};
            EXPECT_NE(twt_parse_info_field(&cut, f.data(), (uint32_t)f.size() - 1), 0u);
        }
    }
}

TEST_F(TwtCodec, SetupFrameLengthMustMatchTheElement)
{
    twt_rig::req r;
    bytes body = twt_rig::setup_body(r);
    twt_setup_details d{};
    run([&] { EXPECT_EQ(twt_parse_setup_frame(&d, body.data(), (uint32_t)body.size(), &vdev), 0u); });
    EXPECT_EQ(d.dialog_token, r.token);
    EXPECT_EQ(d.sets[0].flow_id, 5u);
    EXPECT_EQ(d.twt_ie.flags & TWT_IE_F_UNSOLICITED, 0u);
    bytes shorter(body.begin(), body.end() - 1);
    bytes longer = body;
    longer.push_back(0);
    run([&] {
        EXPECT_NE(twt_parse_setup_frame(&d, shorter.data(), (uint32_t)shorter.size(), &vdev), 0u);
        EXPECT_NE(twt_parse_setup_frame(&d, longer.data(), (uint32_t)longer.size(), &vdev), 0u);
        EXPECT_NE(twt_parse_setup_frame(&d, body.data(), 4, &vdev), 0u);
    });
}

/* The element the AP builds for an accept at its own time: written out
 * octet by octet from the layout. */
TEST_F(TwtCodec, BuiltElementGoldenBytes)
{
    twt_setup_details d{};
    d.twt_ie.num_sets = 1;
    d.twt_ie.flags = TWT_IE_F_RESP_PM;
    d.sets[0].setup_cmd = TWT_CMD_ACCEPT;
    d.sets[0].flow_id = 1;
    d.sets[0].flags = TWT_PS_F_IMPLICIT | TWT_PS_F_TRIGGER;
    d.sets[0].wake_intvl_us = 524288;
    d.sets[0].mantissa = 512;
    d.sets[0].wake_dura_us = 8192;
    d.sets[0].target_wake_time = TWT_TWT_AP_CHOICE;
    twt_rig::g_bcn_ref_us = 0x0102030400ull;
    uint8_t buf[TWT_IE_BUF_BYTES] = {};
    run([&] { twt_build_ie(&d, &vdev, buf); });
    /* 0x0102030400 + 32768 = 0x0102038400 */
    const bytes want = {216, 15, 0x02, 0xB8, 0x28, 0x00, 0x84, 0x03, 0x02, 0x01, 0, 0, 0, 32, 0x00, 0x02, 0x00};
    EXPECT_EQ(bytes(buf, buf + want.size()), want);
    /* And it decodes back to what it was built from. */
    twt_setup_details back{};
    run([&] { EXPECT_EQ(twt_parse_ie(&back, buf, sizeof(buf), 0, &vdev), 0u); });
    EXPECT_EQ(back.sets[0].flow_id, 1u);
    EXPECT_EQ(back.sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(back.sets[0].wake_intvl_us, 524288u);
    EXPECT_EQ(back.sets[0].wake_dura_us, 8192u);
    EXPECT_EQ(back.sets[0].target_wake_time, 0x0102038400ull);
    EXPECT_EQ(back.sets[0].flags, TWT_PS_F_IMPLICIT | TWT_PS_F_TRIGGER);
}

}  // namespace
