/*
 * The firmware INI configuration download (0x56) and its key/value parse.
 *
 * The handler is called directly with the structures the framework would
 * decode; its answers are read from the service's record of sent
 * responses.  Files carry a real authentication code, made by the same
 * routine the regulatory authentication tests check against an
 * independent HMAC.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/hostdata/platform_regulatory_auth.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/service/zeph_plat_ini.h"
#include "platform/service/zeph_plat_ini_testing.h"
#include "platform/service/zeph_platform.h"

namespace {

// Each refusal these tests provoke is expected to carry this one error value, whatever the cause:
// bad code, overflow, wrong order, unknown type or missing request.
constexpr uint32_t kErr = WLFW_ERR_INI_DOWNLOAD;

// Builds a download image: the body, then its authentication code. The code is computed while the
// vector holds only the body, so the append must come after it; the other way round, the tag would
// cover itself. No newline or terminator is put between the two, which
// TextWithoutTerminatorIsReadOnlyToItsEnd depends on.
std::vector<uint8_t> signed_file(const std::string &body)
{
    std::vector<uint8_t> f(body.begin(), body.end());
    uint8_t tag[PLAT_REG_AUTH_TAG_LEN];
    EXPECT_TRUE(platform_regulatory_auth_tag(f.data(), (uint32_t)f.size(), tag));
    f.insert(f.end(), tag, tag + sizeof(tag));
    return f;
}

// The result and error pair of one response, kept as a value so that a whole download can be
// collected in a vector. EXPECT_EQ needs the equality operator here and uses the stream operator
// below to print readable mismatches.
struct answer {
    uint32_t result;
    uint32_t error;
    bool operator==(const answer &o) const { return result == o.result && error == o.error; }
};
const answer kOk{0, 0};
const answer kRefused{1, kErr};

std::ostream &operator<<(std::ostream &os, const answer &a)
{
    return os << "{result " << a.result << ", error " << a.error << "}";
}

/* Sample configuration: two sections per memory mode, as the tools write it. */
const char kConfig[] =
    "# VAP counts per memory mode\n"
    "Mode = 0\n"
    "num vap = 16\n"
    "Mode = 1\n"
    "num vap = 8\n"
    "num clients = 99\n"            /* ignored: clients come from the second section */
    "\n"
    "# client counts and AFC settings\n"
    "Mode=0\n"
    "num clients=200\n"
    "afc_local_rsvd=1\n"
    "Mode=1\r\n"
    "num clients=0x40\r\n"
    "\tafc_local_rsvd = 2 \r\n"
    "Deployment_Type=3\r\n"
    "Power_mode_mask=0x0f\r\n"
    "Mode=2\n"
    "num clients=7\n"
    "Power_mode_mask=1\n";

