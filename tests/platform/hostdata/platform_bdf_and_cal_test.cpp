/*
 * Board data and calibration transfer.
 *
 * The firmware service's dispatcher is played by the test: it calls the
 * handlers with decoded requests and reads what the service's senders kept
 * (responses, indications, in order).  One host client is registered over a
 * test wire with every indication enabled, and the service state is the one
 * each indication needs, so that indications really go out.  The WLAN threads are replaced
 * through the module's ops table by a recorder that, for message 40,
 * answers at once as WLAN thread 1 would.  Fatal paths run in children.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_attach_testing.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_hca_testing.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_bdf_and_cal_testing.h"
#include "platform/platform_init.h"
#include "platform/service/zeph_platform.h"
#include "tests/platform/plat_test_util.h"
#include "tests/platform/service/zeph_plat_test_util.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

// Large enough that a slot takes more than one segment and small enough to fill in two: after 6000
// bytes, 2000 are left.
constexpr uint32_t kSlotCap = 8000;
/* The PHY/RF layer's merge refusing pieces that are not board data. */
const char kNoMergeLog[] = "No BDF merge since one of the pointer is NULL or invalid length";
// One megabyte, twice the 512 KB at which most kinds of download stop. The tests can so tell that
// limit from the end of the area.
constexpr uint32_t kCalCap = 1u << 20;

alignas(32) uint8_t g_slot_buf[PLAT_BDF_NUM_SLOTS][kSlotCap];

struct posted {
    uint32_t thread_id, msg_id, p1;
};
std::vector<posted> g_posts;
std::vector<uint32_t> g_raised;

// Stands in for posting to a WLAN thread. For the init message it posts the init-done event before
// returning, so platform_do_cold_cal finds the init finished and goes on to message 41 in the same
// call, with no second thread. Other messages are just recorded, and the test posts their events
// itself.
uint32_t rec_post(uint32_t thread_id, uint32_t msg_id, uint32_t p1)
{
    g_posts.push_back({thread_id, msg_id, p1});
    if (msg_id == PLAT_MSG_COLD_CAL_INIT)
        platform_cold_cal_event_post(PLAT_COLD_CAL_EV_INIT_DONE);
    return 1;
}
uint32_t rec_phy_thread(uint32_t) { return 1; }
void rec_raise(uint32_t bit) { g_raised.push_back(bit); }

// The module takes 32-bit addresses, so a wider host pointer loses its upper half here. A buffer
// handed over this way has to lie in the low 4 GB for the address to lead back to it.
uint32_t addr_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Reads the newest answer as a T. The copy is cut to the smaller of the two sizes and the rest
// stays zero, so a short answer reads as zero fields and a long one doesn't overrun the result. T
// must be a plain struct, since it is filled by memcpy.
template <typename T> T last_resp()
{
    uint32_t len = 0;
    const uint8_t *b = wlfw_last_resp(&len);
    T t;
    memset(&t, 0, sizeof(t));
    memcpy(&t, b, len < sizeof(t) ? len : sizeof(t));
    return t;
}

/* Message ids sent so far, responses and indications in order. */
std::vector<uint32_t> sent_ids()
{
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < wlfw_sent_count(); i++)
        v.push_back(wlfw_sent_get(i)->msg_id);
    return v;
}

// Gives the first message with this id, or null when none was sent. Tests that expect a later one
// clear the sent list first.
const wlfw_sent_rec *find_sent(uint32_t msg_id)
{
    for (uint32_t i = 0; i < wlfw_sent_count(); i++)
        if (wlfw_sent_get(i)->msg_id == msg_id)
            return wlfw_sent_get(i);
    return nullptr;
}

class BdfCal : public ::testing::Test {
protected:
    // The order matters. The module is reset before its regions, area and ops are set, and the
    // client is registered before the sent list is cleared, so the registration's own traffic
    // isn't counted. The service state is written last, so a test starts in state 9 whatever the
    // registration did to it.
    void SetUp() override
    {
        platform_bdf_cal_reset();
        wlfw_sent_clear();
        phyrf_caldb_test_reset();
        zeph_plat_host_num_clients_set(1);
        platform_set_fw_mode(5);
        memset(g_slot_buf, 0, sizeof(g_slot_buf));
        for (uint32_t s = 0; s < PLAT_BDF_NUM_SLOTS; s++)
            platform_bdf_slot_region_set(s, addr_of(g_slot_buf[s]), kSlotCap);
        cal_area_.assign(kCalCap, 0);
        platform_cal_area_set(addr_of(cal_area_.data()), kCalCap);
        g_posts.clear();
        g_raised.clear();
        // Set after the reset at the top. Tests that reset the module again midway put the same
        // three functions back before they go on.
        g_plat_bdf_cal_ops = {rec_post, rec_phy_thread, rec_raise};

        wire_ = std::make_unique<zeph_test::wlfw_wire>();
        ASSERT_TRUE(wire_->ok());
        zeph_test::wlfw_wire::register_from(1, zeph_test::wlfw_wire::all_enables());
        ASSERT_EQ(g_zeph_plat_client_count, 1);
        /* Handlers called here answer transactions the framework never
         * opened: with no service handle the answers are only recorded. */
        g_zeph_plat_svc.handle = 0;
        wlfw_sent_clear();
        /* Board data and calibration happen in state 9 with M3 given; the
         * cold calibration's indications after the mode request (14). */
        plat_ctx.kind = PLAT_KIND_2;
        plat_ctx.svc_state = 9;
        plat_ctx.bdf_flag = plat_ctx.m3_flag = plat_ctx.m3_received = 1;
    }
    // Runs after a failed assertion too, so shared state is restored here and not at the end of
    // each test. That covers the calibration table, whose rows many tests replace.
    void TearDown() override
    {
        wire_.reset();
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        platform_bdf_cal_reset();
        wlfw_sent_clear();
        phyrf_caldb_test_reset();
        g_plat_caldb_ops = g_plat_caldb_ops_default;
        zeph_plat_host_num_clients_set(0);
        platform_set_fw_mode(0);
    }

    // Declared ahead of the wire, so it is constructed before SetUp runs and destroyed after the
    // wire is gone.
    zeph_test::plat_ctx_guard ctx_guard_;
    std::unique_ptr<zeph_test::wlfw_wire> wire_;

