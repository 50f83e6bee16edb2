/*
 * The factory test's board-data, eFuse, crystal, override, OTP, version
 * and EEPROM commands through the host peer: reads of the image by
 * offset, size, declared size and source, the checksum a read checks and
 * the size command refreshes, eFuse frames and results as the transceiver
 * gives them, and the statuses of refused requests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ftm/ftm_bdf_test.h"
#include "ftm/ftm_reg_override.h"
#include "phy/hca_HwComponent.h"
#include "tests/support/ftm_bdf_rig.h"

namespace {

using ftm_bdf_rig::parm;
using ftm_bdf_rig::parms;

// Adds a shorthand for the read request to the rig. The tests change img_ directly and compare
// replies with it, so it is both the board data under test and the source of expected bytes.
class FtmBoardData : public ftm_bdf_rig::FtmBdfRig {
protected:
    // Sends one read request and returns its reply's parameters keyed by id. The source defaults
    // to 0, the one source the rows below get bytes from.
    parms read(uint32_t bdSize, uint32_t offset, uint32_t size, uint32_t source = 0)
    {
        return one(FTM_CMD_BD_READ,
                   {parm(338, {bdSize}), parm(332, {offset}), parm(161, {size}), parm(554, {source})},
                   FTM_RSP_BD_READ);
    }
};

TEST_F(FtmBoardData, ReadsStayInsideTheImageAndAnswerTheirStatus)
{
    // The edge rows are built from the image's own length, so they stay on the edge if the
    // builder's image grows.
    const uint32_t n = (uint32_t)img_.size();
    struct row {
        const char *name;
        uint32_t bdSize, offset, size, source;
        uint32_t status, bytes;
    };
    // A declared size of 0 passes, as does the exact size n, while n + 1 answers 9. Source 1
    // answers 4 on its own but 9 once a size is declared with it, so the declared size is judged
    // before the source. A reply holds at most 4096 bytes: 5000 asked from offset 0 gives 4096,
    // and 100 asked at n - 10 gives 10.
    const row rows[] = {
        {"tail", 0, n - 10, 100, 0, 0, 10},
        {"whole piece", n, 4096, 4096, 0, 0, 4096},
        {"more than a piece", 0, 0, 5000, 0, 0, 4096},
        /* A size whose sum with the offset wraps is cut to what is left. */
        {"wrapping size", 0, n - 8, 0xFFFFFFFCu, 0, 0, 8},
        {"declared size too big", n + 1, 0, 16, 0, 9, 0},
        {"offset at the end", 0, n, 16, 0, 4, 0},
        {"offset past the end", 0, 0xFFFFFFF0u, 16, 0, 4, 0},
        {"source 1", 0, 0, 16, 1, 4, 0},
        {"source 1 with a size", 1, 0, 16, 1, 9, 0},
    };
    for (const row &r : rows) {
        const parms p = read(r.bdSize, r.offset, r.size, r.source);
        EXPECT_EQ(val(p, 41), r.status) << r.name;
        // A refusal carries the status and nothing else. The loop must move on here, because the
        // parameters read below are absent.
        if (r.status != 0) {
            EXPECT_EQ(p.size(), 1u) << r.name;
            continue;
        }
        EXPECT_EQ(val(p, 332), r.offset) << r.name;
        EXPECT_EQ(val(p, 161), r.bytes) << r.name;
        // Asserted rather than expected, since at() throws when the parameter is missing.
        ASSERT_EQ(p.count(253), 1u) << r.name;
        const std::vector<uint8_t> want(img_.begin() + r.offset, img_.begin() + r.offset + r.bytes);
        EXPECT_EQ(p.at(253).blob, want) << r.name;
    }
    // Has to come last, because reads after it have no image to answer from and give 11.
    no_image();
    EXPECT_EQ(val(read(0, 0, 16), 41), 11u);
}