// Fixture for the handler tests. The handler works on process-wide state (plat_ctx, the host
// memory mode, the region counts, the record of sent messages), so SetUp saves or clears what the
// tests touch and TearDown puts it back. Tests go through segment() or download(), then check with
// expect_mode1_values() or expect_untouched().
class Ini : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeph_plat_ini_reset();
        wlfw_sent_clear();
        // Drops counts left by an earlier download, so that platform_mem_size_a() starts from the
        // table's full size. MultiSegmentDownloadSetsTheHostModesValues takes its baseline from
        // that.
        platform_mem_ini_counts_set(false, 0, false, 0);
        saved_mode_ = platform_host_mem_mode_get();
        saved_state_ = plat_ctx.svc_state;
        saved_sent_ = plat_ctx.mem_req_ind_sent;
        /* State 0 refuses the memory request indication, which the last
         * segment tries: it stays unsent for the tests that come later. */
        plat_ctx.svc_state = 0;
        // Mode 1 is the default for the tests because kConfig gives it a value for all five
        // settings. A test for another mode sets it again before downloading.
        platform_host_mem_mode_set(1);
        /* Values that a refused download must leave alone. */
        plat_ctx.ini_found_vap = plat_ctx.ini_found_clients = 0xEE;
        plat_ctx.afc_local_rsvd = plat_ctx.deployment_type = plat_ctx.power_mode_mask = 0xEE;
        req_ = std::make_unique<wlfw_ini_file_download_req_msg>();
    }
    void TearDown() override
    {
        platform_host_mem_mode_set(saved_mode_);
        plat_ctx.svc_state = saved_state_;
        plat_ctx.mem_req_ind_sent = saved_sent_;
        platform_mem_ini_counts_set(false, 0, false, 0);
        zeph_plat_ini_reset();
        plat_ctx.ini_found_vap = plat_ctx.ini_found_clients = 0;
        plat_ctx.afc_local_rsvd = plat_ctx.deployment_type = plat_ctx.power_mode_mask = 0;
        wlfw_sent_clear();
    }

    // Decodes the last response sent and checks that it is the only one on record. Indications are
    // skipped in the count, so a memory request sent along with the answer does not disturb it.
    // The record must have been cleared just before the request, or earlier answers would be
    // counted too.
    answer last_answer()
    {
        uint32_t len = 0;
        const uint8_t *p = wlfw_last_resp(&len);
        EXPECT_EQ(len, sizeof(wlfw_generic_resp_msg));
        wlfw_generic_resp_msg m;
        memcpy(&m, p, sizeof(m));
        uint32_t resps = 0;
        for (uint32_t i = 0; i < wlfw_sent_count(); i++) {
            const wlfw_sent_rec *r = wlfw_sent_get(i);
            if (r->is_resp) {
                resps++;
                EXPECT_EQ(r->msg_id, (uint32_t)ZEPH_WLFW_INI_FILE_DOWNLOAD_V01);
            }
        }
        EXPECT_EQ(resps, 1u) << "one answer per request";
        return {m.resp.result, m.resp.error};
    }

    /* One segment; the answer it got. */
    answer segment(uint32_t type, uint32_t seg, const uint8_t *data, uint32_t n, bool end)
    {
        // The structure is reused for each segment, so it is wiped first; otherwise bytes or valid
        // flags from the previous segment could hide a mistake.
        memset(req_.get(), 0, sizeof(*req_));
        req_->file_type_valid = 1;
        req_->file_type = type;
        req_->seg_id_valid = 1;
        req_->seg_id = seg;
        req_->file_data_valid = 1;
        req_->file_data_len = n;
        // An oversized length is still passed to the handler but nothing is copied, since the copy
        // would run past file_data. This lets a test send WLFW_MAX_DATA_SIZE + 1 with a null
        // pointer.
        if (n <= WLFW_MAX_DATA_SIZE && data != nullptr)
            memcpy(req_->file_data, data, n);
        // The end field is marked present only on the final segment; on the others it is both
        // absent and zero.
        req_->end_valid = end;
        req_->end = end;
        // Clearing here means the record afterwards holds only what this one segment caused. After
        // download(), wlfw_sent_count() therefore speaks for the last segment alone.
        wlfw_sent_clear();
        platform_proc_fw_ini_cfg_download_req_int(0, req_.get(), sizeof(*req_));
        return last_answer();
    }

    /* The whole file in segments of seg_len; every answer. */
    std::vector<answer> download(uint32_t type, const std::vector<uint8_t> &f, uint32_t seg_len)
    {
        std::vector<answer> out;
        uint32_t seg = 0;
        // Segment ids count up from 0, and the end flag goes on the piece that reaches the file's
        // size, so a length that divides evenly gets no empty trailing segment. Sending goes on
        // after a refusal, so the result has one answer per piece. An empty file gives no answers,
        // and back() must not be used on it.
        for (size_t off = 0; off < f.size(); off += seg_len, seg++) {
            uint32_t n = (uint32_t)std::min<size_t>(seg_len, f.size() - off);
            out.push_back(segment(type, seg, f.data() + off, n, off + n == f.size()));
        }
        return out;
    }

    // Checks that a refusal wrote nothing: the plat_ctx fields still hold the 0xEE from SetUp, a
    // value that no configuration here would produce, and the parsed configuration still reports
    // neither count as found.
    void expect_untouched()
    {
        EXPECT_EQ(plat_ctx.ini_found_vap, 0xEE);
        EXPECT_EQ(plat_ctx.ini_found_clients, 0xEE);
        EXPECT_EQ(plat_ctx.afc_local_rsvd, 0xEE);
        EXPECT_EQ(plat_ctx.deployment_type, 0xEE);
        EXPECT_EQ(plat_ctx.power_mode_mask, 0xEE);
        EXPECT_EQ(zeph_plat_ini_cfg_get()->clients_found, 0);
        EXPECT_EQ(zeph_plat_ini_cfg_get()->vap_found, 0);
    }

    /* The values of kConfig for memory mode 1. */
    void expect_mode1_values()
    {
        EXPECT_EQ(plat_ctx.ini_found_vap, 1);
        // The 99 clients in mode 1's first section must not show up: that section supplies only
        // num vap, and the remaining keys come from the second one.
        EXPECT_EQ(plat_ctx.ini_found_clients, 1);
        EXPECT_EQ(plat_ctx.afc_local_rsvd, 2);
        EXPECT_EQ(plat_ctx.deployment_type, 3);
        EXPECT_EQ(plat_ctx.power_mode_mask, 0x0F);
        const plat_ini_cfg *c = zeph_plat_ini_cfg_get();
        EXPECT_EQ(c->num_vap, 8);
        EXPECT_EQ(c->num_clients, 0x40);
    }

    std::unique_ptr<wlfw_ini_file_download_req_msg> req_;
    uint8_t saved_mode_ = 0, saved_state_ = 0, saved_sent_ = 0;
};

