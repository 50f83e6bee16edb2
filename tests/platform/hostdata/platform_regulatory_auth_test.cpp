/*
 * SHA-256, HMAC-SHA-256 and the regulatory data authentication.
 *
 * The digests are FIPS 180-4 / NIST examples and lengths around the padding
 * boundaries (derived with sha256sum on a build machine); the HMACs are the
 * RFC 4231 test cases.  The authentication code of a known body is checked
 * against a value computed with an independent HMAC implementation, so a
 * wrong key layout cannot pass by agreeing with itself.  The stops run in
 * children and are read back from their exit records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "platform/hostdata/platform_regulatory_auth.h"
#include "platform/util/wlan_sha256.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/test_support.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

using test_support::hex;
using test_support::unhex;

// Turns the string literals of the messages, keys and file bodies into byte vectors; the
// terminating NUL is left out, so size() is the exact length the code under test hashes.
// digest_hex checks such bytes against fixed SHA-256 values, and with_tag appends an
// authentication code to them, making a whole file that the later tests damage and hand to verify
// or check.
std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Hashes m in one call and returns the digest as hex text. For an empty vector data() may be null;
// sha256_digest accepts that at length 0, which BadArgumentsReportFailure pins down.
std::string digest_hex(const std::vector<uint8_t> &m)
{
    uint8_t out[SHA256_DIGEST_LEN];
    EXPECT_EQ(sha256_digest(m.data(), m.size(), out), 0);
    return hex(out, sizeof(out));
}

/* ---- SHA-256 --------------------------------------------------------------------- */

struct digest_case {
    const char *name;
    std::vector<uint8_t> msg;
    const char *digest;
};