    // Builds one board-data segment on the heap, because the message carries its whole data array.
    // data_len is stored as given, even past the maximum, while the fill stops at the array's end:
    // tests can claim a huge length without overrunning the message they build.
    std::unique_ptr<wlfw_bdf_download_req_msg> bdf_seg(uint8_t type, uint32_t seg, uint32_t len, uint8_t fill,
                                                       bool end)
    {
        auto r = std::make_unique<wlfw_bdf_download_req_msg>();
        memset(r.get(), 0, sizeof(*r));
        r->file_id = 1;
        r->bdf_type_valid = 1;
        r->bdf_type = type;
        r->seg_id_valid = 1;
        r->seg_id = seg;
        r->data_valid = 1;
        r->data_len = len;
        memset(r->data, fill, len <= WLFW_MAX_DATA_SIZE ? len : WLFW_MAX_DATA_SIZE);
        r->end_valid = 1;
        r->end = end ? 1 : 0;
        return r;
    }
    // The handler returns 0 whether it takes or refuses a segment. The outcome is in the answer,
    // where result must be 1 exactly when an error is set, and this checks both for every segment
    // sent.
    uint16_t bdf(const wlfw_bdf_download_req_msg *r)
    {
        EXPECT_EQ(platform_proc_bdf_download_req(1, r), 0);
        auto resp = last_resp<wlfw_bdf_download_resp_msg>();
        EXPECT_EQ(resp.resp.result, resp.resp.error != 0 ? 1 : 0);
        return resp.resp.error;
    }

    // Like bdf_seg, for calibration file 2. The announced total of 20000 need not match what is
    // sent: a download counts as complete at the segment with the end flag, even after 100 bytes.
    // Tests of the total, or of small areas, overwrite it.
    std::unique_ptr<wlfw_cal_download_req_msg> cal_seg(uint32_t seg, uint32_t len, uint8_t fill, bool end)
    {
        auto r = std::make_unique<wlfw_cal_download_req_msg>();
        memset(r.get(), 0, sizeof(*r));
        r->file_id = 2;
        r->opt_10_valid = 1;
        r->total_size_valid = 1;
        r->total_size = 20000;
        r->seg_id_valid = 1;
        r->seg_id = seg;
        r->data_valid = 1;
        r->data_len = len;
        memset(r->data, fill, len <= WLFW_MAX_DATA_SIZE ? len : WLFW_MAX_DATA_SIZE);
        r->end_valid = 1;
        r->end = end ? 1 : 0;
        return r;
    }
    uint16_t cal(const wlfw_cal_download_req_msg *r)
    {
        EXPECT_EQ(platform_proc_cal_download_req(1, r), 0);
        return last_resp<wlfw_generic_resp_msg>().resp.error;
    }
    // The length field takes the full number of ids while the copy stops at the array's size. Six
    // ids therefore give a request that claims six entries but was filled within its bounds, which
    // is what the refusal test needs.
    uint16_t report(std::vector<uint32_t> ids, bool xo = false, uint64_t xo_val = 0)
    {
        wlfw_cal_report_req_msg r;
        memset(&r, 0, sizeof(r));
        r.meta_data_len = (uint32_t)ids.size();
        for (size_t i = 0; i < ids.size() && i < WLFW_MAX_CAL_REPORT_IDS; i++)
            r.meta_data[i] = ids[i];
        r.xo_cal_data_valid = xo;
        r.xo_cal_data = xo_val;
        EXPECT_EQ(platform_proc_cal_report_req(1, &r), 0);
        return last_resp<wlfw_generic_resp_msg>().resp.error;
    }
    wlfw_cal_update_resp_msg update(uint32_t seg)
    {
        wlfw_cal_update_req_msg r = {1, seg};
        EXPECT_EQ(platform_proc_cal_update_req(1, &r), 0);
        return last_resp<wlfw_cal_update_resp_msg>();
    }

    std::vector<uint8_t> cal_area_;
};

/* ---- board data ------------------------------------------------------------------------------ */

TEST_F(BdfCal, BdfSegmentPastCapacityIsRefusedAndTheSlotKeepsItsBytes)
{
    // The second segment asks for 2001 bytes where 2000 are free. It must be refused whole:
    // neither the received count nor any byte after the first 6000 may change. The same segment id
    // then succeeds with 2000 bytes, so a refusal doesn't end the download.
    EXPECT_EQ(bdf(bdf_seg(0, 0, 6000, 0xAA, false).get()), 0);
    EXPECT_EQ(bdf(bdf_seg(0, 1, kSlotCap - 6000 + 1, 0xBB, false).get()), PLAT_BDF_ERR_SEG_REFUSED);
    EXPECT_EQ(platform_bdf_slot_get(0)->received, 6000u);
    for (uint32_t i = 0; i < kSlotCap; i++)
        ASSERT_EQ(g_slot_buf[0][i], i < 6000 ? 0xAA : 0) << i;
    /* Exactly the rest still fits. */
    EXPECT_EQ(bdf(bdf_seg(0, 1, kSlotCap - 6000, 0xBB, false).get()), 0);
    EXPECT_EQ(platform_bdf_slot_get(0)->received, kSlotCap);
    EXPECT_EQ(g_slot_buf[0][kSlotCap - 1], 0xBB);
    // The slot is full, yet the board data size stays 0 because no segment carried the end flag.
    EXPECT_EQ(platform_bdf_size_get(), 0u);
}

// The length is found by comparing the given address with the start of each slot. Segments of 300
// and 200 bytes add up to 500, while an address one byte into the slot matches none and gives 0,
// as null does.
TEST_F(BdfCal, TheImageLengthIsWhatTheSlotOfThatBufferReceived)
{
    EXPECT_EQ(platform_bdf_image_len(g_slot_buf[0]), 0u) << "nothing received";
    bdf(bdf_seg(0, 0, 300, 0x11, false).get());
    bdf(bdf_seg(0, 1, 200, 0x11, true).get());
    bdf(bdf_seg(1, 0, 40, 0x22, true).get());
    EXPECT_EQ(platform_bdf_image_len(g_slot_buf[0]), 500u);
    EXPECT_EQ(platform_bdf_image_len(g_slot_buf[platform_bdf_type_to_slot(1)]), 40u);
    EXPECT_EQ(platform_bdf_image_len(g_slot_buf[0] + 1), 0u) << "only a slot's start names its image";
    EXPECT_EQ(platform_bdf_image_len(nullptr), 0u);
}

TEST_F(BdfCal, ThePeekAtTheCalibrationDataNeverAsksTheHost)
{
    // Starts at 99 so that the 0 read afterwards must have been written by the call.
    uint32_t len = 99;
    EXPECT_EQ(plat_caldata_peek(&len), 0u);
    EXPECT_EQ(len, 0u);
    EXPECT_TRUE(sent_ids().empty()) << "no download asked for";
    cal(cal_seg(0, 100, 0x31, false).get());
    EXPECT_EQ(plat_caldata_peek(&len), 0u) << "not complete yet";
    EXPECT_EQ(cal(cal_seg(1, 100, 0x32, true).get()), 0);
    EXPECT_EQ(plat_caldata_peek(&len), addr_of(cal_area_.data()));
    EXPECT_EQ(len, 200u);
}

