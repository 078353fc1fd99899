#pragma once

// Everything the game takes from its run-time library.
#include "runtime/ansi_string.h"
#include "runtime/convert.h"
#include "runtime/cp1250.h"
#include "runtime/file_lock.h"
#include "runtime/random.h"
#include "runtime/strings.h"
#include "runtime/textfile.h"
