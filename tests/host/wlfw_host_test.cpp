// The host's wlfw printer against hand-made wire bytes (golden lines), and
// the host-memory allocator that answers the image's memory request.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wlfw_host.h"

namespace {

using bytes = std::vector<uint8_t>;

std::string describe(uint32_t kind, uint16_t id, const bytes &b)
{
    return host::wlfw_describe(kind, id, b.data(), b.size());
}

struct golden {
    const char *what;
    uint32_t kind;
    uint16_t msg_id;
    bytes tlvs;
    const char *line;
};

const golden k_golden[] = {
    {"register response", ZEPH_IDL_RESPONSE, 0x20,
     {0x02, 4, 0, 0, 0, 0, 0, 0x10, 8, 0, 0x01, 0, 0, 0, 0, 0, 0, 0},
     "response 0x20 IND_REGISTER: result={0, 0} fw_status_mask=0x1"},
    {"refused mode", ZEPH_IDL_RESPONSE, 0x22, {0x02, 4, 0, 1, 0, 90, 0},
     "response 0x22 WLAN_MODE: result={1, 90}"},
    {"register request", ZEPH_IDL_REQUEST, 0x20,
     {0x10, 1, 0, 1, 0x15, 4, 0, 0x78, 0x56, 0x34, 0x12, 0x16, 1, 0, 1},
     "request 0x20 IND_REGISTER: fw_ready_enable=1 client_id=0x12345678 request_mem_enable=1"},
    {"memory request", ZEPH_IDL_INDICATION, 0x35,
     {0x01, 19, 0, 2, 0, 0, 0x40, 0, 4, 0, 0, 0, 0, 0, 0, 0x10, 0, 3, 0, 0, 0, 0},
     "indication 0x35 REQUEST_MEM_IND: mem_seg=[2]{4194304 type 4, 1048576 type 3}"},
    {"memory segments", ZEPH_IDL_REQUEST, 0x36,
     {0x01, 18, 0, 1, 0, 0, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0x10, 0, 3, 0, 0, 0, 0},
     "request 0x36 RESPOND_MEM: mem_seg=[1]{0xb0000000 size 1048576 type 3}"},
    {"board data segment", ZEPH_IDL_REQUEST, 0x25,
     {0x01, 1, 0, 0, 0x12, 4, 0, 0, 0, 0, 0, 0x13, 5, 0, 3, 0, 0xAA, 0xBB, 0xCC, 0x14, 1, 0, 1},
     "request 0x25 BDF_DOWNLOAD: file_id=0 seg_id=0 data=[3 bytes] end=1"},
    {"mode indication", ZEPH_IDL_INDICATION, 0x2C, {0x10, 4, 0, 1, 0, 0, 0},
     "indication 0x2c FW_STATUS_IND: status=1"},
    {"empty indication", ZEPH_IDL_INDICATION, 0x38, {}, "indication 0x38 FW_INIT_DONE_IND: (no TLVs)"},
    {"capabilities", ZEPH_IDL_RESPONSE, 0x24,
     {0x02, 4, 0, 0, 0, 0, 0, 0x10, 8, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0x13, 8, 0, 0x4B, 0x86, 0x0C,
      0x14, 3, 'D', 'e', 'c', 0x14, 2, 0, 'v', '1'},
     "response 0x24 CAP: result={0, 0} chip_info={0x0, 0xb} fw_version={0x140c864b, \"Dec\"} "
     "fw_build_id=\"v1\""},
    // The image is not trusted: what does not add up is said, never read past.
    {"unknown TLV", ZEPH_IDL_INDICATION, 0x2C, {0x7F, 2, 0, 1, 2},
     "indication 0x2c FW_STATUS_IND: t0x7f=<01 02>"},
    {"length beyond the message", ZEPH_IDL_INDICATION, 0x2C, {0x10, 9, 0, 1, 0, 0, 0},
     "indication 0x2c FW_STATUS_IND: (malformed: TLV 0x10 says 9 bytes, 4 left)"},
    {"half a TLV header", ZEPH_IDL_INDICATION, 0x2C, {0x10, 4, 0, 1, 0, 0, 0, 0x11, 1},
     "indication 0x2c FW_STATUS_IND: status=1 (malformed: 2 bytes after the last TLV)"},
    {"value of the wrong size", ZEPH_IDL_INDICATION, 0x2C, {0x10, 2, 0, 1, 0},
     "indication 0x2c FW_STATUS_IND: status=?<01 00>"},
    {"array count beyond its bytes", ZEPH_IDL_INDICATION, 0x35, {0x01, 10, 0, 2, 0, 0, 0x40, 0, 4, 0, 0, 0, 0},
     "indication 0x35 REQUEST_MEM_IND: mem_seg=[2]{4194304 type 4} malformed (10 bytes)"},
    {"fixed array count beyond its bytes", ZEPH_IDL_REQUEST, 0x36, {0x01, 2, 0, 5, 0},
     "request 0x36 RESPOND_MEM: mem_seg=[5] malformed (2 bytes)"},
    {"data count beyond its bytes", ZEPH_IDL_REQUEST, 0x25, {0x13, 3, 0, 9, 0, 0xAA},
     "request 0x25 BDF_DOWNLOAD: data=? malformed (3 bytes)"},
    {"unknown message", ZEPH_IDL_REQUEST, 0x70, {0x01, 1, 0, 7},
     "request 0x70 UNKNOWN: t0x1=<07>"},
};

TEST(WlfwPrinter, GoldenLines)
{
    for (const golden &g : k_golden)
        EXPECT_EQ(describe(g.kind, g.msg_id, g.tlvs), g.line) << g.what;
}

TEST(WlfwPrinter, NamesEveryServiceMessage)
{
    EXPECT_STREQ(host::wlfw_msg_name(0x20), "IND_REGISTER");
    EXPECT_STREQ(host::wlfw_msg_name(0x36), "RESPOND_MEM");
    EXPECT_STREQ(host::wlfw_msg_name(0x5C), "FW_SSR_IND");
    EXPECT_STREQ(host::wlfw_msg_name(0x60), "MEM_READY_INFO");
    EXPECT_STREQ(host::wlfw_msg_name(0x1F), "UNKNOWN");
    EXPECT_STREQ(host::wlfw_msg_name(0x61), "UNKNOWN");
}

TEST(WlfwPrinter, WholeMessagesCarryTheirDirectionAndTransaction)
{
    host::zeph_message resp = host::zeph_unpack(host::zeph_pack(2, 7, 0x34, {0x02, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host::wlfw_describe(resp), "response 0x34 HOST_CAP txn 7: result={0, 0}");
    EXPECT_EQ(host::zeph_header_line(resp, false),
              "zeph image->host txn 7 msg 0x34 response, 7 bytes payload");
    host::zeph_message ind = host::zeph_unpack(host::zeph_pack(4, 0, 0x37, {}));
    EXPECT_EQ(host::wlfw_describe(ind), "indication 0x37 FW_MEM_READY_IND: (no TLVs)");
    host::zeph_message req = host::zeph_unpack(host::zeph_pack(0, 3, 0x22, {0x01, 4, 0, 4, 0, 0, 0}));
    EXPECT_EQ(host::wlfw_describe(req), "request 0x22 WLAN_MODE txn 3: mode=4");
    EXPECT_EQ(host::zeph_header_line(req, true),
              "zeph host->image txn 3 msg 0x22 request, 7 bytes payload");

    // A payload length that does not match the bytes is never decoded.
    bytes raw = host::zeph_pack(4, 0, 0x2C, {0x10, 4, 0, 1, 0, 0, 0});
    raw.pop_back();
    host::zeph_message bad = host::zeph_unpack(raw);
    EXPECT_EQ(host::wlfw_describe(bad), "message with a bad header (13 bytes)");
    EXPECT_EQ(host::zeph_header_line(bad, false), "zeph image->host bad header (13 bytes)");
    host::zeph_message odd = host::zeph_unpack(host::zeph_pack(6, 1, 0x20, {1, 2}));
    EXPECT_EQ(host::wlfw_describe(odd), "message with control flags 0x6 0x20 IND_REGISTER txn 1: [2 bytes]");
}

TEST(WlfwHostMemory, AllocatesAlignedZeroedBlocksUntilFull)
{
    std::vector<uint8_t> backing(64 * 1024, 0xEE);
    hostlink::host_memory mem{backing.data(), static_cast<uint32_t>(backing.size())};
    host::host_mem_alloc a(mem);
    uint32_t first = a.alloc(100);
    EXPECT_EQ(first, hostlink::HOST_MEM_BUS_BASE);
    uint32_t second = a.alloc(8192);
    EXPECT_EQ(second, hostlink::HOST_MEM_BUS_BASE + 4096);
    for (uint32_t i = 0; i < 8192; i++)
        ASSERT_EQ(*mem.at(second + i), 0) << i;
    EXPECT_EQ(backing[100], 0xEE) << "only the block itself is cleared";
    EXPECT_EQ(a.alloc(64 * 1024), 0u) << "more than is left";
    EXPECT_EQ(a.alloc(0), 0u);
    EXPECT_EQ(a.alloc(16, 3), 0u) << "alignment must be a power of two";
    uint32_t last = a.alloc(64 * 1024 - 3 * 4096);
    EXPECT_EQ(last, hostlink::HOST_MEM_BUS_BASE + 3 * 4096);
    EXPECT_EQ(a.alloc(1), 0u);
    EXPECT_EQ(a.used(), 64u * 1024);
}

TEST(WlfwHostMemory, TheGroupBlockLiesAtTheSameAddressWhateverCameBefore)
{
    // Two hosts of one multi-link group whose images ask for different
    // blocks first: the group's block gets one bus address in both.
    constexpr uint32_t kSize = 64 * 1024, kGroup = 20 * 1024, kAlign = 16 * 1024;
    std::vector<uint8_t> backing_a(kSize, 0xEE), backing_b(kSize, 0xEE);
    hostlink::host_memory mem_a{backing_a.data(), kSize}, mem_b{backing_b.data(), kSize};
    host::host_mem_alloc a(mem_a), b(mem_b);
    ASSERT_NE(a.alloc(100), 0u);
    ASSERT_NE(b.alloc(3 * 4096 + 1), 0u);
    const uint32_t ga = a.alloc_group(kGroup, kAlign), gb = b.alloc_group(kGroup, kAlign);
    ASSERT_NE(ga, 0u);
    EXPECT_EQ(ga, gb);
    EXPECT_EQ((ga - hostlink::HOST_MEM_BUS_BASE) % kAlign, 0u);
    EXPECT_GE(ga - hostlink::HOST_MEM_BUS_BASE + kGroup, kSize - kAlign) << "at the top of host memory";
    for (uint32_t i = 0; i < kGroup; i++)
        ASSERT_EQ(*mem_a.at(ga + i), 0) << i;
    // A later request gets the same block; one larger than it gets none.
    EXPECT_EQ(a.alloc_group(kGroup, kAlign), ga);
    EXPECT_EQ(a.alloc_group(kSize - (ga - hostlink::HOST_MEM_BUS_BASE) + 1, kAlign), 0u);
    // The other blocks end below it.
    const uint32_t below = ga - hostlink::HOST_MEM_BUS_BASE - a.used();
    EXPECT_EQ(a.alloc(below + 1, 1), 0u);
    EXPECT_NE(a.alloc(below, 1), 0u);
    EXPECT_EQ(a.alloc(1, 1), 0u);
    // A group block that cannot lie above the blocks handed out is refused.
    std::vector<uint8_t> backing_c(kSize, 0);
    hostlink::host_memory mem_c{backing_c.data(), kSize};
    host::host_mem_alloc c(mem_c);
    ASSERT_NE(c.alloc(kSize - kGroup), 0u);
    EXPECT_EQ(c.alloc_group(kGroup, kAlign), 0u);
    EXPECT_EQ(c.alloc_group(0, kAlign), 0u);
    EXPECT_EQ(c.alloc_group(16, 3), 0u) << "alignment must be a power of two";
}

TEST(WlfwHostMemory, NothingWithoutHostMemory)
{
    hostlink::host_memory none;
    host::host_mem_alloc a(none);
    EXPECT_EQ(a.alloc(16), 0u);
}

TEST(WlfwHost, DefaultPipeMapIsTheImagesOwn)
{
    wlfw_wlan_cfg_req_msg req = {};
    host::wlfw_default_ce_cfg(req);
    ASSERT_EQ(req.tgt_cfg_valid, 1);
    ASSERT_EQ(req.tgt_cfg_len, 9u);
    EXPECT_EQ(req.tgt_cfg[3].pipe_num, 3u);
    EXPECT_EQ(req.tgt_cfg[3].flags, 0x20u);
    EXPECT_EQ(req.tgt_cfg[8].pipe_num, 9u);
    ASSERT_EQ(req.svc_cfg_len, 19u);
    EXPECT_EQ(req.svc_cfg[8].service_id, 0x100u);
    EXPECT_EQ(req.svc_cfg[18].pipe_num, 9u);
    for (uint32_t i = 0; i < req.tgt_cfg_len; i++)
        EXPECT_LE(req.tgt_cfg[i].pipe_num, 11u);
}

}  // namespace

namespace {

// The printer reads the bytes the service's own codec writes.
TEST(WlfwPrinter, ReadsWhatTheServiceCodecEncodes)
{
    const zeph_idl_service_object *svc = wlfw_get_service_object_v01();
    std::vector<uint8_t> buf(2048);
    uint32_t n = 0;

    wlfw_ind_register_req_msg reg = {};
    reg.client_id_valid = 1;
    reg.client_id = 0x484F5354;
    reg.fw_init_done_enable_valid = reg.fw_init_done_enable = 1;
    ASSERT_EQ(zeph_idl_encode(svc, ZEPH_IDL_REQUEST, 0x20, &reg, sizeof reg, buf.data(), 2048, &n), 0);
    EXPECT_EQ(host::wlfw_describe(ZEPH_IDL_REQUEST, 0x20, buf.data(), n),
              "request 0x20 IND_REGISTER: client_id=0x484f5354 fw_init_done_enable=1");

    wlfw_respond_mem_req_msg mem = {};
    mem.mem_seg_len = 2;
    mem.mem_seg[0] = {0xB0000000u, 0x400000, 4, 0};
    mem.mem_seg[1] = {0xB0400000u, 0x1000, 10, 0};
    ASSERT_EQ(zeph_idl_encode(svc, ZEPH_IDL_REQUEST, 0x36, &mem, sizeof mem, buf.data(), 2048, &n), 0);
    EXPECT_EQ(host::wlfw_describe(ZEPH_IDL_REQUEST, 0x36, buf.data(), n),
              "request 0x36 RESPOND_MEM: mem_seg=[2]{0xb0000000 size 4194304 type 4, "
              "0xb0400000 size 4096 type 10}");

    static wlfw_wlan_cfg_req_msg cfg;
    cfg = {};
    host::wlfw_default_ce_cfg(cfg);
    ASSERT_EQ(zeph_idl_encode(svc, ZEPH_IDL_REQUEST, 0x23, &cfg, sizeof cfg, buf.data(), 2048, &n), 0);
    EXPECT_EQ(host::wlfw_describe(ZEPH_IDL_REQUEST, 0x23, buf.data(), n),
              "request 0x23 WLAN_CFG: tgt_cfg=[9] svc_cfg=[19]");

    wlfw_request_mem_ind_msg ind = {};
    ind.mem_seg_len = 1;
    ind.mem_seg[0].size = 0x100000;
    ind.mem_seg[0].type = 3;
    ind.mem_seg[0].mem_cfg_len = 1;
    ASSERT_EQ(zeph_idl_encode(svc, ZEPH_IDL_INDICATION, 0x35, &ind, sizeof ind, buf.data(), 2048, &n), 0);
    EXPECT_EQ(host::wlfw_describe(ZEPH_IDL_INDICATION, 0x35, buf.data(), n),
              "indication 0x35 REQUEST_MEM_IND: mem_seg=[1]{1048576 type 3}");

    static wlfw_cap_resp_msg cap;
    cap = {};
    cap.chip_info_valid = 1;
    cap.chip_info = {0, 11};
    cap.fw_version_info_valid = 1;
    cap.fw_version_info.fw_version = 0x140C864B;
    strcpy(cap.fw_version_info.fw_build_timestamp, "Dec 17");
    cap.dev_mem_info_valid = 1;
    cap.dev_mem_info[0] = {0x10A000, 0x2000};
    ASSERT_EQ(zeph_idl_encode(svc, ZEPH_IDL_RESPONSE, 0x24, &cap, sizeof cap, buf.data(), 2048, &n), 0);
    EXPECT_EQ(host::wlfw_describe(ZEPH_IDL_RESPONSE, 0x24, buf.data(), n),
              "response 0x24 CAP: result={0, 0} chip_info={0x0, 0xb} fw_version={0x140c864b, "
              "\"Dec 17\"} dev_mem_info=[4]{0x10a000+0x2000, 0x0+0x0, 0x0+0x0, 0x0+0x0}");
}

}  // namespace
