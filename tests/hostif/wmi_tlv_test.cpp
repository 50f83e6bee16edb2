/*
 * WMI TLV validation: definition lookups, the event check, and the
 * command parser's padding, compaction and refusal of bad host streams.
 *
 * The parser runs only on "WLAN RT0", so each parse runs on a kora thread
 * that gives itself cmnos id 1.  Buffers are vectors of exactly the
 * capacity the parser is told, so a write past it is a sanitizer finding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "host/wmi_host_vdev.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/test_support.h"

namespace {

alignas(64) uint8_t g_arena[64u << 10];

using bytes = std::vector<uint8_t>;

void put32(bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

/* A TLV header word: length, then tag, little-endian. */
void hdr(bytes &b, uint32_t tag, uint32_t len) { put32(b, tag << 16 | len); }

/* n bytes counting up from first. */
void run(bytes &b, uint8_t first, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        b.push_back((uint8_t)(first + i));
}

void zeros(bytes &b, uint32_t n) { b.insert(b.end(), n, 0); }

/* A structure TLV of `size` bytes in all, header included. */
void strc(bytes &b, uint32_t tag, uint32_t size, uint8_t first)
{
    hdr(b, tag, size - 4);
    run(b, first, size - 4);
}

struct parse_result {
    int rc;
    wmi_parsed_ent *out;
    bytes buf;          /* the buffer after the parse, all of its capacity */
    std::vector<wmi_parsed_ent> ents;
};

wmi_parsed_ent *const kUnwritten = (wmi_parsed_ent *)(uintptr_t)0x5A5A5A5Au;

void on_rt0(const std::function<void()> &fn)
{
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(1, "WLAN RT0");
        fn();
    }, "WLAN RT0");
    t.join();
}

/* Parses msg in a buffer of capacity msg.size() + room, on thread 1. */
parse_result parse(uint32_t cmd_id, const bytes &msg, uint32_t room = 0)
{
    parse_result r;
    r.buf = msg;
    r.buf.resize(msg.size() + room, 0xEE);
    r.out = kUnwritten;
    on_rt0([&] {
        r.rc = wmi_tlv_parse_cmd(r.buf.data(), (uint32_t)msg.size(), (uint32_t)r.buf.size(), cmd_id,
                                 &r.out);
    });
    /* The table holds the command's entries only after a parse that
     * succeeded; a refused one may have been given a smaller table. */
    wmi_tlv_field_desc d;
    if (r.rc == 0 && r.out != nullptr && r.out != kUnwritten && wmi_tlv_def_find(WMI_TLV_DEFS_CMDS, cmd_id, &d) == 0)
        r.ents.assign(r.out, r.out + d.field_count);
    return r;
}

uint32_t off_of(const parse_result &r, uint32_t i)
{
    return (uint32_t)((const uint8_t *)r.ents[i].value - r.buf.data());
}

class WmiTlv : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        wmi_tlv_parsed_tbl_setup();
    }
    void TearDown() override { wmi_tlv_parsed_tbl_setup(); }
};

/* ---- lookups ------------------------------------------------------------------ */

