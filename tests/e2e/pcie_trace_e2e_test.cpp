// The PCIe-radio image's hardware trace, driven as the host does with
// wlanhost --pcie --trace: a configuration asking for router memory and
// tracing the UMAC's NOC probe, the memory the host lends for it, trace
// start as the chip model logs it, and two collections whose files the
// host pulls segment by segment and saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

std::string chip_write(uint32_t offset, uint32_t value)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "hw_chip: trace write 0x%08x = 0x%08x\n", offset, value);
    return buf;
}

// The lines holding what, in their order (the image's chip log and the
// host's conversation are two streams: each keeps its own order).
std::string lines_with(const std::string &text, const std::string &what)
{
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos)
            out += line + "\n";
    return out;
}

std::vector<uint8_t> file_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

constexpr uint32_t k_unlock = 0xC5ACCE55u, k_lock = 0x3A5331AAu;

TEST(PcieTrace, ConfigurationMemoryStartAndTwoCollectionsEndToEnd)
{
    const std::string dir = test_support::run_path("pcie_trace");
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    {
        std::ofstream cfg(dir + "/trace.cfg");
        cfg << "// router memory, then the UMAC's NOC probe\n"
               "SEQ_START ;\n"
               "seq_type:mem_req;\nsink:etr_ddr,4,40;\nseq_end;\n"
               "seq_type:umac_noc_trace;\nsub_seq_start:prb_axi;\nctrl:1;\nsub_seq_end;\nseq_end;\n";
        std::ofstream s(dir + "/trace.wlh");
        s << "wlan up\ntrace cfg " << dir
          << "/trace.cfg\ntrace start\ntrace stop 1\ntrace start\ntrace stop 1\n"
             "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_trace", {"--trace", "--script", dir + "/trace.wlh"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    // The host's side: four 64 KB blocks asked for and lent, success and
    // memory ready, then each file announced and pulled, then the blocks
    // returned.
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"<- indication 0x3f TRACE_REQ_MEM_IND: mem_seg=[4]{65536 type 6, 65536 type 6, 65536 type 6, 65536 type 6}",
         "-> request 0x40 TRACE_MEM_INFO",
         "<- response 0x40 TRACE_MEM_INFO txn",
         "<- indication 0x52 TRACE_MEM_READY_IND",
         "-> request 0x45 WFC_CALL_STATUS txn",
         "status=1",
         "status=0 twt_ie=0x1",
         "file_name=\"cHwTrc0.bin\"",
         "== trace file cHwTrc0.bin: 16384 bytes in 3 segments",
         "== trace memory free: indication received",
         "trace memory returned 3:",
         "file_name=\"cHwTrc1.bin\"",
         "== trace file cHwTrc1.bin: 16384 bytes in 3 segments"}));
    const std::string mem_resp = lines_with(r.out, "<- response 0x40 TRACE_MEM_INFO");
    EXPECT_EQ(wlanhost_lines::count_of(mem_resp, "result={0, 0}"), 1u) << "the lent memory taken: " << mem_resp;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- indication 0x52 TRACE_MEM_READY_IND"), 1u) << r.out;
    const std::string pulls = lines_with(r.out, "<- response 0x42 FILE_DATA");
    EXPECT_TRUE(wlanhost_lines::in_order(pulls,
                                         {"seg_id=0 data=[6144 bytes] end=0",
                                          "seg_id=1 data=[6144 bytes] end=0",
                                          "seg_id=2 data=[4096 bytes] end=1",
                                          "seg_id=0 data=[6144 bytes] end=0"}));
    EXPECT_EQ(wlanhost_lines::count_of(pulls, "end=1"), 2u) << pulls;
    const std::string freed = lines_with(r.out, "<- indication 0x46 TRACE_FREE_IND");
    EXPECT_EQ(wlanhost_lines::count_of(freed, "size 65536 type 6"), 8u) << freed;

    // The lent block the router is given: the first of the list.
    const std::string lent = lines_with(r.out, "trace memory 0: 0x");
    unsigned long long first = 0;
    ASSERT_EQ(std::sscanf(lent.c_str() + lent.find("0x"), "0x%llx", &first), 1) << lent;

    // The chip's side, in the order the trace start writes it: the low
    // funnels opened between the keys, the router given the block (mapped
    // once), "port_phya" hop by hop each between unlock and lock, then the
    // NOC probe's sequence.
    const std::string chip = lines_with(r.out, "hw_chip: trace write");
    std::vector<std::string> want = {chip_write(0x3C48118, (uint32_t)first),
                                     chip_write(0x3C48004, 65536 / 4),
                                     chip_write(0x1C80FB0, k_unlock),
                                     chip_write(0x1C41FB0, k_unlock),
                                     chip_write(0x1C80000, 0x3FF),
                                     chip_write(0x1C41000, 0x3FF),
                                     chip_write(0x1C80FB0, k_unlock),
                                     chip_write(0x1C41FB0, k_unlock),
                                     chip_write(0x2BB5FB0, k_unlock),
                                     chip_write(0x2BB5000, 1u << 2),
                                     chip_write(0x2BB5FB0, k_lock),
                                     chip_write(0x2BB1FB0, k_unlock),
                                     chip_write(0x2BB1000, 1u << 3),
                                     chip_write(0x2BB1FB0, k_lock),
                                     chip_write(0x2BB3FB0, k_unlock),
                                     chip_write(0x2BB3000, 1u << 1),
                                     chip_write(0x2BB3FB0, k_lock)};
    const uint32_t noc[][2] = {{0x141608, 0},
                               {0x141618, 256},
                               {0x141620, 31},
                               {0x141720, 0x80000000u},
                               {0x141724, 0},
                               {0x141728, 0xFFFFFFFFu},
                               {0x14172C, 31},
                               {0x141738, 1},
                               {0x141608, 38},
                               {0x141018, 31},
                               {0x141010, 54},
                               {0x141008, 1}};
    for (const auto &w : noc)
        want.push_back(chip_write(w[0], w[1]));
    // The collection stops the probe.
    for (uint32_t off : {0x141018u, 0x141010u, 0x141008u})
        want.push_back(chip_write(off, 0));
    EXPECT_TRUE(wlanhost_lines::in_order(chip, want));
    EXPECT_EQ(wlanhost_lines::count_of(chip, "refused"), 0u) << chip;
    char map[64];
    std::snprintf(map, sizeof map, "map \"WLAN_SRAM\" at 0x%08llx", first);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, map), 1u) << r.out;

    // The files hold the router's trace words, in the order it wrote them.
    for (const char *name : {"cHwTrc0.bin", "cHwTrc1.bin"}) {
        std::vector<uint8_t> f = file_bytes(dir + "/" + name);
        ASSERT_EQ(f.size(), 16384u) << name;
        uint32_t w0 = 0, prev = 0;
        std::memcpy(&w0, f.data(), 4);
        EXPECT_EQ(w0 & 0xFF000000u, 0x7E000000u) << name;
        for (size_t i = 1; i < f.size() / 4; i++) {
            uint32_t w;
            std::memcpy(&w, f.data() + 4 * i, 4);
            std::memcpy(&prev, f.data() + 4 * (i - 1), 4);
            ASSERT_EQ(w, prev + 1) << name << " word " << i;
        }
    }
}

