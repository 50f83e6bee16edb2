/*
 * The hardware tracer: configuration download and memory description
 * through the firmware service, the register sequence of a start (from the
 * hardware model's write log), saving the DDR trace and its file names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_debug.h"
#include "platform/debug/hw_tracer_cfg_parser.h"
#include "platform/debug/hw_tracer_common.h"
#include "platform/debug/hw_tracer_common_testing.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/service/zeph_platform.h"
#include "tests/support/dump_layers.h"

namespace {

using hw_model::hw_write;

const char *const k_ddr_cfg = "seq_start;\nseq_type:mem_req;\nsink:etr_ddr:0:400;\nseq_end;\n";

class HwTracer : public ::testing::Test {
protected:
    test_support::dump_layers layers_;

    void SetUp() override
    {
        hw_tracer_reset();
        hw_model::reset();
        hw_model::qdss_tmc_set_full(QDSS_ETR, false);
        wlfw_sent_clear();
    }

    /* The response of the last request: 0 success, else its error code. */
    static uint32_t last_error()
    {
        uint32_t len = 0;
        const uint8_t *b = wlfw_last_resp(&len);
        wlfw_generic_resp_msg r = {};
        memcpy(&r, b, len < sizeof(r) ? len : sizeof(r));
        return r.resp.result == 0 ? 0 : r.resp.error;
    }

    static int segment(uint32_t seg_id, const std::string &data, bool end = false, bool seg_valid = true)
    {
        static wlfw_trace_config_download_req_msg req;
        memset(&req, 0, sizeof(req));
        req.seg_id_valid = seg_valid;
        req.seg_id = seg_id;
        req.data_valid = 1;
        req.data_len = (uint32_t)data.size();
        memcpy(req.data, data.data(), data.size());
        req.end_valid = end;
        req.end = end;
        hw_tracer_cfg_download_req(nullptr, 0, &req);
        return (int)last_error();
    }

    static void download(const std::string &text) { ASSERT_EQ(segment(0, text, true), 0); }

    static uint32_t mem_info(const std::vector<wlfw_mem_seg_resp_s> &segs, uint32_t count)
    {
        static wlfw_trace_mem_info_req_msg req;
        memset(&req, 0, sizeof(req));
        req.mem_seg_len = count;
        for (size_t i = 0; i < segs.size() && i < WLFW_MAX_NUM_MEM_SEG; i++)
            req.mem_seg[i] = segs[i];
        return (uint32_t)hw_tracer_mem_info_req(nullptr, 0, &req, sizeof(req));
    }

    static const wlfw_sent_rec *find_sent(uint32_t msg_id)
    {
        for (uint32_t i = 0; i < wlfw_sent_count(); i++)
            if (wlfw_sent_get(i)->msg_id == msg_id)
                return wlfw_sent_get(i);
        return nullptr;
    }
};

/* ---- download ---------------------------------------------------------------------- */

TEST_F(HwTracer, TwentyKilobytesInSegmentsAreAcceptedOneByteMoreIsRefused)
{
    std::string chunk(4096, '/');
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(segment(i, chunk), 0) << i;
    EXPECT_EQ(hw_tracer_cfg_size_get(), 20480u);
    EXPECT_EQ(hw_tracer_cfg_download(1, 5, 1, reinterpret_cast<const uint8_t *>("x"), 0, 0), -1);
    EXPECT_EQ(g_hw_tracer.progress, (uint32_t)HW_TRACER_PROG_OVERFLOW);
    EXPECT_NE(segment(6, "y"), 0u) << "the service answers with its error";
    EXPECT_EQ(hw_tracer_cfg_size_get(), 20480u);
}

TEST_F(HwTracer, SegmentZeroRestartsAndAMissingSegmentIdIsRefused)
{
    EXPECT_EQ(segment(0, "garbage that is thrown away"), 0);
    EXPECT_EQ(segment(0, "ab"), 0);
    EXPECT_EQ(hw_tracer_cfg_size_get(), 2u);
    EXPECT_EQ(hw_tracer_cfg_download(0, 1, 1, reinterpret_cast<const uint8_t *>("c"), 0, 0), -1);
    EXPECT_EQ(g_hw_tracer.progress, (uint32_t)HW_TRACER_PROG_NO_DATA);
}