TEST_F(WmiTlv, LookupDecodesFieldsAndRefusesIndexAtFieldCount)
{
    wmi_tlv_field_desc d{};
    ASSERT_EQ(wmi_tlv_def_find(WMI_TLV_DEFS_CMDS, WMI_VDEV_START_REQUEST_CMDID, &d), 0);
    EXPECT_EQ(d.field_count, 7u);
    EXPECT_EQ(d.field_index, -1);

    struct row {
        int32_t idx;
        uint32_t tag, size, count, var;
    } rows[] = {{0, WMI_TLV_TAG_VDEV_START_CMD, 32, 1, 0}, {1, WMI_TLV_TAG_CHANNEL, 24, 1, 0},
                {2, 18, 20, 510, 1}, {3, 17, 1, 510, 1}, {4, 19, 8, 510, 1},
                {5, 18, 8, 510, 1},  {6, 18, 24, 510, 1}};
    for (const auto &w : rows) {
        SCOPED_TRACE(w.idx);
        ASSERT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_VDEV_START_REQUEST_CMDID, w.idx, &d), 0);
        EXPECT_EQ(d.field_index, w.idx);
        EXPECT_EQ(d.tag, w.tag);
        EXPECT_EQ(d.elem_size, w.size);
        EXPECT_EQ(d.count, w.count);
        EXPECT_EQ(d.variable, w.var);
        EXPECT_EQ(d.field_count, 7u);
    }
    EXPECT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_VDEV_START_REQUEST_CMDID, 7, &d), 1);
    EXPECT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_VDEV_START_REQUEST_CMDID, -2, &d), 1);
    EXPECT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_LATENCY_PROFILE_REPORT_CMDID, 0, &d), 1);
    EXPECT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, 0x5FFF, -1, &d), 1);
    EXPECT_EQ(wmi_tlv_def_lookup(7, WMI_VDEV_START_REQUEST_CMDID, -1, &d), 1);
    /* Only the low 24 bits name the record. */
    EXPECT_EQ(wmi_tlv_def_find(WMI_TLV_DEFS_CMDS, 0xAB000000u | WMI_PEER_CREATE_CMDID, &d), 0);
    EXPECT_EQ(d.field_count, 1u);
    /* Events and commands are separate tables: 0x5001 has one field as an
     * event and two as a command. */
    ASSERT_EQ(wmi_tlv_def_find(WMI_TLV_DEFS_EVENTS, 0x5001, &d), 0);
    EXPECT_EQ(d.field_count, 1u);
}

/* ---- parsing: the layouts a handler sees ---------------------------------------- */

TEST_F(WmiTlv, ShortFixedStructureIsPaddedAndLaterTlvsMoveUp)
{
    /* vdev create: 24-byte fixed part sent as 16, then two stream records. */
    bytes in;
    strc(in, WMI_TLV_TAG_VDEV_CREATE_CMD, 16, 0x01);
    hdr(in, 18, 32);
    strc(in, WMI_TLV_TAG_VDEV_TXRX_STREAMS, 16, 0xA0);
    strc(in, WMI_TLV_TAG_VDEV_TXRX_STREAMS, 16, 0xB0);
    ASSERT_EQ(in.size(), 52u);

    parse_result r = parse(WMI_VDEV_CREATE_CMDID, in, 8);
    ASSERT_EQ(r.rc, 0);
    const bytes golden = {
        0x0C, 0x00, 0x35, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
        0x09, 0x0A, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x20, 0x00, 0x12, 0x00,
        0x0C, 0x00, 0x36, 0x00, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
        0xA8, 0xA9, 0xAA, 0xAB,
        0x0C, 0x00, 0x36, 0x00, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
        0xB8, 0xB9, 0xBA, 0xBB,
    };
    EXPECT_EQ(r.buf, golden);
    ASSERT_EQ(r.ents.size(), 2u);
    EXPECT_EQ(off_of(r, 0), 0u);
    EXPECT_EQ(r.ents[0].count, 1u);
    EXPECT_EQ(r.ents[0].padded, 1u);
    EXPECT_EQ(off_of(r, 1), 28u);
    EXPECT_EQ(r.ents[1].count, 2u);
    EXPECT_EQ(r.ents[1].padded, 0u);
}

/* A fixed structure with nothing but its header, or a creating command's
 * fixed part without the fields that name the object, is refused rather
 * than padded into an all-zero record; an older host's layout that carries
 * those fields is still padded. */
