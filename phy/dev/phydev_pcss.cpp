/*
 * The chip layer's PCSS operations and the PHY-off check.
 *
 * Every operation takes the PHY input first and a1/a2 as the operation
 * switch passes them; registers are relative to the input's PHY base.  An
 * operation that reads into a2 does nothing without a2, one that takes a1
 * nothing without a1.
 *
 * Operation 78 programs the M3's frequency-offset words from a1: bytes
 * 0-1 into +0x10EC, byte 2 into bits 24-31 of +0x1208, bytes 3-6 into
 * +0x120C, and 4 into +0x123C.
 *
 * Operation 82 requests (request word 1) or frees (0) the FDMT block's
 * hardware semaphore: a1 holds the request word, a2 (when given) gets 1
 * when the semaphore is held; then it pulses bit 16 of +0x1C00D0 (bit 0
 * cleared first).
 *
 * The PHY-off check (85) answers in a 4-byte result (a2): on the restart
 * path (a1 byte 18 non-zero) it forces CF_active (bit 10 of +0x48000) low
 * and reports the PCSS hold register's bit 10; on the normal path it
 * answers 1 when the microcode took the PHY-off request (bit 24 of
 * +0x10BC clear) and otherwise forces the PHY off (API 106) and answers 0.
 */
#include "hw/hwio.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"