TEST_F(HwTracer, CompleteDownloadAppliesTheSinkAndAsksForTraceMemory)
{
    /* Split mid-statement: the text is parsed only once it is complete. */
    std::string cfg = k_ddr_cfg;
    EXPECT_EQ(segment(0, cfg.substr(0, 20)), 0);
    EXPECT_EQ(find_sent(ZEPH_WLFW_TRACE_REQ_MEM_IND_V01), nullptr);
    EXPECT_EQ(segment(1, cfg.substr(20), true), 0);
    EXPECT_EQ(g_hw_tracer.mem_mode, HW_TRACER_MEM_MODE_DDR);
    EXPECT_EQ(g_hw_tracer.sink_state, 5u);
    EXPECT_EQ(g_hw_tracer.pwr_mask, 0x3Fu);
    const wlfw_sent_rec *r = find_sent(ZEPH_WLFW_TRACE_REQ_MEM_IND_V01);
    ASSERT_NE(r, nullptr);
    wlfw_request_mem_ind_msg m;
    memcpy(&m, r->head, offsetof(wlfw_request_mem_ind_msg, mem_seg) + 8);
    EXPECT_EQ(m.mem_seg_len, 1u);
    EXPECT_EQ(m.mem_seg[0].size, 1048576u);
    EXPECT_EQ(m.mem_seg[0].type, 6u);
}

TEST_F(HwTracer, OverlongStatementFailsTheDownloadWithoutStopping)
{
    std::string cfg = "seq_start;\nseq_type:mem_req;\nsink:etr_ddr:0:" + std::string(400, '0') + "400;\nseq_end;\n";
    EXPECT_NE(segment(0, cfg, true), 0u);
    EXPECT_EQ(g_hw_tracer.progress, (uint32_t)HW_TRACER_PROG_BAD_TEXT);
    EXPECT_EQ(find_sent(ZEPH_WLFW_TRACE_REQ_MEM_IND_V01), nullptr);
}

TEST_F(HwTracer, EventTableTakesTheBusEntriesInUse)
{
    download("seq_start;\nseq_type:mac_event_trace;\nsubsys_cfg_start:dmac;\ndmcmn:1:2:3:4:5;\n"
             "swevt:0:0:0:0:1;\nsubsys_cfg_end;\nseq_end;\n");
    ASSERT_EQ(g_hw_tracer.event_count, 2u);
    EXPECT_EQ(g_hw_tracer.events[0].bus_id, 0x22u);
    EXPECT_EQ(g_hw_tracer.events[1].bus_id, 0x35u);
    EXPECT_EQ(g_hw_tracer.events[1].block, 3u);
    EXPECT_EQ(g_hw_tracer.events[1].value[3], 5u);
}

/* ---- memory information -------------------------------------------------------------- */

TEST_F(HwTracer, MemoryInformationIsCheckedAndKept)
{
    wlfw_mem_seg_resp_s good = {0x1234500000ull, 0x100000, 6, 0};
    EXPECT_EQ(mem_info({good}, 53), 0u);
    EXPECT_NE(last_error(), 0u) << "53 regions";
    EXPECT_EQ(mem_info({}, 0), 0u);
    EXPECT_NE(last_error(), 0u) << "no region";
    wlfw_mem_seg_resp_s bad = good;
    bad.type = 5;
    EXPECT_EQ(mem_info({good, bad}, 2), 4u);
    EXPECT_NE(last_error(), 0u);
    EXPECT_EQ(hw_tracer_mem_count_get(), 0u);
    EXPECT_EQ(mem_info({good}, 1), 0u);
    EXPECT_EQ(last_error(), 0u);
    EXPECT_EQ(hw_tracer_mem_count_get(), 1u);
    EXPECT_EQ(g_hw_tracer.etr_addr, 0x1234500000ull);
    EXPECT_EQ(g_hw_tracer.etr_size, 0x100000u);
}