// The area remembers which file filled it, and cal_seg sends file 2, so kind 2 finds the data and
// kind 7 gets nothing. The regulatory database differs: its accessor returns the slot's address
// even when the slot is empty, so a caller has to go by the length, which stays 0 until the end
// flag arrives.
TEST_F(BdfCal, TheCalibrationAreaOfAKindAndTheRegulatoryDatabase)
{
    uint32_t len = 99;
    EXPECT_EQ(plat_get_cal_data_area(2, &len), 0u);
    EXPECT_EQ(len, 0u);
    EXPECT_TRUE(sent_ids().empty()) << "no download asked for";
    EXPECT_EQ(cal(cal_seg(0, 120, 0x41, true).get()), 0);
    EXPECT_EQ(plat_get_cal_data_area(2, &len), addr_of(cal_area_.data()));
    EXPECT_EQ(len, 120u);
    len = 99;
    EXPECT_EQ(plat_get_cal_data_area(7, &len), 0u) << "the area holds another kind";
    EXPECT_EQ(len, 0u);
    const uint32_t regdb = addr_of(g_slot_buf[PLAT_BDF_SLOT_REGDB]);
    EXPECT_EQ(plat_regdb_get(&len), regdb);
    EXPECT_EQ(len, 0u) << "nothing downloaded";
    EXPECT_EQ(phyrf_regulatory_DbPresent(), 0u);
    const uint8_t type = 2;
    ASSERT_EQ(platform_bdf_type_to_slot(type), PLAT_BDF_SLOT_REGDB);
    bdf(bdf_seg(type, 0, 64, 0x5E, false).get());
    EXPECT_EQ(plat_regdb_get(&len), regdb);
    EXPECT_EQ(len, 0u) << "not complete yet";
    EXPECT_EQ(phyrf_regulatory_DbPresent(), 0u) << "not complete yet";
    bdf(bdf_seg(type, 1, 36, 0x5E, true).get());
    EXPECT_EQ(plat_regdb_get(&len), regdb);
    EXPECT_EQ(len, 100u);
    EXPECT_EQ(phyrf_regulatory_DbPresent(), 1u);
}

/* The PHY's board-data attach takes the calibration data the host
 * downloaded only when its checked head is there whole and its checksum
 * holds; else it goes on without it. */
TEST_F(BdfCal, ThePhyAttachUsesCalibrationDataOnlyWithAWholeCheckedHead)
{
    struct row {
        const char *what;
        uint32_t len;
        uint16_t head_sum;
        uint32_t status;
        bool used;
    };
    const row rows[] = {
        {"a head whose checksum holds", 26000, 0xFFFF, PHYRF_BDF_OK, true},
        {"a head whose checksum fails", 26000, 0xFFFE, PHYRF_BDF_ERR_CHECKSUM, false},
        {"data shorter than the head", 20000, 0xFFFF, PHYRF_BDF_ERR_SHORT, false},
    };
    const std::vector<uint8_t> img = host::bdf_image(0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        platform_bdf_cal_reset();
        cal_area_.assign(kCalCap, 0);
        platform_cal_area_set(addr_of(cal_area_.data()), kCalCap);
        // Splits the length into full segments and a rest, with the end flag on the last one. At
        // 6144 bytes a segment, 26000 bytes go as four full ones and 1424 more.
        for (uint32_t seg = 0, at = 0; at < r.len; seg++) {
            const uint32_t n = r.len - at < WLFW_MAX_DATA_SIZE ? r.len - at : WLFW_MAX_DATA_SIZE;
            auto m = cal_seg(seg, n, (uint8_t)(0x40 + seg), at + n == r.len);
            m->total_size = r.len;
            ASSERT_EQ(cal(m.get()), 0) << seg;
            at += n;
        }
        /* The header's apply byte, and the head's last half-word set so
         * that the head sums to head_sum. */
        cal_area_[PHYRF_CALDATA_APPLY_BYTE] = 1;
        const uint32_t head = PHYRF_CALDATA_CHECK_BYTES;
        cal_area_[head - 2] = cal_area_[head - 1] = 0;
        // The checksum is the XOR of all 16-bit words of the head. With the last word zeroed, x
        // holds the XOR of the rest, and storing x ^ head_sum there makes the whole come to
        // head_sum. If the rest gives 0x1234 and the target is 0xFFFF, the word becomes 0xEDCB. In
        // the short row the bytes are present in the area too, so the downloaded length alone
        // decides.
        uint16_t x = 0;
        for (uint32_t i = 0; i < head; i += 2)
            x ^= (uint16_t)(cal_area_[i] | (cal_area_[i + 1] << 8));
        x ^= r.head_sum;
        cal_area_[head - 2] = (uint8_t)x;
        cal_area_[head - 1] = (uint8_t)(x >> 8);

        // Each row gets freshly laid components and a reset attach state, so a context or flag
        // from the row before can't pass for this row's result.
        hca_rig::components_lay();
        phyrf_attach_reset();
        uint8_t mac[6];
        phyrf_bdf_attach_image(img.data(), (uint32_t)img.size(), mac);
        ASSERT_NE(g_phyrf_attach_ctx, nullptr);
        EXPECT_EQ(g_phyrf_attach_ctx->caldata_status, r.status);
        EXPECT_EQ(g_phyrf_attach_ctx->caldata, r.used ? cal_area_.data() : nullptr);
        EXPECT_EQ(phyrf_rf_globals_get()->caldata_applied, r.used ? 1u : 0u);
        EXPECT_EQ(phyrf_rf_globals_get()->caldata_requested, 1u);
        EXPECT_EQ(g_phyrf_attach_ctx->bdf_status, (uint32_t)PHYRF_BDF_OK) << "the board data stands on its own";
    }
    hca_rig::components_lay();
    phyrf_attach_reset();
}

// After 200 bytes, a new segment 0 with 10 bytes starts the image over: the count goes back to 10
// and bytes 10 to 199 read zero. Without the clearing, a shorter image would end in the remains of
// the longer one.
TEST_F(BdfCal, BdfSegmentZeroClearsTheSlot)
{
    bdf(bdf_seg(0, 0, 100, 0x11, false).get());
    bdf(bdf_seg(0, 1, 100, 0x22, false).get());
    EXPECT_EQ(bdf(bdf_seg(0, 0, 10, 0x33, false).get()), 0);
    EXPECT_EQ(platform_bdf_slot_get(0)->received, 10u);
    EXPECT_EQ(g_slot_buf[0][9], 0x33);
    EXPECT_EQ(g_slot_buf[0][10], 0);
    EXPECT_EQ(g_slot_buf[0][199], 0);
}

