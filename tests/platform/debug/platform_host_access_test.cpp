/*
 * Host register and memory access (requests 0x30 and 0x31) as the host
 * sends them: each request goes over the test wire into the firmware
 * service, and the answer is read back from the bytes the service sent.
 * Registers are the hardware model's; memory is a mapping the test makes
 * and names in a row of the memory-region table.  The accesses through
 * WLAN thread 1 run with a real cmnos thread 1 whose message 42 is the
 * access handler.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/debug/platform_host_access.h"
#include "platform/debug/platform_host_access_testing.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/service/zeph_plat_test_util.h"

namespace {

using zeph_test::g_wire;
using zeph_test::wlfw_wire;

constexpr uint32_t W = 0xE5000000u;
/* Memory the test maps: inside a window reserved at load, so free. */
constexpr uint32_t MEM = 0xA0058000u;
constexpr uint32_t MEM_SIZE = 0x1000u;

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(x >> (8 * i)));
}

uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

struct answer {
    bool got = false;
    uint16_t result = 0xFFFF, error = 0xFFFF;
    bool has_data = false;
    std::vector<uint8_t> data;
    uint32_t word(size_t i) const { return data.size() >= 4 * (i + 1) ? get32(&data[4 * i]) : 0xDEADDEADu; }
};

/* The last response on the wire, decoded: result TLV 0x02, data TLV 0x10. */
answer last_answer(uint16_t msg_id)
{
    answer a;
    if (g_wire.empty())
        return a;
    const std::vector<uint8_t> &b = g_wire.back().bytes;
    if (b.size() < 7 || b[0] != 2 || (b[3] | b[4] << 8) != msg_id)
        return a;
    size_t end = 7 + (size_t)(b[5] | b[6] << 8);
    if (end != b.size())
        return a;
    a.got = true;
    for (size_t p = 7; p + 3 <= end;) {
        uint8_t type = b[p];
        size_t len = b[p + 1] | b[p + 2] << 8;
        const uint8_t *v = &b[p + 3];
        if (p + 3 + len > end)
            return answer{};
        if (type == 0x02 && len == 4) {
            a.result = (uint16_t)(v[0] | v[1] << 8);
            a.error = (uint16_t)(v[2] | v[3] << 8);
        } else if (type == 0x10 && len >= 2) {
            size_t n = v[0] | v[1] << 8;
            a.has_data = true;
            a.data.assign(v + 2, v + 2 + (n <= len - 2 ? n : len - 2));
        }
        p += 3 + len;
    }
    return a;
}

answer read_req(uint32_t mem_type, uint32_t offset, uint32_t len)
{
    std::vector<uint8_t> t;
    t.insert(t.end(), {0x01, 4, 0});
    put32(t, offset);
    t.insert(t.end(), {0x02, 4, 0});
    put32(t, mem_type);
    t.insert(t.end(), {0x03, 4, 0});
    put32(t, len);
    g_wire.clear();
    wlfw_wire::request_from(1, ZEPH_WLFW_ATHDIAG_READ_V01, t);
    return last_answer(ZEPH_WLFW_ATHDIAG_READ_V01);
}

answer write_req(uint32_t mem_type, uint32_t offset, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> t;
    t.insert(t.end(), {0x01, 4, 0});
    put32(t, offset);
    t.insert(t.end(), {0x02, 4, 0});
    put32(t, mem_type);
    uint16_t tlv_len = (uint16_t)(2 + data.size());
    t.insert(t.end(), {0x03, (uint8_t)tlv_len, (uint8_t)(tlv_len >> 8), (uint8_t)data.size(),
                       (uint8_t)(data.size() >> 8)});
    t.insert(t.end(), data.begin(), data.end());
    g_wire.clear();
    wlfw_wire::request_from(1, ZEPH_WLFW_ATHDIAG_WRITE_V01, t);
    return last_answer(ZEPH_WLFW_ATHDIAG_WRITE_V01);
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws)
{
    std::vector<uint8_t> v;
    for (uint32_t w : ws)
        put32(v, w);
    return v;
}