TEST_F(WmiTlv, FixedStructuresShorterThanTheirFloorAreRefused)
{
    struct row {
        const char *what;
        uint32_t cmd_id, tag, size;
        bool accepted;
    } rows[] = {
        {"vdev create, header only", WMI_VDEV_CREATE_CMDID, WMI_TLV_TAG_VDEV_CREATE_CMD, 4, false},
        {"vdev create, vdev id and type", WMI_VDEV_CREATE_CMDID, WMI_TLV_TAG_VDEV_CREATE_CMD, 12, false},
        {"vdev create, up to the subtype", WMI_VDEV_CREATE_CMDID, WMI_TLV_TAG_VDEV_CREATE_CMD, 16, true},
        {"peer create, vdev id and half a MAC", WMI_PEER_CREATE_CMDID, WMI_TLV_TAG_PEER_CREATE_CMD, 12, false},
        {"peer create, up to the MAC", WMI_PEER_CREATE_CMDID, WMI_TLV_TAG_PEER_CREATE_CMD, 16, true},
        {"vdev delete, header only", WMI_VDEV_DELETE_CMDID, WMI_TLV_TAG_VDEV_DELETE_CMD, 4, false},
        {"vdev stop, header only", WMI_VDEV_STOP_CMDID, WMI_TLV_TAG_VDEV_STOP_CMD, 4, false},
        {"set parameter, header only", WMI_VDEV_SET_PARAM_CMDID, WMI_TLV_TAG_VDEV_SET_PARAM_CMD, 4, false},
        {"set parameter, no value", WMI_VDEV_SET_PARAM_CMDID, WMI_TLV_TAG_VDEV_SET_PARAM_CMD, 12, true},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        bytes in;
        strc(in, w.tag, w.size, 0x01);
        parse_result r = parse(w.cmd_id, in, 64);
        if (!w.accepted) {
            EXPECT_EQ(r.rc, -1);
            EXPECT_EQ(r.out, nullptr);
            continue;
        }
        ASSERT_EQ(r.rc, 0);
        ASSERT_FALSE(r.ents.empty());
        EXPECT_EQ(r.ents[0].padded, 1u);
        /* The fields the host sent are kept, the rest reads as zero. */
        EXPECT_EQ(bytes(r.buf.begin() + 4, r.buf.begin() + w.size), bytes(in.begin() + 4, in.end()));
        EXPECT_EQ(r.buf[w.size], 0u);
    }
}

/* What the host peer sends for vdev delete and set parameter reaches the
 * vdev table as one fixed part; a set parameter sent short is padded. */
TEST_F(WmiTlv, HostVdevCommandsParseToTheirFixedParts)
{
    parse_result del = parse(WMI_VDEV_DELETE_CMDID, host::wmi_vdev_delete_tlvs(3));
    ASSERT_EQ(del.rc, 0);
    ASSERT_EQ(del.ents.size(), 1u);
    EXPECT_EQ(off_of(del, 0), 0u);
    EXPECT_EQ(del.ents[0].padded, 0u);

    bytes set = host::wmi_vdev_set_param_tlvs(2, 0x54, 50);
    const bytes golden = {0x0C, 0x00, 0x40, 0x00, 0x02, 0, 0, 0, 0x54, 0, 0, 0, 50, 0, 0, 0};
    ASSERT_EQ(set, golden);
    parse_result r = parse(WMI_VDEV_SET_PARAM_CMDID, set);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.ents.size(), 1u);
    EXPECT_EQ(r.ents[0].count, 1u);
    EXPECT_EQ(r.buf, golden);

    /* An older host's 8-byte fixed part: the value reads as 0 (the header
     * keeps the length the host sent). */
    bytes short_set = {0x08, 0x00, 0x40, 0x00, 0x02, 0, 0, 0, 0x54, 0, 0, 0};
    parse_result s = parse(WMI_VDEV_SET_PARAM_CMDID, short_set, 8);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(s.ents[0].padded, 1u);
    EXPECT_EQ(bytes(s.buf.begin(), s.buf.begin() + 16),
              (bytes{0x08, 0x00, 0x40, 0x00, 0x02, 0, 0, 0, 0x54, 0, 0, 0, 0, 0, 0, 0}));
}

/* vdev start with NoA descriptors of `noa` bytes each (the definition's
 * are 20), then a byte array and an array of fixed structures. */