// Returns the formats of the download handler's own log records from sequence number seq onwards,
// oldest first. Records that can no longer be read and those of other functions are skipped. When
// first_args is given it stays parallel to the result: a record without arguments adds 0xFFFFFFFF
// rather than nothing.
std::vector<std::string> log_formats_since(uint32_t seq, std::vector<uint32_t> *first_args = nullptr)
{
    std::vector<std::string> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        std::string f = wlan_log_desc_at(r.desc_index)->fmt;
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        if (f.rfind("platform_proc_fw_ini_cfg_download_req_int", 0) != 0)
            continue;
        out.push_back(f);
        if (first_args != nullptr)
            first_args->push_back(r.nargs != 0 ? r.args[0] : 0xFFFFFFFFu);
    }
    return out;
}

TEST_F(Ini, MultiSegmentDownloadSetsTheHostModesValues)
{
    std::vector<uint8_t> f = signed_file(kConfig);
    // Must be read before the download, which changes the size that this call returns.
    const uint32_t size_a_before = platform_mem_size_a(1);
    uint32_t log_seq = wlan_log_mem_written();

    std::vector<answer> got = download(1, f, 100);
    // Guards the purpose of the test: if kConfig were cut down to fit two segments, a middle
    // segment would no longer be covered.
    ASSERT_GE(got.size(), 3u);
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], kOk) << "segment " << i;
    expect_mode1_values();
    EXPECT_EQ(plat_ctx.progress.ini_word, 10u);

    /* The counts reach the region table: 8 of 16 VAPs and 64 of 256 clients
     * leave their bytes out of mode 1's first area. */
    int64_t spare = (int64_t)size_a_before - 8 * 5576 - (256 - 64) * 8152;
    // The area is rounded up to a multiple of 64 KiB after the unused entries are taken off: 8 *
    // 5576 + 192 * 8152 = 1609792 bytes less, then up to the next 0x10000 boundary.
    EXPECT_EQ(platform_mem_size_a(1), (uint32_t)((spare + 0xFFFF) & ~0xFFFFll));

    std::vector<uint32_t> args;
    std::vector<std::string> logs = log_formats_since(log_seq, &args);
    const std::string cur = "platform_proc_fw_ini_cfg_download_req_int: FW INI cfg download curr_size = %d,";
    const std::string done = "platform_proc_fw_ini_cfg_download_req_int: FW INI cfg download done, current_size = %d,";
    // One progress record per segment, plus the closing one.
    ASSERT_EQ(logs.size(), got.size() + 1);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(logs[i], cur);
        // The logged size is the running total, not the segment's own length. With a 323-byte file
        // the values are 100, 200, 300 and 323, the last one capped at the file's size.
        EXPECT_EQ(args[i], std::min<uint32_t>((uint32_t)(i + 1) * 100, (uint32_t)f.size()));
    }
    EXPECT_EQ(logs.back(), done);
    EXPECT_EQ(args.back(), (uint32_t)f.size());
}

