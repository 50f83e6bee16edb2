/*
 * Source places of code addresses in an image, from the toolchain's
 * addr2line (binutils), which reads the image's debug information.
 *
 * The crash decoder hands it link-time addresses (a return address less
 * one, so that the call's own line comes back) and gets one place per
 * address: "function at file:line", with the functions inlined there after
 * it as " (inlined by) function at file:line".  A file name that starts with
 * strip_prefix loses it, so that places print relative to the source tree,
 * and a relative name that is no file under strip_prefix loses leading
 * folders until it is one (a build folder that addr2line put in front);
 * a function whose source line the image does not record (no debug
 * information) is named alone.
 * When addr2line cannot be run, or knows nothing of an address, that
 * address's place is "" and the caller falls back to the symbol table.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

/* One entry per address ("" where nothing is known); *why says why none
 * came at all (empty result). */
std::vector<std::string> addr2line_places(const std::string &image, const std::vector<uint32_t> &addrs,
                                          const std::string &strip_prefix, std::string *why);

/* Parses addr2line's "-a -f -C -i -p" output for n addresses (exposed for
 * tests): entries in order, "??" places as "". */
std::vector<std::string> addr2line_parse(const std::string &out, size_t n, const std::string &strip_prefix);

}  // namespace host
