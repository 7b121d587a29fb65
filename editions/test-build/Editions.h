// The program "Florix_ZQMT3120_Test ENG": the test build in three editions,
// with the monitor window's own caption.
#pragma once

#include "connection/Edition.h"

namespace test_build {

const connection::EditionTable& TestBuildEditions();

}  // namespace test_build