/* ---- start ------------------------------------------------------------------------------ */

TEST_F(HwTracer, ModelAndFirmwareAgreeOnTheFabric)
{
    EXPECT_TRUE(hw_model::qdss_installed());
    EXPECT_EQ(HW_TRACER_ETF, QDSS_ETF);
    EXPECT_EQ(HW_TRACER_ETR, QDSS_ETR);
    EXPECT_EQ(HW_TRACER_CX_TMC, QDSS_CX_TMC);
    EXPECT_EQ(HW_TRACER_FUNNEL, QDSS_FUNNEL);
    EXPECT_EQ(HW_TRACER_MAILBOX, QDSS_MAILBOX);
}

TEST_F(HwTracer, StartInDdrModeProgramsEtfThenEtr)
{
    download(k_ddr_cfg);
    mem_info({{0x0000000290000000ull, 0x100000, 6, 0}}, 1);
    hw_model::write_log_clear();
    hw_tracer_start();
    EXPECT_EQ(g_hw_tracer.started, 1u);

    const uint32_t K = 0xC5ACCE55u, ETF = HW_TRACER_ETF, ETR = HW_TRACER_ETR;
    auto cs = [K](uint32_t base, uint32_t off, uint32_t v) {
        return std::vector<hw_write>{{base + 0xFB0, K}, {base + off, v}, {base + 0xFB0, 0}};
    };
    std::vector<hw_write> golden;
    auto add = [&golden](const std::vector<hw_write> &w) { golden.insert(golden.end(), w.begin(), w.end()); };
    add(cs(ETF, 0x020, 0));
    add(cs(ETF, 0x028, 2));
    add(cs(ETF, 0x304, 0x1003));
    add(cs(ETF, 0x020, 1));
    add(cs(ETR, 0x020, 0));
    add(cs(ETR, 0x028, 0));
    add(cs(ETR, 0x004, 0x100000 / 4));
    add(cs(ETR, 0x118, 0x90000000u));
    add(cs(ETR, 0x11C, 0x2));
    add(cs(ETR, 0x304, 0x1003));
    add(cs(ETR, 0x110, 0xF06));
    add(cs(HW_TRACER_FUNNEL, 0, 0x2));
    add(cs(HW_TRACER_REPLICATOR, 0, 0));
    add(cs(HW_TRACER_REPLICATOR, 4, 0));
    for (uint32_t i = 0; i < 4; i++)
        add(cs(HW_TRACER_ATB_ENABLE, 4 * i, 0xFFFFFFFFu));
    add(cs(ETR, 0x020, 1));

    std::vector<hw_write> log = hw_model::write_log();
    ASSERT_GE(log.size(), golden.size());
    std::vector<hw_write> head(log.begin(), log.begin() + (long)golden.size());
    EXPECT_EQ(head, golden);

    /* Every access to a CoreSight component comes right after its unlock. */
    const uint32_t components[] = {ETF, ETR, HW_TRACER_CX_TMC, HW_TRACER_FUNNEL, HW_TRACER_REPLICATOR,
                                   HW_TRACER_ATB_ENABLE, HW_TRACER_TSGEN};
    for (size_t i = 0; i < log.size(); i++) {
        for (uint32_t c : components) {
            if ((log[i].addr & ~0xFFFu) != c || log[i].addr == c + 0xFB0)
                continue;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(log[i - 1], (hw_write{c + 0xFB0, K})) << std::hex << log[i].addr;
        }
    }
    /* Sink state 5: the connectivity TMC as a FIFO, the trace FIFO and the
     * timestamp generator follow. */
    EXPECT_EQ(hw_model::peek(HW_TRACER_CX_TMC + 0x028), 2u);
    EXPECT_EQ(hw_model::peek(HW_TRACER_TRACE_FIFO), 0x301u);
    EXPECT_EQ(hw_model::peek(HW_TRACER_TSGEN) & 0xFu, 0x7u);

    /* Once per configuration. */
    hw_model::write_log_clear();
    hw_tracer_start();
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(HwTracer, MemwWritesStayInsideTheRadioWindow)
{
    download("seq_start;\nseq_type:mac_obo_trace;\nsubsys_cfg_start:umac;\n"
             "memw:3:100:11:10fffc:22:1100000:33;\nsubsys_cfg_end;\nseq_end;\n");
    uint32_t refused = hw_tracer_memw_refused();
    hw_model::write_log_clear();
    hw_tracer_start();
    EXPECT_EQ(hw_model::peek(0xE5000100u), 0x11u);
    EXPECT_EQ(hw_model::peek(0xE510FFFCu), 0x22u);
    EXPECT_EQ(hw_tracer_memw_refused(), refused + 1);
    for (const hw_write &w : hw_model::write_log())
        EXPECT_NE(w.addr, 0xE6100000u);
}

TEST_F(HwTracer, RegisterMailboxCommandWord)
{
    hw_model::write_log_clear();
    hw_tracer_reg_write(1, 2, 0xDEA3);
    std::vector<hw_write> log = hw_model::write_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], (hw_write{HW_TRACER_MAILBOX, (1u << 31) | (2u << 20) | 0xDEA3u}));
    EXPECT_EQ(log[2], (hw_write{HW_TRACER_MAILBOX + 8, 1u}));
    EXPECT_EQ(hw_tracer_mailbox_timeouts(), 0u);
}