TEST_F(FtmBoardData, AReadChecksTheChecksumAndTheSizeCommandRefreshesIt)
{
    // The changed byte lies outside the 16 bytes read next, so the refusal of 33 comes from a
    // check of the whole image and not of the piece asked for.
    img_[500] ^= 0x5A;
    EXPECT_EQ(val(read(0, 0, 16), 41), 33u);
    const auto l = logs("bdReadHandler: checksum failed");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].fmt, "bdReadHandler: checksum failed can't commit. bdSize %u ");
    // The request declared a size of 0, yet the logged argument is the image's real size.
    EXPECT_EQ(l[0].args, std::vector<uint32_t>{(uint32_t)img_.size()});

    const parms sz = one(FTM_CMD_BD_SIZE, {}, FTM_RSP_BD_SIZE);
    EXPECT_EQ(val(sz, 41), 0u);
    EXPECT_EQ(val(sz, 338), (uint32_t)img_.size());
    // The image counts as valid when its 16-bit words XOR to 0xFFFF; the size command has brought
    // it back to that.
    EXPECT_EQ(ftm_bdf_rig::xor16(img_), 0xFFFFu);
    // Bytes 496 to 503 include the changed byte 500, so the read covers data that was altered and
    // then accepted under the new checksum.
    const parms p = read(0, 496, 8);
    EXPECT_EQ(val(p, 41), 0u);
    EXPECT_EQ(p.at(253).blob, std::vector<uint8_t>(img_.begin() + 496, img_.begin() + 504));
}

TEST_F(FtmBoardData, AWriteWithoutADownloadedRegionIsRefused)
{
    // The whole image is kept for comparison, so a refused write that touched even the checksum
    // would show.
    const std::vector<uint8_t> before = img_;
    struct row {
        uint32_t offset, size;
    };
    // An ordinary size, one byte over 4096, and an empty write at the image's end get the same 11:
    // the absent region decides, whatever the range.
    for (const row &r : {row{0, 16}, row{0, 4097}, row{(uint32_t)img_.size(), 0}}) {
        EXPECT_EQ(all(FTM_CMD_BD_WRITE, {parm(332, {r.offset}), parm(161, {r.size})}),
                  std::vector<std::string>{"13: 52=169 166=0 41=11"})
            << r.offset << " " << r.size;
    }
    EXPECT_EQ(img_, before);
}

TEST_F(FtmBoardData, EfuseReadsAndWritesForwardTheTransceiversFrameAndResult)
{
    hca_rig::frame_keeper trx;
    // trx is declared before swap and so is destroyed after it; the slot must not be left with a
    // component that is gone.
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    struct row {
        uint32_t answer, addr, len;
    };
    // Answers 1 and 7 show that the transceiver's result is passed on as the status. Even then the
    // reply has the length and that many values, unlike a refused board-data read. 256 is the
    // longest read taken.
    for (const row &r : {row{0, 0x40, 6}, row{1, 0x3C, 256}, row{7, 0, 0}}) {
        trx.frames.clear();
        trx.answer = r.answer;
        const parms p = one(FTM_CMD_EFUSE_READ, {parm(332, {r.addr}), parm(163, {r.len})}, FTM_RSP_EFUSE_READ);
        EXPECT_EQ(val(p, 41), r.answer);
        EXPECT_EQ(val(p, 163), r.len);
        EXPECT_EQ(p.at(330).values.size(), r.len);
        ASSERT_EQ(trx.frames.size(), 1u);
        /* Read (kind 0): address and length as the host gave them. */
        const std::vector<uint8_t> &a = trx.frames[0].args;
        ASSERT_GE(a.size(), 6u);
        // The address takes four bytes and the length two, low byte first: 256 comes out as 0x00,
        // 0x01. The rows' addresses fit in one byte, hence the three zeros.
        EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 6),
                  (std::vector<uint8_t>{(uint8_t)r.addr, 0, 0, 0, (uint8_t)r.len, (uint8_t)(r.len >> 8)}));
    }
    /* A read longer than the 256-byte buffer never reaches the
     * transceiver. */
    trx.frames.clear();
    // One byte over the buffer is refused with 9 before a frame is built.
    const parms big = one(FTM_CMD_EFUSE_READ, {parm(332, {0}), parm(163, {257})}, FTM_RSP_EFUSE_READ);
    EXPECT_EQ(val(big, 41), 9u);
    EXPECT_TRUE(trx.frames.empty());

    trx.answer = 5;
    const parms w = one(
        FTM_CMD_EFUSE_WRITE, {parm(332, {0x10}), parm(163, {3}), parm(330, {0xAA, 0xBB, 0xCC})}, FTM_RSP_EFUSE_WRITE);
    EXPECT_EQ(val(w, 41), 5u);
    ASSERT_EQ(trx.frames.size(), 1u);
    // Bytes 6 to 9 follow the address and the length and form the word that locates the data. Its
    // value depends on where the buffer lies, so it is only checked to be non-zero. The cast keeps
    // a top byte of 0x80 or more from being shifted into the sign bit of an int.
    const uint32_t data_at = trx.frames[0].args[6] | trx.frames[0].args[7] << 8 | trx.frames[0].args[8] << 16 |
                             (uint32_t)trx.frames[0].args[9] << 24;
    EXPECT_NE(data_at, 0u);

    /* A length past the bytes sent, or past the record's 256, never
     * reaches the transceiver. */
    struct short_row {
        uint32_t len, sent;
    };
    // The pairs are one byte too few, one over the record with all but one byte sent, and a length
    // with no bytes at all.
    for (const short_row &r : {short_row{4, 3}, short_row{257, 256}, short_row{1, 0}}) {
        trx.frames.clear();
        std::vector<uint32_t> bytes(r.sent, 0x5A);
        std::vector<host::tlv2_parm> ps = {parm(332, {0x10}), parm(163, {r.len})};
        // With nothing to send the parameter is left out altogether, not sent empty.
        if (r.sent != 0)
            ps.push_back(parm(330, bytes));
        EXPECT_EQ(val(one(FTM_CMD_EFUSE_WRITE, ps, FTM_RSP_EFUSE_WRITE), 41), 9u) << r.len << " " << r.sent;
        EXPECT_TRUE(trx.frames.empty()) << r.len << " " << r.sent;
    }
}

