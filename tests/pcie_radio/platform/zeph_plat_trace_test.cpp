// The firmware service's trace requests called as the dispatcher calls
// them (no registered service: the last response is kept, indications
// leave their log records): the configuration store's bounds, the text's
// normalisation and statement reader, the file transfer, the trace memory
// list, the trace mode and INI downloads, and the router buffer's mapping.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chips/pcie/qdss.h"
#include "core/zeph/zeph_idl.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/platform_file.h"
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/service/zeph_platform_testing.h"
#include "platform/debug/hw_trc_reader.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_trace.h"

namespace {

// Backs arena 3 of the allocator. SetUp resets the allocator and hands this array over again, so
// allocations of one test do not use up the next test's space.
alignas(64) uint8_t g_arena3[0x8000];

// Drives the service as its dispatcher would: the connect in SetUp yields conn_, req() passes a
// raw message structure to the request callback, and the answer is read from wlfw_last_resp
// instead of being sent to a client.
struct PcieTraceSvc : pcie_trace_test::fixture {
    void SetUp() override
    {
        pcie_trace_test::fixture::SetUp();
        cmnos_allocram_reset();
        cmnos_allocram_arena_init(g_arena3, sizeof g_arena3, 3);
        wlfw_state_reset();
        wlfw_state.handle = 0;
        wlfw_last_resp = {};
        // Fills conn_, which req() hands to the callback. A fatal failure here in SetUp keeps the
        // test's body from running without a connection.
        ASSERT_EQ(wlfw_client_connect_cb(0x77, &wlfw_state, &conn_), 0);
    }
    // One request through the dispatcher: the response it left, or msg_id
    // 0xFFFF when none.
    wlfw_resp_note req(uint32_t id, const void *body, uint32_t len)
    {
        // The last response stays in place between requests, so its counter, not its message id,
        // tells a new answer from an old one: two equal requests would leave the same id.
        const uint32_t before = wlfw_last_resp.count;
        (void)wlfw_process_req_cb(conn_, 0, id, const_cast<void *>(body), len, &wlfw_state);
        wlfw_resp_note n = wlfw_last_resp;
        // Only msg_id is replaced. The other fields still belong to an earlier response, so a
        // caller expecting silence has to test msg_id and leave result and error alone.
        if (n.count == before)
            n.msg_id = 0xFFFF;
        return n;
    }
    // One configuration segment of n bytes of c.
    wlfw_resp_note cfg_seg(uint32_t seg, const std::string &text, bool end, uint32_t len_override = 0)
    {
        auto r = std::make_unique<wlfw_trace_config_download_req_msg>();
        *r = {};
        r->seg_id_valid = 1;
        r->seg_id = seg;
        r->data_valid = 1;
        // len_override makes the message claim a length its text does not have, for example 6145
        // with the one-byte text "x". 0 means the text's own size, so a false length of 0 cannot
        // be asked for.
        r->data_len = len_override != 0 ? len_override : (uint32_t)text.size();
        // The copy is held to the data field whatever data_len claims, so a false length reaches
        // the service without this helper writing past the message.
        memcpy(r->data, text.data(), std::min<size_t>(text.size(), sizeof r->data));
        r->end_valid = 1;
        r->end = end ? 1 : 0;
        return req(ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, r.get(), sizeof *r);
    }
    // Indications tried since mark (no client enabled them: each leaves its
    // "not sent" record).
    static size_t inds(uint32_t mark, uint32_t id)
    {
        // The record's first argument is the indication's id and the second the client handle;
        // only the id is compared. Taking the mark just before a request limits the count to what
        // that request caused.
        size_t n = 0;
        for (const auto &r : pcie_log::find(mark, "Ind with id 0x%x not sent to client handle 0x%x"))
            n += r.args[0] == id ? 1 : 0;
        return n;
    }
    void *conn_ = nullptr;
};

TEST_F(PcieTraceSvc, TheStoreTakesExactly20480BytesAndRefusesMoreKeepingWhatItHas)
{
    // Three segments of 6144 bytes make 18,432, and the 2048 bytes of 'b' bring the total to
    // exactly 20,480. The different last letter lets the check of byte 20479 show that a refusal
    // left the end of the text alone.
    const std::string full(6144, 'a'), rest(20480 - 3 * 6144, 'b');
    for (uint32_t s = 0; s < 3; s++)
        EXPECT_EQ(cfg_seg(s, full, false).result, 0u) << s;
    EXPECT_EQ(cfg_seg(3, rest, false).result, 0u);
    EXPECT_EQ(plat_trace_cfg_store.cur_size, 20480u);
    struct row {
        const char *what;
        uint32_t seg;
        std::string text;
        uint32_t len;
    };
    // Both rows send end = 1 as well. The first is well formed but finds the store full; the
    // second claims one byte more than the 6144 of the data field.
    const row refused[] = {
        {"one byte more", 4, "x", 0},
        {"a data length past the data field", 4, "x", 6145},
    };
    for (const row &r : refused) {
        wlfw_resp_note n = cfg_seg(r.seg, r.text, true, r.len);
        EXPECT_EQ(n.result, 1u) << r.what;
        EXPECT_EQ(n.error, 0x2Eu) << r.what;
        EXPECT_EQ(plat_trace_cfg_store.cur_size, 20480u) << r.what;
        EXPECT_EQ(plat_trace_cfg_store.buffer[20479], 'b') << r.what;
    }
    // The full text is applied with its terminator inside the buffer.
    EXPECT_EQ(cfg_seg(4, "", true).result, 0u);
    // Index 20480 is one past the longest text, so the buffer needs 20,481 bytes. A buffer of just
    // the text limit would put this terminator outside it.
    EXPECT_EQ(plat_trace_cfg_store.buffer[20480], 0);
    // A new download (segment 0) starts over.
    EXPECT_EQ(cfg_seg(0, "seq_start;", true).result, 0u);
    // "seq_start;" has 10 characters: the earlier 20,480 bytes are gone, and the size counts the
    // text without its terminator.
    EXPECT_EQ(plat_trace_cfg_store.cur_size, 10u);
    // No segment id: nothing stored.
    auto r = std::make_unique<wlfw_trace_config_download_req_msg>();
    *r = {};
    EXPECT_EQ(req(ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, r.get(), sizeof *r).error, 0x2Eu);
}

TEST_F(PcieTraceSvc, CapitalsBlanksAndCommentsReadAsTheFoldedStatements)
{
    const uint32_t mark = pcie_log::mark();
    // The text mixes CR LF and LF line ends, a tab, blanks on both sides of the separators and
    // capitals. Its comment holds a complete statement with a semicolon, so a reader that split at
    // semicolons before dropping comments would take it for a real one.
    EXPECT_EQ(cfg_seg(0,
                      "// seq_type:mem_req; a comment's statement\r\n"
                      "SEQ_START ;\n"
                      "\tSEQ_TYPE : MEM_REQ ;\n"
                      "  SINK:ETR_DDR , 2 , 10;\n"
                      "SEQ_END ;\n",
                      true)
                  .result,
              0u);
    const hw_trc_section *s = hw_trc_sections();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->next, nullptr) << "the comment's section is not read";
    EXPECT_EQ(s->index, HW_TRC_MEM_REQ);
    EXPECT_EQ(s->sink, 0u);
    EXPECT_EQ(s->sink_a, 2u);
    // The numbers after the sink are read as hexadecimal: "10" gives 0x10, which is 16. The "2"
    // before it would read the same in either base.
    EXPECT_EQ(s->sink_b, 0x10u);
    EXPECT_EQ(inds(mark, ZEPH_WLFW_TRACE_REQ_MEM_IND_V01), 1u);
    // The host's 16-bit block count is held to the indication's 52 rows.
    static wlfw_request_mem_ind_msg ind;
    // 0xFFFF blocks are asked for and 52 come out, so index 51 is the last row filled. The second
    // argument counts units of 1024 bytes: 64 gives a size of 65,536.
    wlfw_trace_mem_req_ind_build(0xFFFF, 64, &ind);
    EXPECT_EQ(ind.mem_seg_len, 52u);
    EXPECT_EQ(ind.mem_seg[51].size, 65536u);
    EXPECT_EQ(ind.mem_seg[51].type, 6u);
}

