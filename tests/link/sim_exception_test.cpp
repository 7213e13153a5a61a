// Exception messages of the simulator: each number the link handles, and any other.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

// One exception with everything it may leave behind. The two texts are compared exactly, so an
// empty one demands that nothing at all is added.
struct ExceptionCase {
  const char* label;
  ScException exception;
  bool positionKnown;  // a user position outside the no-position box was received first
  const char* logLine;  // expected line (a logged status text too); empty: no line
  const char* status;   // expected status text; empty: none
};

class SimExceptionTest : public SimLinkTest, public ::testing::WithParamInterface<ExceptionCase> {};

// The request itself succeeds and the exception comes back as a message in the next frame, which
// is how SimConnect reports errors found after a call was accepted.
TEST_P(SimExceptionTest, ExceptionIsLoggedOrShownAndTheLinkGoesOn) {
  const ExceptionCase& c = GetParam();
  connect();
  // Has to precede failNextCall: it makes the same request and would otherwise use up the prepared
  // exception.
  if (c.positionKnown) receiveUserPosition();
  // Taken after connecting, so that lines and statuses of the set-up are left out of the
  // comparison.
  const std::size_t linesBefore = logLines().size();
  const std::size_t statusBefore = statuses().size();
  sim->failNextCall("SimConnect_RequestDataOnSimObject", c.exception);
  gf_requestUserPosition();
  EXPECT_TRUE(frame());

  const auto lines = logLines();
  const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
  if (std::string(c.logLine).empty()) {
    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(added.empty()) << added.front();
  } else {
    EXPECT_EQ(added, std::vector<std::string>{c.logLine});
  }
  const auto events = statuses();
  const std::vector<testing::StatusEvent> shown(events.begin() + static_cast<std::ptrdiff_t>(statusBefore),
                                                events.end());
  if (std::string(c.status).empty()) {
    EXPECT_TRUE(shown.empty());
  } else {
    // A list of one, so a second status for the same exception would fail too.
    EXPECT_EQ(shown, (std::vector<testing::StatusEvent>{{testing::StatusEvent::Kind::Info, c.status, true}}));
  }
  EXPECT_TRUE(takeResults().empty());
  EXPECT_TRUE(exits().empty());
  // An exception message is not counted as a failed request; FailedRemovalIsLoggedAndCounted shows
  // a refused call that is.
  EXPECT_EQ(g_simRequestFailures.load(), 0);
}

// UnrecognizedId appears twice because it is passed over in silence until a position is known,
// whereas NameUnrecognized is logged even without one. TooManyObjects alone has a status, and as
// status texts are logged too, it fills both columns.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimExceptionTest,
    ::testing::Values(
        ExceptionCase{"UnrecognizedIdBeforeAnyPosition", ScException::UnrecognizedId, false, "", ""},
        ExceptionCase{"UnrecognizedId", ScException::UnrecognizedId, true,
                      "===> SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID", ""},
        ExceptionCase{"TooManyObjects", ScException::TooManyObjects, true, "SimConnect: too many objects (max 1000)",
                      "SimConnect: too many objects (max 1000)"},
        ExceptionCase{"InvalidDataSize", ScException::InvalidDataSize, true, "SIMCON EXCEP 19", ""},
        ExceptionCase{"LoadFlightPlanFailed", ScException::LoadFlightPlanFailed, true,
                      "===> Simconnect Exception: load flight plan failed", ""},
        ExceptionCase{"OperationInvalidForObjectType", ScException::OperationInvalidForObjectType, true,
                      "SIMCON EXCEP 24", ""},
        ExceptionCase{"UnspecifiedError", ScException::Error, true, "===> SIMCON EXCEP 1", ""},
        ExceptionCase{"NameUnrecognized", ScException::NameUnrecognized, false, "===> SIMCON EXCEP 7", ""},
        // A refused creation whose packet is not pending reaches nobody.
        ExceptionCase{"CreateObjectFailedNotPending", ScException::CreateObjectFailed, true, "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vrx::linktest
