/*
 * A TPC sub-component that keeps the commands the table loads send to it,
 * with their argument blocks, and the calibration data tests hand to the
 * loads: piers with their GLUT and CLPC records.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "phy/phyrf_bdf_tpc.h"

struct tpc_cmd_log : phyrf_tpc_cmd_sink {
    struct cmd {
        uint32_t id;
        std::vector<uint8_t> args;
        uint32_t word(uint32_t at) const
        {
            uint32_t v = 0;
            if (at + 4 <= args.size())
                memcpy(&v, args.data() + at, 4);
            return v;
        }
    };
    std::vector<cmd> cmds;
    void send(uint32_t id, const uint8_t *args, uint32_t len) override
    {
        cmds.push_back({id, std::vector<uint8_t>(args, args + len)});
    }
    std::vector<cmd> of(uint32_t id) const
    {
        std::vector<cmd> out;
        for (const cmd &c : cmds)
            if (c.id == id)
                out.push_back(c);
        return out;
    }
};

/* A band's calibration data: pier frequencies (a 255 is appended while
 * capacity allows), every pier's GLUT record and CLPC record zeroed. */
struct tpc_cal_data {
    std::vector<uint16_t> piers;
    std::vector<uint8_t> glut, clpc;
    uint8_t byte185 = 8;
    explicit tpc_cal_data(std::vector<uint16_t> p, uint32_t capacity = 8) : piers(std::move(p))
    {
        while (piers.size() < capacity)
            piers.push_back(255);
        glut.assign(piers.size() * PHYRF_TPC_GLUT_RECORD_BYTES, 0);
        clpc.assign(piers.size() * 2 * PHYRF_TPC_CLPC_CHAIN_BYTES, 0);
    }
    /* Pier p's chain c GLUT point i: measured power and gain index. */
    void glut_point(uint32_t p, uint32_t c, uint32_t i, uint16_t power, uint8_t gain)
    {
        uint8_t *at = &glut[p * PHYRF_TPC_GLUT_RECORD_BYTES + 64 * c + 4 * i];
        at[0] = (uint8_t)power;
        at[1] = (uint8_t)(power >> 8);
        at[2] = gain;
    }
    /* Pier p's chain c CLPC point e: PDADC reading and measured power. */
    void clpc_point(uint32_t p, uint32_t c, uint32_t e, uint8_t reading, uint8_t power)
    {
        uint8_t *at = &clpc[p * 2 * PHYRF_TPC_CLPC_CHAIN_BYTES + PHYRF_TPC_CLPC_CHAIN_BYTES * c + 4 * e];
        at[0] = reading;
        at[1] = power;
    }
    phyrf_tpc_cal_info info() const
    {
        return {piers.data(), (uint32_t)piers.size(), glut.data(), clpc.data(), &byte185};
    }
};
