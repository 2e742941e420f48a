// Everything the shared dialogs offer to the programs.
#pragma once
#include "input_field.h"
#include "message_box.h"
#include "progress.h"
#include "settings.h"
#include "window_stack.h"