/* The counts are what the memory request indication waited for: a file
 * that authenticates tries it, one that does not leaves it alone. */
TEST_F(Ini, LastSegmentTriesTheMemoryRequestIndication)
{
    // The fixture does not save host_cap or kind, so this test keeps its own copies and restores
    // them at the end.
    const wlfw_host_cap_req_msg saved_cap = plat_ctx.host_cap;
    const uint8_t saved_kind = plat_ctx.kind;
    plat_ctx.kind = PLAT_KIND_2;
    zeph_plat_host_num_clients_set(0);
    // Replaces the state 0 set by SetUp, which would refuse the indication. From state 3 with
    // nothing sent yet, a successful attempt moves to state 4 and sets mem_req_ind_sent.
    plat_ctx.svc_state = 3;
    plat_ctx.mem_req_ind_sent = 0;

    std::vector<uint8_t> f = signed_file(kConfig);
    // Flips one bit of the leading comment character; the same operation further down restores it,
    // so both downloads use one buffer.
    f[0] ^= 1;
    EXPECT_EQ(download(1, f, 200).back(), kRefused);
    // The single record is the refusal itself: no indication went out.
    EXPECT_EQ(wlfw_sent_count(), 1u);
    EXPECT_EQ(plat_ctx.mem_req_ind_sent, 0);
    EXPECT_EQ(plat_ctx.svc_state, 3);
    f[0] ^= 1;
    EXPECT_EQ(download(1, f, 200).back(), kOk);
    /* The indication goes out before the answer. */
    ASSERT_EQ(wlfw_sent_count(), 2u);
    EXPECT_EQ(wlfw_sent_get(0)->msg_id, (uint32_t)ZEPH_WLFW_REQUEST_MEM_IND_V01);
    EXPECT_EQ(wlfw_sent_get(0)->is_resp, 0u);
    EXPECT_EQ(plat_ctx.mem_req_ind_sent, 1);
    EXPECT_EQ(plat_ctx.svc_state, 4);

    plat_ctx.host_cap = saved_cap;
    plat_ctx.kind = saved_kind;
}

TEST_F(Ini, FileTypeZeroInOneSegmentForAnotherMode)
{
    platform_host_mem_mode_set(0);
    std::vector<answer> got = download(0, signed_file(kConfig), WLFW_MAX_DATA_SIZE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], kOk);
    const plat_ini_cfg *c = zeph_plat_ini_cfg_get();
    EXPECT_EQ(c->num_vap, 16);
    EXPECT_EQ(c->num_clients, 200);
    EXPECT_EQ(plat_ctx.afc_local_rsvd, 1);
    // A successful download writes all the settings. Mode 0 has no Deployment_Type or
    // Power_mode_mask, so these become 0 instead of keeping the 0xEE from SetUp.
    EXPECT_EQ(plat_ctx.deployment_type, 0);
    EXPECT_EQ(plat_ctx.power_mode_mask, 0);
}