TEST_F(PcieTraceSvc, TheDownloadClearsTheEventSelectionBitByBitAndTakesItsSinkFromTheMemoryRequest)
{
    struct row {
        const char *sink;
        int32_t kind;
        uint32_t etr_mode;
        size_t mem_inds;
    };
    // The last three rows expect the same result, so a name such as "nowhere" ends up like etb_soc
    // instead of failing the download. Of all the sinks here, etr_ddr alone makes the service ask
    // the host for memory.
    const row rows[] = {
        {"etr_ddr", 0, 5, 1},
        {"etr_sram", 1, 5, 0},
        {"etb_lp", -1, 4, 0},
        {"etb_soc", 2, 3, 0},
        {"pdmem", 2, 3, 0},
        {"nowhere", 2, 3, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.sink);
        // All ones, so that each bit the download clears shows up in the value written. The write
        // log is emptied after this, which keeps the seeding out of the list compared below.
        hw_chip::reg_write(MAC_EVT_SEL, 0xFFFFFFFFu);
        // No row expects 7 for the kind or the mode, so a download that left either field
        // untouched would fail the comparison.
        hw_trc_state.sink_kind = 7;
        hw_trc_state.etr_mode = 7;
        hw_model::write_log_clear();
        const uint32_t mark = pcie_log::mark();
        const std::string text =
            std::string("seq_start;seq_type:mem_req;sink:") + r.sink + ",2,10;seq_end;seq_type:umac_noc_trace;seq_end;";
        ASSERT_EQ(cfg_seg(0, text, true).result, 0u);
        EXPECT_EQ(hw_trc_state.sink_kind, r.kind);
        EXPECT_EQ(hw_trc_state.etr_mode, r.etr_mode);
        EXPECT_EQ(inds(mark, ZEPH_WLFW_TRACE_REQ_MEM_IND_V01), r.mem_inds);
        // One bit for each kind of section found, at the position of the section's index. The
        // sink's name does not change it: both sections are present in each row.
        EXPECT_EQ(hw_trc_state.sections_present, 1u << HW_TRC_MEM_REQ | 1u << HW_TRC_UMAC_NOC);
        EXPECT_EQ(hw_trc_state.mac_evt_ctrl, 0x12FFu);
        // Bits 5 and 11 together, then 1, 7, 4, 6 and 2, one write each.
        std::vector<uint32_t> want;
        // Follows the register through the writes: 0xFFFFFFFF becomes 0xFFFFF7DF, then 0xFFFFF7DD,
        // 0xFFFFF75D, 0xFFFFF74D, 0xFFFFF70D and 0xFFFFF709. Comparing the whole list catches a
        // changed order or merged writes, which the final value alone would hide.
        uint32_t v = 0xFFFFFFFFu;
        for (uint32_t bits : {1u << 5 | 1u << 11, 1u << 1, 1u << 7, 1u << 4, 1u << 6, 1u << 2})
            want.push_back(v &= ~bits);
        std::vector<uint32_t> got;
        for (const auto &w : pcie_trace_test::writes_among(pcie_trace_test::chip_writes(), {MAC_EVT_SEL}))
            got.push_back(w.second);
        EXPECT_EQ(got, want);
    }
    // A later download without a memory request goes back to the router
    // sink and mode 5.
    ASSERT_EQ(cfg_seg(0, "seq_start;seq_type:umac_noc_trace;seq_end;", true).result, 0u);
    // The row before this left kind 2 and mode 3, so 0 and 5 have to come from the new download
    // and not from what was there.
    EXPECT_EQ(hw_trc_state.sink_kind, 0);
    EXPECT_EQ(hw_trc_state.etr_mode, 5u);
    EXPECT_EQ(hw_trc_state.sections_present, 1u << HW_TRC_UMAC_NOC);
}