TEST_F(BdfCal, BdfEndSetsTheSizeMergesBothPiecesThenInitDone)
{
    /* The PHY/RF layer's merge as the image composes it, counted. */
    static uint32_t merges;
    merges = 0;
    // The table holds plain function pointers, so the lambda can't capture and the counter has to
    // be static. It counts and then passes the call on to the default merge, which keeps the real
    // behaviour in the test.
    g_plat_caldb_ops.bdf_merge = [](uint8_t *bdf, uint32_t bdf_len, const uint8_t *ext, uint32_t ext_len) {
        merges++;
        return g_plat_caldb_ops_default.bdf_merge(bdf, bdf_len, ext, ext_len);
    };
    bdf(bdf_seg(0, 0, 300, 0x11, false).get());
    EXPECT_EQ(bdf(bdf_seg(0, 1, 200, 0x11, true).get()), 0);
    EXPECT_EQ(platform_bdf_size_get(), 500u);
    EXPECT_EQ(platform_bdf_slot_get(0)->svc_byte, 0);
    EXPECT_EQ(merges, 0u) << "only one piece so far";
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x25, 0x25, 0x38}));

    EXPECT_EQ(plat_ctx.svc_state, 11) << "init done moves the service on";
    // Init done moved the service to state 11. The second file is to send it again, so the state
    // it needs is put back by hand.
    plat_ctx.svc_state = 9;
    wlfw_sent_clear();
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(bdf(bdf_seg(1, 0, 40, 0x22, true).get()), 0);
    // The size is that of the piece finished last, 40, and not the sum of both pieces.
    EXPECT_EQ(platform_bdf_size_get(), 40u);
    EXPECT_EQ(merges, 1u);
    EXPECT_EQ(log_records::of(seq, kNoMergeLog).size(), 1u) << "the merge ran and refused the test's pieces";
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x25, 0x38})) << "answer first, then init done";
}

/* The merge runs through the table the image composes: a row put there
 * gets both pieces (where their slots hold them) and their lengths, and
 * the PHY/RF layer's merge does not run. */
TEST_F(BdfCal, BdfMergeRunsThroughTheImagesCalibrationTable)
{
    EXPECT_EQ(g_plat_caldb_ops.bdf_merge, &MergeBDF) << "the image composes the PHY/RF layer's merge";
    static std::vector<std::vector<uint32_t>> merges;
    merges.clear();
    g_plat_caldb_ops.bdf_merge = [](uint8_t *bdf, uint32_t bdf_len, const uint8_t *ext, uint32_t ext_len) {
        // Keeps the first byte and the length of each piece. The two fills differ, so the record
        // {0x11, 300, 0x22, 40} shows that both pointers and lengths arrived in the right order.
        merges.push_back({bdf[0], bdf_len, ext[0], ext_len});
        return 0;
    };
    const uint32_t seq = log_records::mark();
    bdf(bdf_seg(0, 0, 300, 0x11, true).get());
    EXPECT_EQ(bdf(bdf_seg(1, 0, 40, 0x22, true).get()), 0);
    g_plat_caldb_ops = g_plat_caldb_ops_default;
    EXPECT_EQ(merges, (std::vector<std::vector<uint32_t>>{{0x11, 300, 0x22, 40}}));
    EXPECT_TRUE(log_records::of(seq, kNoMergeLog).empty())
        << "the PHY/RF layer's merge, which refuses these pieces, did not run";
}

// Files of types 2 and 5 are received like the others, but their end flag leaves the board data
// size at the 64 bytes that type 0 set.
TEST_F(BdfCal, BdfSlotsTwoAndFiveDoNotSetTheBoardDataSize)
{
    bdf(bdf_seg(0, 0, 64, 0x11, true).get());
    for (uint8_t type : {2, 5}) {
        EXPECT_EQ(bdf(bdf_seg(type, 0, 10, 0x44, true).get()), 0);
        EXPECT_EQ(platform_bdf_size_get(), 64u) << int(type);
        EXPECT_EQ(platform_bdf_slot_get(type)->received, 10u);
    }
}

/* The board data's arrival lifts every modulation limit of the per-packet
 * CTL power; a segment before the last and a file that is not board data
 * leave them. */
