#pragma once
// A build without libsodium and OpenSSL (the Windows cross build) has no
// authenticated format: its tests are skipped there with the reason printed,
// and counted as skipped, never as passed.

#include <gtest/gtest.h>

#include "aead/sealed_format.h"

#define QUILLOCK_NEEDS_AUTHENTICATED_FORMAT()                                    \
  if (!::quillock::aead::InThisBuild())                                          \
  GTEST_SKIP() << "Not in this build: the authenticated format (built without " \
                  "libsodium and OpenSSL)"
