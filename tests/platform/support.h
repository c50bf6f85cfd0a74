#pragma once
// Helpers of the platform tests. They use only the platform header, the text
// helpers and the standard library (through tests/support's file and child
// helpers), so the same tests build against both implementations.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace morvanta::platform_test {

namespace fs = std::filesystem;
using test::Finished;
using test::read_all;
using test::read_line;
using test::read_text;
using test::run;
using test::TempFolder;
using test::wait_for;
using test::wait_for_file;
using test::write_text;

// The scripted child program (child.cpp), beside the test program.
fs::path child_program();
platform::ProcessSpec child(std::vector<std::string> arguments);

}  // namespace morvanta::platform_test
