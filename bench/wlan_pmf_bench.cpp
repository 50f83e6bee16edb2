/*
 * Beacon protection per beacon.  Transmit: a 1500-byte beacon written into
 * the beacon buffer as the plain build copies it (a memcpy of the
 * template), beside the same copy followed by its MMIE
 * (wlan_pmf_beacon_add_mmie) with BIP-CMAC-128 and with BIP-GMAC-256; each
 * run checks that every protected beacon got its MMIE at its end.
 * Receive: the station's check of a protected beacon
 * (wlan_pmf_group_mmie_check, BIP-CMAC-128 and BIP-GMAC-256) beside the
 * plain walk of the same beacon's elements; the frames are beacons the
 * access point side signed with rising IPNs, and each run checks that
 * every check passed (a failed check takes a shorter path).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"

namespace {

constexpr uint32_t kFrame = 1500;
constexpr uint32_t kRoom = 64;
constexpr uint32_t kAp = 0, kSta = 1;
constexpr uint32_t kSigned = 1024;

std::vector<uint8_t> beacon()
{
    std::vector<uint8_t> f(kFrame);
    const uint8_t hdr[24] = {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2,    0xa,
                             0xf5, 0, 0, 1, 2,    0xa,  0xf5, 0,    0,    1,    0x10, 0};
    memcpy(f.data(), hdr, sizeof hdr);
    for (uint32_t i = 24; i < 36; i++)
        f[i] = (uint8_t)i;
    /* Vendor elements of 200 bytes to the end. */
    uint32_t at = 36;
    while (at < kFrame) {
        const uint32_t n = kFrame - at - 2 > 200 ? 200 : kFrame - at - 2;
        f[at] = 221;
        f[at + 1] = (uint8_t)n;
        for (uint32_t i = 0; i < n; i++)
            f[at + 2 + i] = (uint8_t)(i * 7);
        at += 2 + n;
    }
    return f;
}

struct mode {
    uint32_t cipher, key_len;
};
const mode kModes[] = {{0, 0}, {7, 16}, {15, 32}};

void keys(uint32_t vdev, const mode &m)
{
    uint8_t key[32];
    for (uint32_t i = 0; i < 32; i++)
        key[i] = (uint8_t)(0x30 + i);
    const uint8_t ipn[8] = {};
    wlan_pmf_set_bip_cipher(vdev, m.cipher);
    wlan_pmf_update_bigtk(vdev, 6, m.key_len, ipn, key);
}

/* range(0): 0 the plain copy, 1 BIP-CMAC-128, 2 BIP-GMAC-256. */
void BM_BeaconMmie(benchmark::State &state)
{
    const mode &m = kModes[state.range(0)];
    wlan_pmf_reset();
    if (m.cipher != 0)
        keys(kAp, m);
    const std::vector<uint8_t> tmpl = beacon();
    std::vector<uint8_t> buf(kFrame + kRoom);
    uint64_t protected_beacons = 0;
    for (auto _ : state) {
        memcpy(buf.data(), tmpl.data(), kFrame);
        uint32_t n = 0;
        if (m.cipher != 0 && wlan_pmf_beacon_add_mmie(kAp, buf.data(), kFrame, kRoom, &n) == 1 &&
            buf[kFrame] == WLAN_PMF_MMIE_EID && n == buf[kFrame + 1] + 2u)
            protected_beacons++;
        benchmark::DoNotOptimize(buf.data());
    }
    if (m.cipher != 0 && protected_beacons != state.iterations())
        state.SkipWithError("a beacon went without its MMIE");
    wlan_pmf_reset();
}
BENCHMARK(BM_BeaconMmie)->Arg(0)->Arg(1)->Arg(2);

/* range(0): 0 the plain element walk, 1 BIP-CMAC-128, 2 BIP-GMAC-256. */
void BM_BeaconRxCheck(benchmark::State &state)
{
    const mode &m = kModes[state.range(0)];
    /* Beacons the access point side signs, IPN 0, 1, 2, ... */
    wlan_pmf_reset();
    std::vector<std::vector<uint8_t>> frames;
    const std::vector<uint8_t> tmpl = beacon();
    if (m.cipher != 0) {
        keys(kAp, m);
        for (uint32_t i = 0; i < kSigned; i++) {
            std::vector<uint8_t> f(tmpl);
            f.resize(kFrame + kRoom);
            uint32_t n = 0;
            if (wlan_pmf_beacon_add_mmie(kAp, f.data(), kFrame, kRoom, &n) != 1) {
                state.SkipWithError("no MMIE to check");
                return;
            }
            f.resize(kFrame + n);
            frames.push_back(f);
        }
    } else {
        frames.push_back(tmpl);
    }
    auto fresh_station = [&] {
        if (m.cipher == 0)
            return;
        wlan_pmf_reset();
        uint8_t key[32];
        for (uint32_t i = 0; i < 32; i++)
            key[i] = (uint8_t)(0x30 + i);
        /* The station's IPN starts below the first beacon's. */
        const uint8_t ipn[8] = {};
        wlan_pmf_set_bip_cipher(kSta, m.cipher);
        wlan_pmf_update_bigtk(kSta, 6, m.key_len, ipn, key);
    };
    fresh_station();
    uint64_t valid = 0, i = 1; /* frame 0 carries IPN 0, the station's own */
    for (auto _ : state) {
        if (m.cipher == 0) {
            const std::vector<uint8_t> &f = frames[0];
            uint32_t at = 36, elements = 0;
            while (at + 2 <= f.size() && at + 2 + f[at + 1] <= f.size()) {
                elements++;
                at += 2u + f[at + 1];
            }
            valid += at == f.size() ? 1u : 0u;
            benchmark::DoNotOptimize(elements);
            continue;
        }
        if (i == kSigned) {
            state.PauseTiming();
            fresh_station();
            i = 1;
            state.ResumeTiming();
        }
        const std::vector<uint8_t> &f = frames[i++];
        valid += wlan_pmf_group_mmie_check(kSta, f.data(), (uint32_t)f.size(), 1);
    }
    if (valid != state.iterations())
        state.SkipWithError("a check did not pass");
    wlan_pmf_reset();
}
BENCHMARK(BM_BeaconRxCheck)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
