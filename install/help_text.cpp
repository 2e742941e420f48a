// The installer's help text, shown by the help window that F1 opens.
#include "install.h"

const char* const installer_help_lines[8] = {
    "The INSTALL program is designed to make it easier for you",
    "to install the software.    Every attemp has been made to ",
    "insure that the installation process will be as effortless",
    "as possible. If you do not feel comfortable with allowing",
    "this program to handle the installation,  you can do so",
    "manually by following the instructions as spelled out in",
    "the document 'INSTALL.NFO', which has been supplied with",
    "this software.",
};
