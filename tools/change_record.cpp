#include "change_record.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "change_command.h"
#include "input_files.h"
#include "owned_file.h"
#include "pair_generation.h"
#include "state_file.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

namespace {

// Far more than the one line ensure writes.
constexpr std::size_t kRecordBound = 4096;

}  // namespace

std::string changeRecordPath(const std::string& directory, const std::string& name) {
    return pairPath(directory, "." + name, ".on-change");
}

ChangeRecord readChangeRecord(const std::string& path) {
    ChangeRecord record;
    std::string text;
    try {
        std::optional<std::string> read = readStateFile(path, "change record", kRecordBound);
        if (!read) return record;
        text = std::move(*read);
    } catch (const ToolError&) {
        record.state = ChangeRecord::State::kPending;
        record.change = "renewed";
        return record;
    }
    std::istringstream words(text);
    std::string state;
    words >> state;
    if (state == "done" && words >> record.fingerprint) {
        record.state = ChangeRecord::State::kDone;
        return record;
    }
    record.state = ChangeRecord::State::kPending;
    if (state != "pending" || !(words >> record.change >> record.fingerprint) ||
        (record.change != "created" && record.change != "renewed")) {
        record.change = "renewed";
        record.fingerprint.clear();
    }
    return record;
}

namespace {

// Clear when the line was written to the file and the file closed; otherwise the reason.
boost::system::error_code writeLine(const std::string& path, const std::string& line) {
    errno = 0;
    OwnedFile file = openFile(path, "wb");
    const bool written =
        file && std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    // Closed here, so that a failure to write out is seen too.
    const bool closed = file && std::fclose(file.release()) == 0;
    if (written && closed) return {};
    return {errno != 0 ? errno : EIO, boost::system::generic_category()};
}

bool refused(const boost::system::error_code& error) {
    return error == boost::system::errc::permission_denied ||
           error == boost::system::errc::operation_not_permitted;
}

}  // namespace

std::string writeChangeRecord(const std::string& path, const ChangeRecord& record) {
    std::string line;
    if (record.state == ChangeRecord::State::kDone) line = "done " + record.fingerprint + "\n";
    if (record.state == ChangeRecord::State::kPending) {
        line = "pending " + record.change + " " + record.fingerprint + "\n";
    }
    // Written under a name no one can guess and renamed over the record: whoever else may make
    // files in the directory (a service owning it, with ensure run as root) cannot have the record
    // written through a link put in its place, and a crash leaves the old record whole.
    const boost::filesystem::path aside =
        boost::filesystem::path(path).parent_path() /
        boost::filesystem::unique_path(".tls1-cert-record-%%%%-%%%%-%%%%");
    boost::system::error_code error = writeLine(aside.string(), line);
    if (!error) {
        boost::filesystem::rename(aside, path, error);
        if (!error) return {};
    }
    boost::system::error_code ignored;
    boost::filesystem::remove(aside, ignored);
    // A directory that refuses new files, where the pair is rewritten in place: so is a record
    // that is a file of its own there, never one reached through a link.
    if (refused(error) &&
        boost::filesystem::is_regular_file(boost::filesystem::symlink_status(path, ignored))) {
        error = writeLine(path, line);
        if (!error) return {};
    }
    return "cannot write " + quoted(path) + ": " + error.message();
}

void runRecordedChange(const std::string& command, const RecordedChange& pair) {
    // Its output follows the tool's own.
    std::cout.flush();
    const std::string failure = runChangeCommand(command,
                                                 {{"TLS1_CERT_FILE", pair.certificateFile},
                                                  {"TLS1_KEY_FILE", pair.privateKeyFile},
                                                  {"TLS1_CHANGE", pair.change}},
                                                 pair.limit);
    ChangeRecord record;
    record.state = failure.empty() ? ChangeRecord::State::kDone : ChangeRecord::State::kPending;
    record.change = pair.change;
    record.fingerprint = pair.fingerprint;
    const std::string unrecorded = writeChangeRecord(pair.recordFile, record);
    if (!unrecorded.empty()) {
        std::cerr << "tls1-cert: warning: the change command's outcome is not recorded, so it is "
                     "not run again for this pair: "
                  << unrecorded << "\n";
    }
    if (!failure.empty()) {
        throw ToolError("the pair is in place; the change command " + failure +
                            (unrecorded.empty() ? "; the next ensure runs it again" : ""),
                        kChangeCommandFailed);
    }
}

std::string changeStillDue(const ChangeRecord& record, const std::string& fingerprint) {
    switch (record.state) {
        case ChangeRecord::State::kNone:
            return {};
        case ChangeRecord::State::kDone:
            if (record.fingerprint == fingerprint) return {};
            return "it was replaced since the change command last ran";
        case ChangeRecord::State::kPending:
            return "the change command has not yet succeeded for it";
    }
    return {};
}

}  // namespace tool
}  // namespace tls1