TEST_F(BdfCal, TheBoardDatasArrivalLiftsTheModulationLimits)
{
    constexpr uint32_t ht_rate_index = 12, one_chain = 1;
    // Reads the CTL power for one HT rate on one chain. The value is taken once with no limits set
    // and then compared before and after each arrival, so no absolute power is written into the
    // test.
    const auto ht_power = [] { return phyrf_ctl_GetCtlPwrPerChain(0, ht_rate_index, one_chain, nullptr, 0, 0, 0, 0); };
    phyrf_ctl_forget();
    const int32_t unlimited = ht_power();
    constexpr uint16_t limit_word = 0x2828;
    const struct {
        const char *name;
        uint8_t type;
        bool end;
        bool lifted;
    } rows[] = {
        {"a board-data file's last segment", 0, true, true},
        {"the extension's last segment", 1, true, true},
        {"a segment before the last", 0, false, false},
        {"a file that is not board data", 2, true, false},
        {"another file that is not board data", 5, true, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Set again for every row, because a row that lifts the limits would otherwise leave the
        // next one nothing to lift. The assertion that the limited power is lower keeps a limit
        // without effect from passing as one that was lifted.
        phyrf_ctl_SetModulationLimits(limit_word);
        const int32_t limited = ht_power();
        ASSERT_LT(limited, unlimited);
        EXPECT_EQ(bdf(bdf_seg(r.type, 0, 16, 0x11, r.end).get()), 0);
        EXPECT_EQ(ht_power(), r.lifted ? unlimited : limited);
    }
    phyrf_ctl_forget();
}

TEST_F(BdfCal, BdfTypeMapsToItsSlotAndTypesAboveSevenUseSlotOne)
{
    for (uint32_t t = 0; t < 7; t++)
        EXPECT_EQ(platform_bdf_type_to_slot(t), t);
    for (uint32_t t : {8u, 9u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(platform_bdf_type_to_slot(t), 1u) << t;
    // Type 200 lands in slot 1, and the slot records file type 1, the mapped type and not the one
    // the host sent.
    EXPECT_EQ(bdf(bdf_seg(200, 0, 7, 0x77, false).get()), 0);
    EXPECT_EQ(platform_bdf_slot_get(1)->received, 7u);
    EXPECT_EQ(platform_bdf_slot_get(1)->file_type, 1);
}

// One refused board-data segment: its length and segment id, whether the slot has lost its region,
// and the error expected in the answer.
struct bad_bdf_case {
    const char *name;
    uint32_t data_len;
    uint32_t seg;
    bool no_region;
    uint16_t err;
};

class BdfBad : public BdfCal, public ::testing::WithParamInterface<bad_bdf_case> {};

// Slot 3 holds 50 bytes before the bad segment comes. A length of 0xFFFFFFFF added to those 50
// wraps to 49 in 32 bits, so a check on the sum alone would let it through. The segment-0 rows
// show that the checks come before the clearing, since byte 0 keeps 0x5A. The bad segments carry
// the end flag, yet no init done goes out and no size is set.
TEST_P(BdfBad, IsRefusedWithoutTouchingTheSlot)
{
    const bad_bdf_case &c = GetParam();
    bdf(bdf_seg(3, 0, 50, 0x5A, false).get());
    if (c.no_region) {
        // The reset drops the regions and the received count, but the test's buffer keeps its
        // bytes. The count is therefore read after this point, while the buffer check still holds.
        platform_bdf_cal_reset();
        g_plat_bdf_cal_ops = {rec_post, rec_phy_thread, rec_raise};
    }
    uint32_t before = platform_bdf_slot_get(3)->received;
    EXPECT_EQ(bdf(bdf_seg(3, c.seg, c.data_len, 0xEE, true).get()), c.err);
    EXPECT_EQ(platform_bdf_slot_get(3)->received, before);
    EXPECT_EQ(g_slot_buf[3][0], 0x5A);
    EXPECT_EQ(find_sent(0x38), nullptr);
    EXPECT_EQ(platform_bdf_size_get(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BdfBad,
    ::testing::Values(bad_bdf_case{"DataAboveMaximum", WLFW_MAX_DATA_SIZE + 1, 1, false, 46},
                      bad_bdf_case{"HugeLength", 0xFFFFFFFFu, 1, false, 46},
                      bad_bdf_case{"HugeLengthSegZero", 0xFFFFFFF0u, 0, false, 46},
                      bad_bdf_case{"SegZeroPastCapacity", kSlotCap + 1, 0, false, 46},
                      bad_bdf_case{"NoRegion", 10, 0, true, 46}),
    [](const auto &i) { return std::string(i.param.name); });

// A missing request is still answered, with an error and result 1, and the handler returns 0 as in
// the other cases.
TEST_F(BdfCal, BdfWithoutRequestIsInvalid)
{
    EXPECT_EQ(platform_proc_bdf_download_req(1, nullptr), 0);
    EXPECT_EQ(last_resp<wlfw_bdf_download_resp_msg>().resp.error, PLAT_BDF_ERR_INVALID);
    EXPECT_EQ(last_resp<wlfw_bdf_download_resp_msg>().resp.result, 1);
}

/* ---- calibration download ------------------------------------------------------------------ */

struct bad_cal_case {
    // Takes a valid segment 1 and spoils one thing in it through mutate, so the error can be
    // traced to that one field.
    const char *name;
    void (*mutate)(wlfw_cal_download_req_msg *);
    uint16_t err;
};

class CalBad : public BdfCal, public ::testing::WithParamInterface<bad_cal_case> {};

// A refused segment must not move the write position, end the download or touch the area. The
// proof is the good segment that follows: its 10 bytes join the first 100, and the complete size
// is 110.
TEST_P(CalBad, IsRefusedAndLeavesTheAreaAsItWas)
{
    EXPECT_EQ(cal(cal_seg(0, 100, 0x31, false).get()), 0);
    auto r = cal_seg(1, 100, 0x99, true);
    GetParam().mutate(r.get());
    EXPECT_EQ(cal(r.get()), GetParam().err);
    EXPECT_EQ(last_resp<wlfw_generic_resp_msg>().resp.result, 1);
    EXPECT_EQ(platform_cal_download_size_get(), 0u);
    EXPECT_EQ(cal_area_[0], 0x31);
    EXPECT_EQ(cal_area_[100], 0);
    /* The download goes on from where it was. */
    EXPECT_EQ(cal(cal_seg(1, 10, 0x32, true).get()), 0);
    EXPECT_EQ(platform_cal_download_size_get(), 110u);
}

// Totals the area can't hold, and a total of 0, answer 50. A zero file id, an absent field or a
// data length past the maximum answers 48.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalBad,
    ::testing::Values(
        bad_cal_case{"TotalZero", [](wlfw_cal_download_req_msg *r) { r->total_size = 0; }, 50},
        bad_cal_case{"TotalAboveArea", [](wlfw_cal_download_req_msg *r) { r->total_size = kCalCap + 1; }, 50},
        bad_cal_case{"FileIdZero", [](wlfw_cal_download_req_msg *r) { r->file_id = 0; }, 48},
        bad_cal_case{"No10", [](wlfw_cal_download_req_msg *r) { r->opt_10_valid = 0; }, 48},
        bad_cal_case{"NoTotal", [](wlfw_cal_download_req_msg *r) { r->total_size_valid = 0; }, 48},
        bad_cal_case{"NoSegId", [](wlfw_cal_download_req_msg *r) { r->seg_id_valid = 0; }, 48},
        bad_cal_case{"NoData", [](wlfw_cal_download_req_msg *r) { r->data_valid = 0; }, 48},
        bad_cal_case{"NoEnd", [](wlfw_cal_download_req_msg *r) { r->end_valid = 0; }, 48},
        bad_cal_case{"DataAboveMaximum", [](wlfw_cal_download_req_msg *r) { r->data_len = 6145; }, 48},
        bad_cal_case{"HugeLength", [](wlfw_cal_download_req_msg *r) { r->data_len = 0xFFFFFFFFu; }, 48}),
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(BdfCal, CalDownloadStopsAt512KbPastTheAreaStart)
{
    uint32_t seg = 0;
    uint32_t pos = 0;
    // Sends full segments while another one fits under the limit. With 6144-byte segments that is
    // 85 of them, 522240 bytes, which leaves a rest of 2048. One byte more than the rest is
    // refused, the rest itself completes the download, and the byte just past the limit stays zero
    // although the area goes on.
    while (pos + WLFW_MAX_DATA_SIZE <= PLAT_CAL_DOWNLOAD_LIMIT) {
        ASSERT_EQ(cal(cal_seg(seg++, WLFW_MAX_DATA_SIZE, 0x40, false).get()), 0) << pos;
        pos += WLFW_MAX_DATA_SIZE;
    }
    uint32_t rest = PLAT_CAL_DOWNLOAD_LIMIT - pos;
    EXPECT_EQ(cal(cal_seg(seg, rest + 1, 0x41, false).get()), PLAT_BDF_ERR_INVALID);
    EXPECT_EQ(cal(cal_seg(seg, rest, 0x41, true).get()), 0);
    EXPECT_EQ(platform_cal_download_size_get(), PLAT_CAL_DOWNLOAD_LIMIT);
    EXPECT_EQ(cal_area_[PLAT_CAL_DOWNLOAD_LIMIT], 0);
}

/* The cal DB the image uploads travels as file 1 and fills up to the
 * whole area: its download comes back whole past 512 KB, up to the area's
 * end and not one byte further, and it is the one download the cal DB
 * accessor gives; another file's download is not a cal DB. */
TEST_F(BdfCal, TheCalDbFileComesBackWholeUpToTheAreasEnd)
{
    auto seg = [this](uint32_t file_id, uint32_t id, uint32_t len, bool end) {
        auto r = cal_seg(id, len, (uint8_t)(0x50 + id), end);
        r->file_id = (uint8_t)file_id;
        r->total_size = kCalCap;
        return cal(r.get());
    };
    uint32_t len = 1;
    EXPECT_EQ(plat_caldb_download_get(&len), 0u);
    EXPECT_EQ(len, 0u);
    uint32_t id = 0, pos = 0;
    // Stops while at least one byte is still to come, so there is a last segment to carry the end
    // flag. Here 170 full segments leave 4096 bytes.
    while (kCalCap - pos > WLFW_MAX_DATA_SIZE) {
        ASSERT_EQ(seg(1, id++, WLFW_MAX_DATA_SIZE, false), 0) << pos;
        pos += WLFW_MAX_DATA_SIZE;
    }
    ASSERT_GT(pos, PLAT_CAL_DOWNLOAD_LIMIT);
    const uint32_t rest = kCalCap - pos;
    EXPECT_EQ(seg(1, id, rest + 1, true), PLAT_BDF_ERR_INVALID);
    // The refused segment carried the end flag too, and still the download doesn't count as
    // complete.
    EXPECT_EQ(plat_caldb_download_get(&len), 0u) << "not complete yet";
    EXPECT_EQ(seg(1, id, rest, true), 0);
    EXPECT_EQ(plat_caldb_download_get(&len), addr_of(cal_area_.data()));
    EXPECT_EQ(len, kCalCap);
    EXPECT_EQ(cal_area_[kCalCap - 1], (uint8_t)(0x50 + id));

    EXPECT_EQ(seg(2, 0, 100, true), 0);
    EXPECT_EQ(plat_caldb_download_get(&len), 0u) << "file 2 is not the cal DB";
    EXPECT_EQ(len, 0u);
}

/* The calibration database the PHY/RF layer reads (kind 7) is laid out
 * over more than 512 KB: its download, too, fills up to the area's end,
 * and the kind-7 accessor gives it whole; a third kind stops at 512 KB. */
TEST_F(BdfCal, TheCalibrationDatabaseKindComesBackWholePast512Kb)
{
    const struct {
        uint32_t kind;
        uint32_t room;
    } cases[] = {{7, kCalCap}, {3, PLAT_CAL_DOWNLOAD_LIMIT}};
    for (const auto &c : cases) {
        // Both kinds announce the whole area as their total, so it is the kind that stops file 3
        // at 512 KB and not the announced size.
        auto seg = [this, &c](uint32_t id, uint32_t len, bool end) {
            auto r = cal_seg(id, len, (uint8_t)(0x60 + id), end);
            r->file_id = (uint8_t)c.kind;
            r->total_size = kCalCap;
            return cal(r.get());
        };
        uint32_t id = 0, pos = 0;
        while (c.room - pos > WLFW_MAX_DATA_SIZE) {
            ASSERT_EQ(seg(id++, WLFW_MAX_DATA_SIZE, false), 0) << c.kind << " " << pos;
            pos += WLFW_MAX_DATA_SIZE;
        }
        const uint32_t rest = c.room - pos;
        EXPECT_EQ(seg(id, rest + 1, true), PLAT_BDF_ERR_INVALID) << c.kind;
        EXPECT_EQ(seg(id, rest, true), 0) << c.kind;
        uint32_t len = 0;
        EXPECT_EQ(plat_get_cal_data_area(c.kind, &len), addr_of(cal_area_.data())) << c.kind;
        EXPECT_EQ(len, c.room) << c.kind;
    }
}

// The area's own end holds even far below the 512 KB limit: 900 + 101 bytes is one past the 1000.
// The total is lowered to 1000, since the usual 20000 would be refused for being larger than the
// area before the position mattered.
TEST_F(BdfCal, CalDownloadNeverPassesASmallArea)
{
    platform_cal_area_set(addr_of(cal_area_.data()), 1000);
    auto r = cal_seg(0, 900, 0x12, false);
    r->total_size = 1000;
    EXPECT_EQ(cal(r.get()), 0);
    r->seg_id = 1;
    r->data_len = 101;
    EXPECT_EQ(cal(r.get()), PLAT_BDF_ERR_INVALID);
    EXPECT_EQ(cal_area_[900], 0);
}

// A new segment 0 takes back a finished download: the reported size falls to 0 until another end
// flag comes, and the 1000 old bytes are cleared, not just the 10 that are overwritten.
TEST_F(BdfCal, CalSegmentZeroClearsEvenAfterACompleteDownload)
{
    cal(cal_seg(0, 500, 0x21, false).get());
    EXPECT_EQ(cal(cal_seg(1, 500, 0x22, true).get()), 0);
    EXPECT_EQ(platform_cal_download_size_get(), 1000u);
    EXPECT_EQ(platform_cal_download_file_get(), 2u);
    EXPECT_EQ(cal(cal_seg(0, 10, 0x23, false).get()), 0);
    EXPECT_EQ(platform_cal_download_size_get(), 0u) << "no longer complete";
    EXPECT_EQ(cal_area_[9], 0x23);
    EXPECT_EQ(cal_area_[10], 0);
    EXPECT_EQ(cal_area_[999], 0);
}

/* ---- calibration report --------------------------------------------------------------------- */

TEST_F(BdfCal, CalReportSetsABitPerIdThenInitDone)
{
    /* Without board data init done waits. */
    EXPECT_EQ(report({0}), 0);
    // Only the answer to the report goes out, without init done.
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x26}));
    bdf(bdf_seg(0, 0, 64, 0x11, true).get());
    plat_ctx.svc_state = 9;
    wlfw_sent_clear();

    EXPECT_EQ(report({0, 3, 31}, true, 0x1122334455667788ull), 0);
    // Each id is a bit number, so ids 0, 3 and 31 give 1 + 8 + 0x80000000. Of the 64-bit XO value
    // the low 32 bits are kept.
    EXPECT_EQ(platform_cal_report_mask_get(), 0x80000009u);
    EXPECT_EQ(platform_cal_report_xo_get(), 0x55667788u);
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x26, 0x38}));
}

