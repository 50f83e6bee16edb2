/*
 * The AES block engine's programming (see whal_fips.h).  The key and the
 * data are the caller's bytes, moved as 32-bit words in memory order.
 */
#include "pcie_radio/whal/whal_fips.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"

namespace {

constexpr uint32_t KEY128_BYTES = 16u;
constexpr uint32_t KEY256_BYTES = 32u;
// Each mask names the control bits that survive when the other field is rewritten. Bits outside
// the mask and the new field are written as 0.
constexpr uint32_t KEPT_FOR_ENGINE = MAC_FIPS_CTRL_START | MAC_FIPS_CTRL_KEY256;
constexpr uint32_t KEPT_FOR_KEY = MAC_FIPS_CTRL_START | MAC_FIPS_CTRL_ENGINE;

uint32_t reg(const whal_dev *dev, uint32_t off) { return dev->base + off; }

}  // namespace

void whal_fips_select_aes_engine_and_set_key(whal_dev *dev, uint32_t engine, const uint8_t *key, uint32_t key_len)
{
    if (engine > 1)
        cmnos_assert_fail("whal_fips", "whal_fips_select_aes_engine_and_set_key", 70);
    uint32_t c = hwio_read(reg(dev, MAC_FIPS_CTRL)) & KEPT_FOR_ENGINE;
    // The engine bit goes in before the key, because whal_fips_set_key reads the register again
    // and carries that bit over along with the start bit.
    hwio_write(reg(dev, MAC_FIPS_CTRL), c | (engine != 0 ? MAC_FIPS_CTRL_ENGINE : 0u));
    whal_fips_set_key(dev, key, key_len);
}

void whal_fips_set_key(whal_dev *dev, const uint8_t *key, uint32_t key_len)
{
    if (key_len != KEY128_BYTES && key_len != KEY256_BYTES)
        cmnos_assert_fail("whal_fips", "whal_fips_set_key", 36);
    uint32_t c = hwio_read(reg(dev, MAC_FIPS_CTRL)) & KEPT_FOR_KEY;
    hwio_write(reg(dev, MAC_FIPS_CTRL), c | (key_len == KEY256_BYTES ? MAC_FIPS_CTRL_KEY256 : 0u));
    // A 16-byte key fills four key registers and a 32-byte key fills eight; after a 16-byte key
    // the upper four keep their old contents. Copying through w lets the key sit at any alignment.
    for (uint32_t i = 0; i < key_len / 4; i++) {
        uint32_t w;
        memcpy(&w, key + 4 * i, 4);
        hwio_write(reg(dev, MAC_FIPS_KEY + 4 * i), w);
    }
}

void whal_fips_load_block(whal_dev *dev, const uint32_t in[4])
{
    for (uint32_t i = 0; i < MAC_FIPS_BLOCK_WORDS; i++)
        hwio_write(reg(dev, MAC_FIPS_DATA_IN + 4 * i), in[i]);
}

int32_t whal_fips_start_and_wait(whal_dev *dev)
{
    uint32_t c = hwio_read(reg(dev, MAC_FIPS_CTRL));
    // Start is written together with the key-size and engine bits, and the other control bits
    // become 0. The block counts as done once the start bit reads back 0; the reads follow each
    // other without a delay.
    hwio_write(reg(dev, MAC_FIPS_CTRL), (c & (MAC_FIPS_CTRL_KEY256 | MAC_FIPS_CTRL_ENGINE)) | MAC_FIPS_CTRL_START);
    for (uint32_t i = 0; i < WHAL_FIPS_POLL_READS; i++)
        if ((hwio_read(reg(dev, MAC_FIPS_CTRL)) & MAC_FIPS_CTRL_START) == 0)
            return 0;
    return -1;
}

void whal_fips_read_block(whal_dev *dev, uint32_t out[4])
{
    for (uint32_t i = 0; i < MAC_FIPS_BLOCK_WORDS; i++)
        out[i] = hwio_read(reg(dev, MAC_FIPS_DATA_OUT + 4 * i));
}

int32_t whal_fips_process(whal_dev *dev, const uint8_t *in, uint32_t len, uint8_t *out)
{
    /* The length comes from the host's test command: a partial block would
     * read and write past both buffers. */
    if (len % WHAL_FIPS_BLOCK_BYTES != 0)
        return 1;
    for (uint32_t done = 0; done < len; done += WHAL_FIPS_BLOCK_BYTES) {
        uint32_t w[MAC_FIPS_BLOCK_WORDS];
        // Each block is copied into w before its output is stored, so in and out may be the same
        // buffer and need no alignment. Reusing w for the result is possible because the engine
        // has already taken the input.
        memcpy(w, in + done, sizeof(w));
        whal_fips_load_block(dev, w);
        if (whal_fips_start_and_wait(dev) != 0)
            return 1;
        whal_fips_read_block(dev, w);
        memcpy(out + done, w, sizeof(w));
    }
    return 0;
}
