// libFuzzer target: the host's PHY debug command words reaching the
// calibration, noise-floor and transmit-power commands: any sub-command
// among them (or any other), any count up to past the largest command's,
// any argument words, against the PHY state laid afresh with a board-data
// image in place (or none) and a cal DB area (or none).
//
// Input: byte 0 bit 0 puts a board-data image in place, bit 1 a cal DB
// area; then commands, each a head byte (bits 0-5 the word count, bit 6
// the sub-command taken raw from the first word instead of the command
// list, bit 7 words of 32 bits instead of 16) and its words.  No command
// may read past its words or write past a table or a record; ASan and
// UBSan make any of these a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/bdf_image.h"
#include "tests/support/phydbg_rig.h"

namespace {

struct reader {
    const uint8_t *d;
    size_t n, at = 0;
    bool more() const { return at < n; }
    uint32_t u8() { return at < n ? d[at++] : 0u; }
    uint32_t u16() { return u8() | (u8() << 8); }
    uint32_t u32() { return u16() | (u16() << 16); }
};

/* The commands this target aims at (word 0 indexes them). */
constexpr uint32_t k_cmds[] = {1, 11, 12, 26, 35, 60, 67, 69, 95, 133};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<uint8_t> bdf = host::bdf_default_image();
    static std::vector<uint8_t> img;
    static std::vector<uint8_t> area(4096);
    reader r{data, size};
    phydbg_rig::lay_cal();
    const uint32_t setup = r.u8();
    if ((setup & 1u) != 0) {
        img = bdf;
        phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
    }
    if ((setup & 2u) != 0) {
        caldb_tempBinFile = area.data();
        caldb_tempBinLen = (uint32_t)area.size();
    }
    for (uint32_t c = 0; c < 16 && r.more(); c++) {
        const uint32_t head = r.u8();
        std::vector<uint32_t> w(head & 0x3Fu);
        for (uint32_t &x : w)
            x = (head & 0x80u) != 0 ? r.u32() : r.u16();
        if ((head & 0x40u) == 0 && !w.empty())
            w[0] = k_cmds[w[0] % (sizeof k_cmds / sizeof k_cmds[0])];
        phyrf_debug_HalphyDebugDispatch((uint32_t)w.size(), w.empty() ? nullptr : w.data());
    }
    caldb_tempBinFile = nullptr;
    caldb_tempBinLen = 0;
    phydbg_rig::forget_cal();
    return 0;
}