TEST_F(PcieTraceSvc, TraceStartChoosesTheOnChipSinkOnlyForItsKindAndSetsTheSecondBuffersModeByTheRouterMode)
{
    struct row {
        const char *sink;
        bool on_chip_sink; /* the on-chip buffer chosen and enabled */
        uint32_t wlsx_mode;
    };
    const row rows[] = {
        {"etb_soc", true, 0},   /* kind 2, router mode 3 */
        {"etb_lp", false, 0},   /* kind -1, router mode 4 */
        {"etr_sram", false, 2}, /* kind 1, router mode 5 */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.sink);
        // The chip is reset for each row because the enable bits are checked below: the on-chip
        // buffer enabled by the etb_soc row would otherwise still read as enabled in the next.
        hw_chip::qdss_chip_reset();
        pcie_trace_test::trace_init();
        ASSERT_EQ(cfg_seg(0, std::string("seq_start;seq_type:mem_req;sink:") + r.sink + ";seq_end;", true).result, 0u);
        // None of the rows expects mode 1, so the value read after the start has to be one that
        // the start itself wrote.
        hw_chip::reg_write(QDSS_TMC_ETB_WLSX + TMC_MODE, 1); /* software FIFO before the start */
        // This message carries the trace mode: status 1 starts the trace, using the sink that the
        // download above has set.
        wlfw_wfc_call_status_req_msg mode = {};
        mode.status_valid = 1;
        mode.status = 1;
        wlfw_resp_note n = req(ZEPH_WLFW_WFC_CALL_STATUS_V01, &mode, sizeof mode);
        EXPECT_EQ(n.result, 0u);
        EXPECT_EQ(hw_trc_state.trace_state, 1u);
        EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETB_WLSX + TMC_MODE), r.wlsx_mode);
        EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETB_WLSX + TMC_CTL) & 1u, 1u) << "enabled after its mode";
        EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETB_CX + TMC_CTL) & 1u, r.on_chip_sink ? 1u : 0u);
        EXPECT_EQ(hw_trc_state.etr_mapped, 0u) << "no router buffer mapped";
    }
}