/* The service on the wire with one registered client, the hardware model
 * reset, the test's memory mapped and named in region row 8, the register
 * rows set as the platform sets them. */
class HostAccessEnv {
public:
    void up()
    {
        memcpy(saved_rows_, mem_region_tbl, sizeof(saved_rows_));
        for (uint32_t i = 0; i < MEM_REGION_TBL_ROWS; i++)
            platform_mem_region_row_set(i, mem_region{});
        plat_breldiag_reset();
        plat_ctx.whitelist_enabled = 0;
        plat_ctx.host_access_via_thread1 = 1;
        hw_model::reset();
        ASSERT_EQ(kora_mem_mapping_create(MEM, MEM, MEM_SIZE, KORA_MEM_READ | KORA_MEM_WRITE), KORA_EOK);
        mapped_ = true;
        memset(reinterpret_cast<void *>((uintptr_t)MEM), 0, MEM_SIZE);
        platform_mem_region_set(MEM_REGION_HWIO, 0, 0);
        platform_mem_region_set(MEM_REGION_SLOT8, MEM, MEM_SIZE);
        wire_ = std::make_unique<wlfw_wire>();
        ASSERT_TRUE(wire_->ok());
        wlfw_wire::register_from(1, wlfw_wire::all_enables());
        ASSERT_EQ(g_zeph_plat_client_count, 1);
    }
    void down()
    {
        wire_.reset();
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        if (mapped_)
            kora_mem_mapping_delete(MEM, MEM_SIZE);
        mapped_ = false;
        for (uint32_t i = 0; i < MEM_REGION_TBL_ROWS; i++)
            platform_mem_region_row_set(i, saved_rows_[i]);
        plat_breldiag_reset();
        hw_model::reset();
    }

private:
    zeph_test::plat_ctx_guard ctx_guard_;
    std::unique_ptr<wlfw_wire> wire_;
    mem_region saved_rows_[MEM_REGION_TBL_ROWS];
    bool mapped_ = false;
};

class HostAccess : public ::testing::Test {
protected:
    void SetUp() override { env_.up(); }
    void TearDown() override { env_.down(); }
    HostAccessEnv env_;
};

/* ---- reads ---------------------------------------------------------------------------- */

struct read_case {
    const char *name;
    uint32_t mem_type, offset, len;
    uint16_t error;                   /* 0: answered with data */
    std::vector<uint32_t> want;       /* the words read */
};

class HostAccessRead : public HostAccess, public ::testing::WithParamInterface<read_case> {};

TEST_P(HostAccessRead, AnswersAsTheTableSays)
{
    const read_case &c = GetParam();
    hw_model::poke(W + 0xB60220u, 0x11223344u);
    hw_model::poke(W + 0xB60224u, 0x55667788u);
    hw_model::poke(W + 0xFFFFFCu, 0xCAFEF00Du);
    hw_model::poke(W + 0x1000000u, 0x0BADBEEFu);
    uint32_t *mem = reinterpret_cast<uint32_t *>((uintptr_t)MEM);
    mem[0] = 0xA0A0A0A0u;
    mem[1] = 0xB1B1B1B1u;
    mem[MEM_SIZE / 4 - 1] = 0xC2C2C2C2u;

    answer a = read_req(c.mem_type, c.offset, c.len);
    ASSERT_TRUE(a.got) << "one response to the request";
    if (c.error != 0) {
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.error, c.error);
        EXPECT_FALSE(a.has_data && !a.data.empty());
        return;
    }
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.error, 0);
    ASSERT_TRUE(a.has_data);
    ASSERT_EQ(a.data.size(), 4 * c.want.size());
    for (size_t i = 0; i < c.want.size(); i++)
        EXPECT_EQ(a.word(i), c.want[i]) << "word " << i;
}