// The ids are checked before any bit is set. In {1, 32} the first id is good, yet bit 1 stays
// clear because 32 has no bit in a 32-bit mask, so one bad id refuses the whole report.
TEST_F(BdfCal, CalReportRefusesMoreThanFiveIdsAndIdsOutsideTheMask)
{
    EXPECT_EQ(report({1, 2, 3, 4, 5, 6}), PLAT_BDF_ERR_INVALID);
    EXPECT_EQ(report({1, 32}), PLAT_BDF_ERR_INVALID);
    EXPECT_EQ(report({0xFFFFFFFFu}), PLAT_BDF_ERR_INVALID);
    EXPECT_EQ(platform_cal_report_mask_get(), 0u) << "a refused report sets nothing";
    EXPECT_EQ(find_sent(0x38), nullptr);
    EXPECT_EQ(platform_proc_cal_report_req(1, nullptr), 0);
    EXPECT_EQ(last_resp<wlfw_generic_resp_msg>().resp.error, PLAT_BDF_ERR_INVALID);
}

/* ---- cold-boot calibration ---------------------------------------------------------------- */

TEST_F(BdfCal, ColdCalUploadsInPiecesThenStatusCalDoneAndFwReady)
{
    plat_ctx.svc_state = 14;
    // Two full segments and 1712 bytes, so the upload takes three pieces and the last one is
    // short.
    constexpr uint32_t kDb = 2 * WLFW_MAX_DATA_SIZE + 1712;
    for (uint32_t i = 0; i < kDb; i++)
        cal_area_[i] = (uint8_t)(i * 7 + 1);
    g_plat_caldb_ops.result_word = [] { return 0x1234u; };
    g_plat_caldb_ops.caldb_size = [] { return kDb; };

    platform_do_cold_cal();
    // Message 40 is answered within the post by rec_post, so message 41, which starts PHY 0's
    // calibration, is already recorded when the call returns.
    ASSERT_EQ(g_posts.size(), 2u);
    EXPECT_EQ(g_posts[0].thread_id, 1u);
    EXPECT_EQ(g_posts[0].msg_id, 40u);
    EXPECT_EQ(g_posts[1].msg_id, 41u);
    EXPECT_EQ(g_posts[1].p1, 0u);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_RUNNING);

    /* Not done yet: the completion waits. */
    EXPECT_EQ(platform_bdf_cal_sig_handler(nullptr), 0u);
    EXPECT_EQ(wlfw_sent_count(), 0u);

    platform_cold_cal_event_post(PLAT_COLD_CAL_EV_PHY_DONE(0));
    // Posting the event just raises the signal. The test then calls the handler itself, in place
    // of the thread that would wake on it.
    EXPECT_EQ(g_raised.back(), PLAT_SIG_BDF_CAL);
    platform_bdf_cal_sig_handler(nullptr);
    const wlfw_sent_rec *ind = find_sent(0x2A);
    ASSERT_NE(ind, nullptr);
    wlfw_initiate_cal_update_ind_msg up;
    memcpy(&up, ind->head, sizeof(up));
    EXPECT_EQ(up.cal_id, 1u);
    EXPECT_EQ(up.total_size, kDb);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_UPLOAD);

    uint32_t got = 0;
    // The host asks for the pieces by number. Each answer repeats the full size, holds the bytes
    // that follow those already sent, and carries the end flag on piece 2 alone.
    for (uint32_t seg = 0; seg < 3; seg++) {
        auto r = update(seg);
        ASSERT_EQ(r.resp.result, 0);
        EXPECT_EQ(r.seg_id, seg);
        EXPECT_EQ(r.total_size, kDb);
        EXPECT_EQ(r.file_id, 1u);
        EXPECT_LE(r.data_len, WLFW_MAX_DATA_SIZE);
        EXPECT_EQ(r.end_valid && r.end, seg == 2) << seg;
        ASSERT_EQ(memcmp(r.data, cal_area_.data() + got, r.data_len), 0);
        got += r.data_len;
    }
    EXPECT_EQ(got, kDb);
    // Handing out the last piece closes the upload, so a request for piece 3 is refused. The
    // completion waits for the next run of the signal handler.
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_UPLOADED);
    EXPECT_EQ(update(3).resp.error, PLAT_BDF_ERR_INVALID) << "upload closed";

    wlfw_sent_clear();
    platform_bdf_cal_sig_handler(nullptr);
    // The firmware status goes first, then calibration done, then firmware ready.
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x2C, 0x3E, 0x21}));
    wlfw_fw_status_ind_msg st;
    memcpy(&st, find_sent(0x2C)->head, sizeof(st));
    EXPECT_EQ(st.status_valid, 1);
    EXPECT_EQ(st.status, 0u);
    EXPECT_EQ(st.result_valid, 1);
    EXPECT_EQ(st.result, 0x1234u);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_DONE);

    /* A late signal sends nothing again. */
    wlfw_sent_clear();
    platform_bdf_cal_sig_handler(nullptr);
    EXPECT_EQ(wlfw_sent_count(), 0u);
}