bytes vdev_start(uint32_t noa, uint32_t n_noa)
{
    bytes b;
    strc(b, WMI_TLV_TAG_VDEV_START_CMD, 32, 0x10);
    strc(b, WMI_TLV_TAG_CHANNEL, 24, 0x40);
    hdr(b, 18, noa * n_noa);
    for (uint32_t k = 0; k < n_noa; k++)
        strc(b, WMI_TLV_TAG_P2P_NOA_DESC, noa, (uint8_t)(0x80 + 0x20 * k));
    hdr(b, 17, 4);
    run(b, 0xF0, 4);
    hdr(b, 19, 16);
    run(b, 0xC0, 16);
    return b;
}

TEST_F(WmiTlv, LargerArrayElementsAreCompactedAndTheCountKept)
{
    bytes in = vdev_start(24, 2);
    parse_result r = parse(WMI_VDEV_START_REQUEST_CMDID, in);
    ASSERT_EQ(r.rc, 0);

    /* Each descriptor keeps its header and first 16 value bytes; the rest
     * of the message moves down by 8.  The bytes after the new end are
     * the old tail, left as they were. */
    bytes golden;
    strc(golden, WMI_TLV_TAG_VDEV_START_CMD, 32, 0x10);
    strc(golden, WMI_TLV_TAG_CHANNEL, 24, 0x40);
    hdr(golden, 18, 48);  /* headers keep what the host wrote */
    hdr(golden, WMI_TLV_TAG_P2P_NOA_DESC, 20);
    run(golden, 0x80, 16);
    hdr(golden, WMI_TLV_TAG_P2P_NOA_DESC, 20);
    run(golden, 0xA0, 16);
    hdr(golden, 17, 4);
    run(golden, 0xF0, 4);
    hdr(golden, 19, 16);
    run(golden, 0xC0, 16);
    ASSERT_EQ(golden.size(), in.size() - 8);
    EXPECT_EQ(bytes(r.buf.begin(), r.buf.begin() + golden.size()), golden);

    ASSERT_EQ(r.ents.size(), 7u);
    struct row {
        uint32_t off, count, padded;
    } want[] = {{0, 1, 0}, {32, 1, 0}, {60, 2, 1}, {104, 4, 0}, {112, 2, 0}};
    for (uint32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(off_of(r, i), want[i].off);
        EXPECT_EQ(r.ents[i].count, want[i].count);
        EXPECT_EQ(r.ents[i].padded, want[i].padded);
    }
}

TEST_F(WmiTlv, SmallerArrayElementsAreExpandedWithZeroTails)
{
    bytes in = vdev_start(16, 2);
    parse_result r = parse(WMI_VDEV_START_REQUEST_CMDID, in, 8);
    ASSERT_EQ(r.rc, 0);
    bytes golden;
    strc(golden, WMI_TLV_TAG_VDEV_START_CMD, 32, 0x10);
    strc(golden, WMI_TLV_TAG_CHANNEL, 24, 0x40);
    hdr(golden, 18, 32);
    strc(golden, WMI_TLV_TAG_P2P_NOA_DESC, 16, 0x80);
    zeros(golden, 4);
    strc(golden, WMI_TLV_TAG_P2P_NOA_DESC, 16, 0xA0);
    zeros(golden, 4);
    hdr(golden, 17, 4);
    run(golden, 0xF0, 4);
    hdr(golden, 19, 16);
    run(golden, 0xC0, 16);
    EXPECT_EQ(r.buf, golden);
    ASSERT_EQ(r.ents.size(), 7u);
    EXPECT_EQ(r.ents[2].count, 2u);
    EXPECT_EQ(r.ents[2].padded, 1u);
    EXPECT_EQ(off_of(r, 3), 104u);
    EXPECT_EQ(off_of(r, 4), 112u);
}