TEST_F(FtmBoardData, CrystalValueOfAnAbsentPhyIsStatus73)
{
    hca_rig::frame_keeper bb;
    bb.answer = 0x1A2;
    hca_rig::slot_swap swap(HCA_COMP_BB, &bb);
    struct row {
        uint32_t phy, status, value;
    };
    // The component would answer 0x1A2 for either PHY, so the 0 beside status 73 shows that the
    // absent PHY's reply does not take the component's value.
    for (const row &r : {row{1, 73, 0}, row{0, 0, 0x1A2}}) {
        const parms p = one(FTM_CMD_XTAL_VALUE, {parm(166, {r.phy})}, FTM_RSP_XTAL_VALUE);
        EXPECT_EQ(val(p, 41), r.status) << r.phy;
        EXPECT_EQ(val(p, 109), r.value) << r.phy;
    }
}

TEST_F(FtmBoardData, RegisterOverridesJoinTheTableAndAnswerItsResult)
{
    struct row {
        uint32_t addr, flags, want, count;
    };
    // The rows run in order on one table, and count is its size after the row: 1, still 1 after
    // the replacement, 2, unchanged by the two refusals, 1 after the removal and 0 after the
    // clearing. Moving a row changes the counts of those after it.
    const row rows[] = {
        {0x1000, 1, 0, 1},
        {0x1000, 1, 0, 1}, /* same address and mask: replaced */
        {0x1004, 0x80000001u, 0, 2},
        {0x1002, 1, 4, 2},     /* not aligned */
        {0x3F000000, 1, 4, 2}, /* above the window */
        {0x1000, 0, 0, 1},     /* removed */
        {0, 2, 0, 0},          /* cleared */
    };
    for (const row &r : rows) {
        EXPECT_EQ(all(FTM_CMD_REG_OVERRIDE, {parm(50, {r.addr}), parm(337, {r.flags}), parm(51, {7})}),
                  std::vector<std::string>{"13: 52=104 166=0 41=" + std::to_string(r.want)})
            << std::hex << r.addr;
        EXPECT_EQ(ftmRegOverrides.count, r.count) << std::hex << r.addr;
    }
}

TEST_F(FtmBoardData, EepromCommandsAnswerTheirStatusAndTouchNoStorage)
{
    const std::vector<uint8_t> before = img_;
    struct row {
        uint32_t code, offset, size;
        std::string reply;
    };
    // Reads and writes do not share their status codes: offset 0 with size 16 is 4 for a read but
    // 9 for a write, and offset 0 with size 0 is 11 against 10. Reads answer in reply 178, writes
    // in the general reply 13.
    const row rows[] = {
        {FTM_CMD_EEPROM_READ, 0, 0, "178: 41=11"},
        {FTM_CMD_EEPROM_READ, 0, 16, "178: 41=4"},
        {FTM_CMD_EEPROM_READ, 4, 0, "178: 41=9"},
        {FTM_CMD_EEPROM_WRITE, 4, 16, "13: 52=176 166=0 41=4"},
        {FTM_CMD_EEPROM_WRITE, 0, 16, "13: 52=176 166=0 41=9"},
        {FTM_CMD_EEPROM_WRITE, 0, 0, "13: 52=176 166=0 41=10"},
    };
    for (const row &r : rows)
        EXPECT_EQ(all(r.code, {parm(332, {r.offset}), parm(161, {r.size})}), std::vector<std::string>{r.reply})
            << r.code << " " << r.offset << " " << r.size;
    EXPECT_EQ(img_, before);
}

