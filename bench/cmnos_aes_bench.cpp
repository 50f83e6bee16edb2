/*
 * Management-frame integrity cost: AES-CMAC over a 1500-byte frame with the
 * image's software AES (context from the heap, key schedule, CMAC, context
 * freed, as the offload calls it per frame) against OpenSSL's CMAC in the
 * same run (the key set up per frame too, its context object kept).  The
 * same pair for AES-GMAC-128, whose GHASH is the bit-serial product.
 * OpenSSL uses the processor's AES instructions where it finds them, so it
 * is the bound that a table-driven cipher is measured against.
 */
#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <vector>

#include "platform/cmnos/cmnos_aes.h"

namespace {

constexpr size_t kFrame = 1500;

std::vector<uint8_t> frame()
{
    std::vector<uint8_t> f(kFrame);
    for (size_t i = 0; i < kFrame; i++)
        f[i] = (uint8_t)(i * 31 + 7);
    return f;
}

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kNonce[12] = {0xe0, 0xe0, 0x0f, 0x19, 0xfe, 0xd7, 0xba, 0x01, 0x36, 0xa7, 0x97, 0xf3};

void BM_AesCmac1500_Firmware(benchmark::State &state)
{
    std::vector<uint8_t> f = frame();
    uint8_t tag[16];
    for (auto _ : state) {
        if (aes_cmac(kKey, f.data(), (uint32_t)f.size(), tag) != AES_OK)
            state.SkipWithError("aes_cmac failed");
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFrame);
}
BENCHMARK(BM_AesCmac1500_Firmware);

void BM_AesCmac1500_OpenSsl(benchmark::State &state)
{
    std::vector<uint8_t> f = frame();
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX *c = EVP_MAC_CTX_new(mac);
    char cipher[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
                           OSSL_PARAM_construct_end()};
    uint8_t tag[16];
    size_t n = 0;
    for (auto _ : state) {
        if (EVP_MAC_init(c, kKey, sizeof(kKey), params) != 1 || EVP_MAC_update(c, f.data(), f.size()) != 1 ||
            EVP_MAC_final(c, tag, &n, sizeof(tag)) != 1)
            state.SkipWithError("OpenSSL CMAC failed");
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFrame);
    EVP_MAC_CTX_free(c);
    EVP_MAC_free(mac);
}
BENCHMARK(BM_AesCmac1500_OpenSsl);

void BM_AesGmac1500_Firmware(benchmark::State &state)
{
    std::vector<uint8_t> f = frame();
    uint8_t tag[16];
    for (auto _ : state) {
        if (aes_gmac(kKey, sizeof(kKey), kNonce, f.data(), (uint32_t)f.size(), tag) != AES_OK)
            state.SkipWithError("aes_gmac failed");
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFrame);
}
BENCHMARK(BM_AesGmac1500_Firmware);

void BM_AesGmac1500_OpenSsl(benchmark::State &state)
{
    std::vector<uint8_t> f = frame();
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    uint8_t tag[16], dummy[16];
    int n = 0;
    for (auto _ : state) {
        bool ok = EVP_EncryptInit_ex(c, EVP_aes_128_gcm(), nullptr, kKey, kNonce) == 1 &&
                  EVP_EncryptUpdate(c, nullptr, &n, f.data(), (int)f.size()) == 1 &&
                  EVP_EncryptFinal_ex(c, dummy, &n) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
        if (!ok)
            state.SkipWithError("OpenSSL GCM failed");
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFrame);
    EVP_CIPHER_CTX_free(c);
}
BENCHMARK(BM_AesGmac1500_OpenSsl);

}  // namespace
