// What ensure remembers of its change command for a pair, so that a command that failed is run
// again until it succeeds for the pair in place, and a pair replaced by other hands (generate, a
// copy) counts as a change. Kept in DIR/.NAME.on-change, one line beside the pair: it moves with
// the pair, survives a reboot and lies where the service may write anyway.
//   done <sha-256 fingerprint>              the command succeeded for that certificate
//   pending <created|renewed> <fingerprint>  it has not yet; TLS1_CHANGE to give it again
// Written only by an ensure given a change command; without the file a kept pair runs nothing.
#pragma once

#include <chrono>
#include <string>

namespace tls1 {
namespace tool {

struct ChangeRecord {
    enum class State { kNone, kDone, kPending };
    State state = State::kNone;
    std::string change;       // pending: "created" or "renewed"
    std::string fingerprint;  // the certificate's SHA-256 fingerprint
};

// DIR/.NAME.on-change, joined as the pair's paths are.
std::string changeRecordPath(const std::string& directory, const std::string& name);

// kNone when there is no file; a file that cannot be read or understood counts as pending (the
// command is run again rather than never), and so does a link, a FIFO or a device in its place,
// or a file too large to be one: never followed, waited on or read whole.
ChangeRecord readChangeRecord(const std::string& path);

// Empty when written (aside and renamed over the record, never through a link in its place);
// otherwise why not, as a message ends: "cannot write '…': Permission denied".
std::string writeChangeRecord(const std::string& path, const ChangeRecord& record);

struct RecordedChange {
    std::string certificateFile;
    std::string privateKeyFile;
    std::string change;       // TLS1_CHANGE: "created" or "renewed"
    std::string fingerprint;  // of the certificate in place
    std::string recordFile;
    std::chrono::seconds limit{0};  // --on-change-timeout; zero: none
};

// Runs the change command for the pair in place and records how it went: done, or pending to
// be run again by the next ensure. Throws a ToolError (exit 3) when the command fails; a record
// that cannot be written is a warning on stderr.
void runRecordedChange(const std::string& command, const RecordedChange& pair);

// Why a kept pair's change command is run now, or empty when it is not: the fingerprint is that
// of the certificate in place.
std::string changeStillDue(const ChangeRecord& record, const std::string& fingerprint);

}  // namespace tool
}  // namespace tls1
