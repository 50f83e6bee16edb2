/*
 * The PHY/RF layer's PAPRD component as the chip layer's tests stand it
 * in: the 368-byte command frames with their parameters at the places the
 * component puts them, handed to the PHY device operation.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/hw_phy_paprd.h"
#include "phy/phydev.h"
#include "phy/phypaprd.h"

namespace paprd_frames {

struct frame {
    uint8_t b[PAPRD_FRAME_BYTES] = {};
    explicit frame(uint8_t cmd) { b[PAPRD_FRM_CMD] = cmd; }
    frame &at(uint32_t off, uint8_t v)
    {
        b[off] = v;
        return *this;
    }
    frame &word(uint32_t off, uint32_t v)
    {
        phyWr32(b + off, v);
        return *this;
    }
    /* The chain, table and GLUT index a training names. */
    frame &target(uint8_t chain, uint8_t table, uint8_t glut)
    {
        b[PAPRD_FRM_CHAIN] = chain;
        b[PAPRD_FRM_TABLE] = table;
        b[PAPRD_FRM_GLUT] = glut;
        return *this;
    }
};

/* Runs a frame through the chip layer's PAPRD operation (API 11). */
inline uint32_t send(phyInput *in, frame &f, uint8_t *resp = nullptr) { return phyDevCall(11, in, f.b, resp); }

/* The synthetic amplifiers and their bins are the training block's. */
using hw_phy_paprd::amplifier;
using hw_phy_paprd::bins_of;
inline amplifier linear_pa() { return hw_phy_paprd::linear(); }
inline amplifier rapp_pa(double sat, double pm) { return hw_phy_paprd::rapp(sat, pm); }

}  // namespace paprd_frames
