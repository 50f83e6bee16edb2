// The routing of command ids in the baseband and transceiver objects:
// which sub-component operation an id reaches with which arguments, which
// ids answer the unknown-command value, and which of those leave a log
// record tagged with the handler's file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phy/hca_HwComponent_api.h"
#include "phy/hca_ProcessCmd.h"
#include "tests/support/hca_route_rig.h"
#include "tests/support/log_records.h"
#include "types/wal_channel.h"

namespace {

using namespace hca_route_rig;

constexpr uint32_t U = HCA_CMD_UNKNOWN;
constexpr uint32_t A = k_answer_tag;

enum obj_kind { BB, TRX, TRX_NO_CALDB };

struct route_case {
    const char *what;
    obj_kind obj;
    uint32_t id;
    std::vector<uint32_t> words; /* the block, as words */
    uint32_t want;
    call_log calls;
    const char *logged_by; /* the file of the one unknown-id record, or null */
};

uint32_t send(obj_kind k, uint32_t id, std::vector<uint32_t> words, call_log *log)
{
    hcaCmdFrame f = {id, (uint32_t)(4 * words.size()), words.empty() ? nullptr : words.data()};
    if (k == BB) {
        HcaHwComponentBb bb;
        bb_fill(bb, log);
        return bb.processCmd(&f);
    }
    HcaHwComponentTrx trx;
    trx_fill(trx, log, k == TRX);
    return trx.processCmd(&f);
}

TEST(HcaRouting, EachIdReachesItsOperationOrAnswersUnknown)
{
    const route_case cases[] = {
        {"ani processor", BB, 0x101, {7}, A | 1, {{"ani", 1, {7}}}, nullptr},
        {"ani extension", BB, 0x117, {}, A | 22, {{"ani", 22, {}}}, nullptr},
        {"upper ani half", BB, 0x1FF, {}, U, {}, nullptr},
        {"no interface at 0x1300", BB, 0x1300, {}, U, {}, nullptr},
        {"no interface at 0x14FF", BB, 0x14FF, {}, U, {}, nullptr},
        {"below every range", BB, 0xFF, {}, U, {}, nullptr},
        {"dfs first operation", BB, 0x1500, {3}, A | 1, {{"dfs", 1, {3}}}, nullptr},
        {"reset 0x506 has no operation", BB, 0x506, {}, U, {}, nullptr},
        {"reset 0x526 has no operation", BB, 0x526, {}, U, {}, nullptr},
        {"second reset processor", BB, 0x55C, {1, 2}, A | 97, {{"reset", 97, {1, 2}}}, nullptr},
        {"reset extension answers 0x570", BB, 0x570, {}, A | 117, {{"reset", 117, {}}}, nullptr},
        {"reset extension logs 0x571", BB, 0x571, {}, U, {}, "hca_HwComponentBb_reset"},
        {"reset extension logs its upper half", BB, 0x600, {}, U, {}, "hca_HwComponentBb_reset"},
        {"phy skips method 0x0E's place", BB, 0x90E, {}, A | 6, {{"phy", 6, {}}}, nullptr},
        {"phy 0x909 swaps its third and fourth word",
         BB,
         0x909,
         {1, 2, 3, 4},
         A | 11,
         {{"phy", 11, {1, 2, 4, 3}}},
         nullptr},
        {"debug method 0x09 is not answered", BB, 0xD09, {}, U, {}, nullptr},
        {"spurMit method 1", BB, 0xF01, {}, A | 10, {{"spurMit", 10, {}}}, nullptr},
        {"pcssIf extension", BB, 0x1126, {}, A | 39, {{"pcssIf", 39, {}}}, nullptr},
        {"a transceiver id at the baseband", BB, 0x10005, {}, U, {}, nullptr},

        {"config processor",
         TRX,
         0x10005,
         {1, 2, 0x39, 0x10, 9},
         A | 6,
         {{"config", 6, {1, 2, 0x39, 0x10, 9}}},
         nullptr},
        {"config method 0x0D is not answered", TRX, 0x1000D, {}, U, {}, nullptr},
        {"config extension answers 0x1000F", TRX, 0x1000F, {}, A | 15, {{"config", 15, {}}}, nullptr},
        {"config extension logs 0x10010", TRX, 0x10010, {}, U, {}, "hca_HwComponentTrx_config"},
        {"config extension logs its upper half", TRX, 0x10100, {}, U, {}, "hca_HwComponentTrx_config"},
        {"upper btcoex half is silent", TRX, 0x10300, {}, U, {}, nullptr},
        {"btcoex 0x10212 reaches operation 17", TRX, 0x10212, {1, 2}, A | 17, {{"btcoex", 17, {1, 2}}}, nullptr},
        {"btcoex extension answers 0x1021B", TRX, 0x1021B, {}, A | 28, {{"btcoex", 28, {}}}, nullptr},
        {"btcoex extension logs 0x1021C", TRX, 0x1021C, {}, U, {}, "hca_HwComponentTrx_btcoex"},
        {"efuse extension answers 0x10414", TRX, 0x10414, {}, A | 21, {{"efuse", 21, {}}}, nullptr},
        {"efuse extension logs 0x10415", TRX, 0x10415, {}, U, {}, "hca_HwComponentTrx_efuse"},
        {"tpc swaps methods 0x0A and 0x0B", TRX, 0x1080A, {}, A | 12, {{"tpc", 12, {}}}, nullptr},
        {"xtalCal takes its byte second", TRX, 0x10A01, {1, 2, 3, 4}, A | 2, {{"xtalCal", 2, {1, 4, 2, 3}}}, nullptr},
        {"ftmIf", TRX, 0x10C05, {9}, A | 6, {{"ftmIf", 6, {9}}}, nullptr},
        {"cal extension", TRX, 0x10E19, {}, A | 33, {{"cal", 33, {}}}, nullptr},
        {"calSms 0x11000", TRX, 0x11000, {4, 5}, A | 1, {{"calSms", 1, {4, 5}}}, nullptr},
        {"calSms place without a machine", TRX, 0x1101A, {}, U, {}, nullptr},
        {"calSms place 0x27 without a machine", TRX, 0x11027, {}, U, {}, nullptr},
        {"calSms extension answers 0x1102B", TRX, 0x1102B, {}, A | 0x2C, {{"calSms", 0x2C, {}}}, nullptr},
        {"calSms extension logs 0x1102C", TRX, 0x1102C, {}, U, {}, "hca_HwComponentTrx_calSms"},
        {"paprd 0x11218 answers 0 without a call", TRX, 0x11218, {}, 0, {}, nullptr},
        {"paprd extension logs 0x11262", TRX, 0x11262, {}, U, {}, "hca_HwComponentTrx_paprd"},
        {"paprd extension answers 0x11263", TRX, 0x11263, {}, A | 100, {{"paprd", 100, {}}}, nullptr},
        {"calDb", TRX, 0x11400, {}, A | 1, {{"calDb", 1, {}}}, nullptr},
        {"calDb extension logs 0x11415", TRX, 0x11415, {}, U, {}, "hca_HwComponentTrx_calDb"},
        {"calDb id without calDb", TRX_NO_CALDB, 0x11400, {}, U, {}, nullptr},
        {"bdf first", TRX, 0x11600, {1}, A | 1, {{"bdf", 1, {1}}}, nullptr},
        {"second bdf processor", TRX, 0x11777, {}, A | 375, {{"bdf", 375, {}}}, nullptr},
        {"bdf 0x117D2 is operation 465", TRX, 0x117D2, {}, A | 465, {{"bdf", 465, {}}}, nullptr},
        {"bdf 0x117D3 is not answered", TRX, 0x117D3, {}, U, {}, nullptr},
        {"bdf 0x11638 takes its byte second",
         TRX,
         0x11638,
         {1, 2, 3, 4, 5},
         A | 58,
         {{"bdf", 58, {1, 4, 2, 3, 5}}},
         nullptr},
        {"an id below the transceiver's", TRX, 0xFFFF, {}, U, {}, nullptr},
        {"a baseband id at the transceiver", TRX, 0x903, {}, U, {}, nullptr},
        {"the last id", TRX, 0xFFFFFFFF, {}, U, {}, nullptr},
    };
    for (const route_case &c : cases) {
        SCOPED_TRACE(c.what);
        call_log log;
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(send(c.obj, c.id, c.words, &log), c.want);
        EXPECT_EQ(log, c.calls);
        const std::vector<std::string> files = files_of(mark, k_unknown_fmt);
        if (c.logged_by == nullptr) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], c.logged_by);
        EXPECT_EQ(log_records::of(mark, k_unknown_fmt)[0], std::vector<uint32_t>{c.id});
    }
}

