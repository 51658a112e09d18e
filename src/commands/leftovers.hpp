#pragma once

// What a run of ours that was killed part way can leave, and its removal. Only names of our
// own exact forms are touched.

#include <filesystem>

namespace tessellane::commands {

// The data folder: temporary files, and the staged copies of a restore ("tessellane.db.restoring."
// and eight hex digits) that earlier versions made.
void remove_leftovers_in_data_folder(const std::filesystem::path& folder);

// The sibling an earlier version wrote a file through (say "report.partial" for "report.pdf"),
// when it is a regular file; anything else at that name is left alone.
void remove_old_sibling(const std::filesystem::path& sibling);

}  // namespace tessellane::commands
