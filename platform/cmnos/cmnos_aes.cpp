/*
 * Software AES (encryption only), AES-CMAC and AES-GMAC.
 *
 * The protected-management-frame offload calls aes_cmac and aes_gmac on a
 * WLAN thread for every protected group frame it sends or checks, so the
 * block cipher is the table-driven form of FIPS 197: one lookup per state
 * byte per round in the four standard encryption tables (Te1..Te3 are Te0
 * rotated, built at compile time from the literal Te0), the S-box for the
 * final round, and the round constants of the key schedule.
 *
 * Contexts come from the default heap; aes_cmac and aes_gmac free theirs
 * before returning, on every path.  Key material is wiped before a context
 * goes back to the heap, since heap blocks are reused by other modules and
 * dumped with the crash record.  What must never fail: nothing here stops
 * the image; a bad key length or an exhausted heap leaves the tag unwritten
 * and returns a negative status.
 */
#include "platform/cmnos/cmnos_aes.h"

#include <cstring>

#include "core/memheap/malloc.h"

namespace {

constexpr uint8_t k_sbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

constexpr uint32_t k_te0[256] = {
    0xc66363a5u, 0xf87c7c84u, 0xee777799u, 0xf67b7b8du, 0xfff2f20du, 0xd66b6bbdu,
    0xde6f6fb1u, 0x91c5c554u, 0x60303050u, 0x02010103u, 0xce6767a9u, 0x562b2b7du,
    0xe7fefe19u, 0xb5d7d762u, 0x4dababe6u, 0xec76769au, 0x8fcaca45u, 0x1f82829du,
    0x89c9c940u, 0xfa7d7d87u, 0xeffafa15u, 0xb25959ebu, 0x8e4747c9u, 0xfbf0f00bu,
    0x41adadecu, 0xb3d4d467u, 0x5fa2a2fdu, 0x45afafeau, 0x239c9cbfu, 0x53a4a4f7u,
    0xe4727296u, 0x9bc0c05bu, 0x75b7b7c2u, 0xe1fdfd1cu, 0x3d9393aeu, 0x4c26266au,
    0x6c36365au, 0x7e3f3f41u, 0xf5f7f702u, 0x83cccc4fu, 0x6834345cu, 0x51a5a5f4u,
    0xd1e5e534u, 0xf9f1f108u, 0xe2717193u, 0xabd8d873u, 0x62313153u, 0x2a15153fu,
    0x0804040cu, 0x95c7c752u, 0x46232365u, 0x9dc3c35eu, 0x30181828u, 0x379696a1u,
    0x0a05050fu, 0x2f9a9ab5u, 0x0e070709u, 0x24121236u, 0x1b80809bu, 0xdfe2e23du,
    0xcdebeb26u, 0x4e272769u, 0x7fb2b2cdu, 0xea75759fu, 0x1209091bu, 0x1d83839eu,
    0x582c2c74u, 0x341a1a2eu, 0x361b1b2du, 0xdc6e6eb2u, 0xb45a5aeeu, 0x5ba0a0fbu,
    0xa45252f6u, 0x763b3b4du, 0xb7d6d661u, 0x7db3b3ceu, 0x5229297bu, 0xdde3e33eu,
    0x5e2f2f71u, 0x13848497u, 0xa65353f5u, 0xb9d1d168u, 0x00000000u, 0xc1eded2cu,
    0x40202060u, 0xe3fcfc1fu, 0x79b1b1c8u, 0xb65b5bedu, 0xd46a6abeu, 0x8dcbcb46u,
    0x67bebed9u, 0x7239394bu, 0x944a4adeu, 0x984c4cd4u, 0xb05858e8u, 0x85cfcf4au,
    0xbbd0d06bu, 0xc5efef2au, 0x4faaaae5u, 0xedfbfb16u, 0x864343c5u, 0x9a4d4dd7u,
    0x66333355u, 0x11858594u, 0x8a4545cfu, 0xe9f9f910u, 0x04020206u, 0xfe7f7f81u,
    0xa05050f0u, 0x783c3c44u, 0x259f9fbau, 0x4ba8a8e3u, 0xa25151f3u, 0x5da3a3feu,
    0x804040c0u, 0x058f8f8au, 0x3f9292adu, 0x219d9dbcu, 0x70383848u, 0xf1f5f504u,
    0x63bcbcdfu, 0x77b6b6c1u, 0xafdada75u, 0x42212163u, 0x20101030u, 0xe5ffff1au,
    0xfdf3f30eu, 0xbfd2d26du, 0x81cdcd4cu, 0x180c0c14u, 0x26131335u, 0xc3ecec2fu,
    0xbe5f5fe1u, 0x359797a2u, 0x884444ccu, 0x2e171739u, 0x93c4c457u, 0x55a7a7f2u,
    0xfc7e7e82u, 0x7a3d3d47u, 0xc86464acu, 0xba5d5de7u, 0x3219192bu, 0xe6737395u,
    0xc06060a0u, 0x19818198u, 0x9e4f4fd1u, 0xa3dcdc7fu, 0x44222266u, 0x542a2a7eu,
    0x3b9090abu, 0x0b888883u, 0x8c4646cau, 0xc7eeee29u, 0x6bb8b8d3u, 0x2814143cu,
    0xa7dede79u, 0xbc5e5ee2u, 0x160b0b1du, 0xaddbdb76u, 0xdbe0e03bu, 0x64323256u,
    0x743a3a4eu, 0x140a0a1eu, 0x924949dbu, 0x0c06060au, 0x4824246cu, 0xb85c5ce4u,
    0x9fc2c25du, 0xbdd3d36eu, 0x43acacefu, 0xc46262a6u, 0x399191a8u, 0x319595a4u,
    0xd3e4e437u, 0xf279798bu, 0xd5e7e732u, 0x8bc8c843u, 0x6e373759u, 0xda6d6db7u,
    0x018d8d8cu, 0xb1d5d564u, 0x9c4e4ed2u, 0x49a9a9e0u, 0xd86c6cb4u, 0xac5656fau,
    0xf3f4f407u, 0xcfeaea25u, 0xca6565afu, 0xf47a7a8eu, 0x47aeaee9u, 0x10080818u,
    0x6fbabad5u, 0xf0787888u, 0x4a25256fu, 0x5c2e2e72u, 0x381c1c24u, 0x57a6a6f1u,
    0x73b4b4c7u, 0x97c6c651u, 0xcbe8e823u, 0xa1dddd7cu, 0xe874749cu, 0x3e1f1f21u,
    0x964b4bddu, 0x61bdbddcu, 0x0d8b8b86u, 0x0f8a8a85u, 0xe0707090u, 0x7c3e3e42u,
    0x71b5b5c4u, 0xcc6666aau, 0x904848d8u, 0x06030305u, 0xf7f6f601u, 0x1c0e0e12u,
    0xc26161a3u, 0x6a35355fu, 0xae5757f9u, 0x69b9b9d0u, 0x17868691u, 0x99c1c158u,
    0x3a1d1d27u, 0x279e9eb9u, 0xd9e1e138u, 0xebf8f813u, 0x2b9898b3u, 0x22111133u,
    0xd26969bbu, 0xa9d9d970u, 0x078e8e89u, 0x339494a7u, 0x2d9b9bb6u, 0x3c1e1e22u,
    0x15878792u, 0xc9e9e920u, 0x87cece49u, 0xaa5555ffu, 0x50282878u, 0xa5dfdf7au,
    0x038c8c8fu, 0x59a1a1f8u, 0x09898980u, 0x1a0d0d17u, 0x65bfbfdau, 0xd7e6e631u,
    0x844242c6u, 0xd06868b8u, 0x824141c3u, 0x299999b0u, 0x5a2d2d77u, 0x1e0f0f11u,
    0x7bb0b0cbu, 0xa85454fcu, 0x6dbbbbd6u, 0x2c16163au,
};

constexpr uint32_t ror8(uint32_t v, unsigned n) { return (v >> (8 * n)) | (v << (32 - 8 * n)); }

struct te_tables {
    uint32_t t[3][256];
};

/* Te1..Te3: Te0 rotated right by one, two and three bytes. */
constexpr te_tables make_te()
{
    te_tables r{};
    for (unsigned i = 0; i < 256; i++)
        for (unsigned n = 1; n <= 3; n++)
            r.t[n - 1][i] = ror8(k_te0[i], n);
    return r;
}

constexpr te_tables k_te = make_te();
constexpr const uint32_t *k_te1 = k_te.t[0];
constexpr const uint32_t *k_te2 = k_te.t[1];
constexpr const uint32_t *k_te3 = k_te.t[2];

static_assert(k_te0[0] == 0xc66363a5u && k_te0[255] == 0x2c16163au, "Te0");
static_assert(k_te.t[0][0] == 0xa5c66363u && k_te.t[1][0] == 0x63a5c663u && k_te.t[2][0] == 0x6363a5c6u,
              "Te1..Te3");
/* Each Te0 entry is {2·S[i], S[i], S[i], 3·S[i]}: the two literal tables
 * must agree entry for entry. */
constexpr uint8_t xtime(uint8_t a) { return (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }
constexpr bool te0_matches_sbox()
{
    for (unsigned i = 0; i < 256; i++) {
        uint8_t s = k_sbox[i];
        uint32_t w = ((uint32_t)xtime(s) << 24) | ((uint32_t)s << 16) | ((uint32_t)s << 8) | (uint8_t)(xtime(s) ^ s);
        if (k_te0[i] != w)
            return false;
    }
    return true;
}
static_assert(te0_matches_sbox(), "Te0 and the S-box disagree");
static_assert(k_sbox[0] == 0x63 && k_sbox[0x53] == 0xed && k_sbox[255] == 0x16, "S-box");

/* x^(i-1) in GF(2^8), in the top byte of the key-schedule word. */
constexpr uint32_t k_rcon[10] = {
    0x01000000u, 0x02000000u, 0x04000000u, 0x08000000u, 0x10000000u,
    0x20000000u, 0x40000000u, 0x80000000u, 0x1b000000u, 0x36000000u,
};

uint32_t load_be32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void store_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* SubWord: the S-box on each byte of a key-schedule word. */
uint32_t sub_word(uint32_t w)
{
    return ((uint32_t)k_sbox[w >> 24] << 24) | ((uint32_t)k_sbox[(w >> 16) & 0xff] << 16) |
           ((uint32_t)k_sbox[(w >> 8) & 0xff] << 8) | k_sbox[w & 0xff];
}

uint32_t rot_word(uint32_t w) { return (w << 8) | (w >> 24); }

/* Contexts hold the expanded key: wipe it before the block is reused. */
void ctx_release(aes_ctx *ctx)
{
    volatile uint8_t *p = reinterpret_cast<volatile uint8_t *>(ctx);
    for (size_t i = 0; i < sizeof(*ctx); i++)
        p[i] = 0;
    fw_free(ctx);
}

}  // namespace

/* ---- the block cipher ------------------------------------------------------ */

int aes_key_expand(aes_ctx *ctx, const uint8_t *key, uint32_t key_bits)
{
    if (ctx == nullptr || key == nullptr)
        return -1;
    uint32_t nk;
    switch (key_bits) {
    case 128: nk = 4; break;
    case 192: nk = 6; break;
    case 256: nk = 8; break;
    default: return -1;
    }
    int32_t rounds = (int32_t)nk + 6;
    uint32_t total = 4u * ((uint32_t)rounds + 1);
    uint32_t *w = ctx->rk;
    for (uint32_t i = 0; i < nk; i++)
        w[i] = load_be32(key + 4 * i);
    for (uint32_t i = nk; i < total; i++) {
        uint32_t t = w[i - 1];
        if (i % nk == 0)
            t = sub_word(rot_word(t)) ^ k_rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            t = sub_word(t);
        w[i] = w[i - nk] ^ t;
    }
    ctx->rounds = rounds;
    return rounds;
}

aes_ctx *aes_ctx_create(const uint8_t *key, uint32_t key_len)
{
    aes_ctx *ctx = static_cast<aes_ctx *>(fw_malloc(sizeof(aes_ctx)));
    if (ctx == nullptr)
        return nullptr;
    if (aes_key_expand(ctx, key, key_len * 8) < 0) {
        ctx_release(ctx);
        return nullptr;
    }
    return ctx;
}

void aes_encrypt_rounds(const aes_ctx *ctx, uint32_t s[4])
{
    const uint32_t *rk = ctx->rk;
    uint32_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
    for (int32_t r = 1; r < ctx->rounds; r++) {
        rk += 4;
        uint32_t t0 = k_te0[s0 >> 24] ^ k_te1[(s1 >> 16) & 0xff] ^ k_te2[(s2 >> 8) & 0xff] ^ k_te3[s3 & 0xff] ^ rk[0];
        uint32_t t1 = k_te0[s1 >> 24] ^ k_te1[(s2 >> 16) & 0xff] ^ k_te2[(s3 >> 8) & 0xff] ^ k_te3[s0 & 0xff] ^ rk[1];
        uint32_t t2 = k_te0[s2 >> 24] ^ k_te1[(s3 >> 16) & 0xff] ^ k_te2[(s0 >> 8) & 0xff] ^ k_te3[s1 & 0xff] ^ rk[2];
        uint32_t t3 = k_te0[s3 >> 24] ^ k_te1[(s0 >> 16) & 0xff] ^ k_te2[(s1 >> 8) & 0xff] ^ k_te3[s2 & 0xff] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    s[0] = s0, s[1] = s1, s[2] = s2, s[3] = s3;
}

void aes_encrypt_final_round(const aes_ctx *ctx, const uint32_t s[4], uint8_t out[AES_BLOCK_LEN])
{
    const uint32_t *rk = ctx->rk + 4 * ctx->rounds;
    for (unsigned c = 0; c < 4; c++) {
        /* ShiftRows: row r of column c comes from column c + r. */
        uint32_t v = ((uint32_t)k_sbox[s[c] >> 24] << 24) | ((uint32_t)k_sbox[(s[(c + 1) & 3] >> 16) & 0xff] << 16) |
                     ((uint32_t)k_sbox[(s[(c + 2) & 3] >> 8) & 0xff] << 8) | k_sbox[s[(c + 3) & 3] & 0xff];
        store_be32(out + 4 * c, v ^ rk[c]);
    }
}

void aes_encrypt_block(const aes_ctx *ctx, const uint8_t in[AES_BLOCK_LEN], uint8_t out[AES_BLOCK_LEN])
{
    uint32_t s[4];
    for (unsigned c = 0; c < 4; c++)
        s[c] = load_be32(in + 4 * c) ^ ctx->rk[c];
    aes_encrypt_rounds(ctx, s);
    aes_encrypt_final_round(ctx, s, out);
}

/* ---- CMAC ------------------------------------------------------------------ */

void aes_block_xor(uint8_t dst[AES_BLOCK_LEN], const uint8_t src[AES_BLOCK_LEN])
{
    for (unsigned i = 0; i < AES_BLOCK_LEN; i++)
        dst[i] ^= src[i];
}

void aes_cmac_dbl(const uint8_t in[AES_BLOCK_LEN], uint8_t out[AES_BLOCK_LEN])
{
    uint8_t carry = in[0] >> 7;
    for (unsigned i = 0; i < AES_BLOCK_LEN - 1; i++)
        out[i] = (uint8_t)((in[i] << 1) | (in[i + 1] >> 7));
    out[AES_BLOCK_LEN - 1] = (uint8_t)(in[AES_BLOCK_LEN - 1] << 1);
    /* Without a branch on the key-derived carry. */
    out[AES_BLOCK_LEN - 1] ^= (uint8_t)(0x87 & (0 - carry));
}

/*
 * The chaining keeps the last block (full or partial) in buf until the
 * message is known to end, because only the last block is masked with K1
 * or K2: a full buffer is enciphered only when more input follows.
 */
int aes_cmac_core(const aes_ctx *ctx, const aes_cmac_piece *pieces, uint32_t n, uint8_t tag[AES_BLOCK_LEN])
{
    if (ctx == nullptr || tag == nullptr || (n != 0 && pieces == nullptr))
        return AES_ERR_ARG;
    for (uint32_t i = 0; i < n; i++)
        if (pieces[i].data == nullptr && pieces[i].len != 0)
            return AES_ERR_ARG;

    uint8_t x[AES_BLOCK_LEN] = {0};
    uint8_t buf[AES_BLOCK_LEN];
    uint32_t fill = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *p = pieces[i].data;
        uint32_t left = pieces[i].len;
        while (left != 0) {
            if (fill == AES_BLOCK_LEN) {
                aes_block_xor(x, buf);
                aes_encrypt_block(ctx, x, x);
                fill = 0;
            }
            uint32_t take = AES_BLOCK_LEN - fill < left ? AES_BLOCK_LEN - fill : left;
            memcpy(buf + fill, p, take);
            fill += take;
            p += take;
            left -= take;
        }
    }

    uint8_t l[AES_BLOCK_LEN] = {0};
    uint8_t k[AES_BLOCK_LEN];
    aes_encrypt_block(ctx, l, l);
    aes_cmac_dbl(l, k);                 /* K1 */
    if (fill < AES_BLOCK_LEN) {
        aes_cmac_dbl(k, k);             /* K2 */
        buf[fill] = 0x80;
        for (uint32_t j = fill + 1; j < AES_BLOCK_LEN; j++)
            buf[j] = 0;
    }
    aes_block_xor(buf, k);
    aes_block_xor(x, buf);
    aes_encrypt_block(ctx, x, tag);
    memset(l, 0, sizeof(l));
    memset(k, 0, sizeof(k));
    return AES_OK;
}

int aes_cmac(const uint8_t key[16], const uint8_t *msg, uint32_t len, uint8_t tag[AES_BLOCK_LEN])
{
    if (key == nullptr || tag == nullptr || (msg == nullptr && len != 0))
        return AES_ERR_ARG;
    aes_ctx *ctx = aes_ctx_create(key, 16);
    if (ctx == nullptr)
        return AES_ERR_NO_MEM;
    aes_cmac_piece piece = {msg, len};
    int st = aes_cmac_core(ctx, &piece, 1, tag);
    ctx_release(ctx);
    return st;
}

/* ---- GMAC ------------------------------------------------------------------ */

void gmac_xor_block(uint32_t dst[4], const uint32_t src[4])
{
    for (unsigned i = 0; i < 4; i++)
        dst[i] ^= src[i];
}

/*
 * The bit-serial product of NIST SP 800-38D (algorithm 1): bit 0 is the most
 * significant bit of byte 0, so "times x" is a right shift with R = 0xE1 ||
 * 0^120 folded in when a bit falls off the end.  Masks instead of branches
 * keep the time independent of the key-derived H.
 */
void gmac_gf_mult(const uint32_t x[4], const uint32_t y[4], uint32_t z[4])
{
    uint32_t acc[4] = {0, 0, 0, 0};
    uint32_t v[4] = {y[0], y[1], y[2], y[3]};
    for (unsigned i = 0; i < 128; i++) {
        uint32_t bit = (x[i / 32] >> (31 - i % 32)) & 1;
        uint32_t m = 0 - bit;
        for (unsigned j = 0; j < 4; j++)
            acc[j] ^= v[j] & m;
        uint32_t lsb = v[3] & 1;
        v[3] = (v[3] >> 1) | (v[2] << 31);
        v[2] = (v[2] >> 1) | (v[1] << 31);
        v[1] = (v[1] >> 1) | (v[0] << 31);
        v[0] = (v[0] >> 1) ^ (0xE1000000u & (0 - lsb));
    }
    for (unsigned j = 0; j < 4; j++)
        z[j] = acc[j];
}

void gmac_ghash_update(const uint32_t h[4], uint32_t y[4], const uint8_t *data, uint32_t len)
{
    while (len != 0) {
        uint8_t blk[AES_BLOCK_LEN] = {0};
        uint32_t take = len < AES_BLOCK_LEN ? len : AES_BLOCK_LEN;
        memcpy(blk, data, take);
        uint32_t xw[4];
        for (unsigned j = 0; j < 4; j++)
            xw[j] = load_be32(blk + 4 * j);
        gmac_xor_block(y, xw);
        gmac_gf_mult(y, h, y);
        data += take;
        len -= take;
    }
}

int aes_gmac(const uint8_t *key, uint32_t key_len, const uint8_t nonce[AES_GMAC_NONCE_LEN],
             const uint8_t *aad, uint32_t aad_len, uint8_t tag[AES_BLOCK_LEN])
{
    if (key == nullptr || nonce == nullptr || tag == nullptr || (aad == nullptr && aad_len != 0))
        return AES_ERR_ARG;
    if (key_len != 16 && key_len != 24 && key_len != 32)
        return AES_ERR_ARG;
    aes_ctx *ctx = aes_ctx_create(key, key_len);
    if (ctx == nullptr)
        return AES_ERR_NO_MEM;

    uint8_t blk[AES_BLOCK_LEN] = {0};
    aes_encrypt_block(ctx, blk, blk);   /* H = AES(K, 0^128) */
    uint32_t h[4];
    for (unsigned j = 0; j < 4; j++)
        h[j] = load_be32(blk + 4 * j);

    uint32_t y[4] = {0, 0, 0, 0};
    gmac_ghash_update(h, y, aad, aad_len);
    /* The ciphertext is empty: only the length block follows. */
    uint64_t aad_bits = (uint64_t)aad_len * 8;
    uint32_t lens[4] = {(uint32_t)(aad_bits >> 32), (uint32_t)aad_bits, 0, 0};
    gmac_xor_block(y, lens);
    gmac_gf_mult(y, h, y);

    memcpy(blk, nonce, AES_GMAC_NONCE_LEN);
    store_be32(blk + AES_GMAC_NONCE_LEN, 1);   /* J0 = nonce || 0x00000001 */
    aes_encrypt_block(ctx, blk, blk);
    for (unsigned j = 0; j < 4; j++)
        store_be32(tag + 4 * j, load_be32(blk + 4 * j) ^ y[j]);

    memset(h, 0, sizeof(h));
    ctx_release(ctx);
    return AES_OK;
}