TEST_F(Ini, BadCodeIsRefusedAndNothingIsSet)
{
    std::vector<uint8_t> good = signed_file(kConfig);
    // One changed byte in the text, one at the start of the code and one at its end. Offset 5 lies
    // inside the first comment line, where the parse would not notice it, so only the
    // authentication check can catch it.
    for (size_t at : {(size_t)5, good.size() - 32, good.size() - 1}) {
        std::vector<uint8_t> f = good;
        f[at] ^= 0x01;
        std::vector<answer> got = download(1, f, 128);
        // Segments before the last are accepted even though the file is bad, because the code can
        // be checked only once the whole file is there.
        for (size_t i = 0; i + 1 < got.size(); i++)
            EXPECT_EQ(got[i], kOk);
        EXPECT_EQ(got.back(), kRefused) << "changed byte " << at;
        EXPECT_EQ(plat_ctx.progress.ini_word, 10u);
        expect_untouched();
    }
    /* A file too short to hold a code at all. */
    const uint8_t tiny[] = "Mode=1";
    EXPECT_EQ(segment(1, 0, tiny, 6, true), kRefused);
    expect_untouched();
    /* The refusal ended the download: the good file goes through afresh. */
    std::vector<answer> got = download(1, good, 128);
    EXPECT_EQ(got.back(), kOk);
    expect_mode1_values();
}

TEST_F(Ini, OverflowIsRefusedAndKeepsWhatWasCollected)
{
    // One byte more than the collecting buffer holds, in a first segment. The type 1 download
    // further down is then accepted, which shows that a refused first segment leaves no type 0
    // download open.
    std::vector<uint8_t> big(ZEPH_PLAT_INI_BUF_LEN + 1, '#');
    EXPECT_EQ(segment(0, 0, big.data(), (uint32_t)big.size(), true), kRefused);
    /* A length the decoder would never pass. */
    EXPECT_EQ(segment(0, 0, nullptr, WLFW_MAX_DATA_SIZE + 1, false), kRefused);

    /* 4000 bytes of comment ahead of the configuration, then a segment that
     * would cross 4096, then the rest. */
    const size_t pad = 4060 - PLAT_REG_AUTH_TAG_LEN - strlen(kConfig);
    std::string body = "#" + std::string(pad - 2, 'x') + "\n" + kConfig;
    std::vector<uint8_t> f = signed_file(body);
    ASSERT_GT(f.size(), 4000u);
    ASSERT_LE(f.size(), ZEPH_PLAT_INI_BUF_LEN);
    EXPECT_EQ(segment(1, 0, f.data(), 4000, false), kOk);
    // 4000 + 97 = 4097, one byte over. The segment is dropped whole and its id is not used up, so
    // the real segment 1 that follows is still the expected one.
    EXPECT_EQ(segment(1, 1, big.data(), 97, false), kRefused);
    EXPECT_EQ(plat_ctx.progress.ini_word, 10u);
    expect_untouched();
    EXPECT_EQ(segment(1, 1, f.data() + 4000, (uint32_t)f.size() - 4000, true), kOk);
    expect_mode1_values();
}

TEST_F(Ini, BufferFilledToTheLastByte)
{
    std::string body = std::string(kConfig) + "#";
    // Pads with a comment line so that body and code together fill the buffer exactly. The 1 taken
    // off is for the closing newline. Together with the 4097-byte case this pins the limit from
    // both sides.
    body += std::string(ZEPH_PLAT_INI_BUF_LEN - PLAT_REG_AUTH_TAG_LEN - body.size() - 1, 'p') + "\n";
    std::vector<uint8_t> f = signed_file(body);
    ASSERT_EQ(f.size(), ZEPH_PLAT_INI_BUF_LEN);
    std::vector<answer> got = download(1, f, 1000);
    EXPECT_EQ(got.back(), kOk);
    expect_mode1_values();
}