TEST_F(WmiTlv, EmptyVariableArraysGiveNullAndZero)
{
    bytes in;
    strc(in, WMI_TLV_TAG_VDEV_START_CMD, 32, 0x10);
    strc(in, WMI_TLV_TAG_CHANNEL, 24, 0x40);
    hdr(in, 18, 0);
    hdr(in, 17, 0);
    hdr(in, 19, 8);
    run(in, 0xC0, 8);
    parse_result r = parse(WMI_VDEV_START_REQUEST_CMDID, in);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.ents.size(), 7u);
    for (uint32_t i : {2u, 3u}) {
        EXPECT_EQ(r.ents[i].value, nullptr);
        EXPECT_EQ(r.ents[i].count, 0u);
        EXPECT_EQ(r.ents[i].padded, 0u);
    }
    EXPECT_EQ(off_of(r, 4), 68u);
    EXPECT_EQ(r.ents[4].count, 1u);
    EXPECT_EQ(r.buf, in);
}

TEST_F(WmiTlv, ShortFixedWordArrayIsPaddedAndCounted)
{
    /* WMM: fixed part, four 28-byte AC records, then four words sent as two. */
    bytes in;
    strc(in, WMI_TLV_TAG_VDEV_SET_WMM_CMD, 12, 0x01);
    hdr(in, 18, 112);
    for (uint8_t k = 0; k < 4; k++)
        strc(in, 0x50, 28, (uint8_t)(0x20 * k));
    hdr(in, 16, 8);
    put32(in, 0x11223344);
    put32(in, 0x55667788);
    parse_result r = parse(WMI_VDEV_SET_WMM_PARAMS_CMDID, in, 8);
    ASSERT_EQ(r.rc, 0);
    bytes golden(in);
    zeros(golden, 8);
    EXPECT_EQ(r.buf, golden);
    ASSERT_EQ(r.ents.size(), 3u);
    EXPECT_EQ(r.ents[1].count, 4u);
    EXPECT_EQ(r.ents[1].padded, 0u);
    EXPECT_EQ(off_of(r, 2), 132u);
    EXPECT_EQ(r.ents[2].count, 4u);
    EXPECT_EQ(r.ents[2].padded, 1u);
}

TEST_F(WmiTlv, ExtraTlvsAreIgnoredAndMissingOnesLeftEmpty)
{
    bytes in;
    strc(in, WMI_TLV_TAG_PEER_CREATE_CMD, 20, 0x01);
    strc(in, 0x77, 8, 0x90);  /* a newer host's extra TLV */
    parse_result r = parse(WMI_PEER_CREATE_CMDID, in);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.buf, in);
    EXPECT_EQ(r.ents[0].count, 1u);

    /* vdev start with only its fixed part: the other entries stay clear. */
    bytes part;
    strc(part, WMI_TLV_TAG_VDEV_START_CMD, 32, 0x10);
    r = parse(WMI_VDEV_START_REQUEST_CMDID, part);
    ASSERT_EQ(r.rc, 0);
    for (uint32_t i = 1; i < 5; i++) {
        EXPECT_EQ(r.ents[i].value, nullptr);
        EXPECT_EQ(r.ents[i].count, 0u);
    }
}

TEST_F(WmiTlv, ShortStreamsAndCommandsWithoutFieldsSucceedWithAClearTable)
{
    uint32_t cap;
    wmi_parsed_ent *tbl = wmi_tlv_parsed_tbl_get(&cap);
    for (uint32_t i = 0; i < cap; i++)
        tbl[i] = {tbl, 7, 7};
    parse_result r = parse(WMI_VDEV_START_REQUEST_CMDID, bytes{1, 2, 3});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, tbl);
    for (const auto &e : r.ents) {
        EXPECT_EQ(e.value, nullptr);
        EXPECT_EQ(e.count, 0u);
        EXPECT_EQ(e.padded, 0u);
    }
    EXPECT_EQ(tbl[7].count, 7u);  /* only the command's own entries are cleared */
    r = parse(WMI_LATENCY_PROFILE_REPORT_CMDID, bytes{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, tbl);
}

/* ---- parsing: refusals ---------------------------------------------------------- */