// With an empty database the upload indication 0x2A still goes out, but no pieces are waited for,
// and one run of the handler reaches the done state. With two host clients the 0x3E message is
// left out.
TEST_F(BdfCal, ColdCalWithoutDataAndTwoClientsSkipsTheUploadAndCalDone)
{
    plat_ctx.svc_state = 14;
    zeph_plat_host_num_clients_set(2);
    g_plat_caldb_ops.caldb_size = [] { return 0u; };
    platform_do_cold_cal();
    platform_cold_cal_event_post(PLAT_COLD_CAL_EV_PHY_DONE(0));
    platform_bdf_cal_sig_handler(nullptr);
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x2A, 0x2C, 0x21}));
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_DONE);
}

/* The PHY's done report decides the upload: with need_upload 1 the cal DB
 * goes up before the status, with 0 the completion follows at once. */
TEST_F(BdfCal, ColdCalDoneReportDecidesTheUpload)
{
    plat_ctx.svc_state = 14;
    g_plat_caldb_ops.caldb_size = [] { return 100u; };
    struct row {
        uint32_t need_upload;
        std::vector<uint32_t> sent;
    };
    for (const row &c : {row{0, {0x2C, 0x3E, 0x21}}, row{1, {0x2A}}}) {
        // A second cold calibration without a reset is fatal, so each row resets the module. The
        // reset also drops the area and the ops, which are set again before the next run.
        platform_bdf_cal_reset();
        platform_cal_area_set(addr_of(cal_area_.data()), kCalCap);
        g_plat_bdf_cal_ops = {rec_post, rec_phy_thread, rec_raise};
        wlfw_sent_clear();
        platform_do_cold_cal();
        platform_cold_cal_done(c.need_upload);
        // When an upload is due, the handler stops after the 0x2A indication, because the rest has
        // to wait for the host to fetch the pieces. That is why this row expects a single message.
        platform_bdf_cal_sig_handler(nullptr);
        EXPECT_EQ(sent_ids(), c.sent) << "need_upload " << c.need_upload;
    }
    uint32_t len = 0;
    EXPECT_EQ(plat_cold_cal_area_get(&len), addr_of(cal_area_.data()));
    EXPECT_EQ(len, kCalCap) << "the cold calibration sees the whole area";
}

