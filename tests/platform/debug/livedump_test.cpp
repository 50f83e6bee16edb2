/*
 * Live dump: the command table, the file layout byte for byte, a reader
 * that resumes where a small buffer stopped it, the range checks against
 * the radio window and the region table, and the file going to the host
 * through the firmware service.
 */
#include "platform/debug/livedump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "platform/mem/platform_allocram.h"
#include "platform/service/wlfw_service_v01.h"
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_plat_handlers_testing.h"
#include "platform/service/zeph_platform.h"
#include "tests/platform/service/zeph_plat_test_util.h"

namespace {

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> v;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            v.push_back((uint8_t)(w >> (8 * i)));
    return v;
}

alignas(64) uint8_t g_mem[0x1000];

class LiveDump : public ::testing::Test {
protected:
    mem_region saved_{};

    void SetUp() override
    {
        hw_model::reset();
        livedump_reset();
        st()->regs.seq = st()->segs.seq = 0;
        wlfw_file_xfer_reset();
        wlfw_sent_clear();
        saved_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_row_set(MEM_REGION_SLOT8,
                                    mem_region{.vaddr = (uint32_t)(uintptr_t)g_mem, .size = sizeof(g_mem)});
        for (uint32_t i = 0; i < sizeof(g_mem); i++)
            g_mem[i] = (uint8_t)i;
    }
    void TearDown() override
    {
        /* The clients a test registered over the wire go with it. */
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_);
        livedump_reset();
        wlfw_file_xfer_reset();
        wlfw_sent_clear();
    }
    static void cmd(std::initializer_list<uint32_t> words, uint32_t pdev = 0)
    {
        std::vector<uint32_t> w(words);
        livedump_cmd(pdev, (uint32_t)w.size(), w.data());
    }
    static std::vector<uint8_t> read_all(uint32_t cap, uint32_t *calls = nullptr)
    {
        std::vector<uint8_t> out, buf(cap);
        for (uint32_t n = 1; n < 10000; n++) {
            uint32_t len = 0;
            uint32_t more = livedump_read(buf.data(), &len, cap);
            out.insert(out.end(), buf.begin(), buf.begin() + len);
            if (more == 0) {
                if (calls)
                    *calls = n;
                break;
            }
        }
        return out;
    }
    static livedump_state *st() { return livedump_state_get(); }
};

TEST_F(LiveDump, RegisterPartGoldenBytes)
{
    hw_model::poke(0xE5000100, 0xA0A0A0A0);
    hw_model::poke(0xE5000104, 0xA1A1A1A1);
    hw_model::poke(0xE5000200, 0xB0B0B0B0);
    cmd({0, 1, 0x100, 8});
    cmd({0, 0x101, 0x200, 6}); /* low byte 1; a 6-byte range is one word */
    ASSERT_EQ(st()->regs.n, 2u);
    EXPECT_EQ(st()->regs.ent[1].len, 1u);
    cmd({0, 4});
    EXPECT_EQ(st()->regs.total, 16u + 16u + 12u);
    EXPECT_EQ(st()->mode, LIVEDUMP_MODE_PLAIN);

    uint8_t small[15];
    uint32_t len = 99;
    EXPECT_EQ(livedump_read(small, &len, sizeof(small)), 1u) << "smaller than a header";
    EXPECT_EQ(len, 0u);

    uint32_t ms = st()->regs.start_ms;
    std::vector<uint8_t> want = le_words({0 | (2u << 16), 1, ms, 44, 0x100, 2, 0xA0A0A0A0, 0xA1A1A1A1, 0x200, 1,
                                          0xB0B0B0B0});
    EXPECT_EQ(read_all(1000), want);
    EXPECT_EQ(st()->regs.active, 0u);
    EXPECT_EQ(st()->regs.seq, 1u) << "streamed completely";

    /* The next dump of the same list carries sequence 1. */
    cmd({0, 4});
    std::vector<uint8_t> again = read_all(1000);
    ASSERT_GE(again.size(), 4u);
    EXPECT_EQ(le32(again.data()), 1u | (2u << 16));
}

TEST_F(LiveDump, SmallBuffersResumeWhereTheyStopped)
{
    cmd({0, 1, 0x100, 40});
    cmd({0, 2, (uint32_t)(uintptr_t)g_mem + 3, 6});
    cmd({0, 4});
    uint32_t total = st()->regs.total + st()->segs.total;
    std::vector<uint8_t> whole = read_all(4096);
    ASSERT_EQ(whole.size(), total);
    livedump_reset();
    st()->regs.seq = st()->segs.seq = 0;
    cmd({0, 1, 0x100, 40});
    cmd({0, 2, (uint32_t)(uintptr_t)g_mem + 3, 6});
    cmd({0, 4});
    uint32_t calls = 0;
    std::vector<uint8_t> pieces = read_all(17, &calls);
    EXPECT_GT(calls, 4u);
    /* Only the start times differ between the two runs. */
    for (size_t at : {size_t(8), size_t(16 + 8 + 40 + 8)})
        for (size_t i = 0; i < 4; i++)
            pieces[at + i] = whole[at + i];
    EXPECT_EQ(pieces, whole);
}

TEST_F(LiveDump, SegmentPartPadsToWords)
{
    uint32_t a = (uint32_t)(uintptr_t)g_mem + 0x10;
    cmd({0, 2, a, 6});
    cmd({0, 4});
    EXPECT_EQ(st()->segs.total, 16u + 8u + 8u);
    uint32_t ms = st()->segs.start_ms;
    std::vector<uint8_t> want = le_words({0 | (1u << 16), 2, ms, 32, a, 8});
    for (uint8_t b : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0, 0})
        want.push_back(b);
    EXPECT_EQ(read_all(100), want);
}