TEST_F(WmiTlv, OffThreadOneRefusesAndRecordsAnErrorTrace)
{
    cmnos_error_trace_ring *ring = cmnos_error_trace_get();
    int8_t before = ring->index;
    int8_t slot = before >= 0 && before < 10 ? before : 0;
    ring->entry[slot] = {};
    bytes in;
    strc(in, WMI_TLV_TAG_PEER_CREATE_CMD, 20, 0x01);
    wmi_parsed_ent *out = kUnwritten;
    /* The test's own thread is no cmnos thread at all. */
    EXPECT_EQ(wmi_tlv_parse_cmd(in.data(), (uint32_t)in.size(), (uint32_t)in.size(),
                                WMI_PEER_CREATE_CMDID, &out), -1);
    EXPECT_EQ(out, kUnwritten);
    EXPECT_EQ(ring->index, (int8_t)((slot + 1) % 10));
    EXPECT_EQ(ring->entry[slot].thread_id, CMNOS_THREAD_ID_NONE);
    EXPECT_NE(ring->entry[slot].ret_addr, 0u);

    /* Another WLAN thread (id 2) is refused the same way. */
    test_support::task t;
    int rc = 0;
    t.start([&] {
        cmnos_thread_register_foreign(2, "WLAN BE");
        rc = wmi_tlv_parse_cmd(in.data(), (uint32_t)in.size(), (uint32_t)in.size(),
                               WMI_PEER_CREATE_CMDID, &out);
    });
    t.join();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, kUnwritten);
    EXPECT_EQ(ring->entry[(slot + 1) % 10].thread_id, 2u);
}

TEST_F(WmiTlv, UnknownCommandLeavesOutAlone)
{
    bytes in;
    strc(in, WMI_TLV_TAG_PEER_CREATE_CMD, 20, 0x01);
    for (uint32_t id : {0x0u, 0x6016u, 0xFFFFFFu}) {
        parse_result r = parse(id, in);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.out, kUnwritten);
    }
}

TEST_F(WmiTlv, MissingOrSmallTableGivesItsAddressUncleared)
{
    bytes in;
    strc(in, WMI_TLV_TAG_VDEV_CREATE_CMD, 24, 0x01);
    wmi_tlv_parsed_tbl_set(nullptr, 0);
    parse_result r = parse(WMI_VDEV_CREATE_CMDID, in);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.out, nullptr);

    wmi_parsed_ent one[1] = {{one, 9, 9}};
    wmi_tlv_parsed_tbl_set(one, 1);
    r = parse(WMI_VDEV_CREATE_CMDID, in);  /* two fields, room for one */
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.out, one);
    EXPECT_EQ(one[0].value, one);
    EXPECT_EQ(one[0].count, 9u);
    r = parse(WMI_PEER_CREATE_CMDID, bytes(20, 0));  /* one field fits the table */
    EXPECT_EQ(r.rc, -1);  /* tag 0 is not the peer-create tag */
    EXPECT_EQ(r.out, nullptr);
}

struct bad_case {
    const char *what;
    uint32_t cmd;
    bytes msg;
    uint32_t room;
};

