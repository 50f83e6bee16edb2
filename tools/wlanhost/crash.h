/*
 * wlanhost's view of an image that stopped on a fatal error: the exit
 * record decoded (kind of stop, assertion text or fatal message with file
 * and line, thread, registers, call stack resolved to source lines), and
 * --crash-dump's fetch of the dump the image leaves in memory the host can
 * still read.
 */
#pragma once

#include <string>

#include "host/exit_record.h"
#include "hostlink/hostlink.h"
#include "tools/wlanhost/console.h"

namespace wlanhost {

/* Prints the record's head line and its decode (symbols from image). */
void print_stop(console &con, const std::string &image, const host::exit_record &r);

/* Finds the dump index in the ramdump file and the host memory, prints it
 * and saves it to file; "" on success, else why not. */
std::string crash_dump_fetch_save(console &con, const std::string &file, const std::string &ramdump,
                                  const hostlink::host_memory &mem);

}  // namespace wlanhost