TEST_F(LiveDump, RangesOutsideTheWindowOrTheRegionTableAreDropped)
{
    uint32_t a = (uint32_t)(uintptr_t)g_mem;
    struct {
        std::vector<uint32_t> words;
    } cases[] = {
        {{0, 1, 0x10FFFFC, 8}},          /* runs past the window */
        {{0, 1, 0xFFFFFFFC, 8}},         /* wraps */
        {{0, 1, 0x100, 2}},              /* no whole word */
        {{0, 2, a + 0xFF0, 0x20}},       /* runs past the row */
        {{0, 2, 0x1000, 4}},             /* in no row */
        {{0, 2, a, 0}},
        {{0, 2, 0xFFFFFFF0, 0x20}},
        {{0, 2, 0xE6200000, 4}},         /* register row past the window */
        {{0, 2, 0xE60FFFFC, 8}},         /* leaves the window */
        {{0, 1, 0x100}},                 /* too few words */
        {{0, 2, a}},
        {{0, 9, a, 4}},                  /* unknown sub-command */
    };
    for (auto &c : cases)
        livedump_cmd(0, (uint32_t)c.words.size(), c.words.data());
    EXPECT_EQ(st()->regs.n, 0u);
    EXPECT_EQ(st()->segs.n, 0u);
    EXPECT_EQ(livedump_start(), -1) << "both lists empty: nothing sent";
    for (uint32_t i = 0; i < wlfw_sent_count(); i++)
        EXPECT_NE(wlfw_sent_get(i)->msg_id, (uint32_t)ZEPH_WLFW_FILE_SAVE_IND_V01);
    /* A segment inside the radio window is read through the accessors. */
    hw_model::poke(0xE5000400, 0x44332211);
    cmd({0, 2, 0xE5000401, 2});
    ASSERT_EQ(st()->segs.n, 1u);
    cmd({0, 4});
    std::vector<uint8_t> got = read_all(100);
    ASSERT_EQ(got.size(), 28u);
    EXPECT_EQ(got[24], 0x22);
    EXPECT_EQ(got[25], 0x33);
}

TEST_F(LiveDump, ListHoldsThirtyTwoAndStreamingListsRefuseAdditions)
{
    for (uint32_t i = 0; i < 40; i++)
        cmd({0, 1, 0x100 + 4 * i, 4});
    EXPECT_EQ(st()->regs.n, 32u);
    cmd({0, 3});
    EXPECT_EQ(st()->regs.n, 0u);
    cmd({0, 1, 0x100, 4});
    cmd({0, 4});
    cmd({0, 1, 0x200, 4});
    EXPECT_EQ(st()->regs.n, 1u) << "the list streams";
}

TEST_F(LiveDump, ObjectDumpWithUnknownIdsStaysIdle)
{
    cmd({0, 5, 0x05000002, 0x02000001, 0x01000003});
    EXPECT_EQ(st()->mode, LIVEDUMP_MODE_OBJECT);
    EXPECT_EQ(st()->segs.n, 0u);
    EXPECT_EQ(st()->segs.active, 0u);
    std::vector<uint32_t> many(13, 0x05000001);
    many[1] = 5;
    livedump_cmd(0, 13, many.data()); /* more than 12 words */
    EXPECT_EQ(st()->segs.n, 0u);
}

TEST_F(LiveDump, FileGoesToTheHostAsLivedumpBin)
{
    zeph_test::plat_ctx_guard guard;
    zeph_test::wlfw_wire wire;
    ASSERT_TRUE(wire.ok());
    zeph_test::wlfw_wire::register_from(7, zeph_test::wlfw_wire::all_enables());
    zeph_test::g_wire.clear();
    hw_model::poke(0xE5000100, 0x01020304);
    cmd({0, 1, 0x100, 4});
    EXPECT_EQ(livedump_start(), 0);
    ASSERT_FALSE(zeph_test::g_wire.empty());
    const std::vector<uint8_t> &ind = zeph_test::g_wire.back().bytes;
    ASSERT_GE(ind.size(), 7u);
    EXPECT_EQ(ind[3] | ind[4] << 8, ZEPH_WLFW_FILE_SAVE_IND_V01);
    /* TLVs 0x01 source 1, 0x02 total size 28, 0x11 the name. */
    std::vector<uint8_t> tlvs(ind.begin() + 7, ind.end());
    std::vector<uint8_t> src = {0x01, 4, 0, 1, 0, 0, 0}, size = {0x02, 4, 0, 28, 0, 0, 0};
    EXPECT_NE(std::search(tlvs.begin(), tlvs.end(), src.begin(), src.end()), tlvs.end());
    EXPECT_NE(std::search(tlvs.begin(), tlvs.end(), size.begin(), size.end()), tlvs.end());
    std::string name = "livedump.bin";
    EXPECT_NE(std::search(tlvs.begin(), tlvs.end(), name.begin(), name.end()), tlvs.end());

    zeph_test::g_wire.clear();
    zeph_test::wlfw_wire::request_from(7, ZEPH_WLFW_FILE_DATA_V01, {0x01, 4, 0, 0, 0, 0, 0});
    ASSERT_FALSE(zeph_test::g_wire.empty());
    const std::vector<uint8_t> &resp = zeph_test::g_wire.back().bytes;
    std::vector<uint8_t> word = {0x04, 0x03, 0x02, 0x01};
    EXPECT_NE(std::search(resp.begin(), resp.end(), word.begin(), word.end()), resp.end());
    EXPECT_EQ(g_zeph_plat_svc.file.active, 0u) << "one segment held the whole file";
    EXPECT_EQ(st()->regs.seq, 1u);
}

}  // namespace