TEST_F(PcieTraceSvc, AMacZeroTlvSectionProgramsTheTlvPathAtDownloadAndOthersDoNot)
{
    using w = std::pair<uint32_t, uint32_t>;
    // The registers of the TLV path, extended below by the 14 words from offset 0x80 that get
    // cleared. The fifteenth word is watched too, so that a clearing loop running one step too far
    // shows as an extra write.
    const std::vector<uint32_t> regs = {MAC_TLV_PORT_SEL, MAC_TLV_ENABLE, MAC_TLV_CTRL, MAC_TLV_TRACE + QDSS_LAR};
    std::vector<uint32_t> watched = regs;
    for (uint32_t i = 0; i < 14; i++)
        watched.push_back(MAC_TLV_TRACE + 0x80 + 4 * i);
    watched.push_back(MAC_TLV_TRACE + 0x80 + 4 * 14);
    struct row {
        const char *mac, *port;
        uint32_t index;
        bool programmed;
    };
    const row rows[] = {
        {"mac0", "txole_crypto_tlv", 3, true},
        {"mac0", "hwsch_coex_tlv", 11, true},
        {"mac1", "txole_crypto_tlv", 3, false},
        {"umac", "hwsch_pdg_tlv", 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.mac) + " " + r.port);
        // The 0x5 already in the register has to survive: the expected write is 0x40000005, bit 30
        // added to what was read.
        hw_chip::reg_write(MAC_TLV_CTRL, 0x5u);
        hw_model::write_log_clear();
        const std::string text = std::string("seq_start;seq_type:mac_tlv_trace;subsys_cfg_start:") + r.mac +
                                 ";tlv_port:" + r.port + ";subsys_cfg_end;seq_end;";
        ASSERT_EQ(cfg_seg(0, text, true).result, 0u);
        std::vector<w> got = pcie_trace_test::writes_among(pcie_trace_test::chip_writes(), watched);
        // For a subsystem other than mac0 the section is still accepted, but none of the watched
        // registers may be written.
        if (!r.programmed) {
            EXPECT_TRUE(got.empty()) << got.size();
            continue;
        }
        // The exact order of writes. For port 3 the select register gets 0x23 first and 0xFE3
        // after the enable; for port 11 it gets 0x2B and 0xFEB. The unlock key goes in before the
        // 14 words are zeroed and once more after them.
        std::vector<w> want = {{MAC_TLV_PORT_SEL, r.index | 0x20u},
                               {MAC_TLV_ENABLE, 1},
                               {MAC_TLV_CTRL, 0x5u | 1u << 30},
                               {MAC_TLV_PORT_SEL, r.index | 0x20u | 0xFE0u},
                               {MAC_TLV_TRACE + QDSS_LAR, QDSS_UNLOCK_KEY}};
        for (uint32_t i = 0; i < 14; i++)
            want.push_back({MAC_TLV_TRACE + 0x80 + 4 * i, 0});
        want.push_back({MAC_TLV_TRACE + QDSS_LAR, QDSS_UNLOCK_KEY});
        EXPECT_EQ(got, want);
        EXPECT_EQ(hw_trc_state.sections_present, 1u << HW_TRC_MAC_TLV);
    }
}

