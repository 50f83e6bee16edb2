// The RF front end's test builders: a board-data image and band record
// behind a PHY input, the process-corner OTP words, the chip revision the
// chip-information stand-in answers, and the LDO reference fields read back.
#pragma once

#include <cstdint>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_rfa.h"
#include "phy/phydev.h"
#include "rootpd/chipinfo.h"

namespace rfa_rig {

/* The board-data image (amplifier configuration at byte 678) and the band
 * record (power-save mode, front-end words, bias bytes) of a PHY input. */
struct board {
    std::vector<uint8_t> image = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> band = std::vector<uint8_t>(8192, 0);
    board &amp(uint8_t cfg)
    {
        image[678] = cfg;
        return *this;
    }
    board &byte(uint32_t off, uint8_t v)
    {
        band[off] = v;
        return *this;
    }
    board &word(uint32_t off, uint32_t v)
    {
        phyWr32(&band[off], v);
        return *this;
    }
    void attach(phyInput *in)
    {
        phyWr32(in->bdfImage, (uint32_t)(uintptr_t)image.data());
        phyWr32(in->bandBdf, (uint32_t)(uintptr_t)band.data());
    }
};

/* The chip revision the chip-information stand-in answers. */
inline void revision(uint32_t v) { rootpd_chipinfo_set_result(272, (int)v); }

/* Process-corner OTP: IDDQ_CX_ON (8 bits across 0x3A8/0x3AC), the PM code
 * (0x628) and the four trims (0x33C, 0x338). */
struct process {
    uint32_t iddq = 0, pm = 0, t09 = 0, tS = 0, t48 = 0, t96 = 0;
    void program() const
    {
        hw_rfa::otp_set(0x3A8, (iddq & 0x7Fu) << 25);
        hw_rfa::otp_set(0x3AC, (iddq >> 7) & 1u);
        hw_rfa::otp_set(0x628, pm & 0xFFFFu);
        hw_rfa::otp_set(0x33C, (t09 << 8) | (tS << 4) | (t96 << 12));
        hw_rfa::otp_set(0x338, t48 << 28);
    }
};

/* The four XO LDO reference fields of +0x2D44DC. */
struct ldo {
    uint32_t v09, s, m48, m96;
    bool operator==(const ldo &o) const { return v09 == o.v09 && s == o.s && m48 == o.m48 && m96 == o.m96; }
};
inline ldo ldo_of(uint32_t phyBase)
{
    const uint32_t w = hw_model::peek(phyBase + 0x2D44DCu);
    return {(w >> 28) & 0xFu, (w >> 16) & 0xFu, (w >> 24) & 0xFu, (w >> 20) & 0xFu};
}

/* A WiFi radar request with its capture buffer: per chain a block of
 * samples (real, imaginary words) starting 24 bytes in. */
struct radar {
    std::vector<uint8_t> req = std::vector<uint8_t>(28, 0);
    std::vector<uint8_t> buf;
    radar(uint32_t mask, bool variance)
    {
        phyWr32(&req[0], mask);
        req[18] = variance ? 1 : 0;
    }
    /* Lays chain blocks of n samples each; sample(c, k) gives {re, im}. */
    template <typename F>
    radar &samples(uint32_t n, F sample)
    {
        buf.assign(24 + 2 * 8 * n, 0);
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t k = 0; k < n; k++) {
                const auto s = sample(c, k);
                phyWr32(&buf[24 + c * 8 * n + 8 * k], (uint32_t)s.first);
                phyWr32(&buf[24 + c * 8 * n + 8 * k + 4], (uint32_t)s.second);
            }
        phyWr32(&req[4], (uint32_t)(uintptr_t)buf.data());
        return *this;
    }
    uint8_t *p() { return req.data(); }
};

/* The spur record the chip layer's spur mitigation reads. */
struct spur_rec {
    std::vector<uint8_t> b = std::vector<uint8_t>(236, 0);
    spur_rec &mask(uint8_t m)
    {
        b[196] = m;
        return *this;
    }
    spur_rec &det(bool d)
    {
        b[200] = d ? 1 : 0;
        return *this;
    }
    spur_rec &offset(int32_t x10)
    {
        phyWr32(&b[204], (uint32_t)x10);
        return *this;
    }
    spur_rec &coeff(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
    {
        phyWr32(&b[220], c0), phyWr32(&b[224], c1), phyWr32(&b[228], c2), phyWr32(&b[232], c3);
        return *this;
    }
    uint8_t *p() { return b.data(); }
};

}  // namespace rfa_rig
