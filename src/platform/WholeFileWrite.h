#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace vantry {

// What a whole-file write left at its path.
class WholeFileWrite {
public:
    enum class Outcome {
        written,    // the new content is in place and its folder synced
        notWritten, // the old file (or none) is in place, as it was
        unsynced,   // the new content is in place, but its folder could not be synced: until it
                    // is, a power cut may bring back the old file
    };

    WholeFileWrite(Outcome outcome) : outcome_(outcome) {}

    Outcome outcome() const { return outcome_; }
    // Written and synced: only then is the write done.
    explicit operator bool() const { return outcome_ == Outcome::written; }
    // The old content is no longer at the path (a power cut aside).
    bool replaced() const { return outcome_ != Outcome::notWritten; }

private:
    Outcome outcome_;
};

// Replaces the file at `path` with `bytes` in one step, so that a reader finds the old file
// or the whole new one. The bytes go to a temporary file beside it, written unbuffered,
// synced and closed with every step checked (a full disk shows at any of them); only then is
// it renamed over the file, and the folder is synced so that the rename survives a power cut.
// A failure before the rename leaves the old file as it was and removes the temporary file
// (`notWritten`); a folder that cannot be synced after the rename is `unsynced`, with the new
// content in place. Either way the reason is in `error`.
//
// A link at `path` is followed: its target is replaced. `mode` gives the new file exactly
// these permissions from its creation on; without it an existing file's permissions are
// kept and a new file gets the default ones. Goes through the installed FileLayer.
WholeFileWrite writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                              std::optional<mode_t> mode = std::nullopt);

} // namespace vantry
