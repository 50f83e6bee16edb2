// The host's board-data image builder.  The region sizes are those of the
// image layout the radio's PHY attach carves: a 40960-byte base block,
// region A of 22528 bytes, region B of 59392, region C of 68608, in that
// order, each present when its configuration bit is set.
#include "host/bdf_image.h"

#include <algorithm>

#include <cstdio>

namespace host {

namespace {

// Builds board-data and calibration images, CTL blocks and their fragments, and describes an image
// in a line of text. The configuration byte inside an image decides which band regions follow the
// base block, and the offset functions derive their places from it. bdf_builder fills an unsealed
// image field by field, and build() returns a sealed copy; bdf_image and bdf_put16 instead keep
// their image sealed through its last word. Both ways make the 16-bit XOR over the image 0xFFFF.
// ctl_block works in the same manner with a checksum of its own, and its bytes can go into an
// image or be cut up by ctl_fragments.
constexpr size_t kBase = 40960;
constexpr size_t kRegionA = 22528;
constexpr size_t kRegionB = 59392;
constexpr size_t kRegionC = 68608;

}  // namespace

// Regions are packed without gaps, so a region's place depends on those before it. With A and C
// set, A is at 40960 and C at 63488; with all three, C is at 122880. An offset of 0 stands for an
// absent region, which works because the base block always comes first.
bdf_regions bdf_image_regions(uint8_t config)
{
    bdf_regions r;
    size_t at = kBase;
    if (config & kBdfRegionA) {
        r.a = at;
        at += kRegionA;
    }
    if (config & kBdfRegionB) {
        r.b = at;
        at += kRegionB;
    }
    if (config & kBdfRegionC)
        r.c = at;
    return r;
}

// Must agree with bdf_image_regions on sizes and bits: region A alone gives 63488 bytes, all three
// 191488.
size_t bdf_image_len(uint8_t config)
{
    return kBase + (config & kBdfRegionA ? kRegionA : 0) + (config & kBdfRegionB ? kRegionB : 0) +
           (config & kBdfRegionC ? kRegionC : 0);
}

// XOR of little-endian 16-bit words, stopping at the shorter of len and the image. An odd last
// byte is left out, so a caller that needs it adds it, as bdf_seal does.
uint16_t bdf_xor16(const std::vector<uint8_t> &img, size_t len)
{
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < len && i + 1 < img.size(); i += 2)
        x ^= static_cast<uint16_t>(img[i] | (img[i + 1] << 8));
    return x;
}

void caldb_area_seal(std::vector<uint8_t> &area)
{
    if (area.size() < kCalDbAreaBytes)
        return;
    // The checksum bytes must be zero while the sum is taken, or the old checksum would enter the
    // new one. Bytes 10 and 11 are cleared too and stay zero.
    for (size_t i = 8; i < 12; i++)
        area[i] = 0;
    const uint16_t c = (uint16_t)~bdf_xor16(area, kCalDbAreaBytes);
    area[8] = (uint8_t)c;
    area[9] = (uint8_t)(c >> 8);
}

std::vector<uint8_t> caldb_area_image()
{
    std::vector<uint8_t> area(kCalDbAreaBytes, 0);
    area[4] = 1; /* calFileVersionID */
    area[6] = 1; /* calFileRevisionID */
    // The first two bytes of the synopsis records are set to 0xFF in an otherwise zero area;
    // sealing comes after, since it sums these bytes.
    for (size_t r = 0; r < kCalDbAreaSynopsisRecords; r++) {
        area[kCalDbAreaSynopsisAt + r * kCalDbAreaSynopsisBytes] = 0xFF;
        area[kCalDbAreaSynopsisAt + r * kCalDbAreaSynopsisBytes + 1] = 0xFF;
    }
    caldb_area_seal(area);
    return area;
}

std::vector<uint8_t> bdf_image(uint8_t config, uint8_t seed)
{
    const size_t len = bdf_image_len(config);
    std::vector<uint8_t> img(len);
    // A repeatable filler, cut to a byte: with seed 1, index 40 gives 281, stored as 25.
    for (size_t i = 0; i < len; i++)
        img[i] = static_cast<uint8_t>(i * 7 + seed);
    img[kBdfConfigOffset] = config;
    img[len - 2] = 0;
    img[len - 1] = 0;
    // With the last word zero, this is the value that brings the total to 0xFFFF: if the rest XORs
    // to 0x1234, the word becomes 0xEDCB. The region sizes are all even, so the last two bytes
    // form one whole word of the sum.
    const uint16_t fix = static_cast<uint16_t>(bdf_xor16(img, len) ^ 0xFFFFu);
    img[len - 2] = static_cast<uint8_t>(fix);
    img[len - 1] = static_cast<uint8_t>(fix >> 8);
    return img;
}

