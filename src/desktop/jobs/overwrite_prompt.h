#pragma once
// The question a job asks when its output name is taken by another file:
// Replace or Skip, with a check box that gives the same answer to the rest
// of the job's taken names.

#include <filesystem>

#include "desktop/jobs/job_relay.h"

class QWidget;

namespace quillock {

// Object names for the box and its parts, so that tests and assistive tools
// find them: "msgOverwrite", "btnReplace", "btnSkip", "chkOverwriteAll".
OverwriteAnswer askOverwriteQuestion(QWidget* parent, const std::filesystem::path& taken);

}  // namespace quillock
