// libFuzzer target of the radar detector's set-up and the host's DFS dump
// command: the WAL's channel and domain words (any frequency, width code,
// domain), the 80 MHz group states, then dump command words and delay
// lines of any PRIs, counts and references through the PRI variance and
// the bin check.  Every table read stays inside its table (the sanitizers
// catch any other), a configuration answers 0 or 1, a group state stays
// 0..15, the bin check never counts more than a line's pulses and one,
// and a simulated radar's record names the PHY and a chirp bit.
//
// Input: a stream of little-endian words (0 once used up): the state
// record's 432 bytes, then steps of {kind byte, words}: kind 0 a channel
// (cf1, cf2, freq, width code, ref40, selector, w8, w9, domain), 1 a group
// state query, 2 a dump word (the extended support from its bit 31), 3 a
// delay line (count, then up to 32 PRIs, the reference, variance, filter
// words).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_reader.h"
#include "phy/dfs/phyrf_dfs_config.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca_testing.h"

namespace {

void check_record(const uint32_t *rec)
{
    if (rec[0] != 0 || rec[8] > 1)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool laid = false;
    if (!laid) {
        phyrf_hca_reset();
        laid = true;
    }
    phyrf_dfs_radar_reset();
    phyrf_dfs_report_set(check_record);
    fuzz_support::reader in{data, size};
    phyrf_dfs_state_rec *st = phyrf_dfs_GetStateRecord();
    for (uint32_t i = 0; i < sizeof st->ent; i++)
        (&st->ent[0][0])[i] = (uint8_t)in.u8();
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    for (uint32_t steps = 0; in.n != 0 && steps < 64; steps++) {
        switch (in.u8() & 3u) {
        case 0: {
            uint32_t w[9];
            for (uint32_t &x : w)
                x = in.u32();
            if (phyrf_dfs_LogRegDomain(phy, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]) > 1)
                abort();
            break;
        }
        case 1:
            if (phyrf_dfs_GetGroupState(in.u32()) > 15)
                abort();
            break;
        case 2: {
            const uint32_t cmd = in.u32();
            phyrf_dfs_ext_bangradar_set((uint8_t)(cmd >> 31));
            if (phyrf_dfs_Dumps(phy, cmd) > 1)
                abort();
            break;
        }
        default: {
            dfs_delayline dl;
            dfs_DelayLineReset(&dl);
            const uint32_t n = in.u8();
            for (uint32_t i = 0; i < n && i < DFS_DL_SLOTS; i++) {
                const dfs_dl_elem e{in.u32(), in.u8(), in.u8(), in.u8(), in.u8(), in.u32()};
                dfs_DelayLineAdd(&dl, &e);
            }
            dl.count = in.u8() & 1u ? in.u32() : dl.count; /* a count the line does not hold */
            const uint32_t ref = in.u32(), var = in.u32();
            (void)IsVarianceCheckPassed(&dl, var, ref);
            const dfs_match_filter f{in.u32(), in.u32(), in.u32(), in.u8() % 3u, in.u32(), in.u8() & 1u, in.u8()};
            const uint32_t held = dl.count < DFS_DL_SLOTS ? dl.count : DFS_DL_SLOTS;
            if (dfs_BinCheck(&f, &dl, ref, in.u8()) > held + 1u)
                abort();
            break;
        }
        }
    }
    phyrf_dfs_radar_reset();
    return 0;
}
