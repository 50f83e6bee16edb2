// The merge of the host's calibration data into its board data: generated
// image pairs, one table, each merge compared byte for byte with an
// independent Python model of the merge and checked for its log lines; the
// merged image always passes the checksum, and pairs whose stored sizes or
// calibration checksum do not hold are refused with the board data left as
// it was.  Also the board information the service-ready events report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_caldb.h"
#include "tests/support/bdf_pair.h"
#include "tests/support/log_records.h"
#include "tests/support/test_support.h"

namespace {

using bdf_pair::image;

// Byte offsets into an image. The version takes bytes 345 and 346, low byte first, and the two
// 32-bit masks lie back to back at 389 to 392 and 393 to 396, so neither the version nor the masks
// are aligned to their size.
constexpr uint32_t kCalVersion = 345, kIdA = 58, kIdB = 60, kMergeMask = 389, kDoneMask = 393;
// The unformatted log string, compared in full, so a change of its wording in the merge has to be
// made here too.
const char *const kRefused = "No BDF merge since one of the pointer is NULL or invalid length";

void write(const std::string &path, const std::vector<uint8_t> &b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}
// A file that cannot be opened gives an empty vector, not an error; the size check in the merge
// test then stops the comparison.
std::vector<uint8_t> read(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

/* The model's merge of the pair: the image and what it made of it. */
std::vector<uint8_t> model(const std::vector<uint8_t> &bdf, const std::vector<uint8_t> &cal, std::string *what)
{
    const std::string b = test_support::run_path("merge_bdf.bin"), c = test_support::run_path("merge_cal.bin"),
                      o = test_support::run_path("merge_out.bin"), w = test_support::run_path("merge_what.txt");
    write(b, bdf);
    write(c, cal);
    const std::string cmd =
        "python3 " + std::string(FW_SOURCE_DIR) + "tests/phy/bdf_merge_model.py " + b + " " + c + " " + o + " > " + w;
    // The command is printed on failure so that the model can be run by hand on the same files.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Extraction stops at white space, so the verdict is the bare word "nocal", "merged" or
    // "refused" without its newline.
    std::ifstream(w) >> *what;
    return read(o);
}

struct row {
    const char *what;
    image bdf, cal;
    // Checked against the model's own verdict, so a row that no longer reaches the path it was
    // built for fails even while the model and the merge still agree.
    const char *model_says;
    std::vector<const char *> logs;   /* written */
    std::vector<const char *> absent; /* not written */
};

// The first argument of image is the band mask: 1 for 2.4 GHz, 2 for 5 GHz, 4 for 6 GHz, so 5
// means 2.4 GHz with 6 GHz. The optional third is the size in bytes.
std::vector<row> rows()
{
    const uint32_t all = 0xFFFFFFFFu;
    std::vector<row> r;
    // Calibration version 0 means there is nothing to merge. That counts as success: the merge
    // returns 0 and logs neither a refusal nor a skipped crystal.
    r.push_back({"no calibration in the calibration data",
                 image(1, 1),
                 image(1, 2).u16(kCalVersion, 0),
                 "nocal",
                 {},
                 {kRefused, "Skipped XTAL from caldata"}});
    // Differing identifiers do not stop the merge. With both masks all ones, the pieces looked for
    // here must not be reported as skipped.
    r.push_back({"identifier A differs",
                 image(1, 1).u16(kIdA, 0x1111),
                 image(1, 2).u16(kCalVersion, 3).u16(kIdA, 0x2222).u32(kMergeMask, all).u32(kDoneMask, all),
                 "merged",
                 {},
                 {"Skipped XTAL from caldata", "Skipped TPC 2G from caldata"}});
    r.push_back(
        {"identifier A equal, B zero",
         image(2, 1).u16(kIdA, 0x1111),
         image(2, 2).u16(kCalVersion, 3).u16(kIdA, 0x1111).u16(kIdB, 0).u32(kMergeMask, all).u32(kDoneMask, all),
         "merged",
         {},
         {"Skipped TPC 5G from caldata"}});
    r.push_back({"band masks differ", image(1, 1), image(3, 2).u16(kCalVersion, 3), "refused", {kRefused}, {}});
    // Bit 7 alone is set in both masks, so the 2.4 GHz TPC piece is taken and the other pieces
    // listed are logged as skipped.
    r.push_back({"all bands, only the one-point 2.4 GHz TPC piece",
                 image(7, 1),
                 image(7, 2).u16(kCalVersion, 3).u32(kMergeMask, 0x80).u32(kDoneMask, 0x80),
                 "merged",
                 {"Skipped TPC 5G from caldata",
                  "Skipped TPC 6G from caldata",
                  "Skipped XTAL from caldata",
                  "Skipped RX gain 2G from caldata",
                  "Skipped AOA cal 6G from caldata"},
                 {"Skipped TPC 2G from caldata"}});
    // 0x7FFFFFFF clears just bit 31 of the merge mask. The done mask still has that bit, which
    // shows that a piece marked done is skipped unless it is also marked for merging.
    r.push_back({"crystal done but not to merge",
                 image(5, 1),
                 image(5, 2).u16(kCalVersion, 3).u32(kMergeMask, 0x7FFFFFFFu).u32(kDoneMask, all),
                 "merged",
                 {"Skipped XTAL from caldata"},
                 {"Skipped TPC 2G from caldata", "Skipped TPC 6G from caldata"}});
    // Band mask 7 needs 191488 bytes and the file has 2048.
    r.push_back({"a short board data file with all bands",
                 image(7, 1, 2048),
                 image(7, 2).u16(kCalVersion, 3),
                 "refused",
                 {kRefused},
                 {}});
    // Band mask 1 needs 63488 bytes; 40000 would pass a mere check for a non-empty file.
    r.push_back({"a short calibration data file",
                 image(1, 1),
                 image(1, 2, 40000).u16(kCalVersion, 3),
                 "refused",
                 {kRefused},
                 {}});
    r.push_back({"a damaged calibration data image",
                 image(1, 1),
                 [] {
                     image c(1, 2);
                     c.u16(kCalVersion, 3);
                     // The bit is flipped in the bytes themselves after the last setter, so the
                     // stored checksum no longer fits the contents.
                     c.b[5000] ^= 0x40;
                     return c;
                 }(),
                 "refused",
                 {"error in BDF CRC sum = %x\n"},
                 {}});
    // The masks agree, so comparing them would not refuse this pair; mask 0 has the length 0.
    r.push_back({"band mask 0 in both", image(0, 1), image(0, 2).u16(kCalVersion, 3), "refused", {kRefused}, {}});
    return r;
}

TEST(BdfMerge, EachPairMergesAsTheModelDoesAndLogsWhatItSkips)
{
    for (row &r : rows()) {
        SCOPED_TRACE(r.what);
        std::string said;
        const std::vector<uint8_t> want = model(r.bdf.b, r.cal.b, &said);
        EXPECT_EQ(said, r.model_says);
        // The merge works in place, so it gets a copy; the untouched original is needed below to
        // show that a refusal changes nothing.
        std::vector<uint8_t> got = r.bdf.b;
        const uint32_t m = log_records::mark();
        const int rc = MergeBDF(got.data(), (uint32_t)got.size(), r.cal.b.data(), (uint32_t)r.cal.b.size());
        // "nocal" returns 0 just as "merged" does; -1 is kept for refusals.
        EXPECT_EQ(rc, said == "refused" ? -1 : 0);
        // Fatal because std::mismatch below takes no end for the model's image and would read past
        // a shorter one.
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "first difference at "
                                 << std::distance(got.begin(),
                                                  std::mismatch(got.begin(), got.end(), want.begin()).first);
        if (said != "refused") {
            // The length comes from the band mask byte at 402 of the merged image, so the checksum
            // covers the bands it now claims.
            EXPECT_EQ(phyrf_bdf_VerifyChecksum(got.data(), phyrf_bdf_LengthFromBandMask(got[402]), nullptr),
                      (uint32_t)PHYRF_BDF_OK);
        } else {
            EXPECT_TRUE(got == r.bdf.b);
        }
        const std::vector<std::string> f = log_records::formats(m);
        for (const char *l : r.logs)
            EXPECT_NE(std::find(f.begin(), f.end(), std::string(l)), f.end()) << l;
        for (const char *l : r.absent)
            EXPECT_EQ(std::find(f.begin(), f.end(), std::string(l)), f.end()) << l;
    }
}

TEST(BdfMerge, TheMismatchFlagAndThePreMergeVersion)
{
    // The flag is 1 when an identifier of the calibration data is non-zero and differs from the
    // board's. Zero counts as unknown: 1/1 against 0/2 gives 1 through B, while 1/1 against 1/0
    // gives 0.
    const struct {
        uint32_t my_a, my_b, cal_a, cal_b;
        uint8_t flag;
    } cases[] = {{1, 1, 2, 1, 1}, {1, 1, 0, 2, 1}, {1, 1, 1, 2, 1}, {1, 1, 1, 0, 0}, {1, 1, 0, 0, 0}, {1, 5, 1, 5, 0}};
    for (const auto &c : cases) {
        image bdf(1, 1);
        // Byte 388 starts as 0x5A, neither of the expected values, so the rows expecting 0 also
        // prove that the merge writes the flag.
        bdf.u16(kIdA, c.my_a).u16(kIdB, c.my_b).u16(kCalVersion, 0x0707).u8(388, 0x5A);
        image cal(1, 2);
        cal.u16(kCalVersion, 9).u16(kIdA, c.cal_a).u16(kIdB, c.cal_b);
        ASSERT_EQ(MergeBDF(bdf.b.data(), (uint32_t)bdf.b.size(), cal.b.data(), (uint32_t)cal.b.size()), 0);
        EXPECT_EQ(bdf.b[388], c.flag) << c.my_a << " " << c.my_b << " " << c.cal_a << " " << c.cal_b;
        // The board data's own version is kept in a global, since the merge overwrites the field
        // it came from.
        EXPECT_EQ(phyrf_bdf_preMergeCalVersion, 0x0707u);
        EXPECT_EQ(bdf.b[kCalVersion] | (bdf.b[kCalVersion + 1] << 8), 9); /* taken from the calibration data */
    }
}

TEST(BdfMerge, NullImagesAreRefused)
{
    image cal(1, 2);
    std::vector<uint8_t> bdf = image(1, 1).b;
    EXPECT_EQ(MergeBDF(nullptr, 0, cal.b.data(), (uint32_t)cal.b.size()), -1);
    EXPECT_EQ(MergeBDF(bdf.data(), (uint32_t)bdf.size(), nullptr, 0), -1);
}

TEST(BdfMerge, TheLengthOfABandMask)
{
    // The lengths add up as 40960 bytes plus 22528 for 2.4 GHz, 59392 for 5 GHz and 68608 for 6
    // GHz: mask 5 gives 40960 + 22528 + 68608 = 132096. A mask with none of the three bits gives
    // 0, not the common part alone.
    const struct {
        uint32_t mask, len;
    } cases[] = {{0, 0}, {1, 63488}, {2, 100352}, {4, 109568}, {5, 132096}, {7, 191488}, {0xF8, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(phyrf_bdf_LengthFromBandMask(c.mask), c.len) << c.mask;
}

TEST(BdfMerge, TheBoardInformationComesFromTheAttachedImage)
{
    // The context below lives on this test's stack, so the global pointer must be put back before
    // returning; the checks in between are non-fatal for that to happen.
    phyrf_attach_ctx *saved = g_phyrf_attach_ctx;
    phyrf_attach_ctx ctx{};
    image bdf(1, 1);
    bdf.u16(349, 0x0A0B).u8(62, 0x21).u8(63, 0x32).u16(64, 0x4354).u8(17, 0x65);
    ctx.bdf = bdf.b.data();
    ctx.bdf_len = (uint32_t)bdf.b.size();
    g_phyrf_attach_ctx = &ctx;
    uint32_t ids[5];
    phyrf_bdf_GetBoardInfo(ids);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 5), (std::vector<uint32_t>{0x0A0B, 0x21, 0x32, 0x4354, 0x65}));
    // The length stays set, so the null image pointer alone has to produce five zeros, overwriting
    // the values of the first call.
    ctx.bdf = nullptr;
    phyrf_bdf_GetBoardInfo(ids);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 5), (std::vector<uint32_t>(5, 0)));
    g_phyrf_attach_ctx = saved;
}

