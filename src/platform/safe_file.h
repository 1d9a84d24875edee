#pragma once
// Files made safely: new under a name beside the target that no other process can guess (made
// new, no link followed), written, then renamed over the target. A link or a pipe planted at
// either name is replaced, never written through, and a reader sees the old file or the new one
// whole, never half of it.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace olma {

// Opens a new file for `target` under a name of its own beside it ("<target>.<random>.tmp", so
// the rename stays in one folder), with the permission bits `mode` less the umask. The file and
// its name in `fd` and `temporary`; 0, or the errno value of the failure.
int CreateBeside(const std::string& target, mode_t mode, int& fd, std::string& temporary);

// Closes `fd` and, when `keep`, renames the new file over `target`. A file not kept, or one
// whose close or rename failed, is removed and the target stays as it was. 0, or the errno value
// of the failure.
int FinishBeside(int fd, const std::string& temporary, const std::string& target, bool keep);

// Writes all of `bytes`; 0, or the errno value of the failure (ENOSPC when the file takes no
// more).
int WriteAll(int fd, std::string_view bytes);

// A file written at once: `bytes` as the new content of `target`. With `permissions` the file is
// private while it is written and gets exactly those bits before it takes the target's place;
// without, it is made as any new file is. 0, or the errno value of the failure; `created` says
// whether the new file could be made at all.
int WriteReplacing(const std::string& target, std::string_view bytes,
                   std::optional<mode_t> permissions = std::nullopt, bool* created = nullptr);

}  // namespace olma
