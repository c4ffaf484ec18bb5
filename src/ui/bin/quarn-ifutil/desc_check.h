// quarn-ifutil desc --check: the lines of description files that the loader would skip,
// refuse or note, with the loader's verdict and reasons.
#ifndef QUARN_IFUTIL_DESC_CHECK_H
#define QUARN_IFUTIL_DESC_CHECK_H

#include <string>
#include <vector>

namespace quarn::ifutil
{

// Lists each line of 'files' (the "metadata" lines with 'metadata', else the "description"
// lines) whose verdict is other than accepted, as text or, with 'json', as one array; each
// file is loaded into a tree of its own. Returns 0 when there was none, 1 when there were
// some; throws fatal_error for a file that cannot be read.
int check_description_files(const std::vector<std::string> &files, bool metadata, bool json);

} // namespace quarn::ifutil

#endif