namespace {

constexpr uint32_t FDMT_SEMAPHORE = 0x291BF0u;
constexpr uint32_t CF_ACTIVE_REG = 0x48000u;
constexpr uint32_t CF_ACTIVE_BIT = 10u;
constexpr uint32_t PCSS_HOLD_REG = 0x2900C8u;
constexpr uint32_t PHY_OFF_REG = 0x10BCu;
constexpr uint32_t PHY_OFF_PENDING_BIT = 24u;
constexpr uint32_t API_FORCE_PHY_OFF = 106u;
constexpr uint32_t CHAIN_STEP = 0x10000u;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline uint32_t bit(uint32_t v, uint32_t b) { return (v >> b) & 1u; }
/* Read-modify-write of the field mask << shift of a register. */
inline void field(uint32_t a, uint32_t mask, uint32_t shift, uint32_t v)
{
    wr(a, (rd(a) & ~(mask << shift)) | ((v & mask) << shift));
}
inline uint32_t get(uint32_t a, uint32_t mask, uint32_t shift) { return (rd(a) >> shift) & mask; }
inline bool zero4(const uint8_t *p) { return (p[0] | p[1] | p[2] | p[3]) == 0; }

uint32_t phy_off_check(phyInput *in, const uint8_t *a1, uint8_t *result)
{
    const uint32_t base = phyInBase(in);
    const uint8_t ssrFlag = a1 != nullptr ? a1[18] : 0u;
    if (ssrFlag != 0) {
        uint32_t cf = bit(rd(base + CF_ACTIVE_REG), CF_ACTIVE_BIT);
        PHYDEV_LOG("IU_SSR::CheckIfPhyIsOff CF_active: %d", cf);
        if (cf == 1) {
            wr(base + CF_ACTIVE_REG, rd(base + CF_ACTIVE_REG) & ~(1u << CF_ACTIVE_BIT));
            PHYDEV_LOG("IU_SSR::CheckIfPhyIsOff:: Forcing CF_ACTIVE LOW");
        }
        cf = bit(rd(base + CF_ACTIVE_REG), CF_ACTIVE_BIT);
        const uint32_t readStatus = bit(rd(base + PCSS_HOLD_REG), CF_ACTIVE_BIT);
        /* The result is one word: readStatus.  CF_active is only logged,
         * nothing is stored past the result's four bytes. */
        if (result != nullptr)
            phyWr32(result, readStatus);
        PHYDEV_LOG("IU_SSR::CheckIfPhyIsOff CF_active: %d readStatus: %d ", cf, readStatus);
        return 1;
    }
    uint32_t r;
    if (bit(rd(base + PHY_OFF_REG), PHY_OFF_PENDING_BIT) == 0) {
        PHYDEV_LOG("CheckIfPhyIsOff::phyOff was received by uCode via TLV\n");
        r = 1;
    } else {
        PHYDEV_LOG("CheckIfPhyIsOff::phyOff was not received by uCode, forcing phyOff via Interrupt\n");
        (void)phyDevApiCall(in, nullptr, nullptr, API_FORCE_PHY_OFF);
        r = 0;
    }
    if (result != nullptr)
        phyWr32(result, r);
    return r;
}

/* API 86: the PCSS control record, read (a1 byte 19 = 0) into a2's read
 * layout or written from a1's write layout. */
void control_record(uint32_t base, const uint8_t *a, uint8_t *out)
{
    if (a[19] == 0) {
        if (out == nullptr)
            return;
        phyWr32(out, rd(base + 0x200100u));
        const uint32_t r104 = rd(base + 0x200104u);
        for (uint32_t b = 0; b < 4; b++)
            out[4 + b] = (uint8_t)bit(r104, b);
        const uint32_t r90 = rd(base + 0x290090u);
        const uint32_t hi = (r90 >> 16) & 0x7FFu, lo = r90 & 0x7FFu;
        out[8] = (uint8_t)hi, out[9] = (uint8_t)(hi >> 8);
        out[10] = (uint8_t)lo, out[11] = (uint8_t)(lo >> 8);
        out[12] = (uint8_t)get(base + 0x200308u, 0xFFu, 16);
        out[13] = (uint8_t)get(base + 0x2001D0u, 0xFFu, 16);
        out[14] = (uint8_t)get(base + 0x2001D0u, 0xFFu, 24);
        out[15] = (uint8_t)get(base + 0x2A9518u, 1u, 8);
        out[16] = (uint8_t)get(base + 0x2B9518u, 1u, 8);
        phyWr32(out + 23, rd(base + 0x2003E8u));
        phyWr32(out + 27, rd(base + 0x2000D0u));
        phyWr32(out + 31, get(base + 0x2003ECu, 0xFFu, 0));
        phyWr32(out + 35, get(base + 0x200410u, 1u, 10));
        phyWr32(out + 39, get(base + 0x200410u, 1u, 9));
        phyWr32(out + 43, get(base + 0x200410u, 1u, 8));
        phyWr32(out + 47, get(base + 0x200310u, 0xFFu, 16));
        out[51] = (uint8_t)get(base + 0x200128u, 3u, 28);
        out[52] = (uint8_t)get(base + 0x200128u, 3u, 30);
        out[53] = (uint8_t)get(base + 0x200120u, 0xFFu, 6);
        out[54] = (uint8_t)get(base + 0x200120u, 0xFFu, 14);
        return;
    }
    wr(base + 0x200100u, phyRd32(a));
    for (uint32_t b = 0; b < 4; b++)
        field(base + 0x200104u, 1u, b, a[4 + b]);
    field(base + 0x290090u, 0x7FFu, 16, phyRd16(a + 8));
    field(base + 0x290090u, 0x7FFu, 0, phyRd16(a + 10));
    field(base + 0x200308u, 0xFFu, 16, a[12]);
    field(base + 0x2001D0u, 0xFFu, 16, a[13]);
    field(base + 0x2001D0u, 0xFFu, 24, a[14]);
    field(base + 0x2A9518u, 1u, 8, a[15]);
    field(base + 0x2B9518u, 1u, 8, a[16]);
    wr(base + 0x2003E8u, phyRd32(a + 24));
    wr(base + 0x2000D0u, phyRd32(a + 28));
    field(base + 0x2003ECu, 0xFFu, 0, a[32]);
    field(base + 0x200410u, 1u, 10, phyRd32(a + 36));
    field(base + 0x200410u, 1u, 9, phyRd32(a + 40));
    field(base + 0x200410u, 1u, 8, phyRd32(a + 44));
    field(base + 0x200310u, 0xFFu, 16, a[48]);
    field(base + 0x200128u, 3u, 28, a[52]);
    field(base + 0x200128u, 3u, 30, a[53]);
    field(base + 0x200120u, 0xFFu, 6, a[54]);
    field(base + 0x200120u, 0xFFu, 14, a[55]);
}

/* API 101: one status value by selector into a2 byte 0. */
void status_read(phyInput *in, uint32_t base, const uint8_t *a, uint8_t *out)
{
    uint32_t v;
    switch (a[9]) {
    case 1: v = get(base + 0x2901A0u, 1u, 0); break;
    case 2: v = get(base + 0x2901B0u, 1u, 0); break;
    case 3: v = get(base + 0x2901A0u, 1u, 7); break;
    case 4: v = get(base + 0x2901B0u, 1u, 8); break;
    case 5: v = get(base + 0x290148u, 1u, 1); break;
    case 7: {
        const uint32_t r = rd(base + 0x2901B4u);
        v = (phyBwCodeToIdx(in->bwCode) <= 1 && bit(r, 8)) ? 0u : (r & 1u);
        break;
    }
    case 8: v = get(base + 0x2901E8u, 1u, 5); break;
    case 9: {
        const uint32_t chain = a[10] & 3u;
        v = get(base + (a[12] == 0 ? 0x20C024u : 0x20C014u) + chain * 0x1000u, 3u, 0);
        break;
    }
    default: return;
    }
    phyWr32(out, v);
}

/* API 105's statistics register of a read selector; 0 when it has none. */
uint32_t stats_reg(uint32_t sel)
{
    if (sel == 0 || sel == 36)
        return 0xCC4u;
    if (sel == 1 || sel == 6)
        return 0xCD0u;
    if (sel == 2 || sel == 7)
        return 0xCD4u;
    if (sel == 3 || sel == 8)
        return 0xCD8u;
    if (sel >= 9 && sel <= 14)
        return 0xCDCu + 4u * (sel - 9);
    if (sel >= 15 && sel <= 23)
        return 0xCF8u + 4u * (sel - 15);
    if (sel >= 24 && sel <= 32)
        return 0xDB8u + 4u * (sel - 24);
    if (sel == 35)
        return 0xCA8u;
    if (sel >= 37 && sel <= 48)
        return 0xD20u + 4u * (sel - 37);
    if (sel >= 49 && sel <= 77)
        return 0xDE0u + 4u * (sel - 49);
    return 0;
}

}  // namespace