const read_case k_reads[] = {
    {"too_long", 5, 0xB60220, 6145, PLAT_BRELDIAG_ERR_TOO_LONG, {}},
    {"empty", 5, 0xB60220, 0, PLAT_BRELDIAG_ERR_EMPTY, {}},
    {"unaligned_offset", 5, 2, 4, PLAT_BRELDIAG_ERR_ALIGN, {}},
    {"region_count_any_offset", 0x44, 0x12345679u & ~3u, 8, 0, {17}},
    {"region_count_short_length", 0x44, 0, 1, 0, {17}},
    {"register_offset", 5, 0xB60220, 8, 0, {0x11223344u, 0x55667788u}},
    {"register_type_63", 63, 0xB60220, 4, 0, {0x11223344u}},
    {"register_short_length_reads_a_word", 0, 0xB60220, 3, 0, {0x11223344u}},
    {"register_last_word_of_the_offset_mask", 1, 0xFFFFFC, 4, 0, {0xCAFEF00Du}},
    {"register_offset_past_the_mask", 1, 0x1000000, 4, PLAT_BRELDIAG_ERR_ALIGN, {}},
    {"register_offset_far_outside", 1, 0x80B60220u, 4, PLAT_BRELDIAG_ERR_ALIGN, {}},
    {"address_in_the_window", 64, W + 0xB60224u, 4, 0, {0x55667788u}},
    {"address_in_the_window_past_the_mask", 64, W + 0x1000000u, 4, 0, {0x0BADBEEFu}},
    {"address_in_mapped_row", 0x80, MEM, 8, 0, {0xA0A0A0A0u, 0xB1B1B1B1u}},
    {"address_at_the_end_of_the_row", 0x80, MEM + MEM_SIZE - 4, 4, 0, {0xC2C2C2C2u}},
    {"address_across_the_end_of_the_row", 0x80, MEM + MEM_SIZE - 4, 8, PLAT_BRELDIAG_ERR_ALIGN, {}},
    {"address_in_no_row", 0x80, 0x1000, 4, PLAT_BRELDIAG_ERR_ALIGN, {}},
    {"address_zero", 0x80, 0, 4, PLAT_BRELDIAG_ERR_ALIGN, {}},
    {"address_in_the_register_row_past_the_window", 0x80, 0xE6200000u, 4, PLAT_BRELDIAG_ERR_ALIGN, {}},
    {"address_wrapping", 0x80, 0xFFFFFFFCu, 8, PLAT_BRELDIAG_ERR_ALIGN, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostAccessRead, ::testing::ValuesIn(k_reads),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(HostAccess, RegionTableReadGivesEachRowsFirstWordUpToSeventeen)
{
    answer a = read_req(PLAT_BRELDIAG_MEM_TYPE_REGION_TABLE, 0, 4 * 20);
    ASSERT_TRUE(a.got);
    ASSERT_EQ(a.data.size(), 4u * MEM_REGION_TBL_ROWS);
    for (uint32_t i = 0; i < MEM_REGION_TBL_ROWS; i++)
        EXPECT_EQ(a.word(i), mem_region_tbl[i].vaddr) << "row " << i;
    EXPECT_EQ(a.word(MEM_REGION_HWIO), W);
    EXPECT_EQ(a.word(MEM_REGION_SLOT8), MEM);
}

TEST_F(HostAccess, ReadLogsTheRequest)
{
    uint32_t mark = zeph_test::log_mark();
    read_req(7, 0xB60220, 4);
    auto l = zeph_test::logs_since(mark, "ZEPH Platform: Breldiag read REQ received");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0xB60220, 7, 4}));
}

/* ---- writes ---------------------------------------------------------------------------- */

TEST_F(HostAccess, WriteToARegisterOffsetGoesThroughTheRegisterModel)
{
    hw_model::write_log_clear();
    answer a = write_req(5, 0xB61004, words({0x01020304u, 0x05060708u}));
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(hw_model::write_log(),
              (std::vector<hw_model::hw_write>{{W + 0xB61004u, 0x01020304u}, {W + 0xB61008u, 0x05060708u}}));
}

TEST_F(HostAccess, WriteToAWhitelistedRowChangesOnlyThoseWords)
{
    answer a = write_req(0x80, MEM + 8, words({0x11111111u, 0x22222222u}));
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.result, 0);
    const uint32_t *mem = reinterpret_cast<const uint32_t *>((uintptr_t)MEM);
    EXPECT_EQ(mem[1], 0u);
    EXPECT_EQ(mem[2], 0x11111111u);
    EXPECT_EQ(mem[3], 0x22222222u);
    EXPECT_EQ(mem[4], 0u);
}