TEST(BdfMerge, ARegulatoryImageIsCheckedOverItsHeadAndAShortOneIsAbsent)
{
    image reg(0, 4, 25624);
    std::vector<uint8_t> longer = reg.b;
    longer.resize(30000, 0x5A); /* bytes past the head are not checked */
    std::vector<uint8_t> bad = reg.b;
    bad[100] ^= 1;
    // A length of 0 is reported as no image even with a valid pointer, while 25622, two bytes
    // under the head, is reported as short.
    const struct {
        const char *what;
        const uint8_t *img;
        uint32_t len, status;
    } cases[] = {{"none", nullptr, 0, PHYRF_BDF_ERR_NONE},
                 {"empty", reg.b.data(), 0, PHYRF_BDF_ERR_NONE},
                 {"shorter than its head", reg.b.data(), 25622, PHYRF_BDF_ERR_SHORT},
                 {"its head", reg.b.data(), 25624, PHYRF_BDF_OK},
                 {"longer", longer.data(), 30000, PHYRF_BDF_OK},
                 {"damaged", bad.data(), 25624, PHYRF_BDF_ERR_CHECKSUM}};
    for (const auto &c : cases)
        EXPECT_EQ(phyrf_regulatory_CheckImage(c.img, c.len), c.status) << c.what;
}

}  // namespace