uint32_t phyPcssOp(uint32_t code, phyInput *in, void *a1, void *a2)
{
    if (in == nullptr)
        return 1;
    const uint32_t base = phyInBase(in);
    const uint8_t *a = static_cast<const uint8_t *>(a1);
    uint8_t *out = static_cast<uint8_t *>(a2);
    if (code == 85)
        return phy_off_check(in, a, out);
    /* Operations without a1. */
    switch (code) {
    case 81:
        if (out != nullptr) {
            phyWr32(out, rd(base + 0x140194u) & 0xFFFFu);
            phyWr32(out + 4, rd(base + 0x140190u) & 0xFFFFu);
        }
        return 1;
    case 82: {
        const uint32_t req = a != nullptr && phyRd32(a) != 0 ? 1u : 0u;
        wr(base + FDMT_SEMAPHORE, req);
        const uint32_t held = req != 0 ? rd(base + FDMT_SEMAPHORE) & 1u : 0u;
        if (out != nullptr)
            phyWr32(out, held);
        /* A pulse of bit 16 of the control register of the block. */
        wr(base + 0x1C00D0u, rd(base + 0x1C00D0u) & ~1u);
        wr(base + 0x1C00D0u, rd(base + 0x1C00D0u) | (1u << 16));
        wr(base + 0x1C00D0u, rd(base + 0x1C00D0u) & ~(1u << 16));
        return held;
    }
    case 77:
        if (out != nullptr)
            out[0] = (uint8_t)get(base + PHY_OFF_REG, 1u, PHY_OFF_PENDING_BIT);
        return 1;
    case 139:
        if (out != nullptr)
            out[41] = (uint8_t)get(base + 0x12A0u, 1u, 0);
        return 1;
    default: break;
    }
    if (a == nullptr)
        return 1;
    switch (code) {
    case 78:
        wr(base + 0x10ECu, (uint32_t)(a[0] | a[1] << 8));
        wr(base + 0x1208u, (rd(base + 0x1208u) & 0x00FFFFFFu) | (uint32_t)a[2] << 24);
        wr(base + 0x120Cu, phyRd32(a + 3));
        wr(base + 0x123Cu, 4u);
        return 1;
    case 21: control_record(base, a, out); return 1;
    case 25:
        field(base + 0x200128u, 3u, 28, 2u);
        field(base + 0x200128u, 3u, 30, a[4]);
        return 1;
    case 29:
        if (out != nullptr)
            status_read(in, base, a, out);
        return 1;
    case 30:
        if (a[8] == 0) {
            if (out != nullptr)
                phyWr32(out, bit(rd(base + 0x10C0u), 8) == 0 ? 1u : 0u);
        } else {
            wr(base + 0x10C0u, (rd(base + 0x10C0u) & 0x01010001u) + (zero4(a + 4) ? 0x100u : 0u));
        }
        return 1;
    case 31: {
        const uint32_t mode = phyRd32(a);
        const uint32_t r = rd(base + 0x200398u);
        if (mode == 2)
            wr(base + 0x200398u, (r & ~4u) | 2u);
        else if (mode == 1)
            wr(base + 0x200398u, (r & ~2u) | 4u);
        else if (mode == 0)
            wr(base + 0x200398u, r & ~6u);
        return 1;
    }
    case 32:
        if (a[8] != 0) {
            static const uint32_t kWrite[4] = {0xCC4u, 0xCD0u, 0xCD4u, 0xCD8u};
            if (a[9] < 4)
                wr(base + kWrite[a[9]], phyRd32(a + 4));
        } else if (out != nullptr) {
            if (const uint32_t reg = a[9] <= 77 ? stats_reg(a[9]) : 0u)
                phyWr32(out, rd(base + reg));
        }
        return 1;
    case 79:
        if (a[0] == 0) {
            if (out != nullptr)
                out[0] = (uint8_t)get(base + PHY_OFF_REG, 1u, 8);
        } else {
            wr(base + PHY_OFF_REG, (rd(base + PHY_OFF_REG) & 0x010100FFu) | ((a[1] & 1u) << 8));
        }
        return 1;
    case 80:
        if (a[0] == 0) {
            if (out != nullptr) {
                const uint32_t v = rd(base + 0x1110u) & 0xFFFFu;
                out[0] = (uint8_t)v, out[1] = (uint8_t)(v >> 8);
            }
        } else {
            field(base + 0x1110u, 0xFFFFu, 0, phyRd16(a + 1));
        }
        return 1;
    case 84:
        if (zero4(a + 8)) {
            field(base + 0x10D8u, 0xFFu, 0, a[19]);
            field(base + 0x10D8u, 0x3Fu, 8, a[20]);
            wr(base + 0x10C0u, ((a[12] & 1u) << 24) | (rd(base + 0x10C0u) & 0x10101u));
        }
        return 1;
    case 99:
        wr(base + 0x200158u, phyRd32(a + 4));
        wr(base + 0x200160u, phyRd32(a + 8));
        wr(base + 0x200168u, phyRd32(a + 12));
        return 1;
    case 142:
        wr(base + 0x12A0u, (rd(base + 0x12A0u) | 1u) & ~0xC0000000u);
        if (a[0] != 0)
            wr(base + 0x1290u, rd(base + 0x1290u) | 1u);
        return 1;
    case 156:
        for (uint32_t c = 0; c < 2; c++) {
            const uint32_t off = c * CHAIN_STEP;
            wr(base + 0x2A7C08u + off, rd(base + 0x2A7C08u + off) | a[15]);
            const uint8_t b3 = a[19] != 0 ? a[19] : a[18];
            wr(base + 0x2A7BF8u + off,
               (uint32_t)a[16] | (uint32_t)a[17] << 8 | (uint32_t)a[18] << 16 | (uint32_t)b3 << 24);
        }
        if (in->optFlags[0] != 0) {
            for (uint32_t c = 0; c < 2; c++) {
                field(base + 0x2A7BFCu + c * CHAIN_STEP, 0xFFu, 16, a[26]);
                field(base + 0x2A7BFCu + c * CHAIN_STEP, 0xFFu, 24, a[27]);
            }
        }
        return 1;
    default: return 1;
    }
}
