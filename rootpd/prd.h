/*
 * Stand-in of the root domain's protection-domain restart driver "/dev/prd",
 * and what tests see of it.
 *
 * The image's restart client (core/prd/wlsx_pd_user.cpp) opens it with
 * {name, name length with NUL} = {"WLSX_PD", 8} and then invokes 256 (get
 * info: process id, record address), 257 (process id, word), 259 (region
 * request) and 260 (dump request) with four words, 261, 262 and 265 without
 * arguments, 263 and 264 with one word.  The real driver restarts and dumps
 * the domain; this one records each call and answers a result that tests
 * may set: 1 for 259 (the region was granted), 0 for the others.
 *
 * The info record that 256 fills, little-endian (16 bytes):
 *   0 u32 M3 region address, low word    4 u32 high word
 *   8 u32 region size                   12 u16 flags    14 u16 reserved
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_prd;

enum : uint32_t {
    ROOTPD_PRD_GET_INFO = 256,
    ROOTPD_PRD_REGION_REQ = 259,
    ROOTPD_PRD_DUMP_REQ = 260,
    ROOTPD_PRD_NOTIFY = 261,
};
constexpr uint32_t ROOTPD_PRD_INFO_BYTES = 16;

struct rootpd_prd_call {
    uint32_t method = 0;
    std::vector<uint32_t> args;
    int result = 0;
};

struct rootpd_prd_info {
    uint64_t addr = 0;
    uint32_t size = 0;
    uint16_t flags = 0;
};

void rootpd_prd_reset(void);
/* The next opens return rc (< 0) until cleared with 0. */
void rootpd_prd_fail_open(int rc);
/* What method answers from now on (until reset). */
void rootpd_prd_set_result(uint32_t method, int rc);
void rootpd_prd_set_info(const rootpd_prd_info &info);
uint32_t rootpd_prd_opens(void);
/* The name of the last accepted open. */
std::string rootpd_prd_open_name(void);
std::vector<rootpd_prd_call> rootpd_prd_calls(void);