std::vector<bad_case> bad_cases()
{
    std::vector<bad_case> v;
    bytes b;
    /* wrong tag on the fixed part */
    strc(b, WMI_TLV_TAG_PEER_CREATE_CMD, 24, 1);
    v.push_back({"wrong tag", WMI_VDEV_CREATE_CMDID, b, 0});
    /* structure longer than the stream */
    b.clear();
    hdr(b, WMI_TLV_TAG_PEER_CREATE_CMD, 16);
    run(b, 1, 12);
    v.push_back({"structure past the stream", WMI_PEER_CREATE_CMDID, b, 64});
    /* array longer than the stream */
    b.clear();
    strc(b, WMI_TLV_TAG_VDEV_CREATE_CMD, 24, 1);
    hdr(b, 18, 32);
    strc(b, WMI_TLV_TAG_VDEV_TXRX_STREAMS, 16, 0xA0);
    v.push_back({"array past the stream", WMI_VDEV_CREATE_CMDID, b, 64});
    /* a short fixed part with no room to pad it: the growth would pass
     * the receive buffer */
    b.clear();
    strc(b, WMI_TLV_TAG_VDEV_CREATE_CMD, 16, 1);
    v.push_back({"padding past the buffer", WMI_VDEV_CREATE_CMDID, b, 7});
    v.push_back({"padding, no room", WMI_VDEV_CREATE_CMDID, b, 0});
    /* smaller elements with no room to expand them */
    v.push_back({"expansion past the buffer", WMI_VDEV_START_REQUEST_CMDID, vdev_start(16, 2), 7});
    /* array of structures shorter than one element header */
    for (uint32_t n : {1u, 2u, 3u}) {
        b.clear();
        strc(b, WMI_TLV_TAG_VDEV_CREATE_CMD, 24, 1);
        hdr(b, 18, n);
        zeros(b, 4);
        v.push_back({"element header past the TLV", WMI_VDEV_CREATE_CMDID, b, 64});
    }
    /* first element claims more than the whole array */
    b.clear();
    strc(b, WMI_TLV_TAG_VDEV_CREATE_CMD, 24, 1);
    hdr(b, 18, 16);
    hdr(b, WMI_TLV_TAG_VDEV_TXRX_STREAMS, 0xFFFF);
    zeros(b, 12);
    v.push_back({"element larger than its array", WMI_VDEV_CREATE_CMDID, b, 64});
    /* elements of another size that do not tile the array */
    b.clear();
    strc(b, WMI_TLV_TAG_VDEV_CREATE_CMD, 24, 1);
    hdr(b, 18, 44);
    strc(b, WMI_TLV_TAG_VDEV_TXRX_STREAMS, 20, 0xA0);
    strc(b, WMI_TLV_TAG_VDEV_TXRX_STREAMS, 20, 0xB0);
    zeros(b, 4);
    v.push_back({"ragged array", WMI_VDEV_CREATE_CMDID, b, 64});
    /* fixed array of structures of the wrong size */
    b.clear();
    strc(b, WMI_TLV_TAG_VDEV_SET_WMM_CMD, 12, 1);
    hdr(b, 18, 84);
    for (int k = 0; k < 3; k++)
        strc(b, 0x50, 28, 0);
    v.push_back({"fixed struct array of 3 for 4", WMI_VDEV_SET_WMM_PARAMS_CMDID, b, 64});
    /* a variable field sent with a non-array tag */
    b.clear();
    strc(b, WMI_TLV_TAG_VDEV_CREATE_CMD, 24, 1);
    strc(b, WMI_TLV_TAG_VDEV_TXRX_STREAMS, 16, 0);
    v.push_back({"structure for an array", WMI_VDEV_CREATE_CMDID, b, 64});
    return v;
}

TEST_F(WmiTlv, BadHostStreamsFailWithOutNullAndNoWritePastTheBuffer)
{
    for (const auto &c : bad_cases()) {
        SCOPED_TRACE(c.what);
        parse_result r = parse(c.cmd, c.msg, c.room);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.out, nullptr);
        /* Refused growth moves nothing: the message and the room after it
         * are as they were. */
        if (std::string(c.what).find("past the buffer") != std::string::npos ||
            std::string(c.what).find("no room") != std::string::npos) {
            bytes want(c.msg);
            want.resize(c.msg.size() + c.room, 0xEE);
            EXPECT_EQ(r.buf, want);
        }
    }
}

