// After the program's own words at a refusal, one plain line of the host's:
// which host file that was, and why.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace host {

// The lines to add after a run that ended with `status`, from the
// machine's record of it: why the source `source` was refused (status 4), why
// a fragment for `dest` was not saved (status 5), that the file held no
// picture (status 0) or none that could be shown (status 1). DOS names, as
// the program built them. Empty when there is nothing to add.
// Led by "snipora: saved PATH" once a fragment was saved: the host file, as
// the host spells it.
std::string explain_run(int status, const pc::Machine& m, const std::string& source,
                        const std::string& dest);
// The same without that line.
std::string explain_end(int status, const pc::Machine& m, const std::string& source,
                        const std::string& dest);

// "snipora: PATH: reason" for a source file the reader would not open or
// take, and for a destination that could not be written.
std::string explain_source(const pc::Dos& dos, const pc::RunRecord& record,
                           const std::string& dos_name);
std::string explain_destination(const pc::Dos& dos, const pc::RunRecord& record,
                                const std::string& dos_name);

// What a file's first bytes say it is ("a PNG picture"), or null.
const char* picture_kind(const uint8_t* bytes, size_t n);

}  // namespace host
