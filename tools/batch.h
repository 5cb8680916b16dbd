#pragma once
// `batch`: many pictures resized alike into one folder, on several threads.

#include <optional>
#include <string>
#include <vector>

#include "tools/picture_job.h"

namespace tavrel::cli {

struct BatchRequest {
    ResizeSettings settings;
    std::vector<std::string> inputs;
    std::string outFolder;
    std::optional<OutputFormat> format;  // none: each input's own kind when we write it, else JPEG
    int jobs = 1;                        // pictures in work at once
    bool force = false;                  // replace existing outputs
};

// Where each input's result goes: `folder/<stem>.<ext>`, a stem met before getting -2, -3, ...
// in input order. `formats` gives each input's output format.
std::vector<std::string> plannedOutputs(const std::vector<std::string>& inputs,
                                        const std::vector<OutputFormat>& formats, const std::string& folder);

// Runs the batch. Failed files are named on standard error with the reason and the others go on;
// progress goes to standard error when it is a terminal. Returns the exit status: 0 when every
// file was written, 1 for a request refused before any file was made (the same input twice, an
// output that would replace an input, an output folder that cannot be made), 2 when any file failed.
int runBatch(const BatchRequest& request);

}  // namespace tavrel::cli