TEST(Sha256, KnownDigests)
{
    // Padding adds one byte 0x80 and an 8-byte length. So 55 bytes make 55 + 1 + 8 = 64, one
    // block, while 56 need a second; 119 make exactly 128, two blocks, and 120 spill into a third.
    const digest_case cases[] = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
               "mnopqrstnopqrstu"),
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        /* The length word just fits (55), just does not (56), a whole block
         * of message (64), one more (65), and the same in the second block. */
        {"55 a", std::vector<uint8_t>(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"56 a", std::vector<uint8_t>(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"63 a", std::vector<uint8_t>(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {"64 a", std::vector<uint8_t>(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"65 a", std::vector<uint8_t>(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {"119 a", std::vector<uint8_t>(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {"120 a", std::vector<uint8_t>(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {"64 KiB a", std::vector<uint8_t>(65536, 'a'),
         "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"},
        {"million a", std::vector<uint8_t>(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The left side is a std::string, so the comparison is of the hex text and not of pointers.
    for (const digest_case &c : cases)
        EXPECT_EQ(digest_hex(c.msg), c.digest) << c.name;
}

TEST(Sha256, StreamingInOddChunksEqualsOneShot)
{
    std::vector<uint8_t> m(1000);
    // The factor is odd, so the values repeat only after 256 bytes (7, 138, 13, ...). Neighbouring
    // 64-byte blocks therefore differ, and a block dropped, doubled or swapped with its neighbour
    // changes the digest.
    for (size_t i = 0; i < m.size(); i++)
        m[i] = (uint8_t)(i * 131 + 7);
    const std::string whole = digest_hex(m);
    // The first set ends on offsets 1, 4, 11, 74, 138 and 203, crossing block edges at different
    // places. The second starts with an empty update, then 55 + 9 fills a block exactly, and its
    // 128 starts one byte into a block. Steps of 13 first cross an edge at the fifth update, from
    // 52 to 65.
    const size_t chunk_sets[][6] = {{1, 3, 7, 63, 64, 65}, {0, 55, 9, 1, 128, 200}, {13, 13, 13, 13, 13, 13}};
    for (const auto &set : chunk_sets) {
        sha256_ctx c;
        ASSERT_EQ(sha256_init(&c), 0);
        size_t off = 0;
        // The set is reused from its start until the message is used up. A zero entry does not
        // advance off, so each set needs at least one other entry or the loop would not end.
        for (size_t k = 0; off < m.size(); k++) {
            // Caps the last chunk at what is left: with steps of 13, 76 chunks cover 988 bytes and
            // the last one is 12.
            size_t n = std::min(set[k % 6], m.size() - off);
            ASSERT_EQ(sha256_update(&c, m.data() + off, n), 0);
            off += n;
        }
        uint8_t out[SHA256_DIGEST_LEN];
        ASSERT_EQ(sha256_final(&c, out), 0);
        EXPECT_EQ(hex(out, sizeof(out)), whole) << "chunks from " << set[0];
    }
}

TEST(Sha256, BadArgumentsReportFailure)
{
    uint8_t out[SHA256_DIGEST_LEN];
    EXPECT_NE(sha256_digest(nullptr, 1, out), 0);
    EXPECT_NE(sha256_digest("abc", 3, nullptr), 0);
    EXPECT_EQ(sha256_digest(nullptr, 0, out), 0);   /* an empty message needs no buffer */

    /* A failed update poisons the context; so does a use after final. */
    sha256_ctx c;
    sha256_init(&c);
    EXPECT_NE(sha256_update(&c, nullptr, 4), 0);
    // The arguments are good here; the update must fail only because the one before it did, so a
    // caller may check just the result of the final call.
    EXPECT_NE(sha256_update(&c, "abc", 3), 0);
    EXPECT_NE(sha256_final(&c, out), 0);
    // Starting again clears the failed state, so the same context object can be reused; the
    // successful final below depends on it.
    sha256_init(&c);
    ASSERT_EQ(sha256_final(&c, out), 0);
    EXPECT_NE(sha256_update(&c, "abc", 3), 0);
    EXPECT_NE(sha256_final(&c, out), 0);
}

/* ---- HMAC-SHA-256 (RFC 4231) --------------------------------------------------------- */

struct hmac_case {
    // The case number in the RFC, used only to label failures. Case 5, whose MAC the RFC truncates
    // to 128 bits, is not in the table.
    int number;
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    const char *mac;
};

// Both ends are included: seq(1, 25) gives the 25 bytes 0x01 to 0x19.
std::vector<uint8_t> seq(uint8_t from, uint8_t to)
{
    std::vector<uint8_t> v;
    // The counter is wider than a byte so that to = 255 ends the loop; a uint8_t would wrap to 0
    // and never exceed it.
    for (unsigned b = from; b <= to; b++)
        v.push_back((uint8_t)b);
    return v;
}

TEST(HmacSha256, Rfc4231Cases)
{
    // Keys up to the 64-byte block are padded with zeros, as in cases 1 to 4; the 131-byte keys of
    // cases 6 and 7 are first hashed to 32 bytes. Both ways of forming the key are covered.
    const hmac_case cases[] = {
        {1, std::vector<uint8_t>(20, 0x0b), bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {2, bytes("Jefe"), bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {3, std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {4, seq(1, 25), std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {6, std::vector<uint8_t>(131, 0xaa), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {7, std::vector<uint8_t>(131, 0xaa),
         bytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
               "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const hmac_case &c : cases) {
        uint8_t out[SHA256_DIGEST_LEN];
        ASSERT_EQ(hmac_sha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out), 0);
        EXPECT_EQ(hex(out, sizeof(out)), c.mac) << "case " << c.number;

        /* The same in pieces of 5. */
        hmac_sha256_ctx h;
        ASSERT_EQ(hmac_sha256_init(&h, c.key.data(), c.key.size()), 0);
        // "Hi There" goes in as 5 and 3 bytes. The explicit size_t is needed because the literal 5
        // is an int and std::min takes two values of one type.
        for (size_t off = 0; off < c.data.size(); off += 5)
            ASSERT_EQ(hmac_sha256_update(&h, c.data.data() + off, std::min<size_t>(5, c.data.size() - off)), 0);
        // out still holds the one-shot MAC, so the return value must be checked too: a final that
        // wrote nothing would otherwise match.
        ASSERT_EQ(hmac_sha256_final(&h, out), 0);
        EXPECT_EQ(hex(out, sizeof(out)), c.mac) << "case " << c.number << " streamed";
    }
}

TEST(HmacSha256, BadArgumentsReportFailure)
{
    uint8_t out[SHA256_DIGEST_LEN];
    EXPECT_NE(hmac_sha256(nullptr, 4, "x", 1, out), 0);
    EXPECT_NE(hmac_sha256("k", 1, nullptr, 1, out), 0);
    EXPECT_NE(hmac_sha256("k", 1, "x", 1, nullptr), 0);
}

/* ---- the authentication code --------------------------------------------------------- */

std::vector<uint8_t> with_tag(const std::vector<uint8_t> &body)
{
    // Lays out a file as the body followed by its 32-byte code. The code comes from the module
    // under test, so these files show only that tag and verify agree; the fixed values in the
    // tests below tie them to the right algorithm.
    std::vector<uint8_t> f = body;
    uint8_t tag[PLAT_REG_AUTH_TAG_LEN];
    EXPECT_TRUE(platform_regulatory_auth_tag(body.data(), (uint32_t)body.size(), tag));
    f.insert(f.end(), tag, tag + sizeof(tag));
    return f;
}

TEST(RegulatoryAuth, CodeIsHmacOfTheBodyUnderItsDigestAndTheKeyConstant)
{
    /* Computed outside this code: HMAC-SHA-256 keyed with
     * SHA-256(body) || "WLFWREG1". */
    const uint8_t *k = platform_regulatory_auth_key_const();
    // The length is passed explicitly, so the constant needs no terminating NUL. The comparison
    // also fixes that length at 8, which makes the HMAC key 32 + 8 = 40 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(k), PLAT_REG_AUTH_KEY_CONST_LEN), "WLFWREG1");
    uint8_t tag[PLAT_REG_AUTH_TAG_LEN];
    std::vector<uint8_t> body = bytes("Mode=0\nnum vap=4\n");
    ASSERT_TRUE(platform_regulatory_auth_tag(body.data(), (uint32_t)body.size(), tag));
    EXPECT_EQ(hex(tag, sizeof(tag)), "56708024d08fca6a4505964755550996c3bca2b515c4db9d5be006584cae49c8");
    // An empty body may be a null pointer; its key is then the digest of the empty message
    // followed by the constant.
    ASSERT_TRUE(platform_regulatory_auth_tag(nullptr, 0, tag));
    EXPECT_EQ(hex(tag, sizeof(tag)), "ae3c388742762bd6a02f12848137df022166cc378e75903aebe4ddc67337465a");
}

TEST(RegulatoryAuth, EmptyBodyWithItsCodePasses)
{
    std::vector<uint8_t> f = unhex("ae3c388742762bd6a02f12848137df022166cc378e75903aebe4ddc67337465a");
    ASSERT_EQ(f.size(), 32u);
    EXPECT_TRUE(platform_regulatory_auth_verify(f.data(), 32));
    // Runs in the test process itself, not in a child: a stop here would end the whole test
    // program.
    platform_regulatory_auth_check(f.data(), 32);   /* returns */
}

TEST(RegulatoryAuth, ShortOrNullBuffersFailVerify)
{
    std::vector<uint8_t> f = with_tag({});
    // The buffer really holds 32 bytes; only the length passed is one short of a code.
    EXPECT_FALSE(platform_regulatory_auth_verify(f.data(), 31));
    EXPECT_FALSE(platform_regulatory_auth_verify(f.data(), 0));
    EXPECT_FALSE(platform_regulatory_auth_verify(nullptr, 32));
    // Unlike verify, which reports false for a null buffer, check returns without stopping.
    platform_regulatory_auth_check(nullptr, 100);   /* no check at all */
}

TEST(RegulatoryAuth, AnyChangedByteFailsVerify)
{
    std::vector<uint8_t> f = with_tag(bytes("Mode=1\nnum vap=8\nnum clients=64\n"));
    ASSERT_TRUE(platform_regulatory_auth_verify(f.data(), (uint32_t)f.size()));
    // The body is 32 bytes, so indices 0 to 31 hit the body and 32 to 63 the code. A body change
    // alters both the HMAC key and its data; a code change alters only the value compared.
    for (size_t i = 0; i < f.size(); i++) {
        for (uint8_t flip : {0x01, 0x80}) {
            // A fresh copy each time, so exactly one bit differs from the good file.
            std::vector<uint8_t> g = f;
            g[i] ^= flip;
            EXPECT_FALSE(platform_regulatory_auth_verify(g.data(), (uint32_t)g.size()))
                << "byte " << i << " flip " << (int)flip;
        }
    }
    /* A file one byte short or long is another file. */
    EXPECT_FALSE(platform_regulatory_auth_verify(f.data(), (uint32_t)f.size() - 1));
    std::vector<uint8_t> longer = f;
    longer.push_back(0);
    EXPECT_FALSE(platform_regulatory_auth_verify(longer.data(), (uint32_t)longer.size()));
}

// Called inside the EXPECT_EXIT statement, so what it sets up stays in the child.
void child_setup()
{
    errPdInit();
    print_desc_on_exit();
}

struct stop_case {
    const char *name;
    size_t flip_at;   /* index into the file; SIZE_MAX: cut the length to 31 */
    // Tells the two failures apart: a length too short for a code has its own value, while a wrong
    // body and a wrong code share one. It is matched literally, so it must follow the assertion if
    // that moves in its source.
    int line;         /* the line the record carries for this failure */
};

TEST(RegulatoryAuth, BadFilesStopTheImage)
{
    // The body is 22 bytes and the file 54. Index 3 turns the 'e' of "Power" into 'E', and 22 + 31
    // = 53 is the last byte of the code.
    const stop_case cases[] = {
        {"body byte", 3, 60},
        {"code byte", 22 + 31, 60},
        {"length 31", SIZE_MAX, 46},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = with_tag(bytes("Power_mode_mask = 0x3\n"));
        ASSERT_EQ(f.size(), 22u + 32u);
        // Kept apart from the vector so that the short case changes only the length passed, not
        // the buffer.
        uint32_t len = (uint32_t)f.size();
        if (c.flip_at == SIZE_MAX)
            len = 31;
        else
            f[c.flip_at] ^= 0x20;
        // Must come before the child starts, and its result is kept because the parent reads the
        // record through it afterwards.
        std::string rec = arm_exit_record();
        // If check returned, the child would print "returned" and exit with 0, failing both the
        // exit code and the expected text.
        EXPECT_EXIT(
            {
                child_setup();
                platform_regulatory_auth_check(f.data(), len);
                fprintf(stderr, "returned\n");
                exit(0);
            },
            ExitedWithCode(EXIT_CODE_FATAL),
            "desc line=" + std::to_string(c.line) + " msg=<Assertion 0 failed> file=<platform_regulatory_auth>\n");
        expect_fatal_record(read_record(rec));
    }
}

}  // namespace