TEST_F(PcieTraceSvc, TheTraceMemoryRequestGoesOnTheWireAsItsGoldenBytes)
{
    static wlfw_request_mem_ind_msg ind;
    wlfw_trace_mem_req_ind_build(2, 64, &ind);
    // Larger than the result and filled with 0xEE, so bytes the encoder left out would show. Of
    // the 64 bytes 22 are used: a 3-byte TLV head, the segment count, and two segments of 9 bytes,
    // each with a 4-byte size, a 4-byte type and a 1-byte configuration count.
    std::vector<uint8_t> wire(64, 0xEE);
    uint32_t out = 0;
    ASSERT_EQ(zeph_idl_encode(wlfw_service_obj(),
                              ZEPH_IDL_INDICATION,
                              ZEPH_WLFW_TRACE_REQ_MEM_IND_V01,
                              &ind,
                              sizeof ind,
                              wire.data(),
                              (uint32_t)wire.size(),
                              &out),
              0);
    // TLV 0x01 of 19 bytes: two segments {size 65,536, type 6, no configurations}.
    const std::vector<uint8_t> want = {0x01, 0x13, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + out), want);
}

TEST_F(PcieTraceSvc, ALongStatementOrAnExhaustedPoolEndsTheParse)
{
    // Takes its text by value because the normalising works in place and would otherwise change
    // the caller's string. The parser is given the length that comes back, which can be shorter
    // than the original.
    auto parse = [](std::string text) {
        uint32_t n = hw_trc_text_normalise(text.data(), (uint32_t)text.size());
        return std::make_pair(hw_trc_cfg_parse(text.data(), n), hw_trc_sections());
    };
    const std::string sec = "seq_type:mem_req;sink:etr_sram;seq_end;";
    // 199 characters pass, 200 end the parse before the section after.
    const std::string ok_stmt = "seq_start;memw:" + std::string(199 - 5, '1') + ";" + sec;
    EXPECT_EQ(parse(ok_stmt).first, 0);
    EXPECT_NE(parse(ok_stmt).second, nullptr);
    // "memw:" is 5 characters, so 195 digits make a statement of 200 before its semicolon, one
    // more than the text above. The section behind it is what should be missing from the list.
    const std::string long_stmt = "seq_start;memw:" + std::string(200 - 5, '1') + ";" + sec;
    auto r = parse(long_stmt);
    EXPECT_EQ(r.first, -1);
    EXPECT_EQ(r.second, nullptr);
    // Sections until the pool runs dry: those before stay listed.
    std::string many = "seq_start;";
    for (int i = 0; i < 400; i++)
        many += "seq_type:umac_noc_trace;seq_end;";
    r = parse(many);
    EXPECT_EQ(r.first, -1);
    uint32_t listed = 0;
    for (const hw_trc_section *s = r.second; s != nullptr; s = s->next)
        listed++;
    // Bounds instead of an exact count, so the test does not depend on how many sections fit in
    // the pool: some were listed before it ran out, and fewer than the 400 in the text.
    EXPECT_GT(listed, 0u);
    EXPECT_LT(listed, 400u);
}

// A file of 10,000 bytes whose callback always says more.
uint32_t g_served;
// Serves at most cap bytes and no more than 10,000 in total: 6144 on the first call and 3856 on
// the second. Its return of 1 says that more follows, so the end has to come from the transfer's
// own remaining count. A test must set g_served to 0 first.
int always_more(uint8_t *data, uint32_t *out_len, uint32_t cap, void *, uint32_t, uint8_t *)
{
    const uint32_t n = std::min<uint32_t>(cap, 10000 - g_served);
    memset(data, 0x5A, n);
    g_served += n;
    *out_len = n;
    return 1;
}

