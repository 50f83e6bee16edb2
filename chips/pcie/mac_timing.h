/*
 * The PCIe radio chip's MAC registers that a full reset programmes
 * (offsets in MAC 0's window): the memory initialisation, the timing
 * registers and the per-block count values.  Constants only.
 */
#pragma once

#include <cstdint>

/* Memory initialisation: size table (word A at +4i, word B at +4i), the
 * start word and its echo, the control word (bit 0 start, bit 1 done), the
 * wait word and a second control word. */
constexpr uint32_t MAC_MEM_SIZE_A = 0x33000u, MAC_MEM_SIZE_B = 0x33028u;
constexpr uint32_t MAC_MEM_SIZE_ROWS = 10u;
constexpr uint32_t MAC_MEM_INIT_START = 0x330C8u, MAC_MEM_INIT_ECHO = 0x330CCu;
constexpr uint32_t MAC_MEM_INIT_ALL = 0x1FFu, MAC_MEM_INIT_ECHO_BITS = 0x3FFu;
constexpr uint32_t MAC_MEM_INIT_CTRL = 0x330D4u;
constexpr uint32_t MAC_MEM_INIT_CTRL_GO = 1u << 0, MAC_MEM_INIT_CTRL_DONE = 1u << 1;
constexpr uint32_t MAC_MEM_INIT_WAIT = 0x330D8u;
constexpr uint32_t MAC_MEM_INIT_CTRL2 = 0x33894u;

constexpr uint32_t MAC_TIM_GUARD = 0x3003Cu;
constexpr uint32_t MAC_TIM_TICK = 0x9230u;
constexpr uint32_t MAC_TIM_CLK = 0xC0E8u;
constexpr uint32_t MAC_TIM_C398 = 0xC398u;
constexpr uint32_t MAC_TIM_RAMP = 0xC9E8u; /* then five words of three 9-bit fields */
constexpr uint32_t MAC_TIM_RAMP_WORDS = 5u;
constexpr uint32_t MAC_TIM_RAMP_LEVEL = 0x2C79Cu, MAC_TIM_RAMP_END = 0x2C7A0u;
constexpr uint32_t MAC_TIM_6470 = 0x6470u;
constexpr uint32_t MAC_TIM_FILL_AA = 0x2A180u, MAC_TIM_2C2E4 = 0x2C2E4u;
constexpr uint32_t MAC_TIM_SLOT = 0x2A028u, MAC_TIM_2A02C = 0x2A02Cu;
constexpr uint32_t MAC_TIM_2C670 = 0x2C670u, MAC_TIM_2C66C = 0x2C66Cu;
constexpr uint32_t MAC_TIM_SIFS = 0x2A13Cu, MAC_TIM_2A178 = 0x2A178u, MAC_TIM_SIFS_CYC = 0x2A194u;
constexpr uint32_t MAC_TIM_QPAIRS = 0x2C508u, MAC_TIM_QPAIRS_N = 16u, MAC_TIM_QPAIR_LAST = 0x2C5C0u;
constexpr uint32_t MAC_TIM_PIFS = 0x2A154u, MAC_TIM_2A158 = 0x2A158u, MAC_TIM_2A15C = 0x2A15Cu;
constexpr uint32_t MAC_TIM_2A168 = 0x2A168u, MAC_TIM_2A174 = 0x2A174u, MAC_TIM_2C628 = 0x2C628u;
constexpr uint32_t MAC_TIM_2A17C = 0x2A17Cu, MAC_TIM_2A140 = 0x2A140u, MAC_TIM_2C690 = 0x2C690u;
constexpr uint32_t MAC_TIM_2C3F4 = 0x2C3F4u, MAC_TIM_2A2A8 = 0x2A2A8u;
constexpr uint32_t MAC_TIM_CLKWORD = 0x50u, MAC_TIM_54 = 0x54u, MAC_TIM_FILL_EC = 0xC4u;
constexpr uint32_t MAC_TIM_110 = 0x110u, MAC_TIM_D4 = 0xD4u;
constexpr uint32_t MAC_TIM_F024 = 0xF024u, MAC_TIM_F048 = 0xF048u, MAC_TIM_F058 = 0xF058u, MAC_TIM_F05C = 0xF05Cu;
constexpr uint32_t MAC_TIM_BYTES0 = 0xF094u, MAC_TIM_BYTES0_N = 256u;
constexpr uint32_t MAC_TIM_BYTES1 = 0x10530u, MAC_TIM_BYTES1_N = 22u;
constexpr uint32_t MAC_TIM_DESC = 0xF490u, MAC_TIM_DESC_N = 107u, MAC_TIM_DESC_CLEARED = 488u;
constexpr uint32_t MAC_TIM_F050 = 0xF050u, MAC_TIM_F038 = 0xF038u, MAC_TIM_11000 = 0x11000u;
constexpr uint32_t MAC_TIM_F054 = 0xF054u, MAC_TIM_F06C = 0xF06Cu, MAC_TIM_F068 = 0xF068u, MAC_TIM_F070 = 0xF070u;
constexpr uint32_t MAC_TIM_F000 = 0xF000u, MAC_TIM_1059C = 0x1059Cu, MAC_TIM_F008 = 0xF008u;
constexpr uint32_t MAC_TIM_27014 = 0x27014u, MAC_TIM_2801C = 0x2801Cu;
constexpr uint32_t MAC_TIM_15118 = 0x15118u;
/* Fixed words of the 0x3000-0x6000 group. */
constexpr uint32_t MAC_TIM_4024 = 0x4024u, MAC_TIM_647C = 0x647Cu, MAC_TIM_60B0 = 0x60B0u, MAC_TIM_6190 = 0x6190u;
constexpr uint32_t MAC_TIM_3004 = 0x3004u, MAC_TIM_305C = 0x305Cu, MAC_TIM_3058 = 0x3058u, MAC_TIM_3008 = 0x3008u;
constexpr uint32_t MAC_TIM_30A8 = 0x30A8u, MAC_TIM_3088 = 0x3088u;
/* The blocks' count-value registers. */
constexpr uint32_t MAC_CNT_F010 = 0xF010u, MAC_CNT_28018 = 0x28018u, MAC_CNT_1E014 = 0x1E014u;
constexpr uint32_t MAC_CNT_300C = 0x300Cu, MAC_CNT_101C = 0x101Cu, MAC_CNT_2A2A4 = 0x2A2A4u;
constexpr uint32_t MAC_CNT_64E4 = 0x64E4u, MAC_CNT_15120 = 0x15120u, MAC_CNT_28080 = 0x28080u;
constexpr uint32_t MAC_CNT_C298 = 0xC298u, MAC_CNT_34000 = 0x34000u;
