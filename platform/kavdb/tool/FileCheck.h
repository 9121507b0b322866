// The full integrity check of a service file, run by SQLite on the file itself: every page of
// the file, every row of every table, and every index compared entry by entry with its table (the
// engine's own check before a write is the quicker one, which leaves the indexes out). Used by
// `kavdb check`; one thread.
#pragma once
#include <string>
#include <vector>

namespace kav {

// Runs the check on an existing file and returns the faults it reports in its own words (at
// most the first hundred), none when the file passes. A file that is no database at all gives
// the error that says so as its one fault. Writes nothing to the file. Throws DbToolError when
// the file cannot be opened or read for another reason (busy past ten seconds, unreadable).
std::vector<std::string> IntegrityFaults(const std::string& file);

}  // namespace kav
