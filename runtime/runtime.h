#pragma once

// The whole run-time library in one include.
#include "runtime/ansi_string.h"
#include "runtime/convert.h"
#include "runtime/cp1250.h"
#include "runtime/file_lock.h"
#include "runtime/random.h"
#include "runtime/strings.h"
#include "runtime/textfile.h"