TEST_F(FtmBoardData, VersionsAreStoredByTypeAndATypeWithoutOneIs80)
{
    // Builds the version parameter at its full 1024 bytes: the given head, then zeros.
    auto block = [](std::vector<uint8_t> head) {
        host::tlv2_parm p;
        p.id = 331;
        p.blob = head;
        p.blob.resize(1024, 0);
        return p;
    };
    EXPECT_EQ(all(FTM_CMD_SET_BDF_VER, {parm(557, {3}), block({0x34, 0x12})}),
              std::vector<std::string>{"13: 52=188 166=0 41=0"});
    EXPECT_EQ(all(FTM_CMD_SET_BDF_VER, {parm(557, {2}), block({4, 7})}),
              std::vector<std::string>{"13: 52=188 166=0 41=0"});
    struct row {
        uint32_t type, status;
        std::vector<uint8_t> head;
    };
    // Types 3 and 2 were stored above and read back. Types 1 and 9 were not stored here and answer
    // 80 without a version block.
    const row rows[] = {{3, 0, {0x34, 0x12}}, {2, 0, {4, 7}}, {1, 80, {}}, {9, 80, {}}};
    for (const row &r : rows) {
        const parms p = one(FTM_CMD_GET_BDF_VER, {parm(557, {r.type})}, FTM_RSP_GET_BDF_VER);
        EXPECT_EQ(val(p, 41), r.status) << r.type;
        if (r.status != 0) {
            EXPECT_EQ(p.count(331), 0u);
            continue;
        }
        // The block comes back at its full length even though only its first two bytes are
        // compared.
        ASSERT_EQ(p.at(331).blob.size(), 1024u);
        EXPECT_EQ(std::vector<uint8_t>(p.at(331).blob.begin(), p.at(331).blob.begin() + 2), r.head) << r.type;
    }
    /* The bytes went into the image itself. */
    EXPECT_EQ(img_[397], 0x34);
    EXPECT_EQ(img_[398], 0x12);
    // Type 2 was stored after type 3 and starts three bytes further on; the checks at 397 and 398
    // show it left type 3's bytes alone.
    EXPECT_EQ(img_[400], 4);
    EXPECT_EQ(img_[401], 7);
}

TEST_F(FtmBoardData, OtpFlagsAnswerWithoutAPhyAndRefreshTheChecksum)
{
    // Makes the checksum stale first, so the good checksum below can only come from the command.
    img_[600] ^= 1;
    EXPECT_EQ(all(FTM_CMD_OTP_FLAGS, {parm(682, {0x21})}), std::vector<std::string>{"13: 52=170 41=0"});
    const auto l = logs("modifyBDFOTPFlagsHandler");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].fmt, "modifyBDFOTPFlagsHandler: modifyBdfOtpFlags 0x%x");
    EXPECT_EQ(l[0].args, std::vector<uint32_t>{0x21});
    EXPECT_EQ(ftm_bdf_rig::xor16(img_), 0xFFFFu);
    // A read would answer 33 if the checksum were still stale.
    EXPECT_EQ(val(read(0, 0, 4), 41), 0u);
}

TEST_F(FtmBoardData, OtpWriteAnswersTheTransceiversStatus)
{
    hca_rig::frame_keeper trx;
    // 0x2B is 43 in decimal, the form in which the reply string shows it.
    trx.answer = 0x2B;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    EXPECT_EQ(all(FTM_CMD_OTP_WRITE, {parm(166, {0})}), std::vector<std::string>{"148: 41=43"});
    ASSERT_EQ(trx.frames.size(), 1u);
    /* The OTP write is kind 23 of the one-word selector family (0x11600):
     * 0x11684, with the PHY as its word. */
    hcaCmdFrame f{};
    // The frame is kept as raw bytes, so it is copied into a struct to read its fields.
    memcpy(&f, trx.frames[0].frame.data(), sizeof f);
    EXPECT_EQ(f.cmdId, 0x11684u);
    EXPECT_EQ(trx.frames[0].args.size(), 4u);
    /* A PHY the image does not have is answered, not made current. */
    EXPECT_EQ(all(FTM_CMD_OTP_WRITE, {parm(166, {1})}), std::vector<std::string>{"148: 41=73"});
    // Still one frame: the request for PHY 1 did not reach the transceiver.
    EXPECT_EQ(trx.frames.size(), 1u);
}

}  // namespace