TEST(HcaRouting, ResetIdZeroAnswersTheHardwareModeTableWithoutACall)
{
    call_log log;
    EXPECT_EQ(send(BB, 0x500, {}, &log), hcaPtrWord(hcaBbHwModeTable));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(hcaBbHwModeTable[HCA_HW_MODE_FLAGS] & HCA_HW_MODE_ACTIVE, HCA_HW_MODE_ACTIVE) << "mode 0 is present";
}

TEST(HcaRouting, TheChannelRangeTestTakesOnlyFiveAndSixGigahertzModesInRange)
{
    struct {
        uint8_t mode;
        uint16_t mhz, low, high;
        uint32_t want;
    } rows[] = {
        {10, 5180, 5170, 5250, 1}, /* an 80 MHz 5 GHz mode */
        {10, 5170, 5170, 5170, 1}, /* the bounds are inclusive */
        {10, 5260, 5170, 5250, 0}, /* above the range */
        {1, 2412, 2400, 2500, 0},  /* a 2.4 GHz mode */
        {33, 5180, 5170, 5250, 0}, /* the unknown mode is in no mask */
        {40, 5180, 5170, 5250, 0}, /* nor is any mode past 31 */
        {30, 5180, 5170, 5250, 1}, /* the last 6 GHz mode */
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        wal_channel ch{};
        ch.mhz = r.mhz;
        ch.phy_mode = r.mode;
        call_log log;
        uint32_t block[2] = {hcaPtrWord(&ch), (uint32_t)r.low | (uint32_t)r.high << 16};
        EXPECT_EQ(send(TRX, 0x11634, {block[0], block[1]}, &log), r.want);
        EXPECT_TRUE(log.empty()) << "no operation of the class runs";
    }
    call_log log;
    EXPECT_EQ(send(TRX, 0x11634, {0, 0xFFFF0000u}, &log), 0u) << "no channel record";
}