struct bad_write {
    const char *name;
    uint32_t mem_type, offset;
    uint32_t len;
    uint16_t error;
};

class HostAccessBadWrite : public HostAccess, public ::testing::WithParamInterface<bad_write> {};

TEST_P(HostAccessBadWrite, IsRefusedAndWritesNothing)
{
    const bad_write &c = GetParam();
    hw_model::write_log_clear();
    std::vector<uint8_t> data(c.len, 0x5A);
    answer a = write_req(c.mem_type, c.offset, data);
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.error, c.error);
    EXPECT_TRUE(hw_model::write_log().empty());
    const uint32_t *mem = reinterpret_cast<const uint32_t *>((uintptr_t)MEM);
    for (uint32_t i = 0; i < MEM_SIZE / 4; i++)
        ASSERT_EQ(mem[i], 0u);
}

const bad_write k_bad_writes[] = {
    {"empty", 5, 0xB61004, 0, PLAT_BRELDIAG_ERR_EMPTY},
    {"unaligned", 5, 0xB61006, 4, PLAT_BRELDIAG_ERR_ALIGN},
    {"register_offset_past_the_mask", 5, 0x1000000, 4, PLAT_BRELDIAG_ERR_ALIGN},
    {"address_in_no_row", 0x80, 0x2000, 4, PLAT_BRELDIAG_ERR_ALIGN},
    {"address_across_the_end_of_the_row", 0x80, MEM + MEM_SIZE - 4, 8, PLAT_BRELDIAG_ERR_ALIGN},
    {"address_zero", 0x80, 0, 4, PLAT_BRELDIAG_ERR_ALIGN},
    {"address_in_the_register_row_past_the_window", 0x80, 0xE7000000u, 4, PLAT_BRELDIAG_ERR_ALIGN},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostAccessBadWrite, ::testing::ValuesIn(k_bad_writes),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(HostAccess, WriteShorterThanAWordIsAnsweredButWritesNothing)
{
    hw_model::write_log_clear();
    answer a = write_req(5, 0xB61004, {1, 2, 3});
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.result, 0);
    EXPECT_TRUE(hw_model::write_log().empty());
}

/* ---- the whitelist --------------------------------------------------------------------- */

TEST_F(HostAccess, RowsSetAfterTheFirstAccessAreTakenIn)
{
    mem_region half = mem_region_tbl[MEM_REGION_SLOT8];
    half.size = MEM_SIZE / 2;
    platform_mem_region_row_set(MEM_REGION_SLOT8, half);
    ASSERT_EQ(read_req(0x80, MEM, 4).error, 0);
    ASSERT_EQ(read_req(0x80, MEM + MEM_SIZE / 2, 4).error, PLAT_BRELDIAG_ERR_ALIGN);
    /* A row the platform sets later (as when the host gives its memory). */
    platform_mem_region_set(MEM_REGION_EDPD, MEM + MEM_SIZE / 2, MEM_SIZE / 2);
    EXPECT_EQ(read_req(0x80, MEM + MEM_SIZE / 2, 4).error, 0);
}

TEST_F(HostAccess, SeventeenthRangeFindsTheListFullAndIsRefused)
{
    for (uint32_t i = 0; i < MEM_REGION_TBL_ROWS; i++)
        platform_mem_region_row_set(i, mem_region{.vaddr = MEM + 0x100 * i, .size = 0x100});
    plat_breldiag_reset();
    uint32_t mark = zeph_test::log_mark();
    EXPECT_TRUE(plat_breldiag_white_list_check(MEM, 4));
    EXPECT_FALSE(zeph_test::logs_since(mark, "plat_breldiag_white_list_add: only support limited security area")
                     .empty());
    EXPECT_TRUE(plat_breldiag_white_list_check(MEM + 0x100 * 15, 0x100));
    EXPECT_FALSE(plat_breldiag_white_list_check(MEM + 0x100 * 16, 4));
    EXPECT_EQ(read_req(0x80, MEM + 0x100 * 16, 4).error, PLAT_BRELDIAG_ERR_ALIGN);
    EXPECT_FALSE(plat_breldiag_white_list_add(0, 0)) << "an empty range takes no entry";
}

