// libFuzzer target: the PHY's board-data attach over any image a host can
// download: any configuration byte, any length around the one that
// configuration lays out, any contents, with a checksum that holds or not.
//
// Input: byte 0 the configuration byte, bytes 1-2 a signed length change
// from the laid-out length (little-endian), byte 3 bit 0 set to make the
// checksum hold, then the contents (repeated over the image).  The attach
// must never read past the image, never stop the image and never write
// past a record; ASan and UBSan make any of these a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/hw_model.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_attach_testing.h"
#include "phy/phyrf_dfs_testing.h"
#include "phy/phyrf_hca_testing.h"
#include "tests/support/hca_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t config = data[0];
    const int16_t delta = (int16_t)(data[1] | (data[2] << 8));
    const bool fix_sum = (data[3] & 1u) != 0;
    const int64_t want = (int64_t)phyrf_bdf_layout_len(config) + delta;
    const size_t len = want < 0 ? 0 : (size_t)want;
    std::vector<uint8_t> img(len);
    const size_t body = size - 4;
    for (size_t i = 0; i < len; i++)
        img[i] = body != 0 ? data[4 + i % body] : 0;
    if (len > PHYRF_BDF_CONFIG_OFFSET)
        img[PHYRF_BDF_CONFIG_OFFSET] = config;
    if (fix_sum && len >= 2 && len % 2 == 0) {
        img[len - 2] = img[len - 1] = 0;
        uint16_t x = 0;
        for (size_t i = 0; i < len; i += 2)
            x ^= (uint16_t)(img[i] | (img[i + 1] << 8));
        x ^= 0xFFFFu;
        img[len - 2] = (uint8_t)x;
        img[len - 1] = (uint8_t)(x >> 8);
    }
    hca_rig::components_lay();
    phyrf_attach_reset();
    phyrf_dfs_reset();
    hw_model::write_log_clear();
    uint8_t mac[6];
    /* A vector of no bytes still needs an address that is not null. */
    static uint8_t empty;
    phyrf_bdf_attach_image(len != 0 ? img.data() : &empty, (uint32_t)len, mac);
    return 0;
}
