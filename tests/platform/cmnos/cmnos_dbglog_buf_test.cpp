/*
 * Board-data address lookup over the record the board-data download keeps:
 * nothing before a download, a single image, the first present entry of a
 * container (laid out byte by byte here, as the host sends it), containers
 * whose tables point outside the bytes received, and the cache.  The
 * download runs through its real request handler; the answers it sends are
 * only recorded, as no service handle is registered.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/cmnos/cmnos_dbglog_buf.h"
#include "platform/cmnos/cmnos_dbglog_buf_testing.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_bdf_and_cal_testing.h"
#include "platform/service/zeph_platform.h"
#include "tests/platform/service/zeph_plat_test_util.h"

namespace {

constexpr uint32_t kCap = 8192;
// SetUp registers this buffer as the main slot's region, so a found image has an address of g_slot
// plus its offset. The largest file built here is 0x300 bytes, well under kCap.
alignas(32) uint8_t g_slot[kCap];

// Keeps just the low 32 bits, the width the lookup returns, so both sides of an address comparison
// have to be in this form.
uint32_t addr_of(const void *p) { return (uint32_t)(uintptr_t)p; }

// Writes v with the low byte first, whatever the byte order of the machine running the test: 0x100
// becomes 00 01 00 00.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    // Grows the buffer instead of writing past its end. container() depends on this when total is
    // smaller than the header, and cuts the excess off afterwards.
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

/* A container: header {table offset, count}, then entries {id, offset, size}. */
struct entry {
    uint32_t id, offset, size;
};
// The count written to the header is a separate argument, not entries.size(), so that a case can
// claim more entries than it lays out. Bytes not written stay 0x5A, so reading a wrong place gives
// a nonzero value.
std::vector<uint8_t> container(uint32_t tbl, const std::vector<entry> &entries, uint32_t total, uint32_t count)
{
    std::vector<uint8_t> b(total, 0x5A);
    put32(b, 0, tbl);
    put32(b, 4, count);
    for (size_t i = 0; i < entries.size(); i++) {
        // Entries lie 32 bytes apart although just their first 12 bytes are set. With tbl 16,
        // entry 0 is at 16 and entry 1 at 48.
        size_t e = tbl + i * 32;
        put32(b, e, entries[i].id);
        put32(b, e + 4, entries[i].offset);
        put32(b, e + 8, entries[i].size);
    }
    // put32 may have grown the buffer past total. With total 6, the count at offset 4 made it 8
    // bytes long, and this cut leaves a header that lacks its last two bytes.
    b.resize(total);
    return b;
}

class CmnosDbglogBuf : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_handle_ = g_zeph_plat_svc.handle;
        g_zeph_plat_svc.handle = 0;
        platform_bdf_cal_reset();
        memset(g_slot, 0, sizeof(g_slot));
        platform_bdf_slot_region_set(PLAT_BDF_SLOT_MAIN, addr_of(g_slot), kCap);
        // The lookup keeps its first answer even across a new download, so without this reset an
        // address found by one test would be returned in the next.
        cmnos_dbglog_buf_reset();
        wlfw_sent_clear();
    }
    void TearDown() override
    {
        platform_bdf_cal_reset();
        cmnos_dbglog_buf_reset();
        wlfw_sent_clear();
        g_zeph_plat_svc.handle = saved_handle_;
    }
    /* The whole file in one segment of download type 0 (slot 0). */
    void download(uint8_t kind, const std::vector<uint8_t> &bytes)
    {
        auto r = std::make_unique<wlfw_bdf_download_req_msg>();
        memset(r.get(), 0, sizeof(*r));
        r->file_id = kind;
        r->bdf_type_valid = 1;
        r->bdf_type = 0;
        r->seg_id_valid = 1;
        r->seg_id = 0;
        r->data_valid = 1;
        r->data_len = (uint32_t)bytes.size();
        // The bytes have to fit the message's data array, as no length is checked here.
        memcpy(r->data, bytes.data(), bytes.size());
        // Segment 0 is also marked as the last one, so a single request completes the download.
        r->end_valid = 1;
        r->end = 1;
        platform_proc_bdf_download_req(1, r.get());
        // A failed ASSERT returns from this helper alone, and the calling test goes on. It also
        // proves that every byte was taken before a test judges the lookup.
        ASSERT_EQ(platform_bdf_slot_get(PLAT_BDF_SLOT_MAIN)->received, bytes.size());
    }

    zeph_test::plat_ctx_guard ctx_guard_;
    zeph_csi_service_handle saved_handle_ = 0;
};

TEST_F(CmnosDbglogBuf, NothingBeforeADownloadCompletes)
{
    // Starting from a nonzero value shows that the call itself writes 0 when there is no image.
    uint32_t size = 99;
    EXPECT_EQ(platform_bdf_slot_get(PLAT_BDF_SLOT_MAIN)->svc_byte, 0xFF);
    EXPECT_EQ(cmnos_dbglog_buf_get(&size), 0u);
    EXPECT_EQ(size, 0u);
}

