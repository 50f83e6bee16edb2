// Host register and memory access seen from the host, two processes: once
// WLAN is up (the WLAN threads run, so accesses go through WLAN thread 1)
// the host reads the registers the platform's hardware initialisation set
// at start, writes a register and reads it back, gets the region count,
// and is refused a register offset outside the window and an address in no
// region.  Then WLAN goes down.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/ext/regs.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"
#include "platform/debug/platform_host_access.h"
#include "platform/mem/platform_allocram.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;

struct read_result {
    bool ok = false;
    uint16_t error = 0xFFFF;
    std::vector<uint32_t> words;
};

read_result host_read(host::wlfw_host &fw, uint32_t mem_type, uint32_t offset, uint32_t len)
{
    static wlfw_athdiag_read_req_msg req;
    req = {offset, mem_type, len};
    host::wlfw_reply r = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &req, sizeof req);
    read_result out;
    if (!r.answered || !r.has_result)
        return out;
    out.error = r.error;
    static wlfw_athdiag_read_resp_msg resp;
    resp = {};
    if (fw.decode(r.msg, &resp, sizeof resp) != 0)
        return out;
    out.ok = r.result == 0;
    for (uint32_t i = 0; resp.data_valid && i + 4 <= resp.data_len; i += 4) {
        uint32_t w;
        memcpy(&w, resp.data + i, 4);
        out.words.push_back(w);
    }
    return out;
}

host::wlfw_reply host_write(host::wlfw_host &fw, uint32_t mem_type, uint32_t offset, uint32_t value)
{
    static wlfw_athdiag_write_req_msg req;
    req = {};
    req.offset = offset;
    req.mem_type = mem_type;
    req.data_len = 4;
    memcpy(req.data, &value, 4);
    return fw.request(ZEPH_WLFW_ATHDIAG_WRITE_V01, &req, sizeof req);
}

struct seen {
    std::string failure;
    read_result init_values, readback, count, past_window, no_region;
    bool write_ok = false, down = false;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs))
        return;
    host::wlfw_host &fw = h.fw;
    s.init_values = host_read(fw, 0, 0xBBF000, 12);
    s.write_ok = host_write(fw, 0, 0xB61004, 0x12345678).ok();
    s.readback = host_read(fw, 0, 0xB61004, 4);
    s.count = host_read(fw, 0x44, 0, 4);
    s.past_window = host_read(fw, 0, 0x1000000, 4);
    s.no_region = host_read(fw, 0x80, 0x1000, 4);
    s.down = fw.mode(4).ok();
}

TEST(HostAccessE2E, ReadsAndWritesRegistersAndRefusesWhatIsOutside)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_EQ(s.failure, "") << run.log;
    EXPECT_EQ(run.code, 0) << run.log;

    EXPECT_TRUE(s.init_values.ok) << run.log;
    EXPECT_EQ(s.init_values.words, (std::vector<uint32_t>{0x21F48, 0x438300, 0})) << "the start values are in";
    EXPECT_TRUE(s.write_ok);
    EXPECT_EQ(s.readback.words, (std::vector<uint32_t>{0x12345678}));
    EXPECT_EQ(s.count.words, (std::vector<uint32_t>{17}));
    EXPECT_FALSE(s.past_window.ok);
    EXPECT_EQ(s.past_window.error, 1);
    EXPECT_FALSE(s.no_region.ok);
    EXPECT_EQ(s.no_region.error, 1);
    EXPECT_TRUE(s.down);
}

}  // namespace

namespace {

// The attached radio's register space through the same requests: the host
// names a register by its offset or by the integrated build's fixed
// address and reaches the chip at its run-time base; a length past the
// service's limit, an unaligned address, a register past the chip's space
// and an address 256 MB on are refused, and the chip sees no access outside
// its space.
struct seen_ext {
    std::string failure;
    bool write_ok = false, down = false;
    read_result by_offset, by_fixed, last_word, too_long, unaligned, past_space, far_off, regions;
};

void converse_ext(hostlink::peer &link, seen_ext &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs, nullptr, host::WLFW_INSTANCE_EXT_A))
        return;
    host::wlfw_host &fw = h.fw;
    s.write_ok = host_write(fw, 0, 0xB61004, 0x12345678).ok();
    s.by_offset = host_read(fw, 0, 0xB61004, 4);
    s.by_fixed = host_read(fw, 0, 0xE5B61004u, 4);
    s.last_word = host_read(fw, 0, EXT_REG_SPACE_SIZE - 4, 4);
    s.too_long = host_read(fw, 0, 0xB61004, WLFW_MAX_DATA_SIZE + 4);
    s.unaligned = host_read(fw, 0, 0xB61006, 4);
    s.past_space = host_read(fw, 0, EXT_REG_SPACE_SIZE, 4);
    s.far_off = host_read(fw, 0, 0x0FFFFFF0u, 4);
    s.regions = host_read(fw, PLAT_BRELDIAG_MEM_TYPE_REGION_TABLE, 0, 4 * MEM_REGION_TBL_ROWS);
    s.down = fw.mode(4).ok();
}

}  // namespace

TEST(HostAccessE2E, TheAttachedRadiosRegisterSpaceIsReachedAtItsBaseAndBounded)
{
    seen_ext s;
    e2e::image_run run;
    /* The chip where the test puts it, its bus address above it. */
    constexpr uint32_t k_v = 0x50000000u;
    e2e::run_image(WLANFW_EXT_A_PATH,
                   [&s](hostlink::peer &link) { converse_ext(link, s); },
                   run,
                   {{"WLANFW_EXT_V", std::to_string(k_v)}, {"WLANFW_EXT_P", "0x70000000"}});
    ASSERT_EQ(s.failure, "") << run.log;
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(s.write_ok) << run.log;
    EXPECT_EQ(s.by_offset.words, (std::vector<uint32_t>{0x12345678}));
    EXPECT_EQ(s.by_fixed.words, (std::vector<uint32_t>{0x12345678}));
    EXPECT_TRUE(s.last_word.ok);
    for (const read_result *r : {&s.too_long, &s.unaligned, &s.past_space, &s.far_off}) {
        EXPECT_FALSE(r->ok);
        EXPECT_NE(r->error, 0);
        EXPECT_TRUE(r->words.empty());
    }
    /* The register rows of the region table follow the base. */
    ASSERT_EQ(s.regions.words.size(), size_t{MEM_REGION_TBL_ROWS});
    EXPECT_EQ(s.regions.words[MEM_REGION_HWIO], k_v);
    EXPECT_EQ(s.regions.words[MEM_REGION_PHY_HW], k_v + EXT_PHY_HW_OFS);
    EXPECT_EQ(s.regions.words[MEM_REGION_CMEM], k_v + EXT_CMEM_OFS);
    EXPECT_EQ(s.regions.words[MEM_REGION_TRAM], k_v + EXT_TRAM_OFS);
    EXPECT_TRUE(s.down);
    EXPECT_EQ(run.log.find("hw_ext: strict"), std::string::npos) << run.log;
}
