/*
 * The chip layer's message: one binary log record (module 3, level 4) and,
 * while the debug print is installed, the same text with the function's
 * name and the source line in front printed into the debug ring.
 */
#pragma once

#include "phy/phydev.h"
#include "platform/log/wlan_log.h"

#define PHYDEV_LOG_MODULE 3u
#define PHYDEV_LOG_LEVEL 4u

#define PHYDEV_LOG(fmt, ...)                                                                                           \
    do {                                                                                                               \
        WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__);                                 \
        if (phyDbgPrintHook != 0)                                                                                      \
            phyDbgPrint("%s/%d: " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                 \
    } while (0)

/* The same with the function name the print carries given, for a helper
 * whose messages are its caller's. */
#define PHYDEV_LOG_AS(fn, fmt, ...)                                                                                    \
    do {                                                                                                               \
        WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__);                                 \
        if (phyDbgPrintHook != 0)                                                                                      \
            phyDbgPrint("%s/%d: " fmt, fn, __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                       \
    } while (0)

/* The message only while the log switch bits are set. */
#define PHYDEV_LOG_IF(bits, fmt, ...)                                                                                  \
    do {                                                                                                               \
        if (phyCalDbgFlags & (bits))                                                                                   \
            PHYDEV_LOG(fmt __VA_OPT__(, ) __VA_ARGS__);                                                                \
    } while (0)