TEST_F(CmnosDbglogBuf, ASingleImageIsTheWholeDownload)
{
    download(CMNOS_BDF_KIND_SINGLE, std::vector<uint8_t>(300, 0x11));
    uint32_t size = 0;
    EXPECT_EQ(cmnos_dbglog_buf_get(&size), addr_of(g_slot));
    EXPECT_EQ(size, 300u);
    // The size pointer may be null, in which case just the address is returned.
    EXPECT_EQ(cmnos_dbglog_buf_get(nullptr), addr_of(g_slot));
}

// An offset of 0 can mean "no image" because a container's header occupies that place, so no valid
// entry starts there.
struct ContCase {
    const char *name;
    uint32_t tbl;
    std::vector<entry> entries;
    uint32_t count;
    uint32_t total;
    uint32_t want_off, want_size; /* want_off 0: no image */
};

class CmnosDbglogBufContainer : public CmnosDbglogBuf, public ::testing::WithParamInterface<ContCase> {};

TEST_P(CmnosDbglogBufContainer, FirstEntryWithAnIdInsideTheBytesReceived)
{
    const ContCase &c = GetParam();
    download(CMNOS_BDF_KIND_CONTAINER, container(c.tbl, c.entries, c.total, c.count));
    // The nonzero start value shows that size is cleared on a refusal as well as set on a find.
    uint32_t size = 77;
    uint32_t a = cmnos_dbglog_buf_get(&size);
    if (c.want_off == 0) {
        EXPECT_EQ(a, 0u) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
        return;
    }
    EXPECT_EQ(a, addr_of(g_slot) + c.want_off) << c.name;
    EXPECT_EQ(size, c.want_size) << c.name;
}

// The bounds cases sit on edges. A table at 0x2F0 needs 0x310 bytes of 0x300. A count of
// 0x10000000 times 32 is 0 in 32 bits, and 0xFFFFFF00 + 0x200 wraps to 0x100, so a check done in
// wrapping arithmetic would accept both. An image at 0x2E0 of 0x20 bytes ends exactly at 0x300 and
// is valid.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CmnosDbglogBufContainer,
    ::testing::Values(
        ContCase{"first present", 16, {{7, 0x100, 0x40}, {8, 0x200, 0x10}}, 2, 0x300, 0x100, 0x40},
        ContCase{"empty entry skipped", 16, {{0, 0x100, 0x40}, {9, 0x180, 0x20}}, 2, 0x300, 0x180, 0x20},
        ContCase{"no entry present", 16, {{0, 0x100, 0x40}, {0, 0x180, 0x20}}, 2, 0x300, 0, 0},
        ContCase{"no entries", 16, {}, 0, 0x300, 0, 0},
        ContCase{"table past the end", 0x2F0, {}, 1, 0x300, 0, 0},
        ContCase{"count past the end", 16, {{5, 0x100, 0x40}}, 0x10000000u, 0x300, 0, 0},
        ContCase{"image past the end", 16, {{5, 0x2F0, 0x20}}, 1, 0x300, 0, 0},
        ContCase{"image offset wraps", 16, {{5, 0xFFFFFF00u, 0x200}}, 1, 0x300, 0, 0},
        ContCase{"image ends at the end", 16, {{5, 0x2E0, 0x20}}, 1, 0x300, 0x2E0, 0x20},
        ContCase{"shorter than its header", 0, {}, 0, 6, 0, 0}),
    [](const ::testing::TestParamInfo<ContCase> &i) {
        // GoogleTest allows no spaces in parameter names, so "first present" is turned into
        // first_present.
        std::string n = i.param.name;
        for (char &ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST_F(CmnosDbglogBuf, TheFirstAnswerIsKeptAcrossANewDownload)
{
    download(CMNOS_BDF_KIND_CONTAINER, container(16, {{3, 0x80, 0x30}}, 0x200, 1));
    uint32_t size = 0;
    ASSERT_EQ(cmnos_dbglog_buf_get(&size), addr_of(g_slot) + 0x80);
    // The slot's bytes now describe an image at 0x100 of 0x10 bytes, yet the address and size
    // below are still those of the first container.
    download(CMNOS_BDF_KIND_CONTAINER, container(16, {{3, 0x100, 0x10}}, 0x200, 1));
    EXPECT_EQ(cmnos_dbglog_buf_get(&size), addr_of(g_slot) + 0x80);
    EXPECT_EQ(size, 0x30u);
}

TEST_F(CmnosDbglogBuf, AnUnknownKindHasNoImage)
{
    // The helper's own check confirms that the 64 bytes arrived, so the 0 below comes from the
    // kind and not from a missing download.
    download(2, std::vector<uint8_t>(64, 1));
    EXPECT_EQ(cmnos_dbglog_buf_get(nullptr), 0u);
}

}  // namespace
