// The mask modifier's help text, shown by the help window that F1 opens
// in the mask field.
#include "selmask.h"

const char* const selmask_help_lines[8] = {
    "The mask is the file extension that EDIT's File Open",
    "dialog lists in place of TXT: up to three characters,",
    "such as DOC or BAS, without a decimal point.",
    "Type it and press Enter to patch QBASIC.EXE with it.",
    "Left, Right, Home and End move, Backspace and Del delete,",
    "Ins switches insert and overtype, Ctrl-X clears the field.",
    "Esc in the field ends the program and changes nothing;",
    "Alt-X asks first. Esc closes this help window.",
};
