/*
 * The image this image carries for the attached chip, between two bounds in
 * its data.  The chip's boot code runs it; its bytes are a header word, the
 * length and a pattern the transfer's hash covers.
 */
#include <cstdint>

#include "ext_radio/regbase/ext_attach.h"

namespace {

constexpr uint32_t k_words = 2048;

struct carried {
    uint32_t w[k_words];
};

constexpr carried make()
{
    carried c{};
    c.w[0] = 0x58544C57u; /* "WLTX" */
    c.w[1] = k_words * 4;
    for (uint32_t i = 2; i < k_words; i++)
        c.w[i] = i * 0x9E3779B9u;
    return c;
}

constexpr carried k_image = make();

}  // namespace

const uint8_t *ext_chip_image_start = reinterpret_cast<const uint8_t *>(&k_image);
const uint8_t *ext_chip_image_end = reinterpret_cast<const uint8_t *>(&k_image) + sizeof k_image;