/* ---- save ---------------------------------------------------------------------------------- */

struct SaveCase {
    bool full;
    uint32_t written;
    uint32_t regions;
};
class HwTracerSave : public HwTracer, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(HwTracerSave, RegionsCoverTheWrittenTrace)
{
    const uint32_t size = 0x100000;
    const uint64_t base = 0x0000000190000000ull;
    download(k_ddr_cfg);
    mem_info({{base, size, 6, 0}}, 1);
    hw_tracer_start();
    hw_model::poke(HW_TRACER_ETR + HW_TRACER_TMC_RWP, (uint32_t)base + GetParam().written);
    hw_model::qdss_tmc_set_full(QDSS_ETR, GetParam().full);
    hw_tracer_dump(0x1);

    const wlfw_file_save_ind_msg *ind = hw_tracer_last_save_ind();
    ASSERT_EQ(ind->mem_seg_len, GetParam().regions);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < ind->mem_seg_len; i++) {
        EXPECT_EQ(ind->mem_seg[i].type, 6u);
        sum += ind->mem_seg[i].size;
    }
    if (GetParam().full) {
        EXPECT_EQ(sum, size);
        EXPECT_EQ(ind->mem_seg[0].addr, base + GetParam().written);
        EXPECT_EQ(ind->mem_seg[1].addr, base);
    } else {
        EXPECT_EQ(sum, GetParam().written);
        EXPECT_EQ(ind->mem_seg[0].addr, base);
    }
    EXPECT_EQ(ind->total_size, sum);
    EXPECT_NE(find_sent(ZEPH_WLFW_FILE_SAVE_IND_V01), nullptr);
    /* The ETR was stopped: CTL bit 0 and FFCR bit 12 clear. */
    EXPECT_EQ(hw_model::peek(HW_TRACER_ETR + HW_TRACER_TMC_CTL) & 1u, 0u);
    EXPECT_EQ(hw_model::peek(HW_TRACER_ETR + HW_TRACER_TMC_FFCR) & 0x1000u, 0u);
    EXPECT_EQ(g_hw_tracer.started, 0u);
}

INSTANTIATE_TEST_SUITE_P(Etr, HwTracerSave,
                         ::testing::Values(SaveCase{true, 0x3000, 2}, SaveCase{false, 0x3000, 1}));