namespace {

/* A transceiver whose board data fills the records it is asked for:
 * each record's address is the frame's second word. */
class record_filler final : public HcaHwComponent {
public:
    // When false, the record is still filled but its leading present word is zeroed.
    bool present = true;
    // Counts calls to processCmd, including those that return without filling a record.
    uint32_t asked = 0;
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        asked++;
        if (f->args == nullptr || f->argBytes < 12)
            return 0;
        // The second word, bytes 4 to 7, is the record's address and bytes 8 and 9 are its size,
        // both low byte first. The check above ensures that three words are there.
        const uint8_t *a = reinterpret_cast<const uint8_t *>(f->args);
        const uint32_t at = a[4] | a[5] << 8 | a[6] << 16 | (uint32_t)a[7] << 24;
        const uint32_t size = a[8] | a[9] << 8;
        // The address travels as a 32-bit word, so the caller's record has to lie where 32 bits
        // can reach it.
        uint8_t *rec = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(at));
        // Byte i gets i + 1, so a reported value tells which byte it came from: 5 is byte 4. The
        // first word is non-zero and so reads as present.
        for (uint32_t i = 0; i < size; i++)
            rec[i] = (uint8_t)(i + 1);
        // Runs after the fill, so the other bytes still look valid and the first word alone makes
        // the record absent.
        if (!present)
            memset(rec, 0, 4);
        return 0;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
};

TEST_F(FtmBoardData, BoardDataRecordsAreReportedWhenTheBoardHasThem)
{
    record_filler trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    /* Record bytes 4.. (after the present word) come out in field order. */
    const parms r = one(FTM_CMD_BDF_RECORD, {parm(166, {0})}, FTM_RSP_BDF_RECORD);
    EXPECT_EQ(val(r, 41), 0u);
    EXPECT_EQ(val(r, 492), 5u);
    EXPECT_EQ(val(r, 6), 6u);
    EXPECT_EQ(val(r, 683), 7u);
    EXPECT_EQ(val(r, 714), 8u);
    ASSERT_EQ(r.at(684).values.size(), FTM_BDF_REC_A_BYTES);
    EXPECT_EQ(r.at(684).values[0], 9u);
    ASSERT_EQ(r.at(716).values.size(), FTM_BDF_REC_B_BYTES);
    // The first array starts at byte 8 and therefore with 9; the second follows it without a gap,
    // so its first value is 9 plus the first array's length.
    EXPECT_EQ(r.at(716).values[0], 9u + FTM_BDF_REC_A_BYTES);
    // One record command makes two calls to the transceiver.
    EXPECT_EQ(trx.asked, 2u);
    const parms r2 = one(FTM_CMD_BDF_RECORD2, {parm(166, {0})}, FTM_RSP_BDF_RECORD2);
    EXPECT_EQ(val(r2, 41), 0u);
    EXPECT_EQ(r2.size(), 12u);
    // The value 15 means that parameter 713 is taken from byte 14 of the record.
    EXPECT_EQ(val(r2, 713), 15u);
    trx.present = false;
    EXPECT_EQ(val(one(FTM_CMD_BDF_RECORD, {parm(166, {0})}, FTM_RSP_BDF_RECORD), 41), 81u);
    EXPECT_EQ(val(one(FTM_CMD_BDF_RECORD2, {parm(166, {0})}, FTM_RSP_BDF_RECORD2), 41), 81u);
    /* A PHY the image does not have is answered 73 by the PHY check. */
    EXPECT_EQ(all(FTM_CMD_BDF_RECORD, {parm(166, {1})}), std::vector<std::string>{"13: 52=241 166=1 41=73"});
    EXPECT_EQ(all(FTM_CMD_BDF_RECORD2, {parm(166, {1})}), std::vector<std::string>{"13: 52=173 166=1 41=73"});
}

TEST_F(FtmBoardData, BoardDataRecordsTheBoardLacksAre81)
{
    // No filler is installed here, so the rig's own transceiver leaves the board without these
    // records.
    EXPECT_EQ(val(one(FTM_CMD_BDF_RECORD, {parm(166, {0})}, FTM_RSP_BDF_RECORD), 41), 81u);
    EXPECT_EQ(val(one(FTM_CMD_BDF_RECORD2, {parm(166, {0})}, FTM_RSP_BDF_RECORD2), 41), 81u);
}

}  // namespace