void bdf_put16(std::vector<uint8_t> &img, size_t at, uint16_t v)
{
    // The sealed length comes from the image's own configuration byte and not from its size, so
    // bytes past the layout are not summed.
    const size_t len = bdf_image_len(img.size() > kBdfConfigOffset ? img[kBdfConfigOffset] : 0);
    // Refuses, without a report, a write outside the image or at the closing checksum word, and an
    // image shorter than its layout.
    if (at + 1 >= img.size() || len < 4 || len > img.size() || at + 2 >= len)
        return;
    img[at] = static_cast<uint8_t>(v);
    img[at + 1] = static_cast<uint8_t>(v >> 8);
    img[len - 2] = 0;
    img[len - 1] = 0;
    const uint16_t fix = static_cast<uint16_t>(bdf_xor16(img, len) ^ 0xFFFFu);
    img[len - 2] = static_cast<uint8_t>(fix);
    img[len - 1] = static_cast<uint8_t>(fix >> 8);
}

/* ---- the board-data builder ------------------------------------------------------------ */

namespace {

// Places in the base block. The last of them, the configuration table, ends at 26692 + 4 * 256 =
// 27716, below the 40960 bytes a builder's image has at least, which is why some setters index
// img_ without a check.
constexpr size_t kChecksumAt = 12, kMacAt = 22, kMacInImageAt = 66, kPhyWordAt = 68, kRfCapAt = 900,
                 kRssiThreshAt = 26010, kRfSetAt = 26540, kCfgTableAt = 26692, kCfgTableWords = 256;
// Indexed by bdf_band. The frequencies are 16-bit and the values two bytes an entry, one per
// chain; for 5 GHz the 16 frequencies end at 22550 + 32 = 22582, where the values start.
constexpr size_t kAntFreqAt[3] = {7904, 22550, 29522}; /* 2.4, 5, 6 GHz */
constexpr size_t kAntValAt[3] = {7912, 22582, 29554};
constexpr size_t kAntEntries[3] = {3, 16, 16};

// Writes both bytes or neither; a place past the end is dropped without a report.
void put16_at(std::vector<uint8_t> &img, size_t at, uint16_t v)
{
    if (at + 2 > img.size())
        return;
    img[at] = static_cast<uint8_t>(v);
    img[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32_at(std::vector<uint8_t> &img, size_t at, uint32_t v)
{
    put16_at(img, at, static_cast<uint16_t>(v));
    put16_at(img, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

size_t bdf_band_offset(uint8_t band_mask, bdf_band b)
{
    // Region A carries 2.4 GHz, B 5 GHz and C 6 GHz; 0 means the band is not in the image.
    const bdf_regions r = bdf_image_regions(band_mask);
    return b == bdf_band::b2g ? r.a : b == bdf_band::b5g ? r.b : r.c;
}

// Puts the complement of the XOR in the word at kChecksumAt, unlike bdf_image, which uses the last
// word. It clears that word first, so it may be run again after an edit, and must be: a later
// write to the image leaves the sum stale.
void bdf_seal(std::vector<uint8_t> &img, size_t len)
{
    if (len > img.size() || len < kChecksumAt + 2)
        return;
    img[kChecksumAt] = 0;
    img[kChecksumAt + 1] = 0;
    uint16_t x = bdf_xor16(img, len & ~static_cast<size_t>(1));
    // The last byte of an odd length counts as the low half of a word whose high half is zero.
    if (len & 1)
        x ^= img[len - 1];
    x = static_cast<uint16_t>(~x);
    img[kChecksumAt] = static_cast<uint8_t>(x);
    img[kChecksumAt + 1] = static_cast<uint8_t>(x >> 8);
}

// The size is fixed here from band_mask, and band_at() later reads the mask back from the image,
// so the configuration byte must keep this value.
bdf_builder::bdf_builder(uint8_t band_mask, uint8_t fill) : img_(bdf_image_len(band_mask), fill)
{
    img_[kBdfConfigOffset] = band_mask;
}

// Overwrites everything but the configuration byte, so it has to come before the setters whose
// fields are to last.
bdf_builder &bdf_builder::pattern(uint8_t seed)
{
    for (size_t i = 0; i < img_.size(); i++)
        if (i != kBdfConfigOffset)
            img_[i] = static_cast<uint8_t>(i * 7 + seed);
    return *this;
}

size_t bdf_builder::band_at(bdf_band b) const { return bdf_band_offset(img_[kBdfConfigOffset], b); }

bdf_builder &bdf_builder::mac(const uint8_t addr[6], uint8_t in_image)
{
    for (size_t i = 0; i < 6; i++)
        img_[kMacAt + i] = addr[i];
    img_[kMacInImageAt] = in_image;
    return *this;
}

bdf_builder &bdf_builder::common8(size_t at, uint8_t v)
{
    if (at < img_.size())
        img_[at] = v;
    return *this;
}

bdf_builder &bdf_builder::common16(size_t at, uint16_t v)
{
    put16_at(img_, at, v);
    return *this;
}

bdf_builder &bdf_builder::common32(size_t at, uint32_t v)
{
    put32_at(img_, at, v);
    return *this;
}

// The offset is relative to the band's region. A band the image lacks is skipped, since base 0
// would otherwise send the write into the base block.
bdf_builder &bdf_builder::band8(bdf_band b, size_t at, uint8_t v)
{
    const size_t base = band_at(b);
    if (base != 0)
        common8(base + at, v);
    return *this;
}

bdf_builder &bdf_builder::target_power(bdf_band b, size_t i, uint8_t half_db, bool ext)
{
    /* The rows of the 5, 2.4 and 6 GHz sections; the extension row after
     * the normal one. */
    static constexpr size_t k_row_at[3] = {54000, 6348, 62000};
    // This table runs 5, 2.4, 6 GHz, not in bdf_band order, so the enum value must not index it
    // directly.
    const size_t k = b == bdf_band::b5g ? 0 : b == bdf_band::b2g ? 1 : 2;
    // 2.4 GHz has no extension row here, and an index past the row would land in the next one.
    if (i >= kBdfTargetRowBytes || (ext && b == bdf_band::b2g))
        return *this;
    return band8(b, k_row_at[k] + (ext ? kBdfTargetRowBytes : 0) + i, half_db);
}

bdf_builder &bdf_builder::target_powers(bdf_band b, uint8_t half_db, bool ext)
{
    for (size_t i = 0; i < kBdfTargetRowBytes; i++)
        target_power(b, i, half_db, ext);
    return *this;
}

bdf_builder &bdf_builder::band16(bdf_band b, size_t at, uint16_t v)
{
    const size_t base = band_at(b);
    if (base != 0)
        put16_at(img_, base + at, v);
    return *this;
}

bdf_builder &bdf_builder::band32(bdf_band b, size_t at, uint32_t v)
{
    const size_t base = band_at(b);
    if (base != 0)
        put32_at(img_, base + at, v);
    return *this;
}

bdf_builder &bdf_builder::rf_capability(uint16_t flags, uint8_t byte9, uint16_t code0, uint16_t code1)
{
    put16_at(img_, kRfCapAt, flags);
    img_[kRfCapAt + 9] = byte9;
    // The two codes sit at odd places, 917 and 919, which is fine because put16_at stores byte by
    // byte.
    put16_at(img_, kRfCapAt + 17, code0);
    put16_at(img_, kRfCapAt + 19, code1);
    return *this;
}

bdf_builder &bdf_builder::chain_masks(uint16_t a, uint16_t b)
{
    put16_at(img_, kRfSetAt, a);
    put16_at(img_, kRfSetAt + 2, b);
    return *this;
}

bdf_builder &bdf_builder::tpc_mode(uint8_t mode)
{
    img_[kRfSetAt + 4] = mode;
    return *this;
}

bdf_builder &bdf_builder::clpc_threshold(bdf_band b, uint8_t v)
{
    /* The first byte of each band's TPC block. */
    static constexpr size_t k_tpc_block_at[] = {5547, 12903, 19837};
    return band8(b, k_tpc_block_at[(size_t)b], v);
}

namespace {

/* By bdf_band (2.4, 5, 6 GHz): the TPC calibration block, the pier list
 * and its capacity, the GLUT and CLPC records, the one-point channels and
 * their capacity. */
struct tpc_at {
    size_t block, piers, nPiers, glut, clpc, opc, nOpc;
};
// Offsets are relative to the band's region, except block's own contents, which are relative to
// block. The capacities fit the layout: the 14 piers of 2.4 GHz end at 664 + 28 = 692, where the
// GLUT record starts, and likewise 1594 + 48 = 1642 and 1518 + 80 = 1598.
constexpr tpc_at kTpcAt[3] = {
    {8000, 664, 14, 692, 2540, 3660, 4},
    {22800, 1594, 24, 1642, 4810, 6730, 12},
    {29800, 1518, 40, 1598, 6878, 10078, 12},
};
// Offsets inside the calibration block. The arrays follow one another: three of 64 bytes from 8
// reach 200, and the 64 estimates of two bytes from 234 reach 362.
constexpr size_t kTpcNumPts = 0, kTpcPsMode = 1, kTpcPsSwitch = 2, kTpcPsSel = 4, kTpcPsat = 6, kTpcGreenTx = 7,
                 kTpcGainIdx = 8, kTpcDacGain = 72, kTpcPaCfg = 136, kTpcGlutTgt = 200, kTpcPlutTgt = 224,
                 kTpcNumEst = 232, kTpcEst = 234, kTpcGainGrp = 362, kTpcGlutGrp = 394, kTpcGlutInfo = 402,
                 kTpcExtTgt = 404;
constexpr size_t kTpcPoints = 64, kTpcGlutTgts = 12, kTpcPlutTgts = 8, kTpcGrps = 4;

}  // namespace

bdf_tpc_places bdf_tpc_places_of(uint8_t band_mask, bdf_band b)
{
    const size_t base = bdf_band_offset(band_mask, b);
    const tpc_at &t = kTpcAt[(size_t)b];
    // Without this test an absent band would yield places inside the base block; the caller gets
    // zeros instead.
    if (base == 0)
        return {};
    return {base + t.block, base + t.piers, base + t.glut, base + t.clpc, base + t.opc};
}

bdf_builder &bdf_builder::cal_chain_masks(uint16_t chain0, uint16_t chain1)
{
    constexpr size_t k_rxgain_rec_5g = 17386, k_masks_at = 16;
    band16(bdf_band::b5g, k_rxgain_rec_5g + k_masks_at, chain0);
    return band16(bdf_band::b5g, k_rxgain_rec_5g + k_masks_at + 2, chain1);
}

// Writes the full capacity of each list, so a second call leaves nothing of the first. Surplus
// entries are ignored and short lists are padded.
bdf_builder &bdf_builder::tpc_tables(bdf_band b, const bdf_tpc_tables &t)
{
    const size_t base = band_at(b);
    if (base == 0)
        return *this;
    const tpc_at &at = kTpcAt[(size_t)b];
    // The fillers differ: an unused pier is the word 0x00FF, an unused one-point channel 0xFFFF.
    for (size_t i = 0; i < at.nPiers; i++)
        put16_at(img_, base + at.piers + 2 * i, i < t.chans.size() ? t.chans[i] : 0xFFu);
    for (size_t i = 0; i < at.nOpc; i++)
        put16_at(img_, base + at.opc + 2 * i, i < t.opcChans.size() ? t.opcChans[i] : 0xFFFFu);
    // Writes through p have no bounds check; they rely on the band being present, and its block
    // ends 428 bytes on, within the region (8000 + 428 of 22528 for 2.4 GHz).
    uint8_t *p = img_.data() + base + at.block;
    p[kTpcNumPts] = t.numPoints;
    p[kTpcPsMode] = t.psMode;
    put16_at(img_, base + at.block + kTpcPsSwitch, t.psSwitch);
    put16_at(img_, base + at.block + kTpcPsSel, t.psSel);
    p[kTpcPsat] = t.psatRelax;
    p[kTpcGreenTx] = t.greenTx;
    for (size_t i = 0; i < kTpcPoints; i++) {
        p[kTpcGainIdx + i] = i < t.gainIdx.size() ? t.gainIdx[i] : 0u;
        p[kTpcDacGain + i] = i < t.dacGain.size() ? (uint8_t)t.dacGain[i] : 0u;
        p[kTpcPaCfg + i] = i < t.paCfg.size() ? t.paCfg[i] : 0u;
        put16_at(img_, base + at.block + kTpcEst + 2 * i, i < t.est.size() ? (uint16_t)t.est[i] : 0u);
    }
    for (size_t i = 0; i < kTpcGlutTgts; i++) {
        put16_at(img_, base + at.block + kTpcGlutTgt + 2 * i, i < t.glutTgt.size() ? (uint16_t)t.glutTgt[i] : 0u);
        put16_at(img_, base + at.block + kTpcExtTgt + 2 * i, i < t.extTgt.size() ? (uint16_t)t.extTgt[i] : 0u);
    }
    for (size_t i = 0; i < kTpcPlutTgts; i++)
        p[kTpcPlutTgt + i] = i < t.plutTgt.size() ? t.plutTgt[i] : 0u;
    // Capped like the copy above, so the stored count does not exceed the estimates written.
    p[kTpcNumEst] = (uint8_t)(t.est.size() < kTpcPoints ? t.est.size() : kTpcPoints);
    for (size_t g = 0; g < kTpcGrps; g++) {
        // Eight bytes for a group, lowest first, so group 1 starts 8 bytes after group 0.
        for (size_t k = 0; k < 8; k++)
            p[kTpcGainGrp + 8 * g + k] = (uint8_t)(t.gainGrp[g] >> (8 * k));
        put16_at(img_, base + at.block + kTpcGlutGrp + 2 * g, t.glutGrp[g]);
    }
    p[kTpcGlutInfo] = t.glutInfo;
    return *this;
}

bdf_builder &bdf_builder::range_2g(uint16_t lo, uint16_t hi)
{
    put16_at(img_, kRfSetAt + 12, lo);
    put16_at(img_, kRfSetAt + 14, hi);
    return *this;
}

bdf_builder &bdf_builder::range_5g(uint16_t lo, uint16_t hi)
{
    put16_at(img_, kRfSetAt + 16, lo);
    put16_at(img_, kRfSetAt + 18, hi);
    return *this;
}

// Starts at 24, not directly after the 5 GHz pair, which ends at 19; the four bytes between are
// left as they were.
bdf_builder &bdf_builder::range_6g(uint16_t lo, uint16_t hi)
{
    put16_at(img_, kRfSetAt + 24, lo);
    put16_at(img_, kRfSetAt + 26, hi);
    return *this;
}

bdf_builder &bdf_builder::antenna_gain(bdf_band b, size_t i, uint16_t freq, uint8_t chain0, uint8_t chain1)
{
    const size_t k = static_cast<size_t>(b);
    if (i >= kAntEntries[k])
        return *this;
    // Entry 2 of 5 GHz puts its frequency at 22554 and its chain values at 22586 and 22587,
    // relative to the region.
    band16(b, kAntFreqAt[k] + 2 * i, freq);
    band8(b, kAntValAt[k] + 2 * i, chain0);
    band8(b, kAntValAt[k] + 2 * i + 1, chain1);
    return *this;
}

bdf_builder &bdf_builder::rssi_thresholds(const uint8_t t[5])
{
    for (size_t i = 0; i < 5; i++)
        img_[kRssiThreshAt + i] = t[i];
    return *this;
}

bdf_builder &bdf_builder::phy_word(uint32_t w)
{
    put32_at(img_, kPhyWordAt, w);
    return *this;
}

// Flattens the entries into words: one with two values takes 5 words, or 20 bytes.
bdf_builder &bdf_builder::config_table(const std::vector<bdf_cfg_entry> &entries)
{
    std::vector<uint32_t> words;
    for (const bdf_cfg_entry &e : entries) {
        words.push_back(e.addr);
        words.push_back(e.mask);
        words.push_back(e.flags);
        words.insert(words.end(), e.values.begin(), e.values.end());
    }
    // Pads with zeros and also cuts: words past 256 are lost, even in the middle of an entry, so
    // the caller keeps the total within that.
    words.resize(kCfgTableWords, 0);
    return config_words(words);
}

bdf_builder &bdf_builder::config_words(const std::vector<uint32_t> &words)
{
    // Covers the whole table, so an empty list clears what pattern() or an earlier call left
    // there.
    for (size_t i = 0; i < kCfgTableWords; i++)
        put32_at(img_, kCfgTableAt + 4 * i, i < words.size() ? words[i] : 0u);
    return *this;
}

// Copies the block as given and cuts it at the image's end. The block's checksum is not computed
// here; it comes from ctl_block::bytes().
bdf_builder &bdf_builder::ctl(const std::vector<uint8_t> &block)
{
    for (size_t i = 0; i < block.size() && kCtlBlockAt + i < img_.size(); i++)
        img_[kCtlBlockAt + i] = block[i];
    return *this;
}

bdf_builder &bdf_builder::gpio(size_t i, int16_t lo, int16_t hi, uint16_t gpio, uint8_t dir, uint8_t pull,
                               uint8_t drive, uint8_t out)
{
    if (i >= kBdfGpioEntries)
        return *this;
    const size_t at = kBdfGpioTableAt + kBdfGpioEntryBytes * i;
    // The signed limits keep their two's complement form: -1 is stored as FF FF.
    put16_at(img_, at, (uint16_t)lo);
    put16_at(img_, at + 2, (uint16_t)hi);
    put16_at(img_, at + 4, gpio);
    const uint8_t bytes[4] = {dir, pull, drive, out};
    for (size_t k = 0; k < 4 && at + 6 + k < img_.size(); k++)
        img_[at + 6 + k] = bytes[k];
    return *this;
}

/* ---- CTL blocks ---------------------------------------------------------------------------- */

namespace {

// The tables lie end to end, and the index limits in the setters are their capacities: 200 rules
// of 4 bytes run from 92 to 892, 64 power rules of 11 to 1596, 8 of 3 to 1620, and 2200 exceptions
// of 5 to 12620, where the first index starts. Raising one limit alone would overwrite the next
// table.
constexpr size_t kCtlRulesAt = 92, kCtlPowerRulesAt = 892, kCtlAgRulesAt = 1596, kCtlExceptionsAt = 1620;
constexpr size_t kCtlIndexAt[3] = {12620, 13060, 13860}; /* 2.4, 5, 6 GHz */
constexpr size_t kCtlIndexGroups[3] = {11, 20, 20};
constexpr size_t kCtlMarginAt = 56, kCtlAntGainAt = 20;

size_t band_index(bdf_band b) { return b == bdf_band::b2g ? 0 : b == bdf_band::b5g ? 1 : 2; }

}  // namespace

ctl_block::ctl_block() : b_(kCtlBlockBytes, 0) {}

ctl_block &ctl_block::rule(size_t i, uint8_t range_id, uint8_t type, int8_t region_group, uint8_t power_rule,
                           uint8_t ag_rule)
{
    if (i < 200) {
        uint8_t *e = &b_[kCtlRulesAt + 4 * i];
        // The range goes in the high four bits and the type in the low four: range 3 with type 2
        // is 0x32. A range above 15 loses its upper bits.
        e[0] = static_cast<uint8_t>(range_id << 4 | (type & 0xF));
        e[1] = static_cast<uint8_t>(region_group);
        e[2] = power_rule;
        e[3] = ag_rule;
    }
    return *this;
}

ctl_block &ctl_block::power_rule(size_t i, uint8_t allowance, uint8_t eirp, uint8_t total, uint8_t psd,
                                 uint8_t psd_kind, const uint8_t per_bw[6])
{
    if (i < 64) {
        uint8_t *e = &b_[kCtlPowerRulesAt + 11 * i];
        // The allowance is kept in steps of 4 in the upper five bits: 10 becomes 2, stored as 16.
        // Values up to 127 fit; 128 would wrap to 0.
        e[0] = static_cast<uint8_t>((allowance / 4) << 3);
        e[1] = eirp;
        e[2] = total;
        e[3] = psd;
        e[4] = psd_kind;
        // A null per_bw leaves the six bandwidth bytes as they are, zero in a new block.
        for (size_t k = 0; per_bw != nullptr && k < 6; k++)
            e[5 + k] = per_bw[k];
    }
    return *this;
}

ctl_block &ctl_block::ag_rule(size_t i, uint8_t eirp, uint8_t total, uint8_t psd)
{
    if (i < 8) {
        b_[kCtlAgRulesAt + 3 * i] = eirp;
        b_[kCtlAgRulesAt + 3 * i + 1] = total;
        b_[kCtlAgRulesAt + 3 * i + 2] = psd;
    }
    return *this;
}

ctl_block &ctl_block::exception(size_t i, int8_t region_group, uint8_t group, uint16_t freq, int8_t value)
{
    if (i < 2200) {
        uint8_t *e = &b_[kCtlExceptionsAt + 5 * i];
        e[0] = static_cast<uint8_t>(region_group);
        e[1] = group;
        e[2] = static_cast<uint8_t>(freq);
        e[3] = static_cast<uint8_t>(freq >> 8);
        e[4] = static_cast<uint8_t>(value);
    }
    return *this;
}

ctl_block &ctl_block::exception_index(bdf_band b, size_t region_group, size_t group, uint16_t first, uint16_t last)
{
    const size_t k = band_index(b);
    if (region_group < 10 && group < kCtlIndexGroups[k]) {
        // One row of groups per region group, four bytes a slot: 5 GHz, region group 2, group 3 is
        // 13060 + 4 * 43 = 13232.
        const size_t at = kCtlIndexAt[k] + 4 * (region_group * kCtlIndexGroups[k] + group);
        put16_at(b_, at, first);
        put16_at(b_, at + 2, last);
    }
    return *this;
}

ctl_block &ctl_block::margin(bdf_band b, int8_t v)
{
    b_[kCtlMarginAt + band_index(b)] = static_cast<uint8_t>(v);
    return *this;
}

ctl_block &ctl_block::antenna_gain(size_t sub_band, int8_t v)
{
    if (sub_band < 9)
        b_[kCtlAntGainAt + sub_band] = static_cast<uint8_t>(v);
    return *this;
}

ctl_block &ctl_block::raw8(size_t at, uint8_t v)
{
    if (at < b_.size())
        b_[at] = v;
    return *this;
}

// Sums a copy from byte 8 on, so the block can be edited further and asked again. The checksum at
// byte 0 lies outside the sum and needs no clearing; bytes 2 to 7 are not covered by it either.
std::vector<uint8_t> ctl_block::bytes() const
{
    std::vector<uint8_t> b = b_;
    uint16_t x = 0;
    for (size_t at = 8; at + 1 < b.size(); at += 2)
        x ^= static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    put16_at(b, 0, static_cast<uint16_t>(~x));
    return b;
}

// The header is four little-endian words, 16 bytes, and the data starts at kCtlFragHeader.
std::vector<uint8_t> ctl_fragment(uint32_t phy, uint32_t seq, uint32_t end, uint32_t total,
                                  const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> f(kCtlFragHeader + data.size(), 0);
    put32_at(f, 0, phy);
    put32_at(f, 4, seq);
    put32_at(f, 8, end);
    put32_at(f, 12, total);
    std::copy(data.begin(), data.end(), f.begin() + kCtlFragHeader);
    return f;
}

std::vector<std::vector<uint8_t>> ctl_fragments(const std::vector<uint8_t> &block, uint32_t phy)
{
    std::vector<std::vector<uint8_t>> out;
    // Sequence numbers start at 0. A block of exactly kCtlFragData bytes gives one fragment with
    // its end mark set, and an empty block gives none; total is the whole block's size in each
    // fragment.
    for (size_t at = 0, seq = 0; at < block.size(); at += kCtlFragData, seq++) {
        const size_t n = std::min(kCtlFragData, block.size() - at);
        const std::vector<uint8_t> data(block.begin() + at, block.begin() + at + n);
        out.push_back(ctl_fragment(phy, (uint32_t)seq, at + n >= block.size() ? 1u : 0u, (uint32_t)block.size(), data));
    }
    return out;
}

// Seals a copy, so the builder itself stays unsealed and can be changed and built again.
std::vector<uint8_t> bdf_builder::build() const
{
    std::vector<uint8_t> img = img_;
    bdf_seal(img, img.size());
    return img;
}

namespace {

bdf_builder default_board()
{
    static const uint8_t k_mac[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x07};
    /* The fields the transceiver reads at start of day: the board's MAC
     * address, one 2x2 PHY with no hardware mode marked absent, and an
     * empty configuration-address table; then the board information. */
    bdf_builder b(kBdfRegionA);
    // The pattern goes first because it would wipe the fields after it. Whatever is not set below
    // keeps pattern bytes, which are mostly not zero, so a feature that is to be off has to be
    // cleared explicitly.
    b.pattern(1).mac(k_mac, 1).phy_word(0xC0).config_words({});
    b.common8(kRfSetAt, 3).common8(kRfSetAt + 1, 0);
    b.common16(kBdfVersion, 0x0102).common16(kBdfRefDesign, 0x0403).common16(kBdfProject, 0x0506);
    b.common8(kBdfBoardDataRev, 7);
    /* No DPD: the PAPRD section's enable byte is clear. */
    b.common8(kBdfPaprdAt, 0);
    /* No WiFi-radar calibration: its enable byte is clear. */
    b.common8(kBdfWifiRadarAt, 0);
    /* No crystal trims: the crystal keeps the settings it has. */
    b.common16(kBdfXtalCapInAt, 0xFFFF).common16(kBdfXtalCapOutAt, 0xFFFF);
    /* The RF front end's 2.4 GHz power-save mode off. */
    b.band8(bdf_band::b2g, kBdfRfRecord2gAt + kBdfRfPowerSave2gAt, 0);
    /* No target powers: every rate's power is its offsets' alone. */
    b.target_powers(bdf_band::b2g, 0);
    return b;
}

}  // namespace

std::vector<uint8_t> bdf_default_image() { return default_board().build(); }

std::vector<uint8_t> bdf_phy0_2g_image(uint8_t persistent, uint32_t cal_timeout_ms)
{
    std::vector<uint8_t> img = default_board().build();
    /* PHY 0's band is the one present, 2.4 GHz: mode flag bit 1 (2.4 GHz)
     * set and bit 0 (5 GHz) clear, the other flags kept. */
    img[kRfCapAt] = static_cast<uint8_t>((img[kRfCapAt] & ~1u) | 2u);
    const size_t band = bdf_band_offset(kBdfRegionA, bdf_band::b2g);
    // Indexed directly, which relies on default_board() having region A; the band's base is then
    // 40960.
    img[band + kBdfCalDbPersistent2gAt] = persistent;
    put32_at(img, band + kBdfCalTimeout2gAt, cal_timeout_ms);
    // The image was sealed by build() before these edits, so it has to be sealed again.
    bdf_seal(img, img.size());
    return img;
}

std::vector<uint8_t> bdf_caldb_persistent_image() { return bdf_phy0_2g_image(1, 0); }

std::vector<uint8_t> caldata_default_image()
{
    // Seed 2, where the board data uses 1, makes a filler byte differ by one between the two
    // images, so it shows which one a value came from. Each bdf_put16 below reseals the image.
    std::vector<uint8_t> img = bdf_image(kBdfRegionA, 2);
    bdf_put16(img, kBdfSwCalVersion, 1);
    bdf_put16(img, kBdfMergeMask, 0xFFFF);
    bdf_put16(img, kBdfMergeMask + 2, 0xFFFF);
    bdf_put16(img, kBdfCalDone, 0xFFFF);
    bdf_put16(img, kBdfCalDone + 2, 0xFFFF);
    // Changes one byte with a 16-bit write: the low half puts back the byte before, and the high
    // half stores 8 at kBdfBoardDataRev, where the board data has 7.
    bdf_put16(img, kBdfBoardDataRev - 1, static_cast<uint16_t>(img[kBdfBoardDataRev - 1] | (8u << 8)));
    /* Identifier A and B as the board data's: no mismatch. */
    const std::vector<uint8_t> bdf = bdf_default_image();
    bdf_put16(img, 58, static_cast<uint16_t>(bdf[58] | (bdf[59] << 8)));
    bdf_put16(img, 60, static_cast<uint16_t>(bdf[60] | (bdf[61] << 8)));
    /* Customer and the pieces after the header keep the board data's
     * values where the merge copies them. */
    bdf_put16(img, kBdfRefDesign, static_cast<uint16_t>(img[kBdfRefDesign] | (4u << 8)));
    /* The merge takes these from the calibration data: no crystal trims and
     * the RF front end's 2.4 GHz power-save mode off, as the board data. */
    bdf_put16(img, kBdfXtalCapInAt, 0xFFFF);
    bdf_put16(img, kBdfXtalCapOutAt, 0xFFFF);
    const size_t psm = bdf_band_offset(kBdfRegionA, bdf_band::b2g) + kBdfRfRecord2gAt + kBdfRfPowerSave2gAt;
    // Clears the byte at psm and puts its right-hand neighbour back as the high half.
    bdf_put16(img, psm, static_cast<uint16_t>(img[psm + 1] << 8));
    return img;
}

std::string bdf_image_describe(const std::vector<uint8_t> &img)
{
    char b[256];
    if (img.size() <= kBdfConfigOffset) {
        snprintf(b, sizeof b, "   board data: %zu bytes, no configuration byte: the radio attaches none", img.size());
        return b;
    }
    const uint8_t config = img[kBdfConfigOffset];
    const size_t len = bdf_image_len(config);
    const bdf_regions r = bdf_image_regions(config);
    std::string regions;
    auto add = [&regions](const char *name, size_t at) {
        if (at == 0)
            return;
        char x[32];
        snprintf(x, sizeof x, "%s%s at %zu", regions.empty() ? "" : ", ", name, at);
        regions += x;
    };
    add("A", r.a);
    add("B", r.b);
    add("C", r.c);
    std::string verdict;
    // Has to come before the sum: bdf_xor16 stops quietly at the image's end and would give a sum
    // over too few bytes.
    if (img.size() < len) {
        verdict = "shorter than the " + std::to_string(len) + " bytes it lays out: the radio attaches none";
    } else {
        const uint16_t sum = bdf_xor16(img, len);
        snprintf(
            b, sizeof b, "checksum 0x%04x over %zu bytes%s", sum, len, sum == 0xFFFF ? "" : ": the radio refuses it");
        verdict = b;
    }
    // Reuses b, which is possible because verdict already holds its own copy of the checksum text.
    snprintf(b,
             sizeof b,
             "   board data: %zu bytes, byte 402 = 0x%02x (%s%s), ",
             img.size(),
             config,
             regions.empty() ? "no regions" : regions.c_str(),
             (config & kBdfRegionB) ? "; radar detector" : "");
    return b + verdict;
}

}  // namespace host
