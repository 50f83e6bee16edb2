// Offsets of the crash record ("coredump") as the root domain and a
// post-mortem reader find them, for the tests that read the copy an exit
// record carries: a reader's view of the layout, written once, that the
// image's record must match.
#pragma once

#include <cstddef>

namespace crash_rec {

constexpr size_t CD_EXCEPTION_TIME = 0x128;
constexpr size_t CD_NESTED_TIME = 0x130;
constexpr size_t CD_NESTED_TEXT = 0x578;
constexpr size_t CD_CB_TABLE = 0x778;
constexpr size_t CD_CB_RUNNING = 0xA48;
constexpr size_t CD_PROGRESS = 0xA50;
/* The error section and its fields. */
constexpr size_t CD_ERR = 0xC78;
constexpr size_t ERR_PARAM1 = CD_ERR + 0x000;
constexpr size_t ERR_PARAM2 = CD_ERR + 0x004;
constexpr size_t ERR_PARAM3 = CD_ERR + 0x008;
constexpr size_t ERR_DESC = CD_ERR + 0x00C;
constexpr size_t ERR_REGS = CD_ERR + 0x010;
constexpr size_t ERR_PC = CD_ERR + 0x090;
constexpr size_t ERR_FLAGS = CD_ERR + 0x10C;
constexpr size_t ERR_LOCK = CD_ERR + 0x110;
constexpr size_t ERR_AUX = CD_ERR + 0x120;
constexpr size_t ERR_LOCK_READY = CD_ERR + 0x320;
constexpr size_t ERR_IN_PROGRESS = CD_ERR + 0x324;
constexpr size_t CD_SIZE = 0xFA0;

/* The exit record's own head (status, kind, length) before its copy of the
 * crash record. */
constexpr size_t EXIT_HEAD = 12;

}  // namespace crash_rec