TEST(HcaRouting, AShortBlockReadsZeroPastItsEnd)
{
    /* 0xD07's stub sends twelve bytes; a frame of four carries only the word. */
    HcaHwComponentBb bb;
    call_log log;
    bb_fill(bb, &log);
    uint8_t blk[4] = {0x44, 0x33, 0x22, 0x11};
    hcaCmdFrame f = {0xD07, 4, reinterpret_cast<uint32_t *>(blk)};
    EXPECT_EQ(bb.processCmd(&f), A | 8);
    EXPECT_EQ(log, (call_log{{"debug", 8, {0x11223344}}}));
    log.clear();
    hcaCmdFrame none = {0x101, 64, nullptr};
    EXPECT_EQ(bb.processCmd(&none), A | 1);
    EXPECT_EQ(log, (call_log{{"ani", 1, {}}})) << "a frame without a block has no arguments";
}

TEST(HcaRouting, TheTransceiverReleasesItsSubComponentsInFieldOrderSkippingEmptyOnes)
{
    static std::vector<std::string> order;
    order.clear();
    struct noted final : HcaHwSubComponent {
        explicit noted(const char *n) : name(n) {}
        ~noted() override { order.push_back(name); }
        const char *name;
    };
    struct noted_cal final : HcaHwComponentTrx_cal {
        ~noted_cal() override { order.push_back("cal"); }
    };
    {
        HcaHwComponentTrx trx;
        trx.config = new noted("config");
        trx.btcoex = new noted("btcoex");
        trx.efuse = new noted("efuse");
        trx.femCtrl = new noted("femCtrl");
        trx.tpc = nullptr;
        trx.xtalCal = new noted("xtalCal");
        trx.ftmIf = new noted("ftmIf");
        trx.cal = new noted_cal;
        trx.calDb = nullptr;
        trx.bdf = new noted("bdf");
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"config", "btcoex", "efuse", "femCtrl", "xtalCal", "ftmIf", "cal", "bdf"}));
}

}  // namespace