TEST_F(Ini, UnknownFileTypesAreRefused)
{
    std::vector<uint8_t> f = signed_file(kConfig);
    // The file itself is well formed and complete, so the type is the only reason to refuse it.
    // Types 0 and 1 are the accepted ones.
    for (uint32_t type : {2u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(segment(type, 0, f.data(), (uint32_t)f.size(), true), kRefused) << type;
        EXPECT_EQ(plat_ctx.progress.ini_word, 10u);
    }
    expect_untouched();
}

TEST_F(Ini, MissingRequestIsRefused)
{
    // These calls bypass segment(), so the record has to be cleared by hand for last_answer() to
    // find exactly one response.
    wlfw_sent_clear();
    platform_proc_fw_ini_cfg_download_req_int(0, nullptr, 0);
    EXPECT_EQ(last_answer(), kRefused);
    /* A structure shorter than the message's is not read. */
    memset(req_.get(), 0, sizeof(*req_));
    wlfw_sent_clear();
    platform_proc_fw_ini_cfg_download_req_int(0, req_.get(), sizeof(*req_) - 1);
    EXPECT_EQ(last_answer(), kRefused);
    expect_untouched();
}

TEST_F(Ini, OtherTypeWhileCollectingIsRefused)
{
    std::vector<uint8_t> f = signed_file(kConfig);
    std::vector<uint8_t> other = signed_file("Mode=1\nnum vap=1\nMode=1\nnum clients=1\n");
    // Opens a type 0 download and leaves it unfinished. Both types share one collecting buffer, so
    // this one must come through the type 1 attempts unharmed; the full set of mode 1 values at
    // the end proves that it did.
    EXPECT_EQ(segment(0, 0, f.data(), 100, false), kOk);
    /* Neither a next segment nor a fresh start of type 1 may write over it. */
    EXPECT_EQ(segment(1, 1, other.data(), 10, false), kRefused);
    EXPECT_EQ(segment(1, 0, other.data(), (uint32_t)other.size(), true), kRefused);
    EXPECT_EQ(plat_ctx.progress.ini_word, 10u);
    expect_untouched();
    EXPECT_EQ(segment(0, 1, f.data() + 100, (uint32_t)f.size() - 100, true), kOk);
    expect_mode1_values();
    /* Once type 0 is done, type 1 may start. */
    EXPECT_EQ(segment(1, 0, other.data(), (uint32_t)other.size(), true), kOk);
    EXPECT_EQ(zeph_plat_ini_cfg_get()->num_vap, 1);
    EXPECT_EQ(zeph_plat_ini_cfg_get()->num_clients, 1);
}

TEST_F(Ini, SegmentsOutOfOrderAreRefused)
{
    std::vector<uint8_t> f = signed_file(kConfig);
    EXPECT_EQ(segment(1, 1, f.data(), 10, false), kRefused) << "no download started";
    EXPECT_EQ(segment(1, 0, f.data(), 100, false), kOk);
    EXPECT_EQ(segment(1, 2, f.data() + 100, 100, false), kRefused) << "skipped a segment";
    // The largest id checks that the order test does not wrap or treat it as a number just before
    // 0.
    EXPECT_EQ(segment(1, 0xFFFFFFFFu, f.data() + 100, 100, false), kRefused);
    // Refused segments changed neither the collected bytes nor the expected id, so segment 1 still
    // continues from the first 100 bytes.
    EXPECT_EQ(segment(1, 1, f.data() + 100, (uint32_t)f.size() - 100, true), kOk);
    expect_mode1_values();
    EXPECT_EQ(segment(1, 2, f.data(), 10, true), kRefused) << "the download has ended";
}

TEST_F(Ini, SegmentZeroStartsAfresh)
{
    std::vector<uint8_t> f = signed_file(kConfig);
    const std::string junk = "Mode=1\nnum vap=3\nMode=1\nnum clients=3\n";
    // Neither junk segment carries the end flag, so the download is still open when segment 0 of
    // the real file arrives. For the same type, that restarts collecting instead of being refused.
    EXPECT_EQ(segment(1, 0, (const uint8_t *)junk.data(), (uint32_t)junk.size(), false), kOk);
    EXPECT_EQ(segment(1, 1, (const uint8_t *)junk.data(), (uint32_t)junk.size(), false), kOk);
    /* Had the junk stayed ahead of the new text, the code would not match
     * (and its counts would win). */
    std::vector<answer> got = download(1, f, 300);
    EXPECT_EQ(got.back(), kOk);
    expect_mode1_values();
}

/* The body ends in a number without a newline, and the code's first byte
 * (next in the buffer) is a digit: a walk that ran past the body would
 * read 1 as 1<digit>. */
TEST_F(Ini, TextWithoutTerminatorIsReadOnlyToItsEnd)
{
    std::vector<uint8_t> f;
    // Changing the number in the comment changes the code, and so its first byte, without touching
    // the settings. About 10 in 256 codes start with a digit, so 2000 tries are ample; the
    // assertion after the loop reports it if none did.
    for (int pad = 0; pad < 2000; pad++) {
        f = signed_file("#" + std::to_string(pad) + "\nMode=1\nnum vap=2\nMode=1\nnum clients=1");
        uint8_t first = f[f.size() - PLAT_REG_AUTH_TAG_LEN];
        if (first >= '0' && first <= '9')
            break;
    }
    uint8_t first = f[f.size() - PLAT_REG_AUTH_TAG_LEN];
    ASSERT_TRUE(first >= '0' && first <= '9');
    EXPECT_EQ(download(1, f, 512).back(), kOk);
    EXPECT_EQ(zeph_plat_ini_cfg_get()->num_clients, 1);
    EXPECT_EQ(zeph_plat_ini_cfg_get()->num_vap, 2);
}

/* ---- the parse ----------------------------------------------------------------------- */

/* Text at the very end of a readable page: any read past it faults. */
struct guarded_text {
    uint8_t *page = nullptr;
    // Page size, read at run time because the guard works only on whole pages.
    long pg = sysconf(_SC_PAGESIZE);
    // Maps two pages, makes the second unreadable and copies the text so that its last byte is the
    // last readable one. The text must fit in one page. For empty text the returned pointer is
    // already on the unreadable page, so even a single read faults. Call it once per object, since
    // the destructor unmaps only the latest mapping.
    const uint8_t *place(const std::string &s)
    {
        page = static_cast<uint8_t *>(mmap(nullptr, 2 * pg, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(page, MAP_FAILED);
        EXPECT_EQ(mprotect(page + pg, pg, PROT_NONE), 0);
        uint8_t *at = page + pg - s.size();
        memcpy(at, s.data(), s.size());
        return at;
    }
    ~guarded_text()
    {
        if (page != nullptr && page != MAP_FAILED)
            munmap(page, 2 * pg);
    }
};

// One parse and its expected outcome. The values in want are, in order: VAP found, VAP count,
// clients found, client count, afc_local_rsvd, deployment type, power mode mask. An empty want
// means all zero, that is, nothing found.
struct parse_case {
    const char *name;
    std::string text;
    uint8_t mode;
    plat_ini_cfg want;
};

TEST(IniParse, Cases)
{
    // The rules pinned here: a mode's first section gives only num vap, its second the rest, and
    // later ones are ignored. A bad value leaves the key as it was: 3, x, 9 ends as 9, while 256
    // for num vap leaves it unfound. Blanks around keys and values are trimmed, but those inside a
    // key count, so a doubled space in num vap makes it unknown. The NUL case passes its length,
    // 39, because a string built from the literal alone would stop at the NUL.
    const parse_case cases[] = {
        {"mode 1 of the sample", kConfig, 1, {1, 8, 1, 0x40, 2, 3, 0x0F}},
        {"mode 0 of the sample", kConfig, 0, {1, 16, 1, 200, 1, 0, 0}},
        {"mode 2: its one section is taken as the first, which has no num vap", kConfig, 2, {}},
        {"mode without a section", kConfig, 5, {}},
        {"empty text", "", 1, {}},
        {"one section gives only num vap", "Mode=1\nnum vap=4\nnum clients=9\nafc_local_rsvd=1\n", 1,
         {1, 4, 0, 0, 0, 0, 0}},
        {"second section without num clients", "Mode=1\nnum vap=4\nMode=1\nDeployment_Type=2\n", 1,
         {1, 4, 0, 0, 0, 2, 0}},
        {"keys are exact and case-sensitive",
         "mode=1\nMode=1\nnum  vap=4\nnum vap2=5\nNum vap=6\nnum vap=7\nMode=1\nnum clients =300\n", 1,
         {1, 7, 1, 300, 0, 0, 0}},
        {"Modes are exact too", "Modes=1\nnum vap=4\nMode=1\nnum vap=5\n", 1, {1, 5, 0, 0, 0, 0, 0}},
        {"values out of width or malformed are ignored",
         "Mode=1\nnum vap=256\nMode=1\nnum clients=65536\nafc_local_rsvd=0x100\nDeployment_Type=3x\n"
         "Power_mode_mask=\n",
         1, {0, 0, 0, 0, 0, 0, 0}},
        {"widest values", "Mode=0x1\nnum vap=0xFF\nMode=01\nnum clients=65535\nPower_mode_mask=0XfF\n", 1,
         {1, 255, 1, 65535, 0, 0, 255}},
        {"a section ends at any Mode line; the mode's first two sections count, even an empty one",
         "Mode=1\nMode=2\nnum vap=4\nMode=1\nnum vap=5\nMode=1\nnum clients=6\n", 1, {}},
        {"a section ends at any Mode line", "Mode=1\nnum vap=5\nMode=2\nnum vap=4\nnum clients=5\nMode=1\nnum clients=6\n"
                                            "Mode=3\nDeployment_Type=1\n", 1, {1, 5, 1, 6, 0, 0, 0}},
        {"comments, blanks and lines without =", "; c\n  # Mode=1\n\nMode = 1\ngarbage\nnum vap = 3\n"
                                                  "Mode\t=\t1\n num clients=2", 1, {1, 3, 1, 2, 0, 0, 0}},
        {"a NUL inside the text is just a byte", std::string("Mode=1\nnum vap=3\0\nMode=1\nnum clients=2\n", 39), 1,
         {0, 0, 1, 2, 0, 0, 0}},
        {"last line cut in the key", "Mode=1\nnum vap=3\nMode=1\nnum clie", 1, {1, 3, 0, 0, 0, 0, 0}},
        {"last line cut after =", "Mode=1\nnum vap=3\nMode=1\nnum clients=", 1, {1, 3, 0, 0, 0, 0, 0}},
        {"a later value wins", "Mode=1\nnum vap=3\nnum vap=x\nnum vap=9\nMode=1\nnum clients=2\nnum clients=4", 1,
         {1, 9, 1, 4, 0, 0, 0}},
    };
    for (const parse_case &c : cases) {
        // A new mapping for each case, released at the end of the iteration.
        guarded_text g;
        const uint8_t *t = g.place(c.text);
        plat_ini_cfg got;
        // Filled with a nonzero pattern so that a field the parse fails to write shows up as 0x5A
        // bytes. The parse must set all fields itself, even for empty text.
        memset(&got, 0x5A, sizeof(got));
        zeph_plat_ini_parse(t, (uint32_t)c.text.size(), c.mode, &got);
        EXPECT_EQ(got.vap_found, c.want.vap_found) << c.name;
        EXPECT_EQ(got.num_vap, c.want.num_vap) << c.name;
        EXPECT_EQ(got.clients_found, c.want.clients_found) << c.name;
        EXPECT_EQ(got.num_clients, c.want.num_clients) << c.name;
        EXPECT_EQ(got.afc_local_rsvd, c.want.afc_local_rsvd) << c.name;
        EXPECT_EQ(got.deployment_type, c.want.deployment_type) << c.name;
        EXPECT_EQ(got.power_mode_mask, c.want.power_mode_mask) << c.name;
    }
}

}  // namespace
