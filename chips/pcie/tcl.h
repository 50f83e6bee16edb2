/*
 * The PCIe radio chip's TCL classification rules: eight consecutive rule
 * registers in the MAC register window (offsets of that window).  Each
 * holds a rule value: bits 0-15 the ethertype or port it matches, the
 * upper bits the rule kind.
 */
#pragma once

#include <cstdint>

constexpr uint32_t TCL_LCE_RULE_BASE = 0xA444E0u;
constexpr uint32_t TCL_LCE_RULES = 8u;
constexpr uint32_t TCL_LCE_RULE(uint32_t i) { return TCL_LCE_RULE_BASE + 4u * i; }
