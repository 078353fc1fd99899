#pragma once

// Everything the game takes from its window layer.
#include "ui/application.h"
#include "ui/button.h"
#include "ui/control.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/message_box.h"
#include "ui/off_thread.h"
#include "ui/pictures/picture.h"
#include "ui/string_grid.h"
#include "ui/timer.h"
#include "ui/types.h"
