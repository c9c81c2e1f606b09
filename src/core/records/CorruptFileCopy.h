#pragma once

#include <QString>

#include <optional>

namespace vantry {

// Keeps a record file that does not decode beside itself, as "<path>.corrupt-<time>", so that
// rewriting its path loses nothing of it: a second name for the same file (no space needed),
// or else a copy of its bytes. Once the path is rewritten, what a recovery could not read of
// the file survives only there. None, with the reason in `error`, when nothing could be kept.
std::optional<QString> keepCorruptCopy(const QString& path, QString* error = nullptr);

} // namespace vantry
