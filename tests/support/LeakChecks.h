#pragma once

namespace testing_support {

/// Skips the sanitizer's leak check at the end of this test process. For processes that opened a GL
/// context: the check stops every thread to scan it, and under load it has crashed on the driver's
/// worker threads after every test had passed. Other test processes keep the check.
void skipLeakCheckAtExit();

} // namespace testing_support