TEST_F(WmiTlv, LengthAboveCapacityIsRefused)
{
    bytes in;
    strc(in, WMI_TLV_TAG_PEER_CREATE_CMD, 20, 0x01);
    wmi_parsed_ent *out = kUnwritten;
    int rc = 0;
    on_rt0([&] { rc = wmi_tlv_parse_cmd(in.data(), 20, 16, WMI_PEER_CREATE_CMDID, &out); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, nullptr);
}

/* ---- events --------------------------------------------------------------------- */

TEST_F(WmiTlv, EventCheckFollowsTheDefinition)
{
    struct row {
        const char *what;
        uint32_t id;
        bytes evt;
        int want;
    };
    bytes ok, shrt, dbg, dbg_odd;
    strc(ok, WMI_TLV_TAG_VDEV_START_RESP_EVT, 60, 0);
    strc(shrt, WMI_TLV_TAG_VDEV_START_RESP_EVT, 56, 0);
    hdr(dbg, WMI_TLV_TAG_DBGLOG_ARRAY, 8);
    zeros(dbg, 8);
    hdr(dbg_odd, WMI_TLV_TAG_DBGLOG_ARRAY, 6);
    zeros(dbg_odd, 8);
    bytes two(ok);
    two.insert(two.end(), ok.begin(), ok.end());
    /* Control-path statistics: the fixed part, then any arrays. */
    bytes cp, cp_arrays, cp_odd, cp_struct;
    strc(cp, 0x388, 16, 0);
    cp_arrays = cp;
    hdr(cp_arrays, WMI_TLV_TAG_ARRAY_STRUC, 8);
    zeros(cp_arrays, 8);
    hdr(cp_arrays, WMI_TLV_TAG_ARRAY_STRUC, 0);
    hdr(cp_arrays, WMI_TLV_TAG_ARRAY_UINT32, 4);
    zeros(cp_arrays, 4);
    cp_odd = cp;
    hdr(cp_odd, WMI_TLV_TAG_ARRAY_BYTE, 6);
    zeros(cp_odd, 8);
    cp_struct = cp;
    strc(cp_struct, 0x388, 16, 0);
    std::vector<row> rows = {
        {"good", WMI_VDEV_START_RESP_EVENTID, ok, 0},
        {"short structure", WMI_VDEV_START_RESP_EVENTID, shrt, 1},
        {"unknown event", 0x5002, ok, 1},
        {"TLV beyond the definition", WMI_VDEV_START_RESP_EVENTID, two, 1},
        {"byte array", WMI_DBGLOG_EVENTID, dbg, 0},
        {"length not a multiple of 4", WMI_DBGLOG_EVENTID, dbg_odd, 1},
        {"fixed part alone", 0x1600e, cp, 0},
        {"arrays of any tag after the fixed part", 0x1600e, cp_arrays, 0},
        {"an array after the fixed part not a whole number of words", 0x1600e, cp_odd, 1},
        {"a structure after the fixed part", 0x1600e, cp_struct, 1},
        {"3 bytes are not examined", WMI_VDEV_START_RESP_EVENTID, bytes{1, 2, 3}, 0},
        {"truncated TLV ends the check", WMI_VDEV_START_RESP_EVENTID, bytes(ok.begin(), ok.end() - 1), 0},
    };
    for (const auto &w : rows) {
        SCOPED_TRACE(w.what);
        bytes copy(w.evt);
        EXPECT_EQ(wmi_tlv_check_event(copy.data(), (uint32_t)copy.size(), w.id), w.want);
        EXPECT_EQ(copy, w.evt);
        EXPECT_NE(wmi_tlv_check_evt_desc, nullptr);
    }
}

TEST_F(WmiTlv, EventChecksOnTwoThreadsAtOnceKeepTheirOwnDefinitions)
{
    // The host-interface thread and a WLAN thread check their events at
    // the same time; a good event of each passes however the two overlap.
    bytes start, stats;
    strc(start, WMI_TLV_TAG_VDEV_START_RESP_EVT, 60, 0);
    strc(stats, 0x388, 16, 0);
    hdr(stats, WMI_TLV_TAG_ARRAY_STRUC, 8);
    zeros(stats, 8);
    hdr(stats, WMI_TLV_TAG_ARRAY_UINT32, 4);
    zeros(stats, 4);
    auto checks = [](const bytes &evt, uint32_t id, int *bad) {
        for (int i = 0; i < 20000; i++)
            *bad += wmi_tlv_check_event(evt.data(), (uint32_t)evt.size(), id);
    };
    int bad_start = 0, bad_stats = 0;
    std::thread other(checks, std::cref(stats), 0x1600eu, &bad_stats);
    checks(start, WMI_VDEV_START_RESP_EVENTID, &bad_start);
    other.join();
    EXPECT_EQ(bad_start, 0);
    EXPECT_EQ(bad_stats, 0);
}

}  // namespace
