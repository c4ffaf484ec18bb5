// The built-in hook set "pvidb": platform variables read from a file.
#ifndef QUARN_PVIDB_HOOK_H
#define QUARN_PVIDB_HOOK_H

#include <quarn/platform_hook.h>

namespace quarn
{

// "ui_hook_pvidb_get_value": attributes "key_name" (string), "attrib_buf" (pointer to the
// buffer pointer), "attrib_size" (int, 4 or 8) and "ret" (pointer to the int32 status).
int pvidb_get_value_hook(platform_hook_attr *attrs, int *word);

} // namespace quarn

#endif
