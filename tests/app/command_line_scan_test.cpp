/*
 * Checks CommandLineScanExitCode against a table of scan exit codes, cancel flags and threat
 * counts. Cancelling outranks both found threats and a wait for definitions, and the other failure
 * codes in the table give kCommandLineNotRun.
 */
#include "app/command_line_scan.h"

#include <gtest/gtest.h>

#include "scan/custom_scan.h"
#include "scan/scan_session.h"

namespace tavrin {
namespace {

TEST(CommandLineScan, ExitCodes) {
  struct Case {
    int scanExitCode;
    bool cancelled;
    int threats;
    int expected;
  };
  const Case cases[] = {
      {kScanRan, false, 0, kCommandLineClean},
      {kScanRan, false, 3, kCommandLineThreats},
      {kScanRan, true, 3, kCommandLineCancelled},
      // Stopped while it waited for the definitions: cancelled, not failed.
      {kScanNoDefinitions, true, 0, kCommandLineCancelled},
      {kScanNoDefinitions, false, 0, kCommandLineNotRun},
      {kScanNoUsers, false, 0, kCommandLineNotRun},
      {kCustomScanNoTarget, false, 0, kCommandLineNotRun},
  };
  for (const Case& c : cases) {
    // Prints the case's inputs so a failure names its row.
    SCOPED_TRACE(testing::Message() << c.scanExitCode << " " << c.cancelled << " " << c.threats);
    EXPECT_EQ(CommandLineScanExitCode(c.scanExitCode, c.cancelled, c.threats), c.expected);
  }
}

}  // namespace
}  // namespace tavrin