TEST(PcieTrace, AMacEventTraceStartsOnTheChipAndTheCollectionStopsIt)
{
    const std::string dir = test_support::run_path("pcie_trace_mac");
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    {
        std::ofstream cfg(dir + "/trace.cfg");
        cfg << "seq_start;\n"
               "seq_type:mem_req;\nsink:etr_ddr,1,40;\nseq_end;\n"
               "seq_type:mac_event_trace;\nsubsys_cfg_start:mac0;\nsw:1,2,3,4,5;\nsubsys_cfg_end;\nseq_end;\n";
        std::ofstream s(dir + "/trace.wlh");
        s << "wlan up\ntrace cfg " << dir << "/trace.cfg\ntrace start\ntrace stop 1\nwlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_trace_mac", {"--trace", "--script", dir + "/trace.wlh"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"<- indication 0x3f TRACE_REQ_MEM_IND: mem_seg=[1]{65536 type 6}",
                                          "status=1",
                                          "status=0 twt_ie=0x1",
                                          "file_name=\"cHwTrc0.bin\"",
                                          "== trace file cHwTrc0.bin: 16384 bytes"}));
    // The block loaded at download, the start's trigger block, funnels and
    // control, then the collection's stop of the section.
    const std::string chip = lines_with(r.out, "hw_chip: trace write");
    std::vector<std::string> want = {chip_write(0xA30084, 1),
                                     chip_write(0xA3000C, 0x01000001u),
                                     chip_write(0xBBB000 + 0xFB0, k_unlock),
                                     chip_write(0xBBE000 + 0xFB0, k_unlock),
                                     chip_write(0xBB1000 + 0xFB0, k_unlock),
                                     chip_write(0xBB0000, 0x3BF3),
                                     chip_write(0xBB1000, 0x3FF),
                                     chip_write(0xBBB000, 0x3FF),
                                     chip_write(0xBBE000, 0x3FF),
                                     chip_write(0xA30000, 0x1003),
                                     chip_write(0xA30000, 0x1002)};
    EXPECT_TRUE(wlanhost_lines::in_order(chip, want));
    EXPECT_EQ(wlanhost_lines::count_of(chip, "refused"), 0u) << chip;
    // WLAN start laid the MAC's trace selections afresh: MAC 0's capture
    // enables cleared once, before the trace started.
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "hwio write 0x20a8a03c = "), 1u);
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out, {"hwio write 0x20a8a03c = 0x00000000", "hw_chip: trace write 0x00a30000 = 0x00001003"}));
}

}  // namespace