TEST_F(HwTracer, SaveNamesCountModuloTen)
{
    download(k_ddr_cfg);
    mem_info({{0x90000000ull, 0x1000, 6, 0}}, 1);
    std::vector<std::string> names;
    for (int i = 0; i < 11; i++) {
        hw_tracer_trace_save();
        names.push_back(hw_tracer_last_save_ind()->file_name);
    }
    EXPECT_EQ(names[0], "cHwTrc0.bin");
    EXPECT_EQ(names[9], "cHwTrc9.bin");
    EXPECT_EQ(names[10], "cHwTrc0.bin");
}

/* ---- other sinks and sources ------------------------------------------------------------- */

TEST_F(HwTracer, PhyEventTraceProgramsTheEntriesInUseAndStopsThem)
{
    download("seq_start;\nseq_type:phy_event_trace;\nsink:phydbg_lp;\nsubsys_cfg_start:phya0;\n"
             "eos:1:2:3;\nrxtd_5:4:5:6;\ndata_tlv:1;\nsubsys_cfg_end;\nseq_end;\n");
    const phyrf_debug_trace_state *st = phyrf_debug_trace_state_get();
    uint32_t programmed = st->entries_programmed, stops = st->d00_calls;
    hw_tracer_start();
    EXPECT_EQ(st->entries_programmed, programmed + 2);
    EXPECT_EQ(st->last_values[2], 3u) << "entries in index order, eos last";
    EXPECT_EQ(phyrf_debug_GetColdBootCalState()[10], 2u);
    hw_tracer_dump(0);
    EXPECT_EQ(st->d00_calls, stops + 1);
}

TEST_F(HwTracer, NocPathSinkRunsPhyProfileInsteadOfTheMailboxAndTimestamps)
{
    download("seq_start;\nseq_type:mem_req;\nsink:etb_np;\nseq_end;\n");
    EXPECT_EQ(g_hw_tracer.sink_state, 9u);
    EXPECT_EQ(g_hw_tracer.mem_mode, HW_TRACER_MEM_MODE_NONE);
    uint32_t profiles = phyrf_crash_state_get()->profile_calls;
    hw_model::write_log_clear();
    hw_tracer_start();
    EXPECT_EQ(phyrf_crash_state_get()->profile_calls, profiles + 1);
    EXPECT_EQ(phyrf_crash_state_get()->last_profile, 28u);
    EXPECT_TRUE(hw_model::write_log().empty()) << "no fabric, no timestamp generator";
    hw_tracer_reg_write(0, 1, 2);
    EXPECT_TRUE(hw_model::write_log().empty()) << "no mailbox";
}

TEST_F(HwTracer, EtmFunnelPortFollowsTheMemoryPath)
{
    download("seq_start;\nseq_type:mem_req;\nsink:etb_soc;\nseq_end;\nseq_type:t6_etm_trace;\n"
             "testbus:1:2;\nseq_end;\n");
    hw_tracer_start();
    EXPECT_EQ(hw_model::peek(HW_TRACER_ETF + HW_TRACER_TMC_MODE), 0u) << "circular buffer";
    EXPECT_EQ(hw_model::peek(HW_TRACER_FUNNEL) & 2u, 2u);
    hw_tracer_dump(0);
    EXPECT_EQ(hw_model::peek(HW_TRACER_FUNNEL) & 2u, 0u);
}

TEST_F(HwTracer, OnChipEtfRamIsUploadedUpToTheEndMarker)
{
    download("seq_start;\nseq_type:mem_req;\nsink:etb_soc;\nseq_end;\n");
    hw_tracer_start();
    hw_model::qdss_tmc_ram_load(QDSS_ETF, {0x11, 0x22, 0x33});
    wlfw_sent_clear();
    hw_tracer_dump(0x4);
    hw_model::qdss_tmc_ram_load(QDSS_ETF, {});
    const wlfw_sent_rec *r = find_sent(ZEPH_WLFW_FILE_SAVE_IND_V01);
    ASSERT_NE(r, nullptr);
    wlfw_file_save_ind_msg m;
    memcpy(&m, r->head, 8);
    EXPECT_EQ(m.total_size, 12u);
}

}  // namespace