TEST_F(PcieTraceSvc, FileDataEndsAtTheRemainingCountAndAWrongSegmentClearsTheTransfer)
{
    g_served = 0;
    // In order: active, the data callback, current segment 0, file id 7 and 10,000 bytes
    // remaining.
    plat_file_state = plat_file_xfer{1, always_more, 0, 7, 10000};
    wlfw_file_data_req_msg q = {};
    wlfw_resp_note n = req(ZEPH_WLFW_FILE_DATA_V01, &q, sizeof q);
    ASSERT_EQ(n.result, 0u);
    // Taken once and read again after the next request: the new answer is found at the same
    // address, so a value of an earlier response has to be checked before the next req().
    auto *resp = reinterpret_cast<const wlfw_file_data_resp_msg *>(n.rec);
    EXPECT_EQ(resp->total_size, 7u) << "the file id";
    EXPECT_EQ(resp->data_len, 6144u);
    q.seg_id = 1;
    n = req(ZEPH_WLFW_FILE_DATA_V01, &q, sizeof q);
    EXPECT_EQ(resp->data_len, 10000u - 6144u);
    EXPECT_EQ(plat_file_state.active, 0u) << "end 1 although the callback says more";
    // The response keeps the length of its whole structure even when the piece is short; data_len
    // says how much of it is file data.
    EXPECT_EQ(n.len, sizeof(wlfw_file_data_resp_msg));
    // Segment 3 while the current is 2: refused, the transfer cleared.
    plat_file_state = plat_file_xfer{1, always_more, 2, 8, 10000};
    q.seg_id = 3;
    n = req(ZEPH_WLFW_FILE_DATA_V01, &q, sizeof q);
    EXPECT_EQ(n.error, 0x30u);
    EXPECT_EQ(n.len, sizeof(wlfw_file_data_resp_msg));
    EXPECT_EQ(plat_file_state.data_cb, nullptr);
    EXPECT_EQ(plat_file_state.cur_seg, 0u);
}

