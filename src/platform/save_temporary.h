#pragma once

// The temporary file a save writes beside its destination before renaming
// it over the destination. Its name is ".<name>.<12 hex digits>.tmp", and the
// save holds an exclusive flock on it for as long as it writes, so a save
// killed half-way leaves a file nobody holds, which the next save of the
// same destination removes.

#include <string>

namespace korvandi {

// Removes what killed saves of iTarget left, then creates a new temporary
// beside iTarget with iMode (before the umask) and locks it. Returns the
// open descriptor and its name in oPath, or -1 with errno set. The lock lasts
// until the last descriptor of the file is closed: a caller that closes
// early to see write errors keeps a dup() of it until the rename is done.
int CreateSaveTemporary(const std::string& iTarget, unsigned iMode, std::string& oPath);

} // namespace korvandi