TEST_F(HostAccess, MissingRequestAnswers48)
{
    /* Called as the dispatcher would, with no transaction: only recorded. */
    zeph_csi_service_handle h = g_zeph_plat_svc.handle;
    g_zeph_plat_svc.handle = 0;
    EXPECT_EQ(plat_breldiag_read_req(0, nullptr), 0);
    uint32_t rlen = 0;
    wlfw_resp_result rr;
    memcpy(&rr, wlfw_last_resp(&rlen), sizeof(rr));
    EXPECT_EQ(rr.error, PLAT_BRELDIAG_ERR_MISSING);
    EXPECT_EQ(plat_breldiag_write_req(0, nullptr), 0);
    g_zeph_plat_svc.handle = h;
    uint32_t len = 0;
    const uint8_t *b = wlfw_last_resp(&len);
    ASSERT_GE(len, sizeof(wlfw_resp_result));
    wlfw_resp_result r;
    memcpy(&r, b, sizeof(r));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.error, PLAT_BRELDIAG_ERR_MISSING);
}

/* ---- through WLAN thread 1 --------------------------------------------------------------- */

constexpr uint32_t PROBE = W + 0xABC000u;
std::vector<uint32_t> g_probe_threads;

uint32_t current_thread_id()
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    return me != nullptr ? me->thread_id : 0xFFu;
}

bool probe_read(uint32_t addr, uint32_t *value, void *)
{
    g_probe_threads.push_back(current_thread_id());
    *value = addr ^ 0x5A5A5A5Au;
    return true;
}

bool probe_write(uint32_t, uint32_t, void *)
{
    g_probe_threads.push_back(current_thread_id());
    return false;
}

class HostAccessThread1 : public thr_test::Threads {
protected:
    void SetUp() override
    {
        thr_test::Threads::SetUp();
        env_.up();
        g_probe_threads.clear();
        ASSERT_TRUE(hw_model::add_block({"probe", PROBE, 16, probe_read, probe_write, nullptr}));
    }
    void TearDown() override
    {
        hw_model::remove_block(PROBE);
        env_.down();
        thr_test::Threads::TearDown();
    }
    void start_thread1()
    {
        def(PLAT_BRELDIAG_THREAD_ID, "WLAN RT0");
        start();
        cmnos_thread_msg_handler_set(PLAT_BRELDIAG_MSG_ID, plat_breldiag_msg_handler, nullptr);
    }
    HostAccessEnv env_;
};

TEST_F(HostAccessThread1, RegisterReadRunsOnThreadOneAndTheAnswerCarriesIt)
{
    start_thread1();
    uint32_t mark = zeph_test::log_mark();
    answer a = read_req(3, 0xABC004, 8);
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.word(0), (PROBE + 4) ^ 0x5A5A5A5Au);
    EXPECT_EQ(a.word(1), (PROBE + 8) ^ 0x5A5A5A5Au);
    EXPECT_EQ(g_probe_threads, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(zeph_test::logs_since(mark, "plat_breldiag_proc_read_req: Sending msg to RT thread").size(), 1u);
}

TEST_F(HostAccessThread1, WriteRunsOnThreadOne)
{
    start_thread1();
    answer a = write_req(3, 0xABC000, words({7}));
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(g_probe_threads, (std::vector<uint32_t>{1}));
}

TEST_F(HostAccessThread1, WithoutThreadOneTheAccessRunsInPlace)
{
    answer a = read_req(3, 0xABC000, 4);
    ASSERT_TRUE(a.got);
    EXPECT_EQ(a.word(0), PROBE ^ 0x5A5A5A5Au);
    EXPECT_EQ(g_probe_threads, (std::vector<uint32_t>{0xFFu}));
}

}  // namespace