TEST_F(PcieTraceSvc, TheTraceMemoryListTakes52TraceEntriesAndNothingElse)
{
    static wlfw_trace_mem_info_req_msg m;
    struct row {
        const char *what;
        uint32_t count;
        uint32_t bad_at; /* entry of another type, or 0xFF */
        bool answered;
        uint32_t kept;
    };
    // A list that is too long is rejected before any entry is stored, while a wrong type is met on
    // the way: with entry 3 bad, entries 0 to 2 stay stored. Neither case gets a response or a
    // ready indication.
    const row rows[] = {
        {"52 entries", 52, 0xFF, true, 52},
        {"53 entries", 53, 0xFF, false, 0},
        {"an entry of type 5", 10, 3, false, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        plat_trace_mem = {};
        m = {};
        m.mem_seg_len = r.count;
        // Fills the 52 rows the message has, whatever count the row claims; the 53 exists only in
        // mem_seg_len. A bad_at of 0xFF is beyond the loop, so no entry gets the other type.
        for (uint32_t i = 0; i < 52; i++)
            m.mem_seg[i] = {0x4C200000ull + i * 0x10000u, 0x10000u, i == r.bad_at ? 5u : 6u, 0};
        const uint32_t mark = pcie_log::mark();
        wlfw_resp_note n = req(ZEPH_WLFW_TRACE_MEM_INFO_V01, &m, sizeof m);
        EXPECT_EQ(n.msg_id, r.answered ? ZEPH_WLFW_TRACE_MEM_INFO_V01 : 0xFFFFu);
        EXPECT_EQ(inds(mark, ZEPH_WLFW_TRACE_MEM_READY_IND_V01), r.answered ? 1u : 0u);
        EXPECT_EQ(plat_trace_mem.count, r.kept);
    }
}

TEST_F(PcieTraceSvc, ModesAboveOneAndIniDownloadsWithoutABufferAreRefused)
{
    wlfw_wfc_call_status_req_msg mode = {};
    mode.status_valid = 1;
    mode.status = 2;
    EXPECT_EQ(req(ZEPH_WLFW_WFC_CALL_STATUS_V01, &mode, sizeof mode).error, 0x30u);
    auto ini = std::make_unique<wlfw_ini_file_download_req_msg>();
    *ini = {};
    ini->seg_id_valid = 1;
    ini->file_data_valid = 1;
    ini->file_data_len = 4;
    ini->end_valid = ini->end = 1;
    struct row {
        uint32_t type;
        bool installed;
        uint32_t want_msg, want_error;
    };
    static uint8_t buf[64];
    // Type 0 gets no response at all, while type 1 without a buffer and type 2 are answered with
    // an error. The successful row comes before the type 2 row, so that the size it stored has to
    // be gone again in the last check.
    const row rows[] = {
        {0, true, 0xFFFF, 0},
        {1, false, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, 0x2E},
        {1, true, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, 0},
        {2, true, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, 0x2E},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        // Installs into slot 1 in each row, whatever type the request names; a null buffer takes
        // away the one an earlier row or test may have left.
        plat_fw_ini_buffer_install(1, r.installed ? buf : nullptr, sizeof buf);
        ini->file_type = r.type;
        wlfw_resp_note n = req(ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, ini.get(), sizeof *ini);
        EXPECT_EQ(n.msg_id, r.want_msg);
        // Without a new response the error field is left over from an earlier request and says
        // nothing about this one.
        if (n.msg_id != 0xFFFF)
            EXPECT_EQ(n.error, r.want_error);
        EXPECT_EQ(plat_fw_ini_store[1].cur_size, r.type == 1 && r.installed ? 4u : 0u);
    }
}

TEST_F(PcieTraceSvc, AnOnChipBufferIsCollectedWithItsSizeFromTheSinkAndReadInPieces)
{
    pcie_trace_test::trace_init();
    // The core's on-chip buffer as the sink: 2,000 words of RAM, a size of
    // 1,600 words.
    ASSERT_EQ(vdss_sink_set(VDSS_SINK_ETB), VDSS_OK);
    // The size register counts words: 1600 words are 6400 bytes, while the RAM loaded below holds
    // 2000 words, or 8000 bytes. The file has to follow the register, which gives pieces of 6144
    // and 256 bytes.
    hw_chip::reg_write(QDSS_TMC_ETB_CX + TMC_RSZ, 1600);
    std::vector<uint32_t> words(2000);
    for (uint32_t i = 0; i < words.size(); i++)
        words[i] = 0xB0000000u | i;
    ASSERT_TRUE(hw_chip::qdss_chip_tmc_ram_load(QDSS_TMC_ETB_CX, words.data(), (uint32_t)words.size()));
    // The collection sets up the file transfer state, which the file data requests below then read
    // piece by piece.
    hw_trc_collect(1u << 4);
    EXPECT_EQ(plat_file_state.remaining, 6400u);
    EXPECT_EQ(plat_file_state.active, 1u);
    wlfw_file_data_req_msg q = {};
    wlfw_resp_note n = req(ZEPH_WLFW_FILE_DATA_V01, &q, sizeof q);
    auto *resp = reinterpret_cast<const wlfw_file_data_resp_msg *>(n.rec);
    EXPECT_EQ(resp->data_len, 6144u);
    q.seg_id = 1;
    n = req(ZEPH_WLFW_FILE_DATA_V01, &q, sizeof q);
    EXPECT_EQ(resp->data_len, 256u) << "the sink holds more than its size says";
    EXPECT_EQ(plat_file_state.active, 0u) << "the file ends at its size";
}

TEST_F(PcieTraceSvc, ARouterBufferThatDoesNotMapWhereAskedStopsTheImage)
{
    // The start runs in a child because the expected assert stops the image, which would end the
    // test program with it.
    auto s = pcie_test::fatal_child(
        [&] {
            // Points standard output at standard error, so that what the child prints on either
            // leaves by the same stream.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            pcie_trace_test::trace_init();
            // Kind 0 is the router sink, the one that needs a buffer mapped. Address and size are
            // written straight into the state, in place of a memory list from the host.
            hw_trc_state.sink_kind = 0;
            hw_trc_state.buf_addr = 0x10000000ull; /* not in "WLAN_SRAM" */
            hw_trc_state.buf_size = 0x10000;
            hw_trc_trace_start();
        },
        pcie_assert::asserted("hw_trc_ctrl", "plat_config_etr_sink_for_soc_vdss_larchen", 868));
    pcie_assert::expect_assert_stop(s, 868);
}

}  // namespace