/* The database's update mask joins the PHY's report: kinds with new
 * valid tables send the database up even when the PHY asked for no
 * upload. */
TEST_F(BdfCal, ColdCalUploadsWhenThePhyAsksOrTheDatabaseReportsNewTables)
{
    EXPECT_EQ(g_plat_caldb_ops.update_mask, &phyrf_caldb_GetUpdateMask) << "the image reads the database's mask";
    plat_ctx.svc_state = 14;
    g_plat_caldb_ops.caldb_size = [] { return 100u; };
    // Static, because the function put into the table can't capture a local variable.
    static uint32_t mask;
    g_plat_caldb_ops.update_mask = [] { return mask; };
    // An upload happens when the PHY asks or when the mask is nonzero, whichever bits are set.
    // Only the row with 0 in both goes straight to the three completion messages.
    const struct {
        uint32_t need_upload, mask;
        std::vector<uint32_t> sent;
    } cases[] = {
        {0, 0, {0x2C, 0x3E, 0x21}},
        {0, 1u << 10, {0x2A}},
        {0, 1u << 3 | 1u << 18, {0x2A}},
        {1, 0, {0x2A}},
        {1, 1u << 9, {0x2A}},
    };
    for (const auto &c : cases) {
        platform_bdf_cal_reset();
        platform_cal_area_set(addr_of(cal_area_.data()), kCalCap);
        g_plat_bdf_cal_ops = {rec_post, rec_phy_thread, rec_raise};
        wlfw_sent_clear();
        mask = c.mask;
        platform_do_cold_cal();
        platform_cold_cal_done(c.need_upload);
        platform_bdf_cal_sig_handler(nullptr);
        EXPECT_EQ(sent_ids(), c.sent) << c.need_upload << " " << c.mask;
    }
    g_plat_caldb_ops = g_plat_caldb_ops_default;
}

// On a restart the handler posts message 41 again without another init message 40, so the posts
// are 40, 41, 41. The state stays at running and the host hears nothing.
TEST_F(BdfCal, ColdCalRestartsAPhyThatAskedForIt)
{
    platform_do_cold_cal();
    platform_cold_cal_event_post(PLAT_COLD_CAL_EV_RESTART);
    platform_bdf_cal_sig_handler(nullptr);
    ASSERT_EQ(g_posts.size(), 3u);
    EXPECT_EQ(g_posts[2].msg_id, 41u);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_RUNNING);
    EXPECT_EQ(wlfw_sent_count(), 0u);
}

// When the table names a file to fetch, the cold calibration runs the init, sends the 0x28
// indication with that file id and holds back message 41. The first segment changes nothing. The
// one with the end flag lets the calibration go on, from within the download handler.
TEST_F(BdfCal, ColdCalWaitsForTheHostsCalibrationFileFirst)
{
    g_plat_caldb_ops.check_download = [](uint32_t *file_id) {
        *file_id = 2;
        return 1u;
    };
    platform_do_cold_cal();
    ASSERT_EQ(g_posts.size(), 1u) << "no PHY calibration before the download";
    const wlfw_sent_rec *ind = find_sent(0x28);
    ASSERT_NE(ind, nullptr);
    wlfw_initiate_cal_download_ind_msg dl;
    memcpy(&dl, ind->head, sizeof(dl));
    EXPECT_EQ(dl.cal_id, 2u);

    EXPECT_EQ(cal(cal_seg(0, 64, 0x10, false).get()), 0);
    EXPECT_EQ(g_posts.size(), 1u);
    EXPECT_EQ(cal(cal_seg(1, 64, 0x10, true).get()), 0);
    ASSERT_EQ(g_posts.size(), 2u);
    EXPECT_EQ(g_posts[1].msg_id, 41u);
}

// File id 5 lies above the highest id the host is asked for. Waiting for it would hold the
// calibration up for a download nobody was told to send, so message 41 follows at once, and asking
// for that file directly gives -1.
TEST_F(BdfCal, NoDownloadIndicationForFileIdsAboveFour)
{
    g_plat_caldb_ops.check_download = [](uint32_t *file_id) {
        *file_id = 5;
        return 1u;
    };
    platform_do_cold_cal();
    EXPECT_EQ(find_sent(0x28), nullptr);
    ASSERT_EQ(g_posts.size(), 2u) << "calibrates without the file";
    EXPECT_EQ(plat_get_cal_data_ext(5, 0), -1);
    EXPECT_EQ(find_sent(0x28), nullptr);
}

// The area already holds a complete file 2, so the request for it succeeds without an indication
// to the host, and the accessor returns the area with the 300 bytes received.
TEST_F(BdfCal, CalDataForThePhyIsTheDownloadedArea)
{
    cal(cal_seg(0, 300, 0x61, true).get());
    EXPECT_EQ(plat_get_cal_data_ext(2, 0), 0);
    uint32_t len = 0;
    EXPECT_EQ(plat_caldata_get(&len), addr_of(cal_area_.data()));
    EXPECT_EQ(len, 300u);
    EXPECT_EQ(find_sent(0x28), nullptr);
}

// The setter takes a request and not a state, and the table gives the state that follows. A
// restart request while running ends in running again.
TEST_F(BdfCal, StateTransitionsFollowTheTable)
{
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_IDLE);
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_START);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_RUNNING);
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_RESTART);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_RUNNING);
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_DONE);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_DONE);
    platform_set_fw_mode(0);
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_INIT);
    EXPECT_EQ(plat_cold_cal_state_get(), PLAT_COLD_CAL_INIT);
}

/* ---- fatal paths ----------------------------------------------------------------------------- */

void child_setup()
{
    errPdInit();
    print_desc_on_exit();
}

// The first call marks the cold calibration as used as soon as it starts, so a second call hits
// the assertion even though the first has not finished.
TEST_F(BdfCal, SecondColdCalStops)
{
    // In this style the child starts the test program afresh and runs the test from its beginning,
    // so it doesn't inherit threads or locks from the parent in mid-use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            platform_do_cold_cal();
            platform_do_cold_cal();
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion !g_cold.done failed> file=<platform_bdf_and_cal>\n");
    expect_fatal_record(read_record(rec));
}

// No calibration was started, so the state machine is idle and has no step for a finished upload.
// Reporting one is fatal and not silently ignored.
TEST_F(BdfCal, UploadDoneOutsideTheUploadStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            platform_cold_cal_upload_done();
        },
        ExitedWithCode(EXIT_CODE_FATAL), "desc line=[0-9]+ msg=<Assertion ok failed> file=<platform_bdf_and_cal>\n");
    expect_fatal_record(read_record(rec));
}

}  // namespace
