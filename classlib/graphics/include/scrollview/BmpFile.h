// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <string>

#include <scrollview/BmpDecoder.h>

namespace scrollview {

// Reads and decodes the BMP file at `Path`. The file is opened read-only and held under a shared
// advisory lock (flock LOCK_SH) while it is read, so a writer holding an exclusive lock makes the
// load fail and no cooperating writer can take one meanwhile. A file with nothing in it is an
// empty picture (0 x 0); one whose size reads 0 but which has content (a file of /proc) is read
// and decoded like any other. Throws EInvalidGraphic with a message naming the file and the fault.
TBmpImage ReadBmpFile(const std::string& Path);
// The same, calling `WhileLocked` after the lock is taken and before the file is read (a seam for
// checking the lock from outside).
TBmpImage ReadBmpFile(const std::string& Path, const std::function<void()>& WhileLocked);

}  // namespace scrollview
